/*
 * Runs the invoice editor's operations against the server and the offline store: save, approve,
 * return to draft, sync, convert to a quotation and download. approve() first saves through
 * saveDraftChanges(), then asks with a summary, then sends the request through changeStatus(); an
 * offline draft is only synced. Server answers reach the editor through applyServerSale(), which
 * replaces the sale and its lines in the shared SaleEditorState. The operations are coroutines and
 * the editor may close during a wait, so they test a QPointer to this object before going on.
 * m_running keeps approve, unapprove and convert from overlapping, and `busy` shows the work in
 * the editor.
 */
#include "features/admin/sales/editor/sale_editor_approval.h"

#include "core/network/http_failure.h"
#include "core/theme/app_text_styles.h"
#include "core/utils/lenient.h"
#include "features/admin/sales/data/row_view_store.h"
#include "features/admin/sales/data/sales_offline_store.h"
#include "features/admin/sales/data/sales_offline_sync.h"
#include "features/admin/sales/documents/invoice_pdf.h"
#include "features/admin/sales/documents/receipt_printing.h"
#include "features/admin/sales/editor/sale_editor_loader.h"
#include "features/admin/sales/editor/sale_editor_palette.h"
#include "features/admin/sales/editor/sale_editor_payment_notes.h"
#include "features/admin/sales/editor/sale_editor_state.h"
#include "features/admin/sales/editor/sale_editor_text.h"
#include "features/admin/sales/sales_access.h"
#include "features/admin/sales/sales_service_api.h"
#include "platform/dialogs.h"
#include "shared/ui/tillora_button.h"
#include "shared/ui/tillora_confirm_dialog.h"
#include "shared/ui/tillora_dialog_shell.h"
#include "shared/ui/tillora_divider.h"
#include "shared/ui/tillora_icon_button.h"
#include "shared/ui/tillora_label.h"
#include "shared/ui/tillora_toasts.h"

#include <QHBoxLayout>
#include <QJsonDocument>
#include <QVBoxLayout>

