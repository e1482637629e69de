#pragma once

// The notifications' own colours, the same in light and dark: the red of the bell's unread
// badge (its count in white), the teal of the inbox's inventory tab, and the accent of a
// notification by its category (accounting, cash sessions, inventory, receivables, security) or,
// for the others, by its priority (critical, warning).

#include <QColor>

namespace mirvanto::notifications_palette {

inline QColor badge()
{
    return QColor::fromRgba(0xFFF44336);
}
inline QColor inventoryTab()
{
    return QColor::fromRgba(0xFF0F766E);
}

inline QColor accountingAccent()
{
    return QColor::fromRgba(0xFF4F46E5);
}
inline QColor cashSessionAccent()
{
    return QColor::fromRgba(0xFF0F766E);
}
inline QColor inventoryAccent()
{
    return QColor::fromRgba(0xFF15803D);
}
inline QColor receivableAccent()
{
    return QColor::fromRgba(0xFF2563EB);
}
inline QColor securityAccent()
{
    return QColor::fromRgba(0xFF7C3AED);
}
inline QColor criticalAccent()
{
    return QColor::fromRgba(0xFFD32F2F);
}
inline QColor warningAccent()
{
    return QColor::fromRgba(0xFFFF8F00);
}

} // namespace mirvanto::notifications_palette
