/*
 * Reads the stock ledger and the warehouse list without changing anything. A filter becomes query
 * items, those not set are left out, and a single page of at most a hundred rows is requested,
 * latest effective time first.
 */
#include "features/admin/inventory/api/movements_api.h"

#include "features/admin/inventory/api/inventory_requests.h"
#include "features/admin/inventory/api/stock_documents_api.h"

#include <QUrlQuery>

namespace mirvanto {

QCoro::Task<QList<QJsonObject>> MovementsApi::listMovements(Filter filter) const
{
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("page"), QStringLiteral("1"));
    query.addQueryItem(QStringLiteral("page_size"), QStringLiteral("100"));
    query.addQueryItem(QStringLiteral("ordering"), QStringLiteral("-effective_at"));
    if (filter.warehouseId)
        query.addQueryItem(QStringLiteral("warehouse"), QString::number(*filter.warehouseId));
    if (filter.productId)
        query.addQueryItem(QStringLiteral("product"), QString::number(*filter.productId));
    if (filter.moveType && !filter.moveType->isEmpty())
        query.addQueryItem(QStringLiteral("move_type"), *filter.moveType);
    // Converted to local time and sent without an offset, so the server has to read it in the same
    // zone.
    if (filter.dateFrom)
        query.addQueryItem(QStringLiteral("date_from"),
                           InventoryRequests::dateTimeText(*filter.dateFrom));
    if (filter.dateTo)
        query.addQueryItem(QStringLiteral("date_to"),
                           InventoryRequests::dateTimeText(*filter.dateTo));
    const QString trimmed = filter.search.value_or(QString()).trimmed();
    if (!trimmed.isEmpty()) query.addQueryItem(QStringLiteral("search"), trimmed);
    // Naming the record turns on the row check, so a malformed movement fails the call.
    co_return co_await InventoryRequests::firstPage(QStringLiteral("inventory/moves/"), query,
                                                    {QStringLiteral("a stock movement")});
}

QCoro::Task<QList<QJsonObject>> MovementsApi::listWarehouses() const
{
    // A larger page size means fewer requests; further pages are still followed.
    co_return co_await StockDocumentsApi::listWarehouses(500);
}

} // namespace mirvanto
