/*
 * Derives what the balances page shows and filters by from raw JSON rows: stock level, expiry
 * state, search matches, category entries and stock value. The functions hold no state and read
 * each field leniently, so a missing or null field leads to a fallback and not to an error. Expiry
 * builds up in steps: daysToExpiry feeds expiryStatus, and the batch checks, label and tooltip all
 * ask expiryStatus. Both value texts go through lineValue, so a row and the total round alike.
 */
#include "features/admin/inventory/pages/balance_rules.h"

#include "core/money/decimal.h"
#include "core/theme/theme_roles.h"
#include "core/utils/lenient.h"
#include "features/admin/inventory/pages/inventory_stock_text.h"

#include <QDate>
#include <QDateTime>
#include <QRegularExpression>
#include <QTimeZone>

#include <algorithm>

namespace mirvanto::balance_rules {

namespace {

// A number, or a text with or without thousands separators; 0 for anything else.
Decimal decimalOf(const QJsonObject &row, const char *key)
{
    return lenient::toDecimalStrippingCommas(row.value(QLatin1String(key)));
}

// Stock values are shown and summed at four decimals, each line rounded first.
Decimal lineValue(const QJsonObject &row)
{
    return (decimalOf(row, "qty") * decimalOf(row, "avg_cost")).rounded(4);
}

// Null and missing values become an empty text here, so a search cannot match them by some textual
// form of null.
QString lowerText(const QJsonValue &value)
{
    if (value.isUndefined() || value.isNull()) return {};
    return lenient::textForm(value).toLower();
}

} // namespace

// Both bounds matter: quantity 10 with reorder point 10 is low, while quantity 0 is not, so no row
// is both low and out of stock. Without a positive reorder point a row is never low.
bool isLowStock(const QJsonObject &row)
{
    const Decimal qty = decimalOf(row, "qty");
    const Decimal reorder = decimalOf(row, "reorder_point");
    return qty.isPositive() && reorder.isPositive() && qty <= reorder;
}

// Negative quantities count as out of stock, and so does a missing quantity, because decimalOf
// reads it as 0.
bool isOutOfStock(const QJsonObject &row)
{
    return !decimalOf(row, "qty").isPositive();
}

bool keeps(BalanceView view, const QJsonObject &row)
{
    switch (view) {
    case BalanceView::all:
        return true;
    case BalanceView::stockValue:
        return decimalOf(row, "qty").isPositive();
    case BalanceView::lowStock:
        return isLowStock(row);
    case BalanceView::outOfStock:
        return isOutOfStock(row);
    case BalanceView::expired:
        return hasExpiredBatch(row);
    case BalanceView::nearExpiry:
        return hasNearExpiryBatch(row);
    }
    // Reached only by a value outside the enumerators; such a view hides nothing.
    return true;
}

// Goes through the text form so that a number and a numeric text are read alike. Null, missing or
// unreadable days give nullopt, which expiryStatus keeps apart from 0 days.
std::optional<int> daysToExpiry(const QJsonObject &row)
{
    const QJsonValue days = row.value(QStringLiteral("days_to_expiry"));
    if (days.isUndefined() || days.isNull()) return std::nullopt;
    return lenient::toIntOrNull(QJsonValue(lenient::textForm(days)));
}

// The row's own status wins, trimmed and upper-cased, and the days are consulted only when it is
// blank. By days, -1 gives EXPIRED, 0 to 30 give NEAR_EXPIRY, 31 gives OK, and no days give
// NO_EXPIRY.
QString expiryStatus(const QJsonObject &row)
{
    const QJsonValue raw = row.value(QStringLiteral("expiry_status"));
    const QString status =
        raw.isUndefined() || raw.isNull() ? QString() : lenient::textForm(raw).trimmed().toUpper();
    // The word NULL sent as text counts as no status, like a real null.
    if (!status.isEmpty() && status != QStringLiteral("NULL")) return status;
    const auto days = daysToExpiry(row);
    if (!days) return QStringLiteral("NO_EXPIRY");
    if (*days < 0) return QStringLiteral("EXPIRED");
    if (*days > 30) return QStringLiteral("OK");
    return QStringLiteral("NEAR_EXPIRY");
}

// The batch count comes first because a row can hold an expired batch while its overall status
// says something else. The same row may therefore also pass hasNearExpiryBatch.
bool hasExpiredBatch(const QJsonObject &row)
{
    return lenient::toDouble(row.value(QStringLiteral("expired_batch_count"))) > 0 ||
           expiryStatus(row) == QStringLiteral("EXPIRED");
}

bool hasNearExpiryBatch(const QJsonObject &row)
{
    return lenient::toDouble(row.value(QStringLiteral("near_expiry_batch_count"))) > 0 ||
           expiryStatus(row) == QStringLiteral("NEAR_EXPIRY");
}

QColor expiryColor(const QString &status)
{
    if (status == QStringLiteral("EXPIRED")) return theme_role::danger();
    if (status == QStringLiteral("NEAR_EXPIRY")) return theme_role::warning();
    return theme_role::success();
}

QString dateText(const QJsonValue &value)
{
    const QString text = value.isString() ? value.toString().trimmed() : QString();
    if (text.isEmpty()) return QStringLiteral("-");
    // A bare date, else a timestamp (QDate alone would read a timestamp's first ten characters).
    QDate date = text.size() == 10 ? QDate::fromString(text, Qt::ISODate) : QDate();
    // For example, 2025-03-07T23:30:00-05:00 is 04:30 UTC on the next day and gives 3/8/2025,
    // while the same text without the offset gives 3/7/2025.
    if (!date.isValid()) {
        QDateTime at = QDateTime::fromString(text, Qt::ISODateWithMs);
        if (!at.isValid()) at = QDateTime::fromString(text, Qt::ISODate);
        if (!at.isValid()) return QStringLiteral("-");
        // A timestamp with a zone is shown by its UTC date; one without as written.
        date = at.timeSpec() == Qt::LocalTime ? at.date() : at.toUTC().date();
    }
    return QStringLiteral("%1/%2/%3").arg(date.month()).arg(date.day()).arg(date.year());
}

QString expiryLabel(const QJsonObject &row)
{
    const QString status = expiryStatus(row);
    const auto days = daysToExpiry(row);
    const QString date = dateText(row.value(QStringLiteral("nearest_expiry_date")));
    // The days are negative once a batch has expired, so the sign is dropped: -5 reads "Expired
    // 5d".
    if (status == QStringLiteral("EXPIRED") && days)
        return QStringLiteral("Expired %1d").arg(std::abs(*days));
    if (status == QStringLiteral("NEAR_EXPIRY") && days)
        return QStringLiteral("%1 (%2d)").arg(date).arg(*days);
    if (status == QStringLiteral("OK")) return date;
    return QStringLiteral("No expiry");
}

QString expiryTooltip(const QJsonObject &row)
{
    const QString status = expiryStatus(row);
    QString head = status == QStringLiteral("EXPIRED")       ? QStringLiteral("Expired")
                   : status == QStringLiteral("NEAR_EXPIRY") ? QStringLiteral("Near expiry")
                                                             : QStringLiteral("Expires");
    QStringList parts{head + QStringLiteral(": ") +
                      dateText(row.value(QStringLiteral("nearest_expiry_date")))};
    const QJsonValue batchValue = row.value(QStringLiteral("nearest_batch_no"));
    const QString batch = batchValue.isUndefined() || batchValue.isNull()
                              ? QString()
                              : lenient::textForm(batchValue).trimmed();
    if (!batch.isEmpty()) parts << QStringLiteral("Batch ") + batch;
    const QJsonValue batchQty = row.value(QStringLiteral("nearest_batch_qty"));
    // The quantity is left out unless it is above 0, just as a blank batch number is; the date
    // part is always there, as "-" if need be.
    if (lenient::toDecimalStrippingCommas(batchQty).isPositive())
        parts << inventory_text::quantity(batchQty);
    return parts.join(QStringLiteral(" | "));
}

QString initials(const QString &name)
{
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    const QStringList words = name.trimmed().split(blanks, Qt::SkipEmptyParts);
    QString out;
    for (qsizetype i = 0; i < words.size() && i < 2; ++i)
        out += words.at(i).left(1);
    return out.isEmpty() ? QStringLiteral("-") : out.toUpper();
}

// The whole search is one phrase that must occur inside a single field; words spread over two
// fields do not match.
bool matchesSearch(const QJsonObject &row, const QString &search)
{
    const QString needle = search.trimmed().toLower();
    if (needle.isEmpty()) return true;
    for (const char *key : {"product_name", "sku", "barcode", "category", "warehouse_name",
                            "nearest_batch_no", "nearest_expiry_date"}) {
        if (lowerText(row.value(QLatin1String(key))).contains(needle)) return true;
    }
    return false;
}

QList<QPair<qint64, QString>> categories(const QList<QJsonObject> &rows)
{
    // The hash has no order of its own, so the ids are also listed as they first appear. When rows
    // name one id differently, the last name is kept.
    QHash<qint64, QString> names;
    QList<qint64> order;
    for (const QJsonObject &row : rows) {
        const auto id = inventory_text::idOf(row.value(QStringLiteral("category_id")));
        if (!id) continue;
        if (!names.contains(*id)) order << *id;
        names.insert(*id, inventory_text::textOr(row, QStringLiteral("category"),
                                                 QStringLiteral("Category")));
    }
    QList<QPair<qint64, QString>> out;
    for (const qint64 id : order)
        out.push_back({id, names.value(id)});
    // Stable, so names equal in lower case stay in the order their ids first appeared.
    std::stable_sort(out.begin(), out.end(), [](const auto &a, const auto &b) {
        return a.second.toLower() < b.second.toLower();
    });
    return out;
}

QString valueText(const QJsonObject &row)
{
    return lineValue(row).fixed(4);
}

// Adds rounded lines so the total equals the sum of the values shown. Two rows of 3 at 0.00002 are
// 0.00006 each, shown as 0.0001, and total 0.0002; rounding only the sum 0.00012 would give
// 0.0001.
QString totalValueText(const QList<QJsonObject> &rows)
{
    Decimal total;
    for (const QJsonObject &row : rows)
        total += lineValue(row);
    return total.fixed(4);
}

} // namespace mirvanto::balance_rules
