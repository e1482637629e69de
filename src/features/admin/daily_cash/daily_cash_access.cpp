/*
 * Maps a role and an optional permission snapshot to a rights object, in a fixed order: the role
 * is trimmed and lower-cased, the owner gets full rights, a role outside the admin set gets none,
 * and the rest get the admin codes.
 */
#include "features/admin/daily_cash/daily_cash_access.h"

#include "features/auth/auth_service.h"
#include "features/employee/employee_permission_snapshot.h"
#include "routes/app_routes.h"

namespace mirvanto {

namespace {

QString canon(const std::optional<QString> &role)
{
    return role.value_or(QString()).trimmed().toLower();
}

// The owner under any of its spellings ("owner", "manager", "business_owner").
bool isOwner(const QString &role)
{
    return !role.isEmpty() && AuthService::canonRole(role) == QStringLiteral("business_owner");
}

} // namespace

bool DailyCashAccess::needsSnapshot(const std::optional<QString> &role)
{
    const QString r = canon(role);
    return !isOwner(r) && AppRoutes::admits(AppRoutes::adminRoles(), r);
}

SalesAccessPtr DailyCashAccess::forAdminRole(const std::optional<QString> &role,
                                             const EmployeePermissionSnapshot *snapshot)
{
    const QString r = canon(role);
    if (isOwner(r)) return SalesAccess::admin();
    if (!AppRoutes::admits(AppRoutes::adminRoles(), r)) return SalesAccess::none();
    // The approve code is held out of the loop, so being listed among the admin codes doesn't
    // grant it. A null snapshot fails the test below, which leaves approval out.
    QSet<QString> codes;
    for (const QString &code : SalesAccess::adminCodes()) {
        if (code != kApprove) codes.insert(code);
    }
    if (snapshot && snapshot->can(kApprove)) codes.insert(kApprove);
    return std::make_shared<const SalesAccess>(codes, false, AppRoutes::kAdmin, false);
}

} // namespace mirvanto
