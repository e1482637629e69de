#pragma once

#include <QObject>
#include <QPointer>

#include <QCoroTask>

namespace mirvanto {

class SaleEditorScreen;
class SaleEditorState;

// How the sale editor starts a new invoice: it confirms an open cash session (the screen shows
// the session gate while none is), then opens the create dialog once by itself and continues
// on the invoice it made, on the server or, without a connection, offline. After a cancel only
// the user (footer "Create Invoice") or a save opens the dialog again.
class SaleEditorNewInvoiceFlow : public QObject
{
    Q_OBJECT
public:
    explicit SaleEditorNewInvoiceFlow(SaleEditorScreen *screen);

    // Checks the cash session; with a session the dialog is scheduled (once per editor).
    QCoro::Task<> guardSession();
    // True when a session is confirmed, or when checking once more confirms one.
    QCoro::Task<bool> ensureSessionReady();
    // Asks the server once more, whatever an earlier check said: the session may have been
    // closed while the create dialog was open. False (with the no-session warning) when none is
    // open; a check that cannot reach the server lets the invoice be made offline.
    QCoro::Task<bool> confirmSessionAtCreate();
    // The create dialog; true when an invoice exists afterwards.
    QCoro::Task<bool> openCreateDialog();
    // The cash sessions screen; coming back checks the session again.
    void openSessionsScreen();

    bool dialogScheduled() const { return m_scheduled; }
    bool dialogOpen() const { return m_open; }

private:
    void scheduleCreateDialog();
    bool isNewInvoice() const;
    bool shown() const;

    QPointer<SaleEditorScreen> m_screen;
    QPointer<SaleEditorState> m_state;
    bool m_scheduled = false;
    bool m_open = false;
};

} // namespace mirvanto
