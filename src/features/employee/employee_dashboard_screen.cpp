/*
 * Turns the employee's permission snapshot and the business settings into a grid of tiles and acts
 * on the tile clicked. employeeDashboardTiles depends on its two arguments and the theme; the
 * screen calls it again through rebuildTiles on each change of permissions, settings or theme. A
 * click goes to openTile, which pushes the tile's route or, for an empty route, starts
 * confirmAndLogout. The two coroutines may outlive the page, so each holds a QPointer and tests it
 * after waiting, before it touches a member.
 */
#include "features/employee/employee_dashboard_screen.h"

#include "core/business/tillora_business_settings_state.h"
#include "core/theme/theme_controller.h"
#include "features/admin/home/admin_dashboard_screen.h"
#include "features/admin/home/admin_tile_home.h"
#include "features/admin/home/home_tile_colors.h"
#include "features/auth/auth_notifier.h"
#include "features/employee/employee_module_page.h"
#include "platform/navigator.h"
#include "routes/app_routes.h"
#include "shared/ui/tillora_confirm_dialog.h"
#include "shared/ui/tillora_kit_style.h"
#include "shared/ui/tillora_loading_dialog.h"
#include "shared/ui/tillora_toasts.h"
#include "shared/widgets/dashboard_header.h"
#include "shared/widgets/tillora_window_size_watch.h"

#include <QDebug>
#include <QEvent>
#include <QTimer>
#include <QVBoxLayout>

