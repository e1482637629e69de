#pragma once

// The money display of the expenses pages: the shared currency display data (base-pivoted
// conversion, "1,234.50$", compact K/M/B, "Amount (USD)") plus the rate of US dollars per
// base unit, with which the product expenses (costed in US dollars) join the base figures.

#include "core/money/decimal.h"
#include "shared/data/tillora_currency_display_data.h"
#include "shared/data/usd_figures.h"

#include <QJsonObject>
#include <QPointer>
#include <QWidget>

#include <QCoroTask>

#include <functional>
#include <optional>

namespace mirvanto {

class TilloraCurrencyDisplayScope;

struct ExpensesCurrencyData
{
    // Product expenses are costed in US dollars (the usages' "unit_cost_usd"), whatever the
    // business's base currency: their figures join the others through usdToBase.
    static QString productCostCurrency();

    TilloraCurrencyDisplayData display;
    // US dollars for one unit of the base currency (1 when the base is USD); none when the
    // server has no rate.
    std::optional<Decimal> usdPerBase;

    bool loaded() const { return display.loaded; }
    QString baseCurrencyLabel() const { return display.baseCurrencyLabel(); }
    QString displayCurrencyLabel() const { return display.displayCurrencyLabel(); }
    QString symbolFor(const QString &code) const { return display.symbolFor(code); }
    QString money(TilloraAmount amount, const QString &currency, bool compact = false) const
    {
        return display.money(amount, currency, compact);
    }
    QString columnLabel(const QString &heading) const { return display.columnLabel(heading); }
    double valueInDisplayCurrency(TilloraAmount amount, const QString &currency) const
    {
        return display.valueInDisplayCurrency(amount, currency);
    }
    // A base amount in the display currency, for charts.
    double chartValueFromBase(TilloraAmount amount) const
    {
        return display.valueInDisplayCurrency(amount, display.baseCurrencyLabel());
    }

    // The reader of the server's US-dollar figures for this business.
    UsdFigures usdFigures() const;
    // A US-dollar amount in the base currency; none without a rate.
    std::optional<Decimal> usdToBase(Decimal usd) const;
    // The row's amount in the base currency: a product row's US-dollar total converted (none
    // without a rate, so it stays out of base figures); else "amount_base", else "amount_usd",
    // else "amount" when the row is in the base currency; none otherwise.
    std::optional<Decimal> baseAmountOfRow(const QJsonObject &row) const;
};

// The scope the expenses module puts around its pages. It loads the business's currencies,
// the user's display settings and the rates (again on every change of them); a failed load
// keeps the last good data, and before a good one the money texts stay "...".
class ExpensesCurrencyScope : public QWidget
{
    Q_OBJECT
public:
    explicit ExpensesCurrencyScope(QWidget *child = nullptr, QWidget *parent = nullptr);

    void setChild(QWidget *child);
    QWidget *child() const;
    TilloraCurrencyDisplayScope *displayScope() const { return m_display; }
    const ExpensesCurrencyData &data() const { return m_data; }

    static ExpensesCurrencyScope *find(const QWidget *widget);
    // Calls `onChanged` whenever the data of the scope above `widget` changes.
    static void watch(QWidget *widget, std::function<void()> onChanged);

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<> loadUsdRate();

    TilloraCurrencyDisplayScope *m_display = nullptr;
    ExpensesCurrencyData m_data;
    int m_ticket = 0;
};

// The data of the nearest expenses scope; not loaded (every money text "...") without one.
class ExpensesCurrency
{
public:
    ExpensesCurrency() = delete;
    static ExpensesCurrencyData of(const QWidget *widget);
};

} // namespace mirvanto
