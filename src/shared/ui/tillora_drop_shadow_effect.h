#pragma once

#include <QGraphicsDropShadowEffect>

namespace mirvanto {

// A QGraphicsDropShadowEffect that paints the same shadow, blurred once for every widget whose
// shape (the alpha of its painted pixmap) and shadow settings are alike, instead of on every
// paint: cards and buttons of one size share one shadow.
class TilloraDropShadowEffect : public QGraphicsDropShadowEffect
{
    Q_OBJECT
public:
    using QGraphicsDropShadowEffect::QGraphicsDropShadowEffect;

    // The blurred and tinted shadow of a source pixmap, as QGraphicsDropShadowEffect paints
    // it under the pixmap at the same position.
    static QImage shadowOf(const QPixmap &source, QPointF offset, qreal blurRadius,
                           const QColor &color);

protected:
    void draw(QPainter *painter) override;
};

} // namespace mirvanto
