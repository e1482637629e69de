#pragma once

#include <QColor>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QPair>
#include <QString>

#include <optional>

namespace mirvanto::balance_rules {

// What the summary cards select on the balances page.
enum class BalanceView { all, stockValue, lowStock, outOfStock, expired, nearExpiry };

// Whether the row's quantity is above 0, with a reorder point above 0 that it does not pass.
bool isLowStock(const QJsonObject &row);
// Quantity 0 or below.
bool isOutOfStock(const QJsonObject &row);
// The view keeps the row.
bool keeps(BalanceView view, const QJsonObject &row);

// "EXPIRED", "NEAR_EXPIRY", "OK", "NO_EXPIRY" or whatever the server's own status says.
QString expiryStatus(const QJsonObject &row);
std::optional<int> daysToExpiry(const QJsonObject &row);
bool hasExpiredBatch(const QJsonObject &row);
bool hasNearExpiryBatch(const QJsonObject &row);
QColor expiryColor(const QString &status);
// "Expired 5d", "3/7/2025 (12d)", "3/7/2025" or "No expiry".
QString expiryLabel(const QJsonObject &row);
// "Expires: 3/7/2025 | Batch B-1 | 4.000".
QString expiryTooltip(const QJsonObject &row);

// An ISO date or timestamp as month/day/year without leading zeros, by the date as written
// (a timestamp with a zone by its UTC date); "-" when it does not parse.
QString dateText(const QJsonValue &value);
// The first letters of the first two words, upper-cased; "-" without a name.
QString initials(const QString &name);

// Whether the row matches the search (trimmed and lower-cased; empty matches every row).
bool matchesSearch(const QJsonObject &row, const QString &search);
// The category filter's entries: id and name, sorted by name in lower case.
QList<QPair<qint64, QString>> categories(const QList<QJsonObject> &rows);
// Quantity times average cost, exactly, as a decimal text.
QString valueText(const QJsonObject &row);
// The sum of quantity times average cost over the rows, exactly, as a decimal text.
QString totalValueText(const QList<QJsonObject> &rows);

} // namespace mirvanto::balance_rules
