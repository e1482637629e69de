/*
 * Turns product fields into the figures and short texts of the product views, without keeping any
 * state of its own. The amounts build on each other: costOf feeds profitOf, which feeds marginOf,
 * which feeds marginLabel, so a change to the choice of cost moves them all. A missing amount
 * counts as 0 in these sums, while a missing text, level or date is written as "-". Picture
 * addresses also depend on the configured API address, and dates on the device's time zone.
 */
#include "features/admin/products/product_display.h"

#include "core/network/api_client.h"
#include "core/network/error_message.h"
#include "shared/ui/tillora_initials_avatar.h"

#include <QLocale>
#include <QRegularExpression>
#include <QTextBoundaryFinder>

namespace mirvanto {

Decimal ProductDisplay::costOf(const Product &product)
{
    if (product.lastPurchaseCost) return *product.lastPurchaseCost;
    if (product.avgCost) return *product.avgCost;
    return {};
}

// Without a recorded cost the whole price counts as profit: price 10 gives 10.
Decimal ProductDisplay::profitOf(const Product &product)
{
    return product.sellingPrice.value_or(Decimal()) - costOf(product);
}

Decimal ProductDisplay::marginOf(const Product &product)
{
    const Decimal price = product.sellingPrice.value_or(Decimal());
    // Keeps the division below from meeting a zero price; a negative price gives 0 as well.
    if (!price.isPositive()) return {};
    // Measured against the price, not the cost: price 12 and cost 8 give 4 / 12 * 100 = 33.33,
    // where a markup on cost would be 50.
    return profitOf(product) / price * Decimal::fromInt(100);
}

QString ProductDisplay::marginLabel(const Product &product)
{
    return marginOf(product).fixed(2) + u'%';
}

QString ProductDisplay::levelLabel(const std::optional<Decimal> &level)
{
    if (!level || !level->isValid()) return QStringLiteral("-");
    // "#,##0.##": grouped, at most two decimals, no trailing zeros.
    QString text = level->groupedFixed(2);
    // The two fixed decimals guarantee a point at which this loop stops: "100.00" becomes "100."
    // and then "100", "2.50" becomes "2.5". Without the point the zeros of 100 itself would be
    // cut.
    while (text.endsWith(u'0'))
        text.chop(1);
    if (text.endsWith(u'.')) text.chop(1);
    return text;
}

QString ProductDisplay::dateLabel(const std::optional<QDateTime> &when)
{
    if (!when || !when->isValid()) return QStringLiteral("-");
    // The day is taken after the change to local time, so a moment near midnight UTC can fall on
    // the neighbouring date. The C locale keeps the month names English on every device.
    return QLocale::c().toString(when->toLocalTime().date(), QStringLiteral("MMM d, yyyy"));
}

QString ProductDisplay::productBarcode(const Product &product)
{
    const QString barcode = product.barcode.value_or(QString()).trimmed();
    if (!barcode.isEmpty()) return barcode;
    const QString sku = product.sku.value_or(QString()).trimmed();
    if (!sku.isEmpty()) return sku;
    return QStringLiteral("-");
}

QString ProductDisplay::textOrDash(const std::optional<QString> &text)
{
    const QString t = text.value_or(QString()).trimmed();
    return t.isEmpty() ? QStringLiteral("-") : t;
}

namespace {

// The first `count` user-perceived characters of `word`.
QString firstCharacters(const QString &word, int count)
{
    // Cutting at grapheme boundaries keeps surrogate pairs and combining marks whole, which a
    // plain left(count) would not.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, word);
    qsizetype end = 0;
    for (int i = 0; i < count; ++i) {
        const qsizetype next = finder.toNextBoundary();
        // No further boundary means the word is shorter than `count`; it is then returned whole.
        if (next < 0) break;
        end = next;
    }
    return word.left(end);
}

} // namespace

// "milk" gives "MI" and "red  apple juice" gives "RA"; words after the second are ignored.
QString ProductDisplay::initialsOf(const QString &name)
{
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    const QStringList words = name.trimmed().split(blanks, Qt::SkipEmptyParts);
    if (words.isEmpty()) return QStringLiteral("P");
    if (words.size() == 1) return firstCharacters(words.first(), 2).toUpper();
    return (firstCharacters(words.at(0), 1) + firstCharacters(words.at(1), 1)).toUpper();
}

QString ProductDisplay::productInitials(const Product &product)
{
    return initialsOf(product.name);
}

QColor ProductDisplay::avatarColor(const QString &text)
{
    return TilloraInitialsAvatar::colorFor(text);
}

std::optional<QUrl> ProductDisplay::resolveImageUrl(const std::optional<QString> &stored)
{
    const QString text = stored.value_or(QString()).trimmed();
    if (text.isEmpty()) return std::nullopt;
    if (text.startsWith(QStringLiteral("http://")) || text.startsWith(QStringLiteral("https://")))
        return ApiClient::rebaseApiUri(text);
    // Stored paths hang off the server's root, not the API's, so a trailing "/api" is cut together
    // with its slashes. "media/a.png" and "/media/a.png" then lead to the same address.
    QString origin = ApiClient::baseUrl().toString();
    if (origin.endsWith(QStringLiteral("/api/")))
        origin.chop(5);
    else if (origin.endsWith(QStringLiteral("/api")))
        origin.chop(4);
    return QUrl(text.startsWith(u'/') ? origin + text : origin + u'/' + text);
}

QString ProductDisplay::stripExceptionPrefix(const QString &text)
{
    // Anchored to the start, so one leading prefix is removed and the same word later in the
    // message stays.
    static const QRegularExpression prefix(QStringLiteral("^Exception:\\s*"));
    QString out = text;
    out.remove(prefix);
    return out;
}

QString ProductDisplay::friendlyError(const std::exception &error)
{
    return stripExceptionPrefix(
        tilloraErrorMessage(error, QStringLiteral("Something went wrong.")));
}

// For callers that hold a captured exception rather than a reference to one; the text is made the
// same way.
QString ProductDisplay::friendlyError(std::exception_ptr error)
{
    return stripExceptionPrefix(
        tilloraErrorMessage(error, QStringLiteral("Something went wrong.")));
}

} // namespace mirvanto
