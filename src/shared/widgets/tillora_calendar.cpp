/*
 * Lays a month out as a Sunday-first grid of optional days and answers the questions about bounds
 * that calendars ask while paging and picking. A date set through setTodayForTests() holds for the
 * whole process until it is replaced. Texts use a fixed US English locale, so they do not follow
 * the system language.
 */
#include "shared/widgets/tillora_calendar.h"

#include <QLocale>

namespace mirvanto {

namespace {

QDate &todayOverride()
{
    // Starts as an invalid date, which means that the clock is used.
    static QDate date;
    return date;
}

} // namespace

QDate TilloraCalendar::today()
{
    if (todayOverride().isValid()) return todayOverride();
    return QDate::currentDate();
}

void TilloraCalendar::setTodayForTests(const QDate &date)
{
    todayOverride() = date;
}

// An invalid date becomes `first`; an invalid bound is not applied.
QDate TilloraCalendar::clampToBounds(const QDate &date, const QDate &first, const QDate &last)
{
    if (!date.isValid()) return first;
    if (first.isValid() && date < first) return first;
    if (last.isValid() && date > last) return last;
    return date;
}

QList<std::optional<QDate>> TilloraCalendar::monthCells(const QDate &month)
{
    const QDate first = firstOfMonth(month);
    QList<std::optional<QDate>> cells;
    // Qt counts Monday as 1 and Sunday as 7, and the remainder turns Sunday into 0. March 2025
    // starts on a Saturday: 6 blanks and 31 days make 37 cells, filled up to 42.
    const int leading = first.dayOfWeek() % 7; // Sunday 0 ... Saturday 6
    for (int i = 0; i < leading; ++i)
        cells.push_back(std::nullopt);
    for (int day = 1; day <= first.daysInMonth(); ++day)
        cells.push_back(QDate(first.year(), first.month(), day));
    while (cells.size() % 7 != 0)
        cells.push_back(std::nullopt);
    // Needed for a 28-day February starting on a Sunday, as in 2026.
    while (cells.size() < 35)
        cells.push_back(std::nullopt);
    return cells;
}

bool TilloraCalendar::canShiftMonth(const QDate &visibleMonth, int delta, const QDate &first,
                                    const QDate &last)
{
    const QDate target = firstOfMonth(visibleMonth).addMonths(delta);
    // One allowed day in the target month is enough.
    return !(lastOfMonth(target) < first) && !(target > last);
}

const QList<QString> &TilloraCalendar::weekdayLabels()
{
    static const QList<QString> labels{
        QStringLiteral("Su"), QStringLiteral("Mo"), QStringLiteral("Tu"), QStringLiteral("We"),
        QStringLiteral("Th"), QStringLiteral("Fr"), QStringLiteral("Sa")};
    return labels;
}

QString tilloraDateText(const QDate &date)
{
    return QLocale(QLocale::English, QLocale::UnitedStates)
        .toString(date, QStringLiteral("MMM d, yyyy"));
}

QString tilloraMonthTitle(const QDate &date)
{
    return QLocale(QLocale::English, QLocale::UnitedStates)
        .toString(date, QStringLiteral("MMMM yyyy"));
}

QList<TilloraDatePreset> tilloraDatePresets(const QDate &today, const QDate &first,
                                            const QDate &last)
{
    const QList<TilloraDatePreset> all{
        {QStringLiteral("Today"), today},
        {QStringLiteral("Yesterday"), today.addDays(-1)},
        {QStringLiteral("Tomorrow"), today.addDays(1)},
        {QStringLiteral("Month Start"), TilloraCalendar::firstOfMonth(today)},
        {QStringLiteral("Month End"), TilloraCalendar::lastOfMonth(today)},
    };
    QList<TilloraDatePreset> shown;
    for (const auto &preset : all) {
        // Dates may repeat: on the 1st, "Today" and "Month Start" are both kept.
        if (preset.date >= first && preset.date <= last) shown.push_back(preset);
    }
    return shown;
}

} // namespace mirvanto
