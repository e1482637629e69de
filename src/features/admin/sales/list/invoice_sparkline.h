#pragma once

#include <QColor>
#include <QList>
#include <QPointF>
#include <QWidget>

namespace mirvanto {

// The fixed decorative curve of the "Total Sales" card: a gradient area, a line and a dot at its
// end, in one colour; it does not depend on any figure.
class InvoiceSparkline : public QWidget
{
    Q_OBJECT
public:
    explicit InvoiceSparkline(const QColor &color, QWidget *parent = nullptr);

    QColor color() const { return m_color; }
    // Repaints only when the colour differs.
    void setColor(const QColor &color);
    // The seven points of the curve in a box of that size (y downwards).
    static QList<QPointF> points(const QSizeF &size);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_color;
};

} // namespace mirvanto
