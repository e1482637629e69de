/*
 * Paints a source with its drop shadow and keeps finished shadows in a cache shared by the
 * effects, so repainting an unchanged outline needs no new blur. draw() fetches the source pixmap,
 * builds a ShadowKey from its size, alpha and the effect's settings, and calls shadowOf() only
 * when the cache has no match. The source's colours are left out of the key because only its alpha
 * shapes the shadow.
 */
#include "shared/ui/tillora_drop_shadow_effect.h"

#include <QCache>
#include <QHash>
#include <QPainter>

QT_BEGIN_NAMESPACE
// The blur behind QGraphicsDropShadowEffect, exported by Qt Widgets.
extern Q_WIDGETS_EXPORT void qt_blurImage(QPainter *p, QImage &blurImage, qreal radius,
                                          bool quality, bool alphaOnly, int transposed);
QT_END_NAMESPACE

namespace mirvanto {

namespace {

// What a shadow depends on: the source's size and alpha, and the effect's settings.
struct ShadowKey
{
    QSize size;
    qreal dpr = 1;
    bool known = false; // `alpha` is a shape key given by the widget, not a hash of pixels
    size_t alpha = 0;
    QPointF offset;
    qreal radius = 0;
    QRgb color = 0;

    bool operator==(const ShadowKey &other) const = default;
};

// QCache finds this overload by the key's type; it must use no field that operator== ignores, or
// equal keys could hash apart.
size_t qHash(const ShadowKey &key, size_t seed = 0)
{
    return qHashMulti(seed, key.size.width(), key.size.height(), key.dpr, key.known, key.alpha,
                      key.offset.x(), key.offset.y(), key.radius, key.color);
}

size_t alphaHash(const QImage &image)
{
    const int width = image.width();
    const int height = image.height();
    // One byte per pixel, so 100 x 40 gives 4000; the cast makes the product qsizetype instead of
    // int.
    QByteArray alpha(qsizetype(width) * height, Qt::Uninitialized);
    char *out = alpha.data();
    for (int y = 0; y < height; ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < width; ++x)
            *out++ = char(qAlpha(line[x]));
    }
    return qHash(alpha);
}

} // namespace

QImage TilloraDropShadowEffect::shadowOf(const QPixmap &source, QPointF offset, qreal blurRadius,
                                         const QColor &color)
{
    // As QPixmapDropShadowFilter: the source's alpha moved by the offset, blurred, tinted.
    QImage tmp(source.size(), QImage::Format_ARGB32_Premultiplied);
    tmp.setDevicePixelRatio(source.devicePixelRatio());
    tmp.fill(0);
    QPainter tmpPainter(&tmp);
    tmpPainter.setCompositionMode(QPainter::CompositionMode_Source);
    // The offset is in logical units: at a device pixel ratio of 2, an offset of 6 moves the
    // source 12 pixels.
    tmpPainter.drawPixmap(offset, source);
    tmpPainter.end();

    QImage blurred(tmp.size(), QImage::Format_ARGB32_Premultiplied);
    blurred.setDevicePixelRatio(source.devicePixelRatio());
    blurred.fill(0);
    QPainter blurPainter(&blurred);
    qt_blurImage(&blurPainter, tmp, blurRadius, false, true, 0);
    blurPainter.end();

    tmpPainter.begin(&blurred);
    // SourceIn replaces the colour but scales it by the blurred alpha: a shadow colour of alpha 46
    // over a blurred alpha of 128 ends near 23.
    tmpPainter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    tmpPainter.fillRect(blurred.rect(), color);
    tmpPainter.end();
    return blurred;
}

void TilloraDropShadowEffect::draw(QPainter *painter)
{
    // Without blur or offset the shadow would lie exactly under the source, so the source is drawn
    // alone.
    if (blurRadius() <= 0 && offset().isNull()) {
        drawSource(painter);
        return;
    }
    QPoint position;
    const QPixmap pixmap =
        sourcePixmap(Qt::DeviceCoordinates, &position, PadToEffectiveBoundingRect);
    if (pixmap.isNull()) return;

    static QCache<ShadowKey, QImage> shadows(32);
    // A given shape key spares the pixmap's conversion to an image and the pass over its pixels;
    // it has to change whenever the outline does, or an old shadow is reused.
    const ShadowKey key{pixmap.size(),
                        pixmap.devicePixelRatio(),
                        m_shapeKey.has_value(),
                        m_shapeKey ? *m_shapeKey : alphaHash(pixmap.toImage()),
                        offset(),
                        blurRadius(),
                        color().rgba()};
    const QImage *shadow = shadows.object(key);
    if (!shadow) {
        auto *made = new QImage(shadowOf(pixmap, offset(), blurRadius(), color()));
        shadow = made;
        // The cache owns the image from here. Each entry costs 1, so at most 32 stay and the least
        // recently used goes first; the pointer is used below before another insert can evict it.
        shadows.insert(key, made);
    }
    // The pixmap and its position are in device coordinates, so the painter's own transform would
    // apply twice; it is put back for the caller afterwards.
    const QTransform restore = painter->worldTransform();
    painter->setWorldTransform(QTransform());
    painter->drawImage(position, *shadow);
    painter->drawPixmap(position, pixmap);
    painter->setWorldTransform(restore);
}

} // namespace mirvanto
