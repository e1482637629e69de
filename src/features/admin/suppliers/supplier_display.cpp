/*
 * Turns supplier fields into the short texts and colours that the screens show. text() settles
 * what counts as missing, and code() and address() call it with an empty fallback to learn whether
 * to build a substitute. initials() and mobileName() split names with words() and cut by grapheme
 * cluster, so a combined character is not torn apart.
 */
#include "features/admin/suppliers/supplier_display.h"

#include "core/utils/phone_text.h"
#include "shared/ui/tillora_initials_avatar.h"

#include <QRegularExpression>
#include <QStringList>

namespace mirvanto::supplier_display {

namespace {

// Skipping empty parts drops blanks at either end, so a name of blanks alone gives an empty list.
QStringList words(const QString &name)
{
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    return name.split(blanks, Qt::SkipEmptyParts);
}

QString firstGrapheme(const QString &word)
{
    return tilloraLeadingGraphemes(word, 1);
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
    // An unsaved supplier has id 0, so a fallbackNumber of 12 gives "SUP-012".
    const qint64 number = supplier.id >= 1 ? supplier.id : fallbackNumber;
    return QStringLiteral("SUP-") + QString::number(number).rightJustified(3, QLatin1Char('0'));
}

QString initials(const QString &companyName)
{
    const QStringList parts = words(companyName);
    if (parts.isEmpty()) return QStringLiteral("?");
    QString out = firstGrapheme(parts.first());
    // Middle words are passed over: "Acme trading co" gives "AC", and "Acme" alone gives "A".
    if (parts.size() > 1) out += firstGrapheme(parts.last());
    return out.toUpper();
}

QString mobileName(const QString &companyName)
{
    const QString single = words(companyName).join(QLatin1Char(' '));
    const QString cut = tilloraLeadingGraphemes(single, 24);
    if (cut.size() == single.size()) return single;
    QString out = cut;
    // The cut can fall just after a word: 23 letters followed by " Ltd" are cut to the letters and
    // a blank, and the blank is removed here.
    while (!out.isEmpty() && out.back().isSpace())
        out.chop(1);
    return out;
}

QString address(const Supplier &supplier)
{
    const QString own = text(supplier.address, QString());
    if (!own.isEmpty()) return own;
    QStringList parts;
    // Blank parts are dropped before joining, so an area without a country shows no stray comma.
    for (const auto &part : {supplier.area, supplier.country}) {
        const QString t = text(part, QString());
        if (!t.isEmpty()) parts << t;
    }
    return parts.isEmpty() ? QStringLiteral("-") : parts.join(QStringLiteral(", "));
}

QString phone(const std::optional<QString> &value, const QString &fallback)
{
    return displayPhone(value.value_or(QString()), fallback);
}

QColor avatarColor(const QString &initials)
{
    return TilloraInitialsAvatar::colorFor(initials);
}

} // namespace mirvanto::supplier_display
