/*
 * Supplies fixed text colours: one grey for both themes and a notes grey chosen by isDark().
 */
#include "features/app_update/update_colors.h"

namespace mirvanto::update_colors {

QColor currentVersion(const TilloraTheme &)
{
    return QColor::fromRgba(0xFF6B7280);
}

QColor notes(const TilloraTheme &theme)
{
    return QColor::fromRgba(theme.isDark() ? 0xFFD1D5DB : 0xFF374151);
}

} // namespace mirvanto::update_colors