namespace mirvanto {

QList<AdminHomeTileEntry> employeeDashboardTiles(const EmployeePermissionSnapshot *s,
                                                 bool servicesEnabled)
{
    auto tile = [](const char *label, const char *icon, QRgb color, const char *route) {
        return AdminHomeTileEntry{QString::fromLatin1(label), QString::fromLatin1(icon),
                                  QColor::fromRgba(color), QString::fromLatin1(route), false};
    };
    QList<AdminHomeTileEntry> tiles;
    // Without a snapshot the module tiles are skipped and the list is just Settings, Plans and
    // Logout, so an employee whose access is still loading sees those three.
    if (s) {
        const bool sales = employee_access::canOpenSales(*s);
        if (sales)
            tiles << tile("Sales", "point_of_sale", home_tile::employeeSales, "/employee/sales");
        // servicesEnabled is tested first: with the module off, no service permission brings the
        // tile back.
        if (servicesEnabled && employee_access::canOpenServices(*s))
            tiles << tile("Services", "design_services", home_tile::employeeServices,
                          "/employee/services");
        if (s->can(QStringLiteral("purchases.view")))
            tiles << tile("Purchases", "shopping_cart", home_tile::purchases,
                          "/employee/purchases");
        if (s->can(QStringLiteral("customers.view")))
            tiles << tile("Customers", "group", home_tile::customers, "/employee/customers");
        // Sales access brings this tile along, so payments.view matters only for an employee who
        // cannot open Sales.
        if (sales || s->can(QStringLiteral("payments.view")))
            tiles << tile("Currencies", "currency_exchange", home_tile::currencies,
                          "/employee/sales");
        if (s->can(QStringLiteral("inventory.view")))
            tiles << tile("Inventory", "inventory_2", home_tile::inventory, "/employee/inventory");
        if (employee_access::canOpenFixedAssets(*s))
            tiles << tile("Fixed Assets", "precision_manufacturing", home_tile::fixedAssets,
                          "/employee/fixed-assets");
        if (s->can(QStringLiteral("products.view")))
            tiles << tile("Products", "category", home_tile::products, "/employee/products");
        if (s->can(QStringLiteral("expenses.view")))
            tiles << tile("Expenses", "analytics", home_tile::expenses, "/employee/expenses");
        if (s->can(QStringLiteral("suppliers.view")))
            tiles << tile("Suppliers", "local_shipping", home_tile::suppliers,
                          "/employee/suppliers");
    }
    tiles << tile("Settings", "settings", home_tile::settings, "/employee/settings")
          << tile("Plans", "task_alt", home_tile::plans, "/employee/plans");
    // Logout: no route (the screen asks first).
    tiles << AdminHomeTileEntry{QStringLiteral("Logout"), QStringLiteral("logout"),
                                home_tile::logout(ThemeController::theme()), QString(), false};
    return tiles;
}

EmployeeDashboardScreen::EmployeeDashboardScreen(QWidget *parent)
    : QWidget(parent)
{
    // Laid out by the window's width: the tiles follow the window, not this page.
    m_windowSize = new TilloraWindowSizeWatch(this, [this] { relayout(false); });
    setObjectName(QStringLiteral("employeeHomePage"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_home = new AdminTileHome(
        [](bool compact) -> QWidget * {
            if (compact) return new ResponsiveAdminDashboardHeader(false, nullptr);
            return new DashboardHeader(std::nullopt, nullptr, {}, true);
        },
        [this] { rebuildTiles(); }, this);
    m_home->setObjectName(QStringLiteral("employeeHomeScroll"));
    // The callback given to m_home ends in rebuildTiles, which uses m_grid, so the grid is fetched
    // before relayout is first called.
    m_grid = m_home->grid();
    m_grid->setObjectName(QStringLiteral("employeeTileGrid"));
    outer->addWidget(m_home);

    auto applyBackground = [this] {
        m_home->fillBackground(this);
        rebuildTiles(); // Logout follows the text colour
    };
    connect(m_grid, &AdminTileGrid::tileClicked, this,
            [this](const AdminHomeTileEntry &entry) { openTile(entry); });
    auto *provider = EmployeePermissionsProvider::instance();
    connect(provider, &EmployeePermissionsProvider::changed, this, [this] { rebuildTiles(); });
    connect(&TilloraBusinessSettingsState::changes(), &ChangeCounter::changed, this,
            [this] { rebuildTiles(); });
    // Forced, and ahead of applyBackground, whose rebuildTiles hands m_home's layout to the grid.
    relayout(true);
    applyBackground();
    followTheme(this, applyBackground);
    provider->start();

    QPointer<EmployeeDashboardScreen> self(this);
    // The zero timer puts the settings load off until the event loop runs; with this as its
    // context, it does not fire for a page already destroyed.
    QTimer::singleShot(0, this, [self] {
        // The page is passed as an argument because a coroutine copies its parameters into its
        // frame, while captures would go with the lambda object when the timer callback ends.
        [](QPointer<EmployeeDashboardScreen> screen) -> QCoro::Task<> {
            try {
                co_await TilloraBusinessSettingsState::restore();
                co_await TilloraBusinessSettingsState::load();
            } catch (...) {
                // The held settings decide the Services tile.
            }
            // Runs after a failed load as well, since the catch falls through to it.
            if (screen) screen->rebuildTiles();
        }(self);
    });
}

QStringList EmployeeDashboardScreen::tileLabels() const
{
    return m_grid->labels();
}

void EmployeeDashboardScreen::relayout(bool force)
{
    m_home->relayout(m_windowSize->windowWidth(), force);
}

const AdminHomeLayout &EmployeeDashboardScreen::currentLayout() const
{
    return m_home->layout();
}

QWidget *EmployeeDashboardScreen::header() const
{
    return m_home->header();
}

void EmployeeDashboardScreen::rebuildTiles()
{
    // The local keeps its hold on the snapshot for the whole call, as employeeDashboardTiles
    // receives only a raw pointer, null when there is no snapshot.
    const auto snapshot = EmployeePermissionsProvider::instance()->snapshot();
    m_grid->setTiles(employeeDashboardTiles(
                         snapshot.get(), TilloraBusinessSettingsState::snapshot().servicesEnabled),
                     m_home->layout());
}

void EmployeeDashboardScreen::openTile(const AdminHomeTileEntry &entry)
{
    if (entry.route.isEmpty()) {
        confirmAndLogout();
        return;
    }
    if (Navigator *navigator = Navigator::of(this)) navigator->push(entry.route);
}

QCoro::Task<> EmployeeDashboardScreen::confirmAndLogout()
{
    if (m_loggingOut) co_return;
    QPointer<EmployeeDashboardScreen> self(this);
    const bool yes = co_await showTilloraConfirmDialog(
        this, tr("Log out"), tr("Are you sure you want to log out?"), tr("Log out"), true);
    // The page may have been destroyed while the dialog was open, so self is tested before
    // m_loggingOut is written; a "no" leaves nothing to undo.
    if (!self || !yes) co_return;
    m_loggingOut = true;
    QPointer<TilloraLoadingDialog> spinner = showTilloraLoadingDialog(
        this, tr("Logging out"), tr("Ending your session..."), QStringLiteral("logout"));
    bool failed = false;
    try {
        co_await authProvider()->logout();
    } catch (const std::exception &error) {
        // Nothing to show: the session is unchanged and the dashboard stays.
        qWarning().noquote() << "logout failed:" << error.what();
        failed = true;
    }
    // Closed before the self test, so the spinner does not stay up when the page went away during
    // the logout.
    if (spinner) spinner->finish();
    if (!self) co_return;
    // Cleared on failure too, ahead of the early return; otherwise a second attempt would stop at
    // the guard at the top.
    m_loggingOut = false;
    if (failed) co_return;
    Navigator *root = Navigator::rootOf(this);
    if (!root) co_return;
    // The toast gets root, a local, because after replaceAll this page may no longer exist.
    root->replaceAll(AppRoutes::kLanding);
    showTilloraSuccess(root, tr("You have logged out."));
}

} // namespace mirvanto
