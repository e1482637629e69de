#include "features/admin/inventory/documents/transfers_page.h"

#include "features/admin/inventory/inventory_empty_panel.h"
#include "features/admin/inventory/inventory_page.h"

#include <QVBoxLayout>

namespace mirvanto {

TransfersPage::TransfersPage(bool canTransfer, bool canViewCost, QWidget *parent)
    : QWidget(parent)
    , m_canTransfer(canTransfer)
    , m_canViewCost(canViewCost)
{
    setObjectName(QStringLiteral("transfersPage"));
    InventoryPage::Options options;
    options.title = QStringLiteral("Transfers");
    options.content =
        new InventoryEmptyPanel(QStringLiteral("Nothing to show yet"),
                                QStringLiteral("Stock transfers open here in a later version."));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new InventoryPage(options, this));
}

} // namespace mirvanto
