#pragma once

#include <QGraphicsDropShadowEffect>

#include <optional>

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

    // A shape known without reading the painted pixels (an opaque rounded box of one look,
    // whatever is drawn inside it): the shadow is found by this key and the source's size
    // instead of by a hash of its alpha. Unset (the default): the alpha is hashed at each paint.
    void setShapeKey(std::optional<size_t> key) { m_shapeKey = key; }

protected:
    void draw(QPainter *painter) override;

private:
    std::optional<size_t> m_shapeKey;
};

} // namespace mirvanto
