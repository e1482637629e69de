#include "features/admin/inventory/pages/historical_inventory_page.h"

#include "features/admin/inventory/inventory_empty_panel.h"
#include "features/admin/inventory/inventory_page.h"

#include <QVBoxLayout>

namespace mirvanto {

HistoricalInventoryPage::HistoricalInventoryPage(bool canViewCost, QWidget *parent)
    : QWidget(parent)
    , m_canViewCost(canViewCost)
{
    setObjectName(QStringLiteral("historicalInventoryPage"));
    InventoryPage::Options options;
    options.title = QStringLiteral("Historical Stock");
    options.content = new InventoryEmptyPanel(QStringLiteral("Nothing to show yet"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new InventoryPage(options, this));
}

} // namespace mirvanto
