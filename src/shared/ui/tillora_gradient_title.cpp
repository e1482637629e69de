/*
 * Shortens the title to the label's width, turns its glyphs into one path and fills that with a
 * gradient. QLabel still supplies the text, font and alignment, but its painting is replaced, so
 * the placement is computed here.
 */
#include "shared/ui/tillora_gradient_title.h"

#include "core/theme/tillora_theme_palette.h"
#include "shared/ui/tillora_kit_style.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>

namespace mirvanto {

TilloraGradientTitle::TilloraGradientTitle(const QString &text, double pixelSize, QWidget *parent)
    : QLabel(text, parent)
{
    setTextFormat(Qt::PlainText);
    setFont(tilloraFont(pixelSize, 700));
}

QString TilloraGradientTitle::shownText() const
{
    return QFontMetricsF(font()).elidedText(text(), Qt::ElideRight, contentsRect().width());
}

void TilloraGradientTitle::paintEvent(QPaintEvent *)
{
    const QString shown = shownText();
    if (shown.isEmpty()) return;
    const QRectF box = contentsRect();
    const QFontMetricsF metrics(font());
    const qreal width = metrics.horizontalAdvance(shown);
    // Resolves the alignment for the layout direction: a title aligned left in a right-to-left
    // layout is placed at the right.
    const Qt::Alignment align = QStyle::visualAlignment(layoutDirection(), alignment());
    qreal x = box.left();
    if (align & Qt::AlignHCenter)
        x = box.left() + (box.width() - width) / 2;
    else if (align & Qt::AlignRight)
        x = box.right() - width;
    // addText() takes the baseline, not the top: in a 40 px box, a font 20 high with an ascent of
    // 15 has it at 10 + 15 = 25.
    qreal y = box.top() + (box.height() - metrics.height()) / 2 + metrics.ascent();
    if (align & Qt::AlignTop)
        y = box.top() + metrics.ascent();
    else if (align & Qt::AlignBottom)
        y = box.bottom() - metrics.descent();
    QPainterPath path;
    path.addText(x, y, font(), shown);
    // Overlapping strokes of a glyph stay filled.
    path.setFillRule(Qt::WindingFill);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(path, QBrush(brandGradientShader(path.boundingRect())));
}

} // namespace mirvanto
