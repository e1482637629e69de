#pragma once

#include "features/admin/inventory/inventory_access.h"

#include <QString>
#include <QWidget>

namespace mirvanto {

class InventoryLayout;

// The inventory module screen, opened by the admin route and the employee workspace with an
// initial module route and the user's inventory access.
class InventoryApp : public QWidget
{
    Q_OBJECT
public:
    InventoryApp(const QString &initialRoute, InventoryAccess access, QWidget *parent = nullptr);

    InventoryLayout *layoutWidget() const { return m_layout; }
    // The caller's access changed (an employee's permissions were fetched again).
    void setAccess(InventoryAccess access);

private:
    InventoryLayout *m_layout = nullptr;
};

// The factory of "/admin/inventory": full access, home "/admin"; the route argument when it is
// a non-empty text, else "/inventory".
QWidget *createAdminInventoryApp(const QString &initialRoute);

} // namespace mirvanto
