#pragma once

// The sales dashboard's own colour beside the theme's accents: the orange of the services line
// of the breakdown, the same in light and dark.

#include <QColor>

namespace mirvanto::sales_dashboard_palette {

inline QColor services()
{
    return QColor::fromRgba(0xFFF97316);
}

} // namespace mirvanto::sales_dashboard_palette
