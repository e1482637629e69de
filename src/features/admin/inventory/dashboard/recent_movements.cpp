/*
 * Lists stock moves, one line each, in the order the rows arrive. The move type of a row is first
 * reduced to a direction, and that one value then drives the icon, the tag, the colour and the
 * sign of the quantity, which keeps them in agreement. The constructor does all the work and keeps
 * no data, and an empty list ends early with a message. Dividers come from the low-stock list's
 * helper.
 */
#include "features/admin/inventory/dashboard/recent_movements.h"

#include "core/theme/app_text_styles.h"
#include "features/admin/inventory/dashboard/dashboard_figures.h"
#include "features/admin/inventory/dashboard/dashboard_panel.h"
#include "features/admin/inventory/dashboard/low_stock_list.h"
#include "features/admin/inventory/inventory_module_theme.h"
#include "features/admin/inventory/inventory_movement_direction.h"
#include "shared/ui/tillora_label.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace mirvanto {

namespace {

// Keeps a line readable when a name or SKU is blank, showing "-" in its place.
QString orDash(const QString &text)
{
    return text.isEmpty() ? QStringLiteral("-") : text;
}

// The neutral case leaves the switch and shares the final return, so a value outside the three
// named directions would get the two-way arrow as well. With no default label, compilers can warn
// when a new direction is not handled here.
QString iconFor(MovementDirection direction)
{
    switch (direction) {
    case MovementDirection::In:
        return QStringLiteral("arrow_upward");
    case MovementDirection::Out:
        return QStringLiteral("arrow_downward");
    case MovementDirection::Neutral:
        break;
    }
    return QStringLiteral("swap_vert");
}

} // namespace

RecentMovements::RecentMovements(const QList<QJsonObject> &rows, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("recentMovements"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    if (rows.isEmpty()) {
        column->addWidget(new PanelEmpty(QStringLiteral("No recent movements."), this));
        return;
    }
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const QJsonObject &row = rows.at(i);
        // The text is cleaned before it is classified, and the result stays fixed for the rest of
        // the row.
        const MovementDirection direction =
            movementDirection(DashboardFigures::clean(row.value(QStringLiteral("move_type"))));
        const QColor colour = movementDirectionColor(direction);
        if (i > 0) column->addWidget(panelDivider());
        auto *line = new QWidget(this);
        line->setObjectName(QStringLiteral("recentMove"));
        auto *layout = new QHBoxLayout(line);
        layout->setContentsMargins(0, 6, 0, 6);
        layout->setSpacing(8);
        layout->addWidget(new ProductThumbnail(row, 30, iconFor(direction), colour, line));
        auto *tag = new TilloraLabel(movementDirectionTag(direction),
                                     AppTextStyles::caption().withWeight(700),
                                     TilloraLabel::fixed(colour), line);
        tag->setObjectName(QStringLiteral("recentMoveTag"));
        // A fixed width makes the product names start at the same place in each line, whatever the
        // tag says.
        tag->setFixedWidth(38);
        layout->addWidget(tag);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(1);
        auto *name = new TilloraLabel(
            orDash(DashboardFigures::clean(row.value(QStringLiteral("product_name")))),
            AppTextStyles::caption().withWeight(600), [] { return inventoryText(); }, line);
        // Name and SKU ignore their width hints and share the stretching middle cell, so a long
        // name gives way before the quantity and date at the right do.
        name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        auto *sku = new TilloraLabel(
            QStringLiteral("SKU: ") +
                orDash(DashboardFigures::clean(row.value(QStringLiteral("sku")))),
            AppTextStyles::caption().withSize(11), [] { return inventoryMutedText(); }, line);
        sku->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        texts->addWidget(name);
        texts->addWidget(sku);
        layout->addLayout(texts, 1);
        auto *right = new QVBoxLayout;
        right->setSpacing(1);
        // The direction gives the sign; a neutral move keeps the sign it came with.
        Decimal amount = DashboardFigures::number(row.value(QStringLiteral("qty")));
        // The sign is put in front as text below, so a signed amount would show two. For an
        // outgoing move, stored quantities of -5 and 5 both come out as 5 behind the same sign.
        if (direction != MovementDirection::Neutral) amount = amount.abs();
        auto *qty = new TilloraLabel(
            movementDirectionSign(direction) + DashboardFigures::quantity(amount),
            AppTextStyles::caption().withWeight(700), TilloraLabel::fixed(colour), line);
        qty->setObjectName(QStringLiteral("recentMoveQty"));
        qty->setAlignment(Qt::AlignRight);
        QJsonValue when = row.value(QStringLiteral("effective_at"));
        // Falls back to the creation time when the effective time is absent or JSON null. An empty
        // string is neither, so it does not trigger the fallback.
        if (when.isNull() || when.isUndefined()) when = row.value(QStringLiteral("created_at"));
        auto *day = new TilloraLabel(
            DashboardFigures::shortDate(when), AppTextStyles::caption().withSize(10),
            [] { return inventoryMutedText(); }, line);
        day->setAlignment(Qt::AlignRight);
        right->addWidget(qty);
        right->addWidget(day);
        // Added without a stretch, so this column takes the width its texts ask for and the middle
        // cell gets the rest.
        layout->addLayout(right);
        column->addWidget(line);
    }
    // Absorbs the height left over, so a few moves do not spread over the panel.
    column->addStretch(1);
}

} // namespace mirvanto
