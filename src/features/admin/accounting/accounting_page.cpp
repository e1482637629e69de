/*
 * Runs the accounting workspace: a sidebar switches a stacked widget between the periods view and
 * the chart of accounts. The page holds the state, and render() pushes a complete snapshot of it
 * to the periods view, whose actions call back into the page's coroutines. Each coroutine keeps a
 * QPointer to the page and checks it after waiting, since the page may be destroyed meanwhile.
 * m_busyPeriodId and m_creating together keep period actions from overlapping. Actions that
 * changed a period end in load(), which drops answers overtaken by a newer load.
 */
#include "features/admin/accounting/accounting_page.h"

#include "core/network/api_client.h"
#include "core/network/error_message.h"
#include "core/theme/operations_theme_colors.h"
#include "features/admin/accounting/accounting_period_dialogs.h"
#include "features/admin/accounting/accounting_periods_view.h"
#include "features/admin/accounting/accounting_report_dialog.h"
#include "features/admin/accounting/accounting_ui.h"
#include "features/admin/accounting/chart_of_accounts_page.h"
#include "features/admin/accounting/pre_close_dialog.h"
#include "platform/dialogs.h"
#include "platform/navigator.h"
#include "platform/user_facing_error.h"
#include "routes/app_routes.h"
#include "shared/data/tillora_currencies.h"
#include "shared/ui/tillora_confirm_dialog.h"
#include "shared/ui/tillora_cross_fade.h"
#include "shared/ui/tillora_kit_style.h"
#include "shared/ui/tillora_snack_bar.h"
#include "shared/widgets/tillora_date_range_dialog.h"
#include "shared/widgets/tillora_module_frame.h"
#include "shared/widgets/tillora_module_header.h"
#include "shared/widgets/tillora_module_page_frame.h"
#include "shared/widgets/tillora_sidebar_item.h"

#include <QBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QStackedWidget>
#include <QTimer>

namespace mirvanto {

namespace ui = accounting_ui;

namespace {

QString failureText(std::exception_ptr error, const QString &fallback)
{
    return failureOwnText(std::move(error), fallback);
}

// A call's failure as text, none when it succeeded: what a period dialog shows in place.
template <typename T>
QCoro::Task<std::optional<QString>> failureOf(QCoro::Task<T> call, QString fallback)
{
    // Everything thrown by the call is caught, so a dialog awaiting this gets either a text or
    // nothing. The call's own result is dropped; an empty optional means the server accepted it.
    try {
        co_await std::move(call);
    } catch (...) {
        co_return failureText(std::current_exception(), fallback);
    }
    co_return std::nullopt;
}

} // namespace

AccountingPage::AccountingPage(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("accountingPage"));
    // The range must be set before the first render() below, which filters by it and builds its
    // label. It starts as January 1 to December 31 of the current year.
    const int year = QDate::currentDate().year();
    m_rangeStart = QDate(year, 1, 1);
    m_rangeEnd = QDate(year, 12, 31);

    m_frame = module_page::addFrame(this, QStringLiteral("accounting"),
                                    QStringLiteral("Accounting"), kSidebarWidth, kWideFrom);

    m_stack = new QStackedWidget;
    m_stack->setObjectName(QStringLiteral("accountingSections"));
    AccountingPeriodsViewActions actions;
    // The view's callbacks hold a guarded pointer, so one that fires after the page is gone does
    // nothing. The tasks they start are not awaited: a QCoro task begins running at once and
    // carries on after its handle is dropped.
    QPointer<AccountingPage> self(this);
    actions.reload = [self] {
        if (self) self->load();
    };
    actions.newPeriod = [self] {
        if (self) self->openNewPeriod();
    };
    actions.pickRange = [self] {
        if (self) self->pickPeriodRange();
    };
    actions.thisYear = [self] {
        if (self) self->showThisYear();
    };
    actions.review = [self](const AccountingPeriod &p) {
        if (self) self->reviewAndClose(p);
    };
    actions.lock = [self](const AccountingPeriod &p) {
        if (self) self->lock(p);
    };
    actions.reopen = [self](const AccountingPeriod &p) {
        if (self) self->reopen(p);
    };
    actions.report = [self](const AccountingPeriod &p) {
        if (self) self->showReport(p);
    };
    m_periodsView = new AccountingPeriodsView(std::move(actions));
    m_stack->addWidget(m_periodsView);
    m_frame->setContent(m_stack);
    connect(m_frame, &TilloraModuleFrame::wideChanged, this, [this] { rebuildHeader(); });
    // These calls need m_frame and m_periodsView, so they come after both have been created.
    rebuildSidebar();
    rebuildHeader();
    render();
    followTheme(this, [this] {
        rebuildHeader();
        render();
    });
    // Waits for the event loop so that construction is finished before loading starts. Until then
    // the page already shows as loading, because m_loading starts out true.
    QTimer::singleShot(0, this, [self] {
        if (self) self->load();
    });
}

