#pragma once

#include <QString>

namespace mirvanto {

// Which way a stock move takes the quantity of its warehouse.
enum class MovementDirection { In, Out, Neutral };

// The direction of a ledger move type ("PURCHASE_IN", "SALE_RETURN_IN", ...), compared trimmed
// and upper-cased; a type this client does not know is Neutral.
MovementDirection movementDirection(const QString &movementType);

} // namespace mirvanto
