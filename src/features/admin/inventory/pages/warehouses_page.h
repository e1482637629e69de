#pragma once

#include <QWidget>

#include <functional>

namespace mirvanto {

// A stand-in for the warehouses page: its title over an empty panel.
class WarehousesPage : public QWidget
{
    Q_OBJECT
public:
    WarehousesPage(bool canManageWarehouses, std::function<void(qint64 warehouseId)> openBalances,
                   QWidget *parent = nullptr);

    bool canManageWarehouses() const { return m_canManageWarehouses; }
    // Asks the module to show the balances of a warehouse.
    void openBalances(qint64 warehouseId) const
    {
        if (m_openBalances) m_openBalances(warehouseId);
    }

private:
    bool m_canManageWarehouses = false;
    std::function<void(qint64)> m_openBalances;
};

} // namespace mirvanto
