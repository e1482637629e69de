#pragma once

#include <QColor>
#include <QString>

namespace mirvanto {

// Which way a stock move takes goods: into the warehouse, out of it, or neither said by its
// type (a count, or an adjustment without a side).
enum class MovementDirection { In, Out, Neutral };

// The direction of a move type, compared trimmed and upper-cased. A type that ends in "_IN" (or
// is "IN") comes in and one that ends in "_OUT" (or is "OUT") goes out, whatever else it says:
// a sale return (SALE_RETURN_IN) comes back in, a purchase return (PURCHASE_RETURN_OUT) goes
// out. Without a side, a type that contains "OUT" goes out; the bare "PURCHASE" comes in and
// the bare "SALE" and "CONSUMPTION" go out; every other type is neutral.
MovementDirection movementDirection(const QString &movementType);

// Green for in, red for out, slate grey for neutral.
QColor movementDirectionColor(MovementDirection direction);
// "IN", "OUT" or "MOVE".
QString movementDirectionTag(MovementDirection direction);
// "+" for in, "-" for out, nothing for neutral (the quantity keeps its own sign).
QString movementDirectionSign(MovementDirection direction);

} // namespace mirvanto