namespace mirvanto {

namespace {

// One slot for the whole process, empty until setDownloaderForTests() fills it.
SaleEditorApproval::Download &downloader()
{
    static SaleEditorApproval::Download d;
    return d;
}

// The one call into the invoice documents.
QCoro::Task<> downloadInvoiceDocument(QWidget *screen, QString kind, bool images, qint64 saleId)
{
    if (downloader()) {
        co_await downloader()(screen, kind, images, saleId);
        co_return;
    }
    // Any kind other than "png" gives a PDF.
    if (kind == QStringLiteral("png"))
        co_await downloadStandardInvoicePng(screen, images, saleId);
    else
        co_await downloadStandardInvoicePdf(screen, images, saleId);
}

// What the till says while an invoice is kept on the device; untrue once it is on the server.
QStringList offlineNotices()
{
    // followPushed() withdraws these by their text. The last two are shown by syncOfflineInvoice()
    // and approve(), so new wording there has to be repeated here.
    return {QStringLiteral("Offline mode: invoice will be saved locally and synced later."),
            QStringLiteral("Connection lost. Invoice saved offline and will sync later."),
            QStringLiteral("Still offline. Draft remains saved locally."),
            QStringLiteral("Draft is saved offline. Approve live after it syncs.")};
}

// Case and surrounding blanks do not matter, and the word may be part of a longer status.
bool saleApproved(const QJsonObject &sale)
{
    return lenient::toString(sale.value(QStringLiteral("status")))
        .trimmed()
        .toUpper()
        .contains(QStringLiteral("APPROVED"));
}

} // namespace

// Marks an operation as running until it ends, however it ends (also after the editor closed).
class SaleEditorApproval::RunningFlag
{
public:
    // Create it after the m_running check and before the first wait; otherwise a second press
    // could slip in between.
    explicit RunningFlag(SaleEditorApproval *owner)
        : m_owner(owner)
    {
        m_owner->m_running = true;
    }
    // The coroutine that holds the flag can outlive the editor, so the owner may be gone by now.
    ~RunningFlag()
    {
        if (m_owner) m_owner->m_running = false;
    }

private:
    QPointer<SaleEditorApproval> m_owner;
};

namespace {

// "Final Approval Summary": the invoice's figures and what approving will leave owing.
class ApproveSummaryDialog : public TilloraDialogShell
{
public:
    // The figures are read once, while the dialog is built. It keeps no reference to the state, so
    // later changes to the invoice do not show in it.
    ApproveSummaryDialog(QWidget *context, const SaleEditorState &state)
        : TilloraDialogShell(context)
    {
        setObjectName(QStringLiteral("saleEditorApproveSummary"));
        // Answered with Approve or Close only, never by a press beside it.
        setClosesOnOutsidePress(false);
        setMaximumCardSize(
            [](const QSize &w) { return QSize(qMin(560, w.width() - 48), w.height() - 48); });
        setFillWidth(true);
        auto *column = new QVBoxLayout(card());
        column->setContentsMargins(20, 16, 20, 16);
        column->setSpacing(6);

        auto *head = new QHBoxLayout;
        head->addWidget(new TilloraLabel(QStringLiteral("Final Approval Summary"),
                                         AppTextStyles::title(), TilloraLabel::onSurface(), card()),
                        1);
        auto *close = new TilloraIconButton(
            QStringLiteral("close"), QStringLiteral("Close"), [this] { reject(); }, card());
        close->setObjectName(QStringLiteral("approveSummaryClose"));
        head->addWidget(close);
        column->addLayout(head);
        auto *subtitle =
            new TilloraLabel(SaleEditorApproval::summarySubtitle(state), AppTextStyles::caption(),
                             TilloraLabel::onSurfaceVariant(), card());
        subtitle->setObjectName(QStringLiteral("approveSummarySubtitle"));
        column->addWidget(subtitle);

        const SaleEditorState::Figures f = state.figures();
        const QString base = state.currencies.baseCurrency;
        // Formats in the base currency; amounts in other currencies call wholeMoneyText() with
        // their own code.
        const auto money = [&state, &base](Decimal v) { return state.wholeMoneyText(v, base); };
        const auto heading = [&](const QString &text) {
            column->addSpacing(6);
            column->addWidget(new TilloraLabel(text, AppTextStyles::subtitle(),
                                               TilloraLabel::onSurface(), card()));
        };
        heading(QStringLiteral("Invoice"));
        for (const QString &code : f.currencies)
            addRow(column, QStringLiteral("Total ") + code + QStringLiteral(" items"),
                   state.wholeMoneyText(state.editorNativeTotal(code), code));
        addRow(column, QStringLiteral("Subtotal"), money(f.subtotal));
        // The row shows the percentage, while its colour depends on the amount: a discount of 0
        // keeps the normal text colour.
        if (state.currencies.allowDiscount) {
            const Decimal discount = state.editorDiscountUsd();
            addRow(column, QStringLiteral("Discount"),
                   SaleEditorText::fmtPercent(f.discountPercent),
                   discount.isPositive() ? sale_editor_palette::summaryDiscount() : QColor());
        }
        column->addWidget(new TilloraDivider(Qt::Horizontal, 0, card()));
        heading(QStringLiteral("Payment"));
        addRow(column, QStringLiteral("Previous paid"), money(f.paid));
        int payments = 0;
        for (const DraftPaymentEntry &e : state.draftPaymentEntries) {
            // Entries without a positive amount are skipped. If none is left, a single zero "Draft
            // payment" row stands in for them.
            if (!e.amountNative.isPositive()) continue;
            ++payments;
            const auto bucket = SaleEditorPaymentNotes::entryBucket(state, e);
            const QString code = SaleEditorPaymentNotes::entryCurrency(state, e);
            QString label = bucket
                                ? lenient::toString(bucket->value(QStringLiteral("name"))).trimmed()
                                : QString();
            if (label.isEmpty()) label = code + QStringLiteral(" Account");
            // Empty when the entry cannot be converted to the base currency. The row then takes
            // the colour of money owed and, for a foreign currency, says "not convertible".
            const auto usd = SaleEditorPaymentNotes::entryUsd(state, e);
            QString value = state.wholeMoneyText(e.amountNative, code);
            if (!state.currencies.isBaseCurrency(code))
                value +=
                    QStringLiteral(" | ") + (usd ? money(*usd) : QStringLiteral("not convertible"));
            addRow(column, label, value, usd ? QColor() : sale_editor_palette::summaryOwed());
        }
        if (payments == 0) addRow(column, QStringLiteral("Draft payment"), money(Decimal()));
        // With a grand total of 100, 30 paid before and 50 in the draft, 80 is paid and 20 stays
        // owing. A draft payment of 90 would make 120 paid, and the balance stops at 0 instead of
        // going to -20.
        const Decimal paidAfter = f.paid + f.draftPaid;
        const Decimal balanceAfter = std::max(Decimal(), f.grand - paidAfter);
        addRow(column, QStringLiteral("Amount paid after approve"), money(paidAfter),
               paidAfter.isPositive() ? sale_editor_palette::summaryPaid() : QColor(), true);
        addRow(column, QStringLiteral("Balance after approve"), money(balanceAfter),
               balanceAfter.isPositive() ? sale_editor_palette::summaryOwed()
                                         : sale_editor_palette::summaryPaid(),
               true);
        const QString reference = state.draftPaymentReference.trimmed();
        if (!reference.isEmpty())
            column->addWidget(new TilloraLabel(QStringLiteral("Reference: ") + reference,
                                               AppTextStyles::caption(),
                                               TilloraLabel::onSurfaceVariant(), card()));

        auto *buttons = new QHBoxLayout;
        buttons->addStretch(1);
        auto *cancel = new TilloraButton(
            QStringLiteral("Cancel"), [this] { reject(); }, TilloraButtonVariant::outline,
            QString(), card());
        cancel->setObjectName(QStringLiteral("approveSummaryCancel"));
        auto *approve = new TilloraButton(
            QStringLiteral("Approve"), [this] { accept(); }, TilloraButtonVariant::primary,
            QStringLiteral("verified"), card());
        approve->setObjectName(QStringLiteral("approveSummaryApprove"));
        setEnterButton(approve);
        buttons->addWidget(cancel);
        buttons->addWidget(approve);
        column->addSpacing(8);
        column->addLayout(buttons);
    }

private:
    // An invalid colour, the default, means the normal text colour. The value's object name is
    // built from the row's label, such as "approveSummaryValue_Subtotal", so rewording a label
    // renames it too.
    void addRow(QVBoxLayout *column, const QString &label, const QString &value,
                const QColor &color = QColor(), bool emphasised = false)
    {
        auto *row = new QHBoxLayout;
        row->addWidget(new TilloraLabel(label, AppTextStyles::body(),
                                        TilloraLabel::onSurfaceVariant(), card()),
                       1);
        auto *v = new TilloraLabel(
            value, emphasised ? AppTextStyles::subtitle() : AppTextStyles::body(),
            color.isValid() ? TilloraLabel::fixed(color) : TilloraLabel::onSurface(), card());
        v->setObjectName(QStringLiteral("approveSummaryValue_") + label);
        row->addWidget(v);
        column->addLayout(row);
    }
};

} // namespace

// The screen is the QObject parent and deletes this object with itself, possibly while one of the
// coroutines below is waiting.
SaleEditorApproval::SaleEditorApproval(QWidget *screen, SaleEditorState *state)
    : QObject(screen)
    , m_screen(screen)
    , m_state(state)
{}

// Setting an empty function brings the real documents back.
void SaleEditorApproval::setDownloaderForTests(Download download)
{
    downloader() = std::move(download);
}

// Also false while the screen exists but is hidden; the operations then neither show messages nor
// start.
bool SaleEditorApproval::shown() const
{
    return m_screen && m_state && m_screen->isVisible();
}

// Empty without a sale, or when its id is unreadable or not above 0, so callers never send a
// request for such an invoice.
std::optional<qint64> SaleEditorApproval::serverSaleId() const
{
    if (!m_state || !m_state->sale) return std::nullopt;
    const auto id = SaleEditorText::toInt(m_state->sale->value(QStringLiteral("id")));
    if (!id || *id <= 0) return std::nullopt;
    return id;
}

// Customer and invoice number are left out when there is none to send; dates, note and payment
// reference are always present, blank or not. saveDraftChanges() also copies these fields onto the
// sale it holds, so a key added here ends up in both places.
QJsonObject SaleEditorApproval::headerBody(const SaleEditorState &state)
{
    QJsonObject body;
    if (state.customer) {
        if (const auto id = SaleEditorText::toInt(state.customer->value(QStringLiteral("id"))))
            body.insert(QStringLiteral("customer"), *id);
    }
    body.insert(QStringLiteral("issue_date"), state.issueDate.trimmed());
    body.insert(QStringLiteral("due_date"), state.dueDate.trimmed());
    body.insert(QStringLiteral("note"), state.noteText().trimmed());
    const QString number = state.invoiceNo.trimmed();
    if (!number.isEmpty()) body.insert(QStringLiteral("invoice_no"), number);
    // Payment notes are written as payment lines of their own; the header never carries a paid
    // amount.
    body.insert(QStringLiteral("draft_amount_paid_usd"), QStringLiteral("0.00"));
    body.insert(QStringLiteral("draft_payment_note"), state.draftPaymentReference.trimmed());
    return body;
}

// Gives for example "INV-12  •  Walk-in Customer  •  1 item"; without a number the line starts
// with the customer.
QString SaleEditorApproval::summarySubtitle(const SaleEditorState &state)
{
    QStringList parts;
    const QString number = state.invoiceNo.trimmed();
    if (!number.isEmpty()) parts << number;
    const QString customer =
        state.customer ? lenient::toString(state.customer->value(QStringLiteral("name"))).trimmed()
                       : QString();
    parts << (customer.isEmpty() ? QStringLiteral("Walk-in Customer") : customer);
    const qsizetype n = state.rows.size();
    parts << QString::number(n) + (n == 1 ? QStringLiteral(" item") : QStringLiteral(" items"));
    return parts.join(QStringLiteral("  •  "));
}

// Prefers what the server wrote: a JSON string as it is, an object or array as compact JSON. The
// error can only be examined by type after it is thrown again.
QString SaleEditorApproval::failureDetail(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const HttpFailure &f) {
        if (f.hasResponse() && !f.rawBody().trimmed().isEmpty()) {
            const QJsonValue body = f.body();
            if (body.isString()) return body.toString();
            if (body.isObject())
                return QString::fromUtf8(
                    QJsonDocument(body.toObject()).toJson(QJsonDocument::Compact));
            if (body.isArray())
                return QString::fromUtf8(
                    QJsonDocument(body.toArray()).toJson(QJsonDocument::Compact));
        }
        // Reached without a response, with a blank body, or with a body that is neither text,
        // object nor array.
        return f.message();
    } catch (...) {
        return SaleEditorText::apiErrorText(std::current_exception());
    }
}

