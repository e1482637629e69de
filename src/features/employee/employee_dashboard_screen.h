#pragma once

#include "features/admin/home/admin_home_layout.h"
#include "features/employee/employee_permission_snapshot.h"

#include <QList>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <QCoroTask>

namespace mirvanto {

class TilloraWindowSizeWatch;

class AdminTileGrid;
class AdminTileHome;

// The employee's tiles, in grid order: one per module the snapshot opens (none without a
// snapshot), then Settings, Plans and Logout (its route is empty). Currencies opens the sales
// workspace too.
QList<AdminHomeTileEntry> employeeDashboardTiles(const EmployeePermissionSnapshot *snapshot,
                                                 bool servicesEnabled);

// The page of "/employee": a header with the business name over a grid of large tiles that
// follows the window's width like the admin home. Each tile pushes its module's employee route,
// whose gates decide again; Logout asks first. The tiles follow every new snapshot.
class EmployeeDashboardScreen : public QWidget
{
    Q_OBJECT
public:
    explicit EmployeeDashboardScreen(QWidget *parent = nullptr);

    QStringList tileLabels() const;
    AdminTileGrid *tileGrid() const { return m_grid; }
    const AdminHomeLayout &currentLayout() const;
    QWidget *header() const;

    // Asks "Log out" and, on an explicit yes, ends the session and opens "/landing".
    QCoro::Task<> confirmAndLogout();

private:
    void relayout(bool force);
    void rebuildTiles();
    void openTile(const AdminHomeTileEntry &entry);

    AdminTileHome *m_home = nullptr;
    AdminTileGrid *m_grid = nullptr;
    bool m_loggingOut = false;
    TilloraWindowSizeWatch *m_windowSize = nullptr;
};

} // namespace mirvanto
