#pragma once

#include <QJsonValue>
#include <QString>
#include <QStringView>

#include <compare>
#include <optional>

namespace mirvanto {

// An invoice amount held exactly, in ten-thousandths of its currency unit, so that the list's
// sums and comparisons never drift. Amounts come from the server's decimal texts (read digit by
// digit) or JSON numbers (read through their shortest decimal form); only a conversion through an
// exchange rate rounds, half away from zero, to the fourth decimal.
class InvoiceAmount
{
public:
    static constexpr qint64 kScale = 10000;

    constexpr InvoiceAmount() = default;
    static constexpr InvoiceAmount fromUnits(qint64 units)
    {
        InvoiceAmount a;
        a.m_units = units;
        return a;
    }
    static InvoiceAmount fromDouble(double value);
    // A JSON number, or a text of a decimal number ("12.5", "-3", "1e3"); no value otherwise.
    // Commas are not removed: "1,234" is no number.
    static std::optional<InvoiceAmount> read(const QJsonValue &value);
    static std::optional<InvoiceAmount> parse(QStringView text);

    qint64 units() const { return m_units; }
    double toDouble() const { return double(m_units) / double(kScale); }
    // "1234.5" form: the shortest exact decimal text.
    QString toText() const;

    bool isZero() const { return m_units == 0; }
    bool isPositive() const { return m_units > 0; }
    bool isNegative() const { return m_units < 0; }
    // The amount divided by a rate above 0, rounded to the fourth decimal.
    InvoiceAmount dividedBy(double rate) const;

    InvoiceAmount operator+(InvoiceAmount o) const { return fromUnits(m_units + o.m_units); }
    InvoiceAmount operator-(InvoiceAmount o) const { return fromUnits(m_units - o.m_units); }
    InvoiceAmount &operator+=(InvoiceAmount o)
    {
        m_units += o.m_units;
        return *this;
    }
    auto operator<=>(const InvoiceAmount &) const = default;

private:
    qint64 m_units = 0;
};

} // namespace mirvanto
