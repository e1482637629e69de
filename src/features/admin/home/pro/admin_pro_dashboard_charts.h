#pragma once

#include "features/admin/home/pro/admin_pro_dashboard_data.h"

#include <QColor>
#include <QList>
#include <QPixmap>
#include <QWidget>

class QPainter;
class QPainterPath;

namespace mirvanto {

// The month's cash flow as three lines over its days: cash in, cash out and the dashed net.
class CashFlowChart : public QWidget
{
    Q_OBJECT
public:
    struct Colours
    {
        QColor cashIn, cashOut, net, grid, labels;
    };
    struct Scale
    {
        double top = 1;
        double bottom = 0;
        double span = 1;
    };

    CashFlowChart(QList<pro_dashboard::CashFlowPoint> points, Colours colours,
                  QWidget *parent = nullptr);

    static Scale scaleFor(const QList<pro_dashboard::CashFlowPoint> &points);
    // The five grid labels from the top.
    static QStringList gridLabels(const Scale &scale);
    // Draws `path` as 7 px dashes 12 px apart along each contour.
    static void drawDashedPath(QPainter &painter, const QPainterPath &path, const QPen &pen);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    // A point's three sums as numbers to draw with, made once: the chart paints many times.
    struct Plotted
    {
        double cashIn, cashOut, net;
    };

    void draw(QPainter &painter);
    static QList<Plotted> plotted(const QList<pro_dashboard::CashFlowPoint> &points);
    static Scale scaleOf(const QList<Plotted> &points);

    QList<pro_dashboard::CashFlowPoint> m_points;
    QList<Plotted> m_plotted;
    Scale m_scale;
    Colours m_colours;
    QPixmap m_picture; // the chart as last drawn, for its size
};

// Expenses by category as a ring, each slice in its own colour, from 12 o'clock clockwise.
class ExpenseDonut : public QWidget
{
    Q_OBJECT
public:
    explicit ExpenseDonut(QList<pro_dashboard::ExpenseSlice> slices, QWidget *parent = nullptr);
    // The sweep of each slice in degrees (none when the total is not above 0).
    static QList<double> sweeps(const QList<pro_dashboard::ExpenseSlice> &slices);
    static double ringRadius(const QSizeF &box)
    {
        return std::min(box.width(), box.height()) / 2 - 8;
    }
    // How far the 34 px ring reaches past its box on every side: the widget is that much larger
    // than the box it draws the ring for, so the ring is never cut.
    static constexpr int kRingOverflow = 34 / 2 - 8;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QList<pro_dashboard::ExpenseSlice> m_slices;
};

} // namespace mirvanto
