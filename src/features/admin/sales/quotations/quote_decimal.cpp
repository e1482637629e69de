/*
 * Implements an amount held as a qint64 count of ten-thousandths, so 1.5 is 15000 units. Text,
 * doubles and JSON all come in through parse, which rounds to four decimals; parse reports
 * unreadable text as nullopt, while read and fromDouble turn it into the default value. Products
 * and quotients are worked out in 128 bits, rounded half away from zero by roundedDivide and then
 * brought into range by clamped.
 */
#include "features/admin/sales/quotations/quote_decimal.h"

#include <QLocale>

#include <cmath>
#include <limits>

namespace mirvanto {

namespace {

// Wide enough for the product of two qint64 unit counts.
__extension__ typedef __int128 Wide;

// n / d rounded half away from zero; d > 0.
Wide roundedDivide(Wide n, Wide d)
{
    // With d = 2, both signs round alike: 5 gives 3 and -5 gives -3.
    const Wide half = d / 2;
    return n >= 0 ? (n + half) / d : -((-n + half) / d);
}

// Saturates at the ends of the range; the comparison has to come before the narrowing cast.
qint64 clamped(Wide v)
{
    if (v > std::numeric_limits<qint64>::max()) return std::numeric_limits<qint64>::max();
    if (v < std::numeric_limits<qint64>::min()) return std::numeric_limits<qint64>::min();
    return qint64(v);
}

std::optional<QuoteDecimal> scaledByRate(qint64 units, double rate, bool divide)
{
    // Written as a negation so that NaN is refused along with zero and negative rates.
    if (!(rate > 0) || !std::isfinite(rate)) return std::nullopt;
    // The rate through its shortest decimal form, so 8500 or 0.92 are exact.
    const auto r = QuoteDecimal::parse(QString::number(rate, 'f', QLocale::FloatingPointShortest));
    // Parsing rounds to four decimals, so comparing back shows whether the rate survived: 0.92
    // does, 0.00011 becomes 0.0001 and takes the path below.
    if (r && r->isPositive() && QuoteDecimal::fromUnits(r->units()).toDouble() == rate) {
        // Dividing 17000 by a rate of 8500 is 170000000 * 10000 / 85000000 = 20000 units, or 2.
        const Wide n = divide ? Wide(units) * QuoteDecimal::kScale : Wide(units) * r->units();
        const Wide d = divide ? Wide(r->units()) : Wide(QuoteDecimal::kScale);
        return QuoteDecimal::fromUnits(clamped(roundedDivide(n, d)));
    }
    // A rate with more than four decimals: long double is close enough for a display total.
    const long double v = divide ? (long double)units / rate : (long double)units * rate;
    return QuoteDecimal::fromUnits(qint64(std::llround(v)));
}

} // namespace

QuoteDecimal QuoteDecimal::fromDouble(double value)
{
    if (!std::isfinite(value)) return {};
    return parse(QString::number(value, 'f', QLocale::FloatingPointShortest))
        .value_or(QuoteDecimal());
}

std::optional<QuoteDecimal> QuoteDecimal::parse(QStringView text)
{
    QString s;
    s.reserve(text.size());
    for (QChar c : text) {
        // Commas are dropped wherever they stand, so "1,234.5" reads as 1234.5.
        if (c == QLatin1Char(',') || c.isSpace()) continue;
        s.append(c == QChar(0x2212) ? QLatin1Char('-') : c);
    }
    if (s.isEmpty()) return std::nullopt;
    int i = 0;
    bool negative = false;
    if (s[0] == QLatin1Char('-') || s[0] == QLatin1Char('+')) {
        negative = s[0] == QLatin1Char('-');
        ++i;
    }
    Wide whole = 0;
    Wide fraction = 0; // five digits: four kept, one to round on
    int fractionDigits = 0;
    bool point = false;
    bool anyDigit = false;
    for (; i < s.size(); ++i) {
        const QChar c = s[i];
        if (c == QLatin1Char('.')) {
            if (point) return std::nullopt;
            point = true;
            continue;
        }
        if (!c.isDigit() || c.unicode() > '9') return std::nullopt;
        anyDigit = true;
        const int digit = c.unicode() - '0';
        if (!point) {
            whole = whole * 10 + digit;
            // Checked at each digit, so a long text cannot overflow the 128-bit value.
            if (whole > Wide(std::numeric_limits<qint64>::max())) return std::nullopt;
        } else if (fractionDigits < 5) {
            fraction = fraction * 10 + digit;
            ++fractionDigits;
        }
    }
    if (!anyDigit) return std::nullopt;
    while (fractionDigits < 5) {
        fraction *= 10;
        ++fractionDigits;
    }
    // Adding 5 rounds on the fifth digit and may carry: 1.99999 gives 10000 + 10000 units, which
    // is 2.
    Wide units = whole * kScale + (fraction + 5) / 10;
    if (negative) units = -units;
    return fromUnits(clamped(units));
}

QuoteDecimal QuoteDecimal::read(const QJsonValue &value)
{
    if (value.isDouble()) return fromDouble(value.toDouble());
    if (value.isString()) return parse(value.toString()).value_or(QuoteDecimal());
    return {};
}

QuoteDecimal QuoteDecimal::rounded(int decimals) const
{
    decimals = qBound(0, decimals, 4);
    // The step is the units in the last kept decimal, 100 for two decimals, so 12350 becomes
    // 12400.
    qint64 step = 1;
    for (int i = decimals; i < 4; ++i)
        step *= 10;
    if (step == 1) return *this;
    return fromUnits(clamped(roundedDivide(m_units, step) * step));
}

QString QuoteDecimal::fixed(int decimals) const
{
    decimals = qBound(0, decimals, 4);
    const QuoteDecimal r = rounded(decimals);
    const bool negative = r.m_units < 0;
    // Adding 1 before negating keeps the lowest qint64 from overflowing.
    const quint64 abs = negative ? quint64(-(r.m_units + 1)) + 1 : quint64(r.m_units);
    QString out = QString::number(abs / quint64(kScale));
    if (decimals > 0) {
        const QString frac =
            QStringLiteral("%1").arg(abs % quint64(kScale), 4, 10, QLatin1Char('0'));
        out += QLatin1Char('.') + frac.left(decimals);
    }
    if (negative && r.m_units != 0) out.prepend(QLatin1Char('-'));
    return out;
}

QuoteDecimal QuoteDecimal::operator*(QuoteDecimal other) const
{
    // Both factors carry the scale, so one is divided out: 15000 * 22500 / 10000 = 33750, or
    // 3.375.
    return fromUnits(clamped(roundedDivide(Wide(m_units) * other.m_units, kScale)));
}

std::optional<QuoteDecimal> QuoteDecimal::dividedBy(QuoteDecimal other) const
{
    if (other.m_units == 0) return std::nullopt;
    Wide n = Wide(m_units) * kScale;
    Wide d = other.m_units;
    // roundedDivide needs a positive divisor, so the sign moves to the numerator.
    if (d < 0) {
        n = -n;
        d = -d;
    }
    return fromUnits(clamped(roundedDivide(n, d)));
}

std::optional<QuoteDecimal> QuoteDecimal::toBase(double rate) const
{
    return scaledByRate(m_units, rate, true);
}

std::optional<QuoteDecimal> QuoteDecimal::fromBase(double rate) const
{
    return scaledByRate(m_units, rate, false);
}

} // namespace mirvanto
