/*
 * Shows the invoice's header fields in a dialog and lets the user change all but the warehouse.
 * The dialog keeps no copy of the values: pickers and date fields write straight into the shared
 * SaleEditorState, and refresh reads everything back from it. Since edits take effect at once,
 * Close and Done both simply accept, and there is nothing to undo. Opening goes through
 * openSaleEditorInvoiceInfo, which redraws the editor once the dialog has ended.
 */
#include "features/admin/sales/editor/sale_editor_invoice_info_dialog.h"

#include "core/theme/app_text_styles.h"
#include "core/utils/lenient.h"
#include "features/admin/sales/editor/sale_editor_header_pickers.h"
#include "features/admin/sales/editor/sale_editor_state.h"
#include "platform/dialogs.h"
#include "shared/ui/tillora_button.h"
#include "shared/ui/tillora_fit_scroll_area.h"
#include "shared/ui/tillora_icon.h"
#include "shared/ui/tillora_icon_button.h"
#include "shared/ui/tillora_label.h"
#include "shared/ui/tillora_select_field.h"
#include "shared/widgets/tillora_date_field.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace mirvanto {

namespace {

// Blank for a missing row, a missing name and a name of spaces alike, so callers need a single
// test to choose their placeholder.
QString nameOf(const std::optional<QJsonObject> &row)
{
    return row ? lenient::toString(row->value(QStringLiteral("name"))).trimmed() : QString();
}

} // namespace

QString SaleEditorInvoiceInfoDialog::warehouseText(const SaleEditorState &state)
{
    const QString name = nameOf(state.warehouse);
    return name.isEmpty() ? QStringLiteral("Select Warehouse") : name;
}

QString SaleEditorInvoiceInfoDialog::customerText(const SaleEditorState &state)
{
    const QString name = nameOf(state.customer);
    return name.isEmpty() ? QStringLiteral("Walk-in Customer") : name;
}

// An account "Cash" of kind "USD" reads "Cash (USD)"; with a blank kind the display currency fills
// the brackets. The bucket may be dereferenced after the early return, because a name that is not
// empty proves there is one.
QString SaleEditorInvoiceInfoDialog::accountText(const SaleEditorState &state)
{
    const auto &bucket = state.payments.defaultBucket;
    const QString name = nameOf(bucket);
    if (name.isEmpty()) return QStringLiteral("Select Account");
    QString kind = lenient::toString(bucket->value(QStringLiteral("currency_kind"))).trimmed();
    if (kind.isEmpty()) kind = state.currencies.uiCurrency;
    return name + QStringLiteral(" (") + kind + QStringLiteral(")");
}

