#pragma once

#include "shared/ui/tillora_dialog_shell.h"

#include <QString>

class QGridLayout;
class QLineEdit;

namespace mirvanto {

class TilloraTextField;

// A small dialog with a large number field and a 4 x 4 grid of keys: the cashier's quick way to
// change a line's quantity, unit price or total. It edits only its own text; the caller applies
// the value once the dialog is accepted (ok, or Enter in the field). `decimals` is the number of
// fraction digits the field keeps; 0 makes a whole-number keypad with "000" in place of ".".
//
// Keys ("keypad_<key>"): "0".."9", "00", "000" or ".", "back", "clear", "+1", "ok". The field is
// "keypadField".
class QuickNumberKeypad : public TilloraDialogShell
{
    Q_OBJECT
public:
    QuickNumberKeypad(QWidget *context, QString title, QString itemName, QString startText,
                      int decimals);

    QString text() const;
    void pressKey(const QString &key);
    // What a typed text becomes in the field.
    QString formatInput(const QString &text) const;
    bool replacing() const { return m_replace; }

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    static QString normalizeRaw(const QString &text);
    QString groupedNumber(const QString &integer, const QString &fraction, bool dot) const;
    void setInput(const QString &raw);
    void closeConfirmed(bool confirmed);
    void onTyped(const QString &text);

    int m_decimals;
    bool m_replace = true;
    bool m_open = true;
    bool m_settingText = false;
    TilloraTextField *m_field = nullptr;
    QLineEdit *m_edit = nullptr;
};

} // namespace mirvanto
