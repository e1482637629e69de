/*
 * Draws a line of net quantities over time through a charts module that is loaded at run time. The
 * constructor reads the rows into values, derives the axis step, range, labels and margins from
 * them, and hands the finished description to the module, which returns the view. Colours are
 * applied in a separate pass, so a theme change repaints the view without rebuilding it. Without
 * rows, or without the module, a text message takes the chart's place and the view stays null.
 */
#include "features/admin/inventory/dashboard/inventory_trend_chart.h"

#include "core/theme/app_text_styles.h"
#include "core/theme/theme_controller.h"
#include "features/admin/inventory/dashboard/dashboard_figures.h"
#include "features/admin/inventory/dashboard/dashboard_panel.h"
#include "features/admin/inventory/inventory_module_theme.h"
#include "platform/charts_api.h"
#include "platform/loadable_module.h"
#include "shared/ui/tillora_kit_style.h"

#include <QFontMetrics>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace mirvanto {

namespace {

// Points along a Catmull-Rom curve through `points`, so the line and the area under it bend
// the same way.
QList<QPointF> smoothed(const QList<QPointF> &points)
{
    // One or two points have no bend to smooth, so they are returned as they are and two give a
    // straight line.
    if (points.size() < 3) return points;
    QList<QPointF> out;
    constexpr int steps = 12;
    for (qsizetype i = 0; i + 1 < points.size(); ++i) {
        // The end segments lack an outer neighbour, so the nearest end point is used twice: at i =
        // 0, p0 equals p1.
        const QPointF p0 = points.at(std::max<qsizetype>(0, i - 1));
        const QPointF p1 = points.at(i);
        const QPointF p2 = points.at(i + 1);
        const QPointF p3 = points.at(std::min<qsizetype>(points.size() - 1, i + 2));
        // Stops at t = 11/12, because the segment's end is the next segment's t = 0. The last
        // point is therefore added after the loop: 3 points give 2 * 12 + 1 = 25.
        for (int s = 0; s < steps; ++s) {
            const double t = double(s) / steps;
            const double t2 = t * t;
            const double t3 = t2 * t;
            // Only y follows the spline; x runs straight from p1 to p2, so the curve cannot turn
            // back on itself. With y values 0, 0, 10, 10 and t = 0.5 this gives 0.5 * (5 + 7.5 -
            // 2.5) = 5.
            const double y = 0.5 * ((2 * p1.y()) + (-p0.y() + p2.y()) * t +
                                    (2 * p0.y() - 5 * p1.y() + 4 * p2.y() - p3.y()) * t2 +
                                    (-p0.y() + 3 * p1.y() - 3 * p2.y() + p3.y()) * t3);
            out.push_back(QPointF(p1.x() + (p2.x() - p1.x()) * t, y));
        }
    }
    out.push_back(points.last());
    return out;
}

const ChartsApi *charts()
{
    return loadableModule<ChartsApi>(kChartsModule, kChartsEntry);
}

} // namespace

InventoryTrendChart::InventoryTrendChart(const QList<QJsonObject> &rows, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("inventoryTrendChart"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (rows.isEmpty()) {
        layout->addWidget(new PanelEmpty(QStringLiteral("No movement trend available."), this));
        return;
    }
    QList<QPointF> points;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const double y =
            DashboardFigures::number(rows.at(i).value(QStringLiteral("net_qty"))).toDouble();
        m_values.push_back(y);
        points.push_back(QPointF(double(i), y));
    }
    // The step has to be known first, as the range, the label count and the label format below are
    // all derived from it.
    m_step = DashboardFigures::chartInterval(m_values);

    ChartTrend trend;
    trend.margins = QMargins(0, 4, 4, 0);
    trend.curve = smoothed(points);
    // Both iterators can be dereferenced because the empty case has already returned.
    const auto [low, high] = std::minmax_element(m_values.begin(), m_values.end());
    // The range is stretched to include zero and rounded outwards to whole steps. Values from -3
    // to 12 with a step of 5 give -5 to 15, hence 4 intervals and 5 labels.
    trend.bottom = std::floor(std::min(0.0, *low) / m_step) * m_step;
    trend.top = std::ceil(std::max(0.0, *high) / m_step) * m_step;
    // When all values are zero both ends are 0, and one step is added to give the axis a height.
    if (trend.top <= trend.bottom) trend.top = trend.bottom + m_step;
    if (points.size() < kDotLimit) trend.dots = points;
    trend.labelsFont = AppTextStyles::caption().withSize(10).font();
    // Rounding rather than truncating keeps the top label when the division lands just under a
    // whole number.
    const int lines = int(std::lround((trend.top - trend.bottom) / m_step));
    for (int i = 0; i <= lines; ++i) {
        const double v = trend.bottom + i * m_step;
        const QString label = DashboardFigures::axisLabel(v, m_step);
        m_yLabels.push_back(label);
        trend.yLabels.push_back({label, v});
    }
    const int last = int(rows.size()) - 1;
    // A single row has last = 0; an end of 1 keeps the x range from having no width.
    trend.xMax = std::max(last, 1);
    // From nine rows on, every second point is labelled. Nine rows label 0, 2, 4, 6 and 8, while
    // ten rows label the same places and leave the last point without a label.
    const int every = rows.size() < 9 ? 1 : 2;
    for (int x = 0; x <= last; x += every) {
        const QString label = DashboardFigures::shortDate(rows.at(x).value(QStringLiteral("date")));
        m_xLabels.push_back(label);
        trend.xLabels.push_back({label, double(x)});
    }
    m_dots = !trend.dots.isEmpty();
    // The labels sit centred under their points: the last one needs half its width of room at
    // the right, or the plot's edge cuts it.
    if (!m_xLabels.isEmpty() && trend.xLabels.last().at == trend.xMax) {
        const int half = QFontMetrics(trend.labelsFont).horizontalAdvance(m_xLabels.last()) / 2;
        trend.margins.setRight(std::max(trend.margins.right(), half + 2));
    }
    m_margins = trend.margins;

    if (const ChartsApi *api = charts()) {
        // The view must be stored before paintColours runs, since that method returns early while
        // m_view is null.
        m_view = api->createTrend(trend, 150, this);
        m_view->setObjectName(QStringLiteral("inventoryTrendChartView"));
        layout->addWidget(m_view);
        paintColours();
        followTheme(this, [this] { paintColours(); });
    } else {
        layout->addWidget(new PanelEmpty(QStringLiteral("The chart could not be shown."), this));
    }
}

void InventoryTrendChart::paintColours()
{
    const ChartsApi *api = charts();
    if (!m_view || !api) return;
    ChartTrendColours colours;
    colours.line = ThemeController::palette().primary;
    colours.fill = colours.line;
    // Transparency is set on the copy, so the line and the dots stay opaque.
    colours.fill.setAlphaF(0.11);
    colours.dots = colours.line;
    colours.dotBorder = inventorySurface();
    colours.grid = inventoryBorder();
    colours.labels = inventoryMutedText();
    api->paintTrend(m_view, colours);
}

} // namespace mirvanto
