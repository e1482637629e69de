#pragma once

#include "shared/ui/tillora_dialog_shell.h"

#include <QDate>
#include <QList>
#include <QPointer>
#include <QString>

#include <QCoroTask>

#include <optional>

class QGridLayout;

namespace mirvanto {

class QuotationEditorScreen;
class TilloraButton;
class TilloraDateField;
class TilloraIconButton;
class TilloraSelectField;
class TilloraTextField;

// The header of a new quotation: warehouse, an optional customer, issue and valid-until dates
// and a note, all written straight into the editor's state, so that what is chosen here is also
// what later saves send. "Create Quotation" has the server create the quotation without items;
// only "Back", the close button or a successful creation close it.
class QuotationHeaderDialog : public TilloraDialogShell
{
    Q_OBJECT
public:
    explicit QuotationHeaderDialog(QuotationEditorScreen *editor);

    bool isSubmitting() const { return m_submitting; }
    // Shows the editor's values again (after a pick).
    void refresh();
    QCoro::Task<> submit();

    // "yyyy-MM-dd" or a timestamp; none when it does not parse.
    static std::optional<QDate> parseDate(const QString &text);

    void reject() override;

private:
    void layoutFields();

    QPointer<QuotationEditorScreen> m_editor;
    bool m_submitting = false;
    bool m_closed = false;
    TilloraSelectField *m_warehouse = nullptr;
    TilloraSelectField *m_customer = nullptr;
    TilloraIconButton *m_addCustomer = nullptr;
    TilloraDateField *m_issue = nullptr;
    TilloraDateField *m_validUntil = nullptr;
    TilloraTextField *m_note = nullptr;
    TilloraButton *m_back = nullptr;
    TilloraButton *m_create = nullptr;
    TilloraIconButton *m_close = nullptr;
    QGridLayout *m_grid = nullptr;
    QList<QWidget *> m_fields;
};

} // namespace mirvanto
