// The inventory module shell: which route opens for an access, the sidebar's entries, the
// pages shown with their titles, the balances warehouse, the keyed page on a branch change,
// access changes, wide and narrow layouts, Back Home, and screenshots of the module.

#include "core/network/api_client.h"
#include "core/theme/theme_controller.h"
#include "features/admin/inventory/dashboard/dashboard_panel.h"
#include "features/admin/inventory/dashboard/inventory_dashboard.h"
#include "features/admin/inventory/documents/counts_page.h"
#include "features/admin/inventory/inventory_currency_scope.h"
#include "features/admin/inventory/inventory_empty_panel.h"
#include "features/admin/inventory/inventory_page.h"
#include "features/admin/inventory/inventory_page_header.h"
#include "features/admin/inventory/shell/inventory_app.h"
#include "features/admin/inventory/shell/inventory_layout.h"
#include "features/admin/inventory/shell/inventory_page_switch.h"
#include "features/admin/inventory/shell/inventory_sidebar.h"
#include "inventory/dashboard/dashboard_fixture.h"
#include "platform/navigator.h"
#include "shared/widgets/tillora_module_frame.h"
#include "shared/widgets/tillora_module_header.h"
#include "shared/widgets/tillora_sidebar.h"
#include "support/appearance.h"
#include "support/fake_server.h"
#include "support/network_watch.h"
#include "support/test_main.h"
#include "support/theme_follow.h"
#include "support/widget_helpers.h"

#include <QTest>

#include <memory>

using namespace mirvanto;
using namespace mirvanto::test;

namespace {

// The route the shell falls back to when the requested one isn't allowed but this one is, and also
// when nothing is allowed.
const QString kDashboard = QStringLiteral("/inventory");
const QString kBalances = QStringLiteral("/inventory/balances");

// Opens the eight pages of the module but gives neither the right to count nor the right to see
// costs.
InventoryAccess viewOnly()
{
    return InventoryAccess::fromPermissionCodes(false, {QStringLiteral("inventory.view")});
}

// Sets the allowed routes directly instead of deriving them from permission codes, so a test can
// allow a combination such as counts without the dashboard. Their order matters: the first one is
// the fallback when the dashboard is missing.
InventoryAccess routesOnly(const QList<QString> &routes)
{
    return InventoryAccess(routes, {}, false, QStringLiteral("/employee"));
}

// Keeps the order of the entries, so comparing the result checks the menu's order as well as its
// content.
QStringList titles(const QList<TilloraSidebarItem> &items)
{
    QStringList out;
    for (const TilloraSidebarItem &item : items)
        out << item.title;
    return out;
}

} // namespace

class TestInventoryShell : public TestCase
{
    Q_OBJECT

    FakeServer m_server;
    // Owns the app opened last. The layouts and pages the tests point to live inside it and go
    // with it.
    std::unique_ptr<QWidget> m_window;

protected:
    // The server starts first because its address is handed to the API client, and the basic
    // replies are registered before a test opens a window that asks for them.
    void setUp() override
    {
        QVERIFY(m_server.start());
        ApiClient::setServerAddress(m_server.url());
        ApiClient::setAuthToken(QStringLiteral("t"));
        serveInventoryBasics(m_server);
    }
    // The window goes first, so no page is left to ask a stopped server. Routes and requests are
    // cleared because the server object is shared by all test functions; request counts, such as
    // the one summary expected after opening the dashboard, would otherwise include earlier tests.
    void tearDown() override
    {
        m_window.reset();
        m_server.stop();
        m_server.clearRoutes();
        m_server.clearRequests();
    }

    // Shows the module in a window of its own and returns its layout. A second call in the same
    // test destroys the first window, so layouts and pages taken from it must not be used
    // afterwards.
    InventoryLayout *open(const QString &route, InventoryAccess access, int width = 1300,
                          int height = 900)
    {
        auto *app = new InventoryApp(route, std::move(access));
        m_window.reset(app);
        // Sized before it is shown, so the first layout is already made for the requested width.
        app->resize(width, height);
        app->show();
        return app->layoutWidget();
    }

