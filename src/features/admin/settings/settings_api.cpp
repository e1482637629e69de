/*
 * Sends the settings page's requests through the shared ApiClient and turns the replies into JSON
 * objects, option lists, shifts or raw bytes. Requests run as coroutines that start a call, await
 * it and read the reply, with no state kept in between. List and settings replies go through
 * strict readers, while mapOf() accepts an odd reply as an empty object. A failure is thrown out
 * of the co_await, and message() turns the caught exception into text.
 */
#include "features/admin/settings/settings_api.h"

#include "core/network/api_client.h"
#include "core/network/error_message.h"
#include "core/network/http_failure.h"
#include "core/network/list_reply.h"
#include "core/utils/lenient.h"
#include "core/utils/ordered_json.h"
#include "platform/save_bytes.h"
#include "platform/user_facing_error.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QUrlQuery>

#include <algorithm>

namespace mirvanto {

namespace {

QJsonObject mapOf(const QJsonValue &value)
{
    // A reply that is no object, such as an array or null, becomes an empty object and not a
    // failure, so an empty result does not mean a refused request.
    return value.isObject() ? value.toObject() : QJsonObject();
}

// Both strings are taken by value because a coroutine can outlive the caller's arguments: the
// label is still read after the request has been awaited.
QCoro::Task<QList<SettingsOption>> options(QString path, QString what)
{
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("page_size"), QString::number(SettingsApi::kOptionsPageSize));
    QCoro::Task<HttpResponse> loading = ApiClient::client().get(path, query);
    const HttpResponse reply = co_await loading;
    // A reply that holds no list is a failure to read it, never "no options".
    list_reply::rowsOf(reply.json(), what, lenient::PageRows::ResultsOnly);
    co_return settings_readers::optionsOf(reply.json());
}

// A value's text: a scalar's own text, a list in brackets, an object as compact JSON.
QString textOf(const OrderedJson &value)
{
    if (value.type == OrderedJson::Type::Array) {
        QStringList items;
        // The recursion keeps nesting visible: a list of a and the list b, c reads [a, [b, c]].
        for (const OrderedJson &item : value.items)
            items << textOf(item);
        return QLatin1Char('[') + items.join(QStringLiteral(", ")) + QLatin1Char(']');
    }
    // QJsonObject sorts its keys, so a nested object may show its fields in another order than the
    // server sent.
    if (value.type == OrderedJson::Type::Object)
        return QString::fromUtf8(
            QJsonDocument(value.toJson().toObject()).toJson(QJsonDocument::Compact));
    return lenient::textForm(value.scalar);
}

} // namespace

QCoro::Task<QJsonObject> SettingsApi::business()
{
    QCoro::Task<HttpResponse> loading = ApiClient::client().get(QStringLiteral("businesses/"));
    const HttpResponse reply = co_await loading;
    const QList<QJsonObject> rows = list_reply::objectsOf(
        reply.json(), QStringLiteral("businesses"), lenient::PageRows::ResultsOnly);
    // An empty list is a valid reply and gets past the reader above, so it needs its own failure,
    // in words fit for the user.
    if (rows.isEmpty())
        throw UserFacingError(QStringLiteral("No business is assigned to this account."));
    co_return rows.first();
}

QCoro::Task<QJsonObject> SettingsApi::settings()
{
    QCoro::Task<HttpResponse> loading =
        ApiClient::client().get(QStringLiteral("business-settings/me/"));
    const HttpResponse reply = co_await loading;
    co_return list_reply::recordOf(reply.json(), QStringLiteral("business settings"));
}

QCoro::Task<QJsonObject> SettingsApi::patchSettings(QJsonObject body)
{
    QCoro::Task<HttpResponse> sending =
        ApiClient::client().patch(QStringLiteral("business-settings/me/"), body);
    const HttpResponse reply = co_await sending;
    co_return list_reply::recordOf(reply.json(), QStringLiteral("business settings"));
}

QCoro::Task<QList<SettingsOption>> SettingsApi::warehouses()
{
    return options(QStringLiteral("inventory/warehouses/"), QStringLiteral("warehouses"));
}

QCoro::Task<QList<SettingsOption>> SettingsApi::accounts()
{
    return options(QStringLiteral("payments/accounts/"), QStringLiteral("money accounts"));
}

QCoro::Task<QJsonObject> SettingsApi::patchBusiness(qint64 id, QJsonObject body)
{
    const QString path = QStringLiteral("businesses/%1/").arg(id);
    QCoro::Task<HttpResponse> sending = ApiClient::client().patch(path, body);
    const HttpResponse reply = co_await sending;
    co_return mapOf(reply.json());
}

