#pragma once

#include <QKeySequence>
#include <QList>
#include <QString>

#include <functional>

class QShortcut;
class QWidget;

namespace mirvanto {

// The keys of the till: one list that the sale editor, the sales list, the payment dialog and
// the keys sheet read, so a button's tooltip, its shortcut and the sheet always agree.
//
// Only function keys and Ctrl combinations act: a barcode scanner types letters and digits and
// ends with Enter, so its burst never fires one.
enum class TilloraTillKey {
    keysSheet,
    newInvoice,
    scan,
    addItem,
    quantity,
    price,
    discount,
    removeLine,
    customer,
    paymentNote,
    fullPaid,
    approve,
    printReceipt,
    refresh,
    // Listed in the sheet, handled by the widgets themselves (no shortcut of their own).
    moveLines,
    confirm,
    close,
};

struct TilloraTillKeyInfo
{
    TilloraTillKey key;
    // The shortcut's object name is "tillKey_" and this ("approve").
    QString name;
    QKeySequence sequence;
    // What the sheet shows in the key column ("F4", "Ctrl+N", "Up / Down").
    QString keyText;
    // What the key does ("Quantity of the selected line").
    QString action;
};

class TilloraTillKeys
{
public:
    TilloraTillKeys() = delete;

    // Every key, in the order the sheet lists them.
    static const QList<TilloraTillKeyInfo> &all();
    static const TilloraTillKeyInfo &info(TilloraTillKey key);
    static QKeySequence sequence(TilloraTillKey key) { return info(key).sequence; }
    // "F4", "Ctrl+N".
    static QString keyText(TilloraTillKey key) { return info(key).keyText; }
    // A tooltip with its key: "Approve Invoice (F12)".
    static QString tooltip(const QString &text, TilloraTillKey key);

    // A shortcut of `key` on `owner`, active while `owner` is shown in the active window (it
    // does not need the focus: after a dialog closes the next key still works). `run` is
    // called on each press; a key without a sequence gets no shortcut (nullptr). The shortcut
    // is named "tillKey_" and the key's name.
    static QShortcut *install(QWidget *owner, TilloraTillKey key, std::function<void()> run);
};

} // namespace mirvanto
