#pragma once

#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>

namespace mirvanto {

// What the signed-in user may do in the services module: the permission codes granted, the
// full-access flag and the home route of the workspace that opened the module. Plain, immutable
// data; every services screen asks it before it offers an action, and the module resolves its
// nested routes and titles through it. Codes are compared exactly (case and blanks count).
class ServicesAccess
{
public:
    static inline const QString kView = QStringLiteral("services.view");
    static inline const QString kManage = QStringLiteral("services.manage");
    static inline const QString kUsageCreate = QStringLiteral("services.usage.create");
    static inline const QString kUsageApprove = QStringLiteral("services.usage.approve");
    static inline const QString kExpensesCreate = QStringLiteral("services.expenses.create");
    static inline const QString kExpensesApprove = QStringLiteral("services.expenses.approve");
    static inline const QString kReports = QStringLiteral("services.reports");

    // The seven codes, in the order above.
    static const QStringList &allCodes();

    ServicesAccess() = default;
    ServicesAccess(QSet<QString> permissions, bool fullAccess, QString homeRoute);

    static ServicesAccess fromPermissionCodes(QSet<QString> codes, bool fullAccess,
                                              QString homeRoute);
    // The admin workspace: every code, full access, home "/admin".
    static ServicesAccess admin();

    const QSet<QString> &permissions() const { return m_permissions; }
    bool fullAccess() const { return m_fullAccess; }
    const QString &homeRoute() const { return m_homeRoute; }

    bool can(const QString &code) const;
    // Any of the seven codes.
    bool canViewServices() const;
    bool canManageCatalog() const { return can(kManage); }
    bool canCreateUsage() const { return can(kUsageCreate); }
    bool canApproveUsage() const { return can(kUsageApprove); }
    bool canCreateExpenses() const { return can(kExpensesCreate); }
    bool canApproveExpenses() const { return can(kExpensesApprove); }
    bool canViewDashboard() const { return can(kReports); }
    bool hasModuleAccess() const { return canViewServices(); }
    bool canCreateAnyExpense() const { return canCreateUsage() || canCreateExpenses(); }

    // "/dashboard" with "services.reports", else "/product-expense".
    QString preferredInitialRoute() const;
    // The nested route the module really shows for a requested one: "/" or none gives the
    // preferred route; a known route whose right holds stays; anything else is the preferred
    // route.
    QString resolveRoute(const std::optional<QString> &route) const;
    // The title of the resolved route ("Services" for none of the table's).
    QString titleForRoute(const std::optional<QString> &route) const;
    // The "usageId" of a route's arguments: a whole number, or a text that holds one.
    static std::optional<qint64> usageIdOf(const QVariantMap &arguments);

    bool operator==(const ServicesAccess &other) const = default;

private:
    QSet<QString> m_permissions;
    bool m_fullAccess = false;
    QString m_homeRoute = QStringLiteral("/admin");
};

} // namespace mirvanto
