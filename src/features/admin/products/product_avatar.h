#pragma once

#include <QColor>
#include <QImage>
#include <QRectF>
#include <QString>
#include <QWidget>

#include <optional>

class QPainter;

namespace mirvanto {

// Paints a product's avatar in `rect` (a square): the picture whole (scaled to fit, 4 px inset)
// in a bordered rounded square when there is one, else a circle in a light tint of `color` with
// the initials in bold in that colour.
void paintProductAvatar(QPainter &painter, const QRectF &rect, const QString &initials,
                        const QColor &color, const QImage &picture = {});

// A product's avatar as a widget: the picture from `url` when it loads (through the one image
// cache), else the initials.
class ProductAvatar : public QWidget
{
    Q_OBJECT
public:
    ProductAvatar(const QString &initials, const QColor &color, const std::optional<QUrl> &url,
                  int size, QWidget *parent = nullptr);

    bool hasPicture() const { return !m_picture.isNull(); }
    QSize sizeHint() const override { return QSize(m_size, m_size); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_initials;
    QColor m_color;
    QImage m_picture;
    int m_size;
};

} // namespace mirvanto
