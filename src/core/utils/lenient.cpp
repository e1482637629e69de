/*
 * Turns loosely typed JSON values into C++ values without failing loudly: unreadable input becomes
 * an empty optional, an invalid date, an empty result or the caller's default. Doubles go through
 * decimalOf() and integers through wholeOf(), whose rule decides how fractions and decimal texts
 * are treated. The public functions wrap these cores, and the overloads taking an object and a key
 * look up the field and forward to the value versions. Lists, pages, ids and names are built on
 * the same pieces.
 */
#include "core/utils/lenient.h"

#include <QJsonDocument>
#include <QLocale>

#include <charconv>
#include <cmath>
#include <limits>

namespace mirvanto::lenient {

namespace {

// The usual form of a decimal text ("-123.45": digits with at most one point inside) read
// straight from its characters: the same correctly rounded value QString::toDouble gives, without
// its locale machinery, which costs most of the time of reading a list of priced rows. False
// for any other form, which goes the general way.
bool plainDecimal(QStringView text, double &out)
{
    // Bounds the stack buffer below; a longer text is left to the general parser.
    constexpr qsizetype kLongest = 40;
    if (text.isEmpty() || text.size() > kLongest) return false;
    char ascii[kLongest];
    qsizetype digits = 0;
    bool point = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c >= u'0' && c <= u'9') {
            // Digits are counted so that a lone "-" is refused and a point needs a digit before
            // it. With the check for a following character, ".5" and "5." both go to the general
            // parser.
            ++digits;
        } else if (c == u'-' && i == 0) {
        } else if (c == u'.' && !point && digits > 0 && i + 1 < text.size()) {
            point = true;
        } else {
            return false;
        }
        // The narrowing loses nothing, since only digits, "-" and "." get this far.
        ascii[i] = char(c);
    }
    if (digits == 0) return false;
    const auto [end, error] = std::from_chars(ascii, ascii + text.size(), out);
    return error == std::errc() && end == ascii + text.size() && std::isfinite(out);
}

std::optional<double> parseDecimal(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) return std::nullopt;
    if (double d = 0; plainDecimal(trimmed, d)) return d;
    bool ok = false;
    const double d = trimmed.toDouble(&ok); // C locale: "." before decimals, no separators
    // The general parser also accepts "inf" and "nan"; the finite check keeps them out.
    if (!ok || !std::isfinite(d)) return std::nullopt;
    return d;
}

// Booleans, null, lists and objects give none. With stripCommas, "1,234.5" reads as 1234.5, but
// commas are removed wherever they stand, so "1,2,3" becomes 123.
std::optional<double> decimalOf(const QJsonValue &v, bool stripCommas)
{
    if (v.isDouble()) {
        const double d = v.toDouble();
        if (!std::isfinite(d)) return std::nullopt;
        return d;
    }
    if (v.isString()) {
        QString text = v.toString();
        if (stripCommas) text.remove(QLatin1Char(','));
        return parseDecimal(text);
    }
    return std::nullopt;
}

// A whole-number text, without fraction or exponent.
std::optional<qint64> parseWhole(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) return std::nullopt;
    bool ok = false;
    // Base 10 is fixed, so "010" is 10 and "0x10" fails. A text beyond 64 bits fails too instead
    // of wrapping.
    const qint64 n = trimmed.toLongLong(&ok, 10);
    if (!ok) return std::nullopt;
    return n;
}

// A double truncated toward zero, when it fits in 64 bits.
std::optional<qint64> truncated(double d)
{
    if (!std::isfinite(d)) return std::nullopt;
    const double t = std::trunc(d);
    // 2^63 is exactly representable; anything at or above it does not fit.
    constexpr double limit = 9223372036854775808.0;
    // The test is lopsided because -2^63 itself fits in a qint64 while 2^63 does not. It must
    // precede the cast, which is undefined for a value out of range.
    if (t >= limit || t < -limit) return std::nullopt;
    return static_cast<qint64>(t);
}

// For the number 2.7 and the text "2.7", TruncateNumbers gives 2 and none, FromDecimal gives 2 and
// 2, and Strict gives none for both. The number 2.0 is 2 under each rule.
enum class WholeRule {
    TruncateNumbers, // numbers truncated, texts whole only
    FromDecimal,     // numbers and decimal texts truncated
    Strict,          // whole numbers and whole texts only
};

