/*
 * Reads invoice, payment and session rows as raw JSON objects, so missing or mistyped fields
 * become empty results or defaults instead of errors. Functions keep no state between calls;
 * results come back by value, except that sorting and the draft payment map write into the
 * caller's argument. Dates for the list order and for the session filter pass through one text
 * parser, which tries a quick fixed-position read first and Qt's parser after it. Page numbers
 * start at 1, and start and end indexes form a half-open range.
 */
#include "features/admin/sales/list/sales_list_rows.h"

#include "core/utils/lenient.h"

#include <QJsonArray>
#include <QSet>

#include <algorithm>
#include <cmath>

namespace mirvanto {

namespace {

// Order is precedence: the first key with a value is the one saleSessionId tries as a plain
// number.
const char *const kSessionKeys[] = {"drawer_session", "session", "cash_session",
                                    "daily_cash_session"};

QString invoiceNumberText(const QJsonObject &row)
{
    return lenient::textForm(lenient::firstPresent(row, {"invoice_no", "invoiceNo"}));
}

// Reads exactly `count` ASCII digits from `at`, or gives -1 when one of them is another character.
// It does not check the length, so the caller must know that at + count stays within the text.
int digits(QStringView t, qsizetype at, int count)
{
    int value = 0;
    for (int i = 0; i < count; ++i) {
        const QChar c = t[at + i];
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return -1;
        value = value * 10 + (c.unicode() - '0');
    }
    return value;
}

// The common server form "yyyy-MM-ddTHH:mm[:ss[.fff]][Z|+hh:mm]" read without QDateTime's
// general parser (the list sorts thousands of rows by it); none for any other form.
std::optional<QDateTime> parseIsoFast(QStringView t)
{
    // The length test must come first: it makes the fixed positions up to 15 readable, both here
    // and in the digit reads below.
    if (t.size() < 16 || t[4] != QLatin1Char('-') || t[7] != QLatin1Char('-') ||
        (t[10] != QLatin1Char('T') && t[10] != QLatin1Char(' ')) || t[13] != QLatin1Char(':'))
        return std::nullopt;
    const int y = digits(t, 0, 4), mo = digits(t, 5, 2), d = digits(t, 8, 2);
    const int h = digits(t, 11, 2), mi = digits(t, 14, 2);
    if (y < 0 || mo < 0 || d < 0 || h < 0 || mi < 0) return std::nullopt;
    qsizetype i = 16;
    int sec = 0, ms = 0;
    if (i < t.size() && t[i] == QLatin1Char(':')) {
        if (i + 3 > t.size() || (sec = digits(t, i + 1, 2)) < 0) return std::nullopt;
        i += 3;
        if (i < t.size() && t[i] == QLatin1Char('.')) {
            ++i;
            // Each fraction digit weighs a tenth of the one before: ".5" gives 500 ms and
            // ".123456" gives 123, because the weight reaches 0 after three digits and the rest
            // add nothing.
            int scale = 100;
            while (i < t.size() && t[i].isDigit()) {
                ms += (t[i].unicode() - '0') * scale;
                scale /= 10;
                ++i;
            }
        }
    }
    const QDate date(y, mo, d);
    const QTime time(h, mi, sec, ms);
    // Digits alone do not make a date: February 30 or hour 25 is turned away here.
    if (!date.isValid() || !time.isValid()) return std::nullopt;
    // A text without a zone is taken as local time.
    if (i == t.size()) return QDateTime(date, time);
    if (t[i] == QLatin1Char('Z') && i + 1 == t.size()) return QDateTime(date, time, Qt::UTC);
    // Six characters are left for "+03:00" and five for "+0300". Minutes are read from the end of
    // the text so that both forms work; "-03:30" gives -(3 * 3600 + 30 * 60) = -12600 seconds.
    if ((t[i] == QLatin1Char('+') || t[i] == QLatin1Char('-')) &&
        (t.size() - i == 6 || t.size() - i == 5)) {
        const int oh = digits(t, i + 1, 2);
        const int om = digits(t, t.size() - 2, 2);
        if (oh < 0 || om < 0) return std::nullopt;
        const int offset = (oh * 3600 + om * 60) * (t[i] == QLatin1Char('-') ? -1 : 1);
        return QDateTime(date, time, Qt::OffsetFromUTC, offset);
    }
    return std::nullopt;
}

// Whatever the quick reader declines goes to Qt's ISO parser. A date without a time stands for the
// start of that day in local time.
std::optional<QDateTime> parseIso(const QString &text)
{
    if (auto fast = parseIsoFast(QStringView(text).trimmed())) return fast;
    const QString t = text.trimmed();
    if (t.isEmpty()) return std::nullopt;
    QDateTime dt = QDateTime::fromString(t, Qt::ISODateWithMs);
    if (!dt.isValid()) dt = QDateTime::fromString(t, Qt::ISODate);
    if (!dt.isValid()) {
        const QDate d = QDate::fromString(t, Qt::ISODate);
        if (d.isValid()) dt = d.startOfDay();
    }
    if (!dt.isValid()) return std::nullopt;
    return dt;
}

} // namespace

// " 42 " gives 42 and -3.7 gives -3, while the text "12.5" gives none because it is not a whole
// number. Callers that must tell 0 from unreadable need this form rather than asInt.
std::optional<qint64> SalesListRows::asIntOrNull(const QJsonValue &value)
{
    if (value.isDouble()) {
        const double d = value.toDouble();
        if (!std::isfinite(d)) return std::nullopt;
        return qint64(std::trunc(d));
    }
    if (value.isString()) {
        bool ok = false;
        const qint64 n = value.toString().trimmed().toLongLong(&ok);
        if (ok) return n;
    }
    return std::nullopt;
}

// With {"session": {"id": 7}} the first pass finds the object, which is no number, and the second
// pass takes 7 from it. With "drawer_session" 0 and "session" 5 the result is none: the first
// present value decides the plain number, and the second pass looks at objects only.
std::optional<qint64> SalesListRows::saleSessionId(const QJsonObject &row)
{
    QJsonValue first;
    for (const char *key : kSessionKeys) {
        const QJsonValue v = row.value(QLatin1String(key));
        if (!v.isNull() && !v.isUndefined()) {
            first = v;
            break;
        }
    }
    if (const auto id = asIntOrNull(first); id && *id > 0) return id;
    for (const char *key : kSessionKeys) {
        const QJsonValue v = row.value(QLatin1String(key));
        if (!v.isObject()) continue;
        if (const auto id = asIntOrNull(v.toObject().value(QStringLiteral("id"))); id && *id > 0)
            return id;
    }
    return std::nullopt;
}

QList<QJsonObject> SalesListRows::rowsForSession(const QList<QJsonObject> &rows, qint64 sessionId,
                                                 bool keepUnassigned)
{
    QList<QJsonObject> out;
    for (const QJsonObject &row : rows) {
        const auto id = saleSessionId(row);
        // A row that names a different session is dropped even with `keepUnassigned`; the flag
        // matters only when no session id could be read.
        if (id ? *id == sessionId : keepUnassigned) out.push_back(row);
    }
    return out;
}

QList<QJsonObject> SalesListRows::withHeldBack(QList<QJsonObject> pending,
                                               const QList<QJsonObject> &heldBack)
{
    QSet<QString> listed;
    for (const QJsonObject &row : std::as_const(pending))
        listed.insert(lenient::textForm(row.value(QStringLiteral("offline_client_id"))));
    for (const QJsonObject &row : heldBack)
        if (!listed.contains(lenient::textForm(row.value(QStringLiteral("offline_client_id")))))
            pending.push_back(row);
    return pending;
}

// Counts all the rows but details only the first. Two rows, the first being INV-7 without an error
// text, give "2 pending invoices could not be synced. INV-7: the server refused it."
QString SalesListRows::heldBackNotice(const QList<QJsonObject> &heldBack)
{
    if (heldBack.isEmpty()) return {};
    const QJsonObject &first = heldBack.constFirst();
    QString number = lenient::toTrimmedString(first.value(QStringLiteral("invoice_no")));
    if (number.isEmpty()) number = QStringLiteral("An offline invoice");
    const QString error =
        lenient::toTrimmedString(first.value(QStringLiteral("offline_sync_error")));
    QString text =
        heldBack.size() == 1
            ? QStringLiteral("1 pending invoice could not be synced.")
            : QStringLiteral("%1 pending invoices could not be synced.").arg(heldBack.size());
    // Appended after arg() has run, so a "%1" inside the number or the error text stays as it is.
    text += QLatin1Char(' ') + number + QStringLiteral(": ") +
            (error.isEmpty() ? QStringLiteral("the server refused it.") : error);
    return text;
}

QList<QJsonObject> SalesListRows::mergePending(const QList<QJsonObject> &pending,
                                               const QList<QJsonObject> &serverRows)
{
    QSet<QString> listed;
    for (const QJsonObject &row : serverRows) {
        const QString clientId = lenient::textForm(row.value(QStringLiteral("offline_client_id")));
        // Empty ids are left out, so a pending row with an empty id is kept and does not match
        // server rows that also lack one.
        if (!clientId.isEmpty()) listed.insert(clientId);
    }
    QList<QJsonObject> merged;
    merged.reserve(pending.size() + serverRows.size());
    for (const QJsonObject &row : pending) {
        if (!listed.contains(lenient::textForm(row.value(QStringLiteral("offline_client_id")))))
            merged.push_back(row);
    }
    merged += serverRows;
    return merged;
}

// Gives none both for a missing date and for one that cannot be parsed; the sort treats the two
// alike as undated.
std::optional<QDateTime> SalesListRows::openedAt(const QJsonObject &row)
{
    const QJsonValue v =
        lenient::firstPresent(row, {"created_at", "createdAt", "opened_at", "openedAt"});
    const QString text = lenient::textForm(v);
    if (text.trimmed().isEmpty()) return std::nullopt;
    return parseIso(text);
}

// Dates compare as instants, so equal moments written with different offsets fall through to the
// id. The order must stay the same as the one in sortByOpenedOrder.
int SalesListRows::compareOpenedOrder(const QJsonObject &a, const QJsonObject &b)
{
    const auto ta = openedAt(a);
    const auto tb = openedAt(b);
    if (ta && tb && *ta != *tb) return *ta < *tb ? -1 : 1;
    if (ta.has_value() != tb.has_value()) return ta ? -1 : 1;
    const qint64 ia = asInt(a.value(QStringLiteral("id")));
    const qint64 ib = asInt(b.value(QStringLiteral("id")));
    if (ia != ib) return ia < ib ? -1 : 1;
    return invoiceNumberText(a).compare(invoiceNumberText(b));
}

// Parsing dates inside the comparison would repeat the work many times per row, so light keys are
// sorted and the rows moved once at the end. The key order mirrors compareOpenedOrder; change both
// together.
void SalesListRows::sortByOpenedOrder(QList<QJsonObject> &rows)
{
    struct Keyed
    {
        bool dated;
        qint64 msecs;
        qint64 id;
        QString number;
        qsizetype index;
    };
    std::vector<Keyed> keys;
    keys.reserve(size_t(rows.size()));
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const auto t = openedAt(rows[i]);
        keys.push_back({t.has_value(), t ? t->toMSecsSinceEpoch() : 0,
                        asInt(rows[i].value(QStringLiteral("id"))), invoiceNumberText(rows[i]), i});
    }
    // The 0 stored for an undated row is not compared as a time, since `dated` is tested first.
    // Rows equal in all keys keep their given order.
    std::stable_sort(keys.begin(), keys.end(), [](const Keyed &a, const Keyed &b) {
        if (a.dated != b.dated) return a.dated;
        if (a.dated && a.msecs != b.msecs) return a.msecs < b.msecs;
        if (a.id != b.id) return a.id < b.id;
        return a.number.compare(b.number) < 0;
    });
    QList<QJsonObject> sorted;
    sorted.reserve(rows.size());
    // Each index occurs once among the keys, so no row is read after it was moved from.
    for (const Keyed &k : keys)
        sorted.push_back(std::move(rows[k.index]));
    rows = std::move(sorted);
}

