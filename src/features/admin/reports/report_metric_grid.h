#pragma once

#include <QColor>
#include <QFrame>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

namespace mirvanto {

// One key figure of a report: its caption, the value already written, a detail line, its
// colour and icon.
struct ReportMetric
{
    QString label;
    QString value;
    QString detail;
    QColor color;
    QString icon;
};

// The key figures in a grid: 4 columns from 1100 px, 2 from 700 px, else 1, 12 px apart; each
// card 4.2 times as wide as high in one column, 2.65 otherwise, with a soft shadow under it.
class ReportMetricGrid : public QWidget
{
    Q_OBJECT
public:
    explicit ReportMetricGrid(const QList<ReportMetric> &metrics, QWidget *parent = nullptr);
    ~ReportMetricGrid() override;

    static int columnsFor(int width);
    static double cardRatio(int columns);
    int columnsNow() const { return columnsFor(width()); }
    const QList<ReportMetric> &metrics() const { return m_metrics; }

    // The cards' shadow, which the grid paints under each of them.
    static QPointF shadowOffset();
    static qreal shadowBlurRadius();
    static QColor shadowColor();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    // The cards' look in the present theme.
    void applyLook();

    QList<ReportMetric> m_metrics;
    QList<QPointer<QFrame>> m_cards;
};

} // namespace mirvanto
