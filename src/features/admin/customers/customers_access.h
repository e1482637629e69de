#pragma once

#include "features/admin/sales/sales_access.h"

#include <QSet>
#include <QString>

namespace mirvanto {

// What the customers module offers: managing customers, taking payments, starting invoices,
// and the route "Back Home" leads to. The sale editor inside the module gets `sales`, the
// user's real sales rights.
struct CustomersAccess
{
    bool canManage = false;
    bool canTakePayments = false;
    bool canCreateSales = false;
    QString homeRoute = QStringLiteral("/employee");
    SalesAccessPtr sales = SalesAccess::none();

    // Every right on, home "/admin".
    static CustomersAccess admin();
    // An employee's rights from the permission snapshot, home "/employee".
    static CustomersAccess employee(bool fullAccess, const QSet<QString> &codes);
};

} // namespace mirvanto
