#include "features/auth/auth_colors.h"

namespace mirvanto::auth_colors {

QColor cardBorder(const TilloraTheme &theme)
{
    if (theme.isDark()) return theme.scheme.outlineVariant.value_or(theme.scheme.onBackground);
    return QColor::fromRgba(0xFFE1E6EF);
}

QColor stepLine(const TilloraTheme &)
{
    return QColor::fromRgba(0xFFCBD5E1);
}

} // namespace mirvanto::auth_colors
