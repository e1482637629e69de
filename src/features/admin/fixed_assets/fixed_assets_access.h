#pragma once

#include "features/employee/employee_permission_snapshot.h"

#include <QString>

#include <optional>

namespace mirvanto {

// What the signed-in user may do in the fixed-assets module. Without a snapshot every code is
// allowed: that holds only for the roles that run without one (the business's owners and
// administrators on the admin route); everyone else needs a snapshot before the page opens.
struct FixedAssetsAccess
{
    std::optional<EmployeePermissionSnapshot> snapshot;

    bool can(const QString &code) const { return !snapshot || snapshot->can(code); }
    bool canManage() const { return can(QStringLiteral("fixedassets.manage")); }
    bool canAccount() const { return can(QStringLiteral("fixedassets.accounting")); }
    bool canTransfer() const { return can(QStringLiteral("fixedassets.transfer")); }
    bool canDispose() const { return can(QStringLiteral("fixedassets.dispose")); }
    bool canCount() const { return can(QStringLiteral("fixedassets.count")); }
    // Any of manage, accounting, transfer, dispose (not count).
    bool canLifecycle() const;
    // None of manage, accounting, transfer, count, dispose.
    bool viewOnly() const;

    // Whether a user of `role` on the page whose home is `homeRoute` may work without a
    // snapshot when fetching it failed: the owners and business administrators of "/admin".
    static bool runsWithoutSnapshot(const std::optional<QString> &role, const QString &homeRoute);
};

} // namespace mirvanto
