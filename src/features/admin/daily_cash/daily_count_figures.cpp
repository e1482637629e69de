/*
 * Does the arithmetic and wording of a daily cash count: it reads amounts from typed text and
 * JSON, totals them per currency and in the base currency, and turns sessions, rates and errors
 * into display text. Money stays in Decimal throughout, and conversions are summed before the one
 * rounding to cents. formatEditingAmount() and caretOffsetAfterAmountFormat() belong together: the
 * first rewrites the field's text, the second finds the caret's place in the result. The JSON
 * readers accept missing or odd values and answer with an empty result, a zero or a fallback text.
 */
#include "features/admin/daily_cash/daily_count_figures.h"

#include "core/money/decimal.h"
#include "core/network/http_failure.h"
#include "core/utils/lenient.h"
#include "core/utils/ordered_json.h"
#include "shared/data/tillora_currencies.h"

#include <QDateTime>
#include <QJsonArray>
#include <QLocale>
#include <QTime>

namespace mirvanto {

// Filters characters without checking their arrangement: "1,250.50 USD" becomes "1250.50", and
// "12-3" passes unchanged. Whether the result is a number is left to Decimal::parse.
QString DailyCountFigures::sanitize(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        if (c.isDigit() || c == QLatin1Char('.') || c == QLatin1Char('-')) out.append(c);
    }
    return out;
}

// How many units of the currency one unit of base buys. A rate that divides is already in that
// form; one that multiplies is inverted, so 0.25 base per unit gives 4. The value must not be zero
// there; fxSummary() checks isUsable() before calling.
Decimal DailyCountFigures::Rate::perBase() const
{
    if (toBase == Decimal::RateDirection::Divide) return value;
    return Decimal::convert(Decimal::fromInt(1), value, Decimal::RateDirection::Divide);
}

// Empty text and text that does not parse both count as zero, so a caller cannot tell them from a
// typed 0.
Decimal DailyCountFigures::parseAmount(const QString &text)
{
    const QString clean = sanitize(text);
    if (clean.isEmpty()) return {};
    return Decimal::parse(clean).value_or(Decimal()).rounded(2);
}

// An empty result means there was no readable amount, which keeps "missing" apart from zero.
// amountOf() is the form for callers to whom both are the same.
std::optional<Decimal> DailyCountFigures::amountOrNull(const QJsonValue &value)
{
    // Read exactly and rounded once to cents, halves away from zero.
    const std::optional<Decimal> amount = Decimal::fromJson(value);
    if (!amount) return std::nullopt;
    return amount->rounded(2);
}

Decimal DailyCountFigures::amountOf(const QJsonValue &value)
{
    return amountOrNull(value).value_or(Decimal());
}

// Shows either no decimals or two: a currency with three places is still shown with two.
QString DailyCountFigures::formatForCcy(const QString &code, Decimal amount)
{
    // The figure is rounded exactly first; the formatter only groups its digits.
    const int decimals = TilloraCurrencies::decimalPlacesFor(code) < 1 ? 0 : 2;
    return amount.groupedFixed(decimals);
}

QString DailyCountFigures::fmt2(Decimal amount)
{
    return amount.fixed(2);
}

// Expects digits only and works on text, so the length is not bound by an integer type. "0012345"
// first loses its leading zeros, then gets a comma wherever the digits left are a multiple of
// three: at index 2 of "12345", giving "12,345". Empty input gives "0", which is how ".5" becomes
// "0.5".
QString DailyCountFigures::groupIntegerDigits(const QString &digits)
{
    QString d = digits;
    while (d.size() > 1 && d.startsWith(QLatin1Char('0')))
        d.remove(0, 1);
    if (d.isEmpty()) return QStringLiteral("0");
    QString out;
    for (qsizetype i = 0; i < d.size(); ++i) {
        if (i > 0 && (d.size() - i) % 3 == 0) out.append(QLatin1Char(','));
        out.append(d[i]);
    }
    return out;
}

