#include "features/admin/inventory/documents/adjustments_page.h"

#include "features/admin/inventory/inventory_empty_panel.h"
#include "features/admin/inventory/inventory_page.h"

#include <QVBoxLayout>

namespace mirvanto {

AdjustmentsPage::AdjustmentsPage(bool canAdjust, bool canViewCost, QWidget *parent)
    : QWidget(parent)
    , m_canAdjust(canAdjust)
    , m_canViewCost(canViewCost)
{
    setObjectName(QStringLiteral("adjustmentsPage"));
    InventoryPage::Options options;
    options.title = QStringLiteral("Adjustments");
    options.content =
        new InventoryEmptyPanel(QStringLiteral("Nothing to show yet"),
                                QStringLiteral("Stock adjustments open here in a later version."));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new InventoryPage(options, this));
}

} // namespace mirvanto
