/*
 * Compares the ticks a plan asks for with those logged as done. isScheduled() decides whether a
 * day counts for a task, expectedTicks() turns those days into ticks for the people involved, and
 * doneTicks() counts the done logs. Progress is done over expected, and the stored percentage
 * steps in for a task or plan that expects nothing. The object works on its own copies and a fixed
 * today, which its methods leave unchanged, so they can be called in any order.
 */
#include "features/admin/plans/plan_report_stats.h"

#include "features/admin/plans/plans_palette.h"

#include <QHash>
#include <QLocale>
#include <QSet>

#include <algorithm>
#include <cmath>

namespace mirvanto {

namespace {

const char *const kDayCodes[] = {"MON", "TUE", "WED", "THU", "FRI", "SAT", "SUN"};

bool isType(const TaskItem &task, const char *type)
{
    return task.taskType.toUpper() == QLatin1String(type);
}

// NaN needs the test, as std::clamp would hand it back unchanged.
double clampPercent(double v)
{
    if (!std::isfinite(v)) return 0.0;
    return std::clamp(v, 0.0, 100.0);
}

} // namespace

PlanReportStats::PlanReportStats(PlanItem plan, QList<TaskItem> tasks, QDate today)
    : m_plan(std::move(plan))
    , m_tasks(std::move(tasks))
    , m_today(today)
{}

// Both ends count, so 1 to 10 March is 10 days. An end before the start still gives 1, so there is
// at least a day 1.
int PlanReportStats::durationDays() const
{
    const qint64 d = startDay().daysTo(endDay());
    return d > 0 ? int(d + 1) : 1;
}

int PlanReportStats::daysElapsed() const
{
    if (m_today < startDay()) return 0;
    if (m_today > endDay()) return durationDays();
    return int(startDay().daysTo(m_today) + 1);
}

int PlanReportStats::daysRemaining() const
{
    return std::max(0, durationDays() - daysElapsed());
}

QList<int> PlanReportStats::displayDayNumbers() const
{
    QList<int> days;
    const int n = durationDays();
    days.reserve(n);
    for (int i = 1; i <= n; ++i)
        days.push_back(i);
    return days;
}

QDate PlanReportStats::dayDate(int n) const
{
    return startDay().addDays(n - 1);
}

QDate PlanReportStats::taskStart(const TaskItem &task) const
{
    return task.startDate.isValid() ? task.startDate.date() : startDay();
}

QDate PlanReportStats::taskEnd(const TaskItem &task) const
{
    return task.endDate.isValid() ? task.endDate.date() : endDay();
}

// Needs a valid date: dayOfWeek() runs from 1 for Monday to 7 for Sunday but is 0 for an invalid
// date, which falls outside the table.
QString PlanReportStats::dayCode(const QDate &day)
{
    return QLatin1String(kDayCodes[day.dayOfWeek() - 1]);
}

// The range is tested first, so a due date outside it does not count. A one-time task is scheduled
// on its due day alone, and on no day without one. For other types an empty daysOfWeek means every
// day of the range.
bool PlanReportStats::isScheduled(const TaskItem &task, const QDate &day) const
{
    if (day < taskStart(task) || day > taskEnd(task)) return false;
    if (isType(task, "ONE_TIME")) return task.dueDate.isValid() && task.dueDate.date() == day;
    if (task.daysOfWeek.isEmpty()) return true;
    return task.daysOfWeek.contains(dayCode(day));
}

// How many people have to tick: one for a task with an assignee, else one per assigned user if the
// plan is shared and allows assigning, and at least one.
int PlanReportStats::expectedMultiplier(const TaskItem &task) const
{
    if (task.assignedTo) return 1;
    if (m_plan.isShared() && m_plan.canAssignUsers)
        return std::max(1, int(m_plan.assignedUsers.size()));
    return 1;
}

// Monday and Wednesday over two full weeks make 4 scheduled days, and with 3 assigned users 12
// ticks. A one-time task uses its target, or 1, in place of counted days.
int PlanReportStats::expectedTicks(const TaskItem &task) const
{
    const QDate start = taskStart(task);
    const QDate end = taskEnd(task);
    if (end < start) return 0;
    if (isType(task, "ONE_TIME"))
        return int(task.targetTotalTicks.value_or(1)) * expectedMultiplier(task);
    int days = 0;
    for (QDate d = start; d <= end; d = d.addDays(1))
        days += isScheduled(task, d) ? 1 : 0;
    return days * expectedMultiplier(task);
}

int PlanReportStats::expectedLogs() const
{
    int total = 0;
    for (const TaskItem &t : m_tasks)
        total += expectedTicks(t);
    return total;
}

int PlanReportStats::doneTicks(const TaskItem &task) const
{
    return int(std::count_if(task.logs.begin(), task.logs.end(),
                             [](const TaskLogItem &log) { return log.isDone(); }));
}

int PlanReportStats::doneLogs() const
{
    int total = 0;
    for (const TaskItem &t : m_tasks)
        total += doneTicks(t);
    return total;
}

double PlanReportStats::taskProgress(const TaskItem &task) const
{
    const int expected = expectedTicks(task);
    if (expected > 0) return clampPercent(100.0 * doneTicks(task) / expected);
    return clampPercent(task.progressPercent);
}

// Ticks are added up before dividing, so larger tasks weigh more: 1 of 1 and 0 of 9 give 10
// percent, not 50.
double PlanReportStats::progress() const
{
    const int expected = expectedLogs();
    if (expected > 0) return clampPercent(100.0 * doneLogs() / expected);
    return clampPercent(m_plan.progressPercent);
}

// Expected days stop at the cut-off or the task's end, whichever is earlier, and done logs stop at
// the cut-off. With nothing expected yet the result is 0, without the stored percentage that
// progress() falls back on.
double PlanReportStats::progressUntilDay(int n) const
{
    const QDate cutOff = dayDate(n);
    qint64 expected = 0;
    qint64 done = 0;
    for (const TaskItem &task : m_tasks) {
        const QDate last = std::min(cutOff, taskEnd(task));
        const int multiplier = expectedMultiplier(task);
        for (QDate d = taskStart(task); d <= last; d = d.addDays(1))
            if (isScheduled(task, d)) expected += multiplier;
        for (const TaskLogItem &log : task.logs)
            if (log.isDone() && log.date.date() <= cutOff) ++done;
    }
    if (expected < 1) return 0.0;
    return clampPercent(100.0 * double(done) / double(expected));
}

// Up to 55 days, each is sampled. Beyond that the step is a fiftieth of the duration, rounded up:
// 120 days give step 3 and the days 1, 4 and so on to 118, and then 120 is added so that the
// series ends on the last day.
QList<int> PlanReportStats::seriesDays() const
{
    const int duration = durationDays();
    const int step = duration > 55 ? (duration + 49) / 50 : 1;
    QList<int> days;
    int last = 0;
    for (int n = 1; n <= duration; n += step) {
        days.push_back(n);
        last = n;
    }
    if (last != duration) days.push_back(duration);
    return days;
}

QList<double> PlanReportStats::progressSeries() const
{
    QList<double> series;
    for (const int n : seriesDays())
        series.push_back(progressUntilDay(n));
    return series;
}

int PlanReportStats::completedTasks() const
{
    return int(std::count_if(m_tasks.begin(), m_tasks.end(),
                             [this](const TaskItem &t) { return taskProgress(t) >= 100.0; }));
}

int PlanReportStats::countOfType(const char *type) const
{
    return int(std::count_if(m_tasks.begin(), m_tasks.end(),
                             [type](const TaskItem &t) { return isType(t, type); }));
}

int PlanReportStats::onceTasks() const
{
    return countOfType("ONE_TIME");
}

int PlanReportStats::weeklyTasks() const
{
    return countOfType("WEEKLY");
}

int PlanReportStats::dailyTasks() const
{
    return countOfType("DAILY");
}

std::optional<QString> PlanReportStats::statusOnDate(const TaskItem &task, const QDate &day) const
{
    return task.statusOn(day);
}

// Walks back from today over days on which at least one task has a done log. Without one today the
// streak is 0, even if yesterday had one.
int PlanReportStats::currentStreak() const
{
    QSet<QDate> days;
    for (const TaskItem &t : m_tasks)
        for (const TaskLogItem &log : t.logs)
            if (log.isDone()) days.insert(log.date.date());
    int streak = 0;
    for (QDate d = m_today; days.contains(d); d = d.addDays(-1))
        ++streak;
    return streak;
}

QList<PlanActivityItem> PlanReportStats::recentActivity() const
{
    QHash<qint64, const TaskItem *> byId;
    for (const TaskItem &t : m_tasks)
        byId.insert(t.id, &t);
    QList<const TaskLogItem *> logs;
    for (const TaskItem &t : m_tasks)
        for (const TaskLogItem &log : t.logs)
            logs.push_back(&log);
    // Logs without a creation time are ordered by the day they are for. The stable sort keeps
    // equal times in task order.
    auto when = [](const TaskLogItem *log) {
        return log->createdAt.isValid() ? log->createdAt : log->date;
    };
    std::stable_sort(logs.begin(), logs.end(), [&when](const TaskLogItem *a, const TaskLogItem *b) {
        return when(a) > when(b);
    });
    QList<PlanActivityItem> out;
    const QLocale c = QLocale::c();
    for (qsizetype i = 0; i < logs.size() && i < 5; ++i) {
        const TaskLogItem *log = logs.at(i);
        const TaskItem *task = byId.value(log->task, nullptr);
        const QString type = task ? task->taskType : QString();
        out.push_back(PlanActivityItem{task ? task->title : QStringLiteral("Task"),
                                       typeLabel(type) + QStringLiteral(" completed"),
                                       c.toString(log->date.date(), QStringLiteral("dd MMM")),
                                       typeColor(type)});
    }
    return out;
}

QString PlanReportStats::typeLabel(const QString &type)
{
    const QString upper = type.toUpper();
    if (upper == QStringLiteral("DAILY")) return QStringLiteral("Daily");
    if (upper == QStringLiteral("WEEKLY")) return QStringLiteral("Weekly");
    if (upper == QStringLiteral("ONE_TIME")) return QStringLiteral("Once");
    return QStringLiteral("Task");
}

// A type that is not known takes the daily colour, although typeLabel() does not call it daily.
QColor PlanReportStats::typeColor(const QString &type, std::optional<QColor> dailyColor)
{
    const QString upper = type.toUpper();
    if (upper == QStringLiteral("WEEKLY")) return plans_palette::weekly();
    if (upper == QStringLiteral("ONE_TIME")) return plans_palette::once();
    return dailyColor.value_or(plans_palette::daily());
}

} // namespace mirvanto
