/*
 * Checks and regroups the text of an amount field while the user types. Each edit is compared as
 * an old and a new value: the result is the new text, a rewritten form of it, or the old value
 * when the edit is refused. The kind chosen at construction selects one of three rules. attach()
 * connects this to a line edit and keeps the last accepted value in state that its two signal
 * handlers share.
 */
#include "shared/ui/tillora_amount_input_formatter.h"

#include <QLineEdit>
#include <QPointer>
#include <QRegularExpression>

#include <algorithm>
#include <memory>
#include <utility>

namespace mirvanto {

namespace {

// Matches unfinished input too, such as "5." or ".5", since the check runs on every keystroke.
// Signs, letters and a second point do not match.
const QRegularExpression &plainDecimal()
{
    static const QRegularExpression re(QStringLiteral("^[0-9]*\\.?[0-9]*$"));
    return re;
}

} // namespace

TilloraAmountInputFormatter::TilloraAmountInputFormatter(Kind kind, int maxDecimals)
    : m_kind(kind)
    , m_maxDecimals(std::max(0, maxDecimals))
{}

QString TilloraAmountInputFormatter::grouped(const QString &wholePart)
{
    bool ok = false;
    const qint64 whole = wholePart.isEmpty() ? 0 : wholePart.toLongLong(&ok);
    // Grouped by hand: a double would round integers above 2^53.
    QString digits = QString::number(ok ? whole : 0);
    // Works from the right so that the positions still to come are not shifted: "1234567" becomes
    // "1234,567" at 4, then "1,234,567" at 1. Stopping above 0 avoids a leading comma.
    for (qsizetype i = digits.size() - 3; i > 0; i -= 3)
        digits.insert(i, u',');
    return digits;
}

TilloraAmountInputFormatter::Value
TilloraAmountInputFormatter::formatEditUpdate(const Value &oldValue, const Value &newValue) const
{
    switch (m_kind) {
    case Kind::groupedDecimal:
        return groupedDecimal(oldValue, newValue);
    case Kind::thousands:
        return thousands(oldValue, newValue);
    case Kind::moneyCheck:
        return moneyCheck(oldValue, newValue);
    }
    return newValue;
}

// Extra decimals are cut, not refused: with two allowed, "1234.567" becomes "1,234.56". An empty
// whole part is written as 0, so ".5" becomes "0.5".
TilloraAmountInputFormatter::Value
TilloraAmountInputFormatter::groupedDecimal(const Value &oldValue, const Value &newValue) const
{
    const QString s = QString(newValue.text).remove(u',').trimmed();
    if (s.isEmpty()) return newValue;
    if (!plainDecimal().match(s).hasMatch()) return oldValue;
    const qsizetype point = s.indexOf(u'.');
    const QString whole = point < 0 ? s : s.left(point);
    QString decimals = point < 0 ? QString() : s.mid(point + 1);
    decimals = m_maxDecimals == 0 ? QString() : decimals.left(m_maxDecimals);
    QString text = grouped(whole);
    // The point is kept even with no digits after it, so "12." stays and the user can go on to
    // type the decimals.
    if (m_maxDecimals > 0 && point >= 0) text += u'.' + decimals;
    return Value::caretAtEnd(text);
}

TilloraAmountInputFormatter::Value
TilloraAmountInputFormatter::thousands(const Value &oldValue, const Value &newValue) const
{
    if (newValue.text.isEmpty()) return newValue;
    const QString s = QString(newValue.text).remove(u',');
    if (s.count(u'.') > 1) return oldValue;
    const qsizetype point = s.indexOf(u'.');
    const QString whole = point < 0 ? s : s.left(point);
    QString decimals = point < 0 ? QString() : s.mid(point + 1);
    decimals = m_maxDecimals == 0 ? QString() : decimals.left(m_maxDecimals);
    QString text = grouped(whole);
    if (!decimals.isEmpty()) text += u'.' + decimals;
    return Value::caretAtEnd(text);
}

// Accepts or refuses but does not rewrite, so commas stay where the user typed them. With two
// decimals allowed, "1.234" has 5 - 1 - 1 = 3 and the old value is returned.
TilloraAmountInputFormatter::Value
TilloraAmountInputFormatter::moneyCheck(const Value &oldValue, const Value &newValue) const
{
    const QString s = QString(newValue.text).remove(u',').trimmed();
    if (s.isEmpty()) return newValue;
    if (!plainDecimal().match(s).hasMatch()) return oldValue;
    const qsizetype point = s.indexOf(u'.');
    if (point >= 0 && s.size() - point - 1 > m_maxDecimals) return oldValue;
    return newValue;
}

void TilloraAmountInputFormatter::attach(QLineEdit *field) const
{
    // The handler holds a copy, so this formatter need not outlive the call.
    const TilloraAmountInputFormatter formatter = *this;
    attach(field, [formatter] { return formatter; });
}

void TilloraAmountInputFormatter::attach(QLineEdit *field,
                                         std::function<TilloraAmountInputFormatter()> current)
{
    if (!field || !current) return;
    // Owned by both handlers together, so it lives as long as either connection does.
    auto last = std::make_shared<Value>(
        Value{field->text(), field->cursorPosition(), field->cursorPosition()});
    QPointer<QLineEdit> guard(field);
    // textEdited fires only for the user's edits, so text set by the program is not reformatted.
    // The field is also the connection's context, which ends the connection with it.
    QObject::connect(
        field, &QLineEdit::textEdited, field,
        [guard, last, current = std::move(current)](const QString &text) {
            if (!guard) return;
            const int caret = guard->cursorPosition();
            // The formatter is asked for on each edit, so a change of kind or decimals applies
            // from the next keystroke.
            const Value result = current().formatEditUpdate(*last, Value{text, caret, caret});
            // setText does not emit textEdited, so the rewrite does not enter this handler again.
            // It does move the caret, which is why the caret is set afterwards.
            if (result.text != text) guard->setText(result.text);
            guard->setCursorPosition(result.selectionEnd);
            *last = result;
        });
    // Text set by the program is the new starting point.
    QObject::connect(field, &QLineEdit::textChanged, field, [guard, last](const QString &text) {
        if (guard && text != last->text)
            *last = Value{text, guard->cursorPosition(), guard->cursorPosition()};
    });
}

} // namespace mirvanto
