// The charts module: the views of ChartsApi through Qt Charts.

#include "platform/charts_api.h"

#include <QAreaSeries>
#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QEasingCurve>
#include <QLineSeries>
#include <QPieSeries>
#include <QPieSlice>
#include <QScatterSeries>
#include <QSplineSeries>

#include <algorithm>

namespace mirvanto {

namespace {

QChartView *viewOf(QChart *chart, QWidget *parent)
{
    auto *view = new QChartView(chart, parent);
    view->setRenderHint(QPainter::Antialiasing);
    view->setInteractive(false);
    view->setFrameShape(QFrame::NoFrame);
    view->setStyleSheet(QStringLiteral("background: transparent"));
    return view;
}

QChart *chartOf(const QMargins &margins, int animationMs)
{
    auto *chart = new QChart;
    chart->legend()->hide();
    chart->setBackgroundVisible(false);
    chart->setMargins(margins);
    if (animationMs > 0) {
        chart->setAnimationOptions(QChart::SeriesAnimations);
        chart->setAnimationDuration(animationMs);
        chart->setAnimationEasingCurve(QEasingCurve::Linear);
    }
    return chart;
}

QWidget *createDonut(const ChartDonut &donut, int animationMs, QWidget *parent)
{
    auto *series = new QPieSeries;
    series->setHoleSize(donut.holeSize);
    series->setPieSize(1.0);
    for (qsizetype i = 0; i < donut.values.size(); ++i) {
        QPieSlice *section = series->append(QString(), std::max(0.0, donut.values.at(i)));
        if (i < donut.colours.size()) section->setColor(donut.colours.at(i));
        section->setBorderColor(donut.border);
        section->setBorderWidth(donut.borderWidth);
        const QString title = donut.titles.value(i);
        section->setLabelVisible(!title.isEmpty());
        if (!title.isEmpty()) {
            section->setLabel(title);
            section->setLabelPosition(QPieSlice::LabelInsideHorizontal);
            section->setLabelColor(donut.titleColour);
            section->setLabelFont(donut.titleFont);
        }
    }
    QChart *chart = chartOf(QMargins(0, 0, 0, 0), animationMs);
    chart->addSeries(series);
    return viewOf(chart, parent);
}

QCategoryAxis *axisOf(const QList<ChartAxisLabel> &labels, double low, double high,
                      const QFont &font)
{
    auto *axis = new QCategoryAxis;
    axis->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    axis->setRange(low, high);
    axis->setStartValue(low);
    // A category axis takes each label once: a label like an earlier one (a figure that rounds
    // like the one below it) is left out.
    for (const ChartAxisLabel &label : labels)
        if (!axis->categoriesLabels().contains(label.text)) axis->append(label.text, label.at);
    axis->setLabelsFont(font);
    axis->setLineVisible(false);
    axis->setTitleVisible(false);
    return axis;
}

QWidget *createTrend(const ChartTrend &trend, int animationMs, QWidget *parent)
{
    QChart *chart = chartOf(trend.margins, animationMs);
    auto *floor = new QLineSeries;
    for (const QPointF &p : trend.curve)
        floor->append(p.x(), trend.bottom);
    auto *area = new QAreaSeries(new QLineSeries, floor);
    area->upperSeries()->append(trend.curve);
    chart->addSeries(area);
    auto *line = new QLineSeries;
    line->append(trend.curve);
    chart->addSeries(line);
    if (!trend.dots.isEmpty()) {
        auto *dots = new QScatterSeries;
        dots->append(trend.dots);
        dots->setMarkerSize(trend.dotSize);
        chart->addSeries(dots);
    }
    QCategoryAxis *xAxis = axisOf(trend.xLabels, 0, trend.xMax, trend.labelsFont);
    QCategoryAxis *yAxis = axisOf(trend.yLabels, trend.bottom, trend.top, trend.labelsFont);
    chart->addAxis(xAxis, Qt::AlignBottom);
    chart->addAxis(yAxis, Qt::AlignLeft);
    for (QAbstractSeries *series : chart->series()) {
        series->attachAxis(xAxis);
        series->attachAxis(yAxis);
    }
    return viewOf(chart, parent);
}

void paintTrend(QWidget *widget, const ChartTrendColours &colours)
{
    auto *view = qobject_cast<QChartView *>(widget);
    if (!view || !view->chart()) return;
    QPen line(colours.line, colours.lineWidth);
    line.setCapStyle(Qt::RoundCap);
    for (QAbstractSeries *series : view->chart()->series()) {
        if (auto *area = qobject_cast<QAreaSeries *>(series)) {
            area->setPen(Qt::NoPen);
            area->setBrush(colours.fill);
        } else if (auto *dots = qobject_cast<QScatterSeries *>(series)) {
            dots->setColor(colours.dots);
            dots->setBorderColor(colours.dotBorder);
        } else if (auto *plain = qobject_cast<QLineSeries *>(series)) {
            plain->setPen(line);
        }
    }
    for (QAbstractAxis *axis : view->chart()->axes()) {
        axis->setGridLineColor(colours.grid);
        axis->setLabelsColor(colours.labels);
    }
}

void colourAxes(QChart *chart, const QColor &grid, const QColor &labels)
{
    for (QAbstractAxis *axis : chart->axes()) {
        axis->setGridLineColor(grid);
        axis->setLabelsColor(labels);
    }
}

QWidget *createLines(const ChartLines &lines, int animationMs, QWidget *parent)
{
    QChart *chart = chartOf(lines.margins, animationMs);
    for (const ChartLine &curve : lines.lines) {
        if (curve.fill.alpha() > 0 && !curve.points.isEmpty()) {
            auto *floor = new QLineSeries;
            for (const QPointF &p : curve.points)
                floor->append(p.x(), lines.bottom);
            QLineSeries *upper = lines.smooth ? new QSplineSeries : new QLineSeries;
            upper->append(curve.points);
            auto *area = new QAreaSeries(upper, floor);
            area->setPen(Qt::NoPen);
            area->setBrush(curve.fill);
            chart->addSeries(area);
        }
        QLineSeries *line = lines.smooth ? new QSplineSeries : new QLineSeries;
        line->append(curve.points);
        QPen pen(curve.colour, curve.width);
        pen.setCapStyle(Qt::RoundCap);
        line->setPen(pen);
        chart->addSeries(line);
    }
    QCategoryAxis *xAxis = axisOf(lines.xLabels, 0, lines.xMax, lines.labelsFont);
    xAxis->setGridLineVisible(false);
    QCategoryAxis *yAxis = axisOf(lines.yLabels, lines.bottom, lines.top, lines.labelsFont);
    chart->addAxis(xAxis, Qt::AlignBottom);
    chart->addAxis(yAxis, Qt::AlignLeft);
    for (QAbstractSeries *series : chart->series()) {
        series->attachAxis(xAxis);
        series->attachAxis(yAxis);
    }
    colourAxes(chart, lines.grid, lines.labels);
    return viewOf(chart, parent);
}

QWidget *createBars(const ChartBars &bars, int animationMs, QWidget *parent)
{
    QChart *chart = chartOf(bars.margins, animationMs);
    auto *series = new QBarSeries;
    series->setBarWidth(bars.barWidth);
    for (const ChartBarSeries &one : bars.series) {
        auto *set = new QBarSet(QString());
        for (double v : one.values)
            set->append(v);
        if (one.colourTo.isValid()) {
            QLinearGradient gradient(0, 0, 0, 1);
            gradient.setCoordinateMode(QGradient::ObjectBoundingMode);
            gradient.setColorAt(0, one.colourTo);
            gradient.setColorAt(1, one.colour);
            set->setBrush(gradient);
        } else {
            set->setBrush(one.colour);
        }
        set->setPen(Qt::NoPen);
        series->append(set);
    }
    chart->addSeries(series);
    auto *xAxis = new QBarCategoryAxis;
    xAxis->append(bars.categories);
    xAxis->setLabelsFont(bars.labelsFont);
    xAxis->setGridLineVisible(false);
    xAxis->setLineVisible(false);
    QCategoryAxis *yAxis = axisOf(bars.yLabels, bars.bottom, bars.top, bars.labelsFont);
    chart->addAxis(xAxis, Qt::AlignBottom);
    chart->addAxis(yAxis, Qt::AlignLeft);
    series->attachAxis(xAxis);
    series->attachAxis(yAxis);
    colourAxes(chart, bars.grid, bars.labels);
    return viewOf(chart, parent);
}

const ChartsApi kApi{&createDonut, &createTrend, &paintTrend, &createLines, &createBars};

} // namespace

} // namespace mirvanto

extern "C" __attribute__((visibility("default"))) const void *mirvanto_charts_api()
{
    return &mirvanto::kApi;
}