    // Other calls (warehouses, pictures) may answer after it: the newest summary request.
    FakeRequest lastSummary() const
    {
        // Filters by path before taking the last request, and gives an empty request when there
        // was none, so a comparison fails instead of reading from an empty list.
        const QList<FakeRequest> asked = m_server.requestsTo("GET", "inventory/dashboard/summary/");
        return asked.isEmpty() ? FakeRequest{} : asked.last();
    }

private Q_SLOTS:
    void allowedRouteRule_data()
    {
        QTest::addColumn<QList<QString>>("allowed");
        QTest::addColumn<QString>("requested");
        QTest::addColumn<QString>("shown");
        const QList<QString> all = InventoryAccess::admin().allowedRoutes();
        QTest::newRow("allowed") << all << "/inventory/movements"
                                 << "/inventory/movements";
        QTest::newRow("unknown falls to dashboard") << all << "/inventory/nowhere" << kDashboard;
        // Routes are compared as exact text: "/inventory/" doesn't match "/inventory", and the
        // dashboard opens through the fallback, not through a match.
        QTest::newRow("trailing slash is another route") << all << "/inventory/" << kDashboard;
        // Neither the requested balances nor the dashboard is in the list, so its first entry, the
        // movements, wins.
        QTest::newRow("first allowed without dashboard")
            << QList<QString>{"/inventory/movements", "/inventory/counts"} << "/inventory/balances"
            << "/inventory/movements";
        // An empty list still yields a route. The layout shows its access-denied page there, as
        // accessDenied checks.
        QTest::newRow("nothing allowed") << QList<QString>{} << "/inventory/balances" << kDashboard;
    }
    // Calls the static rule without a window, so a failure here points at the choice of route and
    // not at the pages.
    void allowedRouteRule()
    {
        QFETCH(QList<QString>, allowed);
        QFETCH(QString, requested);
        QFETCH(QString, shown);
        QCOMPARE(InventoryLayout::allowedRoute(routesOnly(allowed), requested), shown);
    }

    void pagesAndTitles_data()
    {
        QTest::addColumn<QString>("route");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("page");
        QTest::newRow("dashboard") << kDashboard << "Inventory"
                                   << "inventoryDashboard";
        QTest::newRow("warehouses") << "/inventory/warehouses"
                                    << "Warehouses"
                                    << "warehousesPage";
        QTest::newRow("balances") << kBalances << "Stock Balances"
                                  << "balancesPage";
        QTest::newRow("counts") << "/inventory/counts"
                                << "Stock Counts"
                                << "countsPage";
        QTest::newRow("transfers") << "/inventory/transfers"
                                   << "Transfers"
                                   << "transfersPage";
        QTest::newRow("adjustments") << "/inventory/adjustments"
                                     << "Adjustments"
                                     << "adjustmentsPage";
        QTest::newRow("historical") << "/inventory/historical"
                                    << "Historical Stock"
                                    << "historicalInventoryPage";
        QTest::newRow("movements") << "/inventory/movements"
                                   << "Movements"
                                   << "movementsPage";
        // An app opened without a route shows the dashboard, and its page key is that of
        // "/inventory".
        QTest::newRow("empty argument") << ""
                                        << "Inventory"
                                        << "inventoryDashboard";
    }
    void pagesAndTitles()
    {
        QFETCH(QString, route);
        QFETCH(QString, title);
        QFETCH(QString, page);
        InventoryLayout *layout = open(route, InventoryAccess::admin());
        // The title is checked at the layout and again in the fields handed to the header, so a
        // header that wasn't updated is noticed.
        QCOMPARE(layout->headerTitle(), title);
        QCOMPARE(layout->header()->fields().title, title);
        QCOMPARE(layout->currentPage()->objectName(), page);
        // The key is the route, a colon and the number of branch changes, for example
        // "/inventory/balances:0". It expects 0 because Qt Test runs the functions in the order
        // they are declared, and those that change the branch come later.
        QCOMPARE(layout->pageKey(), (route.isEmpty() ? kDashboard : route) + QStringLiteral(":0"));
    }

