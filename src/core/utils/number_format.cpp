/*
 * Turns doubles into grouped decimal text and reads such text back into doubles, working on
 * decimal digits so the locale plays no part. Formatting runs through appendTo: shortestDigits
 * expands the magnitude into digits and a point position, roundDigits cuts them to the allowed
 * decimals, and the result is laid out in a stack buffer between prefix and suffix. A format holds
 * only its pattern settings, which the const formatting methods read and never change. Parsing
 * uses none of those settings: parseAmount cleans typed text and hands it to parseDecimal, which
 * checks the grammar before converting.
 */
#include "core/utils/number_format.h"

#include "core/money/decimal.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>

namespace mirvanto {

namespace {

// Also the size of the fraction buffer in appendTo, so each path that sets m_maxFraction has to
// cap it here.
constexpr int kMaxFraction = 20;

// A finite value's shortest round-trip decimal form: the digits without leading zeros and the
// position of the decimal point counted from the first digit (value = 0.DIGITS × 10^point).
struct DecimalDigits
{
    // One spare slot in front for a carry out of the first digit.
    std::array<char, 24> storage{};
    char *digits = storage.data() + 1;
    int count = 0;
    int point = 0;
};

// Expects a finite, non-negative value. 1234.5 prints as "1.2345e+03" and becomes digits 12345
// with point 4; 0.05 prints as "5e-02" and becomes digit 5 with point -1.
DecimalDigits shortestDigits(double magnitude)
{
    DecimalDigits out;
    if (magnitude == 0.0) {
        out.digits[0] = '0';
        out.count = 1;
        out.point = 1;
        return out;
    }
    char text[40];
    const auto result =
        std::to_chars(text, text + sizeof text, magnitude, std::chars_format::scientific);
    const char *p = text;
    const char *end = result.ptr;
    // "d[.ddd]e±xx"
    out.digits[out.count++] = *p++;
    if (p < end && *p == '.') {
        ++p;
        while (p < end && *p != 'e')
            out.digits[out.count++] = *p++;
    }
    int exponent = 0;
    if (p < end && *p == 'e') {
        ++p;
        bool negative = false;
        if (*p == '-' || *p == '+') negative = (*p++ == '-');
        while (p < end)
            exponent = exponent * 10 + (*p++ - '0');
        if (negative) exponent = -exponent;
    }
    // Trailing zeros of the mantissa carry no information.
    while (out.count > 1 && out.digits[out.count - 1] == '0')
        --out.count;
    // Scientific form has one digit before its point, while this point is counted from in front of
    // the first digit, hence the extra one.
    out.point = exponent + 1;
    return out;
}

// Rounds to `fraction` digits after the point, halves away from zero (on the magnitude).
// Returns false when nothing but zeros is left.
bool roundDigits(DecimalDigits &d, int fraction)
{
    // The number of leading digits that survive. 1.005 to two decimals has digits 1005 and point
    // 1, so keep is 3, the dropped digit is 5 and 100 becomes 101, shown as 1.01.
    const int keep = d.point + fraction;
    if (keep < d.count) {
        // The first digit lies beyond the place next to the last one shown, so it cannot round up:
        // 0.04 to zero decimals has point -1 and keep -1. A keep of 0 still goes on, because 0.5
        // to zero decimals must become 1.
        if (keep < 0) {
            d.count = 0;
            return false;
        }
        const bool up = d.digits[keep] >= '5';
        d.count = keep;
        if (up) {
            // Nines turn to zero until a smaller digit takes the carry. With 9.995 to two decimals
            // all of 999 turns over, and the new leading 1 gives digits 1000 with point 2, that is
            // 10.00.
            int i = d.count - 1;
            while (i >= 0 && d.digits[i] == '9') {
                d.digits[i] = '0';
                --i;
            }
            if (i >= 0) {
                ++d.digits[i];
            } else {
                // Carry out of the front: one more leading digit.
                --d.digits;
                d.digits[0] = '1';
                ++d.count;
                ++d.point;
            }
        }
    }
    for (int i = 0; i < d.count; ++i)
        if (d.digits[i] != '0') return true;
    return false;
}

// Widens the characters straight into the grown string, so no temporary is made. The text needs no
// terminator, as the size is given.
void appendLatin1(QString &out, const char *text, qsizetype size)
{
    const qsizetype start = out.size();
    out.resize(start + size);
    QChar *dst = out.data() + start;
    for (qsizetype i = 0; i < size; ++i)
        dst[i] = QChar(uchar(text[i]));
}

bool isBlank(QChar c)
{
    return c.isSpace() || c == QChar(0x00A0) || c == QChar(0x202F) || c == QChar(0x2007);
}

} // namespace

NumberFormat::NumberFormat() = default;

NumberFormat::NumberFormat(QStringView pattern)
{
    // Only these four characters shape the number. Other text between the first and the last of
    // them is neither kept nor counted.
    auto isPatternChar = [](QChar c) { return c == u'#' || c == u'0' || c == u',' || c == u'.'; };
    qsizetype first = 0;
    while (first < pattern.size() && !isPatternChar(pattern[first]))
        ++first;
    qsizetype last = pattern.size();
    while (last > first && !isPatternChar(pattern[last - 1]))
        --last;
    m_prefix = pattern.first(first).toString();
    m_suffix = pattern.sliced(last).toString();

    const QStringView body = pattern.sliced(first, last - first);
    const qsizetype dot = body.indexOf(u'.');
    const QStringView integer = dot < 0 ? body : body.first(dot);
    const QStringView fraction = dot < 0 ? QStringView() : body.sliced(dot + 1);
    m_grouping = integer.contains(u',');
    m_minInteger = int(integer.count(u'0'));
    m_minFraction = std::min(kMaxFraction, int(fraction.count(u'0')));
    // The maximum is never below the minimum: "0.0##" gives one to three decimals.
    m_maxFraction = std::min(
        kMaxFraction, std::max(m_minFraction, int(fraction.count(u'0') + fraction.count(u'#'))));
}

NumberFormat NumberFormat::decimals(int minDecimals, int maxDecimals, bool grouping)
{
    NumberFormat f;
    f.m_minFraction = std::clamp(minDecimals, 0, kMaxFraction);
    // The minimum wins when the two conflict: decimals(3, 1) always shows three.
    f.m_maxFraction = std::clamp(maxDecimals, f.m_minFraction, kMaxFraction);
    f.m_grouping = grouping;
    return f;
}

const NumberFormat &NumberFormat::fixed(int decimals)
{
    // Built once on first use and kept until the program ends, so callers may hold the returned
    // reference.
    static const std::array<NumberFormat, kMaxFraction + 1> shared = [] {
        std::array<NumberFormat, kMaxFraction + 1> formats;
        for (int i = 0; i < int(formats.size()); ++i)
            formats[i] = NumberFormat::decimals(i, i);
        return formats;
    }();
    return shared[std::clamp(decimals, 0, kMaxFraction)];
}

QString NumberFormat::fixedPattern(int decimals)
{
    // Unlike fixed(), this sets no upper limit; the pattern constructor caps the decimals when it
    // reads the text.
    if (decimals <= 0) return QStringLiteral("#,##0");
    return QStringLiteral("#,##0.") + QString(decimals, u'0');
}

QString NumberFormat::format(double value) const
{
    QString out;
    out.reserve(m_prefix.size() + m_suffix.size() + 24);
    appendTo(out, value);
    return out;
}

void NumberFormat::appendTo(QString &out, double value) const
{
    // Has to come before shortestDigits, which expects digits and would otherwise get the text
    // "inf" or "nan".
    if (!std::isfinite(value)) value = 0.0;
    DecimalDigits d = shortestDigits(std::fabs(value));
    const bool nonZero = roundDigits(d, m_maxFraction);

    // Worst case: 309 integer digits, their separators, the sign and the decimals.
    char buffer[480];
    char *p = buffer;
    // The sign is decided after rounding, so -0.004 with two decimals gives "0.00".
    if (nonZero && std::signbit(value)) *p++ = '-';

    const int integerDigits = std::max(d.point, 0);
    const int shownInteger = std::max(integerDigits, m_minInteger);
    for (int i = 0; i < shownInteger; ++i) {
        // Negative while padding up to the minimum integer digits, and past the stored digits for
        // trimmed zeros; both show "0". 1500 is held as 15 with point 4, so its last two places
        // are filled here.
        const int index = i - (shownInteger - integerDigits);
        char c = '0';
        if (index >= 0 && index < d.count) c = d.digits[index];
        *p++ = c;
        // Digits still to come; a comma goes in whenever they form whole groups of three, as after
        // the 1 of 1,234,567.
        const int left = shownInteger - 1 - i;
        if (m_grouping && left > 0 && left % 3 == 0) *p++ = ',';
    }

    char fraction[kMaxFraction];
    int fractionSize = m_maxFraction;
    for (int j = 0; j < m_maxFraction; ++j) {
        const int index = d.point + j;
        fraction[j] = (index >= 0 && index < d.count) ? d.digits[index] : '0';
    }
    // Optional decimals go only while they are zeros at the end: 2.5 under "0.00##" stays "2.50".
    while (fractionSize > m_minFraction && fraction[fractionSize - 1] == '0')
        --fractionSize;
    // A pattern without "0", such as "#.##", would otherwise show nothing for 0.001.
    if (shownInteger == 0 && fractionSize == 0) *p++ = '0';
    if (fractionSize > 0) {
        *p++ = '.';
        std::memcpy(p, fraction, size_t(fractionSize));
        p += fractionSize;
    }

    // The sign is in the buffer, so it follows the prefix: "$0" shows -5 as "$-5".
    if (!m_prefix.isEmpty()) out += m_prefix;
    appendLatin1(out, buffer, p - buffer);
    if (!m_suffix.isEmpty()) out += m_suffix;
}

QString NumberFormat::formatPattern(double value, QStringView pattern)
{
    return NumberFormat(pattern).format(value);
}

QString NumberFormat::formatFixed(double value, int decimals)
{
    return fixed(decimals).format(value);
}

std::optional<QString> NumberFormat::compact(double value)
{
    if (!std::isfinite(value)) return std::nullopt;
    const double magnitude = std::fabs(value);
    double divisor = 0;
    char letter = 0;
    if (magnitude >= 1e9) {
        divisor = 1e9;
        letter = 'B';
    } else if (magnitude >= 1e6) {
        divisor = 1e6;
        letter = 'M';
    } else if (magnitude >= 1e3) {
        divisor = 1e3;
        letter = 'K';
    } else {
        return std::nullopt;
    }
    // The unit is chosen before rounding, so 999,999 stays in thousands: 999.999 rounds to 1,000
    // and is not moved up to "1M".
    const double scaled = value / divisor;
    static const NumberFormat whole = decimals(0, 0);
    static const NumberFormat oneDecimal = decimals(0, 1);
    QString out;
    out.reserve(16);
    (std::fabs(scaled) >= 100 ? whole : oneDecimal).appendTo(out, scaled);
    out += QLatin1Char(letter);
    return out;
}

std::optional<QString> NumberFormat::compact(const Decimal &value)
{
    if (!value.isValid()) return std::nullopt;
    struct Unit
    {
        qint64 size;
        // Must be the power of ten of size, since the truncation below relies on it.
        int zeros;
        char letter;
    };
    const Decimal magnitude = value.abs();
    // Largest first, because the first unit that fits is taken.
    for (const Unit unit : {Unit{1000000000, 9, 'B'}, Unit{1000000, 6, 'M'}, Unit{1000, 3, 'K'}}) {
        const Decimal size = Decimal::fromInt(unit.size);
        if (magnitude < size) continue;
        // Digits past what the division keeps cannot move the shown tenth: cut them first, so
        // the quotient is exact and is rounded once.
        const Decimal scaled = value.truncated(Decimal::kDecimals - unit.zeros) / size;
        const int decimals = scaled.abs() >= Decimal::fromInt(100) ? 0 : 1;
        return scaled.groupedUpTo(decimals) + QLatin1Char(unit.letter);
    }
    return std::nullopt;
}

std::optional<double> NumberFormat::parseDecimal(QStringView text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isBlank(text[begin]))
        ++begin;
    while (end > begin && isBlank(text[end - 1]))
        --end;
    // The length limit keeps everything copied below within the buffer.
    if (begin == end || end - begin > 400) return std::nullopt;

