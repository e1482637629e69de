/*
 * Paints the owner's month as a line chart of cash in, cash out and net, and as a ring of
 * expenses. The line chart turns its points into doubles and works out its scale once, in the
 * constructor; gridLabels() and draw() then share that scale, so lines and labels agree. Painting
 * copies a kept picture that is redrawn when the widget's size or pixel ratio changes. The ring
 * keeps no picture: each paint takes the slice angles from sweeps() and strokes one arc per slice.
 */
#include "features/admin/home/pro/admin_pro_dashboard_charts.h"

#include "shared/ui/tillora_kit_style.h"

#include <QLocale>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace mirvanto {

using namespace pro_dashboard;

CashFlowChart::CashFlowChart(QList<CashFlowPoint> points, Colours colours, QWidget *parent)
    : QWidget(parent)
    , m_points(std::move(points))
    , m_colours(colours)
{
    setObjectName(QStringLiteral("cashFlowChart"));
    setMinimumHeight(120);
    // Reads the member, since the parameter has been moved from. The scale is taken from
    // m_plotted, so this line must come first.
    m_plotted = plotted(m_points);
    m_scale = scaleOf(m_plotted);
}

QList<CashFlowChart::Plotted> CashFlowChart::plotted(const QList<CashFlowPoint> &points)
{
    QList<Plotted> out;
    out.reserve(points.size());
    for (const CashFlowPoint &p : points)
        out.push_back({p.cashIn.toDouble(), p.cashOut.toDouble(), p.net.toDouble()});
    return out;
}

// Goes the same way as the constructor, so a caller without a widget gets the scale the chart
// would draw with.
CashFlowChart::Scale CashFlowChart::scaleFor(const QList<CashFlowPoint> &points)
{
    return scaleOf(plotted(points));
}

// Zero is kept inside the scale: top is at least 1 and bottom at most 0, so span is at least 1 and
// can be divided by. Sums of 500 in, 800 out and -300 net give top 800, bottom -300 and span 1100.
CashFlowChart::Scale CashFlowChart::scaleOf(const QList<Plotted> &points)
{
    Scale s;
    if (points.isEmpty()) return s;
    double top = -1e300, bottom = 1e300;
    for (const Plotted &p : points)
        for (const double v : {p.cashIn, p.cashOut, p.net}) {
            top = std::max(top, v);
            bottom = std::min(bottom, v);
        }
    s.top = std::max(top, 1.0);
    s.bottom = std::min(bottom, 0.0);
    s.span = std::max(s.top - s.bottom, 1.0);
    return s;
}

// Steps down by a quarter of the span: top 800 with span 1100 gives 800, 525, 250, -25 and -300.
// draw() spaces its grid lines by the same quarters.
QStringList CashFlowChart::gridLabels(const Scale &scale)
{
    QStringList out;
    for (int i = 0; i <= 4; ++i)
        out.push_back(axisLabel(scale.top - i * scale.span / 4));
    return out;
}

void CashFlowChart::drawDashedPath(QPainter &painter, const QPainterPath &path, const QPen &pen)
{
    // Each contour of the path on its own: a dash over 7 px of length, then 5 px of gap.
    QList<QPolygonF> contours = path.toSubpathPolygons();
    painter.setPen(pen);
    for (const QPolygonF &contour : contours) {
        double carried = 0; // length into the current 12 px period at the segment's start
        for (int i = 1; i < contour.size(); ++i) {
            const QPointF a = contour[i - 1];
            const QPointF b = contour[i];
            // Two equal points give length 0; the loop below is then skipped, so at / length never
            // divides by zero.
            const double length = QLineF(a, b).length();
            double at = 0;
            while (at < length) {
                // The pattern runs on across corners. A first segment of 20 px draws 0 to 7 and 12
                // to 19 and carries 8 over, so the next segment starts with the last 4 px of a
                // gap.
                const double phase = std::fmod(carried + at, 12.0);
                const bool inDash = phase < 7;
                const double run = std::min(length - at, inDash ? 7 - phase : 12 - phase);
                if (inDash) {
                    const QPointF from = a + (b - a) * (at / length);
                    const QPointF to = a + (b - a) * ((at + run) / length);
                    painter.drawLine(from, to);
                }
                at += run;
            }
            carried = std::fmod(carried + length, 12.0);
        }
    }
}

void CashFlowChart::paintEvent(QPaintEvent *)
{
    // Drawn once for its size into a picture kept for the paints after: its lines are stroked
    // with antialiasing, the net's dash by dash.
    const qreal ratio = devicePixelRatioF();
    // The picture is measured in device pixels, so the widget's size is multiplied by the ratio
    // both here and where the picture is made.
    if (m_picture.isNull() || m_picture.size() != size() * ratio ||
        m_picture.devicePixelRatio() != ratio) {
        m_picture = QPixmap(size() * ratio);
        // Set before the painter opens, so draw() can work in the widget's own coordinates on a
        // high-density screen. The fill is needed because a new pixmap's contents are undefined.
        m_picture.setDevicePixelRatio(ratio);
        m_picture.fill(Qt::transparent);
        QPainter painter(&m_picture);
        draw(painter);
    }
    QPainter(this).drawPixmap(0, 0, m_picture);
}

