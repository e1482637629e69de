#include "features/admin/suppliers/suppliers_access.h"

namespace mirvanto {

SuppliersAccess SuppliersAccess::admin()
{
    SuppliersAccess a;
    a.canManage = a.canPay = a.canCreatePurchases = a.canReceive = a.canEditApproved = true;
    return a;
}

// Read like the purchases' rights, but its own: the two modules ask for different codes.
SuppliersAccess SuppliersAccess::employee(const QSet<QString> &codes, bool fullAccess)
{
    const auto can = [&](const char *code) {
        return fullAccess || codes.contains(QString::fromLatin1(code));
    };
    SuppliersAccess a;
    a.canManage = can("suppliers.manage");
    a.canPay = can("purchases.payments");
    a.canCreatePurchases = can("purchases.create");
    a.canReceive = can("purchases.receive");
    a.canEditApproved = can("purchases.approved.edit");
    a.homeRoute = QStringLiteral("/employee");
    a.purchasesRoute = QStringLiteral("/employee/purchases");
    return a;
}

} // namespace mirvanto
