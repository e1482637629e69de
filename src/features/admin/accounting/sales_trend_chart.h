#pragma once

#include "features/admin/accounting/models/accounting_closing_report.h"

#include <QColor>
#include <QList>
#include <QPointF>
#include <QStringList>
#include <QWidget>

namespace mirvanto {

// The daily sales trend of a closing report: five grid lines with their amounts, the area and
// line through at most 46 sampled days, a dot on every day and up to five date labels.
class SalesTrendChart : public QWidget
{
    Q_OBJECT
public:
    static constexpr double kLeft = 54;
    static constexpr double kTop = 12;
    static constexpr double kRight = 16;
    static constexpr double kBottom = 28;

    explicit SalesTrendChart(QList<AccountingDailySalesPoint> points, QWidget *parent = nullptr);

    // Each day's net sales, unreadable as 0 and negatives raised to 0 (for drawing only).
    static QList<double> valuesOf(const QList<AccountingDailySalesPoint> &points);
    // The largest value, at least 1.
    static double topOf(const QList<double> &values);
    // The indices the line and area pass through: every step-th (step = ceil(n / 45)) and the
    // last.
    static QList<int> sampledIndices(int n);
    // The indices that get a date label: 0, n/4, n/2, 3n/4 and n-1, each once.
    static QList<int> dateLabelIndices(int n);
    // The grid's five amounts, top line first.
    static QStringList axisLabels(double top);
    // Where day `i` of `n` with `value` lies on a chart of `size`.
    static QPointF pointAt(int i, int n, double value, double top, const QSizeF &size);

    QSize sizeHint() const override { return QSize(600, 240); }
    QSize minimumSizeHint() const override { return QSize(120, 240); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QList<AccountingDailySalesPoint> m_points;
    QList<double> m_values;
};

} // namespace mirvanto
