#pragma once

#include <QSet>
#include <QString>

namespace mirvanto {

// What the user may do in the suppliers module, and where its ways out lead. The admin
// workspace opens it with every right; the employee workspace with the rights of the
// employee's permission snapshot. The purchase editor the statement embeds gets the same
// receive, pay and edit-approved rights.
struct SuppliersAccess
{
    bool canManage = false;          // suppliers.manage: create and edit suppliers
    bool canPay = false;             // purchases.payments
    bool canCreatePurchases = false; // purchases.create
    bool canReceive = false;         // purchases.receive
    bool canEditApproved = false;    // purchases.approved.edit
    QString homeRoute = QStringLiteral("/admin");
    QString purchasesRoute = QStringLiteral("/admin/purchases");

    static SuppliersAccess admin();
    // From the employee's permission codes (`fullAccess`: every right).
    static SuppliersAccess employee(const QSet<QString> &codes, bool fullAccess);

    bool operator==(const SuppliersAccess &other) const = default;
};

} // namespace mirvanto
