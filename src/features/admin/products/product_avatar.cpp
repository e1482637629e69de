/*
 * Draws a product's picture, or its initials on a tinted circle, through one paint function that
 * the widget shares with callers holding their own painter. The widget looks in the image cache
 * when it is built and starts a fetch only on a miss. Until a picture arrives m_picture stays
 * null, which is what makes the paint function choose the initials.
 */
#include "features/admin/products/product_avatar.h"

#include "core/network/image_cache.h"
#include "features/admin/products/products_theme_colors.h"
#include "shared/ui/tillora_kit_style.h"

#include <QPainter>
#include <QPainterPath>
#include <QUrl>

namespace mirvanto {

void paintProductAvatar(QPainter &painter, const QRectF &rect, const QString &initials,
                        const QColor &color, const QImage &picture)
{
    // Pen, brush, font and render hints all change below; the matching restore() gives the
    // caller's painter back as it was.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (!picture.isNull()) {
        painter.setPen(QPen(ProductsThemeColors::border(), 1));
        painter.setBrush(ProductsThemeColors::surface());
        // Half a pixel of inset centres the 1 px pen on the pixel row, keeping the border sharp
        // and inside rect.
        painter.drawRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
        const QRectF inner = rect.adjusted(4, 4, -4, -4);
        const QSizeF fitted = QSizeF(picture.size()).scaled(inner.size(), Qt::KeepAspectRatio);
        // In a 40 px square the inner side is 32, so a 200x100 picture scales to 32x16 and starts
        // 4 px from the left and 12 px from the top.
        const QRectF target(inner.center() - QPointF(fitted.width() / 2, fitted.height() / 2),
                            fitted);
        painter.drawImage(target, picture);
    } else {
        // The alpha goes on a copy, since the initials below still need the colour at its own
        // strength.
        QColor tint = color;
        tint.setAlphaF(0.14);
        painter.setPen(Qt::NoPen);
        painter.setBrush(tint);
        painter.drawEllipse(rect);
        painter.setPen(color);
        // A height of 40 gives size 12.8; below 31.25 the floor of 10 takes over.
        painter.setFont(tilloraFont(std::max(10.0, rect.height() * 0.32), 700));
        painter.drawText(rect, Qt::AlignCenter, initials);
    }
    painter.restore();
}

ProductAvatar::ProductAvatar(const QString &initials, const QColor &color,
                             const std::optional<QUrl> &url, int size, QWidget *parent)
    : QWidget(parent)
    , m_initials(initials)
    , m_color(color)
    , m_size(size)
{
    setFixedSize(size, size);
    if (url) {
        // Twice the widget's side, so 80x80 for a size of 40, leaves spare pixels for high-density
        // screens. The lookup and the fetch must ask for the same size.
        const QSize decode(size * 2, size * 2);
        m_picture = ImageCache::instance().cached(*url, decode);
        if (m_picture.isNull())
            ImageCache::instance().fetch(*url, decode, this, [this](const QImage &image) {
                m_picture = image;
                update();
            });
    }
}

void ProductAvatar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paintProductAvatar(painter, QRectF(rect()), m_initials, m_color, m_picture);
}

} // namespace mirvanto
