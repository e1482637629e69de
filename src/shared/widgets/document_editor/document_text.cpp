/*
 * Draws a single line of text fitted to the widget's width at paint time. The size hint comes from
 * the text's natural width, which is measured on demand and cached until the text, style or font
 * changes. Painting takes the font and the string from the current width: full size and elided, or
 * whole in a reduced size when shrinking is on.
 */
#include "shared/widgets/document_editor/document_text.h"

#include "shared/ui/tillora_kit_style.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace mirvanto {

DocumentText::DocumentText(const QString &text, const TilloraTextStyle &style, ColorRole color,
                           QWidget *parent)
    : QWidget(parent)
    , m_text(text)
    , m_style(style)
    , m_color(std::move(color))
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    followTheme(this);
}

void DocumentText::setText(const QString &text)
{
    if (text == m_text) return;
    // Taken before m_text changes, because sizeHint() measures the current text.
    const QSize before = sizeHint();
    m_text = text;
    m_naturalWidth.reset();
    // A text as wide as the old one leaves the layouts as they are (a new total most often).
    if (sizeHint() != before) updateGeometry();
    update();
}

void DocumentText::setTextStyle(const TilloraTextStyle &style)
{
    m_style = style;
    // Dropped before updateGeometry(), so that the next hint is measured with the new style's
    // font.
    m_naturalWidth.reset();
    updateGeometry();
    update();
}

void DocumentText::setColorRole(ColorRole color)
{
    m_color = std::move(color);
    update();
}

void DocumentText::setAlignment(Qt::Alignment alignment)
{
    m_alignment = alignment;
    update();
}

void DocumentText::setShrinkToFit(bool shrink)
{
    m_shrink = shrink;
    update();
}

QColor DocumentText::color() const
{
    // The role wins over the style's own colour, and the theme's on-surface is the last resort.
    if (m_color) return m_color();
    if (m_style.color) return *m_style.color;
    return TilloraKitColors::current().onSurface;
}

qreal DocumentText::naturalWidth() const
{
    if (!m_naturalWidth) m_naturalWidth = QFontMetricsF(m_style.font()).horizontalAdvance(m_text);
    return *m_naturalWidth;
}

QFont DocumentText::shownFont() const
{
    QFont font = m_style.font();
    if (!m_shrink || m_text.isEmpty()) return font;
    const qreal natural = naturalWidth();
    const qreal room = width();
    if (natural <= room || natural <= 0) return font;
    // Scale the size down to the room (a few steps, since advances are not exactly linear).
    qreal size = m_style.size * room / natural;
    for (int i = 0; i < 4 && size > 1; ++i) {
        font.setPixelSize(std::max(1, int(std::floor(size))));
        if (QFontMetricsF(font).horizontalAdvance(m_text) <= room) break;
        size -= 1;
    }
    return font;
}

QString DocumentText::shownText() const
{
    if (m_shrink || naturalWidth() <= width()) return m_text;
    return QFontMetricsF(shownFont()).elidedText(m_text, Qt::ElideRight, width());
}

double DocumentText::shownPixelSize() const
{
    return shownFont().pixelSize();
}

QSize DocumentText::sizeHint() const
{
    // Rounded up plus one pixel, 80.2 gives 82, so a widget at its hinted width neither elides nor
    // shrinks.
    return QSize(int(std::ceil(naturalWidth())) + 1, m_style.lineHeightPx());
}

QSize DocumentText::minimumSizeHint() const
{
    // Zero width lets a layout squeeze the line below its natural width, while the height stays
    // the style's.
    return QSize(0, m_style.lineHeightPx());
}

void DocumentText::changeEvent(QEvent *event)
{
    // The kit's fonts may be loaded or replaced at run time.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::ApplicationFontChange)
        m_naturalWidth.reset();
    QWidget::changeEvent(event);
}

void DocumentText::paintEvent(QPaintEvent *)
{
    if (m_text.isEmpty()) return;
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setFont(shownFont());
    p.setPen(color());
    p.drawText(rect(), int(m_alignment) | Qt::TextSingleLine, shownText());
}

} // namespace mirvanto
