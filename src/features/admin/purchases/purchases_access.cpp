/*
 * Builds the purchase permissions of a user: all granted for an admin, or worked out from
 * permission codes for an employee.
 */
#include "features/admin/purchases/purchases_access.h"

namespace mirvanto {

PurchasesAccess PurchasesAccess::admin()
{
    PurchasesAccess a;
    a.canCreate = a.canReceive = a.canPay = a.canViewApproved = a.canEditApproved =
        a.canViewReports = true;
    return a;
}

PurchasesAccess PurchasesAccess::employee(const QSet<QString> &codes, bool fullAccess)
{
    // Full access grants each flag without looking at the codes. Otherwise the code must match
    // exactly, including case.
    const auto can = [&](const char *code) {
        return fullAccess || codes.contains(QString::fromLatin1(code));
    };
    PurchasesAccess a;
    a.canCreate = can("purchases.create");
    a.canReceive = can("purchases.receive");
    a.canPay = can("purchases.payments");
    a.canViewApproved = can("purchases.approved.view");
    a.canEditApproved = can("purchases.approved.edit");
    a.canViewReports = can("reports.view");
    // Set even with full access, while admin() keeps the default route.
    a.homeRoute = QStringLiteral("/employee");
    return a;
}

} // namespace mirvanto
