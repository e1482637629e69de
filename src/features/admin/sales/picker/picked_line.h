#pragma once

#include "core/money/decimal.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>

namespace mirvanto {

// The record the picker, the barcode lookup and the register-product path hand to an editor:
// one map per line, told apart by "line_type" ("PRODUCT" or "SERVICE"). Its keys are a contract
// for every editor that takes lines from the picker.
//
// PRODUCT: "line_type", "product_id", "service_item_id" (null), "name", "sku", "description",
// "barcode", "image_url", "category_id", "uom", "base_unit", "unit_family", "units",
// "price_currency", "selling_raw", "standing_raw", "product_last_purchase_cost" and
// "product_avg_cost" (only with cost view), "balance", and the currency keys "ui_currency",
// "backend_price_base", "fx_rate", "ui_fx_rate". A lookup adds "preferred_unit_code".
// SERVICE: "line_type", "service_item_id", "product_id" (null), "name", "code", "description",
// "category_id", "selling_raw" and the currency keys.
class PickedLine
{
public:
    PickedLine() = delete;

    // What the caller may see and the currency the user saw the prices in.
    struct Context
    {
        bool allowCostView = true;
        bool allowInventoryView = true;
        QString backendPriceBase;
        QString uiCurrency;
        std::optional<Decimal> fxRate;
        // When the rate was worked out from the other way's quote: that quote, as the server
        // gave it (base units per unit of `uiCurrency`); the record carries it as
        // "fx_rate_inverse", so that an editor converts with it instead of the rounded rate.
        std::optional<QString> fxRateInverse;
    };

    // From a catalogue row and its detail (none when it could not be fetched). With
    // `lookupForm` the record is the barcode lookup's: "preferred_unit_code" (none: null) and
    // the cost keys read from the detail first.
    static QJsonObject product(const QJsonObject &row, const std::optional<QJsonObject> &detail,
                               const Context &context, bool lookupForm = false,
                               const std::optional<QString> &preferredUnitCode = {});
    static QJsonObject service(const QJsonObject &row, const Context &context);
    // `record` with the four currency keys of `context` (and "fx_rate_inverse" when it has one).
    static QJsonObject withCurrency(QJsonObject record, const Context &context);
    // The row's "product_id" as a number, or parsed from its text; none otherwise.
    static std::optional<qint64> productIdOf(const QJsonObject &row);
};

} // namespace mirvanto