AccountingPage::~AccountingPage() = default;

void AccountingPage::keyPressEvent(QKeyEvent *event)
{
    // F5 reloads under the same conditions as the header's refresh button; otherwise the key goes
    // on to the base class.
    if (event->key() == Qt::Key_F5 && m_section == 0 && !m_loading) {
        load();
        return;
    }
    QWidget::keyPressEvent(event);
}

void AccountingPage::navigate(int section)
{
    // Closed before the comparison below, so that choosing the section already shown still
    // dismisses the drawer.
    if (m_frame->isDrawerOpen()) m_frame->closeDrawer();
    if (section == m_section) return;
    // The old section's picture fades out over the new one.
    const TilloraCrossFade::Picture before = TilloraCrossFade::take(m_stack);
    // A fade still running is removed first, so quick switching never stacks two ghosts. The
    // picture was taken before showSection() because the old content is gone from the stack
    // afterwards.
    if (m_sectionFade) delete m_sectionFade;
    m_section = section;
    showSection();
    rebuildSidebar();
    rebuildHeader();
    m_sectionFade = TilloraCrossFade::play(m_stack->parentWidget(), before, kSectionFadeMs,
                                           QStringLiteral("accountingSectionGhost"));
}

// The periods view is kept for the life of the page, while the chart page is removed on leaving
// and built anew on each visit, so nothing typed or scrolled there is carried over.
void AccountingPage::showSection()
{
    if (m_chart) {
        m_stack->removeWidget(m_chart);
        // Destruction waits for the event loop, so an event the chart is still handling can finish
        // first.
        m_chart->deleteLater();
    }
    if (m_section == 1) {
        m_chart = new ChartOfAccountsPage;
        m_stack->addWidget(m_chart);
        m_stack->setCurrentWidget(m_chart);
    } else {
        m_stack->setCurrentWidget(m_periodsView);
    }
}

// The selected mark is worked out when the entries are built, so this must run again after every
// change of m_section.
void AccountingPage::rebuildSidebar()
{
    QPointer<AccountingPage> self(this);
    QList<TilloraSidebarItem> items;
    items.append(sidebarItem(
        QStringLiteral("event_note"), QStringLiteral("Accounting Periods"),
        [self] {
            if (self) self->navigate(0);
        },
        m_section == 0));
    items.append(sidebarItem(
        QStringLiteral("account_tree"), QStringLiteral("Chart of Accounts"),
        [self] {
            if (self) self->navigate(1);
        },
        m_section == 1));
    items.append(sidebarItem(QStringLiteral("home"), QStringLiteral("Home"), [self] {
        if (!self) return;
        if (Navigator *outer = Navigator::of(self)) outer->replaceAll(AppRoutes::kAdmin);
    }));
    m_frame->setEntries(items);
}

void AccountingPage::rebuildHeader()
{
    TilloraModuleHeader::Fields fields;
    fields.title =
        m_section == 1 ? QStringLiteral("Chart of Accounts") : QStringLiteral("Accounting Periods");
    QPointer<AccountingPage> self(this);
    // Without onRefresh the header offers no reload during a load or in the chart section. That is
    // why load() rebuilds the header when loading starts and when it ends.
    if (m_section == 0 && !m_loading)
        fields.onRefresh = [self] {
            if (self) self->load();
        };
    module_page::setHeader(m_frame, QStringLiteral("accountingHeader"), std::move(fields));
}

// Keeps each period that overlaps the range, both ends included. For a range of January 1 to
// December 31, 2025, a period from December 15, 2024 to January 14, 2025 stays, while one ending
// on December 31, 2024 drops out.
QList<AccountingPeriod> AccountingPage::filteredPeriods() const
{
    QList<AccountingPeriod> out;
    for (const AccountingPeriod &p : m_periods)
        if (!(p.endDate < m_rangeStart) && !(p.startDate > m_rangeEnd)) out.push_back(p);
    return out;
}