std::optional<qint64> wholeOf(const QJsonValue &v, WholeRule rule)
{
    if (v.isDouble()) {
        // An integral JSON number is kept exactly (beyond 2^53 too).
        constexpr qint64 notIntegral = std::numeric_limits<qint64>::min();
        // The smallest qint64 doubles as the "not integral" marker. A genuine value of that size
        // falls through to the double path, where -2^63 is exact and truncated() returns the same
        // number.
        const qint64 exact = v.toInteger(notIntegral);
        if (exact != notIntegral) return exact;
        const double d = v.toDouble();
        if (rule == WholeRule::Strict && d != std::trunc(d)) return std::nullopt;
        return truncated(d);
    }
    if (v.isString()) {
        const QString text = v.toString();
        // Tried before the decimal reading so that long digit texts stay exact: "9007199254740993"
        // read through a double would end in 2. Under FromDecimal, "1e3" fails here and then gives
        // 1000.
        if (const auto whole = parseWhole(text)) return whole;
        if (rule != WholeRule::FromDecimal) return std::nullopt;
        if (const auto d = parseDecimal(text)) return truncated(*d);
    }
    return std::nullopt;
}

// A value outside the range of int becomes none, not a wrapped number: 3000000000 makes toInt()
// return its default.
std::optional<int> narrowed(std::optional<qint64> n)
{
    if (!n || *n < std::numeric_limits<int>::min() || *n > std::numeric_limits<int>::max())
        return std::nullopt;
    return static_cast<int>(*n);
}

// Integral numbers print without a fraction, so 5.0 gives "5"; others use the shortest digits that
// read back to the same double, so 0.1 stays "0.1".
QString numberText(const QJsonValue &v)
{
    constexpr qint64 notIntegral = std::numeric_limits<qint64>::min();
    const qint64 exact = v.toInteger(notIntegral);
    if (exact != notIntegral) return QString::number(exact);
    return QString::number(v.toDouble(), 'g', QLocale::FloatingPointShortest);
}

} // namespace

std::optional<double> decimalOfText(const QString &text)
{
    return parseDecimal(text);
}

std::optional<double> toDoubleOrNull(const QJsonValue &v)
{
    return decimalOf(v, false);
}

double toDouble(const QJsonValue &v, double def)
{
    return toDoubleOrNull(v).value_or(def);
}

std::optional<double> toDoubleStrippingCommasOrNull(const QJsonValue &v)
{
    return decimalOf(v, true);
}

double toDoubleStrippingCommas(const QJsonValue &v, double def)
{
    return toDoubleStrippingCommasOrNull(v).value_or(def);
}

// Decimal reads the JSON value itself, so the helpers above play no part; only the comma policy
// differs between the two families.
std::optional<Decimal> toDecimalOrNull(const QJsonValue &v)
{
    return Decimal::fromJson(v, Decimal::Commas::Reject);
}

Decimal toDecimal(const QJsonValue &v, Decimal def)
{
    return toDecimalOrNull(v).value_or(def);
}

std::optional<Decimal> toDecimalStrippingCommasOrNull(const QJsonValue &v)
{
    return Decimal::fromJson(v, Decimal::Commas::Strip);
}

Decimal toDecimalStrippingCommas(const QJsonValue &v, Decimal def)
{
    return toDecimalStrippingCommasOrNull(v).value_or(def);
}

// The number 7.9 gives 7, but the text "7.9" gives none; toIntFromDecimalOrNull() is the variant
// that accepts both.
std::optional<int> toIntOrNull(const QJsonValue &v)
{
    return narrowed(wholeOf(v, WholeRule::TruncateNumbers));
}

int toInt(const QJsonValue &v, int def)
{
    return toIntOrNull(v).value_or(def);
}

std::optional<int> toIntFromDecimalOrNull(const QJsonValue &v)
{
    return narrowed(wholeOf(v, WholeRule::FromDecimal));
}

int toIntFromDecimal(const QJsonValue &v, int def)
{
    return toIntFromDecimalOrNull(v).value_or(def);
}

// Refuses 7.9 instead of cutting it, for fields where a fraction means the value is not the
// expected one.
std::optional<int> toIntStrictOrNull(const QJsonValue &v)
{
    return narrowed(wholeOf(v, WholeRule::Strict));
}

int toIntStrict(const QJsonValue &v, int def)
{
    return toIntStrictOrNull(v).value_or(def);
}

// Same rule as toIntOrNull() without the narrowing, so 3000000000 is kept.
std::optional<qint64> toInt64OrNull(const QJsonValue &v)
{
    return wholeOf(v, WholeRule::TruncateNumbers);
}

qint64 toInt64(const QJsonValue &v, qint64 def)
{
    return toInt64OrNull(v).value_or(def);
}

