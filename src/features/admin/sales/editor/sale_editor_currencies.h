#pragma once

#include "core/money/decimal.h"

#include <QHash>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>

namespace mirvanto {

// What the sale editor knows of the business's currencies: the base currency (the unit of every
// "_usd" figure), the secondary and enabled currencies, the symbols, the invoice currency and
// the FX rates learnt so far (units of a currency per one base unit). Codes are kept trimmed
// and upper-cased, and every lookup normalises the code it is given. The rate of the base
// currency, and of an empty code, is 1; any other currency has a rate only once one was
// learnt: a missing rate stays missing. Until the settings say otherwise the base is the one the
// device last read for the business, or none: a blank base is never listed as a currency.
class SaleEditorCurrencies
{
public:
    SaleEditorCurrencies();

    QString baseCurrency;
    std::optional<QString> secondaryCurrency;
    QStringList enabledCurrencies;
    QHash<QString, QString> currencySymbols;
    QString baseCurrencySymbol;
    QString uiCurrency;
    QHash<QString, Decimal> fxRates;
    std::optional<Decimal> secondaryFxRate;
    bool allowDiscount = true;

    // A code trimmed and upper-cased.
    static QString normalize(const QString &code);
    // The base the device last read for the business (the sales settings it keeps, else the
    // shared currency settings), or blank when it never read one.
    static QString knownBaseCurrency();
    bool operator==(const SaleEditorCurrencies &) const = default;

    // The business settings reply ("base_currency", "secondary_currency", "enabled_currencies",
    // "currency_symbols", "base_currency_symbol", "sales_allow_discount").
    void applyBusinessSettings(const QJsonObject &settings);
    // The currency keys an invoice carries. An invoice without them leaves only the base
    // currency enabled and no secondary currency.
    void applyFromInvoice(const QJsonObject &invoice);
    // The defaults after a failed settings load (the base the device last read, or none); the
    // rates learnt stay.
    void resetSettings();

    QString effectiveSecondaryCurrency() const;
    bool isBaseCurrency(const QString &code) const;
    // Base, then the effective secondary, then the other enabled currencies.
    QStringList lineCurrencies() const;
    QString normalizeUiCurrency(const QString &code) const;
    QString currencySymbol(const QString &code) const;

    // The rate learnt for the code; 1 for the base currency and an empty code; none otherwise.
    std::optional<Decimal> fxRateForCurrency(const QString &code) const;
    // Keeps a rate above 0 of a currency other than the base (and writes it to the offline rate
    // cache). False when nothing was kept, as with no base known.
    bool rememberFxRate(const QString &code, Decimal rate);

private:
    static QStringList enabledFrom(const QJsonValue &list, const QString &base);
    static QHash<QString, QString> symbolsFrom(const QJsonObject &map);
};

} // namespace mirvanto
