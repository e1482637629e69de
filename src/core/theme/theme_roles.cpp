/*
 * Resolves a role to a colour in one switch, which the named functions reach through the active
 * theme. Success, warning, danger and info come from the theme's semantic colours, caution and
 * neutral are the same in every theme, and the two error-panel roles depend on brightness alone.
 */
#include "core/theme/theme_roles.h"

#include "core/theme/theme_controller.h"

namespace mirvanto {

QColor roleColor(ThemeRole role, const TilloraTheme &theme)
{
    // Eye comfort counts as light here, so it gets the light variants of the error-panel colours.
    const bool dark = theme.isDark();
    switch (role) {
    case ThemeRole::success:
        return theme.semantic.success;
    case ThemeRole::warning:
        return theme.semantic.warning;
    case ThemeRole::danger:
        return theme.semantic.danger;
    case ThemeRole::info:
        return theme.semantic.info;
    case ThemeRole::caution:
        return QColor::fromRgba(0xFFD97706);
    case ThemeRole::neutral:
        return QColor::fromRgba(0xFF64748B);
    case ThemeRole::dangerText:
        return QColor::fromRgba(dark ? 0xFFFCA5A5 : 0xFFB91C1C);
    case ThemeRole::dangerBorder:
        return QColor::fromRgba(dark ? 0xFF7F1D1D : 0xFFFECACA);
    }
    // Reached only by a value outside the enumerators. Leaving out a default case lets compilers
    // warn when a new role is not handled.
    return theme.semantic.danger;
}

QColor roleColor(ThemeRole role)
{
    return roleColor(role, ThemeController::theme());
}

namespace theme_role {
QColor success()
{
    return roleColor(ThemeRole::success);
}
QColor warning()
{
    return roleColor(ThemeRole::warning);
}
QColor danger()
{
    return roleColor(ThemeRole::danger);
}
QColor info()
{
    return roleColor(ThemeRole::info);
}
QColor caution()
{
    return roleColor(ThemeRole::caution);
}
QColor neutral()
{
    return roleColor(ThemeRole::neutral);
}
QColor dangerText()
{
    return roleColor(ThemeRole::dangerText);
}
QColor dangerBorder()
{
    return roleColor(ThemeRole::dangerBorder);
}
} // namespace theme_role

} // namespace mirvanto