// Shows a server invoice in the editor. Sale and currencies are set before the lines are rebuilt,
// because the rebuild works from the state it is given. The header is marked clean at the end, as
// it now comes from the server.
QCoro::Task<> SaleEditorApproval::applyServerSale(QJsonObject sale)
{
    // A local pointer, because this object may be deleted during the wait and its members could
    // not be read afterwards.
    const QPointer<SaleEditorState> state = m_state;
    if (!state) co_return;
    state->sale = sale;
    state->currencies.applyFromInvoice(sale);
    co_await SaleEditorLoader::rebuildRowsFromSale(state);
    if (!state) co_return;
    state->markHeaderClean();
    state->redraw();
}

// True means the invoice is stored, but not necessarily as a draft on the server: it may have gone
// to the offline store, or turn out to be approved already. Callers that need a live draft have to
// check isOfflineDraft() and isApprovedInvoice() afterwards. The order on the server is lines,
// then payments, then header.
QCoro::Task<bool> SaleEditorApproval::saveDraftChanges()
{
    const QPointer<SaleEditorApproval> self(this);
    if (!shown()) co_return false;
    if (!SalesAccessScope::of(m_screen)->can(QStringLiteral("sales.create"))) {
        showTilloraWarning(m_screen, QStringLiteral("Your account cannot edit invoices."));
        co_return false;
    }
    // A new invoice has nothing to update; the editor's createInvoice callback makes it and its
    // result is passed on.
    if (!m_state->sale) {
        if (!createInvoice) co_return false;
        co_return co_await createInvoice();
    }
    // Nothing is written to an approved invoice, yet the call succeeds so that the caller can go
    // on to its own status check.
    if (m_state->isApprovedInvoice()) co_return true;
    // Every line is checked before the first write, so one bad line cannot leave the invoice half
    // saved.
    for (const CombinedRow &row : std::as_const(m_state->rows)) {
        if (m_state->rowInvalid(row)) {
            showTilloraWarning(m_screen,
                               QStringLiteral("Fix item quantity and price before saving."));
            co_return false;
        }
    }
    // An offline invoice is written whole into the offline store: header, lines, payments.
    if (m_state->isOfflineDraft()) {
        if (!saveLines) co_return false;
        const bool stored = co_await saveLines(true);
        co_return self &&stored;
    }
    const auto saleId = serverSaleId();
    if (!saleId) co_return false;
    // Read once before the waits, so the line save and the settling below follow the same choice.
    const bool fullPaid = m_state->draftPaymentFullPaid;
    // Checked before anything is sent: a payment without a rate has no base amount to save.
    if (!SaleEditorPaymentNotes::amountPaidUsdForSave(*m_state)) {
        const QString secondary = m_state->currencies.effectiveSecondaryCurrency();
        showTilloraWarning(m_screen,
                           QStringLiteral("FX rate is required for a ") +
                               (secondary.isEmpty() ? QStringLiteral("non-base") : secondary) +
                               QStringLiteral(" payment."));
        co_return false;
    }
    m_state->busy = true;
    m_state->redraw();
    try {
        if (saveLines) {
            const bool linesSaved = co_await saveLines(fullPaid);
            // The editor may have closed during the line save. Then nothing more is written and
            // the save counts as not done.
            if (!self || !m_state) co_return false;
            // A line save that lost the connection stored the whole invoice offline.
            if (!linesSaved || m_state->isOfflineDraft()) {
                m_state->busy = false;
                m_state->redraw();
                co_return linesSaved;
            }
        }
        // Read after the lines are saved, so the balance below is worked out from the new line
        // totals.
        QJsonObject fresh = co_await SalesServiceApi::getSale(*saleId);
        if (!self || !m_state) co_return false;
        if (saleApproved(fresh)) {
            // Approved meanwhile (on another till, or by an approval whose answer was lost):
            // nothing of the draft is written onto it, and it shows as it now is.
            co_await applyServerSale(fresh);
            if (!self || !m_state) co_return false;
            m_state->busy = false;
            m_state->redraw();
            co_return true;
        }
        m_state->sale = fresh;
        const Decimal balance = SaleEditorPaymentNotes::availableUsd(*m_state, fresh);
        // Has to come before the payments are saved: it fits the draft payment to the balance just
        // worked out, not to the one the editor had before.
        if (fullPaid) SaleEditorPaymentNotes::settleFull(*m_state, balance);
        co_await SaleEditorPaymentNotes::save(m_state, balance);
        if (!self || !m_state) co_return false;
        const QJsonObject body = headerBody(*m_state);
        co_await SalesServiceApi::updateSaleHeader(body, *saleId);
        if (!self || !m_state) co_return false;
        // Copies the fields just sent onto the sale held here, which saves reading the invoice
        // once more.
        QJsonObject sale = m_state->sale.value_or(QJsonObject());
        for (auto it = body.begin(); it != body.end(); ++it)
            sale.insert(it.key(), it.value());
        // The body carries the customer's id alone, so the name has to be filled in separately for
        // the editor to show the new customer.
        if (m_state->customer) {
            sale.insert(QStringLiteral("customer_name"),
                        lenient::toString(lenient::firstPresent(
                            *m_state->customer, {"name", "full_name", "customer_name"})));
        }
        m_state->sale = sale;
        // Reached only once the header update has gone through; after a failure, header changes
        // still count as unsaved.
        m_state->markHeaderClean();
    } catch (...) {
        // Steps that finished before the error stay on the server, since there is no rollback.
        const QString text = SaleEditorText::apiErrorText(std::current_exception());
        if (!self || !shown()) co_return false;
        showTilloraError(m_screen, QStringLiteral("Save error: ") + text);
        m_state->busy = false;
        m_state->redraw();
        co_return false;
    }
    // The save itself has succeeded by now, so the result is true even if the screen is no longer
    // visible.
    if (shown()) {
        m_state->busy = false;
        m_state->redraw();
    }
    co_return true;
}

