/*
 * Holds the fixed unit vocabulary and converts unit rows between the product model, the editor's
 * typed text and the request body. Drafts come from a stored unit, a reset base unit or the next
 * free unit of a family, and keep their numbers as text while they are edited. Only when the
 * payload is built are those texts parsed, unusable rows dropped and the base unit guaranteed a
 * row. No state is kept apart from two constant tables.
 */
#include "features/admin/products/editor/product_units.h"

#include "features/admin/products/models/product_json.h"

#include <QJsonObject>
#include <QSet>

#include <algorithm>

namespace mirvanto {

QJsonValue ProductUnits::textOrNull(const QString &text)
{
    const QString t = text.trimmed();
    return t.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(t);
}

QJsonValue ProductUnits::numberOrNull(const QString &text)
{
    return product_json::numberOrNull(readNumber(text));
}

// Absent prices and an absent barcode become empty text, which unitPayload turns back into null,
// so an untouched optional field survives the round trip. A factor of 12 shows as "12.0".
ProductUnitDraft ProductUnitDraft::fromModel(const ProductUnitConversion &unit)
{
    ProductUnitDraft d;
    d.code = unit.unitCode;
    d.name = unit.unitName;
    d.factor = ProductUnits::numberText(unit.factorToBase);
    d.isBase = unit.isBase;
    d.isDefaultSale = unit.isDefaultSale;
    d.isDefaultPurchase = unit.isDefaultPurchase;
    d.barcode = unit.barcode.value_or(QString());
    d.salePrice = ProductUnits::numberText(unit.sellingPrice);
    d.costPrice = ProductUnits::numberText(unit.costPrice);
    d.isActive = unit.isActive;
    return d;
}

const QList<UnitOption> &ProductUnits::allUnits()
{
    // The order is a contract: unitOptionsForFamily cuts this list by position, with five count
    // units first, then two each for weight, volume and length. Inserting or moving an entry means
    // adjusting those offsets.
    static const QList<UnitOption> units{
        {QStringLiteral("pcs"), QStringLiteral("PCS")},
        {QStringLiteral("box"), QStringLiteral("Box")},
        {QStringLiteral("pack"), QStringLiteral("Pack")},
        {QStringLiteral("carton"), QStringLiteral("Carton")},
        {QStringLiteral("dozen"), QStringLiteral("Dozen")},
        {QStringLiteral("g"), QStringLiteral("Gram")},
        {QStringLiteral("kg"), QStringLiteral("Kilogram")},
        {QStringLiteral("ml"), QStringLiteral("Milliliter")},
        {QStringLiteral("liter"), QStringLiteral("Liter")},
        {QStringLiteral("cm"), QStringLiteral("Centimeter")},
        {QStringLiteral("meter"), QStringLiteral("Meter")},
    };
    return units;
}

const QList<UnitOption> &ProductUnits::families()
{
    static const QList<UnitOption> list{
        {QStringLiteral("count"), QStringLiteral("Count")},
        {QStringLiteral("weight"), QStringLiteral("Weight")},
        {QStringLiteral("volume"), QStringLiteral("Volume")},
        {QStringLiteral("length"), QStringLiteral("Length")},
        {QStringLiteral("custom"), QStringLiteral("Custom")},
    };
    return list;
}

QList<UnitOption> ProductUnits::unitOptionsForFamily(const QString &family)
{
    const auto &all = allUnits();
    if (family == QStringLiteral("weight")) return all.mid(5, 2);
    if (family == QStringLiteral("volume")) return all.mid(7, 2);
    if (family == QStringLiteral("length")) return all.mid(9, 2);
    if (family == QStringLiteral("custom")) return all;
    // "count" and any unknown family share the first five entries, in line with
    // defaultBaseForFamily, which falls back to "pcs" for the same inputs.
    return all.mid(0, 5);
}

// Each code returned here is also the first entry of its family's slice, except that "custom" uses
// the whole vocabulary, which starts with "pcs" too.
QString ProductUnits::defaultBaseForFamily(const QString &family)
{
    if (family == QStringLiteral("weight")) return QStringLiteral("g");
    if (family == QStringLiteral("volume")) return QStringLiteral("ml");
    if (family == QStringLiteral("length")) return QStringLiteral("cm");
    return QStringLiteral("pcs");
}

QString ProductUnits::unitLabel(const QString &code)
{
    for (const auto &u : allUnits())
        if (u.value == code) return u.label;
    return code.toUpper();
}

QString ProductUnits::defaultFactorForUnit(const QString &code, const QString &baseUnit)
{
    // Both codes are compared exactly, so they are expected in the vocabulary's lower-case form.
    if (baseUnit == QStringLiteral("pcs") && code == QStringLiteral("dozen"))
        return QStringLiteral("12");
    return QStringLiteral("1");
}

std::optional<Decimal> ProductUnits::readNumber(const QString &text)
{
    return Decimal::parse(text);
}

QString ProductUnits::numberText(Decimal value)
{
    // An invalid decimal shows as an empty field, the same as a missing one.
    if (!value.isValid()) return {};
    // A value equal to itself cut to zero decimals is whole and gets the ".0" suffix.
    if (value == value.truncated(0)) return value.toText() + QStringLiteral(".0");
    return value.toText();
}

QString ProductUnits::numberText(const std::optional<Decimal> &value)
{
    return value ? numberText(*value) : QString();
}

void ProductUnits::resetBaseUnit(QList<ProductUnitDraft> &drafts, const QString &code)
{
    // The removal must come before the prepend, since the fresh row meets both conditions and
    // would be removed as well.
    drafts.removeIf([&](const ProductUnitDraft &d) { return d.isBase || d.code == code; });
    ProductUnitDraft base;
    base.code = code;
    base.name = unitLabel(code);
    base.factor = QStringLiteral("1");
    base.isBase = base.isDefaultSale = base.isDefaultPurchase = true;
    drafts.prepend(base);
}

// Takes the family's first option whose code no draft uses yet: with "pcs" and "box" present in
// "count", the next is "pack". The returned row is not added to the drafts; that is left to the
// caller.
ProductUnitDraft ProductUnits::nextUnit(const QList<ProductUnitDraft> &drafts,
                                        const QString &family, const QString &baseUnit)
{
    // Stays in force when the whole family is used up, so a "weight" product that has both "g" and
    // "kg" is offered a box.
    UnitOption pick{QStringLiteral("box"), QStringLiteral("Box")};
    for (const auto &option : unitOptionsForFamily(family)) {
        const bool used = std::any_of(drafts.begin(), drafts.end(), [&](const ProductUnitDraft &d) {
            return d.code == option.value;
        });
        if (!used) {
            pick = option;
            break;
        }
    }
    ProductUnitDraft d;
    d.code = pick.value;
    d.name = pick.label;
    d.factor = defaultFactorForUnit(pick.value, baseUnit);
    return d;
}

QJsonArray ProductUnits::unitPayload(const QList<ProductUnitDraft> &drafts, const QString &baseUnit,
                                     bool canViewCost)
{
    QJsonArray out;
    QSet<QString> sent;
    for (const auto &d : drafts) {
        const QString code = normalizedCode(d.code);
        const auto factor = readNumber(d.factor);
        // The first usable row of a code wins: "Box" with 12 followed by "box" with 24 sends only
        // the 12. A code is recorded only after its row has passed these checks, so a row with an
        // unreadable factor does not block a later good one. The base row must have a positive
        // factor too, although its value is not sent.
        if (code.isEmpty() || !factor || !factor->isPositive() || sent.contains(code)) continue;
        sent.insert(code);
        QJsonObject row;
        row.insert(QStringLiteral("unit_code"), code);
        const QString name = d.name.trimmed();
        row.insert(QStringLiteral("unit_name"), name.isEmpty() ? code.toUpper() : name);
        // The base unit is the measure for the other factors, so its row sends 1 whatever was
        // typed.
        row.insert(QStringLiteral("factor_to_base"),
                   product_json::numberOrNull(d.isBase ? Decimal::fromInt(1) : *factor));
        row.insert(QStringLiteral("is_base"), d.isBase);
        row.insert(QStringLiteral("is_default_sale"), d.isDefaultSale);
        row.insert(QStringLiteral("is_default_purchase"), d.isDefaultPurchase);
        const QString barcode = d.barcode.trimmed();
        row.insert(QStringLiteral("barcode"),
                   barcode.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(barcode));
        row.insert(QStringLiteral("selling_price"), numberOrNull(d.salePrice));
        // The key is left out rather than sent as null, because a null would state that the unit
        // has no cost.
        if (canViewCost) row.insert(QStringLiteral("cost_price"), numberOrNull(d.costPrice));
        row.insert(QStringLiteral("is_active"), d.isActive);
        out.append(row);
    }
    // The base unit is compared the same way as the rows, so a capitalised base unit whose row
    // is already there is not sent a second time.
    if (!sent.contains(normalizedCode(baseUnit)) && !normalizedCode(baseUnit).isEmpty()) {
        // Also covers a base row skipped above for its factor. It holds no barcode or price keys,
        // as there is no draft to take them from.
        QJsonObject base;
        base.insert(QStringLiteral("unit_code"), normalizedCode(baseUnit));
        base.insert(QStringLiteral("unit_name"), unitLabel(normalizedCode(baseUnit)));
        base.insert(QStringLiteral("factor_to_base"), 1);
        base.insert(QStringLiteral("is_base"), true);
        base.insert(QStringLiteral("is_default_sale"), true);
        base.insert(QStringLiteral("is_default_purchase"), true);
        base.insert(QStringLiteral("is_active"), true);
        // Prepended so that the base unit leads the list, as resetBaseUnit arranges it in the
        // drafts.
        out.prepend(base);
    }
    return out;
}

// Applies the same factor test as unitPayload, so a row marked here is one the payload would drop:
// "", "abc", "0" and "-3" are invalid, "0.5" is fine.
std::optional<QString> ProductUnits::factorError(const QString &text)
{
    const auto v = readNumber(text);
    if (v && v->isPositive()) return std::nullopt;
    return QStringLiteral("Invalid");
}

} // namespace mirvanto
