#include "features/admin/suppliers/supplier_display.h"

#include "shared/ui/tillora_initials_avatar.h"

#include <QRegularExpression>
#include <QStringList>

namespace mirvanto::supplier_display {

namespace {

QStringList words(const QString &name)
{
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    return name.split(blanks, Qt::SkipEmptyParts);
}

QString firstGrapheme(const QString &word)
{
    return tilloraLeadingGraphemes(word, 1);
}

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

QString localPhone(const QString &raw)
{
    const QString s = digitsOf(raw);
    if (s.size() >= 9)
        return s.left(2) + QLatin1Char(' ') + s.mid(2, 3) + QLatin1Char(' ') + s.mid(5);
    if (s.size() == 8)
        return s.left(1) + QLatin1Char(' ') + s.mid(1, 3) + QLatin1Char(' ') + s.mid(4);
    return groupDigits(s);
}

} // namespace

QString text(const std::optional<QString> &value, const QString &fallback)
{
    const QString t = value ? value->trimmed() : QString();
    return t.isEmpty() ? fallback : t;
}

QString code(const Supplier &supplier, qint64 fallbackNumber)
{
    const QString own = text(supplier.code, QString());
    if (!own.isEmpty()) return own;
    const qint64 number = supplier.id >= 1 ? supplier.id : fallbackNumber;
    return QStringLiteral("SUP-") + QString::number(number).rightJustified(3, QLatin1Char('0'));
}

QString initials(const QString &companyName)
{
    const QStringList parts = words(companyName);
    if (parts.isEmpty()) return QStringLiteral("?");
    QString out = firstGrapheme(parts.first());
    if (parts.size() > 1) out += firstGrapheme(parts.last());
    return out.toUpper();
}

QString mobileName(const QString &companyName)
{
    const QString single = words(companyName).join(QLatin1Char(' '));
    const QString cut = tilloraLeadingGraphemes(single, 24);
    if (cut.size() == single.size()) return single;
    QString out = cut;
    while (!out.isEmpty() && out.back().isSpace())
        out.chop(1);
    return out;
}

QString address(const Supplier &supplier)
{
    const QString own = text(supplier.address, QString());
    if (!own.isEmpty()) return own;
    QStringList parts;
    for (const auto &part : {supplier.area, supplier.country}) {
        const QString t = text(part, QString());
        if (!t.isEmpty()) parts << t;
    }
    return parts.isEmpty() ? QStringLiteral("-") : parts.join(QStringLiteral(", "));
}

QString phone(const std::optional<QString> &value, const QString &fallback)
{
    const QString t = value ? value->trimmed() : QString();
    if (t.isEmpty()) return fallback;
    QString d = digitsOf(t);
    if (d.isEmpty()) return fallback;
    if (d.startsWith(QStringLiteral("00"))) d.remove(0, 2);
    const QString plus = QStringLiteral("+252 ");
    if (d.startsWith(QStringLiteral("252"))) return (plus + localPhone(d.mid(3))).trimmed();
    if (d.startsWith(QLatin1Char('0')) && d.size() >= 8)
        return (plus + localPhone(d.mid(1))).trimmed();
    if (d.startsWith(QLatin1Char('6')) && (d.size() == 8 || d.size() == 9))
        return (plus + localPhone(d)).trimmed();
    const QString grouped = groupDigits(d);
    return t.startsWith(QLatin1Char('+')) ? QLatin1Char('+') + grouped : grouped;
}

QColor avatarColor(const QString &initials)
{
    return TilloraInitialsAvatar::colorFor(initials);
}

} // namespace mirvanto::supplier_display
