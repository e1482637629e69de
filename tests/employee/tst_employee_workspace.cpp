// The employee workspace behind its gates: which module route opens for which codes, what the
// module pages are given, the dashboard's tiles, and where a start address leads after the
// session is restored.

#include "app/mirvanto_app.h"
#include "core/business/tillora_business_settings_state.h"
#include "core/network/api_client.h"
#include "core/theme/theme_controller.h"
#include "features/admin/expenses/expenses_screen.h"
#include "features/admin/home/admin_dashboard_screen.h"
#include "features/admin/products/products_module.h"
#include "features/admin/sales/employee_sales_module.h"
#include "features/auth/auth_notifier.h"
#include "features/employee/employee_access_gate.h"
#include "features/employee/employee_dashboard_screen.h"
#include "features/employee/employee_module_page.h"
#include "features/employee/employee_operations_access_message.h"
#include "features/employee/employee_permission_route_gate.h"
#include "features/splash/splash_screen.h"
#include "platform/dialogs.h"
#include "platform/navigator.h"
#include "routes/app_router.h"
#include "shared/ui/tillora_kit_style.h"
#include "support/appearance.h"
#include "support/fake_server.h"
#include "support/fit_check.h"
#include "support/network_watch.h"
#include "support/test_main.h"
#include "support/theme_follow.h"
#include "support/widget_helpers.h"

#include <QDialog>
#include <QJsonArray>
#include <QLineEdit>
#include <QPointer>
#include <QScopeGuard>

#include <mutex>

using namespace mirvanto;
using namespace mirvanto::test;

namespace {

// A missing role means signed out: isAuthenticated is derived from whether there is a role, so the
// two can't disagree. The state goes straight into the provider, without a login request.
void signInAs(const std::optional<QString> &role)
{
    AuthState state;
    state.isAuthenticated = role.has_value();
    state.role = role;
    authProvider()->setStateForTests(state);
}

// Builds the snapshot by hand for code that takes one as an argument, so the tile table needs
// neither a server nor a fetch. The set drops repeated codes.
EmployeePermissionSnapshot snapshotOf(const QStringList &codes, bool full = false)
{
    EmployeePermissionSnapshot s;
    s.permissions = QSet<QString>(codes.begin(), codes.end());
    s.isFullAccess = full;
    return s;
}

} // namespace

// Runs the real routes against a fake server. A test sets the permission answer with serve(),
// opens a route with open(), then waits for what the gate or page makes of the fetched snapshot.
// Because the answer can be changed while a page is open, the tests also cover rights granted or
// withdrawn in mid-use.
class TestEmployeeWorkspace : public mirvanto::test::TestCase
{
    Q_OBJECT

    FakeServer m_server;
    // Guards the three fields below, which the tests write and the server's handlers read whenever
    // a request comes in.
    std::mutex m_mutex;
    QJsonObject m_permissions;
    // Sent together with m_permissions. A status of 500 makes the fetch fail even though the body
    // still carries codes.
    int m_permissionsStatus = 200;
    bool m_servicesEnabled = false;

    // Changes only what the server will answer from now on and pushes nothing to the client. An
    // open page notices at the next periodic fetch, or when a test forces one with a retry or
    // discard().
    void serve(const QStringList &codes, bool full = false, int status = 200)
    {
        // Body and status change under one lock, so no request can be answered with new codes and
        // an old status.
        std::lock_guard lock(m_mutex);
        m_permissions = QJsonObject{{"permissions", QJsonArray::fromStringList(codes)},
                                    {"is_full_access", full}};
        m_permissionsStatus = status;
    }

    void setUp() override
    {
        QVERIFY(m_server.start());
        m_server.clearRoutes();
        m_server.clearRequests();
        // The address is read from the server only after it has started, and every request the
        // pages make depends on it.
        ApiClient::setServerAddress(m_server.url());
        ApiClient::setAuthToken(QStringLiteral("token"));
        // A short interval between permission fetches, so an answer changed in mid-test reaches
        // the open page well within the waits, and a pause of 100 or 150 ms leaves room for
        // another snapshot.
        EmployeePermissionsProvider::setIntervalForTests(80);
        // Theme switches stay off the application by default. The tests that need them to reach
        // every widget turn this on and put it back with a scope guard.
        ThemeController::setApplyToApplication(false);
        m_servicesEnabled = false;
        // Starts from an empty list of codes, no full access and status 200, so nothing a previous
        // test served carries over.
        serve({});
        // A fixed reply that lets the employee in. The tests of a blocked workspace register the
        // same path again with a refusal.
        m_server.on("GET", "accounts/access-status/",
                    FakeReply::json(200, QJsonObject{{"access_allowed", true}}));
        // A handler instead of a fixed reply: it runs for each request, so it returns whatever the
        // latest serve() call left in the fields.
        m_server.on("GET", "hr/permissions/me/", [this](const FakeRequest &) {
            std::lock_guard lock(m_mutex);
            return FakeReply::json(m_permissionsStatus, m_permissions);
        });
        m_server.on("GET", "business-settings/me/", [this](const FakeRequest &) {
            std::lock_guard lock(m_mutex);
            return FakeReply::json(200, QJsonObject{{"services_enabled", m_servicesEnabled}});
        });
        // Signs in last, once the address, the token and the routes are in place, so that anything
        // the new state sets off finds a server ready to answer.
        signInAs(QStringLiteral("cashier"));
    }
    void tearDown() override { m_server.stop(); }

