#pragma once

#include "features/admin/plans/plan_report_stats.h"

#include <QWidget>

#include <functional>

namespace mirvanto {

namespace plan_report {

using TaskAction = std::function<void(const TaskItem &)>;

// How a day dot looks: filled (done) or hollow, and its ring (tinted when due, else neutral).
struct DotLook
{
    bool filled = false;
    bool tintedRing = false;
    double diameter = 0;
};
DotLook dotLook(bool scheduled, const std::optional<QString> &status, double cellSize);

// The width of one day column of the overview table, and the table's width, for an available
// width (unbounded counts as 956) and a number of plan days.
double overviewDayWidth(double available, int days);
double overviewTableWidth(double available, int days);

// "Weekly  |  HIGH  |  Mon, Wed, Fri": type, priority (or "Medium"), days or "n / week", due.
QString taskDetailLine(const TaskItem &task);

// The day dots of one task over the plan's days, painted by one view: a row of cells
// `cellWidth` wide (the table), or 9 px cells wrapped over lines (the narrow cards).
class DayDotsView : public QWidget
{
public:
    enum class Form { Row, Wrapped };
    DayDotsView(const PlanReportStats &stats, const TaskItem &task, const QColor &color, Form form,
                double cellWidth, QWidget *parent = nullptr);
    int dayCount() const { return int(m_scheduled.size()); }
    DotLook lookOfDay(int index) const;
    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return m_form == Form::Wrapped; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QList<bool> m_scheduled;
    QList<std::optional<QString>> m_statuses;
    QColor m_color;
    Form m_form;
    double m_cell;
};

QWidget *tasksOverviewReport(const PlanReportStats &stats, bool canManage,
                             std::function<void()> add, TaskAction edit, QWidget *parent = nullptr);
QWidget *tasksListReport(const PlanReportStats &stats, bool canManage, std::function<void()> add,
                         TaskAction edit, TaskAction remove, QWidget *parent = nullptr);

} // namespace plan_report

} // namespace mirvanto
