/*
 * Turns an ordinary push button into a list row by clearing its dialog button roles and giving it
 * a style sheet built from the active theme.
 */
#include "shared/ui/tillora_list_row_button.h"

#include "core/theme/app_theme.h"
#include "core/theme/theme_controller.h"
#include "shared/ui/tillora_module_kit.h"

#include <QPushButton>

namespace mirvanto {

void styleTilloraListRow(QPushButton *row)
{
    if (!row) return;
    // Inside a dialog an auto-default button becomes the default one on focus, so both flags are
    // cleared.
    row->setAutoDefault(false);
    row->setDefault(false);
    row->setFlat(true);
    // The colours are the theme's now, and again after a switch.
    module_kit::themedSheet(row, [] {
        const TilloraTheme &theme = ThemeController::theme();
        const QColor surface = theme.scheme.surface;
        const QColor hover = compositeOver(theme.palette.primary, 0.08, surface);
        const QColor pressed = compositeOver(theme.palette.primary, 0.14, surface);
        // The colours are written as #RRGGBB, which carries no alpha, so the tints are blended
        // with the surface beforehand. The pressed rule stands last because a pressed button is
        // usually hovered too, and the later of two equal rules wins.
        return QStringLiteral(
                   "QPushButton { background-color: transparent; color: %1; border: none;"
                   " border-radius: 10px; text-align: left; padding: 6px 8px; }"
                   " QPushButton:hover, QPushButton:focus { background-color: %2; }"
                   " QPushButton:pressed { background-color: %3; }")
            .arg(theme.scheme.onSurface.name(QColor::HexRgb), hover.name(QColor::HexRgb),
                 pressed.name(QColor::HexRgb));
    });
}

} // namespace mirvanto