    // The root navigator with the program's routes, opened at `route`.
    std::unique_ptr<Navigator> open(const QString &route, const QVariantMap &args = {})
    {
        auto nav = std::make_unique<Navigator>();
        AppRouter::install(nav.get());
        nav->resize(1280, 800);
        nav->show();
        // Replaces the whole stack, so the requested route starts as the only entry. Tests can
        // then compare routeNames() with an exact list and tell a redirect from a page pushed on
        // top. The caller owns the window, which closes when the pointer goes out of scope.
        nav->replaceAll(route, args);
        return nav;
    }

private Q_SLOTS:
    // Each module route, for a set of codes: the module opens (its page says with what), or the
    // employee is sent back to the dashboard.
    void moduleRoutes_data()
    {
        QTest::addColumn<QString>("route");
        QTest::addColumn<QStringList>("codes");
        QTest::addColumn<bool>("full");
        // The text is matched against the page's flags(), or, for expenses, against the route its
        // inner navigator shows.
        QTest::addColumn<QString>("opens"); // the page's detail, or "" for back to /employee
        QTest::newRow("products read-only")
            << "/employee/products" << QStringList{"products.view"} << false
            << "manage no, import no, export no, cost no, profit no";
        // The list of codes is empty here, so each "yes" can only come from is_full_access.
        QTest::newRow("products with full access")
            << "/employee/products" << QStringList{} << true
            << "manage yes, import yes, export yes, cost yes, profit yes";
        // Managing does not imply viewing: without products.view the route stays closed even to
        // someone who may manage products.
        QTest::newRow("products without products.view")
            << "/employee/products" << QStringList{"products.manage"} << false << "";
        QTest::newRow("purchases.create is not purchases.view")
            << "/employee/purchases" << QStringList{"purchases.create"} << false << "";
        // The page asks for the list; the module resolves it to the new-expense route.
        QTest::newRow("expenses.create opens the list with the new-expense action")
            << "/employee/expenses" << QStringList{"expenses.create"} << false
            << "Module route /expenses/new";
        // Unlike expenses.create, this code lands on the list itself: the inner route is /expenses
        // and not /expenses/new.
        QTest::newRow("expenses.manage opens it too")
            << "/employee/expenses" << QStringList{"expenses.manage"} << false
            << "Module route /expenses";
        QTest::newRow("expenses with reports.view open the dashboard")
            << "/employee/expenses" << QStringList{"expenses.view", "reports.view"} << false
            << "Module route /dashboard";
        QTest::newRow("inventory") << "/employee/inventory" << QStringList{"inventory.view"}
                                   << false << "Module route /inventory";
        // Each flag follows its own code: sales.create gives "sales yes", while the missing manage
        // and payments codes leave the other two at "no".
        QTest::newRow("customers")
            << "/employee/customers" << QStringList{"customers.view", "sales.create"} << false
            << "manage no, payments no, sales yes";
        QTest::newRow("suppliers without the code")
            << "/employee/suppliers" << QStringList{"customers.view"} << false << "";
        // The count code is enough to open the module; no view code is served with it.
        QTest::newRow("fixed assets by a count code")
            << "/employee/fixed-assets" << QStringList{"fixedassets.count"} << false
            << "the fixed assets module";
        QTest::newRow("payments.view alone is no sales access")
            << "/employee/sales" << QStringList{"payments.view"} << false << "";
        QTest::newRow("services codes alone are no sales access")
            << "/employee/sales" << QStringList{"services.view"} << false << "";
    }
    void moduleRoutes()
    {
        QFETCH(QString, route);
        QFETCH(QStringList, codes);
        QFETCH(bool, full);
        QFETCH(QString, opens);
        // Must come before open(), because the first snapshot decides whether the gate lets the
        // module through.
        serve(codes, full);
        auto nav = open(route);
        // The requested route is on the stack until the snapshot arrives, hence the wait. A list
        // holding only /employee shows that the refused route was replaced and is not left
        // underneath to go back to.
        if (opens.isEmpty()) {
            QTRY_COMPARE(nav->routeNames(), QStringList{"/employee"});
            return;
        }
        QTRY_VERIFY(nav->currentPage()->findChild<EmployeePermissionRouteGate *>());
        auto *gate = nav->currentPage()->findChild<EmployeePermissionRouteGate *>();
        // The gate's child is read only after this state is reached; before the snapshot is in,
        // the gate has not decided.
        QTRY_COMPARE(gate->state(), QString("child"));
        if (auto *page = qobject_cast<EmployeeModulePage *>(gate->child())) {
            // An open gate is not yet an open module: the page has a state of its own, which can
            // also be "blocked", as the services test shows.
            QTRY_COMPARE(page->state(), QString("module"));
            // Expenses are judged by where the module really ended up. An inner route of
            // /expenses/new becomes "Module route /expenses/new" and is compared with the row's
            // text.
            if (auto *expenses = qobject_cast<ExpensesScreen *>(page->screen()))
                QCOMPARE(QStringLiteral("Module route ") +
                             expenses->navigator()->currentRouteName(),
                         opens);
            else
                QCOMPARE(page->flags(), opens);
        }
        if (route == "/employee/products") {
            auto *module = nav->currentPage()->findChild<ProductsModule *>();
            QVERIFY(module);
            // The products module is told it serves an employee: its home is /employee, and the
            // data quality part is off. Both opening rows reach these checks, so full access does
            // not change them.
            QCOMPARE(module->options().homeRoute, QString("/employee"));
            QVERIFY(module->options().employeeMode);
            QVERIFY(!module->options().showDataQuality);
        }
        QTest::qWait(100); // the next snapshots keep the page where it is
        QCOMPARE(nav->routeNames(), QStringList{route});
    }

