#pragma once

// The access gate's own colours, the same in light and dark: the signed-in dot and the tint of
// the countdown's boxes read on either theme's panel.

#include <QColor>

namespace mirvanto::employee_colors {

inline QColor signedInDot()
{
    return QColor::fromRgba(0xFF22C55E);
}
// The countdown boxes' indigo, drawn at 10 %.
inline QColor countdownTint()
{
    return QColor(99, 102, 241);
}

} // namespace mirvanto::employee_colors
