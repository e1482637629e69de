/*
 * Turns daily cash operations into HTTP requests and checks the shape of what comes back. Each
 * coroutine gets a scoped client, awaits the reply, then returns the raw JSON, a converted value
 * or nothing, and no state is kept between calls. Some reads come as a pair, where one method
 * fetches the body and another converts it without a request, as with shiftsReply and shiftsFrom.
 * HTTP failures generally reach the caller; the exceptions are a missing current session, an
 * exchange rate that can't be read and a bucket update that has a second route.
 */
#include "features/admin/daily_cash/daily_cash_api.h"

#include "core/network/api_client.h"
#include "core/network/http_failure.h"
#include "core/network/list_reply.h"
#include "core/utils/lenient.h"
#include "platform/user_facing_error.h"

#include <QJsonArray>
#include <QUrl>

namespace mirvanto {

namespace {

HttpClient root()
{
    return ApiClient::scoped(QString());
}

QUrlQuery queryOf(std::initializer_list<std::pair<QString, QString>> items)
{
    QUrlQuery q;
    for (const auto &[key, value] : items)
        q.addQueryItem(key, value);
    return q;
}

// Keeps an array, null or scalar from turning into an empty object, which is what toObject() alone
// would give. The label goes into the message: "count" yields "Unexpected count reply."
QJsonObject objectOrThrow(const QJsonValue &body, const QString &what)
{
    if (!body.isObject()) throw UserFacingError(QStringLiteral("Unexpected %1 reply.").arg(what));
    return body.toObject();
}

} // namespace

// The trailing slash is part of the result, so callers append the next segment directly: id 42
// gives "42/", and approveCount builds "counts/42/approve/" from it.
QString DailyCashApi::idSegment(qint64 id)
{
    return QString::fromUtf8(QUrl::toPercentEncoding(QString::number(id))) + QLatin1Char('/');
}

QCoro::Task<std::optional<DailyCashSession>> DailyCashApi::currentSession()
{
    HttpResponse reply;
    try {
        reply = co_await root().get(QStringLiteral("sessions/current/"));
    } catch (const HttpFailure &failure) {
        // A 404 is the normal answer for no current session and becomes an empty optional. Other
        // statuses are rethrown, so a caller can tell "none" from "could not ask".
        if (failure.status() == 404) co_return std::nullopt;
        throw;
    }
    co_return DailyCashSession::fromJson(objectOrThrow(reply.json(), QStringLiteral("session")));
}

QCoro::Task<QJsonValue> DailyCashApi::openSessionsReply()
{
    return openSessionsReply(root());
}

// The client is taken by value, so the coroutine frame holds its own copy while the request is
// suspended.
QCoro::Task<QJsonValue> DailyCashApi::openSessionsReply(HttpClient client)
{
    const QUrlQuery query = queryOf({{QStringLiteral("status"), QStringLiteral("OPEN")}});
    const HttpResponse reply = co_await client.get(QStringLiteral("sessions/"), query);
    co_return reply.json();
}

QList<QJsonObject> DailyCashApi::sessionRows(const QJsonValue &body)
{
    return lenient::objectsOf(lenient::listOf(body, lenient::PageRows::ResultsOnly));
}

// The expected amount goes out as a decimal string, not a JSON number, and the note is sent
// untrimmed. The response is returned without a check of its body.
QCoro::Task<HttpResponse> DailyCashApi::openSession(qint64 shiftId, QString note)
{
    QJsonObject body;
    body.insert(QStringLiteral("opening_expected_usd"), QStringLiteral("0.00"));
    body.insert(QStringLiteral("note"), note);
    body.insert(QStringLiteral("shift"), shiftId);
    co_return co_await root().post(QStringLiteral("sessions/open/"), body);
}

QCoro::Task<QJsonValue> DailyCashApi::shiftsReply()
{
    const HttpResponse reply = co_await root().get(QStringLiteral("shifts/"));
    co_return reply.json();
}

// With acceptPage false, only a bare array is accepted and a row that isn't an object throws. With
// it true, an object body is accepted as well and such rows are skipped. For an array holding one
// shift object and the number 5, the first mode throws and the second returns one shift. An empty
// optional means the body had the wrong shape, while an empty array gives an empty list.
std::optional<QList<DailyCashShift>> DailyCashApi::shiftsFrom(const QJsonValue &body,
                                                              bool acceptPage)
{
    QJsonArray rows;
    if (body.isArray())
        rows = body.toArray();
    else if (acceptPage && body.isObject())
        rows = lenient::listOf(body, lenient::PageRows::ResultsKeyDecides);
    else
        return std::nullopt;
    QList<DailyCashShift> out;
    for (const QJsonValue &row : rows) {
        if (!row.isObject()) {
            if (acceptPage) continue;
            throw UserFacingError(QStringLiteral("Unexpected shift data."));
        }
        out.append(DailyCashShift::fromJson(row.toObject()));
    }
    return out;
}

QCoro::Task<QList<DailyCashShift>> DailyCashApi::shifts(bool acceptPage)
{
    const QJsonValue body = co_await shiftsReply();
    auto shifts = shiftsFrom(body, acceptPage);
    // Only a body of the wrong shape ends here; a business with no shifts gets an empty list back.
    if (!shifts) throw UserFacingError(QStringLiteral("No data found for shifts."));
    co_return *shifts;
}

QCoro::Task<QJsonValue> DailyCashApi::businessSettings()
{
    const HttpResponse reply =
        co_await ApiClient::scoped(QStringLiteral("business-settings/")).get(QStringLiteral("me/"));
    co_return reply.json();
}

QCoro::Task<QJsonValue> DailyCashApi::countableAccounts()
{
    const HttpResponse reply = co_await root().get(QStringLiteral("countable-accounts/"));
    co_return reply.json();
}

QCoro::Task<QList<QJsonObject>> DailyCashApi::counts(QString key, QString value)
{
    const QUrlQuery query = queryOf({{key, value}});
    const HttpResponse reply = co_await root().get(QStringLiteral("counts/"), query);
    const QJsonValue body = reply.json();
    if (!body.isArray()) throw UserFacingError(QStringLiteral("Unexpected counts reply."));
    co_return lenient::objectsOf(body.toArray());
}

QCoro::Task<QJsonValue> DailyCashApi::expectedPreview(qint64 sessionId)
{
    const QUrlQuery query = queryOf({{QStringLiteral("session_id"), QString::number(sessionId)}});
    const HttpResponse reply = co_await root().get(QStringLiteral("expected-preview/"), query);
    co_return reply.json();
}

// The result is either a rate above zero or nothing. A failed request, a body that isn't an
// object, and a missing, unreadable, zero or negative rate all give an empty optional, so callers
// can't learn the cause from it. The "at" parameter is sent only when it is set.
QCoro::Task<std::optional<Decimal>> DailyCashApi::readRate(QString base, QString quote,
                                                           std::optional<QString> at)
{
    QUrlQuery query = queryOf({{QStringLiteral("base"), base}, {QStringLiteral("quote"), quote}});
    if (at) query.addQueryItem(QStringLiteral("at"), *at);
    try {
        const HttpResponse reply = co_await ApiClient::scoped(QStringLiteral("payments/"))
                                       .get(QStringLiteral("fxrates/latest/"), query);
        const QJsonValue body = reply.json();
        if (!body.isObject()) co_return std::nullopt;
        const auto rate = lenient::toDecimalOrNull(body.toObject().value(QStringLiteral("rate")));
        if (!rate || !rate->isPositive()) co_return std::nullopt;
        co_return rate;
    } catch (const std::exception &) {
        co_return std::nullopt;
    }
}

// The reply is checked after the server has answered the POST, so an exception from that check
// doesn't mean that no count was created.
QCoro::Task<QJsonObject> DailyCashApi::createCount(QJsonObject body)
{
    const HttpResponse reply = co_await root().post(QStringLiteral("counts/"), body);
    co_return objectOrThrow(reply.json(), QStringLiteral("count"));
}

QCoro::Task<QJsonObject> DailyCashApi::updateCount(qint64 countId, QJsonObject body)
{
    const HttpResponse reply =
        co_await root().patch(QStringLiteral("counts/") + idSegment(countId), body);
    co_return objectOrThrow(reply.json(), QStringLiteral("count"));
}

QCoro::Task<> DailyCashApi::approveCount(qint64 countId, qint64 sessionId, QString note)
{
    QJsonObject body;
    body.insert(QStringLiteral("session_id"), sessionId);
    const QString trimmed = note.trimmed();
    // A note of only spaces is sent as JSON null. The key stays in the body, because inserting a
    // null value keeps it, whereas an undefined one would remove it.
    body.insert(QStringLiteral("note"), trimmed.isEmpty() ? QJsonValue() : QJsonValue(trimmed));
    co_await root().post(
        QStringLiteral("counts/") + idSegment(countId) + QStringLiteral("approve/"), body);
}

QCoro::Task<QList<QJsonObject>> DailyCashApi::buckets()
{
    // The status is passed explicitly so that inactive buckets can be listed too; the page does
    // its own filtering by status.
    const QUrlQuery query = queryOf({{QStringLiteral("status"), QStringLiteral("ALL")}});
    const HttpResponse reply = co_await root().get(QStringLiteral("buckets/"), query);
    const QJsonValue body = reply.json();
    if (!body.isArray()) throw UserFacingError(QStringLiteral("Unexpected buckets reply."));
    QList<QJsonObject> rows = lenient::objectsOf(body.toArray());
    // A bucket without an id is none to edit or count in: the read failed.
    list_reply::requireRows(rows, {QStringLiteral("a bucket")});
    co_return rows;
}

QCoro::Task<QList<QJsonObject>> DailyCashApi::moneyAccounts()
{
    const HttpResponse reply =
        co_await ApiClient::scoped(QStringLiteral("payments/")).get(QStringLiteral("accounts/"));
    const auto rows = lenient::listOrNull(reply.json(), lenient::PageRows::ResultsOnly);
    // An object in which no list was found counts as having no accounts and yields an empty list.
    // A body that is neither a list nor an object throws.
    if (!rows && !reply.json().isObject())
        throw UserFacingError(QStringLiteral("Unexpected accounts reply."));
    co_return lenient::objectsOf(rows.value_or(QJsonArray()));
}

QCoro::Task<> DailyCashApi::createBucket(QJsonObject body)
{
    co_await root().post(QStringLiteral("buckets/"), body);
}

// Tries PATCH on the bucket's own path first and falls back to a POST on the collection when the
// server answers 404 or 405. Any other failure is rethrown, and so is a failure of the fallback
// itself.
QCoro::Task<> DailyCashApi::updateBucket(qint64 bucketId, QJsonObject body)
{
    try {
        co_await root().patch(QStringLiteral("buckets/") + idSegment(bucketId), body);
        // Ends the coroutine after a successful PATCH; without it the update would be sent a
        // second time as a POST.
        co_return;
    } catch (const HttpFailure &failure) {
        if (failure.status() != 404 && failure.status() != 405) throw;
    }
    // The fallback stands after the handler because C++ doesn't allow co_await inside a catch
    // block. The id moves from the path into the body: bucket 7 with a "name" field is posted with
    // both "id" and "name". Fields are copied after the id, so an "id" key in the given body would
    // replace bucketId.
    QJsonObject withId{{QStringLiteral("id"), bucketId}};
    for (auto it = body.begin(); it != body.end(); ++it)
        withId.insert(it.key(), it.value());
    co_await root().post(QStringLiteral("buckets/"), withId);
}

} // namespace mirvanto