// Meant to run on half-typed text, so it keeps what a final format would drop. With two places,
// "-1234.567" becomes "-1,234.56": extra decimals are cut, not rounded, so digits already typed do
// not change.
QString DailyCountFigures::formatEditingAmount(const QString &raw, const QString &code,
                                               bool trimZeroFraction)
{
    const bool negative = raw.trimmed().startsWith(QLatin1Char('-'));
    QString text;
    for (QChar c : raw) {
        if (c.isDigit() || c == QLatin1Char('.')) text.append(c);
    }
    // A lone minus survives, so a negative amount can be started.
    if (text.isEmpty()) return negative ? QStringLiteral("-") : QString();
    const int places = TilloraCurrencies::decimalPlacesFor(code);
    const QString sign = negative ? QStringLiteral("-") : QString();
    const qsizetype point = text.indexOf(QLatin1Char('.'));
    const QString whole = point < 0 ? text : text.left(point);
    // Points after the first are dropped and their digits joined: "1.2.3" has the fraction "23".
    QString fraction = point < 0 ? QString() : text.mid(point + 1).remove(QLatin1Char('.'));
    if (places < 1) return sign + groupIntegerDigits(whole);
    const bool hasPoint = point >= 0;
    fraction = fraction.left(places);
    const QString grouped = groupIntegerDigits(whole);
    // An empty fraction does not count as zeros, so "12." keeps its point even with
    // `trimZeroFraction`, while "5.00" becomes "5".
    const bool zeros = !fraction.isEmpty() && fraction.count(QLatin1Char('0')) == fraction.size();
    if (!hasPoint || (trimZeroFraction && zeros)) return sign + grouped;
    return sign + grouped + QLatin1Char('.') + fraction;
}

int DailyCountFigures::digitCount(const QString &text)
{
    int n = 0;
    for (QChar c : text)
        n += c.isDigit() ? 1 : 0;
    return n;
}

// Keeps the caret behind the same number of digits, as commas come and go around it. Caret 4 in
// "1234" has four digits before it, and the fourth digit of "1,234" ends at offset 5. Whole part
// and fraction are counted apart, so a caret past the point stays past it.
int DailyCountFigures::caretOffsetAfterAmountFormat(const QString &oldText, int oldCaret,
                                                    const QString &newText)
{
    // A negative caret stands for the end of the text.
    const int caret = oldCaret < 0 ? int(oldText.size()) : qBound(0, oldCaret, int(oldText.size()));
    const QString before = oldText.left(caret);
    const int length = int(newText.size());
    if (!before.contains(QLatin1Char('.'))) {
        const int n = digitCount(before);
        if (n == 0) return 0;
        int seen = 0;
        for (int i = 0; i < length; ++i) {
            // Fewer whole digits are left than were counted, as when leading zeros go: "007.5"
            // with the caret at 3 becomes "7.5", and the caret stops before the point at 1.
            if (newText[i] == QLatin1Char('.')) return i;
            if (newText[i].isDigit() && ++seen == n) return i + 1;
        }
        return length;
    }
    const int point = int(newText.indexOf(QLatin1Char('.')));
    // The format dropped the point, so the caret goes to the end.
    if (point < 0) return length;
    const int n = digitCount(before.mid(before.indexOf(QLatin1Char('.')) + 1));
    if (n == 0) return point + 1;
    int seen = 0;
    for (int i = point + 1; i < length; ++i) {
        if (newText[i].isDigit() && ++seen == n) return i + 1;
    }
    // The fraction was cut shorter than the caret's place: "1.234" with the caret at 5 becomes
    // "1.23", caret 4.
    return length;
}

// Enabled currencies start at zero, so they appear in `perCurrency` even without amounts; others
// join in order of first appearance. `enabled` must hold each code once, because the sum walks
// that list.
DailyCountFigures::Totals DailyCountFigures::totals(const QList<BucketAmount> &amounts,
                                                    const QStringList &enabled, const QString &base,
                                                    const Rates &rates)
{
    Totals out;
    QStringList order = enabled;
    for (const QString &code : enabled)
        out.perCurrency.insert(code, Decimal());
    for (const BucketAmount &a : amounts) {
        // Has to come before the addition, which inserts the code and would hide that it is new.
        if (!out.perCurrency.contains(a.currency)) order.append(a.currency);
        out.perCurrency[a.currency] += a.amount;
    }
    // Every other currency's total converted exactly with its rate, and the sum rounded once.
    Decimal counted;
    for (const QString &code : order) {
        const Decimal total = out.perCurrency.value(code);
        if (code == base) {
            counted += total;
            continue;
        }
        const Rate rate = rates.value(code);
        if (rate.isUsable())
            counted += rate.baseOf(total);
        else if (!total.isZero())
            out.missingFx.append(code);
    }
    // Rounding once keeps small parts: two totals worth 0.004 each give 0.01, where rounding each
    // first would give 0.00.
    out.counted = counted.rounded(2);
    return out;
}