// Unknown is kept apart from false: the number 2, the text "on" and an empty text all give none,
// so toBool() answers with its default for them. Texts are trimmed and case is ignored, so " Yes "
// is true.
std::optional<bool> toBoolOrNull(const QJsonValue &v)
{
    if (v.isBool()) return v.toBool();
    if (v.isDouble()) {
        const double d = v.toDouble();
        if (d == 1.0) return true;
        if (d == 0.0) return false;
        return std::nullopt;
    }
    if (v.isString()) {
        const QString text = v.toString().trimmed().toLower();
        if (text == QStringLiteral("true") || text == QStringLiteral("1") ||
            text == QStringLiteral("yes"))
            return true;
        if (text == QStringLiteral("false") || text == QStringLiteral("0") ||
            text == QStringLiteral("no"))
            return false;
    }
    return std::nullopt;
}

bool toBool(const QJsonValue &v, bool def)
{
    return toBoolOrNull(v).value_or(def);
}

// No conversion at all: 1 and "true" give the default here, where toBool() would give true.
bool toBoolStrict(const QJsonValue &v, bool def)
{
    return v.isBool() ? v.toBool() : def;
}

// The default replaces null, a missing value, lists and objects, but not an empty string, which is
// returned as it is. toTrimmedString() is the one that also replaces blank text.
QString toString(const QJsonValue &v, const QString &def)
{
    switch (v.type()) {
    case QJsonValue::String:
        return v.toString();
    case QJsonValue::Double:
        return numberText(v);
    case QJsonValue::Bool:
        return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    default:
        return def;
    }
}

QString toTrimmedString(const QJsonValue &v, const QString &def)
{
    const QString text = toString(v).trimmed();
    return text.isEmpty() ? def : text;
}

// Differs from toString() in that lists and objects become compact JSON text instead of being
// refused; only null and undefined give none.
std::optional<QString> textFormOrNull(const QJsonValue &v)
{
    switch (v.type()) {
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        return std::nullopt;
    case QJsonValue::Array:
        return QString::fromUtf8(QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Object:
        return QString::fromUtf8(QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact));
    default:
        return toString(v);
    }
}

QString textForm(const QJsonValue &v, const QString &def)
{
    return textFormOrNull(v).value_or(def);
}

// The order of the keys is their priority. Null is skipped like a missing key, but "", 0 and false
// count as present and end the search.
QJsonValue firstPresent(const QJsonObject &o, std::initializer_list<const char *> keys,
                        const QJsonValue &def)
{
    for (const char *key : keys) {
        const QJsonValue v = o.value(QLatin1String(key));
        if (!v.isUndefined() && !v.isNull()) return v;
    }
    return def;
}

// Accepts a bare id or an object carrying one: 5, "5" and {"id": 5} all give 5, while 5.5 gives
// none.
std::optional<qint64> idOf(const QJsonValue &v)
{
    if (v.isObject()) {
        const QJsonValue id = v.toObject().value(QStringLiteral("id"));
        // Limits the recursion to one level, whatever the nesting of the input.
        if (id.isObject()) return std::nullopt; // an id is never itself an object
        return idOf(id);
    }
    return wholeOf(v, WholeRule::Strict);
}

// Adds a lower bound to idOf(): zero and negative ids give none.
std::optional<qint64> serverIdOf(const QJsonValue &v)
{
    const auto id = idOf(v);
    if (!id || *id < 1) return std::nullopt;
    return id;
}

// A string is its own name; for an object, the first key with non-blank text wins, so the order of
// keys matters. A bare number gives an empty name, although a numeric field inside the object is
// turned into text.
QString nameOf(const QJsonValue &v, const QStringList &keys)
{
    if (v.isString()) return v.toString().trimmed();
    if (!v.isObject()) return {};
    const QJsonObject o = v.toObject();
    for (const QString &key : keys) {
        const QString text = toTrimmedString(o.value(key));
        if (!text.isEmpty()) return text;
    }
    return {};
}

QDate toDate(const QJsonValue &v)
{
    if (!v.isString()) return {};
    const QString text = v.toString().trimmed();
    if (text.size() < 10) return {};
    // The day is taken as written, with no time zone conversion: "2024-05-01T23:30:00Z" is 1 May
    // wherever the client runs.
    const QDate date = QDate::fromString(text.left(10), QStringLiteral("yyyy-MM-dd"));
    if (!date.isValid()) return {};
    if (text.size() == 10) return date;
    // A timestamp: the rest must read as one too.
    return toDateTime(v).isValid() ? date : QDate();
}

