#pragma once

#include "core/money/decimal.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrlQuery>

#include <QCoroTask>

#include <initializer_list>
#include <optional>

namespace mirvanto {

// The picker's catalogue: the products that may go on a line and the service items of the
// business, each server row reduced to one fixed row shape, warehouse stock put onto products,
// the offline cache of SalesOfflineStore kept filled, and that cache answering when the server
// cannot be reached (a network failure; any other failure reaches the caller).
//
// Product rows carry "line_type" PRODUCT, "product_id", "name", "sku", "description", "barcode",
// "image_url", "category_id", "category", "category_name", "uom", "base_unit", "unit_family",
// "units", "is_active", "price_currency", "selling_raw", "standing_raw" and "balance"; service rows
// "line_type" SERVICE, "service_item_id", "name", "code", "description", "category", "image_url",
// "price_currency", "base_currency" and "base_price_raw". Values keep the server's form.
class PickerCatalogue
{
public:
    PickerCatalogue() = delete;

    static constexpr int kSearchPageSize = 100;
    static constexpr int kFullPageSize = 500;
    static constexpr int kFullPageLimit = 100;
    static constexpr int kServiceLimit = 50;

    // ---- Row shapes -----------------------------------------------------------------------

    static QJsonObject normalizeProduct(const QJsonObject &row);
    static QJsonObject normalizeService(const QJsonObject &row);
    // The first value that reads as a number above 0 (texts lose their commas), else none.
    static std::optional<Decimal> firstPositive(const QJsonObject &row,
                                                std::initializer_list<const char *> keys);
    static QJsonValue readCategoryId(const QJsonObject &row);
    static QString readCategoryLabel(const QJsonObject &row);
    // The first of "product_id", "product", "id" that is neither blank nor "0".
    static std::optional<QString> productIdentity(const QJsonObject &row);
    // The label shown and searched: "category_name", else "category", unless blank or a bare id.
    static QString displayCategory(const QJsonObject &row);
    // "next" is a text other than "", "false" and "null".
    static bool hasNextPage(const QJsonValue &body);

    // ---- Merging --------------------------------------------------------------------------

    // Catalogue rows in their order with the stock ("balance", costs) of the balance row of the
    // same product; a later balance row of one product wins; balance-only rows are dropped.
    static QList<QJsonObject> mergeWarehouseBalances(const QList<QJsonObject> &catalogue,
                                                     const QList<QJsonObject> &balances);
    // Existing rows updated in place by incoming rows of the same key (incoming fields win), new
    // rows appended in incoming order.
    static QList<QJsonObject> mergeProductRows(const QList<QJsonObject> &existing,
                                               const QList<QJsonObject> &incoming);

    // ---- Fetching -------------------------------------------------------------------------

    // Product rows, active only, sorted by lower-cased name, written to the offline cache
    // (replacing it for a complete fetch without search, merged otherwise). One page of 100, or
    // with fetchAllPages up to 100 pages of 500. On a network failure: the cached rows.
    static QCoro::Task<QList<QJsonObject>> fetchProducts(bool includeAll,
                                                         std::optional<qint64> warehouseId,
                                                         bool fetchAllPages = false,
                                                         std::optional<QString> search = {});
    // Service rows of the business in the server's order (cached); offline: the cached ones.
    static QCoro::Task<QList<QJsonObject>> fetchServices(qint64 businessId,
                                                         std::optional<QString> search = {});
    // The product's detail map (cached); offline: the cached one; any other failure: none.
    static QCoro::Task<std::optional<QJsonObject>> fetchProductDetail(qint64 productId);

private:
    static QCoro::Task<QList<QJsonObject>> fetchProductPages(QString prefix, int maxPages,
                                                             QUrlQuery query);
};

// Fills the picker's offline cache of a warehouse ahead of time with a complete fetch (the
// warehouse's stock rows, or with includeAllProducts the whole catalogue with that stock).
// Every failure is ignored.
QCoro::Task<> warmSalesProductOfflineCache(std::optional<qint64> warehouseId,
                                           bool includeAllProducts = false);

} // namespace mirvanto