    void purchasesOpenANewInvoiceOnlyWhenAsked()
    {
        serve({"purchases.view"});
        auto nav = open("/employee/purchases", {{"openNewInvoice", true}});
        EmployeeModulePage *page = nullptr;
        // QTRY_VERIFY evaluates the whole expression at each poll, so the assignment looks the
        // page up afresh every time, and the null test before && protects the call to state().
        QTRY_VERIFY((page = nav->findChild<EmployeeModulePage *>()) && page->state() == "module");
        QVERIFY(page->flags().endsWith("open a new invoice: yes"));
        // The string "true" must not count as a yes. QVariant::toBool() would turn it into true,
        // so this holds only while the page insists on a real boolean.
        nav->replaceAll("/employee/purchases", {{"openNewInvoice", "true"}});
        // The flags are part of the wait because the earlier page, which says "yes", may still be
        // found at first; only the page built by this second navigation can satisfy it.
        QTRY_VERIFY((page = nav->findChild<EmployeeModulePage *>()) && page->state() == "module" &&
                    page->flags().endsWith("open a new invoice: no"));
    }

    // Services follow the business settings: off, the page says so and stays; on, it opens.
    void servicesNeedTheModuleSwitchedOn()
    {
        // A services code gets the employee past the gate, so the only thing left to block the
        // page is the business setting.
        serve({"services.reports"});
        auto nav = open("/employee/services");
        EmployeeModulePage *page = nullptr;
        QTRY_VERIFY((page = nav->findChild<EmployeeModulePage *>()) && page->state() == "blocked");
        QVERIFY(showsText(page, "Services are disabled"));
        QTest::qWait(150);
        // A switched-off module differs from a missing code: the employee stays on the route and
        // reads the reason, and is not sent back to the dashboard.
        QCOMPARE(nav->routeNames(), QStringList{"/employee/services"});
        {
            std::lock_guard lock(m_mutex);
            m_servicesEnabled = true;
        }
        // Changing the field alters only the server's answer, so the settings are loaded again by
        // hand. The page is not looked up again afterwards: the same object must go from "blocked"
        // to "module".
        waitForTask(TilloraBusinessSettingsState::load(true));
        QTRY_COMPARE(page->state(), QString("module"));
    }

    // A permission withdrawn on the server closes the open module at the next snapshot.
    void aWithdrawnPermissionClosesTheModule()
    {
        serve({"inventory.view"});
        auto nav = open("/employee/inventory");
        QTRY_VERIFY(nav->findChild<EmployeeModulePage *>() &&
                    nav->findChild<EmployeeModulePage *>()->state() == "module");
        // The new answer is a successful snapshot that lacks the inventory code, not a failed
        // fetch, so the redirect comes from the withdrawn right itself.
        serve({"sales.view"});
        QTRY_COMPARE(nav->routeNames(), QStringList{"/employee"});
    }

