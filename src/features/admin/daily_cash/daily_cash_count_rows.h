#pragma once

#include "core/money/decimal.h"

#include <QDate>
#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QString>

#include <optional>

namespace mirvanto {

// One bucket column of the count list: the line identity ("account:12", "id:3",
// "name:Safe|USD"), its name, its currency (upper case, maybe empty) and its order.
struct DailyCashBucketColumn
{
    QString key;
    QString name;
    QString currency;
    int order = 0;
};

// How the count list reads the server's counts: their lines, bucket columns, totals and texts.
// Amounts are exact, to the cent of their currency.
namespace count_rows {

// A list reply, or a page object's "results"; anything else is no rows. Objects only.
// The count rows of a list reply (a bare list or a page's "results"); a reply of another shape
// or a row that is not a record throws: it is a failure to read, never an empty list.
QList<QJsonObject> rowsOf(const QJsonValue &reply);

// The date of a row: an ISO 8601 date or date-time, else "yyyy-MM-dd".
std::optional<QDateTime> parseDate(const QJsonValue &value);
// Its calendar day: as written for a plain date or a local time, in UTC for a zoned one.
std::optional<QDate> calendarDay(const QJsonValue &value);

QString lineKey(const QJsonObject &line);
QString lineName(const QJsonObject &line);
QString lineCurrency(const QJsonObject &line);
int lineOrder(const QJsonObject &line);
QList<QJsonObject> linesOf(const QJsonObject &row);

struct Filter
{
    std::optional<QDate> from;
    std::optional<QDate> to;
    QString status; // empty: all
};
// Kept by day range and exact status, newest first (rows without a date hold their place).
QList<QJsonObject> filtered(const QList<QJsonObject> &rows, const Filter &filter);
// Distinct trimmed non-empty statuses, ascending.
QStringList statuses(const QList<QJsonObject> &rows);

QList<DailyCashBucketColumn> bucketColumns(const QList<QJsonObject> &rows);
// The row's first line of that identity, in the line's currency.
Decimal amountFor(const QJsonObject &row, const QString &key);
// Only non-zero sums have an entry.
QMap<QString, Decimal> bucketTotals(const QList<QJsonObject> &rows,
                                    const QList<DailyCashBucketColumn> &columns);

struct Totals
{
    Decimal counted;
    Decimal expected;
    Decimal difference;
};
Totals totalsOf(const QList<QJsonObject> &rows);

QString baseCurrency(const QList<QJsonObject> &filteredRows, const QList<QJsonObject> &allRows);

// A lenient figure rounded to the cent (numbers, or texts without separators; 0 otherwise).
Decimal amountOf(const QJsonValue &value);
// "#,##0" for SLSH and SOS, else "#,##0.00".
QString numberPart(Decimal amount, const QString &code);
// "1,234.50 USD".
QString baseFigure(Decimal amount, const QString &code);
// "+0.00 USD", "-3.25 USD".
QString signedBaseFigure(Decimal amount, const QString &code);
// "1,250.00$" for USD, "12,500" for SLSH, "12.50" otherwise; "" for 0 unless `full`.
QString bucketAmount(Decimal amount, const QString &code, bool full = false);
// "SLSH 8,500 | EUR 0.92", the older SLSH rate, or "-".
QString fxDisplay(const QJsonObject &row);
QString rangeLabel(const std::optional<QDate> &from, const std::optional<QDate> &to);
QString filtersLabel(const QString &status);
// The first and the last day of `today`'s month.
std::pair<QDate, QDate> thisMonth(const QDate &today);

// The rows as the exports take them: figures as numbers, and one entry per bucket column.
QList<QJsonObject> exportRows(const QList<QJsonObject> &rows,
                              const QList<DailyCashBucketColumn> &columns, const QString &base);

} // namespace count_rows

} // namespace mirvanto