void CashFlowChart::draw(QPainter &painter)
{
    painter.setRenderHint(QPainter::Antialiasing);
    const double w = width(), h = height();
    const double left = 42, top = 8, right = w - 12, bottom = h - 24;
    const Scale &s = m_scale;
    // Maps the scale's bottom to the plot's bottom and its top to the plot's top. At height 120
    // the plot runs from y 96 up to y 8; on a scale of -300 to 800, zero lands at 96 - 300 / 1100
    // * 88 = 72.
    const auto yFor = [&](double v) { return bottom - (v - s.bottom) / s.span * (bottom - top); };
    const QFont font = tilloraFont(10, 400);
    painter.setFont(font);
    const QFontMetricsF fm(font);
    const QStringList labels = gridLabels(s);
    for (int i = 0; i <= 4; ++i) {
        const double y = 8 + (bottom - 8) * i / 4.0;
        painter.setPen(QPen(m_colours.grid, 1));
        painter.drawLine(QPointF(left, y), QPointF(right, y));
        const double lw = std::min(36.0, fm.horizontalAdvance(labels[i]));
        painter.setPen(m_colours.labels);
        painter.drawText(QRectF(left - lw - 8, y - 7, lw, fm.height()), Qt::AlignRight, labels[i]);
    }
    // Stops here with the grid already drawn: one point would make the n - 1 below zero, and no
    // points would leave first() and last() nothing to read.
    if (m_points.size() < 2) {
        painter.setFont(tilloraFont(12, 400));
        painter.setPen(m_colours.labels);
        painter.drawText(QRectF(left, top, right - left, bottom - top), Qt::AlignCenter,
                         QStringLiteral("No cash-flow activity yet"));
        return;
    }
    const int n = int(m_plotted.size());
    const auto pathFor = [&](auto value) {
        QPainterPath path;
        for (int i = 0; i < n; ++i) {
            // Points are spaced evenly by index, not by date: the first sits on the left edge and
            // the last on the right, so 31 days make 30 steps.
            const QPointF at(left + i * (right - left) / (n - 1), yFor(value(m_plotted[i])));
            if (i == 0)
                path.moveTo(at);
            else
                path.lineTo(at);
        }
        return path;
    };
    const auto pen = [](const QColor &c) {
        QPen p(c, 2.3);
        // Round caps add half the pen width at each end, so a 7 px dash of the net line shows as
        // 9.3 px with a gap of 2.7 px.
        p.setCapStyle(Qt::RoundCap);
        return p;
    };
    painter.setBrush(Qt::NoBrush);
    painter.setPen(pen(m_colours.cashIn));
    painter.drawPath(pathFor([](const Plotted &p) { return p.cashIn; }));
    painter.setPen(pen(m_colours.cashOut));
    painter.drawPath(pathFor([](const Plotted &p) { return p.cashOut; }));
    drawDashedPath(painter, pathFor([](const Plotted &p) { return p.net; }), pen(m_colours.net));
    painter.setFont(font);
    painter.setPen(m_colours.labels);
    const QLocale c = QLocale::c();
    // Text drawn at a point is placed by its baseline, so the ascent is added to put its top 12 px
    // under the plot.
    painter.drawText(QPointF(42, bottom + 12 + fm.ascent()),
                     c.toString(m_points.first().date, QStringLiteral("MMM d")));
    painter.drawText(QPointF(right - 40, bottom + 12 + fm.ascent()),
                     c.toString(m_points.last().date, QStringLiteral("MMM d")));
}

ExpenseDonut::ExpenseDonut(QList<ExpenseSlice> slices, QWidget *parent)
    : QWidget(parent)
    , m_slices(std::move(slices))
{
    setObjectName(QStringLiteral("expenseDonut"));
}

// Amounts of 50, 30 and 20 give 180, 108 and 72 degrees. The empty result for a total of zero also
// keeps the division sound, and paintEvent() then draws nothing.
QList<double> ExpenseDonut::sweeps(const QList<ExpenseSlice> &slices)
{
    Decimal total;
    for (const ExpenseSlice &s : slices)
        total += s.amount;
    QList<double> out;
    if (!total.isPositive()) return out;
    for (const ExpenseSlice &s : slices)
        out.push_back(s.amount.toDouble() / total.toDouble() * 360.0);
    return out;
}

void ExpenseDonut::paintEvent(QPaintEvent *)
{
    const QList<double> arcs = sweeps(m_slices);
    if (arcs.isEmpty()) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // For a 178 px square the box is 160 and the radius 72; half the 34 px pen brings the outer
    // edge to 89, just the widget's half width.
    const double r = ringRadius(QSizeF(width() - 2 * kRingOverflow, height() - 2 * kRingOverflow));
    const QPointF centre(width() / 2.0, height() / 2.0);
    const QRectF circle(centre.x() - r, centre.y() - r, 2 * r, 2 * r);
    double start = 90; // Qt counts angles anticlockwise from 3 o'clock
    for (int i = 0; i < arcs.size(); ++i) {
        QPen pen(m_slices[i].color, 34);
        // The default square cap would push each slice 17 px into its neighbours.
        pen.setCapStyle(Qt::FlatCap);
        painter.setPen(pen);
        // Qt takes sixteenths of a degree, and a negative span runs clockwise: a first slice of
        // 180 degrees is drawn from 1440 over -2880. The running start stays a double, so the cut
        // to whole sixteenths doesn't add up over the slices.
        painter.drawArc(circle, int(start * 16), int(-arcs[i] * 16));
        start -= arcs[i];
    }
}

} // namespace mirvanto
