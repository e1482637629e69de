/*
 * Picks the colours of the products screens from a theme passed in, or from the active theme when
 * none is given. Overloads without a theme fetch ThemeController::theme() and hand it to the
 * overload that does the choosing, so the choice is written down once. Some colours come from the
 * theme's scheme, others are fixed pairs chosen by isDark(), and the barcode ones ignore the
 * theme. Nothing is cached here.
 */
#include "features/admin/products/products_theme_colors.h"

#include "core/theme/theme_controller.h"

namespace mirvanto {

QColor ProductsThemeColors::text(const TilloraTheme &theme)
{
    return theme.scheme.onSurface;
}

QColor ProductsThemeColors::mutedText(const TilloraTheme &theme)
{
    return theme.scheme.onSurfaceVariant.value_or(theme.scheme.onSurface);
}

QColor ProductsThemeColors::surface(const TilloraTheme &theme)
{
    return theme.scheme.surface;
}

QColor ProductsThemeColors::border(const TilloraTheme &theme)
{
    // The QColor constructor for a QRgb value ignores the top byte, so the colour is opaque
    // whatever that byte holds.
    return theme.isDark() ? QColor(0xFF303B49) : QColor(0xFFE2E8F0);
}

QColor ProductsThemeColors::softBorder(const TilloraTheme &theme)
{
    return theme.isDark() ? QColor(0xFF2A3440) : QColor(0xFFE8ECF2);
}

QColor ProductsThemeColors::tableHeader(const TilloraTheme &theme)
{
    return theme.isDark() ? QColor(0xFF242E3A) : QColor(0xFFF8FAFC);
}

QColor ProductsThemeColors::tableStripe(const TilloraTheme &theme, int rowIndex)
{
    // Comparing with 0 rather than 1 also counts a negative odd index as odd, since -1 % 2 is -1
    // in C++.
    const bool odd = rowIndex % 2 != 0;
    if (theme.isDark()) return odd ? QColor(0xFF212A35) : QColor(0xFF1D2530);
    return odd ? QColor(0xFFFBFCFE) : surface(theme);
}

TilloraSurfaceColors ProductsThemeColors::surfaceColors()
{
    TilloraSurfaceColors colors;
    // Functions are stored, not colours, so a widget that calls them again after a theme change
    // gets the new values.
    colors.text = [] { return text(); };
    colors.surface = [] { return surface(); };
    colors.border = [] { return border(); };
    colors.mutedFill = [] { return tableHeader(); };
    return colors;
}

QColor ProductsThemeColors::text()
{
    return text(ThemeController::theme());
}
QColor ProductsThemeColors::mutedText()
{
    return mutedText(ThemeController::theme());
}
QColor ProductsThemeColors::surface()
{
    return surface(ThemeController::theme());
}
QColor ProductsThemeColors::border()
{
    return border(ThemeController::theme());
}
QColor ProductsThemeColors::softBorder()
{
    return softBorder(ThemeController::theme());
}
QColor ProductsThemeColors::activeText(const TilloraTheme &theme)
{
    return theme.isDark() ? QColor(0xFF4ADE80) : QColor(0xFF15803D);
}
QColor ProductsThemeColors::activeText()
{
    return activeText(ThemeController::theme());
}
QColor ProductsThemeColors::barcodePaper()
{
    return QColor(0xFFFFFFFF);
}
QColor ProductsThemeColors::barcodeInk()
{
    return QColor(0xFF111827);
}
QColor ProductsThemeColors::barcodeMissing()
{
    return QColor(0xFF6B7280);
}
QColor ProductsThemeColors::tableHeader()
{
    return tableHeader(ThemeController::theme());
}
QColor ProductsThemeColors::tableStripe(int rowIndex)
{
    return tableStripe(ThemeController::theme(), rowIndex);
}

} // namespace mirvanto
