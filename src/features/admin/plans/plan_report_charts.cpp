/*
 * Paints the two charts of a plan report directly with QPainter: a line on a fixed percent scale
 * and a ring of shares. In both, paintEvent passes a painter and the widget's size to paintOn,
 * which works from that size alone and so can paint on other devices too. The geometry is worked
 * out apart from the drawing, in pointAt and segments. The data and the colours passed in are set
 * once in the constructors, so new values need a new widget.
 */
#include "features/admin/plans/plan_report_charts.h"

#include "features/admin/plans/plans_palette.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace mirvanto {

PlanProgressLineChart::PlanProgressLineChart(QList<double> series, QColor line, QColor grid,
                                             QColor axis, QWidget *parent)
    : QWidget(parent)
    , m_series(std::move(series))
    , m_line(std::move(line))
    , m_grid(std::move(grid))
    , m_axis(std::move(axis))
{
    setObjectName(QStringLiteral("planProgressChart"));
    setFixedHeight(190);
    setAttribute(Qt::WA_TranslucentBackground);
}

// Leaves margins of 32 px left, 8 right, 8 above and 24 below. On 340 x 190, point 1 of 4 with
// value 50 lies at x = 32 + 300 / 3 = 132 and y = 8 + 0.5 * 158 = 87. A single value sits on the
// left axis, which also avoids dividing by n - 1 = 0. Values that are not finite count as 0,
// because clamp would let a NaN through.
QPointF PlanProgressLineChart::pointAt(int i, int n, double value, const QSizeF &size)
{
    const double plotWidth = size.width() - 40;
    const double plotHeight = size.height() - 32;
    const double x = n <= 1 ? 32.0 : 32.0 + i * plotWidth / (n - 1);
    const double v = std::clamp(std::isfinite(value) ? value : 0.0, 0.0, 100.0);
    return {x, 8.0 + (1.0 - v / 100.0) * plotHeight};
}

void PlanProgressLineChart::paintOn(QPainter &p, const QSizeF &size) const
{
    p.setRenderHint(QPainter::Antialiasing);
    const double w = size.width();
    const double h = size.height();
    const double bottom = h - 24;
    p.setPen(QPen(m_grid, 1));
    for (int i = 0; i <= 4; ++i) {
        // Uses the same margins as pointAt, so the lines mark 100, 75, 50, 25 and 0. At 190 px
        // high they are 39.5 px apart, and the last falls on the bottom axis.
        const double y = 8 + i * (h - 32) / 4;
        p.drawLine(QPointF(32, y), QPointF(w - 8, y));
    }
    p.setPen(QPen(m_axis, 1));
    p.drawLine(QPointF(32, 8), QPointF(32, bottom));
    p.drawLine(QPointF(32, bottom), QPointF(w - 8, bottom));
    const int n = int(m_series.size());
    // An empty series keeps its grid and axes; the code below needs a first point.
    if (n == 0) return;
    QList<QPointF> points;
    for (int i = 0; i < n; ++i)
        points.push_back(pointAt(i, n, m_series.at(i), size));
    QPainterPath area;
    area.moveTo(points.first().x(), bottom);
    for (const QPointF &pt : points)
        area.lineTo(pt);
    // With two or more values the last point is at w - 8 too, so the fill's right edge drops
    // straight down.
    area.lineTo(w - 8, bottom);
    area.closeSubpath();
    QLinearGradient fill(QPointF(0, 0), QPointF(0, h));
    QColor top = m_line;
    top.setAlphaF(0.18f);
    QColor low = m_line;
    low.setAlphaF(0.02f);
    fill.setColorAt(0, top);
    fill.setColorAt(1, low);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawPath(area);
    QPainterPath line;
    line.moveTo(points.first());
    for (int i = 1; i < n; ++i)
        line.lineTo(points.at(i));
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(m_line, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(line);
    p.setPen(Qt::NoPen);
    p.setBrush(m_line);
    for (const QPointF &pt : points)
        p.drawEllipse(pt, 2.6, 2.6);
}

void PlanProgressLineChart::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    paintOn(p, size());
}

PlanTypeDonut::PlanTypeDonut(int daily, int weekly, int once, QColor dailyColor, QColor track,
                             QWidget *parent)
    : QWidget(parent)
    , m_daily(daily)
    , m_weekly(weekly)
    , m_once(once)
    , m_dailyColor(std::move(dailyColor))
    , m_track(std::move(track))
{
    setObjectName(QStringLiteral("planTypeDonut"));
    setAttribute(Qt::WA_TranslucentBackground);
}

// Each segment starts where the one before it ended. Counts of 2, 1 and 1 give spans of 180, 90
// and 90 degrees from 0, 180 and 270. With no tasks the total is raised to 1 against a division by
// zero, and the empty list leaves just the track.
QList<PlanTypeDonut::Segment> PlanTypeDonut::segments() const
{
    const int total = std::max(1, m_daily + m_weekly + m_once);
    QList<Segment> out;
    double start = 0;
    const QList<QPair<int, QColor>> parts{{m_daily, m_dailyColor},
                                          {m_weekly, plans_palette::weekly()},
                                          {m_once, plans_palette::once()}};
    for (const auto &[count, color] : parts) {
        if (count <= 0) continue;
        const double span = 360.0 * count / total;
        out.push_back(Segment{color, start, span});
        start += span;
    }
    return out;
}

void PlanTypeDonut::paintOn(QPainter &p, const QSizeF &size) const
{
    p.setRenderHint(QPainter::Antialiasing);
    const double r = std::min(size.width(), size.height()) / 2.0 - 8;
    if (r <= 0) return;
    // The ring's width is 22 % of the radius but at least 12 px: a radius of 50 gives 12, one of
    // 80 gives 17.6.
    const double w = std::max(12.0, 0.22 * r);
    const QPointF c(size.width() / 2.0, size.height() / 2.0);
    const QRectF circle(c.x() - r, c.y() - r, 2 * r, 2 * r);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(m_track, w, Qt::SolidLine, Qt::FlatCap));
    p.drawEllipse(circle);
    for (const Segment &s : segments()) {
        // Round caps reach half the pen's width past both ends, so a later segment covers the end
        // of the one before. The minus on the span below makes it clockwise: a start of 180 and a
        // span of 90 run from six to nine o'clock.
        p.setPen(QPen(s.color, w, Qt::SolidLine, Qt::RoundCap));
        // Qt measures from three o'clock counter-clockwise in sixteenths of a degree.
        p.drawArc(circle, int(std::round((90.0 - s.startDegrees) * 16)),
                  -int(std::round(s.spanDegrees * 16)));
    }
}

void PlanTypeDonut::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    paintOn(p, size());
}

} // namespace mirvanto
