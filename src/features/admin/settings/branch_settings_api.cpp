/*
 * Reads and writes branches and warehouses over the API client. Both list reads go through
 * collectAll(), which follows the server's next links and joins the pages into one list;
 * branches() then checks the rows and turns them into models, while warehouses() passes them on
 * raw. The create and patch calls send one body and return the reply's object.
 */
#include "features/admin/settings/branch_settings_api.h"

#include "core/network/api_client.h"
#include "core/network/list_reply.h"
#include "core/utils/lenient.h"

#include <QSet>

namespace mirvanto {

namespace {

// A reply that is not an object becomes an empty one, so callers of the writes must be ready for
// missing keys.
QJsonObject mapOf(const QJsonValue &v)
{
    return v.isObject() ? v.toObject() : QJsonObject();
}

} // namespace

// The arguments are taken by value because the coroutine still needs them after the caller's own
// have gone.
QCoro::Task<QList<QJsonObject>> BranchSettingsApi::collectAll(QString path, QUrlQuery query)
{
    QCoro::Task<> initializing = ApiClient::ensureInitialized();
    co_await initializing;
    const HttpClient &client = ApiClient::client();
    QUrlQuery first;
    first.addQueryItem(QStringLiteral("page_size"), QString::number(kPageSize));
    for (const auto &item : query.queryItems())
        first.addQueryItem(item.first, item.second);
    QList<QJsonObject> rows;
    // The first address is recorded too, so a next link leading back to page one ends the loop
    // instead of adding its rows twice.
    QSet<QString> asked{client.resolve(path, first).toString()};
    QString next;
    // The request cap bounds the loop even if the server keeps giving new links.
    for (int request = 0; request < kMaxRequests; ++request) {
        QJsonValue body;
        if (request == 0) {
            QCoro::Task<HttpResponse> loading = client.get(path, first);
            const HttpResponse reply = co_await loading;
            body = reply.json();
        } else {
            QCoro::Task<HttpResponse> loading = client.get(next);
            const HttpResponse reply = co_await loading;
            body = reply.json();
        }
        // A page that holds no list fails the read: never "no branches".
        rows.append(
            list_reply::objectsOf(body, QStringLiteral("records"), lenient::PageRows::ResultsOnly));
        // A body that is a bare list has no next link, so it is the whole answer.
        if (!body.isObject()) break;
        const QString link = lenient::nextLink(body);
        if (link.isEmpty()) break;
        // The link is rebased before the comparison, so the set holds the addresses as they are
        // requested.
        next = ApiClient::rebaseApiUri(link).toString();
        if (asked.contains(next)) break;
        asked.insert(next);
    }
    co_return rows;
}

QCoro::Task<QList<BranchModel>> BranchSettingsApi::branches(std::optional<qint64> businessId)
{
    QUrlQuery query;
    if (businessId) query.addQueryItem(QStringLiteral("business"), QString::number(*businessId));
    QCoro::Task<QList<QJsonObject>> loading = collectAll(QStringLiteral("branches/"), query);
    const QList<QJsonObject> rows = co_await loading;
    // A branch without an id is no branch to show or edit: the read failed.
    list_reply::requireRows(rows, {QStringLiteral("a branch")});
    QList<BranchModel> out;
    for (const QJsonObject &row : rows)
        out.append(BranchModel::fromJson(row));
    co_return out;
}

// Not a coroutine itself: it hands on the task of collectAll(), which owns its copy of the path.
QCoro::Task<QList<QJsonObject>> BranchSettingsApi::warehouses()
{
    return collectAll(QStringLiteral("inventory/warehouses/"));
}

QCoro::Task<QJsonObject> BranchSettingsApi::createBranch(QJsonObject body)
{
    QCoro::Task<HttpResponse> sending = ApiClient::client().post(QStringLiteral("branches/"), body);
    const HttpResponse reply = co_await sending;
    co_return mapOf(reply.json());
}

// The id goes into the path, so id 12 patches "branches/12/".
QCoro::Task<QJsonObject> BranchSettingsApi::patchBranch(qint64 id, QJsonObject body)
{
    QCoro::Task<HttpResponse> sending =
        ApiClient::client().patch(QStringLiteral("branches/%1/").arg(id), body);
    const HttpResponse reply = co_await sending;
    co_return mapOf(reply.json());
}

QCoro::Task<QJsonObject> BranchSettingsApi::createWarehouse(QJsonObject body)
{
    QCoro::Task<HttpResponse> sending =
        ApiClient::client().post(QStringLiteral("inventory/warehouses/"), body);
    const HttpResponse reply = co_await sending;
    co_return mapOf(reply.json());
}

QCoro::Task<QJsonObject> BranchSettingsApi::patchWarehouse(qint64 id, QJsonObject body)
{
    QCoro::Task<HttpResponse> sending =
        ApiClient::client().patch(QStringLiteral("inventory/warehouses/%1/").arg(id), body);
    const HttpResponse reply = co_await sending;
    co_return mapOf(reply.json());
}

} // namespace mirvanto