// Searches all loaded periods, not the filtered ones, so the open period is found even when the
// chosen range hides it. With several open, the first in list order wins.
std::optional<AccountingPeriod> AccountingPage::openPeriod() const
{
    for (const AccountingPeriod &p : m_periods)
        if (p.isOpen()) return p;
    return std::nullopt;
}

// Measured against today's date: a range left over from last year stops counting as this year once
// the year turns, and its label changes to plain dates.
bool AccountingPage::isThisYearRange() const
{
    const int year = QDate::currentDate().year();
    return m_rangeStart == QDate(year, 1, 1) && m_rangeEnd == QDate(year, 12, 31);
}

QString AccountingPage::rangeLabel() const
{
    if (isThisYearRange()) return QStringLiteral("This Year");
    // The C locale keeps month names in English whatever the system language, as in "Jan 1, 2025".
    const QLocale c = QLocale::c();
    return c.toString(m_rangeStart, QStringLiteral("MMM d, yyyy")) + QStringLiteral(" - ") +
           c.toString(m_rangeEnd, QStringLiteral("MMM d, yyyy"));
}

// Filtering is local, so a new range needs a render but no request to the server.
void AccountingPage::setRange(const QDate &start, const QDate &end)
{
    m_rangeStart = start;
    m_rangeEnd = end;
    render();
}

void AccountingPage::showThisYear()
{
    const int year = QDate::currentDate().year();
    setRange(QDate(year, 1, 1), QDate(year, 12, 31));
}

void AccountingPage::render()
{
    AccountingPeriodsViewData data;
    data.loading = m_loading;
    data.error = m_error;
    // The filtered list and the count of everything loaded go together: with 14 periods loaded and
    // 12 in range, the view receives 12 periods and a total of 14.
    data.periods = filteredPeriods();
    data.totalCount = int(m_periods.size());
    data.openPeriod = openPeriod();
    data.busyPeriodId = m_busyPeriodId;
    data.actionRunning = actionRunning();
    data.rangeLabel = rangeLabel();
    data.rangeStart = m_rangeStart;
    data.rangeEnd = m_rangeEnd;
    data.thisYear = isThisYearRange();
    data.baseCurrency = m_service.baseCurrency();
    m_periodsView->setData(std::move(data));
}

void AccountingPage::snack(const QString &text, bool error)
{
    showTilloraSnackBar(this, tilloraSnackBar(text, error));
}

// Each call takes a ticket, and only the newest may store its result. When two loads overlap, the
// older one returns without touching m_loading, which the newer one clears when it finishes.
QCoro::Task<> AccountingPage::load()
{
    QPointer self(this);
    const int ticket = m_loads.next();
    // When a load was already running, the header has no refresh button and need not be rebuilt.
    const bool headerChanges = !m_loading;
    m_loading = true;
    m_error.reset();
    render();
    if (headerChanges) rebuildHeader();
    try {
        const std::optional<qint64> businessId = ApiClient::currentBusinessId();
        // Thrown inside the try so that a missing business id ends up in m_error and on the page,
        // like any failed request.
        if (!businessId || *businessId < 1)
            throw UserFacingError(
                QStringLiteral("Business account was not found. Please login again."));
        // Asked until it succeeds once, then remembered for the life of the page. It has its own
        // try because a failure here must not stop the periods from loading.
        if (!m_baseLoaded) {
            try {
                QCoro::Task<TilloraBusinessCurrencySettings> settingsCall =
                    TilloraCurrencies::businessSettings();
                const TilloraBusinessCurrencySettings settings = co_await std::move(settingsCall);
                if (!self) co_return;
                m_service.setBaseCurrency(settings.baseCurrency);
                m_baseLoaded = true;
            } catch (...) {
                // The base stays unknown (amounts show without a code); the next load asks again.
            }
            // Repeated after the inner catch, because that request can also fail after the page is
            // gone.
            if (!self) co_return;
        }
        QCoro::Task<QList<AccountingPeriod>> call = m_service.list();
        const QList<AccountingPeriod> periods = co_await std::move(call);
        if (!self || !m_loads.isCurrent(ticket)) co_return;
        // Set only once a list has arrived; until then openNewPeriod() returns without doing
        // anything.
        m_businessId = businessId;
        m_periods.clear();
        // Keeps only the periods that belong to the business id read at the start of this load.
        for (const AccountingPeriod &p : periods)
            if (p.business == *businessId) m_periods.push_back(p);
        m_loading = false;
    } catch (...) {
        // The periods of the last successful load stay in m_periods, since they are cleared only
        // after a new list has arrived.
        if (!self || !m_loads.isCurrent(ticket)) co_return;
        m_error = failureText(std::current_exception(),
                              QStringLiteral("Unable to load accounting periods."));
        m_loading = false;
    }
    render();
    rebuildHeader();
}

