/*
 * Runs the page of one open invoice, which is a server invoice, an offline draft or a new invoice
 * not yet created. The route arguments pick the mode, a first drawing follows at once, and loading
 * starts on the next turn of the event loop. Loaders, dialogs and savers work on one shared
 * SaleEditorState; its change signal leads to a throttled redraw that shows the session gate, a
 * notice or the document editor. User actions travel back as callbacks built here and passed to
 * the layout and the mobile header. Since much of the work is coroutines, the screen is guarded by
 * a QPointer and checked again after a wait.
 */
#include "features/admin/sales/editor/sale_editor_screen.h"

#include "features/admin/sales/data/sales_offline_sync.h"
#include "features/admin/sales/documents/receipt_printing.h"
#include "features/admin/sales/editor/sale_editor_approval.h"
#include "features/admin/sales/editor/sale_editor_invoice_info_dialog.h"
#include "features/admin/sales/editor/sale_editor_keys.h"
#include "features/admin/sales/editor/sale_editor_leave_guard.h"
#include "features/admin/sales/editor/sale_editor_line_saver.h"
#include "features/admin/sales/editor/sale_editor_loader.h"
#include "features/admin/sales/editor/sale_editor_new_invoice_flow.h"
#include "features/admin/sales/editor/sale_editor_payment_notes.h"
#include "features/admin/sales/editor/sale_editor_session_gate.h"
#include "features/admin/sales/editor/sale_editor_state.h"
#include "features/admin/sales/sales_access.h"
#include "features/admin/sales/sales_module.h"
#include "platform/dialogs.h"
#include "platform/navigator.h"
#include "shared/ui/tillora_button.h"
#include "shared/ui/tillora_toasts.h"
#include "shared/widgets/document_editor/document_details_sheet.h"
#include "shared/widgets/document_editor/document_editor_widths.h"
#include "shared/widgets/document_editor/document_theme.h"
#include "shared/widgets/document_editor/tillora_document_editor.h"
#include "shared/widgets/tillora_currency_display_scope.h"

#include <QDebug>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>

