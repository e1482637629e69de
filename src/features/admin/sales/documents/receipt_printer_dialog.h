#pragma once

#include "features/admin/sales/documents/receipt_settings.h"
#include "shared/ui/tillora_dialog_shell.h"

#include <QStringList>

#include <QCoroTask>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;

namespace mirvanto {

class TilloraButton;

// "Receipt printer": the device's receipt printer (the system's print queues, read off the GUI
// thread), the roll's width, printing on every approval and the footer text. Save keeps them on
// this device.
class ReceiptPrinterDialog : public TilloraDialogShell
{
    Q_OBJECT
public:
    ReceiptPrinterDialog(QWidget *context, ReceiptSettings settings);

    // What the dialog holds now.
    ReceiptSettings settings() const;
    // Fills the printer choice with `names` (the chosen one kept, marked when the system no
    // longer has it).
    void setPrinterNames(const QStringList &names, const QString &systemDefault);

private:
    QCoro::Task<> loadPrinters();

    ReceiptSettings m_initial;
    QComboBox *m_printer = nullptr;
    QLabel *m_printerNote = nullptr;
    QComboBox *m_paper = nullptr;
    QCheckBox *m_onApproval = nullptr;
    QLineEdit *m_footer = nullptr;
    TilloraButton *m_save = nullptr;
};

} // namespace mirvanto
