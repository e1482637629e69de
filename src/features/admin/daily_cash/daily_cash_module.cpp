/*
 * Puts the three daily cash sections behind one sidebar, with a nested navigator for the pages and
 * an access scope around them all. go() is the single path for changing section: it records the
 * route, replaces the navigator's stack and has the sidebar and header rebuilt from that record.
 * createDailyCashModule() works out the access from the signed-in role and, for roles that depend
 * on a permission snapshot, passes each later change on through setAccess().
 */
#include "features/admin/daily_cash/daily_cash_module.h"

#include "core/theme/operations_theme_colors.h"
#include "features/admin/daily_cash/daily_buckets_page.h"
#include "features/admin/daily_cash/daily_cash_access.h"
#include "features/admin/daily_cash/daily_cash_closing_page.h"
#include "features/admin/daily_cash/daily_cash_nav.h"
#include "features/admin/daily_cash/session_screen.h"
#include "features/auth/auth_notifier.h"
#include "features/employee/employee_permission_snapshot.h"
#include "platform/navigator.h"
#include "routes/app_routes.h"
#include "shared/widgets/tillora_module_frame.h"
#include "shared/widgets/tillora_module_header.h"
#include "shared/widgets/tillora_sidebar_item.h"

#include <QVBoxLayout>

namespace mirvanto {

// The order matters: the frame goes inside the holder the scope wraps, and the routes are
// registered and the navigator handed to DailyCashNav before go() opens the first one. m_route is
// still empty at that point, so go() does not take the first route for the current one.
DailyCashModule::DailyCashModule(SalesAccessPtr access, const QString &initialRoute,
                                 QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("dailyCashModule"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    auto *holder = new QWidget;
    auto *holderColumn = new QVBoxLayout(holder);
    holderColumn->setContentsMargins(0, 0, 0, 0);
    m_scope = new SalesAccessScope(std::move(access), holder, this);
    column->addWidget(m_scope);

    TilloraModuleFrame::Options options;
    options.name = QStringLiteral("dailyCash");
    options.sidebarTitle = QStringLiteral("Daily Cash");
    options.background = OperationsThemeColors::operationsBackground();
    m_frame = new TilloraModuleFrame(options, holder);
    holderColumn->addWidget(m_frame);

    m_navigator = new Navigator;
    m_navigator->setObjectName(QStringLiteral("dailyCashNavigator"));
    // One factory serves the known routes and the unknown ones, since generate() chooses by name
    // and falls back to the sessions page.
    auto factory = [this](const RouteArgs &route) { return generate(route.name); };
    for (const QString &route :
         {DailyCashNav::kSessions, DailyCashNav::kClosing, DailyCashNav::kBuckets})
        m_navigator->registerRoute(route, factory);
    m_navigator->setUnknownRouteFactory(factory);
    m_frame->setContent(m_navigator);
    DailyCashNav::setNav(m_navigator);
    // The header has a menu button only in the narrow layout, so crossing that limit needs a new
    // header.
    connect(m_frame, &TilloraModuleFrame::wideChanged, this, [this] { rebuildChrome(); });
    go(initialRoute.isEmpty() ? DailyCashNav::kSessions : initialRoute);
}

// The fallback matches the one in generate(), so an unknown route shows the sessions page under
// the sessions title. A new section must be added to both.
QString DailyCashModule::titleFor(const QString &route)
{
    if (route == DailyCashNav::kClosing) return QStringLiteral("Session Closing");
    if (route == DailyCashNav::kBuckets) return QStringLiteral("Buckets");
    return QStringLiteral("Sessions");
}

QWidget *DailyCashModule::generate(const QString &route)
{
    if (route == DailyCashNav::kClosing) return new DailyCashSessionClosingPage;
    if (route == DailyCashNav::kBuckets) return new DailyBucketsPage;
    return new SessionScreen;
}

void DailyCashModule::go(const QString &route)
{
    // The drawer closes before the route is compared, so choosing the section already open still
    // closes it. The page is then left alone and keeps its state.
    if (m_frame->drawer()) m_frame->closeDrawer();
    if (route == m_route) return;
    // Must be set before rebuildChrome(), which takes the selected entry and the title from it.
    m_route = route;
    m_navigator->replaceAll(route);
    rebuildChrome();
}

// Builds new entries and a new header on each call; nothing is patched in place. It reads only
// m_route and the frame's width state, so it can be called whenever either changes.
void DailyCashModule::rebuildChrome()
{
    QList<TilloraSidebarItem> entries;
    entries << sidebarItem(
                   QStringLiteral("event_repeat"), QStringLiteral("Sessions"),
                   [this] { go(DailyCashNav::kSessions); }, m_route == DailyCashNav::kSessions)
            << sidebarItem(
                   QStringLiteral("checklist"), QStringLiteral("Session Closing"),
                   [this] { go(DailyCashNav::kClosing); }, m_route == DailyCashNav::kClosing)
            << sidebarItem(
                   QStringLiteral("account_balance_wallet"), QStringLiteral("Buckets"),
                   [this] { go(DailyCashNav::kBuckets); }, m_route == DailyCashNav::kBuckets)
            << sidebarItem(QStringLiteral("home"), QStringLiteral("Back Home"), [this] {
                   // The admin home belongs to the root navigator, not to the nested one in
                   // m_navigator. Without a root navigator the entry does nothing.
                   if (Navigator *root = Navigator::rootOf(this))
                       root->replaceAll(AppRoutes::kAdmin);
               });
    m_frame->setEntries(entries);
    TilloraModuleHeader::Fields fields;
    fields.title = titleFor(m_route);
    fields.desktop = m_frame->isWide();
    if (!fields.desktop) fields.onMenu = [this] { m_frame->openDrawer(); };
    auto *header = new TilloraModuleHeader(fields);
    header->setObjectName(QStringLiteral("dailyCashHeader"));
    m_frame->setHeader(header);
}

void DailyCashModule::setAccess(SalesAccessPtr access)
{
    if (m_scope) m_scope->setAccess(std::move(access));
}

QWidget *createDailyCashModule(const QString &initialRoute, QWidget *parent)
{
    const std::optional<QString> role = authProvider()->state().role;
    auto *provider = EmployeePermissionsProvider::instance();
    // The role is fixed when the module is created, while the snapshot is fetched anew on each
    // call, so a later call sees the rights as they are then.
    auto accessNow = [role, provider] {
        const auto snapshot = provider->snapshot();
        return DailyCashAccess::forAdminRole(role, snapshot.get());
    };
    auto *module = new DailyCashModule(accessNow(), initialRoute, parent);
    // Other roles get their access once, above, and neither listen to the provider nor start it.
    if (DailyCashAccess::needsSnapshot(role)) {
        QPointer<DailyCashModule> guard(module);
        QObject::connect(provider, &EmployeePermissionsProvider::changed, module,
                         [guard, accessNow] {
                             if (guard) guard->setAccess(accessNow());
                         });
        // Started after the connection is made, so a change signalled during start() still reaches
        // the module.
        provider->start();
    }
    return module;
}

} // namespace mirvanto
