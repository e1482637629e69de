/*
 * Turns bounds, today's date and server data into the ranges a range picker offers, clamping dates
 * to the bounds as ranges are built. loadAccountingPeriodPresets() lets a request race a timer,
 * then hands the reply to parseAccountingPeriodPresets(), whose result fits the periods argument
 * of tilloraDateRangePresets(). A failed or late request yields an empty list, not an error.
 */
#include "shared/widgets/tillora_date_range.h"

#include "core/network/api_client.h"
#include "core/utils/lenient.h"
#include "shared/widgets/tillora_calendar.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>
#include <QTimer>

#include <QCoroSignal>

#include <algorithm>

namespace mirvanto {

namespace {

// Zero means no override. Returning a reference lets timeoutMs() and setTimeoutForTests() share
// one value.
int &timeoutOverride()
{
    static int ms = 0;
    return ms;
}

// Settles the race between the request and the time limit; the later end is ignored.
class PeriodsRace : public QObject
{
    Q_OBJECT
public:
    void finish(const QJsonValue &body, bool ok)
    {
        if (m_done) return;
        m_done = true;
        // The result is stored before the signal, because the waiting coroutine reads it as soon
        // as finished() resumes it.
        m_body = body;
        m_ok = ok;
        Q_EMIT finished();
    }
    bool isDone() const { return m_done; }
    bool ok() const { return m_ok; }
    const QJsonValue &body() const { return m_body; }

Q_SIGNALS:
    void finished();

private:
    bool m_done = false;
    bool m_ok = false;
    QJsonValue m_body;
};

// Holds the race weakly: after a timeout the loader deletes it, and a late reply then finds a null
// pointer. An exception from set-up, request or JSON ends the race as failed instead of leaving it
// to the timer.
QCoro::Task<> fetchPeriods(QPointer<PeriodsRace> race, int timeoutMs)
{
    try {
        co_await ApiClient::ensureInitialized();
        HttpOptions options;
        options.receiveTimeoutMs = timeoutMs;
        const HttpResponse reply =
            co_await ApiClient::client().get(QString::fromLatin1("accounting-periods/"), options);
        const QJsonValue body = reply.json();
        if (race) race->finish(body, true);
    } catch (...) {
        if (race) race->finish(QJsonValue(), false);
    }
}

} // namespace

QString tilloraRangeText(const TilloraDateRange &range)
{
    return tilloraDateText(range.start) + QStringLiteral(" - ") + tilloraDateText(range.end);
}

// Clamps first, then orders the ends, so a backwards range of 20 May to 10 May becomes 10 to 20
// May. A range wholly before first shrinks to that one day.
TilloraDateRange normalizeTilloraRange(const TilloraDateRange &range, const QDate &first,
                                       const QDate &last)
{
    QDate start = TilloraCalendar::clampToBounds(range.start, first, last);
    QDate end = TilloraCalendar::clampToBounds(range.end, first, last);
    if (start > end) std::swap(start, end);
    return {start, end};
}

TilloraDateRange defaultTilloraRange(const QDate &today, const QDate &first, const QDate &last)
{
    const QDate end = TilloraCalendar::clampToBounds(today, first, last);
    // Six days back makes seven with both ends counted: 10 March gives 4 to 10 March, or 8 to 10
    // March if first is 8 March.
    const QDate start = TilloraCalendar::clampToBounds(end.addDays(-6), first, last);
    return {start, end};
}

QList<TilloraDateRangePreset>
tilloraDateRangePresets(const QDate &today, const QDate &first, const QDate &last,
                        const QList<TilloraDateRangePreset> &periods,
                        const std::optional<TilloraDateRange> &current)
{
    const auto clamp = [&](const QDate &d) {
        return TilloraCalendar::clampToBounds(d, first, last);
    };
    const QDate now = clamp(today);
    // Weeks start on Monday, which dayOfWeek() numbers 1. Wednesday 12 March 2025 goes back two
    // days to the 10th, so last week is the 3rd to the 9th.
    const QDate weekStart = clamp(now.addDays(-(now.dayOfWeek() - 1)));
    const QDate lastWeekEnd = clamp(weekStart.addDays(-1));
    const QDate lastWeekStart = clamp(lastWeekEnd.addDays(-6));
    // Left unclamped so that the previous month is counted from a true first of the month; the
    // bounds are applied when the ranges are made.
    const QDate monthStart = TilloraCalendar::firstOfMonth(now);
    const QDate previousMonth = monthStart.addMonths(-1);

    QList<TilloraDateRangePreset> presets{
        {QStringLiteral("Today"), TilloraDateRange{now, now}},
        {QStringLiteral("Yesterday"),
         TilloraDateRange{clamp(now.addDays(-1)), clamp(now.addDays(-1))}},
        {QStringLiteral("This Week"), TilloraDateRange{weekStart, now}},
        {QStringLiteral("Last Week"), TilloraDateRange{lastWeekStart, lastWeekEnd}},
        {QStringLiteral("This Month"), TilloraDateRange{clamp(monthStart), now}},
        {QStringLiteral("Last Month"),
         TilloraDateRange{clamp(previousMonth),
                          clamp(TilloraCalendar::lastOfMonth(previousMonth))}},
        {QStringLiteral("Last 7 Days"), TilloraDateRange{clamp(now.addDays(-6)), now}},
        {QStringLiteral("Last 30 Days"), TilloraDateRange{clamp(now.addDays(-29)), now}},
        {QStringLiteral("This Year"), TilloraDateRange{clamp(QDate(now.year(), 1, 1)), now}},
    };
    presets.append(periods);
    presets.push_back({QStringLiteral("Custom Range"), current});
    return presets;
}

QString tilloraActivePresetLabel(const QList<TilloraDateRangePreset> &presets,
                                 const std::optional<TilloraDateRange> &current)
{
    if (!current) return {};
    // The first match wins: on a Monday, Today and This Week are the same range and the label is
    // Today.
    for (const auto &preset : presets) {
        if (preset.range && *preset.range == *current) return preset.label;
    }
    return QStringLiteral("Custom Range");
}

std::optional<QDate> parseTilloraServerDate(const QJsonValue &value)
{
    QString text;
    if (value.isString())
        text = value.toString();
    else if (value.isDouble())
        text = QString::number(value.toDouble(), 'f', 0);
    text = text.trimmed();
    if (text.isEmpty()) return std::nullopt;
    const QDate plain = QDate::fromString(text, Qt::ISODate);
    // fromString() also accepts a date followed by a time, so the length check sends timestamps on
    // to the zone-aware parsing below.
    if (plain.isValid() && text.size() == 10) return plain;
    QString iso = text;
    if (iso.size() > 10 && iso.at(10) == u' ') iso[10] = u'T';
    // For example, 2025-03-12T23:30:00-05:00 gives 13 March, the day in UTC, while the same text
    // without the offset gives 12 March.
    const QDateTime stamp = QDateTime::fromString(iso, Qt::ISODateWithMs);
    if (!stamp.isValid()) return std::nullopt;
    // A zone designator means UTC (the date is taken there); none means local as written.
    if (stamp.timeSpec() == Qt::UTC || stamp.timeSpec() == Qt::OffsetFromUTC)
        return stamp.toUTC().date();
    return stamp.date();
}

QList<TilloraDateRangePreset> parseAccountingPeriodPresets(const QJsonValue &body,
                                                           const QDate &first, const QDate &last)
{
    const QJsonArray rows = lenient::listOf(body, lenient::PageRows::ResultsOnly);

    QList<TilloraDateRangePreset> presets;
    for (const QJsonValue &row : rows) {
        if (!row.isObject()) continue;
        const QJsonObject period = row.toObject();
        const auto start = parseTilloraServerDate(period.value(QStringLiteral("start_date")));
        const auto end = parseTilloraServerDate(period.value(QStringLiteral("end_date")));
        if (!start || !end) continue;
        // Without this test, clamping would turn a period outside the bounds into a one-day preset
        // at the nearest bound.
        if (*end < first || *start > last) continue;
        const QJsonValue nameValue = period.value(QStringLiteral("name"));
        QString name = nameValue.isString()   ? nameValue.toString()
                       : nameValue.isDouble() ? QString::number(nameValue.toDouble())
                                              : QString();
        name = name.trimmed();
        const TilloraDateRange raw{*start, *end};
        const QString label =
            QStringLiteral("Period: ") + (name.isEmpty() ? tilloraRangeText(raw) : name);
        presets.push_back({label, normalizeTilloraRange(raw, first, last)});
    }
    // Newest start first. Every preset pushed above has a range, so the lambda can dereference it;
    // equal starts, which clamping can cause, keep the server's order.
    std::stable_sort(presets.begin(), presets.end(),
                     [](const auto &a, const auto &b) { return a.range->start > b.range->start; });
    return presets;
}

int TilloraDateRangePeriods::timeoutMs()
{
    return timeoutOverride() > 0 ? timeoutOverride() : kDefaultTimeoutMs;
}

void TilloraDateRangePeriods::setTimeoutForTests(int ms)
{
    timeoutOverride() = ms;
}

QCoro::Task<QList<TilloraDateRangePreset>> loadAccountingPeriodPresets(QDate first, QDate last)
{
    auto *race = new PeriodsRace;
    const int limit = TilloraDateRangePeriods::timeoutMs();
    // With race as its context the timer dies with it and cannot fire on a deleted object.
    QTimer::singleShot(limit, race, [race] { race->finish(QJsonValue(), false); });
    fetchPeriods(QPointer<PeriodsRace>(race), limit);
    // The fetch can finish before this line, and waiting for a signal already sent would never
    // end.
    if (!race->isDone()) co_await qCoro(race, &PeriodsRace::finished);
    const bool ok = race->ok();
    const QJsonValue body = race->body();
    // Deferred, as this code can be resumed from inside race's own signal. The body was copied
    // first because body() returns a reference into race.
    race->deleteLater();
    if (!ok) co_return QList<TilloraDateRangePreset>();
    co_return parseAccountingPeriodPresets(body, first, last);
}

} // namespace mirvanto

#include "tillora_date_range.moc"
