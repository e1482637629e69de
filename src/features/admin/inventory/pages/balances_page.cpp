#include "features/admin/inventory/pages/balances_page.h"

#include "features/admin/inventory/inventory_empty_panel.h"
#include "features/admin/inventory/inventory_page.h"

#include <QVBoxLayout>

namespace mirvanto {

BalancesPage::BalancesPage(std::optional<qint64> warehouseId, bool canViewCost, QWidget *parent)
    : QWidget(parent)
    , m_warehouseId(warehouseId)
    , m_canViewCost(canViewCost)
{
    setObjectName(QStringLiteral("balancesPage"));
    InventoryPage::Options options;
    options.title = QStringLiteral("Stock Balances");
    options.content = new InventoryEmptyPanel(QStringLiteral("Nothing to show yet"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new InventoryPage(options, this));
}

} // namespace mirvanto
