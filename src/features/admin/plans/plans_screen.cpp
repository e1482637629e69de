/*
 * Shows the plans of one business as counts, cards, a spinner or a failure panel, and rebuilds
 * that whole body whenever its state changes. A load fills the plan list from the service; the
 * sections only filter the held list, so switching between them sends no request. render() reads
 * the state members and the current width, then swaps a new body into the scroll area, so state
 * must be set before it is called. Work that waits on the server or on a dialog runs in
 * coroutines, which hold a QPointer to the screen and check it after the wait before they touch a
 * member again.
 */
#include "features/admin/plans/plans_screen.h"

#include "core/network/error_message.h"
#include "core/theme/operations_theme_colors.h"
#include "core/theme/tillora_theme_palette.h"
#include "features/admin/plans/new_plan_form.h"
#include "features/admin/plans/plan_card.h"
#include "features/admin/plans/plan_report_screen.h"
#include "features/admin/plans/plans_navigation.h"
#include "features/admin/plans/plans_ui.h"
#include "platform/navigator.h"
#include "shared/ui/tillora_button.h"
#include "shared/ui/tillora_kit_style.h"
#include "shared/ui/tillora_load_failure_panel.h"
#include "shared/ui/tillora_metric_tile.h"
#include "shared/widgets/tillora_module_frame.h"
#include "shared/widgets/tillora_module_header.h"
#include "shared/widgets/tillora_module_page_frame.h"
#include "shared/widgets/tillora_sidebar_item.h"

#include <QBoxLayout>
#include <QGridLayout>
#include <QKeyEvent>
#include <QMargins>
#include <QScrollArea>
#include <QTimer>

#include <algorithm>
#include <utility>

