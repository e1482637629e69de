#pragma once

#include <QString>
#include <QStringList>

#include <optional>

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

    static QStringList adminRoles();         // admin, manager, staff
    static QStringList employeeRoles();      // employee, cashier
    static QStringList operatorRoles();      // platform_operator, operator
    static QStringList adminHomeRoles();     // the "/admin" route's own list
    static QStringList businessSetupRoles(); // the "/auth/business-setup" route's list
};

} // namespace mirvanto
