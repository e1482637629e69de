#pragma once

// The notifications' own colours, the same in light and dark: the red of the bell's unread
// badge (its count in white) and the teal of the inbox's inventory tab.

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

} // namespace mirvanto::notifications_palette
