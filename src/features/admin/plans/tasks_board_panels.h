#pragma once

#include "features/admin/plans/models/task_item.h"

#include <QDate>
#include <QList>
#include <QPair>
#include <QSet>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace mirvanto {

// The views of the tasks board. None holds data or sends a request: each shows what the board
// hands over and calls back its actions.
namespace tasks_board {

using Group = QPair<QString, QList<TaskItem>>;
using StatusOf = std::function<std::optional<QString>(const TaskItem &)>;
using TaskAction = std::function<void(const TaskItem &)>;

// Label and colour of a status: no status reads as pending.
QString statusLabel(const std::optional<QString> &status);
QColor statusColor(const std::optional<QString> &status);
// The colour of the plan group at `position` (accent, green, violet, orange, again).
QColor planColor(int position);
// The share of `tasks` done, 0 for none.
double doneFraction(const QList<TaskItem> &tasks, const StatusOf &statusOf);

struct Figures
{
    int total = 0;
    int pending = 0;
    int done = 0;
    double fraction = 0.0;
};

QWidget *dateSelector(const QDate &date, std::function<void()> previous, std::function<void()> next,
                      std::function<void()> today, std::function<void()> pick, QWidget *parent);
QWidget *metricGrid(bool compact, const Figures &figures, QWidget *parent);
QWidget *plansPanel(const QList<Group> &groups, bool compact,
                    const std::optional<QString> &selected, const StatusOf &statusOf,
                    std::function<void(const QString &)> select, std::function<void()> all,
                    QWidget *parent);

struct WorkspaceActions
{
    std::function<void(const QString &)> filter;
    std::function<void(const QString &)> toggle;
    TaskAction markPending;
    TaskAction markDone;
    TaskAction markMissed;
};
QWidget *tasksWorkspace(const QList<Group> &groups, const QDate &date, const QString &filter,
                        const QSet<QString> &collapsed, const StatusOf &statusOf,
                        const std::function<bool(const TaskItem &)> &busy,
                        const WorkspaceActions &actions, QWidget *parent);

QWidget *loadingBlock(QWidget *parent);
QWidget *emptyState(std::function<void()> openSettings, QWidget *parent);

} // namespace tasks_board

} // namespace mirvanto
