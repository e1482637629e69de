/*
 * Does fixed-point decimal arithmetic on 128-bit counts of 10^-12. The readers turn texts and
 * doubles into units, the products and quotients work on magnitudes and put the sign back at the
 * end, and the writers hand whole and fraction digits to writeText. ofUnits is the range check for
 * computed results: 10^27 units or more becomes the invalid value. An invalid value has its units
 * at 0, so code that reads the units has to look at the flag first or it would take the value for
 * zero.
 */
#include "core/money/decimal.h"

#include <QVarLengthArray>

#include <charconv>
#include <cmath>
#include <limits>

namespace mirvanto {

namespace {

__extension__ typedef __int128 Wide;

// n may be at most 38: 10^38 is the last power of ten that fits a signed 128-bit integer.
constexpr Wide pow10(int n)
{
    Wide v = 1;
    for (int i = 0; i < n; ++i)
        v *= 10;
    return v;
}

constexpr Wide kScale = pow10(Decimal::kDecimals);
constexpr int kMaxWholeDigits = 15;
// That is 10^27 units, far below the 128-bit limit of about 1.7 * 10^38, so the sum of two held
// values cannot overflow before ofUnits checks it.
constexpr Wide kLimit = pow10(kMaxWholeDigits + Decimal::kDecimals); // first magnitude not held

Wide magnitude(Wide v)
{
    return v < 0 ? -v : v;
}

// |n| / d rounded half away from zero, with the sign of n; d > 0.
Wide roundedQuotient(Wide n, Wide d)
{
    const Wide m = magnitude(n);
    Wide q = m / d;
    // Working on the magnitude makes both signs round alike: -25 / 10 has quotient 2 and remainder
    // 5, 5 * 2 reaches 10, and the result is -3.
    if ((m % d) * 2 >= d) ++q;
    return n < 0 ? -q : q;
}

int clampedDecimals(int decimals)
{
    return decimals < 0 ? 0 : (decimals > Decimal::kDecimals ? Decimal::kDecimals : decimals);
}

// The text of a value: its sign, its whole digits (with "," between groups of three when
// `grouped`), and `decimals` fraction digits of `fraction` (units of 10^-decimals), written into
// one buffer. Digits are taken 18 at a time so most of the work is 64-bit arithmetic.
QString writeText(bool negative, Wide whole, quint64 fraction, int decimals, bool grouped)
{
    // The longest text needs 33 characters: a sign, 15 whole digits with 4 commas, the point and
    // 12 decimals.
    char buf[80];
    char *end = buf + sizeof buf;
    char *p = end;
    // Filled from the right for exactly `decimals` digits, which keeps the leading zeros of the
    // fraction: 5 with two decimals is written "05".
    for (int k = 0; k < decimals; ++k) {
        *--p = char('0' + int(fraction % 10));
        fraction /= 10;
    }
    if (decimals > 0) *--p = '.';
    int count = 0;
    const auto put = [&](int digit) {
        if (grouped && count > 0 && count % 3 == 0) *--p = ',';
        *--p = char('0' + digit);
        ++count;
    };
    // The loop below writes nothing for 0, so 0.5 would otherwise come out as ".5".
    if (whole == 0) put(0);
    while (whole > 0) {
        constexpr quint64 kChunk = 1000000000000000000ULL; // 10^18
        quint64 low = quint64(whole % kChunk);
        whole /= kChunk;
        // While higher digits remain, all 18 digits of the chunk are written, zeros included; the
        // topmost chunk stops after its leading digit.
        for (int k = 0; k < 18 && (low > 0 || whole > 0); ++k) {
            put(int(low % 10));
            low /= 10;
        }
    }
    if (negative) *--p = '-';
    return QString::fromLatin1(p, qsizetype(end - p));
}

} // namespace

Decimal Decimal::ofUnits(Wide units)
{
    if (magnitude(units) >= kLimit) return invalid();
    Decimal d;
    d.m_units = units;
    return d;
}

Decimal Decimal::invalid()
{
    Decimal d;
    d.m_invalid = true;
    return d;
}

Decimal Decimal::maxValue()
{
    return ofUnits(kLimit - 1);
}

Decimal Decimal::fromInt(qint64 whole)
{
    // The largest qint64 times 10^12 is about 9.2 * 10^30, which still fits, so a whole number of
    // 10^15 or more ends as invalid and does not wrap.
    return ofUnits(Wide(whole) * kScale);
}

Decimal Decimal::fromMinorUnits(qint64 units, int decimals)
{
    // For (150, 2) the factor is 10^10, giving 1.5 * 10^12 units.
    return ofUnits(Wide(units) * pow10(kDecimals - clampedDecimals(decimals)));
}

std::optional<Decimal> Decimal::parse(QStringView text, Commas commas)
{
    text = text.trimmed();
    qsizetype i = 0;
    bool negative = false;
    // U+2212, the typographic minus sign, is read like "-".
    if (i < text.size() &&
        (text[i] == QLatin1Char('-') || text[i] == QLatin1Char('+') || text[i] == QChar(0x2212))) {
        negative = text[i] != QLatin1Char('+');
        ++i;
    }
    // Every digit of the mantissa in order, and where the point falls among them.
    QVarLengthArray<char, 48> digits;
    // Counted in digits, not characters, so stripped commas do not shift it; -1 until a "." is
    // seen.
    qsizetype point = -1;
    for (; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) {
            digits.append(char(c.unicode()));
        } else if (c == QLatin1Char('.')) {
            if (point >= 0) return std::nullopt;
            point = digits.size();
        } else if (c == QLatin1Char(',') && commas == Commas::Strip) {
            continue;
        } else {
            break;
        }
    }
    if (digits.isEmpty()) return std::nullopt;
    if (point < 0) point = digits.size();

