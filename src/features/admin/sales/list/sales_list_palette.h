#pragma once

// The sales list's own colours, the same in light and dark: the text and frame of a notice on
// the approval dialog, and the texts on its header's state colour.

#include <QColor>

namespace mirvanto::sales_list_palette {

inline QColor noticeText()
{
    return QColor::fromRgba(0xFFE65100);
}
inline QColor noticeBorder()
{
    return QColor::fromRgba(0xFFFFB74D);
}

inline QColor onHeader()
{
    return QColor(Qt::white);
}

} // namespace mirvanto::sales_list_palette