namespace mirvanto {

// A key missing from the map gives an invalid QVariant, whose text is empty, so absent texts
// arrive as empty strings. The ids are optional, and later code tests whether one is present.
SaleEditorScreen::Params SaleEditorScreen::Params::fromRouteArgs(const QVariantMap &args)
{
    Params p;
    p.saleId = SalesModule::readInt(args.value(QStringLiteral("saleId")));
    p.customerId = SalesModule::readInt(args.value(QStringLiteral("customerId")));
    p.customerName = args.value(QStringLiteral("customerName")).toString();
    p.customerPhone = args.value(QStringLiteral("customerPhone")).toString();
    p.customerEmail = args.value(QStringLiteral("customerEmail")).toString();
    p.offlineClientId = args.value(QStringLiteral("offlineClientId")).toString();
    return p;
}

SaleEditorScreen::SaleEditorScreen(Params params, QWidget *parent)
    : QWidget(parent)
    , m_params(std::move(params))
    , m_state(new SaleEditorState(this))
{
    setObjectName(QStringLiteral("saleEditorScreen"));
    m_state->saleId = m_params.saleId;
    // Trimmed before the mode is chosen, so an id made only of blanks does not select offline
    // mode.
    m_state->offlineClientId = m_params.offlineClientId.trimmed();
    // A sale id wins over an offline id: with saleId 7 and offlineClientId "a1" the editor opens
    // in server mode. The test is for the presence of the id, not its value.
    m_state->mode = m_params.saleId                       ? SaleEditorState::Mode::server
                    : !m_state->offlineClientId.isEmpty() ? SaleEditorState::Mode::offline
                                                          : SaleEditorState::Mode::newInvoice;

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    m_editor = new TilloraDocumentEditor(this);
    m_editor->setObjectName(QStringLiteral("saleEditorDocument"));
    column->addWidget(m_editor);
    // Escape leaves as "Back" does, through the same guard for unsaved work.
    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setObjectName(QStringLiteral("saleEditorEscape"));
    // While the editor shows in the active window, wherever the keyboard is (a dialog over it
    // takes its own Escape).
    escape->setContext(Qt::WindowShortcut);
    connect(escape, &QShortcut::activated, this, [this] { leaveEditor(); });

    m_notice = new QWidget(this);
    m_notice->setObjectName(QStringLiteral("saleEditorNotice"));
    auto *noticeColumn = new QVBoxLayout(m_notice);
    noticeColumn->addStretch(1);
    m_noticeText = new QLabel(m_notice);
    m_noticeText->setObjectName(QStringLiteral("saleEditorNoticeText"));
    m_noticeText->setAlignment(Qt::AlignCenter);
    m_noticeText->setWordWrap(true);
    noticeColumn->addWidget(m_noticeText);
    m_retry = new TilloraButton(QStringLiteral("Retry"), m_notice);
    m_retry->setObjectName(QStringLiteral("saleEditorRetry"));
    m_retry->setIconName(QStringLiteral("refresh"));
    // Retry goes through reload(), which reads the mode at the time of the click, so it also fits
    // an invoice that changed mode after the page opened.
    m_retry->setOnPressed([this] { reload(); });
    noticeColumn->addWidget(m_retry, 0, Qt::AlignHCenter);
    noticeColumn->addStretch(1);
    column->addWidget(m_notice);
    m_notice->hide();

    m_gate = new SaleEditorSessionGate(this);
    m_gate->hide();
    column->addWidget(m_gate);
    m_newInvoice = new SaleEditorNewInvoiceFlow(this);
    connect(m_gate, &SaleEditorSessionGate::openSessionRequested, m_newInvoice,
            &SaleEditorNewInvoiceFlow::openSessionsScreen);
    // Goes back without the leave guard: the gate shows only for a new invoice that has no sale
    // yet.
    connect(m_gate, &SaleEditorSessionGate::backRequested, this, [this] {
        Navigator *nav = Navigator::of(this);
        if (nav && nav->canPop())
            nav->pop();
        else if (nav)
            nav->replaceAll(QStringLiteral("/sales"));
    });
    // The approval object reaches the create dialog, the line saver and the navigator only through
    // these three callbacks. Each reads its member when called, not when it is assigned.
    m_approval = new SaleEditorApproval(this, m_state);
    m_approval->createInvoice = [this]() -> QCoro::Task<bool> {
        co_return co_await m_newInvoice->openCreateDialog();
    };
    m_approval->saveLines = [this](bool force) -> QCoro::Task<bool> {
        co_return co_await m_saver->saveAll(force);
    };
    m_approval->replaceRoute = [this](const QString &route, const QVariantMap &args) {
        // The invoice became something else (a quotation): nothing is left to ask about.
        m_leaveConfirmed = true;
        if (Navigator *nav = Navigator::of(this)) nav->pushReplacement(route, args);
    };

    setUpLines();
    m_keys = new SaleEditorKeys(this);
    // The queue pushed this offline invoice in the background: the editor goes on with the
    // server's invoice rather than offering to sync a draft that is gone from the queue.
    connect(SalesOfflineSync::events(), &SalesOfflineSyncEvents::invoicePushed, this,
            [this](const QString &clientId, const QJsonObject &sale) {
                m_approval->followPushed(clientId, sale);
            });
    connect(m_state, &SaleEditorState::changed, this, &SaleEditorScreen::scheduleRedraw);
    TilloraCurrencyDisplayScope::watch(this, [this] { scheduleRedraw(); });

    // These flags must be set before the first redraw below. Otherwise an offline invoice would
    // briefly read "Unable to open offline invoice." although its load has not begun, and a new
    // invoice would show its gate without the checking state.
    if (m_state->mode == SaleEditorState::Mode::offline) m_state->loadingOffline = true;
    if (m_state->mode == SaleEditorState::Mode::newInvoice) {
        applyInitialCustomer();
        m_state->sessionReady = false;
        m_state->checkingSession = true;
    }
    redraw();
    // A zero timer lets the constructor finish before any load begins. With this screen as its
    // context, the call is dropped if the screen is destroyed first.
    QTimer::singleShot(0, this, [this] { start(); });
}

// Takes the header away with the page, since its data was handed to SalesModule and would
// otherwise outlast the editor it acts on.
SaleEditorScreen::~SaleEditorScreen()
{
    SalesModule::setMobileHeader(std::nullopt);
}

void SaleEditorScreen::applyInitialCustomer()
{
    // Only a positive id counts as a customer; with 0, -1 or none the state's customer stays as it
    // is, even if a name was passed.
    if (!m_params.customerId || *m_params.customerId <= 0) return;
    QJsonObject c{{QStringLiteral("id"), *m_params.customerId}};
    const QString name = m_params.customerName.trimmed();
    // The name is always present, with "Customer" standing in for a blank one, while phone and
    // email are added only when they hold text.
    c.insert(QStringLiteral("name"), name.isEmpty() ? QStringLiteral("Customer") : name);
    if (!m_params.customerPhone.trimmed().isEmpty())
        c.insert(QStringLiteral("phone"), m_params.customerPhone.trimmed());
    if (!m_params.customerEmail.trimmed().isEmpty())
        c.insert(QStringLiteral("email"), m_params.customerEmail.trimmed());
    m_state->customer = c;
}

// Starts the loads without waiting for them, so their results reach the page through the state's
// changes. Cached payment accounts are asked for before the current ones. Settings are requested
// here only outside server mode, because loadSale handles them for a server invoice.
void SaleEditorScreen::start()
{
    const QPointer<SaleEditorState> state(m_state);
    SaleEditorLoader::loadCachedPaymentBuckets(state);
    SaleEditorLoader::loadPaymentBuckets(state);
    if (m_state->mode != SaleEditorState::Mode::server)
        SaleEditorLoader::loadBusinessSettings(state);
    if (m_state->mode == SaleEditorState::Mode::newInvoice) {
        m_state->invoiceNo.clear();
        // A new invoice starts out due on its day of issue.
        m_state->dueDate = m_state->issueDate;
        m_state->redraw();
        m_newInvoice->guardSession();
        // A new invoice has nothing to load, so it ends with the session check instead of
        // reload().
        return;
    }
    reload();
}

// Loads the invoice for the current mode; in new-invoice mode it does nothing. The loader answers
// with an error text or with none on success, and the screen is checked after the wait because it
// may have closed meanwhile.
QCoro::Task<> SaleEditorScreen::reload()
{
    QPointer<SaleEditorScreen> self(this);
    const QPointer<SaleEditorState> state(m_state);
    if (m_state->mode == SaleEditorState::Mode::server) {
        // The server load waits for its own settings load, so the settings apply after the
        // invoice's own currency keys.
        const std::optional<QString> failure = co_await SaleEditorLoader::loadSale(state);
        if (!self || !failure) co_return;
        showTilloraError(this, QStringLiteral("Load error: ") + *failure);
    } else if (m_state->mode == SaleEditorState::Mode::offline) {
        const std::optional<QString> failure = co_await SaleEditorLoader::loadOfflineSale(state);
        if (!self || !failure) co_return;
        // The exact wording separates a missing draft, shown as a warning, from a real load error.
        // If the loader's text changes, this comparison must change with it.
        if (*failure == QStringLiteral("Offline invoice was not found."))
            showTilloraWarning(this, *failure);
        else
            showTilloraError(this, QStringLiteral("Load offline error: ") + *failure);
    }
}

void SaleEditorScreen::pickProduct()
{
    // Lines can be added only once an invoice exists and while no other work is running on it.
    if (!m_state->hasInvoice() || m_state->busy) return;
    Q_EMIT pickProductRequested();
}

// Leaves at once when nothing is unsaved, else only after confirmLeave() agrees. The navigator is
// looked up after that wait, so it is the one in force at that moment.
QCoro::Task<> SaleEditorScreen::leaveEditor()
{
    QPointer<SaleEditorScreen> self(this);
    if (!mayLeaveNow()) {
        auto confirm = confirmLeave();
        const bool agreed = co_await confirm;
        if (!self || !agreed) co_return;
    }
    Navigator *nav = Navigator::of(this);
    if (!nav) co_return;
    // When the editor is the bottom route there is nothing to pop to, so the sales list replaces
    // it.
    if (nav->canPop())
        nav->pop();
    else
        nav->replaceAll(QStringLiteral("/sales"));
}

bool SaleEditorScreen::mayLeaveNow() const
{
    return m_leaveConfirmed || !m_state->hasUnsavedItems();
}

// Answers whether the page may close, saving or asking first where needed. The answer is false
// both when the user declines and when another request is already being handled.
QCoro::Task<bool> SaleEditorScreen::confirmLeave()
{
    // A second Escape or Back during the question or the save gets a no, so two dialogs never
    // stand over each other. Each path that ends with the screen alive must clear m_leaving, or
    // the editor could not be left again.
    if (m_leaving) co_return false;
    if (mayLeaveNow()) co_return true;
    QPointer<SaleEditorScreen> self(this);
    m_leaving = true;
    // An offline draft lives on the device: what is on screen is written there, and the editor
    // goes without asking. Only when the device refuses it is there anything to ask about.
    if (m_state->isOfflineDraft()) {
        // If this save fails, m_leaving stays set and control falls through to the question below.
        QCoro::Task<bool> keeping = m_saver->saveAll(true);
        const bool kept = co_await keeping;
        if (!self) co_return false;
        if (kept) {
            m_leaving = false;
            co_return true;
        }
    }
    // Named before it is awaited: temporaries built in the awaiting expression are destroyed
    // twice under GCC 12.
    auto confirm = SaleEditorLeaveGuard::confirmLeave(this, m_state, [self]() -> QCoro::Task<bool> {
        if (!self) co_return false;
        co_return co_await self->m_approval->saveDraftChanges();
    });
    const bool agreed = co_await confirm;
    if (!self) co_return false;
    // Cleared after a no as well, so the next attempt to leave asks again.
    m_leaving = false;
    // A yes stands: the page goes without asking again.
    if (agreed) m_leaveConfirmed = true;
    co_return agreed;
}

QCoro::Task<> SaleEditorScreen::openPaymentNotes()
{
    // The dialog can still hold its callback after the saver is gone. The callback then answers
    // false, which counts as a failed save and keeps the dialog open with its rows.
    QPointer<SaleEditorLineSaver> saver = m_saver;
    auto dialog = SaleEditorPaymentNotes::openDialog(this, m_state, [saver]() -> QCoro::Task<bool> {
        if (!saver) co_return false;
        co_return co_await saver->saveAll(true);
    });
    co_await dialog;
}

// The two receipt choices are handled here; any other value is passed to the approval object as a
// document download.
QCoro::Task<> SaleEditorScreen::download(QString choice)
{
    if (choice == QStringLiteral("receipt_printer")) {
        co_await ReceiptPrinting::openSettings(this);
        co_return;
    }
    if (choice == QStringLiteral("receipt_pdf")) {
        // Without a loaded sale there is nothing to put on the receipt, and the choice does
        // nothing.
        if (m_state->sale)
            co_await ReceiptPrinting::saveReceiptPdf(this, ReceiptSource::of(*m_state->sale));
        co_return;
    }
    // The layout's action drops the task this returns, so nobody further up would handle an
    // exception; it is caught and logged here.
    try {
        auto downloading = m_approval->download(choice);
        co_await downloading;
    } catch (const std::exception &error) {
        // The document's own download has told the user already.
        qWarning().noquote() << "invoice download failed:" << error.what();
    }
}

// Prints only for an approved invoice or an offline draft that has lines; a server invoice still
// in draft is passed over.
QCoro::Task<> SaleEditorScreen::printReceipt()
{
    QPointer<SaleEditorScreen> self(this);
    if (!m_state->sale || m_state->rows.isEmpty()) co_return;
    if (!m_state->isApprovedInvoice() && !m_state->isOfflineDraft()) co_return;
    // An offline invoice prints as it is kept on this device.
    if (m_state->isOfflineDraft() && m_state->hasUnsavedItems()) {
        const bool saved = co_await m_approval->saveDraftChanges();
        // The sale is tested again because the state can change during the save, and the receipt
        // is built from it afterwards.
        if (!self || !saved || !m_state->sale) co_return;
    }
    co_await ReceiptPrinting::printReceipt(this, ReceiptSource::of(*m_state->sale));
}

QCoro::Task<> SaleEditorScreen::openInvoiceInfo()
{
    if (!m_state->sale) co_return;
    auto info = openSaleEditorInvoiceInfo(this, m_state);
    co_await info;
}

QCoro::Task<> SaleEditorScreen::openMobileDetails()
{
    if (!m_state->sale) co_return;
    const SaleEditorLayout layout(*m_state, SalesAccessScope::of(this), width(),
                                  DocumentTheme::current().primary);
    // A separate Kept, not m_kept, so building the sheet leaves the widgets remembered for the
    // page's own redraws alone.
    SaleEditorLayout::Kept kept;
    co_await showDocumentSideRail(this, layout.detailSheetSections(actions(), kept));
}

// Offers only what both the invoice's state and the user's rights allow; when neither entry
// applies, no menu opens.
QCoro::Task<> SaleEditorScreen::openMobileSettings()
{
    const SalesAccessPtr access = SalesAccessScope::of(this);
    const bool convert =
        SaleEditorMobileHeader::mayConvert(*m_state, access->can(QStringLiteral("sales.create")));
    const bool unapprove = SaleEditorMobileHeader::mayUnapprove(
        *m_state, access->can(QStringLiteral("sales.approved.edit")));
    if (!convert && !unapprove) co_return;
    // A menu that drops from the header's gear, as the wide window's settings menu does.
    auto *menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("saleEditorSettingsMenu"));
    // popup() returns while the menu is still open, so the menu lives on the heap and deletes
    // itself on closing.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<SaleEditorApproval> approval = m_approval;
    if (unapprove) {
        QAction *a = menu->addAction(QStringLiteral("Unapprove Invoice"));
        a->setData(QStringLiteral("unapprove"));
        connect(a, &QAction::triggered, this, [approval] {
            if (approval) approval->unapprove();
        });
    }
    if (convert) {
        QAction *a = menu->addAction(QStringLiteral("Convert to Quotation"));
        a->setData(QStringLiteral("quotation"));
        connect(a, &QAction::triggered, this, [approval] {
            if (approval) approval->convertToQuotation();
        });
    }
    const int menuWidth = menu->sizeHint().width();
    // The gear is found by object name anywhere in the window, so renaming it would send the menu
    // to the fallback place.
    auto *gear = window()->findChild<QWidget *>(QStringLiteral("saleEditorMobileSettings"));
    // Lines up the right edges of menu and gear: a gear 40 wide and a menu 180 wide give x = -140
    // from the gear's left, just below it. Without a visible gear, a screen 360 wide gives x =
    // 172, leaving 8 pixels at the right; a very narrow screen stops at 0.
    const QPoint at = gear && gear->isVisible()
                          ? gear->mapToGlobal(QPoint(gear->width() - menuWidth, gear->height()))
                          : mapToGlobal(QPoint(std::max(0, width() - menuWidth - 8), 8));
    menu->popup(at);
    co_return;
}

