/*
 * Reads server session rows into DailyCashSessionHistory values and derives what the history
 * displays from them: the filtered and sorted list, the filter choices, the sums and the texts.
 * Rows enter through fromJson, which rejects a bad id or text field but tolerates bad counts and
 * times. The session_history functions then work on copies or const references and keep no state
 * beyond two constant tables. Column keys tie those tables to cellText, so a new column needs an
 * entry in both tables and a branch there.
 */
#include "features/admin/daily_cash/session_history.h"

#include "core/utils/lenient.h"
#include "features/admin/daily_cash/daily_count_figures.h"
#include "platform/user_facing_error.h"

#include <QSet>

#include <algorithm>
#include <cmath>

namespace mirvanto {

namespace {

// The exception passes straight through fromJson, so a bad row yields no half-filled session.
[[noreturn]] void unreadable()
{
    throw UserFacingError(QStringLiteral("Unexpected session data."));
}

// A missing key and a JSON null both give nullopt, while an empty string counts as present. A
// number or other type throws, which rejects the whole row.
std::optional<QString> text(const QJsonObject &json, const char *key)
{
    const QJsonValue v = json.value(QLatin1String(key));
    if (v.isUndefined() || v.isNull()) return std::nullopt;
    if (!v.isString()) unreadable();
    return v.toString();
}

// Never throws: what can't be read as a whole number becomes nullopt. JSON numbers lose their
// fraction towards zero (3.9 gives 3, -3.9 gives -3), but text must be an integer once trimmed, so
// " 12 " gives 12 and "12.5" gives nothing.
std::optional<int> looseInt(const QJsonValue &v)
{
    if (v.isUndefined() || v.isNull()) return std::nullopt;
    if (v.isDouble()) {
        const double d = std::trunc(v.toDouble());
        if (!std::isfinite(d)) return std::nullopt;
        return int(d);
    }
    bool ok = false;
    const int n = lenient::textForm(v).trimmed().toInt(&ok);
    return ok ? std::optional<int>(n) : std::nullopt;
}

// Unreadable times become nullopt instead of throwing. The result is in local time, and the days
// compared in inView and the printed texts depend on that: 23:30 UTC read at UTC+2 becomes 01:30
// and belongs to the next day.
std::optional<QDateTime> timestamp(const QJsonValue &v)
{
    if (!v.isString() || v.toString().isEmpty()) return std::nullopt;
    const QDateTime at = QDateTime::fromString(v.toString(), Qt::ISODateWithMs);
    if (!at.isValid()) return std::nullopt;
    return at.toLocalTime();
}

// Blank text shows as "-", but other text is returned untrimmed.
QString dashed(const std::optional<QString> &value)
{
    const QString t = value.value_or(QString());
    return t.trimmed().isEmpty() ? QStringLiteral("-") : t;
}

// The member pointer lets cashiers and shifts share one pass. Values are trimmed just as inView
// trims them, so a listed entry matches its rows when used as a filter. Case matters: " Ann" and
// "Ann" merge, "ann" stays separate.
QStringList distinctTrimmed(const QList<DailyCashSessionHistory> &sessions,
                            std::optional<QString> DailyCashSessionHistory::*field)
{
    QSet<QString> seen;
    QStringList out;
    for (const DailyCashSessionHistory &s : sessions) {
        const QString t = (s.*field).value_or(QString()).trimmed();
        if (t.isEmpty() || seen.contains(t)) continue;
        seen.insert(t);
        out << t;
    }
    std::sort(out.begin(), out.end(), [](const QString &a, const QString &b) {
        return QString::compare(a, b, Qt::CaseSensitive) < 0;
    });
    return out;
}

} // namespace

QString DailyCashSessionHistory::sessionLabel() const
{
    const QString label = sessionLabelText.value_or(QString()).trimmed();
    if (!label.isEmpty()) return label;
    // A count of 0 is still a count and gives "Session 0"; the id is used only when the count is
    // absent. The cast gives both branches one type.
    return QStringLiteral("Session %1").arg(sessionCount ? qint64(*sessionCount) : id);
}

DailyCashSessionHistory DailyCashSessionHistory::fromJson(const QJsonObject &json,
                                                          const QDateTime &readAt)
{
    DailyCashSessionHistory s;
    const QJsonValue id = json.value(QStringLiteral("id"));
    // 7 passes; 7.5 and the string "7" both throw.
    if (!id.isDouble() || std::floor(id.toDouble()) != id.toDouble()) unreadable();
    s.id = qint64(id.toDouble());
    s.sessionCount = looseInt(json.value(QStringLiteral("session_count")));
    s.sessionLabelText = text(json, "session_label");
    s.countsCount = looseInt(json.value(QStringLiteral("counts_count"))).value_or(0);
    // A missing or null status counts as open, which also moves the row to the top in inView. An
    // empty string is kept and counts as not open.
    s.status = text(json, "status").value_or(QStringLiteral("OPEN"));
    // The fallback covers unreadable times as well as missing ones, so later code can use openedAt
    // without a check. A closing time that can't be read stays empty and shows as "-".
    s.openedAt = timestamp(json.value(QStringLiteral("opened_at"))).value_or(readAt);
    s.closedAt = timestamp(json.value(QStringLiteral("closed_at")));
    s.cashier = text(json, "user_username");
    s.shiftName = text(json, "shift_name");
    s.openingNote = text(json, "opening_note");
    s.closingNote = text(json, "closing_note");
    s.openingExpected =
        DailyCountFigures::amountOf(json.value(QStringLiteral("opening_expected_usd")));
    s.closingCounted =
        DailyCountFigures::amountOf(json.value(QStringLiteral("closing_total_counted_usd")));
    s.closingExpected =
        DailyCountFigures::amountOf(json.value(QStringLiteral("closing_expected_usd")));
    s.closingDifference =
        DailyCountFigures::amountOf(json.value(QStringLiteral("closing_difference_usd")));
    return s;
}

namespace session_history {

QList<DailyCashSessionHistory> inView(const QList<DailyCashSessionHistory> &sessions,
                                      const Filter &filter)
{
    QList<DailyCashSessionHistory> out;
    for (const DailyCashSessionHistory &s : sessions) {
        // Only calendar days are compared, so the filter's times of day don't matter. With an
        // upper end of today 10:00, a session opened today at 15:00 still passes.
        const QDate day = s.openedAt.date();
        if (filter.from && day < filter.from->date()) continue;
        if (filter.to && day > filter.to->date()) continue;
        // The filter text itself is not trimmed, so it must arrive trimmed, as shifts and cashiers
        // return it. A row without a shift compares as empty and drops out under any shift filter.
        if (!filter.shift.isEmpty() && s.shiftName.value_or(QString()).trimmed() != filter.shift)
            continue;
        if (!filter.cashier.isEmpty() && s.cashier.value_or(QString()).trimmed() != filter.cashier)
            continue;
        out << s;
    }
    // A stable sort keeps rows with the same open state and opening time in their incoming order.
    std::stable_sort(out.begin(), out.end(),
                     [](const DailyCashSessionHistory &a, const DailyCashSessionHistory &b) {
                         if (a.isOpen() != b.isOpen()) return a.isOpen();
                         return a.openedAt > b.openedAt;
                     });
    return out;
}

QStringList cashiers(const QList<DailyCashSessionHistory> &sessions)
{
    return distinctTrimmed(sessions, &DailyCashSessionHistory::cashier);
}

QStringList shifts(const QList<DailyCashSessionHistory> &sessions)
{
    return distinctTrimmed(sessions, &DailyCashSessionHistory::shiftName);
}

// Sums exactly the rows passed in, so pass the result of inView for totals that match a filtered
// list. The difference adds up the rows' own differences and is not recomputed as counted minus
// expected.
Totals totalsOf(const QList<DailyCashSessionHistory> &sessions)
{
    Totals t;
    for (const DailyCashSessionHistory &s : sessions) {
        t.opening += s.openingExpected;
        t.counted += s.closingCounted;
        t.expected += s.closingExpected;
        t.difference += s.closingDifference;
    }
    return t;
}

// Without showSign a negative amount loses its sign: -3.50 reads "3.50". Pass true wherever the
// direction matters.
QString formatAmount(Decimal amount, bool showSign)
{
    const QString plain = DailyCountFigures::fmt2(amount.abs());
    // The sign is decided on the rounded amount, so -0.004 gets no "-" in front of zero.
    if (!showSign || amount.rounded(2).isZero()) return plain;
    return (amount.isPositive() ? QStringLiteral("+") : QStringLiteral("-")) + plain;
}

QString formatDate(const QDateTime &at)
{
    return at.toString(QStringLiteral("yyyy-MM-dd"));
}

// An invalid time gives "-" here, whereas formatDate would give an empty string.
QString formatDateTime(const std::optional<QDateTime> &at)
{
    if (!at || !at->isValid()) return QStringLiteral("-");
    return at->toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

// A missing end shows as "...", so a range with only a start reads like "2024-05-01 - ...".
QString rangeLabel(const std::optional<QDateTime> &from, const std::optional<QDateTime> &to)
{
    if (!from && !to) return QStringLiteral("All dates");
    const QString a = from ? formatDate(*from) : QStringLiteral("...");
    const QString b = to ? formatDate(*to) : QStringLiteral("...");
    return a + QStringLiteral(" - ") + b;
}

// Empty when neither filter is set; with both, "Cashier: ann | Shift: Morning".
QString filtersLabel(const QString &cashier, const QString &shift)
{
    QStringList parts;
    if (!cashier.isEmpty()) parts << QStringLiteral("Cashier: ") + cashier;
    if (!shift.isEmpty()) parts << QStringLiteral("Shift: ") + shift;
    return parts.join(QStringLiteral(" | "));
}

// Loading wins even when a session is passed. A session without a shift name uses the word
// "Session" in its place, as in "Session 12 - Session - 2024-05-01".
QString openSessionLabel(bool loading, const std::optional<DailyCashSessionHistory> &open)
{
    if (loading) return QStringLiteral("Loading...");
    if (!open) return QStringLiteral("None");
    const QString shift = open->shiftName.value_or(QString());
    return open->sessionLabel() + QStringLiteral(" - ") +
           (shift.isEmpty() ? QStringLiteral("Session") : shift) + QStringLiteral(" - ") +
           formatDate(open->openedAt);
}

// The start is midnight in local time, the same basis as the opening times from fromJson.
std::pair<QDateTime, QDateTime> thisMonth(const QDateTime &now)
{
    const QDate first(now.date().year(), now.date().month(), 1);
    return {QDateTime(first, QTime(0, 0)), now};
}

// Built on first use and kept for the program's life, so the returned reference stays valid. The
// key is what code matches on; the two texts can change freely.
const QList<Column> &columns()
{
    static const QList<Column> all = {
        {QStringLiteral("cashier"), QStringLiteral("Cashier"), QStringLiteral("Cashier")},
        {QStringLiteral("shift"), QStringLiteral("Shift"), QStringLiteral("Shift")},
        {QStringLiteral("openedAt"), QStringLiteral("Opened at"), QStringLiteral("Opened at")},
        {QStringLiteral("closedAt"), QStringLiteral("Closed at"), QStringLiteral("Closed at")},
        {QStringLiteral("opening"), QStringLiteral("Opening"), QStringLiteral("Opening (USD)")},
        {QStringLiteral("expected"), QStringLiteral("Expected"), QStringLiteral("Expected (USD)")},
        {QStringLiteral("closing"), QStringLiteral("Closing"), QStringLiteral("Closing (USD)")},
        {QStringLiteral("diff"), QStringLiteral("Diff"), QStringLiteral("Difference")},
        {QStringLiteral("status"), QStringLiteral("Status"), QStringLiteral("Status")},
        {QStringLiteral("openNote"), QStringLiteral("Opening note"),
         QStringLiteral("Opening note")},
        {QStringLiteral("closeNote"), QStringLiteral("Closing note"),
         QStringLiteral("Closing note")},
    };
    return all;
}

// Holds the same keys as columns(), but with the times ahead of cashier and shift.
const QStringList &tableOrder()
{
    static const QStringList order = {
        QStringLiteral("openedAt"), QStringLiteral("closedAt"),  QStringLiteral("cashier"),
        QStringLiteral("shift"),    QStringLiteral("opening"),   QStringLiteral("expected"),
        QStringLiteral("closing"),  QStringLiteral("diff"),      QStringLiteral("status"),
        QStringLiteral("openNote"), QStringLiteral("closeNote"),
    };
    return order;
}

// An unknown key comes back as its own heading.
QString headingOf(const QString &key)
{
    for (const Column &c : columns()) {
        if (c.key == key) return c.heading;
    }
    return key;
}

// The "closing" column shows the counted amount and "expected" the closing expectation, not the
// opening one. Only "diff" carries a sign. An unknown key gives an empty cell.
QString cellText(const DailyCashSessionHistory &s, const QString &key)
{
    if (key == QStringLiteral("openedAt")) return formatDateTime(s.openedAt);
    if (key == QStringLiteral("closedAt")) return formatDateTime(s.closedAt);
    if (key == QStringLiteral("cashier")) return dashed(s.cashier);
    if (key == QStringLiteral("shift")) return dashed(s.shiftName);
    if (key == QStringLiteral("opening")) return formatAmount(s.openingExpected);
    if (key == QStringLiteral("expected")) return formatAmount(s.closingExpected);
    if (key == QStringLiteral("closing")) return formatAmount(s.closingCounted);
    if (key == QStringLiteral("diff")) return formatAmount(s.closingDifference, true);
    if (key == QStringLiteral("status")) return s.status;
    if (key == QStringLiteral("openNote")) return dashed(s.openingNote);
    if (key == QStringLiteral("closeNote")) return dashed(s.closingNote);
    return QString();
}

} // namespace session_history

} // namespace mirvanto
