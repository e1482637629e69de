#pragma once

// The customers' own colours, named once, each as light and dark show it: the tones of an
// invoice's status chip, the snack bar behind their messages, the notice of a customer that
// could not be read, and the statement's close icon (a dark slate in light, a light one in dark,
// where the light theme's slate is lost on the dark surface).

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
inline QColor unreadableFill()
{
    return QColor::fromRgba(0xFFFEE2E2);
}
inline QColor unreadableText()
{
    return QColor::fromRgba(0xFF991B1B);
}
inline QColor closeIcon()
{
    return QColor::fromRgba(ThemeController::theme().isDark() ? 0xFFD0D5DD : 0xFF475467);
}

} // namespace mirvanto::customers_palette