SalesMobileHeaderData SaleEditorScreen::mobileHeaderData()
{
    const SalesAccessPtr access = SalesAccessScope::of(this);
    // The header keeps these callbacks outside the editor and may call them after it has closed,
    // hence the guarded pointer.
    QPointer<SaleEditorScreen> self(this);
    SaleEditorMobileHeader::Actions a;
    a.openDetails = [self] {
        if (self) self->openMobileDetails();
    };
    a.openSettings = [self] {
        if (self) self->openMobileSettings();
    };
    return SaleEditorMobileHeader::data(*m_state, access->can(QStringLiteral("sales.create")),
                                        access->can(QStringLiteral("sales.approved.edit")), a);
}

void SaleEditorScreen::syncMobileHeader()
{
    // Only the first call starts the timer; later calls before it fires just replace the data, so
    // the newest header is the one handed over.
    const bool pending = m_pendingHeader.has_value();
    m_pendingHeader = mobileHeaderData();
    if (pending) return;
    // Handed over after the current frame, while the editor is still open.
    QTimer::singleShot(0, this, [this] {
        if (!m_pendingHeader) return;
        // A hidden editor does not set the header. The stored data is dropped either way, so the
        // next redraw can start a new timer.
        if (isVisible()) SalesModule::setMobileHeader(*m_pendingHeader);
        m_pendingHeader.reset();
    });
}

