#pragma once

#include "core/theme/app_theme.h"

#include <QColor>

class QPainter;
class QRectF;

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

// Fills a thin line of the lines' grid (a column line, a border) with antialiasing. A tall line is
// filled in pieces of at most 24 pixel rows cut at whole rows, which cover the same pixels: the
// raster engine hands a fill of more than about a hundred spans to its thread pool, and for a
// line one or two pixels wide the hand-offs cost many times the drawing (a few milliseconds a
// frame on a busy machine).
void fillDocumentLine(QPainter &p, const QRectF &line, const QColor &color);

} // namespace mirvanto
