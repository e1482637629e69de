/*
 * Sends the inventory requests and checks the shape of what comes back. Requests pass through
 * send(), which runs an action and, after a 401, runs it once more under another token. The list
 * readers and object() build on it and turn a reply of the wrong shape into a BadData failure. The
 * token is shared through ApiClient, so another caller may change it during a wait. The path and
 * date helpers only build text.
 */
#include "features/admin/inventory/api/inventory_requests.h"

#include "core/network/api_client.h"
#include "core/utils/lenient.h"
#include "features/auth/auth_service.h"

#include <QDate>
#include <QDateTime>
#include <QJsonArray>
#include <QSet>

namespace mirvanto {

namespace {

// A reply of the wrong shape: the failure says what was wrong. The reply itself is no error
// text, so it is not attached for a screen to show.
HttpFailure badData(const HttpResponse &response, const QString &message)
{
    // The status stays that of the response, so a BadData failure can carry a success code;
    // callers must look at the kind. User name and password are cut from the address.
    return HttpFailure(HttpFailure::Kind::BadData, message, response.status(), QByteArray(),
                       QString(), response.url().toString(QUrl::RemoveUserInfo));
}

// The token the next request will carry (empty without one).
QString currentToken()
{
    return ApiClient::authToken().value_or(QString());
}

} // namespace

QCoro::Task<HttpResponse> InventoryRequests::send(Action action)
{
    // Read before the action starts, because the token may be replaced while the request is under
    // way; the comparison below needs the one from before.
    const QString sentWith = currentToken();
    std::optional<HttpFailure> unauthorized;
    try {
        QCoro::Task<HttpResponse> first = action();
        HttpResponse response = co_await std::move(first);
        co_return response;
    } catch (const HttpFailure &failure) {
        if (failure.kind() != HttpFailure::Kind::BadResponse || failure.status() != 401) throw;
        // Copied out because C++ does not allow co_await inside a catch handler; the renewal
        // therefore has to happen after the block.
        unauthorized = failure;
    }

    // Renewed by someone else while this request travelled: repeat with that token.
    const QString now = currentToken();
    // Sent with "A" and now "B": the refresh is skipped and the request repeated. Still "A", or
    // empty after a sign-out: the session is asked for a new token first.
    if (now.isEmpty() || now == sentWith) {
        const AuthService session;
        const std::optional<QString> fresh = co_await session.tryRefreshToken();
        if (!fresh || fresh->isEmpty()) throw *unauthorized;
    }
    // Outside the try block, so a second 401 goes to the caller and cannot start another round.
    // The action must be able to run twice, which is why actions own copies of their data.
    QCoro::Task<HttpResponse> again = action();
    HttpResponse repeated = co_await std::move(again);
    co_return repeated;
}

QList<QJsonObject> InventoryRequests::rowsOf(const QJsonValue &reply, const HttpResponse &response)
{
    const auto rows = lenient::listOrNull(reply, lenient::PageRows::ResultsOnly);
    // A reply that holds no list is a failure to read it, never an empty list.
    if (!rows) throw badData(response, QStringLiteral("The server's answer holds no list."));
    QList<QJsonObject> out;
    out.reserve(rows->size());
    // One bad row fails the whole reply; skipping it would pass off a shortened list as complete.
    for (const QJsonValue &row : *rows) {
        if (!row.isObject())
            throw badData(response, QStringLiteral("The server sent a list row that is not an "
                                                   "object."));
        out.push_back(row.toObject());
    }
    return out;
}

QCoro::Task<QList<QJsonObject>> InventoryRequests::allPages(QString path, QUrlQuery query,
                                                            list_reply::RowRule rule)
{
    co_return co_await allPages(std::move(path), std::move(query), PageRows(), std::move(rule));
}

QCoro::Task<QList<QJsonObject>> InventoryRequests::allPages(QString path, QUrlQuery query,
                                                            PageRows onPage,
                                                            list_reply::RowRule rule)
{
    QList<QJsonObject> rows;
    QSet<QString> followed;
    QString next;
    for (int page = 0;; ++page) {
        Action action;
        if (page == 0) {
            action = [path, query] { return ApiClient::client().get(path, query); };
        } else {
            // The rebased address is what gets remembered and compared, so the check works on the
            // address that is really requested.
            const QString address = ApiClient::rebaseApiUri(next).toString();
            // Here page equals the number of pages already read. At 10000 the walk stops before
            // asking for one more, and the rows gathered so far are dropped with the exception.
            if (followed.contains(address) || page >= kMaxPages)
                throw HttpFailure(HttpFailure::Kind::BadData,
                                  QStringLiteral("The server's list does not end: it was read "
                                                 "for %1 pages and cut there.")
                                      .arg(page));
            followed.insert(address);
            // The link carries its own query, so the original one is not added again.
            action = [address] { return ApiClient::client().get(address); };
        }
        // Each page has its own renewal: a session that expires on page 5 repeats that page, not
        // the walk from the start.
        const HttpResponse response = co_await send(action);
        const QJsonValue reply = response.json();
        const QList<QJsonObject> pageRows = rowsOf(reply, response);
        // Checked before the rows are added or handed on, so onPage does not see a page that
        // breaks the rule. A rule without a record name checks nothing.
        if (!rule.record.isEmpty()) list_reply::requireRows(pageRows, rule);
        rows += pageRows;
        if (onPage) onPage(pageRows);
        // A bare list has no place for a link, so it ends the walk after its page.
        next = reply.isObject() && reply.toObject().value(QStringLiteral("results")).isArray()
                   ? lenient::nextLink(reply)
                   : QString();
        if (next.isEmpty()) break;
    }
    co_return rows;
}

QCoro::Task<QList<QJsonObject>> InventoryRequests::firstPage(QString path, QUrlQuery query,
                                                             list_reply::RowRule rule)
{
    Action action = [path, query] { return ApiClient::client().get(path, query); };
    const HttpResponse response = co_await send(std::move(action));
    // The reply is the list as the server sent it: a bare list is kept whole, whatever its
    // length, since it has no further page to hold the rest.
    QList<QJsonObject> rows = rowsOf(response.json(), response);
    if (!rule.record.isEmpty()) list_reply::requireRows(rows, rule);
    co_return rows;
}

QCoro::Task<QJsonObject> InventoryRequests::object(Action action)
{
    const HttpResponse response = co_await send(std::move(action));
    const QJsonValue reply = response.json();
    if (!reply.isObject())
        throw badData(response, QStringLiteral("The server sent a reply that is not an object."));
    co_return reply.toObject();
}

QString InventoryRequests::itemPath(const QString &collection, qint64 id, const QString &action)
{
    // The slash is added only when missing: "inventory/counts" or "inventory/counts/" with 7 and
    // "apply" both give "inventory/counts/7/apply/".
    QString path = collection;
    if (!path.endsWith(QLatin1Char('/'))) path += QLatin1Char('/');
    path += QString::number(id) + QLatin1Char('/');
    if (!action.isEmpty()) path += action + QLatin1Char('/');
    return path;
}

QString InventoryRequests::dateText(const QDate &date)
{
    return date.toString(QStringLiteral("yyyy-MM-dd"));
}

QString InventoryRequests::dateTimeText(const QDateTime &dateTime)
{
    return dateTime.toLocalTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
}

QString InventoryRequests::dateTimeWithOffset(const QDateTime &dateTime)
{
    const QDateTime local = dateTime.toLocalTime();
    // Qt writes no offset for a plain local time, so the value is first converted to a fixed
    // offset. The offset is taken for that very moment, which keeps daylight saving right: 06:30
    // UTC at 10800 seconds becomes 09:30 with "+03:00".
    return local.toOffsetFromUtc(local.offsetFromUtc()).toString(Qt::ISODateWithMs);
}

} // namespace mirvanto
