#pragma once

// The expenses' own colours, the same in light and dark: the accent of an expense's category in
// the list (meals, transport, office supplies, equipment, and every other category).

#include <QColor>

namespace mirvanto::expenses_palette {

inline QColor mealsAccent()
{
    return QColor::fromRgba(0xFFB7791F);
}
inline QColor transportAccent()
{
    return QColor::fromRgba(0xFF6D4AFF);
}
inline QColor officeAccent()
{
    return QColor::fromRgba(0xFF2B6CB0);
}
inline QColor equipmentAccent()
{
    return QColor::fromRgba(0xFFC05621);
}
inline QColor otherCategoryAccent()
{
    return QColor::fromRgba(0xFF087F5B);
}

} // namespace mirvanto::expenses_palette
