#pragma once

#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringView>

#include <QtGlobal>

#include <compare>
#include <optional>

namespace mirvanto {

// The one exact amount type of the client: every amount, quantity and exchange rate it adds,
// multiplies, converts, compares, keeps or sends. A value is a whole count of 10^-12 units in
// 128 bits, so sums of any number of lines never drift and products of amounts up to 10^12 with
// rates or quantities keep every digit that matters.
//
// Values hold magnitudes below 10^15. A result outside that range, or a division by zero, gives
// the invalid value, which stays invalid through further arithmetic (like NaN, but it compares
// equal to itself and sorts below every valid value). Readers never give the invalid value: they
// give none for what they cannot hold.
//
// Rounding is explicit: `rounded` (half away from zero) to the currency's decimals or to the
// wire form a field needs. Products and quotients keep twelve decimals, rounded half away from
// zero at the twelfth.
class Decimal
{
public:
    static constexpr int kDecimals = 12;
    // Whether a text reader drops "," (thousands separators) before it reads.
    enum class Commas { Reject, Strip };
    // How a rate turns an amount into the other currency: times the rate, or divided by it.
    enum class RateDirection { Multiply, Divide };

    constexpr Decimal() = default;

    static Decimal fromInt(qint64 whole);
    // An amount counted in units of 10^-decimals: (150, 2) is 1.50; decimals 0..12.
    static Decimal fromMinorUnits(qint64 units, int decimals);
    // A decimal text: blanks around it, an optional sign, digits with at most one "." (".5" and
    // "5." read), an optional exponent ("1e3", "2.5E-2"). Digits past the twelfth decimal are
    // rounded half away from zero. None for anything else or for a magnitude of 10^15 or more.
    static std::optional<Decimal> parse(QStringView text, Commas commas = Commas::Reject);
    // A JSON number (read through its shortest decimal text, so 0.1 reads as 0.1) or a text read
    // as `parse` does; none for any other JSON value.
    static std::optional<Decimal> fromJson(const QJsonValue &value, Commas commas = Commas::Reject);
    // The shortest decimal text of a double; none for NaN, infinities and out-of-range values.
    static std::optional<Decimal> fromDouble(double value);
    static Decimal invalid();
    static Decimal maxValue(); // the largest value held: 10^15 - 10^-12

    // An amount in one currency turned into another by `rate` as the server gave it: multiplied
    // by a direct rate, divided by the other way's. Invalid for a rate not above 0.
    static Decimal convert(Decimal amount, Decimal rate, RateDirection direction);

    bool isValid() const { return !m_invalid; }
    bool isZero() const { return !m_invalid && m_units == 0; }
    bool isNegative() const { return !m_invalid && m_units < 0; }
    bool isPositive() const { return !m_invalid && m_units > 0; }
    int sign() const { return m_invalid ? 0 : (m_units > 0) - (m_units < 0); }
    Decimal abs() const;

    Decimal operator-() const;
    Decimal operator+(Decimal other) const;
    Decimal operator-(Decimal other) const;
    Decimal &operator+=(Decimal other) { return *this = *this + other; }
    Decimal &operator-=(Decimal other) { return *this = *this - other; }
    Decimal operator*(Decimal other) const;
    Decimal operator/(Decimal other) const;

    // Rounded half away from zero to `decimals` (0..12) places.
    Decimal rounded(int decimals) const;
    // Cut toward zero at `decimals` (0..12) places.
    Decimal truncated(int decimals) const;
    // Rounded to `decimals` and counted in those units (cents for 2); 0 for the invalid value.
    qint64 toMinorUnits(int decimals) const;

    // The shortest exact text: "1234.5", "-0.01", "0". Empty for the invalid value.
    QString toText() const;
    // Rounded to exactly `decimals` digits after the point ("1.50", "3"), no grouping. Empty for
    // the invalid value.
    QString fixed(int decimals) const;
    // `fixed` with "," between groups of three whole digits ("-1,234,567.50"), every digit kept.
    QString groupedFixed(int decimals) const;
    // Rounded to at most `maxDecimals` digits after the point, grouped as `groupedFixed`, with
    // no trailing zeros ("#,##0.####": "8,600", "129.4"). Empty for the invalid value.
    QString groupedUpTo(int maxDecimals) const;
    // Rounded to `decimals`, as a JSON number (the wire form of numeric fields); null when invalid.
    QJsonValue toJsonNumber(int decimals) const;
    // Rounded to `decimals`, as the JSON text `fixed` gives; null when invalid.
    QJsonValue toJsonText(int decimals) const;
    // For display, charts and geometry only; NaN for the invalid value.
    double toDouble() const;

    bool operator==(const Decimal &other) const
    {
        return m_invalid == other.m_invalid && (m_invalid || m_units == other.m_units);
    }
    std::strong_ordering operator<=>(const Decimal &other) const;

private:
    __extension__ typedef __int128 Wide;
    static Decimal ofUnits(Wide units);

    Wide m_units = 0;
    bool m_invalid = false;
};

// The sum of `values`; invalid when one of them is.
Decimal sum(const QList<Decimal> &values);

} // namespace mirvanto
