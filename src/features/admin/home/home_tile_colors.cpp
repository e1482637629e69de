/*
 * Picks the logout badge colour: a fixed one in dark, onSurface otherwise.
 */
#include "features/admin/home/home_tile_colors.h"

namespace mirvanto::home_tile {

QColor logout(const TilloraTheme &theme)
{
    return theme.isDark() ? QColor::fromRgba(logoutDark) : theme.scheme.onSurface;
}

} // namespace mirvanto::home_tile
