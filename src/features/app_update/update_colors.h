#pragma once

// The update offer's own text colours, for light and dark.

#include "core/theme/app_theme.h"

#include <QColor>

namespace mirvanto::update_colors {

// "Hadda: ..." under the version: a grey that reads on either card.
QColor currentVersion(const TilloraTheme &theme);
// The release notes: a dark grey in light, a light grey in dark.
QColor notes(const TilloraTheme &theme);

} // namespace mirvanto::update_colors
