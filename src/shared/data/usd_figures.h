#pragma once

// The server's "_usd" figures ("unit_cost_usd", "revenue_usd", "expenses_usd", ...) are amounts in
// US dollars, whatever the business's base currency. `UsdFigures` turns them into the base and
// back with the rate the server gives for one unit of the base in dollars (asked as
// "fxrates/latest/?base=<base>&quote=USD"), so every screen that shows them agrees.

#include "core/money/decimal.h"

#include <QJsonValue>
#include <QString>

#include <optional>

namespace mirvanto {

struct UsdFigures
{
    // The currency of the "_usd" figures.
    static QString currency();

    // The business's base currency (trimmed and upper-cased by the reader).
    QString baseCurrency;
    // US dollars for one unit of the base; unused when the base is the dollar.
    std::optional<Decimal> usdPerBase;
    // The other way's rate (units of the base for one dollar), used when the server gave only
    // that one; usdPerBase wins when both are known.
    std::optional<Decimal> basePerUsd = std::nullopt;

    // Whether dollar figures can be turned into the base (the base is the dollar, or the rate is
    // known and above 0).
    bool canConvert() const;
    // A dollar amount in the base: divided by usdPerBase, or multiplied by basePerUsd, as the
    // server gave them; none without a rate.
    std::optional<Decimal> toBase(Decimal usd) const;
    // A base amount in dollars, the other way round; none without a rate.
    std::optional<Decimal> toUsd(Decimal base) const;
    // A record's "_usd" value (a number, or a text with "," separators) in the base; none when
    // it is missing, null, unreadable or cannot be converted.
    std::optional<Decimal> baseOf(const QJsonValue &usdFigure) const;
};

} // namespace mirvanto
