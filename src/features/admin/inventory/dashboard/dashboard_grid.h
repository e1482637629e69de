#pragma once

#include "features/admin/inventory/inventory_currency_data.h"

#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QWidget>

class QVBoxLayout;

namespace mirvanto {

class DashboardPanel;

// The six panels below the key figures: stock trend, stock by category, low-stock alerts,
// recent moves, top inventory and insights. At 1280 px and more four panels share the first
// row (5 : 4 : 4 : 4) and two the second (7 : 3); from 820 px they go two by two; below that
// one under the other.
class DashboardGrid : public QWidget
{
    Q_OBJECT
public:
    struct Rows
    {
        QList<QJsonObject> trend;
        QList<QJsonObject> categories;
        QList<QJsonObject> lowStock;
        QList<QJsonObject> expiry;
        QList<QJsonObject> recent;
        QList<QJsonObject> top;
        QJsonObject kpis;
    };

    // `rangeDays` names the period of the trend panel ("Last 30 Days").
    DashboardGrid(Rows rows, bool canViewCost, int rangeDays, const InventoryCurrencyData &currency,
                  QWidget *parent = nullptr);

    // The panels that follow the search (low stock, recent moves, top inventory, insights)
    // show these rows; the charts stay as they are.
    void setSearchedRows(const Rows &rows);

    enum class Arrangement { Wide, TwoColumns, OneColumn };
    Arrangement arrangement() const { return m_arrangement; }
    static Arrangement arrangementFor(int width);
    QList<DashboardPanel *> panels() const { return m_panels; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void arrange(Arrangement arrangement);
    // A new body of the low stock, recent moves, top inventory or insights panel.
    QWidget *searchedBody(int panel, const Rows &rows) const;

    bool m_canViewCost = false;
    InventoryCurrencyData m_currency;
    QList<DashboardPanel *> m_panels;
    QVBoxLayout *m_column = nullptr;
    Arrangement m_arrangement = Arrangement::OneColumn;
    bool m_arranged = false;
};

} // namespace mirvanto