    qint64 exponent = 0;
    if (i < text.size()) {
        if (text[i] != QLatin1Char('e') && text[i] != QLatin1Char('E')) return std::nullopt;
        ++i;
        bool expNegative = false;
        if (i < text.size() && (text[i] == QLatin1Char('-') || text[i] == QLatin1Char('+'))) {
            expNegative = text[i] == QLatin1Char('-');
            ++i;
        }
        if (i >= text.size()) return std::nullopt;
        for (; i < text.size(); ++i) {
            const QChar c = text[i];
            if (c < QLatin1Char('0') || c > QLatin1Char('9')) return std::nullopt;
            // Growth stops once the exponent reaches 100000, so it stays below a million however
            // many digits follow; the remaining digits are still checked.
            if (exponent < 100000) exponent = exponent * 10 + (c.unicode() - '0');
        }
        if (expNegative) exponent = -exponent;
    }

    // Drop leading zeros; the point moves with them.
    qint64 pointPos = qint64(point) + exponent;
    qsizetype first = 0;
    while (first < digits.size() && digits[first] == '0')
        ++first;
    // All zeros give plain zero whatever the sign or exponent, so "0e99" is not refused as too
    // large.
    if (first == digits.size()) return Decimal();
    pointPos -= first;
    // Checked before the loop below, which then runs at most 27 times and cannot overflow `units`.
    if (pointPos > kMaxWholeDigits) return std::nullopt;

    const qint64 keep = pointPos + kDecimals; // digits that land at or above 10^-12
    const qsizetype available = digits.size() - first;
    Wide units = 0;
    // "12.5" has pointPos 2 and keep 14: the digits 1, 2, 5 and eleven zeros make 12.5 * 10^12
    // units.
    for (qint64 k = 0; k < keep; ++k) {
        const int d = k < available ? digits[first + k] - '0' : 0;
        units = units * 10 + d;
    }
    // With keep at 0 the first digit alone decides: "5e-13" rounds up to one unit. A negative keep
    // means the value is below a tenth of a unit and stays 0.
    if (keep >= 0 && keep < available && digits[first + keep] >= '5') ++units;
    // Rounding up can carry into a sixteenth whole digit, so the range is checked again.
    if (units >= kLimit) return std::nullopt;
    Decimal result;
    result.m_units = negative ? -units : units;
    return result;
}

std::optional<Decimal> Decimal::fromDouble(double value)
{
    if (!std::isfinite(value)) return std::nullopt;
    // Whole doubles below 10^15 convert to qint64 exactly, so they need no text.
    if (value == std::trunc(value) && std::fabs(value) < 1e15) return fromInt(qint64(value));
    // A value of a few decimals (a price, a quantity) reads back from them: below 10^8 a double
    // is finer than 10^-7, so no other text of at most seven decimals reads back as it, and the
    // shortest one has no more.
    if (std::fabs(value) < 1e8) {
        double scale = 1;
        for (int decimals = 1; decimals <= 6; ++decimals) {
            scale *= 10;
            const double scaled = value * scale;
            // 0.1 gives scaled 1 at the first step, and 1 / 10 is the same double again, so it
            // becomes 10^11 units. The division back refuses a value whose product was merely
            // rounded to a whole number.
            if (scaled == std::trunc(scaled) && scaled / scale == value)
                return ofUnits(Wide(qint64(scaled)) * pow10(kDecimals - decimals));
        }
    }
    // The shortest text that reads back as the same double.
    char buf[32];
    // The text may come in exponent form, which parse reads, and has no terminating zero, so its
    // length is taken from r.ptr.
    const std::to_chars_result r = std::to_chars(buf, buf + sizeof buf, value);
    if (r.ec != std::errc()) return std::nullopt;
    char16_t wide[32];
    const qsizetype n = qsizetype(r.ptr - buf);
    for (qsizetype k = 0; k < n; ++k)
        wide[k] = char16_t(buf[k]);
    return parse(QStringView(wide, n));
}

