/*
 * Talks to the "service-items/" resource and turns its JSON into values a screen can show. Each
 * call is a coroutine that takes a client from ApiClient, awaits one request and returns the
 * server's objects; lists pass through itemsOf first. The field readers take such an object and
 * answer odd input with a default or none. A failed call leaves as an exception, which the caller
 * hands to one of the three error-text functions. Nothing read from the server is kept here, so
 * the base URL and the device's base currency are asked for when needed.
 */
#include "features/admin/services/api/service_items_api.h"

#include "core/network/api_client.h"
#include "core/network/error_message.h"
#include "core/network/http_failure.h"
#include "core/network/list_reply.h"
#include "core/utils/json_text.h"
#include "core/utils/lenient.h"
#include "core/utils/ordered_json.h"
#include "features/admin/services/services_currency.h"
#include "shared/ui/tillora_initials_avatar.h"

#include <QJsonArray>
#include <QRegularExpression>
#include <QTextBoundaryFinder>
#include <QUrlQuery>

#include <cmath>

namespace mirvanto {

namespace {

// Text comes back without JSON quotes and null or missing as empty text; numbers, flags, lists and
// objects are written out as JSON. Callers can therefore trim and compare any value without
// checking its type.
QString valueText(const QJsonValue &v)
{
    if (v.isString()) return v.toString();
    if (v.isNull() || v.isUndefined()) return {};
    return QString::fromUtf8(json_text::write(v));
}

// The first perceived character of a text (a base with its marks), upper-cased.
QString firstGrapheme(const QString &text, int count)
{
    // Counts graphemes, not UTF-16 units, so an accent or a surrogate pair is not cut in half. A
    // text with fewer than `count` graphemes is used whole: the finder returns -1 past the end and
    // `end` keeps the last boundary.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype end = 0;
    for (int i = 0; i < count; ++i) {
        const qsizetype next = finder.toNextBoundary();
        if (next < 0) break;
        end = next;
    }
    return text.left(end).toUpper();
}

// Picks the text in the order "detail", first field, failure message, fallback. An empty object,
// or a body that is no object, goes straight to the message.
QString failureText(const HttpFailure &failure, const QString &fallback)
{
    const QJsonValue body = failure.body();
    if (body.isObject() && !body.toObject().isEmpty()) {
        const QJsonObject o = body.toObject();
        if (o.contains(QStringLiteral("detail")))
            return valueText(o.value(QStringLiteral("detail")));
        // The server's first key: the raw body keeps the order the server wrote.
        const OrderedJson ordered = OrderedJson::body(failure.rawBody(), body);
        if (ordered.isObject() && !ordered.items.empty())
            return valueText(ordered.items.front().toJson());
        // Reached when the raw body gives no ordered object. QJsonObject sorts its keys, so this
        // is the first key by name, not by the server's order.
        return valueText(o.begin().value());
    }
    if (!failure.message().isEmpty()) return failure.message();
    return fallback;
}

} // namespace

// Create and update share this body, so an update sends every field and not just the changed ones.
// A blank code goes as null rather than being left out, which tells the server that there is none.
QJsonObject ServiceItemPayload::toJson() const
{
    QJsonObject o;
    o.insert(QStringLiteral("business"), business);
    o.insert(QStringLiteral("name"), name.trimmed());
    const QString c = code.trimmed();
    o.insert(QStringLiteral("code"), c.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(c));
    o.insert(QStringLiteral("category"), category.trimmed());
    const QString price = basePrice.trimmed();
    o.insert(QStringLiteral("base_price"), price.isEmpty() ? QStringLiteral("0.00") : price);
    o.insert(QStringLiteral("is_active"), isActive);
    return o;
}

// For example " usd " gives "USD", and null with base "eur" gives "EUR". The device's currency is
// looked up only when both the value and `base` are blank.
QString ServiceItemsApi::normalizeCurrency(const QJsonValue &value, const QString &base)
{
    const QString code =
        value.isNull() || value.isUndefined() ? QString() : valueText(value).trimmed().toUpper();
    if (!code.isEmpty()) return code;
    // No code is the business's base currency: the one given, else the one the device last read.
    const QString given = base.trimmed().toUpper();
    return given.isEmpty() ? ServicesCurrencyData::knownBaseCurrency() : given;
}

QString ServiceItemsApi::priceCurrencyOf(const QJsonObject &item, const QString &base)
{
    // The presence of the key decides, not its value: an item with "price_currency" null takes
    // `base`, and its "base_currency" is not looked at.
    if (item.contains(QStringLiteral("price_currency")))
        return normalizeCurrency(item.value(QStringLiteral("price_currency")), base);
    return normalizeCurrency(item.value(QStringLiteral("base_currency")), base);
}

std::optional<QString> ServiceItemsApi::resolveImageUrl(const QJsonValue &value)
{
    if (value.isNull() || value.isUndefined()) return std::nullopt;
    const QString text = valueText(value).trimmed();
    if (text.isEmpty()) return std::nullopt;
    if (text.startsWith(QStringLiteral("http://")) || text.startsWith(QStringLiteral("https://")))
        return text;
    // Matches only at the end of the base URL, with or without the last slash, so "/api" elsewhere
    // in it stays. With a base of origin plus "/api/", both "/media/a.png" and "media/a.png"
    // become origin plus "/media/a.png".
    static const QRegularExpression apiSuffix(QStringLiteral("/api/?$"));
    QString origin = ApiClient::baseUrl().toString();
    origin.remove(apiSuffix);
    if (text.startsWith(QLatin1Char('/'))) return origin + text;
    return origin + QLatin1Char('/') + text;
}

std::optional<QString> ServiceItemsApi::imageUrlOf(const QJsonObject &item)
{
    // An "image_url" that is present but null means no picture; "image" is read only when the key
    // is missing altogether.
    const QJsonValue url = item.contains(QStringLiteral("image_url"))
                               ? item.value(QStringLiteral("image_url"))
                               : item.value(QStringLiteral("image"));
    return resolveImageUrl(url);
}

// Splits on runs of blanks and uses the first two words, so "oil  change fast" gives "OC". A
// single word gives its first two graphemes instead.
QString ServiceItemsApi::serviceInitials(const QString &name)
{
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    const QStringList parts = name.trimmed().split(blanks, Qt::SkipEmptyParts);
    if (parts.isEmpty()) return QStringLiteral("SV");
    if (parts.size() == 1) return firstGrapheme(parts.first(), 2);
    return firstGrapheme(parts.at(0), 1) + firstGrapheme(parts.at(1), 1);
}

// Takes the initials, not the name, so services with equal initials share a colour.
QColor ServiceItemsApi::avatarColor(const QString &initials)
{
    return TilloraInitialsAvatar::colorFor(initials);
}

std::optional<qint64> ServiceItemsApi::wholeId(const QJsonValue &value)
{
    if (value.isDouble()) {
        const double d = value.toDouble();
        // Below 9e15 a double still holds every whole number exactly (the limit is 2^53, about
        // 9.007e15), and the cast to qint64 cannot overflow. Infinity and NaN have no whole value
        // and give none.
        if (!std::isfinite(d) || std::abs(d) > 9e15) return std::nullopt;
        // Truncates toward zero: 12.9 gives 12 and -3.7 gives -3. The text branch is stricter: "
        // 42 " gives 42, but "4.5" gives none.
        return qint64(std::trunc(d));
    }
    if (value.isString()) {
        bool ok = false;
        const qint64 n = value.toString().trimmed().toLongLong(&ok);
        if (ok) return n;
    }
    return std::nullopt;
}

Decimal ServiceItemsApi::basePrice(const QJsonObject &item)
{
    const QJsonValue v = item.value(QStringLiteral("base_price"));
    // Flags, null, lists and objects count as no price before the decimal reader sees them. A text
    // such as "1,250.50" is read as 1250.50.
    if (!v.isDouble() && !v.isString()) return Decimal();
    const auto price = Decimal::fromJson(v, Decimal::Commas::Strip);
    return price && price->isValid() ? *price : Decimal();
}

bool ServiceItemsApi::isActive(const QJsonObject &item)
{
    return lenient::toBool(item.value(QStringLiteral("is_active")), false);
}

// Keeps the list's order and its duplicates. Entries that are not text are written out by
// valueText first, so a number becomes its digits.
QStringList ServiceItemsApi::readStringList(const QJsonValue &value)
{
    QStringList out;
    if (!value.isArray()) return out;
    for (const QJsonValue &v : value.toArray()) {
        const QString code = valueText(v).trimmed().toUpper();
        if (!code.isEmpty()) out.push_back(code);
    }
    return out;
}

QHash<QString, QString> ServiceItemsApi::readStringMap(const QJsonValue &value)
{
    QHash<QString, QString> out;
    if (!value.isObject()) return out;
    const QJsonObject o = value.toObject();
    for (auto it = o.begin(); it != o.end(); ++it) {
        const QString key = it.key().trimmed().toUpper();
        const QString text = valueText(it.value()).trimmed();
        // Keys that differ only in case or outer blanks fall together after normalising, and the
        // later one in the object's key order replaces the earlier.
        if (!key.isEmpty() && !text.isEmpty()) out.insert(key, text);
    }
    return out;
}

// Entries that are not objects are dropped before requireRows looks at the rest, so a stray value
// does not fail the read, while an object without a usable id does.
QList<QJsonObject> ServiceItemsApi::itemsOf(const QJsonValue &reply)
{
    // A reply that holds no list is a failure to read it, never "no services".
    const QJsonArray rows =
        list_reply::rowsOf(reply, QStringLiteral("services"), lenient::PageRows::ResultsOnly);
    QList<QJsonObject> out;
    for (const QJsonValue &v : rows)
        if (v.isObject()) out.push_back(v.toObject());
    // A row without a valid id is no service to show or open.
    list_reply::requireRows(out, {QStringLiteral("a service")});
    return out;
}

QString ServiceItemsApi::itemPath(qint64 id)
{
    return QStringLiteral("service-items/%1/").arg(id);
}

// The parameters are taken by value because the coroutine can outlive the caller's own strings
// while it waits. The 200 limit is one request: further rows are not fetched.
QCoro::Task<QList<QJsonObject>> ServiceItemsApi::list(qint64 business, QString search)
{
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("business"), QString::number(business));
    query.addQueryItem(QStringLiteral("limit"), QStringLiteral("200"));
    const QString s = search.trimmed();
    if (!s.isEmpty()) query.addQueryItem(QStringLiteral("search"), s);
    const HttpClient client = ApiClient::scoped(QString());
    const HttpResponse reply = co_await client.get(QStringLiteral("service-items/"), query);
    co_return itemsOf(reply.json());
}

