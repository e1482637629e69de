#pragma once

#include <QSet>
#include <QString>

namespace mirvanto {

// What the user may do in the purchases module and where "Back Home" leads. The admin
// workspace opens it with every right, the employee workspace with the employee's codes.
struct PurchasesAccess
{
    bool canCreate = false;       // purchases.create
    bool canReceive = false;      // purchases.receive
    bool canPay = false;          // purchases.payments
    bool canViewApproved = false; // purchases.approved.view
    bool canEditApproved = false; // purchases.approved.edit
    bool canViewReports = false;  // reports.view
    QString homeRoute = QStringLiteral("/admin");

    static PurchasesAccess admin();
    static PurchasesAccess employee(const QSet<QString> &codes, bool fullAccess);

    bool operator==(const PurchasesAccess &other) const = default;
};

} // namespace mirvanto
