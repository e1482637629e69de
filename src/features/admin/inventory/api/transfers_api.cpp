/*
 * Builds the query or body of each stock transfer request and awaits StockDocumentsApi for the
 * result. The transfer calls go through a helper that binds that client to the transfers path,
 * while the warehouse list uses a static call that needs no path. Nothing is kept between calls,
 * so the methods can be used in any order.
 */
#include "features/admin/inventory/api/transfers_api.h"

#include "features/admin/inventory/api/stock_documents_api.h"

#include <QUrlQuery>

namespace mirvanto {

namespace {

// Makes a new client for each call. As a temporary inside a co_await expression it is kept in the
// coroutine frame until that expression ends, so it outlives the suspension.
StockDocumentsApi transfers()
{
    return StockDocumentsApi(QStringLiteral("inventory/transfers/"));
}

} // namespace

QCoro::Task<QList<QJsonObject>> TransfersApi::listTransfers(std::optional<QString> search,
                                                            std::optional<QString> status,
                                                            std::optional<qint64> warehouseFrom,
                                                            std::optional<qint64> warehouseTo) const
{
    QUrlQuery query = StockDocumentsApi::newestHundred();
    StockDocumentsApi::addSearch(query, search);
    StockDocumentsApi::addText(query, QStringLiteral("status"), status);
    StockDocumentsApi::addId(query, QStringLiteral("warehouse_from"), warehouseFrom);
    StockDocumentsApi::addId(query, QStringLiteral("warehouse_to"), warehouseTo);
    co_return co_await transfers().list(query);
}

QCoro::Task<QJsonObject> TransfersApi::getTransfer(qint64 transferId) const
{
    co_return co_await transfers().get(transferId);
}

QCoro::Task<QJsonObject> TransfersApi::createTransfer(std::optional<QString> note,
                                                      qint64 warehouseFrom,
                                                      qint64 warehouseTo) const
{
    QJsonObject body;
    body.insert(QStringLiteral("warehouse_from"), warehouseFrom);
    body.insert(QStringLiteral("warehouse_to"), warehouseTo);
    // A transfer starts with an empty list, not a missing key; its items are sent afterwards
    // through patchTransferHeader.
    body.insert(QStringLiteral("items"), QJsonArray());
    StockDocumentsApi::addNote(body, note);
    co_return co_await transfers().create(body);
}

QCoro::Task<QJsonObject> TransfersApi::patchTransferHeader(qint64 transferId,
                                                           QJsonArray items) const
{
    QJsonObject body;
    // The caller passes the complete list even when one item changed, because an item left out
    // here is not in the new list.
    body.insert(QStringLiteral("items"), items);
    co_return co_await transfers().patch(transferId, body);
}

QCoro::Task<QJsonObject> TransfersApi::approveTransfer(qint64 transferId) const
{
    co_return co_await transfers().act(transferId, QStringLiteral("approve"));
}

QCoro::Task<QList<QJsonObject>> TransfersApi::listWarehousesAll() const
{
    co_return co_await StockDocumentsApi::listWarehouses(500);
}

} // namespace mirvanto
