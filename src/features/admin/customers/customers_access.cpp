/*
 * Fills the customer rights for two kinds of user: an administrator gets every flag, an employee
 * gets each one through full access or its own permission code, with the sales rights taken from
 * the same input.
 */
#include "features/admin/customers/customers_access.h"

namespace mirvanto {

CustomersAccess CustomersAccess::admin()
{
    CustomersAccess a;
    a.canManage = a.canTakePayments = a.canCreateSales = true;
    a.homeRoute = QStringLiteral("/admin");
    a.sales = SalesAccess::admin();
    return a;
}

CustomersAccess CustomersAccess::employee(bool fullAccess, const QSet<QString> &codes)
{
    CustomersAccess a;
    auto can = [&](const char *code) { return fullAccess || codes.contains(QLatin1String(code)); };
    a.canManage = can("customers.manage");
    a.canTakePayments = can("customers.payments");
    a.canCreateSales = can("sales.create");
    a.homeRoute = QStringLiteral("/employee");
    a.sales = SalesAccess::fromPermissionCodes(fullAccess, codes);
    return a;
}

} // namespace mirvanto