// Starts from empty maps, so a context can be refilled without doubling sums; its rate and
// currencies stay untouched. No payment status is read here: every payment passed in counts, so
// the caller chooses the drafts.
void SalesListRows::buildDraftPaymentMap(const QList<QJsonObject> &payments,
                                         InvoiceFigureContext &context)
{
    context.draftPaymentUsdBySale.clear();
    context.draftPaymentIdsBySale.clear();
    for (const QJsonObject &payment : payments) {
        const qint64 pid = asInt(payment.value(QStringLiteral("id")));
        const QJsonValue allocations = payment.value(QStringLiteral("allocations"));
        if (!allocations.isArray()) continue;
        for (const QJsonValue &v : allocations.toArray()) {
            if (!v.isObject()) continue;
            const QJsonObject allocation = v.toObject();
            const qint64 sale = asInt(allocation.value(QStringLiteral("sale")));
            // An unreadable sale id reads as 0 and is skipped here as well.
            if (sale < 1) continue;
            const Decimal amount =
                lenient::toDecimalOrNull(allocation.value(QStringLiteral("amount_usd")))
                    .value_or(Decimal());
            // One payment may have several allocations to a sale: payment 4 with 10 and 5 for sale
            // 9 adds 15, but its id is listed once.
            context.draftPaymentUsdBySale[sale] += amount;
            QList<qint64> &ids = context.draftPaymentIdsBySale[sale];
            if (!ids.contains(pid)) ids.push_back(pid);
        }
    }
}

