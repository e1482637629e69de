#pragma once

#include <QImage>
#include <QPoint>
#include <QSize>
#include <QUrl>
#include <QWidget>

namespace mirvanto {

// The floating picture shown while the pointer rests on a product's image in the table: a
// bordered 280 x 280 box with a shadow, the picture scaled to fit (a broken-image glyph when it
// does not load), placed beside the pointer inside the window. It ignores the pointer, so the
// cell under it keeps the hover.
class ProductImagePreview : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kSize = 280;

    // Lies over `window` (a child of it, raised above everything).
    explicit ProductImagePreview(QWidget *window);

    void setUrl(const QUrl &url);
    QUrl url() const { return m_url; }
    // Moves next to `pointer` (window coordinates).
    void moveNear(const QPoint &pointer);
    bool failed() const { return m_failed; }
    bool hasPicture() const { return !m_picture.isNull(); }

    // The preview's top-left corner for a pointer in a window of `window` size.
    static QPoint placement(const QPoint &pointer, const QSize &window);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QUrl m_url;
    QImage m_picture;
    bool m_failed = false;
};

} // namespace mirvanto
