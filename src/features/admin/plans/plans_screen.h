#pragma once

#include "core/utils/load_serial.h"
#include "features/admin/plans/models/plan_item.h"
#include "features/admin/plans/models/plan_user_item.h"
#include "features/admin/plans/plans_links.h"
#include "features/admin/plans/plans_service.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QScrollArea;
class QVBoxLayout;

namespace mirvanto {

class TilloraButton;
class TilloraModuleFrame;

// The plans of one business in three sections (an overview with counts and the running plans,
// the running plans, the completed plans). Opens a plan's report over itself, creates plans,
// and leads to the tasks board and home.
class PlansScreen : public QWidget
{
    Q_OBJECT
public:
    enum class Section { Overview, Running, Completed };

    PlansScreen(PlansLinks links, const QString &section, QWidget *parent = nullptr);
    ~PlansScreen() override;

    Section section() const { return m_section; }
    const QList<PlanItem> &plans() const { return m_plans; }
    QList<PlanItem> runningPlans() const;
    QList<PlanItem> completedPlans() const;
    bool isLoading() const { return m_loading; }
    // The grid's columns and compact flag as laid out now.
    int columns() const { return m_columns; }
    bool isCompact() const { return m_compact; }

    // The running plans first, then the later start date first.
    static void sortPlans(QList<PlanItem> &plans);
    // Two columns when not compact and the grid (content less both margins) is 900 or wider.
    static int columnsFor(int contentWidth);
    static int marginFor(int contentWidth);

    QCoro::Task<> load();
    void selectSection(Section section);
    QCoro::Task<> openPlan(const PlanItem &plan);
    QCoro::Task<> showPlanForm();

    // Who may be assigned: asked once per screen (a failure counts as not allowed).
    QCoro::Task<> ensureAssignableUsers();
    // Loads the assignable users once, then shows the form; true when it made a plan.
    QCoro::Task<bool> runPlanForm();
    bool assignableLoaded() const { return m_assignableLoaded; }
    bool canAssignUsers() const { return m_canAssign; }
    const QList<PlanUserItem> &assignableUsers() const { return m_assignable; }

    // How a plan's report opens; the default shows it as a dialog over the screen. Completes
    // when the report has closed.
    using ReportOpener =
        std::function<QCoro::Task<>(QWidget *parent, qint64 businessId, qint64 planId)>;
    static void setReportOpener(ReportOpener opener);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void rebuildSidebar();
    void rebuildHeader();
    void render();
    void placeFab();
    void openTasksDashboard();
    int contentWidth() const;

    PlansLinks m_links;
    PlansService m_service;
    Section m_section = Section::Overview;
    bool m_loading = true;
    std::optional<QString> m_error;
    QList<PlanItem> m_plans;
    QList<PlanUserItem> m_assignable;
    bool m_assignableLoaded = false;
    bool m_planFormOpen = false; // "New Plan" opens one form at a time
    bool m_plansRead = false;    // a load has given the list the counts are taken from
    bool m_canAssign = false;
    LoadSerial m_loads;
    int m_columns = 1;
    bool m_compact = false;

    TilloraModuleFrame *m_frame = nullptr;
    QWidget *m_page = nullptr;
    QScrollArea *m_scroll = nullptr;
    TilloraButton *m_fab = nullptr;
};

} // namespace mirvanto
