/*
 * Turns a picked catalogue entry or a saved record into one editable sales line, derives its
 * prices, discount and totals, and writes the line back as JSON for the server. fromPicker and
 * fromSaved fill the row; quantities and prices then live as text, and parse reads them again
 * whenever a figure is needed. The usd fields carry the amount in the base currency and the slsh
 * fields the amount in the line's other currency, whichever currencies those are. The registered
 * price stays beside the entered one, and the gap between them becomes the discount that is sent.
 * The original fields hold the baseline that isChanged compares with and markClean renews.
 */
#include "features/admin/sales/editor/combined_row.h"

#include "core/utils/lenient.h"
#include "features/admin/sales/data/sales_offline_store.h"
#include "features/admin/sales/editor/sale_editor_currencies.h"
#include "features/admin/sales/editor/sale_editor_text.h"
#include "platform/user_facing_error.h"
#include "shared/data/tillora_currencies.h"

#include <QHash>
#include <QJsonArray>

#include <algorithm>
#include <atomic>

namespace mirvanto {

namespace {

// Keys count up from 1 and are unique within the process, even when rows are made on several
// threads. They are separate from itemId, the id in the saved record, which a picked line does not
// have yet.
quint64 nextRowKey()
{
    static std::atomic<quint64> counter{0};
    return ++counter;
}

QString upper(const QJsonValue &v)
{
    return lenient::toString(v).trimmed().toUpper();
}

// Turns empty text into "no value", so that callers can test the optional instead of checking for
// an empty string.
std::optional<QString> nonEmpty(const QString &text)
{
    if (text.isEmpty()) return std::nullopt;
    return text;
}

// A text of the value as the server sent it ("" for none): numbers without a trailing ".0".
QString textOf(const QJsonValue &v)
{
    return lenient::toString(v);
}

// "is_active" false, the number 0 or the text "false" in any case.
bool isInactive(const QJsonValue &v)
{
    if (v.isBool()) return !v.toBool();
    if (v.isDouble()) return v.toDouble() == 0;
    if (v.isString())
        return v.toString().trimmed().compare(QStringLiteral("false"), Qt::CaseInsensitive) == 0;
    // A missing or null flag lands here and counts as active, so a unit sent without "is_active"
    // stays in the list.
    return false;
}

// A base price as the line shows it: grouped, two decimals.
QString basePriceText(Decimal price)
{
    return SaleEditorText::grouped(price, 2, 2);
}

const Decimal kHundred = Decimal::fromInt(100);
const Decimal kOne = Decimal::fromInt(1);

// Takes the first unit flagged as the sale default, else the first base unit, else the first in
// the list. The order of the list therefore decides between several flagged units. Only a JSON
// true counts as a flag, because toBool() gives false for numbers and strings.
std::optional<CombinedRow::Unit> defaultUnit(const QList<CombinedRow::Unit> &units)
{
    for (const auto &u : units)
        if (u.value(QStringLiteral("is_default_sale")).toBool()) return u;
    for (const auto &u : units)
        if (u.value(QStringLiteral("is_base")).toBool()) return u;
    if (!units.isEmpty()) return units.first();
    return std::nullopt;
}

} // namespace

// Reads typed or stored text leniently: white space is dropped, commas are stripped, and the
// typographic minus U+2212 becomes an ASCII one, so "−1 250.5" and "-1,250.5" give the same
// number. Text that cannot be read gives Decimal(), not an error.
Decimal CombinedRow::parse(const QString &text)
{
    // A redraw reads every line's quantity and prices several times over (the line, its total,
    // its discount, the invoice's figures): the few texts a screen holds are read once.
    thread_local QHash<QString, Decimal> known;
    // The cache is keyed by the raw text and belongs to one thread, so it needs no lock. An entry
    // cannot go stale, because the result depends on the text alone.
    if (const auto it = known.constFind(text); it != known.constEnd()) return *it;
    QString compact;
    compact.reserve(text.size());
    for (const QChar c : text) {
        if (c.isSpace()) continue;
        compact.append(c == QChar(0x2212) ? QChar(u'-') : c);
    }
    const Decimal value = Decimal::parse(compact, Decimal::Commas::Strip).value_or(Decimal());
    // Dropping the whole cache at 4096 entries bounds its memory; the cost is only that later
    // texts are parsed again.
    if (known.size() >= 4096) known.clear();
    known.insert(text, value);
    return value;
}

// For these two codes nativeFromBase rounds to whole hundreds and fmtNative shows no decimals.
// Both ask here, so the computed and the displayed price keep to the same rule.
bool CombinedRow::roundsNativeToHundreds(const QString &currency)
{
    const QString code = currency.trimmed().toUpper();
    return code == QStringLiteral("SLSH") || code == QStringLiteral("SOS");
}

// Rounds halves up: 1249 gives 1200 and 1250 gives 1300, while 49 gives 0. Zero and negative
// amounts give zero, and an invalid amount is handed back unchanged so that the caller can still
// notice it.
Decimal CombinedRow::roundToNearest100(Decimal amount)
{
    if (!amount.isValid()) return amount;
    if (!amount.isPositive()) return {};
    const Decimal hundreds = (amount / kHundred).truncated(0);
    const Decimal rest = amount - hundreds * kHundred;
    return (rest >= Decimal::fromInt(50) ? hundreds + kOne : hundreds) * kHundred;
}

// Converts by multiplying with the rate; a missing rate counts as zero and so gives zero. In SLSH,
// 1.5 at a rate of 8500 is 12750, which becomes 12800.
Decimal CombinedRow::nativeFromBase(const QString &currency, Decimal usd, Rate fx)
{
    const Decimal product = usd * fx.value_or(Decimal());
    return roundsNativeToHundreds(currency) ? roundToNearest100(product) : product;
}

QString CombinedRow::fmtNative(Decimal amount, const QString &currency)
{
    // Two decimals, or the currency's own when it has more (a price in a three-decimal
    // currency keeps its third).
    const int decimals = roundsNativeToHundreds(currency)
                             ? 0
                             : std::max(2, TilloraCurrencies::decimalPlacesFor(currency));
    return SaleEditorText::grouped(amount, decimals, decimals);
}

// Only 2 selects the fixed two-decimal form; any other count rounds to four places.
QString CombinedRow::fmtPlain(int decimals, Decimal amount)
{
    if (decimals == 2) return amount.fixed(2);
    return amount.rounded(4).toText();
}

// Builds the units a line can be sold in. Entries that are inactive, have no code or repeat an
// earlier code are left out, so the first of two duplicates wins. The result is never empty,
// because a base unit is added when the list lacks one.
QList<CombinedRow::Unit> CombinedRow::unitList(const QJsonValue &rawUnits,
                                               const QString &baseUnitCode,
                                               const QJsonValue &baseSelling)
{
    QList<Unit> out;
    const auto hasCode = [&out](const QString &code) {
        for (const auto &u : out)
            if (u.value(QStringLiteral("unit_code")).toString() == code) return true;
        return false;
    };
    if (rawUnits.isArray()) {
        for (const QJsonValue &v : rawUnits.toArray()) {
            if (!v.isObject()) continue;
            Unit unit = v.toObject();
            if (isInactive(unit.value(QStringLiteral("is_active")))) continue;
            const QString code =
                textOf(unit.value(QStringLiteral("unit_code"))).trimmed().toLower();
            // The code is already trimmed and lower-cased here, so "Box" and "box " count as
            // duplicates.
            if (code.isEmpty() || hasCode(code)) continue;
            const QJsonValue nameValue = unit.value(QStringLiteral("unit_name"));
            const QString name =
                nameValue.isUndefined() || nameValue.isNull() ? code.toUpper() : textOf(nameValue);
            const QJsonValue factorValue = unit.value(QStringLiteral("factor_to_base"));
            Decimal factor = factorValue.isUndefined() || factorValue.isNull()
                                 ? kOne
                                 : parse(textOf(factorValue));
            // A zero, negative or unreadable factor becomes 1, because prices and base quantities
            // are multiplied by it.
            if (!factor.isPositive()) factor = kOne;
            unit.insert(QStringLiteral("unit_code"), code);
            unit.insert(QStringLiteral("unit_name"), name);
            // The unit's record keeps the JSON number form; the factor is read back exactly.
            unit.insert(QStringLiteral("factor_to_base"), factor.toJsonNumber(Decimal::kDecimals));
            out.append(unit);
        }
    }
    QString base = baseUnitCode.trimmed().toLower();
    if (base.isEmpty()) base = QStringLiteral("unit");
    // A base unit the server did not list is put first with factor 1 and flagged as the sale
    // default. Being first, it is also the one defaultUnit picks, ahead of other flagged units. An
    // undefined selling price is stored as null.
    if (!hasCode(base)) {
        out.prepend(Unit{{QStringLiteral("unit_code"), base},
                         {QStringLiteral("unit_name"), base.toUpper()},
                         {QStringLiteral("factor_to_base"), 1},
                         {QStringLiteral("is_base"), true},
                         {QStringLiteral("is_default_sale"), true},
                         {QStringLiteral("selling_price"),
                          baseSelling.isUndefined() ? QJsonValue() : baseSelling}});
    }
    return out;
}

Decimal CombinedRow::unitFactorOf(const Unit &unit)
{
    const QJsonValue v = unit.value(QStringLiteral("factor_to_base"));
    if (v.isUndefined()) return kOne;
    return parse(textOf(v));
}

// The unit's own price wins. Without one the base price is scaled by the factor: a base price of 2
// and a factor of 12 give 24. If the base price or the factor is not positive, the base price is
// returned as it came.
Decimal CombinedRow::unitUsdPrice(const Unit &unit, Decimal baseUsd)
{
    const Decimal own = parse(textOf(unit.value(QStringLiteral("selling_price"))));
    if (own.isPositive()) return own;
    const Decimal factor = unitFactorOf(unit);
    if (baseUsd.isPositive() && factor.isPositive()) return baseUsd * factor;
    return baseUsd;
}

// Finds the list price that discounts are measured against. The unit's own price comes first, then
// the price of the first base unit that has one, times this unit's factor. The caller's fallback
// is used when there is no unit or neither price is positive.
Decimal CombinedRow::registeredUnitUsd(const QList<Unit> &units, const std::optional<Unit> &unit,
                                       Decimal fallback)
{
    if (!unit) return fallback;
    const Decimal own = parse(textOf(unit->value(QStringLiteral("selling_price"))));
    if (own.isPositive()) return own;
    for (const auto &u : units) {
        if (!u.value(QStringLiteral("is_base")).toBool()) continue;
        const Decimal basePrice = parse(textOf(u.value(QStringLiteral("selling_price"))));
        if (basePrice.isPositive()) return basePrice * unitFactorOf(*unit);
    }
    return fallback;
}

CombinedRow CombinedRow::fromPicker(const QJsonObject &picked, const QString &fallbackCurrency,
                                    const QString &baseCurrency, Rate fxRate)
{
    CombinedRow row;
    row.key = nextRowKey();
    row.baseCurrency = baseCurrency.trimmed().toUpper();
    if (row.baseCurrency.isEmpty()) row.baseCurrency = SaleEditorCurrencies::knownBaseCurrency();
    const Decimal fx = fxRate.value_or(Decimal());

    // Only SERVICE in any case makes a service line; a missing or different type is treated as a
    // product.
    const QJsonValue typeValue = picked.value(QStringLiteral("line_type"));
    const bool service = (typeValue.isUndefined() || typeValue.isNull()
                              ? QStringLiteral("PRODUCT")
                              : upper(typeValue)) == QStringLiteral("SERVICE");
    row.lineType = service ? QStringLiteral("SERVICE") : QStringLiteral("PRODUCT");

    const QJsonValue uiCurrency = picked.value(QStringLiteral("ui_currency"));
    QString currency = uiCurrency.isUndefined() || uiCurrency.isNull()
                           ? fallbackCurrency.trimmed().toUpper()
                           : upper(uiCurrency);
    if (currency.isEmpty()) currency = row.baseCurrency;

    // A "selling_raw" key takes precedence even if its value is null, since contains() tests only
    // for the key.
    const QJsonValue priceValue = picked.contains(QStringLiteral("selling_raw"))
                                      ? picked.value(QStringLiteral("selling_raw"))
                                      : picked.value(QStringLiteral("base_price_raw"));
    std::optional<Decimal> usd = lenient::toDecimalOrNull(priceValue);

    // Services keep an empty unit list, so defaultUnit finds nothing for them and the picked price
    // stands. For a product the price is replaced by that of its default unit.
    if (!service)
        row.units = unitList(picked.value(QStringLiteral("units")),
                             textOf(picked.value(QStringLiteral("base_unit"))),
                             picked.value(QStringLiteral("selling_raw")));
    const std::optional<Unit> unit = defaultUnit(row.units);
    if (!service && unit) usd = unitUsdPrice(*unit, usd.value_or(Decimal()));
    const Decimal price = usd.value_or(Decimal());

    std::optional<Decimal> native;
    if (price.isPositive() && fx.isPositive()) native = nativeFromBase(currency, price, fx);

    // Only one of the two price texts is filled. A line in another currency whose converted price
    // is not positive, because the rate is missing or rounding gave zero, falls back to the base
    // currency so that its price is not lost. With no price at all, the currency stays and both
    // texts are empty.
    if (currency == row.baseCurrency) {
        row.usdText = price.isPositive() ? basePriceText(price) : QString();
    } else if (native && native->isPositive()) {
        row.slshText = fmtNative(*native, currency);
    } else if (price.isPositive()) {
        row.usdText = basePriceText(price);
        currency = row.baseCurrency;
    }
    row.currency = currency;

    if (!service)
        row.productId = lenient::idOf(picked.value(QStringLiteral("product_id")));
    else
        row.serviceItemId = lenient::idOf(picked.value(QStringLiteral("service_item_id")));

    row.name = textOf(picked.value(QStringLiteral("name")));
    QString sku = textOf(picked.value(QStringLiteral("sku")));
    if (sku.isEmpty()) sku = textOf(picked.value(QStringLiteral("code")));
    row.sku = nonEmpty(sku);
    row.description = nonEmpty(textOf(picked.value(QStringLiteral("description"))).trimmed());
    row.createdAt = QDateTime::currentDateTime();
    if (unit) {
        row.unitCode = textOf(unit->value(QStringLiteral("unit_code")));
        row.unitName = textOf(unit->value(QStringLiteral("unit_name")));
        row.unitFactor = unitFactorOf(*unit);
    }
    // This is the exact price, while the text shown may be rounded. The discount methods compare
    // the two.
    row.registeredUsd = price;
    row.qtyText = QStringLiteral("1");
    row.originalUsd = usd;
    row.originalSlsh = native;
    // Taken after the possible fallback to the base currency, so that the switch itself is not
    // seen as an edit.
    row.originalCurrency = row.currency;
    row.originalUnitCode = row.unitCode;
    row.originalUnitFactor = row.unitFactor;
    return row;
}

namespace {

// The name of a saved line that came without one: the nested record's, else the one this device
// keeps for the product (its details, the picker's catalogue).
std::optional<QString> knownName(const QJsonObject &item, std::optional<qint64> productId)
{
    // The nested record costs no lookup, so it is tried before the device's store.
    for (const char *key : {"product", "service_item"}) {
        const QJsonValue nested = item.value(QString::fromLatin1(key));
        if (!nested.isObject()) continue;
        const QString name =
            lenient::toString(nested.toObject().value(QStringLiteral("name"))).trimmed();
        if (!name.isEmpty()) return name;
    }
    const auto nameOf = [](const QJsonObject &o) {
        return lenient::toString(o.value(QStringLiteral("name"))).trimmed();
    };
    // Only products are looked up in the store; a service line without a nested name stays
    // unnamed. The stored details are asked first, and the product list is searched only if they
    // give no name.
    if (productId && *productId > 0) {
        if (const auto detail = SalesOfflineStore::loadProductDetail(*productId)) {
            if (const QString name = nameOf(*detail); !name.isEmpty()) return name;
        }
        for (const QJsonObject &p : SalesOfflineStore::loadProducts(true)) {
            const auto id = lenient::idOf(p.contains(QStringLiteral("product_id"))
                                              ? p.value(QStringLiteral("product_id"))
                                              : p.value(QStringLiteral("id")));
            if (id == productId && !nameOf(p).isEmpty()) return nameOf(p);
        }
    }
    return std::nullopt;
}

} // namespace

// Rebuilds an editable line from a server record. The record holds a price before discount plus a
// percentage, while the editor shows the net price. The discount is therefore taken off for the
// price text, and the gross price feeds the registered price.
CombinedRow CombinedRow::fromSaved(const QJsonObject &item, const QString &baseCurrency,
                                   Rate fxRate)
{
    CombinedRow row;
    row.key = nextRowKey();
    row.baseCurrency = baseCurrency.trimmed().toUpper();
    if (row.baseCurrency.isEmpty()) row.baseCurrency = SaleEditorCurrencies::knownBaseCurrency();
    const Decimal fx = fxRate.value_or(Decimal());

    const QJsonValue qtyValue = item.value(QStringLiteral("qty"));
    row.qtyText =
        qtyValue.isUndefined() || qtyValue.isNull() ? QStringLiteral("1") : textOf(qtyValue);
    // Read from the same text the field shows, so an untouched quantity equals its baseline.
    row.originalQty = parse(row.qtyText);

    row.currency = upper(item.value(QStringLiteral("unit_currency")));
    if (row.currency.isEmpty()) row.currency = row.baseCurrency;

    const std::optional<qint64> product = lenient::idOf(item.value(QStringLiteral("product")));
    const std::optional<qint64> service = lenient::idOf(item.value(QStringLiteral("service_item")));
    // The type is also inferred from the ids: a service id without a product id makes a service
    // line, whatever "line_type" says.
    const bool isService =
        upper(item.value(QStringLiteral("line_type"))) == QStringLiteral("SERVICE") ||
        (service && !product);
    row.lineType = isService ? QStringLiteral("SERVICE") : QStringLiteral("PRODUCT");
    if (isService)
        row.serviceItemId = service;
    else
        row.productId = product;

    const bool base = row.currency == row.baseCurrency;
    Decimal usd = lenient::toDecimal(item.value(QStringLiteral("unit_price_usd")));
    // "unit_price" is in the line's own currency, so it can stand in for the missing base price
    // only on a base-currency line.
    if (!usd.isPositive())
        usd = base ? lenient::toDecimal(item.value(QStringLiteral("unit_price"))) : Decimal();
    if (!usd.isPositive()) usd = Decimal();
    const QJsonValue nativeValue =
        lenient::firstPresent(item, {"unit_price_slsh", "unit_price"}, QJsonValue(0));
    const Decimal nativeRaw = lenient::toDecimalStrippingCommas(nativeValue);

    Decimal keep = kOne - parse(textOf(item.value(QStringLiteral("discount_percent")))) / kHundred;
    // Clamping to 0..1 keeps a discount above 100 from making the price negative, and a negative
    // discount from raising it. With a price of 20 and a discount of 25, keep is 0.75 and the net
    // price 15.
    keep = std::clamp(keep, Decimal(), kOne);
    const Decimal netUsd = usd * keep;
    const Decimal netNative = nativeRaw * keep;

    if (base) {
        row.usdText = netUsd.isPositive() ? basePriceText(netUsd) : QString();
        // The baseline is read back from the rounded text, not taken from netUsd. A net price of
        // 2.0001 is shown as 2.00, and comparing with the exact value would report an edit nobody
        // made.
        if (!row.usdText.isEmpty()) row.originalUsd = parse(row.usdText);
        if (netNative.isPositive()) row.originalSlsh = netNative;
    } else {
        row.slshText = netNative.isPositive() ? fmtNative(netNative, row.currency) : QString();
        if (!row.slshText.isEmpty()) row.originalSlsh = parse(row.slshText);
        if (netUsd.isPositive()) row.originalUsd = netUsd;
    }

    const auto firstText = [&item](std::initializer_list<const char *> keys) {
        for (const char *k : keys) {
            const QString t = textOf(item.value(QString::fromLatin1(k)));
            if (!t.isEmpty()) return t;
        }
        return QString();
    };
    row.name = nonEmpty(firstText({"product_name", "service_item_name", "name"}));
    // The local lookup runs only when the record gives no name, because it may have to go through
    // the stored products.
    if (!row.name) row.name = knownName(item, row.productId);
    row.sku = nonEmpty(firstText({"product_sku", "sku", "code"}));
    row.description = nonEmpty(firstText({"product_description", "description"}).trimmed());

    row.unitCode = textOf(item.value(QStringLiteral("unit_code")));
    const QString savedName = textOf(item.value(QStringLiteral("unit_name")));
    row.unitName = savedName.isEmpty() ? row.unitCode : savedName;

    const QJsonValue factorValue = item.value(QStringLiteral("unit_factor_to_base"));
    const Decimal factor =
        factorValue.isUndefined() || factorValue.isNull() ? kOne : parse(textOf(factorValue));
    row.unitFactor = factor.isPositive() ? factor : kOne;
    row.originalUnitFactor = row.unitFactor;

    QString baseUnit = textOf(item.value(QStringLiteral("product_base_unit")));
    if (baseUnit.isEmpty()) baseUnit = row.unitCode;
    row.units = unitList(item.value(QStringLiteral("product_units")), baseUnit, QJsonValue());
    bool found = false;
    for (const auto &u : row.units)
        if (u.value(QStringLiteral("unit_code")).toString() == row.unitCode) found = true;
    // A unit the product no longer lists is appended with its saved name and factor, so that the
    // line's own unit can still be found and selected.
    if (!found && !row.unitCode.isEmpty())
        row.units.append(Unit{
            {QStringLiteral("unit_code"), row.unitCode},
            {QStringLiteral("unit_name"),
             row.unitName.isEmpty() ? row.unitCode.toUpper() : row.unitName},
            {QStringLiteral("factor_to_base"), row.unitFactor.toJsonNumber(Decimal::kDecimals)},
            {QStringLiteral("is_default_sale"), true}});
    std::optional<Unit> unit;
    for (const auto &u : row.units)
        if (u.value(QStringLiteral("unit_code")).toString() == row.unitCode) {
            unit = u;
            break;
        }

    // The price before discount in the base currency: the saved one if positive, else the native
    // price divided by the rate, so 85000 at 8500 gives 10. With no usable rate it is zero.
    const Decimal start = usd.isPositive() ? usd
                          : fx.isPositive()
                              ? Decimal::convert(nativeRaw, fx, Decimal::RateDirection::Divide)
                              : Decimal();
    // For products a price in the unit list takes precedence over the saved one. Otherwise a line
    // saved at 20 less 25 percent keeps 20 here and shows 15, from which automaticDiscountPercent
    // works out 25 again.
    row.registeredUsd = isService ? start : registeredUnitUsd(row.units, unit, start);

    row.itemId = lenient::idOf(item.value(QStringLiteral("id")));
    row.originalCurrency = row.currency;
    row.originalUnitCode = row.unitCode;
    return row;
}

// Adopts a base currency that became known after the row was made. An empty currency is filled in
// together with its baseline, so that this does not count as an edit. A line that already has a
// currency keeps it, but may become or cease to be a base line.
void CombinedRow::followBase(const QString &base)
{
    if (base.isEmpty()) return;
    if (currency.isEmpty()) currency = base;
    if (originalCurrency.isEmpty()) originalCurrency = base;
    baseCurrency = base;
}

// The codes are compared exactly. Both factories store them trimmed and upper-cased, so followBase
// has to be given a code in the same form.
bool CombinedRow::isBaseLine() const
{
    return currency == baseCurrency;
}

bool CombinedRow::isComplete() const
{
    return (lineType == QStringLiteral("PRODUCT") && productId) ||
           (lineType == QStringLiteral("SERVICE") && serviceItemId);
}

Decimal CombinedRow::qty() const
{
    return parse(qtyText);
}

Decimal CombinedRow::upUsd() const
{
    return parse(usdText);
}

Decimal CombinedRow::upSlsh() const
{
    return parse(slshText);
}

// A line contributes to only one of totalUsd and totalSlsh, depending on its currency; the other
// gives zero. Summing both over several lines therefore counts no line twice.
Decimal CombinedRow::totalUsd() const
{
    return isBaseLine() ? qty() * upUsd() : Decimal();
}

Decimal CombinedRow::totalSlsh() const
{
    return isBaseLine() ? Decimal() : qty() * upSlsh();
}

// Quantity in base units: 3 boxes with a factor of 12 give 36. A factor that is not positive
// counts as 1.
Decimal CombinedRow::baseQty() const
{
    return qty() * (unitFactor.isPositive() ? unitFactor : kOne);
}

QString CombinedRow::unitDisplay() const
{
    if (!unitName.trimmed().isEmpty()) return unitName.trimmed();
    if (!unitCode.trimmed().isEmpty()) return unitCode.trimmed().toUpper();
    return {};
}

// Compares trimmed and regardless of case, because fromSaved may append a unit with its code
// exactly as saved, while unitList lower-cases its codes.
std::optional<CombinedRow::Unit> CombinedRow::unitByCode(const QString &code) const
{
    const QString wanted = code.trimmed().toLower();
    for (const auto &u : units)
        if (textOf(u.value(QStringLiteral("unit_code"))).trimmed().toLower() == wanted) return u;
    return std::nullopt;
}

// Switches the unit and replaces the typed price with the unit's registered price. An unknown code
// changes nothing. If no positive registered price is known, the price texts stay as they are.
void CombinedRow::applyUnitCode(const QString &code, Rate fx)
{
    const std::optional<Unit> unit = unitByCode(code);
    if (!unit) return;
    unitCode = textOf(unit->value(QStringLiteral("unit_code")));
    const QString n = textOf(unit->value(QStringLiteral("unit_name")));
    unitName = n.isEmpty() ? unitCode.toUpper() : n;
    unitFactor = unitFactorOf(*unit);
    // The old registered price is the fallback, so it survives when the new unit has no price that
    // can be derived.
    registeredUsd = registeredUnitUsd(units, unit, registeredUsd);
    if (registeredUsd.isPositive()) {
        usdText = basePriceText(registeredUsd);
        if (fx.value_or(Decimal()).isPositive())
            slshText = fmtNative(nativeFromBase(currency, registeredUsd, fx), currency);
    }
}

// The registered price in the line's own currency, or zero when it cannot be converted for lack of
// a rate. An invalid price is passed on rather than turned into zero, so that buildPayload can
// refuse it.
Decimal CombinedRow::registeredNativePrice(Rate fx) const
{
    if (!registeredUsd.isPositive()) return registeredUsd.isValid() ? Decimal() : registeredUsd;
    if (isBaseLine()) return registeredUsd;
    if (!fx.value_or(Decimal()).isPositive()) return {};
    return nativeFromBase(currency, registeredUsd, fx);
}

// The reduction per unit against the registered price. An entered price at or above it gives zero,
// never a negative discount, while an invalid difference is kept.
Decimal CombinedRow::automaticDiscountUnit(Rate fx) const
{
    const Decimal d = registeredNativePrice(fx) - enteredPrice();
    return d.isPositive() || !d.isValid() ? d : Decimal();
}

Decimal CombinedRow::automaticDiscountPercent(Rate fx) const
{
    const Decimal reg = registeredNativePrice(fx);
    if (!reg.isValid()) return reg;
    // Avoids dividing by zero when there is no registered price. Otherwise 20 registered and 15
    // entered give 5 * 100 / 20 = 25.
    if (!reg.isPositive()) return {};
    return automaticDiscountUnit(fx) * kHundred / reg;
}

Decimal CombinedRow::automaticDiscountTotal(Rate fx) const
{
    return automaticDiscountUnit(fx) * qty();
}

// Picks the price that goes with the percentage sent. With a discount it is the registered price,
// since the percentage already accounts for the reduction: 20 registered and 15 entered are sent
// as 20 less 25 percent. An entered 22 is sent as 22 with no discount.
Decimal CombinedRow::payloadNativePrice(Rate fx) const
{
    const Decimal reg = registeredNativePrice(fx);
    if (!reg.isValid()) return reg;
    if (automaticDiscountUnit(fx).isPositive() && reg.isPositive()) return reg;
    return enteredPrice();
}

QJsonObject CombinedRow::buildPayload(Rate fx, bool withNote) const
{
    const bool product = lineType == QStringLiteral("PRODUCT");
    const Decimal quantity = qty();
    const Decimal sentBaseQty = baseQty();
    const Decimal percent = automaticDiscountPercent(fx);
    const Decimal price = payloadNativePrice(fx);
    // Checked before the body is built, so an overflowing figure stops the request with a message
    // for the user instead of being sent.
    if (!quantity.isValid() || !sentBaseQty.isValid() || !percent.isValid() || !price.isValid())
        throw UserFacingError(QStringLiteral("The line's quantity or price is too large."));

    QJsonObject body;
    body.insert(QStringLiteral("line_type"), lineType);
    body.insert(QStringLiteral("unit_currency"), currency);
    body.insert(QStringLiteral("qty"), fmtPlain(3, quantity));
    if (product) {
        body.insert(QStringLiteral("unit_code"), unitCode);
        body.insert(QStringLiteral("unit_name"), unitName);
        body.insert(QStringLiteral("unit_factor_to_base"), fmtPlain(4, unitFactor));
        body.insert(QStringLiteral("base_qty"), fmtPlain(4, sentBaseQty));
    }
    body.insert(QStringLiteral("discount_percent"), fmtPlain(2, percent));
    body.insert(QStringLiteral("tax_percent"), QStringLiteral("0"));
    // Both id keys are always present, and the one that does not apply is null.
    body.insert(QStringLiteral("product"),
                product && productId ? QJsonValue(*productId) : QJsonValue());
    body.insert(QStringLiteral("service_item"),
                !product && serviceItemId ? QJsonValue(*serviceItemId) : QJsonValue());
    if (withNote)
        body.insert(QStringLiteral("note"), QStringLiteral("Cash sale (%1)").arg(currency));
    // Only one price key is sent, and which one tells the currency side of the line:
    // "unit_price_usd" for the base currency, "unit_price" for any other.
    if (isBaseLine())
        body.insert(QStringLiteral("unit_price_usd"), fmtPlain(4, price));
    else
        body.insert(QStringLiteral("unit_price"), SaleEditorText::wireExact(price, currency));
    return body;
}

QJsonObject CombinedRow::buildAddPayload(Rate fx) const
{
    return buildPayload(fx, true);
}

QJsonObject CombinedRow::buildPatchPayload(Rate fx) const
{
    return buildPayload(fx, false);
}

// Tells whether a saved line differs from its baseline. A line without an itemId is not on record
// yet and so never counts as changed. Prices and quantities are compared as numbers, so retyping
// "1" as "1.0" is no change.
bool CombinedRow::isChanged() const
{
    if (!itemId) return false;
    // This flag forces a change even if the values match the baseline, until markClean clears it.
    if (serverBehind) return true;
    if (currency != originalCurrency) return true;
    if (unitCode != originalUnitCode) return true;
    if (unitFactor != originalUnitFactor) return true;
    const Decimal baseline =
        isBaseLine() ? originalUsd.value_or(upUsd()) : originalSlsh.value_or(upSlsh());
    if (enteredPrice() != baseline) return true;
    return qty() != originalQty.value_or(qty());
}

// Makes the current values the new baseline and clears serverBehind. Calling it before the values
// are stored would hide unsaved edits from isChanged.
void CombinedRow::markClean()
{
    serverBehind = false;
    originalQty = qty();
    originalUsd = upUsd();
    originalSlsh = upSlsh();
    originalCurrency = currency;
    originalUnitCode = unitCode;
    originalUnitFactor = unitFactor;
}

} // namespace mirvanto
