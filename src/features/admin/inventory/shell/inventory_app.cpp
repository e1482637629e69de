/*
 * Wraps InventoryLayout in a widget without margins and hands it the initial route and access;
 * routing, access checks and page building all happen in the layout.
 */
#include "features/admin/inventory/shell/inventory_app.h"

#include "features/admin/inventory/shell/inventory_layout.h"

#include <QVBoxLayout>

namespace mirvanto {

InventoryApp::InventoryApp(const QString &initialRoute, InventoryAccess access, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("inventoryApp"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    // Created once here, so setAccess() can use the pointer without a null test.
    m_layout = new InventoryLayout(initialRoute, std::move(access), this);
    column->addWidget(m_layout);
}

void InventoryApp::setAccess(InventoryAccess access)
{
    m_layout->setAccess(std::move(access));
}

QWidget *createAdminInventoryApp(const QString &initialRoute)
{
    return new InventoryApp(initialRoute, InventoryAccess::admin());
}

} // namespace mirvanto