std::optional<Decimal> Decimal::fromJson(const QJsonValue &value, Commas commas)
{
    if (value.isDouble()) return fromDouble(value.toDouble());
    if (value.isString()) return parse(value.toString(), commas);
    return std::nullopt;
}

Decimal Decimal::convert(Decimal amount, Decimal rate, RateDirection direction)
{
    // An invalid rate is not positive either and ends here; an invalid amount is passed on by the
    // operators.
    if (!rate.isPositive()) return invalid();
    return direction == RateDirection::Multiply ? amount * rate : amount / rate;
}

Decimal Decimal::abs() const
{
    return m_units < 0 ? -*this : *this;
}

Decimal Decimal::operator-() const
{
    if (m_invalid) return *this;
    Decimal d;
    // The range is the same on both sides of zero, so no range check is needed.
    d.m_units = -m_units;
    return d;
}

Decimal Decimal::operator+(Decimal other) const
{
    if (m_invalid || other.m_invalid) return invalid();
    return ofUnits(m_units + other.m_units);
}

Decimal Decimal::operator-(Decimal other) const
{
    if (m_invalid || other.m_invalid) return invalid();
    return ofUnits(m_units - other.m_units);
}

Decimal Decimal::operator*(Decimal other) const
{
    if (m_invalid || other.m_invalid) return invalid();
    const bool negative = (m_units < 0) != (other.m_units < 0);
    const Wide a = magnitude(m_units);
    const Wide b = magnitude(other.m_units);
    // (ah + al/S)(bh + bl/S) in units of 1/S: every partial product stays within 128 bits.
    const Wide ah = a / kScale, al = a % kScale;
    const Wide bh = b / kScale, bl = b % kScale;
    const Wide whole = ah * bh;
    // This has to come before the multiplication by kScale: ah * bh can reach almost 10^30, and
    // another factor of 10^12 would overflow.
    if (whole >= pow10(kMaxWholeDigits)) return invalid();
    // For 1.5 * 2.5, in wholes, this adds 2 + 0.5 + 1 + 0.25 = 3.75. The middle products are
    // already whole units, so the last one alone needs rounding.
    const Wide units = whole * kScale + ah * bl + al * bh + roundedQuotient(al * bl, kScale);
    return ofUnits(negative ? -units : units);
}

Decimal Decimal::operator/(Decimal other) const
{
    if (m_invalid || other.m_invalid || other.m_units == 0) return invalid();
    const bool negative = (m_units < 0) != (other.m_units < 0);
    const Wide a = magnitude(m_units);
    const Wide b = magnitude(other.m_units);
    const Wide q = a / b;
    // Keeps the long division below in range: fewer than 15 + 1 whole digits and twelve decimals
    // stay under 10^27.
    if (q >= pow10(kMaxWholeDigits)) return invalid();
    // Where a * 10^12 fits in 128 bits (every amount under 10^14), one division gives the
    // quotient's units and the remainder to round on.
    constexpr Wide kFits = (Wide(1) << 126) / kScale;
    // The bound is about 8.5 * 10^25 units, so amounts up to about 8.5 * 10^13 go this shorter
    // way.
    if (a < kFits) {
        const Wide n = a * kScale;
        Wide units = n / b;
        // 2 / 3 leaves 666666666666 units and a remainder of two thirds of b, so it ends in 7.
        if ((n % b) * 2 >= b) ++units;
        return ofUnits(negative ? -units : units);
    }
    // Otherwise the twelve decimals by long division, then one more step to round on.
    Wide r = a % b;
    Wide units = q;
    for (int k = 0; k < kDecimals; ++k) {
        // r is below b, and b is below 10^27, so ten times r fits.
        r *= 10;
        units = units * 10 + r / b;
        r %= b;
    }
    if (r * 2 >= b) ++units;
    return ofUnits(negative ? -units : units);
}

