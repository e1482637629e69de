/*
 * Reduces a phone number to its digits, tells from their prefix and count whether it belongs to
 * the home network, and joins them in groups for display.
 */
#include "core/utils/phone_text.h"

#include <QStringList>

namespace mirvanto {

namespace {

QString groupDigits(const QString &digits)
{
    QStringList parts;
    for (qsizetype i = 0; i < digits.size(); i += 3)
        parts << digits.mid(i, 3);
    return parts.join(QLatin1Char(' '));
}

QString digitsOf(const QString &text)
{
    QString out;
    for (const QChar c : text)
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) out.append(c);
    return out;
}

// Nine or more digits split as 2, 3 and the rest, eight as 1, 3 and 4: 612345678 gives "61 234
// 5678".
QString localPhone(const QString &digits)
{
    if (digits.size() >= 9)
        return digits.left(2) + QLatin1Char(' ') + digits.mid(2, 3) + QLatin1Char(' ') +
               digits.mid(5);
    if (digits.size() == 8)
        return digits.left(1) + QLatin1Char(' ') + digits.mid(1, 3) + QLatin1Char(' ') +
               digits.mid(4);
    return groupDigits(digits);
}

} // namespace

QString displayPhone(const QString &text, const QString &fallback)
{
    const QString t = text.trimmed();
    if (t.isEmpty()) return fallback;
    QString d = digitsOf(t);
    if (d.isEmpty()) return fallback;
    // This must come before the prefix tests, or "00252..." would match the trunk "0" case and
    // show the country code twice.
    if (d.startsWith(QStringLiteral("00"))) d.remove(0, 2);
    const QString plus = QStringLiteral("+252 ");
    // With nothing after the "252", trimming drops the blank that `plus` ends with.
    if (d.startsWith(QStringLiteral("252"))) return (plus + localPhone(d.mid(3))).trimmed();
    if (d.startsWith(QLatin1Char('0')) && d.size() >= 8)
        return (plus + localPhone(d.mid(1))).trimmed();
    if (d.startsWith(QLatin1Char('6')) && (d.size() == 8 || d.size() == 9))
        return (plus + localPhone(d)).trimmed();
    const QString grouped = groupDigits(d);
    return t.startsWith(QLatin1Char('+')) ? QLatin1Char('+') + grouped : grouped;
}

} // namespace mirvanto
