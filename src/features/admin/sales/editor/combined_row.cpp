#include "features/admin/sales/editor/combined_row.h"

#include "core/utils/lenient.h"
#include "core/utils/number_format.h"
#include "features/admin/sales/data/sales_offline_store.h"

#include <QJsonArray>

#include <atomic>
#include <cmath>

namespace mirvanto {

namespace {

quint64 nextRowKey()
{
    static std::atomic<quint64> counter{0};
    return ++counter;
}

QString upper(const QJsonValue &v)
{
    return lenient::toString(v).trimmed().toUpper();
}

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
    return false;
}

const NumberFormat &usdFormat()
{
    return NumberFormat::fixed(2);
}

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

double CombinedRow::parse(const QString &text)
{
    return NumberFormat::parseAmountOr(text, 0.0);
}

bool CombinedRow::roundsNativeToHundreds(const QString &currency)
{
    const QString code = currency.trimmed().toUpper();
    return code == QStringLiteral("SLSH") || code == QStringLiteral("SOS");
}

double CombinedRow::roundToNearest100(double amount)
{
    if (!(amount > 0)) return 0;
    return std::round(amount / 100.0) * 100.0;
}

double CombinedRow::nativeFromBase(const QString &currency, double usd, std::optional<double> fx)
{
    const double product = usd * fx.value_or(0);
    return roundsNativeToHundreds(currency) ? roundToNearest100(product) : product;
}

QString CombinedRow::fmtNative(double amount, const QString &currency)
{
    return NumberFormat::formatFixed(amount, roundsNativeToHundreds(currency) ? 0 : 2);
}

QString CombinedRow::fmtPlain(int decimals, double amount)
{
    static const NumberFormat two(u"0.00");
    static const NumberFormat upToFour(u"0.####");
    return decimals == 2 ? two.format(amount) : upToFour.format(amount);
}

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
            if (code.isEmpty() || hasCode(code)) continue;
            const QJsonValue nameValue = unit.value(QStringLiteral("unit_name"));
            const QString name =
                nameValue.isUndefined() || nameValue.isNull() ? code.toUpper() : textOf(nameValue);
            const QJsonValue factorValue = unit.value(QStringLiteral("factor_to_base"));
            double factor = factorValue.isUndefined() || factorValue.isNull()
                                ? 1.0
                                : NumberFormat::parseAmountOr(textOf(factorValue), 1.0);
            if (!(factor > 0)) factor = 1.0;
            unit.insert(QStringLiteral("unit_code"), code);
            unit.insert(QStringLiteral("unit_name"), name);
            unit.insert(QStringLiteral("factor_to_base"), factor);
            out.append(unit);
        }
    }
    QString base = baseUnitCode.trimmed().toLower();
    if (base.isEmpty()) base = QStringLiteral("unit");
    if (!hasCode(base)) {
        out.prepend(Unit{{QStringLiteral("unit_code"), base},
                         {QStringLiteral("unit_name"), base.toUpper()},
                         {QStringLiteral("factor_to_base"), 1.0},
                         {QStringLiteral("is_base"), true},
                         {QStringLiteral("is_default_sale"), true},
                         {QStringLiteral("selling_price"),
                          baseSelling.isUndefined() ? QJsonValue() : baseSelling}});
    }
    return out;
}

double CombinedRow::unitFactorOf(const Unit &unit)
{
    const QJsonValue v = unit.value(QStringLiteral("factor_to_base"));
    if (v.isUndefined()) return 1.0;
    return parse(textOf(v));
}

double CombinedRow::unitUsdPrice(const Unit &unit, double baseUsd)
{
    const double own = parse(textOf(unit.value(QStringLiteral("selling_price"))));
    if (own > 0) return own;
    const double factor = unitFactorOf(unit);
    if (baseUsd > 0 && factor > 0) return baseUsd * factor;
    return baseUsd;
}

double CombinedRow::registeredUnitUsd(const QList<Unit> &units, const std::optional<Unit> &unit,
                                      double fallback)
{
    if (!unit) return fallback;
    const double own = parse(textOf(unit->value(QStringLiteral("selling_price"))));
    if (own > 0) return own;
    for (const auto &u : units) {
        if (!u.value(QStringLiteral("is_base")).toBool()) continue;
        const double basePrice = parse(textOf(u.value(QStringLiteral("selling_price"))));
        if (basePrice > 0) return basePrice * unitFactorOf(*unit);
    }
    return fallback;
}

