#pragma once

#include "core/money/decimal.h"

#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrlQuery>

#include <optional>

namespace mirvanto {

// The readers, number texts and row rules of the inventory dashboard and its panels. Pure:
// every rule takes what it needs and keeps nothing.
class DashboardFigures
{
public:
    DashboardFigures() = delete;

    // A whole number: an integer as it is, another number cut to its whole part, a text parsed
    // as an integer; 0 for anything else.
    static qint64 integer(const QJsonValue &value);
    // A quantity, exactly: a number, or a text parsed as one; 0 for anything else.
    static Decimal number(const QJsonValue &value);
    // "" for null or missing; else the value's text, trimmed.
    static QString clean(const QJsonValue &value);

    // To the nearest whole number (halves away from zero), grouped by three with ",".
    static QString formatInt(double value);
    static QString formatInt(const Decimal &value);
    // "12.5% of total", or "0% of total" when total is 0 or less.
    static QString percentSubtitle(double part, double total);
    // A whole quantity grouped ("1,250"), another with exactly two decimals ("2.50").
    static QString quantity(const QJsonValue &value);
    static QString quantity(const Decimal &value);
    // "1.5M", "12K" or "300" for an axis label.
    static QString compactAxis(double value);
    // "Mar 5" of an ISO date or date-time, in local time; "-" when it does not parse.
    static QString shortDate(const QJsonValue &value);
    // The label of the grid line at `value` when the lines are `step` apart: `compactAxis`'s
    // units, with as many decimals as the step needs for every line to read its own value
    // ("1.5K" at steps of 500).
    static QString axisLabel(double value, double step);
    // The step between the trend chart's horizontal grid lines: 1 while the spread is 4 or less,
    // else the smallest of 1, 2 and 5 times a power of ten that is at least a quarter of the
    // spread, so every line falls on a value its label writes as it is.
    static double chartInterval(const QList<double> &values);

    // The date range of a summary request: none for days below 1; else "date_from" at local
    // midnight of the first of the last `days` calendar days and "date_to" `now`, both as local
    // "yyyy-MM-ddTHH:mm:ss.zzz" without a zone.
    static QList<std::pair<QString, QString>> rangeQuery(int days, const QDateTime &now);
    // "Last 7 Days", "Last 30 Days", "Last 90 Days", "All Time" ("Last N Days" for another).
    static QString rangeLabel(int days);

    // The category names of the categories rows: trimmed, blank ones skipped, duplicates
    // dropped, sorted by character code.
    static QStringList categoryOptions(const QList<QJsonObject> &rows);
    // A row's category: "category_name", else "category" (its "name" when it is an object).
    static QString rowCategory(const QJsonObject &row);
    // The rows that pass the category (none: all) and the search text (blank: all). A row
    // without a category passes every category.
    static QList<QJsonObject> filterRows(const QList<QJsonObject> &rows,
                                         const std::optional<QString> &category,
                                         const QString &query);

    // The list reader: the objects of a JSON list (anything else: none).
    static QList<QJsonObject> list(const QJsonValue &value);
};

} // namespace mirvanto
