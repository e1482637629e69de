/*
 * Reads and changes stock adjustments by handing queries and JSON bodies to StockDocumentsApi, and
 * passes its JSON results back unchanged. The calls on adjustments share one path, set in a single
 * helper, and keep no state between them. An adjustment is created without items; patchAdjustment
 * can send them afterwards.
 */
#include "features/admin/inventory/api/adjustments_api.h"

#include "features/admin/inventory/api/inventory_requests.h"
#include "features/admin/inventory/api/stock_documents_api.h"

#include <QUrlQuery>

namespace mirvanto {

namespace {

StockDocumentsApi adjustments()
{
    return StockDocumentsApi(QStringLiteral("inventory/adjustments/"));
}

} // namespace

QCoro::Task<QList<QJsonObject>>
AdjustmentsApi::listAdjustments(std::optional<QString> search, std::optional<QString> status,
                                std::optional<qint64> warehouseId) const
{
    QUrlQuery query = StockDocumentsApi::newestHundred();
    StockDocumentsApi::addSearch(query, search);
    StockDocumentsApi::addText(query, QStringLiteral("status"), status);
    StockDocumentsApi::addId(query, QStringLiteral("warehouse"), warehouseId);
    // The temporary from adjustments() lives until the whole co_await expression ends, so it
    // outlasts the suspended request. Storing the task first and awaiting it later would lose
    // that.
    co_return co_await adjustments().list(query);
}

QCoro::Task<QJsonObject> AdjustmentsApi::getAdjustment(qint64 adjustmentId) const
{
    co_return co_await adjustments().get(adjustmentId);
}

QCoro::Task<QJsonObject> AdjustmentsApi::createAdjustment(QDate effectiveDate,
                                                          std::optional<QString> note,
                                                          qint64 warehouseId) const
{
    QJsonObject body;
    body.insert(QStringLiteral("warehouse"), warehouseId);
    body.insert(QStringLiteral("effective_date"), InventoryRequests::dateText(effectiveDate));
    // The key is sent with an empty array, not left out.
    body.insert(QStringLiteral("items"), QJsonArray());
    StockDocumentsApi::addNote(body, note);
    co_return co_await adjustments().create(body);
}

QCoro::Task<QJsonObject> AdjustmentsApi::patchAdjustment(qint64 adjustmentId,
                                                         std::optional<QDate> effectiveDate,
                                                         std::optional<QJsonArray> items) const
{
    QJsonObject body;
    // An absent value leaves its key out of the body, while an empty array is still sent: no date
    // and an empty list give a body with just "items": [].
    if (effectiveDate)
        body.insert(QStringLiteral("effective_date"), InventoryRequests::dateText(*effectiveDate));
    if (items) body.insert(QStringLiteral("items"), *items);
    co_return co_await adjustments().patch(adjustmentId, body);
}

QCoro::Task<QJsonObject> AdjustmentsApi::approveAdjustment(qint64 adjustmentId) const
{
    co_return co_await adjustments().act(adjustmentId, QStringLiteral("approve"));
}

QCoro::Task<QList<QJsonObject>> AdjustmentsApi::listWarehouses() const
{
    // A static call, so the adjustments path above plays no part in it.
    co_return co_await StockDocumentsApi::listWarehouses(500);
}

} // namespace mirvanto
