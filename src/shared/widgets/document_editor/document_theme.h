#pragma once

#include "core/theme/app_theme.h"

#include <QColor>

namespace mirvanto {

// The colours every piece of the document editor reads, so that all of them agree: derived from
// a theme (by default the active one), never composited over anything (alpha replaces the
// colour's opacity).
struct DocumentTheme
{
    QColor background; // the theme's scaffold background
    QColor surface;    // the scheme's surface
    QColor text;       // on-surface
    QColor muted;      // on-surface-variant (on-surface when the scheme has none)
    QColor border;     // outline-variant (on-background without one) at 0.68 light / 0.55 dark
    QColor header;     // the highest surface container (surface without one) at 0.30 / 0.34
    bool dark = false;

    // Roles of the palette and scheme that the footer and the lines paint with.
    QColor primary;
    TilloraGradient brandGradient;
    QColor onSurface;
    QColor onSurfaceVariant;
    QColor outlineVariant;
    QColor containerHighest;

    static DocumentTheme fromTheme(const TilloraTheme &theme);
    // The active theme's colours.
    static DocumentTheme current();

    // The fill of row `index` of a striped table: `header` at 0.38 (dark) / 0.30 for odd rows,
    // `surface` for even ones.
    QColor stripe(int index) const;
};

} // namespace mirvanto
