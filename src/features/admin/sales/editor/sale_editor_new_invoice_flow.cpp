/*
 * Drives the start of a new invoice as a chain of coroutines: a session check runs first, a
 * confirmed session queues the create dialog on the event loop, and a finished dialog hands its
 * invoice to the screen. The outcome of the check goes into the shared editor state, where
 * checkingSession and sessionReady decide whether the dialog may be queued. m_scheduled and m_open
 * keep it from being queued twice or opened on top of itself. After a suspension the flow tests
 * that it still exists before it touches its members.
 */
#include "features/admin/sales/editor/sale_editor_new_invoice_flow.h"

#include "features/admin/sales/editor/sale_editor_screen.h"
#include "features/admin/sales/editor/sale_editor_session_gate.h"
#include "features/admin/sales/editor/sale_editor_state.h"
#include "features/admin/sales/sales_access.h"
#include "features/admin/sales/sales_invoice_create_dialog.h"
#include "platform/navigator.h"
#include "shared/ui/tillora_toasts.h"

#include <QTimer>

namespace mirvanto {

namespace {

const QString kNoSession =
    QStringLiteral("No Cash Session is open. Open a session before creating a new invoice.");

// The arguments are taken by value so that they live in the coroutine frame during the push. The
// flow may be destroyed while the other screen is up, so its guarded pointer is tested before the
// recheck.
QCoro::Task<> pushAndRecheck(QPointer<Navigator> nav, QString route,
                             QPointer<SaleEditorNewInvoiceFlow> flow)
{
    if (!nav) co_return;
    co_await nav->push(route);
    if (flow) co_await flow->guardSession();
}

// Lets the dialog's callback run even after the flow is gone: a cleared pointer answers false
// instead of calling into a destroyed object.
QCoro::Task<bool> confirmSession(QPointer<SaleEditorNewInvoiceFlow> flow)
{
    if (!flow) co_return false;
    co_return co_await flow->confirmSessionAtCreate();
}

} // namespace

SaleEditorNewInvoiceFlow::SaleEditorNewInvoiceFlow(SaleEditorScreen *screen)
    : QObject(screen)
    , m_screen(screen)
    , m_state(screen->state())
{}

// Turns false as soon as the state holds a sale, even if the mode is still newInvoice, so the
// automatic dialog no longer applies.
bool SaleEditorNewInvoiceFlow::isNewInvoice() const
{
    return m_state && m_state->mode == SaleEditorState::Mode::newInvoice && !m_state->sale;
}

bool SaleEditorNewInvoiceFlow::shown() const
{
    return m_screen && m_state && m_screen->isVisible();
}

QCoro::Task<> SaleEditorNewInvoiceFlow::guardSession()
{
    const QPointer<SaleEditorNewInvoiceFlow> self(this);
    if (!isNewInvoice() || !shown()) co_return;
    m_state->checkingSession = true;
    m_state->redraw();
    const std::optional<bool> open = co_await SaleEditorSessionGate::hasOpenSession(m_screen);
    if (!self || !shown()) co_return;
    m_state->sessionReady = open.value_or(false);
    // Must be cleared before scheduleCreateDialog is called, which returns at once while a check
    // is running.
    m_state->checkingSession = false;
    m_state->redraw();
    if (m_state->sessionReady)
        scheduleCreateDialog();
    else if (open) // a failed check has shown its own error
        showTilloraWarning(m_screen, kNoSession);
}

QCoro::Task<bool> SaleEditorNewInvoiceFlow::ensureSessionReady()
{
    const QPointer<SaleEditorNewInvoiceFlow> self(this);
    // An editor that is not on a new invoice needs no session, and an earlier positive check is
    // reused without asking again.
    if (!isNewInvoice() || m_state->sessionReady) co_return true;
    m_state->checkingSession = true;
    m_state->redraw();
    const std::optional<bool> open = co_await SaleEditorSessionGate::hasOpenSession(m_screen);
    if (!self || !shown()) co_return false;
    m_state->sessionReady = open.value_or(false);
    m_state->checkingSession = false;
    m_state->redraw();
    if (open && !*open) showTilloraWarning(m_screen, kNoSession);
    co_return m_state->sessionReady;
}

QCoro::Task<bool> SaleEditorNewInvoiceFlow::confirmSessionAtCreate()
{
    const QPointer<SaleEditorNewInvoiceFlow> self(this);
    if (!isNewInvoice() || !shown()) co_return false;
    const std::optional<bool> open = co_await SaleEditorSessionGate::hasOpenSession(m_screen);
    if (!self || !shown()) co_return false;
    if (open) {
        m_state->sessionReady = *open;
        m_state->redraw();
        if (!*open) showTilloraWarning(m_screen, kNoSession);
    }
    co_return open.value_or(false);
}

void SaleEditorNewInvoiceFlow::scheduleCreateDialog()
{
    if (!isNewInvoice() || !shown() || m_state->checkingSession || !m_state->sessionReady ||
        m_scheduled || m_open)
        return;
    m_scheduled = true;
    // The zero delay lets the current call stack unwind first. By then the screen may be hidden or
    // hold a sale, so both conditions are tested again; with this as context, the timer is dropped
    // if the flow is destroyed.
    QTimer::singleShot(0, this, [this] {
        if (isNewInvoice() && shown()) openCreateDialog();
    });
}

QCoro::Task<bool> SaleEditorNewInvoiceFlow::openCreateDialog()
{
    const QPointer<SaleEditorNewInvoiceFlow> self(this);
    // Tested before isNewInvoice, which is false once a sale exists and would turn this success
    // into a failure.
    if (m_state && m_state->sale) co_return true;
    if (!isNewInvoice() || m_open || !shown()) co_return false;
    if (!SalesAccessScope::of(m_screen)->can(QStringLiteral("sales.create"))) {
        showTilloraWarning(m_screen, QStringLiteral("Your account cannot create invoices."));
        co_return false;
    }
    // Claimed before the session check suspends, so a second call in the meantime returns false.
    m_open = true;
    const bool ready = co_await ensureSessionReady();
    if (!self) co_return false;
    if (!ready || !shown()) {
        m_open = false;
        co_return false;
    }
    const std::optional<SalesInvoiceCreateResult> result = co_await showSalesInvoiceCreateDialog(
        m_screen, true, [self] { return confirmSession(self); });
    if (!self) co_return false;
    m_open = false;
    if (!result || !m_screen) co_return false;
    // Named first: GCC 12 mishandles temporaries made inside a co_await expression.
    const std::optional<qint64> saleId = result->isOffline ? std::nullopt : result->saleId;
    // An offline invoice is opened by its client id and no server id, a server one by its id and
    // an empty client id.
    const QString clientId =
        result->isOffline ? result->offlineClientId.value_or(QString()) : QString();
    QCoro::Task<> opening = m_screen->openCreated(saleId, clientId);
    co_await opening;
    if (!self || !m_state) co_return false;
    // A dialog result alone is not enough: the screen must also have put the sale into the state.
    co_return m_state->sale.has_value();
}

void SaleEditorNewInvoiceFlow::openSessionsScreen()
{
    if (!m_screen) return;
    // The cash sessions screen of the application, else the sales workspace's own.
    Navigator *root = Navigator::rootOf(m_screen);
    if (root && root->hasRoute(QStringLiteral("/admin/sessions"))) {
        pushAndRecheck(root, QStringLiteral("/admin/sessions"), this);
        return;
    }
    Navigator *nav = Navigator::of(m_screen);
    if (nav && nav->hasRoute(QStringLiteral("/sessions")))
        pushAndRecheck(nav, QStringLiteral("/sessions"), this);
}

} // namespace mirvanto
