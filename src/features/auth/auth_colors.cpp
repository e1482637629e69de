/*
 * Opaque fixed colours for the auth screens; the card border alone depends on the theme.
 */
#include "features/auth/auth_colors.h"

namespace mirvanto::auth_colors {

QColor cardBorder(const TilloraTheme &theme)
{
    // A dark scheme may lack an outline variant, so its onBackground colour stands in.
    if (theme.isDark()) return theme.scheme.outlineVariant.value_or(theme.scheme.onBackground);
    return QColor::fromRgba(0xFFE1E6EF);
}

QColor stepLine(const TilloraTheme &)
{
    return QColor::fromRgba(0xFFCBD5E1);
}

QColor fieldError()
{
    return QColor::fromRgba(0xFFDC2626);
}

QColor flagFrame()
{
    return QColor::fromRgba(0xFFCBD5E1);
}

QColor codeBoxFill()
{
    return QColor::fromRgba(0xFFF1F5F9);
}

QColor codeBoxText()
{
    return QColor::fromRgba(0xFF475569);
}

} // namespace mirvanto::auth_colors
