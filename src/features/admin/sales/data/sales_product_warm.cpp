/*
 * Gathers the pages of a server list and stores them as the offline product rows, taken from the
 * whole catalogue or from one warehouse's stock. The session epoch is read before the first
 * request and compared after the last, so rows fetched under an ended session are dropped.
 */
#include "features/admin/sales/data/sales_product_warm.h"

#include "core/utils/lenient.h"
#include "features/admin/sales/data/sales_offline_store.h"
#include "features/admin/sales/sales_service_api.h"

#include <QJsonObject>
#include <QList>
#include <QUrlQuery>

namespace mirvanto {

namespace {

constexpr int kPageSize = 200;
constexpr int kPageLimit = 50;

// Stops at an empty page or at one without a next link. The page limit bounds the loop at 50 pages
// of 200, or 10,000 requested rows; on reaching it, the rows so far are returned.
QCoro::Task<QList<QJsonObject>> fetchPages(QString prefix, QUrlQuery query)
{
    QList<QJsonObject> rows;
    for (int page = 1; page <= kPageLimit; ++page) {
        QUrlQuery q = query;
        // Each round extends a fresh copy, as adding to the shared query would pile up page=1,
        // page=2 and so on.
        q.addQueryItem(QStringLiteral("page"), QString::number(page));
        const auto reply = co_await SalesServiceApi::scopedClient(prefix).get(QString(), q);
        const QJsonValue body = reply.json();
        const QList<QJsonObject> pageRows = SalesServiceApi::rowList(body);
        rows += pageRows;
        if (pageRows.isEmpty() || lenient::nextLink(body).isEmpty()) break;
    }
    co_return rows;
}

} // namespace

QCoro::Task<> warmSalesProductOfflineCache(std::optional<qint64> warehouseId,
                                           bool includeAllProducts)
{
    const quint64 epoch = SalesOfflineStore::sessionEpoch();
    try {
        QUrlQuery query;
        query.addQueryItem(QStringLiteral("page_size"), QString::number(kPageSize));
        QList<QJsonObject> rows;
        if (includeAllProducts) {
            query.addQueryItem(QStringLiteral("include_units"), QStringLiteral("1"));
            query.addQueryItem(QStringLiteral("is_active"), QStringLiteral("true"));
            query.addQueryItem(QStringLiteral("ordering"), QStringLiteral("name"));
            rows = co_await fetchPages(QStringLiteral("products/products/"), query);
        } else {
            // Stock rows belong to one warehouse, so without one the cache is left as it was.
            if (!warehouseId) co_return;
            query.addQueryItem(QStringLiteral("ordering"), QStringLiteral("product__name"));
            query.addQueryItem(QStringLiteral("warehouse"), QString::number(*warehouseId));
            rows = co_await fetchPages(QStringLiteral("inventory/balances/"), query);
        }
        if (!SalesOfflineStore::isSessionEpoch(epoch)) co_return;
        SalesOfflineStore::cacheProducts(includeAllProducts, true, rows, warehouseId);
    } catch (...) {
    }
}

} // namespace mirvanto
