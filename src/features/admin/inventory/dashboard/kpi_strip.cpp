/*
 * Shows five key figures as cards in a grid that reflows with the available width. The figures are
 * computed first as plain data from the key-figure map, then moved into one card each, and the
 * cards live as long as the strip. Width changes move the same cards to other grid cells rather
 * than making new ones. The current column count is remembered, so a resize that stays within one
 * width band leaves the grid untouched.
 */
#include "features/admin/inventory/dashboard/kpi_strip.h"

#include "core/theme/app_text_styles.h"
#include "core/theme/theme_controller.h"
#include "core/theme/theme_roles.h"
#include "features/admin/inventory/dashboard/dashboard_figures.h"
#include "features/admin/inventory/dashboard/dashboard_panel.h"
#include "features/admin/inventory/inventory_module_theme.h"
#include "shared/ui/tillora_kit_style.h"
#include "shared/ui/tillora_label.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QResizeEvent>
#include <QVBoxLayout>

namespace mirvanto {

MetricCard::MetricCard(Figure figure, QWidget *parent)
    : QWidget(parent)
    , m_figure(std::move(figure))
{
    setObjectName(QStringLiteral("metricCard"));
    setFixedHeight(98);
    // With the width hint ignored, the grid's column stretch alone sets the card's width, so a
    // long value cannot make one column wider than the others.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(14, 10, 14, 10);
    row->setSpacing(10);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *title = new TilloraLabel(
        m_figure.title, AppTextStyles::caption().withWeight(600), [] { return inventoryText(); },
        this);
    title->setObjectName(QStringLiteral("metricTitle"));
    auto *value =
        new TilloraLabel(m_figure.value, AppTextStyles::title().withSize(22).withWeight(700),
                         TilloraLabel::fixed(m_figure.color), this);
    value->setObjectName(QStringLiteral("metricValue"));
    auto *subtitle = new TilloraLabel(
        m_figure.subtitle, AppTextStyles::caption(), [] { return inventoryMutedText(); }, this);
    subtitle->setObjectName(QStringLiteral("metricSubtitle"));
    // The three labels give up their width hints too, so long text is cut inside the card instead
    // of pushing the icon out.
    for (TilloraLabel *label : {title, value, subtitle}) {
        label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        label->setMaxLines(1); // one line, cut with an ellipsis
        texts->addWidget(label);
    }
    row->addLayout(texts, 1);
    row->addWidget(new TintedIcon(m_figure.icon, m_figure.color, 58, 28, true, this));
    followTheme(this);
}

// Reads the border and surface colours at each paint instead of storing them, so a repaint is
// enough to pick up a new theme.
void MetricCard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(inventoryBorder(), 1));
    p.setBrush(inventorySurface());
    // A 1 px pen is centred on its path, so the half-pixel inset keeps the whole border inside the
    // widget and on full pixels.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
}

// Returns five figures in either case: the last is the stock value for users who may see costs and
// today's movement count for the others. The three stock states carry a subtitle worked out
// against the total number of products.
QList<MetricCard::Figure> KpiStrip::figuresOf(const QJsonObject &kpis, bool canViewCost,
                                              const InventoryCurrencyData &currency)
{
    auto whole = [&](const char *key) {
        return double(DashboardFigures::integer(kpis.value(QLatin1String(key))));
    };
    const double total = whole("total_products");
    const double inStock = whole("total_products_in_stock");
    const double low = whole("low_stock_items");
    const double out = whole("out_of_stock_items");
    QList<MetricCard::Figure> figures = {
        {QStringLiteral("Total Products"), DashboardFigures::formatInt(total),
         QStringLiteral("All SKUs"), QStringLiteral("inventory_2"),
         ThemeController::palette().primary},
        {QStringLiteral("In Stock"), DashboardFigures::formatInt(inStock),
         DashboardFigures::percentSubtitle(inStock, total), QStringLiteral("inventory"),
         theme_role::success()},
        {QStringLiteral("Low Stock"), DashboardFigures::formatInt(low),
         DashboardFigures::percentSubtitle(low, total), QStringLiteral("warning"),
         theme_role::warning()},
        {QStringLiteral("Out Of Stock"), DashboardFigures::formatInt(out),
         DashboardFigures::percentSubtitle(out, total), QStringLiteral("cancel"),
         theme_role::danger()},
    };
    if (canViewCost)
        figures.push_back({QStringLiteral("Inventory Value"),
                           currency.money(kpis.value(QStringLiteral("total_stock_value")), true),
                           QStringLiteral("Total stock value"), QStringLiteral("payments"),
                           theme_role::info()});
    else
        figures.push_back({QStringLiteral("Today Movements"),
                           DashboardFigures::formatInt(whole("today_movements")),
                           QStringLiteral("Movement count"), QStringLiteral("swap_vert"),
                           theme_role::info()});
    return figures;
}

KpiStrip::KpiStrip(const QJsonObject &kpis, bool canViewCost, const InventoryCurrencyData &currency,
                   QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("kpiStrip"));
    m_grid = new QGridLayout(this);
    m_grid->setContentsMargins(0, 0, 0, 0);
    m_grid->setSpacing(8);
    // The list is a temporary that lives until the loop ends, so its figures can be moved into the
    // cards.
    for (MetricCard::Figure &figure : figuresOf(kpis, canViewCost, currency))
        m_cards.push_back(new MetricCard(std::move(figure), this));
    // The strip has no laid-out width of its own yet, so the parent's width serves as a first
    // estimate, or 1280 (five columns) without a parent. The first resize event corrects it.
    arrange(columnsFor(parent ? parent->width() : 1280));
}

// Each limit belongs to the wider layout: 1280 gives 5 columns and 1279 gives 3, 980 gives 3 and
// 979 gives 2, 620 gives 2 and 619 gives 1.
int KpiStrip::columnsFor(int width)
{
    if (width >= 1280) return 5;
    if (width >= 980) return 3;
    if (width >= 620) return 2;
    return 1;
}

void KpiStrip::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    arrange(columnsFor(event->size().width()));
}

void KpiStrip::arrange(int columns)
{
    // m_columns starts at 0, which columnsFor cannot return, so the call from the constructor
    // always gets through.
    if (columns == m_columns) return;
    m_columns = columns;
    // Removing a card from the grid does not delete it; it remains a child of the strip and is
    // placed again below.
    for (MetricCard *card : std::as_const(m_cards))
        m_grid->removeWidget(card);
    // All five stretches are set, not just those in use: going from 5 columns to 3 would otherwise
    // leave columns 3 and 4 empty but still taking their share of the width.
    for (int c = 0; c < 5; ++c)
        m_grid->setColumnStretch(c, c < columns ? 1 : 0);
    // Fills row by row. With 3 columns the card at index 4 goes to row 4 / 3 = 1, column 4 % 3 =
    // 1, the middle of the second row.
    for (qsizetype i = 0; i < m_cards.size(); ++i)
        m_grid->addWidget(m_cards[i], int(i / columns), int(i % columns));
}

} // namespace mirvanto
