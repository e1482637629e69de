#include "shared/ui/tillora_panel_shadow_effect.h"

#include <QGraphicsDropShadowEffect>
#include <QImage>
#include <QList>
#include <QPainter>
#include <QWidget>

#include <algorithm>

namespace mirvanto {

namespace {

// The shadows of the last few panel sizes, for every panel alike.
constexpr qsizetype kKeptShadows = 6;

struct ShadowKey
{
    QSize area;      // the effect's rect, in device pixels of the painter
    QRect panel;     // the panel within it
    qreal ratio = 1; // the device's pixel ratio
    QRgb color = 0;
    QPointF offset;
    qreal radius = 0;

    bool operator==(const ShadowKey &other) const
    {
        return area == other.area && panel == other.panel && ratio == other.ratio &&
               color == other.color && offset == other.offset && radius == other.radius;
    }
};

struct KeptShadow
{
    ShadowKey key;
    QImage image;
};

QList<KeptShadow> &keptShadows()
{
    static QList<KeptShadow> kept;
    return kept;
}

int &blurs()
{
    static int count = 0;
    return count;
}

// What QGraphicsDropShadowEffect paints around an opaque panel at `key.panel` of an area of
// `key.area`: it draws the panel, blurred and coloured, then the panel over it. The panel covers
// its part of the shadow, so only what lies outside it is kept.
QImage blurShadow(const ShadowKey &key)
{
    QWidget area;
    area.setAttribute(Qt::WA_DontShowOnScreen);
    area.resize(key.area);
    auto *panel = new QWidget(&area);
    panel->setGeometry(key.panel);
    QPalette palette = panel->palette();
    palette.setColor(QPalette::Window, Qt::black);
    panel->setPalette(palette);
    panel->setAutoFillBackground(true);
    auto *shadow = new QGraphicsDropShadowEffect;
    shadow->setColor(QColor::fromRgba(key.color));
    shadow->setOffset(key.offset);
    shadow->setBlurRadius(key.radius);
    panel->setGraphicsEffect(shadow);

    QImage image(key.area * key.ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(key.ratio);
    image.fill(Qt::transparent);
    area.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    QPainter p(&image);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.fillRect(key.panel, Qt::transparent);
    ++blurs();
    return image;
}

const QImage &shadowFor(const ShadowKey &key)
{
    QList<KeptShadow> &kept = keptShadows();
    const auto found = std::find_if(kept.begin(), kept.end(),
                                    [&key](const KeptShadow &k) { return k.key == key; });
    if (found != kept.end()) {
        // The most recent first.
        std::rotate(kept.begin(), found, found + 1);
        return kept.first().image;
    }
    if (kept.size() >= kKeptShadows) kept.removeLast();
    kept.prepend(KeptShadow{key, blurShadow(key)});
    return kept.first().image;
}

} // namespace

TilloraPanelShadowEffect::TilloraPanelShadowEffect(const QColor &color, QPointF offset,
                                                   qreal blurRadius, QObject *parent)
    : QGraphicsEffect(parent)
    , m_color(color)
    , m_offset(offset)
    , m_blurRadius(blurRadius)
    , m_reach(new QGraphicsDropShadowEffect(this))
{
    m_reach->setColor(color);
    m_reach->setOffset(offset);
    m_reach->setBlurRadius(blurRadius);
}

TilloraPanelShadowEffect::~TilloraPanelShadowEffect() = default;

QRectF TilloraPanelShadowEffect::boundingRectFor(const QRectF &rect) const
{
    return m_reach->boundingRectFor(rect);
}

int TilloraPanelShadowEffect::blurCount()
{
    return blurs();
}

void TilloraPanelShadowEffect::draw(QPainter *painter)
{
    // As QGraphicsDropShadowEffect: in device coordinates, over the effect's whole rect.
    const QRectF panel = sourceBoundingRect(Qt::DeviceCoordinates);
    const QRect area = boundingRectFor(panel).toAlignedRect();
    ShadowKey key;
    key.area = area.size();
    key.panel = panel.translated(-area.topLeft()).toRect();
    key.ratio = painter->device()->devicePixelRatio();
    key.color = m_color.rgba();
    key.offset = m_offset;
    key.radius = m_blurRadius;
    const QImage &shadow = shadowFor(key);
    const QTransform transform = painter->worldTransform();
    painter->setWorldTransform(QTransform());
    painter->drawImage(area.topLeft(), shadow);
    painter->setWorldTransform(transform);
    drawSource(painter);
}

} // namespace mirvanto
