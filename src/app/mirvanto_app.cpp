#include "app/mirvanto_app.h"

#include "app/app_update_gate.h"
#include "features/splash/splash_screen.h"
#include "platform/navigator.h"
#include "routes/app_router.h"
#include "routes/app_routes.h"

#include <QVBoxLayout>

namespace mirvanto {

namespace {

QPointer<Navigator> &rootNavigatorKey()
{
    static QPointer<Navigator> key;
    return key;
}

} // namespace

MirvantoApp::MirvantoApp(QString initialRoute, QWidget *parent)
    : QWidget(parent)
    , m_initialRoute(std::move(initialRoute))
{
    setObjectName(QStringLiteral("mirvantoApp"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    m_navigator = new Navigator;
    m_navigator->setObjectName(QStringLiteral("rootNavigator"));
    AppRouter::install(m_navigator);
    rootNavigatorKey() = m_navigator;
    m_gate = new AppUpdateGate(m_navigator, m_navigator, this);
    layout->addWidget(m_gate);

    // Exactly one page to start with: nothing is stacked under the first route. A signed-in
    // page waits for the session: the splash restores it first and then opens the page when
    // the role may see it.
    if (m_initialRoute != AppRoutes::kSplash && AppRoutes::guardRolesFor(m_initialRoute))
        m_navigator->replaceAll(AppRoutes::kSplash,
                                {{SplashScreen::kStartRouteKey, m_initialRoute}});
    else
        m_navigator->replaceAll(m_initialRoute);
}

MirvantoApp::~MirvantoApp() = default;

Navigator *MirvantoApp::rootNavigator()
{
    return rootNavigatorKey();
}

} // namespace mirvanto
