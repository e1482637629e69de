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

SplashScreen::SplashScreen(QWidget *parent)
    : QWidget(parent)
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
    const QString target = state.isAuthenticated ? targetForRole(state.role) : AppRoutes::kLanding;
    if (auto *nav = Navigator::of(this)) nav->replaceAll(target);
}

} // namespace mirvanto