Decimal Decimal::rounded(int decimals) const
{
    if (m_invalid) return *this;
    const Wide step = pow10(kDecimals - clampedDecimals(decimals));
    // Rounding up at the very top of the range reaches 10^15 and gives the invalid value.
    return ofUnits(roundedQuotient(m_units, step) * step);
}

Decimal Decimal::truncated(int decimals) const
{
    if (m_invalid) return *this;
    const Wide step = pow10(kDecimals - clampedDecimals(decimals));
    // Integer division drops the remainder toward zero: -1.239 at two places gives -1.23.
    return ofUnits(m_units / step * step);
}

qint64 Decimal::toMinorUnits(int decimals) const
{
    if (m_invalid) return 0;
    const Wide v = roundedQuotient(m_units, pow10(kDecimals - clampedDecimals(decimals)));
    // Many decimals can outgrow 64 bits: 10,000,000 at twelve decimals is 10^19 units, so the
    // result stops at the qint64 limits.
    if (v > std::numeric_limits<qint64>::max()) return std::numeric_limits<qint64>::max();
    if (v < std::numeric_limits<qint64>::min()) return std::numeric_limits<qint64>::min();
    return qint64(v);
}

QString Decimal::toText() const
{
    if (m_invalid) return {};
    const Wide m = magnitude(m_units);
    quint64 fraction = quint64(m % kScale);
    int width = kDecimals;
    // 1234.5 starts with fraction 500000000000 and width 12 and ends with 5 and width 1; a zero
    // fraction ends at width 0, which writes no point.
    while (width > 0 && fraction % 10 == 0) {
        fraction /= 10;
        --width;
    }
    return writeText(m_units < 0, m / kScale, fraction, width, false);
}

QString Decimal::fixed(int decimals) const
{
    if (m_invalid) return {};
    decimals = clampedDecimals(decimals);
    // The sign is taken from the rounded value, so -0.004 at two places is "0.00" without a minus.
    const Decimal r = rounded(decimals);
    const Wide m = magnitude(r.m_units);
    return writeText(r.m_units < 0, m / kScale, quint64((m % kScale) / pow10(kDecimals - decimals)),
                     decimals, false);
}

QString Decimal::groupedFixed(int decimals) const
{
    if (m_invalid) return {};
    decimals = clampedDecimals(decimals);
    const Decimal r = rounded(decimals);
    const Wide m = magnitude(r.m_units);
    return writeText(r.m_units < 0, m / kScale, quint64((m % kScale) / pow10(kDecimals - decimals)),
                     decimals, true);
}

QString Decimal::groupedUpTo(int maxDecimals) const
{
    if (m_invalid) return {};
    int width = clampedDecimals(maxDecimals);
    const Decimal r = rounded(width);
    const Wide m = magnitude(r.m_units);
    quint64 fraction = quint64((m % kScale) / pow10(kDecimals - width));
    // 129.4 with up to four decimals starts as 4000 and is cut to 4 with width 1.
    while (width > 0 && fraction % 10 == 0) {
        fraction /= 10;
        --width;
    }
    return writeText(r.m_units < 0, m / kScale, fraction, width, true);
}

QJsonValue Decimal::toJsonNumber(int decimals) const
{
    if (m_invalid) return QJsonValue(QJsonValue::Null);
    // Going through the text gives the double nearest to the rounded decimal, with no binary
    // arithmetic in between.
    return QJsonValue(fixed(decimals).toDouble());
}

QJsonValue Decimal::toJsonText(int decimals) const
{
    if (m_invalid) return QJsonValue(QJsonValue::Null);
    return QJsonValue(fixed(decimals));
}

double Decimal::toDouble() const
{
    if (m_invalid) return std::numeric_limits<double>::quiet_NaN();
    return toText().toDouble();
}

std::strong_ordering Decimal::operator<=>(const Decimal &other) const
{
    // The flags are compared in reverse order so that an invalid left side gives "less"; two
    // invalid values are equal.
    if (m_invalid || other.m_invalid) return other.m_invalid <=> m_invalid;
    return m_units < other.m_units   ? std::strong_ordering::less
           : m_units > other.m_units ? std::strong_ordering::greater
                                     : std::strong_ordering::equal;
}

Decimal sum(const QList<Decimal> &values)
{
    // Starts at 0, which is also the sum of an empty list. A total that leaves the range midway
    // stays invalid, even if later negative values would bring it back.
    Decimal total;
    for (const Decimal &v : values)
        total += v;
    return total;
}

} // namespace mirvanto
