#pragma once

// The owner's month: the seven reads behind the owner's dashboard, the record that keeps their
// replies, and the figures made from them (key figures, expenses by category, daily cash flow),
// all amounts in the business's base currency.

#include "core/money/decimal.h"

#include <QColor>
#include <QDate>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <QCoroTask>

#include <optional>

namespace mirvanto {

struct TilloraCurrencyDisplayData;

namespace pro_dashboard {

struct MonthRange
{
    QDate start;
    QDate end;
    static MonthRange current(const QDate &today = QDate::currentDate());
    QString monthParam() const;
    QString startParam() const;
    QString endParam() const;
    // "Mar 1 - Mar 31, 2026".
    QString label() const;
};

// Lenient readers of the replies.
QList<QJsonObject> rows(const QJsonValue &value);
QJsonObject asMap(const QJsonValue &value);
// A number, or a text with "," removed; `fallback` for null and what does not parse.
Decimal num(const QJsonValue &value, Decimal fallback = {});
QString text(const QJsonValue &value, const QString &fallback = {});
bool hasValue(const QJsonValue &value);
Decimal nestedNum(const QJsonObject &map, const QStringList &keys);
// "yyyy-MM-dd" of a date or timestamp (a timestamp with a zone at its UTC date); the first ten
// characters of a text that does not parse.
QString dateKey(const QJsonValue &value);

// An amount in `code` (blank: the base) converted to the base currency with the loaded rates;
// none when the rate is missing, so an amount of another currency is never counted as base.
std::optional<Decimal> toBase(const TilloraCurrencyDisplayData &data, Decimal amount,
                              const QString &code);

struct Metrics
{
    Decimal totalSales;
    Decimal totalPurchases;
    Decimal grossProfit;
    Decimal totalExpenses;
    Decimal netProfit;
};

struct ExpenseSlice
{
    QString label;
    Decimal amount;
    QColor color;
};

struct CashFlowPoint
{
    QDate date;
    Decimal cashIn;
    Decimal cashOut;
    Decimal net;
};

// The seven reads, in order.
enum class Read { Dashboard, Accounts, Transactions, Expenses, Purchases, ProfitLoss, Payables };
inline constexpr int kReads = 7;

struct Data
{
    MonthRange range;
    QJsonObject dashboard;
    QList<QJsonObject> accounts;
    QList<QJsonObject> transactions;
    QList<QJsonObject> expenses;
    QJsonObject purchaseSummary;
    QList<QJsonObject> purchases;
    QJsonObject profitLoss;
    QJsonObject purchasesPayables;
    // Which reads failed; a panel whose read failed says so.
    QList<bool> failed = QList<bool>(kReads, false);

    bool readFailed(Read read) const { return failed.value(int(read)); }
    bool allFailed() const { return !failed.contains(false); }
    // The key figures come from the profit-and-loss report, else the sales dashboard: with both
    // failed there are none to show.
    bool keyFiguresFailed() const
    {
        return readFailed(Read::ProfitLoss) && readFailed(Read::Dashboard);
    }
    // The key figures the report does not hold are added up from the month's lists: the
    // purchases without the payables report, the expenses and net without the profit-and-loss
    // report. A list that failed would count as none, so those figures are not shown.
    bool keyFigureListsFailed() const
    {
        if (readFailed(Read::ProfitLoss))
            return readFailed(Read::Expenses) || readFailed(Read::Purchases);
        return readFailed(Read::Payables) && readFailed(Read::Purchases);
    }
    // The daily cash flow adds the sales dashboard's days to the month's expenses and purchases:
    // with any of them failed, its cash out, cash in or net would be wrong.
    bool cashFlowFailed() const
    {
        return readFailed(Read::Dashboard) || readFailed(Read::Expenses) ||
               readFailed(Read::Purchases);
    }

    Metrics metrics(const TilloraCurrencyDisplayData &data) const;
    QJsonObject comparison() const;
    QJsonObject salesSummary() const;
    QJsonObject serviceSummary() const;
    Decimal salesChange() const;
    Decimal profitChange() const;
    Decimal expensesChange() const;
    QList<ExpenseSlice> expenseBreakdown(const TilloraCurrencyDisplayData &data) const;
    QList<CashFlowPoint> cashFlowPoints(const TilloraCurrencyDisplayData &data) const;
    // An expense row's amount in the base currency; none when its currency has no rate.
    static std::optional<Decimal> expenseInBase(const TilloraCurrencyDisplayData &data,
                                                const QJsonObject &row);
    // The month's expenses and purchases whose currency has no rate: left out of the figures,
    // the breakdown and the cash flow.
    int unconvertedExpenses(const TilloraCurrencyDisplayData &data) const;
    int unconvertedPurchases(const TilloraCurrencyDisplayData &data) const;
};

// Runs the seven reads at once, each failing alone; the lists of expenses and purchases follow
// their "next" links (at most 100 pages) so the whole month counts.
QCoro::Task<Data> load(QDate today = QDate::currentDate());
// Builds the record from the replies (none: that read failed).
// A reply of the wrong shape (a list where an object is read, no list where rows are) counts as
// a failed read.
Data fromReplies(const MonthRange &range, QList<std::optional<QJsonValue>> replies);

// Axis label: 2K, -3K, 1000K, 2M, 12.
QString axisLabel(double value);

} // namespace pro_dashboard

} // namespace mirvanto
