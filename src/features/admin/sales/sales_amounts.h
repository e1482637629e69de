#pragma once

#include "core/money/decimal.h"

#include <QString>
#include <QStringView>

#include <optional>

namespace mirvanto::sales_amounts {

// Quotation and return figures keep four decimals: a line's quantity times its price, and an
// amount turned into or out of the base currency, are rounded half away from zero to the fourth.
inline constexpr int kFigureDecimals = 4;

// A typed amount or quantity: blanks and "," dropped; none for anything that is not a number.
inline std::optional<Decimal> typed(QStringView text)
{
    QString compact;
    compact.reserve(text.size());
    for (const QChar c : text) {
        if (!c.isSpace()) compact.append(c);
    }
    return Decimal::parse(compact, Decimal::Commas::Strip);
}

// `amount` of a currency priced at `rate` units per base unit, in the base currency; none when
// the rate is not above 0.
inline std::optional<Decimal> toBase(Decimal amount, Decimal rate)
{
    if (!rate.isPositive()) return std::nullopt;
    return Decimal::convert(amount, rate, Decimal::RateDirection::Divide).rounded(kFigureDecimals);
}

// `amount` of the base currency in a currency priced at `rate` units per base unit; none when the
// rate is not above 0.
inline std::optional<Decimal> fromBase(Decimal amount, Decimal rate)
{
    if (!rate.isPositive()) return std::nullopt;
    return Decimal::convert(amount, rate, Decimal::RateDirection::Multiply)
        .rounded(kFigureDecimals);
}

// A quantity times a price, rounded to the figures' four decimals.
inline Decimal times(Decimal quantity, Decimal price)
{
    return (quantity * price).rounded(kFigureDecimals);
}

} // namespace mirvanto::sales_amounts
