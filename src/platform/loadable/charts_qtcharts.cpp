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
#include <QHelpEvent>
#include <QLineSeries>
#include <QPieSeries>
#include <QPieSlice>
#include <QScatterSeries>
#include <QSplineSeries>
#include <QToolTip>
#include <QValueAxis>

#include <algorithm>
#include <cmath>

namespace mirvanto {

namespace {

// The view takes ownership of the chart, and `parent`, when given, owns the view, so deleting the
// view frees the chart too. The transparent background lets the page behind show through.
QChartView *viewOf(QChart *chart, QWidget *parent)
{
    auto *view = new QChartView(chart, parent);
    view->setRenderHint(QPainter::Antialiasing);
    view->setInteractive(false);
    view->setFrameShape(QFrame::NoFrame);
    view->setStyleSheet(QStringLiteral("background: transparent"));
    return view;
}

// The tooltip of a view: the text for a pointer position, shown on the view's tooltip events.
class ChartTooltip : public QObject
{
public:
    // The view is the QObject parent, so the filter is deleted along with it. It is installed on
    // the viewport because that is the widget under the pointer, which gets the tooltip events.
    // The fixed object name is how tooltipAt() finds the filter again.
    ChartTooltip(QChartView *view, std::function<QString(const QPoint &)> textAt)
        : QObject(view)
        , m_view(view)
        , m_viewport(view->viewport())
        , m_textAt(std::move(textAt))
    {
        setObjectName(QStringLiteral("chartTooltip"));
        m_viewport->installEventFilter(this);
    }
    // `pos` is in the view's coordinates, the same as eventFilter() passes on, so both ways give
    // the same text for the same point.
    QString textAt(const QPoint &pos) const { return m_textAt(pos); }

protected:
    // The viewport's events come while the view is deleted too (it hides its children): the view
    // is reached only for a tooltip, never to tell which events are the viewport's.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_viewport && event->type() == QEvent::ToolTip) {
            auto *help = static_cast<QHelpEvent *>(event);
            // The help event counts from the viewport's corner, while m_textAt expects positions
            // in the view.
            const QString text = m_textAt(m_viewport->mapTo(m_view, help->pos()));
            if (text.isEmpty())
                QToolTip::hideText();
            else
                QToolTip::showText(help->globalPos(), text, m_view);
            // The event ends here even when there was no text, so no default tooltip handling
            // follows.
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QChartView *m_view;
    QWidget *m_viewport;
    std::function<QString(const QPoint &)> m_textAt;
};

// The position 0, 1, 2 ... nearest the pointer over the plot of `view` (a little beyond its edge
// counts), or -1.
int nearestIndex(QChartView *view, QAbstractSeries *series, const QPoint &pos, int count)
{
    // Without a chart, a series or a point there is nothing to map to. Otherwise the position goes
    // from view to viewport, scene and chart, and then through the axes of `series` to a value.
    QChart *chart = view->chart();
    if (!chart || !series || count <= 0) return -1;
    const QPointF scene = view->mapToScene(view->viewport()->mapFrom(view, pos));
    const QPointF inChart = chart->mapFromScene(scene);
    if (!chart->plotArea().adjusted(-8, -8, 8, 8).contains(inChart)) return -1;
    const double x = chart->mapToValue(inChart, series).x();
    // This relies on the points lying at x = 0, 1, 2 and so on. With 7 points, 2.4 gives index 2,
    // while 6.6 rounds to 7 and is held at 6, the last one.
    return std::clamp(int(std::lround(x)), 0, count - 1);
}

// `anchor` serves only to turn pixels into axis values. The texts come from the callback, which is
// asked with the series number and the index for each series in turn.
void addTooltip(QChartView *view, QAbstractSeries *anchor, int seriesCount, int count,
                std::function<QString(int, int)> tooltip)
{
    // Without a callback no filter is made, and tooltipAt() gives an empty string for such a view.
    if (!tooltip) return;
    // The view owns the new object. The lambda holds its own copy of the callback, so the chart
    // description it came from may go once the view is built.
    new ChartTooltip(view, [view, anchor, seriesCount, count, tooltip](const QPoint &pos) {
        const int index = nearestIndex(view, anchor, pos, count);
        if (index < 0) return QString();
        QStringList parts;
        for (int s = 0; s < seriesCount; ++s) {
            const QString part = tooltip(s, index);
            // A series with nothing to say leaves no blank line: "A 5", "" and "C 2" make two
            // lines.
            if (!part.isEmpty()) parts.push_back(part);
        }
        return parts.join(QLatin1Char('\n'));
    });
}

// The common ground of the charts here. The result has no owner until viewOf() hands it to a view;
// with `animationMs` at 0 or below the chart appears without animation.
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
        // Negative values count as zero, since a share of a ring cannot be negative: -3, 6 and 2
        // become 0, 6 and 2, and the second takes three quarters of the ring.
        QPieSlice *section = series->append(QString(), std::max(0.0, donut.values.at(i)));
        // Fewer colours than values is allowed; the remaining slices keep the chart's own colour.
        if (i < donut.colours.size()) section->setColor(donut.colours.at(i));
        section->setBorderColor(donut.border);
        section->setBorderWidth(donut.borderWidth);
        // value() gives an empty string past the end of the list, so missing titles simply hide
        // the label.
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

// Builds an axis whose labels stand at given values instead of naming the stretch between two.
// Labels must come in ascending order of `at`, because each category has to end above the one
// before it.
QCategoryAxis *axisOf(const QList<ChartAxisLabel> &labels, double low, double high,
                      const QFont &font)
{
    auto *axis = new QCategoryAxis;
    axis->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    axis->setRange(low, high);
    // Set before the first label is appended, so that the first category begins at the low end of
    // the axis.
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

// Builds the shape only: the colours come from paintTrend(), which can be called again on the same
// widget when they change.
QWidget *createTrend(const ChartTrend &trend, int animationMs, QWidget *parent)
{
    QChart *chart = chartOf(trend.margins, animationMs);
    // The lower edge of the fill: one point under each curve point, at the same x and at the
    // bottom of the axis.
    auto *floor = new QLineSeries;
    for (const QPointF &p : trend.curve)
        floor->append(p.x(), trend.bottom);
    auto *area = new QAreaSeries(new QLineSeries, floor);
    area->upperSeries()->append(trend.curve);
    // Series are drawn in the order they are added, so the fill lies under the line and the line
    // under the dots.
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
    // Both axes must already be in the chart, and so must each series, before they can be
    // attached. The area's two edges are not chart series themselves and need no axes.
    for (QAbstractSeries *series : chart->series()) {
        series->attachAxis(xAxis);
        series->attachAxis(yAxis);
    }
    return viewOf(chart, parent);
}

// Recolours a widget made by createTrend(). Null, or a widget that is no chart view, is left
// alone.
void paintTrend(QWidget *widget, const ChartTrendColours &colours)
{
    auto *view = qobject_cast<QChartView *>(widget);
    if (!view || !view->chart()) return;
    QPen line(colours.line, colours.lineWidth);
    line.setCapStyle(Qt::RoundCap);
    for (QAbstractSeries *series : view->chart()->series()) {
        // The series are told apart by type. The edges of the area are not in the chart's list, so
        // the last branch reaches just the visible line.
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
    QAbstractSeries *anchor = nullptr;
    int count = 0;
    for (const ChartLine &curve : lines.lines) {
        // The longest curve sets how many positions the tooltip can pick from.
        count = std::max(count, int(curve.points.size()));
        // A fill needs a valid colour that is not fully transparent, and at least one point.
        if (curve.fill.isValid() && curve.fill.alpha() > 0 && !curve.points.isEmpty()) {
            auto *floor = new QLineSeries;
            for (const QPointF &p : curve.points)
                floor->append(p.x(), lines.bottom);
            // The upper edge must be of the same kind as the visible line below; a straight edge
            // under a smooth curve would leave gaps or stick out.
            QLineSeries *upper = lines.smooth ? new QSplineSeries : new QLineSeries;
            upper->append(curve.points);
            auto *area = new QAreaSeries(upper, floor);
            area->setPen(Qt::NoPen);
            if (curve.fillTo.isValid()) {
                // In bounding mode 0 to 1 spans the filled shape itself, whatever its size: `fill`
                // at its top, `fillTo` at its bottom.
                QLinearGradient gradient(0, 0, 0, 1);
                gradient.setCoordinateMode(QGradient::ObjectBoundingMode);
                gradient.setColorAt(0, curve.fill);
                gradient.setColorAt(1, curve.fillTo);
                area->setBrush(gradient);
            } else {
                area->setBrush(curve.fill);
            }
            chart->addSeries(area);
        }
        QLineSeries *line = lines.smooth ? new QSplineSeries : new QLineSeries;
        line->append(curve.points);
        QPen pen(curve.colour, curve.width);
        pen.setCapStyle(Qt::RoundCap);
        pen.setJoinStyle(Qt::RoundJoin);
        line->setPen(pen);
        chart->addSeries(line);
        // The first line serves the tooltip as anchor. With no curves it stays null, and
        // nearestIndex() then answers -1.
        if (!anchor) anchor = line;
        if (curve.dots && !curve.points.isEmpty()) {
            auto *dots = new QScatterSeries;
            dots->append(curve.points);
            dots->setMarkerShape(QScatterSeries::MarkerShapeCircle);
            dots->setMarkerSize(curve.dotSize);
            dots->setColor(curve.dotFill);
            dots->setPen(QPen(curve.colour, curve.dotBorder));
            chart->addSeries(dots);
        }
    }
    QCategoryAxis *xAxis = axisOf(lines.xLabels, 0, lines.xMax, lines.labelsFont);
    QCategoryAxis *yAxis = axisOf(lines.yLabels, lines.bottom, lines.top, lines.labelsFont);
    chart->addAxis(xAxis, Qt::AlignBottom);
    chart->addAxis(yAxis, Qt::AlignLeft);
    for (QAbstractSeries *series : chart->series()) {
        series->attachAxis(xAxis);
        series->attachAxis(yAxis);
    }
    colourAxes(chart, lines.grid, lines.labels);
    // This comes after colourAxes(), which gives both axes the same grid colour and would
    // otherwise overwrite the one for the vertical lines.
    xAxis->setGridLineVisible(lines.verticalGrid.isValid());
    if (lines.verticalGrid.isValid()) xAxis->setGridLineColor(lines.verticalGrid);
    QChartView *view = viewOf(chart, parent);
    addTooltip(view, anchor, int(lines.lines.size()), count, lines.tooltip);
    return view;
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
            // Here the second colour is at the top of the bar and the main one at its foot, the
            // other way round from the fills of createLines().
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
    int count = 0;
    for (const ChartBarSeries &one : bars.series)
        count = std::max(count, int(one.values.size()));
    QAbstractAxis *xAxis = nullptr;
    // Named categories get a category axis; without them the groups are placed by number. In both
    // cases group i is centred on the value i, which is what nearestIndex() counts on.
    if (bars.categories.isEmpty()) {
        // Groups at 0, 1, 2 ... on a value axis, labelled where a label is given.
        QCategoryAxis *positions = axisOf(bars.xLabels, -0.5, count - 0.5, bars.labelsFont);
        // With 4 groups the axis runs from -0.5 to 3.5, which leaves half a group of room on
        // either side.
        positions->setGridLineVisible(false);
        xAxis = positions;
    } else {
        auto *categories = new QBarCategoryAxis;
        categories->append(bars.categories);
        categories->setLabelsFont(bars.labelsFont);
        categories->setGridLineVisible(false);
        categories->setLineVisible(false);
        xAxis = categories;
    }
    QCategoryAxis *yAxis = axisOf(bars.yLabels, bars.bottom, bars.top, bars.labelsFont);
    chart->addAxis(xAxis, Qt::AlignBottom);
    chart->addAxis(yAxis, Qt::AlignLeft);
    series->attachAxis(xAxis);
    series->attachAxis(yAxis);
    colourAxes(chart, bars.grid, bars.labels);
    xAxis->setGridLineVisible(false);
    // A width in pixels has to be worked out again whenever the plot changes size, because Qt
    // Charts takes it as a share of the group. The test on `count` also keeps the division below
    // from dividing by zero.
    if (bars.barPixels > 0 && count > 0) {
        const double pixels = bars.barPixels;
        const qsizetype groups = std::max<qsizetype>(1, bars.series.size());
        QObject::connect(chart, &QChart::plotAreaChanged, series,
                         [series, pixels, count, groups](const QRectF &plot) {
                             // Example: a plot 480 wide with 8 groups gives 60 for each; two
                             // series of 12 pixel bars need 24, so the width is 0.4. It is capped
                             // at 1.0, where neighbouring groups touch.
                             const double group = plot.width() / count;
                             if (group <= 0) return;
                             series->setBarWidth(std::min(1.0, pixels * groups / group));
                         });
    }
    QChartView *view = viewOf(chart, parent);
    addTooltip(view, series, int(bars.series.size()), count, bars.tooltip);
    return view;
}

// Gives the text a tooltip would show at `pos`, in view coordinates, without any event. It is
// empty for null, for a view without tooltip and for a point off the plot.
QString tooltipAt(QWidget *view, const QPoint &pos)
{
    // ChartTooltip has no Q_OBJECT macro, so it is looked up by name as a plain QObject and then
    // checked with dynamic_cast.
    auto *tooltip = view ? dynamic_cast<ChartTooltip *>(view->findChild<QObject *>(
                               QStringLiteral("chartTooltip"), Qt::FindDirectChildrenOnly))
                         : nullptr;
    return tooltip ? tooltip->textAt(pos) : QString();
}

// Filled by position: the order must match the order of the fields in ChartsApi.
const ChartsApi kApi{&createDonut, &createTrend, &paintTrend,
                     &createLines, &createBars,  &tooltipAt};

} // namespace

} // namespace mirvanto

// C linkage keeps the symbol name plain, so it can be looked up by name after loading. The pointer
// is untyped, so the caller must cast it to the matching ChartsApi; the table is static and is not
// to be freed.
extern "C" __attribute__((visibility("default"))) const void *mirvanto_charts_api()
{
    return &mirvanto::kApi;
}