QCoro::Task<QList<QJsonObject>> ServiceItemsApi::searchActive(qint64 business, QString search,
                                                              bool expenseContext)
{
    HttpOptions options;
    options.query.addQueryItem(QStringLiteral("business"), QString::number(business));
    options.query.addQueryItem(QStringLiteral("active"), QStringLiteral("1"));
    options.query.addQueryItem(QStringLiteral("limit"), QStringLiteral("50"));
    options.query.addQueryItem(QStringLiteral("search"), search.trimmed());
    // HttpOptions carries the query here, unlike in list(), because this call may need a header as
    // well.
    if (expenseContext) options.headers.insert(QStringLiteral("X-Expense-Context"), "1");
    const HttpClient client = ApiClient::scoped(QString());
    const HttpResponse reply = co_await client.get(QStringLiteral("service-items/"), options);
    co_return itemsOf(reply.json());
}

QCoro::Task<QJsonObject> ServiceItemsApi::create(ServiceItemPayload payload)
{
    const HttpClient client = ApiClient::scoped(QString());
    const HttpResponse reply =
        co_await client.post(QStringLiteral("service-items/"), payload.toJson());
    co_return reply.object();
}

QCoro::Task<QJsonObject> ServiceItemsApi::update(qint64 id, ServiceItemPayload payload)
{
    const HttpClient client = ApiClient::scoped(QString());
    const HttpResponse reply = co_await client.patch(itemPath(id), payload.toJson());
    co_return reply.object();
}

