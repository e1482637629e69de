#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>

#include <QCoroTask>

#include <optional>

class QWidget;

namespace mirvanto {

// Home routes and the role lists of the route guards.
class AppRoutes
{
public:
    AppRoutes() = delete;

    static inline const QString kSplash = QStringLiteral("/");
    static inline const QString kLanding = QStringLiteral("/landing");
    static inline const QString kLogin = QStringLiteral("/auth/login");
    static inline const QString kSignup = QStringLiteral("/auth/signup");
    static inline const QString kForgotPassword = QStringLiteral("/auth/forgot-password");
    static inline const QString kBusinessSetup = QStringLiteral("/auth/business-setup");
    static inline const QString kBoot = QStringLiteral("/auth/boot");
    static inline const QString kAdmin = QStringLiteral("/admin");
    static inline const QString kEmployee = QStringLiteral("/employee");
    static inline const QString kOperator = QStringLiteral("/operator");

    // "/admin", "/operator" or "/employee" (lower-cased, not trimmed; none is empty).
    static QString routeForRole(const std::optional<QString> &role);
    // Whether `allowed` admits `role` (both compared lower-cased). A list holding admin,
    // manager and staff also admits business_owner, business_admin, branch_manager and
    // inventory_manager; one holding employee and cashier also admits inventory_manager,
    // accountant and viewer. The route guards decide with it.
    static bool admits(const QStringList &allowed, const std::optional<QString> &role);
    // The settings page of a role: "/admin/settings/business" for the roles whose home is
    // "/admin", "/employee/settings" for those of "/employee"; none for an operator.
    static std::optional<QString> settingsRouteForRole(const std::optional<QString> &role);

    // The roles of the guard in front of a signed-in route ("/admin...", "/employee...",
    // "/operator", "/auth/business-setup"); none for the public and sign-in routes.
    static std::optional<QStringList> guardRolesFor(const QString &route);
    // Whether `route` names one of the public site's own pages other than its home ("/pricing",
    // "/landing/faq", ...): a signed-out start there opens that page.
    static bool isPublicPage(const QString &route);

    static QStringList adminRoles();         // admin, manager, staff
    static QStringList employeeRoles();      // employee, cashier
    static QStringList operatorRoles();      // platform_operator, operator
    static QStringList adminHomeRoles();     // the "/admin" route's own list
    static QStringList businessSetupRoles(); // the "/auth/business-setup" route's list
};

// Pushes "/admin/plans" with the business id and the "overview" section on the nearest
// navigator of `context`; completes with what that page gives back.
QCoro::Task<QVariant> pushPlans(QWidget *context, qint64 businessId);

} // namespace mirvanto