// Rounds up: 40 rows give (40 + 19) / 20 = 2 pages and 41 give 3. An empty list still has one
// page, which clampPage relies on for a valid range.
int SalesListRows::totalPages(qsizetype rowCount)
{
    if (rowCount <= 0) return 1;
    return int((rowCount + kPageSize - 1) / kPageSize);
}

// Page 3 of 41 rows starts at 40. Pages out of range are clamped: page 0 gives 0 and page 9 gives
// 41, an empty slice together with pageEndIndex.
qsizetype SalesListRows::pageStartIndex(int page, qsizetype rowCount)
{
    if (rowCount <= 0) return 0;
    return std::clamp<qsizetype>(qsizetype(page) * kPageSize - kPageSize, 0, rowCount);
}

// The index after the last row of the page: for page 3 of 41 rows, min(41, 40 + 20) = 41.
qsizetype SalesListRows::pageEndIndex(int page, qsizetype rowCount)
{
    if (rowCount <= 0) return 0;
    return std::min<qsizetype>(rowCount, pageStartIndex(page, rowCount) + kPageSize);
}

// Brings a page back into range after the list shrank: page 5 with 41 rows becomes 3.
int SalesListRows::clampPage(int page, qsizetype rowCount)
{
    return std::clamp(page, 1, totalPages(rowCount));
}

std::optional<QDate> SalesListRows::sessionDate(const QJsonObject &session)
{
    const QString text = lenient::textForm(
        lenient::firstPresent(session, {"session_date", "opened_at", "openedAt"}));
    if (text.trimmed().isEmpty()) return std::nullopt;
    // The calendar day as written in the text, not converted to local time: "2024-03-01T23:30:00Z"
    // gives March 1 in any time zone.
    if (const auto dt = parseIso(text)) return dt->date();
    // When the whole text does not parse, a valid date in its first ten characters is still used.
    if (text.size() >= 10) {
        const QDate d = QDate::fromString(text.left(10), Qt::ISODate);
        if (d.isValid()) return d;
    }
    return std::nullopt;
}

// Both bounds are inclusive and either may be absent. A session without a readable date passes
// only when neither bound is set.
bool SalesListRows::sessionInDateRange(const QJsonObject &session, std::optional<QDate> from,
                                       std::optional<QDate> to)
{
    if (!from && !to) return true;
    const auto d = sessionDate(session);
    if (!d) return false;
    if (from && *d < *from) return false;
    if (to && *d > *to) return false;
    return true;
}

} // namespace mirvanto
