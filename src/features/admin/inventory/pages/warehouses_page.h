#pragma once

#include "core/utils/load_serial.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QWidget>

#include <QCoroTask>

#include <functional>
#include <optional>

class QVBoxLayout;

namespace mirvanto {

class InventoryPage;

// The business's warehouses with their code and active state. With the right to manage them
// the user adds a warehouse ("New Warehouse") and switches one active or inactive; anyone opens
// a warehouse's balances by its row. Loads when it is created; the newest load wins.
class WarehousesPage : public QWidget
{
    Q_OBJECT
public:
    WarehousesPage(bool canManageWarehouses, std::function<void(qint64 warehouseId)> openBalances,
                   QWidget *parent = nullptr);
    ~WarehousesPage() override;

    bool canManageWarehouses() const { return m_canManage; }
    bool isLoading() const { return m_loading; }
    std::optional<QString> error() const { return m_error; }
    const QList<QJsonObject> &warehouses() const { return m_rows; }
    InventoryPage *page() const { return m_page; }

    QCoro::Task<> reload();
    QCoro::Task<> toggle(qint64 warehouseId, bool active);
    QCoro::Task<> create();
    // Opens the balances of the row's warehouse; nothing for a row without a whole-number id.
    void openBalances(const QJsonObject &row);

private:
    void showContent();

    bool m_canManage = false;
    std::function<void(qint64)> m_openBalances;
    bool m_loading = true;
    std::optional<QString> m_error;
    QList<QJsonObject> m_rows;
    LoadSerial m_loads;

    InventoryPage *m_page = nullptr;
    QVBoxLayout *m_content = nullptr;
};

} // namespace mirvanto