// Builds the callbacks afresh for each layout. They hold a guarded pointer and do nothing once the
// screen is gone; the ones for invoice lines come from addLineActions().
SaleEditorLayout::Actions SaleEditorScreen::actions()
{
    SaleEditorLayout::Actions a;
    QPointer<SaleEditorScreen> self(this);
    a.leave = [self] {
        if (self) self->leaveEditor();
    };
    a.openPaymentNotes = [self] {
        if (self) self->openPaymentNotes();
    };
    a.editInvoiceInfo = [self] {
        if (self) self->openInvoiceInfo();
    };
    a.pickProduct = [self] {
        if (self) self->pickProduct();
    };
    a.create = [self] {
        if (!self) return;
        Q_EMIT self->createInvoiceRequested();
        self->m_newInvoice->openCreateDialog();
    };
    a.approve = [self] {
        if (self) self->m_approval->approve();
    };
    a.unapprove = [self] {
        if (self) self->m_approval->unapprove();
    };
    a.convertToQuotation = [self] {
        if (self) self->m_approval->convertToQuotation();
    };
    a.download = [self](const QString &choice) {
        if (self) self->download(choice);
    };
    a.printReceipt = [self] {
        if (self) self->printReceipt();
    };
    addLineActions(a);
    return a;
}

// The text to show in place of the editor; an empty result means the editor itself is shown.
QString SaleEditorScreen::noticeText() const
{
    const bool canCreate = SalesAccessScope::of(this)->can(QStringLiteral("sales.create"));
    // Opening an existing server invoice does not need the right to create, but a new or offline
    // one does.
    if (!m_params.saleId && !canCreate)
        return QStringLiteral("Your account cannot create invoices.");
    if (m_state->mode == SaleEditorState::Mode::offline && !m_state->sale) {
        // A single space is not empty, so the editor stays hidden during the load, while redraw()
        // trims it to a blank notice.
        if (m_state->loadingOffline) return QStringLiteral(" ");
        return m_state->offlineNotFound ? QStringLiteral("Offline invoice was not found.")
                                        : QStringLiteral("Unable to open offline invoice.");
    }
    // The error shows only while nothing is running, so it gives way during a retry that marks the
    // state busy.
    if (m_state->mode == SaleEditorState::Mode::server && !m_state->sale && m_state->loadError &&
        !m_state->busy)
        return QStringLiteral("Unable to load the invoice.\n") + *m_state->loadError;
    return {};
}

