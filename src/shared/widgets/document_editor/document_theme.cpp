#include "shared/widgets/document_editor/document_theme.h"

#include "core/theme/theme_controller.h"

#include <QPainter>
#include <QRectF>

#include <algorithm>
#include <cmath>

namespace mirvanto {

DocumentTheme DocumentTheme::fromTheme(const TilloraTheme &theme)
{
    const TilloraColorScheme &s = theme.scheme;
    DocumentTheme d;
    d.dark = theme.isDark();
    d.background = theme.scaffoldBackground;
    d.surface = s.surface;
    d.text = s.onSurface;
    d.muted = s.onSurfaceVariant.value_or(s.onSurface);
    d.border = withAlpha(s.outlineVariant.value_or(s.onBackground), d.dark ? 0.55 : 0.68);
    // The scheme's most raised container is its surface container.
    d.containerHighest = s.surfaceContainer.isValid() ? s.surfaceContainer : s.surface;
    d.header = withAlpha(d.containerHighest, d.dark ? 0.34 : 0.30);
    d.primary = theme.palette.primary;
    d.brandGradient = theme.palette.brandGradient;
    d.onSurface = s.onSurface;
    d.onSurfaceVariant = d.muted;
    d.outlineVariant = s.outlineVariant.value_or(s.onBackground);
    return d;
}

DocumentTheme DocumentTheme::current()
{
    return fromTheme(ThemeController::theme());
}

QColor DocumentTheme::stripe(int index) const
{
    if (index % 2 == 1) return withAlpha(header, dark ? 0.38 : 0.30);
    return surface;
}

void fillDocumentLine(QPainter &p, const QRectF &line, const QColor &color)
{
    // A line up to 47 rows high (the head's lines) stays below the share-out as it is; a piece
    // of 24 rows gives fewer than a hundred spans even where the line covers three pixels a row.
    constexpr qreal kPiece = 24;
    if (line.height() < 48) {
        p.fillRect(line, color);
        return;
    }
    qreal top = line.top();
    const qreal bottom = line.bottom();
    qreal cut = std::floor(top) + kPiece;
    while (top < bottom) {
        const qreal end = std::min(cut, bottom);
        p.fillRect(QRectF(line.left(), top, line.width(), end - top), color);
        top = end;
        cut += kPiece;
    }
}

} // namespace mirvanto
