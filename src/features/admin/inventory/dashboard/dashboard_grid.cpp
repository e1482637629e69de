/*
 * Lays the dashboard's six panels out in rows whose make-up follows the width. The constructor
 * builds the panels once into m_panels and places them through arrange. Later, resizeEvent calls
 * arrange when the width crosses a breakpoint, and the same panel objects move into new row
 * widgets. setSearchedRows leaves the panels in place and swaps the bodies of four of them, made
 * by searchedBody as in the constructor.
 */
#include "features/admin/inventory/dashboard/dashboard_grid.h"

#include "core/theme/app_text_styles.h"
#include "features/admin/inventory/dashboard/category_donut.h"
#include "features/admin/inventory/dashboard/dashboard_figures.h"
#include "features/admin/inventory/dashboard/dashboard_panel.h"
#include "features/admin/inventory/dashboard/inventory_insights.h"
#include "features/admin/inventory/dashboard/inventory_trend_chart.h"
#include "features/admin/inventory/dashboard/low_stock_list.h"
#include "features/admin/inventory/dashboard/recent_movements.h"
#include "features/admin/inventory/dashboard/top_inventory_table.h"
#include "features/admin/inventory/inventory_module_theme.h"
#include "shared/ui/tillora_icons.h"
#include "shared/ui/tillora_label.h"

#include <QHBoxLayout>
#include <QResizeEvent>
#include <QVBoxLayout>

namespace mirvanto {

namespace {

// The values index m_panels and run parallel to the object names in the constructor, so a new
// order here needs the same order in both lists.
enum Panel { Trend, Category, LowStock, Recent, Top, Insights };

// A shorter list comes back whole and an empty one stays empty, so callers need no length check.
QList<QJsonObject> firstOf(const QList<QJsonObject> &rows, qsizetype count)
{
    return rows.mid(0, count);
}

// The period of the trend: the chosen range's name beside a small arrow.
QWidget *rangeBadge(int rangeDays)
{
    auto *box = new QWidget;
    box->setObjectName(QStringLiteral("trendRangeLabel"));
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    auto *text = new TilloraLabel(
        DashboardFigures::rangeLabel(rangeDays), AppTextStyles::caption().withWeight(600),
        [] { return inventoryMutedText(); }, box);
    text->setObjectName(QStringLiteral("trendRangeText"));
    row->addWidget(text);
    auto *arrow = new TilloraLabel(
        TilloraIcons::glyph(QStringLiteral("arrow_drop_down")), AppTextStyles::caption(),
        [] { return inventoryMutedText(); }, box);
    arrow->setFont(TilloraIcons::font(16));
    row->addWidget(arrow);
    return box;
}

} // namespace

DashboardGrid::DashboardGrid(Rows rows, bool canViewCost, int rangeDays,
                             const InventoryCurrencyData &currency, QWidget *parent)
    : QWidget(parent)
    , m_canViewCost(canViewCost)
    , m_currency(currency)
{
    setObjectName(QStringLiteral("dashboardGrid"));
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(8);
    // searchedBody reads m_canViewCost and m_currency here, so both must be set by now, as the
    // initializer list does.
    m_panels = {
        new DashboardPanel(QStringLiteral("Stock Trend"), QStringLiteral("Net inventory movement"),
                           rangeBadge(rangeDays), new InventoryTrendChart(rows.trend)),
        new DashboardPanel(QStringLiteral("Inventory by Category"), {}, nullptr,
                           new CategoryDonut(rows.categories)),
        new DashboardPanel(QStringLiteral("Low Stock Alerts"), {}, nullptr,
                           searchedBody(LowStock, rows)),
        new DashboardPanel(QStringLiteral("Recent Stock Movements"), {}, nullptr,
                           searchedBody(Recent, rows)),
        new DashboardPanel(QStringLiteral("Top Inventory"), {}, nullptr, searchedBody(Top, rows)),
        new DashboardPanel(QStringLiteral("Inventory Insights"), {}, nullptr,
                           searchedBody(Insights, rows)),
    };
    static const char *const names[] = {"trendPanel",  "categoryPanel", "lowStockPanel",
                                        "recentPanel", "topPanel",      "insightsPanel"};
    for (qsizetype i = 0; i < m_panels.size(); ++i) {
        m_panels[i]->setParent(this);
        m_panels[i]->setObjectName(QLatin1String(names[i]));
        // Ignored keeps the content's size hints out of the width, so the shares given in arrange
        // divide the row.
        m_panels[i]->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    }
    // No resize event has come yet, so the parent's width stands in; without a parent, 1280 gives
    // Wide. resizeEvent corrects the choice later.
    arrange(arrangementFor(parent ? parent->width() : 1280));
}

// Expects one of the four searched panels: a value without its own case, as Insights is, gets the
// insights body. The three lists are cut to 5, 5 and 6 rows; the expiry rows are passed uncut.
QWidget *DashboardGrid::searchedBody(int panel, const Rows &rows) const
{
    switch (panel) {
    case LowStock:
        return new LowStockList(firstOf(rows.lowStock, 5));
    case Recent:
        return new RecentMovements(firstOf(rows.recent, 5));
    case Top:
        return new TopInventoryTable(firstOf(rows.top, 6), m_canViewCost, m_currency);
    default:
        return new InventoryInsights(rows.kpis, rows.expiry);
    }
}

void DashboardGrid::setSearchedRows(const Rows &rows)
{
    for (const Panel panel : {LowStock, Recent, Top, Insights})
        m_panels[panel]->setBody(searchedBody(panel, rows));
}

// The bounds are inclusive: 1280 is Wide, 1279 and 820 are TwoColumns, 819 is OneColumn.
DashboardGrid::Arrangement DashboardGrid::arrangementFor(int width)
{
    if (width >= 1280) return Arrangement::Wide;
    if (width >= 820) return Arrangement::TwoColumns;
    return Arrangement::OneColumn;
}

void DashboardGrid::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const Arrangement wanted = arrangementFor(event->size().width());
    if (wanted != m_arrangement) arrange(wanted);
}

