#include "features/admin/inventory/documents/counts_page.h"

#include "features/admin/inventory/inventory_empty_panel.h"
#include "features/admin/inventory/inventory_page.h"

#include <QVBoxLayout>

namespace mirvanto {

CountsPage::CountsPage(bool canCount, bool canViewCost, QWidget *parent)
    : QWidget(parent)
    , m_canCount(canCount)
    , m_canViewCost(canViewCost)
{
    setObjectName(QStringLiteral("countsPage"));
    InventoryPage::Options options;
    options.title = QStringLiteral("Stock Counts");
    options.content =
        new InventoryEmptyPanel(QStringLiteral("Nothing to show yet"),
                                QStringLiteral("Stock counts open here in a later version."));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new InventoryPage(options, this));
}

} // namespace mirvanto
