/*
 * Text items and width-driven layouts that keep report views cheap to measure and paint. TextLabel
 * and TextLine both turn a line into glyphs through the ReportTextWidths of their font, take its
 * height from there, and hand the glyphs to paintLine(). When a text can't be taken that way,
 * TextLabel falls back to QLabel and TextLine::make() returns null. A TextLine is a layout item,
 * so setGeometry() has to run before paint() shows anything. SplitLayout and WidthGateLayout
 * derive their height from the offered width, and their setGeometry() repeats the decision made in
 * heightForWidth().
 */
#include "features/admin/reports/reports_ui.h"

#include "features/admin/reports/report_text_widths.h"
#include "shared/ui/tillora_icons.h"
#include "shared/ui/tillora_kit_style.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>

#include <algorithm>

namespace mirvanto::reports_ui {

// The conditions rule out settings under which QLabel would treat the text as more than one
// left-aligned line: rich or wrapped text, a buddy, an indent, a frame, the disabled look,
// selection. Sizes and painting both go through this test, so a label is measured and painted by
// the same path. On false the callers ignore the output arguments.
bool TextLabel::plainLine(QList<quint32> &glyphs, QList<QPointF> &positions,
                          qreal &naturalWidth) const
{
    const Qt::Alignment align = alignment();
    if (text().isEmpty() || textFormat() != Qt::PlainText || wordWrap() || !pixmap().isNull() ||
        movie() || buddy() || indent() > 0 || frameWidth() != 0 || !isEnabled() ||
        layoutDirection() != Qt::LeftToRight ||
        (textInteractionFlags() & (Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard)) ||
        (align & Qt::AlignHorizontal_Mask & ~(Qt::AlignLeft | Qt::AlignLeading)) ||
        (align & Qt::AlignVertical_Mask & ~(Qt::AlignVCenter | Qt::AlignTop)))
        return false;
    ReportTextWidths &widths = reportTextWidthsOf(font());
    qreal advance = 0;
    qreal overhang = 0;
    if (!widths.glyphs(text(), glyphs, positions, advance, overhang)) return false;
    naturalWidth = advance + overhang;
    return true;
}

// As QLabel sizes a line of plain text: the line's bounding box (its natural width and its
// height, each rounded up), the margin on each side, the contents margins.
QSize TextLabel::lineSize(qreal naturalWidth) const
{
    // With a natural width of 41.2, a margin of 2 and no contents margins, the width is 42 + 4 =
    // 46. A larger minimumSize() wins over the result.
    const int extra = 2 * margin();
    const QMargins m = contentsMargins();
    const QSize contents(int(std::ceil(naturalWidth)) + extra,
                         int(std::ceil(reportTextWidthsOf(font()).exactLineHeight())) + extra);
    return (contents + QSize(m.left() + m.right(), m.top() + m.bottom())).expandedTo(minimumSize());
}

std::optional<QSize> TextLabel::plainSize() const
{
    QList<quint32> glyphs;
    QList<QPointF> positions;
    qreal width = 0;
    // Polishing can change the font and margins through a style sheet, so it has to come before
    // plainLine() and lineSize() read them.
    ensurePolished();
    if (!plainLine(glyphs, positions, width)) return std::nullopt;
    return lineSize(width);
}

QSize TextLabel::sizeHint() const
{
    if (const std::optional<QSize> size = plainSize()) return *size;
    return QLabel::sizeHint();
}

QSize TextLabel::minimumSizeHint() const
{
    if (const std::optional<QSize> size = plainSize()) return *size;
    return QLabel::minimumSizeHint();
}

namespace {

// As QLabel paints a line of plain text through the style: the line's box placed in the
// contents `box` by the alignment (left, at the top or centred), clipped to them when it does
// not fit, in `brush`; the line's top in the text layout's fixed point, the baseline under it.
void paintLine(QPainter &painter, const QRect &box, bool centred, ReportTextWidths &widths,
               const QList<quint32> &glyphs, const QList<QPointF> &positions, qreal width,
               const QBrush &brush)
{
    const qreal height = widths.exactLineHeight();
    const qreal top = centred ? (box.height() - height) / 2 : 0;
    const QRectF bounds(box.x(), box.y() + top, width, height);
    painter.setPen(QPen(brush, painter.pen().widthF()));
    if (!QRectF(box).contains(bounds)) painter.setClipRect(box, Qt::IntersectClip);
    QGlyphRun run;
    run.setRawFont(widths.rawFont());
    run.setGlyphIndexes(glyphs);
    run.setPositions(positions);
    // Rounded to a 64th of a pixel: a top of 3.3 becomes 211 / 64 = 3.296875. Glyphs are placed
    // from the baseline, hence the added ascent.
    const qreal lineTop = std::round((box.y() + top) * 64) / 64;
    painter.drawGlyphRun(QPointF(box.x(), lineTop + widths.ascent()), run);
}

} // namespace

void TextLabel::paintEvent(QPaintEvent *event)
{
    QList<quint32> glyphs;
    QList<QPointF> positions;
    qreal width = 0;
    if (!plainLine(glyphs, positions, width)) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter painter(this);
    drawFrame(&painter);
    const int m = margin();
    paintLine(painter, contentsRect().adjusted(m, m, -m, -m), bool(alignment() & Qt::AlignVCenter),
              reportTextWidthsOf(font()), glyphs, positions, width,
              palette().brush(foregroundRole()));
}

TextLine *TextLine::make(QWidget *owner, const QString &text, double px, int weight,
                         const QColor &color, int minimumWidth)
{
    // The label's colour as the kit dresses it (read back from its style sheet), and a line
    // that a label of it would paint from its glyphs.
    const QFont font = tilloraFont(px, weight);
    // The owner is asked for its layout direction and not kept, so the caller must see to it that
    // paint() is called from the owner's painting.
    if (text.isEmpty() || owner->layoutDirection() != Qt::LeftToRight) return nullptr;
    QList<quint32> glyphs;
    QList<QPointF> positions;
    qreal advance = 0;
    qreal overhang = 0;
    if (!reportTextWidthsOf(labelFont(font)).glyphs(text, glyphs, positions, advance, overhang))
        return nullptr;
    // An invalid colour takes the theme's text colour of this moment, and the line keeps that
    // value for its lifetime.
    const QColor c = color.isValid() ? color : module_kit::text();
    return new TextLine(text, font, QColor(c.name(QColor::HexArgb)), minimumWidth);
}

// resolve() keeps what `font` sets explicitly and fills in the rest. Measuring, eliding and
// painting all use this font, which is why their widths agree.
QFont TextLine::labelFont(const QFont &font)
{
    // A label under a style sheet takes the application's font for labels, not its parent's.
    return font.resolve(QApplication::font("QLabel"));
}

TextLine::TextLine(const QString &text, const QFont &font, const QColor &color, int minimumWidth)
    : m_text(text)
    , m_font(font)
    , m_color(color)
    , m_minimumWidth(minimumWidth)
{}

int TextLine::lineHeight() const
{
    return int(std::ceil(reportTextWidthsOf(labelFont(m_font)).exactLineHeight()));
}

// As a layout takes such a label with its width ignored: no width wanted, the label's minimum
// width at least, its line's height, and no bound.
QSize TextLine::sizeHint() const
{
    return QSize(0, lineHeight());
}

QSize TextLine::minimumSize() const
{
    return QSize(m_minimumWidth, lineHeight());
}

QSize TextLine::maximumSize() const
{
    return QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
}

// Empty until setGeometry() has given a rectangle with an area. If elidedRight() yields nothing,
// the whole text is used and paint() clips it.
QString TextLine::shownText() const
{
    if (m_rect.isEmpty()) return QString();
    return reportTextWidthsOf(labelFont(m_font))
        .elidedRight(m_text, m_rect.width())
        .value_or(m_text);
}

void TextLine::paint(QPainter &painter) const
{
    ReportTextWidths &widths = reportTextWidthsOf(labelFont(m_font));
    QList<quint32> glyphs;
    QList<QPointF> positions;
    qreal advance = 0;
    qreal overhang = 0;
    // The glyphs are looked up again because the shown text may be a shortened one with an
    // ellipsis, which make() has not tested. Without glyphs nothing is painted.
    const QString shown = shownText();
    if (shown.isEmpty() || !widths.glyphs(shown, glyphs, positions, advance, overhang)) return;
    // The owner's painter goes on to other content, so restore() has to undo the shifted origin,
    // the clip and the pen set below.
    painter.save();
    painter.translate(m_rect.topLeft());
    // Nothing of it reaches past where the label would be.
    painter.setClipRect(QRect(QPoint(0, 0), m_rect.size()), Qt::IntersectClip);
    paintLine(painter, QRect(QPoint(0, 0), m_rect.size()), true, widths, glyphs, positions,
              advance + overhang, QBrush(m_color));
    painter.restore();
}

// Made as a TextLabel, so a plain single line takes the glyph path.
QLabel *label(const QString &value, double px, int weight, const module_kit::KitColor &color,
              QWidget *parent)
{
    return module_kit::dressLabel(new TextLabel(value, parent), px, weight, color);
}

QWidget *badge(const QString &icon, const QColor &color, int diameter, double alpha, int glyphSize,
               QWidget *parent)
{
    auto *box = new QLabel(parent);
    box->setFixedSize(diameter, diameter);
    box->setAlignment(Qt::AlignCenter);
    box->setPixmap(TilloraIcons::pixmap(icon, color, glyphSize));
    box->setProperty("glyph", icon);
    // The colour is captured by value, so the badge keeps it. The radius is a whole number: a
    // diameter of 28 gives 14, and 27 gives 13.
    module_kit::themedSheet(box, [color, alpha, diameter] {
        return QStringLiteral("background: %1; border-radius: %2px; border: none;")
            .arg(fade(color, alpha).name(QColor::HexArgb))
            .arg(diameter / 2);
    });
    return box;
}

// Tab focus without click focus: the keyboard can reach the frame, while a click leaves the focus
// where it was.
ClickableFrame::ClickableFrame(QWidget *parent)
    : QFrame(parent)
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
}