namespace {

// The server's usual stamp, "2024-05-01T10:00:00Z" or "2024-05-01T10:00:00.123Z", read
// directly (the general ISO parser costs several times as much). Invalid for any other form,
// which goes the general way.
QDateTime utcStamp(QStringView t)
{
    // The two accepted lengths also guarantee that the fixed positions read below exist.
    if ((t.size() != 20 && t.size() != 24) || t.back() != u'Z') return {};
    bool ok = true;
    // A bad character only clears the shared flag and the sum goes on; the numbers mean nothing
    // until ok is checked after all the reads.
    const auto number = [&t, &ok](qsizetype at, qsizetype length) {
        int n = 0;
        for (qsizetype i = at; i < at + length; ++i) {
            const char16_t c = t[i].unicode();
            if (c < u'0' || c > u'9') ok = false;
            n = n * 10 + int(c - u'0');
        }
        return n;
    };
    const auto separator = [&t, &ok](qsizetype at, char16_t c) {
        if (t[at] != c) ok = false;
    };
    separator(4, u'-');
    separator(7, u'-');
    separator(10, u'T');
    separator(13, u':');
    separator(16, u':');
    if (t.size() == 24) separator(19, u'.');
    const int year = number(0, 4), month = number(5, 2), day = number(8, 2);
    const int hour = number(11, 2), minute = number(14, 2), second = number(17, 2);
    const int ms = t.size() == 24 ? number(20, 3) : 0;
    // An hour of 24 has its own meaning (the end of the day): the general parser's to read.
    if (!ok || hour > 23) return {};
    const QDate date(year, month, day);
    const QTime time(hour, minute, second, ms);
    // Catches values of the right shape that do not exist, such as 30 February or minute 60.
    if (!date.isValid() || !time.isValid()) return {};
    return QDateTime(date, time, Qt::UTC);
}

} // namespace

QDateTime toDateTime(const QJsonValue &v)
{
    if (!v.isString()) return {};
    return dateTimeOfText(v.toString());
}

// Tries the fast reader first, then the general ISO parser. A stamp without a zone, such as
// "2024-05-01 10:00:00", is read there as local time, while a trailing Z gives UTC.
QDateTime dateTimeOfText(const QString &raw)
{
    QString text = raw.trimmed();
    if (const QDateTime stamp = utcStamp(text); stamp.isValid()) return stamp;
    if (text.size() < 10) return {};
    // Position 10 directly follows "yyyy-MM-dd", so only the blank between date and time is
    // replaced.
    if (text.size() > 10 && text.at(10) == QLatin1Char(' ')) text[10] = QLatin1Char('T');
    return QDateTime::fromString(text, Qt::ISODateWithMs);
}

// A bare list is accepted under any rule, and a "results" list always comes before "data". For
// {"results": null, "data": [1]}, ResultsOnly and ResultsKeyDecides both give none, since the key
// is there; the remaining rule gives [1]. Without the "results" key, ResultsKeyDecides reads
// "data" as well.
std::optional<QJsonArray> listOrNull(const QJsonValue &v, PageRows rows)
{
    if (v.isArray()) return v.toArray();
    if (!v.isObject()) return std::nullopt;
    const QJsonObject page = v.toObject();
    const QString resultsKey = QStringLiteral("results");
    const QJsonValue results = page.value(resultsKey);
    if (results.isArray()) return results.toArray();
    if (rows == PageRows::ResultsOnly) return std::nullopt;
    if (rows == PageRows::ResultsKeyDecides && page.contains(resultsKey)) return std::nullopt;
    const QJsonValue data = page.value(QStringLiteral("data"));
    if (data.isArray()) return data.toArray();
    return std::nullopt;
}

// An unreadable value and an empty list look the same here; callers that must tell them apart need
// listOrNull().
QJsonArray listOf(const QJsonValue &v, PageRows rows)
{
    return listOrNull(v, rows).value_or(QJsonArray());
}

// Rows that are not objects are dropped, so positions in the result may not match those in the
// input.
QList<QJsonObject> objectsOf(const QJsonArray &rows)
{
    QList<QJsonObject> out;
    out.reserve(rows.size());
    for (const QJsonValue &row : rows) {
        if (row.isObject()) out.push_back(row.toObject());
    }
    return out;
}

QString nextLink(const QJsonValue &v)
{
    if (!v.isObject()) return {};
    const QJsonValue next = v.toObject().value(QStringLiteral("next"));
    if (!next.isString()) return {};
    const QString link = next.toString().trimmed();
    // Some falsy values may arrive as text; these two exact spellings count as no link, so a
    // caller does not request them as an address.
    if (link == QStringLiteral("null") || link == QStringLiteral("false")) return {};
    return link;
}

