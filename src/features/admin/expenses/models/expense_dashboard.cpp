/*
 * Turns raw expense rows into the figures the dashboard draws: totals, category groups, ranking,
 * donut, daily trend and their labels. Amounts are read through baseAmount(), which yields a base
 * currency value or zero, and the sums build on that. groupRows() feeds both ranking() and
 * donut(), which rely on its descending order. Money stays in Decimal; doubles appear only for
 * chart geometry. The functions keep no state between calls.
 */
#include "features/admin/expenses/models/expense_dashboard.h"

#include "core/utils/chart_steps.h"
#include "core/utils/lenient.h"
#include "shared/data/tillora_currencies.h"

#include <QHash>
#include <QMap>

#include <algorithm>
#include <cmath>

namespace mirvanto::expense_dashboard {

namespace {

QString statusOf(const QJsonObject &row)
{
    return lenient::textForm(row.value(QStringLiteral("status"))).toUpper();
}

bool isPresent(const QJsonValue &v)
{
    return !v.isUndefined() && !v.isNull();
}

} // namespace

Currencies Currencies::fromSettings(const TilloraBusinessCurrencySettings &settings)
{
    Currencies c;
    c.base = settings.baseCurrency.trimmed().toUpper();
    if (c.base.isEmpty()) c.base = TilloraBusinessCurrencySettings::defaults().baseCurrency;
    c.secondary = settings.secondaryCurrency;
    QStringList enabled;
    for (const QString &code : settings.enabledCurrencies) {
        const QString upper = code.trimmed().toUpper();
        // Codes are trimmed, upper-cased and kept once, in their first order: " khr", "KHR" and ""
        // leave just "KHR".
        if (!upper.isEmpty() && !enabled.contains(upper)) enabled << upper;
    }
    // The base has to be in the list, because normalize() falls back to it and its result should
    // be an enabled code.
    if (!enabled.contains(c.base)) enabled.prepend(c.base);
    c.enabled = enabled;
    return c;
}

QString Currencies::normalize(const QString &code) const
{
    const QString upper = code.trimmed().toUpper();
    if (!upper.isEmpty() && enabled.contains(upper)) return upper;
    return base;
}

Decimal number(const QJsonValue &value)
{
    return lenient::toDecimalStrippingCommas(value, Decimal());
}

QString currencyOf(const Currencies &currencies, const QJsonObject &row)
{
    return currencies.normalize(lenient::textForm(row.value(QStringLiteral("currency"))));
}

// Whether the row carries a figure for the base column: a base amount of its own (a product's
// total included) or an amount in the base currency.
bool hasBaseFigure(const Currencies &currencies, const QJsonObject &row)
{
    // The lookup follows the same steps as baseAmount(); change both together, or the count of
    // rows without a base figure will no longer match the sums.
    QJsonValue base = row.value(QStringLiteral("amount_base"));
    if (!isPresent(base)) base = row.value(QStringLiteral("amount_usd"));
    if (isPresent(base) && !lenient::textForm(base).trimmed().isEmpty()) return true;
    return currencyOf(currencies, row) == currencies.base;
}

Decimal baseAmount(const Currencies &currencies, const QJsonObject &row)
{
    QJsonValue base = row.value(QStringLiteral("amount_base"));
    if (!isPresent(base)) base = row.value(QStringLiteral("amount_usd"));
    if (isPresent(base) && !lenient::textForm(base).trimmed().isEmpty()) return number(base);
    if (currencyOf(currencies, row) == currencies.base)
        return number(row.value(QStringLiteral("amount")));
    // An amount in another currency without a base figure adds zero instead of being mixed into
    // base totals. hasBaseFigure() is how callers tell this from a real zero.
    return {};
}

bool isApproved(const QJsonObject &row)
{
    return statusOf(row) == QStringLiteral("APPROVED");
}

bool isDraft(const QJsonObject &row)
{
    return statusOf(row) == QStringLiteral("DRAFT");
}

QString categoryOf(const QJsonObject &row)
{
    QJsonValue v = row.value(QStringLiteral("category_name"));
    if (!isPresent(v)) v = row.value(QStringLiteral("category"));
    const QString text = lenient::textForm(v).trimmed();
    return text.isEmpty() ? QStringLiteral("Uncategorized") : text;
}

qint64 idOf(const QJsonValue &value)
{
    if (value.isDouble()) {
        const double d = value.toDouble();
        // Fractions are cut off, so 12.9 gives 12. Text must be a whole number: " 42 " gives 42,
        // while "12.5" gives 0.
        return std::isfinite(d) ? qint64(std::trunc(d)) : 0;
    }
    bool ok = false;
    const qint64 n = lenient::textForm(value).trimmed().toLongLong(&ok);
    return ok ? n : 0;
}

QList<QJsonObject> sortedRows(QList<QJsonObject> rows)
{
    std::stable_sort(rows.begin(), rows.end(), [](const QJsonObject &a, const QJsonObject &b) {
        const QString da = lenient::textForm(a.value(QStringLiteral("expense_date")));
        const QString db = lenient::textForm(b.value(QStringLiteral("expense_date")));
        // Dates are compared as text, newest first, which follows the calendar as long as they are
        // written year first with padded months and days. Equal dates fall back to the higher id.
        if (da != db) return da > db;
        return idOf(a.value(QStringLiteral("id"))) > idOf(b.value(QStringLiteral("id")));
    });
    return rows;
}

KeyFigures keyFigures(const QList<QJsonObject> &rows, const QList<QJsonObject> &templates,
                      const Currencies &currencies)
{
    KeyFigures k;
    for (const QJsonObject &row : rows) {
        const Decimal amount = baseAmount(currencies, row);
        k.total += amount;
        ++k.entries;
        // Rows with any other status count only in the total and the entries. With 100 approved,
        // 40 draft and 10 of another status, the total is 150 and the two parts make 140.
        if (isApproved(row)) {
            k.approved += amount;
            ++k.posted;
        } else if (isDraft(row)) {
            k.draft += amount;
            ++k.waiting;
        }
    }
    k.templates = int(templates.size());
    for (const QJsonObject &t : templates) {
        const QJsonValue active = t.value(QStringLiteral("is_active"));
        // Only a JSON true counts as active; a 1 or the text "true" does not.
        if (active.isBool() && active.toBool()) ++k.activeTemplates;
    }
    return k;
}

QList<CategoryGroup> groupRows(const QList<QJsonObject> &rows, const Currencies &currencies)
{
    QList<CategoryGroup> groups;
    // Maps a label to its position in `groups`. The positions hold only while groups are appended,
    // so the map must not be used after the sort below.
    QHash<QString, int> index;
    for (const QJsonObject &row : rows) {
        const QString key = categoryOf(row);
        auto found = index.constFind(key);
        int at = 0;
        if (found == index.constEnd()) {
            at = int(groups.size());
            index.insert(key, at);
            groups.push_back(CategoryGroup{key, {}, 0, 0});
        } else {
            at = *found;
        }
        // The reference is taken after the append, because push_back may move the list's storage.
        CategoryGroup &g = groups[at];
        g.base += baseAmount(currencies, row);
        if (!hasBaseFigure(currencies, row)) ++g.withoutBase;
        ++g.count;
    }
    // Stable, so categories with equal totals stay in the order they first appeared.
    std::stable_sort(
        groups.begin(), groups.end(),
        [](const CategoryGroup &a, const CategoryGroup &b) { return a.base > b.base; });
    return groups;
}

QList<RankedCategory> ranking(const QList<CategoryGroup> &groups, const BaseInDisplay &inDisplay)
{
    Decimal allBase;
    for (const CategoryGroup &g : groups)
        allBase += g.base;
    // The base sum is converted once as a whole, and the shares below are measured against it: 60
    // of 240 gives 25.
    const Decimal total = inDisplay(allBase);
    QList<RankedCategory> out;
    // Starting at 1 avoids dividing by zero when all amounts are 0. It also means that a largest
    // amount of 0.5 fills half the bar.
    double scale = 1;
    for (const CategoryGroup &g : groups) {
        RankedCategory r;
        r.rank = int(out.size()) + 1;
        r.label = g.label;
        r.count = g.count;
        r.withoutBase = g.withoutBase;
        r.amount = inDisplay(g.base);
        if (total.isPositive()) r.share = r.amount / total * Decimal::fromInt(100);
        // Bar lengths are geometry: doubles from the exact amounts.
        scale = std::max(scale, r.amount.toDouble());
        out.push_back(r);
    }
    // A second pass is needed, as the largest amount is known only now. Amounts of 200 and 50 fill
    // 1 and 0.25; a negative one is held at 0.
    for (RankedCategory &r : out)
        r.fill = std::clamp(r.amount.toDouble() / scale, 0.0, 1.0);
    return out;
}

QList<DonutSection> donut(const QList<CategoryGroup> &groups)
{
    // The groups arrive sorted, so these are the five largest. Shares are taken of these five
    // alone: six equal categories show five slices of 20% each. Rounded to whole percents, the
    // labels need not add up to 100.
    const QList<CategoryGroup> shown = groups.mid(0, 5);
    Decimal total;
    for (const CategoryGroup &g : shown)
        total += g.base;
    if (shown.isEmpty() || !total.isPositive()) return {};
    QList<DonutSection> out;
    for (const CategoryGroup &g : shown) {
        const Decimal share = g.base / total * Decimal::fromInt(100);
        out.push_back({g.label, g.base, share.fixed(0) + QLatin1Char('%')});
    }
    return out;
}

QList<TrendPoint> dailyTrend(const QList<QJsonObject> &rows, const Currencies &currencies)
{
    // QMap iterates by key, and year-first text sorts by calendar, so the points come out in date
    // order. Days without rows get no point.
    QMap<QString, Decimal> days;
    for (const QJsonObject &row : rows) {
        const QString text = lenient::textForm(row.value(QStringLiteral("expense_date")));
        const QDateTime when = lenient::dateTimeOfText(text.trimmed());
        // A row without a readable date is left out, so the trend can add up to less than the key
        // figure's total.
        if (!when.isValid()) continue;
        days[when.date().toString(QStringLiteral("yyyy-MM-dd"))] += baseAmount(currencies, row);
    }
    QList<TrendPoint> out;
    for (auto it = days.constBegin(); it != days.constEnd(); ++it)
        out.push_back({it.key(), it.value()});
    return out;
}

TrendScale trendScale(const QList<double> &values)
{
    double largest = 0;
    for (double v : values)
        largest = std::max(largest, v);
    TrendScale s;
    // The 18% keeps the highest point below the top edge, and the floor of 1 gives an empty or
    // all-zero chart a usable scale.
    const double room = std::max(1.0, largest * 1.18);
    // Lines 1, 2 or 5 times a power of ten apart, the top on one of them: each label reads its
    // line's own value.
    s.step = chart_steps::niceStep(std::max(room / 4, 1.0));
    // The top is rounded up to a whole number of steps: a largest value of 100 needs 118, which at
    // a step of 50 gives 150. The tiny subtraction stops floating-point noise in an exact quotient
    // from adding another step.
    s.top = std::ceil(room / s.step - 1e-9) * s.step;
    return s;
}

QList<QPointF> smoothCurve(const QList<QPointF> &points, int perSegment)
{
    const qsizetype n = points.size();
    // Two points make a straight line and need no tangents; the code below relies on at least two
    // segments.
    if (n < 3 || perSegment < 2) return points;
    // Monotone cubic (Fritsch-Carlson) tangents.
    QList<double> slope(n - 1);
    for (qsizetype k = 0; k + 1 < n; ++k) {
        const double dx = points[k + 1].x() - points[k].x();
        // Two points at the same x would divide by zero, so their slope is taken as 0.
        slope[k] = dx != 0 ? (points[k + 1].y() - points[k].y()) / dx : 0;
    }
    QList<double> tangent(n);
    tangent[0] = slope[0];
    tangent[n - 1] = slope[n - 2];
    // Where the slope changes sign or is flat the tangent is 0, so the curve turns exactly at the
    // point and does not swing past it. Elsewhere it is the mean of the two slopes.
    for (qsizetype k = 1; k + 1 < n; ++k)
        tangent[k] = slope[k - 1] * slope[k] <= 0 ? 0 : (slope[k - 1] + slope[k]) / 2;
    for (qsizetype k = 0; k + 1 < n; ++k) {
        if (slope[k] == 0) {
            // Both ends of a level segment are flattened, otherwise the curve would bulge between
            // two equal values.
            tangent[k] = tangent[k + 1] = 0;
            continue;
        }
        const double a = tangent[k] / slope[k];
        const double b = tangent[k + 1] / slope[k];
        const double size = a * a + b * b;
        // Tangents too steep for their segment would make the curve overshoot, so the pair is
        // scaled back to length 3. Slopes 5, 1, 7 give a = 3 and b = 4 in the middle segment: size
        // 25, t = 0.6, leaving 1.8 and 2.4, whose squares add up to 9.
        if (size > 9) {
            const double t = 3 / std::sqrt(size);
            tangent[k] = t * a * slope[k];
            tangent[k + 1] = t * b * slope[k];
        }
    }
    QList<QPointF> out;
    out.reserve((n - 1) * perSegment + 1);
    for (qsizetype k = 0; k + 1 < n; ++k) {
        const QPointF p0 = points[k];
        const QPointF p1 = points[k + 1];
        const double h = p1.x() - p0.x();
        // The loop stops short of the segment's end, since the next segment starts with that
        // point; the very last point is added after the loops. Four points at 8 steps give 25.
        for (int step = 0; step < perSegment; ++step) {
            const double t = double(step) / perSegment;
            const double t2 = t * t;
            const double t3 = t2 * t;
            // Cubic Hermite form: t = 0 gives p0 exactly. The tangents are per unit of x while t
            // runs from 0 to 1, hence the factor h.
            const double y = (2 * t3 - 3 * t2 + 1) * p0.y() + (t3 - 2 * t2 + t) * h * tangent[k] +
                             (-2 * t3 + 3 * t2) * p1.y() + (t3 - t2) * h * tangent[k + 1];
            out << QPointF(p0.x() + t * h, y);
        }
    }
    out << points.last();
    return out;
}

QList<int> labelledPositions(int points)
{
    QList<int> out;
    // Rounds a quarter of the count up, which leaves at most four labels: 10 points give a stride
    // of 3 and positions 0, 3, 6, 9.
    const int every = std::max(1, (points + 3) / 4);
    for (int i = 0; i < points; i += every)
        out << i;
    return out;
}

QString dayLabel(const QString &date)
{
    // Drops the year and its dash, so "2024-03-07" becomes "03-07"; shorter text is kept whole.
    return date.size() > 5 ? date.mid(5) : date;
}

QString percentText(const Decimal &value)
{
    // An invalid value is shown as zero, "0.00%".
    return (value.isValid() ? value : Decimal()).fixed(2) + QLatin1Char('%');
}

DateRange monthRangeFor(const QDate &day)
{
    const QDate first(day.year(), day.month(), 1);
    // Going to the next month's first day and one day back finds the last day for any month
    // length: February 2024 ends on the 29th.
    return {first, first.addMonths(1).addDays(-1)};
}

DateRange cleanRange(QDate start, QDate end)
{
    if (start > end) std::swap(start, end);
    return {start, end};
}

bool isCurrentMonth(const DateRange &range, const QDate &today)
{
    // The whole range must match; part of the current month does not count.
    return range == monthRangeFor(today);
}

QString statusLabel(const std::optional<QString> &status)
{
    if (!status || status->trimmed().isEmpty()) return QStringLiteral("All statuses");
    const QString lower = status->toLower();
    // For example, "APPROVED" reads "Approved only".
    return lower.left(1).toUpper() + lower.mid(1) + QStringLiteral(" only");
}

} // namespace mirvanto::expense_dashboard
