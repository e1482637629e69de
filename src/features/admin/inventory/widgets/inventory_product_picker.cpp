/*
 * Opens the shared product dialog for inventory documents and turns its answer into a document
 * line. showInventoryProductPicker() builds the options with the cached base currency, replaces
 * that with the business's own if it can be read, shows the dialog and passes the pick through
 * lineFrom(). Cost permission is applied twice: in the dialog's options and again on the returned
 * line.
 */
#include "features/admin/inventory/widgets/inventory_product_picker.h"

#include "shared/data/tillora_currencies.h"

#include <QJsonValue>
#include <QPointer>
#include <QStringList>

namespace mirvanto {

// The fields lineFrom() strips from a line when costs may not be seen; a new cost field in the
// picked object has to be added here too.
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
    // Until the business's base is read, the one the device last read stands for both.
    useBaseCurrency(out, TilloraCurrencies::cachedBaseCurrency());
    return out;
}

void InventoryProductPicker::useBaseCurrency(PickItemsOptions &options, const QString &base)
{
    // Normalised first, so " eur " becomes "EUR"; a blank base leaves the options as they were.
    const QString code = base.trimmed().toUpper();
    if (code.isEmpty()) return;
    // Display currency and price base must stay equal and the rate unset, so that prices are not
    // converted.
    options.currency = code;
    options.backendPriceBase = code;
    options.fxRate.reset();
}

std::optional<QJsonObject>
InventoryProductPicker::lineFrom(const std::optional<QJsonObject> &picked, bool allowCostView)
{
    if (!picked) return std::nullopt;
    if (picked->value(QStringLiteral("line_type")).toString() != QStringLiteral("PRODUCT"))
        return std::nullopt;
    // Starts from a full copy, so the picked fields stay available beside the added names.
    QJsonObject line = *picked;
    line.insert(QStringLiteral("product"), picked->value(QStringLiteral("product_id")));
    line.insert(QStringLiteral("product_name"), picked->value(QStringLiteral("name")));
    const QJsonValue balance = picked->value(QStringLiteral("balance"));
    // Inserting an undefined value would remove "qty" from the object; null keeps the key and
    // marks the balance as unknown, distinct from 0.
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
    const QPointer<QWidget> guard(context);
    PickItemsOptions pickerOptions =
        InventoryProductPicker::pickerOptions(allowCostView, warehouseId, options);
    // The server's costs are in the business's base currency, and the stock documents show
    // them so: the picker names that currency and converts nothing.
    try {
        QCoro::Task<TilloraBusinessCurrencySettings> reading =
            TilloraCurrencies::runningOrNewBusinessSettings();
        const TilloraBusinessCurrencySettings settings = co_await std::move(reading);
        InventoryProductPicker::useBaseCurrency(pickerOptions, settings.baseCurrency);
    } catch (...) {
        // The defaults' base then stands for both, so still nothing is converted.
    }
    // The context may have been destroyed while the settings were read; no dialog is opened then.
    if (!guard) co_return std::nullopt;
    QCoro::Task<std::optional<QJsonObject>> showing =
        showPickProductDialog(guard, std::move(pickerOptions));
    const std::optional<QJsonObject> picked = co_await std::move(showing);
    co_return InventoryProductPicker::lineFrom(picked, allowCostView);
}

} // namespace mirvanto
