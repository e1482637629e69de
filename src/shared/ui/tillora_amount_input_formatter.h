#pragma once

#include <QObject>
#include <QString>

#include <functional>

class QLineEdit;

namespace mirvanto {

// Shapes what the user types into an amount or quantity field, after every edit, from the text
// before the edit and the text the edit would give:
// - groupedDecimal: groups the whole part ("1,234,567"), keeps at most `maxDecimals` decimals and
//   a trailing "." while the decimals are being typed; anything but digits and one point is
//   refused (the old text stays). The caret goes to the end.
// - thousands: the same grouping; a "." with nothing after it is dropped.
// - moneyCheck: accepts or refuses, never rewrites (digits, one point, at most `maxDecimals`
//   decimals; commas are ignored for the check and kept).
// Whole parts are read as 64-bit integers; one too long to fit reads as 0.
class TilloraAmountInputFormatter
{
public:
    enum class Kind { groupedDecimal, thousands, moneyCheck };

    // A text and its selection (a caret is an empty selection).
    struct Value
    {
        QString text;
        int selectionStart = 0;
        int selectionEnd = 0;

        static Value caretAtEnd(const QString &text)
        {
            return {text, int(text.size()), int(text.size())};
        }
        bool operator==(const Value &other) const = default;
    };

    TilloraAmountInputFormatter(Kind kind, int maxDecimals);

    Kind kind() const { return m_kind; }
    int maxDecimals() const { return m_maxDecimals; }

    Value formatEditUpdate(const Value &oldValue, const Value &newValue) const;

    // Applies the formatter to every edit the user makes in `field` from now on, for the life
    // of the field.
    void attach(QLineEdit *field) const;
    // The same for a field whose rule follows something that changes while it is shown (the
    // currency of the amount): `current` gives the formatter of each edit.
    static void attach(QLineEdit *field, std::function<TilloraAmountInputFormatter()> current);

private:
    Value groupedDecimal(const Value &oldValue, const Value &newValue) const;
    Value thousands(const Value &oldValue, const Value &newValue) const;
    Value moneyCheck(const Value &oldValue, const Value &newValue) const;
    static QString grouped(const QString &wholePart);

    Kind m_kind;
    int m_maxDecimals;
};

} // namespace mirvanto
