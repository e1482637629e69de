#pragma once

#include "core/money/decimal.h"

#include <QHash>
#include <QJsonValue>
#include <QString>

#include <memory>
#include <optional>

namespace mirvanto {

// How the inventory module writes money: every amount arrives in the business's base currency
// and is shown in one display currency for all the module's pages. An immutable value; the
// default (not loaded, no conversion, no base or view currency known, no symbols, no rate) is
// what a reader outside every carrier gets. While no base is known amounts name no currency.
struct InventoryCurrencyData
{
    using Symbols = std::shared_ptr<const QHash<QString, QString>>;

    bool loaded = false;
    // The business allows automatic exchange and the user wants amounts converted.
    bool conversionEnabled = false;
    // The user's "compact money" setting.
    bool compact = false;
    QString baseCurrency;
    QString viewCurrency;
    // Code to symbol. Each load makes a new map, so a new load always tells the readers.
    Symbols symbols;
    // Units of the view currency per one unit of the base currency, as the server gave it.
    std::optional<Decimal> rate;

    // Trimmed and upper-cased.
    static QString normalize(const QString &code);

    QString baseCurrencyLabel() const { return normalize(baseCurrency); }
    QString viewCurrencyLabel() const { return normalize(viewCurrency); }
    bool isBaseView() const { return baseCurrencyLabel() == viewCurrencyLabel(); }
    // Conversion enabled, another view currency and a rate above 0.
    bool canConvert() const;
    // The view currency when amounts are converted, else the base.
    QString displayCurrencyLabel() const;
    // "Value (KES)"; the title alone while no currency is known.
    QString columnLabel(const QString &title) const;
    // The business's symbol for the code (blank ones ignored), else the built-in one (the code
    // itself for a code the built-in table lacks).
    QString symbolFor(const QString &code) const;
    // An amount in the base currency (a number, or a text holding one; anything else counts as
    // 0), converted exactly and written in the display currency, rounded once to its decimals,
    // with its symbol: "1,234.50$", "106,250Sh". With `compact` and the user's compact setting,
    // 1000 and more in size is written "106KSh", "-2.5K$".
    QString money(const QJsonValue &value, bool compact = false) const;
    QString money(const Decimal &amount, bool compact = false) const;

    // Whether readers must be told when the data changes from `previous` to this.
    bool differsFrom(const InventoryCurrencyData &previous) const;
};

} // namespace mirvanto
