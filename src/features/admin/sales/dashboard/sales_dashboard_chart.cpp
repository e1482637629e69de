/*
 * Paints a small chart with QPainter and answers tooltip requests for it. Painting and hit testing
 * go through the same helpers: the plot rectangle is worked out from the current widget size, and
 * positions and values are mapped into it, so nothing is cached and a resize needs no extra work.
 * The longest series sets how many positions the horizontal axis has. The constructor keeps the
 * value span positive, because the value mapping divides by it.
 */
#include "features/admin/sales/dashboard/sales_dashboard_chart.h"

#include "shared/ui/tillora_kit_style.h"

#include <QHelpEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>

#include <algorithm>
#include <cmath>

namespace mirvanto {

SalesDashboardChart::SalesDashboardChart(QList<Series> series, Options options, QWidget *parent)
    : QWidget(parent)
    , m_series(std::move(series))
    , m_options(std::move(options))
{
    setObjectName(QStringLiteral("salesDashboardChart"));
    setMouseTracking(true);
    setMinimumHeight(120);
    // yFor divides by this span, so it must stay above zero: bottom 0 with top 0 becomes top 1.
    if (m_options.top <= m_options.bottom) m_options.top = m_options.bottom + 1;
}

int SalesDashboardChart::count() const
{
    int n = 0;
    for (const Series &s : m_series)
        n = std::max(n, int(s.values.size()));
    return n;
}

QRectF SalesDashboardChart::plot() const
{
    // The 10 px floors keep a rectangle to draw in when the widget is smaller than its axes. With
    // the default axes a 300 x 120 widget gives a plot of 254 x 92.
    return QRectF(m_options.leftAxis, 6, std::max(10, width() - m_options.leftAxis - 8),
                  std::max(10, height() - m_options.bottomAxis - 6));
}

double SalesDashboardChart::xFor(int index) const
{
    const QRectF p = plot();
    const int n = count();
    // Bars sit in the middle of equal slots: 4 positions over 200 px are centred at 25, 75, 125
    // and 175. Line points run from edge to edge instead, at 0, 66.7, 133.3 and 200.
    if (m_options.bars) return p.left() + (index + 0.5) * p.width() / std::max(1, n);
    // A lone point goes to the middle, which also keeps n - 1 from being zero below.
    if (n <= 1) return p.left() + p.width() / 2;
    return p.left() + index * p.width() / (n - 1);
}

double SalesDashboardChart::yFor(double value) const
{
    const QRectF p = plot();
    const double span = m_options.top - m_options.bottom;
    // Screen y grows downwards, so the value's share is taken off the bottom edge. Values outside
    // bottom..top are not clamped here.
    return p.bottom() - (value - m_options.bottom) / span * p.height();
}

void SalesDashboardChart::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF p = plot();
    const QFont labelFont = tilloraFont(10, 400);
    painter.setFont(labelFont);
    const QFontMetricsF fm(labelFont);
    for (int i = 0; i <= 4; ++i) {
        const double value = m_options.bottom + (m_options.top - m_options.bottom) * i / 4.0;
        const double y = yFor(value);
        painter.setPen(QPen(m_options.grid, 1));
        painter.drawLine(QPointF(p.left(), y), QPointF(p.right(), y));
        if (m_options.valueLabel) {
            painter.setPen(m_options.labels);
            painter.drawText(QRectF(0, y - fm.height() / 2, m_options.leftAxis - 6, fm.height()),
                             Qt::AlignRight | Qt::AlignVCenter, m_options.valueLabel(value));
        }
    }
    const int n = count();
    if (m_options.verticalGrid.isValid())
        for (int i = 0; i < n; ++i) {
            painter.setPen(QPen(m_options.verticalGrid, 1));
            painter.drawLine(QPointF(xFor(i), p.top()), QPointF(xFor(i), p.bottom()));
        }
    if (m_options.positionLabel) {
        painter.setPen(m_options.labels);
        for (int i = 0; i < n; ++i) {
            const QString text = m_options.positionLabel(i);
            if (text.isEmpty()) continue;
            const double w = fm.horizontalAdvance(text) + 4;
            painter.drawText(QRectF(xFor(i) - w / 2, p.bottom() + 5, w, fm.height()),
                             Qt::AlignCenter, text);
        }
    }
    for (const Series &s : m_series) {
        if (m_options.bars) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(s.color);
            for (int i = 0; i < s.values.size(); ++i) {
                // A value under the axis bottom is raised to it, giving a bar of no height rather
                // than one hanging below the plot.
                const double y = yFor(std::max(s.values[i], m_options.bottom));
                const QRectF bar(xFor(i) - m_options.barWidth / 2, y, m_options.barWidth,
                                 std::max(0.0, p.bottom() - y));
                painter.drawRoundedRect(bar, 3, 3);
            }
            continue;
        }
        if (s.values.isEmpty()) continue;
        QPainterPath line;
        for (int i = 0; i < s.values.size(); ++i) {
            const QPointF at(xFor(i), yFor(s.values[i]));
            if (i == 0)
                line.moveTo(at);
            else
                line.lineTo(at);
        }
        if (s.fillBelow) {
            QPainterPath area = line;
            // Drops to the bottom edge under the last and first points, so the fill spans just
            // what this series covers.
            area.lineTo(xFor(int(s.values.size()) - 1), p.bottom());
            area.lineTo(xFor(0), p.bottom());
            area.closeSubpath();
            QLinearGradient gradient(0, p.top(), 0, p.bottom());
            QColor top = s.color;
            top.setAlphaF(0.18f);
            QColor bottom = s.color;
            bottom.setAlphaF(0.03f);
            gradient.setColorAt(0, top);
            gradient.setColorAt(1, bottom);
            painter.fillPath(area, gradient);
        }
        QPen pen(s.color, s.width);
        pen.setCapStyle(Qt::RoundCap);
        pen.setJoinStyle(Qt::RoundJoin);
        painter.setPen(pen);
        // Dots of an earlier series leave a brush set, and drawPath would fill the open line with
        // it.
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(line);
        if (s.dots) {
            painter.setBrush(palette().base());
            painter.setPen(QPen(s.color, 1.8));
            for (int i = 0; i < s.values.size(); ++i)
                painter.drawEllipse(QPointF(xFor(i), yFor(s.values[i])), 2.6, 2.6);
        }
    }
}

QString SalesDashboardChart::tooltipAt(const QPoint &pos) const
{
    const int n = count();
    if (n == 0 || !m_options.tooltip || !plot().adjusted(-8, -8, 8, 8).contains(pos)) return {};
    int best = 0;
    // Nearest by horizontal distance alone; on a tie the strict comparison keeps the left
    // position.
    for (int i = 1; i < n; ++i)
        if (std::abs(xFor(i) - pos.x()) < std::abs(xFor(best) - pos.x())) best = i;
    QStringList parts;
    // Series too short to reach this position add no line to the tip.
    for (int s = 0; s < m_series.size(); ++s)
        if (best < m_series[s].values.size()) parts.push_back(m_options.tooltip(s, best));
    return parts.join(QStringLiteral("\n"));
}

bool SalesDashboardChart::event(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        const QString text = tooltipAt(help->pos());
        if (text.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), text, this);
        // Handled with or without text, so QWidget's own tooltip handling does not run.
        return true;
    }
    return QWidget::event(event);
}

} // namespace mirvanto