Page pageOf(const QJsonValue &v, PageRows rows)
{
    Page page;
    // Stays an optional, so a reply without a list differs from an empty page.
    page.rows = listOrNull(v, rows);
    page.next = nextLink(v);
    // Read leniently, so a count sent as "25" works; a bare list carries none.
    if (v.isObject()) page.count = toIntOrNull(v.toObject().value(QStringLiteral("count")));
    return page;
}

// From here on, a missing key yields an undefined value, which the value versions treat as
// unreadable. Absent, null and malformed fields therefore end in the same none or default.
std::optional<Decimal> toDecimalOrNull(const QJsonObject &o, const QString &key)
{
    return toDecimalOrNull(o.value(key));
}

Decimal toDecimal(const QJsonObject &o, const QString &key, Decimal def)
{
    return toDecimal(o.value(key), def);
}

std::optional<Decimal> toDecimalStrippingCommasOrNull(const QJsonObject &o, const QString &key)
{
    return toDecimalStrippingCommasOrNull(o.value(key));
}

Decimal toDecimalStrippingCommas(const QJsonObject &o, const QString &key, Decimal def)
{
    return toDecimalStrippingCommas(o.value(key), def);
}

std::optional<double> toDoubleOrNull(const QJsonObject &o, const QString &key)
{
    return toDoubleOrNull(o.value(key));
}

double toDouble(const QJsonObject &o, const QString &key, double def)
{
    return toDouble(o.value(key), def);
}

std::optional<double> toDoubleStrippingCommasOrNull(const QJsonObject &o, const QString &key)
{
    return toDoubleStrippingCommasOrNull(o.value(key));
}

double toDoubleStrippingCommas(const QJsonObject &o, const QString &key, double def)
{
    return toDoubleStrippingCommas(o.value(key), def);
}

std::optional<int> toIntOrNull(const QJsonObject &o, const QString &key)
{
    return toIntOrNull(o.value(key));
}

int toInt(const QJsonObject &o, const QString &key, int def)
{
    return toInt(o.value(key), def);
}

std::optional<int> toIntFromDecimalOrNull(const QJsonObject &o, const QString &key)
{
    return toIntFromDecimalOrNull(o.value(key));
}

int toIntFromDecimal(const QJsonObject &o, const QString &key, int def)
{
    return toIntFromDecimal(o.value(key), def);
}

std::optional<int> toIntStrictOrNull(const QJsonObject &o, const QString &key)
{
    return toIntStrictOrNull(o.value(key));
}

int toIntStrict(const QJsonObject &o, const QString &key, int def)
{
    return toIntStrict(o.value(key), def);
}

std::optional<qint64> toInt64OrNull(const QJsonObject &o, const QString &key)
{
    return toInt64OrNull(o.value(key));
}

qint64 toInt64(const QJsonObject &o, const QString &key, qint64 def)
{
    return toInt64(o.value(key), def);
}

std::optional<bool> toBoolOrNull(const QJsonObject &o, const QString &key)
{
    return toBoolOrNull(o.value(key));
}

bool toBool(const QJsonObject &o, const QString &key, bool def)
{
    return toBool(o.value(key), def);
}

bool toBoolStrict(const QJsonObject &o, const QString &key, bool def)
{
    return toBoolStrict(o.value(key), def);
}

QString toString(const QJsonObject &o, const QString &key, const QString &def)
{
    return toString(o.value(key), def);
}

QString toTrimmedString(const QJsonObject &o, const QString &key, const QString &def)
{
    return toTrimmedString(o.value(key), def);
}

// Suits relations sent either way: {"owner": 7} and {"owner": {"id": 7}} both give 7 for the key
// "owner".
std::optional<qint64> idOf(const QJsonObject &o, const QString &key)
{
    return idOf(o.value(key));
}

// key selects the field in the outer object; keys are the candidates tried inside that field when
// it is itself an object.
QString nameOf(const QJsonObject &o, const QString &key, const QStringList &keys)
{
    return nameOf(o.value(key), keys);
}

QDate toDate(const QJsonObject &o, const QString &key)
{
    return toDate(o.value(key));
}

// An absent field gives an invalid QDateTime, so check isValid() before using the result.
QDateTime toDateTime(const QJsonObject &o, const QString &key)
{
    return toDateTime(o.value(key));
}

} // namespace mirvanto::lenient
