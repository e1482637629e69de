#pragma once

// The money display of the expenses pages: the shared currency display data (base-pivoted
// conversion, "1,234.50$", compact K/M/B, "Amount (KES)"). Product expenses, costed in "_usd"
// figures, are amounts in the base currency like every other base figure.

#include "core/money/decimal.h"
#include "shared/data/tillora_currency_display_data.h"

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
    TilloraCurrencyDisplayData display;

    bool loaded() const { return display.loaded; }
    QString baseCurrencyLabel() const { return display.baseCurrencyLabel(); }
    QString displayCurrencyLabel() const { return display.displayCurrencyLabel(); }
    QString symbolFor(const QString &code) const { return display.symbolFor(code); }
    QString money(TilloraAmount amount, const QString &currency, bool compact = false) const
    {
        return display.money(amount, currency, compact);
    }
    QString columnLabel(const QString &heading) const { return display.columnLabel(heading); }
    Decimal valueInDisplayCurrency(TilloraAmount amount, const QString &currency) const
    {
        return display.valueInDisplayCurrency(amount, currency);
    }
    // A base amount in the display currency, for charts.
    double chartValueFromBase(TilloraAmount amount) const
    {
        return display.valueInDisplayCurrency(amount, display.baseCurrencyLabel()).toDouble();
    }

    // The row's amount in the base currency: "amount_base", else "amount_usd", else "amount" when
    // the row is in the base currency; none otherwise.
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
    TilloraCurrencyDisplayScope *m_display = nullptr;
    ExpensesCurrencyData m_data;
};

// The data of the nearest expenses scope; not loaded (every money text "...") without one.
class ExpensesCurrency
{
public:
    ExpensesCurrency() = delete;
    static ExpensesCurrencyData of(const QWidget *widget);
};

} // namespace mirvanto
