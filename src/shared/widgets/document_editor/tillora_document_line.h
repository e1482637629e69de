#pragma once

#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>

namespace mirvanto {

// The cell of a line that the user tapped, handed to the caller with the line. The name, the
// row number and the discount have no value: a tap there is a tap on the whole line.
enum class TilloraDocumentLineField { unit = 0, quantity, unitPrice, currency, total };

// One line as the document editor shows it: an immutable record the caller rebuilds from its own
// rows on every redraw. Every text is already formatted by the caller; the editor never reads
// `source` and hands the whole record back in its callbacks.
struct TilloraDocumentLine
{
    QVariant source; // the caller's own row (an id, an index, a pointer ...)
    QString name = QStringLiteral("Item");
    QString subtitle;                     // shown under the name when not blank
    QString currency;                     // shown trimmed and upper-cased; blank: no currency chip
    std::optional<QColor> color;          // colour of the line's texts; none: the text colour
    std::optional<QColor> highlightColor; // the cells start in it and fade to transparent
    QVariant highlightKey;                // identity of the current highlight (invalid: none)
    QString quantityText;
    QString unitText;
    QString unitPriceText;
    std::optional<QString> discountText;
    QString totalText;
    // The line the keyboard's line keys act on: drawn with a tint and an accent bar.
    bool selected = false;

    bool operator==(const TilloraDocumentLine &other) const = default;
};

// The quantity as the narrow lines show it: the quantity, a blank and the trimmed unit when
// there is one; else the quantity alone.
QString lineQuantity(const TilloraDocumentLine &line);

// A currency code as shown: trimmed and upper-cased.
QString currencyLabel(const QString &currency);

// What a line's currency menu offers: every option, then the line's own currency, each trimmed
// and upper-cased; empty codes and repeats skipped (the first occurrence keeps its place).
QStringList normalizedCurrencyOptions(const QStringList &options, const QString &lineCurrency);

// Whether some line has a discount that is not blank (the table's discount column).
bool anyLineHasDiscount(const QList<TilloraDocumentLine> &lines);

} // namespace mirvanto
