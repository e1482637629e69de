#pragma once

#include <QDate>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <QCoroTask>

#include <optional>

namespace mirvanto {

// The REST client of stock adjustments (over the shared StockDocumentsApi) and the warehouse
// list of the adjustment pages. Plain maps back; failures are the HTTP client's after one
// session renewal on 401.
class AdjustmentsApi
{
public:
    // GET "inventory/adjustments/" {"page": 1, "page_size": 100, "ordering": "-created_at",
    // "search" (trimmed, when not blank), "status" (when not empty), "warehouse" (when given)}:
    // the first page.
    QCoro::Task<QList<QJsonObject>> listAdjustments(std::optional<QString> search = {},
                                                    std::optional<QString> status = {},
                                                    std::optional<qint64> warehouseId = {}) const;
    QCoro::Task<QJsonObject> getAdjustment(qint64 adjustmentId) const;
    // POST "inventory/adjustments/" {"warehouse", "effective_date", "items": [], "note" (trimmed,
    // when given and not empty)}.
    QCoro::Task<QJsonObject> createAdjustment(QDate effectiveDate, std::optional<QString> note,
                                              qint64 warehouseId) const;
    // PATCH "inventory/adjustments/<id>/" with "effective_date" and "items" when given.
    QCoro::Task<QJsonObject> patchAdjustment(qint64 adjustmentId,
                                             std::optional<QDate> effectiveDate = {},
                                             std::optional<QJsonArray> items = {}) const;
    QCoro::Task<QJsonObject> approveAdjustment(qint64 adjustmentId) const;
    // GET "inventory/warehouses/" {"page_size": 500, "ordering": "name"}: every page.
    QCoro::Task<QList<QJsonObject>> listWarehouses() const;
};

} // namespace mirvanto