    // A right granted while a module is open keeps its screen and what was typed in it; a right
    // the screen was built with, withdrawn, builds it anew without that right.
    void aGrantedRightKeepsWhatWasTyped()
    {
        serve({"customers.view", "customers.payments"});
        auto nav = open("/employee/customers");
        EmployeeModulePage *page = nullptr;
        QTRY_VERIFY((page = nav->findChild<EmployeeModulePage *>()) && page->state() == "module");
        // The QPointer turns null when the screen is destroyed, which is how the test tells a kept
        // screen from a rebuilt one. A plain pointer would dangle, and a new screen could even
        // reuse its address.
        QPointer<QWidget> screen = page->screen();
        // The field is a child of the screen, so it lives and dies with it, as a form's own input
        // would.
        auto *typed = new QLineEdit(screen); // what a half-typed form holds
        typed->setText(QStringLiteral("Half typed"));
        serve({"customers.view", "customers.payments", "customers.manage"});
        // The granted right is held back as pending and not applied at once, since applying it
        // would mean building the screen anew and losing the text.
        QTRY_VERIFY(page->hasPendingAccess());
        const int asked = int(m_server.requestsTo("GET", "hr/permissions/me/").size());
        // Waits for two more permission requests after the grant was noticed, so the screen has to
        // survive repeated snapshots and not just the first one with the new right.
        QTRY_VERIFY(m_server.requestsTo("GET", "hr/permissions/me/").size() >= asked + 2);
        QCoreApplication::processEvents();
        QVERIFY(screen);
        QCOMPARE(page->screen(), screen.data());
        QCOMPARE(typed->text(), QStringLiteral("Half typed"));

        // Withdraws customers.payments, which the screen was built with, and leaves the still
        // pending customers.manage in place.
        serve({"customers.view", "customers.manage"});
        QTRY_VERIFY(!screen);
        QCOMPARE(page->state(), QString("module"));
        // The rebuilt screen takes everything in the current snapshot: payments are gone, and
        // manage, pending until now, is applied at last. That is why nothing may be pending
        // afterwards.
        QCOMPARE(page->flags(), QStringLiteral("manage yes, payments no, sales no"));
        QVERIFY(!page->hasPendingAccess());
    }

    // No snapshot, no module: a failed first fetch shows "Retry", which fetches again.
    void aFailedSnapshotOpensNothing()
    {
        // The body lists products.view although the status is 500, so only the failed status can
        // be what keeps the module shut.
        serve({"products.view"}, false, 500);
        auto nav = open("/employee/products");
        EmployeePermissionRouteGate *gate = nullptr;
        QTRY_VERIFY((gate = nav->findChild<EmployeePermissionRouteGate *>()) &&
                    gate->state() == "error");
        QVERIFY(!nav->findChild<ProductsModule *>());
        QVERIFY(showsText(gate, "Access could not be loaded."));
        // The status falls back to 200 by default, so from here on a fetch succeeds with the same
        // code.
        serve({"products.view"});
        click(findByName<QWidget>(gate, "employeeAccessRetry"));
        QTRY_COMPARE(gate->state(), QString("child"));
        QTRY_VERIFY(nav->findChild<ProductsModule *>());
    }

    void dashboardTiles_data()
    {
        QTest::addColumn<QStringList>("codes");
        QTest::addColumn<bool>("full");
        QTest::addColumn<bool>("services");
        QTest::addColumn<QStringList>("tiles");
        // These tiles end every row, whatever the rights. The lists are compared in order, so a
        // tile that moves fails the test as surely as one that is missing.
        const QStringList fixed{"Settings", "Plans", "Logout"};
        QTest::newRow("full access, services on")
            << QStringList{} << true << true
            << QStringList{"Sales",     "Services",     "Purchases", "Customers", "Currencies",
                           "Inventory", "Fixed Assets", "Products",  "Expenses",  "Suppliers"} +
                   fixed;
        // Full access does not override the business setting: only Services drops out, and the
        // other nine tiles keep their order.
        QTest::newRow("full access, services off")
            << QStringList{} << true << false
            << QStringList{"Sales",        "Purchases", "Customers", "Currencies", "Inventory",
                           "Fixed Assets", "Products",  "Expenses",  "Suppliers"} +
                   fixed;
        // Services are switched on here, yet no Services tile appears, because the employee holds
        // no services code.
        QTest::newRow("payments.view only")
            << QStringList{"payments.view"} << false << true << QStringList{"Currencies"} + fixed;
        QTest::newRow("a daily-cash code opens sales")
            << QStringList{"dailycash.count.view"} << false << false
            << QStringList{"Sales", "Currencies"} + fixed;
        QTest::newRow("expenses.create shows no Expenses tile")
            << QStringList{"expenses.create"} << false << false << fixed;
        // The counterpart of the row for payments.view: here the code is present and the switch is
        // off. The tile needs both.
        QTest::newRow("services codes, services off")
            << QStringList{"services.view"} << false << false << fixed;
        // customers.payments alone brings no Customers tile.
        QTest::newRow("the cashier")
            << QStringList{"sales.view", "sales.create", "customers.payments"} << false << false
            << QStringList{"Sales", "Currencies"} + fixed;
    }
    void dashboardTiles()
    {
        QFETCH(QStringList, codes);
        QFETCH(bool, full);
        QFETCH(bool, services);
        QFETCH(QStringList, tiles);
        const auto s = snapshotOf(codes, full);
        QStringList labels;
        // Calls the tile function directly with a hand-made snapshot, so the row tests the choice
        // of tiles apart from any window or fetch.
        for (const auto &tile : employeeDashboardTiles(&s, services))
            labels << tile.label;
        QCOMPARE(labels, tiles);
    }

