#pragma once

#include <QJsonValue>
#include <QString>
#include <QStringView>

#include <QtGlobal>

#include <optional>

namespace mirvanto {

// An amount or a quantity of a quotation held exactly, as a whole number of ten-thousandths:
// quantities travel with three decimals and unit prices with four, so both fit without loss,
// and sums of line totals never pick up binary rounding. Products and conversions round half
// away from zero to four decimals.
class QuoteDecimal
{
public:
    static constexpr qint64 kScale = 10000;

    constexpr QuoteDecimal() = default;
    static constexpr QuoteDecimal fromUnits(qint64 units)
    {
        QuoteDecimal d;
        d.m_units = units;
        return d;
    }
    static QuoteDecimal fromInt(qint64 whole) { return fromUnits(whole * kScale); }
    // The nearest amount of a double (its shortest decimal form, so 0.1 reads as 0.1).
    static QuoteDecimal fromDouble(double value);
    // A decimal text: blanks and "," dropped, an optional sign, digits with at most one ".";
    // extra decimals are rounded. None for anything else.
    static std::optional<QuoteDecimal> parse(QStringView text);
    // A server value: a number, or a text read like parse(); 0 for anything else.
    static QuoteDecimal read(const QJsonValue &value);

    qint64 units() const { return m_units; }
    double toDouble() const { return double(m_units) / double(kScale); }
    bool isZero() const { return m_units == 0; }
    bool isPositive() const { return m_units > 0; }

    // Rounded to `decimals` (0..4), half away from zero.
    QuoteDecimal rounded(int decimals) const;
    // Exactly `decimals` digits after the point, no grouping ("1.500", "10.0000").
    QString fixed(int decimals) const;

    QuoteDecimal operator+(QuoteDecimal other) const { return fromUnits(m_units + other.m_units); }
    QuoteDecimal operator-(QuoteDecimal other) const { return fromUnits(m_units - other.m_units); }
    QuoteDecimal &operator+=(QuoteDecimal other)
    {
        m_units += other.m_units;
        return *this;
    }
    // The product, rounded to four decimals.
    QuoteDecimal operator*(QuoteDecimal other) const;
    // The quotient, rounded to four decimals; none when `other` is 0.
    std::optional<QuoteDecimal> dividedBy(QuoteDecimal other) const;
    // An amount of a currency turned into the base currency (`rate` units per base unit), and
    // back; none when the rate is not above 0.
    std::optional<QuoteDecimal> toBase(double rate) const;
    std::optional<QuoteDecimal> fromBase(double rate) const;

    auto operator<=>(const QuoteDecimal &other) const = default;

private:
    qint64 m_units = 0;
};

} // namespace mirvanto
