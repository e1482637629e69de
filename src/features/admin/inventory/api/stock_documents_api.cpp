/*
 * Carries out the calls that stock documents have in common on whichever collection path the
 * object was built with. Reads and writes become actions that InventoryRequests sends and may
 * repeat once after a 401. The static helpers prepare queries and bodies beforehand, adding a key
 * only when there is a value for it. The warehouse list stands apart: it uses a fixed path and
 * reads all pages.
 */
#include "features/admin/inventory/api/stock_documents_api.h"

#include "core/network/api_client.h"
#include "features/admin/inventory/api/inventory_requests.h"

namespace mirvanto {

StockDocumentsApi::StockDocumentsApi(QString collection)
    : m_collection(std::move(collection))
{}

QCoro::Task<QList<QJsonObject>> StockDocumentsApi::list(QUrlQuery query) const
{
    // Only the record name of the rule is set, which is enough to have the rows checked.
    co_return co_await InventoryRequests::firstPage(m_collection, query,
                                                    {QStringLiteral("a stock document")});
}

QCoro::Task<QJsonObject> StockDocumentsApi::get(qint64 id) const
{
    const QString path = InventoryRequests::itemPath(m_collection, id);
    // The action captures the finished path, not this object, so it does not depend on the
    // client's lifetime.
    InventoryRequests::Action action = [path] { return ApiClient::client().get(path); };
    co_return co_await InventoryRequests::object(std::move(action));
}

QCoro::Task<QJsonObject> StockDocumentsApi::create(QJsonObject body) const
{
    const QString path = m_collection;
    InventoryRequests::Action action = [path, body] {
        return ApiClient::client().post(path, body);
    };
    co_return co_await InventoryRequests::object(std::move(action));
}

QCoro::Task<QJsonObject> StockDocumentsApi::patch(qint64 id, QJsonObject body) const
{
    const QString path = InventoryRequests::itemPath(m_collection, id);
    InventoryRequests::Action action = [path, body] {
        return ApiClient::client().patch(path, body);
    };
    co_return co_await InventoryRequests::object(std::move(action));
}

// The action name becomes the last path segment: 7 and "apply" on "inventory/counts/" post to
// "inventory/counts/7/apply/".
QCoro::Task<QJsonObject> StockDocumentsApi::act(qint64 id, QString actionName,
                                                QJsonValue body) const
{
    const QString path = InventoryRequests::itemPath(m_collection, id, actionName);
    InventoryRequests::Action action = [path, body] {
        return ApiClient::client().post(path, body);
    };
    co_return co_await InventoryRequests::object(std::move(action));
}

QCoro::Task<> StockDocumentsApi::actIgnoringReply(qint64 id, QString actionName) const
{
    const QString path = InventoryRequests::itemPath(m_collection, id, actionName);
    InventoryRequests::Action action = [path] { return ApiClient::client().post(path); };
    // Uses send() directly instead of object(), so the answer is not parsed; a failed request
    // still throws.
    co_await InventoryRequests::send(std::move(action));
}

QUrlQuery StockDocumentsApi::newestHundred()
{
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("page"), QStringLiteral("1"));
    query.addQueryItem(QStringLiteral("page_size"), QStringLiteral("100"));
    query.addQueryItem(QStringLiteral("ordering"), QStringLiteral("-created_at"));
    return query;
}

void StockDocumentsApi::addSearch(QUrlQuery &query, const std::optional<QString> &search)
{
    // A missing text and one of blanks both end up empty here, so neither adds a filter.
    const QString trimmed = search.value_or(QString()).trimmed();
    if (!trimmed.isEmpty()) query.addQueryItem(QStringLiteral("search"), trimmed);
}

void StockDocumentsApi::addText(QUrlQuery &query, const QString &key,
                                const std::optional<QString> &text)
{
    // Tested and sent without trimming, unlike the search text, so the value must match what the
    // server expects.
    if (text && !text->isEmpty()) query.addQueryItem(key, *text);
}

void StockDocumentsApi::addId(QUrlQuery &query, const QString &key, std::optional<qint64> id)
{
    // Presence decides, not value: an id of 0 is sent too.
    if (id) query.addQueryItem(key, QString::number(*id));
}

void StockDocumentsApi::addNote(QJsonObject &body, const std::optional<QString> &note)
{
    const QString trimmed = note.value_or(QString()).trimmed();
    if (!trimmed.isEmpty()) body.insert(QStringLiteral("note"), trimmed);
}

QCoro::Task<QList<QJsonObject>> StockDocumentsApi::listWarehouses(int pageSize)
{
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("page_size"), QString::number(pageSize));
    query.addQueryItem(QStringLiteral("ordering"), QStringLiteral("name"));
    // All pages are followed, so the page size changes the number of requests, not the result.
    co_return co_await InventoryRequests::allPages(QStringLiteral("inventory/warehouses/"), query,
                                                   {QStringLiteral("a warehouse")});
}

} // namespace mirvanto
