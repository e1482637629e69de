/*
 * Turns the dashboard's filters into request parameters, and loosely typed reply values into
 * numbers, maps, chart scales and short texts. The readers answer a wrong type with zero or an
 * empty result, so one bad field does not spoil the rest of a reply.
 */
#include "features/admin/services/services_dashboard_rules.h"

#include "features/admin/services/services_usage_rules.h"

#include <QJsonArray>

#include <algorithm>
#include <cmath>

namespace mirvanto {

ServiceDashboardQuery ServiceDashboardQuery::thisMonth(const QDate &today)
{
    ServiceDashboardQuery q;
    q.monthCursor = QDate(today.year(), today.month(), 1);
    return q;
}

std::pair<QDate, QDate> ServiceDashboardQuery::currentRange() const
{
    if (range == ServiceDashboardRange::custom) return {customStart, customEnd};
    // A month forward and a day back lands on the last day whatever the month's length: 2024-02-01
    // gives 2024-03-01, then 2024-02-29.
    return {monthCursor, monthCursor.addMonths(1).addDays(-1)};
}

QUrlQuery ServiceDashboardQuery::params() const
{
    QUrlQuery q;
    q.addQueryItem(QStringLiteral("group"), group);
    q.addQueryItem(QStringLiteral("include_unassigned"),
                   includeUnassigned ? QStringLiteral("true") : QStringLiteral("false"));
    if (range == ServiceDashboardRange::month) {
        q.addQueryItem(QStringLiteral("month"), monthCursor.toString(QStringLiteral("yyyy-MM")));
    } else {
        // The dates go out in the order they are held; ordering them is up to whoever sets them.
        q.addQueryItem(QStringLiteral("from"), customStart.toString(QStringLiteral("yyyy-MM-dd")));
        q.addQueryItem(QStringLiteral("to"), customEnd.toString(QStringLiteral("yyyy-MM-dd")));
    }
    return q;
}

namespace services_dashboard {

Decimal num(const QJsonValue &v)
{
    if (v.isDouble() || v.isString()) {
        const auto d = Decimal::fromJson(v, Decimal::Commas::Strip);
        if (d && d->isValid()) return *d;
    }
    return Decimal();
}

QJsonObject asMap(const QJsonValue &v)
{
    return v.isObject() ? v.toObject() : QJsonObject();
}

QList<QJsonObject> asListOfMap(const QJsonValue &v)
{
    QList<QJsonObject> out;
    if (!v.isArray()) return out;
    for (const QJsonValue &entry : v.toArray())
        out << asMap(entry);
    return out;
}

double Scale::gridStep() const
{
    // The floor of 1 lets a walk from min to max end; a scale of 0 to 12 gives 3.
    return std::max(1.0, (max - min) / 4);
}

Scale scaleOf(const QList<double> &values)
{
    // Starting from 0 keeps the zero line on the scale and gives an empty list the range 0 to 1.
    double lowest = 0;
    double highest = 0;
    for (double v : values) {
        lowest = std::min(lowest, v);
        highest = std::max(highest, v);
    }
    Scale s;
    s.min = lowest < 0 ? 1.2 * lowest : 0;
    s.max = std::max(1.0, 1.2 * highest);
    return s;
}

QString axisText(double v)
{
    const double a = std::abs(v);
    const auto whole = [](double x) { return QString::number(std::round(x), 'f', 0); };
    // The size is judged without the sign, so -12000 reads "-12K".
    if (a >= 1e9) return whole(v / 1e9) + QLatin1Char('B');
    if (a >= 1e6) return whole(v / 1e6) + QLatin1Char('M');
    if (a >= 1e3) return whole(v / 1e3) + QLatin1Char('K');
    return whole(v);
}

int labelEvery(int count)
{
    // Nine points give 3, which puts labels at 0, 3 and 6.
    return std::max(1, int(std::ceil(count / 4.0)));
}

QString periodLabel(const QString &period)
{
    return period.size() > 5 ? period.mid(5) : period;
}

QString serviceLabel(const QString &service)
{
    return service.left(7);
}

QString countText(Decimal value)
{
    return services_usage_rules::fixedGrouped(value, 0);
}

QString shareText(Decimal part, Decimal total)
{
    // Keeps the division away from zero; past it, 1 of 4 gives 100 / 4, "25%".
    if (!total.isPositive()) return QStringLiteral("0%");
    return (part * Decimal::fromInt(100) / total).fixed(0) + QLatin1Char('%');
}

} // namespace services_dashboard

} // namespace mirvanto
