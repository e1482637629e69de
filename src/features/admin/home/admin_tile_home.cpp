/*
 * Stacks a replaceable header above the tile grid in one scroll area and adapts both to the window
 * width. The owner supplies callbacks that make the header and fill the grid, and relayout()
 * decides which of them a new width calls for.
 */
#include "features/admin/home/admin_tile_home.h"

#include "features/admin/home/admin_dashboard_screen.h"
#include "shared/ui/tillora_kit_style.h"

#include <QColor>
#include <QFrame>
#include <QPalette>
#include <QVBoxLayout>

namespace mirvanto {

AdminTileHome::AdminTileHome(std::function<QWidget *(bool compact)> makeHeader,
                             std::function<void()> rebuildTiles, QWidget *parent)
    : QScrollArea(parent)
    , m_makeHeader(std::move(makeHeader))
    , m_rebuildTiles(std::move(rebuildTiles))
{
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_content = new QWidget;
    auto *column = new QVBoxLayout(m_content);
    column->setContentsMargins(0, 16, 0, 24);
    column->setSpacing(0);
    auto *headerHolder = new QWidget(m_content);
    m_headerSlot = new QVBoxLayout(headerHolder);
    // No gap under the header.
    m_headerSlot->setSpacing(0);
    column->addWidget(headerHolder);
    m_grid = new AdminTileGrid(m_content);
    column->addWidget(m_grid);
    column->addStretch(1);
    setWidget(m_content);
}

// Returns early when nothing visible would change: 700 and 900 px both give 3 columns at scale
// 1.0. Crossing the compact limit replaces header and tiles; other changes only resize the grid.
void AdminTileHome::relayout(int windowWidth, bool force)
{
    const AdminHomeLayout next = AdminHomeLayout::forWidth(windowWidth);
    const bool compactChanged = !m_laidOut || next.compact != m_layout.compact;
    if (!force && m_laidOut && next.compact == m_layout.compact &&
        next.columns == m_layout.columns && next.scale == m_layout.scale &&
        next.aspect == m_layout.aspect)
        return;
    // Stored before the callbacks run, because the rebuild callback asks this object for its
    // layout.
    m_layout = next;
    m_laidOut = true;
    m_headerSlot->setContentsMargins(next.sidePadding, 0, next.sidePadding, 0);
    if (compactChanged || force) {
        // Deleting the old header also takes it out of the slot's layout.
        delete m_header;
        m_header = m_makeHeader(next.compact);
        m_headerSlot->addWidget(m_header);
        m_rebuildTiles();
        return;
    }
    m_grid->setLayoutMeasures(next);
}

void AdminTileHome::fillBackground(QWidget *owner)
{
    const QColor background = TilloraKitColors::current().background;
    // The viewport and content lie over the owner, so all three get the same colour.
    for (QWidget *w : {owner, viewport(), m_content}) {
        QPalette pal = w->palette();
        pal.setColor(QPalette::Window, background);
        w->setPalette(pal);
        w->setAutoFillBackground(true);
    }
}

} // namespace mirvanto