    void sidebarEntries()
    {
        // An employee with "inventory.view" gets all eight entries and Back Home; the counts
        // page opens, but its page may not count.
        InventoryLayout *layout = open(QStringLiteral("/inventory/counts"), viewOnly());
        const QStringList expected{"Dashboard",        "Warehouses", "Stock Balances",
                                   "Counts",           "Transfers",  "Adjustments",
                                   "Historical Stock", "Movements",  "Back Home"};
        QCOMPARE(titles(layout->frame()->entries()), expected);
        // Index 3 is "Counts", the route that was opened.
        QCOMPARE(layout->frame()->entries().at(3).selected, true);
        QCOMPARE(layout->frame()->entries().last().selected, false);
        // The view right opens the counts page, but counting and costs need rights of their own,
        // which the page gets as flags.
        auto *counts = qobject_cast<CountsPage *>(layout->currentPage());
        QVERIFY(counts);
        QVERIFY(!counts->canCount());
        QVERIFY(!counts->canViewCost());

        // The movements are passed before the dashboard, yet the dashboard comes first in the
        // result: the menu has a fixed order, and the allowed routes merely filter it. "Back Home"
        // is added without being in the list.
        const auto some = InventorySidebar::entries(
            QStringLiteral("/inventory/movements"),
            {QStringLiteral("/inventory/movements"), QStringLiteral("/inventory")}, {}, {});
        QCOMPARE(titles(some), (QStringList{"Dashboard", "Movements", "Back Home"}));
    }

    // The count right without the view right opens no route. The layout then stands on the
    // dashboard route with the dashboard's title, but shows the access-denied page in place of the
    // dashboard.
    void accessDenied()
    {
        InventoryLayout *layout =
            open(kBalances,
                 InventoryAccess::fromPermissionCodes(false, {QStringLiteral("inventory.count")}));
        QVERIFY(layout->showsAccessDenied());
        QCOMPARE(layout->currentRoute(), kDashboard);
        QCOMPARE(layout->headerTitle(), QStringLiteral("Inventory"));
        // The way out stays even when no page may be opened.
        QCOMPARE(titles(layout->frame()->entries()), (QStringList{"Back Home"}));
        auto *page = qobject_cast<InventoryPage *>(layout->currentPage());
        QVERIFY(page);
        QCOMPARE(page->header()->subtitle(),
                 QStringLiteral("Access is not available for this account."));
        auto *panel = qobject_cast<InventoryEmptyPanel *>(page->content());
        QVERIFY(panel);
        QCOMPARE(panel->title(), QStringLiteral("No inventory access"));
        QCOMPARE(panel->message(),
                 QStringLiteral("Ask an admin to update your inventory permissions."));
        QVERIFY(!panel->action());
        // The window must be on screen before its picture is taken.
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        QVERIFY(
            !saveScreenshot(m_window.get(), QStringLiteral("inventory_access_denied")).isEmpty());
    }

    void navigation()
    {
        InventoryLayout *layout =
            open(QStringLiteral("/inventory/warehouses"), InventoryAccess::admin());
        QWidget *warehouses = layout->currentPage();
        // The same pointer afterwards shows that the page, with whatever state it holds, was kept.
        layout->navigate(QStringLiteral("/inventory/warehouses"));
        QCOMPARE(layout->currentPage(), warehouses); // the page shown: nothing rebuilt

        // Sets the route and the warehouse in one step; the warehouse is kept by the layout,
        // beside the route.
        layout->openBalances(7);
        QCOMPARE(layout->currentRoute(), kBalances);
        QCOMPARE(layout->balancesWarehouse(), std::optional<qint64>(7));
        QCOMPARE(layout->headerTitle(), QStringLiteral("Stock Balances"));
        QWidget *filtered = layout->currentPage();
        QCOMPARE(filtered->objectName(), QStringLiteral("balancesPage"));

        // Balances from the sidebar again: a fresh page, no warehouse.
        layout->navigate(kBalances);
        // The route was the balances already, yet this isn't a repeat as with the warehouses
        // above: dropping the warehouse changes what the page shows, so it is built again.
        QCOMPARE(layout->balancesWarehouse(), std::nullopt);
        QVERIFY(layout->currentPage() != filtered);

        layout->navigate(QStringLiteral("/inventory/not-a-page"));
        QCOMPARE(layout->currentRoute(), kDashboard);

        // Without the balances route, opening a warehouse's balances does nothing.
        InventoryLayout *limited = open(QStringLiteral("/inventory/warehouses"),
                                        routesOnly({QStringLiteral("/inventory/warehouses")}));
        // The second open() has replaced the window, so the earlier layout is gone and just this
        // one may be used from here on.
        limited->openBalances(3);
        QCOMPARE(limited->currentRoute(), QStringLiteral("/inventory/warehouses"));
        QCOMPARE(limited->balancesWarehouse(), std::nullopt);
    }

