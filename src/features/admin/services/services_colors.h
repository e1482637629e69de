#pragma once

// The services screens' own colours, the same in light and dark: each reads on either theme's
// card. The state colours (done, pending, failed, info) are the theme's roles
// (core/theme/theme_roles.h).

#include <QColor>

namespace mirvanto::services_colors {

// A form's error message: its text, frame and wash.
inline QColor errorText()
{
    return QColor::fromRgba(0xFFC62828);
}
inline QColor errorBorder()
{
    return QColor::fromRgba(0xFFE57373);
}
inline QColor errorFill()
{
    return QColor(244, 67, 54, 15);
}
// A failed load's message on its red-washed panel.
inline QColor loadErrorText()
{
    return QColor::fromRgba(0xFF991B1B);
}
// "Business could not be resolved".
inline QColor businessMissing()
{
    return QColor::fromRgba(0xFFE65100);
}

} // namespace mirvanto::services_colors
