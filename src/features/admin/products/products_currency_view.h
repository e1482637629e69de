#pragma once

#include "core/money/decimal.h"
#include "features/admin/products/products_service.h"
#include "shared/data/tillora_currencies.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <optional>

namespace mirvanto {

// The currency in which the products page shows money. Product amounts are taken to be in the
// business's base currency. When the business allows automatic exchange and the user has
// switched on automatic exchange of money display, the view follows the user's display
// currency among the enabled currencies and converts with the latest rate; otherwise it is the
// base currency. In employee mode a second, native selling price can be shown in the first
// enabled currency that is not the base.
//
// Money reads "symbol amount": "$ 1,234.50", "SLSH 8,500" (two decimals, none for a currency
// without decimals).
class ProductsCurrencyView : public QObject
{
    Q_OBJECT
public:
    explicit ProductsCurrencyView(bool employeeMode, QObject *parent = nullptr);

    // Restores the settings holders, loads the user settings, the business's currency settings
    // and the currency list, and sets the view; then fetches the rates it needs. Never throws:
    // a failure leaves the base the device last read for the business (none without one) and
    // no conversion.
    QCoro::Task<> loadSettings();
    // Fetches and caches the rate base -> code unless a positive one is cached already.
    QCoro::Task<> loadViewFxRate(QString code);
    QCoro::Task<> loadNativeSellingFxIfNeeded();
    // The user's display currency changed: follow it when the view may change currency.
    void handleGlobalCurrencyChanged();
    // Sets the view currency before the settings load (the stored display currency).
    void setViewCurrency(const QString &code);

    // Trimmed, upper-cased, empties and repeats dropped.
    static QStringList normalizeCurrencyCodes(const QList<std::optional<QString>> &codes);
    static QString fxKey(const QString &base, const QString &quote);

    QString priceCurrencyLabel() const;
    QString viewCurrencyLabel() const;
    bool isBaseViewCurrency() const;
    QStringList viewCurrencyCodes() const;
    std::optional<QString> nativeSellingCurrency() const;
    QString listCurrencyLabel() const { return currencySymbol(viewCurrencyLabel()); }
    bool viewCurrencyEnabled() const { return m_viewCurrencyEnabled; }
    bool employeeMode() const { return m_employeeMode; }

    int currencyDecimals(const QString &code) const;
    QString currencySymbol(const QString &code) const;
    // 1 for the base (or no code); the cached rate as the server gave it, or none.
    std::optional<Decimal> viewFxRate(const QString &code) const;
    // The amount converted exactly into the view currency (unrounded); the amount itself
    // without a rate.
    Decimal viewAmount(const Decimal &baseAmount) const;
    QString viewMoney(const Decimal &baseAmount) const;
    // Rounded once to the currency's decimals: "$ 1,234.50", "SLSH 8,600"; the amount alone
    // while no currency is known.
    QString moneyForCurrency(const QString &code, const Decimal &amount) const;
    // "-" without a native currency or its rate.
    QString nativeSellingMoney(const Decimal &baseAmount) const;
    QString nativeSellingHeaderLabel() const;
    // "Base USD | View USD", "Base USD | 1 USD = 8,600 SLSH | 2024-05-02".
    QString subtitle() const;

Q_SIGNALS:
    // Any value above changed; views repaint.
    void changed();

private:
    bool m_employeeMode = false;
    ProductsService m_service;
    // Blank until the settings (or the device's copy of them) name the business's base.
    QString m_baseCurrency;
    QList<TilloraCurrencyOption> m_currencyOptions;
    QString m_viewCurrency;
    QStringList m_viewCurrencies;
    QMap<QString, QString> m_currencySymbols;
    std::optional<QString> m_baseCurrencySymbol;
    QHash<QString, Decimal> m_fxRates;
    QHash<QString, QDateTime> m_fxRateDates;
    bool m_viewCurrencyEnabled = true;
};

} // namespace mirvanto
