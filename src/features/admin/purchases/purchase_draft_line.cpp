/*
 * Turns purchase items and typed text into editable purchase lines, and those lines back into the
 * body that is saved. A line starts either from plain values in the constructor or from server
 * JSON in fromItem, which also cleans up the product's units and works out the cost of one base
 * unit in the base currency. Quantity, unit cost and total are held as text, and the numeric
 * getters parse that text again, so later sums see whatever precision the formatting kept. Editing
 * one text rewrites another, and switching units prices the line again from the unit's own cost or
 * the base cost.
 */
#include "features/admin/purchases/purchase_draft_line.h"

#include "core/utils/lenient.h"
#include "shared/data/tillora_currencies.h"

#include <QDateTime>

#include <algorithm>
#include <cmath>

namespace mirvanto {

namespace purchase_amounts {

Decimal moneyValue(const QString &text)
{
    QString t = text;
    // Commas count only as grouping marks: "1,234.50" reads as 1234.50, and "1,5" as 15. Since
    // unreadable text also ends as 0, callers cannot tell it from a typed zero.
    t.remove(QLatin1Char(','));
    const auto d = Decimal::parse(t.trimmed());
    return d && d->isValid() ? *d : Decimal();
}

Decimal asDecimal(const QJsonValue &v)
{
    return lenient::toDecimalStrippingCommas(v, Decimal());
}

qint64 asInt(const QJsonValue &v)
{
    if (v.isDouble()) {
        const double d = v.toDouble();
        // The range test comes before the cast because casting a double that qint64 cannot hold is
        // undefined. The bound also lies below 2^53, up to which doubles hold whole numbers
        // exactly. So -2.9 gives -2 and 1e16 gives 0.
        return std::isfinite(d) && std::abs(d) < 9e15 ? qint64(std::trunc(d)) : 0;
    }
    bool ok = false;
    // No commas are removed here, unlike in moneyValue, so "1,000" fails the conversion and gives
    // 0.
    const qint64 n = lenient::toString(v).trimmed().toLongLong(&ok);
    return ok ? n : 0;
}

std::optional<qint64> asNullableInt(const QJsonValue &v)
{
    const qint64 n = asInt(v);
    return n >= 1 ? std::optional<qint64>(n) : std::nullopt;
}

QString formatMoney(const Decimal &value, const QString &currency)
{
    const int decimals =
        std::clamp(TilloraCurrencies::decimalPlacesFor(currency.trimmed().toUpper()), 0, 4);
    // Grouped from the exact text, so every digit of 10^12 and more stays as it is.
    return (value.isValid() ? value : Decimal()).groupedFixed(decimals);
}

QString formatUnitCost(const QString &currency, const Decimal &value)
{
    // An empty text stands for "no cost"; unitCost() reads it back as 0, so the total then comes
    // out as zero.
    if (!value.isPositive()) return QString();
    if (TilloraCurrencies::decimalPlacesFor(currency.trimmed().toUpper()) == 0)
        return value.groupedFixed(0);
    return value.groupedUpTo(4);
}

QString formatQty(const Decimal &value)
{
    // Decimals past the third are gone for later sums too, because qty() parses this text.
    return value.groupedUpTo(3);
}

} // namespace purchase_amounts

using namespace purchase_amounts;

namespace purchase_units {

namespace {

// A unit is active unless its flag says otherwise: false, the number 0 or the text "false" in any
// case turn it off, while a missing or null flag leaves it on.
bool inactive(const QJsonValue &v)
{
    if (v.isBool()) return !v.toBool();
    if (v.isDouble()) return v.toDouble() == 0;
    if (v.isString()) return v.toString().toLower() == QStringLiteral("false");
    return false;
}

} // namespace

// Walks the units once in their given order and writes the cleaned values into copies, so later
// readers find lower-case codes, positive factors and a name key. The base code is present in the
// result in every case, so the list is never empty.
QList<QJsonObject> purchaseUnitList(const QJsonValue &units, const QString &baseUnitCode,
                                    const Decimal &baseCost)
{
    QList<QJsonObject> out;
    QStringList codes;
    if (units.isArray()) {
        for (const QJsonValue &v : units.toArray()) {
            if (!v.isObject()) continue;
            QJsonObject u = v.toObject();
            // Skipped before its code is recorded, so an inactive unit does not block a later
            // active one with the same code.
            if (inactive(u.value(QStringLiteral("is_active")))) continue;
            const QString code =
                lenient::toString(u.value(QStringLiteral("unit_code"))).trimmed().toLower();
            if (code.isEmpty() || codes.contains(code)) continue;
            codes << code;
            u.insert(QStringLiteral("unit_code"), code);
            const Decimal factor = asDecimal(u.value(QStringLiteral("factor_to_base")));
            // Kept as text so the factor's digits do not pass through a JSON double. A factor of 0
            // would make a cost derived from it zero, hence the 1.
            u.insert(QStringLiteral("factor_to_base"),
                     factor.isPositive() ? factor.toText() : QStringLiteral("1"));
            if (!u.contains(QStringLiteral("unit_name")))
                u.insert(QStringLiteral("unit_name"), code.toUpper());
            out << u;
        }
    }
    QString base = baseUnitCode.trimmed().toLower();
    if (base.isEmpty()) base = QStringLiteral("unit");
    // A base unit that was listed but inactive is not among the codes either, so a synthetic one
    // with factor 1 takes its place.
    if (!codes.contains(base)) {
        QJsonObject synthetic{{QStringLiteral("unit_code"), base},
                              {QStringLiteral("unit_name"), base.toUpper()},
                              {QStringLiteral("factor_to_base"), QStringLiteral("1")},
                              {QStringLiteral("is_base"), true},
                              {QStringLiteral("is_default_purchase"), true},
                              {QStringLiteral("is_active"), true}};
        if (baseCost.isPositive())
            synthetic.insert(QStringLiteral("cost_price"), baseCost.toText());
        // Being first and flagged as the purchase default, the synthetic unit is what
        // defaultPurchaseUnit picks, even when a listed unit carries that flag too.
        out.prepend(synthetic);
    }
    return out;
}

std::optional<QJsonObject> defaultPurchaseUnit(const QList<QJsonObject> &units)
{
    if (units.isEmpty()) return std::nullopt;
    for (const QJsonObject &u : units)
        if (u.value(QStringLiteral("is_default_purchase")) == QJsonValue(true)) return u;
    for (const QJsonObject &u : units)
        if (u.value(QStringLiteral("is_base")) == QJsonValue(true)) return u;
    return units.first();
}

Decimal purchaseUnitFactor(const std::optional<QJsonObject> &unit)
{
    const Decimal f = unit ? asDecimal(unit->value(QStringLiteral("factor_to_base"))) : Decimal();
    return f.isPositive() ? f : Decimal::fromInt(1);
}

Decimal purchaseUnitCostUsd(const std::optional<QJsonObject> &unit, const Decimal &baseCost)
{
    // The unit's own price wins over a derived one. Without it, a base cost of 2 and a factor of
    // 12 give 24. A base cost of 0 or less is returned as it is, which applyUnitCode takes as "no
    // price".
    const Decimal own = unit ? asDecimal(unit->value(QStringLiteral("cost_price"))) : Decimal();
    if (own.isPositive()) return own;
    if (baseCost.isPositive()) return baseCost * purchaseUnitFactor(unit);
    return baseCost;
}

} // namespace purchase_units

PurchaseDraftLine::PurchaseDraftLine(QString lineName, qint64 product, QString lineCurrency,
                                     Decimal cost, std::optional<Decimal> fxRate, Decimal quantity)
    : productId(product)
    , name(std::move(lineName))
    , currency(std::move(lineCurrency))
{
    m_qty = formatQty(quantity);
    // Uses the member, not the parameter, because lineCurrency has already been moved from. The
    // total below comes from the unformatted numbers, so it can differ slightly from lineAmount().
    m_unitCost = formatUnitCost(currency, cost);
    m_total = formatMoney(quantity * cost, currency);
    if (fxRate && fxRate->isPositive()) fxRateText = fxRate->fixed(6);
}

PurchaseDraftLine PurchaseDraftLine::fromItem(const QJsonObject &item, const QString &lineName,
                                              const QString &fallbackCurrency)
{
    PurchaseDraftLine line;
    line.itemId = asInt(item.value(QStringLiteral("id")));
    line.productId = asInt(item.value(QStringLiteral("product")));
    line.itemKind =
        lenient::toString(item.value(QStringLiteral("item_kind")), QStringLiteral("PRODUCT"));
    line.name = lineName;
    // Only a missing or null currency takes the fallback.
    line.currency = item.contains(QStringLiteral("currency")) &&
                            !item.value(QStringLiteral("currency")).isNull()
                        ? lenient::toString(item.value(QStringLiteral("currency")))
                        : fallbackCurrency;
    const Decimal q = asDecimal(item.value(QStringLiteral("qty_ordered")));
    const Decimal u = asDecimal(item.contains(QStringLiteral("unit_cost_native"))
                                    ? item.value(QStringLiteral("unit_cost_native"))
                                    : item.value(QStringLiteral("unit_cost")));
    const Decimal r = asDecimal(item.value(QStringLiteral("fx_rate_used")));
    const Decimal f = asDecimal(item.value(QStringLiteral("unit_factor_to_base")));
    line.batchText = lenient::toString(item.value(QStringLiteral("batch_no")));
    line.expiryText = lenient::toString(item.value(QStringLiteral("expiry_date")));
    line.unitCode = lenient::toString(item.value(QStringLiteral("unit_code")));
    line.unitName = lenient::toString(item.value(QStringLiteral("unit_name")));
    line.assetCategoryId = asNullableInt(item.value(QStringLiteral("asset_category")));
    line.assetCategoryName = lenient::toString(item.value(QStringLiteral("asset_category_name")));
    line.assetDescription = lenient::toString(item.value(QStringLiteral("asset_description")));
    line.assetDepreciationMethod =
        lenient::toString(item.value(QStringLiteral("asset_depreciation_method")));
    line.assetAvailableForUseDate =
        lenient::toString(item.value(QStringLiteral("asset_available_for_use_date")));
    if (const auto months = asNullableInt(item.value(QStringLiteral("asset_useful_life_months"))))
        line.assetUsefulLifeMonths = int(*months);
    // The key's presence decides, not the amount, because a residual value of 0 differs from none
    // given.
    if (item.contains(QStringLiteral("asset_residual_value")))
        line.assetResidualValue = asDecimal(item.value(QStringLiteral("asset_residual_value")));
    line.unitFactorToBase = f.isPositive() ? f : Decimal::fromInt(1);
    // The rate is line currency per unit of base currency, so dividing by it gives the
    // base-currency cost, and dividing by the factor gives the cost of one base unit: 300 at rate
    // 25 is 12, and with a factor of 12 that is 1. Without a positive rate the cost is taken as
    // already in the base currency. This must precede the unit list, which is given the result.
    Decimal c = r.isPositive() ? u / r : u;
    c = c / line.unitFactorToBase;
    line.baseCostUsd = c;
    QString base = lenient::toString(item.value(QStringLiteral("product_base_unit"))).trimmed();
    if (base.isEmpty()) base = line.unitCode.trimmed();
    line.unitOptions =
        purchase_units::purchaseUnitList(item.value(QStringLiteral("product_units")), base, c);
    line.m_qty = formatQty(q);
    line.m_unitCost = formatUnitCost(line.currency, u);
    line.m_total = formatMoney(q * u, line.currency);
    line.fxRateText = r.isPositive() ? r.fixed(6) : QString();
    return line;
}

bool PurchaseDraftLine::isFixedAsset() const
{
    return itemKind.trimmed().toUpper() == QStringLiteral("FIXED_ASSET");
}

QString PurchaseDraftLine::unitDisplay() const
{
    if (isFixedAsset()) return QStringLiteral("asset");
    if (!unitName.trimmed().isEmpty()) return unitName.trimmed();
    return unitCode.trimmed().toUpper();
}

void PurchaseDraftLine::setQtyText(const QString &text)
{
    // Stored exactly as typed; only the total is reformatted.
    m_qty = text;
    syncTotalFromUnit();
}

void PurchaseDraftLine::setUnitCostText(const QString &text)
{
    m_unitCost = text;
    syncTotalFromUnit();
}

void PurchaseDraftLine::setTotalText(const QString &text)
{
    m_total = text;
    syncUnitFromTotal();
}

void PurchaseDraftLine::syncTotalFromUnit()
{
    m_total = formatMoney(qty() * unitCost(), currency);
}

void PurchaseDraftLine::syncUnitFromTotal()
{
    const Decimal q = qty();
    // With no positive quantity there is nothing to divide by, so the old unit cost stays. A total
    // that is unreadable or not above 0 clears the unit cost instead.
    if (!q.isPositive()) return;
    const Decimal t = moneyValue(m_total);
    // The typed total is not rewritten: 10 over a quantity of 3 in a two-decimal currency stores
    // 3.3333, so the text still says 10 while lineAmount() gives 9.9999.
    m_unitCost = formatUnitCost(currency, t.isPositive() ? t / q : Decimal());
}

void PurchaseDraftLine::setUnitCost(const Decimal &cost, std::optional<QString> newCurrency)
{
    // Set before any formatting, since both the cost and the total take their decimals from it.
    if (newCurrency) currency = *newCurrency;
    m_unitCost = formatUnitCost(currency, cost);
    syncTotalFromUnit();
}

void PurchaseDraftLine::formatForCurrency(const QString &newCurrency)
{
    // The cost is read back from its text, so decimals dropped by a whole-number currency do not
    // return when switching back.
    setUnitCost(unitCost(), newCurrency);
}

std::optional<QJsonObject> PurchaseDraftLine::unitByCode(const QString &code) const
{
    const QString wanted = code.trimmed().toLower();
    for (const QJsonObject &u : unitOptions)
        if (lenient::toString(u.value(QStringLiteral("unit_code"))).trimmed().toLower() == wanted)
            return u;
    return std::nullopt;
}

void PurchaseDraftLine::applyUnitCode(const QString &code, std::optional<Decimal> rate)
{
    const auto unit = unitByCode(code);
    // An unknown code leaves the whole line as it was.
    if (!unit) return;
    unitCode = lenient::toString(unit->value(QStringLiteral("unit_code"))).trimmed().toLower();
    unitName = unit->contains(QStringLiteral("unit_name"))
                   ? lenient::toString(unit->value(QStringLiteral("unit_name")))
                   : unitCode.toUpper();
    unitFactorToBase = purchase_units::purchaseUnitFactor(unit);
    Decimal cost = purchase_units::purchaseUnitCostUsd(unit, baseCostUsd);
    // The code, name and factor have switched by now; without a known cost the old price text
    // stays.
    if (!cost.isPositive()) return;
    // Reverses the division in fromItem: a base cost of 1 with factor 12 gives 12, and rate 25
    // makes it 300. Without a rate the base-currency figure is used unchanged.
    if (rate && rate->isPositive()) cost = cost * *rate;
    setUnitCost(cost);
}

std::optional<QDate> parsePurchaseDate(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) return std::nullopt;
    // Cutting at "T" first keeps the day as written: a time such as "T23:30:00Z" causes no time
    // zone shift. Only texts whose day part fails the strict format reach the local-time
    // conversion below, which can move the day.
    const QString day = trimmed.contains(u'T') ? trimmed.section(u'T', 0, 0) : trimmed;
    const QDate strict = QDate::fromString(day, QStringLiteral("yyyy-MM-dd"));
    if (strict.isValid()) return strict;
    QDateTime general = QDateTime::fromString(trimmed, Qt::ISODateWithMs);
    if (!general.isValid()) general = QDateTime::fromString(trimmed, Qt::ISODate);
    if (general.isValid()) return general.toLocalTime().date();
    const QDate loose = QDate::fromString(trimmed, Qt::ISODate);
    if (loose.isValid()) return loose;
    return std::nullopt;
}