// Looks at amounts one by one, unlike totals(), which looks at the sum per currency: +5 and -5
// without a rate are reported here but not there. Each code is listed once.
QStringList DailyCountFigures::missingFxForAmounts(const QList<BucketAmount> &amounts,
                                                   const QString &base, const Rates &rates)
{
    QStringList out;
    for (const BucketAmount &a : amounts) {
        if (a.currency.isEmpty() || a.currency == base || a.amount.isZero()) continue;
        if (rates.value(a.currency).isUsable()) continue;
        if (!out.contains(a.currency)) out.append(a.currency);
    }
    return out;
}

QString DailyCountFigures::varianceLabel(Decimal variance)
{
    if (variance.isPositive()) return QStringLiteral("Over");
    if (variance.isNegative()) return QStringLiteral("Short");
    return QStringLiteral("Balanced");
}

// The status loop is the outer one, so a draft wins over an approved count that stands earlier in
// the list. Within a status the first one wins, and with neither status present the first count is
// taken.
std::optional<QJsonObject> DailyCountFigures::pickBestCount(const QList<QJsonObject> &counts)
{
    if (counts.isEmpty()) return std::nullopt;
    for (const QString &status : {QStringLiteral("DRAFT"), QStringLiteral("APPROVED")}) {
        for (const QJsonObject &c : counts) {
            if (lenient::toString(c.value(QStringLiteral("status"))).toUpper() == status) return c;
        }
    }
    return counts.first();
}

// Numbers are cut toward zero, so 3.9 gives 3, but text must be a whole number: " 42 " gives 42
// and "3.9" gives nothing.
std::optional<qint64> DailyCountFigures::asInt(const QJsonValue &value)
{
    if (value.isDouble()) return qint64(value.toDouble());
    if (!value.isString()) return std::nullopt;
    bool ok = false;
    const qint64 n = value.toString().trimmed().toLongLong(&ok);
    return ok ? std::optional<qint64>(n) : std::nullopt;
}

QString DailyCountFigures::sessionTitle(const QJsonObject &session)
{
    const QString name = lenient::toString(session.value(QStringLiteral("shift_name"))).trimmed();
    if (!name.isEmpty()) return name;
    return QStringLiteral("Session #") + lenient::toString(session.value(QStringLiteral("id")));
}

std::optional<QDate> DailyCountFigures::openingDay(const QJsonValue &openedAt)
{
    const QString text = lenient::toString(openedAt).trimmed();
    if (text.isEmpty()) return std::nullopt;
    const QDateTime at = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!at.isValid()) return std::nullopt;
    // Text without a zone parses as local time and keeps the day as written. With a zone or offset
    // the UTC day counts: 01:30 at +03:00 is 22:30 UTC, the day before.
    if (at.timeSpec() == Qt::LocalTime) return at.date();
    return at.toUTC().date();
}

// "14:05" becomes "2:05pm" and "00:30" becomes "12:30am"; the C locale keeps this the same on
// every system. Text that is not a time comes back unchanged.
QString DailyCountFigures::twelveHour(const QString &time)
{
    const QTime t = QTime::fromString(time, QStringLiteral("HH:mm"));
    if (!t.isValid()) return time;
    return QLocale::c().toString(t, QStringLiteral("h:mmap")).toLower();
}

QString DailyCountFigures::sessionSubtitle(const QJsonObject &session)
{
    auto cut = [&](const char *key) {
        QString t = lenient::toString(session.value(QLatin1String(key)));
        // Drops the seconds, since twelveHour() reads only hours and minutes: "08:30:00" becomes
        // "08:30".
        if (t.size() >= 5) t = t.left(5);
        return t.isEmpty() ? t : twelveHour(t);
    };
    QStringList parts;
    const QString start = cut("shift_start_time");
    const QString end = cut("shift_end_time");
    if (!start.isEmpty() && !end.isEmpty())
        parts << start + QStringLiteral(" - ") + end;
    else if (!start.isEmpty())
        parts << start + QStringLiteral(" - ...");
    else if (!end.isEmpty())
        parts << QStringLiteral("... - ") + end;
    const QJsonValue opened = session.value(QStringLiteral("opened_at"));
    if (const auto day = openingDay(opened)) {
        parts << day->toString(QStringLiteral("yyyy-MM-dd"));
    } else {
        // An opening time that does not parse still shows its first ten characters; anything
        // shorter is left out.
        const QString text = lenient::toString(opened);
        if (text.size() >= 10) parts << text.left(10);
    }
    const QString business = lenient::toString(session.value(QStringLiteral("business_name")));
    if (!business.isEmpty()) parts << business;
    return parts.join(QStringLiteral(" | "));
}

