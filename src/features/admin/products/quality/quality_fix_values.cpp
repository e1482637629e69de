/*
 * Carries a product's fields into editable text and turns that text back into a JSON update.
 * Filling the form also records where the cost came from, and building the update relies on that
 * record. The two error checks stand apart: body() does not call them, so a caller has to ask them
 * first.
 */
#include "features/admin/products/quality/quality_fix_values.h"

#include "features/admin/products/editor/product_units.h"

namespace mirvanto {

QString QualityFixValues::numberText(const std::optional<Decimal> &value)
{
    // An invalid amount gives the same empty text as a missing one.
    if (!value || !value->isValid()) return {};
    return value->toText();
}

QualityFixValues QualityFixValues::fromProduct(const Product &p)
{
    QualityFixValues v;
    v.name = p.name;
    v.sku = p.sku.value_or(QString());
    v.barcode = p.barcode.value_or(QString());
    v.baseUnit = p.baseUnit;
    v.selling = numberText(p.sellingPrice);
    v.costFromLastPurchase = p.lastPurchaseCost.has_value();
    v.cost = numberText(p.lastPurchaseCost ? p.lastPurchaseCost : p.avgCost);
    // Copied after cost is set, as the baseline body() compares against to detect an edit.
    v.prefilledCost = v.cost;
    v.minLevel = numberText(p.minLevel);
    v.reorder = numberText(p.reorderPoint);
    v.categoryId = p.category;
    v.active = p.isActive;
    return v;
}

std::optional<QString> QualityFixValues::nameError() const
{
    if (name.trimmed().isEmpty()) return QStringLiteral("Required");
    return std::nullopt;
}

std::optional<QString> QualityFixValues::sellingError() const
{
    const auto v = ProductUnits::readNumber(selling);
    // Unreadable text and a number that is not positive get the same message.
    if (v && v->isPositive()) return std::nullopt;
    return QStringLiteral("Enter price");
}

QJsonObject QualityFixValues::body() const
{
    QJsonObject b;
    b.insert(QStringLiteral("category"),
             categoryId ? QJsonValue(*categoryId) : QJsonValue(QJsonValue::Null));
    b.insert(QStringLiteral("name"), name.trimmed());
    b.insert(QStringLiteral("sku"), ProductUnits::textOrNull(sku));
    b.insert(QStringLiteral("barcode"), ProductUnits::textOrNull(barcode));
    b.insert(QStringLiteral("uom"), ProductUnits::textOrNull(baseUnit));
    b.insert(QStringLiteral("base_unit"), ProductUnits::textOrNull(baseUnit));
    b.insert(QStringLiteral("selling_price"), ProductUnits::numberOrNull(selling));
    // With an average cost prefilled as "4.5", leaving it or adding spaces omits the key, while
    // "5" or "4.50" sends it because the texts are compared, not the amounts.
    if (costFromLastPurchase || cost.trimmed() != prefilledCost.trimmed())
        b.insert(QStringLiteral("last_purchase_cost"), ProductUnits::numberOrNull(cost));
    b.insert(QStringLiteral("min_level"), ProductUnits::numberOrNull(minLevel));
    b.insert(QStringLiteral("reorder_point"), ProductUnits::numberOrNull(reorder));
    b.insert(QStringLiteral("is_active"), active);
    return b;
}

} // namespace mirvanto
