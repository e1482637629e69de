/*
 * Shows a loading screen while the session is restored, then opens the routes that fit the result.
 * boot() does the waiting and navigating, and leaves the choice to routesAfterRestore(), which
 * works from its arguments and the route rules alone. That function asks targetForRole() for the
 * home of a signed-in user.
 */
#include "features/splash/splash_screen.h"

#include "features/auth/auth_notifier.h"
#include "platform/navigator.h"
#include "routes/app_routes.h"
#include "shared/ui/tillora_app_loading_screen.h"

#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include <QCoroTimer>

#include <chrono>

namespace mirvanto {

using namespace std::chrono_literals;

SplashScreen::SplashScreen(QString startRoute, QWidget *parent)
    : QWidget(parent)
    , m_startRoute(std::move(startRoute))
{
    setObjectName(QStringLiteral("splashScreen"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new TilloraAppLoadingScreen(tr("Preparing your workspace..."), this));
    QTimer::singleShot(0, this, [this] { boot(); });
}

QString SplashScreen::targetForRole(const std::optional<QString> &role)
{
    const QString r = role.value_or(QString()).toLower();
    // The order decides for roles that match both tests: "operations_manager" contains "operat"
    // but goes to kAdmin because of "manager". A missing role becomes an empty text, matches
    // nothing and ends at kEmployee.
    if (r == QStringLiteral("business_owner") || r == QStringLiteral("business_admin") ||
        r == QStringLiteral("branch_manager") || r == QStringLiteral("inventory_manager") ||
        r.contains(QStringLiteral("manager")) || r.contains(QStringLiteral("admin")) ||
        r.contains(QStringLiteral("staff")))
        return AppRoutes::kAdmin;
    if (r == QStringLiteral("platform_operator") || r.contains(QStringLiteral("operat")))
        return AppRoutes::kOperator;
    return AppRoutes::kEmployee;
}

QCoro::Task<> SplashScreen::boot()
{
    QPointer self(this);
    co_await authProvider()->init();
    if (!self) co_return;
    co_await QCoro::sleepFor(150ms);
    if (!self) co_return;
    const AuthState &state = authProvider()->state();
    const QStringList routes = routesAfterRestore(state.isAuthenticated, state.role, m_startRoute);
    Navigator *nav = Navigator::of(this);
    if (!nav || routes.isEmpty()) co_return;
    // Replacing the stack may destroy this page, so from here on only the locals are used. Later
    // routes are pushed on top, which lets the user go back from the start route to the home.
    nav->replaceAll(routes.first());
    for (qsizetype i = 1; i < routes.size(); ++i)
        nav->push(routes.at(i));
}

QStringList SplashScreen::routesAfterRestore(bool signedIn, const std::optional<QString> &role,
                                             const QString &startRoute)
{
    const auto roles = AppRoutes::guardRolesFor(startRoute);
    if (!signedIn) {
        // A guarded route leads to the login; an unguarded one opens only if it is a public page.
        if (roles) return {AppRoutes::kLogin};
        return {AppRoutes::isPublicPage(startRoute) ? startRoute : AppRoutes::kLanding};
    }
    const QString home = targetForRole(role);
    // The start route is left out when it has no guard, when it is the home itself, which would
    // otherwise be opened twice, or when its guard refuses the role.
    if (!roles || startRoute == home || !AppRoutes::admits(*roles, role)) return {home};
    return {home, startRoute};
}

} // namespace mirvanto