CombinedRow CombinedRow::fromPicker(const QJsonObject &picked, const QString &fallbackCurrency,
                                    const QString &baseCurrency, std::optional<double> fxRate)
{
    CombinedRow row;
    row.key = nextRowKey();
    row.baseCurrency = baseCurrency.trimmed().toUpper();
    if (row.baseCurrency.isEmpty()) row.baseCurrency = QStringLiteral("USD");
    const double fx = fxRate.value_or(0);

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

    const QJsonValue priceValue = picked.contains(QStringLiteral("selling_raw"))
                                      ? picked.value(QStringLiteral("selling_raw"))
                                      : picked.value(QStringLiteral("base_price_raw"));
    std::optional<double> usd = lenient::toDoubleOrNull(priceValue);

    if (!service)
        row.units = unitList(picked.value(QStringLiteral("units")),
                             textOf(picked.value(QStringLiteral("base_unit"))),
                             picked.value(QStringLiteral("selling_raw")));
    const std::optional<Unit> unit = defaultUnit(row.units);
    if (!service && unit) usd = unitUsdPrice(*unit, usd.value_or(0));
    const double price = usd.value_or(0);

    std::optional<double> native;
    if (price > 0 && fx > 0) native = nativeFromBase(currency, price, fx);

    if (currency == row.baseCurrency) {
        row.usdText = price > 0 ? usdFormat().format(price) : QString();
    } else if (native && *native > 0) {
        row.slshText = fmtNative(*native, currency);
    } else if (price > 0) {
        row.usdText = usdFormat().format(price);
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
    row.registeredUsd = price;
    row.qtyText = QStringLiteral("1");
    row.originalUsd = usd;
    row.originalSlsh = native;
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

CombinedRow CombinedRow::fromSaved(const QJsonObject &item, const QString &baseCurrency,
                                   std::optional<double> fxRate)
{
    CombinedRow row;
    row.key = nextRowKey();
    row.baseCurrency = baseCurrency.trimmed().toUpper();
    if (row.baseCurrency.isEmpty()) row.baseCurrency = QStringLiteral("USD");
    const double fx = fxRate.value_or(0);

    const QJsonValue qtyValue = item.value(QStringLiteral("qty"));
    row.qtyText =
        qtyValue.isUndefined() || qtyValue.isNull() ? QStringLiteral("1") : textOf(qtyValue);
    row.originalQty = parse(row.qtyText);

    row.currency = upper(item.value(QStringLiteral("unit_currency")));
    if (row.currency.isEmpty()) row.currency = row.baseCurrency;

    const std::optional<qint64> product = lenient::idOf(item.value(QStringLiteral("product")));
    const std::optional<qint64> service = lenient::idOf(item.value(QStringLiteral("service_item")));
    const bool isService =
        upper(item.value(QStringLiteral("line_type"))) == QStringLiteral("SERVICE") ||
        (service && !product);
    row.lineType = isService ? QStringLiteral("SERVICE") : QStringLiteral("PRODUCT");
    if (isService)
        row.serviceItemId = service;
    else
        row.productId = product;

    const bool base = row.currency == row.baseCurrency;
    double usd = lenient::toDouble(item.value(QStringLiteral("unit_price_usd")));
    if (!(usd > 0)) usd = base ? lenient::toDouble(item.value(QStringLiteral("unit_price"))) : 0;
    if (!(usd > 0)) usd = 0;
    const QJsonValue nativeValue =
        lenient::firstPresent(item, {"unit_price_slsh", "unit_price"}, QJsonValue(0));
    const double nativeRaw = lenient::toDoubleStrippingCommas(nativeValue);

    double keep = 1.0 - parse(textOf(item.value(QStringLiteral("discount_percent")))) / 100.0;
    keep = std::clamp(keep, 0.0, 1.0);
    const double netUsd = usd * keep;
    const double netNative = nativeRaw * keep;

    if (base) {
        row.usdText = netUsd > 0 ? usdFormat().format(netUsd) : QString();
        if (!row.usdText.isEmpty()) row.originalUsd = parse(row.usdText);
        if (netNative > 0) row.originalSlsh = netNative;
    } else {
        row.slshText = netNative > 0 ? fmtNative(netNative, row.currency) : QString();
        if (!row.slshText.isEmpty()) row.originalSlsh = parse(row.slshText);
        if (netUsd > 0) row.originalUsd = netUsd;
    }

    const auto firstText = [&item](std::initializer_list<const char *> keys) {
        for (const char *k : keys) {
            const QString t = textOf(item.value(QString::fromLatin1(k)));
            if (!t.isEmpty()) return t;
        }
        return QString();
    };
    row.name = nonEmpty(firstText({"product_name", "service_item_name", "name"}));
    if (!row.name) row.name = knownName(item, row.productId);
    row.sku = nonEmpty(firstText({"product_sku", "sku", "code"}));
    row.description = nonEmpty(firstText({"product_description", "description"}).trimmed());

    row.unitCode = textOf(item.value(QStringLiteral("unit_code")));
    const QString savedName = textOf(item.value(QStringLiteral("unit_name")));
    row.unitName = savedName.isEmpty() ? row.unitCode : savedName;

    const QJsonValue factorValue = item.value(QStringLiteral("unit_factor_to_base"));
    const double factor =
        factorValue.isUndefined() || factorValue.isNull() ? 1.0 : parse(textOf(factorValue));
    row.unitFactor = factor > 0 ? factor : 1.0;
    row.originalUnitFactor = row.unitFactor;

    QString baseUnit = textOf(item.value(QStringLiteral("product_base_unit")));
    if (baseUnit.isEmpty()) baseUnit = row.unitCode;
    row.units = unitList(item.value(QStringLiteral("product_units")), baseUnit, QJsonValue());
    bool found = false;
    for (const auto &u : row.units)
        if (u.value(QStringLiteral("unit_code")).toString() == row.unitCode) found = true;
    if (!found && !row.unitCode.isEmpty())
        row.units.append(Unit{{QStringLiteral("unit_code"), row.unitCode},
                              {QStringLiteral("unit_name"),
                               row.unitName.isEmpty() ? row.unitCode.toUpper() : row.unitName},
                              {QStringLiteral("factor_to_base"), row.unitFactor},
                              {QStringLiteral("is_default_sale"), true}});
    std::optional<Unit> unit;
    for (const auto &u : row.units)
        if (u.value(QStringLiteral("unit_code")).toString() == row.unitCode) {
            unit = u;
            break;
        }

    const double start = usd > 0 ? usd : (fx > 0 ? nativeRaw / fx : 0.0);
    row.registeredUsd = isService ? start : registeredUnitUsd(row.units, unit, start);

    row.itemId = lenient::idOf(item.value(QStringLiteral("id")));
    row.originalCurrency = row.currency;
    row.originalUnitCode = row.unitCode;
    return row;
}

bool CombinedRow::isBaseLine() const
{
    return currency == baseCurrency;
}

bool CombinedRow::isComplete() const
{
    return (lineType == QStringLiteral("PRODUCT") && productId) ||
           (lineType == QStringLiteral("SERVICE") && serviceItemId);
}

double CombinedRow::qty() const
{
    return parse(qtyText);
}

double CombinedRow::upUsd() const
{
    return parse(usdText);
}

double CombinedRow::upSlsh() const
{
    return parse(slshText);
}

double CombinedRow::totalUsd() const
{
    return isBaseLine() ? qty() * upUsd() : 0.0;
}

double CombinedRow::totalSlsh() const
{
    return isBaseLine() ? 0.0 : qty() * upSlsh();
}

double CombinedRow::baseQty() const
{
    return qty() * (unitFactor > 0 ? unitFactor : 1.0);
}

QString CombinedRow::unitDisplay() const
{
    if (!unitName.trimmed().isEmpty()) return unitName.trimmed();
    if (!unitCode.trimmed().isEmpty()) return unitCode.trimmed().toUpper();
    return {};
}

std::optional<CombinedRow::Unit> CombinedRow::unitByCode(const QString &code) const
{
    const QString wanted = code.trimmed().toLower();
    for (const auto &u : units)
        if (textOf(u.value(QStringLiteral("unit_code"))).trimmed().toLower() == wanted) return u;
    return std::nullopt;
}

void CombinedRow::applyUnitCode(const QString &code, std::optional<double> fx)
{
    const std::optional<Unit> unit = unitByCode(code);
    if (!unit) return;
    unitCode = textOf(unit->value(QStringLiteral("unit_code")));
    const QString n = textOf(unit->value(QStringLiteral("unit_name")));
    unitName = n.isEmpty() ? unitCode.toUpper() : n;
    unitFactor = unitFactorOf(*unit);
    registeredUsd = registeredUnitUsd(units, unit, registeredUsd);
    if (registeredUsd > 0) {
        usdText = usdFormat().format(registeredUsd);
        if (fx.value_or(0) > 0)
            slshText = fmtNative(nativeFromBase(currency, registeredUsd, fx), currency);
    }
}

double CombinedRow::registeredNativePrice(std::optional<double> fx) const
{
    if (!(registeredUsd > 0)) return 0;
    if (isBaseLine()) return registeredUsd;
    if (!(fx.value_or(0) > 0)) return 0;
    return nativeFromBase(currency, registeredUsd, fx);
}

double CombinedRow::automaticDiscountUnit(std::optional<double> fx) const
{
    const double d = registeredNativePrice(fx) - enteredPrice();
    return d > 0 ? d : 0.0;
}

double CombinedRow::automaticDiscountPercent(std::optional<double> fx) const
{
    const double reg = registeredNativePrice(fx);
    if (!(reg > 0)) return 0;
    return automaticDiscountUnit(fx) * 100.0 / reg;
}

double CombinedRow::automaticDiscountTotal(std::optional<double> fx) const
{
    return automaticDiscountUnit(fx) * qty();
}

double CombinedRow::payloadNativePrice(std::optional<double> fx) const
{
    const double reg = registeredNativePrice(fx);
    if (automaticDiscountUnit(fx) > 0 && reg > 0) return reg;
    return enteredPrice();
}

QJsonObject CombinedRow::buildPayload(std::optional<double> fx, bool withNote) const
{
    QJsonObject body;
    const bool product = lineType == QStringLiteral("PRODUCT");
    body.insert(QStringLiteral("line_type"), lineType);
    body.insert(QStringLiteral("unit_currency"), currency);
    body.insert(QStringLiteral("qty"), fmtPlain(3, qty()));
    if (product) {
        body.insert(QStringLiteral("unit_code"), unitCode);
        body.insert(QStringLiteral("unit_name"), unitName);
        body.insert(QStringLiteral("unit_factor_to_base"), fmtPlain(4, unitFactor));
        body.insert(QStringLiteral("base_qty"), fmtPlain(4, baseQty()));
    }
    body.insert(QStringLiteral("discount_percent"), fmtPlain(2, automaticDiscountPercent(fx)));
    body.insert(QStringLiteral("tax_percent"), QStringLiteral("0"));
    body.insert(QStringLiteral("product"),
                product && productId ? QJsonValue(*productId) : QJsonValue());
    body.insert(QStringLiteral("service_item"),
                !product && serviceItemId ? QJsonValue(*serviceItemId) : QJsonValue());
    if (withNote)
        body.insert(QStringLiteral("note"), QStringLiteral("Cash sale (%1)").arg(currency));
    if (isBaseLine())
        body.insert(QStringLiteral("unit_price_usd"), fmtPlain(4, payloadNativePrice(fx)));
    else
        body.insert(QStringLiteral("unit_price"), fmtPlain(2, payloadNativePrice(fx)));
    return body;
}

QJsonObject CombinedRow::buildAddPayload(std::optional<double> fx) const
{
    return buildPayload(fx, true);
}

QJsonObject CombinedRow::buildPatchPayload(std::optional<double> fx) const
{
    return buildPayload(fx, false);
}

bool CombinedRow::isChanged() const
{
    if (!itemId) return false;
    if (serverBehind) return true;
    const double baseQtyValue = originalQty.value_or(qty());
    const double baseUsd = originalUsd.value_or(upUsd());
    const double baseSlsh = originalSlsh.value_or(upSlsh());
    if (currency != originalCurrency) return true;
    if (unitCode != originalUnitCode) return true;
    if (std::abs(unitFactor - originalUnitFactor) >= 1e-9) return true;
    const double entered = enteredPrice();
    const double baseline = isBaseLine() ? baseUsd : baseSlsh;
    if (std::abs(entered - baseline) >= 1e-9) return true;
    return std::abs(qty() - baseQtyValue) >= 1e-9;
}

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
