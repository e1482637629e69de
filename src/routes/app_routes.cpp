/*
 * Decides where a role belongs and which roles may pass a route. Roles are lower-cased and then
 * compared as whole strings, and a missing role counts as an empty one. The home route is the base
 * for the settings route, while the guard lists give their full meaning only through admits(),
 * which widens two known groups. The functions keep no changing state; pushPlans alone acts on a
 * navigator.
 */
#include "routes/app_routes.h"

#include "platform/navigator.h"

#include <QVariantMap>

namespace mirvanto {

QString AppRoutes::routeForRole(const std::optional<QString> &role)
{
    // "Manager" becomes "manager" and leads to "/admin", but " admin" with a leading space matches
    // nothing and leads to "/employee", as do "cashier" and a missing role.
    const QString r = role.value_or(QString()).toLower();
    static const QStringList admin = {
        QStringLiteral("business_owner"), QStringLiteral("business_admin"),
        QStringLiteral("branch_manager"), QStringLiteral("inventory_manager"),
        QStringLiteral("manager"),        QStringLiteral("admin"),
        QStringLiteral("staff"),
    };
    if (admin.contains(r)) return kAdmin;
    if (r == QStringLiteral("platform_operator") || r == QStringLiteral("operator"))
        return kOperator;
    return kEmployee;
}

std::optional<QStringList> AppRoutes::guardRolesFor(const QString &route)
{
    if (route == kAdmin) return adminHomeRoles();
    // The added slash limits the match to whole path segments: "/admin/sales" matches,
    // "/administrator" does not.
    if (route.startsWith(kAdmin + QLatin1Char('/'))) return adminRoles();
    if (route == kEmployee || route.startsWith(kEmployee + QLatin1Char('/')))
        return employeeRoles();
    if (route == kOperator) return operatorRoles();
    if (route == kBusinessSetup) return businessSetupRoles();
    return std::nullopt;
}

bool AppRoutes::isPublicPage(const QString &route)
{
    static const QStringList pages = {
        QStringLiteral("features"),   QStringLiteral("pricing"),  QStringLiteral("solutions"),
        QStringLiteral("industries"), QStringLiteral("security"), QStringLiteral("partners"),
        QStringLiteral("blog"),       QStringLiteral("contact"),  QStringLiteral("faq"),
    };
    for (const QString &page : pages) {
        // The compare is exact and case-sensitive, so "/faq" and "/landing/faq" match, but
        // "/landing" and "/faq/more" do not.
        if (route == QLatin1Char('/') + page || route == kLanding + QLatin1Char('/') + page)
            return true;
    }
    return false;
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

// Lacks inventory_manager, yet admits() still lets that role in, because the list holds admin,
// manager and staff.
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

bool AppRoutes::admits(const QStringList &allowed, const std::optional<QString> &role)
{
    const QString r = role.value_or(QString()).toLower();
    QStringList list;
    for (const QString &a : allowed)
        list.push_back(a.toLower());
    if (list.contains(r)) return true;
    // A group widens only when the list holds all its names; a list of just admin and manager
    // admits those two and no others.
    auto holdsAll = [&list](std::initializer_list<const char *> names) {
        for (const char *n : names) {
            if (!list.contains(QLatin1String(n))) return false;
        }
        return true;
    };
    auto isOneOf = [&r](std::initializer_list<const char *> names) {
        for (const char *n : names) {
            if (r == QLatin1String(n)) return true;
        }
        return false;
    };
    // With adminRoles(), "inventory_manager" fails the direct compare but passes here. The admin,
    // admin home and business setup lists therefore admit the same seven roles.
    if (holdsAll({"admin", "manager", "staff"}) &&
        isOneOf({"business_owner", "business_admin", "branch_manager", "inventory_manager", "admin",
                 "manager", "staff"}))
        return true;
    // "accountant" passes employeeRoles() this way. operatorRoles() completes neither group, so it
    // admits only its two names.
    if (holdsAll({"employee", "cashier"}) &&
        isOneOf({"employee", "cashier", "inventory_manager", "accountant", "viewer"}))
        return true;
    return false;
}

std::optional<QString> AppRoutes::settingsRouteForRole(const std::optional<QString> &role)
{
    // Built on routeForRole so that home and settings cannot drift apart; a missing role gets the
    // employee settings.
    const QString home = routeForRole(role);
    if (home == kAdmin) return QStringLiteral("/admin/settings/business");
    if (home == kEmployee) return QStringLiteral("/employee/settings");
    return std::nullopt; // operators have no settings page
}

QCoro::Task<QVariant> pushPlans(QWidget *context, qint64 businessId)
{
    // `context` is used only here, before the coroutine waits, so it need not outlive the pushed
    // page. Without a navigator the result is an invalid QVariant.
    Navigator *nav = Navigator::of(context);
    if (!nav) co_return QVariant();
    QVariantMap args;
    args.insert(QStringLiteral("businessId"), businessId);
    args.insert(QStringLiteral("section"), QStringLiteral("overview"));
    co_return co_await nav->push(QStringLiteral("/admin/plans"), args);
}

} // namespace mirvanto