// A click counts on release, so dragging off the frame before letting go cancels it.
void ClickableFrame::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        Q_EMIT clicked();
    QFrame::mouseReleaseEvent(event);
}

// An activating key is consumed here. Other keys go to QFrame, which lets them travel on to the
// parent.
void ClickableFrame::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter ||
        event->key() == Qt::Key_Space) {
        Q_EMIT clicked();
        return;
    }
    QFrame::keyPressEvent(event);
}

ValueBar::ValueBar(double fraction, const QColor &color, int height, QWidget *parent)
    : QWidget(parent)
    , m_fraction(std::clamp(fraction, 0.0, 1.0))
    , m_color(color)
    , m_height(height)
{
    setFixedHeight(height);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void ValueBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    const QRectF track = rect();
    const qreal r = track.height() / 2;
    p.setBrush(fade(m_color, 0.10));
    p.drawRoundedRect(track, r, r);
    if (m_fraction <= 0) return;
    QRectF fill = track;
    // The fill is at least as wide as the bar is high, so its ends stay round: in a bar of 200 by
    // 7, a fraction of 0.01 would be 2 wide but is drawn 7 wide, while 0.5 is 100 wide.
    fill.setWidth(std::max(track.height(), track.width() * m_fraction));
    p.setBrush(m_color);
    p.drawRoundedRect(fill, r, r);
}

