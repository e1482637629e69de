#include "features/admin/inventory/api/transfers_api.h"

#include "core/network/api_client.h"
#include "features/admin/inventory/api/inventory_requests.h"

#include <QUrlQuery>

namespace mirvanto {

namespace {

const QString kTransfers = QStringLiteral("inventory/transfers/");

} // namespace

QCoro::Task<QList<QJsonObject>> TransfersApi::listTransfers(std::optional<QString> search,
                                                            std::optional<QString> status,
                                                            std::optional<qint64> warehouseFrom,
                                                            std::optional<qint64> warehouseTo) const
{
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("page"), QStringLiteral("1"));
    query.addQueryItem(QStringLiteral("page_size"), QStringLiteral("100"));
    query.addQueryItem(QStringLiteral("ordering"), QStringLiteral("-created_at"));
    const QString trimmed = search.value_or(QString()).trimmed();
    if (!trimmed.isEmpty()) query.addQueryItem(QStringLiteral("search"), trimmed);
    if (status && !status->isEmpty()) query.addQueryItem(QStringLiteral("status"), *status);
    if (warehouseFrom)
        query.addQueryItem(QStringLiteral("warehouse_from"), QString::number(*warehouseFrom));
    if (warehouseTo)
        query.addQueryItem(QStringLiteral("warehouse_to"), QString::number(*warehouseTo));
    co_return co_await InventoryRequests::firstPage(kTransfers, query);
}

QCoro::Task<QJsonObject> TransfersApi::getTransfer(qint64 transferId) const
{
    const QString path = InventoryRequests::itemPath(kTransfers, transferId);
    InventoryRequests::Action action = [path] { return ApiClient::client().get(path); };
    co_return co_await InventoryRequests::object(std::move(action));
}

QCoro::Task<QJsonObject> TransfersApi::createTransfer(std::optional<QString> note,
                                                      qint64 warehouseFrom,
                                                      qint64 warehouseTo) const
{
    QJsonObject body;
    body.insert(QStringLiteral("warehouse_from"), warehouseFrom);
    body.insert(QStringLiteral("warehouse_to"), warehouseTo);
    body.insert(QStringLiteral("items"), QJsonArray());
    const QString trimmed = note.value_or(QString()).trimmed();
    if (!trimmed.isEmpty()) body.insert(QStringLiteral("note"), trimmed);
    InventoryRequests::Action action = [body] {
        return ApiClient::client().post(kTransfers, body);
    };
    co_return co_await InventoryRequests::object(std::move(action));
}

QCoro::Task<QJsonObject> TransfersApi::patchTransferHeader(qint64 transferId,
                                                           QJsonArray items) const
{
    QJsonObject body;
    body.insert(QStringLiteral("items"), items);
    const QString path = InventoryRequests::itemPath(kTransfers, transferId);
    InventoryRequests::Action action = [path, body] {
        return ApiClient::client().patch(path, body);
    };
    co_return co_await InventoryRequests::object(std::move(action));
}

QCoro::Task<QJsonObject> TransfersApi::approveTransfer(qint64 transferId) const
{
    const QString path =
        InventoryRequests::itemPath(kTransfers, transferId, QStringLiteral("approve"));
    InventoryRequests::Action action = [path] { return ApiClient::client().post(path); };
    co_return co_await InventoryRequests::object(std::move(action));
}

QCoro::Task<QList<QJsonObject>> TransfersApi::listWarehousesAll() const
{
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("page_size"), QStringLiteral("500"));
    query.addQueryItem(QStringLiteral("ordering"), QStringLiteral("name"));
    co_return co_await InventoryRequests::allPages(QStringLiteral("inventory/warehouses/"), query);
}

} // namespace mirvanto