    void branchChangeRebuildsThePage()
    {
        InventoryLayout *layout =
            open(QStringLiteral("/inventory/warehouses"), InventoryAccess::admin());
        // A warehouse is set first, to show that a branch change keeps the route but drops the
        // warehouse.
        layout->openBalances(5);
        // A QPointer turns null when its widget is destroyed, which the last check of this test
        // waits for.
        QPointer<QWidget> before = layout->currentPage();
        InventoryCurrencyScope *scope = layout->currencyScope();
        // Moves the counter without choosing a branch. The layout reacts within this call, so the
        // checks below need no waiting.
        ApiClient::branchChanges().bump();
        QCOMPARE(layout->branchGeneration(), ApiClient::branchChanges().value());
        QCOMPARE(layout->pageKey(), kBalances + QLatin1Char(':') +
                                        QString::number(ApiClient::branchChanges().value()));
        QCOMPARE(layout->currentRoute(), kBalances);
        QCOMPARE(layout->balancesWarehouse(), std::nullopt);
        QVERIFY(layout->currentPage() != before);
        // The currency scope belongs to the layout's lasting part: only the page inside is
        // replaced.
        QCOMPARE(layout->currencyScope(), scope);
        QTRY_VERIFY(!before); // the old page goes
    }

    void dashboardReloadsOnBranchChange()
    {
        InventoryLayout *layout = open(kDashboard, InventoryAccess::admin());
        auto *first = qobject_cast<InventoryDashboard *>(layout->currentPage());
        QVERIFY(first);
        QTRY_COMPARE(m_server.requestsTo("GET", "inventory/dashboard/summary/").size(), 1);
        // Lets the first load end before the range changes, so the second request counted below
        // comes from that change.
        QTRY_VERIFY(!first->isLoading());
        // Moves the range off its default of 7 days; otherwise the check on the new page couldn't
        // tell a fresh dashboard from a kept one.
        first->setRangeDays(30);
        QTRY_COMPARE(m_server.requestsTo("GET", "inventory/dashboard/summary/").size(), 2);
        // Choosing another branch moves the change counter once, as the branch controller does.
        ApiClient::setBranchId(9);
        auto *second = qobject_cast<InventoryDashboard *>(layout->currentPage());
        QVERIFY(second && second != first);
        QCOMPARE(second->rangeDays(), 7); // back to the defaults
        QTRY_COMPARE(m_server.requestsTo("GET", "inventory/dashboard/summary/").size(), 3);
        // The third request comes from the new page and already carries the new branch.
        QCOMPARE(lastSummary().queryValue("branch"), QStringLiteral("9"));
    }

