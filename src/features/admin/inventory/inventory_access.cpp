/*
 * Turns a role and a set of permission codes into the routes the inventory module may show and the
 * actions it may offer. current() reads the session and the employee snapshot and passes them to
 * forSession(), which picks admin(), fromPermissionCodes() or closed() by the role's home route.
 * Routes and codes are asked separately afterwards: allows() looks only at the route list, can()
 * only at the codes and the full-access flag.
 */
#include "features/admin/inventory/inventory_access.h"

#include "features/admin/inventory/inventory_menu_item.h"
#include "features/auth/auth_notifier.h"
#include "features/employee/employee_permission_snapshot.h"
#include "routes/app_routes.h"

namespace mirvanto {

InventoryAccess::InventoryAccess(QList<QString> allowedRoutes, QSet<QString> codes, bool fullAccess,
                                 QString homeRoute)
    : m_allowedRoutes(std::move(allowedRoutes))
    , m_codes(std::move(codes))
    , m_fullAccess(fullAccess)
    , m_homeRoute(std::move(homeRoute))
{}

const InventoryAccess &InventoryAccess::admin()
{
    // Built on the first call and shared from then on; forSession() returns by value, so its
    // callers hold a copy.
    static const InventoryAccess access(
        InventoryMenuItem::routes(),
        QSet<QString>{QStringLiteral("inventory.view"), QStringLiteral("inventory.warehouses"),
                      QStringLiteral("inventory.adjust"), QStringLiteral("inventory.transfer"),
                      QStringLiteral("inventory.count"), QStringLiteral("cost.view")},
        true, AppRoutes::kAdmin);
    return access;
}

InventoryAccess InventoryAccess::fromPermissionCodes(bool fullAccess, const QSet<QString> &codes)
{
    const bool opens = fullAccess || codes.contains(QStringLiteral("inventory.view"));
    // Without full access or "inventory.view" the route list is empty, yet the codes are kept as
    // given: with {"inventory.count"} alone, allows() refuses every route while canCount() is
    // still true.
    return InventoryAccess(opens ? InventoryMenuItem::routes() : QList<QString>{}, codes,
                           fullAccess, AppRoutes::kEmployee);
}

InventoryAccess InventoryAccess::closed(const QString &homeRoute)
{
    return InventoryAccess({}, {}, false, homeRoute);
}

InventoryAccess InventoryAccess::forSession(const std::optional<QString> &role,
                                            const EmployeePermissionSnapshot *snapshot)
{
    if (!role || role->trimmed().isEmpty()) return closed(AppRoutes::kSplash);
    const QString home = AppRoutes::routeForRole(role);
    if (home == AppRoutes::kAdmin) return admin();
    // Roles with another home get closed access that keeps that home, so "Back Home" still leads
    // to their own workspace.
    if (home != AppRoutes::kEmployee) return closed(home);
    // A snapshot that is loading or failed to load grants nothing.
    if (!snapshot) return closed(home);
    return fromPermissionCodes(snapshot->isFullAccess, snapshot->permissions);
}

InventoryAccess InventoryAccess::current()
{
    const AuthState &session = AuthNotifier::instance()->state();
    if (!session.isAuthenticated) return closed(AppRoutes::kSplash);
    // Kept in a local so that the raw pointer stays valid during the call; the result copies the
    // codes and does not refer to the snapshot.
    const auto snapshot = EmployeePermissionsProvider::instance()->snapshot();
    return forSession(session.role, snapshot.get());
}

bool InventoryAccess::can(const QString &code) const
{
    return m_fullAccess || m_codes.contains(code);
}

bool InventoryAccess::allows(const QString &route) const
{
    return m_allowedRoutes.contains(route);
}

bool InventoryAccess::canViewCost() const
{
    return can(QStringLiteral("cost.view"));
}

bool InventoryAccess::canAdjust() const
{
    return can(QStringLiteral("inventory.adjust"));
}

bool InventoryAccess::canTransfer() const
{
    return can(QStringLiteral("inventory.transfer"));
}

bool InventoryAccess::canCount() const
{
    return can(QStringLiteral("inventory.count"));
}

bool InventoryAccess::canManageWarehouses() const
{
    return can(QStringLiteral("inventory.warehouses"));
}

} // namespace mirvanto
