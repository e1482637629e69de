/*
 * Holds a week of working hours and breaks as editable texts per day, and converts them from and
 * to a list of time windows. loadWindows fills the per-day arrays and day sets, the setters and
 * applyQuickSetup change them, and buildWindows checks them and writes the windows back. Times
 * stay text until timeMinutes parses them for a check or a total, so a half-typed time can be held
 * meanwhile. Days run from 0 for Monday to 6 for Sunday, and that number indexes the arrays.
 */
#include "features/admin/employees/models/weekly_schedule.h"

#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QStringList>

#include <algorithm>

namespace mirvanto {

namespace {

const QString kDefaultStart = QStringLiteral("08:00");
const QString kDefaultEnd = QStringLiteral("17:00");
const QString kDefaultBreakStart = QStringLiteral("12:00");
const QString kDefaultBreakEnd = QStringLiteral("13:00");

// Trims seconds, so "08:00:00" becomes "08:00". A value that is no string, or is shorter than five
// characters such as "8:00", gives the fallback.
QString cut(const QJsonValue &value, const QString &fallback)
{
    const QString text = value.isString() ? value.toString() : QString();
    return text.size() >= 5 ? text.left(5) : fallback;
}

} // namespace

QString WeeklySchedule::dayName(int day)
{
    static const QStringList names{QStringLiteral("Monday"),    QStringLiteral("Tuesday"),
                                   QStringLiteral("Wednesday"), QStringLiteral("Thursday"),
                                   QStringLiteral("Friday"),    QStringLiteral("Saturday"),
                                   QStringLiteral("Sunday")};
    return day >= 0 && day < 7 ? names.at(day) : QString();
}

WeeklySchedule::WeeklySchedule()
{
    resetDefaults();
}

void WeeklySchedule::resetDefaults()
{
    // Every day but Friday (4) works. The hours below are set for all seven, so a day ticked later
    // already has times.
    workingDays = {0, 1, 2, 3, 5, 6};
    breakDays.clear();
    for (int day = 0; day < 7; ++day) {
        start[day] = kDefaultStart;
        end[day] = kDefaultEnd;
        breakStart[day] = kDefaultBreakStart;
        breakEnd[day] = kDefaultBreakEnd;
    }
}

void WeeklySchedule::loadWindows(const QJsonArray &windows)
{
    resetDefaults();
    // With no saved windows the defaults stay and later edits of the first working day's hours
    // spread to the others; saved windows turn that off, so each day keeps its own hours.
    followFirstDay = windows.isEmpty();
    if (!windows.isEmpty()) {
        workingDays.clear();
        QMap<int, QList<QJsonObject>> byDay;
        for (const QJsonValue &value : windows) {
            const QJsonObject window = value.toObject();
            const QJsonValue day = window.value(QStringLiteral("day_of_week"));
            if (!day.isDouble()) continue;
            const int number = int(day.toDouble());
            if (number < 0 || number > 6) continue;
            byDay[number].append(window);
        }
        for (auto it = byDay.begin(); it != byDay.end(); ++it) {
            QList<QJsonObject> list = it.value();
            // Sorting as text puts zero-padded times in clock order. The first window then opens
            // the day, the last closes it, and the gap between them is the break: 08:00-12:00 and
            // 13:00-17:00 give a day of 08:00-17:00 with a break of 12:00-13:00.
            std::stable_sort(list.begin(), list.end(),
                             [](const QJsonObject &a, const QJsonObject &b) {
                                 return a.value(QStringLiteral("start_time")).toString() <
                                        b.value(QStringLiteral("start_time")).toString();
                             });
            const int day = it.key();
            workingDays.insert(day);
            start[day] = cut(list.first().value(QStringLiteral("start_time")), kDefaultStart);
            end[day] = cut(list.last().value(QStringLiteral("end_time")), kDefaultEnd);
            if (list.size() >= 2) {
                breakDays.insert(day);
                breakStart[day] =
                    cut(list.first().value(QStringLiteral("end_time")), kDefaultBreakStart);
                breakEnd[day] =
                    cut(list.last().value(QStringLiteral("start_time")), kDefaultBreakEnd);
            }
        }
    }
    syncQuickSetup();
}

void WeeklySchedule::syncQuickSetup()
{
    const int first = firstWorkingDay();
    quickStart = start[first];
    quickEnd = end[first];
}

int WeeklySchedule::firstWorkingDay() const
{
    for (int day : kDisplayOrder)
        if (workingDays.contains(day)) return day;
    // Saturday stands in when no day works, so callers can index the arrays with the result.
    return 5;
}

QString &WeeklySchedule::text(Slot slot, int day)
{
    switch (slot) {
    case Slot::Start:
        return start[day];
    case Slot::End:
        return end[day];
    case Slot::BreakStart:
        return breakStart[day];
    case Slot::BreakEnd:
        break;
    }
    return breakEnd[day];
}

const QString &WeeklySchedule::text(Slot slot, int day) const
{
    return const_cast<WeeklySchedule *>(this)->text(slot, day);
}

void WeeklySchedule::setTime(Slot slot, int day, const QString &time)
{
    if (day < 0 || day > 6) return;
    text(slot, day) = time;
    const bool shared = slot == Slot::Start || slot == Slot::End;
    // Days off get the time too, so they match if ticked later. Break times are not shared.
    if (shared && followFirstDay && day == firstWorkingDay())
        for (int d = 0; d < 7; ++d)
            text(slot, d) = time;
}

void WeeklySchedule::toggleDay(int day, bool on)
{
    if (on) {
        workingDays.insert(day);
    } else {
        workingDays.remove(day);
        // The day's times are kept, but its break must be ticked again if the day comes back.
        breakDays.remove(day);
    }
}

void WeeklySchedule::toggleBreak(int day)
{
    if (breakDays.contains(day))
        breakDays.remove(day);
    else
        breakDays.insert(day);
}

int WeeklySchedule::breakMinutes(int day) const
{
    if (!breakDays.contains(day)) return 0;
    const auto from = timeMinutes(breakStart[day]);
    const auto to = timeMinutes(breakEnd[day]);
    if (!from || !to || *from >= *to) return 0;
    return *to - *from;
}

int WeeklySchedule::workingMinutes(int day) const
{
    const auto from = timeMinutes(start[day]);
    const auto to = timeMinutes(end[day]);
    if (!from || !to || *from == *to) return 0;
    // An end before the start means the shift runs past midnight: 22:00 to 06:00 is 360 - 1320 +
    // 1440 = 480 minutes.
    const int span = *to > *from ? *to - *from : *to - *from + 1440;
    return span - breakMinutes(day);
}

int WeeklySchedule::totalWorkingMinutes() const
{
    int total = 0;
    for (int day : workingDays)
        total += workingMinutes(day);
    return total;
}

int WeeklySchedule::totalBreakMinutes() const
{
    int total = 0;
    for (int day : workingDays)
        total += breakMinutes(day);
    return total;
}

bool WeeklySchedule::breakFitsDay(int day, int startMinutes, int endMinutes) const
{
    const auto from = timeMinutes(breakStart[day]);
    const auto to = timeMinutes(breakEnd[day]);
    // Strict at both ends, so a break touching the start or end of the day does not fit. Overnight
    // hours have their end below their start, so no break fits them.
    return from && to && startMinutes < *from && *from < *to && *to < endMinutes;
}

WeeklySchedule::Outcome WeeklySchedule::applyQuickSetup()
{
    // This check and the one on the times come before any write, so a refusal (true in the
    // outcome) leaves the schedule as it was.
    if (workingDays.isEmpty()) return {true, QStringLiteral("Choose at least one working day.")};
    const auto from = timeMinutes(quickStart);
    const auto to = timeMinutes(quickEnd);
    if (!from || !to || *from == *to)
        return {true, QStringLiteral("Choose different start and end times.")};
    int removed = 0;
    for (int day = 0; day < 7; ++day) {
        start[day] = quickStart;
        end[day] = quickEnd;
        // Moving the hours to 13:00-18:00 drops a 12:00-13:00 break, as 780 < 720 is false. Days
        // off are checked too, so the removed count can include theirs.
        if (breakDays.contains(day) && !breakFitsDay(day, *from, *to)) {
            breakDays.remove(day);
            ++removed;
        }
    }
    QString message = QStringLiteral("Hours applied to %1 working days.").arg(workingDays.size());
    if (removed > 0)
        message += QStringLiteral(" %1 invalid break%2 removed.")
                       .arg(removed)
                       .arg(removed == 1 ? QString() : QStringLiteral("s"));
    return {false, message};
}

WeeklySchedule::Windows WeeklySchedule::buildWindows() const
{
    QList<int> days(workingDays.begin(), workingDays.end());
    // The set has no order, so sorting fixes the order of the windows and which day's error is
    // reported first.
    std::sort(days.begin(), days.end());
    QJsonArray windows;
    auto window = [](int day, const QString &from, const QString &to) {
        return QJsonObject{{QStringLiteral("day_of_week"), day},
                           {QStringLiteral("start_time"), from},
                           {QStringLiteral("end_time"), to}};
    };
    for (int day : days) {
        const auto from = timeMinutes(start[day]);
        const auto to = timeMinutes(end[day]);
        if (from == to)
            return {std::nullopt,
                    dayName(day) + QStringLiteral(" start and end times must be different.")};
        if (!breakDays.contains(day)) {
            windows.append(window(day, start[day], end[day]));
            continue;
        }
        const auto bFrom = timeMinutes(breakStart[day]);
        const auto bTo = timeMinutes(breakEnd[day]);
        if (!from || !to || !bFrom || !bTo || !(*from < *bFrom && *bFrom < *bTo && *bTo < *to))
            return {std::nullopt,
                    dayName(day) +
                        QStringLiteral(" break must be between its start and end times.")};
        // A break is sent as the gap between two windows, which loadWindows turns back into a
        // break.
        windows.append(window(day, start[day], breakStart[day]));
        windows.append(window(day, breakEnd[day], end[day]));
    }
    return {windows, QString()};
}

// Parts after the minutes are ignored and leading zeros are optional: "8:05:30" gives 08:05, while
// "24:00" and "8" give none.
std::optional<QTime> WeeklySchedule::parseTime(const QString &text)
{
    const QStringList parts = text.split(QLatin1Char(':'));
    if (parts.size() < 2) return std::nullopt;
    bool okHour = false;
    bool okMinute = false;
    const int hour = parts.at(0).toInt(&okHour);
    const int minute = parts.at(1).toInt(&okMinute);
    if (!okHour || !okMinute || hour < 0 || minute < 0 || hour > 23 || minute > 59)
        return std::nullopt;
    return QTime(hour, minute);
}

// An empty result keeps an unreadable time apart from midnight, which is 0; "13:30" gives 810.
std::optional<int> WeeklySchedule::timeMinutes(const QString &text)
{
    const auto time = parseTime(text);
    if (!time) return std::nullopt;
    return time->hour() * 60 + time->minute();
}

QString WeeklySchedule::formatMinutes(int minutes)
{
    // Negative totals show as "0h 00m"; 485 gives "8h 05m".
    const int m = qMax(0, minutes);
    return QStringLiteral("%1h %2m").arg(m / 60).arg(m % 60, 2, 10, QLatin1Char('0'));
}

QString WeeklySchedule::displayTime(const QString &text)
{
    const auto time = parseTime(text);
    if (!time) return text;
    // Hours 0 and 12 both show as 12: "00:15" gives "12:15 AM" and "13:05" gives "1:05 PM".
    const int hour12 = time->hour() % 12 == 0 ? 12 : time->hour() % 12;
    return QStringLiteral("%1:%2 %3")
        .arg(hour12)
        .arg(time->minute(), 2, 10, QLatin1Char('0'))
        .arg(time->hour() < 12 ? QStringLiteral("AM") : QStringLiteral("PM"));
}

} // namespace mirvanto