    // Runs one layout through a chain of access changes. The steps build on each other: the route
    // left by one is the starting point of the next, so their order matters.
    void accessChanges()
    {
        InventoryLayout *layout = open(QStringLiteral("/inventory/movements"), viewOnly());
        QWidget *movements = layout->currentPage();
        // Still allowed, same page flags: nothing changes.
        layout->setAccess(InventoryAccess::fromPermissionCodes(
            false, {QStringLiteral("inventory.view"), QStringLiteral("inventory.count")}));
        // The count right means nothing to the movements page, so the page is kept.
        QCOMPARE(layout->currentPage(), movements);
        // Cost rights change what the page shows: it is built again on the same route.
        layout->setAccess(InventoryAccess::fromPermissionCodes(
            false, {QStringLiteral("inventory.view"), QStringLiteral("cost.view")}));
        QCOMPARE(layout->currentRoute(), QStringLiteral("/inventory/movements"));
        QVERIFY(layout->currentPage() != movements);

        // Shrunk so the movements are gone: back to the dashboard when allowed...
        layout->setAccess(routesOnly({QStringLiteral("/inventory/counts"), kDashboard}));
        // The counts come first in the list, but the dashboard is preferred whenever it is
        // allowed.
        QCOMPARE(layout->currentRoute(), kDashboard);
        // ...else to the first allowed route.
        layout->navigate(QStringLiteral("/inventory/counts"));
        layout->setAccess(routesOnly({QStringLiteral("/inventory/historical")}));
        QCOMPARE(layout->currentRoute(), QStringLiteral("/inventory/historical"));
        QCOMPARE(layout->currentPage()->objectName(), QStringLiteral("historicalInventoryPage"));
        // Nothing left: the access-denied page.
        layout->setAccess(routesOnly({}));
        // With no route left the layout stays usable: the next change of access brings a real page
        // back.
        QVERIFY(layout->showsAccessDenied());
        QCOMPARE(layout->currentPage()->objectName(), QStringLiteral("inventoryAccessDenied"));
        layout->setAccess(viewOnly());
        QVERIFY(!layout->showsAccessDenied());
        // The layout had fallen back to the dashboard route, so that page opens now and not the
        // historical one shown before access was lost.
        QCOMPARE(layout->currentPage()->objectName(), QStringLiteral("inventoryDashboard"));
    }

