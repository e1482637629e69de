/*
 * Turns a route and an access object into one module page with its sidebar and header. Navigation,
 * access changes and branch changes first update the shared state (m_route, m_access,
 * m_generation, m_balancesWarehouse), then call showPage(), and rebuildChrome() where the sidebar
 * or header may differ. The page switch receives a key made of route and generation, so a fresh
 * page under an unchanged key needs forgetKey() before showPage(). allowedRoute() replaces routes
 * the user may not open; if none is left, the access-denied page is shown.
 */
#include "features/admin/inventory/shell/inventory_layout.h"

#include "core/network/api_client.h"
#include "core/theme/operations_theme_colors.h"
#include "features/admin/inventory/dashboard/inventory_dashboard.h"
#include "features/admin/inventory/documents/adjustments_page.h"
#include "features/admin/inventory/documents/counts_page.h"
#include "features/admin/inventory/documents/transfers_page.h"
#include "features/admin/inventory/inventory_currency_scope.h"
#include "features/admin/inventory/inventory_empty_panel.h"
#include "features/admin/inventory/inventory_module_theme.h"
#include "features/admin/inventory/inventory_page.h"
#include "features/admin/inventory/pages/balances_page.h"
#include "features/admin/inventory/pages/historical_inventory_page.h"
#include "features/admin/inventory/pages/movements_page.h"
#include "features/admin/inventory/pages/warehouses_page.h"
#include "features/admin/inventory/shell/inventory_page_switch.h"
#include "features/admin/inventory/shell/inventory_sidebar.h"
#include "platform/navigator.h"
#include "shared/widgets/tillora_branch_selector.h"
#include "shared/widgets/tillora_currency_selector.h"
#include "shared/widgets/tillora_module_frame.h"
#include "shared/widgets/tillora_module_header.h"

#include <QVBoxLayout>