    // The dashboard follows the provider: only the fixed tiles without a snapshot (loading or
    // failed), then the snapshot's. Sales and Currencies both open the sales workspace.
    void dashboardFollowsTheSnapshot()
    {
        serve({}, false, 500);
        auto nav = open("/employee");
        EmployeeDashboardScreen *home = nullptr;
        QTRY_VERIFY((home = nav->findChild<EmployeeDashboardScreen *>()));
        // Checked at once, while the fetch may still be running, and again below once the provider
        // has reported the error: neither case may show a module's tile.
        QCOMPARE(home->tileLabels(), (QStringList{"Settings", "Plans", "Logout"}));
        QTRY_COMPARE(EmployeePermissionsProvider::instance()->status(),
                     EmployeePermissionsProvider::Status::Error);
        QCOMPARE(home->tileLabels(), (QStringList{"Settings", "Plans", "Logout"}));
        serve({"sales.view", "products.view"});
        // Drops what the provider holds so that it fetches again. The dashboard stays open and has
        // to redraw its tiles from the new snapshot.
        EmployeePermissionsProvider::instance()->discard();
        QTRY_COMPARE(home->tileLabels(), (QStringList{"Sales", "Currencies", "Products", "Settings",
                                                      "Plans", "Logout"}));
        QStringList routes;
        for (const AdminHomeTile *tile : home->tileGrid()->tiles())
            routes << tile->entry().route;
        QCOMPARE(routes.mid(0, 2), (QStringList{"/employee/sales", "/employee/sales"}));
        // Index 2 is Products in the list above, after Sales and Currencies.
        click(home->tileGrid()->tiles().at(2));
        // A tile pushes its module on top of the dashboard, so /employee stays below it for the
        // way back.
        QTRY_COMPARE(nav->routeNames(), (QStringList{"/employee", "/employee/products"}));
    }

    // Sign-out, then another user: the new dashboard never shows the last user's tiles.
    void theNextUserSeesOnlyTheirOwnTiles()
    {
        serve({"products.view", "inventory.view"});
        auto nav = open("/employee");
        EmployeeDashboardScreen *home = nullptr;
        QTRY_VERIFY((home = nav->findChild<EmployeeDashboardScreen *>()) &&
                    home->tileLabels().contains("Inventory"));
        signInAs(std::nullopt);
        // Checked without waiting: the snapshot has to be gone as soon as the sign-out returns,
        // before another user can sign in.
        QVERIFY(!EmployeePermissionsProvider::instance()->snapshot());

        serve({"sales.view"});
        signInAs(QStringLiteral("cashier"));
        // Taken before the navigation destroys the old dashboard. Waiting for it to turn null
        // ensures that the search below cannot find the last user's screen.
        QPointer<EmployeeDashboardScreen> last(home);
        nav->replaceAll("/employee");
        QTRY_VERIFY(!last);
        QTRY_VERIFY((home = nav->findChild<EmployeeDashboardScreen *>()));
        // Every drawing of the tiles on the way to the new user's, not only the last.
        bool sawTheLastUsersTiles = false;
        // The condition is also the probe: each poll looks at the labels and remembers a stray
        // one, until Sales appears. The two users share no codes, so Inventory or Products can
        // only be left over from the first.
        QVERIFY(waitFor([&] {
            const QStringList labels = home->tileLabels();
            if (labels.contains("Inventory") || labels.contains("Products"))
                sawTheLastUsersTiles = true;
            return labels.contains("Sales");
        }));
        QVERIFY(!sawTheLastUsersTiles);
    }