// Only the Approve button gives true; Cancel and the close button both reject.
QCoro::Task<bool> SaleEditorApproval::showApproveSummary()
{
    if (!shown()) co_return false;
    auto *dialog = new ApproveSummaryDialog(m_screen, *m_state);
    const int code = co_await awaitDialog(dialog);
    co_return code == QDialog::Accepted;
}

// Finds out what became of a request whose answer never came, by reading the invoice again. True:
// the status is the one asked for. False: it is not, as when an approval was sent and the invoice
// is still a draft. Empty: unknown, because there is no id, the editor has gone or the read failed
// too.
QCoro::Task<std::optional<bool>> SaleEditorApproval::reloadAfterTimeout(bool approved)
{
    const QPointer<SaleEditorApproval> self(this);
    const auto saleId = serverSaleId();
    if (!saleId) co_return std::nullopt;
    std::optional<QJsonObject> sale;
    // A failed read is not passed on; `sale` stays empty and the warning below tells the user.
    try {
        sale = co_await SalesServiceApi::getSale(*saleId);
    } catch (...) {
    }
    if (!self || !shown()) co_return std::nullopt;
    if (!sale) {
        showTilloraWarning(m_screen, QStringLiteral("The server did not answer in time and the "
                                                    "invoice's status could not be checked. "
                                                    "Open the invoice again before retrying."));
        co_return std::nullopt;
    }
    co_await applyServerSale(*sale);
    // Uses only the coroutine's own values, so it holds even if the editor closed while the lines
    // were rebuilt.
    co_return saleApproved(*sale) == approved;
}

