/*
 * Turns category stock rows into coloured slices and shows them as a donut beside a legend. The
 * constructor first calls slicesOf, which also fills the total, and everything drawn afterwards
 * comes from those stored slices, so ring, legend and centre figure agree. Without slices it shows
 * a message and builds neither ring nor legend. The ring itself comes from a loadable charts
 * module, and a plain widget takes its place when that module is not available.
 */
#include "features/admin/inventory/dashboard/category_donut.h"

#include "core/theme/app_text_styles.h"
#include "core/theme/theme_controller.h"
#include "core/theme/theme_roles.h"
#include "features/admin/inventory/dashboard/dashboard_figures.h"
#include "features/admin/inventory/dashboard/dashboard_panel.h"
#include "features/admin/inventory/inventory_module_theme.h"
#include "platform/charts_api.h"
#include "platform/loadable_module.h"
#include "shared/ui/tillora_label.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace mirvanto {

namespace {

// Picks a colour by position, starting again after six. With slices capped at kMaxSlices, indexes
// 0 to 5 each reach a different case, the last one being the quiet grey. Raising the cap would
// make colours repeat.
QColor colourAt(qsizetype index)
{
    switch (index % 6) {
    case 0:
        return ThemeController::palette().primary;
    case 1:
        return theme_role::success();
    case 2:
        return theme_role::warning();
    case 3:
        return theme_role::danger();
    case 4:
        return theme_role::info();
    default:
        return inventoryQuietGrey();
    }
}

// The legend's round colour marker, 8 px across and painted without an outline.
class Dot : public QWidget
{
public:
    explicit Dot(const QColor &color)
        : m_color(color)
    {
        setFixedSize(8, 8);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(m_color);
        p.drawEllipse(rect());
    }

private:
    QColor m_color;
};

} // namespace

// Works in two passes, because a share needs the total of all kept slices. The total covers only
// the rows kept, at most kMaxSlices, so the shares are of what is shown and not of every row
// passed in. Rows are taken in the order given, without sorting.
QList<CategoryDonut::Slice> CategoryDonut::slicesOf(const QList<QJsonObject> &rows,
                                                    Decimal *totalOut)
{
    QList<Slice> slices;
    Decimal total;
    for (qsizetype i = 0; i < rows.size() && i < kMaxSlices; ++i) {
        const QJsonObject &row = rows.at(i);
        // "total_qty" is read only when "qty" is missing or null; a "qty" of 0 counts as a real
        // value and is kept.
        const QJsonValue qty =
            row.contains(QStringLiteral("qty")) && !row.value(QStringLiteral("qty")).isNull()
                ? row.value(QStringLiteral("qty"))
                : row.value(QStringLiteral("total_qty"));
        Slice slice;
        slice.name = DashboardFigures::clean(row.value(QStringLiteral("name")));
        if (slice.name.isEmpty()) slice.name = QStringLiteral("Uncategorized");
        slice.quantity = DashboardFigures::number(qty);
        slice.color = colourAt(i);
        total += slice.quantity;
        slices.push_back(slice);
    }
    for (Slice &slice : slices) {
        // A total of zero or less gives 0 percent for each slice instead of a division by zero.
        // With quantities 1250 and 1750 the total is 3000, so the first slice gets 125000 / 3000 =
        // 41.67 and reads "42% (1,250)".
        const Decimal percent =
            total.isPositive() ? slice.quantity * Decimal::fromInt(100) / total : Decimal();
        slice.share = QStringLiteral("%1% (%2)")
                          .arg(DashboardFigures::formatInt(percent),
                               DashboardFigures::formatInt(slice.quantity));
    }
    if (totalOut) *totalOut = total;
    return slices;
}

