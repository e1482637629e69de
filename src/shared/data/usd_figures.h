#pragma once

// The server's "_usd" figures ("unit_cost_usd", "revenue_usd", "expenses_usd", "amount_usd", ...)
// are amounts in the business's base currency, in every module, whatever the key's name says.
// They are read as they stand and shown in the base (or converted from the base to the display
// currency like any base amount); nothing converts them with the US dollar's rate.

#include "core/money/decimal.h"

#include <QJsonValue>
#include <QString>

#include <optional>

namespace mirvanto {

namespace usd_figures {

// A record's "_usd" value (a number, or a text with "," separators) as an amount in the base;
// none when it is missing, null, blank or unreadable.
std::optional<Decimal> read(const QJsonValue &figure);
// The same, 0 when it is none.
Decimal readOr0(const QJsonValue &figure);

} // namespace usd_figures

} // namespace mirvanto
