#pragma once

#include "shared/ui/tillora_dialog_shell.h"

#include <QPointer>

#include <QCoroTask>

namespace mirvanto {

class SaleEditorState;
class TilloraDateField;
class TilloraIconButton;
class TilloraSelectField;

// "Invoice Information": the header of an open invoice. The customer, the two dates and the
// default account change the editor's state at once (through the header pickers); the
// warehouse is shown only. Closing undoes nothing and sends nothing: the next draft save
// does. The fields read the state again whenever it changes.
class SaleEditorInvoiceInfoDialog : public TilloraDialogShell
{
    Q_OBJECT
public:
    SaleEditorInvoiceInfoDialog(QWidget *screen, SaleEditorState *state);

    TilloraSelectField *warehouseField() const { return m_warehouse; }
    TilloraSelectField *customerField() const { return m_customer; }
    TilloraSelectField *accountField() const { return m_account; }
    TilloraDateField *issueField() const { return m_issue; }
    TilloraDateField *dueField() const { return m_due; }
    TilloraIconButton *addCustomerButton() const { return m_addCustomer; }

    // The texts the fields show for the state.
    static QString warehouseText(const SaleEditorState &state);
    static QString customerText(const SaleEditorState &state);
    static QString accountText(const SaleEditorState &state);

    void refresh();

private:
    QPointer<QWidget> m_screen;
    QPointer<SaleEditorState> m_state;
    TilloraSelectField *m_warehouse = nullptr;
    TilloraSelectField *m_customer = nullptr;
    TilloraIconButton *m_addCustomer = nullptr;
    TilloraDateField *m_issue = nullptr;
    TilloraDateField *m_due = nullptr;
    TilloraSelectField *m_account = nullptr;
};

// Shows the dialog over the editor and waits until it closes.
QCoro::Task<> openSaleEditorInvoiceInfo(QPointer<QWidget> screen, QPointer<SaleEditorState> state);

} // namespace mirvanto
