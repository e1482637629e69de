#pragma once

// The sign-in, sign-up and recovery screens' own colours, for light and dark.

#include "core/theme/app_theme.h"

#include <QColor>

namespace mirvanto::auth_colors {

// The login card's frame: a pale blue-grey in light, the theme's faint line in dark.
QColor cardBorder(const TilloraTheme &theme);
// The sign-up guide's line between its steps and the frame of a step not reached: a light slate
// in either theme.
QColor stepLine(const TilloraTheme &theme);
// The sign-up form's message under a field it refused: a deep red in either theme.
QColor fieldError();
// The country picker's flags, the same in either theme: the thin frame around a drawn flag, and
// the small box that stands for a code without a flag (its fill, frame and letters).
QColor flagFrame();
QColor codeBoxFill();
QColor codeBoxText();

} // namespace mirvanto::auth_colors