QCoro::Task<> ServiceItemsApi::remove(qint64 id)
{
    const HttpClient client = ApiClient::scoped(QString());
    co_await client.deleteResource(itemPath(id));
}

// Sends the picture as a separate request on an item that already has an id, so a new item has to
// be created first.
QCoro::Task<QJsonObject> ServiceItemsApi::uploadImage(qint64 id, QByteArray bytes, QString fileName)
{
    HttpMultipart form;
    form.addFile(QStringLiteral("image"),
                 fileName.trimmed().isEmpty() ? QStringLiteral("service.jpg") : fileName,
                 std::move(bytes));
    HttpOptions options;
    // Sets the client's transfer deadline for this upload in place of the options' default.
    options.deadlineMs = HttpClient::kTransferDeadlineMs;
    const HttpClient client = ApiClient::scoped(QString());
    const HttpResponse reply =
        co_await client.sendMultipart(itemPath(id) + QStringLiteral("image/"), form, options);
    co_return reply.object();
}

QCoro::Task<QJsonObject> ServiceItemsApi::clearImage(qint64 id)
{
    const HttpClient client = ApiClient::scoped(QString());
    const HttpResponse reply =
        co_await client.deleteResource(itemPath(id) + QStringLiteral("image/"));
    co_return reply.object();
}

