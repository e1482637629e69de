/*
 * Places items in wrapping rows and reports the height a given width leads to. heightForWidth()
 * and setGeometry() run the same pass, the first without moving anything, so measured and applied
 * rows break alike. The layout owns its items from addItem() until takeAt() gives them back.
 */
#include "shared/ui/tillora_flow_layout.h"

#include <QWidget>

namespace mirvanto {

TilloraFlowLayout::TilloraFlowLayout(QWidget *parent, int spacing)
    : QLayout(parent)
{
    setSpacing(spacing);
    setContentsMargins(0, 0, 0, 0);
}

TilloraFlowLayout::~TilloraFlowLayout()
{
    // takeAt() shortens the list and returns null once it is empty, which ends the loop.
    while (QLayoutItem *item = takeAt(0))
        delete item;
}

void TilloraFlowLayout::addItem(QLayoutItem *item)
{
    m_items.push_back(item);
}

QLayoutItem *TilloraFlowLayout::takeAt(int index)
{
    if (index < 0 || index >= m_items.size()) return nullptr;
    return m_items.takeAt(index);
}

int TilloraFlowLayout::heightForWidth(int width) const
{
    return doLayout(QRect(0, 0, width, 0), false);
}

void TilloraFlowLayout::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    doLayout(rect, true);
}

QSize TilloraFlowLayout::sizeHint() const
{
    int width = 0;
    int height = 0;
    for (const QLayoutItem *item : m_items) {
        width += item->sizeHint().width() + spacing();
        height = std::max(height, item->sizeHint().height());
    }
    const QMargins m = contentsMargins();
    // The hint is one unbroken row: widths 50 and 30 with a gap of 8 give 96, less the last gap
    // 88. Without items the sum would be -8, so it is held at 0.
    return QSize(std::max(0, width - spacing()) + m.left() + m.right(),
                 height + m.top() + m.bottom());
}

QSize TilloraFlowLayout::minimumSize() const
{
    QSize size;
    for (const QLayoutItem *item : m_items)
        size = size.expandedTo(item->minimumSize());
    const QMargins m = contentsMargins();
    return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

QSize TilloraFlowLayout::itemSize(const QLayoutItem *item, int rowWidth) const
{
    const QSize hint = item->sizeHint();
    if (hint.width() <= rowWidth) return hint;
    return QSize(rowWidth,
                 item->hasHeightForWidth() ? item->heightForWidth(rowWidth) : hint.height());
}

int TilloraFlowLayout::doLayout(const QRect &rect, bool apply) const
{
    const QMargins m = contentsMargins();
    const QRect area = rect.adjusted(m.left(), m.top(), -m.right(), -m.bottom());
    const int gap = spacing();
    const int lineGap = m_lineSpacing < 0 ? gap : m_lineSpacing;
    int y = area.top();
    int i = 0;
    while (i < m_items.size()) {
        // Collect one row.
        int rowWidth = 0;
        int rowHeight = 0;
        int j = i;
        while (j < m_items.size()) {
            const QSize s = itemSize(m_items.at(j), area.width());
            // In an area 120 wide with a gap of 8, widths 60 and 50 make 118; a third item of 40
            // would make 166 and starts the next row.
            const int next = rowWidth == 0 ? s.width() : rowWidth + gap + s.width();
            // The first item of a row is taken whatever its width, so each turn of the outer loop
            // moves on by at least one item.
            if (j > i && next > area.width()) break;
            rowWidth = next;
            rowHeight = std::max(rowHeight, s.height());
            ++j;
        }
        if (apply) {
            // QRect::right() is one less than left plus width, hence the + 1: a row of 150 in an
            // area of 200 starts at 50.
            int x = (m_rowAlignment & Qt::AlignRight) ? area.right() + 1 - rowWidth : area.left();
            for (int k = i; k < j; ++k) {
                const QSize s = itemSize(m_items.at(k), area.width());
                const int top =
                    (m_rowAlignment & Qt::AlignVCenter) ? y + (rowHeight - s.height()) / 2 : y;
                m_items.at(k)->setGeometry(QRect(QPoint(x, top), s));
                x += s.width() + gap;
            }
        }
        y += rowHeight + lineGap;
        i = j;
    }
    // The gap after the last row is taken off: rows of 20 and 30 with a gap of 8 bring y to 66 and
    // give 58. With no items the result would be negative, so it is held at 0.
    return std::max(0, y - lineGap - area.top()) + m.top() + m.bottom();
}

} // namespace mirvanto
