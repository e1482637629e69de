#pragma once

#include "features/admin/plans/models/plan_item.h"
#include "features/admin/plans/models/task_item.h"

#include <QColor>
#include <QDate>
#include <QList>
#include <QString>

#include <optional>

namespace mirvanto {

// One entry of a plan's recent activity.
struct PlanActivityItem
{
    QString title;
    QString subtitle;
    QString dateText;
    QColor color;
};

// Every figure of a plan's report, computed from the plan and its tasks with their tick logs.
// Days are calendar days (a clock change never counts a day twice or drops one). Nothing is
// cached: each member is a plain pass over the tasks, their logs and the plan's days.
class PlanReportStats
{
public:
    PlanReportStats(PlanItem plan, QList<TaskItem> tasks, QDate today = QDate::currentDate());

    const PlanItem &plan() const { return m_plan; }
    const QList<TaskItem> &tasks() const { return m_tasks; }
    QDate today() const { return m_today; }
    QDate startDay() const { return m_plan.startDate.date(); }
    QDate endDay() const { return m_plan.endDate.date(); }

    int durationDays() const;
    int daysElapsed() const;
    int daysRemaining() const;
    QList<int> displayDayNumbers() const;
    // The calendar day of day number n (1 is the start day).
    QDate dayDate(int n) const;

    QDate taskStart(const TaskItem &task) const;
    QDate taskEnd(const TaskItem &task) const;
    bool isScheduled(const TaskItem &task, const QDate &day) const;
    int expectedMultiplier(const TaskItem &task) const;
    int expectedTicks(const TaskItem &task) const;
    int expectedLogs() const;
    int doneTicks(const TaskItem &task) const;
    int doneLogs() const;
    // Percentages, held to 0..100.
    double taskProgress(const TaskItem &task) const;
    double progress() const;
    double progressUntilDay(int n) const;
    QList<double> progressSeries() const;
    // The day numbers progressSeries samples.
    QList<int> seriesDays() const;

    int totalTasks() const { return int(m_tasks.size()); }
    int completedTasks() const;
    int onceTasks() const;
    int weeklyTasks() const;
    int dailyTasks() const;

    std::optional<QString> statusOnDate(const TaskItem &task, const QDate &day) const;
    int currentStreak() const;
    QList<PlanActivityItem> recentActivity() const;

    static QString typeLabel(const QString &type);
    static QColor typeColor(const QString &type, std::optional<QColor> dailyColor = std::nullopt);
    // "MON" ... "SUN" of a day.
    static QString dayCode(const QDate &day);

private:
    int countOfType(const char *type) const;

    PlanItem m_plan;
    QList<TaskItem> m_tasks;
    QDate m_today;
};

} // namespace mirvanto