QString DailyCountFigures::rateText(Decimal rate)
{
    if (rate >= Decimal::fromInt(100)) return rate.groupedFixed(0);
    if (rate >= Decimal::fromInt(1)) return rate.groupedFixed(2);
    // Rates below 1 get up to six decimals, and trailing zeros go until two are left: 0.25 is
    // first "0.250000" and ends as "0.25", while 0.5 ends as "0.50".
    QString text = rate.rounded(6).fixed(6);
    while (text.endsWith(QLatin1Char('0')) && text.indexOf(QLatin1Char('.')) < text.size() - 3)
        text.chop(1);
    return text;
}

// Gives for example "FX: 1 USD = 0.92 EUR latest | missing GBP". An enabled currency without a
// usable rate is passed over silently, so the caller must name it in `missing` to have it shown.
QString DailyCountFigures::fxSummary(const QString &base, const QStringList &enabled,
                                     const Rates &rates, const QHash<QString, QString> &sources,
                                     const QStringList &missing)
{
    QStringList parts;
    for (const QString &code : enabled) {
        if (code == base) continue;
        const Rate known = rates.value(code);
        if (!known.isUsable()) continue;
        const QString rate = rateText(known.perBase());
        const QString source = sources.value(code);
        QString mark;
        if (source == QStringLiteral("inverse"))
            mark = QStringLiteral(" inverse");
        else if (source == QStringLiteral("latest"))
            mark = QStringLiteral(" latest");
        else if (source == QStringLiteral("inverse_latest"))
            mark = QStringLiteral(" inverse latest");
        parts << QStringLiteral("1 ") + base + QStringLiteral(" = ") + rate + QLatin1Char(' ') +
                     code + mark;
    }
    for (const QString &code : missing) {
        if (code != base) parts << QStringLiteral("missing ") + code;
    }
    if (parts.isEmpty()) return QStringLiteral("FX rates: N/A");
    return QStringLiteral("FX: ") + parts.join(QStringLiteral(" | "));
}

// Looks for the most general message first: `detail`, then `non_field_errors`, then the first
// field with something to say. `error` must hold an exception, as rethrowing a null pointer is
// undefined.
QString DailyCountFigures::extractErrorMessage(const std::exception_ptr &error,
                                               const QString &fallback)
{
    QJsonValue body;
    QByteArray rawBody;
    try {
        // Rethrowing is the way to learn the type behind an exception_ptr; anything but an
        // HttpFailure with a response ends in the fallback.
        std::rethrow_exception(error);
    } catch (const HttpFailure &failure) {
        if (!failure.hasResponse()) return fallback;
        body = failure.body();
        rawBody = failure.rawBody();
    } catch (...) {
        return fallback;
    }
    if (body.isObject()) {
        const QJsonObject o = body.toObject();
        const QJsonValue detail = o.value(QStringLiteral("detail"));
        if (!detail.isUndefined() && !detail.isNull()) return lenient::textForm(detail);
        const QJsonValue nfe = o.value(QStringLiteral("non_field_errors"));
        if (nfe.isArray() && !nfe.toArray().isEmpty())
            return lenient::textForm(nfe.toArray().first());
        // QJsonObject keeps its keys sorted, so the raw body is used to go through the fields in
        // the order they were sent. Numbers, objects and blank strings are passed over: {"code":
        // 7, "amount": ["Too large"]} gives "Too large".
        const OrderedJson ordered = OrderedJson::body(rawBody, body);
        for (size_t i = 0; i < ordered.items.size(); ++i) {
            const QJsonValue v = ordered.items[i].toJson();
            if (v.isArray() && !v.toArray().isEmpty())
                return lenient::textForm(v.toArray().first());
            if (v.isString() && !v.toString().trimmed().isEmpty()) return v.toString();
        }
        return fallback;
    }
    if (body.isString() && !body.toString().trimmed().isEmpty()) return body.toString();
    return fallback;
}

} // namespace mirvanto