void SaleEditorScreen::scheduleRedraw()
{
    // A scanned line changes again when its save answers, mostly well within a frame: while the
    // scan is under way its redraw waits for the answer, so the line and its save are drawn once
    // (or a frame later, when the server is slow).
    const bool held = m_saver && m_saver->scanUnderWay();
    // A waiting redraw already covers this change, with one exception: if it is held for a scan
    // and the scan is over, a new timer replaces it so the result appears sooner.
    if (m_redrawPending && (held || !m_redrawHeld)) return;
    m_redrawPending = true;
    m_redrawHeld = held;
    // At most one redraw a display frame: the changes of a burst (a scanner's lines and their
    // saves, fast typing) are drawn once, when the frame after the last redraw is due.
    const qint64 since = m_lastRedraw.isValid() ? m_lastRedraw.elapsed() : kFrameMs;
    const int wait = held ? int(kFrameMs) : since >= kFrameMs ? 0 : int(kFrameMs - since);
    // A replaced timer still fires, so each carries a number: if timer 4 was held and 5 took over,
    // 4 sees that 5 is current and does nothing.
    const quint64 seq = ++m_redrawTimerSeq;
    QTimer::singleShot(wait, Qt::PreciseTimer, this, [this, seq] {
        if (m_redrawPending && seq == m_redrawTimerSeq) redraw();
    });
}

