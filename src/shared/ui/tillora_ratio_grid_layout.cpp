/*
 * Arranges items row by row in equal columns, with the column count and an optional tile shape
 * supplied by callbacks. One routine, doLayout, serves both measuring and placing, so the height
 * reported for a width matches the geometry later applied at that width.
 */
#include "shared/ui/tillora_ratio_grid_layout.h"

#include <algorithm>

namespace mirvanto {

namespace {

int itemHeight(QLayoutItem *item, int width)
{
    // A hidden widget's item counts as empty: it adds no height but still takes up its cell in the
    // grid.
    if (!item || item->isEmpty()) return 0;
    if (item->hasHeightForWidth()) return item->heightForWidth(width);
    return item->sizeHint().height();
}

} // namespace

TilloraRatioGridLayout::TilloraRatioGridLayout(Columns columns, Ratio ratio, int gap,
                                               QWidget *parent)
    : QLayout(parent)
    , m_columns(std::move(columns))
    , m_ratio(std::move(ratio))
    , m_gap(gap)
{
    setContentsMargins(0, 0, 0, 0);
}

TilloraRatioGridLayout::~TilloraRatioGridLayout()
{
    // The layout owns its items; deleting a widget's item leaves the widget itself alone.
    while (QLayoutItem *item = takeAt(0))
        delete item;
}

void TilloraRatioGridLayout::addItem(QLayoutItem *item)
{
    m_items.push_back(item);
}

QLayoutItem *TilloraRatioGridLayout::takeAt(int index)
{
    if (index < 0 || index >= m_items.size()) return nullptr;
    return m_items.takeAt(index);
}

int TilloraRatioGridLayout::heightForWidth(int width) const
{
    return doLayout(QRect(0, 0, width, 0), false);
}

void TilloraRatioGridLayout::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    doLayout(rect, true);
}

QSize TilloraRatioGridLayout::sizeHint() const
{
    return QSize(300, heightForWidth(300));
}

QSize TilloraRatioGridLayout::minimumSize() const
{
    return QSize(100, 0);
}

int TilloraRatioGridLayout::doLayout(const QRect &rect, bool apply) const
{
    if (m_items.isEmpty()) return 0;
    const int columns = columnsAt(rect.width());
    // columnsAt gives at least 1, so this division and the loop step are sound. The fraction is
    // kept so that rounding does not add up: width 500, 3 columns and gap 12 give 158.67, with
    // tiles 158 wide at x 0, 170 and 341.
    const double tile = (rect.width() - (columns - 1) * double(m_gap)) / columns;
    const double ratio = m_ratio ? m_ratio(columns) : 0;
    int y = rect.y();
    for (qsizetype start = 0; start < m_items.size(); start += columns) {
        int rowHeight = 0;
        const qsizetype end = std::min(m_items.size(), start + columns);
        for (qsizetype i = start; i < end; ++i)
            rowHeight = std::max(rowHeight,
                                 ratio > 0 ? int(tile / ratio) : itemHeight(m_items[i], int(tile)));
        if (apply)
            for (qsizetype i = start; i < end; ++i) {
                const int x = rect.x() + int((i - start) * (tile + m_gap));
                m_items[i]->setGeometry(QRect(x, y, int(tile), rowHeight));
            }
        y += rowHeight + m_gap;
    }
    // Takes off the gap added after the last row: rows of 100 and 80 with gap 12 bring y to 204,
    // and the height is 192.
    return y - m_gap - rect.y();
}

} // namespace mirvanto
