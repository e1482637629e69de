#pragma once

#include "features/admin/sales/sales_access.h"

#include <QString>

#include <optional>

namespace mirvanto {

struct EmployeePermissionSnapshot;

// The rights the admin daily cash shell runs under. The owner holds every right. Every other
// role the shell admits may open sessions, count, see the figures and export, but approving a
// count (which closes the session on the server) needs "dailycash.count.approve" in the user's
// own permission snapshot; without a snapshot (loading, failed) it is refused. A role the shell
// does not admit gets no rights at all.
class DailyCashAccess
{
public:
    DailyCashAccess() = delete;

    static inline const QString kApprove = QStringLiteral("dailycash.count.approve");

    static SalesAccessPtr forAdminRole(const std::optional<QString> &role,
                                       const EmployeePermissionSnapshot *snapshot);
    // Whether the role's approval comes from the permission snapshot.
    static bool needsSnapshot(const std::optional<QString> &role);
};

} // namespace mirvanto
