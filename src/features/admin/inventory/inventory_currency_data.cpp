/*
 * Decides whether amounts are converted, in which currency they are labelled, and how they are
 * written. canConvert() is the one switch: both money() and displayCurrencyLabel() go by it, so
 * the number and its currency change together.
 */
#include "features/admin/inventory/inventory_currency_data.h"

#include "core/utils/lenient.h"
#include "core/utils/number_format.h"
#include "shared/data/tillora_currencies.h"

namespace mirvanto {

QString InventoryCurrencyData::normalize(const QString &code)
{
    return code.trimmed().toUpper();
}

bool InventoryCurrencyData::canConvert() const
{
    // The base view test compares normalized codes, so " kes" and "KES" count as the same currency
    // and nothing is converted.
    return conversionEnabled && !isBaseView() && rate && rate->isPositive();
}

QString InventoryCurrencyData::displayCurrencyLabel() const
{
    return canConvert() ? viewCurrencyLabel() : baseCurrencyLabel();
}

QString InventoryCurrencyData::columnLabel(const QString &title) const
{
    const QString code = displayCurrencyLabel();
    if (code.isEmpty()) return title;
    return title + QStringLiteral(" (") + code + QLatin1Char(')');
}

QString InventoryCurrencyData::symbolFor(const QString &code) const
{
    const QString key = normalize(code);
    if (symbols) {
        // The lookup uses the normalized code, so the map's keys must be trimmed and upper-case to
        // be found.
        const QString own = symbols->value(key).trimmed();
        if (!own.isEmpty()) return own;
    }
    return TilloraCurrencies::defaultSymbolFor(key);
}

QString InventoryCurrencyData::money(const QJsonValue &value, bool compactForm) const
{
    return money(lenient::toDecimalOrNull(value).value_or(Decimal()), compactForm);
}

QString InventoryCurrencyData::money(const Decimal &base, bool compactForm) const
{
    Decimal amount = base;
    // With base USD, view KES and a rate of 130, an amount of 10 becomes 1300 and is labelled KES;
    // without a usable rate it stays 10 and is labelled USD.
    if (canConvert()) amount = Decimal::convert(amount, *rate, Decimal::RateDirection::Multiply);
    const QString currency = displayCurrencyLabel();
    QString suffix = symbolFor(currency).trimmed();
    if (suffix.isEmpty()) suffix = currency;
    if (!amount.isValid()) return QStringLiteral("\u2014") + suffix;

    // The short form only abbreviates; the amount itself stays exact.
    if (compactForm && compact) {
        // When no short text is returned, the amount falls through to the full form below.
        if (const auto text = NumberFormat::compact(amount)) return *text + suffix;
    }
    const int decimals = currency.isEmpty() ? 2 : TilloraCurrencies::decimalPlacesFor(currency);
    return amount.groupedFixed(decimals) + suffix;
}

bool InventoryCurrencyData::differsFrom(const InventoryCurrencyData &previous) const
{
    // Labels are compared normalized, so a change of case alone is no change. Symbols are compared
    // as pointers: two maps with equal contents still differ.
    return loaded != previous.loaded || conversionEnabled != previous.conversionEnabled ||
           compact != previous.compact || baseCurrencyLabel() != previous.baseCurrencyLabel() ||
           viewCurrencyLabel() != previous.viewCurrencyLabel() || rate != previous.rate ||
           symbols != previous.symbols;
}

} // namespace mirvanto
