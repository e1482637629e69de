#include "features/admin/inventory/inventory_currency_data.h"

#include "core/utils/lenient.h"
#include "core/utils/number_format.h"
#include "shared/data/tillora_currencies.h"

#include <cmath>

namespace mirvanto {

QString InventoryCurrencyData::normalize(const QString &code)
{
    const QString out = code.trimmed().toUpper();
    return out.isEmpty() ? QStringLiteral("USD") : out;
}

bool InventoryCurrencyData::canConvert() const
{
    return conversionEnabled && !isBaseView() && rate && *rate > 0;
}

QString InventoryCurrencyData::displayCurrencyLabel() const
{
    return canConvert() ? viewCurrencyLabel() : baseCurrencyLabel();
}

QString InventoryCurrencyData::columnLabel(const QString &title) const
{
    return title + QStringLiteral(" (") + displayCurrencyLabel() + QLatin1Char(')');
}

QString InventoryCurrencyData::symbolFor(const QString &code) const
{
    const QString key = normalize(code);
    if (symbols) {
        const QString own = symbols->value(key).trimmed();
        if (!own.isEmpty()) return own;
    }
    return TilloraCurrencies::defaultSymbolFor(key);
}

QString InventoryCurrencyData::money(const QJsonValue &value, bool compactForm) const
{
    double amount = lenient::toDoubleOrNull(value).value_or(0.0);
    if (canConvert()) amount *= *rate;
    const QString currency = displayCurrencyLabel();
    QString suffix = symbolFor(currency).trimmed();
    if (suffix.isEmpty()) suffix = currency;

    if (compactForm && compact) {
        if (const auto text = NumberFormat::compact(amount)) return *text + suffix;
    }
    return NumberFormat::formatFixed(amount, TilloraCurrencies::decimalPlacesFor(currency)) +
           suffix;
}

bool InventoryCurrencyData::differsFrom(const InventoryCurrencyData &previous) const
{
    return loaded != previous.loaded || conversionEnabled != previous.conversionEnabled ||
           compact != previous.compact || baseCurrencyLabel() != previous.baseCurrencyLabel() ||
           viewCurrencyLabel() != previous.viewCurrencyLabel() || rate != previous.rate ||
           symbols != previous.symbols;
}

} // namespace mirvanto