QCoro::Task<QJsonObject> SettingsApi::uploadBusinessLogo(qint64 id, QByteArray bytes,
                                                         QString fileName)
{
    HttpMultipart form;
    // A blank name, spaces alone included, gets the fixed one; safeFileName() sees just the names
    // that have some text.
    const QString name =
        fileName.trimmed().isEmpty() ? QStringLiteral("business-logo.jpg") : safeFileName(fileName);
    form.addFile(QStringLiteral("logo"), name, std::move(bytes));
    HttpOptions options;
    options.deadlineMs = HttpClient::kTransferDeadlineMs;
    // The method is named because the company row is changed, not created; restoreBackup() leaves
    // this argument out and takes the default.
    QCoro::Task<HttpResponse> sending = ApiClient::client().sendMultipart(
        QStringLiteral("businesses/%1/").arg(id), form, options, QByteArrayLiteral("PATCH"));
    const HttpResponse reply = co_await sending;
    co_return mapOf(reply.json());
}

QCoro::Task<QByteArray> SettingsApi::downloadBackup()
{
    HttpOptions options;
    setHeader(options.headers, QStringLiteral("Accept"),
              QStringLiteral("application/vnd.mirvanto.backup, application/octet-stream, */*"));
    options.deadlineMs = HttpClient::kTransferDeadlineMs;
    QCoro::Task<HttpResponse> loading =
        ApiClient::client().get(QStringLiteral("accounts/backup/export/"), options);
    const HttpResponse reply = co_await loading;
    co_return reply.bytes();
}

QCoro::Task<QJsonObject>
SettingsApi::restoreBackup(QByteArray bytes, QString fileName, QString password,
                           std::function<void(qint64 sent, qint64 total)> onSendProgress)
{
    HttpMultipart form;
    form.addFile(QStringLiteral("file"), fileName, std::move(bytes));
    form.addField(QStringLiteral("owner_password"), password);
    form.addField(QStringLiteral("password"), password);
    HttpOptions options;
    options.receiveTimeoutMs = kRestoreReceiveMs;
    options.uploadProgress = std::move(onSendProgress);
    // The send may take its ten minutes and the server its hour to answer.
    options.deadlineMs =
        std::max(HttpClient::kTransferDeadlineMs, kRestoreSendMs) + kRestoreReceiveMs;
    // The deadline comes to at least 600000 + 3600000 = 4200000 ms, seventy minutes, which leaves
    // room for the whole of receiveTimeoutMs after a ten-minute send.
    QCoro::Task<HttpResponse> sending = ApiClient::client().sendMultipart(
        QStringLiteral("accounts/backup/restore/"), form, options);
    const HttpResponse reply = co_await sending;
    co_return mapOf(reply.json());
}

QCoro::Task<QList<SessionShift>> SettingsApi::shifts()
{
    // Initialization is awaited before client() is used; the other requests here go straight to
    // client().
    QCoro::Task<> initializing = ApiClient::ensureInitialized();
    co_await initializing;
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("include_inactive"), QStringLiteral("1"));
    QCoro::Task<HttpResponse> loading = ApiClient::client().get(QStringLiteral("shifts/"), query);
    const HttpResponse reply = co_await loading;
    co_return shift_rules::readList(reply.json());
}

QCoro::Task<> SettingsApi::createShift(QJsonObject body)
{
    QCoro::Task<HttpResponse> sending = ApiClient::client().post(QStringLiteral("shifts/"), body);
    co_await sending;
}

QCoro::Task<> SettingsApi::updateShift(qint64 id, QJsonObject body)
{
    QCoro::Task<HttpResponse> sending =
        ApiClient::client().patch(QStringLiteral("shifts/%1/").arg(id), body);
    co_await sending;
}

// Rethrows the stored exception to find its type. An HttpFailure is worded from its body first,
// then from its own message; other exceptions end in the empty catch and, like a null error, go on
// to failureOwnText().
QString SettingsApi::message(std::exception_ptr error)
{
    try {
        if (error) std::rethrow_exception(error);
    } catch (const HttpFailure &failure) {
        const OrderedJson body = OrderedJson::body(failure.rawBody(), failure.body());
        if (body.isObject()) {
            const OrderedJson *detail = body.value(QStringLiteral("detail"));
            // A null detail counts as absent; the field list below then names it along with the
            // other fields.
            if (detail && !(detail->type == OrderedJson::Type::Scalar && detail->scalar.isNull()))
                return textOf(*detail);
            // keys and items run in step. A body with name ["Required"] and code ["Taken"] gives
            // "name: [Required] | code: [Taken]"; an empty object gives no parts and falls through
            // to the failure's own message.
            QStringList parts;
            for (int i = 0; i < body.keys.size(); ++i)
                parts << body.keys.at(i) + QStringLiteral(": ") + textOf(body.items.at(size_t(i)));
            if (!parts.isEmpty()) return parts.join(QStringLiteral(" | "));
        }
        const QString own = failure.message().trimmed();
        return own.isEmpty() ? QStringLiteral("Network request failed.") : own;
    } catch (...) {
    }
    QString text = failureOwnText(error, QStringLiteral("Network request failed."));
    const int at = int(text.indexOf(QStringLiteral("Exception: ")));
    // The prefix is 11 characters long with its colon and space: "Exception: Timed out" becomes
    // "Timed out". Change the number together with the text.
    if (at >= 0) text.remove(at, 11);
    return text;
}

} // namespace mirvanto
