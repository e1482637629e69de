/*
 * Keeps the data behind the invoice list and runs its requests and row actions as coroutines.
 * Session loads go through loadSessions, which picks a selection with sessionsWithSelection and
 * then calls fetch; fetch joins the server's invoices with those queued on this device, drops what
 * may not be shown and stores the rest with setRows. Tickets mark session loads and invoice loads
 * so that a late reply cannot overwrite a newer one. Because the object can be destroyed while a
 * coroutine waits, a QPointer to it is tested before members are used again. The row actions check
 * the row, ask or send, and mostly end in a fetch.
 */
#include "features/admin/sales/list/sales_list_state.h"

#include "core/network/api_client.h"
#include "core/network/error_message.h"
#include "core/network/http_failure.h"
#include "core/utils/lenient.h"
#include "features/admin/daily_cash/models/daily_cash_session_choice.h"
#include "features/admin/sales/data/sale_record_check.h"
#include "features/admin/sales/data/sales_offline_store.h"
#include "features/admin/sales/data/sales_offline_sync.h"
#include "features/admin/sales/documents/invoice_pdf.h"
#include "features/admin/sales/documents/receipt_printing.h"
#include "features/admin/sales/list/approve_invoice_dialog.h"
#include "features/admin/sales/list/sales_list_api.h"
#include "features/admin/sales/list/sales_list_rows.h"
#include "features/admin/sales/returns/create_sales_return_dialog.h"
#include "features/admin/sales/sales_access.h"
#include "features/admin/sales/sales_invoice_session_guard.h"
#include "features/admin/sales/sales_nav.h"
#include "features/admin/sales/sales_service_api.h"
#include "platform/dialogs.h"
#include "platform/navigator.h"
#include "shared/ui/tillora_confirm_dialog.h"
#include "shared/ui/tillora_toasts.h"

#include <QJsonArray>
#include <QTimer>

