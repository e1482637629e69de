#include "shared/ui/tillora_plain_label.h"

#include <QApplication>
#include <QPainter>
#include <QStyle>
#include <QTextLine>
#include <QTextOption>

#include <cmath>

namespace mirvanto {

namespace {

// Texts whose drawing QPainter::drawText changes before it lays them out (line breaks, tabs,
// length variants), or places by their spaces at an end.
bool isOnePlainLine(const QString &text)
{
    if (text.isEmpty() || text.front().isSpace() || text.back().isSpace()) return false;
    for (const QChar c : text)
        if (c == u'\n' || c == u'\r' || c == u'\t' || c == QChar(0x9c) ||
            c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            return false;
    return true;
}

} // namespace

TilloraPlainLabel::TilloraPlainLabel(const QString &text, QWidget *parent)
    : QLabel(text, parent)
{
    setTextFormat(Qt::PlainText);
}

TilloraPlainLabel::~TilloraPlainLabel() = default;

bool TilloraPlainLabel::drawsItsOwnLine() const
{
    if (textFormat() != Qt::PlainText || wordWrap() || frameWidth() != 0 || margin() != 0 ||
        indent() > 0 || !isEnabled() || buddy())
        return false;
    if (textInteractionFlags() &
        (Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard | Qt::TextEditable))
        return false;
    const QFont &f = font();
    if (f.underline() || f.strikeOut() || f.overline()) return false;
    // A style sheet's style may draw text its own way.
    if (style() != QApplication::style()) return false;
    return isOnePlainLine(text());
}

const QTextLayout &TilloraPlainLabel::laidOut(const QString &text,
                                              Qt::LayoutDirection direction) const
{
    if (m_layout && m_laidText == text && m_laidDirection == direction && m_laidFont == font() &&
        m_laidFont.resolveMask() == font().resolveMask())
        return *m_layout;
    // As QPainter::drawText lays out a text for a rectangle: one line, as wide as it likes.
    m_layout = std::make_unique<QTextLayout>(text, font(), const_cast<TilloraPlainLabel *>(this));
    QTextOption option;
    option.setTextDirection(direction);
    option.setAlignment(Qt::AlignLeft);
    m_layout->setTextOption(option);
    m_layout->setCacheEnabled(true);
    m_layout->beginLayout();
    QTextLine line = m_layout->createLine();
    if (line.isValid()) {
        line.setLineWidth(0x01000000);
        line.setPosition(QPointF(0, 0));
    }
    m_layout->endLayout();
    m_laidText = text;
    m_laidFont = font();
    m_laidDirection = direction;
    return *m_layout;
}

std::optional<QSize> TilloraPlainLabel::lineSize() const
{
    ensurePolished();
    const QString shown = text();
    // Right-to-left text is measured by QLabel: it measures without the bidirectional pass.
    if (!drawsItsOwnLine() || shown.isRightToLeft()) return std::nullopt;
    const QTextLayout &layout = laidOut(shown, Qt::LeftToRight);
    if (layout.lineCount() != 1) return std::nullopt;
    const QTextLine line = layout.lineAt(0);
    // The whole pixels the line's box covers, as QFontMetrics::boundingRect gives them.
    const QSize text(int(std::ceil(line.naturalTextWidth())),
                     int(std::ceil(line.ascent() + line.descent())));
    const QMargins m = contentsMargins();
    return (text + QSize(m.left() + m.right(), m.top() + m.bottom())).expandedTo(minimumSize());
}

QSize TilloraPlainLabel::sizeHint() const
{
    if (const std::optional<QSize> size = lineSize()) return *size;
    return QLabel::sizeHint();
}

QSize TilloraPlainLabel::minimumSizeHint() const
{
    // One line that does not wrap: its least size is its size.
    if (const std::optional<QSize> size = lineSize()) return *size;
    return QLabel::minimumSizeHint();
}

void TilloraPlainLabel::paintEvent(QPaintEvent *event)
{
    if (!drawsItsOwnLine()) {
        QLabel::paintEvent(event);
        return;
    }
    const QString shown = text();
    const Qt::LayoutDirection direction = shown.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight;
    const QTextLayout &layout = laidOut(shown, direction);
    if (layout.lineCount() != 1) {
        QLabel::paintEvent(event);
        return;
    }
    const QTextLine line = layout.lineAt(0);
    const Qt::Alignment align = QStyle::visualAlignment(direction, alignment());
    const QRectF r(contentsRect());
    const qreal width = line.naturalTextWidth();
    const qreal height = line.ascent() + line.descent();
    qreal yoff = 0;
    if (align & Qt::AlignBottom)
        yoff = r.height() - height;
    else if (align & Qt::AlignVCenter)
        yoff = (r.height() - height) / 2;
    qreal boundsX = 0;
    qreal xoff = 0;
    if (align & Qt::AlignRight) {
        boundsX = r.width() - width;
        xoff = r.width() - line.horizontalAdvance();
    } else if (align & Qt::AlignHCenter) {
        boundsX = (r.width() - width) / 2;
        xoff = (r.width() - line.horizontalAdvance()) / 2;
    }

    QPainter painter(this);
    painter.setPen(QPen(palette().brush(foregroundRole()), painter.pen().widthF()));
    const QRectF bounds(r.x() + boundsX, r.y() + yoff, width, height);
    const bool clip = !r.contains(bounds);
    if (clip) painter.setClipRect(r, Qt::IntersectClip);
    line.draw(&painter, QPointF(r.x() + xoff, r.y() + yoff));
}

} // namespace mirvanto
