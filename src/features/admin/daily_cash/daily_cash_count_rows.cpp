/*
 * Turns the JSON rows of daily cash counts into what a list, its totals and an export need. Each
 * row carries lines, and lineKey() gives a line the identity by which bucketColumns() builds the
 * columns; bucketTotals() and exportRows() then look amounts up by that same key, so columns must
 * come from the same key scheme. Missing or null fields do not stop the reading: they become empty
 * text, zero, a fallback label or a skipped entry. The functions keep no state of their own; the
 * one outside value read is the cached base currency in baseCurrency().
 */
#include "features/admin/daily_cash/daily_cash_count_rows.h"

#include "core/network/list_reply.h"
#include "core/utils/lenient.h"
#include "features/admin/daily_cash/daily_count_figures.h"
#include "shared/data/tillora_currencies.h"

#include <QJsonArray>
#include <QSet>

#include <algorithm>

namespace mirvanto::count_rows {

namespace {

QString textOf(const QJsonValue &v)
{
    return lenient::textForm(v);
}

// A missing key reads as Undefined and an explicit null as Null; both count as absent. An empty
// text counts as present, so callers that mind blanks test for them separately.
bool present(const QJsonValue &v)
{
    return !v.isUndefined() && !v.isNull();
}

// Anything but an object gives an empty one, so a chained value() on the result yields Undefined,
// which present() rejects, and callers need no check of their own.
QJsonObject mapOf(const QJsonObject &line, const char *key)
{
    const QJsonValue v = line.value(QLatin1String(key));
    return v.isObject() ? v.toObject() : QJsonObject();
}

// Currencies printed without decimals. The comparison ignores case, as codes can arrive here as
// the server wrote them.
bool wholeUnits(const QString &code)
{
    const QString up = code.toUpper();
    return up == QStringLiteral("SLSH") || up == QStringLiteral("SOS");
}

// Rounded exactly to `decimals` first; the formatter only groups the digits.
QString shown(Decimal amount, int decimals)
{
    return amount.groupedFixed(decimals);
}

Decimal rateOf(const QJsonValue &v)
{
    return lenient::toDecimal(v);
}

} // namespace

QList<QJsonObject> rowsOf(const QJsonValue &reply)
{
    return list_reply::objectsOf(reply, QStringLiteral("daily cash counts"),
                                 lenient::PageRows::ResultsOnly);
}

// Gives nothing for absent, blank or unreadable dates. The result keeps the time spec of the text,
// which calendarDay() relies on to tell a local time from a zoned one.
std::optional<QDateTime> parseDate(const QJsonValue &value)
{
    if (!present(value)) return std::nullopt;
    const QString text = textOf(value).trimmed();
    if (text.isEmpty()) return std::nullopt;
    // Ten characters is the length of a plain date such as 2024-03-01, which becomes local
    // midnight. A ten-character text that is no valid date still goes on to the ISO parser below.
    if (text.size() == 10) {
        const QDate d = QDate::fromString(text, QStringLiteral("yyyy-MM-dd"));
        if (d.isValid()) return QDateTime(d, QTime(0, 0));
    }
    const QDateTime at = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (at.isValid()) return at;
    return std::nullopt;
}

// A text without an offset parses as local time and keeps the day it was written with. One with an
// offset is moved to UTC first, so 2024-03-01T23:30:00-03:00 is 02:30 UTC and falls on 2 March.
std::optional<QDate> calendarDay(const QJsonValue &value)
{
    const auto at = parseDate(value);
    if (!at) return std::nullopt;
    if (at->timeSpec() == Qt::LocalTime) return at->date();
    return at->toUTC().date();
}

// The first identity found wins: the line's account id, the nested account's id, the nested
// bucket's id, the line's bucket id, and last its name and currency. The prefixes keep account 3
// and bucket 3 in separate columns. A line with only the name Safe and the currency usd gets
// "name:Safe|USD". Changing the order or a prefix changes the column keys, and with them the field
// names in exportRows().
QString lineKey(const QJsonObject &line)
{
    const QJsonValue accountId = line.value(QStringLiteral("account_id"));
    if (present(accountId)) return QStringLiteral("account:") + textOf(accountId);
    const QJsonObject account = mapOf(line, "account");
    if (present(account.value(QStringLiteral("id"))))
        return QStringLiteral("account:") + textOf(account.value(QStringLiteral("id")));
    const QJsonObject bucket = mapOf(line, "bucket");
    if (present(bucket.value(QStringLiteral("id"))))
        return QStringLiteral("id:") + textOf(bucket.value(QStringLiteral("id")));
    const QJsonValue bucketId = line.value(QStringLiteral("bucket_id"));
    if (present(bucketId)) return QStringLiteral("id:") + textOf(bucketId);
    return QStringLiteral("name:") + lineName(line) + QLatin1Char('|') + lineCurrency(line);
}

// The account's names go before the bucket's, and a flat field before the nested one. The fixed
// word at the end also takes part in the key of a line that has no id.
QString lineName(const QJsonObject &line)
{
    const QJsonValue candidates[] = {
        line.value(QStringLiteral("account_name")),
        mapOf(line, "account").value(QStringLiteral("name")),
        line.value(QStringLiteral("bucket_name")),
        mapOf(line, "bucket").value(QStringLiteral("name")),
    };
    for (const QJsonValue &v : candidates) {
        if (present(v)) return textOf(v);
    }
    return QStringLiteral("Account");
}

// The result is upper case, so "usd" and "USD" give the same key in lineKey(). It stays empty when
// no field names a currency.
QString lineCurrency(const QJsonObject &line)
{
    const QJsonValue candidates[] = {
        line.value(QStringLiteral("account_currency")),
        line.value(QStringLiteral("currency_kind")),
        line.value(QStringLiteral("bucket_currency")),
        mapOf(line, "bucket").value(QStringLiteral("currency_kind")),
    };
    for (const QJsonValue &v : candidates) {
        if (present(v)) return textOf(v).toUpper();
    }
    return QString();
}

// Only a JSON number counts; a missing order or one sent as text sorts as 0. A fraction is cut
// towards zero, so 2.7 gives 2.
int lineOrder(const QJsonObject &line)
{
    const QJsonValue order = mapOf(line, "bucket").value(QStringLiteral("order"));
    if (!order.isDouble()) return 0;
    return int(std::trunc(order.toDouble()));
}

// A missing or non-array "lines" reads as an empty array, and entries that are not objects are
// dropped, so a malformed row simply has no lines.
QList<QJsonObject> linesOf(const QJsonObject &row)
{
    QList<QJsonObject> out;
    for (const QJsonValue &v : row.value(QStringLiteral("lines")).toArray()) {
        if (v.isObject()) out << v.toObject();
    }
    return out;
}

QList<QJsonObject> filtered(const QList<QJsonObject> &rows, const Filter &filter)
{
    QList<QJsonObject> kept;
    for (const QJsonObject &row : rows) {
        const QJsonValue date = row.value(QStringLiteral("date"));
        // A day is required only when a bound is set: an undated row stays in an unbounded list
        // but drops out of a bounded one. Both bounds are inclusive, so from and to on the same
        // day keep that day's rows.
        if (filter.from || filter.to) {
            const auto day = calendarDay(date);
            if (!day) continue;
            if (filter.from && *day < *filter.from) continue;
            if (filter.to && *day > *filter.to) continue;
        }
        if (!filter.status.isEmpty() &&
            textOf(row.value(QStringLiteral("status"))) != filter.status)
            continue;
        kept << row;
    }
    // An insertion sort: rows without a date compare equal to every other row and so keep
    // their place, which a comparison sort cannot promise.
    QList<std::optional<QDateTime>> at;
    // The dates are parsed once, into a list parallel to `kept`; index i of both must always
    // belong to the same row.
    for (const QJsonObject &row : kept)
        at << parseDate(row.value(QStringLiteral("date")));
    for (int i = 1; i < kept.size(); ++i) {
        for (int j = i; j > 0; --j) {
            // A row moves up only past a strictly older neighbour, so equal instants keep their
            // order. A row without a date stops the movement: 1 March, undated, 3 March stays
            // exactly as it is.
            if (!at[j] || !at[j - 1] || !(*at[j] > *at[j - 1])) break;
            // Both lists swap together, or the next comparison would use another row's date.
            kept.swapItemsAt(j, j - 1);
            at.swapItemsAt(j, j - 1);
        }
    }
    return kept;
}

QStringList statuses(const QList<QJsonObject> &rows)
{
    QSet<QString> seen;
    QStringList out;
    for (const QJsonObject &row : rows) {
        const QJsonValue v = row.value(QStringLiteral("status"));
        const QString s = present(v) ? textOf(v).trimmed() : QString();
        if (s.isEmpty() || seen.contains(s)) continue;
        seen.insert(s);
        out << s;
    }
    // QString's own ordering goes by character code, so upper-case letters come before lower-case
    // ones.
    std::sort(out.begin(), out.end());
    return out;
}

// One column for each distinct key over all the rows. The first line seen with a key settles the
// column's name, currency and order; later lines with that key change nothing.
QList<DailyCashBucketColumn> bucketColumns(const QList<QJsonObject> &rows)
{
    QList<DailyCashBucketColumn> out;
    QSet<QString> seen;
    for (const QJsonObject &row : rows) {
        for (const QJsonObject &line : linesOf(row)) {
            const QString key = lineKey(line);
            if (seen.contains(key)) continue;
            seen.insert(key);
            out << DailyCashBucketColumn{key, lineName(line), lineCurrency(line), lineOrder(line)};
        }
    }
    // Sorted by order, then by name without regard to case. The sort is stable, so columns equal
    // in both stay in the order in which they were first met.
    std::stable_sort(out.begin(), out.end(),
                     [](const DailyCashBucketColumn &a, const DailyCashBucketColumn &b) {
                         if (a.order != b.order) return a.order < b.order;
                         return a.name.toLower() < b.name.toLower();
                     });
    return out;
}

Decimal amountOf(const QJsonValue &value)
{
    return DailyCountFigures::amountOf(value);
}

// Compares the full key, so `key` must come from lineKey() or a column made by it. Later lines
// with the same key are ignored, and a row without the key gives the default Decimal.
Decimal amountFor(const QJsonObject &row, const QString &key)
{
    for (const QJsonObject &line : linesOf(row)) {
        if (lineKey(line) == key) return amountOf(line.value(QStringLiteral("amount_native")));
    }
    return {};
}

namespace {

// A row's lines with their identities made once, so that every column of the row reads its
// amount by a scan of the identities (amountFor makes each line's identity again per column).
struct KeyedLine
{
    QString key;
    QJsonValue amount;
};

QList<KeyedLine> keyedLines(const QJsonObject &row)
{
    QList<KeyedLine> out;
    for (const QJsonObject &line : linesOf(row))
        out.push_back({lineKey(line), line.value(QStringLiteral("amount_native"))});
    return out;
}

// amountFor: the first line of the identity counts.
Decimal amountIn(const QList<KeyedLine> &lines, const QString &key)
{
    // Must pick the same line as amountFor(), or totals and exports would disagree with a figure
    // read through that function.
    for (const KeyedLine &line : lines) {
        if (line.key == key) return amountOf(line.amount);
    }
    return {};
}

} // namespace

// Each total adds amounts in the column's own currency, with no conversion, so totals of different
// columns cannot be added together.
QMap<QString, Decimal> bucketTotals(const QList<QJsonObject> &rows,
                                    const QList<DailyCashBucketColumn> &columns)
{
    QMap<QString, Decimal> out;
    for (const QJsonObject &row : rows) {
        const QList<KeyedLine> lines = keyedLines(row);
        for (const DailyCashBucketColumn &c : columns) {
            const Decimal a = amountIn(lines, c.key);
            // operator[] creates the entry on its first use, so the zero test keeps columns
            // without any amount out of the map. Callers should read it with value(), not expect
            // every column's key.
            if (!a.isZero()) out[c.key] += a;
        }
    }
    return out;
}

// The difference is summed from the rows' own field, not worked out as counted less expected.
Totals totalsOf(const QList<QJsonObject> &rows)
{
    Totals t;
    for (const QJsonObject &row : rows) {
        t.counted += amountOf(row.value(QStringLiteral("total_counted_usd")));
        t.expected += amountOf(row.value(QStringLiteral("expected_usd")));
        t.difference += amountOf(row.value(QStringLiteral("difference_usd")));
    }
    return t;
}

QString baseCurrency(const QList<QJsonObject> &filteredRows, const QList<QJsonObject> &allRows)
{
    QJsonValue v;
    // Only the first row of each list is asked, the filtered list before the full one. The full
    // list therefore still supplies the currency when a filter leaves no rows.
    if (!filteredRows.isEmpty()) v = filteredRows.first().value(QStringLiteral("base_currency"));
    if (!present(v) && !allRows.isEmpty())
        v = allRows.first().value(QStringLiteral("base_currency"));
    const QString code = present(v) ? textOf(v).trimmed().toUpper() : QString();
    // Rows that name none: the base the device last read for the business, else none.
    return code.isEmpty() ? TilloraCurrencies::cachedBaseCurrency() : code;
}

QString numberPart(Decimal amount, const QString &code)
{
    return shown(amount, wholeUnits(code) ? 0 : 2);
}

QString baseFigure(Decimal amount, const QString &code)
{
    return numberPart(amount, code) + QLatin1Char(' ') + code;
}

// The sign is written here and the digits come from abs(), so -3.25 does not get two minus signs.
// Zero is not negative and takes the plus.
QString signedBaseFigure(Decimal amount, const QString &code)
{
    return (amount.isNegative() ? QStringLiteral("-") : QStringLiteral("+")) +
           numberPart(amount.abs(), code) + QLatin1Char(' ') + code;
}

// Zero gives an empty text unless `full` is set; with it, a zero in USD reads "0.00$".
QString bucketAmount(Decimal amount, const QString &code, bool full)
{
    if (amount.isZero() && !full) return QString();
    const QString up = code.toUpper();
    if (up == QStringLiteral("USD")) return shown(amount, 2) + QLatin1Char('$');
    if (up == QStringLiteral("SLSH")) return shown(amount, 0);
    return shown(amount, 2);
}

QString fxDisplay(const QJsonObject &row)
{
    const QJsonValue rates = row.value(QStringLiteral("fx_rates_used"));
    QStringList parts;
    if (rates.isObject()) {
        const QJsonObject map = rates.toObject();
        // QJsonObject iterates in key order, so EUR comes before SLSH whatever order the server
        // sent. Entries with a blank code or a rate that is not positive are left out.
        for (auto it = map.begin(); it != map.end(); ++it) {
            const QString code = it.key().trimmed().toUpper();
            const Decimal rate = rateOf(it.value());
            if (code.isEmpty() || !rate.isPositive()) continue;
            parts << code + QLatin1Char(' ') + DailyCountFigures::rateText(rate);
        }
    }
    if (!parts.isEmpty()) return parts.join(QStringLiteral(" | "));
    // Reached only when the map gave no usable rate. The older field holds a single number without
    // a currency code, so the label is fixed here.
    const QJsonValue old = row.value(QStringLiteral("fx_rate_used"));
    if (!present(old) || textOf(old).isEmpty()) return QStringLiteral("-");
    const Decimal rate = rateOf(old);
    if (rate.isPositive()) return QStringLiteral("SLSH ") + shown(rate, 0);
    return QStringLiteral("-");
}

// An open end shows as dots: from 1 May 2024 without an end reads "2024-05-01 - ...".
QString rangeLabel(const std::optional<QDate> &from, const std::optional<QDate> &to)
{
    if (!from && !to) return QStringLiteral("All dates");
    auto text = [](const std::optional<QDate> &d) {
        return d ? d->toString(QStringLiteral("yyyy-MM-dd")) : QStringLiteral("...");
    };
    return text(from) + QStringLiteral(" - ") + text(to);
}

QString filtersLabel(const QString &status)
{
    return status.isEmpty() ? QString() : QStringLiteral("Status: ") + status;
}

// Stepping to the first of the next month and back one day handles every month length: 10 February
// 2024 gives 1 March, then 29 February.
std::pair<QDate, QDate> thisMonth(const QDate &today)
{
    const QDate first(today.year(), today.month(), 1);
    return {first, first.addMonths(1).addDays(-1)};
}

// `columns` decides which bucket fields exist, so each exported row has the same set, with zero
// where it lacks a line. `base` fills in only for rows that name no currency.
QList<QJsonObject> exportRows(const QList<QJsonObject> &rows,
                              const QList<DailyCashBucketColumn> &columns, const QString &base)
{
    QList<QJsonObject> out;
    out.reserve(rows.size());
    for (const QJsonObject &row : rows) {
        QJsonObject e;
        auto text = [&row](const char *key) {
            const QJsonValue v = row.value(QLatin1String(key));
            return present(v) ? textOf(v) : QString();
        };
        e.insert(QStringLiteral("date"), text("date"));
        e.insert(QStringLiteral("status"), text("status"));
        // The export rows keep their figures as JSON numbers.
        for (const char *key : {"total_counted_usd", "expected_usd", "difference_usd"})
            e.insert(QLatin1String(key), amountOf(row.value(QLatin1String(key))).toJsonNumber(2));
        // The rate is written with Decimal::kDecimals places, not the two used for the money
        // figures.
        e.insert(
            QStringLiteral("fx_rate_used"),
            rateOf(row.value(QStringLiteral("fx_rate_used"))).toJsonNumber(Decimal::kDecimals));
        e.insert(QStringLiteral("fx_rates_used"), row.value(QStringLiteral("fx_rates_used")));
        const QJsonValue b = row.value(QStringLiteral("base_currency"));
        e.insert(QStringLiteral("base_currency"), present(b) ? textOf(b) : base);
        const QList<KeyedLine> lines = keyedLines(row);
        // The column key itself is the field name. Its "account:", "id:" or "name:" prefix keeps
        // it apart from the fixed fields above.
        for (const DailyCashBucketColumn &c : columns)
            e.insert(c.key, amountIn(lines, c.key).toJsonNumber(2));
        out << e;
    }
    return out;
}

} // namespace mirvanto::count_rows