void DashboardGrid::arrange(Arrangement arrangement)
{
    // m_arrangement starts as OneColumn, so without m_arranged a first call for OneColumn would
    // return here and leave the grid empty.
    if (m_arranged && arrangement == m_arrangement) return;
    m_arranged = true;
    m_arrangement = arrangement;
    struct Cell
    {
        Panel panel;
        // Stretch factor within the row. In the wide first row at 1280 px, three gaps of 8 leave
        // 1256 px for 17 shares: about 369 px for Trend and 296 for each of the others.
        int share;
    };
    struct Line
    {
        QList<Cell> cells;
        int height;
    };
    QList<Line> lines;
    switch (arrangement) {
    case Arrangement::Wide:
        lines = {{{{Trend, 5}, {Category, 4}, {LowStock, 4}, {Recent, 4}}, 282},
                 {{{Top, 7}, {Insights, 3}}, 294}};
        break;
    case Arrangement::TwoColumns:
        lines = {{{{Trend, 1}, {Category, 1}}, 282},
                 {{{LowStock, 1}, {Recent, 1}}, 282},
                 {{{Top, 1}, {Insights, 1}}, 300}};
        break;
    case Arrangement::OneColumn:
        lines = {{{{Trend, 1}}, 282},  {{{Category, 1}}, 282}, {{{LowStock, 1}}, 282},
                 {{{Recent, 1}}, 282}, {{{Top, 1}}, 320},      {{{Insights, 1}}, 300}};
        break;
    }
    // The panels move into new rows; the old rows go.
    for (DashboardPanel *panel : std::as_const(m_panels))
        panel->setParent(this);
    // The panels went back to the grid first, because deleting a row widget deletes its children
    // too. takeAt hands over the layout item, which has to be deleted apart from its widget.
    while (QLayoutItem *item = m_column->takeAt(0)) {
        if (QWidget *old = item->widget()) old->deleteLater();
        delete item;
    }
    for (const Line &line : std::as_const(lines)) {
        auto *holder = new QWidget(this);
        holder->setObjectName(QStringLiteral("dashboardGridRow"));
        auto *row = new QHBoxLayout(holder);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(8);
        for (const Cell &cell : line.cells) {
            DashboardPanel *panel = m_panels[cell.panel];
            panel->setFixedHeight(line.height);
            row->addWidget(panel, cell.share);
            // A change of parent hides a widget, so the panel has to be shown again.
            panel->show();
        }
        holder->setFixedHeight(line.height);
        m_column->addWidget(holder);
    }
}

} // namespace mirvanto