// Draws without waiting for the frame. It also clears the pending flag, so a timer still running
// finds nothing to do.
void SaleEditorScreen::redrawNow()
{
    redraw();
}

// Shows exactly one of three faces, tested in this order: session gate, notice, editor. The mobile
// header is refreshed in all three cases.
void SaleEditorScreen::redraw()
{
    // Cleared before drawing, so a change announced during the drawing schedules another redraw
    // instead of being taken as covered.
    m_redrawPending = false;
    m_redrawHeld = false;
    m_lastRedraw.start();
    syncMobileHeader();
    if (showsSessionGate()) {
        placeTotalsBar(nullptr);
        m_notice->hide();
        m_editor->hide();
        m_gate->setChecking(m_state->checkingSession);
        m_gate->show();
        return;
    }
    m_gate->hide();
    const QString notice = noticeText();
    if (!notice.isEmpty()) {
        m_noticeText->setText(notice.trimmed());
        // Retry makes sense only where reload() has something to load and a new try could help, so
        // not for missing rights. That case is recognised by the opening words of the text from
        // noticeText(), and the two must stay in step.
        m_retry->setVisible(m_state->mode != SaleEditorState::Mode::newInvoice &&
                            !m_state->loadingOffline && !m_state->sale &&
                            !notice.startsWith(QStringLiteral("Your account")));
        placeTotalsBar(nullptr);
        m_editor->hide();
        m_notice->show();
        return;
    }
    m_notice->hide();
    m_editor->show();
    m_state->compactMoney = TilloraCurrencyDisplayScope::of(this).compact;
    const int width = window() ? window()->width() : this->width();
    // Remembered so that resizeEvent() can tell whether the layout just drawn still fits.
    m_lastWidthClass = widthClass();
    SaleEditorLayout layout(*m_state, SalesAccessScope::of(this), width,
                            DocumentTheme::current().primary);
    layout.setEditorWidth(m_editor->width());
    placeTotalsBar(layout.totalsBar(m_kept));
    m_editor->setInputs(layout.inputs(actions(), m_kept));
}

