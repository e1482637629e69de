#pragma once

#include "core/utils/ordered_json.h"

#include <QDate>
#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <optional>

namespace mirvanto {

// A currency (or type) code to an amount, in the order the server wrote them.
using AccountingAmountMap = QList<QPair<QString, QString>>;

// The value of `key` in an amount map, or none.
std::optional<QString> amountMapValue(const AccountingAmountMap &map, const QString &key);

// A read-only view of one node of a parsed accounting reply, keeping the server's key order. A
// member that is not there reads as a missing node; reading a missing node gives missing nodes.
// The view does not own the node: the parsed reply must outlive it.
class AccountingJson
{
public:
    AccountingJson() = default;
    explicit AccountingJson(const OrderedJson &node)
        : m_node(&node)
    {}

    bool isMissing() const { return m_node == nullptr; }
    // Missing, or a JSON null.
    bool isNull() const;
    bool isObject() const { return m_node && m_node->isObject(); }
    bool isArray() const { return m_node && m_node->isArray(); }
    bool isString() const;
    // Whether an object has `key` at all (null values included).
    bool has(const QString &key) const;
    // The member `key` of an object; a missing node for anything else.
    AccountingJson operator[](const QString &key) const;
    // An array's elements; empty for anything else.
    QList<AccountingJson> elements() const;
    // An object's keys in the server's order.
    QStringList keys() const;
    // A scalar's value; undefined for a missing node, an array or an object.
    QJsonValue scalar() const;
    // The whole node as a QJsonValue (undefined when missing).
    QJsonValue toJson() const;

private:
    const OrderedJson *m_node = nullptr;
};

// The readers every accounting model reads server JSON with.
namespace accounting_read {

// A whole number, or a whole-number text; anything else (3.5, "3.0", null) gives 0.
int asInt(const AccountingJson &v);
// The value's text, trimmed; none for null or blank text.
std::optional<QString> asNullableString(const AccountingJson &v);
// The value's text form unchanged; "0" for null or missing.
QString asAmount(const AccountingJson &v);
// The text form of a member, or `fallback` when it is missing or null.
QString asText(const AccountingJson &v, const QString &fallback = {});
// An ISO 8601 date or timestamp in local time; none for null, blank or unreadable text.
std::optional<QDateTime> asDateTime(const AccountingJson &v);
// A date (no time-zone conversion); invalid when missing or unreadable.
QDate asDate(const AccountingJson &v);
// Each member's key to its value's text form (null gives "0"), in the server's order.
AccountingAmountMap asStringMap(const AccountingJson &v);
// The number of elements of an array; 0 for anything else.
int countOf(const AccountingJson &v);
// Whether the value is the JSON boolean true.
bool isTrue(const AccountingJson &v);

// Amount arithmetic on decimal texts: a text that does not parse counts as 0; the result is the
// plain decimal text of the exact value.
QString plus(const QString &a, const QString &b);
QString minus(const QString &a, const QString &b);
QString positiveAmount(const QString &a);
QString negativeAmount(const QString &a);

// Legacy replies carry per-currency totals only: every bucket in a currency other than the base
// (the one the "_usd" figures are in) counts as an amount without a conversion. Codes are
// compared upper-cased.
int legacyNonUsdBucketCount(const AccountingJson &bucket, const QString &base);
int legacyNonUsdCurrencyCount(const AccountingAmountMap &a, const AccountingAmountMap &b,
                              const QString &base);

} // namespace accounting_read

} // namespace mirvanto
