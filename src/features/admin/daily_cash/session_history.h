#pragma once

#include "core/money/decimal.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

namespace mirvanto {

// One row of the session history: a lighter reading of a server session. Amounts are exact
// hundredths of the base currency. Not a DailyCashSession on purpose: the history rows carry
// their own label, count and cashier keys, and not the shift times or the business.
struct DailyCashSessionHistory
{
    qint64 id = 0;
    std::optional<int> sessionCount;
    std::optional<QString> sessionLabelText;
    int countsCount = 0;
    QString status = QStringLiteral("OPEN");
    QDateTime openedAt;
    std::optional<QDateTime> closedAt;
    std::optional<QString> cashier;
    std::optional<QString> shiftName;
    // In the base currency, to the cent.
    Decimal openingExpected;
    Decimal closingCounted;
    Decimal closingExpected;
    Decimal closingDifference;
    std::optional<QString> openingNote;
    std::optional<QString> closingNote;

    bool isOpen() const { return status.toUpper() == QStringLiteral("OPEN"); }
    // The trimmed label, else "Session " and the session count (or the id).
    QString sessionLabel() const;

    // `readAt` stands in for a missing opening time. Throws UserFacingError for a row without
    // an integer "id" or with a text field of another type.
    static DailyCashSessionHistory fromJson(const QJsonObject &json,
                                            const QDateTime &readAt = QDateTime::currentDateTime());
};

// What the history shows of its rows: the view's filters, order, totals and texts.
namespace session_history {

struct Filter
{
    std::optional<QDateTime> from;
    std::optional<QDateTime> to;
    QString shift;   // empty: all
    QString cashier; // empty: all
};

// Narrowed by day range (both ends inclusive), shift and cashier; open sessions first, then
// the later opening first.
QList<DailyCashSessionHistory> inView(const QList<DailyCashSessionHistory> &sessions,
                                      const Filter &filter);
// Trimmed, non-empty, distinct, in character-code order.
QStringList cashiers(const QList<DailyCashSessionHistory> &sessions);
QStringList shifts(const QList<DailyCashSessionHistory> &sessions);

struct Totals
{
    Decimal opening;
    Decimal counted;
    Decimal expected;
    Decimal difference;
};
Totals totalsOf(const QList<DailyCashSessionHistory> &sessions);

// Two decimals, no grouping, no currency, the absolute value; with `showSign` a "+" above zero
// and a "-" below.
QString formatAmount(Decimal amount, bool showSign = false);
QString formatDate(const QDateTime &at);
QString formatDateTime(const std::optional<QDateTime> &at);
QString rangeLabel(const std::optional<QDateTime> &from, const std::optional<QDateTime> &to);
QString filtersLabel(const QString &cashier, const QString &shift);
QString openSessionLabel(bool loading, const std::optional<DailyCashSessionHistory> &open);
// The first day of `now`'s month at 00:00, and `now`.
std::pair<QDateTime, QDateTime> thisMonth(const QDateTime &now);

// The optional columns, in the order of the settings: key, heading, label in the settings.
struct Column
{
    QString key;
    QString heading;
    QString settingsLabel;
};
const QList<Column> &columns();
// The order in which visible columns follow "Session" and "Date".
const QStringList &tableOrder();
QString headingOf(const QString &key);
// The cell text of an optional column.
QString cellText(const DailyCashSessionHistory &session, const QString &key);

} // namespace session_history

} // namespace mirvanto
