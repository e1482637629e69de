#pragma once

#include <QColor>
#include <QGraphicsEffect>
#include <QPointF>

class QGraphicsDropShadowEffect;

namespace mirvanto {

// A drop shadow for an opaque rectangular panel (a widget that fills its whole rect, as a
// sidebar does), drawn as QGraphicsDropShadowEffect draws it, pixel for pixel. That effect
// renders its widget to a pixmap and blurs it on every paint; the shadow of an opaque rect
// depends only on its size, so this one blurs once per size (kept for every panel of the same
// shadow) and paints the widget straight through.
class TilloraPanelShadowEffect : public QGraphicsEffect
{
    Q_OBJECT
public:
    TilloraPanelShadowEffect(const QColor &color, QPointF offset, qreal blurRadius,
                             QObject *parent = nullptr);
    ~TilloraPanelShadowEffect() override;

    QColor color() const { return m_color; }
    QPointF offset() const { return m_offset; }
    qreal blurRadius() const { return m_blurRadius; }

    QRectF boundingRectFor(const QRectF &rect) const override;

    // How many shadows were blurred so far (all panels together).
    static int blurCount();

protected:
    void draw(QPainter *painter) override;

private:
    QColor m_color;
    QPointF m_offset;
    qreal m_blurRadius;
    // Never installed: it says how far the shadow reaches.
    QGraphicsDropShadowEffect *m_reach;
};

} // namespace mirvanto
