#pragma once

// The sale editor's own colours, the same in light and dark: a line's discount and the note of
// a line that cannot be saved; on the approval's summary, a discount, what is still owed (or a
// payment that cannot be converted) and what is paid.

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

inline QColor summaryDiscount()
{
    return QColor::fromRgba(0xFFF59E0B);
}
inline QColor summaryOwed()
{
    return QColor::fromRgba(0xFFDC2626);
}
inline QColor summaryPaid()
{
    return QColor::fromRgba(0xFF16A34A);
}

} // namespace mirvanto::sale_editor_palette
