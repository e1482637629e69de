/*
 * Shows the tasks of one chosen day and lets the user change their status. load() fetches the
 * tasks, then the plan names, and stores both in members; render() rebuilds the scrolled body from
 * those members, so a change is made by setting state first and rendering after. A tick is written
 * to TaskStatusOverrides before the server answers, and effectiveStatus() puts that value ahead of
 * the task's own log, so figures, filters and rows agree. Date changes start a new load, while
 * plan, filter and collapse choices only redraw what is already held. Coroutines and callbacks
 * hold a QPointer to the screen, since they can run after it is destroyed.
 */
#include "features/admin/plans/tasks_dashboard_screen.h"

#include "core/network/error_message.h"
#include "core/theme/operations_theme_colors.h"
#include "features/admin/plans/plans_navigation.h"
#include "features/admin/plans/plans_ui.h"
#include "features/admin/plans/task_status_overrides.h"
#include "platform/navigator.h"
#include "shared/ui/tillora_cross_fade.h"
#include "shared/ui/tillora_kit_style.h"
#include "shared/ui/tillora_load_failure_panel.h"
#include "shared/widgets/tillora_module_frame.h"
#include "shared/widgets/tillora_module_header.h"
#include "shared/widgets/tillora_module_page_frame.h"
#include "shared/widgets/tillora_sidebar_item.h"

#include <QBoxLayout>
#include <QKeyEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>

