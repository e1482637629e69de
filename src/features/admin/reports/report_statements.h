#pragma once

#include "core/money/decimal.h"
#include "features/admin/reports/report_metric_grid.h"
#include "shared/data/tillora_currency_display_data.h"

#include <QDate>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <QCoroTask>

#include <optional>

class QWidget;

namespace mirvanto {

// The figures of the profit-and-loss view, read from the report's summary.
struct ProfitLossFigures
{
    Decimal revenue;
    Decimal grossProfit;
    Decimal operatingExpenses;
    Decimal profit;
    Decimal expenseRatio; // percent; 0 without revenue
    Decimal netMargin;    // percent; 0 without revenue
    QString grossMarginText;

    static ProfitLossFigures fromSummary(const QList<QJsonObject> &summary);
    QList<ReportMetric> metrics(const TilloraCurrencyDisplayData &data) const;
};

// The figures of the financial-position view.
struct FinancialPositionFigures
{
    Decimal currentAssets;
    Decimal nonCurrentAssets;
    Decimal totalAssets;
    Decimal totalLiabilities;
    Decimal netAssets;
    Decimal liquidityRatio; // a plain ratio; 0 without liabilities
    Decimal workingCapital;
    Decimal liabilityRatio; // percent; 0 without assets
    QString equityText;

    static FinancialPositionFigures fromSummary(const QList<QJsonObject> &summary);
    QList<ReportMetric> metrics(const TilloraCurrencyDisplayData &data) const;
    // "1.25x", or "No liabilities".
    QString liquidityText() const;
};

// The statement row with the largest expense: an "account" starting "less:" with a negative
// amount, the upper one of equal amounts.
std::optional<QJsonObject> highestExpenseRow(const QList<QJsonObject> &rows);

namespace report_statements {

// The profit-and-loss view: its key figures (from 720 px), the statement and its insights
// (side by side from 980 px).
QWidget *profitLossDashboard(const QList<QJsonObject> &summary, const QJsonObject &statement,
                             const QDate &start, const QDate &end, const QString &branch,
                             const TilloraCurrencyDisplayData &data);
// The financial-position view, with the supporting schedules behind its lines.
QWidget *financialPositionDashboard(const QList<QJsonObject> &summary, const QJsonObject &statement,
                                    const QList<QJsonObject> &supporting, const QDate &asAt,
                                    const QString &branch, const TilloraCurrencyDisplayData &data);

// The sheet with the detail rows behind statement row `index`.
QCoro::Task<> showStatementLineSummary(QWidget *context, int index, QList<QJsonObject> rows,
                                       TilloraCurrencyDisplayData data);

} // namespace report_statements

} // namespace mirvanto
