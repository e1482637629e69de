/*
 * Sorts stock move types into in, out or neutral by the shape of their names, then gives each
 * direction its colour, tag and sign. The last three depend on the direction alone, so a new type
 * needs a change only in movementDirection().
 */
#include "features/admin/inventory/inventory_movement_direction.h"
#include "core/theme/theme_roles.h"

namespace mirvanto {

MovementDirection movementDirection(const QString &movementType)
{
    const QString type = movementType.trimmed().toUpper();
    // The underscore matters: "TRANSFER_IN" is In, but "MARGIN" is not.
    if (type == QStringLiteral("IN") || type.endsWith(QStringLiteral("_IN")))
        return MovementDirection::In;
    if (type == QStringLiteral("OUT") || type.endsWith(QStringLiteral("_OUT")))
        return MovementDirection::Out;
    // This loose match must come after the "_IN" test: "OUT_RETURN_IN" is already In by then,
    // while "OUT_TRANSFER" is caught here.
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
        return theme_role::success();
    case MovementDirection::Out:
        return theme_role::danger();
    case MovementDirection::Neutral:
        break;
    }
    return theme_role::neutral();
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
    // A neutral move has no sign, so callers get an empty string.
    return {};
}

} // namespace mirvanto