PurchaseLineBody PurchaseDraftLine::toBody(qint64 purchaseId, const QString &documentCurrency) const
{
    PurchaseLineBody b;
    b.purchaseId = purchaseId;
    b.itemKind = itemKind;
    const bool asset = isFixedAsset();
    if (!asset) b.productId = productId;
    b.qty = qty();
    b.unitCode = unitCode;
    b.unitName = unitName;
    b.unitFactor = unitFactorToBase;
    b.unitCost = unitCost();
    b.unitCostNative = unitCost();
    b.currency = currency;
    // Case and outer spaces are ignored, so "usd " and "USD" are the same currency and no rate is
    // set.
    if (currency.trimmed().toUpper() != documentCurrency.trimmed().toUpper())
        b.fxRate = moneyValue(fxRateText);
    if (!asset) {
        b.batchNo = batchText;
        // The wire form of a date; a text that reads as none goes as it stands.
        const std::optional<QDate> expiry = parsePurchaseDate(expiryText);
        b.expiryDate = expiry ? expiry->toString(QStringLiteral("yyyy-MM-dd")) : expiryText;
    } else {
        b.assetCategory = assetCategoryId;
        b.assetName = name;
        b.assetDescription = assetDescription;
        // Unknown months go out as 0, while the residual value is passed on with its unset state.
        b.assetUsefulLifeMonths = assetUsefulLifeMonths.value_or(0);
        b.assetResidualValue = assetResidualValue;
        b.assetDepreciationMethod = assetDepreciationMethod;
        b.assetAvailableForUseDate = assetAvailableForUseDate;
    }
    return b;
}

} // namespace mirvanto
