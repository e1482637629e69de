/*
 * Reads, writes and converts amounts held as whole ten-thousandths. Texts and JSON numbers both go
 * first through plainDecimalUnits(), which works in integers alone; what it refuses, such as an
 * exponent, takes a floating-point route ending in roundHalfAway(). Input that is no number gives
 * no value, while a number that is not finite gives zero.
 */
#include "features/admin/sales/list/invoice_amount.h"

#include "core/utils/number_format.h"

#include <cmath>
#include <limits>

namespace mirvanto {

namespace {

constexpr int kDecimals = 4;

// Negative values are mirrored: 2.5 gives 3 and -2.5 gives -3. The limits are tested before the
// cast, which is undefined for a value outside qint64.
qint64 roundHalfAway(long double value)
{
    const long double r = value < 0 ? -std::floor(-value + 0.5L) : std::floor(value + 0.5L);
    if (r >= (long double)std::numeric_limits<qint64>::max())
        return std::numeric_limits<qint64>::max();
    if (r <= (long double)std::numeric_limits<qint64>::min())
        return std::numeric_limits<qint64>::min();
    return qint64(r);
}

// Plain decimal digits with an optional sign and one point; more than four decimals round half
// away from zero. No value for anything else (exponents are left to the caller).
std::optional<qint64> plainDecimalUnits(QStringView text)
{
    qsizetype i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == QLatin1Char('-') || text[i] == QLatin1Char('+')))
        negative = text[i++] == QLatin1Char('-');
    qint64 whole = 0;
    qint64 fraction = 0;
    int fractionDigits = 0;
    bool roundUp = false;
    bool digits = false;
    bool point = false;
    for (; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == QLatin1Char('.')) {
            if (point) return std::nullopt;
            point = true;
            continue;
        }
        // isDigit() also accepts the digits of other scripts, on which the subtraction below would
        // go wrong.
        if (!c.isDigit() || c.unicode() > '9') return std::nullopt;
        digits = true;
        const int d = c.unicode() - '0';
        if (!point) {
            // Tested before the multiplication, so that the scaled whole, four decimals and a
            // rounding step still fit qint64.
            if (whole > (std::numeric_limits<qint64>::max() / InvoiceAmount::kScale - 9) / 10)
                return std::nullopt;
            whole = whole * 10 + d;
        } else if (fractionDigits < kDecimals) {
            fraction = fraction * 10 + d;
            ++fractionDigits;
        } else if (fractionDigits == kDecimals) {
            // The fifth decimal alone decides: 0.12345 gives 0.1235, 0.123449 gives 0.1234.
            roundUp = d >= 5;
            ++fractionDigits;
        }
    }
    if (!digits) return std::nullopt;
    // Pads to four places: "12.5" has the fraction 5, which becomes 5000, and 125000 units in all.
    for (int k = std::min(fractionDigits, kDecimals); k < kDecimals; ++k)
        fraction *= 10;
    // Rounding may carry into the whole: 0.99995 is 9999 + 1 units, exactly 1.
    qint64 units = whole * InvoiceAmount::kScale + fraction + (roundUp ? 1 : 0);
    return negative ? -units : units;
}

} // namespace

InvoiceAmount InvoiceAmount::fromDouble(double value)
{
    if (!std::isfinite(value)) return {};
    // The shortest text that reads back as the same double: 0.1 is 0.1, not 0.1000000000000000055.
    const QString text = QString::number(value, 'g', std::numeric_limits<double>::max_digits10 - 2);
    // Very small or large doubles are written with an exponent and go on to the rounding below:
    // 0.00001 becomes 0.
    if (const auto units = plainDecimalUnits(text)) return fromUnits(*units);
    return fromUnits(roundHalfAway((long double)value * kScale));
}

std::optional<InvoiceAmount> InvoiceAmount::parse(QStringView text)
{
    const QStringView trimmed = text.trimmed();
    if (trimmed.isEmpty()) return std::nullopt;
    if (const auto units = plainDecimalUnits(trimmed)) return fromUnits(*units);
    if (const auto number = NumberFormat::parseDecimal(trimmed)) return fromDouble(*number);
    return std::nullopt;
}

std::optional<InvoiceAmount> InvoiceAmount::read(const QJsonValue &value)
{
    if (value.isDouble()) return fromDouble(value.toDouble());
    if (value.isString()) return parse(value.toString());
    return std::nullopt;
}

QString InvoiceAmount::toText() const
{
    // The sign is written apart, since -0.5 has the whole part 0 and would lose it.
    const qint64 magnitude = m_units < 0 ? -m_units : m_units;
    QString out = m_units < 0 ? QStringLiteral("-") : QString();
    out += QString::number(magnitude / kScale);
    qint64 fraction = magnitude % kScale;
    if (fraction == 0) return out;
    // Leading zeros count: 30500 units leave the fraction 500, written "0500" and cut to "3.05".
    QString digits = QString::number(fraction).rightJustified(kDecimals, QLatin1Char('0'));
    while (digits.endsWith(QLatin1Char('0')))
        digits.chop(1);
    return out + QLatin1Char('.') + digits;
}

InvoiceAmount InvoiceAmount::dividedBy(double rate) const
{
    // Written as a negation so that NaN fails too; an unusable rate gives zero. 10 divided by 3
    // gives 3.3333.
    if (!(rate > 0) || !std::isfinite(rate)) return {};
    return fromUnits(roundHalfAway((long double)m_units / (long double)rate));
}

} // namespace mirvanto
