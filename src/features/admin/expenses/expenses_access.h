#pragma once

#include "features/admin/services/services_access.h"

#include <QSet>
#include <QString>

#include <optional>

namespace mirvanto {

// What the signed-in user may do in the expenses module: the permission codes granted, the
// full-access flag and the home route of the workspace that opened the module. Immutable; the
// module's pages ask it before they offer an action, and the module resolves its nested routes
// and titles through it. Codes are compared exactly (case and blanks count).
class ExpensesAccess
{
public:
    static inline const QString kView = QStringLiteral("expenses.view");
    static inline const QString kCreate = QStringLiteral("expenses.create");
    static inline const QString kEdit = QStringLiteral("expenses.edit");
    static inline const QString kApprove = QStringLiteral("expenses.approve");
    static inline const QString kVoid = QStringLiteral("expenses.void");
    static inline const QString kRecurring = QStringLiteral("expenses.recurring");
    static inline const QString kCategories = QStringLiteral("expenses.categories");
    static inline const QString kManage = QStringLiteral("expenses.manage");
    static inline const QString kReports = QStringLiteral("reports.view");

    ExpensesAccess() = default;
    ExpensesAccess(QSet<QString> codes, bool fullAccess, QString homeRoute);

    // The admin workspace: the nine codes, full access, home "/admin".
    static ExpensesAccess admin();
    // An employee's snapshot: its codes as they are, home "/employee".
    static ExpensesAccess fromPermissionCodes(bool fullAccess, QSet<QString> codes);

    const QSet<QString> &codes() const { return m_codes; }
    bool fullAccess() const { return m_fullAccess; }
    const QString &homeRoute() const { return m_homeRoute; }

    // Full access, the code itself, or "expenses.manage".
    bool can(const QString &code) const;
    bool canViewExpenses() const { return can(kView); }
    bool canCreate() const { return can(kCreate); }
    bool canEdit() const { return can(kEdit); }
    bool canApprove() const { return can(kApprove); }
    bool canVoid() const { return can(kVoid); }
    bool canRecurring() const { return can(kRecurring); }
    bool canCategories() const { return can(kCategories); }
    // Full access or "reports.view" ("expenses.manage" does not count).
    bool canViewDashboard() const;
    // Any expenses right (the dashboard right alone opens nothing).
    bool hasModuleAccess() const;

    // The first page this access should see.
    QString preferredInitialRoute() const;
    // The module route this access may open for `route`: none or "/" gives the preferred route,
    // a known and allowed route stays, anything else gives the preferred route.
    QString resolveRoute(const std::optional<QString> &route) const;
    // The title of the resolved route.
    QString titleForRoute(const std::optional<QString> &route) const;

    // The services rights the hosted services screens get.
    ServicesAccess servicesAccess() const;

    bool operator==(const ExpensesAccess &other) const = default;

private:
    QSet<QString> m_codes;
    bool m_fullAccess = false;
    QString m_homeRoute = QStringLiteral("/admin");
};

} // namespace mirvanto
