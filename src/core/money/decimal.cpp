#include "core/money/decimal.h"

#include <QLocale>

#include <cmath>
#include <limits>

namespace mirvanto {

namespace {

__extension__ typedef __int128 Wide;

constexpr Wide pow10(int n)
{
    Wide v = 1;
    for (int i = 0; i < n; ++i)
        v *= 10;
    return v;
}

constexpr Wide kScale = pow10(Decimal::kDecimals);
constexpr int kMaxWholeDigits = 15;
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
    if ((m % d) * 2 >= d) ++q;
    return n < 0 ? -q : q;
}

int clampedDecimals(int decimals)
{
    return decimals < 0 ? 0 : (decimals > Decimal::kDecimals ? Decimal::kDecimals : decimals);
}

QString digitsOf(Wide m)
{
    if (m == 0) return QStringLiteral("0");
    QString s;
    while (m > 0) {
        s.prepend(QLatin1Char(char('0' + int(m % 10))));
        m /= 10;
    }
    return s;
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
    return ofUnits(Wide(whole) * kScale);
}

Decimal Decimal::fromMinorUnits(qint64 units, int decimals)
{
    return ofUnits(Wide(units) * pow10(kDecimals - clampedDecimals(decimals)));
}

std::optional<Decimal> Decimal::parse(QStringView text, Commas commas)
{
    text = text.trimmed();
    qsizetype i = 0;
    bool negative = false;
    if (i < text.size() &&
        (text[i] == QLatin1Char('-') || text[i] == QLatin1Char('+') || text[i] == QChar(0x2212))) {
        negative = text[i] != QLatin1Char('+');
        ++i;
    }
    // Every digit of the mantissa in order, and where the point falls among them.
    QString digits;
    digits.reserve(text.size());
    qsizetype point = -1;
    for (; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) {
            digits.append(c);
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
            if (exponent < 100000) exponent = exponent * 10 + (c.unicode() - '0');
        }
        if (expNegative) exponent = -exponent;
    }

    // Drop leading zeros; the point moves with them.
    qint64 pointPos = qint64(point) + exponent;
    qsizetype first = 0;
    while (first < digits.size() && digits[first] == QLatin1Char('0'))
        ++first;
    if (first == digits.size()) return Decimal();
    pointPos -= first;
    if (pointPos > kMaxWholeDigits) return std::nullopt;

    const qint64 keep = pointPos + kDecimals; // digits that land at or above 10^-12
    const qsizetype available = digits.size() - first;
    Wide units = 0;
    for (qint64 k = 0; k < keep; ++k) {
        const int d = k < available ? digits[first + k].unicode() - '0' : 0;
        units = units * 10 + d;
    }
    if (keep >= 0 && keep < available && digits[first + keep] >= QLatin1Char('5')) ++units;
    if (units >= kLimit) return std::nullopt;
    Decimal result;
    result.m_units = negative ? -units : units;
    return result;
}

std::optional<Decimal> Decimal::fromDouble(double value)
{
    if (!std::isfinite(value)) return std::nullopt;
    if (value == std::trunc(value) && std::fabs(value) < 1e15) return fromInt(qint64(value));
    return parse(QString::number(value, 'g', QLocale::FloatingPointShortest));
}

std::optional<Decimal> Decimal::fromJson(const QJsonValue &value, Commas commas)
{
    if (value.isDouble()) return fromDouble(value.toDouble());
    if (value.isString()) return parse(value.toString(), commas);
    return std::nullopt;
}

Decimal Decimal::convert(Decimal amount, Decimal rate, RateDirection direction)
{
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
    if (whole >= pow10(kMaxWholeDigits)) return invalid();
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
    if (q >= pow10(kMaxWholeDigits)) return invalid();
    // The twelve decimals of the quotient by long division, then one more step to round on.
    Wide r = a % b;
    Wide units = q;
    for (int k = 0; k < kDecimals; ++k) {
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
    return ofUnits(roundedQuotient(m_units, step) * step);
}

Decimal Decimal::truncated(int decimals) const
{
    if (m_invalid) return *this;
    const Wide step = pow10(kDecimals - clampedDecimals(decimals));
    return ofUnits(m_units / step * step);
}

qint64 Decimal::toMinorUnits(int decimals) const
{
    if (m_invalid) return 0;
    const Wide v = roundedQuotient(m_units, pow10(kDecimals - clampedDecimals(decimals)));
    if (v > std::numeric_limits<qint64>::max()) return std::numeric_limits<qint64>::max();
    if (v < std::numeric_limits<qint64>::min()) return std::numeric_limits<qint64>::min();
    return qint64(v);
}

QString Decimal::toText() const
{
    if (m_invalid) return {};
    const Wide m = magnitude(m_units);
    QString s = digitsOf(m / kScale);
    Wide fraction = m % kScale;
    if (fraction != 0) {
        int width = kDecimals;
        while (fraction % 10 == 0) {
            fraction /= 10;
            --width;
        }
        QString f = digitsOf(fraction);
        s += QLatin1Char('.') + QString(width - f.size(), QLatin1Char('0')) + f;
    }
    return m_units < 0 ? QStringLiteral("-") + s : s;
}

QString Decimal::fixed(int decimals) const
{
    if (m_invalid) return {};
    decimals = clampedDecimals(decimals);
    const Decimal r = rounded(decimals);
    const Wide m = magnitude(r.m_units);
    QString s = digitsOf(m / kScale);
    if (decimals > 0) {
        const QString f = digitsOf((m % kScale) / pow10(kDecimals - decimals));
        s += QLatin1Char('.') + QString(decimals - f.size(), QLatin1Char('0')) + f;
    }
    return r.m_units < 0 ? QStringLiteral("-") + s : s;
}

QString Decimal::groupedFixed(int decimals) const
{
    const QString text = fixed(decimals);
    if (text.isEmpty()) return text;
    const bool negative = text.startsWith(QLatin1Char('-'));
    const QStringView digits = QStringView(text).mid(negative ? 1 : 0);
    const qsizetype point = digits.indexOf(QLatin1Char('.'));
    const QStringView whole = point < 0 ? digits : digits.left(point);
    QString out;
    out.reserve(text.size() + whole.size() / 3);
    if (negative) out += QLatin1Char('-');
    for (qsizetype i = 0; i < whole.size(); ++i) {
        if (i > 0 && (whole.size() - i) % 3 == 0) out += QLatin1Char(',');
        out += whole.at(i);
    }
    if (point >= 0) out += digits.mid(point);
    return out;
}

QJsonValue Decimal::toJsonNumber(int decimals) const
{
    if (m_invalid) return QJsonValue(QJsonValue::Null);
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
    if (m_invalid || other.m_invalid) return other.m_invalid <=> m_invalid;
    return m_units < other.m_units   ? std::strong_ordering::less
           : m_units > other.m_units ? std::strong_ordering::greater
                                     : std::strong_ordering::equal;
}

Decimal sum(const QList<Decimal> &values)
{
    Decimal total;
    for (const Decimal &v : values)
        total += v;
    return total;
}

} // namespace mirvanto
