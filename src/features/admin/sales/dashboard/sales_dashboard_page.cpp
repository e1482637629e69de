/*
 * Shows a period's sales figures and today's task progress on a scrolling page that follows window
 * width, theme and currency display. Two coroutine loads, one for the figures and one for the
 * tasks, write their results into members, and render() rebuilds the page body from those members.
 * Each load has its own ticket counter, so a late reply from a superseded load is dropped.
 * Changing the range starts only the figures load, while a refresh starts both. Callbacks and
 * coroutines that may outlive the page hold a QPointer and test it before they touch a member.
 */
#include "features/admin/sales/dashboard/sales_dashboard_page.h"
#include "features/admin/plans/plans_service.h"
#include "features/admin/sales/dashboard/sales_dashboard_parts.h"

#include "core/business/business_id_detector.h"
#include "core/network/api_client.h"
#include "core/network/error_message.h"
#include "core/network/image_cache.h"
#include "core/network/list_reply.h"
#include "core/theme/operations_theme_colors.h"
#include "core/utils/lenient.h"
#include "core/utils/number_format.h"
#include "features/admin/sales/sales_access.h"
#include "features/admin/sales/sales_module.h"
#include "platform/charts_api.h"
#include "platform/dialogs.h"
#include "platform/loadable_module.h"
#include "platform/navigator.h"
#include "shared/data/tillora_currency_display_data.h"
#include "shared/ui/tillora_dialog_shell.h"
#include "shared/ui/tillora_fit_label.h"
#include "shared/ui/tillora_flow_layout.h"
#include "shared/ui/tillora_icon_button.h"
#include "shared/ui/tillora_icons.h"
#include "shared/ui/tillora_kit_style.h"
#include "shared/ui/tillora_load_failure_panel.h"
#include "shared/ui/tillora_loading_panel.h"
#include "shared/ui/tillora_toasts.h"
#include "shared/widgets/tillora_currency_display_scope.h"
#include "shared/widgets/tillora_date_range_dialog.h"

#include <QBoxLayout>
#include <QDebug>
#include <QGridLayout>
#include <QLabel>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QStyle>
#include <QTimer>

#include <cmath>