namespace mirvanto {

namespace ui = plans_ui;
using tasks_board::Group;

namespace {

// The first two go to the module frame, while kCompactBelow is compared in compact() with the
// window's width. Between 700 and 999 the body is therefore still laid out in two columns.
constexpr int kWideFrom = 1000;
constexpr int kSidebarWidth = 260;
constexpr int kCompactBelow = 700;

// Takes an exception_ptr, so callers must fetch it with std::current_exception() inside their
// catch block.
QString failureText(std::exception_ptr error)
{
    return tilloraErrorMessage(std::move(error), QStringLiteral("Unknown error"));
}

} // namespace

TasksDashboardScreen::TasksDashboardScreen(PlansLinks links, QWidget *parent)
    : QWidget(parent)
    , m_links(std::move(links))
    , m_selectedDate(QDate::currentDate())
{
    setObjectName(QStringLiteral("tasksDashboardScreen"));
    m_frame = module_page::addFrame(this, QStringLiteral("tasksBoard"), QStringLiteral("Plans"),
                                    kSidebarWidth, kWideFrom);
    m_scroll = new QScrollArea;
    m_scroll->setObjectName(QStringLiteral("tasksBoardScroll"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    applyOperationsModuleTheme(m_scroll);
    applyOperationsModuleTheme(m_scroll->viewport());
    m_frame->setContent(m_scroll);
    connect(m_frame, &TilloraModuleFrame::wideChanged, this, [this] { rebuildHeader(); });
    rebuildSidebar();
    rebuildHeader();
    // m_loading starts true, so this first render shows the loading block before any request is
    // made.
    render();
    // Header and body are built anew on a theme change; the members they are drawn from stay as
    // they are, so no request is needed.
    followTheme(this, [this] {
        rebuildHeader();
        render();
    });
    QPointer<TasksDashboardScreen> self(this);
    // The first load waits for the event loop, so it starts after the constructor has returned.
    QTimer::singleShot(0, this, [self] {
        if (self) self->load();
    });
}

TasksDashboardScreen::~TasksDashboardScreen() = default;

std::optional<QString> TasksDashboardScreen::statusOnDate(const TaskItem &task, const QDate &day)
{
    return task.statusOn(day);
}

std::optional<QString> TasksDashboardScreen::effectiveStatus(const TaskItem &task) const
{
    // The presence of an override decides, not its value. The key is task and day, so a tick made
    // on Monday does not show when Tuesday is selected.
    if (TaskStatusOverrides::contains(task.id, m_selectedDate))
        return TaskStatusOverrides::find(task.id, m_selectedDate);
    return statusOnDate(task, m_selectedDate);
}

QString TasksDashboardScreen::planTitle(const TaskItem &task) const
{
    // value() gives an empty string for an unknown plan, so a missing name and a blank one both
    // end in the id: plan 42 without a name reads "42".
    const QString title = m_planTitles.value(task.plan).trimmed();
    return title.isEmpty() ? QString::number(task.plan) : title;
}

QList<Group> TasksDashboardScreen::groupByPlan(const QList<TaskItem> &tasks) const
{
    QList<Group> groups;
    // Maps a title to its position in `groups`; a position stays valid when push_back moves the
    // elements. Titles A, B, A give A with two tasks, then B with one. Two plans that share a
    // title share a group.
    QHash<QString, qsizetype> index;
    for (const TaskItem &task : tasks) {
        const QString title = planTitle(task);
        const auto it = index.constFind(title);
        if (it == index.constEnd()) {
            index.insert(title, groups.size());
            groups.push_back({title, {task}});
        } else {
            groups[*it].second.push_back(task);
        }
    }
    return groups;
}

// Checks the chosen plan against the day's tasks before it is used. If no task carries that title,
// the result is no plan, so the board shows all tasks instead of none. m_selectedPlan itself is
// kept, and the choice applies again on a day that has the plan.
std::optional<QString> TasksDashboardScreen::effectivePlan() const
{
    if (!m_selectedPlan) return std::nullopt;
    for (const TaskItem &task : m_tasks)
        if (planTitle(task) == *m_selectedPlan) return m_selectedPlan;
    return std::nullopt;
}

QList<Group> TasksDashboardScreen::shownGroups() const
{
    const std::optional<QString> plan = effectivePlan();
    QList<TaskItem> shown;
    for (const TaskItem &task : m_tasks) {
        if (plan && planTitle(task) != *plan) continue;
        const std::optional<QString> status = effectiveStatus(task);
        // A task without a status differs from "DONE" and is left out here, whereas the PENDING
        // filter below lets it through. Any other filter value, such as the initial "ALL", keeps
        // every status.
        if (m_filter == QStringLiteral("COMPLETED") && status != QStringLiteral("DONE")) continue;
        if (m_filter == QStringLiteral("PENDING") && status && *status != QStringLiteral("PENDING"))
            continue;
        shown.push_back(task);
    }
    return groupByPlan(shown);
}

// Counts the whole day, whatever plan or filter is chosen. A status such as MISSED adds to the
// total only: DONE, PENDING, MISSED and no status give total 4, done 1, pending 2 and fraction
// 0.25.
tasks_board::Figures TasksDashboardScreen::figures() const
{
    tasks_board::Figures f;
    f.total = int(m_tasks.size());
    for (const TaskItem &task : m_tasks) {
        const std::optional<QString> status = effectiveStatus(task);
        if (status == QStringLiteral("DONE"))
            ++f.done;
        else if (!status || *status == QStringLiteral("PENDING"))
            ++f.pending;
    }
    f.fraction = f.total > 0 ? double(f.done) / double(f.total) : 0.0;
    return f;
}

QCoro::Task<> TasksDashboardScreen::load()
{
    QPointer<TasksDashboardScreen> self(this);
    // Each load takes a new ticket. After an await, a load whose ticket is no longer current
    // stops, so a slow answer for an earlier day can't replace the list of a later one.
    const int ticket = m_loads.next();
    // Taken before the request goes out and handed to loadApplied() only once the new list is in
    // place.
    const quint64 started = TaskStatusOverrides::loadStarted();
    const QDate day = m_selectedDate;
    m_loading = true;
    m_error.reset();
    render();
    // The outcome stays in locals until the ticket has been checked; the members still hold the
    // former list while the request runs.
    std::optional<QList<TaskItem>> tasks;
    std::optional<QString> failure;
    try {
        QCoro::Task<QList<TaskItem>> listing = m_service.listTodayTasks(day);
        tasks = co_await std::move(listing);
    } catch (...) {
        failure = failureText(std::current_exception());
    }
    // A superseded load leaves m_loading alone, because the newer load still needs it and clears
    // it itself.
    if (!self || !m_loads.isCurrent(ticket)) co_return;
    QHash<qint64, QString> titles;
    bool titlesRead = false;
    // Names are asked for only when the tasks arrived. A failure here doesn't fail the load: the
    // map stays empty and replaces the former one.
    if (tasks) {
        try {
            QCoro::Task<QList<PlanItem>> listing = m_service.listPlans();
            const QList<PlanItem> plans = co_await std::move(listing);
            for (const PlanItem &plan : plans) {
                const QString name = plan.name.trimmed();
                if (!name.isEmpty()) titles.insert(plan.id, name);
            }
            titlesRead = true;
        } catch (...) {
            titlesRead = true; // groups fall back to plan ids
        }
        if (!self || !m_loads.isCurrent(ticket)) co_return;
    }
    if (tasks) {
        m_tasks = std::move(*tasks);
        if (titlesRead) m_planTitles = std::move(titles);
        TaskStatusOverrides::loadApplied(started);
    } else {
        // m_tasks keeps its former list, but render() tests m_error first and shows the failure
        // panel in place of the tasks.
        m_error = failure;
    }
    m_loading = false;
    render();
}

// Both arguments are taken by value: the coroutine outlives the call, and the render below
// replaces the widgets that raised it.
QCoro::Task<> TasksDashboardScreen::tickTask(TaskItem task, QString status)
{
    // One request per task at a time. With DONE under way, choosing MISSED and then PENDING leaves
    // only PENDING queued, as insert() overwrites.
    if (m_busy.contains(task.id)) {
        m_queued.insert(task.id, status);
        co_return;
    }
    QPointer<TasksDashboardScreen> self(this);
    // The day is fixed here, so the answer is recorded against the day that was ticked even if the
    // user has moved to another date.
    const QDate day = m_selectedDate;
    // Must come before the render, which then shows the new status at once. `previous` is what
    // restore() gets if the request fails.
    const auto previous = TaskStatusOverrides::begin(task.id, day, status);
    m_busy.insert(task.id);
    renderFading(kTickFadeMs);
    try {
        QCoro::Task<> ticking = m_service.tickTask(task.id, day, status);
        co_await std::move(ticking);
        // The overrides are reached without the screen, so the outcome is recorded even when the
        // screen is gone; only the steps after the check need it.
        TaskStatusOverrides::accepted(task.id, day);
    } catch (...) {
        const QString reason = failureText(std::current_exception());
        TaskStatusOverrides::restore(task.id, day, previous);
        if (!self) co_return;
        render();
        ui::snack(this, QStringLiteral("Task update failed: ") + reason);
    }
    if (!self) co_return;
    m_busy.remove(task.id);
    renderFading(kTickFadeMs);
    // The task has left m_busy by now; otherwise the follow-up would just queue itself again. It
    // is sent whether the first tick succeeded or failed, but only while the same day is selected;
    // on another day the queued status is dropped.
    if (m_queued.contains(task.id) && m_selectedDate == day) {
        const QString next = m_queued.take(task.id);
        QCoro::Task<> following = tickTask(task, next);
        co_await std::move(following);
    }
    m_queued.remove(task.id);
}

QCoro::Task<> TasksDashboardScreen::shiftDate(int days)
{
    // The date is set before load() is called, because load() copies it as the day to ask for.
    m_selectedDate = m_selectedDate.addDays(days);
    QCoro::Task<> loading = load();
    co_await std::move(loading);
}

QCoro::Task<> TasksDashboardScreen::goToday()
{
    m_selectedDate = QDate::currentDate();
    QCoro::Task<> loading = load();
    co_await std::move(loading);
}

QCoro::Task<> TasksDashboardScreen::pickDate()
{
    QPointer<TasksDashboardScreen> self(this);
    QCoro::Task<std::optional<QDate>> picking =
        ui::pickDate(this, m_selectedDate, QDate(2020, 1, 1), QDate(2100, 1, 1));
    const std::optional<QDate> picked = co_await std::move(picking);
    // Without a picked date, the current day stays and nothing is reloaded.
    if (!self || !picked) co_return;
    m_selectedDate = *picked;
    QCoro::Task<> loading = load();
    co_await std::move(loading);
}

void TasksDashboardScreen::selectPlan(std::optional<QString> title)
{
    m_selectedPlan = std::move(title);
    renderFading(kChoiceFadeMs);
}

void TasksDashboardScreen::setFilter(const QString &filter)
{
    m_filter = filter;
    renderFading(kChoiceFadeMs);
}

void TasksDashboardScreen::togglePlan(const QString &title)
{
    // remove() returns true if the title was in the set, so one line covers both directions. The
    // set is keyed by title and load() doesn't touch it, so a collapsed group stays collapsed
    // across reloads and days.
    if (!m_collapsed.remove(title)) m_collapsed.insert(title);
    render();
}

void TasksDashboardScreen::openPlansSection()
{
    Navigator *nav = Navigator::of(this);
    if (!nav) return;
    QVariantMap args = m_links.arguments();
    // Replaces any "section" already in this copy of the arguments; m_links is unchanged.
    args.insert(QStringLiteral("section"), QStringLiteral("overview"));
    nav->push(m_links.plansRoute, args);
}

void TasksDashboardScreen::rebuildSidebar()
{
    QPointer<TasksDashboardScreen> self(this);
    m_frame->setEntries(plans_navigation::sidebar(
        this, m_links,
        [self] {
            if (self) self->openPlansSection();
        },
        [] {}, plans_navigation::Screen::TasksBoard));
}

void TasksDashboardScreen::rebuildHeader()
{
    TilloraModuleHeader::Fields fields;
    fields.title = QStringLiteral("Tasks Dashboard");
    QPointer<TasksDashboardScreen> self(this);
    fields.onRefresh = [self] {
        if (self) self->load();
    };
    module_page::setHeader(m_frame, QStringLiteral("tasksBoardHeader"), std::move(fields));
}

// Measures the window rather than this widget, whose width also depends on its surroundings; a
// screen that is itself the window uses its own. 699 is compact, 700 is not.
bool TasksDashboardScreen::compact() const
{
    const QWidget *w = window();
    const int width = w && w != this ? w->width() : this->width();
    return width < kCompactBelow;
}

void TasksDashboardScreen::renderFading(int ms)
{
    // The picture has to be taken before render() swaps the body. A fade still running is deleted
    // first, so only one plays at a time.
    const TilloraCrossFade::Picture before = TilloraCrossFade::take(m_scroll->viewport());
    if (m_fade) delete m_fade;
    render();
    m_fade = TilloraCrossFade::play(m_scroll, before, ms, QStringLiteral("tasksBoardFade"));
}

void TasksDashboardScreen::render()
{
    QPointer<TasksDashboardScreen> self(this);
    const bool small = compact();
    // Remembered so that resizeEvent() can tell whether the layout in use still fits.
    m_lastCompact = small;
    auto *body = new QWidget;
    body->setObjectName(QStringLiteral("tasksBoardBody"));
    auto *column = new QVBoxLayout(body);
    const int margin = small ? 12 : 16;
    column->setContentsMargins(margin, margin, margin, margin);
    column->setSpacing(14);
    column->addWidget(tasks_board::dateSelector(
        m_selectedDate,
        [self] {
            if (self) self->shiftDate(-1);
        },
        [self] {
            if (self) self->shiftDate(1);
        },
        [self] {
            if (self) self->goToday();
        },
        [self] {
            if (self) self->pickDate();
        },
        body));
    column->addWidget(tasks_board::metricGrid(small, figures(), body));

    const tasks_board::StatusOf statusOf = [self](const TaskItem &t) -> std::optional<QString> {
        return self ? self->effectiveStatus(t) : std::nullopt;
    };
    // The order matters: loading hides an earlier error, and an error hides tasks held from
    // before. The date selector and figures above appear in all cases. The empty state depends on
    // the unfiltered list, so a filter that matches nothing still gets the workspace, where it can
    // be changed.
    if (m_loading) {
        column->addWidget(tasks_board::loadingBlock(body));
    } else if (m_error) {
        auto *failed =
            new TilloraLoadFailurePanel(QStringLiteral("Failed to load tasks"), 160, body);
        failed->setObjectName(QStringLiteral("boardError"));
        failed->setMessage(*m_error);
        failed->setOnRetry([self] {
            if (self) self->load();
        });
        column->addWidget(failed);
    } else if (m_tasks.isEmpty()) {
        column->addWidget(tasks_board::emptyState(
            [self] {
                if (self) self->openPlansSection();
            },
            body));
    } else {
        // The plans panel gets the groups of all tasks, so the other plans can still be picked
        // while one is selected; the workspace gets only the filtered groups.
        QWidget *panel = tasks_board::plansPanel(
            groupByPlan(m_tasks), small, effectivePlan(), statusOf,
            [self](const QString &title) {
                if (self) self->selectPlan(title);
            },
            [self] {
                if (self) self->selectPlan(std::nullopt);
            },
            body);
        tasks_board::WorkspaceActions actions;
        actions.filter = [self](const QString &f) {
            if (self) self->setFilter(f);
        };
        actions.toggle = [self](const QString &t) {
            if (self) self->togglePlan(t);
        };
        actions.markPending = [self](const TaskItem &t) {
            if (self) self->tickTask(t, QStringLiteral("PENDING"));
        };
        actions.markDone = [self](const TaskItem &t) {
            if (self) self->tickTask(t, QStringLiteral("DONE"));
        };
        actions.markMissed = [self](const TaskItem &t) {
            if (self) self->tickTask(t, QStringLiteral("MISSED"));
        };
        QWidget *workspace = tasks_board::tasksWorkspace(
            shownGroups(), m_selectedDate, m_filter, m_collapsed, statusOf,
            [self](const TaskItem &t) { return self && self->isBusy(t.id); }, actions, body);
        if (small) {
            column->addWidget(panel);
            column->addWidget(workspace);
        } else {
            auto *row = new QHBoxLayout;
            row->setSpacing(14);
            panel->setFixedWidth(320);
            row->addWidget(panel, 0, Qt::AlignTop);
            row->addWidget(workspace, 1, Qt::AlignTop);
            column->addLayout(row);
        }
    }
    column->addStretch(1);
    const int scrolled = m_scroll->verticalScrollBar() ? m_scroll->verticalScrollBar()->value() : 0;
    // setWidget() would delete the former body at once. render() is often called from a click
    // inside that body, so it is taken out first and deleted later, when the click has been
    // handled.
    QWidget *old = m_scroll->takeWidget();
    m_scroll->setWidget(body);
    if (old) old->deleteLater();
    // The new body's scroll range is known only after its layout has run, and setValue() clamps to
    // the range, so the position is restored on the next pass of the event loop.
    QTimer::singleShot(0, m_scroll, [scroll = QPointer<QScrollArea>(m_scroll), scrolled] {
        if (scroll) scroll->verticalScrollBar()->setValue(scrolled);
    });
}

void TasksDashboardScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Rebuilds only when the width crosses the limit: going from 720 to 690 renders, going from
    // 690 to 650 does not.
    if (compact() != m_lastCompact) render();
}

void TasksDashboardScreen::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_F5) {
        load();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace mirvanto
