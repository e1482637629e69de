/*
 * Measures and paints the building blocks of a page in two passes. Layout runs from parent to
 * child, handing down a width limit and returning sizes, which the containers keep; paint then
 * walks the same tree and hands each child a rectangle worked out from those kept sizes. So layout
 * must come before paint, and the latest layout is the one painted. Because that state lives in
 * the element, one element placed in two spots would share a single layout. An infinite width
 * means no limit, and anything that fills its width then falls back to its own size or to zero.
 */
#include "platform/pdf/pdf_element.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QTextOption>

#include <algorithm>
#include <cmath>

namespace mirvanto {

namespace {

// QTextLayout breaks a line at the Unicode line separator, not at a plain line feed. The CR LF
// pairs go first, so that no carriage return is left behind in the text.
QString withLineSeparators(QString text)
{
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\n'), QChar::LineSeparator);
    return text;
}

// With 100 points of space and 40 used, right gives 60, centre 30 and left 0. Content wider than
// the space gets 0, so it starts at the left edge and runs over on the right rather than moving to
// a negative offset.
double alignedOffset(Qt::Alignment align, double space, double used)
{
    const double free = std::max(0.0, space - used);
    if (align & Qt::AlignRight) return free;
    if (align & Qt::AlignHCenter) return free / 2;
    return 0;
}

double verticalOffset(Qt::Alignment align, double space, double used)
{
    const double free = std::max(0.0, space - used);
    if (align & Qt::AlignBottom) return free;
    if (align & Qt::AlignVCenter) return free / 2;
    return 0;
}

// Stretch gives 0 like Start: the child begins at the edge, and the caller widens or heightens its
// rectangle instead.
double crossOffset(PdfCross cross, double space, double used)
{
    switch (cross) {
    case PdfCross::Center:
        return std::max(0.0, space - used) / 2;
    case PdfCross::End:
        return std::max(0.0, space - used);
    case PdfCross::Start:
    case PdfCross::Stretch:
        return 0;
    }
    return 0;
}

} // namespace

PdfSlices PdfElement::slices(double width)
{
    const QSizeF size = layout(width);
    PdfSlice slice;
    slice.height = size.height();
    // The piece holds a bare pointer to this element and the size measured here. It takes only the
    // top-left corner of the flow's rectangle, so a larger one does not stretch the element.
    // Laying the element out again at another width before painting would leave this size out of
    // step with it.
    slice.paint = [this, size](QPainter &painter, const QRectF &rect, bool, bool) {
        paint(painter, QRectF(rect.topLeft(), size));
    };
    return {{slice}, std::nullopt};
}

// ---- PdfText ------------------------------------------------------------------------------

PdfText::PdfText(QString text, PdfTextStyle style)
    : m_text(std::move(text))
    , m_style(std::move(style))
    , m_font(m_style.font())
{}

// Replaces any earlier layout with a fresh one, stacking lines downwards from y = 0. A line needs
// its width set before its height can be read, which is why y moves on last.
void PdfText::build(const QString &text, double maxWidth)
{
    m_layout = std::make_unique<QTextLayout>(text, m_font, PdfFonts::layoutDevice());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setUseDesignMetrics(true);
    m_layout->setTextOption(option);
    m_layout->beginLayout();
    double y = 0;
    // -1 stands for no cap; the loop then ends when createLine has no text left and returns an
    // invalid line.
    const int cap = m_style.maxLines > 0 ? m_style.maxLines : -1;
    while (cap < 0 || m_layout->lineCount() < cap) {
        QTextLine line = m_layout->createLine();
        if (!line.isValid()) break;
        line.setLineWidth(maxWidth);
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    m_layout->endLayout();
}

QSizeF PdfText::layout(double maxWidth)
{
    // Text layout needs a finite, positive width. With the huge one, lines in practice end only at
    // explicit line feeds.
    if (!std::isfinite(maxWidth)) maxWidth = 1e6;
    maxWidth = std::max(1.0, maxWidth);
    // Text and style cannot change after construction, so the width alone decides whether the kept
    // result still holds.
    if (m_layout && m_laidOutFor == maxWidth) return m_size;
    m_laidOutFor = maxWidth;

    const QString text = withLineSeparators(m_text);
    build(text, maxWidth);
    const int count = m_layout->lineCount();
    // Reaching the cap does not prove that text was cut: with maxLines 2, a text that ends exactly
    // on its second line has end equal to the text size and stays as it is.
    if (m_style.maxLines > 0 && count == m_style.maxLines) {
        const QTextLine last = m_layout->lineAt(count - 1);
        const int end = last.textStart() + last.textLength();
        if (end < text.size()) {
            // More text than lines: the last line takes the rest, elided to fit.
            QString rest = text.mid(last.textStart());
            // A separator left in the rest would force a new line inside the elided one, so the
            // remaining paragraphs are joined by spaces. Runs of white space in this last line
            // shrink to one space as well.
            rest.replace(QChar::LineSeparator, QLatin1Char(' '));
            const QFontMetricsF metrics(m_font, PdfFonts::layoutDevice());
            const QString elided = metrics.elidedText(rest.simplified(), Qt::ElideRight, maxWidth);
            // The second build keeps the earlier lines' text and swaps everything from the last
            // line on for its elided form, still under the same cap.
            build(text.left(last.textStart()) + elided, maxWidth);
        }
    }

    double width = 0;
    double height = 0;
    for (int i = 0; i < m_layout->lineCount(); ++i) {
        const QTextLine line = m_layout->lineAt(i);
        width = std::max(width, line.naturalTextWidth());
        height = line.y() + line.height();
    }
    // Rounds the width up to a hundredth of a point, 53.123 to 53.13, so the reported size is not
    // narrower than the longest line, unless the limit itself cuts it.
    m_size = QSizeF(std::min(maxWidth, std::ceil(width * 100) / 100), height);
    return m_size;
}

void PdfText::paint(QPainter &painter, const QRectF &rect) const
{
    if (!m_layout) return;
    painter.save();
    painter.setPen(m_style.color);
    for (int i = 0; i < m_layout->lineCount(); ++i) {
        const QTextLine line = m_layout->lineAt(i);
        const double x = alignedOffset(m_style.align, rect.width(), line.naturalTextWidth());
        // Drawing adds the line's own y from build, so only the alignment shift is passed here.
        line.draw(&painter, rect.topLeft() + QPointF(x, 0));
    }
    painter.restore();
}

// ---- PdfRow -------------------------------------------------------------------------------

PdfRow::PdfRow(QList<PdfFlexChild> children, PdfCross cross, double spacing)
    : m_children(std::move(children))
    , m_cross(cross)
    , m_spacing(spacing)
{}

// Children without flex are measured first, in order, each offered what the earlier ones left;
// flex children then split the rest. At width 300 with spacing 10, a fixed child of 70 and flexes
// 1 and 2, 300 - 20 - 70 leaves 210, shared as 70 and 140. Without a width limit there is no rest
// to share, so flex children are measured like fixed ones.
QSizeF PdfRow::layout(double maxWidth)
{
    const bool bounded = std::isfinite(maxWidth);
    m_sizes.assign(m_children.size(), QSizeF());
    // The size is signed, so an empty row gives -1 here and the maximum turns it into no gaps.
    double remaining = maxWidth - m_spacing * std::max<qsizetype>(0, m_children.size() - 1);
    double flexSum = 0;
    double used = 0;
    for (qsizetype i = 0; i < m_children.size(); ++i) {
        const PdfFlexChild &child = m_children[i];
        if (child.flex > 0 && bounded) {
            flexSum += child.flex;
            continue;
        }
        m_sizes[i] = child.element->layout(std::max(0.0, remaining));
        remaining -= m_sizes[i].width();
        used += m_sizes[i].width();
    }
    remaining = std::max(0.0, remaining);
    double height = 0;
    for (qsizetype i = 0; i < m_children.size(); ++i) {
        const PdfFlexChild &child = m_children[i];
        if (child.flex > 0 && bounded) {
            // flexSum is above zero here, since this branch needs a child that the first loop has
            // counted.
            const double width = remaining * child.flex / flexSum;
            // The child's own width is dropped in favour of its share, which keeps the following
            // children in place even when its content is narrower.
            m_sizes[i] = QSizeF(width, child.element->layout(width).height());
            used += width;
        }
        height = std::max(height, m_sizes[i].height());
    }
    used += m_spacing * std::max<qsizetype>(0, m_children.size() - 1);
    // With flex children the row claims the whole width, even if their content does not fill it.
    m_size = QSizeF(flexSum > 0 ? maxWidth : used, height);
    return m_size;
}

// Reads the sizes by child index, so layout must have run. Stretch hands a child the full row
// height without laying it out again: a box's background grows, while text keeps its lines.
void PdfRow::paint(QPainter &painter, const QRectF &rect) const
{
    double x = rect.left();
    for (qsizetype i = 0; i < m_children.size(); ++i) {
        const QSizeF size = m_sizes[i];
        const double height = m_cross == PdfCross::Stretch ? rect.height() : size.height();
        const double y = rect.top() + crossOffset(m_cross, rect.height(), size.height());
        m_children[i].element->paint(painter, QRectF(x, y, size.width(), height));
        x += size.width() + m_spacing;
    }
}

// ---- PdfColumn ----------------------------------------------------------------------------

PdfColumn::PdfColumn(QList<PdfElementPtr> children, PdfCross cross, double spacing)
    : m_children(std::move(children))
    , m_cross(cross)
    , m_spacing(spacing)
{}

// Each child is offered the full width, and heights add up without a limit: 20, 30 and 10 with
// spacing 4 give 68.
QSizeF PdfColumn::layout(double maxWidth)
{
    m_sizes.clear();
    double width = 0;
    double height = 0;
    for (const PdfElementPtr &child : m_children) {
        const QSizeF size = child->layout(maxWidth);
        m_sizes.push_back(size);
        width = std::max(width, size.width());
        height += size.height();
    }
    height += m_spacing * std::max<qsizetype>(0, m_children.size() - 1);
    // Children keep their measured widths in m_sizes; paint widens their rectangles, which is what
    // lets right-aligned text reach the column's far edge.
    if (m_cross == PdfCross::Stretch && std::isfinite(maxWidth)) width = maxWidth;
    m_size = QSizeF(width, height);
    return m_size;
}

void PdfColumn::paint(QPainter &painter, const QRectF &rect) const
{
    double y = rect.top();
    for (qsizetype i = 0; i < m_children.size(); ++i) {
        const QSizeF size = m_sizes[i];
        const double width = m_cross == PdfCross::Stretch ? rect.width() : size.width();
        const double x = rect.left() + crossOffset(m_cross, rect.width(), size.width());
        m_children[i]->paint(painter, QRectF(x, y, width, size.height()));
        y += size.height() + m_spacing;
    }
}

// ---- PdfBox -------------------------------------------------------------------------------

PdfBox::PdfBox(PdfElementPtr child, PdfBoxStyle style)
    : m_child(std::move(child))
    , m_style(std::move(style))
{}

// A fixed width wins over expand, and expand over the child's own width. A fixed width of 200 with
// 14 of padding on both sides offers the child 172. A fixed height is not passed on, so a taller
// child runs past the padding unless clip is set.
QSizeF PdfBox::layout(double maxWidth)
{
    const QMarginsF &pad = m_style.padding;
    const double outer = m_style.width ? *m_style.width : maxWidth;
    const double inner = std::max(0.0, outer - pad.left() - pad.right());
    m_childSize = m_child ? m_child->layout(inner) : QSizeF();
    double width = m_childSize.width() + pad.left() + pad.right();
    if (m_style.width)
        width = *m_style.width;
    else if (m_style.expand && std::isfinite(maxWidth))
        width = maxWidth;
    const double height =
        m_style.height ? *m_style.height : m_childSize.height() + pad.top() + pad.bottom();
    m_size = QSizeF(width, height);
    return m_size;
}

void PdfBox::paint(QPainter &painter, const QRectF &rect) const
{
    if (m_style.background || (m_style.borderColor && m_style.borderWidth > 0)) {
        painter.save();
        // A pen paints half its width on either side of the path. Moving the path in by half keeps
        // the border inside the box: 2 points on a 100 by 50 box trace a 98 by 48 rectangle.
        const double inset = m_style.borderColor ? m_style.borderWidth / 2 : 0;
        const QRectF edge = rect.adjusted(inset, inset, -inset, -inset);
        painter.setBrush(m_style.background ? QBrush(*m_style.background) : QBrush(Qt::NoBrush));
        // The width check matters because QPen treats width 0 as a hairline, not as no line.
        if (m_style.borderColor && m_style.borderWidth > 0) {
            QPen pen(*m_style.borderColor, m_style.borderWidth);
            pen.setJoinStyle(Qt::MiterJoin);
            painter.setPen(pen);
        } else {
            painter.setPen(Qt::NoPen);
        }
        if (m_style.radius > 0)
            painter.drawRoundedRect(edge, m_style.radius, m_style.radius);
        else
            painter.drawRect(edge);
        painter.restore();
    }
    if (!m_child) return;
    const QRectF inner = rect.marginsRemoved(m_style.padding);
    const double x = alignedOffset(m_style.childAlign, inner.width(), m_childSize.width());
    const double y = verticalOffset(m_style.childAlign, inner.height(), m_childSize.height());
    // The width is held to the inner rectangle, but the height is not, so a child that is too tall
    // still gets its full measured height.
    const QRectF childRect(inner.left() + x, inner.top() + y,
                           std::min(inner.width(), std::max(m_childSize.width(), 0.0)),
                           m_childSize.height());
    if (m_style.clip) {
        painter.save();
        // Intersecting keeps a clip set by an outer box in force; replacing it would let this
        // child paint outside that box.
        painter.setClipRect(inner, Qt::IntersectClip);
        m_child->paint(painter, childRect);
        painter.restore();
    } else {
        m_child->paint(painter, childRect);
    }
}

// ---- PdfImage, PdfSpacer, PdfRule ---------------------------------------------------------

PdfImage::PdfImage(QImage image, QSizeF size, PdfImageFit fit)
    : m_image(std::move(image))
    , m_size(size)
    , m_fit(fit)
{}

// The width offered is ignored, so an image can be wider than its parent's space.
QSizeF PdfImage::layout(double)
{
    return m_size;
}

void PdfImage::paint(QPainter &painter, const QRectF &rect) const
{
    if (m_image.isNull() || m_image.width() <= 0 || m_image.height() <= 0) return;
    const QRectF box(rect.topLeft() + QPointF((rect.width() - m_size.width()) / 2,
                                              (rect.height() - m_size.height()) / 2),
                     m_size);
    // A 200 by 100 picture in a 50 by 50 box becomes 50 by 25 with Contain. With Cover it becomes
    // 100 by 50, and the clip below cuts 25 from each side.
    const QSizeF scaled =
        QSizeF(m_image.size())
            .scaled(m_size, m_fit == PdfImageFit::Cover ? Qt::KeepAspectRatioByExpanding
                                                        : Qt::KeepAspectRatio);
    const QRectF target(box.center() - QPointF(scaled.width() / 2, scaled.height() / 2), scaled);
    painter.save();
    if (m_fit == PdfImageFit::Cover) painter.setClipRect(box, Qt::IntersectClip);
    painter.drawImage(target, m_image);
    painter.restore();
}

PdfSpacer::PdfSpacer(double width, double height)
    : m_width(width)
    , m_height(height)
{}

QSizeF PdfSpacer::layout(double maxWidth)
{
    // Any negative width fills the space, or takes none when the width is unlimited.
    const double width = m_width < 0 ? (std::isfinite(maxWidth) ? maxWidth : 0) : m_width;
    return QSizeF(width, m_height);
}

PdfRule::PdfRule(double thickness, QColor color, double radius)
    : m_thickness(thickness)
    , m_color(std::move(color))
    , m_radius(radius)
{}

// As a child without flex in a row of limited width, a rule takes all the width still left,
// leaving nothing for later children.
QSizeF PdfRule::layout(double maxWidth)
{
    return QSizeF(std::isfinite(maxWidth) ? maxWidth : 0, m_thickness);
}

void PdfRule::paint(QPainter &painter, const QRectF &rect) const
{
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_color);
    // Uses its own thickness, not the rectangle's height, so a stretched rule stays thin and sits
    // at the top.
    const QRectF bar(rect.left(), rect.top(), rect.width(), m_thickness);
    if (m_radius > 0)
        painter.drawRoundedRect(bar, m_radius, m_radius);
    else
        painter.drawRect(bar);
    painter.restore();
}

// ---- Builders -----------------------------------------------------------------------------

namespace pdf {

// Returns the concrete type, so a caller can ask for lineCount after layout. Construction resolves
// the font, which throws PdfError when a font file cannot be read.
std::shared_ptr<PdfText> text(const QString &text, const PdfTextStyle &style)
{
    return std::make_shared<PdfText>(text, style);
}

PdfElementPtr row(QList<PdfFlexChild> children, PdfCross cross, double spacing)
{
    return std::make_shared<PdfRow>(std::move(children), cross, spacing);
}

PdfElementPtr column(QList<PdfElementPtr> children, PdfCross cross, double spacing)
{
    return std::make_shared<PdfColumn>(std::move(children), cross, spacing);
}

// The child may be null: the box then measures as padding or its fixed sizes and paints only its
// background and border.
PdfElementPtr box(PdfElementPtr child, const PdfBoxStyle &style)
{
    return std::make_shared<PdfBox>(std::move(child), style);
}

PdfElementPtr image(const QImage &image, QSizeF size, PdfImageFit fit)
{
    return std::make_shared<PdfImage>(image, size, fit);
}

PdfElementPtr spacer(double width, double height)
{
    return std::make_shared<PdfSpacer>(width, height);
}

PdfElementPtr rule(double thickness, const QColor &color, double radius)
{
    return std::make_shared<PdfRule>(thickness, color, radius);
}

} // namespace pdf

} // namespace mirvanto