QCoro::Task<> AccountingPage::pickPeriodRange()
{
    QPointer self(this);
    const int year = QDate::currentDate().year();
    const TilloraDateRange initial{m_rangeStart, m_rangeEnd};
    // The picker spans eight years back to four years ahead: in 2025, January 1, 2017 to December
    // 31, 2029.
    QCoro::Task<std::optional<TilloraDateRangeResult>> picking = showTilloraDateRangePickerResult(
        this, QDate(year - 8, 1, 1), initial, QDate(year + 4, 12, 31),
        QStringLiteral("Filter Accounting Periods"));
    const std::optional<TilloraDateRangeResult> picked = co_await std::move(picking);
    // A closed dialog and a result without a range both leave the current range as it is.
    if (!self || !picked || !picked->range) co_return;
    setRange(picked->range->start, picked->range->end);
}

QCoro::Task<> AccountingPage::openNewPeriod()
{
    if (!m_businessId || actionRunning()) co_return;
    QPointer self(this);
    // The dialog sends the period itself and stays open until the server answers: a refusal
    // is shown in it, with everything typed kept.
    const AccountingPeriodsService service = m_service;
    // Copied so that the dialog keeps sending to the business it was opened for, even if a load
    // changes m_businessId meanwhile.
    const qint64 businessId = *m_businessId;
    const auto sender = [service, businessId](NewPeriodRequest r) {
        return failureOf(service.create(businessId, r.name, r.startDate, r.endDate, r.openingNote),
                         QStringLiteral("Unable to open accounting period."));
    };
    // A new period has no id to mark as busy, so this flag blocks the other actions while the
    // dialog is open.
    m_creating = true;
    render();
    rebuildHeader();
    QCoro::Task<std::optional<NewPeriodRequest>> asking = NewPeriodDialog::ask(this, sender);
    const std::optional<NewPeriodRequest> request = co_await std::move(asking);
    if (!self) co_return;
    m_creating = false;
    render();
    rebuildHeader();
    // A request comes back only after the server accepted it, so nothing is sent here; an empty
    // one means the dialog was dismissed.
    if (!request) co_return;
    snack(QStringLiteral("Accounting period opened."));
    QCoro::Task<> reload = load();
    co_await std::move(reload);
}

QCoro::Task<> AccountingPage::showReport(AccountingPeriod period)
{
    if (actionRunning()) co_return;
    QPointer self(this);
    // Stays set until the report dialog closes, not just until the data arrives, so no other
    // period action can start behind it. Nothing on the server changes, so there is no reload
    // afterwards.
    m_busyPeriodId = period.id;
    render();
    try {
        QCoro::Task<AccountingClosingReport> call = m_service.report(period.id);
        const AccountingClosingReport report = co_await std::move(call);
        if (!self) co_return;
        QCoro::Task<> showing =
            AccountingReportDialog::present(this, period, report, m_service.baseCurrency());
        co_await std::move(showing);
    } catch (...) {
        if (!self) co_return;
        snackFailure(QStringLiteral("Unable to load accounting period report."));
    }
    if (!self) co_return;
    m_busyPeriodId.reset();
    render();
}

// The period is taken by value because the caller's copy may vanish while the coroutine waits. As
// in openNewPeriod(), the sender works on a copy of the service and the dialog makes the call
// itself.
QCoro::Task<> AccountingPage::reopen(AccountingPeriod period)
{
    if (actionRunning()) co_return;
    QPointer self(this);
    const AccountingPeriodsService service = m_service;
    const qint64 periodId = period.id;
    const auto sender = [service, periodId](QString reason) {
        return failureOf(service.reopen(periodId, reason),
                         QStringLiteral("Unable to reopen accounting period."));
    };
    m_busyPeriodId = period.id;
    render();
    QCoro::Task<std::optional<QString>> asking = ReasonDialog::ask(this, period.name, sender);
    const std::optional<QString> reason = co_await std::move(asking);
    if (!self) co_return;
    m_busyPeriodId.reset();
    render();
    if (!reason) co_return;
    snack(QStringLiteral("Accounting period reopened."));
    QCoro::Task<> loading = load();
    co_await std::move(loading);
}

