/*
 * Fills a rounded square with a gradient and draws a glyph over it. The gradient is read from the
 * current palette at each paint, so a repaint is enough to take on a new one.
 */
#include "shared/ui/tillora_gradient_tile.h"

#include "shared/ui/tillora_kit_style.h"

#include <QPainter>
#include <QPainterPath>

namespace mirvanto {

TilloraGradientTile::TilloraGradientTile(const QString &icon, int radius, int glyphSize,
                                         QWidget *parent)
    : QWidget(parent)
    , m_icon(icon)
    , m_radius(radius)
    , m_glyphSize(glyphSize)
{
    setFixedSize(40, 40);
    followTheme(this);
}

void TilloraGradientTile::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box(rect());
    QPainterPath path;
    path.addRoundedRect(box, m_radius, m_radius);
    p.fillPath(path,
               QBrush(TilloraKitColors::current().palette.brandGradient.toLinearGradient(box)));
    // White is fixed here and, unlike the gradient, doesn't change with the palette.
    paintGlyph(p, box, m_icon, QColor(0xFFFFFFFF), m_glyphSize);
}

} // namespace mirvanto