// Shared by approve() and unapprove(). `approved` is the status the request should lead to and
// matters only after a timeout. doneText also serves when the reload shows that the request did go
// through, and unchangedText when it did not. apiText picks how an error is worded:
// apiErrorText(), or the server's own body through failureDetail().
QCoro::Task<> SaleEditorApproval::changeStatus(QCoro::Task<QJsonObject> request, bool approved,
                                               QString doneText, QString unchangedText,
                                               QString failurePrefix, bool apiText)
{
    const QPointer<SaleEditorApproval> self(this);
    m_state->busy = true;
    m_state->redraw();
    std::optional<QJsonObject> sale;
    std::exception_ptr error;
    try {
        sale = co_await std::move(request);
    } catch (...) {
        // Kept for later, because C++ does not allow co_await inside a catch block and the timeout
        // branch has to wait for a reload.
        error = std::current_exception();
    }
    if (!self || !shown()) co_return;
    if (sale) {
        co_await applyServerSale(*sale);
        if (self && shown()) showTilloraSuccess(m_screen, doneText);
    } else if (HttpFailure::isTimeout(error)) {
        // The request may have gone through: the invoice's status tells.
        const std::optional<bool> done = co_await reloadAfterTimeout(approved);
        // An empty result gets no message here: reloadAfterTimeout() has already warned about a
        // failed read.
        if (self && shown() && done) {
            if (*done)
                showTilloraSuccess(m_screen, doneText);
            else
                showTilloraWarning(m_screen, unchangedText);
        }
    } else {
        showTilloraError(m_screen, failurePrefix + (apiText ? SaleEditorText::apiErrorText(error)
                                                            : failureDetail(error)));
    }
    // Tested again, as the branches above wait as well.
    if (self && shown()) {
        m_state->busy = false;
        m_state->redraw();
    }
}

