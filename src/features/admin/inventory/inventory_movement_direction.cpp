#include "features/admin/inventory/inventory_movement_direction.h"

#include <QHash>

namespace mirvanto {

MovementDirection movementDirection(const QString &movementType)
{
    static const QHash<QString, MovementDirection> directions{
        {QStringLiteral("PURCHASE_IN"), MovementDirection::In},
        {QStringLiteral("SALE_OUT"), MovementDirection::Out},
        // A sale return brings the goods back into the warehouse.
        {QStringLiteral("SALE_RETURN_IN"), MovementDirection::In},
        {QStringLiteral("TRANSFER_IN"), MovementDirection::In},
        {QStringLiteral("TRANSFER_OUT"), MovementDirection::Out},
        {QStringLiteral("ADJUSTMENT_IN"), MovementDirection::In},
        {QStringLiteral("ADJUSTMENT_OUT"), MovementDirection::Out},
        {QStringLiteral("CONSUMPTION_OUT"), MovementDirection::Out},
    };
    return directions.value(movementType.trimmed().toUpper(), MovementDirection::Neutral);
}

} // namespace mirvanto
