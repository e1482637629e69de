#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <QCoroTask>

#include <optional>

namespace mirvanto {

// The REST client of stock transfers (over the shared StockDocumentsApi) and the warehouse list
// of the transfer pages. Plain maps back; failures are the HTTP client's after one session
// renewal on 401.
class TransfersApi
{
public:
    // GET "inventory/transfers/" {"page": 1, "page_size": 100, "ordering": "-created_at",
    // "search" (trimmed, when not blank), "status" (when not empty), "warehouse_from" and
    // "warehouse_to" (when given)}: the first page.
    QCoro::Task<QList<QJsonObject>> listTransfers(std::optional<QString> search = {},
                                                  std::optional<QString> status = {},
                                                  std::optional<qint64> warehouseFrom = {},
                                                  std::optional<qint64> warehouseTo = {}) const;
    QCoro::Task<QJsonObject> getTransfer(qint64 transferId) const;
    // POST "inventory/transfers/" {"warehouse_from", "warehouse_to", "items": [], "note" (trimmed,
    // when given and not empty)}.
    QCoro::Task<QJsonObject> createTransfer(std::optional<QString> note, qint64 warehouseFrom,
                                            qint64 warehouseTo) const;
    // PATCH "inventory/transfers/<id>/" {"items"}: replaces the item list, nothing else.
    QCoro::Task<QJsonObject> patchTransferHeader(qint64 transferId, QJsonArray items) const;
    QCoro::Task<QJsonObject> approveTransfer(qint64 transferId) const;
    // GET "inventory/warehouses/" {"page_size": 500, "ordering": "name"}: every page.
    QCoro::Task<QList<QJsonObject>> listWarehousesAll() const;
};

} // namespace mirvanto
