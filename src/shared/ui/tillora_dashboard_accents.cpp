/*
 * Brand accents come from the theme's palette and status colours from its semantic set, both
 * through ThemeController with nothing cached here.
 */
#include "shared/ui/tillora_dashboard_accents.h"

#include "core/theme/operations_theme_colors.h"
#include "core/theme/theme_controller.h"

#include <QLabel>
#include <QPalette>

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

void setTextColor(QLabel *label, const QColor &color)
{
    // Works on a copy of the label's palette so that its other roles keep their colours. The label
    // must not be null.
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText,
                     color.isValid() ? color : OperationsThemeColors::operationsText());
    label->setPalette(palette);
}

} // namespace mirvanto::dashboard_accents
