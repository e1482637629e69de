#pragma once

// The sales returns' own colours, the same in light and dark: the approval header of an approved
// or a pending return and the text on it, the title's two ends, a line left out of the return, and
// an error's text, fill and frame; a line's refusal, a light red in dark, where the deep red of
// light does not read on the dark dialog.

#include "core/theme/theme_controller.h"

#include <QColor>

namespace mirvanto::sales_returns_palette {

inline QColor approvedHeader()
{
    return QColor::fromRgba(0xFF388E3C);
}
inline QColor pendingHeader()
{
    return QColor::fromRgba(0xFFEF6C00);
}
inline QColor onHeader()
{
    return QColor::fromRgba(0xFFFFFFFF);
}
inline QColor titleStart()
{
    return QColor::fromRgba(0xFF3B73D5);
}
inline QColor titleEnd()
{
    return QColor::fromRgba(0xFF9A57D3);
}
inline QColor leftOut()
{
    return QColor::fromRgba(0xFF9E9E9E);
}
inline QColor errorText()
{
    return QColor::fromRgba(0xFFB71C1C);
}
inline QColor errorFill()
{
    return QColor::fromRgba(0xFFFFEBEE);
}
inline QColor errorBorder()
{
    return QColor::fromRgba(0xFFEF9A9A);
}
inline QColor lineError()
{
    return QColor::fromRgba(ThemeController::theme().isDark() ? 0xFFEF9A9A : 0xFFC62828);
}

} // namespace mirvanto::sales_returns_palette
