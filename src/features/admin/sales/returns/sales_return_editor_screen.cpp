/*
 * Edits one sales return, new or saved. The state lives in members: JSON objects for invoice,
 * customer, warehouse, account and session, plus the lines and the text typed in the form.
 * redraw() carries that state into the widgets and gives the document editor a fresh set of
 * inputs. Loads, dialogs, saving and approving are coroutines that test a QPointer to the screen
 * after waiting, before they touch a member. payload() checks the state and builds the body that
 * save() sends, and after a save or an approval the return is read again from the server.
 */
#include "features/admin/sales/returns/sales_return_editor_screen.h"

#include "core/network/error_message.h"
#include "core/utils/lenient.h"
#include "features/admin/sales/returns/approve_sales_return_dialog.h"
#include "features/admin/sales/returns/pick_sale_invoice_dialog.h"
#include "features/admin/sales/returns/sales_return_line_dialog.h"
#include "features/admin/sales/returns/sales_return_texts.h"
#include "features/admin/sales/returns/sales_returns_api.h"
#include "features/admin/sales/returns/sales_returns_palette.h"
#include "platform/dialogs.h"
#include "platform/navigator.h"
#include "shared/ui/tillora_button.h"
#include "shared/ui/tillora_loading_panel.h"
#include "shared/ui/tillora_toasts.h"
#include "shared/widgets/document_editor/tillora_document_editor.h"
#include "shared/widgets/tillora_currency_display_scope.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTimer>
#include <QVBoxLayout>