namespace mirvanto {

namespace {

// Units of `quote` per unit of `base`; none when the business has no second currency.
QCoro::Task<std::optional<QJsonObject>> latestRateOrNone(QString base, QString quote)
{
    // Without a second currency no request is made. The codes are taken by value because the
    // coroutine goes on after the caller's expression has ended.
    if (quote.isEmpty()) co_return std::nullopt;
    co_return co_await SalesServiceApi::latestFxRate(base, quote);
}

} // namespace

namespace {

// One hook for the whole process, created at first use. An empty function means the system clock.
std::function<QDateTime()> &clockHook()
{
    static std::function<QDateTime()> clock;
    return clock;
}

// A session whose row names a branch other than the one selected: never started on, a
// cashier of a branch with no open session picks one or opens their own.
bool ofAnotherBranch(const QJsonObject &session)
{
    const std::optional<qint64> branch = ApiClient::branchId();
    // With no branch selected no session counts as foreign, and neither does one whose own branch
    // cannot be read. Branch 3 selected and a session of branch 5 gives true.
    if (!branch || *branch <= 0) return false;
    const auto own = lenient::idOf(session.value(QStringLiteral("branch")));
    return own && *own != *branch;
}

QString failureText(const std::exception_ptr &error)
{
    return tilloraErrorMessage(error, QStringLiteral("Unknown error."));
}

// The server no longer knows the sign-in (it restarted, or the session expired).
bool endedSession(const std::exception_ptr &error)
{
    // An exception_ptr can only be examined by throwing it again. The pointer must not be null, so
    // callers test it first; anything other than an HttpFailure gives false.
    try {
        std::rethrow_exception(error);
    } catch (const HttpFailure &failure) {
        return failure.status() == 401;
    } catch (...) {
    }
    return false;
}

} // namespace

// Starts with a range of today to today. Nothing is loaded yet; the screen starts that once it is
// shown.
SalesListState::SalesListState(QWidget *context, QObject *parent)
    : QObject(parent)
    , m_context(context)
{
    const QDate today = QDate::currentDate();
    rangeStart = today;
    rangeEnd = today;
}

// Passing an empty function brings back the system clock. The hook is static, so it stays set for
// later instances too.
void SalesListState::setClockForTests(std::function<QDateTime()> clock)
{
    clockHook() = std::move(clock);
}

QDateTime SalesListState::now()
{
    return clockHook() ? clockHook()() : QDateTime::currentDateTime();
}

// Looked up again at each call instead of being kept, so a permission check uses the access that
// applies at that moment.
std::shared_ptr<const SalesAccess> SalesListState::access() const
{
    return SalesAccessScope::of(m_context);
}

bool SalesListState::can(const QString &code) const
{
    return access()->can(code);
}

bool SalesListState::canSalesPayments() const
{
    return access()->canSalesPayments();
}

// Only approved invoices can be hidden, and only from a user without sales.approved.view; drafts
// and pending ones pass.
bool SalesListState::canSeeInvoiceRow(const QJsonObject &row) const
{
    return !SalesListFigures::isApproved(row) || can(QStringLiteral("sales.approved.view"));
}

// Paging is worked out over the rows already in memory, so turning a page makes no request.
int SalesListState::totalPages() const
{
    return SalesListRows::totalPages(rows.size());
}

qsizetype SalesListState::pageStartIndex() const
{
    return SalesListRows::pageStartIndex(page, rows.size());
}

qsizetype SalesListState::pageEndIndex() const
{
    return SalesListRows::pageEndIndex(page, rows.size());
}

// For page 3 of 45 rows at 20 a page this takes mid(40, 5), the last five.
QList<QJsonObject> SalesListState::pagedRows() const
{
    const qsizetype start = pageStartIndex();
    return rows.mid(start, pageEndIndex() - start);
}

// Keeps rows and summary in step. The summary is computed from figures, so the rate and the draft
// payments have to be in place before this call. It emits rowsChanged only; callers emit changed
// once their other fields are set.
void SalesListState::setRows(QList<QJsonObject> next)
{
    rows = std::move(next);
    m_summary = SalesListFigures::summaryForRows(rows, figures);
    Q_EMIT rowsChanged();
}

// Trims and upper-cases first, so " usd " equals "USD". A blank or unchanged code ends here
// without a signal, which lets the screen call this on each show.
void SalesListState::setBaseCurrency(const QString &code)
{
    const QString normalized = code.trimmed().toUpper();
    if (normalized.isEmpty() || normalized == figures.baseCurrency) return;
    figures.baseCurrency = normalized;
    figures.secondaryCurrency.clear(); // read again with the next load
    m_summary = SalesListFigures::summaryForRows(rows, figures);
    Q_EMIT rowsChanged();
    Q_EMIT changed();
}

void SalesListState::clearRowsAndDrafts(bool touchLastUpdated)
{
    // Makes the reply of a running fetch stale so that it cannot refill the list. Such a fetch
    // returns without touching loading, so whoever invalidates it has to reset the flag, as the
    // next line does.
    m_fetches.invalidate();
    loading = false;
    // The draft payment maps are emptied before setRows, which computes the summary from the same
    // figures.
    figures.draftPaymentUsdBySale.clear();
    figures.draftPaymentIdsBySale.clear();
    if (touchLastUpdated) lastUpdatedAt = now();
    setRows({});
}

void SalesListState::goToPage(int target)
{
    // An out-of-range target is brought to a valid page, and a target equal to the current page
    // causes no redraw.
    const int clamped = SalesListRows::clampPage(target, rows.size());
    if (clamped == page) return;
    page = clamped;
    Q_EMIT changed();
}

// Removes approved invoices from the list when the permission to see them is lost. Gaining it adds
// nothing here, because filtered rows are not kept; they come with the next fetch.
void SalesListState::recheckApprovedVisibility()
{
    const bool canView = can(QStringLiteral("sales.approved.view"));
    if (lastCanViewApproved == canView) return;
    lastCanViewApproved = canView;
    QList<QJsonObject> filtered;
    for (const QJsonObject &row : std::as_const(rows)) {
        if (canSeeInvoiceRow(row)) filtered.push_back(row);
    }
    // The filter only removes, so an equal size means nothing changed and no signal is needed.
    if (filtered.size() == rows.size()) return;
    setRows(std::move(filtered));
    Q_EMIT changed();
}

// ---- Invoices ---------------------------------------------------------------------------------

QCoro::Task<> SalesListState::fetch()
{
    // An id of zero or below counts as no session. This branch makes no request and finishes
    // before a ticket is taken.
    if (!selectedSessionId || *selectedSessionId <= 0) {
        clearRowsAndDrafts(true);
        // Without a session to show, the invoices the server refused are still shown: the
        // session they were made in may be gone.
        QList<QJsonObject> held;
        for (const QJsonObject &row : SalesOfflineStore::heldBackInvoices())
            if (canSeeInvoiceRow(row)) held.push_back(row);
        if (!held.isEmpty()) setRows(std::move(held));
        Q_EMIT changed();
        co_return;
    }
    // The selection can change during the waits below. The copy is what was asked for, and it is
    // compared with the selection again before the reply is used.
    const qint64 id = *selectedSessionId;
    // A newer fetch makes this ticket stale. A stale run returns without resetting loading, which
    // by then belongs to the newer fetch or was reset by whoever invalidated it.
    const int ticket = m_fetches.next();
    QPointer<SalesListState> self(this);
    loading = true;
    Q_EMIT changed();

    // The business's second currency decides which rate the list converts with; the cached
    // settings of the sales workspace name it, else the server's.
    if (figures.secondaryCurrency.isEmpty()) {
        // The settings saved on the device spare a request. They are looked at only while no
        // second currency is known, which is also the case after setBaseCurrency has cleared it.
        std::optional<QJsonObject> settings = SalesOfflineStore::loadBusinessSettings();
        if (!settings) {
            // A failure here is swallowed on purpose: without settings the invoices still load,
            // just with no second currency found by this step.
            try {
                settings = co_await SalesServiceApi::currentBusinessSettings();
            } catch (...) {
            }
            if (!self || !m_fetches.isCurrent(ticket)) co_return;
        }
        if (settings) {
            // Before the display scope names the base, the settings name it.
            if (figures.baseCurrency.isEmpty())
                figures.baseCurrency =
                    lenient::toTrimmedString(*settings, QStringLiteral("base_currency")).toUpper();
            const QString second =
                lenient::toTrimmedString(*settings, QStringLiteral("secondary_currency")).toUpper();
            // A second currency equal to the base stays empty, and latestRateOrNone then asks for
            // no rate.
            if (second != figures.baseCurrency) figures.secondaryCurrency = second;
        }
    }
    // The three tasks are created before the first is awaited. QCoro tasks start running when
    // created, so the requests overlap and the wait is about as long as the slowest one.
    auto rateTask = latestRateOrNone(figures.baseCurrency, figures.secondaryCurrency);
    auto salesTask = SalesListApi::listSales(id);
    auto draftsTask = SalesListApi::listDraftCustomerPayments();
    std::optional<QJsonObject> rate;
    SalesListReply reply;
    QList<QJsonObject> drafts;
    std::exception_ptr error;
    // The tasks succeed or fail together: if one of them throws, the whole load counts as failed
    // and no half-filled list is shown.
    try {
        rate = co_await rateTask;
        reply = co_await salesTask;
        drafts = co_await draftsTask;
    } catch (...) {
        error = std::current_exception();
    }
    // The reply is dropped if the object is gone, a newer fetch has started or another session has
    // been selected meanwhile.
    if (!self || !m_fetches.isCurrent(ticket) || selectedSessionId != id) co_return;
    if (error) {
        loading = false;
        // The rows of the last good load stay; the failure shows beside them.
        loadError = QStringLiteral("Could not load invoices: ") + failureText(error);
        Q_EMIT changed();
        showTilloraError(m_context, QStringLiteral("Fetch error: ") + failureText(error));
        co_return;
    }

    // Pending invoices carry no session: they belong to the session open on this device.
    const auto open = SalesOfflineStore::loadOpenSession();
    // Says whether pending invoices without a session belong in this view. With session 7 open on
    // the device they show under 7 and not under 5; with no open session known they show under
    // whichever is viewed.
    const bool unassignedHere = !open || SalesListRows::sessionId(*open) == id;
    // Pending invoices are filtered by session, but the refused ones are passed in unfiltered, so
    // that they do not disappear from view with their session.
    const QList<QJsonObject> pending = SalesListRows::withHeldBack(
        SalesListRows::rowsForSession(SalesOfflineStore::pendingInvoices(), id, unassignedHere),
        SalesOfflineStore::heldBackInvoices());
    QList<QJsonObject> merged = SalesListRows::mergePending(pending, reply.serverRows);

    // Rate and draft payments are stored before setRows below, because the summary is computed
    // from them there. A reply without a readable rate clears the old one.
    figures.latestRate = rate ? lenient::toDecimalOrNull(rate->value(QStringLiteral("rate")))
                              : std::optional<Decimal>();
    SalesListRows::buildDraftPaymentMap(drafts, figures);
    QList<QJsonObject> visible;
    visible.reserve(merged.size());
    int unreadable = 0;
    for (QJsonObject &row : merged) {
        // A row that cannot be read as an invoice is never shown as figures, nor offered
        // for approval: it is counted and said.
        const bool pendingHere = SalesListFigures::statusOf(row) == QStringLiteral("PENDING_SYNC");
        if (SaleRecordCheck::problem(row, !pendingHere)) {
            // Only unreadable rows are counted. Of 12 merged rows with 1 unreadable and 2 approved
            // ones the user may not see, 9 are shown and the message speaks of 1.
            ++unreadable;
            continue;
        }
        // The row is moved out, so merged must not be used after this loop.
        if (canSeeInvoiceRow(row)) visible.push_back(std::move(row));
    }
    SalesListRows::sortByOpenedOrder(visible);
    setRows(std::move(visible));
    // An offline reply leaves lastUpdatedAt alone, so it keeps the time of the last load that
    // reached the server. This message also goes ahead of the count of unreadable rows.
    if (reply.offline) {
        loadError = QStringLiteral(
            "The server cannot be reached: showing the invoices saved on this device.");
    } else if (unreadable > 0) {
        loadError = QStringLiteral("%1 invoice(s) from the server could not be read and are not "
                                   "shown.")
                        .arg(unreadable);
        lastUpdatedAt = now();
    } else {
        loadError.reset();
        lastUpdatedAt = now();
    }
    // The new list may be shorter: someone on page 3 of 45 rows who now has 18 rows is moved to
    // page 1.
    if (totalPages() < page) page = totalPages();
    loading = false;
    // setRows has already signalled, possibly with the old page number; this signal lets the
    // screen compare its model with the final page.
    Q_EMIT changed();
}

// ---- Sessions ---------------------------------------------------------------------------------

void SalesListState::syncSessionSourceForViewport(bool narrow)
{
    // Called on shows and resizes, so it has to be cheap: work is done only when the narrow flag
    // differs from the last one seen.
    if (narrowViewport == narrow) return;
    narrowViewport = narrow;
    QPointer<SalesListState> self(this);
    // Waits for the next turn of the event loop, so that the load and the signals it emits at once
    // do not run in the middle of the caller's show or resize event.
    QTimer::singleShot(0, this, [self, narrow] {
        if (!self) return;
        if (narrow) {
            self->loadLatestSessions(true);
            return;
        }
        // loadSessions clears the range in the latest-sessions mode, so a window widened after
        // having been narrow arrives here without dates. It goes back to today and drops the
        // selection, which may lie outside that day.
        if (!self->rangeStart || !self->rangeEnd) {
            self->rangeStart = QDate::currentDate();
            self->rangeEnd = self->rangeStart;
            self->selectedSessionId.reset();
            self->selectedSession.reset();
            // Invalidate and reset go together, as in clearRowsAndDrafts; otherwise loading could
            // stay true with no fetch left to end it.
            self->m_fetches.invalidate();
            self->loading = false;
            self->page = 1;
            self->setRows({});
            Q_EMIT self->changed();
        }
        self->loadSessionsForRange(true);
    });
}

QCoro::Task<> SalesListState::loadLatestSessions(bool selectFirst)
{
    co_await loadSessions(true, selectFirst);
}

QCoro::Task<> SalesListState::loadSessionsForRange(bool selectFirst)
{
    co_await loadSessions(false, selectFirst);
}

QCoro::Task<> SalesListState::refresh()
{
    // A selected session is kept; one is picked automatically only when there is none. Invoices
    // are reloaded as well, since loadSessions ends with a fetch when a session is selected.
    const bool selectFirst = !selectedSessionId.has_value();
    co_await loadSessions(latestSessionsMode, selectFirst);
}

// Returns the session to select and the list to offer. It tries the present selection if it is
// still listed, then the user's own open session, and last the preferred one from the list; the
// last step needs selectFirst.
QCoro::Task<std::pair<std::optional<QJsonObject>, QList<QJsonObject>>>
SalesListState::sessionsWithSelection(QList<QJsonObject> list, bool selectFirst)
{
    using Result = std::pair<std::optional<QJsonObject>, QList<QJsonObject>>;
    if (selectedSessionId) {
        for (const QJsonObject &row : list) {
            if (SalesListRows::sessionId(row) == *selectedSessionId) co_return Result{row, list};
        }
    }
    // The user's own open session stays offered and selected whatever the date range: it may
    // have been opened before the range's first day.
    const std::optional<qint64> kept = selectedSessionId;
    // With no selection to keep and none to be picked, the request for the current session is
    // spared.
    if (!selectFirst && !kept) co_return Result{std::nullopt, list};
    QPointer<SalesListState> self(this);
    auto currentTask = SalesListApi::currentSession();
    const std::optional<QJsonObject> current = co_await currentTask;
    if (!self) co_return Result{std::nullopt, list};
    if (current && SalesListRows::sessionId(*current) > 0) {
        const qint64 currentId = SalesListRows::sessionId(*current);
        // Without selectFirst the user's open session counts only if it was already selected. kept
        // has a value here, since the test above returned otherwise.
        if (!selectFirst && currentId != *kept) co_return Result{std::nullopt, list};
        // Offered first, wherever the server listed it.
        for (qsizetype i = 0; i < list.size(); ++i) {
            if (SalesListRows::sessionId(list.at(i)) != currentId) continue;
            // Moves the listed row to the front: with 9 open, the ids 4, 9, 7 become 9, 4, 7. The
            // loop ends right after, so changing the list inside it does no harm.
            const QJsonObject row = list.takeAt(i);
            list.prepend(row);
            co_return Result{row, list};
        }
        // The open session is missing from the list, for example because it began before the
        // range, so it is added in front.
        QList<QJsonObject> withCurrent{*current};
        withCurrent += list;
        co_return Result{current, withCurrent};
    }
    if (!selectFirst || list.isEmpty()) co_return Result{std::nullopt, list};
    // No session of the user's own is open (the start of the day): this branch's session, not
    // whichever the server lists first.
    const auto preferred = DailyCashSessionChoice::preferred(list);
    // The sessions are still offered, but none is selected and the user has to choose.
    if (preferred && ofAnotherBranch(*preferred)) co_return Result{std::nullopt, list};
    co_return Result{preferred, list};
}

// Loads the sessions for the latest or the range mode, settles the selection and then fetches its
// invoices. Without a network it falls back on the session saved on the device; other errors empty
// the list.
QCoro::Task<> SalesListState::loadSessions(bool latest, bool selectFirst)
{
    // Checked before a ticket is taken or a field is changed, so a reversed range leaves the
    // current list and any running load as they are. Equal dates are accepted.
    if (!latest && rangeStart && rangeEnd && *rangeStart > *rangeEnd) {
        showTilloraWarning(m_context, QStringLiteral("From date cannot be after To date."));
        co_return;
    }
    // Session loads have their own ticket series, apart from m_fetches. A run overtaken by a newer
    // one returns without clearing sessionsLoading, because the newer run will do that.
    const int ticket = m_sessionLoads.next();
    QPointer<SalesListState> self(this);
    latestSessionsMode = latest;
    // The latest mode has no range. Clearing it here is also what makes a later return to the wide
    // layout start from today.
    if (latest) {
        rangeStart.reset();
        rangeEnd.reset();
    }
    sessionsLoading = true;
    sessionsNotice.clear();
    Q_EMIT changed();

    const std::optional<QDate> from = latest ? std::nullopt : rangeStart;
    const std::optional<QDate> to = latest ? std::nullopt : rangeEnd;
    std::exception_ptr error;
    bool fetchAfter = false;
    try {
        auto listTask = SalesListApi::listSessions(from, to, latest ? 20 : 0);
        QList<QJsonObject> list = co_await listTask;
        if (!self || !m_sessionLoads.isCurrent(ticket)) co_return;
        auto pickTask = sessionsWithSelection(std::move(list), selectFirst);
        auto [selected, offered] = co_await pickTask;
        // The wait for the current session is a second chance for a newer load to begin, so the
        // ticket is tested again before the fields are written.
        if (!self || !m_sessionLoads.isCurrent(ticket)) co_return;
        sessions = offered;
        selectedSession = selected;
        selectedSessionId =
            selected ? std::optional<qint64>(SalesListRows::sessionId(*selected)) : std::nullopt;
        page = 1;
        loadError.reset();
        // With nothing selected no fetch will follow, so the rows of the former session have to be
        // removed here.
        if (!selectedSessionId) clearRowsAndDrafts(true);
        Q_EMIT changed();
        fetchAfter = selectedSessionId.has_value();
    } catch (...) {
        // The error is kept and dealt with after the block, since the fallback leads to a
        // co_await, which is not allowed inside a catch handler.
        error = std::current_exception();
    }
    if (!self || !m_sessionLoads.isCurrent(ticket)) co_return;

    if (error && SalesOfflineStore::isNetworkError(error)) {
        QList<QJsonObject> list;
        if (const auto cached = SalesOfflineStore::loadOpenSession()) {
            // The dates matter only in range mode; in latest mode the saved session is offered
            // whatever its day.
            if (latest || SalesListRows::sessionInDateRange(*cached, from, to))
                list.push_back(*cached);
        }
        std::optional<QJsonObject> selected;
        if (selectedSessionId) {
            for (const QJsonObject &row : list) {
                if (SalesListRows::sessionId(row) == *selectedSessionId) selected = row;
            }
        }
        // A selection that matches the saved session survives. Otherwise the saved one is taken
        // only if the caller asked for a pick.
        if (!selected && selectFirst && !list.isEmpty()) selected = list.first();
        sessions = list;
        selectedSession = selected;
        selectedSessionId =
            selected ? std::optional<qint64>(SalesListRows::sessionId(*selected)) : std::nullopt;
        // The old rows are cleared before the fetch below, which can still bring up invoices saved
        // on the device and replaces loadError with its own result.
        m_fetches.invalidate();
        loading = false;
        setRows({});
        sessionsNotice = !list.isEmpty() ? QStringLiteral("Offline mode: using cached session.")
                         : latest
                             ? QStringLiteral("Offline mode: no cached recent sessions.")
                             : QStringLiteral("Offline mode: no cached session for this range.");
        loadError = QStringLiteral("The server cannot be reached. ") + sessionsNotice;
        Q_EMIT changed();
        fetchAfter = selectedSessionId.has_value();
    } else if (error) {
        // An error other than a lost network gives nothing to rely on, so sessions, selection and
        // rows are all dropped and the message takes their place.
        sessions.clear();
        selectedSession.reset();
        selectedSessionId.reset();
        m_fetches.invalidate();
        loading = false;
        setRows({});
        sessionsNotice = latest ? QStringLiteral("Could not load recent sessions.")
                                : QStringLiteral("Could not load sessions.");
        loadError = sessionsNotice + QStringLiteral(" ") + failureText(error);
        Q_EMIT changed();
        // A session that ended is said once, by the sign-in; not again here.
        if (!endedSession(error))
            showTilloraError(m_context, QStringLiteral("Sessions error: ") + failureText(error));
    }
    // sessionsLoading stays true until the invoices are in as well. The screen relies on that:
    // meanwhile the picker does not open and showing the page again starts no second fetch.
    if (fetchAfter) {
        auto load = fetch();
        co_await load;
        if (!self || !m_sessionLoads.isCurrent(ticket)) co_return;
    }
    sessionsLoading = false;
    Q_EMIT changed();
}

// The rows of the former session remain while the new ones load. The page goes back to 1 because
// the old number means nothing in another session.
QCoro::Task<> SalesListState::selectSession(QJsonObject session)
{
    selectedSession = session;
    selectedSessionId = SalesListRows::sessionId(session);
    page = 1;
    Q_EMIT changed();
    co_await fetch();
}

QCoro::Task<> SalesListState::setDateRange(std::optional<QDate> start, std::optional<QDate> end)
{
    // One date without the other counts as no range, so the two are either both set or both empty.
    if (start && end) {
        rangeStart = start;
        rangeEnd = end;
    } else {
        rangeStart.reset();
        rangeEnd.reset();
    }
    // The chosen session may lie outside the new dates, so the selection is dropped together with
    // its rows and any running fetch.
    selectedSession.reset();
    selectedSessionId.reset();
    m_fetches.invalidate();
    loading = false;
    page = 1;
    setRows({});
    Q_EMIT changed();
    // Passing false leaves the choice to the user, and the list asks for a session until one is
    // picked.
    co_await loadSessionsForRange(false);
}

// ---- Row actions ------------------------------------------------------------------------------

QList<std::pair<QString, QString>> SalesListState::rowActions(const QJsonObject &row) const
{
    // Decides the menu from status, item count and permissions. A draft with 3 items can offer
    // Approve and one with 0 items Delete, never both. The first string of each pair is the key
    // that runAction understands.
    const QString status = SalesListFigures::statusOf(row);
    const int count = SalesListFigures::itemsCount(row);
    QList<std::pair<QString, QString>> out;
    out.push_back({QStringLiteral("open"), QStringLiteral("Open Invoice")});
    if (status == QStringLiteral("PENDING_SYNC"))
        out.push_back({QStringLiteral("sync"), QStringLiteral("Sync Pending")});
    if (can(QStringLiteral("sales.approve")) && status == QStringLiteral("DRAFT") && count > 0)
        out.push_back({QStringLiteral("approve"), QStringLiteral("Approve")});
    // Depends on the draft payment maps built by the last fetch, not on the row alone.
    if (canSalesPayments() && SalesListFigures::hasDraftCustomerPayment(row, figures))
        out.push_back({QStringLiteral("approve_payment"), QStringLiteral("Approve Payment")});
    if (can(QStringLiteral("sales.approved.edit")) && status == QStringLiteral("APPROVED"))
        out.push_back({QStringLiteral("return_draft"), QStringLiteral("Return to Draft")});
    if (can(QStringLiteral("sales.return")) && status == QStringLiteral("APPROVED"))
        out.push_back({QStringLiteral("sales_return"), QStringLiteral("Sales Return")});
    // Receipts are offered for approved invoices and for those waiting to be sent, but not for
    // drafts.
    if (status == QStringLiteral("APPROVED") || status == QStringLiteral("PENDING_SYNC")) {
        out.push_back({QStringLiteral("print_receipt"), QStringLiteral("Print receipt")});
        out.push_back({QStringLiteral("receipt_pdf"), QStringLiteral("Save receipt as PDF")});
    }
    out.push_back({QStringLiteral("pdf"), QStringLiteral("Download PDF")});
    out.push_back({QStringLiteral("png"), QStringLiteral("Download PNG")});
    out.push_back({QStringLiteral("pdf_images"), QStringLiteral("Download PDF + Images")});
    out.push_back({QStringLiteral("png_images"), QStringLiteral("Download PNG + Images")});
    if (can(QStringLiteral("sales.create")) && status == QStringLiteral("DRAFT") && count == 0)
        out.push_back({QStringLiteral("delete"), QStringLiteral("Delete")});
    return out;
}

// The keys must match those in rowActions, and an unknown one does nothing. The coroutines are not
// awaited; they run on by themselves. Approving, returning to draft and deleting check the
// permission again, as it may have changed since the menu was built.
void SalesListState::runAction(const QString &value, const QJsonObject &row)
{
    if (value == QStringLiteral("open"))
        openSaleDetail(row);
    else if (value == QStringLiteral("sync"))
        syncSinglePendingOfflineInvoice(row);
    else if (value == QStringLiteral("approve"))
        goApprove(row);
    else if (value == QStringLiteral("approve_payment"))
        approveDraftPaymentForSale(row);
    else if (value == QStringLiteral("return_draft"))
        returnApprovedInvoiceToDraft(row);
    else if (value == QStringLiteral("sales_return"))
        showCreateSalesReturnDialog(m_context, row);
    else if (value == QStringLiteral("print_receipt"))
        ReceiptPrinting::printReceipt(m_context, ReceiptSource::of(row));
    else if (value == QStringLiteral("receipt_pdf"))
        ReceiptPrinting::saveReceiptPdf(m_context, ReceiptSource::of(row));
    else if (value == QStringLiteral("pdf"))
        downloadInvoice(row, false, false);
    else if (value == QStringLiteral("png"))
        downloadInvoice(row, true, false);
    else if (value == QStringLiteral("pdf_images"))
        downloadInvoice(row, false, true);
    else if (value == QStringLiteral("png_images"))
        downloadInvoice(row, true, true);
    else if (value == QStringLiteral("delete"))
        confirmDelete(row);
}

void SalesListState::openSaleDetail(const QJsonObject &row)
{
    // Clicks on a row come here directly, without the menu, so the visibility test is made here
    // too.
    if (!canSeeInvoiceRow(row)) return;
    QVariantMap args;
    // An invoice made offline is addressed by its client id, a server one by a positive sale id. A
    // row lacking the one it needs is not opened.
    if (SalesOfflineStore::isOfflineSale(row)) {
        const QString clientId =
            lenient::textForm(row.value(QStringLiteral("offline_client_id"))).trimmed();
        if (clientId.isEmpty()) return;
        args.insert(QStringLiteral("offlineClientId"), clientId);
    } else {
        const qint64 id = SalesListFigures::idOf(row);
        if (id <= 0) return;
        args.insert(QStringLiteral("saleId"), id);
    }
    // The navigator around the context widget is preferred and the sales workspace's own is the
    // fallback; with neither, nothing happens.
    Navigator *nav = m_context ? Navigator::of(m_context) : nullptr;
    if (!nav) nav = SalesNav::nav();
    if (nav) nav->push(QStringLiteral("/sale-editor"), args);
}

QCoro::Task<> SalesListState::goApprove(QJsonObject row)
{
    if (!can(QStringLiteral("sales.approve")) ||
        SalesListFigures::statusOf(row) != QStringLiteral("DRAFT") ||
        SalesListFigures::itemsCount(row) <= 0 || !m_context)
        co_return;
    QPointer<SalesListState> self(this);
    auto *dialog = new ApproveInvoiceDialog(SalesListFigures::idOf(row), m_context);
    auto closing = awaitDialogResult(dialog, [](ApproveInvoiceDialog *d) { return d->approved(); });
    const auto approved = co_await closing;
    // A dialog closed without a result counts as not approved.
    if (!self || !approved.value_or(false)) co_return;
    ReceiptPrinting::afterApproval(m_context, SalesListFigures::idOf(row));
    self->fetch();
}

// Approves the draft payments linked to one invoice, one request at a time, and reports the
// outcome in a single message.
QCoro::Task<> SalesListState::approveDraftPaymentForSale(QJsonObject row)
{
    if (!canSalesPayments() || approvingPayment) co_return;
    // A copy of the ids is taken, because a fetch during the question or the requests rebuilds the
    // map they come from.
    const QList<qint64> ids = figures.draftPaymentIdsBySale.value(SalesListFigures::idOf(row));
    if (ids.isEmpty()) co_return;
    QPointer<SalesListState> self(this);
    auto asking = showTilloraConfirmDialog(
        m_context, QStringLiteral("Approve Payment"),
        QStringLiteral(
            "Are you sure you want to approve the draft payment linked to this invoice?"),
        QStringLiteral("Approve"));
    const bool yes = co_await asking;
    // The flag is tested again because another approval can have started while the question was
    // open.
    if (!self || !yes || approvingPayment) co_return;
    approvingPayment = true;
    Q_EMIT changed();
    // Each payment stands on its own: one refused does not hold back the others.
    QStringList failures;
    int approved = 0;
    for (const qint64 id : ids) {
        try {
            auto request = SalesListApi::approveCustomerPayment(id);
            co_await request;
            ++approved;
        } catch (...) {
            failures << QStringLiteral("payment #%1 (%2)")
                            .arg(id)
                            .arg(failureText(std::current_exception()));
        }
        if (!self) co_return;
    }
    if (failures.isEmpty()) {
        showTilloraSuccess(m_context, QStringLiteral("Payment approved."));
    } else {
        QString text =
            QStringLiteral("Approve payment failed: ") + failures.join(QStringLiteral("; "));
        // If one of three payments, number 12, is refused, the text names payment #12 with its
        // reason and adds ". 2 other payment(s) approved."
        if (approved > 0) text += QStringLiteral(". %1 other payment(s) approved.").arg(approved);
        showTilloraError(m_context, text);
    }
    auto reload = fetch();
    co_await reload;
    if (!self) co_return;
    // Cleared only after the reload. Until then the rows still list the approved payments as
    // drafts, and the flag stops a second approval of the same ids.
    approvingPayment = false;
    Q_EMIT changed();
}

// Looks for the most specific text: a known field of a JSON body, then a plain text body, then the
// general message. A body of {"detail": ["Session closed"]} gives "Session closed", the first
// entry of the list.
QString SalesListState::apiErrorMessage(const std::exception_ptr &failure)
{
    const QString fallback = QStringLiteral("Return to Draft failed.");
    try {
        std::rethrow_exception(failure);
    } catch (const HttpFailure &f) {
        const QJsonValue body = f.body();
        if (body.isObject()) {
            const QJsonValue v = lenient::firstPresent(
                body.toObject(), {"detail", "message", "error", "non_field_errors"});
            if (v.isArray() && !v.toArray().isEmpty())
                return lenient::textForm(v.toArray().first());
            if (!v.isUndefined() && !v.isNull()) return lenient::textForm(v);
        }
        if (body.isString() && !body.toString().trimmed().isEmpty()) return body.toString();
        return tilloraErrorMessage(f, fallback);
    } catch (const std::exception &e) {
        const QString text = QString::fromUtf8(e.what());
        return text.isEmpty() ? fallback : text;
    } catch (...) {
        return fallback;
    }
}

// Used in the confirmation questions. A row with id 42 and no invoice number is called "INV#42".
QString SalesListState::invoiceLabel(const QJsonObject &row)
{
    const QJsonValue v = lenient::firstPresent(row, {"invoice_no", "invoiceNo"});
    if (!v.isUndefined()) return lenient::textForm(v);
    return QStringLiteral("INV#%1").arg(SalesListFigures::idOf(row));
}

QCoro::Task<> SalesListState::returnApprovedInvoiceToDraft(QJsonObject row)
{
    const qint64 id = SalesListFigures::idOf(row);
    // Repeats the conditions under which rowActions offers the entry and also requires a server
    // id, which the request is addressed by.
    if (!can(QStringLiteral("sales.approved.edit")) || !SalesListFigures::isApproved(row) ||
        id <= 0 || !m_context)
        co_return;
    QPointer<SalesListState> self(this);
    auto asking = showTilloraConfirmDialog(
        m_context, QStringLiteral("Return to Draft?"),
        QStringLiteral("Are you sure you want to return ") + invoiceLabel(row) +
            QStringLiteral(" to Draft? Inventory deducted by this invoice will be restored, and "
                           "payment notes will return to Draft."),
        QStringLiteral("Return to Draft"));
    const bool yes = co_await asking;
    if (!self || !yes) co_return;
    std::exception_ptr error;
    try {
        auto request = SalesServiceApi::returnSaleToDraft(id);
        co_await request;
    } catch (...) {
        error = std::current_exception();
    }
    if (!self) co_return;
    if (error) {
        showTilloraError(m_context, apiErrorMessage(error));
        co_return;
    }
    showTilloraSuccess(m_context,
                       QStringLiteral("Invoice returned to Draft. Inventory was restored."));
    // The rows are read again instead of being edited in place, so status, payments and summary
    // come from the same load.
    co_await fetch();
}

QCoro::Task<> SalesListState::confirmDelete(QJsonObject row)
{
    if (!can(QStringLiteral("sales.create")) ||
        SalesListFigures::statusOf(row) != QStringLiteral("DRAFT") ||
        SalesListFigures::itemsCount(row) != 0 || !m_context)
        co_return;
    // Only an empty draft gets this far. The id is taken before the question, so the invoice
    // deleted is the one named in it.
    const qint64 id = SalesListFigures::idOf(row);
    QPointer<SalesListState> self(this);
    auto asking = showTilloraConfirmDialog(m_context, QStringLiteral("Delete Invoice?"),
                                           QStringLiteral("Are you sure you want to delete ") +
                                               invoiceLabel(row) + QStringLiteral("?"),
                                           QStringLiteral("Delete"), true);
    const bool yes = co_await asking;
    if (!self || !yes) co_return;
    std::exception_ptr error;
    try {
        auto request = SalesListApi::deleteSale(id);
        co_await request;
    } catch (...) {
        error = std::current_exception();
    }
    if (!self) co_return;
    if (error) {
        showTilloraError(m_context, QStringLiteral("Delete failed: ") + failureText(error));
        co_return;
    }
    showTilloraSuccess(m_context, QStringLiteral("Invoice deleted."));
    co_await fetch();
}

QCoro::Task<> SalesListState::downloadInvoice(QJsonObject row, bool png, bool includeItemImages)
{
    const qint64 id = SalesListFigures::idOf(row);
    // An invoice without a server id cannot be requested, so this ends without a message.
    if (id <= 0 || !m_context) co_return;
    if (png) {
        // self is not tested after these waits because no member is used once the job has
        // finished.
        auto job = downloadStandardInvoicePng(m_context, includeItemImages, id);
        co_await job;
    } else {
        auto job = downloadStandardInvoicePdf(m_context, includeItemImages, id);
        co_await job;
    }
}

QCoro::Task<> SalesListState::syncSinglePendingOfflineInvoice(QJsonObject row)
{
    // The flag is shared with syncPendingOfflineInvoices, so a single push and a full one started
    // from this list exclude each other. It is set before the first wait, so a second click
    // already finds it.
    if (syncingPending) co_return;
    const QString clientId =
        lenient::textForm(row.value(QStringLiteral("offline_client_id"))).trimmed();
    if (clientId.isEmpty()) {
        showTilloraWarning(m_context, QStringLiteral("Offline invoice client id is missing."));
        co_return;
    }
    QPointer<SalesListState> self(this);
    syncingPending = true;
    Q_EMIT changed();
    std::exception_ptr error;
    try {
        // A push already running is waited for: it may be sending this very invoice.
        auto push = SalesOfflineSync::joinOrSyncPendingInvoice(clientId);
        co_await push;
    } catch (...) {
        error = std::current_exception();
    }
    if (!self) co_return;
    // Only a success changes what the list should show, so only then is it reloaded. A network
    // error leaves the invoice queued, while another failure is shown with its reason.
    if (!error) {
        showTilloraSuccess(m_context, QStringLiteral("Offline invoice synced."));
        auto reload = fetch();
        co_await reload;
        if (!self) co_return;
    } else if (SalesOfflineStore::isNetworkError(error)) {
        showTilloraWarning(m_context, QStringLiteral("Still offline. Invoice remains pending."));
    } else {
        showTilloraWarning(m_context,
                           QStringLiteral("Sync failed: ") + SalesOfflineStore::failureText(error));
    }
    syncingPending = false;
    Q_EMIT changed();
}

QCoro::Task<> SalesListState::syncPendingOfflineInvoices()
{
    if (syncingPending) co_return;
    QPointer<SalesListState> self(this);
    syncingPending = true;
    Q_EMIT changed();
    // Has to be read before the push below starts; afterwards it could no longer tell a background
    // push from this one.
    const bool alreadyRunning = SalesOfflineSync::isPushRunning();
    std::exception_ptr error;
    SalesOfflineSyncResult result;
    try {
        auto push = SalesOfflineSync::syncPendingInvoices();
        result = co_await push;
    } catch (...) {
        error = std::current_exception();
    }
    if (!self) co_return;
    if (error) {
        showTilloraError(m_context, QStringLiteral("Sync failed: ") + failureText(error));
    } else {
        const QString held = SalesListRows::heldBackNotice(SalesOfflineStore::heldBackInvoices());
        // The cases run from the most to the least specific, so their order matters. With 3
        // invoices, 2 sent, 1 failed and none refused, the text is "2 synced, 1 still pending."
        if (result.failed != 0 && !held.isEmpty()) {
            // The server answered and refused: waiting for a connection would not help.
            showTilloraError(
                m_context,
                result.synced > 0 ? QStringLiteral("%1 synced. ").arg(result.synced) + held : held);
        } else if (result.total > 0 && result.failed != 0 && result.synced < 1) {
            showTilloraWarning(
                m_context, QStringLiteral("Pending invoices are still waiting for connection."));
        } else if (result.total > 0 && result.failed != 0) {
            showTilloraWarning(m_context, QStringLiteral("%1 synced, %2 still pending.")
                                              .arg(result.synced)
                                              .arg(result.failed));
        } else if (result.total > 0) {
            // The second placeholder forms the plural: "1 offline invoice synced." but "2 offline
            // invoices synced."
            showTilloraSuccess(m_context,
                               QStringLiteral("%1 offline invoice%2 synced.")
                                   .arg(result.synced)
                                   .arg(result.synced == 1 ? QString() : QStringLiteral("s")));
        } else if (alreadyRunning || SalesOfflineSync::isPushRunning()) {
            // A background push holds the queue: say so, and reload when it is done.
            showTilloraWarning(
                m_context,
                QStringLiteral(
                    "Pending invoices are syncing now. The list will refresh when they are done."));
            auto *events = SalesOfflineSync::events();
            // The handler must disconnect itself after one run, but its connection exists only
            // once connect has returned. The shared pointer lets the handler reach the value
            // assigned afterwards.
            auto connection = std::make_shared<QMetaObject::Connection>();
            *connection = connect(events, &SalesOfflineSyncEvents::pushFinished, this,
                                  [self, connection](int, int, int) {
                                      // Disconnecting first keeps later pushes from reloading the
                                      // list through this handler.
                                      QObject::disconnect(*connection);
                                      if (self) self->fetch();
                                  });
        } else {
            showTilloraWarning(m_context, QStringLiteral("No offline invoices are pending sync."));
        }
        // Reloads after each outcome that returned a result, as part of the queue may have been
        // sent even when some invoices failed. A push that threw skips this.
        auto reload = fetch();
        co_await reload;
        if (!self) co_return;
    }
    syncingPending = false;
    Q_EMIT changed();
}

QCoro::Task<> SalesListState::newInvoice()
{
    if (!m_context) co_return;
    QPointer<SalesListState> self(this);
    auto flow = SalesInvoiceSessionGuard::openNewInvoice(m_context);
    co_await flow;
    // The list is read again however the flow ended, since its outcome is not returned here.
    if (self) co_await fetch();
}

} // namespace mirvanto
