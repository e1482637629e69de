/*
 * Puts a view that tolerates missing data over an OrderedJson tree, with readers that turn its
 * nodes into plain values. A lookup that finds nothing gives a view without a node, so lookups can
 * be chained without a check at each step. The reader at the end decides what absence becomes: 0,
 * "0", an empty list or none. textOf() is the shared first step for texts, amounts and dates,
 * while the arithmetic parses amount texts, computes on Decimal and writes text again.
 */
#include "features/admin/accounting/accounting_json.h"

#include "core/money/decimal.h"
#include "core/utils/lenient.h"

namespace mirvanto {

// Searches from the front and returns the first match, since the list type itself does not rule
// out a repeated key.
std::optional<QString> amountMapValue(const AccountingAmountMap &map, const QString &key)
{
    for (const auto &entry : map)
        if (entry.first == key) return entry.second;
    return std::nullopt;
}

bool AccountingJson::isNull() const
{
    // The type test is needed because array and object nodes also have a `scalar`, left at its
    // null default, and would otherwise count as null.
    return !m_node || (m_node->type == OrderedJson::Type::Scalar &&
                       (m_node->scalar.isNull() || m_node->scalar.isUndefined()));
}

bool AccountingJson::isString() const
{
    return m_node && m_node->type == OrderedJson::Type::Scalar && m_node->scalar.isString();
}

bool AccountingJson::has(const QString &key) const
{
    return m_node && m_node->isObject() && m_node->value(key) != nullptr;
}

AccountingJson AccountingJson::operator[](const QString &key) const
{
    if (!m_node || !m_node->isObject()) return {};
    const OrderedJson *member = m_node->value(key);
    // The new view points at the member inside the tree itself, so it stays good after the view it
    // came from is gone.
    return member ? AccountingJson(*member) : AccountingJson();
}

QList<AccountingJson> AccountingJson::elements() const
{
    QList<AccountingJson> out;
    if (!isArray()) return out;
    out.reserve(qsizetype(m_node->items.size()));
    for (const OrderedJson &item : m_node->items)
        out.push_back(AccountingJson(item));
    return out;
}

QStringList AccountingJson::keys() const
{
    return isObject() ? m_node->keys : QStringList();
}

QJsonValue AccountingJson::scalar() const
{
    if (!m_node || m_node->type != OrderedJson::Type::Scalar) return QJsonValue::Undefined;
    return m_node->scalar;
}

QJsonValue AccountingJson::toJson() const
{
    return m_node ? m_node->toJson() : QJsonValue(QJsonValue::Undefined);
}

namespace accounting_read {

namespace {

// Missing and null both stop here as none, which lets each caller put its own default in their
// place.
std::optional<QString> textOf(const AccountingJson &v)
{
    if (v.isNull()) return std::nullopt;
    return lenient::textFormOrNull(v.toJson());
}

Decimal decimalOf(const QString &text)
{
    const auto value = Decimal::parse(text);
    return value && value->isValid() ? *value : Decimal();
}

QString textOfDecimal(const Decimal &value)
{
    return value.isValid() ? value.toText() : QStringLiteral("0");
}

} // namespace

int asInt(const AccountingJson &v)
{
    // An array, an object or a missing node arrives as undefined, because scalar() gives nothing
    // else for them.
    return lenient::toIntStrict(v.scalar(), 0);
}

std::optional<QString> asNullableString(const AccountingJson &v)
{
    const auto text = textOf(v);
    if (!text) return std::nullopt;
    const QString trimmed = text->trimmed();
    if (trimmed.isEmpty()) return std::nullopt;
    return trimmed;
}

QString asAmount(const AccountingJson &v)
{
    return textOf(v).value_or(QStringLiteral("0"));
}

QString asText(const AccountingJson &v, const QString &fallback)
{
    return textOf(v).value_or(fallback);
}

std::optional<QDateTime> asDateTime(const AccountingJson &v)
{
    const auto text = textOf(v);
    if (!text || text->trimmed().isEmpty()) return std::nullopt;
    const QDateTime stamp = lenient::dateTimeOfText(*text);
    if (!stamp.isValid()) return std::nullopt;
    // Converted here because accounting_format::detailDate() takes the day from the timestamp as
    // it stands.
    return stamp.toLocalTime();
}

QDate asDate(const AccountingJson &v)
{
    const auto text = textOf(v);
    if (!text) return {};
    // There is no shift to local time as in asDateTime(), since that could move a plain calendar
    // date to the day before or after.
    return lenient::toDate(QJsonValue(*text));
}

AccountingAmountMap asStringMap(const AccountingJson &v)
{
    AccountingAmountMap out;
    if (!v.isObject()) return out;
    for (const QString &key : v.keys())
        out.push_back({key, asAmount(v[key])});
    return out;
}

int countOf(const AccountingJson &v)
{
    return v.isArray() ? int(v.elements().size()) : 0;
}

bool isTrue(const AccountingJson &v)
{
    const QJsonValue value = v.scalar();
    return value.isBool() && value.toBool();
}

QString plus(const QString &a, const QString &b)
{
    // An unreadable operand drops out as zero: "5" plus "abc" is computed as 5 + 0.
    return textOfDecimal(decimalOf(a) + decimalOf(b));
}

QString minus(const QString &a, const QString &b)
{
    return textOfDecimal(decimalOf(a) - decimalOf(b));
}

// Together with negativeAmount() this splits a signed amount in two: "-20" gives "0" here and "20"
// there, and zero gives "0" from both.
QString positiveAmount(const QString &a)
{
    const Decimal value = decimalOf(a);
    return value.isPositive() ? textOfDecimal(value) : QStringLiteral("0");
}

QString negativeAmount(const QString &a)
{
    const Decimal value = decimalOf(a);
    return value.isNegative() ? textOfDecimal(value.abs()) : QStringLiteral("0");
}

int legacyNonUsdBucketCount(const AccountingJson &bucket, const QString &base)
{
    // has() looks only for the key, so even a null "total_usd" ends the count at 0.
    if (bucket.has(QStringLiteral("total_usd"))) return 0;
    int count = 0;
    for (const auto &entry : asStringMap(bucket[QStringLiteral("totals_by_currency")]))
        if (entry.first.toUpper() != base.toUpper()) ++count;
    return count;
}

int legacyNonUsdCurrencyCount(const AccountingAmountMap &a, const AccountingAmountMap &b,
                              const QString &base)
{
    // The codes of both maps are merged first, so a currency found in each counts once: with base
    // USD, the codes USD, EUR and EUR, SLSH give 2.
    QStringList seen;
    for (const auto *map : {&a, &b})
        for (const auto &entry : *map)
            if (!seen.contains(entry.first)) seen.push_back(entry.first);
    int count = 0;
    for (const QString &key : seen)
        if (key.toUpper() != base.toUpper()) ++count;
    return count;
}

} // namespace accounting_read

} // namespace mirvanto
