#include "shared/ui/tillora_dashboard_accents.h"

#include "core/theme/theme_controller.h"

namespace mirvanto::dashboard_accents {

QColor primary()
{
    return ThemeController::palette().primary;
}

QColor secondary()
{
    return ThemeController::palette().secondary;
}

QColor success()
{
    return ThemeController::semantic().success;
}

QColor warning()
{
    return ThemeController::semantic().warning;
}

QColor danger()
{
    return ThemeController::semantic().danger;
}

QColor info()
{
    return ThemeController::semantic().info;
}

} // namespace mirvanto::dashboard_accents
