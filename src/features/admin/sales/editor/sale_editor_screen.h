#pragma once

#include "features/admin/sales/editor/sale_editor_layout.h"
#include "features/admin/sales/sales_layout.h"
#include "platform/navigator.h"

#include <QElapsedTimer>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QString>
#include <QVariantMap>
#include <QWidget>

#include <QCoroTask>

#include <optional>

class QLabel;

namespace mirvanto {

class SaleEditorApproval;
class SaleEditorKeys;
class SaleEditorNewInvoiceFlow;
class SaleEditorSessionGate;
class SaleEditorLineSaver;
class SaleEditorState;
class TilloraButton;
class TilloraKeyboardWedge;
class TilloraDocumentEditor;

// The screen a cashier works in: one sale invoice on the shared document editor. It opens a
// server invoice ("saleId"), a pending offline invoice ("offlineClientId", read through the
// offline store) or starts a new one, loads the business's currencies, rates and payment
// accounts, and shows the lines, header, totals, side sections and footer for the window's
// width. A failed load shows its message and a Retry button.
//
// The page holds back leaving its navigator while work is unsaved (NavigatorLeaveGuard): a pop
// or a sidebar change first asks "Unsaved items".
class SaleEditorScreen : public QWidget, public NavigatorLeaveGuard
{
    Q_OBJECT
public:
    struct Params
    {
        std::optional<qint64> saleId;
        std::optional<qint64> customerId;
        QString customerName;
        QString customerPhone;
        QString customerEmail;
        QString offlineClientId;

        // The arguments of the "/sale-editor" route.
        static Params fromRouteArgs(const QVariantMap &args);
    };

    explicit SaleEditorScreen(Params params, QWidget *parent = nullptr);
    ~SaleEditorScreen() override;

    SaleEditorState *state() const { return m_state; }
    TilloraDocumentEditor *editor() const { return m_editor; }
    // The notice shown instead of the editor (no rights, offline invoice missing, load failed).
    QWidget *notice() const { return m_notice; }

    // Loads the invoice again (the notice's Retry).
    QCoro::Task<> reload();
    // Adds lines from the product picker: the one entry point of "Add Item" and "Add".
    void pickProduct();
    // Redraws now instead of after the current event (tests, benchmarks).
    void redrawNow();

    // ---- New invoice ------------------------------------------------------------------------
    // Shown instead of the editor while a new invoice has no open cash session.
    SaleEditorSessionGate *sessionGate() const { return m_gate; }
    // The cash-session check and the create dialog of a new invoice.
    SaleEditorNewInvoiceFlow *newInvoiceFlow() const { return m_newInvoice; }
    // Continues on an invoice the create dialog made: a server draft or a pending offline one.
    QCoro::Task<> openCreated(std::optional<qint64> saleId, QString offlineClientId);

    // ---- Header, payment notes and leaving ------------------------------------------------
    // The payment-note dialog of the open invoice.
    QCoro::Task<> openPaymentNotes();
    // "Download Invoice" of the side sections: saves the draft when asked, then the document.
    QCoro::Task<> download(QString choice);
    // "Print receipt": the one entry point of the button and of a key for it. The receipt of an
    // approved invoice, or of an offline one once what the cashier changed is kept, on the
    // device's receipt printer.
    QCoro::Task<> printReceipt();
    // "Invoice Information": customer, dates and default account of the open invoice.
    QCoro::Task<> openInvoiceInfo();
    // The narrow window's details sheet (the side sections) and settings menu.
    QCoro::Task<> openMobileDetails();
    QCoro::Task<> openMobileSettings();
    // The editor's "Back": asks about unsaved work, then closes the page (or opens the sales
    // list when it is the only page).
    QCoro::Task<> leaveEditor();
    // Leaving by navigation (a pop, a sidebar entry, "Home"): at once when nothing is unsaved
    // or the user already agreed; otherwise the navigator waits for confirmLeave(), which asks
    // "Unsaved items" (Save / Don't Save) and remembers a yes.
    bool mayLeaveNow() const override;
    QCoro::Task<bool> confirmLeave() override;
    // What the narrow header shows now.
    SalesMobileHeaderData mobileHeaderData();

    // Approval, return to draft, conversion, the draft save and the download.
    SaleEditorApproval *approval() const { return m_approval; }
    // Lines and their saving.
    SaleEditorLineSaver *lineSaver() const { return m_saver; }
    TilloraKeyboardWedge *barcodeWedge() const { return m_wedge; }
    // Adds what the picker gave: on a wide window at once, on a narrow one through the line
    // editor. Picking the same product twice gives two lines.
    QCoro::Task<> addPickedLines(QList<QJsonObject> picked);
    // The line editor of a line (edit mode), the keypad of a cell, the unit and currency
    // choosers, and the removal after its confirmation.
    void openLineEditor(quint64 key);
    void openQuickNumberEditor(quint64 key, TilloraDocumentLineField field);
    void openQuickUnitEditor(quint64 key);
    void openQuickCurrencyEditor(quint64 key);
    void confirmRemoveLine(quint64 key);

Q_SIGNALS:
    // "Add Item" was pressed on an editable invoice.
    void pickProductRequested();
    // The "Create Invoice" action of a screen without an invoice.
    void createInvoiceRequested();

protected:
    void resizeEvent(QResizeEvent *event) override;
    // The window's width class and whether the side rail fits: a change redraws.
    int widthClass() const;

private:
    // The till's keys reach the same actions as the footer and the lines.
    friend class SaleEditorKeys;

    void start();
    void applyInitialCustomer();
    void scheduleRedraw();
    void redraw();
    // Shows `bar` above the document (none: no bar), dropping the one shown before.
    void placeTotalsBar(QWidget *bar);
    void syncMobileHeader();
    bool showsSessionGate() const;
    QString noticeText() const;
    SaleEditorLayout::Actions actions();

    Params m_params;
    SaleEditorState *m_state = nullptr;
    TilloraDocumentEditor *m_editor = nullptr;
    // The totals bar above the document where no side rail shows the totals (built by the
    // layout, owned here).
    QPointer<QWidget> m_totalsBar;
    QWidget *m_notice = nullptr;
    QLabel *m_noticeText = nullptr;
    TilloraButton *m_retry = nullptr;
    SaleEditorSessionGate *m_gate = nullptr;
    SaleEditorApproval *m_approval = nullptr;
    SaleEditorNewInvoiceFlow *m_newInvoice = nullptr;
    SaleEditorLayout::Kept m_kept;
    SaleEditorLineSaver *m_saver = nullptr;
    TilloraKeyboardWedge *m_wedge = nullptr;
    SaleEditorKeys *m_keys = nullptr;
    bool canEditLines() const;
    void setUpLines();
    void addLineActions(SaleEditorLayout::Actions &a);
    void addThroughEditor(const QJsonObject &picked);
    bool m_redrawPending = false;
    bool m_redrawHeld = false;
    quint64 m_redrawTimerSeq = 0;
    QElapsedTimer m_lastRedraw;
    static constexpr qint64 kFrameMs = 16;
    bool m_leaveConfirmed = false;
    bool m_leaving = false;
    std::optional<SalesMobileHeaderData> m_pendingHeader;
    int m_lastWidthClass = -1;
};

} // namespace mirvanto
