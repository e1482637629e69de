/*
 * Turns a map of key figures and a list of expiry rows into three short lines of icon, title,
 * caption and number. A static step first builds the lines as plain strings and needs no widget,
 * so the figures can be had without building the panel. The constructor then lays those lines out
 * and pairs them by position with a fixed set of icons and colours. Nothing is kept after
 * construction: new figures need a new widget.
 */
#include "features/admin/inventory/dashboard/inventory_insights.h"

#include "core/theme/app_text_styles.h"
#include "core/theme/theme_roles.h"
#include "features/admin/inventory/dashboard/dashboard_figures.h"
#include "features/admin/inventory/dashboard/dashboard_panel.h"
#include "features/admin/inventory/inventory_module_theme.h"
#include "shared/ui/tillora_label.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace mirvanto {

// Puts the rows in a fixed order that the constructor relies on for icons and colours. The third
// row has two meanings: with no expiry rows it shows the out-of-stock count, and with 4 of them it
// shows 4 under the caption "Expiry alerts active".
QList<InventoryInsights::Row> InventoryInsights::rowsOf(const QJsonObject &kpis,
                                                        const QList<QJsonObject> &expiryRows)
{
    auto figure = [&](const char *key) {
        return DashboardFigures::formatInt(
            double(DashboardFigures::integer(kpis.value(QLatin1String(key)))));
    };
    QList<Row> rows;
    rows.push_back({QStringLiteral("Fast Moving"), QStringLiteral("Products moved today"),
                    figure("today_movements")});
    rows.push_back({QStringLiteral("Low Moving"), QStringLiteral("Items below reorder level"),
                    figure("low_stock_items")});
    if (expiryRows.isEmpty())
        rows.push_back({QStringLiteral("Dead Stock"), QStringLiteral("Out of stock items"),
                        figure("out_of_stock_items")});
    else
        rows.push_back({QStringLiteral("Dead Stock"), QStringLiteral("Expiry alerts active"),
                        DashboardFigures::formatInt(double(expiryRows.size()))});
    return rows;
}

InventoryInsights::InventoryInsights(const QJsonObject &kpis, const QList<QJsonObject> &expiryRows,
                                     QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("inventoryInsights"));
    // Icons and colours are matched to the rows by index, so both arrays must keep one entry per
    // row of rowsOf and the same order. A fourth row would read past their ends.
    static const char *const icons[] = {"trending_up", "trending_down", "report_problem"};
    const QColor colours[] = {theme_role::success(), theme_role::warning(), theme_role::danger()};
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    const QList<Row> rows = rowsOf(kpis, expiryRows);
    // One stretch above the first row and one after each row share the spare height equally, which
    // spreads the three rows evenly over the panel.
    column->addStretch(1);
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const Row &row = rows.at(i);
        auto *line = new QWidget(this);
        line->setObjectName(QStringLiteral("insightRow"));
        auto *layout = new QHBoxLayout(line);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(10);
        layout->addWidget(new TintedIcon(QLatin1String(icons[i]), colours[i], 42, 21, true, line));
        auto *texts = new QVBoxLayout;
        texts->setSpacing(1);
        auto *title = new TilloraLabel(
            row.title, AppTextStyles::body().withWeight(700), [] { return inventoryText(); }, line);
        auto *caption = new TilloraLabel(
            row.caption, AppTextStyles::caption(), [] { return inventoryMutedText(); }, line);
        caption->setObjectName(QStringLiteral("insightCaption"));
        // Ignoring the width hint lets a long caption shrink with the panel instead of forcing a
        // minimum width on it.
        caption->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        texts->addWidget(title);
        texts->addWidget(caption);
        layout->addLayout(texts, 1);
        auto *value =
            new TilloraLabel(row.value, AppTextStyles::body().withSize(20).withWeight(700),
                             TilloraLabel::fixed(colours[i]), line);
        value->setObjectName(QStringLiteral("insightValue"));
        layout->addWidget(value);
        column->addWidget(line);
        column->addStretch(1);
    }
}

} // namespace mirvanto
