#include "features/admin/inventory/dashboard/inventory_trend_chart.h"

#include "core/theme/app_text_styles.h"
#include "core/theme/theme_controller.h"
#include "features/admin/inventory/dashboard/dashboard_figures.h"
#include "features/admin/inventory/dashboard/dashboard_panel.h"
#include "features/admin/inventory/inventory_module_theme.h"
#include "shared/ui/tillora_kit_style.h"

#include <QAreaSeries>
#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QEasingCurve>
#include <QLineSeries>
#include <QScatterSeries>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace mirvanto {

namespace {

// Points along a Catmull-Rom curve through `points`, so the line and the area under it bend
// the same way.
QList<QPointF> smoothed(const QList<QPointF> &points)
{
    if (points.size() < 3) return points;
    QList<QPointF> out;
    constexpr int steps = 12;
    for (qsizetype i = 0; i + 1 < points.size(); ++i) {
        const QPointF p0 = points.at(std::max<qsizetype>(0, i - 1));
        const QPointF p1 = points.at(i);
        const QPointF p2 = points.at(i + 1);
        const QPointF p3 = points.at(std::min<qsizetype>(points.size() - 1, i + 2));
        for (int s = 0; s < steps; ++s) {
            const double t = double(s) / steps;
            const double t2 = t * t;
            const double t3 = t2 * t;
            const double y = 0.5 * ((2 * p1.y()) + (-p0.y() + p2.y()) * t +
                                    (2 * p0.y() - 5 * p1.y() + 4 * p2.y() - p3.y()) * t2 +
                                    (-p0.y() + 3 * p1.y() - 3 * p2.y() + p3.y()) * t3);
            out.push_back(QPointF(p1.x() + (p2.x() - p1.x()) * t, y));
        }
    }
    out.push_back(points.last());
    return out;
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
        const double y = DashboardFigures::number(rows.at(i).value(QStringLiteral("net_qty")));
        m_values.push_back(y);
        points.push_back(QPointF(double(i), y));
    }
    m_step = DashboardFigures::chartInterval(m_values);

    auto *chart = new QChart;
    chart->legend()->hide();
    chart->setBackgroundVisible(false);
    chart->setMargins(QMargins(0, 4, 4, 0));
    chart->setAnimationOptions(QChart::SeriesAnimations);
    chart->setAnimationDuration(150);
    chart->setAnimationEasingCurve(QEasingCurve::Linear);

    const QList<QPointF> curve = smoothed(points);
    m_line = new QLineSeries;
    m_line->append(curve);
    auto *floor = new QLineSeries;
    const auto [low, high] = std::minmax_element(m_values.begin(), m_values.end());
    const double bottom = std::floor(std::min(0.0, *low) / m_step) * m_step;
    double top = std::ceil(std::max(0.0, *high) / m_step) * m_step;
    if (top <= bottom) top = bottom + m_step;
    for (const QPointF &p : curve)
        floor->append(p.x(), bottom);
    auto *area = new QAreaSeries(new QLineSeries, floor);
    area->upperSeries()->append(curve);
    chart->addSeries(area);
    chart->addSeries(m_line);
    if (points.size() < kDotLimit) {
        m_dots = new QScatterSeries;
        m_dots->append(points);
        m_dots->setMarkerSize(7);
        chart->addSeries(m_dots);
    }

    const TilloraTextStyle axisStyle = AppTextStyles::caption().withSize(10);
    auto *yAxis = new QCategoryAxis;
    yAxis->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    yAxis->setRange(bottom, top);
    yAxis->setStartValue(bottom);
    // A category axis takes each label once: a figure that rounds like the one below it is
    // left unlabelled.
    for (double v = bottom; v <= top + m_step / 2; v += m_step) {
        const QString label = DashboardFigures::compactAxis(v);
        if (!yAxis->categoriesLabels().contains(label)) yAxis->append(label, v);
    }
    auto *xAxis = new QCategoryAxis;
    xAxis->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    const int last = int(rows.size()) - 1;
    xAxis->setRange(0, std::max(last, 1));
    xAxis->setStartValue(0);
    const int every = rows.size() < 9 ? 1 : 2;
    for (int x = 0; x <= last; x += every) {
        const QString label = DashboardFigures::shortDate(rows.at(x).value(QStringLiteral("date")));
        m_xLabels.push_back(label);
        if (!xAxis->categoriesLabels().contains(label)) xAxis->append(label, x);
    }
    for (QAbstractAxis *axis :
         {static_cast<QAbstractAxis *>(xAxis), static_cast<QAbstractAxis *>(yAxis)}) {
        axis->setLabelsFont(axisStyle.font());
        axis->setLineVisible(false);
        axis->setTitleVisible(false);
    }
    chart->addAxis(xAxis, Qt::AlignBottom);
    chart->addAxis(yAxis, Qt::AlignLeft);
    for (QAbstractSeries *series : chart->series()) {
        series->attachAxis(xAxis);
        series->attachAxis(yAxis);
    }

    m_view = new QChartView(chart, this);
    m_view->setObjectName(QStringLiteral("inventoryTrendChartView"));
    m_view->setRenderHint(QPainter::Antialiasing);
    m_view->setInteractive(false);
    m_view->setStyleSheet(QStringLiteral("background: transparent"));
    m_view->setFrameShape(QFrame::NoFrame);
    layout->addWidget(m_view);
    paintColours();
    followTheme(this, [this] { paintColours(); });
}

bool InventoryTrendChart::showsDots() const
{
    return m_dots != nullptr;
}

void InventoryTrendChart::paintColours()
{
    if (!m_view) return;
    QChart *chart = m_view->chart();
    const QColor primary = ThemeController::palette().primary;
    QColor fill = primary;
    fill.setAlphaF(0.11);
    QPen line(primary, 2.6);
    line.setCapStyle(Qt::RoundCap);
    for (QAbstractSeries *series : chart->series()) {
        if (auto *area = qobject_cast<QAreaSeries *>(series)) {
            area->setPen(Qt::NoPen);
            area->setBrush(fill);
        } else if (auto *dots = qobject_cast<QScatterSeries *>(series)) {
            dots->setColor(primary);
            dots->setBorderColor(inventorySurface());
        } else if (auto *plain = qobject_cast<QLineSeries *>(series)) {
            plain->setPen(line);
        }
    }
    for (QAbstractAxis *axis : chart->axes()) {
        axis->setGridLineColor(inventoryBorder());
        axis->setLabelsColor(inventoryMutedText());
    }
}

} // namespace mirvanto
