#pragma once

// The picker's own colours, named once: the grey behind a product's picture on its preview card
// (a light grey in light; in dark a grey a step above the dark card, where the light one would
// leave its "No image" caption unreadable).

#include "core/theme/theme_controller.h"

#include <QColor>

namespace mirvanto::picker_palette {

inline QColor pictureFill()
{
    return QColor::fromRgba(ThemeController::theme().isDark() ? 0xFF2A3340 : 0xFFF3F3F3);
}

} // namespace mirvanto::picker_palette
