#pragma once

#include "features/admin/inventory/inventory_currency_data.h"

#include <QColor>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QWidget>

class QGridLayout;

namespace mirvanto {

// One key figure: title, value in the card's colour and subtitle, with the icon in a tinted
// circle at the right.
class MetricCard : public QWidget
{
    Q_OBJECT
public:
    struct Figure
    {
        QString title;
        QString value;
        QString subtitle;
        QString icon;
        QColor color;
    };

    explicit MetricCard(Figure figure, QWidget *parent = nullptr);
    const Figure &figure() const { return m_figure; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Figure m_figure;
};

// The five key figures of the dashboard in 5, 3, 2 or 1 columns by width.
class KpiStrip : public QWidget
{
    Q_OBJECT
public:
    KpiStrip(const QJsonObject &kpis, bool canViewCost, const InventoryCurrencyData &currency,
             QWidget *parent = nullptr);

    QList<MetricCard *> cards() const { return m_cards; }
    int columns() const { return m_columns; }
    static int columnsFor(int width);
    // The five figures of the key-figure map.
    static QList<MetricCard::Figure> figuresOf(const QJsonObject &kpis, bool canViewCost,
                                               const InventoryCurrencyData &currency);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void arrange(int columns);

    QList<MetricCard *> m_cards;
    QGridLayout *m_grid = nullptr;
    int m_columns = 0;
};

} // namespace mirvanto
