#pragma once

#include "core/money/decimal.h"

#include <QJsonObject>
#include <QString>
#include <QWidget>

#include <QCoroTask>

#include <functional>
#include <optional>

namespace mirvanto {

// The open picker as the content of a caller's extra tab sees it.
class ProductPickerHost
{
public:
    virtual ~ProductPickerHost() = default;
    // Closes the picker (accepted) with `record`.
    virtual void finishWith(const QJsonObject &record) = 0;
};

// How an editor opens the product picker.
struct PickItemsOptions
{
    std::optional<qint64> warehouseId;
    bool productsOnly = false;
    // Cost figures may be shown and returned.
    bool allowCostView = true;
    // Stock may be shown and returned ("balance").
    bool allowInventoryView = true;
    // The business whose service items are listed; resolved when none.
    std::optional<qint64> businessId;
    // The caller's currency: the first display currency (blank: none known).
    QString currency;
    // The currency of the server's prices and costs (the business's base; blank: not known).
    QString backendPriceBase;
    // Units of `currency` per one `backendPriceBase` unit, as the server gave it.
    std::optional<Decimal> fxRate;
    // The whole catalogue (with the warehouse's stock) instead of the warehouse's stock rows.
    bool includeAllProducts = false;
    // Offers "Register Product".
    bool allowCreateProduct = false;
    // The display currency may follow the app-wide one.
    bool allowAutoDisplayCurrency = true;
    // With productsOnly: a second tab of the caller's; its content closes the picker itself with
    // ProductPickerHost::finishWith.
    QString extraTabLabel;
    std::function<QWidget *(ProductPickerHost *dialog)> extraTabBuilder;
};

// What a scan is looked up with: the caller's rights, the currency context copied into the
// record, and the warehouse whose stock rows are searched first.
struct BarcodeLookup
{
    bool allowCostView = true;
    bool allowInventoryView = true;
    QString backendPriceBase;
    QString code;
    QString uiCurrency;
    std::optional<Decimal> fxRate;
    std::optional<qint64> warehouseId;
    bool includeAllProducts = false;
};

// A text that may be a product's barcode or SKU: 4 or more characters (after trimming) of
// A-Z, a-z, 0-9, ".", "_" and "-".
bool looksLikeProductLookupCode(const QString &text);

// The product and service picker every editor opens (sales invoices, quotations, inventory
// documents, purchases...): a modal dialog over `context` that completes with a picked-line
// record (keys: see PickedLine), an extra tab's map, or none when closed without a pick.
QCoro::Task<std::optional<QJsonObject>> showPickProductDialog(QWidget *context,
                                                              PickItemsOptions options);

// The picked-line record (lookup form, with "preferred_unit_code") of the product whose
// barcode, SKU or unit barcode equals the code (any case, outer blanks ignored); none when the
// code is not acceptable or nothing matches. Offline it answers from the cached catalogue. A
// failure of the search other than a network failure reaches the caller.
QCoro::Task<std::optional<QJsonObject>> lookupProductForBarcodeScan(BarcodeLookup lookup);

// "Register Product" over `context`, prefilled with a scanned code or a name; the created
// product's record, or none when it was closed (or is not wired).
QCoro::Task<std::optional<QJsonObject>>
showRegisterProduct(QWidget *context, bool showCost, std::optional<QString> lookupCode = {},
                    std::optional<QString> initialName = {});

// The picker and the scan look-up are built over the product catalogue, its offline cache and
// "Register Product", which belong to feature modules; the app installs them here at start-up.
// Unwired, the picker closes at once with none and a scan matches nothing.
class ProductPickerHooks
{
public:
    using Dialog =
        std::function<QCoro::Task<std::optional<QJsonObject>>(QWidget *context, PickItemsOptions)>;
    using Lookup = std::function<QCoro::Task<std::optional<QJsonObject>>(BarcodeLookup)>;
    using Register = std::function<QCoro::Task<std::optional<QJsonObject>>(
        QWidget *context, bool showCost, std::optional<QString> lookupCode,
        std::optional<QString> initialName)>;

    ProductPickerHooks() = delete;

    static void setDialog(Dialog dialog);
    static void setBarcodeLookup(Lookup lookup);
    static void setRegisterDialog(Register dialog);
    static bool isWired();
};

} // namespace mirvanto
