/*
 * Draws a small curve from fixed fractions of the widget's size, so it stretches with the box and
 * has no data to load. paintEvent fills the area below the curve first, then draws the line and
 * the end dot over it, all in shades of the one colour.
 */
#include "features/admin/sales/list/invoice_sparkline.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace mirvanto {

InvoiceSparkline::InvoiceSparkline(const QColor &color, QWidget *parent)
    : QWidget(parent)
    , m_color(color)
{
    setObjectName(QStringLiteral("invoiceSparkline"));
    // Mouse events pass through to the widget beneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void InvoiceSparkline::setColor(const QColor &color)
{
    if (color == m_color) return;
    m_color = color;
    update();
}

QList<QPointF> InvoiceSparkline::points(const QSizeF &size)
{
    const double w = size.width();
    const double h = size.height();
    return {{0, 0.78 * h},
            {0.13 * w, 0.70 * h},
            {0.28 * w, 0.28 * h},
            {0.47 * w, 0.42 * h},
            {0.63 * w, 0.10 * h},
            {0.82 * w, 0.13 * h},
            {w, 0}};
}

void InvoiceSparkline::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QSizeF box = size();
    // Two pixels are kept free on each side so that the 2.2 wide line is not cut at the edges. In
    // a widget of 100 by 36 the curve spans 96 by 32.
    const QList<QPointF> pts = points(QSizeF(box.width() - 4, box.height() - 4));
    p.translate(2, 2);
    const double h = box.height() - 4;
    QPainterPath area;
    // The area starts and ends on the base line, which closes it below the curve.
    area.moveTo(0, h);
    for (const QPointF &pt : pts)
        area.lineTo(pt);
    area.lineTo(pts.last().x(), h);
    area.closeSubpath();
    QLinearGradient gradient(0, 0, 0, h);
    QColor top = m_color;
    top.setAlphaF(0.20);
    QColor bottom = m_color;
    bottom.setAlphaF(0.035);
    gradient.setColorAt(0, top);
    gradient.setColorAt(1, bottom);
    p.fillPath(area, gradient);
    // The line has its own path, because stroking the area would also draw its sides and base.
    QPainterPath line;
    line.moveTo(pts.first());
    for (qsizetype i = 1; i < pts.size(); ++i)
        line.lineTo(pts[i]);
    QColor stroke = m_color;
    stroke.setAlphaF(0.72);
    p.setPen(QPen(stroke, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(line);
    // The brush is set only now; set before drawPath, it would have filled the open curve too.
    p.setPen(Qt::NoPen);
    p.setBrush(m_color);
    p.drawEllipse(pts.last(), 3.2, 3.2);
}

} // namespace mirvanto
