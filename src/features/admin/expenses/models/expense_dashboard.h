#pragma once

// The figures of the expenses dashboard, worked out from the rows of a range as the list gives
// them (money, service and product expenses) and the monthly templates: the key figures, the
// category groups with their ranking and donut, and the daily trend. Amounts are exact; the
// display conversions come in as functions from the page's currency data.

#include "core/money/decimal.h"
#include "shared/data/tillora_currencies.h"

#include <QDate>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QPointF>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace mirvanto {

namespace expense_dashboard {

// The business's currencies as the dashboard reads them.
struct Currencies
{
    QString base = TilloraBusinessCurrencySettings::defaults().baseCurrency;
    std::optional<QString> secondary;
    // Always holds `base`, first when it was missing.
    QStringList enabled = TilloraBusinessCurrencySettings::defaults().enabledCurrencies;

    static Currencies fromSettings(const TilloraBusinessCurrencySettings &settings);
    // Trimmed and upper-cased when the business enabled it; the base otherwise.
    QString normalize(const QString &code) const;
};

// A number as the rows carry it: a number as it stands, else its text without commas; 0 when
// it does not read.
Decimal number(const QJsonValue &value);
QString currencyOf(const Currencies &currencies, const QJsonObject &row);
// The row's amount in the base currency: "amount_base", else "amount_usd" (when "amount_base"
// is missing or null); a blank or missing one gives "amount" for a row in the base currency
// and 0 for any other.
// A product expense's figures are in the base like the others.
Decimal baseAmount(const Currencies &currencies, const QJsonObject &row);
bool isApproved(const QJsonObject &row);
bool isDraft(const QJsonObject &row);
// "category_name", else "category", trimmed; "Uncategorized" when that is empty.
QString categoryOf(const QJsonObject &row);
qint64 idOf(const QJsonValue &value);
// Newest "expense_date" first (as text), then the larger id.
QList<QJsonObject> sortedRows(QList<QJsonObject> rows);

struct KeyFigures
{
    Decimal total;
    Decimal approved;
    Decimal draft;
    int entries = 0;
    int posted = 0;
    int waiting = 0;
    int activeTemplates = 0; // "is_active" exactly true
    int templates = 0;
};

KeyFigures keyFigures(const QList<QJsonObject> &rows, const QList<QJsonObject> &templates,
                      const Currencies &currencies);

struct CategoryGroup
{
    QString label;
    Decimal base; // base-currency total
    int count = 0;
    // Rows in another currency without a base figure: counted, but in no amount.
    int withoutBase = 0;

    bool operator==(const CategoryGroup &other) const = default;
};

// The groups of the rows' categories, largest base total first; equal totals keep the order in
// which their groups first appear. Every expense adds its one base figure, the same figure the
// key figures, the split chart and the trend add.
QList<CategoryGroup> groupRows(const QList<QJsonObject> &rows, const Currencies &currencies);

// A base-currency amount in the display currency.
using BaseInDisplay = std::function<Decimal(Decimal base)>;

struct RankedCategory
{
    int rank = 0;
    QString label;
    int count = 0;
    Decimal amount; // display currency
    int withoutBase = 0;
    Decimal share;   // percent of all groups' amounts
    double fill = 0; // of the bar, 0..1
};

QList<RankedCategory> ranking(const QList<CategoryGroup> &groups, const BaseInDisplay &inDisplay);

struct DonutSection
{
    QString label;
    Decimal base;
    QString title; // share of the shown sections: "42%"
};

// The first five groups, titled with their share of those five; none when there is no group or
// their base total is not above 0.
QList<DonutSection> donut(const QList<CategoryGroup> &groups);

struct TrendPoint
{
    QString date; // "yyyy-MM-dd"
    Decimal amount;

    bool operator==(const TrendPoint &other) const = default;
};

// One point a day that has rows, in date order; rows whose date does not read are left out.
QList<TrendPoint> dailyTrend(const QList<QJsonObject> &rows, const Currencies &currencies);

struct TrendScale
{
    double top = 1;  // 0 .. top
    double step = 1; // between grid lines
};

TrendScale trendScale(const QList<double> &values);
// The curve through the points drawn with `perSegment` steps between two of them, monotone
// between neighbours, so it never swings below the lower one (no dip under 0) or above the
// higher one.
QList<QPointF> smoothCurve(const QList<QPointF> &points, int perSegment = 10);
// The positions that get a date below the chart: every ceil(n / 4)-th.
QList<int> labelledPositions(int points);
// "MM-dd" of a "yyyy-MM-dd" date.
QString dayLabel(const QString &date);
// "12.50%".
// "12.50%": the percent to two places, rounded once.
QString percentText(const Decimal &value);

struct DateRange
{
    QDate start;
    QDate end;

    bool operator==(const DateRange &other) const = default;
};

DateRange monthRangeFor(const QDate &day);
// The ends in order.
DateRange cleanRange(QDate start, QDate end);
bool isCurrentMonth(const DateRange &range, const QDate &today);
// "All statuses", "Approved only", "Draft only".
QString statusLabel(const std::optional<QString> &status);

} // namespace expense_dashboard

} // namespace mirvanto