    // The limit belongs to the wide side: 1000 is wide, 999 is narrow.
    void wideAndNarrow_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("wide");
        QTest::newRow("999") << 999 << false;
        QTest::newRow("1000") << 1000 << true;
    }
    void wideAndNarrow()
    {
        QFETCH(int, width);
        QFETCH(bool, wide);
        InventoryLayout *layout =
            open(QStringLiteral("/inventory/movements"), InventoryAccess::admin(), width);
        // Polled, as the layout may settle its width only when the resize has been handled.
        QTRY_COMPARE(layout->isWide(), wide);
        const TilloraModuleHeader::Fields &fields = layout->header()->fields();
        QCOMPARE(fields.desktop, wide);
        // The menu callback is set just for the narrow layout, where the sidebar sits in a drawer.
        // With the sidebar docked there is nothing to open.
        QCOMPARE(bool(fields.onMenu), !wide);
        QCOMPARE(fields.actions.size(), wide ? 0 : 3);
        QVERIFY(!fields.lockBranchToEmployee);
        if (wide) {
            QVERIFY(layout->frame()->dockedSidebar()->isVisible());
            QCOMPARE(layout->frame()->dockedSidebar()->width(), InventorySidebar::kWidth);
            // The rest concerns the drawer, and calling onMenu here would call an empty callback.
            return;
        }
        fields.onMenu();
        QTRY_VERIFY(layout->frame()->isDrawerOpen());
        // Choosing a page has to close the drawer as well, or it would stay over the page just
        // opened.
        layout->navigate(kDashboard);
        QTRY_VERIFY(!layout->frame()->isDrawerOpen());
        QCOMPARE(layout->currentRoute(), kDashboard);
    }

    // Puts the module into a real Navigator as one route, since leaving the module is up to the
    // navigator around it and not to the layout's own navigate().
    void backHome()
    {
        Navigator root;
        root.registerRoute(QStringLiteral("/employee"), [](const RouteArgs &) {
            auto *home = new QWidget;
            home->setObjectName(QStringLiteral("employeeHome"));
            return home;
        });
        root.registerRoute(QStringLiteral("/employee/inventory"), [](const RouteArgs &) {
            return new InventoryApp(QStringLiteral("/inventory"), viewOnly());
        });
        auto push = root.push(QStringLiteral("/employee/inventory"));
        Q_UNUSED(push);
        root.resize(1200, 800);
        root.show();
        QTRY_COMPARE(root.currentRouteName(), QStringLiteral("/employee/inventory"));
        auto *app = qobject_cast<InventoryApp *>(root.currentPage());
        QVERIFY(app);
        // "Back Home" is the last entry; its callback is called directly, without a click.
        app->layoutWidget()->frame()->entries().last().onTap();
        // The list holds "/employee" alone, so the module's route was removed and not left
        // underneath the home page.
        QTRY_COMPARE(root.routeNames(), (QStringList{"/employee"}));
    }

    // A window shorter than the dashboard scrolls it: no panel is squeezed below its height.
    void shortWindowScrollsTheDashboard()
    {
        InventoryLayout *layout = open(kDashboard, InventoryAccess::admin(), 1280, 800);
        auto *dashboard = qobject_cast<InventoryDashboard *>(layout->currentPage());
        QVERIFY(dashboard);
        // The end of loading isn't enough, as a load can end without data; the rows are measured
        // once the summary is there.
        QTRY_VERIFY(!dashboard->isLoading() && !dashboard->summary().isEmpty());
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        QTest::qWait(50);
        const QList<QWidget *> rows =
            dashboard->findChildren<QWidget *>(QStringLiteral("dashboardGridRow"));
        QVERIFY(!rows.isEmpty());
        // A row at its maximum height has all the room it asks for. If the page squeezed its rows
        // instead of scrolling, they would be lower than that.
        for (const QWidget *row : rows)
            QTRY_COMPARE(row->height(), row->maximumHeight());
    }

    // Opened in light, each page of the module follows a switch to dark and back.
    void followsThemeSwitch_data()
    {
        QTest::addColumn<QString>("route");
        for (const char *route :
             {"/inventory", "/inventory/warehouses", "/inventory/balances", "/inventory/counts",
              "/inventory/transfers", "/inventory/historical", "/inventory/movements"})
            QTest::newRow(route) << QString::fromLatin1(route);
    }
    void followsThemeSwitch()
    {
        QFETCH(QString, route);
        // Starts from light explicitly, so the result doesn't depend on the appearance an earlier
        // test left.
        useAppearance(false);
        InventoryLayout *layout = open(route, InventoryAccess::admin(), 1300, 900);
        QTRY_VERIFY(layout->currentPage());
        // Replies arriving later could change the page while its colours are being compared.
        QTRY_VERIFY(NetworkWatch::idle());
        QTest::qWait(300); // chart animations
        // Dropping the 10 characters of "/inventory" leaves "/balances", which becomes
        // "inventory_balances"; the dashboard leaves nothing and is named "inventory".
        checkFollowsTheme(m_window.get(),
                          QStringLiteral("inventory") + QString(route).mid(10).replace('/', '_'));
    }

    void screenshots_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("dark");
        for (const int width : {1440, 720})
            for (const bool dark : {false, true})
                QTest::addRow("%d_%s", width, dark ? "dark" : "light") << width << dark;
    }
    void screenshots()
    {
        QFETCH(int, width);
        QFETCH(bool, dark);
        useAppearance(dark);
        // The narrow window is made 2200 high instead of 1000, giving the dashboard more height
        // where it has less width.
        InventoryLayout *layout =
            open(kDashboard, InventoryAccess::admin(), width, width > 1000 ? 1000 : 2200);
        auto *dashboard = qobject_cast<InventoryDashboard *>(layout->currentPage());
        QVERIFY(dashboard);
        // Checks for data as well as for the end of loading, so a failed load can't end up as the
        // picture.
        QTRY_VERIFY(!dashboard->isLoading() && !dashboard->summary().isEmpty());
        QTRY_VERIFY(NetworkWatch::idle());
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        QTest::qWait(300); // chart animations
        const QString name =
            QStringLiteral("inventory_dashboard_%1_%2").arg(width).arg(dark ? "dark" : "light");
        QVERIFY(!saveScreenshot(m_window.get(), name).isEmpty());
        // Only the narrow header has a menu callback, so the picture with the drawer open is taken
        // at width 720 alone and gets "_drawer" added to its name.
        if (width < 1000) {
            layout->header()->fields().onMenu();
            QTRY_VERIFY(layout->frame()->isDrawerOpen());
            QTest::qWait(300);
            QVERIFY(!saveScreenshot(m_window.get(), name + QStringLiteral("_drawer")).isEmpty());
        }
    }
};

MIRVANTO_TEST_MAIN(TestInventoryShell)

#include "tst_inventory_shell.moc"