    char buffer[402];
    int size = 0;
    qsizetype i = begin;
    bool negative = false;
    // The sign is kept out of the buffer because std::from_chars accepts no leading "+".
    if (text[i] == u'+' || text[i] == u'-') {
        negative = text[i] == u'-';
        ++i;
    }
    int mantissaDigits = 0;
    bool seenPoint = false;
    for (; i < end; ++i) {
        const QChar c = text[i];
        if (c >= u'0' && c <= u'9') {
            buffer[size++] = char(c.unicode());
            ++mantissaDigits;
        } else if (c == u'.' && !seenPoint) {
            seenPoint = true;
            buffer[size++] = '.';
        } else {
            break;
        }
    }
    // Rejects a lone sign or point, and "- 5", where a blank follows the sign.
    if (mantissaDigits == 0) return std::nullopt;
    if (i < end && (text[i] == u'e' || text[i] == u'E')) {
        buffer[size++] = 'e';
        ++i;
        if (i < end && (text[i] == u'+' || text[i] == u'-'))
            buffer[size++] = char(text[i++].unicode());
        int exponentDigits = 0;
        for (; i < end && text[i] >= u'0' && text[i] <= u'9'; ++i) {
            buffer[size++] = char(text[i].unicode());
            ++exponentDigits;
        }
        if (exponentDigits == 0) return std::nullopt;
    }
    // Leftover characters reject the whole text, such as the second point of "1.2.3".
    if (i != end) return std::nullopt;

    double value = 0;
    const auto result = std::from_chars(buffer, buffer + size, value, std::chars_format::general);
    // A well-formed text can still be too large for a double, such as "1e999".
    if (result.ec != std::errc() || result.ptr != buffer + size || !std::isfinite(value))
        return std::nullopt;
    return negative ? -value : value;
}

std::optional<double> NumberFormat::parseAmount(QStringView text)
{
    // Counts the raw characters, before any are dropped, so the copy cannot outgrow the buffer.
    if (text.size() > 400) return std::nullopt;
    QChar buffer[400];
    qsizetype size = 0;
    for (const QChar c : text) {
        // Commas go wherever they stand, without a check of the grouping: "12,5" reads as 125.
        if (c == u',' || isBlank(c)) continue;
        buffer[size++] = c == QChar(0x2212) ? QChar(u'-') : c;
    }
    return parseDecimal(QStringView(buffer, size));
}

double NumberFormat::parseAmountOr(QStringView text, double fallback)
{
    return parseAmount(text).value_or(fallback);
}

} // namespace mirvanto