SaleEditorInvoiceInfoDialog::SaleEditorInvoiceInfoDialog(QWidget *screen, SaleEditorState *state)
    : TilloraDialogShell(screen)
    , m_screen(screen)
    , m_state(state)
{
    setObjectName(QStringLiteral("saleEditorInvoiceInfo"));
    // A given size of 1000 by 700 limits the card to 620 by 652, one of 500 by 700 to 464 by 652.
    setMaximumCardSize(
        [](const QSize &w) { return QSize(qMin(620, w.width() - 36), w.height() - 48); });
    setFillWidth(true);
    auto *outer = new QVBoxLayout(card());
    // Half of the 16 px top and bottom margins lie outside the scroll area, so its bar stays
    // clear of the rounded corners.
    outer->setContentsMargins(0, 8, 0, 8);
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(20, 8, 20, 8);
    column->setSpacing(12);

    auto *head = new QHBoxLayout;
    head->addWidget(new TilloraLabel(QStringLiteral("Invoice Information"), AppTextStyles::title(),
                                     TilloraLabel::onSurface(), content),
                    1);
    auto *close = new TilloraIconButton(
        QStringLiteral("close"), QStringLiteral("Close"), [this] { accept(); }, content);
    close->setObjectName(QStringLiteral("invoiceInfoClose"));
    head->addWidget(close);
    column->addLayout(head);

    // The field callbacks keep copies of run, so it holds the dialog as a QPointer and does
    // nothing once the dialog is gone. The inner coroutine captures nothing and takes dialog and
    // operation as parameters, which live in its frame for the whole wait.
    const QPointer<SaleEditorInvoiceInfoDialog> self(this);
    // Each picker opens over this dialog; whatever it did, the fields show the state again.
    const auto run = [self](QCoro::Task<> (*op)(QPointer<QWidget>, QPointer<SaleEditorState>)) {
        if (!self) return;
        [](QPointer<SaleEditorInvoiceInfoDialog> dialog,
           QCoro::Task<> (*op)(QPointer<QWidget>, QPointer<SaleEditorState>)) -> QCoro::Task<> {
            // This dialog is passed as the picker's screen, so a choice that arrives after the
            // dialog was destroyed is dropped by the picker's own check and not written into the
            // state.
            auto task = op(dialog.data(), dialog->m_state);
            co_await task;
            if (dialog) dialog->refresh();
        }(self, op);
    };

    TilloraSelectField::Options w;
    w.label = QStringLiteral("Warehouse");
    w.prefixIcon = new TilloraIcon(QStringLiteral("storefront"), 18, true);
    // For display only: the field gets no tap handler, unlike the customer and the account below.
    w.enabled = false;
    w.showArrow = false;
    m_warehouse = new TilloraSelectField(w, content);
    m_warehouse->setObjectName(QStringLiteral("invoiceInfoWarehouse"));
    column->addWidget(m_warehouse);

    TilloraSelectField::Options c;
    c.label = QStringLiteral("Customer");
    c.prefixIcon = new TilloraIcon(QStringLiteral("person"), 18, true);
    m_customer = new TilloraSelectField(c, content);
    m_customer->setObjectName(QStringLiteral("invoiceInfoCustomer"));
    m_customer->setOnTap([run] { run(&SaleEditorHeaderPickers::pickCustomer); });
    m_addCustomer = new TilloraIconButton(
        QStringLiteral("person_add"), QStringLiteral("Add Customer"),
        [run] { run(&SaleEditorHeaderPickers::addNewCustomer); }, content);
    m_addCustomer->setObjectName(QStringLiteral("invoiceInfoAddCustomer"));
    auto *customerRow = new QHBoxLayout;
    customerRow->addWidget(m_customer, 1);
    customerRow->addWidget(m_addCustomer, 0, Qt::AlignBottom);
    column->addLayout(customerRow);

    m_issue = new TilloraDateField(QStringLiteral("Issue Date"), QStringLiteral("Select date"),
                                   std::nullopt, content);
    m_issue->setObjectName(QStringLiteral("invoiceInfoIssueDate"));
    m_due = new TilloraDateField(QStringLiteral("Due Date"), QStringLiteral("Select date"),
                                 std::nullopt, content);
    m_due->setObjectName(QStringLiteral("invoiceInfoDueDate"));
    // The date goes into the state as text, and refresh then reads that text back. An invalid date
    // changes nothing in the state, so the field returns to the date held there.
    connect(m_issue, &TilloraDateField::dateChanged, this, [this](const QDate &d) {
        if (!m_state) return;
        SaleEditorHeaderPickers::setControllerDate(*m_state, m_state->issueDate, d);
        refresh();
    });
    connect(m_due, &TilloraDateField::dateChanged, this, [this](const QDate &d) {
        if (!m_state) return;
        SaleEditorHeaderPickers::setControllerDate(*m_state, m_state->dueDate, d);
        refresh();
    });
    auto *dates = new QHBoxLayout;
    dates->setSpacing(12);
    dates->addWidget(m_issue, 1);
    dates->addWidget(m_due, 1);
    column->addLayout(dates);

    TilloraSelectField::Options a;
    a.label = QStringLiteral("Default Account");
    a.prefixIcon = new TilloraIcon(QStringLiteral("account_balance_wallet"), 18, true);
    m_account = new TilloraSelectField(a, content);
    m_account->setObjectName(QStringLiteral("invoiceInfoAccount"));
    m_account->setOnTap([run] { run(&SaleEditorHeaderPickers::pickDefaultAccount); });
    column->addWidget(m_account);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *done = new TilloraButton(
        QStringLiteral("Done"), [this] { accept(); }, TilloraButtonVariant::primary,
        QStringLiteral("check"), content);
    done->setObjectName(QStringLiteral("invoiceInfoDone"));
    buttons->addWidget(done);
    column->addSpacing(4);
    column->addLayout(buttons);
    column->addStretch(1);
    // Transparent over the card's colour and rounded corners, and as high as the content.
    outer->addWidget(new TilloraFitScrollArea(content, card()));

    // The fields were built without values, so the first refresh fills them; later ones follow the
    // state's changed signal. With this dialog as context the connection ends when the dialog is
    // destroyed.
    if (m_state) connect(m_state, &SaleEditorState::changed, this, [this] { refresh(); });
    refresh();
}

// The second argument of the three text fields is true exactly when the text is a placeholder such
// as "Walk-in Customer"; it has to rest on the same nameOf test as the text itself. A date text
// that controllerDate cannot read shows as no date, while the text in the state stays untouched.
void SaleEditorInvoiceInfoDialog::refresh()
{
    if (!m_state) return;
    const SaleEditorState &s = *m_state;
    m_warehouse->setValue(warehouseText(s), nameOf(s.warehouse).isEmpty());
    m_customer->setValue(customerText(s), nameOf(s.customer).isEmpty());
    m_account->setValue(accountText(s), nameOf(s.payments.defaultBucket).isEmpty());
    m_issue->setValue(SaleEditorHeaderPickers::controllerDate(s.issueDate));
    m_due->setValue(SaleEditorHeaderPickers::controllerDate(s.dueDate));
}

// The dialog's result code is ignored, since the edits are already in the state however it was
// closed. The state is tested again because it may be destroyed while the dialog is open.
QCoro::Task<> openSaleEditorInvoiceInfo(QPointer<QWidget> screen, QPointer<SaleEditorState> state)
{
    if (!screen || !state) co_return;
    auto *dialog = new SaleEditorInvoiceInfoDialog(screen, state);
    co_await awaitDialog(dialog);
    if (state) state->redraw();
}

} // namespace mirvanto
