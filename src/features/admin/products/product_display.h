#pragma once

#include "core/money/decimal.h"
#include "features/admin/products/models/product.h"

#include <QColor>
#include <QDateTime>
#include <QString>
#include <QUrl>

#include <exception>
#include <optional>

namespace mirvanto {

// The small figures and texts that every products view shows the same way: costs, profit,
// margin, stock levels, dates, the barcode label, a product's initials and avatar colour, image
// addresses and failure texts.
class ProductDisplay
{
public:
    ProductDisplay() = delete;

    // "last_purchase_cost" when present (a 0 too), else "avg_cost", else 0.
    static Decimal costOf(const Product &product);
    // Selling price (0 when missing) minus the cost; in the base currency.
    static Decimal profitOf(const Product &product);
    // Profit over a positive selling price, in percent; 0 otherwise.
    static Decimal marginOf(const Product &product);
    // The margin with exactly two decimals and "%": "33.33%".
    static QString marginLabel(const Product &product);
    // "-", "12", "2.5", "1,234.57".
    static QString levelLabel(const std::optional<Decimal> &level);
    // "-" or "May 3, 2025".
    static QString dateLabel(const std::optional<QDateTime> &when);
    // The trimmed barcode, else the trimmed SKU, else "-".
    static QString productBarcode(const Product &product);
    // The trimmed text, or "-" when it is missing or blank.
    static QString textOrDash(const std::optional<QString> &text);

    // "P" without a name; the first two characters of a one-word name; the first characters of
    // the first two words; upper-cased. Characters are the ones a person sees (an accented
    // letter or a combined emoji counts as one).
    static QString productInitials(const Product &product);
    static QString initialsOf(const QString &name);
    // One of six colours chosen by the sum of the text's UTF-16 code units.
    static QColor avatarColor(const QString &text);

    // The address of a stored picture: none for a blank one; an absolute http(s) address moved
    // onto the configured server; any other joined to the server's origin.
    static std::optional<QUrl> resolveImageUrl(const std::optional<QString> &stored);
    // The failure's user-facing text without a leading "Exception:".
    static QString friendlyError(const std::exception &error);
    static QString friendlyError(std::exception_ptr error);
    static QString stripExceptionPrefix(const QString &text);
};

} // namespace mirvanto