// A press while another operation runs is ignored, and so is one without the right to approve.
QCoro::Task<> SaleEditorApproval::approve()
{
    const QPointer<SaleEditorApproval> self(this);
    if (m_running || !shown()) co_return;
    const SalesAccessPtr access = SalesAccessScope::of(m_screen);
    if (!access->can(QStringLiteral("sales.approve"))) co_return;
    RunningFlag running(this);
    // An offline draft is only sent to the server here; approving it takes another press once it
    // is there.
    if (m_state->isOfflineDraft()) {
        if (!access->can(QStringLiteral("sales.create"))) {
            showTilloraWarning(m_screen,
                               QStringLiteral("Your account cannot sync offline invoices."));
            co_return;
        }
        const bool synced = co_await syncOfflineInvoice();
        if (!synced && self && shown())
            showTilloraWarning(
                m_screen, QStringLiteral("Draft is saved offline. Approve live after it syncs."));
        co_return;
    }
    // A user who may approve but not create skips the save, and the server approves the invoice as
    // it was last stored.
    if (access->can(QStringLiteral("sales.create"))) {
        const bool saved = co_await saveDraftChanges();
        if (!self || !saved || !shown()) co_return;
        // The save found the invoice approved already, so there is nothing left to ask or send.
        if (m_state->isApprovedInvoice()) {
            showTilloraSuccess(m_screen, QStringLiteral("Invoice approved."));
            co_return;
        }
        // The connection was lost during the save, and a locally kept draft cannot be approved.
        if (m_state->isOfflineDraft()) {
            showTilloraWarning(
                m_screen, QStringLiteral("Draft is saved offline. Approve live after it syncs."));
            co_return;
        }
    }
    // Looked up after the save, because the save may have just created the invoice.
    const auto saleId = serverSaleId();
    if (!saleId) co_return;
    const bool confirmed = co_await showApproveSummary();
    if (!self || !confirmed || !shown()) co_return;
    QCoro::Task<> change = changeStatus(
        SalesServiceApi::approveSale(*saleId), true, QStringLiteral("Invoice approved."),
        QStringLiteral("The server did not answer in time. The invoice is still "
                       "a draft."),
        QStringLiteral("Approve error: "), true);
    co_await change;
    // Judged by the invoice's status and not by the request's answer, so an approval confirmed by
    // the reload after a timeout leads here too.
    if (self && shown() && m_state->isApprovedInvoice())
        ReceiptPrinting::afterApproval(m_screen, *saleId);
}

// Sends the open offline invoice to the server and moves the editor onto the result. Once the push
// has succeeded it returns true even if the screen is no longer shown; a failure is recorded in
// the offline store and the draft stays there.
QCoro::Task<bool> SaleEditorApproval::syncOfflineInvoice()
{
    const QPointer<SaleEditorApproval> self(this);
    if (!shown() || !m_state->isOfflineDraft()) co_return false;
    // What the cashier changed since the last line save is pushed too. While the queue's own
    // push runs, a record written again unchanged would only send the invoice once more.
    if (!saveLines) co_return false;
    if (!SalesOfflineSync::isPushRunning() || m_state->hasUnsavedItems()) {
        const bool stored = co_await saveLines(true);
        // The wait may have changed the mode: a push running in the background can have moved the
        // editor to the server invoice.
        if (!self || !stored || !shown() || !m_state->isOfflineDraft()) co_return false;
    }
    // The client id is what ties the stored record, the push and this editor together; without one
    // there is nothing to send.
    const QString clientId =
        lenient::toString(m_state->sale->value(QStringLiteral("offline_client_id"))).trimmed();
    if (clientId.isEmpty()) co_return false;
    m_state->busy = true;
    m_state->redraw();
    try {
        // A push already running is waited for: it may be sending this very invoice.
        QJsonObject sale = co_await SalesOfflineSync::joinOrSyncPendingInvoice(clientId);
        if (!self || !m_state) co_return false;
        // The push's signal may already have moved the editor onto the server's invoice.
        if (m_state->mode != SaleEditorState::Mode::server) {
            QCoro::Task<> follow = followPushed(clientId, sale);
            co_await follow;
        }
        if (!self || !shown()) co_return true;
        showTilloraSuccess(m_screen,
                           QStringLiteral("Offline draft synced. Approve it live when ready."));
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        if (!self || !m_state) co_return false;
        // Thrown again to separate standard exceptions, which are recorded themselves, from
        // anything else. This comes before the shown() test, so the error is recorded for a hidden
        // screen as well.
        try {
            std::rethrow_exception(error);
        } catch (const std::exception &e) {
            SalesOfflineStore::markSyncError(clientId, e);
        } catch (...) {
            SalesOfflineStore::markSyncError(clientId, QStringLiteral("Unknown error"));
        }
        if (shown()) {
            // A lost connection is an expected state and gets a plain notice; other errors are
            // shown with their text.
            if (SalesOfflineStore::isNetworkError(error))
                showTilloraWarning(m_screen,
                                   QStringLiteral("Still offline. Draft remains saved locally."));
            else
                showTilloraWarning(m_screen, QStringLiteral("Sync error: ") +
                                                 SaleEditorText::apiErrorText(error));
        }
        m_state->busy = false;
        m_state->redraw();
        co_return false;
    }
    m_state->busy = false;
    m_state->redraw();
    co_return true;
}

