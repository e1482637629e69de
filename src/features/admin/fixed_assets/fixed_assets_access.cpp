/*
 * Combines the single permission checks into wider ones and names the roles that may work without
 * a snapshot.
 */
#include "features/admin/fixed_assets/fixed_assets_access.h"

#include "features/auth/auth_service.h"
#include "routes/app_routes.h"

namespace mirvanto {

bool FixedAssetsAccess::canLifecycle() const
{
    return canManage() || canAccount() || canTransfer() || canDispose();
}

bool FixedAssetsAccess::viewOnly() const
{
    return !(canManage() || canAccount() || canTransfer() || canCount() || canDispose());
}

bool FixedAssetsAccess::runsWithoutSnapshot(const std::optional<QString> &role,
                                            const QString &homeRoute)
{
    if (homeRoute != AppRoutes::kAdmin) return false;
    const QString raw = role.value_or(QString()).trimmed();
    // A missing role and a blank one both end here, so neither is granted access without a
    // snapshot.
    if (raw.isEmpty()) return false;
    const QString canon = AuthService::canonRole(raw);
    return canon == QStringLiteral("business_owner") || canon == QStringLiteral("business_admin");
}

} // namespace mirvanto
