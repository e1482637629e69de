#pragma once

#include "core/money/decimal.h"
#include "features/admin/products/models/product.h"

#include <QJsonObject>
#include <QString>

#include <optional>

namespace mirvanto {

// The values of the data-quality quick-fix editor, as typed.
struct QualityFixValues
{
    QString name;
    QString sku;
    QString barcode;
    QString baseUnit;
    QString selling;
    QString cost;
    QString minLevel;
    QString reorder;
    std::optional<qint64> categoryId;
    bool active = true;
    // The cost field holds the last purchase cost (prefilled from it, or typed over).
    bool costFromLastPurchase = false;
    QString prefilledCost;

    static QualityFixValues fromProduct(const Product &product);
    // 12 → "12", 12.25 → "12.25", none → "". Unlike the editor's ProductUnits::numberText
    // ("12.0"), the fix form shows a whole number without a decimal part.
    static QString numberText(const std::optional<Decimal> &value);

    // "Required" under the name, "Enter price" under the selling price; none when valid.
    std::optional<QString> nameError() const;
    std::optional<QString> sellingError() const;
    // The partial update. "last_purchase_cost" goes only when the cost field holds the last
    // purchase cost or was edited, never an average cost sent back as if it were one.
    QJsonObject body() const;
};

} // namespace mirvanto
