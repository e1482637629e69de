/*
 * Builds the low-stock panel and provides two building blocks for panel lists, a product line and
 * a thin divider. The list constructor goes through its rows once, picks a state and colour from
 * the quantity on hand, and passes ready-made texts to the product line builder. Both helpers
 * return widgets without a parent, so the caller has to put them into a layout, which then gives
 * them one. An empty list shows a message and nothing else.
 */
#include "features/admin/inventory/dashboard/low_stock_list.h"

#include "core/theme/app_text_styles.h"
#include "core/theme/theme_roles.h"
#include "features/admin/inventory/dashboard/dashboard_figures.h"
#include "features/admin/inventory/dashboard/dashboard_panel.h"
#include "features/admin/inventory/inventory_module_theme.h"
#include "shared/ui/tillora_kit_style.h"
#include "shared/ui/tillora_label.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace mirvanto {

namespace {

// Fills its single pixel row with the border colour fetched at paint time, so it keeps no colour
// of its own that could go stale.
class Divider : public QWidget
{
public:
    Divider()
    {
        setFixedHeight(1);
        followTheme(this);
    }

protected:
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), inventoryBorder()); }
};

QString orDash(const QString &text)
{
    return text.isEmpty() ? QStringLiteral("-") : text;
}

} // namespace

QWidget *panelDivider()
{
    return new Divider;
}

// The child widgets belong to the returned line, but the line itself has no owner until the caller
// adds it to a layout that sits on a widget. The row object goes to the thumbnail alone; the texts
// must come in already formatted.
QWidget *compactProductRow(const QJsonObject &row, const QString &icon, const QColor &color,
                           const QString &title, const QString &subtitle, const QString &trailing,
                           const QString &status, const QColor &statusColor)
{
    auto *line = new QWidget;
    line->setObjectName(QStringLiteral("compactProductRow"));
    auto *layout = new QHBoxLayout(line);
    layout->setContentsMargins(0, 6, 0, 6);
    layout->setSpacing(8);
    layout->addWidget(new ProductThumbnail(row, 32, icon, color, line));
    auto *texts = new QVBoxLayout;
    texts->setSpacing(1);
    auto *name = new TilloraLabel(
        title, AppTextStyles::caption().withWeight(600), [] { return inventoryText(); }, line);
    name->setObjectName(QStringLiteral("compactProductTitle"));
    // Title and subtitle ignore their width hints and sit in the one stretching cell, so they give
    // way first when space is short and the trailing text and pill keep their size.
    name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto *sub = new TilloraLabel(
        subtitle, AppTextStyles::caption().withSize(11), [] { return inventoryMutedText(); }, line);
    sub->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    texts->addWidget(name);
    texts->addWidget(sub);
    layout->addLayout(texts, 1);
    auto *tail = new TilloraLabel(
        trailing, AppTextStyles::caption().withSize(11).withWeight(600),
        [] { return inventoryMutedText(); }, line);
    tail->setObjectName(QStringLiteral("compactProductTrailing"));
    layout->addWidget(tail);
    layout->addWidget(new StatusPill(status, statusColor, line));
    return line;
}

LowStockList::LowStockList(const QList<QJsonObject> &rows, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("lowStockList"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    if (rows.isEmpty()) {
        column->addWidget(new PanelEmpty(QStringLiteral("No low stock alerts."), this));
        return;
    }
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const QJsonObject &row = rows.at(i);
        // Zero and negative quantities both count as out. The same flag picks the colour, shared
        // by icon and pill, and the pill's word, so the two cannot disagree.
        const bool out = !DashboardFigures::number(row.value(QStringLiteral("qty"))).isPositive();
        const QColor colour = out ? theme_role::danger() : theme_role::warning();
        // Dividers go between rows, not around them: 3 rows get 2.
        if (i > 0) column->addWidget(panelDivider());
        column->addWidget(compactProductRow(
            row, QStringLiteral("inventory_2"), colour,
            orDash(DashboardFigures::clean(row.value(QStringLiteral("product_name")))),
            QStringLiteral("SKU: ") +
                orDash(DashboardFigures::clean(row.value(QStringLiteral("sku")))),
            QStringLiteral("On Hand: ") +
                DashboardFigures::quantity(row.value(QStringLiteral("qty"))),
            out ? QStringLiteral("Out") : QStringLiteral("Low"), colour));
    }
    // Takes up the spare height, so a short list stays at the top of the panel.
    column->addStretch(1);
}

} // namespace mirvanto
