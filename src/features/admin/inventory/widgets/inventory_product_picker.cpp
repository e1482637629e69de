#include "features/admin/inventory/widgets/inventory_product_picker.h"

#include <QJsonValue>
#include <QStringList>

namespace mirvanto {

const QStringList &InventoryProductPicker::costKeys()
{
    static const QStringList keys = {
        QStringLiteral("standing_raw"),       QStringLiteral("product_last_purchase_cost"),
        QStringLiteral("product_avg_cost"),   QStringLiteral("avg_cost"),
        QStringLiteral("last_purchase_cost"), QStringLiteral("cost"),
    };
    return keys;
}

PickItemsOptions InventoryProductPicker::pickerOptions(bool allowCostView, qint64 warehouseId,
                                                       const Options &options)
{
    PickItemsOptions out;
    out.warehouseId = warehouseId;
    out.productsOnly = true;
    out.allowCostView = allowCostView;
    out.allowCreateProduct = options.allowCreateProduct;
    out.includeAllProducts = options.includeAllProducts;
    return out;
}

std::optional<QJsonObject>
InventoryProductPicker::lineFrom(const std::optional<QJsonObject> &picked, bool allowCostView)
{
    if (!picked) return std::nullopt;
    if (picked->value(QStringLiteral("line_type")).toString() != QStringLiteral("PRODUCT"))
        return std::nullopt;
    QJsonObject line = *picked;
    line.insert(QStringLiteral("product"), picked->value(QStringLiteral("product_id")));
    line.insert(QStringLiteral("product_name"), picked->value(QStringLiteral("name")));
    const QJsonValue balance = picked->value(QStringLiteral("balance"));
    line.insert(QStringLiteral("qty"),
                balance.isUndefined() ? QJsonValue(QJsonValue::Null) : balance);
    if (!allowCostView) {
        for (const QString &key : costKeys())
            line.remove(key);
    }
    return line;
}

QCoro::Task<std::optional<QJsonObject>>
showInventoryProductPicker(QWidget *context, bool allowCostView, qint64 warehouseId,
                           InventoryProductPicker::Options options)
{
    PickItemsOptions pickerOptions =
        InventoryProductPicker::pickerOptions(allowCostView, warehouseId, options);
    const std::optional<QJsonObject> picked =
        co_await showPickProductDialog(context, std::move(pickerOptions));
    co_return InventoryProductPicker::lineFrom(picked, allowCostView);
}

} // namespace mirvanto
