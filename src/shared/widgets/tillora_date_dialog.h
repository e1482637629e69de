#pragma once

#include "shared/widgets/tillora_date_dialog_frame.h"

#include <QDate>
#include <QDateTime>
#include <QList>

#include <QCoroTask>

#include <optional>

class QVBoxLayout;

namespace mirvanto {

class TilloraMonthCalendar;
struct TilloraDatePreset;

// The kit's calendar dialog for one date: quick presets and a month calendar. The layout is
// compact (presets wrapped above the calendar) when the window is narrower than 640 px, else a
// 192 px preset rail beside it.
class TilloraDateDialog : public TilloraDateDialogFrame
{
    Q_OBJECT
public:
    static constexpr int kCompactBelow = 640;

    // The bounds must be valid; the initial date is clamped to them.
    TilloraDateDialog(QWidget *context, const QDate &initial, const QDate &first,
                      const QDate &last);

    QDate selectedDate() const { return m_selected; }
    QDate visibleMonth() const { return m_visibleMonth; }
    QDate firstDate() const { return m_first; }
    QDate lastDate() const { return m_last; }

    // Selects a date (clamped) and shows its month.
    void selectDate(const QDate &date);
    // The presets listed now.
    QList<TilloraDatePreset> presets() const;
    TilloraMonthCalendar *calendar() const { return m_calendar; }

private:
    void buildBody() override;
    void refresh() override;

    QDate m_first;
    QDate m_last;
    QDate m_selected;
    QDate m_visibleMonth;
    TilloraMonthCalendar *m_calendar = nullptr;
};

// Opens the date dialog over `context`. First date default 1 January five years ago, last date
// default 31 December five years ahead, initial date default today (clamped). The chosen date,
// or none when cancelled.
QCoro::Task<std::optional<QDate>> showTilloraDatePicker(QWidget *context,
                                                        std::optional<QDate> firstDate = {},
                                                        std::optional<QDate> initialDate = {},
                                                        std::optional<QDate> lastDate = {});

// The same dialog for screens that keep a timestamp: opens on the value's day (default now) and
// returns that day at local midnight, or none when cancelled or `context` is gone.
QCoro::Task<std::optional<QDateTime>>
showTilloraDateTimePicker(QWidget *context, std::optional<QDateTime> value = {},
                          std::optional<QDate> firstDate = {});

} // namespace mirvanto
