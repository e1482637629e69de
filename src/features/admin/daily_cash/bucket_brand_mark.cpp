/*
 * Draws the mark of one bucket preset at a fixed height. The constructor settles once whether the
 * logo can be shown, and both the size and the painting follow from that. The widget keeps just
 * the preset's key, so the badge text and the colours are looked up with BucketPreset::byKey
 * whenever they are needed.
 */
#include "features/admin/daily_cash/bucket_brand_mark.h"

#include "features/admin/daily_cash/bucket_preset.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QSvgRenderer>

namespace mirvanto {

BucketBrandMark::BucketBrandMark(const BucketPreset &preset, int height, QWidget *parent)
    : QWidget(parent)
    , m_key(preset.key)
    , m_height(height)
{
    setObjectName(QStringLiteral("bucketMark_") + preset.key);
    if (!preset.logoAsset.isEmpty()) {
        // The renderer is a child of the widget, which frees it. If the picture cannot be read,
        // m_logo stays null and sizing and painting take the badge path.
        auto *logo = new QSvgRenderer(preset.logoAsset, this);
        if (logo->isValid()) {
            logo->setAspectRatioMode(Qt::KeepAspectRatio);
            m_logo = logo;
        } else {
            delete logo;
        }
    }
    if (m_logo) {
        // A logo gives way on a card too narrow for it, drawn smaller down to a square.
        setFixedHeight(m_height);
        setMinimumWidth(m_height);
        // Needs m_logo set already, because sizeHint reads it: a 40 px logo may be 40 to 106 px
        // wide.
        setMaximumWidth(sizeHint().width());
        setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    } else {
        setFixedSize(sizeHint());
    }
}

QString BucketBrandMark::badgeText() const
{
    const BucketPreset *p = BucketPreset::byKey(m_key);
    const QString badge = p ? p->badge : QString();
    // At 24 px "Dahab" becomes "Da", while "ZAAD", with four letters, stays whole.
    return m_height < 32 && badge.size() > 4 ? badge.left(2) : badge;
}

QSize BucketBrandMark::sizeHint() const
{
    const double h = m_height;
    if (m_logo) return QSize(qRound((h < 32 ? 1.9 : 2.65) * h), m_height);
    // At 40 px a badge of three letters needs 50.4, rounded up to 51; one of seven is held to 94.
    const double width = std::max(h, std::min(2.35 * h, 0.42 * h * badgeText().size()));
    return QSize(int(std::ceil(width)), m_height);
}

void BucketBrandMark::paintEvent(QPaintEvent *)
{
    const BucketPreset *p = BucketPreset::byKey(m_key);
    if (!p) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (m_logo) {
        m_logo->render(&painter, QRectF(rect()));
        return;
    }
    // The half pixel inset keeps the 1 px border inside the widget.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const double h = m_height;
    QPainterPath path;
    path.addRoundedRect(box, 0.24 * h, 0.24 * h);
    QLinearGradient gradient(box.topLeft(), box.bottomRight());
    gradient.setColorAt(0, p->from);
    gradient.setColorAt(1, p->to);
    painter.fillPath(path, gradient);
    // The circle reaches past the top right corner; the clip cuts it to the rounded shape.
    painter.setClipPath(path);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 255, 255, 28));
    painter.drawEllipse(QPointF(box.right() - 0.1 * h, box.top() + 0.1 * h), 0.45 * h, 0.45 * h);
    painter.setBrush(QColor(255, 255, 255, 60));
    painter.drawRoundedRect(
        QRectF(box.left() + 0.16 * h, box.bottom() - 0.2 * h, 0.5 * h, 0.06 * h), 0.03 * h,
        0.03 * h);
    painter.setClipping(false);
    QColor border(255, 255, 255);
    border.setAlphaF(0.65);
    painter.setPen(QPen(border, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(path);
    QFont font = painter.font();
    font.setWeight(QFont::ExtraBold);
    font.setPixelSize(std::max(6, int(0.34 * h)));
    const QString text = badgeText();
    const double room = box.width() - 0.32 * h;
    QFontMetricsF metrics(font);
    // Stops at 6 px even if the text is still too wide, so the loop ends.
    while (metrics.horizontalAdvance(text) > room && font.pixelSize() > 6) {
        font.setPixelSize(font.pixelSize() - 1);
        metrics = QFontMetricsF(font);
    }
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(box, Qt::AlignCenter, text);
}

} // namespace mirvanto