CategoryDonut::CategoryDonut(const QList<QJsonObject> &rows, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("categoryDonut"));
    m_slices = slicesOf(rows, &m_total);
    // On this path m_view stays null, so view() returns nullptr and callers must check isEmpty()
    // or the pointer first.
    if (m_slices.isEmpty()) {
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(new PanelEmpty(QStringLiteral("No category stock data."), this));
        return;
    }
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);

    // The donut: 48 px hole, 30 px ring, 2 px between sections, the total in the middle.
    ChartDonut ring;
    // The hole as a fraction of the outer radius: 48 + 30 = 78, so about 0.615.
    ring.holeSize = 48.0 / 78.0;
    // The border has the surface's colour, which makes the 2 px between sections look like gaps.
    ring.border = inventorySurface();
    ring.borderWidth = 2;
    for (const Slice &slice : std::as_const(m_slices)) {
        // The conversion to double serves only the drawing; the texts are made from the exact
        // Decimal values.
        ring.values.push_back(slice.quantity.toDouble());
        ring.colours.push_back(slice.color);
    }
    auto *donut = new QWidget(this);
    auto *stack = new QGridLayout(donut);
    stack->setContentsMargins(0, 0, 0, 0);
    const auto *charts = loadableModule<ChartsApi>(kChartsModule, kChartsEntry);
    m_view = charts ? charts->createDonut(ring, 150, donut) : new QWidget(donut);
    m_view->setObjectName(QStringLiteral("categoryDonutView"));
    // 156 is twice the outer radius of 78, so the whole ring fits.
    m_view->setMinimumSize(156, 156);
    stack->addWidget(m_view, 0, 0);
    auto *centre = new QWidget(donut);
    // The centre texts lie over the ring in the same grid cell, so without this they would take
    // mouse events meant for the chart.
    centre->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *centreColumn = new QVBoxLayout(centre);
    centreColumn->setAlignment(Qt::AlignCenter);
    centreColumn->setSpacing(0);
    auto *total = new TilloraLabel(
        DashboardFigures::formatInt(m_total), AppTextStyles::body().withSize(19).withWeight(700),
        [] { return inventoryText(); }, centre);
    total->setObjectName(QStringLiteral("categoryDonutTotal"));
    total->setAlignment(Qt::AlignCenter);
    auto *caption = new TilloraLabel(
        QStringLiteral("Total"), AppTextStyles::caption(), [] { return inventoryMutedText(); },
        centre);
    caption->setAlignment(Qt::AlignCenter);
    centreColumn->addWidget(total);
    centreColumn->addWidget(caption);
    stack->addWidget(centre, 0, 0, Qt::AlignCenter);
    row->addWidget(donut, 5);

    auto *legend = new QWidget(this);
    legend->setObjectName(QStringLiteral("categoryDonutLegend"));
    auto *lines = new QVBoxLayout(legend);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(8);
    // This stretch and the one after the loop keep the lines vertically centred beside the ring.
    lines->addStretch(1);
    for (const Slice &slice : std::as_const(m_slices)) {
        auto *line = new QHBoxLayout;
        line->setSpacing(6);
        line->addWidget(new Dot(slice.color));
        auto *name = new TilloraLabel(
            slice.name, AppTextStyles::caption(), [] { return inventoryText(); }, legend);
        name->setMinimumWidth(20);
        // Ignored drops the label's own width hint, so the name takes whatever the share leaves
        // and a long one cannot widen the legend. The tooltip still gives the full name.
        name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        name->setMaxLines(1); // a long category is cut with an ellipsis
        name->setToolTip(slice.name);
        line->addWidget(name, 1);
        auto *share = new TilloraLabel(
            slice.share, AppTextStyles::caption().withWeight(600),
            [] { return inventoryMutedText(); }, legend);
        share->setObjectName(QStringLiteral("categoryShare"));
        line->addWidget(share);
        // Adding the line to the legend's layout also gives the dot, created without a parent, its
        // owner.
        lines->addLayout(line);
    }
    lines->addStretch(1);
    row->addWidget(legend, 6);
}

} // namespace mirvanto
