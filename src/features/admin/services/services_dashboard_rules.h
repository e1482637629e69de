#pragma once

// The pure rules of the services dashboard: the readers of "dashboard/overview/", the range and
// query, the value scale and the axis texts of its charts.

#include "core/money/decimal.h"

#include <QDate>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QUrlQuery>

namespace mirvanto {

enum class ServiceDashboardRange { month, custom };

// What the dashboard asks for.
struct ServiceDashboardQuery
{
    ServiceDashboardRange range = ServiceDashboardRange::month;
    QDate monthCursor; // day 1 of the month
    QDate customStart;
    QDate customEnd;
    QString group = QStringLiteral("day");
    bool includeUnassigned = true;

    // Day 1 of the current month, "day", unassigned included.
    static ServiceDashboardQuery thisMonth(const QDate &today);
    // The range shown: the cursor's month (day 1 to its last day), or the custom one.
    std::pair<QDate, QDate> currentRange() const;
    // "group", "include_unassigned", then "month" (yyyy-MM) or "from"/"to" (yyyy-MM-dd).
    QUrlQuery params() const;
};

namespace services_dashboard {

// A number as it is; a text without its "," read as a number (0 when it is none); else 0.
Decimal num(const QJsonValue &v);
// An object as it is; anything else an empty object.
QJsonObject asMap(const QJsonValue &v);
// A list with each entry through asMap (a non-object keeps its place as an empty object); else
// an empty list.
QList<QJsonObject> asListOfMap(const QJsonValue &v);

struct Scale
{
    double min = 0;
    double max = 1;
    // max(1, (max - min) / 4).
    double gridStep() const;
};
// 1.2 x the lowest value when it is below 0 (else 0) to the larger of 1 and 1.2 x the highest.
Scale scaleOf(const QList<double> &values);
// 1.5B, 2M, 12K (no decimals), or the value without decimals.
QString axisText(double v);
// Every how many points a bottom label stands: max(1, ceil(count / 4)).
int labelEvery(int count);
// A period label: a text longer than five characters loses its first five.
QString periodLabel(const QString &period);
// A service label under its bars: the first seven characters.
QString serviceLabel(const QString &service);
// "#,##0".
QString countText(Decimal value);
// The share of `part` in `total` in percent, no decimals, followed by "%".
QString shareText(Decimal part, Decimal total);

} // namespace services_dashboard

} // namespace mirvanto
