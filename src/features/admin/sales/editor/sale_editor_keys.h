#pragma once

#include <QObject>
#include <QPointer>

#include <QCoroTask>

#include <optional>

class QShortcut;

namespace mirvanto {

class SaleEditorScreen;

// The till's keys in the sale editor (the list of keys and their texts is TilloraTillKeys):
// new invoice, scan, the picker, the quantity, price and discount of the selected line, its
// removal, the customer, the payment note, approve and the keys sheet. Each reaches what the
// footer or the line's cell reaches, under the same conditions: a key for something the invoice
// does not allow now does nothing.
//
// The line keys act on the selected line (Up and Down move it while no text field has the
// keyboard), else on the last line; a line the cashier adds becomes the selected one.
class SaleEditorKeys : public QObject
{
    Q_OBJECT
public:
    explicit SaleEditorKeys(SaleEditorScreen *screen);

    // The key of the line the line keys act on now; none without lines.
    std::optional<quint64> targetLine() const;
    // Moves the selection `delta` lines (clamped to the first and the last).
    void moveSelection(int delta);

    // The keypad of the selected line's discount, in percent of its registered price.
    void openDiscount(quint64 key);

private:
    void followRows();
    void updateArrowKeys();
    QCoro::Task<> newInvoice();

    SaleEditorScreen *m_screen;
    QShortcut *m_up = nullptr;
    QShortcut *m_down = nullptr;
    qsizetype m_rowCount = 0;
};

} // namespace mirvanto
