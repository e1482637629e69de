#pragma once

#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

namespace mirvanto {

// The sales dashboard's small charts, painted: bars or lines over a value axis from `bottom`
// to `top` with grid lines every quarter, labels at the left and under chosen positions, and
// a tooltip of the point under the pointer.
class SalesDashboardChart : public QWidget
{
    Q_OBJECT
public:
    struct Series
    {
        QString name;
        QList<double> values;
        QColor color;
        double width = 2;
        bool fillBelow = false; // a gradient of the colour under the line
        bool dots = false;
    };
    struct Options
    {
        bool bars = false;
        double barWidth = 10;
        double bottom = 0;
        double top = 1;
        int leftAxis = 38;
        int bottomAxis = 22;
        QColor grid;
        QColor verticalGrid; // invalid: none
        QColor labels;
        // The label of an axis value, of a position under the chart (empty: none).
        std::function<QString(double)> valueLabel;
        std::function<QString(int)> positionLabel;
        // The tooltip of a point of a series.
        std::function<QString(int series, int index)> tooltip;
    };

    SalesDashboardChart(QList<Series> series, Options options, QWidget *parent = nullptr);

    const QList<Series> &series() const { return m_series; }
    const Options &options() const { return m_options; }
    // The tooltip for a pointer at `pos`, or empty.
    QString tooltipAt(const QPoint &pos) const;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool event(QEvent *event) override;

private:
    QRectF plot() const;
    int count() const;
    double xFor(int index) const;
    double yFor(double value) const;

    QList<Series> m_series;
    Options m_options;
};

} // namespace mirvanto
