#pragma once

#include "core/money/decimal.h"
#include "features/admin/products/models/product.h"

#include <QJsonArray>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <optional>

namespace mirvanto {

// One editable unit row of the product editor; numbers are kept as typed.
struct ProductUnitDraft
{
    QString code;
    QString name;
    QString factor;
    bool isBase = false;
    bool isDefaultSale = false;
    bool isDefaultPurchase = false;
    QString barcode;
    QString salePrice;
    QString costPrice;
    bool isActive = true;

    static ProductUnitDraft fromModel(const ProductUnitConversion &unit);
};

struct UnitOption
{
    QString value;
    QString label;
};

// The fixed unit vocabulary and the rules of the unit rows.
class ProductUnits
{
public:
    ProductUnits() = delete;

    static const QList<UnitOption> &allUnits();
    static const QList<UnitOption> &families(); // "count" … "custom" with their labels
    static QList<UnitOption> unitOptionsForFamily(const QString &family);
    static QString defaultBaseForFamily(const QString &family);
    // The vocabulary's label of the exact code, else the code upper-cased.
    static QString unitLabel(const QString &code);
    static QString defaultFactorForUnit(const QString &code, const QString &baseUnit);
    // Unit codes are one unit whatever their case and surrounding blanks.
    static QString normalizedCode(const QString &code) { return code.trimmed().toLower(); }
    static bool sameUnit(const QString &a, const QString &b)
    {
        return normalizedCode(a) == normalizedCode(b);
    }
    // Trimmed text read as an exact number; none when empty or unreadable.
    static std::optional<Decimal> readNumber(const QString &text);
    // "12.0" for 12, "0.5" for 0.5.
    static QString numberText(Decimal value);
    static QString numberText(const std::optional<Decimal> &value);
    // What a form field sends: its trimmed text, or its number; null when empty (or, for a
    // number, unreadable).
    static QJsonValue textOrNull(const QString &text);
    static QJsonValue numberOrNull(const QString &text);

    // Makes `code` the base unit: drops the base row and any row of that unit, and puts a fresh
    // base row first.
    static void resetBaseUnit(QList<ProductUnitDraft> &drafts, const QString &code);
    // The next "Add Unit" row for the family.
    static ProductUnitDraft nextUnit(const QList<ProductUnitDraft> &drafts, const QString &family,
                                     const QString &baseUnit);
    // The "units" of the product body: codes trimmed and lower-cased, duplicates and rows
    // without a code or a positive factor dropped, the base unit added first when missing.
    static QJsonArray unitPayload(const QList<ProductUnitDraft> &drafts, const QString &baseUnit,
                                  bool canViewCost);
    // "Invalid" unless the trimmed text reads as a number above 0.
    static std::optional<QString> factorError(const QString &text);
};

} // namespace mirvanto