// Swaps the bar above the document; null removes it. When the layout returns the same bar as
// before, it stays in place and is only shown again.
void SaleEditorScreen::placeTotalsBar(QWidget *bar)
{
    if (bar != m_totalsBar) {
        if (m_totalsBar) {
            // The layout's memory of the old bar is cleared before the bar goes, so the next
            // redraw does not take up a widget about to be deleted. If m_kept already holds a
            // newer bar, it is left alone.
            if (m_kept.totalsBar == m_totalsBar) m_kept.totalsBar.clear();
            m_totalsBar->hide();
            // Deleted later rather than at once, because the redraw may have been set off by an
            // event the bar is still handling.
            m_totalsBar->deleteLater();
        }
        m_totalsBar = bar;
        if (bar) {
            bar->setParent(this);
            // Position 0 puts the bar above the editor, the notice and the gate, which share this
            // column.
            if (auto *column = qobject_cast<QVBoxLayout *>(layout())) column->insertWidget(0, bar);
        }
    }
    if (m_totalsBar) m_totalsBar->show();
}

// Holds back a new invoice until a session is confirmed. A user who may not create invoices never
// sees the gate, so redraw() goes on to the notice that says so.
bool SaleEditorScreen::showsSessionGate() const
{
    return m_state->mode == SaleEditorState::Mode::newInvoice && !m_state->sale &&
           (m_state->checkingSession || !m_state->sessionReady) &&
           SalesAccessScope::of(this)->can(QStringLiteral("sales.create"));
}

// Turns the open page into the editor of the invoice just created, without a new route. An offline
// id takes precedence over a sale id, and with neither nothing changes.
QCoro::Task<> SaleEditorScreen::openCreated(std::optional<qint64> saleId, QString offlineClientId)
{
    if (!offlineClientId.trimmed().isEmpty()) {
        m_state->mode = SaleEditorState::Mode::offline;
        m_state->offlineClientId = offlineClientId.trimmed();
        m_state->loadingOffline = true;
    } else if (saleId) {
        m_state->mode = SaleEditorState::Mode::server;
        m_state->saleId = saleId;
        // The parameter is updated too, because noticeText() reads it to decide whether the right
        // to create is needed.
        m_params.saleId = saleId;
    } else {
        co_return;
    }
    co_await reload();
}

void SaleEditorScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Most resize steps stay within one width class and need no new layout; only crossing a limit
    // schedules a redraw.
    if (widthClass() != m_lastWidthClass) scheduleRedraw();
}

// Packs two facts into one number from 0 to 5: the window's class times 2, plus 1 when the side
// rail fits. A middle-width window (1) with the rail gives 3, without it 2, so a change in either
// one gives a different value.
int SaleEditorScreen::widthClass() const
{
    const int width = window() ? window()->width() : this->width();
    const int windowClass = width < SaleEditorLayout::kCompactWidth  ? 0
                            : width < SaleEditorLayout::kNarrowWidth ? 1
                                                                     : 2;
    // The editor's own width decides whether the side rail stands beside the lines.
    const bool rail = m_editor->width() >= DocumentEditorWidths::kWide;
    return windowClass * 2 + (rail ? 1 : 0);
}

} // namespace mirvanto
