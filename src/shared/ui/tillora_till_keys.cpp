/*
 * Holds the till's key table and turns its entries into tooltips and live shortcuts. Lookups go
 * through info, which searches the table, so changing a key in the table changes its text, its
 * tooltip and its shortcut at once. Entries without a sequence are there for display only, and
 * install refuses them.
 */
#include "shared/ui/tillora_till_keys.h"

#include <QShortcut>
#include <QWidget>

namespace mirvanto {

namespace {

// Without a text of its own, an entry shows its sequence in portable form, such as "Ctrl+N", which
// does not vary with platform or language. An entry with an empty sequence must bring its own
// text, or its key column would be blank.
TilloraTillKeyInfo entry(TilloraTillKey key, const char *name, const QKeySequence &sequence,
                         const QString &action, const QString &keyText = QString())
{
    return {key, QString::fromLatin1(name), sequence,
            keyText.isEmpty() ? sequence.toString(QKeySequence::PortableText) : keyText, action};
}

} // namespace

const QList<TilloraTillKeyInfo> &TilloraTillKeys::all()
{
    // Built once, on the first call, and kept until the program ends, so references into it that
    // info hands out stay valid.
    static const QList<TilloraTillKeyInfo> keys = {
        entry(TilloraTillKey::keysSheet, "keysSheet", QKeySequence(Qt::Key_F1),
              QStringLiteral("Show these keys")),
        entry(TilloraTillKey::newInvoice, "newInvoice", QKeySequence(Qt::CTRL | Qt::Key_N),
              QStringLiteral("New invoice")),
        entry(TilloraTillKey::scan, "scan", QKeySequence(Qt::Key_F2),
              QStringLiteral("Scan: the keyboard leaves any field, the lines take the code")),
        entry(TilloraTillKey::addItem, "addItem", QKeySequence(Qt::Key_F3),
              QStringLiteral("Add item (the product picker)")),
        entry(TilloraTillKey::quantity, "quantity", QKeySequence(Qt::Key_F4),
              QStringLiteral("Quantity of the selected line")),
        entry(TilloraTillKey::price, "price", QKeySequence(Qt::Key_F6),
              QStringLiteral("Unit price of the selected line")),
        entry(TilloraTillKey::discount, "discount", QKeySequence(Qt::Key_F7),
              QStringLiteral("Discount of the selected line")),
        entry(TilloraTillKey::removeLine, "removeLine", QKeySequence(Qt::CTRL | Qt::Key_Delete),
              QStringLiteral("Remove the selected line")),
        entry(TilloraTillKey::customer, "customer", QKeySequence(Qt::Key_F8),
              QStringLiteral("Customer (the invoice information)")),
        entry(TilloraTillKey::paymentNote, "paymentNote", QKeySequence(Qt::Key_F9),
              QStringLiteral("Payment note")),
        entry(TilloraTillKey::fullPaid, "fullPaid", QKeySequence(Qt::Key_F10),
              QStringLiteral("Full paid (in the payment note)")),
        entry(TilloraTillKey::approve, "approve", QKeySequence(Qt::Key_F12),
              QStringLiteral("Approve")),
        entry(TilloraTillKey::printReceipt, "printReceipt", QKeySequence(Qt::CTRL | Qt::Key_P),
              QStringLiteral("Print the receipt")),
        entry(TilloraTillKey::refresh, "refresh", QKeySequence(Qt::Key_F5),
              QStringLiteral("Refresh the list")),
        entry(TilloraTillKey::moveLines, "moveLines", QKeySequence(),
              QStringLiteral("Move through the lines"), QStringLiteral("Up / Down")),
        entry(TilloraTillKey::confirm, "confirm", QKeySequence(),
              QStringLiteral("Confirm the dialog in front (Ctrl+Enter from a select field)"),
              QStringLiteral("Enter")),
        entry(TilloraTillKey::close, "close", QKeySequence(), QStringLiteral("Close what is open"),
              QStringLiteral("Esc")),
    };
    return keys;
}

const TilloraTillKeyInfo &TilloraTillKeys::info(TilloraTillKey key)
{
    for (const TilloraTillKeyInfo &i : all())
        if (i.key == key) return i;
    // A key missing from the table falls back to the first entry, the keys sheet with F1, so a new
    // enum value needs its own entry above.
    return all().constFirst();
}

QString TilloraTillKeys::tooltip(const QString &text, TilloraTillKey key)
{
    return text + QStringLiteral(" (") + keyText(key) + u')';
}

QShortcut *TilloraTillKeys::install(QWidget *owner, TilloraTillKey key, std::function<void()> run)
{
    const QKeySequence seq = sequence(key);
    // moveLines, confirm and close have no sequence and end here, so callers must allow for a null
    // result.
    if (!owner || seq.isEmpty()) return nullptr;
    auto *shortcut = new QShortcut(seq, owner);
    // If two active shortcuts in one window share a sequence, Qt reports the press as ambiguous
    // and activated is not emitted, so install each key once per window.
    shortcut->setContext(Qt::WindowShortcut);
    // Holding the key down runs the action once, which matters for steps like approving or
    // printing.
    shortcut->setAutoRepeat(false);
    shortcut->setObjectName(QStringLiteral("tillKey_") + info(key).name);
    // The owner is both parent and connection context, so shortcut and connection end with it.
    QObject::connect(shortcut, &QShortcut::activated, owner, [run = std::move(run)] { run(); });
    return shortcut;
}

} // namespace mirvanto
