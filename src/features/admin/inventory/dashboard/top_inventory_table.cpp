/*
 * Builds a table from plain box layouts instead of a table view: a header band, then one
 * fixed-height line per product with dividers between. Header and lines are separate layouts, so
 * they line up only because they use the same margins, spacing and stretch shares, and because
 * their cells ignore their own width hints. The stock value column appears in both or in neither,
 * depending on whether the user may see costs. A product's status is worked out by a static
 * function of its row, apart from any widget.
 */
#include "features/admin/inventory/dashboard/top_inventory_table.h"

#include "core/theme/app_text_styles.h"
#include "core/theme/theme_controller.h"
#include "core/theme/theme_roles.h"
#include "features/admin/inventory/dashboard/dashboard_figures.h"
#include "features/admin/inventory/dashboard/dashboard_panel.h"
#include "features/admin/inventory/dashboard/low_stock_list.h"
#include "features/admin/inventory/inventory_module_theme.h"
#include "shared/ui/tillora_kit_style.h"
#include "shared/ui/tillora_label.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace mirvanto {

namespace {

QString orDash(const QString &text)
{
    return text.isEmpty() ? QStringLiteral("-") : text;
}

// Paints the rounded header background and holds the title cells, which the table adds through a
// layout set on the band. The fill colour is read at paint time.
class HeaderBand : public QWidget
{
public:
    HeaderBand()
    {
        setFixedHeight(34);
        followTheme(this);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(inventoryTableHeader());
        p.drawRoundedRect(rect(), 8, 8);
    }
};

struct Column
{
    QString title;
    // Stretch factor, not pixels: a column gets its share of the width left after margins and
    // gaps.
    int share;
    bool right;
};

// Used for titles and values alike, which gives both the same sizing rule. The width hint is
// ignored, so content never shifts a column and the stretch share alone decides. The tooltip holds
// the full text even when the label is cut.
TilloraLabel *cell(const QString &text, const TilloraTextStyle &style,
                   TilloraLabel::ColorRole colour, bool right, QWidget *parent)
{
    auto *label = new TilloraLabel(text, style, std::move(colour), parent);
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    label->setAlignment((right ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
    // One line, cut with an ellipsis where the column is too narrow; the whole text on hover.
    label->setMaxLines(1);
    label->setToolTip(text);
    return label;
}

} // namespace

// The order of the tests matters: nothing on hand is "Out" whatever the reorder point. A reorder
// point of zero or less switches the "Low" test off. So 0 on hand gives "Out", 5 on hand with a
// reorder point of 5 gives "Low", and 3 on hand with a reorder point of 0 gives "Healthy".
TopInventoryTable::Status TopInventoryTable::statusOf(const QJsonObject &row)
{
    const Decimal q = DashboardFigures::number(row.value(QStringLiteral("qty")));
    const Decimal r = DashboardFigures::number(row.value(QStringLiteral("reorder_point")));
    if (!q.isPositive()) return {QStringLiteral("Out"), theme_role::danger()};
    if (r.isPositive() && q <= r) return {QStringLiteral("Low"), theme_role::warning()};
    return {QStringLiteral("Healthy"), theme_role::success()};
}

TopInventoryTable::TopInventoryTable(const QList<QJsonObject> &rows, bool canViewCost,
                                     const InventoryCurrencyData &currency, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("topInventoryTable"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    if (rows.isEmpty()) {
        column->addWidget(new PanelEmpty(QStringLiteral("No top inventory data."), this));
        return;
    }
    // The shares are repeated as literal numbers where the lines are filled below, so a change in
    // order or share has to be made in both places. With the cost column they add up to 18, which
    // gives Product 4/18 of the free width; without it they add up to 15.
    QList<Column> columns = {{QStringLiteral("Product"), 4, false},
                             {QStringLiteral("SKU"), 2, false},
                             {QStringLiteral("Category"), 3, false},
                             {QStringLiteral("On Hand"), 2, true},
                             {QStringLiteral("Reorder"), 2, true}};
    // Has to go in before Status, as the lines below add their value cell just ahead of the pill.
    if (canViewCost) columns.push_back({QStringLiteral("Stock Value"), 3, true});
    columns.push_back({QStringLiteral("Status"), 2, true});

    // Created without a parent; adding it to the column layout further down makes it a child of
    // the table.
    auto *band = new HeaderBand;
    auto *head = new QHBoxLayout(band);
    head->setContentsMargins(10, 0, 10, 0);
    head->setSpacing(8);
    const TilloraTextStyle headStyle = AppTextStyles::caption().withSize(11).withWeight(700);
    for (const Column &c : std::as_const(columns)) {
        // Keeps the titles in display order, with the stock value title present only when that
        // column is.
        m_titles << c.title;
        head->addWidget(cell(
                            c.title, headStyle, [] { return inventoryMutedText(); }, c.right, band),
                        c.share);
    }
    column->addWidget(band);
    column->addWidget(panelDivider());

    const TilloraTextStyle cellStyle = AppTextStyles::caption().withSize(11.5);
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const QJsonObject &row = rows.at(i);
        if (i > 0) column->addWidget(panelDivider());
        auto *line = new QWidget(this);
        line->setObjectName(QStringLiteral("topInventoryRow"));
        line->setFixedHeight(38);
        auto *layout = new QHBoxLayout(line);
        // Must equal the margins and spacing of the header band, or the values drift away from
        // their titles.
        layout->setContentsMargins(10, 0, 10, 0);
        layout->setSpacing(8);
        auto text = [&](const QString &value, bool right) {
            return cell(
                value, cellStyle, [] { return inventoryText(); }, right, line);
        };
        auto *product = new QWidget(line);
        auto *productRow = new QHBoxLayout(product);
        productRow->setContentsMargins(0, 0, 0, 0);
        productRow->setSpacing(6);
        productRow->addWidget(new ProductThumbnail(row, 24, QStringLiteral("inventory_2"),
                                                   ThemeController::palette().icon, product));
        productRow->addWidget(
            text(orDash(DashboardFigures::clean(row.value(QStringLiteral("product_name")))), false),
            1);
        // Thumbnail and name share one wrapper so that they count as a single column. Without the
        // ignored hint, the thumbnail's width would add to this column and push the others out of
        // line.
        product->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        layout->addWidget(product, 4);
        layout->addWidget(
            text(orDash(DashboardFigures::clean(row.value(QStringLiteral("sku")))), false), 2);
        layout->addWidget(
            text(orDash(DashboardFigures::clean(row.value(QStringLiteral("category_name")))),
                 false),
            3);
        layout->addWidget(text(DashboardFigures::quantity(row.value(QStringLiteral("qty"))), true),
                          2);
        layout->addWidget(
            text(DashboardFigures::quantity(row.value(QStringLiteral("reorder_point"))), true), 2);
        // Same condition as for the header, so titles and cells stay equal in number.
        if (canViewCost)
            layout->addWidget(text(currency.money(row.value(QStringLiteral("stock_value"))), true),
                              3);
        const Status status = statusOf(row);
        // The box takes the column's share while the pill keeps its natural size; the stretch
        // before it pushes it to the right edge, under the right-aligned title.
        auto *pillBox = new QWidget(line);
        pillBox->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        auto *pillRow = new QHBoxLayout(pillBox);
        pillRow->setContentsMargins(0, 0, 0, 0);
        pillRow->addStretch(1);
        pillRow->addWidget(new StatusPill(status.label, status.color, pillBox));
        layout->addWidget(pillBox, 2);
        column->addWidget(line);
    }
    // Collects the spare height below the last line, since the lines themselves have a fixed
    // height.
    column->addStretch(1);
}

} // namespace mirvanto
