#pragma once

// The wallet's own colours, the same in light and dark: the gold chip drawn on the balance card
// (which stands on the brand gradient in every theme), and the blue-grey of a movement that is
// neither a receipt nor a payment.

#include <QColor>

namespace mirvanto::wallet_palette {

inline QColor chipGoldLight()
{
    return QColor::fromRgba(0xFFF6D365);
}
inline QColor chipGoldDeep()
{
    return QColor::fromRgba(0xFFD4A017);
}
inline QColor chipEdge()
{
    return QColor::fromRgba(0xFFB8860B);
}
inline QColor otherMovement()
{
    return QColor::fromRgba(0xFF607D8B);
}

} // namespace mirvanto::wallet_palette
