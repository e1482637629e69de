/*
 * Shows a loading screen while boot() fetches the profile and lets a minimum time pass, then opens
 * the home for the role.
 */
#include "features/splash/post_login_splash.h"

#include "core/network/api_client.h"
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

namespace {

QCoro::Task<> fetchProfileSafe()
{
    try {
        co_await ApiClient::ensureInitialized();
        co_await ApiClient::client().get(QStringLiteral("accounts/profile/"));
    } catch (const std::exception &) {
        // The reply is not used; a failure changes nothing here.
    }
}

} // namespace

PostLoginSplash::PostLoginSplash(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("postLoginSplash"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new TilloraAppLoadingScreen(tr("Opening your workspace..."), this));
    // The zero timer puts boot() off until the event loop runs, after construction has finished;
    // it is cancelled if the page is destroyed first.
    QTimer::singleShot(0, this, [this] { boot(); });
}

QCoro::Task<> PostLoginSplash::boot()
{
    QPointer self(this);
    const auto role = authProvider()->state().role;
    auto profile = fetchProfileSafe();
    // Both tasks are already running before either is awaited, so their times overlap: a 300 ms
    // fetch still ends at about 800 ms, and a 1200 ms one at about 1200.
    auto wait = QCoro::sleepFor(800ms);
    co_await profile;
    co_await wait;
    if (!self) co_return;
    if (auto *nav = Navigator::of(this)) nav->replaceAll(AppRoutes::routeForRole(role));
}

} // namespace mirvanto
