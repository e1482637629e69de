/*
 * Chooses and draws the picture shown in the editor. set() decodes picked bytes at once and takes
 * the remote picture from the image cache, or starts a fetch that repaints the widget when it
 * ends. paintEvent() then draws the best picture held at that moment.
 */
#include "features/admin/products/editor/product_editor_image_preview.h"

#include "core/network/image_cache.h"
#include "features/admin/products/product_avatar.h"
#include "features/admin/products/product_display.h"
#include "features/admin/products/products_theme_colors.h"

#include <QPainter>
#include <QUrl>

namespace mirvanto {

EditorImagePreview::EditorImagePreview(int size, QWidget *parent)
    : QWidget(parent)
    , m_size(size)
{
    setObjectName(QStringLiteral("editorImagePreview"));
    setFixedSize(size, size);
}

void EditorImagePreview::set(const std::optional<QByteArray> &bytes,
                             const std::optional<QString> &url, const QString &initials)
{
    m_initials = initials;
    m_picked = QImage();
    // Bytes that cannot be decoded leave m_picked null, so painting falls back to the remote
    // picture.
    if (bytes) m_picked.loadFromData(*bytes);
    const QString address = url ? url->trimmed() : QString();
    // The remote picture is looked up again only when the trimmed address changes, so a call for a
    // new name or picked image starts no second fetch.
    if (address != m_url) {
        m_url = address;
        m_remote = QImage();
        m_remoteFailed = false;
        if (!address.isEmpty()) {
            const QUrl u(address);
            // Asks for twice the widget's side, so a size of 100 gives a 200 x 200 decode.
            const QSize decode(m_size * 2, m_size * 2);
            m_remote = ImageCache::instance().cached(u, decode);
            if (m_remote.isNull())
                ImageCache::instance().fetch(u, decode, this, [this](const QImage &image) {
                    m_remote = image;
                    m_remoteFailed = image.isNull();
                    update();
                });
        }
    }
    update();
}

void EditorImagePreview::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const QColor color = ProductDisplay::avatarColor(m_initials);
    const QImage &picture = !m_picked.isNull() ? m_picked : m_remote;
    if (!picture.isNull()) {
        paintProductAvatar(p, QRectF(rect()), m_initials, color, picture);
        return;
    }
    if (!m_picked.isNull() || !m_url.isEmpty()) {
        // A box whose picture did not load (or is still loading) holds a smaller avatar.
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(ProductsThemeColors::border(), 1));
        p.setBrush(ProductsThemeColors::surface());
        // The half-pixel inset centres the 1 px border on whole pixels and keeps it inside the
        // widget.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
        paintProductAvatar(p, QRectF(rect()).adjusted(8, 8, -8, -8), m_initials, color);
        return;
    }
    paintProductAvatar(p, QRectF(rect()), m_initials, color);
}

} // namespace mirvanto
