/*
 * Collects the supplier, warehouse, number, currency and note for a new order or invoice, and
 * hands them as one JSON object to a submit callback. The constructor fills the boxes and ties the
 * two required ones to refresh(), which decides what is enabled. create() runs the submission as a
 * coroutine, with m_saving as the lock that create(), refresh() and reject() share. setSubmit()
 * has to be called before the user confirms, because without a callback create() accepts at once
 * and sends nothing.
 */
#include "features/admin/purchases/purchase_new_dialog.h"
#include "features/admin/purchases/purchase_form_fields.h"

#include "shared/ui/tillora_button.h"
#include "shared/ui/tillora_input_style.h"
#include "shared/ui/tillora_text_field.h"
#include "shared/widgets/tillora_date_field.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPointer>
#include <QVBoxLayout>

#include <initializer_list>

namespace mirvanto {

// The lambda captures the `order` parameter because it runs for the base class, before m_order is
// set. The currency and the callback are moved into members, so the body below must read
// m_baseCurrency and m_addSupplier, not the parameters.
PurchaseNewDialog::PurchaseNewDialog(
    QWidget *context, bool order, QList<PurchaseIdLabel> suppliers,
    QList<PurchaseIdLabel> warehouses, QStringList currencies, QString baseCurrency,
    std::function<QCoro::Task<std::optional<PurchaseIdLabel>>()> addSupplier)
    : TilloraTitledDialog(context,
                          [order] {
                              TilloraTitledDialog::Options o;
                              o.title = order ? QStringLiteral("Create Purchase Order")
                                              : QStringLiteral("Create Purchase Invoice");
                              o.icon = QStringLiteral("receipt_long");
                              o.maxWidth = 520;
                              o.content = new QWidget;
                              return o;
                          }())
    , m_order(order)
    , m_baseCurrency(std::move(baseCurrency))
    , m_addSupplier(std::move(addSupplier))
{
    setObjectName(QStringLiteral("purchaseNewDialog"));
    QWidget *body = content();
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    // `this->` is required: the constructor parameter addSupplier hides the method of the same
    // name and has already been moved from.
    const purchase_form::SupplierRow supplierRow = purchase_form::supplierRow(
        QStringLiteral("purchaseNew"), [this] { this->addSupplier(); }, body);
    m_supplier = supplierRow.supplier;
    m_supplier->setPlaceholderText(QStringLiteral("Select supplier"));
    for (const PurchaseIdLabel &s : suppliers)
        m_supplier->addItem(s.label, s.id);
    // A combo box selects its first item when one is added while it is empty. Going back to -1
    // shows the placeholder and makes the user choose a supplier deliberately.
    m_supplier->setCurrentIndex(-1);
    column->addLayout(supplierRow.row);

    m_warehouse = purchase_form::choiceBox(QStringLiteral("purchaseNewWarehouse"), body);
    for (const PurchaseIdLabel &w : warehouses)
        m_warehouse->addItem(w.label, w.id);
    // Unlike the supplier, the first warehouse is preselected. With none to offer the index is -1,
    // which keeps canCreate() false.
    m_warehouse->setCurrentIndex(warehouses.isEmpty() ? -1 : 0);
    column->addWidget(purchase_form::labelled(QStringLiteral("Warehouse"), m_warehouse, body));

    TilloraTextField::Options no;
    no.label = order ? QStringLiteral("Order no.") : QStringLiteral("Invoice no.");
    if (order) no.hint = QStringLiteral("Leave blank to auto-generate from settings.");
    m_number = new TilloraTextField(no, body);
    m_number->setObjectName(QStringLiteral("purchaseNewNumber"));
    if (order) {
        column->addWidget(m_number);
    } else {
        auto *row = new QHBoxLayout;
        row->addWidget(m_number, 1);
        // Created for invoices only. For an order m_date stays null, so code that uses it must
        // check the pointer or m_order first.
        m_date = new TilloraDateField(QStringLiteral("Invoice Date"), QStringLiteral("Select date"),
                                      QDate::currentDate(), body);
        m_date->setObjectName(QStringLiteral("purchaseNewDate"));
        row->addWidget(m_date, 1);
        column->addLayout(row);
    }

    if (currencies.isEmpty()) currencies << m_baseCurrency;
    m_currency = purchase_form::choiceBox(QStringLiteral("purchaseNewCurrency"), body);
    for (const QString &c : currencies)
        m_currency->addItem(c, c);
    // findData() gives -1 when the base currency is not in the list, and the first entry is taken
    // instead: base "USD" with "EUR" and "GBP" selects "EUR".
    const int base = m_currency->findData(m_baseCurrency);
    m_currency->setCurrentIndex(base >= 0 ? base : 0);
    column->addWidget(purchase_form::labelled(QStringLiteral("Currency"), m_currency, body));

    m_note = new QPlainTextEdit(body);
    m_note->setObjectName(QStringLiteral("purchaseNewNote"));
    styleTilloraInput(m_note);
    m_note->setFixedHeight(64);
    column->addWidget(purchase_form::labelled(QStringLiteral("Note"), m_note, body));

    const purchase_form::CreateRow buttons = purchase_form::cancelCreateRow(
        QStringLiteral("purchaseNew"), QStringLiteral("add"), [this] { reject(); },
        [this] { create(); }, body);
    m_cancel = buttons.cancel;
    m_create = buttons.create;
    column->addLayout(buttons.row);
    // Connected only after the boxes are filled and the buttons exist, because refresh()
    // dereferences m_create and m_cancel. The direct call below sets the starting state.
    connect(m_supplier, &QComboBox::currentIndexChanged, this, [this] { refresh(); });
    connect(m_warehouse, &QComboBox::currentIndexChanged, this, [this] { refresh(); });
    refresh();
}

bool PurchaseNewDialog::canCreate() const
{
    // At index -1 currentData() is an invalid QVariant, so this tests for a selection without
    // looking at the id itself.
    return m_supplier->currentData().isValid() && m_warehouse->currentData().isValid();
}

void PurchaseNewDialog::refresh()
{
    m_create->setEnabled(canCreate() && !m_saving);
    m_cancel->setEnabled(!m_saving);
    for (QWidget *w : std::initializer_list<QWidget *>{m_supplier, m_warehouse, m_currency,
                                                       m_number, m_date, m_note})
        if (w) w->setEnabled(!m_saving);
}

void PurchaseNewDialog::setSubmit(std::function<QCoro::Task<bool>(QJsonObject)> submit)
{
    m_submit = std::move(submit);
}

QCoro::Task<> PurchaseNewDialog::create()
{
    // Checked here as well as through the disabled button, since create() is public and a second
    // call during a save would submit twice.
    if (m_saving || !canCreate()) co_return;
    if (!m_submit) {
        accept();
        co_return;
    }
    // The dialog can be destroyed while the submission is awaited. This pointer then turns null,
    // and the coroutine ends without touching a member.
    QPointer self(this);
    // Set before refresh(), which reads it to lock the fields and both buttons.
    m_saving = true;
    setDismissible(false);
    m_create->setLoading(true);
    refresh();
    QCoro::Task<bool> saving = m_submit(body());
    const bool saved = co_await std::move(saving);
    if (!self) co_return;
    // Cleared before refresh() so that the fields unlock. After a false answer they still hold
    // what was typed, ready for another try.
    m_saving = false;
    setDismissible(true);
    m_create->setLoading(false);
    refresh();
    if (saved) accept();
}

void PurchaseNewDialog::reject()
{
    // A close that comes through reject() is ignored during a save, so the dialog is still there
    // to show the outcome.
    if (m_saving) return;
    TilloraTitledDialog::reject();
}

void PurchaseNewDialog::selectSupplier(qint64 id)
{
    // An id that is not in the box leaves the current selection as it is.
    const int at = m_supplier->findData(id);
    if (at >= 0) m_supplier->setCurrentIndex(at);
}

QCoro::Task<> PurchaseNewDialog::addSupplier()
{
    if (!m_addSupplier) co_return;
    QPointer self(this);
    QCoro::Task<std::optional<PurchaseIdLabel>> adding = m_addSupplier();
    const std::optional<PurchaseIdLabel> added = co_await std::move(adding);
    // Stops when the dialog is gone or no supplier came back. `self` is tested first, as the lines
    // below use members.
    if (!self || !added) co_return;
    // A new supplier goes to the top, while one already listed is not added twice. Either way it
    // is then selected by id, because the insertion shifts the indexes.
    if (m_supplier->findData(added->id) < 0) m_supplier->insertItem(0, added->label, added->id);
    selectSupplier(added->id);
}

QJsonObject PurchaseNewDialog::body() const
{
    QJsonObject b;
    // Call this once canCreate() holds: an empty selection would convert to 0 here.
    b.insert(QStringLiteral("supplier"), m_supplier->currentData().toLongLong());
    b.insert(QStringLiteral("warehouse"), m_warehouse->currentData().toLongLong());
    b.insert(QStringLiteral("document_type"),
             m_order ? QStringLiteral("ORDER") : QStringLiteral("INVOICE"));
    // Both number keys are written for either type, and the one that does not apply is empty. An
    // order numbered " PO-7 " gives po_number "PO-7" and supplier_invoice_no "".
    b.insert(QStringLiteral("po_number"), m_order ? m_number->text().trimmed() : QString());
    b.insert(QStringLiteral("supplier_invoice_no"),
             m_order ? QString() : m_number->text().trimmed());
    // Orders have no date field, so the key is left out for them. An invoice whose date is empty
    // gets today's date.
    if (!m_order)
        b.insert(
            QStringLiteral("invoice_date"),
            m_date->value().value_or(QDate::currentDate()).toString(QStringLiteral("yyyy-MM-dd")));
    const QString currency = m_currency->currentData().toString();
    b.insert(QStringLiteral("currency"), currency.isEmpty() ? m_baseCurrency : currency);
    b.insert(QStringLiteral("note"), m_note->toPlainText().trimmed());
    return b;
}

} // namespace mirvanto
