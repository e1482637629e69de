#pragma once

#include "features/admin/sales/returns/sales_return_line.h"

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;

namespace mirvanto {

// One line of a return: whether it comes back, the quantity (at most what is left) and a note.
// Accepted with line() holding the edits; a quantity above what is left is refused in place.
class SalesReturnLineDialog : public QDialog
{
    Q_OBJECT
public:
    explicit SalesReturnLineDialog(SalesReturnLine line, QWidget *parent = nullptr);

    SalesReturnLine line() const { return m_line; }
    QCheckBox *selectedBox() const { return m_selected; }
    QLineEdit *qtyField() const { return m_qty; }
    QLineEdit *noteField() const { return m_note; }
    QString errorText() const;

    // Applies the fields; accepts unless the quantity is above what is left.
    void confirm();

private:
    SalesReturnLine m_line;
    QCheckBox *m_selected = nullptr;
    QLineEdit *m_qty = nullptr;
    QLineEdit *m_note = nullptr;
    QLabel *m_error = nullptr;
};

} // namespace mirvanto