// Turns the editor from the offline draft into the invoice the server made of it. A second call
// for the same push does nothing, since the mode is already `server`.
QCoro::Task<> SaleEditorApproval::followPushed(QString clientId, QJsonObject sale)
{
    if (!m_state || m_state->mode == SaleEditorState::Mode::server) co_return;
    // Before a sale is held, the id comes from the state itself.
    const QString own =
        m_state->sale
            ? lenient::toString(m_state->sale->value(QStringLiteral("offline_client_id"))).trimmed()
            : m_state->offlineClientId.trimmed();
    // A push can concern any queued invoice, so only a matching, non-blank id may change this
    // editor.
    if (own.isEmpty() || own != clientId.trimmed()) co_return;
    // Without a server id the editor stays on the offline draft.
    const auto id = lenient::serverIdOf(sale.value(QStringLiteral("id")));
    if (!id) co_return;
    // Mode and id change before the wait below, so a call arriving meanwhile stops at the first
    // check.
    m_state->mode = SaleEditorState::Mode::server;
    m_state->offlineClientId.clear();
    m_state->saleId = id;
    // The server invoice keeps the account and currency the editor shows for it.
    const auto &bucket = m_state->payments.defaultBucket;
    RowViewStore::setInvoiceDefault(
        *id, bucket ? lenient::toInt64OrNull(bucket->value(QStringLiteral("id"))) : std::nullopt,
        m_state->currencies.uiCurrency);
    const QPointer<SaleEditorApproval> self(this);
    QCoro::Task<> apply = applyServerSale(sale);
    co_await apply;
    // A notice that the invoice is kept on the device is no longer true.
    if (self && m_state && m_state->mode == SaleEditorState::Mode::server)
        withdrawTilloraMessage(offlineNotices());
}

// Returns an approved invoice to draft after a confirmation. Approval needs another right than
// this does: "sales.approved.edit" is asked for here.
QCoro::Task<> SaleEditorApproval::unapprove()
{
    const QPointer<SaleEditorApproval> self(this);
    if (m_running || !shown()) co_return;
    if (!SalesAccessScope::of(m_screen)->can(QStringLiteral("sales.approved.edit"))) co_return;
    const auto saleId = serverSaleId();
    if (!saleId) {
        showTilloraWarning(m_screen, QStringLiteral("Open an approved invoice first."));
        co_return;
    }
    if (!m_state->isApprovedInvoice()) {
        showTilloraWarning(m_screen, QStringLiteral("Only approved invoices can be unapproved."));
        co_return;
    }
    // Set before the question is asked, so a second press while the dialog is open does nothing.
    RunningFlag running(this);
    QString label = m_state->invoiceNo.trimmed();
    // Without an invoice number the id stands in: 57 is shown as "INV-57".
    if (label.isEmpty()) label = QStringLiteral("INV-") + QString::number(*saleId);
    QCoro::Task<bool> asking = showTilloraConfirmDialog(
        m_screen, QStringLiteral("Unapprove Invoice?"),
        QStringLiteral("Are you sure you want to return ") + label +
            QStringLiteral(" to Draft? Inventory deducted by this invoice will be restored, and "
                           "payment notes will return to Draft."),
        QStringLiteral("Unapprove Invoice"));
    const bool confirmed = co_await asking;
    if (!self || !confirmed || !shown()) co_return;
    // `false` is the approved status wanted, so after a timeout the request counts as done when
    // the invoice is no longer approved.
    QCoro::Task<> change =
        changeStatus(SalesServiceApi::returnSaleToDraft(*saleId), false,
                     QStringLiteral("Invoice returned to Draft."),
                     QStringLiteral("The server did not answer in time. The invoice is still "
                                    "approved."),
                     QStringLiteral("Unapprove failed: "), false);
    co_await change;
}

