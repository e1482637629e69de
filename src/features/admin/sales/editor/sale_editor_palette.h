#pragma once

// The sale editor's own colours, the same in light and dark: a line's discount and the note of
// a line that cannot be saved.

#include <QColor>

namespace mirvanto::sale_editor_palette {

inline QColor discount()
{
    return QColor::fromRgba(0xFFB45309);
}
inline QColor invalidLine()
{
    return QColor::fromRgba(0xFFD32F2F);
}

} // namespace mirvanto::sale_editor_palette
