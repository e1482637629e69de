#include "routes/app_routes.h"

namespace mirvanto {

QString AppRoutes::routeForRole(const std::optional<QString> &role)
{
    const QString r = role.value_or(QString()).toLower();
    static const QStringList admin = {
        QStringLiteral("business_owner"), QStringLiteral("business_admin"),
        QStringLiteral("branch_manager"), QStringLiteral("inventory_manager"),
        QStringLiteral("manager"),        QStringLiteral("admin"),
        QStringLiteral("staff"),
    };
    if (admin.contains(r)) return kAdmin;
    if (r == QLatin1String("platform_operator") || r == QLatin1String("operator")) return kOperator;
    return kEmployee;
}

QStringList AppRoutes::adminRoles()
{
    return {QStringLiteral("admin"), QStringLiteral("manager"), QStringLiteral("staff")};
}

QStringList AppRoutes::employeeRoles()
{
    return {QStringLiteral("employee"), QStringLiteral("cashier")};
}

QStringList AppRoutes::operatorRoles()
{
    return {QStringLiteral("platform_operator"), QStringLiteral("operator")};
}

QStringList AppRoutes::adminHomeRoles()
{
    return {QStringLiteral("business_owner"), QStringLiteral("business_admin"),
            QStringLiteral("branch_manager"), QStringLiteral("admin"),
            QStringLiteral("manager"),        QStringLiteral("staff")};
}

QStringList AppRoutes::businessSetupRoles()
{
    return {QStringLiteral("business_owner"), QStringLiteral("business_admin"),
            QStringLiteral("branch_manager"), QStringLiteral("inventory_manager"),
            QStringLiteral("admin"),          QStringLiteral("manager"),
            QStringLiteral("staff")};
}

} // namespace mirvanto
