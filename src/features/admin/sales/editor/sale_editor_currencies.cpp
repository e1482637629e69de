/*
 * Works out which currencies an invoice can use, their symbols and their exchange rates against
 * one base currency. Business settings or an invoice's JSON are read into shared fields, and the
 * lookup methods answer from those fields. The base is settled first on each of these paths,
 * because the secondary currency, the enabled list and the base symbol are all derived from it.
 * Codes are normalized on reading and again in lookups, so plain string comparison is enough.
 */
#include "features/admin/sales/editor/sale_editor_currencies.h"

#include "core/utils/lenient.h"
#include "features/admin/sales/data/sales_offline_store.h"
#include "shared/data/tillora_currencies.h"

#include <QJsonArray>

#include <algorithm>

namespace mirvanto {

namespace {

// Whether a code is already as the editor keeps codes: printable ASCII without lower-case
// letters, which trimming and upper-casing give back as they are.
bool isNormalizedCode(QStringView code)
{
    // An empty code passes too, since all_of is true for an empty range, so normalize gives it
    // back empty and callers test for that.
    return std::all_of(code.begin(), code.end(), [](QChar c) {
        const char16_t u = c.unicode();
        return u > 0x20 && u < 0x7F && !(u >= u'a' && u <= u'z');
    });
}

} // namespace

QString SaleEditorCurrencies::normalize(const QString &code)
{
    // A code already in its kept form is given back as it stands, without the copies trimming
    // and upper-casing make: the totals ask this of every line at each redraw.
    if (isNormalizedCode(code)) return code;
    // Reached by codes with lower-case letters, spaces or non-ASCII characters: " usd " becomes
    // "USD".
    return code.trimmed().toUpper();
}

SaleEditorCurrencies::SaleEditorCurrencies()
{
    resetSettings();
}

// The settings kept for offline use come first; when there are none, or their base is blank, the
// cached base currency is used.
QString SaleEditorCurrencies::knownBaseCurrency()
{
    if (const std::optional<QJsonObject> kept = SalesOfflineStore::loadBusinessSettings()) {
        const QString base =
            normalize(lenient::toString(kept->value(QStringLiteral("base_currency"))));
        if (!base.isEmpty()) return base;
    }
    return TilloraCurrencies::cachedBaseCurrency();
}

// Keeps the list's order and drops blanks and duplicates. A base missing from the list goes to the
// front, while one already listed keeps its place: ["usd", " eur ", "USD"] with base "IQD" gives
// IQD, USD, EUR. A value that is not an array gives the base alone, or an empty list when the base
// is empty too.
QStringList SaleEditorCurrencies::enabledFrom(const QJsonValue &list, const QString &base)
{
    QStringList out;
    if (list.isArray()) {
        for (const QJsonValue &v : list.toArray()) {
            const QString code = normalize(lenient::toString(v));
            if (!code.isEmpty() && !out.contains(code)) out.append(code);
        }
    }
    if (!base.isEmpty() && !out.contains(base)) out.prepend(base);
    return out;
}

QHash<QString, QString> SaleEditorCurrencies::symbolsFrom(const QJsonObject &map)
{
    QHash<QString, QString> out;
    for (auto it = map.begin(); it != map.end(); ++it) {
        const QString code = normalize(it.key());
        const QString symbol = lenient::toString(it.value()).trimmed();
        // Blank symbols are left out so that lookups fall through to the default symbol instead of
        // showing nothing.
        if (!code.isEmpty() && !symbol.isEmpty()) out.insert(code, symbol);
    }
    return out;
}

void SaleEditorCurrencies::applyBusinessSettings(const QJsonObject &settings)
{
    const QJsonValue discount = settings.value(QStringLiteral("sales_allow_discount"));
    // Only an explicit JSON false turns discounts off; a missing key or a value of another type
    // leaves them allowed.
    allowDiscount = !(discount.isBool() && !discount.toBool());
    baseCurrency = normalize(lenient::toString(settings.value(QStringLiteral("base_currency"))));
    if (baseCurrency.isEmpty()) baseCurrency = knownBaseCurrency();
    const QString secondary =
        normalize(lenient::toString(settings.value(QStringLiteral("secondary_currency"))));
    // A secondary equal to the base counts as none, which is why the base has to be final by this
    // point.
    secondaryCurrency = secondary.isEmpty() || secondary == baseCurrency
                            ? std::nullopt
                            : std::optional<QString>(secondary);
    enabledCurrencies =
        enabledFrom(settings.value(QStringLiteral("enabled_currencies")), baseCurrency);
    const QJsonValue symbols = settings.value(QStringLiteral("currency_symbols"));
    currencySymbols =
        symbols.isObject() ? symbolsFrom(symbols.toObject()) : QHash<QString, QString>();
    // The key's presence decides here, so even an empty symbol is stored; currencySymbol skips a
    // blank one when it looks up the base.
    if (settings.contains(QStringLiteral("base_currency_symbol")))
        baseCurrencySymbol =
            lenient::toString(settings.value(QStringLiteral("base_currency_symbol")));
    else if (currencySymbols.contains(baseCurrency))
        baseCurrencySymbol = currencySymbols.value(baseCurrency);
    else
        baseCurrencySymbol = TilloraCurrencies::defaultSymbolFor(baseCurrency);
    // The base is worth exactly 1 of itself, so a rate kept from when it was a foreign currency
    // must not linger.
    fxRates.remove(baseCurrency);
    // Comes last because it checks the chosen currency against the base, secondary and enabled
    // list just set, falling back to the base.
    uiCurrency = normalizeUiCurrency(uiCurrency);
}

// Lays an invoice's own currencies over the current ones. A missing base or symbol map keeps the
// present value, but a missing secondary clears it and a missing enabled list shrinks to the base.
// Whether discounts are allowed is not touched.
void SaleEditorCurrencies::applyFromInvoice(const QJsonObject &invoice)
{
    const QString base =
        normalize(lenient::toString(invoice.value(QStringLiteral("base_currency"))));
    if (!base.isEmpty()) baseCurrency = base;
    const QString secondary =
        normalize(lenient::toString(invoice.value(QStringLiteral("secondary_currency"))));
    secondaryCurrency = secondary.isEmpty() || secondary == baseCurrency
                            ? std::nullopt
                            : std::optional<QString>(secondary);
    enabledCurrencies =
        enabledFrom(invoice.value(QStringLiteral("enabled_currencies")), baseCurrency);
    const QJsonValue symbols = invoice.value(QStringLiteral("currency_symbols"));
    if (symbols.isObject()) currencySymbols = symbolsFrom(symbols.toObject());
    const QString symbol =
        lenient::toString(invoice.value(QStringLiteral("base_currency_symbol"))).trimmed();
    // Unlike in the business settings, a blank symbol counts as missing here and the map or the
    // default is used.
    if (!symbol.isEmpty())
        baseCurrencySymbol = symbol;
    else if (currencySymbols.contains(baseCurrency))
        baseCurrencySymbol = currencySymbols.value(baseCurrency);
    else
        baseCurrencySymbol = TilloraCurrencies::defaultSymbolFor(baseCurrency);
    fxRates.remove(baseCurrency);
}

void SaleEditorCurrencies::resetSettings()
{
    allowDiscount = true;
    baseCurrency = knownBaseCurrency();
    secondaryCurrency.reset();
    // The null value is not an array, so the list holds just the base, if one is known.
    enabledCurrencies = enabledFrom(QJsonValue(), baseCurrency);
    currencySymbols.clear();
    baseCurrencySymbol = TilloraCurrencies::defaultSymbolFor(baseCurrency);
    uiCurrency = baseCurrency;
    fxRates.remove(baseCurrency);
}

QString SaleEditorCurrencies::effectiveSecondaryCurrency() const
{
    const QString code = normalize(secondaryCurrency.value_or(QString()));
    if (code.isEmpty() || code == baseCurrency) return {};
    return code;
}

bool SaleEditorCurrencies::isBaseCurrency(const QString &code) const
{
    return normalize(code) == baseCurrency;
}

// The order is base, secondary, then the remaining enabled codes, without repeats: base IQD,
// secondary USD and enabled EUR, USD give IQD, USD, EUR.
QStringList SaleEditorCurrencies::lineCurrencies() const
{
    QStringList out;
    if (!baseCurrency.isEmpty()) out.append(baseCurrency);
    const QString secondary = effectiveSecondaryCurrency();
    if (!secondary.isEmpty()) out.append(secondary);
    for (const QString &c : enabledCurrencies) {
        const QString code = normalize(c);
        if (!code.isEmpty() && !out.contains(code)) out.append(code);
    }
    return out;
}

QString SaleEditorCurrencies::normalizeUiCurrency(const QString &code) const
{
    const QString c = normalize(code);
    if (!c.isEmpty() && (lineCurrencies().contains(c) || enabledCurrencies.contains(c))) return c;
    return baseCurrency;
}

QString SaleEditorCurrencies::currencySymbol(const QString &code) const
{
    const QString c = normalize(code);
    if (c == baseCurrency && !baseCurrencySymbol.trimmed().isEmpty()) return baseCurrencySymbol;
    const QString own = currencySymbols.value(c);
    if (!own.isEmpty()) return own;
    return TilloraCurrencies::defaultSymbolFor(c);
}

// The base, and an empty code, have rate 1. Otherwise a positive remembered rate wins over the
// secondary currency's separate rate, and none means no usable rate is known, which callers must
// handle rather than take as 1.
std::optional<Decimal> SaleEditorCurrencies::fxRateForCurrency(const QString &code) const
{
    const QString c = normalize(code);
    if (c.isEmpty() || c == baseCurrency) return Decimal::fromInt(1);
    const Decimal known = fxRates.value(c);
    if (known.isPositive()) return known;
    if (c == effectiveSecondaryCurrency() && secondaryFxRate.value_or(Decimal()).isPositive())
        return secondaryFxRate;
    return std::nullopt;
}

// Returns false without changing anything when the code is empty or the base, or the rate is not
// positive.
bool SaleEditorCurrencies::rememberFxRate(const QString &code, Decimal rate)
{
    const QString c = normalize(code);
    // A rate is per unit of the base: with no base known there is nothing to keep it against.
    if (c.isEmpty() || baseCurrency.isEmpty() || c == baseCurrency || !rate.isPositive())
        return false;
    fxRates.insert(c, rate);
    // Stored under the base and code together, since the same currency has a different rate
    // against another base.
    SalesOfflineStore::cacheFxRate(baseCurrency, c, rate);
    // Keeps the secondary's separate rate in step with the map, so both sources in
    // fxRateForCurrency agree.
    if (c == effectiveSecondaryCurrency()) secondaryFxRate = rate;
    return true;
}

} // namespace mirvanto
