#pragma once

#include "shared/widgets/tillora_date_dialog_frame.h"
#include "shared/widgets/tillora_date_range.h"

#include <QDate>
#include <QList>

#include <QCoroTask>

#include <optional>

namespace mirvanto {

class TilloraMonthCalendar;
class TilloraThemeButton;
class TilloraYearCalendar;
class TilloraLabel;

// The date-range dialog: presets (fixed, accounting periods, "Custom Range") and a calendar on
// which a first tap starts a range and a second ends it. Compact (a row of presets above one
// month) when the window is narrower than 760 px; otherwise a 228 px preset rail beside a
// whole year.
class TilloraDateRangeDialog : public TilloraDateDialogFrame
{
    Q_OBJECT
public:
    static constexpr int kCompactBelow = 760;

    // `title` is the header's help text ("Date Range" when empty).
    TilloraDateRangeDialog(QWidget *context, std::optional<TilloraDateRange> initial,
                           const QDate &first, const QDate &last,
                           QList<TilloraDateRangePreset> periods, const QString &title = {});
    QString title() const;

    std::optional<TilloraDateRange> currentRange() const { return m_current; }
    bool isAwaitingEnd() const { return m_awaitingEnd; }
    int calendarYear() const { return m_calendarYear; }
    QDate visibleMonth() const { return m_visibleMonth; }
    QList<TilloraDateRangePreset> presets() const;
    QString activePresetLabel() const;
    // What the dialog answered (valid once it closed with Apply or Clear).
    TilloraDateRangeResult result() const { return m_result; }

    void applyPreset(const TilloraDateRangePreset &preset);
    // By label; false when there is no such preset.
    bool applyPresetLabel(const QString &label);
    // A tap on a day of the calendar.
    void selectDate(const QDate &day);
    void shiftYear(int delta);
    bool canShiftYear(int delta) const;

    TilloraYearCalendar *yearCalendar() const { return m_year; }
    TilloraMonthCalendar *monthCalendar() const { return m_month; }

private:
    void buildBody() override;
    void refresh() override;
    void setVisiblePeriodForRange(const TilloraDateRange &range);

    QDate m_first;
    QDate m_last;
    QList<TilloraDateRangePreset> m_periods;
    std::optional<TilloraDateRange> m_current;
    bool m_awaitingEnd = false;
    int m_calendarYear = 0;
    QDate m_visibleMonth;
    TilloraDateRangeResult m_result;

    TilloraYearCalendar *m_year = nullptr;
    TilloraMonthCalendar *m_month = nullptr;
    TilloraLabel *m_yearTitle = nullptr;
    QWidget *m_previousYear = nullptr;
    QWidget *m_nextYear = nullptr;
    TilloraThemeButton *m_apply = nullptr;
};

// Opens the range dialog over `context` after asking the server for the accounting periods (at
// most 4 s). First date default 1 January five years ago, last date default 31 December next
// year; the help text of its header default "Date Range". The answer, or none when cancelled
// or `context` went away meanwhile.
QCoro::Task<std::optional<TilloraDateRangeResult>>
showTilloraDateRangePickerResult(QWidget *context, std::optional<QDate> firstDate = {},
                                 std::optional<TilloraDateRange> initialRange = {},
                                 std::optional<QDate> lastDate = {}, QString helpText = {});

} // namespace mirvanto
