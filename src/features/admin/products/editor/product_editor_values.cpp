/*
 * Turns a product into the text the editor works on, and that text into a request body.
 * fromProduct() fills the fields and sees to a base unit row, validate() gathers the messages that
 * should stop a save, and body() writes the JSON. Numbers stay as typed text until body() converts
 * them, so body() relies on validate() having returned an empty list.
 */
#include "features/admin/products/editor/product_editor_values.h"

#include "features/admin/products/product_display.h"

#include <algorithm>

namespace mirvanto {

namespace {

// Blank text counts as readable, so a number field left empty gives no message.
bool unreadable(const QString &text)
{
    return !text.trimmed().isEmpty() && !ProductUnits::readNumber(text);
}

} // namespace

ProductEditorValues ProductEditorValues::fromProduct(const std::optional<Product> &product,
                                                     std::optional<qint64> fallbackCategory)
{
    ProductEditorValues v;
    // Stays in place for a new product and for one without a category; a product's own category
    // replaces it below.
    v.categoryId = fallbackCategory;
    if (product) {
        const Product &p = *product;
        v.editingProductId = p.id;
        v.name = p.name;
        v.sku = p.sku.value_or(QString());
        v.barcode = p.barcode.value_or(QString());
        v.description = p.description.value_or(QString());
        v.price = ProductUnits::numberText(p.sellingPrice);
        v.cost = ProductUnits::numberText(p.lastPurchaseCost);
        v.minLevel = ProductUnits::numberText(p.minLevel);
        v.reorder = ProductUnits::numberText(p.reorderPoint);
        v.active = p.isActive;
        v.unitFamily = p.unitFamily.isEmpty() ? QStringLiteral("count") : p.unitFamily;
        QString base = p.baseUnit;
        if (base.isEmpty()) {
            const QString uom = p.uom.value_or(QString());
            // Without a base unit the product's uom stands in, and an empty uom or "unit" becomes
            // "pcs": "kg" stays "kg", while "unit" gives "pcs".
            base = (uom.isEmpty() || uom == QStringLiteral("unit")) ? QStringLiteral("pcs") : uom;
        }
        v.baseUnit = base;
        for (const auto &u : p.units)
            v.units.append(ProductUnitDraft::fromModel(u));
        if (p.category) v.categoryId = p.category;
        if (const auto url = ProductDisplay::resolveImageUrl(p.imageUrl))
            v.imageUrl = url->toString();
    }
    // A row counts as the base by its flag or by having the base unit's code. any_of is false for
    // an empty list, so a new product also goes through resetBaseUnit().
    const bool hasBase = std::any_of(v.units.begin(), v.units.end(), [&](const auto &d) {
        return d.isBase || ProductUnits::sameUnit(d.code, v.baseUnit);
    });
    if (v.units.isEmpty() || !hasBase) ProductUnits::resetBaseUnit(v.units, v.baseUnit);
    return v;
}

// Goes through all the checks instead of stopping at the first failure, so the editor can mark
// several fields at once.
QList<QPair<QString, QString>> ProductEditorValues::validate() const
{
    QList<QPair<QString, QString>> errors;
    if (name.trimmed().size() < 2)
        errors.append({QStringLiteral("name"), QStringLiteral("Enter a valid name")});
    if (!categoryId)
        errors.append({QStringLiteral("category"), QStringLiteral("Select a category")});
    for (int i = 0; i < units.size(); ++i) {
        // The base row is skipped because its factor cannot be edited. `i` still counts it, so the
        // key matches the row's label: a bad factor in the third row gives "factor:2".
        if (units[i].isBase) continue;
        if (const auto e = ProductUnits::factorError(units[i].factor))
            errors.append({QStringLiteral("factor:%1").arg(i), *e});
    }
    // A number field with text that is not a number would otherwise be saved as empty.
    const QList<QPair<QString, const QString *>> numbers{
        {QStringLiteral("price"), &price},
        {QStringLiteral("cost"), &cost},
        {QStringLiteral("min_level"), &minLevel},
        {QStringLiteral("reorder_point"), &reorder}};
    for (const auto &[key, text] : numbers)
        if (unreadable(*text)) errors.append({key, QStringLiteral("Enter a number")});
    return errors;
}

QJsonObject ProductEditorValues::body(bool canViewCost) const
{
    QJsonObject b;
    b.insert(QStringLiteral("category"),
             categoryId ? QJsonValue(*categoryId) : QJsonValue(QJsonValue::Null));
    b.insert(QStringLiteral("name"), name.trimmed());
    b.insert(QStringLiteral("sku"), ProductUnits::textOrNull(sku));
    b.insert(QStringLiteral("barcode"), ProductUnits::textOrNull(barcode));
    // Carries the same value as base_unit, in line with fromProduct(), which falls back to uom
    // when the base unit is empty.
    b.insert(QStringLiteral("uom"), baseUnit);
    b.insert(QStringLiteral("unit_family"), unitFamily);
    b.insert(QStringLiteral("base_unit"), baseUnit);
    b.insert(QStringLiteral("units"), ProductUnits::unitPayload(units, baseUnit, canViewCost));
    b.insert(QStringLiteral("selling_price"), ProductUnits::numberOrNull(price));
    // Without the right to see costs the key is left out, not sent as null, because null would
    // state an empty cost.
    if (canViewCost)
        b.insert(QStringLiteral("last_purchase_cost"), ProductUnits::numberOrNull(cost));
    b.insert(QStringLiteral("min_level"), ProductUnits::numberOrNull(minLevel));
    b.insert(QStringLiteral("reorder_point"), ProductUnits::numberOrNull(reorder));
    b.insert(QStringLiteral("description"), ProductUnits::textOrNull(description));
    b.insert(QStringLiteral("is_active"), active);
    return b;
}

} // namespace mirvanto