    // Logout asks first: "Cancel" keeps everything; "Log out" ends on the public home.
    void logoutAsksFirst()
    {
        serve({"sales.view"});
        auto nav = open("/employee");
        EmployeeDashboardScreen *home = nullptr;
        QTRY_VERIFY((home = nav->findChild<EmployeeDashboardScreen *>()) &&
                    home->tileLabels().contains("Sales"));
        QString asked;
        // Makes a responder that notes the label of the confirm button and then clicks the named
        // one, so the label is captured even when the answer is Cancel. The button name is copied
        // into the inner lambda because that outlives this call; asked is held by reference and
        // outlives both scopes.
        auto press = [&asked](const char *button) {
            return [&asked, button](QDialog *dialog) {
                asked = widgetText(findByName<QWidget>(dialog, "confirmButton"));
                click(findByName<QWidget>(dialog, button));
            };
        };
        {
            // The responder has to be in place before confirmAndLogout() opens the dialog, since
            // the task ends only once it is answered. The block ends its scope before the next
            // answer is set up.
            DialogResponder::Scope scope(press("cancelButton"));
            waitForTask(home->confirmAndLogout());
        }
        QCOMPARE(asked, QString("Log out"));
        QVERIFY(authProvider()->state().isAuthenticated);
        QCOMPARE(nav->routeNames(), QStringList{"/employee"});
        {
            DialogResponder::Scope scope(press("confirmButton"));
            waitForTask(home->confirmAndLogout());
        }
        QVERIFY(!authProvider()->state().isAuthenticated);
        // The public home replaces the whole stack, so no employee page remains below it after the
        // logout.
        QTRY_COMPARE(nav->routeNames(), QStringList{"/landing"});
    }

    // Where a start address leads once the stored session is restored.
    void startAddressAfterRestore_data()
    {
        QTest::addColumn<QVariant>("role"); // invalid: no session
        QTest::addColumn<QString>("start");
        QTest::addColumn<QStringList>("routes");
        // A deep start address gets the role's home beneath it, so going back leads to /admin.
        QTest::newRow("owner, admin products") << QVariant("business_owner") << "/admin/products"
                                               << QStringList{"/admin", "/admin/products"};
        QTest::newRow("cashier, employee sales") << QVariant("cashier") << "/employee/sales"
                                                 << QStringList{"/employee", "/employee/sales"};
        // A page of the other role's area is dropped and the user lands on their own home; the row
        // after this one checks the opposite direction.
        QTest::newRow("cashier, an admin page")
            << QVariant("cashier") << "/admin/products" << QStringList{"/employee"};
        QTest::newRow("owner, an employee page")
            << QVariant("business_owner") << "/employee/sales" << QStringList{"/admin"};
        // The home is not stacked on itself: one entry, not /admin twice.
        QTest::newRow("owner, the home itself")
            << QVariant("business_owner") << "/admin" << QStringList{"/admin"};
        QTest::newRow("no session, a signed-in page")
            << QVariant() << "/employee/sales" << QStringList{"/auth/login"};
        QTest::newRow("no session, no start") << QVariant() << "" << QStringList{"/landing"};
        QTest::newRow("no session, a public page")
            << QVariant() << "/landing/faq" << QStringList{"/landing/faq"};
        QTest::newRow("no session, pricing") << QVariant() << "/pricing" << QStringList{"/pricing"};
        QTest::newRow("no session, an unlisted page")
            << QVariant() << "/nowhere" << QStringList{"/landing"};
        // A signed-in user who starts at a public page is taken to their home; the same address
        // without a session, in the pricing row, is kept.
        QTest::newRow("owner, a public page")
            << QVariant("business_owner") << "/pricing" << QStringList{"/admin"};
    }
    void startAddressAfterRestore()
    {
        QFETCH(QVariant, role);
        QFETCH(QString, start);
        QFETCH(QStringList, routes);
        // An invalid QVariant becomes an empty optional. The signed-in argument is taken from the
        // same value, so a row can't describe a session without a role.
        const auto r = role.isValid() ? std::optional(role.toString()) : std::nullopt;
        QCOMPARE(SplashScreen::routesAfterRestore(r.has_value(), r, start), routes);
    }