namespace mirvanto {

namespace {

// Routes are compared for exact equality. A new one needs its own branch in titleFor() and
// buildPage(), and in pageFlags() if its page takes more than the cost flag; otherwise it gets the
// dashboard and its title.
const QString kDashboard = QStringLiteral("/inventory");
const QString kWarehouses = QStringLiteral("/inventory/warehouses");
const QString kBalances = QStringLiteral("/inventory/balances");
const QString kCounts = QStringLiteral("/inventory/counts");
const QString kTransfers = QStringLiteral("/inventory/transfers");
const QString kAdjustments = QStringLiteral("/inventory/adjustments");
const QString kHistorical = QStringLiteral("/inventory/historical");
const QString kMovements = QStringLiteral("/inventory/movements");

// The flags the page of `route` gets from an access object; it is built again when they change.
QList<bool> pageFlags(const QString &route, const InventoryAccess &access)
{
    // These lists must mirror the constructor arguments in buildPage(). A flag missing here would
    // leave an open page with its old rights after setAccess(). On transfers, a change of
    // canCount() alone gives equal lists and the page stays.
    if (route == kWarehouses) return {access.canManageWarehouses()};
    if (route == kCounts) return {access.canCount(), access.canViewCost()};
    if (route == kTransfers) return {access.canTransfer(), access.canViewCost()};
    if (route == kAdjustments) return {access.canAdjust(), access.canViewCost()};
    return {access.canViewCost()};
}

QWidget *accessDeniedPage()
{
    InventoryPage::Options options;
    options.title = QStringLiteral("Inventory");
    options.subtitle = QStringLiteral("Access is not available for this account.");
    options.content = new InventoryEmptyPanel(
        QStringLiteral("No inventory access"),
        QStringLiteral("Ask an admin to update your inventory permissions."));
    auto *page = new InventoryPage(options);
    page->setObjectName(QStringLiteral("inventoryAccessDenied"));
    return page;
}

} // namespace

InventoryLayout::InventoryLayout(QString initialRoute, InventoryAccess access, QWidget *parent)
    : QWidget(parent)
    , m_initialRoute(initialRoute.isEmpty() ? kDashboard : std::move(initialRoute))
    , m_access(std::move(access))
{
    setObjectName(QStringLiteral("inventoryLayout"));
    // m_initialRoute keeps what was asked for, while m_route holds what is permitted now.
    // setAccess() tries the initial route again if the current one is withdrawn.
    m_route = allowedRoute(m_access, m_initialRoute);
    // Starts from the counter's present value, so the first page key already belongs to the
    // current branch generation.
    m_generation = ApiClient::branchChanges().value();

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    auto *themed = new QWidget;
    themed->setObjectName(QStringLiteral("inventoryThemed"));
    auto *themedColumn = new QVBoxLayout(themed);
    themedColumn->setContentsMargins(0, 0, 0, 0);
    column->addWidget(inventoryThemedRoute(themed));

    TilloraModuleFrame::Options options;
    options.name = QStringLiteral("inventory");
    options.sidebarTitle = QStringLiteral("Inventory");
    options.wideBreakpoint = kWideBreakpoint;
    options.sidebarWidth = InventorySidebar::kWidth;
    options.background = OperationsThemeColors::operationsBackground();
    m_frame = new TilloraModuleFrame(options, themed);
    themedColumn->addWidget(m_frame);

    m_switch = new InventoryPageSwitch;
    m_scope = new InventoryCurrencyScope(m_switch);
    m_scope->setObjectName(QStringLiteral("inventoryCurrencyScope"));
    m_frame->setContent(m_scope);
    // The menu button and the selectors exist only in the narrow header, so crossing the
    // breakpoint rebuilds it.
    connect(m_frame, &TilloraModuleFrame::wideChanged, this, [this] { rebuildChrome(); });
    connect(&ApiClient::branchChanges(), &ChangeCounter::changed, this,
            [this](int value) { onBranchChange(value); });
    rebuildChrome();
    showPage();
}

// Tries the requested route, then the dashboard, then the first allowed route. If only counts is
// allowed, a request for movements ends at counts. With nothing allowed it still returns the
// dashboard, which showsAccessDenied() then reports as denied.
QString InventoryLayout::allowedRoute(const InventoryAccess &access, const QString &requested)
{
    if (access.allows(requested)) return requested;
    if (access.allows(kDashboard)) return kDashboard;
    if (!access.allowedRoutes().isEmpty()) return access.allowedRoutes().first();
    return kDashboard;
}

QString InventoryLayout::titleFor(const QString &route)
{
    if (route == kWarehouses) return QStringLiteral("Warehouses");
    if (route == kBalances) return QStringLiteral("Stock Balances");
    if (route == kCounts) return QStringLiteral("Stock Counts");
    if (route == kTransfers) return QStringLiteral("Transfers");
    if (route == kAdjustments) return QStringLiteral("Adjustments");
    if (route == kHistorical) return QStringLiteral("Historical Stock");
    if (route == kMovements) return QStringLiteral("Movements");
    return QStringLiteral("Inventory");
}

QString InventoryLayout::pageKey() const
{
    // Counts at generation 3 gives "/inventory/counts:3". The remembered warehouse is not part of
    // the key, so changing it alone does not change the key.
    return m_route + QLatin1Char(':') + QString::number(m_generation);
}

QWidget *InventoryLayout::currentPage() const
{
    return m_switch->page();
}

bool InventoryLayout::showsAccessDenied() const
{
    return !m_access.allows(m_route);
}

QString InventoryLayout::headerTitle() const
{
    return showsAccessDenied() ? QStringLiteral("Inventory") : titleFor(m_route);
}

bool InventoryLayout::isWide() const
{
    return m_frame->isWide();
}

void InventoryLayout::setAccess(InventoryAccess access)
{
    if (access == m_access) return;
    // Both values compare against the old access and must be taken before m_access is overwritten.
    const bool flagsChanged = pageFlags(m_route, access) != pageFlags(m_route, m_access);
    const bool wasDenied = showsAccessDenied();
    m_access = std::move(access);
    if (!m_access.allows(m_route)) {
        m_route = allowedRoute(m_access, m_initialRoute);
        // The user is being moved to another route, so a warehouse chosen earlier must not
        // preselect balances later.
        m_balancesWarehouse.reset();
        rebuildChrome();
        // The same key would keep the page: the old one may be the access-denied page.
        m_switch->forgetKey();
        showPage();
        return;
    }
    // The sidebar depends on the allowed routes, so it is rebuilt even when the page can stay.
    rebuildChrome();
    // Equal flags are not enough: if the dashboard was denied and is now allowed, with
    // canViewCost() false both times, the access-denied page still has to give way.
    if (flagsChanged || wasDenied) {
        m_switch->forgetKey();
        showPage();
    }
}

void InventoryLayout::navigate(const QString &route)
{
    const QString target = allowedRoute(m_access, route);
    // Comes before the early return, so choosing the current entry also closes the drawer.
    if (m_frame->isDrawerOpen()) m_frame->closeDrawer();
    if (target == m_route && target != kBalances) return;
    if (target == kBalances) m_balancesWarehouse.reset();
    // Taken before m_route changes. Only balances can get here with the same route, as the line
    // above has returned for the others.
    const bool sameKey = target == m_route;
    m_route = target;
    rebuildChrome();
    // Balances again from the sidebar: a fresh page without the remembered warehouse.
    if (sameKey) m_switch->forgetKey();
    showPage();
}

// Unlike navigate(), a forbidden request does nothing instead of falling back to another route.
// The warehouse must be stored before showPage(), because buildPage() reads it.
void InventoryLayout::openBalances(qint64 warehouseId)
{
    if (!m_access.allows(kBalances)) return;
    m_balancesWarehouse = warehouseId;
    const bool sameKey = m_route == kBalances;
    m_route = kBalances;
    rebuildChrome();
    if (sameKey) m_switch->forgetKey();
    showPage();
}

void InventoryLayout::goHome()
{
    // Without a root navigator the call has no effect. The task is not awaited, so nothing here
    // may rely on the navigation having finished.
    if (Navigator *root = Navigator::rootOf(this)) {
        auto task = root->replaceAll(m_access.homeRoute());
        Q_UNUSED(task);
    }
}

void InventoryLayout::onBranchChange(int value)
{
    // The new number changes the key, for example from ":3" to ":4", so the page is replaced
    // although the route is the same. The remembered warehouse was chosen under the previous
    // branch and is dropped.
    m_generation = value;
    m_balancesWarehouse.reset();
    showPage();
}

void InventoryLayout::showPage()
{
    const QString key = pageKey();
    // The page is built before the switch sees the key, so each call costs a construction;
    // navigate() returns early for an unchanged route.
    m_switch->show(key, buildPage());
}

QWidget *InventoryLayout::buildPage()
{
    // Checked first, because a denied m_route can still be a valid route such as the dashboard.
    if (showsAccessDenied()) return accessDeniedPage();
    const bool cost = m_access.canViewCost();
    if (m_route == kWarehouses) {
        // The callback is stored in the page, so it holds a guarded pointer and does nothing once
        // the layout is gone.
        QPointer<InventoryLayout> self(this);
        return new WarehousesPage(m_access.canManageWarehouses(), [self](qint64 id) {
            if (self) self->openBalances(id);
        });
    }
    if (m_route == kBalances) return new BalancesPage(m_balancesWarehouse, cost);
    if (m_route == kCounts) return new CountsPage(m_access.canCount(), cost);
    if (m_route == kTransfers) return new TransfersPage(m_access.canTransfer(), cost);
    if (m_route == kAdjustments) return new AdjustmentsPage(m_access.canAdjust(), cost);
    if (m_route == kHistorical) return new HistoricalInventoryPage(cost);
    if (m_route == kMovements) return new MovementsPage(cost);
    // Reached for the dashboard route and for any allowed route without a branch above.
    return new InventoryDashboard(cost);
}

// Reads m_route, m_access and the frame's width, so it must run after they change.
void InventoryLayout::rebuildChrome()
{
    QPointer<InventoryLayout> self(this);
    m_frame->setEntries(InventorySidebar::entries(
        m_route, m_access.allowedRoutes(),
        [self](const QString &route) {
            if (self) self->navigate(route);
        },
        [self] {
            if (self) self->goHome();
        }));
    TilloraModuleHeader::Fields fields;
    fields.title = headerTitle();
    fields.desktop = m_frame->isWide();
    fields.lockBranchToEmployee = false;
    // Only the narrow header gets the drawer button and the branch and currency selectors.
    if (!fields.desktop) {
        fields.onMenu = [self] {
            if (self) self->m_frame->openDrawer();
        };
        auto *branch = new TilloraBranchSelector(true, 42, false);
        branch->setObjectName(QStringLiteral("inventoryBranchSelector"));
        auto *gap = new QWidget;
        gap->setFixedWidth(4);
        auto *currency = new TilloraCurrencySelector(true, 42);
        currency->setObjectName(QStringLiteral("inventoryCurrencySelector"));
        fields.actions = {branch, gap, currency};
    }
    auto *header = new TilloraModuleHeader(fields);
    header->setObjectName(QStringLiteral("inventoryHeader"));
    // Each rebuild makes a new header, so a pointer read from m_header earlier must not be kept.
    m_header = header;
    m_frame->setHeader(header);
}

} // namespace mirvanto