namespace mirvanto {

using namespace sales_dashboard;
using namespace sales_dashboard_parts;

SalesDashboardPage::SalesDashboardPage(std::optional<qint64> businessId, QWidget *parent)
    : QWidget(parent)
    , m_businessId(businessId)
    , m_range(DashboardRange::currentMonth())
{
    setObjectName(QStringLiteral("salesDashboardPage"));
    setAutoFillBackground(true);
    // Captured by value in the theme handler below, so it is still usable after the constructor
    // returns. The scroll area and the body are transparent, which lets this palette colour show
    // behind the content.
    const auto paintBackground = [this] {
        QPalette pal = palette();
        pal.setColor(QPalette::Window, OperationsThemeColors::operationsBackground());
        setPalette(pal);
    };
    paintBackground();
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("salesDashboardScroll"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    layout->addWidget(m_scroll);
    auto *f5 = new QShortcut(QKeySequence(Qt::Key_F5), this);
    f5->setObjectName(QStringLiteral("salesDashboardRefreshKey"));
    // F5 reacts only while the focus is in this page or one of its children, so it does not fire
    // for other parts of the window.
    f5->setContext(Qt::WidgetWithChildrenShortcut);
    connect(f5, &QShortcut::activated, this, [this] { refresh(); });
    TilloraCurrencyDisplayScope::watch(this, [this] { render(); });
    followTheme(this, [this, paintBackground] {
        paintBackground();
        render();
    });
    // The workspace drops the header of the route it leaves once the new route is reported,
    // which may come after this page installed its own: while it is the page shown, it puts
    // its header back.
    connect(SalesChrome::instance(), &SalesChrome::mobileHeaderChanged, this, [this] {
        // A header that is already set ends the handler, so a change signalled by this page's own
        // install goes no further.
        if (SalesChrome::instance()->mobileHeader() || !isCurrentPage()) return;
        QPointer<SalesDashboardPage> self(this);
        QTimer::singleShot(0, this, [self] {
            // The state is tested again because another page may have become current or installed
            // its header before the event loop reached this call.
            if (self && self->isCurrentPage() && !SalesChrome::instance()->mobileHeader())
                self->installMobileHeader();
        });
    });
    QPointer<SalesDashboardPage> self(this);
    // The first load waits for the event loop, so the code creating the page finishes first. The
    // page may be deleted before then, hence the guard.
    QTimer::singleShot(0, this, [self] {
        if (!self) return;
        self->installMobileHeader();
        self->refreshAll();
    });
    // Gives the scroll area a body at once, before the deferred load starts.
    render();
}

SalesDashboardPage::~SalesDashboardPage()
{
    // Must come before the header is cleared: a header change signalled by the next line would
    // otherwise run the handler on a page being destroyed.
    disconnect(SalesChrome::instance(), nullptr, this, nullptr);
    SalesModule::setMobileHeader(std::nullopt);
}

// True when the navigator's current page is this widget or contains it. Without a navigator or a
// current page the answer is false, so no header is put back.
bool SalesDashboardPage::isCurrentPage() const
{
    const Navigator *nav = Navigator::of(this);
    const QWidget *top = nav ? nav->currentPage() : nullptr;
    return top && (top == this || top->isAncestorOf(this));
}

SalesDashboardPage::Layout SalesDashboardPage::layoutFor(int width, bool loading, bool hasData)
{
    // A reload keeps the figures already shown; only the first load shows the spinner.
    if (!hasData) return loading ? Layout::Loading : Layout::Empty;
    // Both limits belong to the wider layout: a width equal to kDesktopFrom is Desktop, and one
    // equal to kNarrowBelow is Compact.
    if (width >= kDesktopFrom) return Layout::Desktop;
    return width < kNarrowBelow ? Layout::Narrow : Layout::Compact;
}

void SalesDashboardPage::installMobileHeader()
{
    SalesMobileHeaderData header;
    header.title = QStringLiteral("Sales Dashboard");
    QPointer<SalesDashboardPage> self(this);
    // The actions are factories that run when the header is built, possibly after this page is
    // gone, so they hold a guarded pointer instead of this.
    header.actions.push_back([self](QWidget *parent) -> QWidget * {
        auto *button = new TilloraIconButton(
            QStringLiteral("filter_list"), QStringLiteral("Filters"),
            [self] {
                if (self) self->pickCustomRange();
            },
            parent);
        button->setObjectName(QStringLiteral("salesDashboardMobileFilter"));
        return button;
    });
    header.actions.push_back([self](QWidget *parent) -> QWidget * {
        // The factory has to return a widget, so a vanished page yields a blank one.
        if (!self) return new QWidget(parent);
        QWidget *button =
            self->refreshButton(QStringLiteral("salesDashboardMobileRefresh"), 40, parent);
        self->m_mobileRefresh = button;
        return button;
    });
    SalesModule::setMobileHeader(header);
}

void SalesDashboardPage::refresh()
{
    // Ignores a request while a load is running. Range changes skip this test and call
    // fetchDashboard() directly, because they must replace the running load.
    if (isRefreshing()) return;
    refreshAll();
}

QWidget *SalesDashboardPage::refreshButton(const QString &name, int box, QWidget *parent)
{
    QPointer<SalesDashboardPage> self(this);
    auto *button = new TilloraIconButton(
        QStringLiteral("refresh"), QStringLiteral("Refresh (F5)"),
        [self] {
            if (self) self->refresh();
        },
        parent);
    button->setObjectName(name);
    button->setBoxSize(box);
    // This is the state at creation only; render() keeps the mobile header's button up to date
    // afterwards.
    button->setEnabled(!isRefreshing());
    return button;
}

QCoro::Task<> SalesDashboardPage::refreshAll()
{
    // QCoro tasks start when called, so both loads are under way before the first co_await and run
    // side by side. No member is used after the waits, so the page may disappear meanwhile.
    auto dashboard = fetchDashboard();
    auto tasks = fetchTodayTasks();
    co_await dashboard;
    co_await tasks;
}

QCoro::Task<> SalesDashboardPage::fetchDashboard()
{
    QPointer<SalesDashboardPage> self(this);
    // Overlapping loads (a range change during a refresh): the latest one is shown.
    const int ticket = m_loads.next();
    m_loading = true;
    render();
    // Taken before the coroutine suspends, so the request keeps the range that was set when this
    // load began.
    const QUrlQuery query = m_range.query();
    try {
        const HttpClient client = ApiClient::scoped(QStringLiteral("sales/"));
        const HttpResponse reply = co_await client.get(QStringLiteral("dashboard/"), query);
        // A superseded load leaves without clearing m_loading, since that flag now belongs to the
        // newer load. If the range changes while a first request is pending, its reply is dropped
        // here and the page stays in its loading state until the second one ends.
        if (!self || !m_loads.isCurrent(ticket)) co_return;
        // A reply that is no record, or one holding none of the figures, is a failed load,
        // never a period of zeros.
        m_data = list_reply::figuresOf(reply.json(), QStringLiteral("sales dashboard"),
                                       {"sales_summary", "service_summary",
                                        "session_closing_summary", "product_vs_service",
                                        "monthly_comparison", "sales_trends", "service_trends",
                                        "money_breakdown", "top_customers", "top_products"});
        m_error.reset();
        // A failure notice of an earlier load is no longer true.
        withdrawTilloraMessage({QStringLiteral("Failed to load sales dashboard.")});
    } catch (const std::exception &e) {
        qDebug().noquote() << "Sales dashboard error:" << e.what();
        if (!self || !m_loads.isCurrent(ticket)) co_return;
        // m_data is left alone, so figures loaded earlier stay on screen and the toast reports the
        // failure. The stored message is drawn by render() only when there are no figures at all.
        m_error = tilloraErrorMessage(e, QStringLiteral("Failed to load sales dashboard."));
        showTilloraError(this, QStringLiteral("Failed to load sales dashboard."));
    }
    m_loading = false;
    render();
}

QCoro::Task<> SalesDashboardPage::fetchTodayTasks()
{
    QPointer<SalesDashboardPage> self(this);
    // Counted apart from m_loads, so a new date range does not invalidate a running tasks load.
    const int ticket = m_taskLoads.next();
    m_tasksLoading = true;
    m_tasksError.reset();
    render();
    try {
        const PlansService plans;
        auto asking = plans.listTodayTasks();
        const QList<TaskItem> tasks = co_await asking;
        if (!self || !m_taskLoads.isCurrent(ticket)) co_return;
        int done = 0;
        for (const TaskItem &task : tasks) {
            // Case and surrounding spaces are ignored, and a missing status counts as not done.
            // Four tasks with " done ", "Completed", "PENDING" and no status give 2 done of 4.
            const QString status = task.todayStatus().value_or(QString()).trimmed().toUpper();
            if (status == QStringLiteral("DONE") || status == QStringLiteral("COMPLETED")) ++done;
        }
        m_tasksTotal = int(tasks.size());
        m_tasksDone = done;
        m_tasksError.reset();
    } catch (...) {
        // Unlike the figures, the counts are reset to zero on failure, and the message is only
        // stored, with no toast.
        if (!self || !m_taskLoads.isCurrent(ticket)) co_return;
        m_tasksError = QStringLiteral("Failed to load today tasks progress.");
        m_tasksTotal = 0;
        m_tasksDone = 0;
    }
    m_tasksLoading = false;
    render();
}

QCoro::Task<> SalesDashboardPage::pickCustomRange()
{
    QPointer<SalesDashboardPage> self(this);
    const QDate today = QDate::currentDate();
    // With month on its first day this gives the whole month: 1 February 2024 plus one month is 1
    // March, less one day is 29 February.
    TilloraDateRange initial{m_range.month, m_range.month.addMonths(1).addDays(-1)};
    if (m_range.customStart && m_range.customEnd)
        initial = TilloraDateRange{*m_range.customStart, *m_range.customEnd};
    auto picking = showTilloraDateRangePickerResult(this, QDate(2020, 1, 1), initial,
                                                    QDate(today.year() + 3, 12, 31));
    const auto result = co_await picking;
    // No result means nothing was chosen and the range stays as it is; a cleared result returns to
    // the current month.
    if (!self || !result) co_return;
    if (result->cleared) {
        resetToMonth();
        co_return;
    }
    if (result->range) setCustomRange(result->range->start, result->range->end);
}

void SalesDashboardPage::setCustomRange(const QDate &start, const QDate &end)
{
    m_range.type = DashboardRangeType::custom;
    m_range.customStart = start;
    m_range.customEnd = end;
    // Starts at once even during another load; the new ticket makes the older reply stale.
    fetchDashboard();
}

void SalesDashboardPage::resetToMonth()
{
    m_range = DashboardRange::currentMonth();
    fetchDashboard();
}

QCoro::Task<> SalesDashboardPage::openTasksDashboard()
{
    const std::optional<qint64> id = BusinessIdDetector::detect(m_businessId);
    if (!id) {
        showTilloraWarning(this,
                           QStringLiteral("Business ID was not found. Tasks Dashboard cannot be "
                                          "opened."));
        co_return;
    }
    // An employee's workspace opens the employee tasks board: the admin one would send them home.
    bool employee = false;
    // Climbs to the nearest enclosing SalesModule. If there is none, or it has no access object,
    // the admin route is used.
    for (QWidget *w = parentWidget(); w; w = w->parentWidget())
        if (auto *module = qobject_cast<SalesModule *>(w)) {
            employee = module->access() && module->access()->isEmployee();
            break;
        }
    Navigator *root = Navigator::rootOf(this);
    if (!root) co_return;
    auto pushing = root->push(employee ? QStringLiteral("/employee/plans/tasks-dashboard")
                                       : QStringLiteral("/admin/plans/tasks-dashboard"),
                              QVariantMap{{QStringLiteral("businessId"), *id}});
    co_await pushing;
}

void SalesDashboardPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Redraws only when the width crosses into another layout; within one layout the resizable
    // scroll area stretches the existing body.
    if (layoutFor(width(), m_loading, m_data.has_value()) != m_layout) render();
}

void SalesDashboardPage::render()
{
    const Layout previous = m_layout;
    m_layout = layoutFor(width(), m_loading, m_data.has_value());
    // A redraw of the same layout (a refresh, F5, today's tasks arriving) stays where the user
    // had scrolled to; only another layout starts at the top.
    const int keepY =
        m_scroll->widget() && previous == m_layout ? m_scroll->verticalScrollBar()->value() : 0;
    // Built without a parent; setWidget() below makes the scroll area its owner.
    auto *body = new QWidget;
    body->setObjectName(QStringLiteral("salesDashboardBody"));
    body->setStyleSheet(QStringLiteral("QWidget#salesDashboardBody { background: transparent; }"));
    auto *layout = new QVBoxLayout(body);
    switch (m_layout) {
    case Layout::Loading:
        layout->addWidget(new TilloraLoadingPanel(QString(), 160, body), 1);
        break;
    case Layout::Empty: {
        if (m_error) {
            auto *failure = new TilloraLoadFailurePanel(
                QStringLiteral("Could not load the sales dashboard"), 160, body);
            failure->setObjectName(QStringLiteral("salesDashboardLoadFailure"));
            failure->setMessage(*m_error);
            QPointer<SalesDashboardPage> self(this);
            // Retry asks for the figures again even while today's tasks still load.
            failure->setOnRetry([self] {
                if (self && !self->m_loading) self->fetchDashboard();
            });
            layout->addWidget(failure);
            layout->addStretch();
            break;
        }
        layout->addSpacing(120);
        auto *none = muted(QStringLiteral("No data available"), 14, 400, body);
        none->setObjectName(QStringLiteral("salesDashboardEmpty"));
        none->setAlignment(Qt::AlignCenter);
        layout->addWidget(none);
        layout->addStretch();
        break;
    }
    case Layout::Desktop: {
        layout->setContentsMargins(24, 22, 24, 24);
        // Dereferencing m_data is valid here and in the compact case, because layoutFor() returns
        // these layouts only when data is present.
        const DashboardFigures f = DashboardFigures::fromReply(*m_data);
        layout->addWidget(buildDesktop(f));
        layout->addStretch();
        break;
    }
    case Layout::Narrow:
    case Layout::Compact: {
        const bool narrow = m_layout == Layout::Narrow;
        if (narrow)
            layout->setContentsMargins(8, 4, 8, 16);
        else
            layout->setContentsMargins(16, 16, 16, 16);
        const DashboardFigures f = DashboardFigures::fromReply(*m_data);
        layout->addWidget(buildCompact(f, narrow));
        layout->addStretch();
        break;
    }
    }
    // Taken out first because setWidget() would delete the old body immediately. This call may
    // come from a button inside that body, such as Retry, which reaches render() through
    // fetchDashboard(), so deletion waits for the event loop.
    if (QWidget *old = m_scroll->takeWidget()) old->deleteLater();
    m_scroll->setWidget(body);
    if (keepY > 0) {
        QScrollBar *bar = m_scroll->verticalScrollBar();
        // The bar clamps to its current range: with 900 wanted and a maximum of 600 so far, it
        // reads 600, and the mismatch triggers the second attempt below.
        bar->setValue(keepY);
        // The new body may reach its full height a layout pass later (charts, wrapped texts).
        if (bar->value() != keepY) {
            QPointer<QScrollArea> scroll(m_scroll);
            QTimer::singleShot(0, m_scroll, [scroll, keepY] {
                if (scroll) scroll->verticalScrollBar()->setValue(keepY);
            });
        }
    }
    // This button sits in the header, outside the rebuilt body, so its state has to be updated
    // separately.
    if (m_mobileRefresh) m_mobileRefresh->setEnabled(!isRefreshing());
}

} // namespace mirvanto