QCoro::Task<> AccountingPage::lock(AccountingPeriod period)
{
    if (actionRunning()) co_return;
    QPointer self(this);
    QCoro::Task<bool> asking = showTilloraConfirmDialog(
        this, QStringLiteral("Lock ") + period.name + QStringLiteral("?"),
        QStringLiteral("A locked accounting period is final and cannot be reopened. Use this only "
                       "after the closing figures have been reviewed."),
        QStringLiteral("Lock Period"), true);
    const bool confirmed = co_await std::move(asking);
    // The busy mark is not yet set while the confirmation is open, so another action may have
    // begun meanwhile; hence the second check.
    if (!self || !confirmed || actionRunning()) co_return;
    m_busyPeriodId = period.id;
    render();
    bool reload = false;
    try {
        QCoro::Task<AccountingPeriod> call = m_service.lock(period.id);
        co_await std::move(call);
        if (!self) co_return;
        snack(QStringLiteral("Accounting period locked."));
        reload = true;
    } catch (...) {
        if (!self) co_return;
        snackFailure(QStringLiteral("Unable to lock accounting period."));
    }
    QCoro::Task<> finishing = finishPeriodAction(reload);
    co_await std::move(finishing);
}

QCoro::Task<> AccountingPage::reviewAndClose(AccountingPeriod period)
{
    if (actionRunning()) co_return;
    QPointer self(this);
    // Held from the checklist request through the dialog to the closing call, so the period under
    // review cannot be locked or reopened from this page in between.
    m_busyPeriodId = period.id;
    render();
    bool reload = false;
    try {
        QCoro::Task<AccountingPreCloseChecklist> review = m_service.preClose(period.id);
        AccountingPreCloseChecklist checklist = co_await std::move(review);
        if (!self) co_return;
        const qint64 id = period.id;
        // The dialog's fixes run on this page's service, which lives as long as the page.
        QPointer<AccountingPage> page(this);
        // Both actions are plain functions that return the service's task, not coroutines. If the
        // page is gone, they throw at the call itself, before there is a task to await.
        PreCloseDialog::RepairAction repair =
            [page, id](QString reason) -> QCoro::Task<AccountingPreCloseChecklist> {
            if (!page) throw UserFacingError(QStringLiteral("The accounting page was closed."));
            return page->m_service.repairSaleTotals(id, std::move(reason));
        };
        PreCloseDialog::DepreciationAction depreciation =
            [page, id]() -> QCoro::Task<AccountingPreCloseChecklist> {
            if (!page) throw UserFacingError(QStringLiteral("The accounting page was closed."));
            return page->m_service.postFixedAssetDepreciation(id);
        };
        QCoro::Task<std::optional<PreCloseDecision>> asking =
            PreCloseDialog::ask(this, period, std::move(checklist), std::move(repair),
                                std::move(depreciation), m_service.baseCurrency());
        const std::optional<PreCloseDecision> decision = co_await std::move(asking);
        if (!self) co_return;
        // Without a decision the review was abandoned: nothing is closed and reload stays false.
        if (decision) {
            QCoro::Task<AccountingPeriod> closing =
                m_service.close(period.id, decision->autoCorrectNegativeStock, decision->reason);
            co_await std::move(closing);
            if (!self) co_return;
            snack(QStringLiteral("Accounting period closed."));
            reload = true;
        }
    } catch (...) {
        if (!self) co_return;
        snackFailure(QStringLiteral("Unable to close accounting period."));
    }
    QCoro::Task<> finishing = finishPeriodAction(reload);
    co_await std::move(finishing);
}

// Must be called from inside a catch block, because std::current_exception() is empty anywhere
// else.
void AccountingPage::snackFailure(const QString &fallback)
{
    snack(failureText(std::current_exception(), fallback), true);
}

// Touches members at once, so callers check that the page still exists before calling it. The busy
// mark is cleared before the reload, which has its own loading state, so other actions are free
// again while the list is fetched.
QCoro::Task<> AccountingPage::finishPeriodAction(bool reload)
{
    m_busyPeriodId.reset();
    render();
    if (!reload) co_return;
    QCoro::Task<> loading = load();
    co_await std::move(loading);
}

QWidget *createAccountingPage(QWidget *parent)
{
    auto *page = new AccountingPage(parent);
    applyOperationsModuleTheme(page);
    return page;
}

} // namespace mirvanto