namespace mirvanto {

namespace ui = plans_ui;

namespace {

// The frame takes this and the sidebar width, while kCompactBelow is held against the content
// width, with the sidebar already taken off. A wide screen of 1000 leaves 740 for the content,
// which is still not compact.
constexpr int kWideFrom = 1000;
constexpr int kSidebarWidth = 260;
constexpr int kCompactBelow = 700;

PlansScreen::ReportOpener &reportOpener()
{
    // A function's static is built on first use, so an opener can be set before any screen exists.
    // All screens share it.
    static PlansScreen::ReportOpener opener;
    return opener;
}

QFrame *overviewCard(const QString &label, int value, const QColor &color, bool compact,
                     QWidget *parent)
{
    module_kit::MetricTileSpec spec;
    spec.objectName = QStringLiteral("plansOverviewCard");
    spec.label = label;
    spec.value = QString::number(value);
    spec.valueFirst = true;
    spec.withDetail = false;
    spec.linesAtTop = false;
    spec.radius = 14;
    spec.lineSpacing = 2;
    spec.margins = compact ? QMargins(12, 10, 12, 10) : QMargins(18, 16, 18, 16);
    spec.valueLine = {compact ? 20.0 : 28.0, 800, color, false,
                      QStringLiteral("plansOverviewValue")};
    spec.labelLine = {compact ? 12.0 : 13.0, 500, ui::muted};
    QFrame *card = module_kit::metricTile(spec, parent);
    // The cards share one object name; the label property tells them apart.
    card->setProperty("label", label);
    return card;
}

QFrame *emptySection(const QString &title, const QString &message, QWidget *parent)
{
    auto *panel = ui::box(QStringLiteral("plansEmptySection"), 18, {}, {}, parent);
    auto *column = new QVBoxLayout(panel);
    column->setContentsMargins(24, 32, 24, 32);
    column->setSpacing(8);
    column->addWidget(ui::glyph(QStringLiteral("inbox"), ui::muted(), 40, panel), 0,
                      Qt::AlignHCenter);
    auto *t = ui::label(title, 16, 700, {}, panel);
    t->setObjectName(QStringLiteral("plansEmptyTitle"));
    t->setAlignment(Qt::AlignCenter);
    column->addWidget(t);
    auto *m = ui::label(message, 13, 400, ui::muted, panel);
    m->setAlignment(Qt::AlignCenter);
    m->setWordWrap(true);
    column->addWidget(m);
    return panel;
}

// The report as a dialog over the screen until its own route opens it.
QCoro::Task<> openReportDialog(QWidget *parent, qint64 businessId, qint64 planId)
{
    QCoro::Task<> showing = showPlanReportDialog(parent, businessId, planId);
    co_await showing;
}

} // namespace

void PlansScreen::setReportOpener(ReportOpener opener)
{
    // Takes effect from the next openPlan(), on screens already open as well. An empty function
    // brings the dialog back.
    reportOpener() = std::move(opener);
}

PlansScreen::PlansScreen(PlansLinks links, const QString &section, QWidget *parent)
    : QWidget(parent)
    , m_links(std::move(links))
{
    setObjectName(QStringLiteral("plansScreen"));
    // Any other word, the empty one included, leaves the section at its default, Overview.
    if (section == QStringLiteral("running"))
        m_section = Section::Running;
    else if (section == QStringLiteral("completed"))
        m_section = Section::Completed;

    m_frame = module_page::addFrame(this, QStringLiteral("plans"), QStringLiteral("Plans"),
                                    kSidebarWidth, kWideFrom);

    m_page = new QWidget;
    m_page->setObjectName(QStringLiteral("plansPage"));
    applyOperationsModuleTheme(m_page);
    auto *pageLayout = new QVBoxLayout(m_page);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    m_scroll = new QScrollArea(m_page);
    m_scroll->setObjectName(QStringLiteral("plansScroll"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    pageLayout->addWidget(m_scroll);
    QPointer<PlansScreen> self(this);
    // The button is a child of the page but in no layout, so it floats over the scroll area and
    // placeFab() has to size and move it.
    m_fab = new TilloraButton(
        QStringLiteral("New Plan"),
        [self] {
            if (self) self->showPlanForm();
        },
        TilloraButtonVariant::primary, QStringLiteral("add"), m_page);
    m_fab->setObjectName(QStringLiteral("plansNewPlanButton"));
    m_fab->setButtonHeight(48);
    m_frame->setContent(m_page);

    // The header goes first because it also changes the button's label, and with it the size that
    // placeFab() reads at the end of render().
    connect(m_frame, &TilloraModuleFrame::wideChanged, this, [this] {
        rebuildHeader();
        render();
    });
    rebuildSidebar();
    rebuildHeader();
    render();
    followTheme(this, [this] {
        rebuildHeader();
        render();
    });
    // The first load waits for the event loop, so it starts after the constructor has returned.
    // Until then m_loading, true from the start, makes render() show the spinner rather than an
    // empty section.
    QTimer::singleShot(0, this, [self] {
        if (self) self->load();
    });
}

PlansScreen::~PlansScreen() = default;

QList<PlanItem> PlansScreen::runningPlans() const
{
    // A plan that is neither running nor completed is in no section's list and counts only in the
    // overview's Total.
    QList<PlanItem> out;
    for (const PlanItem &p : m_plans)
        if (p.isRunning()) out.push_back(p);
    return out;
}

QList<PlanItem> PlansScreen::completedPlans() const
{
    QList<PlanItem> out;
    for (const PlanItem &p : m_plans)
        if (p.isCompleted()) out.push_back(p);
    return out;
}

void PlansScreen::sortPlans(QList<PlanItem> &plans)
{
    // The sort is stable, so plans of the same state and start date keep the server's order.
    // Running from 1 March, completed from 5 May and running from 3 April come out as running
    // April, running March, completed May.
    std::stable_sort(plans.begin(), plans.end(), [](const PlanItem &a, const PlanItem &b) {
        if (a.isRunning() != b.isRunning()) return a.isRunning();
        return a.startDate > b.startDate;
    });
}

int PlansScreen::marginFor(int contentWidth)
{
    if (contentWidth < kCompactBelow) return 12;
    if (contentWidth < 1100) return 20;
    return 28;
}

int PlansScreen::columnsFor(int contentWidth)
{
    if (contentWidth < kCompactBelow) return 1;
    // The margin depends on the width too, so the second column starts at 940: 940 less twice 20
    // is 900. At 939 the grid has 899 and stays at one column.
    return contentWidth - 2 * marginFor(contentWidth) >= 900 ? 2 : 1;
}

int PlansScreen::contentWidth() const
{
    // The sidebar takes its width only while the frame is wide. The floor of zero covers a screen
    // that is still narrower than the sidebar.
    return m_frame->isWide() ? std::max(0, width() - kSidebarWidth) : width();
}

QCoro::Task<> PlansScreen::load()
{
    QPointer<PlansScreen> self(this);
    // Each load takes a new ticket, which makes the earlier ones stale. When F5 is pressed during
    // a load, the older reply is dropped whichever arrives first, and only the newest load ends
    // the spinner.
    const int ticket = m_loads.next();
    m_loading = true;
    m_error.reset();
    render();
    try {
        QCoro::Task<QList<PlanItem>> listing = m_service.listPlans();
        QList<PlanItem> all = co_await std::move(listing);
        // The pointer is tested first, since m_loads is gone along with the screen.
        if (!self || !m_loads.isCurrent(ticket)) co_return;
        QList<PlanItem> kept;
        // The request names no business, so the plans of others are dropped here. Without this
        // they would show up in the counts and the cards.
        for (PlanItem &p : all)
            if (p.business == m_links.businessId) kept.push_back(std::move(p));
        sortPlans(kept);
        // The list is replaced only after a full read. A failed load leaves the former plans and
        // m_plansRead alone, so the overview keeps its last counts above the failure panel.
        m_plans = std::move(kept);
        m_plansRead = true;
    } catch (const std::exception &e) {
        if (!self || !m_loads.isCurrent(ticket)) co_return;
        m_error = tilloraErrorMessage(e, QStringLiteral("Unable to load plans."));
    }
    m_loading = false;
    render();
}

void PlansScreen::selectSection(Section section)
{
    if (section == m_section) return;
    m_section = section;
    rebuildSidebar();
    rebuildHeader();
    render();
}

QCoro::Task<> PlansScreen::openPlan(const PlanItem &plan)
{
    QPointer<PlansScreen> self(this);
    // The opener is copied, so a call to setReportOpener() while the report is open cannot destroy
    // the function in use.
    const ReportOpener opener = reportOpener() ? reportOpener() : ReportOpener(openReportDialog);
    // The plan comes by reference from the card's callback, and a render during the wait may
    // delete that card. Its id is therefore read here, before the first suspension, and the plan
    // is not used afterwards.
    QCoro::Task<> showing = opener(this, m_links.businessId, plan.id);
    co_await std::move(showing);
    if (!self) co_return;
    // The report may have changed the plan, so the list is read again however the report was
    // closed.
    QCoro::Task<> reloading = load();
    co_await std::move(reloading);
}

QCoro::Task<> PlansScreen::ensureAssignableUsers()
{
    if (m_assignableLoaded) co_return;
    QPointer<PlansScreen> self(this);
    QCoro::Task<PlanAssignableUsersResult> asking =
        m_service.assignableUsersOrNone(m_links.businessId);
    const PlanAssignableUsersResult result = co_await std::move(asking);
    if (!self) co_return;
    // A failed request arrives here as an empty result that is not allowed, and it sets the flag
    // as well, so this screen does not ask again.
    m_assignable = result.users;
    m_canAssign = result.allowed;
    m_assignableLoaded = true;
    render();
}

QCoro::Task<> PlansScreen::showPlanForm()
{
    if (m_planFormOpen) co_return;
    QPointer<PlansScreen> self(this);
    // Set before the first wait, so a second click while the users are still loading returns at
    // the check above and opens no second form.
    m_planFormOpen = true;
    QCoro::Task<bool> opening = runPlanForm();
    const bool created = co_await std::move(opening);
    if (!self) co_return;
    m_planFormOpen = false;
    if (!created) co_return;
    QCoro::Task<> reloading = load();
    co_await std::move(reloading);
}

QCoro::Task<bool> PlansScreen::runPlanForm()
{
    QPointer<PlansScreen> self(this);
    QCoro::Task<> asking = ensureAssignableUsers();
    co_await std::move(asking);
    if (!self) co_return false;
    NewPlanForm::Context context;
    context.businessId = m_links.businessId;
    context.canAssign = m_canAssign;
    context.users = m_assignable;
    // The ids are gathered after the wait for the users, so plans brought by a load that ended
    // meanwhile count as known too.
    for (const PlanItem &plan : std::as_const(m_plans))
        context.knownPlans.insert(plan.id);
    auto *form = new NewPlanForm(context, this);
    QCoro::Task<bool> showing = form->run();
    const bool created = co_await std::move(showing);
    // If the screen went away while the form was open, the answer is false even when a plan was
    // made, as there is no list left to reload.
    co_return self &&created;
}

void PlansScreen::openTasksDashboard()
{
    Navigator *nav = Navigator::of(this);
    if (!nav) return;
    nav->push(m_links.tasksDashboardRoute, m_links.arguments());
}

void PlansScreen::rebuildSidebar()
{
    QPointer<PlansScreen> self(this);
    m_frame->setEntries(plans_navigation::sidebar(
        this, m_links,
        [self] {
            if (self) self->selectSection(Section::Overview);
        },
        [self] {
            // The board opens as a route of its own, so unlike the overview entry this leaves
            // m_section as it is.
            if (self) self->openTasksDashboard();
        },
        m_section == Section::Overview
            ? std::optional<plans_navigation::Screen>(plans_navigation::Screen::Plans)
            : std::nullopt));
}

void PlansScreen::rebuildHeader()
{
    TilloraModuleHeader::Fields fields;
    fields.title = m_section == Section::Running     ? QStringLiteral("Running Plans")
                   : m_section == Section::Completed ? QStringLiteral("Completed Plans")
                                                     : QStringLiteral("Plans Overview");
    QPointer<PlansScreen> self(this);
    fields.onRefresh = [self] {
        if (self) self->load();
    };
    module_page::setHeader(m_frame, QStringLiteral("plansHeader"), std::move(fields));
    // The shorter label keeps the button small where there is no room for the sidebar.
    if (m_fab)
        m_fab->setLabel(m_frame->isWide() ? QStringLiteral("New Plan") : QStringLiteral("New"));
}

void PlansScreen::render()
{
    const int width = contentWidth();
    // Both values are stored because resizeEvent() compares the new width with them to decide
    // whether the body must be rebuilt.
    m_compact = width < kCompactBelow;
    m_columns = columnsFor(width);
    const int margin = marginFor(width);
    QPointer<PlansScreen> self(this);

    auto *body = new QWidget;
    body->setObjectName(QStringLiteral("plansBody"));
    body->setAutoFillBackground(false);
    auto *column = new QVBoxLayout(body);
    // The deep bottom margin lets the last card scroll clear of the floating button, which covers
    // the lowest 72 pixels: 48 of height and 24 of gap.
    column->setContentsMargins(margin, margin, margin, 120);
    column->setSpacing(18);

    // Counts only of a list the server gave: before the first good load they would read as
    // "no plans" beside the failure.
    if (m_section == Section::Overview && m_plansRead) {
        auto *hero = new QWidget(body);
        hero->setObjectName(QStringLiteral("plansHeroHeader"));
        auto *row = new QHBoxLayout(hero);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(m_compact ? 10 : 16);
        const QColor accent = ui::primary();
        row->addWidget(
            overviewCard(QStringLiteral("Total"), int(m_plans.size()), accent, m_compact, hero), 1);
        row->addWidget(overviewCard(QStringLiteral("Running"), int(runningPlans().size()), accent,
                                    m_compact, hero),
                       1);
        row->addWidget(overviewCard(QStringLiteral("Completed"), int(completedPlans().size()),
                                    kSecondary, m_compact, hero),
                       1);
        column->addWidget(hero);
    }

    // Loading comes before the error and the error before the list, so a retry replaces the
    // failure panel with the spinner, and an empty section shows only after a load that worked.
    if (m_loading) {
        column->addSpacing(80);
        column->addWidget(ui::spinner(36, body), 0, Qt::AlignHCenter);
    } else if (m_error) {
        auto *failed =
            new TilloraLoadFailurePanel(QStringLiteral("Something went wrong"), 160, body);
        failed->setObjectName(QStringLiteral("plansErrorCard"));
        failed->setMessage(*m_error);
        failed->retryButton()->setLabel(QStringLiteral("Try Again"));
        failed->setOnRetry([self] {
            if (self) self->load();
        });
        column->addWidget(failed);
    } else {
        // The overview lists the running plans under its counts, so only the completed section
        // needs the other list.
        const QList<PlanItem> shown =
            m_section == Section::Completed ? completedPlans() : runningPlans();
        if (shown.isEmpty()) {
            if (m_section == Section::Completed)
                column->addWidget(emptySection(QStringLiteral("No completed plans"),
                                               QStringLiteral("Completed plans will appear here."),
                                               body));
            else
                column->addWidget(
                    emptySection(QStringLiteral("No running plans"),
                                 m_section == Section::Running
                                     ? QStringLiteral("Create a new plan to see it appear here.")
                                     : QStringLiteral("Running plans will appear here."),
                                 body));
        } else {
            auto *grid = new QWidget(body);
            grid->setObjectName(QStringLiteral("plansGrid"));
            auto *layout = new QGridLayout(grid);
            layout->setContentsMargins(0, 0, 0, 0);
            layout->setHorizontalSpacing(18);
            layout->setVerticalSpacing(18);
            for (int c = 0; c < m_columns; ++c)
                layout->setColumnStretch(c, 1);
            for (qsizetype i = 0; i < shown.size(); ++i) {
                const PlanItem plan = shown.at(i);
                auto *card = new PlanCard(
                    plan, m_compact,
                    [self, plan] {
                        if (self) self->openPlan(plan);
                    },
                    grid);
                // Cards fill the grid row by row: with two columns, index 3 goes to row 1, column
                // 1. Top alignment keeps a short card at its own height beside a taller one.
                layout->addWidget(card, int(i / m_columns), int(i % m_columns), Qt::AlignTop);
            }
            column->addWidget(grid);
        }
    }
    column->addStretch(1);
    // The old body is taken out first because setWidget() would delete it at once. A render can
    // start from a click inside it, such as Try Again, so it has to live until that event is over.
    QWidget *old = m_scroll->takeWidget();
    m_scroll->setWidget(body);
    if (old) old->deleteLater();
    placeFab();
}

void PlansScreen::placeFab()
{
    if (!m_fab || !m_page) return;
    const QSize hint = m_fab->sizeHint();
    m_fab->resize(hint);
    // On a page of 800 by 600, a button of 140 by 48 lands at 636, 528, which leaves 24 on the
    // right and below.
    m_fab->move(m_page->width() - hint.width() - 24, m_page->height() - hint.height() - 24);
    m_fab->raise();
}

void PlansScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const int width = contentWidth();
    // Rebuilding at every pixel of a drag would be wasteful, so the body is made anew only when
    // the compact flag or the column count changes.
    if ((width < kCompactBelow) != m_compact || columnsFor(width) != m_columns) render();
    // The page may not have its new size until the layouts have run, so the button is placed on
    // the next turn of the event loop.
    QTimer::singleShot(0, this, [self = QPointer<PlansScreen>(this)] {
        if (self) self->placeFab();
    });
}

void PlansScreen::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_F5) {
        load();
        return;
    }
    // QWidget ignores keys it has no use for, which passes them on to the parent; F5 stops here.
    QWidget::keyPressEvent(event);
}

} // namespace mirvanto
