/*
 * Turns calls about employees into HTTP requests and hands back JSON, parsed rows or mere
 * completion. A call builds a client, awaits its request and reads the body when the caller needs
 * it; a failed request throws at the await and so reaches the caller. The state kept between calls
 * is the table of lists in flight, which rows() fills before its request goes out and empties once
 * the reading ends. That table has no lock, so rows() belongs on one thread; only the parsing
 * moves to another.
 */
#include "features/admin/employees/employees_api.h"

#include "core/network/api_client.h"
#include "core/network/http_client.h"
#include "core/network/http_failure.h"
#include "core/utils/lenient.h"
#include "features/admin/employees/models/employee_rows.h"
#include "platform/gui_turns.h"

#include <QFuture>
#include <QHash>
#include <QPromise>
#include <QSet>
#include <QUrl>
#include <QtConcurrent>

#include <QCoroFuture>

#include <exception>
#include <memory>

#include <algorithm>

namespace mirvanto {

namespace {

// Paths given to this client are relative to the prefix: an empty one is the list itself,
// "12/suspend/" an action on employee 12.
HttpClient employeesClient()
{
    return ApiClient::scoped(QStringLiteral("hr/employees/"));
}

// The action is taken by value because callers such as activate() return this task without
// awaiting it: the text has to live in the coroutine's own frame.
QCoro::Task<> postAction(qint64 id, QString action)
{
    const HttpClient client = employeesClient();
    // No body at all (a default QJsonValue would be sent as "null").
    QCoro::Task<HttpResponse> sending =
        client.post(EmployeesApi::itemPath(id, action), QJsonValue(QJsonValue::Undefined));
    // The reply is dropped unparsed, so a success with an empty or non-JSON body is still a
    // success.
    co_await sending;
}

// A 2xx reply whose body is not JSON still did what was asked: it reads as null.
QJsonValue jsonOrNull(const HttpResponse &reply)
{
    // Only the parsing is inside the try. A failed request has already thrown at the caller's
    // co_await, so null never hides one.
    try {
        return reply.json();
    } catch (const HttpFailure &) {
        return QJsonValue();
    }
}

// The JSON the employees' `path` reads.
QCoro::Task<QJsonValue> read(QString path)
{
    const HttpClient client = employeesClient();
    QCoro::Task<HttpResponse> loading = client.get(path);
    const HttpResponse reply = co_await loading;
    co_return reply.json();
}

} // namespace

// itemPath(12, "access-rule/") gives "12/access-rule/"; with no rest it gives "12/", slash
// included, which update() and remove() use.
QString EmployeesApi::itemPath(qint64 id, const QString &rest)
{
    return QString::number(id) + QLatin1Char('/') + rest;
}

QCoro::Task<QJsonValue> EmployeesApi::list(QUrlQuery query)
{
    const HttpClient client = employeesClient();
    QCoro::Task<HttpResponse> loading = client.get(QString(), query);
    const HttpResponse reply = co_await loading;
    co_return reply.json();
}

namespace {

// The rows of a reply read on another thread: the failure travels as it was thrown.
struct ReadRows
{
    EmployeeRowList rows;
    // Null after a successful parse; when set, rows has stayed empty.
    std::exception_ptr error;
};

// Runs on a pool thread, so it touches nothing but its argument and its result; the table of
// flights is left to the calling thread.
ReadRows readRows(const HttpResponse &reply)
{
    ReadRows out;
    try {
        out.rows = EmployeeRowList::fromReply(reply);
    } catch (...) {
        out.error = std::current_exception();
    }
    return out;
}

// The lists on their way, by query: a later asker waits for the first one's rows.
QHash<QString, QFuture<EmployeeRowList>> &listsInFlight()
{
    // Not a cache: an entry lasts as long as its reading, and asking again afterwards sends a new
    // request.
    static QHash<QString, QFuture<EmployeeRowList>> flights;
    return flights;
}

} // namespace

// The first asker for an address sends the request and owns the promise; later ones await its
// future. No co_await may come between the lookup and the insert, or two askers could both miss
// the table and both send.
QCoro::Task<EmployeeRowList> EmployeesApi::rows(QUrlQuery query)
{
    const HttpClient client = employeesClient();
    // The whole address is the key: another server or branch is another list.
    const QString key = client.resolve(QString(), query).toString(QUrl::FullyEncoded);
    if (const auto flight = listsInFlight().constFind(key); flight != listsInFlight().constEnd()) {
        // The future is copied out first, because the entry is removed during the wait and the
        // iterator would then dangle.
        QFuture<EmployeeRowList> sharing = *flight;
        EmployeeRowList shared = co_await sharing;
        // The tabs that share a list are woken together: each shows it on a turn of its own.
        co_await gui_turns::ownTurn();
        co_return shared;
    }
    // Whatever ends this reading (rows, a failure, or its asker going away while it waits),
    // the flight leaves the table and whoever shares it is answered.
    struct Flight
    {
        QString key;
        QPromise<EmployeeRowList> promise;
        bool answered = false;
        // Also runs when the frame is destroyed at a co_await below. No answer was given then, so
        // the sharers get a Cancelled failure instead of waiting forever.
        ~Flight()
        {
            listsInFlight().remove(key);
            if (!answered) {
                promise.setException(std::make_exception_ptr(HttpFailure(
                    HttpFailure::Kind::Cancelled, QStringLiteral("The request was cancelled."))));
            }
            // Sharers wake when the future finishes, not when a result is added, so this is needed
            // on the normal path too.
            promise.finish();
        }
    };
    Flight flight{key, {}};
    flight.promise.start();
    listsInFlight().insert(key, flight.promise.future());
    ReadRows read;
    // A failed request is caught below, while a failed parse comes back inside ReadRows; both end
    // up in read.error.
    try {
        QCoro::Task<HttpResponse> loading = client.get(QString(), query);
        const HttpResponse reply = co_await loading;
        // Thousands of employees are megabytes of JSON: read off the GUI thread.
        QFuture<ReadRows> reading = QtConcurrent::run(readRows, reply);
        // QtConcurrent::run keeps its own copy of the reply, so the worker can finish even if this
        // coroutine is destroyed while it waits.
        read = co_await reading;
    } catch (...) {
        read.error = std::current_exception();
    }
    // Removed before the answer is given, so a new asker starts a fresh request. The removal in
    // ~Flight then finds nothing.
    listsInFlight().remove(key);
    if (read.error)
        flight.promise.setException(read.error);
    else
        flight.promise.addResult(read.rows);
    flight.answered = true;
    // The first asker does not await the shared future, so it needs the failure thrown separately.
    if (read.error) std::rethrow_exception(read.error);
    co_return read.rows;
}

// At the default size, 40 requests of 500 rows end the loop at 20,000 rows, and what was gathered
// is returned. A failure on any page throws, and the earlier pages go with it.
QCoro::Task<QList<QJsonObject>> EmployeesApi::fetchAll(QUrlQuery query)
{
    const HttpClient client = employeesClient();
    // A page_size chosen by the caller wins over the default.
    if (!query.hasQueryItem(QStringLiteral("page_size")))
        query.addQueryItem(QStringLiteral("page_size"), QString::number(kFetchAllPageSize));
    QList<QJsonObject> rows;
    QSet<QString> asked;
    QString next;
    for (int request = 0; request < kFetchAllMaxRequests; ++request) {
        QJsonValue body;
        if (request == 0) {
            QCoro::Task<HttpResponse> loading = client.get(QString(), query);
            const HttpResponse reply = co_await loading;
            body = reply.json();
            // Noted in the same toString() form as the links below, so a link back to the first
            // page is recognised.
            asked.insert(client.resolve(QString(), query).toString());
        } else {
            QCoro::Task<HttpResponse> loading = client.get(next);
            const HttpResponse reply = co_await loading;
            body = reply.json();
        }
        rows.append(lenient::objectsOf(lenient::listOf(body, lenient::PageRows::ResultsOnly)));
        const QString link = lenient::nextLink(body);
        if (link.isEmpty()) break;
        next = ApiClient::rebaseApiUri(link).toString();
        // This page's rows are already appended, so stopping here loses nothing that was read.
        if (asked.contains(next)) break;
        asked.insert(next);
    }
    co_return rows;
}

QCoro::Task<> EmployeesApi::activate(qint64 id)
{
    return postAction(id, QStringLiteral("activate/"));
}

QCoro::Task<> EmployeesApi::suspend(qint64 id)
{
    return postAction(id, QStringLiteral("suspend/"));
}

QCoro::Task<> EmployeesApi::enableLogin(qint64 id)
{
    return postAction(id, QStringLiteral("enable-login/"));
}

QCoro::Task<> EmployeesApi::disableLogin(qint64 id)
{
    return postAction(id, QStringLiteral("disable-login/"));
}

QCoro::Task<> EmployeesApi::remove(qint64 id)
{
    const HttpClient client = employeesClient();
    QCoro::Task<HttpResponse> sending = client.deleteResource(itemPath(id));
    co_await sending;
}

QCoro::Task<> EmployeesApi::setPassword(qint64 id, QString newPassword)
{
    const HttpClient client = employeesClient();
    const QJsonObject body{{QStringLiteral("new_password"), newPassword}};
    QCoro::Task<HttpResponse> sending =
        client.post(itemPath(id, QStringLiteral("set-password/")), body);
    co_await sending;
}

QCoro::Task<QJsonValue> EmployeesApi::accessRule(qint64 id)
{
    return read(itemPath(id, QStringLiteral("access-rule/")));
}

QCoro::Task<> EmployeesApi::saveAccessRule(qint64 id, QJsonObject body)
{
    const HttpClient client = employeesClient();
    QCoro::Task<HttpResponse> sending =
        client.patch(itemPath(id, QStringLiteral("access-rule/")), body);
    co_await sending;
}

QCoro::Task<> EmployeesApi::blockUntil(qint64 id, QString blockedUntil, QString reason)
{
    const HttpClient client = employeesClient();
    const QJsonObject body{{QStringLiteral("blocked_until"), blockedUntil},
                           {QStringLiteral("reason"), reason}};
    QCoro::Task<HttpResponse> sending =
        client.post(itemPath(id, QStringLiteral("block-until/")), body);
    co_await sending;
}

QCoro::Task<> EmployeesApi::unblock(qint64 id)
{
    return postAction(id, QStringLiteral("unblock/"));
}

// An empty array is still sent, as {"windows": []}; clearShifts() uses an action of its own.
QCoro::Task<> EmployeesApi::replaceShifts(qint64 id, QJsonArray windows)
{
    const HttpClient client = employeesClient();
    const QJsonObject body{{QStringLiteral("windows"), windows}};
    QCoro::Task<HttpResponse> sending =
        client.post(itemPath(id, QStringLiteral("shifts/replace/")), body);
    co_await sending;
}

QCoro::Task<> EmployeesApi::clearShifts(qint64 id)
{
    return postAction(id, QStringLiteral("shifts/clear/"));
}

QCoro::Task<QJsonValue> EmployeesApi::create(QJsonObject body)
{
    const HttpClient client = employeesClient();
    QCoro::Task<HttpResponse> sending = client.post(QString(), body);
    const HttpResponse reply = co_await sending;
    // Null means the request succeeded without readable JSON; throwing here could lead a caller to
    // create the employee twice.
    co_return jsonOrNull(reply);
}

QCoro::Task<QJsonValue> EmployeesApi::update(qint64 id, QJsonObject body)
{
    const HttpClient client = employeesClient();
    QCoro::Task<HttpResponse> sending = client.patch(itemPath(id), body);
    const HttpResponse reply = co_await sending;
    co_return reply.json();
}

namespace {

QCoro::Task<bool> available(QString path, QString key, QString value)
{
    QUrlQuery query;
    query.addQueryItem(key, value);
    // The unscoped client is used because the account checks lie outside "hr/employees/".
    QCoro::Task<HttpResponse> asking = ApiClient::client().get(path, query);
    const HttpResponse reply = co_await asking;
    QJsonValue body;
    try {
        body = reply.json();
    } catch (const HttpFailure &) {
        // An unreadable reply counts as not available, whereas a failed request throws, so callers
        // can tell a "no" from a check that never completed.
        co_return false;
    }
    // A body that is not an object reads as an empty one, and {"available": 1} gives false because
    // the flag is not a boolean.
    const QJsonValue flag = body.toObject().value(QStringLiteral("available"));
    co_return flag.isBool() && flag.toBool();
}

} // namespace

QCoro::Task<bool> EmployeesApi::usernameAvailable(QString username)
{
    return available(QStringLiteral("accounts/check-username/"), QStringLiteral("username"),
                     username);
}

QCoro::Task<bool> EmployeesApi::emailAvailable(QString email)
{
    return available(QStringLiteral("accounts/check-email/"), QStringLiteral("email"), email);
}

QCoro::Task<QJsonValue> EmployeesApi::permissionCatalog()
{
    return read(QStringLiteral("permissions/catalog/"));
}

QCoro::Task<QJsonValue> EmployeesApi::permissions(qint64 id)
{
    return read(itemPath(id, QStringLiteral("permissions/")));
}

// Works on its own copy of the codes, so the caller's order is untouched. Codes "b", "a", "B"
// become "B", "a", "b"; duplicates are kept.
QJsonObject EmployeesApi::permissionsBody(QStringList codes, const std::optional<QString> &role)
{
    // Sorted by character codes, as the server compares them.
    std::sort(codes.begin(), codes.end(),
              [](const QString &a, const QString &b) { return a.compare(b) < 0; });
    QJsonObject body{{QStringLiteral("permissions"), QJsonArray::fromStringList(codes)}};
    // An empty role counts as none: codes "b", "a" with role "" give {"permissions": ["a", "b"]}.
    if (role && !role->isEmpty()) body.insert(QStringLiteral("role"), *role);
    return body;
}

QCoro::Task<QJsonValue> EmployeesApi::savePermissions(qint64 id, QStringList codes,
                                                      std::optional<QString> role)
{
    const HttpClient client = employeesClient();
    const QJsonObject body = permissionsBody(std::move(codes), role);
    QCoro::Task<HttpResponse> sending =
        client.patch(itemPath(id, QStringLiteral("permissions/")), body);
    const HttpResponse reply = co_await sending;
    // Null means saved without a readable reply, so a caller cannot count on getting the stored
    // permissions back.
    co_return jsonOrNull(reply);
}

// Unlike permissionsBody(), this sends the role as given, even when it is empty.
QCoro::Task<QJsonValue> EmployeesApi::setRole(qint64 id, QString role)
{
    const HttpClient client = employeesClient();
    QCoro::Task<HttpResponse> sending = client.patch(itemPath(id, QStringLiteral("permissions/")),
                                                     QJsonObject{{QStringLiteral("role"), role}});
    const HttpResponse reply = co_await sending;
    co_return jsonOrNull(reply);
}

} // namespace mirvanto
