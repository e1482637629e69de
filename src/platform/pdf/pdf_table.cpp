/*
 * Lays out and paints a grid of cells, either whole or cut into one slice per row for a page flow.
 * Layout shares the width among the columns and stores the column widths and row heights that
 * painting then reads, so it has to run before paint(); slices() runs it itself. Both ways of
 * painting end in paintRow(), which draws one row with its part of the grid and is told whether
 * the row is the first or last of its run.
 */
#include "platform/pdf/pdf_table.h"

#include <QPainter>

#include <algorithm>
#include <numeric>

namespace mirvanto {

PdfTable::PdfTable(QList<double> columnFlex, PdfTableStyle style)
    : m_flex(std::move(columnFlex))
    , m_style(std::move(style))
{}

void PdfTable::setHeader(QList<PdfTableCell> cells)
{
    Row row;
    row.cells = std::move(cells);
    row.background = m_style.headerBackground;
    row.header = true;
    m_header = std::move(row);
}

void PdfTable::addRow(QList<PdfTableCell> cells, std::optional<QColor> background)
{
    Row row;
    row.cells = std::move(cells);
    row.background = background;
    m_rows.push_back(std::move(row));
}

// The tallest cell sets the height. Cells past the last column are not measured, and a row without
// content still gets its padding: contents 10 and 22 high with 4 above and below give 22 + 4 + 4 =
// 30.
void PdfTable::layoutRow(Row &row)
{
    const QMarginsF &pad = row.header ? m_style.headerPadding : m_style.cellPadding;
    double height = 0;
    for (qsizetype i = 0; i < row.cells.size() && i < m_widths.size(); ++i) {
        if (!row.cells[i].content) continue;
        const double inner = std::max(0.0, m_widths[i] - pad.left() - pad.right());
        height = std::max(height, row.cells[i].content->layout(inner).height());
    }
    row.height = height + pad.top() + pad.bottom();
}

QSizeF PdfTable::layout(double maxWidth)
{
    m_width = maxWidth;
    const double total = std::accumulate(m_flex.begin(), m_flex.end(), 0.0);
    m_widths.clear();
    // Flex 2, 1, 1 over a width of 400 gives 200, 100, 100. A total of zero gives columns of width
    // 0 instead of dividing by it.
    for (double flex : m_flex)
        m_widths.push_back(total > 0 ? maxWidth * flex / total : 0);
    double height = 0;
    if (m_header) {
        layoutRow(*m_header);
        height += m_header->height;
    }
    for (Row &row : m_rows) {
        layoutRow(row);
        height += row.height;
    }
    return QSizeF(maxWidth, height);
}

void PdfTable::paintRow(QPainter &painter, const Row &row, const QRectF &rect, bool first,
                        bool last) const
{
    painter.save();
    if (row.background) painter.fillRect(rect, *row.background);

    const QMarginsF &pad = row.header ? m_style.headerPadding : m_style.cellPadding;
    double x = rect.left();
    for (qsizetype i = 0; i < m_widths.size(); ++i) {
        const QRectF cell(x, rect.top(), m_widths[i], rect.height());
        if (i < row.cells.size() && row.cells[i].content) {
            const PdfTableCell &c = row.cells[i];
            const QRectF inner = cell.marginsRemoved(pad);
            // Laid out once more because the row keeps only its overall height, and aligning this
            // cell needs the size of its own content.
            const QSizeF size = c.content->layout(inner.width());
            double cx = inner.left();
            // With an inner span from 6 to 94 and content 30 wide, right gives 94 - 30 = 64 and
            // centred gives 6 + (88 - 30) / 2 = 35. Without either flag the content stays at the
            // left.
            if (c.align & Qt::AlignRight)
                cx = inner.right() - size.width();
            else if (c.align & Qt::AlignHCenter)
                cx = inner.left() + (inner.width() - size.width()) / 2;
            double cy = inner.top();
            if (c.align & Qt::AlignBottom)
                cy = inner.bottom() - size.height();
            else if (c.align & Qt::AlignVCenter)
                cy = inner.top() + (inner.height() - size.height()) / 2;
            c.content->paint(painter, QRectF(cx, cy, size.width(), size.height()));
        }
        x += m_widths[i];
    }

    // The grid: the top edge always (outer on the first row of a page), the bottom edge on the
    // last row of a page, the sides and the column lines.
    painter.setBrush(Qt::NoBrush);
    QPen pen(m_style.gridColor, m_style.innerWidth);
    // A square cap runs half the pen width past each end, so lines that meet at a corner leave no
    // notch.
    pen.setCapStyle(Qt::SquareCap);
    x = rect.left();
    for (qsizetype i = 0; i + 1 < m_widths.size(); ++i) {
        x += m_widths[i];
        painter.setPen(pen);
        painter.drawLine(QPointF(x, rect.top()), QPointF(x, rect.bottom()));
    }
    // A row that is not last leaves its bottom edge to the next row, whose top edge lies on the
    // same line; drawing both would double it.
    pen.setWidthF(first ? m_style.outerWidth : m_style.innerWidth);
    painter.setPen(pen);
    painter.drawLine(rect.topLeft(), rect.topRight());
    pen.setWidthF(m_style.outerWidth);
    painter.setPen(pen);
    if (last) painter.drawLine(rect.bottomLeft(), rect.bottomRight());
    painter.drawLine(rect.topLeft(), rect.bottomLeft());
    painter.drawLine(rect.topRight(), rect.bottomRight());
    painter.restore();
}

void PdfTable::paint(QPainter &painter, const QRectF &rect) const
{
    double y = rect.top();
    const qsizetype count = m_rows.size() + (m_header ? 1 : 0);
    qsizetype index = 0;
    const auto one = [&](const Row &row) {
        paintRow(painter, row, QRectF(rect.left(), y, m_width, row.height), index == 0,
                 index == count - 1);
        y += row.height;
        ++index;
    };
    if (m_header) one(*m_header);
    for (const Row &row : m_rows)
        one(row);
}

PdfSlices PdfTable::slices(double width)
{
    layout(width);
    PdfSlices out;
    const auto sliceOf = [this](const Row &row) {
        PdfSlice slice;
        slice.height = row.height;
        slice.keepWithNext = row.header;
        // The closure refers to the table and to the row in place. The table must outlive the
        // slices, and its rows and header must not change until they are painted.
        slice.paint = [this, &row](QPainter &painter, const QRectF &rect, bool first, bool last) {
            paintRow(painter, row, QRectF(rect.left(), rect.top(), m_width, row.height), first,
                     last);
        };
        return slice;
    };
    if (m_header) {
        out.slices.push_back(sliceOf(*m_header));
        if (m_style.repeatHeader) out.repeatedHeader = sliceOf(*m_header);
    }
    for (const Row &row : m_rows)
        out.slices.push_back(sliceOf(row));
    return out;
}

} // namespace mirvanto
