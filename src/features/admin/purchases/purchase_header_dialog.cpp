/*
 * Fills a form with a purchase document's header and passes the edited values to the purchase
 * editor screen, which keeps them. The constructor reads the screen's headerForm(); pushForm()
 * collects the fields and hands them back through applyHeaderForm(). create() pushes, awaits the
 * screen's saveHeader() and closes the dialog on success. addSupplier() pushes too, lets the
 * screen adopt the new supplier and refills the drop-down from the screen. Both coroutines can
 * resume after the dialog is gone, so they check a QPointer first.
 */
#include "features/admin/purchases/purchase_header_dialog.h"

#include "core/theme/theme_controller.h"
#include "features/admin/purchases/purchase_form_fields.h"
#include "features/admin/purchases/purchase_invoice_create_screen.h"
#include "features/admin/suppliers/supplier_form_hooks.h"
#include "shared/ui/tillora_button.h"
#include "shared/ui/tillora_input_style.h"
#include "shared/ui/tillora_text_field.h"
#include "shared/widgets/tillora_date_field.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QStandardItemModel>
#include <QVBoxLayout>

#include <algorithm>

namespace mirvanto {

namespace {

// Item data of the "+ Add new supplier" entry. pushForm() takes positive ids alone, so this value
// never ends up as a supplier id.
constexpr qint64 kAddSupplier = -1;

TilloraTextField *textField(const QString &label, const QString &text, const QString &name,
                            QWidget *parent)
{
    TilloraTextField::Options o;
    o.label = label;
    auto *field = new TilloraTextField(o, parent);
    field->setObjectName(name);
    field->setText(text);
    return field;
}

} // namespace

// The base class is constructed before m_screen, so the title is worked out from the `screen`
// parameter. m_newDocument is fixed here: saving gives the screen a purchase id, but this dialog
// goes on counting as one for a new document.
PurchaseHeaderDialog::PurchaseHeaderDialog(PurchaseInvoiceCreateScreen *screen)
    : TilloraTitledDialog(screen,
                          [screen] {
                              TilloraTitledDialog::Options o;
                              o.title = screen->purchaseId() ? QStringLiteral("Edit Header")
                                                             : QStringLiteral("Create ") +
                                                                   screen->documentSingular();
                              o.icon = QStringLiteral("receipt_long");
                              o.maxWidth = 520;
                              o.content = new QWidget;
                              return o;
                          }())
    , m_screen(screen)
    , m_newDocument(!screen->purchaseId())
{
    setObjectName(QStringLiteral("purchaseHeaderDialog"));
    // A new document's header is closed through its buttons only.
    setDismissible(!m_newDocument);
    const PurchaseInvoiceCreateScreen::HeaderForm form = screen->headerForm();
    QWidget *body = content();
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    const purchase_form::SupplierRow supplierRow = purchase_form::supplierRow(
        QStringLiteral("purchaseHeader"), [this] { addSupplier(); }, body);
    m_supplier = supplierRow.supplier;
    column->addLayout(supplierRow.row);
    fillSuppliers();
    // activated fires for a choice by the user, not for setCurrentIndex(), so the refill inside
    // this handler does not trigger it again.
    connect(m_supplier, &QComboBox::activated, this, [this](int index) {
        if (m_supplier->itemData(index).toLongLong() == kAddSupplier) {
            fillSuppliers(); // the shown choice stays what it was
            addSupplier();
        }
    });

    m_warehouse = purchase_form::choiceBox(QStringLiteral("purchaseHeaderWarehouse"), body);
    m_warehouse->addItem(QStringLiteral("Select warehouse"), QVariant());
    for (const PurchaseIdLabel &w : screen->warehouses())
        m_warehouse->addItem(w.label, w.id);
    if (form.warehouseId) {
        const int at = m_warehouse->findData(*form.warehouseId);
        if (at >= 0) m_warehouse->setCurrentIndex(at);
    }
    column->addWidget(purchase_form::labelled(QStringLiteral("Warehouse"), m_warehouse, body));

    // For an order the three field pointers stay null, and pushForm() tests them before use.
    if (!screen->isOrder()) {
        m_invoiceNo = textField(QStringLiteral("Invoice no."), form.supplierInvoiceNo,
                                QStringLiteral("purchaseHeaderInvoiceNo"), body);
        column->addWidget(m_invoiceNo);
        auto *dates = new QBoxLayout(QBoxLayout::LeftToRight);
        dates->setSpacing(12);
        m_invoiceDate =
            new TilloraDateField(QStringLiteral("Invoice Date"),
                                 QStringLiteral("Select invoice date"), form.invoiceDate, body);
        m_invoiceDate->setObjectName(QStringLiteral("purchaseHeaderInvoiceDate"));
        m_dueDate = new TilloraDateField(QStringLiteral("Due Date"),
                                         QStringLiteral("Select due date"), form.dueDate, body);
        m_dueDate->setObjectName(QStringLiteral("purchaseHeaderDueDate"));
        m_dueDate->setFirstDate(form.invoiceDate);
        // The due date may not precede the invoice date. With the due date on the 10th, moving the
        // invoice date to the 20th moves the due date to the 20th as well; an empty due date stays
        // empty.
        connect(m_invoiceDate, &TilloraDateField::dateChanged, this, [this](const QDate &d) {
            m_dueDate->setFirstDate(d);
            if (m_dueDate->value() && *m_dueDate->value() < d) m_dueDate->setValue(d);
        });
        dates->addWidget(m_invoiceDate, 1);
        dates->addWidget(m_dueDate, 1);
        column->addLayout(dates);
        // Side by side from 460 px of content, one above the other below.
        const auto fitDates = [this, dates] {
            // A host 540 wide leaves 540 - 48 - 32 = 460, the narrowest side-by-side case; at 539
            // the dates are stacked. From 600 on the width is capped at 520, the dialog's
            // maxWidth.
            const int content = std::min(520, hostSize().width() - 48 - 32);
            dates->setDirection(content >= 460 ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
        };
        fitDates();
        connect(this, &TilloraDialogShell::hostResized, this, fitDates);
    }

    m_po = textField(screen->isOrder() ? QStringLiteral("Order no.")
                                       : QStringLiteral("PO / Reference"),
                     form.poNumber, QStringLiteral("purchaseHeaderPo"), body);
    column->addWidget(m_po);

    m_currency = purchase_form::choiceBox(QStringLiteral("purchaseHeaderCurrency"), body);
    for (const QString &c : screen->currencies().enabledCurrencies)
        m_currency->addItem(c, c);
    // findData() gives -1 for a currency that is not enabled, which becomes 0, the first one
    // listed.
    m_currency->setCurrentIndex(std::max(0, m_currency->findData(form.currency)));
    column->addWidget(
        purchase_form::labelled(QStringLiteral("Default currency"), m_currency, body));

    m_note = new QPlainTextEdit(body);
    m_note->setObjectName(QStringLiteral("purchaseHeaderNote"));
    styleTilloraInput(m_note);
    m_note->setPlainText(form.note);
    m_note->setFixedHeight(64);
    column->addWidget(purchase_form::labelled(QStringLiteral("Note"), m_note, body));

    const purchase_form::CreateRow buttons = purchase_form::cancelCreateRow(
        QStringLiteral("purchaseHeader"), QStringLiteral("check"), [this] { reject(); },
        [this] { create(); }, body);
    m_cancel = buttons.cancel;
    m_create = buttons.create;
    column->addLayout(buttons.row);
}

// Rebuilds the list from the screen's suppliers and selects the supplier stored in the screen's
// header, so a new supplier must be adopted there before this can show it.
void PurchaseHeaderDialog::fillSuppliers()
{
    if (!m_screen) return;
    const std::optional<qint64> selected = m_screen->headerForm().supplierId;
    m_supplier->clear();
    m_supplier->addItem(QStringLiteral("+ Add new supplier"), kAddSupplier);
    if (auto *model = qobject_cast<QStandardItemModel *>(m_supplier->model()))
        model->item(0)->setForeground(ThemeController::palette().primary);
    for (const PurchaseIdLabel &s : m_screen->suppliers())
        m_supplier->addItem(s.label, s.id);
    const int at = selected ? m_supplier->findData(*selected) : -1;
    if (at >= 0) {
        m_supplier->setCurrentIndex(at);
    } else {
        // A combo box selects its first item by itself when filled from empty, which would show "+
        // Add new supplier" as the choice; -1 clears that and lets the placeholder appear.
        m_supplier->setCurrentIndex(-1);
        m_supplier->setPlaceholderText(QStringLiteral("Select supplier"));
    }
}

// Starts from the screen's current header, so what the dialog cannot supply keeps the screen's
// value: no supplier chosen, an empty invoice date, or the invoice fields of an order. An empty
// due date and the "Select warehouse" entry are different and do clear their values.
void PurchaseHeaderDialog::pushForm()
{
    if (!m_screen) return;
    PurchaseInvoiceCreateScreen::HeaderForm form = m_screen->headerForm();
    const QVariant supplier = m_supplier->currentData();
    if (supplier.isValid() && supplier.toLongLong() > 0) form.supplierId = supplier.toLongLong();
    const QVariant warehouse = m_warehouse->currentData();
    form.warehouseId =
        warehouse.isValid() ? std::optional<qint64>(warehouse.toLongLong()) : std::nullopt;
    if (m_invoiceNo) form.supplierInvoiceNo = m_invoiceNo->text();
    if (m_invoiceDate && m_invoiceDate->value()) form.invoiceDate = *m_invoiceDate->value();
    if (m_dueDate) form.dueDate = m_dueDate->value();
    form.poNumber = m_po->text();
    form.currency = m_currency->currentData().toString();
    form.note = m_note->toPlainText();
    m_screen->applyHeaderForm(form);
}

void PurchaseHeaderDialog::setSaving(bool saving)
{
    m_saving = saving;
    m_create->setLoading(saving);
    m_cancel->setEnabled(!saving);
    TilloraDialogShell::setBusy(saving);
}

QCoro::Task<> PurchaseHeaderDialog::addSupplier()
{
    QPointer self(this);
    QCoro::Task<std::optional<SavedSupplier>> sheet = SupplierFormHooks::addSupplier(this);
    const std::optional<SavedSupplier> saved = co_await std::move(sheet);
    if (!self || !saved || !m_screen) co_return;
    // Pushed before the adoption: afterwards the box's old supplier would overwrite the new id in
    // the screen.
    pushForm();
    QCoro::Task<> adopting = m_screen->adoptNewSupplier(saved->id, saved->companyName);
    co_await std::move(adopting);
    if (!self) co_return;
    fillSuppliers();
}

QCoro::Task<> PurchaseHeaderDialog::create()
{
    if (m_saving || !m_screen) co_return;
    QPointer self(this);
    pushForm();
    setSaving(true);
    QCoro::Task<bool> saving = m_screen->saveHeader();
    const bool saved = co_await std::move(saving);
    if (!self) co_return;
    setSaving(false);
    // After a failed save the dialog stays open with its entries, so the user can correct them and
    // try again.
    if (saved) accept();
}

} // namespace mirvanto
