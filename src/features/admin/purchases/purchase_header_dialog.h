#pragma once

#include "shared/ui/tillora_titled_dialog.h"

#include <QPointer>

#include <QCoroTask>

class QComboBox;
class QPlainTextEdit;

namespace mirvanto {

class PurchaseInvoiceCreateScreen;
class TilloraButton;
class TilloraDateField;
class TilloraTextField;

// The create or edit-header dialog of the purchase editor: supplier (with "+ Add new supplier"),
// warehouse, the invoice number and dates (invoices), the order or PO number, the default
// currency and the note. "Create" saves the header and closes the dialog when the save went
// through; a new document's dialog closes only through its buttons.
class PurchaseHeaderDialog : public TilloraTitledDialog
{
    Q_OBJECT
public:
    explicit PurchaseHeaderDialog(PurchaseInvoiceCreateScreen *screen);

    QComboBox *supplierBox() const { return m_supplier; }
    QComboBox *warehouseBox() const { return m_warehouse; }
    QComboBox *currencyBox() const { return m_currency; }
    TilloraTextField *invoiceNoField() const { return m_invoiceNo; }
    TilloraTextField *poField() const { return m_po; }
    TilloraDateField *invoiceDateField() const { return m_invoiceDate; }
    TilloraDateField *dueDateField() const { return m_dueDate; }
    TilloraButton *createButton() const { return m_create; }

    // The user's actions.
    QCoro::Task<> addSupplier();
    QCoro::Task<> create();

private:
    void fillSuppliers();
    void pushForm();
    void setSaving(bool saving);

    QPointer<PurchaseInvoiceCreateScreen> m_screen;
    bool m_newDocument = true;
    bool m_saving = false;
    QComboBox *m_supplier = nullptr;
    QComboBox *m_warehouse = nullptr;
    QComboBox *m_currency = nullptr;
    TilloraTextField *m_invoiceNo = nullptr;
    TilloraTextField *m_po = nullptr;
    TilloraDateField *m_invoiceDate = nullptr;
    TilloraDateField *m_dueDate = nullptr;
    QPlainTextEdit *m_note = nullptr;
    TilloraButton *m_cancel = nullptr;
    TilloraButton *m_create = nullptr;
};

} // namespace mirvanto
