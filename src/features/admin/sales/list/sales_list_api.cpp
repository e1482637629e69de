/*
 * Fetches what the sales list shows and sends its row actions, as coroutines over the scoped HTTP
 * client. The list calls turn a reply into plain JSON rows with rowsOf. The invoices and the open
 * session are also written to the offline store, which answers for them when the network fails.
 * The actions have no such fallback: their failures reach the caller. Nothing is kept between
 * calls here apart from that store.
 */
#include "features/admin/sales/list/sales_list_api.h"

#include "core/network/api_client.h"
#include "core/network/http_failure.h"
#include "core/utils/lenient.h"
#include "features/admin/sales/data/sales_offline_store.h"
#include "features/admin/sales/list/sales_list_rows.h"
#include "platform/user_facing_error.h"

#include <QUrl>
#include <QUrlQuery>

namespace mirvanto {

namespace {

QString idSegment(qint64 id)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(QString::number(id)));
}

// Both conditions are needed: the status is looked at only for a request that got a bad response.
// A 500 or 403 does not count, so listSales does not try its second address for it.
bool isUnknownAddress(const HttpFailure &failure)
{
    return failure.kind() == HttpFailure::Kind::BadResponse &&
           (failure.status() == 404 || failure.status() == 405);
}

} // namespace

QList<QJsonObject> SalesListApi::rowsOf(const QJsonValue &body)
{
    // An answer without a list is a failure to read it, never an empty list.
    const std::optional<QJsonArray> rows = lenient::listOrNull(body);
    if (!rows)
        throw HttpFailure(HttpFailure::Kind::BadData,
                          QStringLiteral("The server's answer holds no list."));
    return lenient::objectsOf(*rows);
}

QCoro::Task<SalesListReply> SalesListApi::listSales(qint64 sessionId)
{
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("session"), QString::number(sessionId));
    const QStringList prefixes = {QStringLiteral("sales/"), QStringLiteral("sales/sales/")};
    for (qsizetype i = 0; i < prefixes.size(); ++i) {
        const HttpClient client = ApiClient::scoped(prefixes[i]);
        try {
            auto request = client.get(QString(), query);
            const HttpResponse reply = co_await request;
            SalesListReply out;
            // The rows are read before they are cached, so an answer without a list throws here
            // and leaves the store as it was.
            out.serverRows = rowsOf(reply.json());
            SalesOfflineStore::cacheSalesRows(out.serverRows);
            co_return out;
        } catch (const HttpFailure &failure) {
            if (failure.isNetworkError()) {
                SalesListReply out;
                out.offline = true;
                out.serverRows = SalesListRows::rowsForSession(
                    SalesOfflineStore::loadSalesRows(sessionId), sessionId);
                co_return out;
            }
            // The next prefix is tried only after a 404 or 405; a 404 from the last one goes to
            // the caller, since no address is left.
            if (!isUnknownAddress(failure) || i + 1 == prefixes.size()) throw;
        }
    }
    co_return SalesListReply{};
}

QCoro::Task<QList<QJsonObject>> SalesListApi::listDraftCustomerPayments()
{
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("status"), QStringLiteral("DRAFT"));
    const HttpClient client = ApiClient::scoped(QString());
    try {
        auto request = client.get(QStringLiteral("customer-payments/"), query);
        const HttpResponse reply = co_await request;
        co_return rowsOf(reply.json());
    } catch (const HttpFailure &failure) {
        // Unreachable, or a server without customer payments: no drafts to show.
        if (failure.isNetworkError() || isUnknownAddress(failure)) co_return QList<QJsonObject>{};
        throw;
    }
}

QCoro::Task<QList<QJsonObject>> SalesListApi::listSessions(std::optional<QDate> from,
                                                           std::optional<QDate> to, int limit)
{
    QUrlQuery query;
    // A missing date leaves its side of the range open, and a limit of 0 or less is not sent and
    // cuts nothing.
    if (from)
        query.addQueryItem(QStringLiteral("from"), from->toString(QStringLiteral("yyyy-MM-dd")));
    if (to) query.addQueryItem(QStringLiteral("to"), to->toString(QStringLiteral("yyyy-MM-dd")));
    if (limit > 0) query.addQueryItem(QStringLiteral("limit"), QString::number(limit));
    const HttpClient client = ApiClient::scoped(QString());
    auto request = client.get(QStringLiteral("sessions/"), query);
    const HttpResponse reply = co_await request;
    QList<QJsonObject> out;
    for (const QJsonObject &row : rowsOf(reply.json())) {
        // The limit counts rows that pass the date test. With a limit of 2 and a first row out of
        // range, the second and third are returned if they match.
        if (!SalesListRows::sessionInDateRange(row, from, to)) continue;
        out.push_back(row);
        if (limit > 0 && out.size() >= limit) break;
    }
    co_return out;
}

QCoro::Task<std::optional<QJsonObject>> SalesListApi::currentSession()
{
    const HttpClient client = ApiClient::scoped(QString());
    try {
        auto request = client.get(QStringLiteral("sessions/current/"));
        const HttpResponse reply = co_await request;
        const QJsonValue body = reply.json();
        // A body such as null is taken as no session; the stored session is left as it is, not
        // cleared.
        if (!body.isObject()) co_return std::nullopt;
        SalesOfflineStore::cacheOpenSession(body.toObject());
        co_return body.toObject();
    } catch (const HttpFailure &failure) {
        // Only a network error falls back on the store. Any other failure gives no session, so a
        // caller cannot tell it from a server that has none open.
        if (failure.isNetworkError()) co_return SalesOfflineStore::loadOpenSession();
        co_return std::nullopt;
    } catch (const std::exception &) {
        co_return std::nullopt;
    }
}

QCoro::Task<> SalesListApi::approveCustomerPayment(qint64 paymentId)
{
    const HttpClient client = ApiClient::scoped(QStringLiteral("customer-payments/"));
    auto request = client.post(idSegment(paymentId) + QStringLiteral("/approve/"));
    // A failure surfaces at the await as an exception and goes on to the caller; the reply itself
    // is dropped.
    co_await request;
}

QCoro::Task<> SalesListApi::deleteSale(qint64 saleId)
{
    const HttpClient client = ApiClient::scoped(QStringLiteral("sales/"));
    auto request = client.deleteResource(idSegment(saleId) + QLatin1Char('/'));
    co_await request;
}

QCoro::Task<QJsonObject> SalesListApi::getSale(qint64 saleId)
{
    const HttpClient client = ApiClient::scoped(QStringLiteral("sales/"));
    auto request = client.get(idSegment(saleId) + QLatin1Char('/'));
    const HttpResponse reply = co_await request;
    const QJsonValue body = reply.json();
    // A body that is not an object is reported as a UserFacingError, not as the HttpFailure that
    // rowsOf throws.
    if (!body.isObject())
        throw UserFacingError(QStringLiteral("The server sent an unreadable invoice."));
    co_return body.toObject();
}

QCoro::Task<> SalesListApi::approveSale(qint64 saleId)
{
    const HttpClient client = ApiClient::scoped(QStringLiteral("sales/"));
    auto request = client.post(idSegment(saleId) + QStringLiteral("/approve/"), QJsonObject());
    co_await request;
}

} // namespace mirvanto