    // The window's first route: a signed-in page waits for the restore behind the splash.
    void aStartAddressWaitsForTheRestore()
    {
        // Undoes the cashier sign-in from setUp(), so the restore ends without a session.
        signInAs(std::nullopt);
        MirvantoApp app(QStringLiteral("/employee/sales"));
        // Compared before the event loop gets a turn, so this is the route the window starts with,
        // not one it reached later.
        QCOMPARE(app.navigator()->routeNames(), QStringList{"/"});
        QTRY_COMPARE(app.navigator()->routeNames(), QStringList{"/auth/login"});
        MirvantoApp open(QStringLiteral("/landing"));
        // A public page needs no session, so it is the first route straight away, without the
        // splash at "/".
        QCOMPARE(open.navigator()->routeNames(), QStringList{"/landing"});
    }

    void dashboardScreenshots()
    {
        serve({"sales.view", "products.view", "customers.view", "inventory.view"});
        auto nav = open("/employee");
        EmployeeDashboardScreen *home = nullptr;
        QTRY_VERIFY((home = nav->findChild<EmployeeDashboardScreen *>()) &&
                    home->tileLabels().contains("Inventory"));
        // Shot once the header and every row of tiles have their room.
        const auto settled = [home] {
            QWidget *header = home->header();
            AdminTileGrid *grid = home->tileGrid();
            // The grid's required height depends on its width, because narrower windows wrap the
            // tiles into more rows; it is therefore asked for the present width. The null test
            // covers a dashboard that has no header yet.
            return header && header->isVisible() &&
                   header->height() >= header->minimumSizeHint().height() &&
                   grid->height() >= grid->heightForWidth(grid->width());
        };
        QTRY_VERIFY(settled());
        QTRY_VERIFY(NetworkWatch::idle());
        saveScreenshot(nav.get(), "employee_dashboard_wide");
        nav->resize(420, 820);
        // The compact layout has to be in place before settled() is asked again; otherwise the
        // wide layout's sizes could satisfy it and the picture would show a half-changed page.
        QTRY_VERIFY(home->currentLayout().compact);
        QTRY_VERIFY(settled());
        QTRY_VERIFY(NetworkWatch::idle());
        saveScreenshot(nav.get(), "employee_dashboard_compact");
    }

    // Opened in light, the page that says why a module cannot open takes the dark background
    // and leaves no colour of its own behind after a switch to dark, and turns light again.
    void accessMessageFollowsThemeSwitch()
    {
        // Light is set before the page is built, so any colour fixed at construction would be a
        // light one and show up after the switch to dark.
        useAppearance(false);
        EmployeeOperationsAccessMessage page(
            QStringLiteral("lock"), QStringLiteral("Sales are closed"),
            QStringLiteral("Ask your manager to open sales for you."), QStringLiteral("Back"),
            [] {});
        page.resize(800, 600);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        // A pixel near the top left corner lies outside the message itself, so it shows the page's
        // own background.
        const auto corner = [&page] { return page.grab().toImage().pixelColor(2, 2); };
        const auto pageLeftovers = [&page](bool dark) {
            QStringList own;
            for (const QString &p : themeLeftovers(&page, dark))
                if (p.startsWith(QStringLiteral("employeeAccessMessage "))) own << p;
            return own;
        };
        // Dark comes first because the page was opened in light; the second round checks the way
        // back.
        for (const bool dark : {true, false}) {
            useAppearance(dark);
            // Polled, because the repaint can come after the switch itself.
            QTRY_COMPARE(corner(), TilloraKitColors::current().background);
            QCOMPARE(pageLeftovers(dark), QStringList());
        }
    }

    // The home follows a switch to dark and back, and Logout's white glyph stays readable on its
    // badge in either theme.
    void dashboardFollowsThemeSwitch()
    {
        ThemeController::setApplyToApplication(true); // the switch reaches every widget
        // Restores the setting on every way out. The check macros return from the function when
        // they fail, and so does the early return below, so a plain call at the end could be
        // skipped.
        const auto restore = qScopeGuard([] { ThemeController::setApplyToApplication(false); });
        serve({"sales.view", "products.view"});
        auto nav = open("/employee");
        EmployeeDashboardScreen *home = nullptr;
        QTRY_VERIFY((home = nav->findChild<EmployeeDashboardScreen *>()) &&
                    home->tileLabels().contains("Products"));
        QTRY_VERIFY(NetworkWatch::idle());
        if (!checkFollowsTheme(nav.get(), QStringLiteral("employee_dashboard"))) return;
        for (const bool dark : {true, false}) {
            useAppearance(dark);
            // Fetched again in each round, since the badge's colour may differ between themes.
            // Logout is the last of the fixed tiles, and the label check guards that assumption.
            const AdminHomeTileEntry &logout = home->tileGrid()->tiles().last()->entry();
            QCOMPARE(logout.label, QString("Logout"));
            const double contrast = contrastRatio(Qt::white, logout.color);
            // 3:1 is the usual accessibility minimum for icons and other graphics. White on white
            // would give 1:1 and white on black 21:1.
            QVERIFY2(contrast >= 3.0,
                     qPrintable(QStringLiteral("%1: %2 under white, %3:1")
                                    .arg(dark ? "dark" : "light", logout.color.name())
                                    .arg(contrast, 0, 'f', 2)));
        }
    }