// A hidden widget's item reports itself empty and counts as 0. Height for width is asked first,
// since wrapping content may need more height in a narrow column than its size hint says.
int itemHeight(QLayoutItem *item, int width)
{
    if (!item || item->isEmpty()) return 0;
    if (item->hasHeightForWidth()) return item->heightForWidth(width);
    return item->sizeHint().height();
}

SplitLayout::SplitLayout(int sideBySideFrom, int gap, QWidget *parent)
    : QLayout(parent)
    , m_from(sideBySideFrom)
    , m_gap(gap)
{
    setContentsMargins(0, 0, 0, 0);
}

// The layout owns its items, and takeAt(0) shortens the list until it returns null. Deleting a
// widget's item leaves the widget itself to its parent.
SplitLayout::~SplitLayout()
{
    while (QLayoutItem *item = takeAt(0))
        delete item;
}

void SplitLayout::addItem(QLayoutItem *item)
{
    m_items.push_back(item);
}

QLayoutItem *SplitLayout::takeAt(int index)
{
    if (index < 0 || index >= m_items.size()) return nullptr;
    return m_items.takeAt(index);
}

// A dry run of doLayout(): the same arithmetic as in setGeometry(), but nothing is moved.
int SplitLayout::heightForWidth(int width) const
{
    return doLayout(QRect(0, 0, width, 0), false);
}

