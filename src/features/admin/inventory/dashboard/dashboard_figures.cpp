/*
 * Reads loosely typed JSON values and turns them into the numbers, texts, date ranges and filtered
 * rows that the dashboard shows. The readers come first in the path: clean trims texts for the
 * date, category and search rules, and number feeds the quantity texts. Unusable input gives a
 * fallback such as 0, an empty text or "-" rather than an error. All functions are static and
 * share no state, so they can be called in any order.
 */
#include "features/admin/inventory/dashboard/dashboard_figures.h"

#include "core/utils/chart_steps.h"
#include "core/utils/lenient.h"
#include "core/utils/number_format.h"

#include <QJsonArray>
#include <QLocale>

#include <algorithm>
#include <cmath>

namespace mirvanto {

qint64 DashboardFigures::integer(const QJsonValue &value)
{
    if (value.isDouble()) {
        const double v = value.toDouble();
        // Cuts toward zero, so -2.7 gives -2. The finite check comes first because converting
        // infinity or NaN to an integer is undefined.
        return std::isfinite(v) ? qint64(std::trunc(v)) : 0;
    }
    if (value.isString()) return lenient::toInt64(value, 0);
    return 0;
}

Decimal DashboardFigures::number(const QJsonValue &value)
{
    return lenient::toDecimal(value);
}

QString DashboardFigures::clean(const QJsonValue &value)
{
    if (value.isNull() || value.isUndefined()) return {};
    return lenient::textForm(value).trimmed();
}

QString DashboardFigures::formatInt(double value)
{
    return NumberFormat::formatFixed(value, 0);
}

QString DashboardFigures::percentSubtitle(double part, double total)
{
    // Guards the division; otherwise a part of 1 in a total of 8 gives 12.5.
    if (total <= 0) return QStringLiteral("0% of total");
    return NumberFormat::formatPattern(part / total * 100.0, u"0.0") + QStringLiteral("% of total");
}

QString DashboardFigures::formatInt(const Decimal &value)
{
    return value.groupedFixed(0);
}

QString DashboardFigures::quantity(const QJsonValue &value)
{
    return quantity(number(value));
}

QString DashboardFigures::quantity(const Decimal &value)
{
    // A value equal to its own truncation has no fraction: 1250 takes the grouped form, while 2.5
    // differs from 2 and becomes "2.50".
    if (value == value.truncated(0)) return formatInt(value);
    return value.fixed(2);
}

QString DashboardFigures::compactAxis(double value)
{
    // The unit is chosen by magnitude, so negative values are shortened too, and the sign stays
    // because the signed value is divided: -1500000 gives "-1.5M".
    const double size = std::abs(value);
    if (size >= 1000000) return NumberFormat::formatPattern(value / 1000000, u"0.0") + 'M';
    if (size >= 1000) return NumberFormat::formatPattern(value / 1000, u"0") + 'K';
    return NumberFormat::formatPattern(value, u"0");
}

QString DashboardFigures::shortDate(const QJsonValue &value)
{
    const QString text = clean(value);
    if (text.isEmpty()) return QStringLiteral("-");
    QDateTime at = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!at.isValid()) {
        const QDate day = QDate::fromString(text, Qt::ISODate);
        if (!day.isValid()) return QStringLiteral("-");
        // A date without a time becomes the local start of that day, so the conversion to local
        // time below cannot move it to another day. A date-time with a zone can land on a
        // neighbouring day.
        at = day.startOfDay();
    }
    // The C locale keeps month names in English whatever the system language is.
    return QLocale::c().toString(at.toLocalTime().date(), QStringLiteral("MMM d"));
}

double DashboardFigures::chartInterval(const QList<double> &values)
{
    // An empty list must leave here, since minmax_element would return end iterators that may not
    // be dereferenced.
    if (values.isEmpty()) return 1;
    const auto [low, high] = std::minmax_element(values.begin(), values.end());
    const double spread = std::abs(*high - *low);
    return spread > 4 ? chart_steps::niceStep(spread / 4) : 1;
}

QString DashboardFigures::axisLabel(double value, double step)
{
    return chart_steps::axisLabel(value, step);
}

QList<std::pair<QString, QString>> DashboardFigures::rangeQuery(int days, const QDateTime &now)
{
    if (days < 1) return {};
    const QDateTime local = now.toLocalTime();
    // Today counts as one of the days, hence days - 1. For 7 days and a local date of March 10 the
    // start is March 4 at the beginning of the day.
    const QDateTime start = local.date().addDays(-(days - 1)).startOfDay();
    const QString form = QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz");
    return {{QStringLiteral("date_from"), start.toString(form)},
            {QStringLiteral("date_to"), local.toString(form)}};
}

QString DashboardFigures::rangeLabel(int days)
{
    if (days < 1) return QStringLiteral("All Time");
    return QStringLiteral("Last %1 Days").arg(days);
}

QStringList DashboardFigures::categoryOptions(const QList<QJsonObject> &rows)
{
    QStringList names;
    for (const QJsonObject &row : rows) {
        const QString name = clean(row.value(QStringLiteral("name")));
        if (!name.isEmpty() && !names.contains(name)) names.push_back(name);
    }
    // The comparison is case-sensitive, so "Zinc" comes before "apple".
    std::sort(names.begin(), names.end(),
              [](const QString &a, const QString &b) { return a.compare(b) < 0; });
    return names;
}

QString DashboardFigures::rowCategory(const QJsonObject &row)
{
    // A blank "category_name" counts as missing and falls through to "category".
    const QString name = clean(row.value(QStringLiteral("category_name")));
    if (!name.isEmpty()) return name;
    const QJsonValue category = row.value(QStringLiteral("category"));
    if (category.isObject()) return clean(category.toObject().value(QStringLiteral("name")));
    return clean(category);
}

// A row must pass both tests, and the rows kept stay in their order. The category has to match
// exactly, including case, while the search ignores case.
QList<QJsonObject> DashboardFigures::filterRows(const QList<QJsonObject> &rows,
                                                const std::optional<QString> &category,
                                                const QString &query)
{
    static const char *const keys[] = {"product_name",  "name",           "sku",       "barcode",
                                       "category_name", "warehouse_name", "move_type", "note"};
    const QString needle = query.trimmed().toLower();
    QList<QJsonObject> out;
    for (const QJsonObject &row : rows) {
        if (category) {
            const QString own = rowCategory(row);
            if (!own.isEmpty() && own != *category) continue;
        }
        if (!needle.isEmpty()) {
            QStringList parts;
            for (const char *key : keys)
                parts << clean(row.value(QLatin1String(key))).toLower();
            // The fields are searched as one text joined by spaces, so a search can run from one
            // field into the next: "steel" in "product_name" and "bolt" in "name" match "steel
            // bolt".
            if (!parts.join(QLatin1Char(' ')).contains(needle)) continue;
        }
        out.push_back(row);
    }
    return out;
}

QList<QJsonObject> DashboardFigures::list(const QJsonValue &value)
{
    QList<QJsonObject> out;
    if (!value.isArray()) return out;
    for (const QJsonValue &item : value.toArray())
        if (item.isObject()) out.push_back(item.toObject());
    return out;
}

} // namespace mirvanto
