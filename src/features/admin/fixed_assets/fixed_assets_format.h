#pragma once

#include "core/money/decimal.h"

#include <QColor>
#include <QDate>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

namespace mirvanto {

struct FixedAssetsAccess;

// The readers, formatters and figures of the fixed-assets screens. Rows stay the server's maps;
// these functions read them leniently and never fail.
namespace fixed_assets {

// An amount: a number, or a text with thousands commas; anything unreadable is 0.
Decimal number(const QJsonValue &value);
Decimal numberOfText(const QString &text);
// A whole number: a number truncated, or a whole-number text; anything else is 0.
qint64 asInt(const QJsonValue &value);
// asInt, or none below 1 (0 and negatives mean no id).
std::optional<qint64> asNullableInt(const QJsonValue &value);
// A date from an ISO date or date-time text; none for absent, blank or unreadable values.
std::optional<QDate> date(const QJsonValue &value);
// "yyyy-MM-dd".
QString dateText(const QDate &date);
// "FULLY_DEPRECIATED" -> "Fully Depreciated".
QString titleCase(const QString &text);
// The trimmed text of a value ("" when absent or null).
QString text(const QJsonObject &row, const char *key);
// The text of a value as the server sent it; `fallback` when absent, null or blank.
QString textOr(const QJsonObject &row, const char *key, const QString &fallback);
// The initials of a name: "FA" for none, two letters of a single word, else the first letters
// of the first three words.
QString initials(const QString &name);
// The absolute address of an asset's picture ("image_url", else "image"), on the configured
// server; none without one.
std::optional<QString> imageUrl(const QJsonObject &asset);
// "1234.5" with the symbol in front: "$1,234.50".
QString money(const Decimal &amount, const QString &symbol);
// The value with grouping and exactly two decimals, no symbol.
QString grouped(const Decimal &amount);

// Asset statuses.
QColor statusColor(const QString &status);
QString statusIcon(const QString &status);
bool isClosedStatus(const QString &status);

// The register's card grid at a width.
struct GridGeometry
{
    bool compact = false;
    int columns = 1;
    int cardHeight = 210;
    int cardWidth = 0;
};
GridGeometry gridGeometry(int width);

// The dashboard.
inline const QColor kGreen{0xFF16A34A};
inline const QColor kAmber{0xFFF59E0B};
inline const QColor kRed{0xFFDC2626};
inline const QColor kPurple{0xFF673AB7};
inline const QColor kBlue{0xFF2563EB};
inline const QColor kIndigo{0xFF3F51B5};
QList<QColor> chartColors(const QColor &primary);

struct Slice
{
    QString label;
    qint64 value = 0;
    QColor color;
};
bool isDashboardActive(const QJsonObject &row);
bool isDashboardRetired(const QJsonObject &row);
// The dashboard's "position" "rows", else the page's asset rows.
QList<QJsonObject> dashboardRows(const QJsonObject &dashboard, const QList<QJsonObject> &assets);
QList<Slice> categorySlices(const QJsonObject &dashboard, const QList<QColor> &colors);
QList<Slice> branchBars(const QList<QJsonObject> &rows, const QList<QColor> &colors);
QList<Slice> maintenanceSlices(const QList<QJsonObject> &records, qint64 dueCount,
                               const QDate &today, const QList<QColor> &colors);
QList<QJsonObject> recentAssets(const QList<QJsonObject> &rows);
QString percentDetail(qint64 figure, qint64 base);
// The branch name of a row ("branch" as text, else "branch_name"), trimmed.
QString rowBranch(const QJsonObject &row);
// The branch and the location joined by " / ", one of them, or "-".
QString rowLocation(const QJsonObject &row);

struct DashboardFigures
{
    qint64 count = 0; // as read
    qint64 base = 0;  // count, else the number of rows
    qint64 active = 0;
    qint64 retired = 0;
    qint64 due = 0;
    qint64 warranties = 0;
    Decimal carrying;
};
DashboardFigures dashboardFigures(const QJsonObject &dashboard, const QList<QJsonObject> &rows);

// Maintenance.
QColor maintenanceStatusColor(const QString &status);
struct MaintenanceSummary
{
    int records = 0;
    int active = 0;
    int completed = 0;
    int paid = 0;
    Decimal totalCost;
};
MaintenanceSummary maintenanceSummary(const QList<QJsonObject> &records);
bool hasTransaction(const QJsonObject &record);

// Lifecycle.
// Why an asset may not be deleted, or none.
std::optional<QString> deleteBlockReason(const QJsonObject &asset, const FixedAssetsAccess &access);
struct SheetEntry
{
    QString key;
    QString title;
    QString icon;
    QString subtitle;
    bool enabled = true;
    bool dividerBefore = false;
};
QList<SheetEntry> sheetEntries(const QJsonObject &asset, const FixedAssetsAccess &access);

} // namespace fixed_assets

} // namespace mirvanto
