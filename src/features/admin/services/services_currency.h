#pragma once

// The services module's money formatter (`ServicesCurrencyData`) and the scope that loads it
// (`ServicesCurrencyScope`). The records' "_usd" figures are amounts in the business's base
// currency (shared/data/usd_figures.h); rates are units of a currency per one unit of the base,
// and the base is the pivot of every conversion.

#include "core/money/decimal.h"
#include "shared/widgets/tillora_scope_frame.h"

#include <QHash>
#include <QString>
#include <QWidget>

#include <QCoroTask>

#include <functional>
#include <optional>

namespace mirvanto {

struct ServicesCurrencyData
{
    bool loaded = false;
    bool autoExchange = false;
    bool compactDisplay = false;
    // The business's base currency; blank while none is known.
    QString baseCurrency;
    QString displayCurrency;
    QHash<QString, QString> symbols;
    // Units of the code per one unit of the base currency; the base is 1 once loaded.
    QHash<QString, Decimal> rates;

    // An amount as it is shown: its value and the currency it is in. A conversion that lacks a
    // rate leaves the amount in the last currency it reached (its own, or the base).
    struct Shown
    {
        Decimal value;
        QString currency;
    };

    // The business's base currency as the device last read it, trimmed and upper-cased; blank
    // when it never read one: what a screen assumes until it reads the business's settings.
    static QString knownBaseCurrency();
    // Trimmed and upper-cased; empty gives the base currency (blank when none is known).
    QString normalize(const QString &code) const;

    // The display currency with automatic exchange, else the base currency.
    QString displayCurrencyLabel() const;
    // "AMOUNT" -> "AMOUNT (USD)"; "AMOUNT" alone while no currency is known.
    QString columnLabel(const QString &label) const;
    // The business's symbol of the code (blank ones ignored), else the built-in one.
    QString symbolFor(const QString &code) const;

    // An empty source currency is the base currency.
    Shown shown(Decimal value, const QString &sourceCurrency = {}) const;
    // The value in the display currency label when every rate it needs is known, else the value
    // in the currency shown() reaches.
    Decimal valueInCurrency(Decimal value, const QString &sourceCurrency = {}) const;
    // "1,234.50$", "13,579,500SLSH", compact (with the user's setting on) "1.2M$"; "..." until
    // loaded. An amount that cannot be converted is written in its own currency and symbol.
    QString money(Decimal value, const QString &sourceCurrency = {}, bool compact = false) const;
    // A record's "_usd" figure: an amount in the base currency.
    QString moneyFromUsd(Decimal value, bool compact = false) const;
    // For charts only.
    double chartValueFromUsd(Decimal value) const;

    // "#,##0" with `decimals` fixed decimals: 1234.5 with 2 gives "1,234.50".
    static QString groupedFixed(Decimal value, int decimals);

    bool operator==(const ServicesCurrencyData &other) const = default;

private:
    std::optional<Decimal> toBase(Decimal value, const QString &code) const;
    std::optional<Decimal> fromBase(Decimal value, const QString &code) const;
};

// Loads the business currency settings, the user's display settings and the rates per unit of
// the base currency for the services screens inside it, and again whenever the display currency,
// the business settings or the user settings change; the latest load wins. Screens read the data
// with ServicesCurrency::of(this) and follow it with ServicesCurrencyScope::watch.
// Its rates are read as the shared currency display scope reads them, as the server wrote them.
class ServicesCurrencyScope : public TilloraScopeFrame
{
    Q_OBJECT
public:
    explicit ServicesCurrencyScope(QWidget *child = nullptr, QWidget *parent = nullptr);

    const ServicesCurrencyData &data() const { return m_data; }
    int loadCount() const { return m_loads; }

    static ServicesCurrencyScope *find(const QWidget *widget);
    static void watch(QWidget *widget, std::function<void()> onChanged);

    void reload() override;

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<> load();
    void setData(ServicesCurrencyData data);

    ServicesCurrencyData m_data;
    int m_loads = 0;
    bool m_goodLoad = false;
};

class ServicesCurrency
{
public:
    ServicesCurrency() = delete;
    // The data of the nearest scope; the unloaded default (money texts "...") without one.
    static ServicesCurrencyData of(const QWidget *widget);
};

} // namespace mirvanto
