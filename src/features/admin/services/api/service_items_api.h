#pragma once

// The service items of a business's catalogue ("service-items/" and its picture sub-resource):
// the REST calls, the write payload, the error texts and the reading rules the catalogue, the
// item dialog and the expense editor share. Items stay the server's JSON objects.

#include "core/money/decimal.h"

#include <QByteArray>
#include <QColor>
#include <QHash>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <exception>
#include <optional>

namespace mirvanto {

struct ServiceItemPayload
{
    qint64 business = 0;
    QString name;
    QString code;
    QString category;
    QString basePrice;
    bool isActive = true;

    // "business", "name" (trimmed), "code" (trimmed, null when blank), "category" (trimmed),
    // "base_price" (the text trimmed, "0.00" when blank), "is_active", in this order.
    QJsonObject toJson() const;
};

class ServiceItemsApi
{
public:
    ServiceItemsApi() = delete;

    // ---- reading rules
    // Trimmed and upper-cased text; null or empty gives the business's base currency: `base`
    // when given, else the one the device last read (ServicesCurrencyData::knownBaseCurrency).
    static QString normalizeCurrency(const QJsonValue &value, const QString &base = {});
    // "price_currency", else "base_currency", normalised against `base`.
    static QString priceCurrencyOf(const QJsonObject &item, const QString &base = {});
    // An http(s) URL as it is; a path under the API's origin (the base URL without "/api/");
    // none for null or blank.
    static std::optional<QString> resolveImageUrl(const QJsonValue &value);
    // resolveImageUrl of "image_url", else of "image".
    static std::optional<QString> imageUrlOf(const QJsonObject &item);
    // "OC" for "Oil change", "WA" for "wash", "SV" for a blank name.
    static QString serviceInitials(const QString &name);
    // The avatar colour of initials: the sum of their UTF-16 units modulo 6 over a palette.
    static QColor avatarColor(const QString &initials);
    // An integer as it is, another number truncated, a text of a whole number; else none.
    static std::optional<qint64> wholeId(const QJsonValue &value);
    // "base_price" as a lenient decimal (commas dropped); 0 when missing or unreadable.
    static Decimal basePrice(const QJsonObject &item);
    // "is_active" through the lenient flag reader; missing counts as inactive.
    static bool isActive(const QJsonObject &item);
    // Texts trimmed and upper-cased, empty ones dropped; a non-list gives none.
    static QStringList readStringList(const QJsonValue &value);
    // Keys trimmed and upper-cased, values trimmed, pairs with an empty side dropped.
    static QHash<QString, QString> readStringMap(const QJsonValue &value);
    // A list, or an object's "results" list; entries that are not objects are skipped. A reply
    // that holds no list throws (HttpFailure, BadData).
    static QList<QJsonObject> itemsOf(const QJsonValue &reply);

    // ---- calls (the shared client; the business headers it carries go along)
    // The catalogue: "business", "limit" 200 and "search" when not blank.
    static QCoro::Task<QList<QJsonObject>> list(qint64 business, QString search);
    // The expense editor's search: "business", "active" 1, "limit" 50, "search" always;
    // "X-Expense-Context: 1" when the expenses module hosts it.
    static QCoro::Task<QList<QJsonObject>> searchActive(qint64 business, QString search,
                                                        bool expenseContext);
    static QCoro::Task<QJsonObject> create(ServiceItemPayload payload);
    static QCoro::Task<QJsonObject> update(qint64 id, ServiceItemPayload payload);
    static QCoro::Task<> remove(qint64 id);
    // Multipart with one file part "image" (the bytes as picked, under `fileName` or
    // "service.jpg").
    static QCoro::Task<QJsonObject> uploadImage(qint64 id, QByteArray bytes, QString fileName);
    static QCoro::Task<QJsonObject> clearImage(qint64 id);

    // ---- error texts
    // Create, update and picture calls: the reply's "detail", else its first value, else the
    // failure's message, else "Request failed". Anything that is not an HTTP failure: its
    // own text.
    static QString writeErrorText(std::exception_ptr error);
    // Delete: as writeErrorText with "Delete failed"; other failures "Delete failed: " and
    // their text.
    static QString deleteErrorText(std::exception_ptr error);
    // The list: the reply body as text, else the message, else "Request failed".
    static QString listErrorText(std::exception_ptr error);

    static QString itemPath(qint64 id);
};

} // namespace mirvanto
