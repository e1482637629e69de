/*
 * Paints the daily net sales of a closing report as a grid, a filled area, a line, dots and date
 * labels. The constructor reduces the points to drawable numbers once, and painting works from
 * that list, going back to the points only for their dates. All day positions come from pointAt,
 * fed with the same top value and widget size, so line, area, dots and labels agree. The static
 * helpers keep no state and depend on their arguments alone.
 */
#include "features/admin/accounting/sales_trend_chart.h"

#include "features/admin/accounting/accounting_format.h"
#include "features/admin/accounting/accounting_ui.h"
#include "shared/ui/tillora_kit_style.h"

#include <QLinearGradient>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace mirvanto {

namespace ui = accounting_ui;

// m_values is computed from the member m_points, because the parameter has been moved from by
// then. This relies on m_points being declared before m_values in the class.
SalesTrendChart::SalesTrendChart(QList<AccountingDailySalesPoint> points, QWidget *parent)
    : QWidget(parent)
    , m_points(std::move(points))
    , m_values(valuesOf(m_points))
{
    setObjectName(QStringLiteral("salesTrendChart"));
    setFixedHeight(240);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    followTheme(this);
}

QList<double> SalesTrendChart::valuesOf(const QList<AccountingDailySalesPoint> &points)
{
    QList<double> out;
    out.reserve(points.size());
    for (const AccountingDailySalesPoint &p : points)
        out.push_back(std::max(0.0, accounting_format::chartValue(p.netSalesUsd)));
    return out;
}

double SalesTrendChart::topOf(const QList<double> &values)
{
    // Starting from 1 keeps the division by top in pointAt defined when no day has sales; those
    // days then lie on the bottom line.
    double top = 1;
    for (double v : values)
        top = std::max(top, v);
    return top;
}

QList<int> SalesTrendChart::sampledIndices(int n)
{
    QList<int> out;
    if (n <= 0) return out;
    // Dividing by 45.0 keeps the fraction for ceil: 90 days give step 2 and 91 give step 3.
    const int step = std::max(1, int(std::ceil(n / 45.0)));
    for (int i = 0; i < n; i += step)
        out.push_back(i);
    // With 90 days the loop stops at index 88, so 89 is added and 46 entries result; with 91 it
    // already ends on 90.
    if (out.last() != n - 1) out.push_back(n - 1);
    return out;
}

QList<int> SalesTrendChart::dateLabelIndices(int n)
{
    QList<int> out;
    if (n <= 0) return out;
    // Short ranges repeat indices: 3 days give 0, 0, 1, 2, 2, which are reduced to 0, 1, 2.
    for (int i : {0, n / 4, n / 2, 3 * n / 4, n - 1})
        if (!out.contains(i)) out.push_back(i);
    std::sort(out.begin(), out.end());
    return out;
}

QStringList SalesTrendChart::axisLabels(double top)
{
    QStringList out;
    for (int k = 0; k <= 4; ++k)
        out.push_back(accounting_format::compactAmount((1 - k / 4.0) * top));
    return out;
}

QPointF SalesTrendChart::pointAt(int i, int n, double value, double top, const QSizeF &size)
{
    const double width = std::max(1.0, size.width() - kLeft - kRight);
    const double height = std::max(1.0, size.height() - kTop - kBottom);
    // A single day has no spacing to divide by, so it is centred. On a 600 by 240 chart the plot
    // measures 530 by 200, and half the top value lies at y = 12 + 200 - 100 = 112.
    const double x = n == 1 ? kLeft + width / 2 : kLeft + width / (n - 1) * i;
    const double y = kTop + height - value / top * height;
    return {x, y};
}

void SalesTrendChart::paintEvent(QPaintEvent *)
{
    const int n = int(m_values.size());
    if (n < 1) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QSizeF size = this->size();
    const double height = std::max(1.0, size.height() - kTop - kBottom);
    const double bottom = kTop + height;
    const double top = topOf(m_values);
    const QColor line = ui::primary();
    const QColor grid = ui::border();
    const QColor label = ui::muted();
    const QColor dotCentre = ui::surface();
    const QFont font = tilloraFont(10, 400);
    p.setFont(font);

    const QStringList axis = axisLabels(top);
    for (int k = 0; k <= 4; ++k) {
        const double y = kTop + height / 4 * k;
        p.setPen(QPen(grid, 1));
        p.drawLine(QPointF(kLeft, y), QPointF(size.width() - kRight, y));
        p.setPen(label);
        p.drawText(QRectF(0, y - 8, 46, 16), Qt::AlignLeft | Qt::AlignVCenter, axis.at(k));
    }

    const QList<int> sampled = sampledIndices(n);
    QPainterPath path;
    QPainterPath area;
    // The area starts and ends on the bottom line, under the first and last day, so closing it
    // fills down to the axis.
    area.moveTo(pointAt(0, n, m_values.at(0), top, size).x(), bottom);
    for (int idx = 0; idx < sampled.size(); ++idx) {
        const int i = sampled.at(idx);
        const QPointF pt = pointAt(i, n, m_values.at(i), top, size);
        if (idx == 0)
            path.moveTo(pt);
        else
            path.lineTo(pt);
        area.lineTo(pt);
    }
    area.lineTo(pointAt(n - 1, n, m_values.at(n - 1), top, size).x(), bottom);
    area.closeSubpath();
    QLinearGradient gradient(0, kTop, 0, bottom);
    gradient.setColorAt(0, ui::withAlpha(line, 0.2));
    gradient.setColorAt(1, ui::withAlpha(line, 0.02));
    p.fillPath(area, gradient);
    p.setPen(QPen(line, 2));
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);

    p.setPen(Qt::NoPen);
    // Days the sampled line skips still get their dot.
    for (int i = 0; i < n; ++i) {
        const QPointF pt = pointAt(i, n, m_values.at(i), top, size);
        p.setBrush(line);
        p.drawEllipse(pt, 3.4, 3.4);
        p.setBrush(dotCentre);
        p.drawEllipse(pt, 1.4, 1.4);
    }

    p.setPen(label);
    const QLocale c = QLocale::c();
    for (int i : dateLabelIndices(n)) {
        const QPointF pt = pointAt(i, n, m_values.at(i), top, size);
        p.drawText(QRectF(pt.x() - 24, bottom + 8, 52, 14), Qt::AlignHCenter | Qt::AlignTop,
                   c.toString(m_points.at(i).date.date(), QStringLiteral("dd MMM")));
    }
}

} // namespace mirvanto
