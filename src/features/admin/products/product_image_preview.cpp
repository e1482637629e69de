/*
 * Paints an enlarged product picture in a floating box beside the pointer. setUrl takes the
 * picture from the cache or starts a fetch, moveNear positions and shows the widget, and
 * paintEvent draws what m_picture and m_failed hold at that moment. While a fetch is running both
 * are unset, so the box is painted empty. Hiding it is left to the owner.
 */
#include "features/admin/products/product_image_preview.h"

#include "core/network/image_cache.h"
#include "features/admin/products/products_theme_colors.h"
#include "shared/ui/tillora_kit_style.h"

#include <QPainter>

#include <algorithm>

namespace mirvanto {

namespace {
constexpr int kShadow = 12; // room for the shadow around the box
}

ProductImagePreview::ProductImagePreview(QWidget *window)
    : QWidget(window)
{
    setObjectName(QStringLiteral("productImagePreview"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFixedSize(kSize + 2 * kShadow, kSize + 2 * kShadow);
    raise();
}

void ProductImagePreview::setUrl(const QUrl &url)
{
    // The same address again does nothing, so a failed picture is not fetched anew until another
    // address has been set in between.
    if (url == m_url) return;
    m_url = url;
    m_failed = false;
    // 560 x 560, enough pixels for the box on a screen with a device pixel ratio of 2.
    const QSize decode(kSize * 2, kSize * 2);
    m_picture = ImageCache::instance().cached(url, decode);
    if (m_picture.isNull())
        ImageCache::instance().fetch(url, decode, this, [this, url](const QImage &image) {
            // The pointer may have moved on to another product during the fetch; a late reply must
            // not replace the newer picture.
            if (url != m_url) return;
            m_picture = image;
            m_failed = image.isNull();
            update();
        });
    update();
}

QPoint ProductImagePreview::placement(const QPoint &pointer, const QSize &window)
{
    const int w = window.width();
    const int h = window.height();
    // 296 is the 280 box plus a gap of 16. In a window 1000 wide, a pointer at 500 puts the box at
    // 516; at 900 it would overflow, so it flips to 604.
    int left = pointer.x() + 296 > w ? pointer.x() - 296 : pointer.x() + 16;
    int top = pointer.y() + 296 > h ? pointer.y() - 296 : pointer.y() + 16;
    // Keeps 8 pixels to each edge. The inner max matters in windows under 296, where clamp's upper
    // bound would otherwise fall below its lower one, which is undefined behaviour.
    left = std::clamp(left, 8, std::max(8, w - 288));
    top = std::clamp(top, 8, std::max(8, h - 288));
    return {left, top};
}

void ProductImagePreview::moveNear(const QPoint &pointer)
{
    const QWidget *host = parentWidget();
    if (!host) return;
    // placement() gives the corner of the visible box, while the widget starts 12 pixels earlier
    // to hold the shadow.
    move(placement(pointer, host->size()) - QPoint(kShadow, kShadow));
    raise();
    show();
}

void ProductImagePreview::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF box(kShadow, kShadow, kSize, kSize);
    paintBoxShadow(painter, box, 12, QColor(0, 0, 0, 60), QPointF(0, 4), 12);
    painter.setPen(QPen(ProductsThemeColors::border(), 1));
    painter.setBrush(ProductsThemeColors::surface());
    // The half-pixel inset puts the 1-pixel border on whole pixels, so it stays sharp.
    painter.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    const QRectF inner = box.adjusted(8, 8, -8, -8);
    if (!m_picture.isNull()) {
        // Fits into the inner 264 x 264: an 800 x 400 picture is drawn at 264 x 132, centred.
        const QSizeF fitted = QSizeF(m_picture.size()).scaled(inner.size(), Qt::KeepAspectRatio);
        painter.drawImage(
            QRectF(inner.center() - QPointF(fitted.width() / 2, fitted.height() / 2), fitted),
            m_picture);
    } else if (m_failed) {
        paintGlyph(painter, inner, QStringLiteral("broken_image"), ProductsThemeColors::mutedText(),
                   48);
    }
}

} // namespace mirvanto
