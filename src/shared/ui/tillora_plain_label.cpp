#include "shared/ui/tillora_plain_label.h"

#include <QApplication>
#include <QFontMetrics>
#include <QHash>
#include <QPainter>
#include <QStyle>
#include <QTextOption>

#include <cmath>
#include <list>

namespace mirvanto {

namespace {

// Lines laid out lately, for every label alike: a screen built again (a page opened once more,
// the same navigation and headers on the next screen) shows mostly texts it showed before, and
// laying a text out shapes it anew. The least recently used goes first.
constexpr qsizetype kKeptLayouts = 768;

struct KeptLayout
{
    QString key; // the text, the font's key, the direction and the dpi
    QFont font;
    std::shared_ptr<QTextLayout> layout;
    bool oneLine;
};

struct KeptLayouts
{
    std::list<KeptLayout> recent; // the most recent first
    QHash<QString, std::list<KeptLayout>::iterator> byKey;
};

KeptLayouts &keptLayouts()
{
    static KeptLayouts kept;
    return kept;
}

// One line of `text`, as wide as it likes, as drawText lays a text out for a rectangle.
KeptLayout layOut(const QString &key, const QString &text, const QFont &font, QPaintDevice *device,
                  Qt::LayoutDirection direction)
{
    auto layout = std::make_shared<QTextLayout>(text, font, device);
    QTextOption option;
    option.setTextDirection(direction);
    option.setAlignment(Qt::AlignLeft);
    layout->setTextOption(option);
    layout->setCacheEnabled(true);
    layout->beginLayout();
    QTextLine first = layout->createLine();
    if (first.isValid()) {
        first.setLineWidth(0x01000000);
        first.setPosition(QPointF(0, 0));
    }
    const bool one = first.isValid() && !layout->createLine().isValid();
    layout->endLayout();
    return KeptLayout{key, font, std::move(layout), one};
}

const KeptLayout &keptLayout(const QString &text, const QFont &font, QPaintDevice *device,
                             Qt::LayoutDirection direction)
{
    KeptLayouts &kept = keptLayouts();
    const int dpi = device ? device->logicalDpiY() : 0;
    const QString key = text + QChar(0x1f) + font.key() + QChar(0x1f) +
                        QString::number(int(direction)) + QChar(0x1f) + QString::number(dpi);
    const auto found = kept.byKey.constFind(key);
    if (found != kept.byKey.constEnd()) {
        const auto at = *found;
        if (at->font == font) {
            kept.recent.splice(kept.recent.begin(), kept.recent, at);
            return *at;
        }
        kept.recent.erase(at);
        kept.byKey.erase(found);
    }
    if (kept.recent.size() >= size_t(kKeptLayouts)) {
        kept.byKey.remove(kept.recent.back().key);
        kept.recent.pop_back();
    }
    kept.recent.push_front(layOut(key, text, font, device, direction));
    kept.byKey.insert(key, kept.recent.begin());
    return kept.recent.front();
}

} // namespace

bool TilloraTextLine::isOnePlainLine(const QString &text)
{
    // Line breaks, tabs and length variants are rewritten by drawText before it lays the text
    // out; spaces at an end move an aligned line.
    if (text.isEmpty() || text.front().isSpace() || text.back().isSpace()) return false;
    for (const QChar c : text)
        if (c == u'\n' || c == u'\r' || c == u'\t' || c == QChar(0x9c) ||
            c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            return false;
    return true;
}

const QTextLine *TilloraTextLine::line(const QString &text, const QFont &font, QPaintDevice *device,
                                       Qt::LayoutDirection direction)
{
    if (!isOnePlainLine(text)) return nullptr;
    if (m_layout && m_text == text && m_direction == direction && m_font == font)
        return m_line ? &*m_line : nullptr;
    const KeptLayout &kept = keptLayout(text, font, device, direction);
    m_layout = kept.layout;
    m_text = text;
    m_font = font;
    m_direction = direction;
    m_line.reset();
    if (kept.oneLine) m_line = m_layout->lineAt(0);
    return m_line ? &*m_line : nullptr;
}

void TilloraTextLine::draw(QPainter &painter, const QRectF &rect, int flags, const QString &text)
{
    constexpr int kHandled = Qt::AlignHorizontal_Mask | Qt::AlignVertical_Mask |
                             Qt::TextForceLeftToRight | Qt::TextForceRightToLeft;
    Qt::LayoutDirection direction = painter.layoutDirection();
    if (flags & Qt::TextForceLeftToRight)
        direction = Qt::LeftToRight;
    else if (flags & Qt::TextForceRightToLeft)
        direction = Qt::RightToLeft;
    const QTextLine *kept = (flags & ~kHandled) || direction == Qt::LayoutDirectionAuto
                                ? nullptr
                                : line(text, painter.font(), painter.device(), direction);
    if (!kept || painter.pen().style() == Qt::NoPen) {
        painter.drawText(rect, flags, text);
        return;
    }
    const Qt::Alignment align = QStyle::visualAlignment(direction, Qt::Alignment(flags));
    const qreal width = kept->naturalTextWidth();
    const qreal height = kept->ascent() + kept->descent();
    qreal yoff = 0;
    if (align & Qt::AlignBottom)
        yoff = rect.height() - height;
    else if (align & Qt::AlignVCenter)
        yoff = (rect.height() - height) / 2;
    qreal boundsX = 0;
    qreal xoff = 0;
    if (align & Qt::AlignRight) {
        boundsX = rect.width() - width;
        xoff = rect.width() - kept->horizontalAdvance();
    } else if (align & Qt::AlignHCenter) {
        boundsX = (rect.width() - width) / 2;
        xoff = (rect.width() - kept->horizontalAdvance()) / 2;
    }
    const QRectF bounds(rect.x() + boundsX, rect.y() + yoff, width, height);
    const bool clip = !rect.contains(bounds);
    if (clip) {
        painter.save();
        painter.setClipRect(rect, Qt::IntersectClip);
    }
    kept->draw(&painter, QPointF(rect.x() + xoff, rect.y() + yoff));
    if (clip) painter.restore();
}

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
    return TilloraTextLine::isOnePlainLine(text());
}

std::optional<QSize> TilloraPlainLabel::lineSize() const
{
    ensurePolished();
    const QString shown = text();
    // Right-to-left text is measured by QLabel: it measures without the bidirectional pass.
    if (!drawsItsOwnLine() || shown.isRightToLeft()) return std::nullopt;
    const QTextLine *line =
        m_line.line(shown, font(), const_cast<TilloraPlainLabel *>(this), Qt::LeftToRight);
    if (!line) return std::nullopt;
    // The whole pixels the line's box covers, as QFontMetrics::boundingRect gives them.
    const QSize text(int(std::ceil(line->naturalTextWidth())),
                     int(std::ceil(line->ascent() + line->descent())));
    const QMargins m = contentsMargins();
    return (text + QSize(m.left() + m.right(), m.top() + m.bottom())).expandedTo(minimumSize());
}

int TilloraPlainLabel::advanceOf(const QString &text, const QFont &font) const
{
    if (font == this->font() && drawsItsOwnLine() && !text.isRightToLeft())
        if (const QTextLine *line =
                m_line.line(text, font, const_cast<TilloraPlainLabel *>(this), Qt::LeftToRight))
            return qRound(line->naturalTextWidth());
    return QFontMetrics(font).horizontalAdvance(text);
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
    // As QLabel draws a plain text through its style: the text's own direction, forced.
    const QString shown = text();
    const Qt::LayoutDirection direction = shown.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight;
    const int flags =
        int(QStyle::visualAlignment(direction, alignment())) |
        (direction == Qt::LeftToRight ? Qt::TextForceLeftToRight : Qt::TextForceRightToLeft);
    QPainter painter(this);
    painter.setPen(QPen(palette().brush(foregroundRole()), painter.pen().widthF()));
    m_line.draw(painter, QRectF(contentsRect()), flags, shown);
}

} // namespace mirvanto
