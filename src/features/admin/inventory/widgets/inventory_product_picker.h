#pragma once

#include "shared/widgets/product_picker.h"

#include <QJsonObject>

#include <QCoroTask>

#include <optional>

class QWidget;

namespace mirvanto {

// Picks one product of a warehouse for an inventory screen (a movements filter, an item line
// of an adjustment, a transfer or a stock count) over the shared product picker: products only,
// the warehouse's balances, and the picked line with the keys inventory item lines use.
class InventoryProductPicker
{
public:
    InventoryProductPicker() = delete;

    struct Options
    {
        // Offers "Register Product" in the picker.
        bool allowCreateProduct = false;
        // The whole catalogue with the warehouse's balances, not only the products it holds.
        bool includeAllProducts = false;
    };

    // The picker in the business's base currency `base`: prices shown and labelled in it, as
    // the server gives them, with no conversion.
    static void useBaseCurrency(PickItemsOptions &options, const QString &base);
    // The keys a line without cost view never carries.
    static const QStringList &costKeys();

    // What the shared picker is opened with: the warehouse, products only, the cost flag and
    // the two options; every other option at the picker's default.
    static PickItemsOptions pickerOptions(bool allowCostView, qint64 warehouseId,
                                          const Options &options);
    // The picker's answer as an inventory line: none unless it is a PRODUCT line; otherwise a
    // copy with "product" (= "product_id"), "product_name" (= "name") and "qty" (= "balance",
    // null without one), and without the cost keys unless costs may be seen.
    static std::optional<QJsonObject> lineFrom(const std::optional<QJsonObject> &picked,
                                               bool allowCostView);
};

// Opens the picker over `context` and completes with the picked product line, or none when the
// user closed it without a product.
QCoro::Task<std::optional<QJsonObject>>
showInventoryProductPicker(QWidget *context, bool allowCostView, qint64 warehouseId,
                           InventoryProductPicker::Options options = {});

} // namespace mirvanto
