#pragma once

// The date arithmetic of the kit's calendars: bounds, presets and month cells, all on calendar
// days (QDate), so a day step never drifts across a daylight-saving change.

#include <QDate>
#include <QList>
#include <QString>

#include <optional>

namespace mirvanto {

class TilloraCalendar
{
public:
    TilloraCalendar() = delete;

    // The current local date (or the test date).
    static QDate today();
    // Tests: fixes today (an invalid date restores the clock).
    static void setTodayForTests(const QDate &date);

    // The date clamped to [first, last].
    static QDate clampToBounds(const QDate &date, const QDate &first, const QDate &last);
    static QDate firstOfMonth(const QDate &date) { return QDate(date.year(), date.month(), 1); }
    static QDate lastOfMonth(const QDate &date)
    {
        return QDate(date.year(), date.month(), date.daysInMonth());
    }

    // The month cells of `month`: weeks start on Sunday; leading blanks (none), the days, blanks
    // to a multiple of seven and to at least 35 cells (five rows, six when needed).
    static QList<std::optional<QDate>> monthCells(const QDate &month);
    // Rows of the month grid (5 or 6).
    static int monthRows(const QDate &month) { return int(monthCells(month).size()) / 7; }

    // Whether the month `delta` months from `visibleMonth` overlaps [first, last].
    static bool canShiftMonth(const QDate &visibleMonth, int delta, const QDate &first,
                              const QDate &last);

    // "Su", "Mo", ... "Sa".
    static const QList<QString> &weekdayLabels();
};

// "MMM d, yyyy" in English: Mar 5, 2025.
QString tilloraDateText(const QDate &date);
// "MMMM yyyy" in English: March 2025.
QString tilloraMonthTitle(const QDate &date);

struct TilloraDatePreset
{
    QString label;
    QDate date;
};

// "Today", "Yesterday", "Tomorrow", "Month Start", "Month End", keeping only those within
// [first, last].
QList<TilloraDatePreset> tilloraDatePresets(const QDate &today, const QDate &first,
                                            const QDate &last);

} // namespace mirvanto