// Rethrows the stored exception so that its type can choose the text; this is the only way to look
// inside an exception_ptr. The HttpFailure handler has to stand before the catch-all, which would
// otherwise take those too. A null pointer throws nothing and falls through to the last return.
QString ServiceItemsApi::writeErrorText(std::exception_ptr error)
{
    try {
        if (error) std::rethrow_exception(error);
    } catch (const HttpFailure &failure) {
        return failureText(failure, QStringLiteral("Request failed"));
    } catch (...) {
        return failureOwnText(std::current_exception(), QStringLiteral("Request failed"));
    }
    return QStringLiteral("Request failed");
}

QString ServiceItemsApi::deleteErrorText(std::exception_ptr error)
{
    try {
        if (error) std::rethrow_exception(error);
    } catch (const HttpFailure &failure) {
        return failureText(failure, QStringLiteral("Delete failed"));
    } catch (...) {
        // Only failures that are not HTTP ones get the "Delete failed: " prefix; a server's own
        // explanation is shown without it.
        return QStringLiteral("Delete failed: ") +
               failureOwnText(std::current_exception(), QStringLiteral("Unknown error"));
    }
    return QStringLiteral("Delete failed");
}

QString ServiceItemsApi::listErrorText(std::exception_ptr error)
{
    try {
        if (error) std::rethrow_exception(error);
    } catch (const HttpFailure &failure) {
        // The raw reply is shown when its bytes are readable text or when it parsed to something
        // other than null. Otherwise the failure's message stands in, so an unreadable body does
        // not reach the screen.
        const QString raw = failure.rawText().trimmed();
        if (!raw.isEmpty() && HttpFailure::readableText(failure.rawBody())) return raw;
        if (!raw.isEmpty() && !failure.body().isNull()) return raw;
        if (!failure.message().isEmpty()) return failure.message();
        return QStringLiteral("Request failed");
    } catch (...) {
        return failureOwnText(std::current_exception(), QStringLiteral("Request failed"));
    }
    return QStringLiteral("Request failed");
}

} // namespace mirvanto