// The server converts what it has stored, not what the editor shows, so the draft is saved after
// the confirmation and before the request.
QCoro::Task<> SaleEditorApproval::convertToQuotation()
{
    const QPointer<SaleEditorApproval> self(this);
    if (m_running || !shown()) co_return;
    if (!SalesAccessScope::of(m_screen)->can(QStringLiteral("sales.create"))) co_return;
    const auto saleId = serverSaleId();
    if (!saleId) {
        showTilloraWarning(m_screen, QStringLiteral("Create the invoice first."));
        co_return;
    }
    if (m_state->isApprovedInvoice()) {
        showTilloraWarning(m_screen, QStringLiteral("Only draft invoices can be converted."));
        co_return;
    }
    if (m_state->rows.isEmpty()) {
        showTilloraWarning(m_screen, QStringLiteral("Add at least one item first."));
        co_return;
    }
    RunningFlag running(this);
    QCoro::Task<bool> asking = showTilloraConfirmDialog(
        m_screen, QStringLiteral("Convert to Quotation?"),
        QStringLiteral("This will create a quotation from the saved draft invoice data."),
        QStringLiteral("Create Quotation"));
    const bool confirmed = co_await asking;
    if (!self || !confirmed || !shown()) co_return;
    const bool saved = co_await saveDraftChanges();
    if (!self || !saved || !shown()) co_return;
    m_state->busy = true;
    m_state->redraw();
    // Stays empty when the reply has no readable id; the success message still appears, but the
    // editor stays where it is.
    std::optional<qint64> quotationId;
    std::exception_ptr error;
    try {
        const QJsonObject reply = co_await SalesServiceApi::convertDraftInvoiceToQuotation(*saleId);
        quotationId = SaleEditorText::toInt(reply.value(QStringLiteral("id")));
    } catch (...) {
        error = std::current_exception();
    }
    if (!self || !shown()) co_return;
    if (!error) {
        showTilloraSuccess(m_screen, QStringLiteral("Quotation created."));
    } else if (HttpFailure::isTimeout(error)) {
        // A quotation may have been made: a second conversion would make another one.
        showTilloraWarning(m_screen, QStringLiteral("The server did not answer in time. Check the "
                                                    "quotations list before converting again."));
        // The answer is not needed: the call just brings the invoice shown here up to date.
        co_await reloadAfterTimeout(false);
    } else {
        showTilloraError(m_screen, QStringLiteral("Convert failed: ") + failureDetail(error));
    }
    if (!self || !shown()) co_return;
    // Cleared before the route is replaced, because that may take this screen away.
    m_state->busy = false;
    m_state->redraw();
    if (quotationId && replaceRoute)
        replaceRoute(QStringLiteral("/quotation-editor"),
                     QVariantMap{{QStringLiteral("quotationId"), *quotationId}});
}

// `choice` holds the kind and an optional suffix: "png_images" means kind "png" with images, "pdf"
// means a PDF without them.
QCoro::Task<> SaleEditorApproval::download(QString choice)
{
    const QPointer<SaleEditorApproval> self(this);
    if (!shown()) co_return;
    const auto saleId = serverSaleId();
    if (!saleId) {
        showTilloraWarning(m_screen, QStringLiteral("Create the invoice first."));
        co_return;
    }
    if (m_state->hasUnsavedItems() || m_state->hasUnsavedHeaderChanges()) {
        QCoro::Task<bool> asking = showTilloraConfirmDialog(
            m_screen, QStringLiteral("Save before download?"),
            QStringLiteral("Download uses the saved invoice data. Save current changes first?"),
            QStringLiteral("Save & Download"));
        const bool save = co_await asking;
        if (!self || !save || !shown()) co_return;
        const bool saved = co_await saveDraftChanges();
        if (!self || !saved || !shown()) co_return;
        // If the save finds the invoice approved meanwhile, the editor shows it as it now is and
        // no document is made; the user can ask again.
        if (m_state->isApprovedInvoice()) {
            showTilloraSuccess(m_screen, QStringLiteral("Invoice approved."));
            co_return;
        }
    }
    // Tested after the questions and right before the flag is set, with no wait in between, so two
    // downloads cannot both get past it.
    if (m_state->downloading) co_return;
    const bool images = choice.endsWith(QStringLiteral("_images"));
    const QString kind = QString(choice).replace(QStringLiteral("_images"), QString());
    // Local copies, because the document can take longer than the editor stays open and the code
    // after the wait must not use members.
    QPointer<QWidget> screen = m_screen;
    const QPointer<SaleEditorState> state = m_state;
    state->downloading = true;
    state->redraw();
    std::exception_ptr failed;
    try {
        co_await downloadInvoiceDocument(screen, kind, images, *saleId);
    } catch (...) {
        failed = std::current_exception();
    }
    // Reset after success and failure alike; otherwise the check above would turn down every later
    // download.
    if (state) {
        state->downloading = false;
        if (screen) state->redraw();
    }
    // Passed on only now, with the flag cleared, and left to the caller to report.
    if (failed) std::rethrow_exception(failed);
}

} // namespace mirvanto
