#pragma once

#include "core/theme/app_theme.h"
#include "shared/ui/tillora_surface_colors.h"

#include <QColor>

namespace mirvanto {

// The neutral colours of the products screens, worked out from a theme (by default the active
// one) every time they are read, so a change of theme or appearance shows on the next repaint.
class ProductsThemeColors
{
public:
    ProductsThemeColors() = delete;

    static QColor text(const TilloraTheme &theme);
    // The scheme's variant text colour, or the text colour when it has none.
    static QColor mutedText(const TilloraTheme &theme);
    static QColor surface(const TilloraTheme &theme);
    static QColor border(const TilloraTheme &theme);
    // The thin lines between table rows.
    static QColor softBorder(const TilloraTheme &theme);
    static QColor tableHeader(const TilloraTheme &theme);
    // Row backgrounds by the row's index from 0: even rows first.
    static QColor tableStripe(const TilloraTheme &theme, int rowIndex);

    // What the kit widgets of the products screens paint with.
    static TilloraSurfaceColors surfaceColors();
    // The word "Active" on an active product's green pill.
    static QColor activeText(const TilloraTheme &theme);
    static QColor activeText();
    // The barcode stamp: dark bars and digits on white paper in either theme, as printed.
    static QColor barcodePaper();
    static QColor barcodeInk();
    // "No barcode" on the empty stamp.
    static QColor barcodeMissing();

    static QColor text();
    static QColor mutedText();
    static QColor surface();
    static QColor border();
    static QColor softBorder();
    static QColor tableHeader();
    static QColor tableStripe(int rowIndex);
};

} // namespace mirvanto
