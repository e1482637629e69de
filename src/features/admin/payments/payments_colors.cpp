/*
 * Looks colours up at the moment of the call: the form and dialog colours from the active theme,
 * unsignedAmount() as one fixed opaque blue-grey.
 */
#include "features/admin/payments/payments_colors.h"

#include "core/theme/theme_controller.h"

namespace mirvanto::payments_color {

QColor error()
{
    return ThemeController::theme().scheme.error;
}

QColor dialogText()
{
    return ThemeController::theme().textColor;
}

QColor dialogMuted()
{
    return ThemeController::theme().mutedColor;
}

QColor unsignedAmount()
{
    return QColor::fromRgba(0xFF607D8B);
}

} // namespace mirvanto::payments_color
