/*
 * Gives the inventory module its colours and applies them to widgets. Each colour is worked out
 * from a given theme, and the overload without one passes the active theme, so the choice between
 * light and dark is made in one place. inventoryModuleTheme() puts these colours into a copy of a
 * theme, and inventoryThemedRoute() writes that copy into a widget's palette, now and after each
 * theme change.
 */
#include "features/admin/inventory/inventory_module_theme.h"

#include "core/theme/operations_theme_colors.h"
#include "core/theme/theme_controller.h"

#include <QWidget>

namespace mirvanto {

// The surface and the texts are the operations modules' own; the border, the header and the
// stripes are the inventory's.
QColor inventorySurface(const TilloraTheme &theme)
{
    return OperationsThemeColors::operationsSurface(theme);
}

QColor inventoryText(const TilloraTheme &theme)
{
    return OperationsThemeColors::operationsText(theme);
}

QColor inventoryMutedText(const TilloraTheme &theme)
{
    return OperationsThemeColors::operationsMuted(theme);
}

QColor inventoryBorder(const TilloraTheme &theme)
{
    return theme.isDark() ? QColor(0x30, 0x3B, 0x49) : QColor(0xED, 0xF1, 0xF5);
}

QColor inventoryTableHeader(const TilloraTheme &theme)
{
    return theme.isDark() ? QColor(0x24, 0x2E, 0x3A) : QColor(0xF8, 0xFA, 0xFC);
}

QColor inventoryTableStripe(const TilloraTheme &theme, int rowIndex)
{
    // Comparing with 0 rather than 1 also makes negative odd numbers odd, as -1 % 2 is -1 in C++.
    // Rows counted from 0 start on the even colour.
    const bool odd = rowIndex % 2 != 0;
    if (theme.isDark()) return odd ? QColor(0x21, 0x2A, 0x35) : QColor(0x1D, 0x25, 0x30);
    return odd ? QColor(0xFB, 0xFC, 0xFE) : inventorySurface(theme);
}

QColor inventorySurface()
{
    return inventorySurface(ThemeController::theme());
}

QColor inventoryText()
{
    return inventoryText(ThemeController::theme());
}

QColor inventoryMutedText()
{
    return inventoryMutedText(ThemeController::theme());
}

QColor inventoryQuietGrey(const TilloraTheme &)
{
    return QColor(0x98, 0xA2, 0xB3);
}

QColor inventoryPillInk(const TilloraTheme &theme)
{
    return theme.isDark() ? theme.textColor : QColor(0x1F, 0x29, 0x37);
}

QColor inventoryQuietGrey()
{
    return inventoryQuietGrey(ThemeController::theme());
}

QColor inventoryPillInk()
{
    return inventoryPillInk(ThemeController::theme());
}

QColor inventoryBorder()
{
    return inventoryBorder(ThemeController::theme());
}

QColor inventoryTableHeader()
{
    return inventoryTableHeader(ThemeController::theme());
}

QColor inventoryTableStripe(int rowIndex)
{
    return inventoryTableStripe(ThemeController::theme(), rowIndex);
}

TilloraSurfaceColors inventorySurfaceColors()
{
    TilloraSurfaceColors colors = TilloraSurfaceColors::neutral();
    // The colours are set as functions, not values, so each call reads the theme active at that
    // moment. Fields not set here keep what neutral() gave them.
    colors.text = [] { return inventoryText(); };
    colors.surface = [] { return inventorySurface(); };
    colors.border = [] { return inventoryBorder(); };
    return colors;
}

TilloraTheme inventoryModuleTheme(const TilloraTheme &theme)
{
    TilloraTheme t = theme;
    // The derived colours are computed from the untouched `theme`, not from `t`, so the order of
    // these assignments does not affect them.
    t.scaffoldBackground = OperationsThemeColors::operationsBackground(theme);
    t.compactDensity = true;
    t.appBarBackground = inventorySurface(theme);
    t.appBarForeground = inventoryText(theme);
    t.cardColor = inventorySurface(theme);
    t.cardElevation = 0;
    t.cardMargin = 0;
    t.cardRadius = 8;
    t.dialogBackground = inventorySurface(theme);
    t.dividerColor = inventoryBorder(theme);
    t.iconColor = theme.palette.icon;
    t.primaryIconColor = theme.palette.icon;
    t.textColor = inventoryText(theme);
    t.mutedColor = inventoryMutedText(theme);
    return t;
}

QWidget *inventoryThemedRoute(QWidget *content)
{
    // A null widget is handed straight back, before anything is painted or connected.
    if (!content) return content;
    auto apply = [content] {
        const TilloraTheme t = inventoryModuleTheme(ThemeController::theme());
        // Starting from the widget's own palette keeps the roles that are not set below.
        QPalette pal = content->palette();
        pal.setColor(QPalette::Window, t.scaffoldBackground);
        pal.setColor(QPalette::WindowText, inventoryText(t));
        pal.setColor(QPalette::Text, inventoryText(t));
        pal.setColor(QPalette::Base, inventorySurface(t));
        pal.setColor(QPalette::Mid, t.dividerColor);
        // Row 1 stands for any odd row, as AlternateBase is the role Qt's item views use for every
        // second row.
        pal.setColor(QPalette::AlternateBase, inventoryTableStripe(t, 1));
        content->setPalette(pal);
        content->setAutoFillBackground(true);
    };
    // The signal reports later changes only, so the current theme has to be applied here.
    apply();
    // With `content` as the context object the connection ends when the widget is destroyed, so
    // the captured pointer is not used after that.
    QObject::connect(ThemeController::instance(), &ThemeController::changed, content,
                     [apply](const TilloraThemeState &) { apply(); });
    return content;
}

} // namespace mirvanto