void SplitLayout::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    doLayout(rect, true);
}

// Height depends on width here, so the hint is worked out for a nominal width of 400.
QSize SplitLayout::sizeHint() const
{
    return QSize(400, heightForWidth(400));
}

QSize SplitLayout::minimumSize() const
{
    return QSize(100, 0);
}

int SplitLayout::doLayout(const QRect &rect, bool apply) const
{
    QLayoutItem *first = m_items.value(0);
    QLayoutItem *second = m_items.value(1);
    if (!first) return 0;
    if (second && sideBySide(rect.width())) {
        // At a width of 912 with a gap of 12, a share is 100 and the items get 500 and 400. The
        // second takes the remainder, so truncation loses no pixel: 900 gives 493 + 12 + 395.
        const double share = (rect.width() - m_gap) / 9.0;
        const int w1 = int(share * 5);
        const int w2 = rect.width() - m_gap - w1;
        const int h1 = itemHeight(first, w1);
        const int h2 = itemHeight(second, w2);
        if (apply) {
            first->setGeometry(QRect(rect.x(), rect.y(), w1, h1));
            second->setGeometry(QRect(rect.x() + w1 + m_gap, rect.y(), w2, h2));
        }
        return std::max(h1, h2);
    }
    const int h1 = itemHeight(first, rect.width());
    if (apply) first->setGeometry(QRect(rect.x(), rect.y(), rect.width(), h1));
    if (!second) return h1;
    const int h2 = itemHeight(second, rect.width());
    if (apply) second->setGeometry(QRect(rect.x(), rect.y() + h1 + m_gap, rect.width(), h2));
    return h1 + m_gap + h2;
}

WidthGateLayout::WidthGateLayout(int from, int gapBelow, QWidget *parent)
    : QLayout(parent)
    , m_from(from)
    , m_gap(gapBelow)
{
    setContentsMargins(0, 0, 0, 0);
}

WidthGateLayout::~WidthGateLayout()
{
    delete m_item;
}

void WidthGateLayout::addItem(QLayoutItem *item)
{
    // There is room for one item, so adding another destroys the one before it.
    delete m_item;
    m_item = item;
}

QLayoutItem *WidthGateLayout::takeAt(int index)
{
    if (index != 0 || !m_item) return nullptr;
    QLayoutItem *item = m_item;
    // Clearing the member passes ownership to the caller; otherwise the destructor would delete
    // the item too.
    m_item = nullptr;
    return item;
}

// The widget is asked directly because its layout item reports no size while the widget is hidden,
// and a closed gate would then never get the height to open. With a threshold of 600, a gap of 12
// and a widget 80 high, a width of 599 gives 0 and 600 gives 92.
int WidthGateLayout::heightForWidth(int width) const
{
    if (!m_item || width < m_from) return 0;
    QWidget *widget = m_item->widget();
    const int h = widget && widget->layout() && widget->layout()->hasHeightForWidth()
                      ? widget->layout()->totalHeightForWidth(width)
                      : (widget ? (widget->hasHeightForWidth() ? widget->heightForWidth(width)
                                                               : widget->sizeHint().height())
                                : m_item->sizeHint().height());
    return h + m_gap;
}

void WidthGateLayout::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    if (!m_item) return;
    const bool open = rect.width() >= m_from;
    if (QWidget *widget = m_item->widget()) {
        // isHidden() tells the widget's own state even while its parent is not shown. Visibility
        // is touched on a change only, which avoids needless new layout passes.
        if (widget->isHidden() == open) widget->setVisible(open);
        if (open)
            widget->setGeometry(
                QRect(rect.x(), rect.y(), rect.width(), std::max(0, rect.height() - m_gap)));
    }
}

QSize WidthGateLayout::sizeHint() const
{
    return QSize(0, heightForWidth(m_from));
}

} // namespace mirvanto::reports_ui
