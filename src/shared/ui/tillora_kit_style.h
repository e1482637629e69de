#pragma once

// What the control kit paints with: the colours of the active theme resolved into the roles the
// kit uses (`TilloraKitColors`), the contrast rule of the buttons, soft box shadows, the kit's
// fonts and icons, and a small hook that keeps a widget repainted when the theme changes.

#include "core/theme/app_text_styles.h"
#include "core/theme/app_theme.h"
#include "core/theme/tillora_theme_palette.h"

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QPixmap>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <functional>
#include <initializer_list>

class QPainter;
class QWidget;

namespace mirvanto {

// The kit's danger red, the same in every theme.
inline const QColor kTilloraDanger{0xFFDC2626};
inline const QColor kTilloraNearBlack{0xFF111827};

// The colour roles of the active theme as the kit reads them; optional scheme roles are
// resolved with their documented fallbacks.
struct TilloraKitColors
{
    bool dark = false;
    QColor surface;
    QColor onSurface;
    QColor onSurfaceVariant; // on-surface when the scheme has none
    QColor outlineVariant;   // on-background when the scheme has none
    QColor divider;
    QColor shadow{Qt::black};
    QColor background; // the page (scaffold) background
    QColor error;
    TilloraThemePalette palette;

    // The colours of the active theme (ThemeController).
    static TilloraKitColors current();
    static TilloraKitColors fromTheme(const TilloraTheme &theme);
};

// WCAG 2 relative luminance of an opaque colour.
double relativeLuminance(const QColor &color);
// WCAG 2 contrast ratio of two colours (1..21).
double contrastRatio(const QColor &a, const QColor &b);
// The smallest contrast of `foreground` against each background; infinity for none.
double minimumContrast(const QColor &foreground, std::initializer_list<QColor> backgrounds);
// `preferred` when it reaches 4.5 against `background`; otherwise near-black 0xFF111827 or white,
// whichever contrasts more (near-black on a tie).
QColor readableForeground(const QColor &background, const QColor &preferred);
// The palette's primary made readable on the scheme's surface: the caption of outline and ghost
// buttons.
QColor accentOnSurface(const TilloraKitColors &colors);

// A blurred shadow under a rounded box (box-shadow semantics: offset, blur radius, spread).
void paintBoxShadow(QPainter &painter, const QRectF &box, qreal radius, const QColor &color,
                    QPointF offset, qreal blur, qreal spread = 0);

// The kit's font: Inter (or its fallback) at a pixel size and CSS weight (100-900).
QFont tilloraFont(double pixelSize, int weight = 400);
// An Inter text style of a size and weight.
TilloraTextStyle tilloraTextStyle(double pixelSize, int weight, double lineHeight = 1.35);
// A text style's font.
inline QFont tilloraFont(const TilloraTextStyle &style)
{
    return style.font();
}

// A glyph of the icon font by its Material name ("close", "check_circle_outline", ...), drawn
// at `size` logical pixels in `color`, for the device pixel ratio of `context` (or the
// application's when none).
QPixmap tilloraGlyph(const QString &name, const QColor &color, int size,
                     const QWidget *context = nullptr);
// Paints a glyph centred in `rect`.
void paintGlyph(QPainter &painter, const QRectF &rect, const QString &name, const QColor &color,
                int size);

// One frame of the kit's circular spinner (an arc turning with `phase` in 0..1) in `rect`.
void paintSpinner(QPainter &painter, const QRectF &rect, const QColor &color, qreal strokeWidth,
                  qreal phase);

// Text cut to at most `maxLines` lines of `width`, the last ending in an ellipsis when cut.
QStringList elidedLines(const QString &text, const QFont &font, qreal width, int maxLines);

// Calls `apply` (and repaints `widget`) whenever the active theme changes, for as long as
// `widget` lives. Kit widgets also re-read their colours on QEvent::PaletteChange/StyleChange.
// Returns the follower, a child of `widget` (deleting it ends the following); null for none.
QObject *followTheme(QWidget *widget, std::function<void()> apply = {});

} // namespace mirvanto
