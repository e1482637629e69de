#pragma once

#include "features/admin/plans/plan_report_stats.h"

#include <QWidget>

#include <QCoroTask>

#include <functional>

namespace mirvanto {

namespace plan_report {

QColor calendarStatusColor(const std::optional<QString> &status, const QColor &fallback);
QString calendarStatusLabel(const std::optional<QString> &status);
// The tasks scheduled on a day, in the report's order.
QList<TaskItem> tasksOfDay(const PlanReportStats &stats, const QDate &day);

// Every day of the plan as a small card, painted by one view: the scheduled tasks with their
// status, the done and missed counts, today marked. Below 640 px one card per row (84 px
// high), from 640 four, from 820 seven (118 px high). A click on a day opens its sheet.
class CalendarGridView : public QWidget
{
public:
    CalendarGridView(const PlanReportStats &stats, QWidget *parent = nullptr);

    static int columnsFor(int width);
    int columns() const { return columnsFor(width()); }
    bool isCompact() const { return width() < 640; }
    int dayCount() const { return int(m_days.size()); }
    QDate dayAt(int index) const { return m_days.value(index).date; }
    // The card of a day on the current width.
    QRectF cardRect(int index) const;
    // The titles shown on a day's card, and the "+n more" count (0 for none).
    QStringList shownTitles(int index) const;
    int moreCount(int index) const;
    int doneCount(int index) const;
    int missedCount(int index) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override { return QSize(600, heightForWidth(600)); }

    // What a click on a day does (the app shows the day sheet; a test may answer instead).
    void setOnDay(std::function<void(const QDate &)> onDay) { m_onDay = std::move(onDay); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    struct Day
    {
        QDate date;
        QList<TaskItem> tasks;
        QList<std::optional<QString>> statuses;
    };
    int shownCount(int index) const;

    QList<Day> m_days;
    QDate m_today;
    std::function<void(const QDate &)> m_onDay;
};

QWidget *calendarReport(const PlanReportStats &stats, QWidget *parent = nullptr);

// The sheet of one day: every scheduled task with its status; a modal dialog at the bottom.
QCoro::Task<> showDaySheet(QWidget *context, PlanReportStats stats, QDate day);

} // namespace plan_report

} // namespace mirvanto
