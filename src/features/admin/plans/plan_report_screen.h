#pragma once

#include "core/utils/load_serial.h"
#include "features/admin/plans/models/plan_item.h"
#include "features/admin/plans/models/plan_user_item.h"
#include "features/admin/plans/models/task_item.h"
#include "features/admin/plans/plan_report_views.h"
#include "features/admin/plans/plans_service.h"

#include <QDate>
#include <QSet>
#include <QWidget>

#include <QCoroTask>

#include <optional>

class QScrollArea;
class QVBoxLayout;

namespace mirvanto {

// One plan with all its tasks: figures, the overview, task list, calendar and reports tabs,
// and a side panel on wide bodies. Tasks are added, edited and deleted here, and the plan is
// edited. Opened by its route and as a dialog over the plans screen.
class PlanReportScreen : public QWidget
{
    Q_OBJECT
public:
    PlanReportScreen(qint64 businessId, qint64 planId, QWidget *parent = nullptr);

    qint64 businessId() const { return m_businessId; }
    qint64 planId() const { return m_planId; }
    bool isLoading() const { return m_loading; }
    std::optional<QString> error() const { return m_error; }
    const std::optional<PlanItem> &plan() const { return m_plan; }
    const QList<TaskItem> &tasks() const { return m_tasks; }
    plan_report::Tab tab() const { return m_tab; }
    // The body's layout: narrow below 780, wide from 1100.
    bool isNarrow() const { return m_narrow; }
    bool isWide() const { return m_wide; }
    // "Today" for the figures (tests fix it).
    void setToday(const QDate &today);
    // As large as the dialog that holds it allows.
    QSize sizeHint() const override { return QSize(1440, 2000); }

    QCoro::Task<> load();
    void selectTab(plan_report::Tab tab);
    QCoro::Task<> showTaskForm(std::optional<TaskItem> task = std::nullopt);
    QCoro::Task<> deleteTask(TaskItem task);
    QCoro::Task<> showPlanForm();
    void upsertTask(const TaskItem &task);
    void removeTaskFromList(const TaskItem &task);

Q_SIGNALS:
    // The report asks to be closed (its header's close button).
    void closeRequested();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void render();
    void showMessage(const QString &text);
    QCoro::Task<> ensureAssignableUsers();
    int bodyWidth() const;

    qint64 m_businessId;
    qint64 m_planId;
    PlansService m_service;
    bool m_loading = true;
    std::optional<QString> m_error;
    LoadSerial m_loads;
    QSet<qint64> m_deleting; // tasks whose delete is being asked or sent
    std::optional<PlanItem> m_plan;
    QList<TaskItem> m_tasks;
    QList<PlanUserItem> m_assignable;
    bool m_usersLoaded = false;
    bool m_canAssign = false;
    plan_report::Tab m_tab = plan_report::Tab::Overview;
    QDate m_today;
    bool m_narrow = false;
    bool m_wide = false;
    bool m_compactHeader = false;

    QVBoxLayout *m_layout = nullptr;
    QWidget *m_header = nullptr;
    QScrollArea *m_scroll = nullptr;
};

// Shows the report of a plan as a dialog over `parent`; completes once it has closed.
QCoro::Task<> showPlanReportDialog(QWidget *parent, qint64 businessId, qint64 planId);

} // namespace mirvanto
