#include "features/admin/inventory/inventory_movement_direction.h"

namespace mirvanto {

MovementDirection movementDirection(const QString &movementType)
{
    const QString type = movementType.trimmed().toUpper();
    if (type == QStringLiteral("IN") || type.endsWith(QStringLiteral("_IN")))
        return MovementDirection::In;
    if (type == QStringLiteral("OUT") || type.endsWith(QStringLiteral("_OUT")))
        return MovementDirection::Out;
    if (type.contains(QStringLiteral("OUT"))) return MovementDirection::Out;
    if (type == QStringLiteral("PURCHASE")) return MovementDirection::In;
    if (type == QStringLiteral("SALE") || type == QStringLiteral("CONSUMPTION"))
        return MovementDirection::Out;
    return MovementDirection::Neutral;
}

QColor movementDirectionColor(MovementDirection direction)
{
    switch (direction) {
    case MovementDirection::In:
        return QColor(0xFF16A34A);
    case MovementDirection::Out:
        return QColor(0xFFDC2626);
    case MovementDirection::Neutral:
        break;
    }
    return QColor(0xFF64748B);
}

QString movementDirectionTag(MovementDirection direction)
{
    switch (direction) {
    case MovementDirection::In:
        return QStringLiteral("IN");
    case MovementDirection::Out:
        return QStringLiteral("OUT");
    case MovementDirection::Neutral:
        break;
    }
    return QStringLiteral("MOVE");
}

QString movementDirectionSign(MovementDirection direction)
{
    switch (direction) {
    case MovementDirection::In:
        return QStringLiteral("+");
    case MovementDirection::Out:
        return QStringLiteral("-");
    case MovementDirection::Neutral:
        break;
    }
    return {};
}

} // namespace mirvanto
