#pragma once

#include <QColor>
#include <QList>
#include <QWidget>

namespace mirvanto {

// The progress-over-time line chart of a plan report: a fixed 0..100 scale on five grid lines,
// the series evenly spaced by index, a soft area under the line and a dot on every point.
class PlanProgressLineChart : public QWidget
{
public:
    PlanProgressLineChart(QList<double> series, QColor line, QColor grid, QColor axis,
                          QWidget *parent = nullptr);
    const QList<double> &series() const { return m_series; }
    // Where point i of n values lies on an area of `size`.
    static QPointF pointAt(int i, int n, double value, const QSizeF &size);
    // Paints onto any device (the view's own paint, or an image in a test).
    void paintOn(QPainter &painter, const QSizeF &size) const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QList<double> m_series;
    QColor m_line;
    QColor m_grid;
    QColor m_axis;
};

// The task-type donut: daily, weekly and once segments clockwise from twelve o'clock over a
// track, each an arc of its share of the three.
class PlanTypeDonut : public QWidget
{
public:
    PlanTypeDonut(int daily, int weekly, int once, QColor dailyColor, QColor track,
                  QWidget *parent = nullptr);
    struct Segment
    {
        QColor color;
        double startDegrees; // clockwise from twelve o'clock
        double spanDegrees;
    };
    QList<Segment> segments() const;
    void paintOn(QPainter &painter, const QSizeF &size) const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_daily;
    int m_weekly;
    int m_once;
    QColor m_dailyColor;
    QColor m_track;
};

} // namespace mirvanto
