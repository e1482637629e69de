#include "features/admin/inventory/pages/warehouses_page.h"

#include "features/admin/inventory/inventory_empty_panel.h"
#include "features/admin/inventory/inventory_page.h"

#include <QVBoxLayout>

namespace mirvanto {

WarehousesPage::WarehousesPage(bool canManageWarehouses, std::function<void(qint64)> openBalances,
                               QWidget *parent)
    : QWidget(parent)
    , m_canManageWarehouses(canManageWarehouses)
    , m_openBalances(std::move(openBalances))
{
    setObjectName(QStringLiteral("warehousesPage"));
    InventoryPage::Options options;
    options.title = QStringLiteral("Warehouses");
    options.content = new InventoryEmptyPanel(QStringLiteral("Nothing to show yet"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new InventoryPage(options, this));
}

} // namespace mirvanto