namespace mirvanto {

namespace {

// Keeps "no usable number" apart from 0, which the id comparisons below rely on.
std::optional<qint64> toInt(const QJsonValue &v)
{
    return lenient::toInt64OrNull(v);
}

QString str(const QJsonValue &v)
{
    return lenient::textForm(v);
}

// A missing key reads as undefined and a JSON null as null; both count as absent. An empty string,
// 0 and false count as present.
bool present(const QJsonValue &v)
{
    return !v.isUndefined() && !v.isNull();
}

QString failureText(std::exception_ptr error)
{
    return tilloraErrorMessage(error, QStringLiteral("Request failed"));
}

// An account with id 7 and a blank name is shown as "Account #7".
QString bucketName(const QJsonObject &bucket)
{
    const QString name = str(bucket.value(QStringLiteral("name"))).trimmed();
    return name.isEmpty() ? QStringLiteral("Account #") + str(bucket.value(QStringLiteral("id")))
                          : name;
}

} // namespace

// Goes through text, so the id may arrive as a number or a string: 42 and " 42 " both give 42,
// while "0", "-3" and "abc" give none.
std::optional<qint64> SalesReturnEditorScreen::idFromRouteArgs(const QVariantMap &args)
{
    const QVariant v = args.value(QStringLiteral("returnId"));
    if (!v.isValid() || v.isNull()) return std::nullopt;
    bool ok = false;
    const qint64 id = v.toString().trimmed().toLongLong(&ok);
    if (ok && id > 0) return id;
    return std::nullopt;
}

// Looks under several keys because accounts from the list and the one loadReturn() puts together
// need not name the currency alike. Trimming and upper-casing make " slsh " equal to "SLSH" when
// compared. The result is empty when no currency is known.
QString SalesReturnEditorScreen::bucketCurrency(const QJsonObject &bucket)
{
    return str(lenient::firstPresent(bucket,
                                     {"currency", "currency_kind", "refund_account_currency"}))
        .trimmed()
        .toUpper();
}

// A refund from an account outside the base currency is converted at the typed rate.
bool SalesReturnEditorScreen::refundNeedsRate() const
{
    // With no account chosen, or one that names no currency, this is empty and no rate is asked
    // for.
    const QString currency = bucketCurrency(m_refundAccount);
    return !currency.isEmpty() &&
           currency != TilloraCurrencyDisplay::of(this).baseCurrency.trimmed().toUpper();
}

Decimal SalesReturnEditorScreen::refundTotal() const
{
    return salesReturnPreviewUsd(m_lines, fxText(), TilloraCurrencyDisplay::of(this).baseCurrency);
}

SalesReturnEditorScreen::SalesReturnEditorScreen(std::optional<qint64> returnId, QWidget *parent)
    : QWidget(parent)
    , m_returnId(returnId)
{
    setObjectName(QStringLiteral("salesReturnEditorScreen"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    m_loadingPanel = new TilloraLoadingPanel(QStringLiteral("Loading return..."), 220, this);
    m_loadingPanel->setObjectName(QStringLiteral("salesReturnEditorLoading"));
    m_loadingPanel->hide();
    column->addWidget(m_loadingPanel, 1);
    m_editor = new TilloraDocumentEditor(this);
    m_editor->setObjectName(QStringLiteral("salesReturnEditorDocument"));
    column->addWidget(m_editor, 1);
    // Must come before the loads and the first redraw, which write to the widgets created here.
    buildForm();
    TilloraCurrencyDisplayScope::watch(this, [this] { scheduleRedraw(); });

    // The tasks are not awaited: each runs up to its first wait and the replies may come in any
    // order. Where two of them touch the same member, the code has to give the same end state
    // either way; see hydrateRefundAccount() and the test in loadCurrentSession().
    loadBuckets();
    loadCurrentSession();
    if (m_returnId) loadReturn();
    redraw();
}

SalesReturnEditorScreen::~SalesReturnEditorScreen() = default;

void SalesReturnEditorScreen::buildForm()
{
    // Created without a parent, like m_totals below; redraw() passes both to the editor as side
    // sections.
    m_form = new QWidget;
    m_form->setObjectName(QStringLiteral("salesReturnForm"));
    auto *form = new QFormLayout(m_form);
    form->setContentsMargins(0, 0, 0, 0);
    form->setRowWrapPolicy(QFormLayout::WrapLongRows);
    auto edited = [this] { markDirty(); };
    m_returnNo = new QLineEdit(m_form);
    m_returnNo->setObjectName(QStringLiteral("returnNoField"));
    // textEdited fires for typing but not for setText(), so filling the form in loadReturn() does
    // not mark it as changed.
    connect(m_returnNo, &QLineEdit::textEdited, this, edited);
    form->addRow(QStringLiteral("Return No"), m_returnNo);
    m_returnDate =
        new QLineEdit(QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")), m_form);
    m_returnDate->setObjectName(QStringLiteral("returnDateField"));
    connect(m_returnDate, &QLineEdit::textEdited, this, edited);
    form->addRow(QStringLiteral("Return Date"), m_returnDate);
    auto value = [this](const char *name) {
        auto *l = new QLabel(QStringLiteral("-"), m_form);
        l->setObjectName(QLatin1String(name));
        l->setWordWrap(true);
        return l;
    };
    m_statusValue = value("returnStatusValue");
    form->addRow(QStringLiteral("Status"), m_statusValue);
    m_invoiceValue = value("returnInvoiceValue");
    form->addRow(QStringLiteral("Sale Invoice"), m_invoiceValue);
    m_customerValue = value("returnCustomerValue");
    form->addRow(QStringLiteral("Customer"), m_customerValue);
    m_warehouseValue = value("returnWarehouseValue");
    form->addRow(QStringLiteral("Warehouse"), m_warehouseValue);
    m_sessionValue = value("returnSessionValue");
    form->addRow(QStringLiteral("Cash Session"), m_sessionValue);
    m_account = new QComboBox(m_form);
    m_account->setObjectName(QStringLiteral("returnAccountField"));
    // activated fires only when the user chooses an entry. The clear() and setCurrentIndex() calls
    // in redraw() therefore do not come back here as a choice.
    connect(m_account, &QComboBox::activated, this,
            [this](int index) { setRefundAccountId(m_account->itemData(index).toLongLong()); });
    form->addRow(QStringLiteral("Refund Account"), m_account);
    m_accountValue = value("returnAccountValue");
    form->addRow(QString(), m_accountValue);
    m_fxRow = new QWidget(m_form);
    auto *fxl = new QFormLayout(m_fxRow);
    fxl->setContentsMargins(0, 0, 0, 0);
    m_fx = new QLineEdit(m_fxRow);
    m_fx->setObjectName(QStringLiteral("returnFxField"));
    // Unlike the other text fields this one also asks for a redraw, since the line amounts and
    // totals are computed from the rate.
    connect(m_fx, &QLineEdit::textEdited, this, [this] {
        markDirty();
        scheduleRedraw();
    });
    fxl->addRow(QStringLiteral("FX (1 USD = ? SLSH)"), m_fx);
    form->addRow(m_fxRow);
    auto *pick = new TilloraButton(QStringLiteral("Pick Sale Invoice"), m_form);
    pick->setObjectName(QStringLiteral("pickSaleButton"));
    pick->setIconName(QStringLiteral("receipt"));
    pick->setExpanded(true);
    pick->setOnPressed([this] { pickSale(); });
    m_pickButton = pick;
    form->addRow(m_pickButton);
    m_draftFields = new QWidget(m_form);
    auto *dl = new QFormLayout(m_draftFields);
    dl->setContentsMargins(0, 0, 0, 0);
    m_reason = new QLineEdit(m_draftFields);
    m_reason->setObjectName(QStringLiteral("returnReasonField"));
    connect(m_reason, &QLineEdit::textEdited, this, edited);
    dl->addRow(QStringLiteral("Reason"), m_reason);
    m_note = new QPlainTextEdit(m_draftFields);
    m_note->setObjectName(QStringLiteral("returnNoteField"));
    m_note->setMaximumHeight(60);
    connect(m_note, &QPlainTextEdit::textChanged, this, [this] {
        // textChanged also fires when the code sets the text, so the focus test lets through
        // changes made while the user is in the field. loadReturn() blocks the signal as well,
        // because the note may have the focus during a reload.
        if (m_note->hasFocus()) markDirty();
    });
    dl->addRow(QStringLiteral("Note"), m_note);
    form->addRow(m_draftFields);

    m_totals = new QWidget;
    m_totals->setObjectName(QStringLiteral("salesReturnTotals"));
    auto *tl = new QFormLayout(m_totals);
    tl->setContentsMargins(0, 0, 0, 0);
    m_total = new QLabel(m_totals);
    m_total->setObjectName(QStringLiteral("returnTotalValue"));
    m_refund = new QLabel(m_totals);
    m_refund->setObjectName(QStringLiteral("returnRefundValue"));
    m_refund->setStyleSheet(QStringLiteral("font-weight: 700;"));
    auto *heading = new QLabel(QStringLiteral("Totals Preview"), m_totals);
    heading->setStyleSheet(QStringLiteral("font-weight: 700;"));
    tl->addRow(heading);
    tl->addRow(QStringLiteral("Total"), m_total);
    tl->addRow(QStringLiteral("Refund"), m_refund);
}

// The accounts offered for choice: id and account must both be readable as numbers. Only an
// explicit is_active of false rules one out; a missing flag counts as active.
QList<QJsonObject> SalesReturnEditorScreen::refundBuckets() const
{
    QList<QJsonObject> out;
    for (const QJsonObject &b : m_buckets) {
        if (toInt(b.value(QStringLiteral("id"))) && toInt(b.value(QStringLiteral("account"))) &&
            b.value(QStringLiteral("is_active")) != QJsonValue(false))
            out.push_back(b);
    }
    return out;
}

QString SalesReturnEditorScreen::fxText() const
{
    return m_fx->text();
}

// Session 12 with shift "Morning" and status "OPEN" gives "Morning #12 / OPEN". Without a shift
// name it reads "Session #12 / OPEN", and without an id just "-".
QString SalesReturnEditorScreen::sessionInfo() const
{
    if (!present(m_session.value(QStringLiteral("id")))) return QStringLiteral("-");
    const QString shift = str(m_session.value(QStringLiteral("shift_name")));
    const QString status = str(m_session.value(QStringLiteral("status")));
    return (shift.isEmpty() ? QStringLiteral("Session") : shift) + QStringLiteral(" #") +
           str(m_session.value(QStringLiteral("id"))) + QStringLiteral(" / ") +
           (status.isEmpty() ? QStringLiteral("-") : status);
}

// The flag holds back approval in openApprove() until the changes are saved. It does not redraw;
// callers whose change affects the display ask for that themselves.
void SalesReturnEditorScreen::markDirty()
{
    m_dirty = true;
}

// Replaces the short account object from loadReturn() with the full entry of the same id. It is
// called after the account list arrives and after the return arrives, so it works whichever comes
// first. Without a match the short object stays.
void SalesReturnEditorScreen::hydrateRefundAccount()
{
    const std::optional<qint64> id = toInt(m_refundAccount.value(QStringLiteral("id")));
    if (!id) return;
    // Searches all accounts rather than refundBuckets(), so a return booked on an account that is
    // now inactive still gets its full entry.
    for (const QJsonObject &b : m_buckets) {
        if (toInt(b.value(QStringLiteral("id"))) == id) {
            m_refundAccount = b;
            return;
        }
    }
}

QCoro::Task<> SalesReturnEditorScreen::loadBuckets()
{
    QPointer<SalesReturnEditorScreen> self(this);
    QList<QJsonObject> buckets;
    try {
        auto request = SalesReturnsApi::listRefundAccounts();
        buckets = co_await request;
    } catch (...) {
        // A failed load ends as an empty list, which redraw() shows as "No active account" with
        // the choice disabled.
        buckets.clear();
    }
    if (!self) co_return;
    m_buckets = buckets;
    hydrateRefundAccount();
    scheduleRedraw();
}

QCoro::Task<> SalesReturnEditorScreen::loadCurrentSession()
{
    QPointer<SalesReturnEditorScreen> self(this);
    auto request = SalesReturnsApi::currentSession();
    const std::optional<QJsonObject> session = co_await request;
    // A session already set wins. loadReturn() overwrites without such a test when the return
    // names a session, so the return's own session is kept in either order of arrival.
    if (!self || !session || present(m_session.value(QStringLiteral("id")))) co_return;
    // Reduced to the three keys that sessionInfo() and payload() read. A missing status becomes
    // "OPEN", and the shift name falls back to the session's name.
    m_session = QJsonObject{
        {QStringLiteral("id"), session->value(QStringLiteral("id"))},
        {QStringLiteral("status"), present(session->value(QStringLiteral("status")))
                                       ? session->value(QStringLiteral("status"))
                                       : QJsonValue(QStringLiteral("OPEN"))},
        {QStringLiteral("shift_name"), present(session->value(QStringLiteral("shift_name")))
                                           ? session->value(QStringLiteral("shift_name"))
                                           : session->value(QStringLiteral("name"))}};
    scheduleRedraw();
}

QCoro::Task<> SalesReturnEditorScreen::loadReturn()
{
    if (!m_returnId) co_return;
    QPointer<SalesReturnEditorScreen> self(this);
    // A later loadReturn() takes a new ticket, which makes this one's reply stale.
    const int ticket = m_loads.next();
    m_loading = true;
    redraw();
    try {
        auto request = SalesReturnsApi::getReturn(*m_returnId);
        const QJsonObject r = co_await request;
        // From here to the end of the block nothing waits, so the fields change together and no
        // half-filled form is shown.
        if (!self || !m_loads.isCurrent(ticket)) co_return;
        const QString status = str(r.value(QStringLiteral("status"))).trimmed().toUpper();
        m_status = status.isEmpty() ? QStringLiteral("DRAFT") : status;
        // Without a date in the reply the field keeps what it holds, which is today's date on a
        // freshly opened screen.
        if (present(r.value(QStringLiteral("return_date"))))
            m_returnDate->setText(str(r.value(QStringLiteral("return_date"))));
        m_returnNo->setText(str(r.value(QStringLiteral("return_no"))));
        m_reason->setText(str(r.value(QStringLiteral("reason"))));
        {
            const QSignalBlocker block(m_note);
            m_note->setPlainText(str(r.value(QStringLiteral("note"))));
        }
        m_fx->setText(str(r.value(QStringLiteral("fx_rate_used"))));
        m_invoice =
            QJsonObject{{QStringLiteral("id"), r.value(QStringLiteral("sale"))},
                        {QStringLiteral("invoice_no"), r.value(QStringLiteral("sale_invoice_no"))}};
        m_customer =
            present(r.value(QStringLiteral("customer")))
                ? QJsonObject{{QStringLiteral("id"), r.value(QStringLiteral("customer"))},
                              {QStringLiteral("name"), r.value(QStringLiteral("customer_name"))}}
                : QJsonObject();
        m_warehouse =
            present(r.value(QStringLiteral("warehouse")))
                ? QJsonObject{{QStringLiteral("id"), r.value(QStringLiteral("warehouse"))},
                              {QStringLiteral("name"), r.value(QStringLiteral("warehouse_name"))}}
                : QJsonObject();
        const QJsonValue account = lenient::firstPresent(r, {"refund_account", "refund_bucket"});
        if (present(account)) {
            // Built from the return alone, so name and currency can be shown even if the account
            // list has not arrived or lacks this account. The reply gives one number, which serves
            // as both id and account.
            m_refundAccount = QJsonObject{
                {QStringLiteral("id"), account},
                {QStringLiteral("account"), account},
                {QStringLiteral("name"),
                 lenient::firstPresent(r, {"refund_account_name", "refund_bucket_name"})},
                {QStringLiteral("currency_kind"),
                 lenient::firstPresent(r, {"refund_account_currency", "refund_bucket_currency"})}};
            hydrateRefundAccount();
        } else {
            m_refundAccount = QJsonObject();
        }
        // A return without a session keeps the one found by loadCurrentSession().
        if (present(r.value(QStringLiteral("drawer_session"))))
            m_session = QJsonObject{
                {QStringLiteral("id"), r.value(QStringLiteral("drawer_session"))},
                {QStringLiteral("status"), r.value(QStringLiteral("drawer_session_status"))}};
        m_lines = SalesReturnLine::fromReturn(r);
        // Form and server agree again, so approval is no longer held back.
        m_dirty = false;
    } catch (...) {
        // An overtaken load must neither report its error nor end the loading state that belongs
        // to the newer one.
        if (!self || !m_loads.isCurrent(ticket)) co_return;
        showTilloraError(this,
                         QStringLiteral("Load failed: ") + failureText(std::current_exception()));
    }
    // Reached after success and failure alike. After a failure the form returns with the values it
    // had before.
    m_loading = false;
    redraw();
}

QCoro::Task<> SalesReturnEditorScreen::pickSale()
{
    if (!isDraft() || m_saving) co_return;
    QPointer<SalesReturnEditorScreen> self(this);
    auto *dialog = new PickSaleInvoiceDialog(this);
    auto picking = awaitDialogValue(dialog, [](PickSaleInvoiceDialog *d) { return d->picked(); });
    const std::optional<QJsonObject> picked = co_await picking;
    // None means the dialog was closed without a choice; the return is left as it was.
    if (!self || !picked) co_return;
    const QJsonObject row = *picked;
    // The whole row is kept, but redraw() and payload() use only its id and invoice_no, the same
    // two keys loadReturn() sets.
    m_invoice = row;
    m_customer =
        present(row.value(QStringLiteral("customer")))
            ? QJsonObject{{QStringLiteral("id"), row.value(QStringLiteral("customer"))},
                          {QStringLiteral("name"), row.value(QStringLiteral("customer_name"))}}
            : QJsonObject();
    m_warehouse =
        present(row.value(QStringLiteral("warehouse")))
            ? QJsonObject{{QStringLiteral("id"), row.value(QStringLiteral("warehouse"))},
                          {QStringLiteral("name"), row.value(QStringLiteral("warehouse_name"))}}
            : QJsonObject();
    // Account and lines belong to the previous invoice. With both emptied, payload() refuses to
    // save until an account is chosen again and a quantity is entered on the new lines.
    m_refundAccount = QJsonObject();
    m_lines.clear();
    markDirty();
    // Shows the new invoice with an empty item list while its lines are still loading.
    redraw();
    auto loading = loadSaleItems(lenient::toInt64(row.value(QStringLiteral("id"))));
    co_await loading;
}

QCoro::Task<> SalesReturnEditorScreen::loadSaleItems(qint64 saleId)
{
    QPointer<SalesReturnEditorScreen> self(this);
    // Counted apart from m_loads: picking a second invoice makes the first one's item reply stale
    // but leaves a running loadReturn() current.
    const int ticket = m_itemLoads.next();
    try {
        auto request = SalesReturnsApi::getInvoice(saleId);
        const QJsonObject invoice = co_await request;
        if (!self || !m_itemLoads.isCurrent(ticket)) co_return;
        const QJsonValue fx = invoice.value(QStringLiteral("fx_rate_used"));
        // The invoice's rate fills only an empty field, so a rate typed while the request was
        // under way is not overwritten.
        if (m_fx->text().trimmed().isEmpty() && present(fx)) m_fx->setText(str(fx));
        m_lines = SalesReturnLine::fromInvoice(invoice);
    } catch (...) {
        if (!self || !m_itemLoads.isCurrent(ticket)) co_return;
        showTilloraError(this, QStringLiteral("Sale items load failed: ") +
                                   failureText(std::current_exception()));
    }
    // Runs after a failure too, which then leaves the item list as pickSale() emptied it.
    redraw();
}

// An index outside the list is ignored, as the lines may have been replaced since the caller got
// it.
void SalesReturnEditorScreen::toggleLine(qsizetype index, bool on)
{
    if (!isDraft() || index < 0 || index >= m_lines.size()) return;
    m_lines[index].setSelected(on);
    markDirty();
    scheduleRedraw();
}

void SalesReturnEditorScreen::setLineQty(qsizetype index, const QString &text)
{
    if (!isDraft() || index < 0 || index >= m_lines.size()) return;
    // The text is stored as typed, without a check against the remaining quantity. That happens in
    // payload(), so a half-typed number does not disturb the user.
    m_lines[index].qtyText = text;
    markDirty();
    scheduleRedraw();
}

// Only an id that refundBuckets() offers is taken; for another id the present account stays and
// nothing is marked as changed.
void SalesReturnEditorScreen::setRefundAccountId(qint64 id)
{
    for (const QJsonObject &b : refundBuckets()) {
        if (toInt(b.value(QStringLiteral("id"))) == id) {
            m_refundAccount = b;
            markDirty();
            scheduleRedraw();
            return;
        }
    }
}

QCoro::Task<> SalesReturnEditorScreen::editLine(qsizetype index)
{
    if (!isDraft() || m_saving || index < 0 || index >= m_lines.size()) co_return;
    QPointer<SalesReturnEditorScreen> self(this);
    auto *dialog = new SalesReturnLineDialog(m_lines.at(index), this);
    auto editing = awaitDialogResult(dialog, [](SalesReturnLineDialog *d) { return d->line(); });
    const std::optional<SalesReturnLine> edited = co_await editing;
    // The index is tested again because a load finishing while the dialog was open may have
    // replaced m_lines with a shorter list.
    if (!self || !edited || index >= m_lines.size()) co_return;
    m_lines[index] = *edited;
    markDirty();
    redraw();
}

// Returns the request body, or none with the reason in *error; error may be null. The checks run
// in order and the first that fails decides the message, so the user sees one problem at a time.
std::optional<QJsonObject> SalesReturnEditorScreen::payload(QString *error) const
{
    auto fail = [error](const QString &text) {
        if (error) *error = text;
        return std::optional<QJsonObject>();
    };
    if (!present(m_invoice.value(QStringLiteral("id"))))
        return fail(QStringLiteral("Please select a sales invoice."));
    if (!present(m_warehouse.value(QStringLiteral("id"))))
        return fail(QStringLiteral("Warehouse is required."));
    const SalesReturnItems items = salesReturnItems(m_lines);
    if (items.tooHigh) {
        // tooHigh holds the position of the offending line in m_lines. A line with 3 remaining and
        // 5 typed ends here, with both quantities in the message.
        const SalesReturnLine &l = m_lines.at(*items.tooHigh);
        return fail(QStringLiteral("%1: return quantity (%2) is greater than remaining quantity "
                                   "(%3).")
                        .arg(l.name, SalesReturnLine::formatQty(l.typedQty()),
                             SalesReturnLine::formatQty(l.remaining)));
    }
    if (items.items.isEmpty()) return fail(QStringLiteral("Enter at least one return quantity."));
    if (!present(m_refundAccount.value(QStringLiteral("id"))))
        return fail(QStringLiteral("Refund account is required."));
    if (!present(m_session.value(QStringLiteral("id"))))
        return fail(QStringLiteral("No open cash session was found."));
    // Only an account outside the base currency requires a rate. This tests that something was
    // typed, not that it is a number.
    if (refundNeedsRate() && fxText().trimmed().isEmpty())
        return fail(QStringLiteral("FX rate is required for ") + bucketCurrency(m_refundAccount) +
                    QStringLiteral(" refunds."));
    QJsonObject body;
    body.insert(QStringLiteral("sale"), m_invoice.value(QStringLiteral("id")));
    // Customer and return number are sent as null when there is none, whereas date, reason and
    // note are sent as text even when empty.
    body.insert(QStringLiteral("customer"), present(m_customer.value(QStringLiteral("id")))
                                                ? m_customer.value(QStringLiteral("id"))
                                                : QJsonValue(QJsonValue::Null));
    body.insert(QStringLiteral("warehouse"), m_warehouse.value(QStringLiteral("id")));
    const QString no = m_returnNo->text().trimmed();
    body.insert(QStringLiteral("return_no"), no.isEmpty() ? QJsonValue(QJsonValue::Null) : no);
    body.insert(QStringLiteral("return_date"), m_returnDate->text().trimmed());
    body.insert(QStringLiteral("reason"), m_reason->text().trimmed());
    body.insert(QStringLiteral("note"), m_note->toPlainText().trimmed());
    body.insert(QStringLiteral("refund_account"), m_refundAccount.value(QStringLiteral("id")));
    body.insert(QStringLiteral("drawer_session"), m_session.value(QStringLiteral("id")));
    // A blank rate is left out of the body altogether. A filled one is sent as typed, whether or
    // not the account needs it.
    if (!fxText().trimmed().isEmpty())
        body.insert(QStringLiteral("fx_rate_used"), fxText().trimmed());
    body.insert(QStringLiteral("items"), items.items);
    return body;
}

QCoro::Task<> SalesReturnEditorScreen::save()
{
    // Nothing waits between this test and setting m_saving, so a second press during a running
    // save ends here.
    if (m_saving || m_approving || !isDraft()) co_return;
    QString error;
    const std::optional<QJsonObject> body = payload(&error);
    if (!body) {
        showTilloraWarning(this, error);
        co_return;
    }
    QPointer<SalesReturnEditorScreen> self(this);
    m_saving = true;
    redraw();
    try {
        if (!m_returnId) {
            auto request = SalesReturnsApi::createReturn(*body);
            const qint64 id = co_await request;
            if (!self) co_return;
            m_saving = false;
            m_dirty = false;
            // A new return is handed over to a fresh editor opened with its id, which replaces
            // this screen in the navigation. Without a navigator this screen takes the id itself
            // and reloads, so the next save updates instead of creating a second return.
            if (Navigator *nav = Navigator::of(this)) {
                nav->pushReplacement(QStringLiteral("/sale-return-editor"),
                                     QVariantMap{{QStringLiteral("returnId"), id}});
                co_return;
            }
            m_returnId = id;
            auto reload = loadReturn();
            co_await reload;
            co_return;
        }
        auto request = SalesReturnsApi::updateReturn(*m_returnId, *body);
        co_await request;
        if (!self) co_return;
        // Cleared before the reload, because the co_return below skips the end of this method and
        // loadReturn() redraws from this flag.
        m_saving = false;
        showTilloraSuccess(this, QStringLiteral("Sales return saved."));
        // loadReturn() catches its own errors, so a failed reload is reported as a load failure
        // and not as a failed save.
        auto reload = loadReturn();
        co_await reload;
        co_return;
    } catch (...) {
        // m_dirty and the typed values are left as they are, so the user can correct them and save
        // again.
        if (!self) co_return;
        showTilloraError(this, QStringLiteral("Save failed: ") +
                                   SalesReturnTexts::saveError(std::current_exception()));
    }
    m_saving = false;
    redraw();
}

QCoro::Task<> SalesReturnEditorScreen::openApprove()
{
    if (!m_returnId || !isDraft() || m_saving || m_approving) co_return;
    // The dialog is given only the return's id, so approval concerns the saved version and edits
    // still on the screen would not be part of it.
    if (m_dirty) {
        showTilloraWarning(this, QStringLiteral("Save your changes before approving the return."));
        co_return;
    }
    QPointer<SalesReturnEditorScreen> self(this);
    // Keeps save() and a second approval out while the dialog is open.
    m_approving = true;
    redraw();
    auto *dialog = new ApproveSalesReturnDialog(*m_returnId, this);
    auto closing = awaitDialog(dialog);
    co_await closing;
    if (!self) co_return;
    m_approving = false;
    // Reloaded however the dialog was closed: an approval whose wait ran out may still have gone
    // through, and only the server's status tells.
    auto reload = loadReturn();
    co_await reload;
}

// Gathers several changes into one redraw on the next pass of the event loop. Three calls in a row
// start one timer, and the later two return at the flag.
void SalesReturnEditorScreen::scheduleRedraw()
{
    if (m_redrawPending) return;
    m_redrawPending = true;
    QPointer<SalesReturnEditorScreen> self(this);
    QTimer::singleShot(0, this, [self] {
        // The flag is tested again because a direct redraw() in the meantime has cleared it and
        // already shown the change.
        if (self && self->m_redrawPending) self->redraw();
    });
}

void SalesReturnEditorScreen::redrawNow()
{
    redraw();
}

void SalesReturnEditorScreen::redraw()
{
    // Cleared first, which also cancels a redraw that is still queued.
    m_redrawPending = false;
    m_loadingPanel->setVisible(m_loading);
    m_editor->setVisible(!m_loading);
    const bool draft = isDraft();
    const TilloraCurrencyDisplayData display = TilloraCurrencyDisplay::of(this);

    m_returnNo->setEnabled(draft);
    m_returnDate->setEnabled(draft);
    m_statusValue->setText(m_status);
    const QString invoiceNo = str(m_invoice.value(QStringLiteral("invoice_no")));
    m_invoiceValue->setText(invoiceNo.isEmpty() ? QStringLiteral("-") : invoiceNo);
    const QString customer = str(m_customer.value(QStringLiteral("name")));
    m_customerValue->setText(customer.isEmpty() ? QStringLiteral("-") : customer);
    const QString warehouse = str(m_warehouse.value(QStringLiteral("name")));
    m_warehouseValue->setText(warehouse.isEmpty() ? QStringLiteral("-") : warehouse);
    m_sessionValue->setText(sessionInfo());

    const QList<QJsonObject> buckets = refundBuckets();
    m_account->clear();
    // Stays -1 when the return's account is not among those offered; the box then shows its
    // placeholder instead of the first account.
    int current = -1;
    for (const QJsonObject &b : buckets) {
        const qint64 id = toInt(b.value(QStringLiteral("id"))).value_or(0);
        m_account->addItem(bucketName(b) + QStringLiteral(" - ") + bucketCurrency(b), id);
        if (toInt(m_refundAccount.value(QStringLiteral("id"))) == id)
            current = m_account->count() - 1;
    }
    m_account->setCurrentIndex(current);
    m_account->setPlaceholderText(buckets.isEmpty() ? QStringLiteral("No active account")
                                                    : QStringLiteral("Refund Account"));
    m_account->setEnabled(draft && !buckets.isEmpty() && !m_saving);
    m_account->setVisible(draft);
    m_accountValue->setVisible(!draft);
    m_accountValue->setText(m_refundAccount.isEmpty()
                                ? QStringLiteral("-")
                                : bucketName(m_refundAccount) + QStringLiteral(" (") +
                                      bucketCurrency(m_refundAccount) + QLatin1Char(')'));
    // Hiding the row does not clear the field, so a rate typed earlier is still there when it is
    // shown again.
    m_fxRow->setVisible(draft && refundNeedsRate());
    m_pickButton->setVisible(draft);
    m_pickButton->setEnabled(!m_saving);
    m_draftFields->setVisible(draft);

    const QString total = display.moneyFromBase(refundTotal(), true);
    m_total->setText(total);
    m_refund->setText(total);

    TilloraDocumentEditorInputs in;
    in.title = m_returnId ? QStringLiteral("Sales Return") : QStringLiteral("New Sales Return");
    in.documentNumber = m_returnNo->text();
    // The editor is told only draft or approved, so every status other than a draft is passed as
    // approved. The exact status stays readable in the form and in the items header.
    in.status = draft ? TilloraDocumentStatus::draft : TilloraDocumentStatus::approved;
    in.readOnly = !draft;
    in.busy = m_saving;
    in.emptyItemsText = QStringLiteral("No return items have been loaded yet.");
    in.showFooterAddItem = false;
    in.itemsFlex = 3;
    in.sideRailFlex = 2;
    auto *headerInfo = new QLabel(
        (m_returnId ? QStringLiteral("Sales Return  ") : QStringLiteral("New Sales Return  ")) +
        m_status);
    headerInfo->setObjectName(QStringLiteral("salesReturnHeaderInfo"));
    headerInfo->setStyleSheet(QStringLiteral("font-weight: 700; font-size: 15px;"));
    in.itemsHeaderInfo = headerInfo;
    const QString rate = fxText();
    for (qsizetype i = 0; i < m_lines.size(); ++i) {
        const SalesReturnLine &l = m_lines.at(i);
        TilloraDocumentLine d;
        // The row's position travels with the line and comes back in onEditLine, where editLine()
        // checks that it is still in range.
        d.source = QVariant::fromValue(qlonglong(i));
        d.name = (l.selected ? QStringLiteral("☑ ") : QStringLiteral("☐ ")) + l.name;
        d.subtitle = QStringLiteral("%1 - Sold: %2 - Returned: %3 - Remaining: %4")
                         .arg(l.lineType, SalesReturnLine::formatQty(l.sold),
                              SalesReturnLine::formatQty(l.returned),
                              SalesReturnLine::formatQty(l.remaining));
        if (!l.noteText.trimmed().isEmpty())
            d.subtitle += QStringLiteral(" - ") + l.noteText.trimmed();
        // An unselected line shows "-" even if a quantity was typed; the text itself is kept in
        // the line.
        d.quantityText =
            l.selected && !l.qtyText.trimmed().isEmpty() ? l.qtyText : QStringLiteral("-");
        // Selects a matching pair of price and code: the base price with the base currency, or the
        // other price with the line's own currency.
        const bool inBase = l.inBaseCurrency(display.baseCurrency);
        d.unitPriceText = SalesReturnLine::formatPrice(inBase ? l.unitPriceUsd : l.unitPriceSlsh) +
                          QLatin1Char(' ') +
                          (inBase ? display.baseCurrency.trimmed().toUpper() : l.unitCurrency);
        // The line goes through the same calculation as refundTotal(), as a list of one, so the
        // row amounts and the total follow the same rules.
        SalesReturnLine alone = l;
        d.totalText =
            display.moneyFromBase(salesReturnPreviewUsd({alone}, rate, display.baseCurrency), true);
        if (!l.selected) d.color = sales_returns_palette::leftOut();
        in.lines.push_back(d);
    }
    // The editor keeps the callbacks beyond this call, so they hold the guard instead of a bare
    // pointer to the screen.
    QPointer<SalesReturnEditorScreen> self(this);
    in.onEditLine = [self](const TilloraDocumentLine &line) {
        if (self) self->editLine(line.source.toLongLong());
    };
    in.sideSections = {
        TilloraDocumentSideSection{QStringLiteral("Invoice"), QStringLiteral("receipt"), m_form},
        TilloraDocumentSideSection{QString(), QString(), m_totals}};

    TilloraDocumentAction back;
    back.label = QStringLiteral("Back");
    back.icon = QStringLiteral("arrow_back");
    back.variant = TilloraButtonVariant::outline;
    back.leading = true;
    back.onPressed = [self] {
        if (!self) return;
        if (Navigator *nav = Navigator::of(self)) nav->pop();
    };
    in.footerActions.push_back(back);
    // Approval needs an id, so a new return offers it only once it has been saved.
    if (m_returnId && draft) {
        TilloraDocumentAction approve;
        approve.label = QStringLiteral("Approve");
        approve.icon = QStringLiteral("verified");
        approve.variant = TilloraButtonVariant::secondary;
        approve.loading = m_approving;
        // While a save or an approval runs the button stays in place without a handler, so a press
        // cannot reach openApprove().
        if (!m_saving && !m_approving)
            approve.onPressed = [self] {
                if (self) self->openApprove();
            };
        in.footerActions.push_back(approve);
    }
    TilloraDocumentAction saveAction;
    saveAction.label = m_saving ? QStringLiteral("Saving...") : QStringLiteral("Save");
    saveAction.icon = QStringLiteral("save");
    saveAction.objectName = QStringLiteral("documentAction_Save");
    saveAction.loading = m_saving;
    // Save is listed for returns that are no longer drafts too, but gets its handler only for an
    // idle draft.
    if (!m_saving && !m_approving && draft)
        saveAction.onPressed = [self] {
            if (self) self->save();
        };
    in.footerActions.push_back(saveAction);
    m_editor->setInputs(std::move(in));
}

} // namespace mirvanto
