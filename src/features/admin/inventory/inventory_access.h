#pragma once

#include <QList>
#include <QSet>
#include <QString>

#include <optional>

namespace mirvanto {

struct EmployeePermissionSnapshot;

// The inventory module's permission object: the module routes that may be shown, the user's
// permission codes, the full-access flag and where "Back Home" leads. An immutable value; the
// server stays the authority, these flags only shape the screens.
class InventoryAccess
{
public:
    InventoryAccess(QList<QString> allowedRoutes, QSet<QString> codes, bool fullAccess,
                    QString homeRoute);

    // The admin workspace's constant: every route, every code, full access, home "/admin".
    static const InventoryAccess &admin();
    // An employee's access: the eight module routes with full access or "inventory.view",
    // none otherwise; the codes as given; home "/employee".
    static InventoryAccess fromPermissionCodes(bool fullAccess, const QSet<QString> &codes);
    // No route, no code, no full access.
    static InventoryAccess closed(const QString &homeRoute);
    // The access of a signed-in session: the admin constant for the roles whose home is
    // "/admin"; for an employee the snapshot's codes, and closed while there is no snapshot (it
    // is loading or failed); closed for every other role and for no role.
    static InventoryAccess forSession(const std::optional<QString> &role,
                                      const EmployeePermissionSnapshot *snapshot);
    // forSession with the signed-in session's role and the employee permission snapshot held
    // now; closed when no one is signed in.
    static InventoryAccess current();

    // The allowed routes in menu order.
    const QList<QString> &allowedRoutes() const { return m_allowedRoutes; }
    const QSet<QString> &codes() const { return m_codes; }
    bool fullAccess() const { return m_fullAccess; }
    const QString &homeRoute() const { return m_homeRoute; }

    // Full access, or the code held exactly as written (no wildcard, no prefix).
    bool can(const QString &code) const;
    // The route is among the allowed ones, exactly; full access does not widen it.
    bool allows(const QString &route) const;

    bool canViewCost() const;
    bool canAdjust() const;
    bool canTransfer() const;
    bool canCount() const;
    bool canManageWarehouses() const;

    bool operator==(const InventoryAccess &other) const = default;

private:
    QList<QString> m_allowedRoutes;
    QSet<QString> m_codes;
    bool m_fullAccess = false;
    QString m_homeRoute;
};

} // namespace mirvanto
