#pragma once

#include <QJsonObject>
#include <QList>
#include <QMargins>
#include <QStringList>
#include <QWidget>

namespace mirvanto {

// The stock trend: one point per row (x its place, y its "net_qty"), a smooth line in the
// palette's primary colour over an area of the same colour at 11 %, dots while there are
// fewer than 22 points, grid lines in the module's border colour, compact figures on the left
// axis and short dates below. "No movement trend available." without rows.
class InventoryTrendChart : public QWidget
{
    Q_OBJECT
public:
    explicit InventoryTrendChart(const QList<QJsonObject> &rows, QWidget *parent = nullptr);

    bool isEmpty() const { return m_values.isEmpty(); }
    QList<double> values() const { return m_values; }
    bool showsDots() const { return m_dots; }
    double yStep() const { return m_step; }
    // The bottom axis's labels, left to right; the left axis's, bottom to top.
    QStringList xLabels() const { return m_xLabels; }
    QStringList yLabels() const { return m_yLabels; }
    // Room around the plot, for the labels at its edges.
    QMargins chartMargins() const { return m_margins; }
    // The chart (null without rows, or when the charts module is missing).
    QWidget *view() const { return m_view; }

    static constexpr int kDotLimit = 22;

private:
    void paintColours();

    QList<double> m_values;
    QStringList m_xLabels;
    QStringList m_yLabels;
    QMargins m_margins;
    double m_step = 1;
    QWidget *m_view = nullptr;
    bool m_dots = false;
};

} // namespace mirvanto
