/*
 * Shows one plan with its tasks and lets the user change both. load() fetches them into m_plan and
 * m_tasks, and render() builds header and body afresh from the members, so a change of state means
 * setting the members and then calling render(). The forms and the delete put their results into
 * those same members without a new load. The waiting work runs in coroutines, which check a
 * QPointer before they touch the members again, since the screen may be gone by then.
 */
#include "features/admin/plans/plan_report_screen.h"

#include "core/network/error_message.h"
#include "core/theme/operations_theme_colors.h"
#include "features/admin/plans/plan_edit_form.h"
#include "features/admin/plans/plan_report_calendar.h"
#include "features/admin/plans/plan_report_overview.h"
#include "features/admin/plans/plan_report_stats.h"
#include "features/admin/plans/plans_ui.h"
#include "features/admin/plans/task_form.h"
#include "platform/dialogs.h"
#include "platform/navigator.h"
#include "shared/ui/tillora_dialog_shell.h"
#include "shared/ui/tillora_kit_style.h"
#include "shared/ui/tillora_load_failure_panel.h"

#include <QBoxLayout>
#include <QKeyEvent>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QTimer>

#include <algorithm>
#include <utility>

namespace mirvanto {

namespace ui = plans_ui;
using plan_report::Tab;

PlanReportScreen::PlanReportScreen(qint64 businessId, qint64 planId, QWidget *parent)
    : QWidget(parent)
    , m_businessId(businessId)
    , m_planId(planId)
    , m_today(QDate::currentDate())
{
    setObjectName(QStringLiteral("planReportScreen"));
    setAutoFillBackground(true);
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("planReportScroll"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_layout->addWidget(m_scroll, 1);
    // The background is the theme's now, and again after each change of it.
    const auto paintBackground = [this] {
        QPalette pal = palette();
        pal.setColor(QPalette::Window, OperationsThemeColors::operationsSurface());
        setPalette(pal);
        ui::themedSheet(m_scroll, [=] {
            return QStringLiteral("QScrollArea { background: %1; }")
                .arg(OperationsThemeColors::operationsBackground().name());
        });
    };
    paintBackground();
    render();
    followTheme(this, [this, paintBackground] {
        paintBackground();
        render();
    });
    QPointer<PlanReportScreen> self(this);
    // The first load starts from the event loop, after the constructor has returned, so the
    // creator can still connect signals or call setToday() before a request goes out.
    QTimer::singleShot(0, this, [self] {
        if (self) self->load();
    });
}

void PlanReportScreen::setToday(const QDate &today)
{
    m_today = today;
    render();
}

// The viewport is the room the body really gets, without a vertical scroll bar that takes up
// space. Until it has a width, the screen's own width stands in.
int PlanReportScreen::bodyWidth() const
{
    const int w = m_scroll->viewport()->width();
    return w > 0 ? w : width();
}

// Replaces m_plan and m_tasks together or leaves both as they were. A failure goes to m_error,
// which render() shows even if an earlier plan is still held. Each call takes a new ticket, so
// after two quick presses of F5 the first call finds itself outdated and returns without touching
// the members.
QCoro::Task<> PlanReportScreen::load()
{
    QPointer<PlanReportScreen> self(this);
    const int ticket = m_loads.next();
    m_loading = true;
    m_error.reset();
    render();
    // Both requests run together; both are waited for, and the first failure counts.
    QCoro::Task<PlanItem> planRequest = m_service.getPlan(m_planId);
    // A QCoro task starts when it is called, not when it is awaited, so this request is already
    // under way while the plan is awaited below.
    QCoro::Task<QList<TaskItem>> tasksRequest = m_service.listTasks(m_planId);
    std::optional<PlanItem> plan;
    std::optional<QList<TaskItem>> tasks;
    std::exception_ptr failure;
    try {
        plan = co_await std::move(planRequest);
    } catch (...) {
        failure = std::current_exception();
    }
    // Has its own try block so that it is awaited even after the plan has failed.
    try {
        tasks = co_await std::move(tasksRequest);
    } catch (...) {
        if (!failure) failure = std::current_exception();
    }
    // A newer load owns the screen: this answer is older than what it will show.
    if (!self || !m_loads.isCurrent(ticket)) co_return;
    if (failure) {
        m_error = failureOwnText(failure);
    } else {
        m_plan = std::move(plan);
        m_tasks = std::move(*tasks);
    }
    // An outdated load must not get here: it would take away the spinner while the newer one may
    // still be running.
    m_loading = false;
    render();
}

void PlanReportScreen::selectTab(Tab tab)
{
    m_tab = tab;
    render();
}

void PlanReportScreen::showMessage(const QString &text)
{
    ui::snack(this, text);
}

// Overwrites the task with the same id, or appends it. The stable sort keeps tasks of equal
// sortOrder in their present order, so with orders 1, 2, 2 a new task of order 2 lands last.
void PlanReportScreen::upsertTask(const TaskItem &task)
{
    QList<TaskItem> copy = m_tasks;
    bool replaced = false;
    for (TaskItem &t : copy) {
        if (t.id == task.id) {
            t = task;
            replaced = true;
            break;
        }
    }
    if (!replaced) copy.push_back(task);
    std::stable_sort(copy.begin(), copy.end(), [](const TaskItem &a, const TaskItem &b) {
        return a.sortOrder < b.sortOrder;
    });
    m_tasks = std::move(copy);
    render();
}

void PlanReportScreen::removeTaskFromList(const TaskItem &task)
{
    QList<TaskItem> kept;
    for (const TaskItem &t : m_tasks)
        if (t.id != task.id) kept.push_back(t);
    m_tasks = std::move(kept);
    render();
}

// Without a task the form adds one, which needs canManageTasks; editing also needs the task's own
// canEdit. The task is taken by value because the coroutine goes on after the widget that passed
// it may have been replaced.
QCoro::Task<> PlanReportScreen::showTaskForm(std::optional<TaskItem> task)
{
    if (!m_plan) co_return;
    if (!m_plan->canManageTasks || (task && !task->canEdit)) {
        showMessage(QStringLiteral("This task can only be edited by admin."));
        co_return;
    }
    QPointer<PlanReportScreen> self(this);
    auto *form = new TaskForm(*m_plan, int(m_tasks.size()), std::move(task), this);
    QSet<qint64> known;
    for (const TaskItem &t : std::as_const(m_tasks))
        known.insert(t.id);
    form->setKnownTasks(std::move(known));
    QCoro::Task<std::optional<TaskItem>> showing = form->run();
    const std::optional<TaskItem> saved = co_await std::move(showing);
    if (!self || !saved) co_return;
    upsertTask(*saved);
}

// The task stays in the list until the request has succeeded, so a failure needs a message but no
// undoing.
QCoro::Task<> PlanReportScreen::deleteTask(TaskItem task)
{
    if (!task.canDelete) {
        showMessage(QStringLiteral("This task can only be deleted by admin."));
        co_return;
    }
    // One question and one request per task at a time.
    if (m_deleting.contains(task.id)) co_return;
    QPointer<PlanReportScreen> self(this);
    // Marked before the question appears, so a second click on the same task opens no second
    // dialog. Each way out below that still has a screen must remove the id again, or this screen
    // would ignore later deletes of the task.
    m_deleting.insert(task.id);
    QCoro::Task<bool> asking = ui::confirmDanger(
        this, QStringLiteral("Delete Task?"),
        QStringLiteral("Do you want to delete \"%1\"?").arg(task.title), QStringLiteral("Delete"));
    const bool yes = co_await std::move(asking);
    if (!self) co_return;
    if (!yes) {
        m_deleting.remove(task.id);
        co_return;
    }
    try {
        QCoro::Task<> deleting = m_service.deleteTask(task.id);
        co_await std::move(deleting);
        if (!self) co_return;
        m_deleting.remove(task.id);
        removeTaskFromList(task);
    } catch (...) {
        if (!self) co_return;
        m_deleting.remove(task.id);
        showMessage(QStringLiteral("Delete failed: ") + failureOwnText(std::current_exception()));
    }
}

// Asks once per screen. The flag is set only after the answer is stored, so a request that throws
// leaves the next call free to ask again.
QCoro::Task<> PlanReportScreen::ensureAssignableUsers()
{
    if (m_usersLoaded) co_return;
    QPointer<PlanReportScreen> self(this);
    QCoro::Task<PlanAssignableUsersResult> asking = m_service.assignableUsersOrNone(m_businessId);
    const PlanAssignableUsersResult result = co_await std::move(asking);
    if (!self) co_return;
    m_assignable = result.users;
    m_canAssign = result.allowed;
    m_usersLoaded = true;
}

QCoro::Task<> PlanReportScreen::showPlanForm()
{
    if (!m_plan) co_return;
    if (!m_plan->canEdit) {
        showMessage(QStringLiteral("This shared plan can only be edited by admin."));
        co_return;
    }
    QPointer<PlanReportScreen> self(this);
    // The form has to wait for the user list, but only where users may be assigned. Otherwise it
    // gets what the members hold: no users and no right to assign, unless an earlier call loaded
    // them.
    if (m_plan->canAssignUsers) {
        QCoro::Task<> asking = ensureAssignableUsers();
        co_await std::move(asking);
        if (!self || !m_plan) co_return;
    }
    PlanEditForm::Context context;
    context.businessId = m_businessId;
    context.canAssign = m_canAssign;
    context.users = m_assignable;
    auto *form = new PlanEditForm(*m_plan, context, this);
    QCoro::Task<std::optional<PlanItem>> showing = form->run();
    const std::optional<PlanItem> saved = co_await std::move(showing);
    if (!self || !saved) co_return;
    m_plan = *saved;
    render();
}

void PlanReportScreen::render()
{
    QPointer<PlanReportScreen> self(this);
    const bool compactWindow = width() < 700;
    // The header.
    if (m_header) {
        m_layout->removeWidget(m_header);
        m_header->hide();
        m_header->deleteLater();
    }
    // Together with m_narrow and m_wide this records the layout now on screen, for resizeEvent()
    // to compare. The header goes by the screen's width, the body by the viewport's.
    m_compactHeader = compactWindow;
    m_header = plan_report::popupHeader(
        m_plan ? m_plan->name : QStringLiteral("Plan Report"), compactWindow,
        [self] {
            if (self) Q_EMIT self->closeRequested();
        },
        this);
    m_layout->insertWidget(0, m_header);

    const int width = bodyWidth();
    m_narrow = width < 780;
    m_wide = width >= 1100;
    auto *body = new QWidget;
    body->setObjectName(QStringLiteral("planReportBody"));
    auto *column = new QVBoxLayout(body);
    const int side = m_wide ? 18 : m_narrow ? 10 : 14;
    column->setContentsMargins(side, 12, side, 16);
    column->setSpacing(0);
    // The order counts: loading hides a plan already held, and so does an error.
    if (m_loading) {
        column->addStretch(1);
        column->addWidget(ui::spinner(36, body), 0, Qt::AlignCenter);
        column->addStretch(1);
    } else if (m_error || !m_plan) {
        auto *failed =
            new TilloraLoadFailurePanel(QStringLiteral("Failed to load plan report"), 160, body);
        failed->setObjectName(QStringLiteral("reportError"));
        failed->setMessage(m_error.value_or(QStringLiteral("Plan not found")));
        failed->setOnRetry([self] {
            if (self) self->load();
        });
        column->addWidget(failed, 1);
    } else {
        // One snapshot serves the whole page. It is a local that ends with this branch, so a
        // widget that paints or reacts later needs its own copy of the figures.
        const PlanReportStats stats(*m_plan, m_tasks, m_today);
        const bool canManage = m_plan->canManageTasks;
        std::function<void()> edit;
        if (m_plan->canEdit)
            edit = [self] {
                if (self) self->showPlanForm();
            };
        if (m_narrow) {
            column->addWidget(plan_report::mobileToolbar(*m_plan, edit, body));
            column->addSpacing(8);
        }
        column->addWidget(plan_report::metricsGrid(stats, m_narrow, body));
        column->addSpacing(10);
        column->addWidget(plan_report::tabsBar(
            m_tab,
            [self](Tab tab) {
                if (self) self->selectTab(tab);
            },
            body));
        column->addSpacing(10);
        auto add = [self] {
            if (self) self->showTaskForm();
        };
        auto editTask = [self](const TaskItem &t) {
            if (self) self->showTaskForm(t);
        };
        auto *main = new QWidget(body);
        main->setObjectName(QStringLiteral("planReportMain"));
        main->setAttribute(Qt::WA_TranslucentBackground);
        auto *mainColumn = new QVBoxLayout(main);
        mainColumn->setContentsMargins(0, 0, 0, 0);
        mainColumn->setSpacing(10);
        switch (m_tab) {
        case Tab::Overview:
            mainColumn->addWidget(
                plan_report::tasksOverviewReport(stats, canManage, add, editTask, main));
            mainColumn->addWidget(plan_report::progressOverTimeCard(stats, main));
            break;
        case Tab::Tasks:
            mainColumn->addWidget(plan_report::tasksListReport(
                stats, canManage, add, editTask,
                [self](const TaskItem &t) {
                    if (self) self->deleteTask(t);
                },
                main));
            break;
        case Tab::Calendar:
            mainColumn->addWidget(plan_report::calendarReport(stats, main));
            break;
        case Tab::Reports:
            mainColumn->addWidget(plan_report::reportsSummary(stats, main));
            break;
        }
        mainColumn->addStretch(1);
        if (m_narrow) {
            column->addWidget(main);
        } else {
            // The panel has a fixed width and the main column takes the rest: a body of 1100
            // leaves 1100 - 36 - 12 - 330 = 722, one of 1000 leaves 1000 - 28 - 12 - 300 = 660.
            auto *row = new QHBoxLayout;
            row->setSpacing(12);
            row->addWidget(main, 1, Qt::AlignTop);
            QWidget *panel = plan_report::sidePanel(stats, edit, body);
            panel->setFixedWidth(m_wide ? 330 : 300);
            row->addWidget(panel, 0, Qt::AlignTop);
            column->addLayout(row);
        }
        column->addStretch(1);
    }
    const int scrolled = m_scroll->verticalScrollBar()->value();
    // takeWidget() must come before setWidget(), which would delete the old body at once. render()
    // may have been called by a click in that body, on a tab or the retry button, so the old body
    // has to live until control is back in the event loop.
    QWidget *old = m_scroll->takeWidget();
    m_scroll->setWidget(body);
    if (old) {
        old->hide();
        old->deleteLater();
    }
    // The scroll bar gets its new range only once the new body is laid out, so the position is
    // restored in the next turn of the event loop. setValue() holds it to that range: a shorter
    // page ends up at its bottom.
    QTimer::singleShot(0, m_scroll, [scroll = QPointer<QScrollArea>(m_scroll), scrolled] {
        if (scroll) scroll->verticalScrollBar()->setValue(scrolled);
    });
}

// Rebuilds only when a breakpoint is crossed: going from 800 to 1000 leaves the widgets to their
// layouts, while 790 to 770 turns the body narrow.
void PlanReportScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const int width = bodyWidth();
    if ((width < 780) != m_narrow || (width >= 1100) != m_wide ||
        (this->width() < 700) != m_compactHeader)
        render();
}

// F5 may come during a load, as the tickets settle which answer counts. Other keys go to the base
// class, so a surrounding dialog can still get them.
void PlanReportScreen::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_F5) {
        load();
        return;
    }
    QWidget::keyPressEvent(event);
}

QCoro::Task<> showPlanReportDialog(QWidget *parent, qint64 businessId, qint64 planId)
{
    auto *dialog = new TilloraDialogShell(parent);
    dialog->setObjectName(QStringLiteral("planReportDialog"));
    dialog->setFillWidth(true);
    dialog->setCardRadius(14);
    // The width stops at 1440 and the margins shrink in a compact window: 600 x 800 allows a card
    // of 592 x 792, and 1600 x 900 allows 1440 x 880.
    dialog->setMaximumCardSize([](const QSize &window) {
        const bool compact = window.width() < 700;
        const int margin = compact ? 4 : 10;
        return QSize(std::min(1440, window.width() - 2 * margin),
                     window.height() - (compact ? 8 : 20));
    });
    auto *layout = new QVBoxLayout(dialog->card());
    layout->setContentsMargins(0, 0, 0, 0);
    auto *report = new PlanReportScreen(businessId, planId, dialog->card());
    report->setMinimumHeight(200);
    layout->addWidget(report);
    QObject::connect(report, &PlanReportScreen::closeRequested, dialog, &QDialog::reject);
    QCoro::Task<int> showing = awaitDialog(dialog);
    co_await std::move(showing);
}

} // namespace mirvanto