    // The employee's home, its tiles, and the panel of a blocked workspace over it fit 420, 800
    // and 1400 px windows in both themes.
    void dashboardFits_data() { addFitRows(FitRows::widthsInOne); }
    void dashboardFits()
    {
        QFETCH(bool, dark);
        ThemeController::setApplyToApplication(true);
        const auto restore = qScopeGuard([] { ThemeController::setApplyToApplication(false); });
        const InAppearance appearance(dark);
        serve({"sales.view", "products.view", "customers.view", "inventory.view"});
        auto nav = open("/employee");
        nav->resize(fitWidths().first(), 900);
        EmployeeDashboardScreen *home = nullptr;
        QTRY_VERIFY((home = nav->findChild<EmployeeDashboardScreen *>()) &&
                    home->tileLabels().contains("Inventory"));
        QTRY_VERIFY(NetworkWatch::idle());
        if (!checkFitsAtEveryWidth(nav.get(), QStringLiteral("fit_employee_dashboard"), 900, dark))
            return;
        // Registered only after the dashboard has been checked, because the first part needs an
        // employee who is let in. The window opened next gets the refusal.
        m_server.on("GET", "accounts/access-status/",
                    FakeReply::json(200, QJsonObject{{"access_allowed", false},
                                                     {"gate_required", false},
                                                     {"message", "Your access is blocked. "
                                                                 "Contact your manager."}}));
        auto blocked = open("/employee");
        blocked->resize(fitWidths().first(), 900);
        EmployeeAccessGate *gate = nullptr;
        // The refusal comes with gate_required false, and the gate answers it with its "waiting"
        // state. The panel is measured only once that is reached.
        QTRY_VERIFY((gate = blocked->findChild<EmployeeAccessGate *>()) &&
                    gate->state() == "waiting");
        QTRY_VERIFY(NetworkWatch::idle());
        if (!checkFitsAtEveryWidth(blocked.get(), QStringLiteral("fit_employee_access_gate"), 900,
                                   dark))
            return;
        // The message page stands alone here, without a navigator or a snapshot, and has a longer
        // text than in the theme test so that it must wrap in the narrow window.
        EmployeeOperationsAccessMessage page(
            QStringLiteral("lock"), QStringLiteral("Sales are closed"),
            QStringLiteral("Ask your manager to open sales for you, or come back once your shift "
                           "has started."),
            QStringLiteral("Back"), [] {});
        page.resize(fitWidths().first(), 900);
        page.show();
        checkFitsAtEveryWidth(&page, QStringLiteral("fit_employee_access_message"), 900, dark);
    }

    // A blocked employee: the dashboard stays in sight, dimmed and inert, under the panel.
    void blockedDashboardScreenshot()
    {
        serve({"sales.view", "products.view", "customers.view"});
        // Replaces the permissive reply from setUp() before the window opens, so the gate's first
        // status is already the refusal.
        m_server.on("GET", "accounts/access-status/",
                    FakeReply::json(200, QJsonObject{{"access_allowed", false},
                                                     {"gate_required", false},
                                                     {"message", "Your access is blocked. "
                                                                 "Contact your manager."}}));
        auto nav = open("/employee");
        EmployeeAccessGate *gate = nullptr;
        QTRY_VERIFY((gate = nav->findChild<EmployeeAccessGate *>()) && gate->state() == "waiting");
        EmployeeDashboardScreen *home = nullptr;
        // The tiles still load under the closed gate: the permission snapshot is fetched although
        // access is refused.
        QTRY_VERIFY((home = nav->findChild<EmployeeDashboardScreen *>()) &&
                    home->tileLabels().contains("Customers"));
        // The dashboard is disabled as a whole, so its tiles take no clicks or keys while the
        // panel is up.
        QVERIFY(!home->isEnabled());
        QCOMPARE(gate->panel()->title(), QString("Workspace access is unavailable"));
        QTRY_VERIFY(NetworkWatch::idle());
        waitForTask(gate->loadStatus()); // drawn again: the dimmed picture shows the tiles
        saveScreenshot(nav.get(), "employee_access_gate_blocked");
    }
};

MIRVANTO_TEST_MAIN(TestEmployeeWorkspace)
#include "tst_employee_workspace.moc"
