#pragma once

// The customers' own colours, named once, each as light and dark show it: the tones of an
// invoice's status chip, the snack bar behind their messages, the notice of a customer that
// could not be read (light or dark with the theme), and the statement's close icon (a dark slate in
// light, a light one in dark, where the light theme's slate is lost on the dark surface).

#include "core/theme/theme_controller.h"

#include <QColor>

namespace mirvanto::customers_palette {

inline QColor unpaidTone()
{
    return QColor::fromRgba(0xFFC62828);
}
inline QColor paidTone()
{
    return QColor::fromRgba(0xFF388E3C);
}
inline QColor dueTone()
{
    return QColor::fromRgba(0xFFEF6C00);
}
inline QColor otherTone()
{
    return QColor::fromRgba(0xFF455A64);
}
inline QColor snackBar()
{
    return QColor::fromRgba(0xFF323232);
}
// A pale red panel with deep red text in light; in dark, a deep red panel with pale red text.
inline QColor unreadableFillIn(const TilloraTheme &theme)
{
    return QColor::fromRgba(theme.isDark() ? 0xFF450A0A : 0xFFFEE2E2);
}
inline QColor unreadableFill()
{
    return unreadableFillIn(ThemeController::theme());
}
inline QColor unreadableTextIn(const TilloraTheme &theme)
{
    return QColor::fromRgba(theme.isDark() ? 0xFFFCA5A5 : 0xFF991B1B);
}
inline QColor unreadableText()
{
    return unreadableTextIn(ThemeController::theme());
}
inline QColor closeIcon()
{
    return QColor::fromRgba(ThemeController::theme().isDark() ? 0xFFD0D5DD : 0xFF475467);
}

} // namespace mirvanto::customers_palette
