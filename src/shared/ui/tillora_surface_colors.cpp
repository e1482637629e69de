/*
 * Supplies default surface colours as functions that ask the theme controller on each call, so a
 * widget can keep its copy across a theme change.
 */
#include "shared/ui/tillora_surface_colors.h"

#include "core/theme/theme_controller.h"

namespace mirvanto {

TilloraSurfaceColors TilloraSurfaceColors::neutral()
{
    TilloraSurfaceColors colors;
    colors.text = [] { return ThemeController::theme().scheme.onSurface; };
    colors.surface = [] { return ThemeController::theme().scheme.surface; };
    // Fixed dark and light values, not colours of the scheme.
    colors.border = [] {
        return ThemeController::theme().isDark() ? QColor(0xFF303B49) : QColor(0xFFE2E8F0);
    };
    colors.mutedFill = [] {
        return ThemeController::theme().isDark() ? QColor(0xFF242E3A) : QColor(0xFFF8FAFC);
    };
    return colors;
}

} // namespace mirvanto
