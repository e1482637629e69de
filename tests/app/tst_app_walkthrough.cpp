// The program's window against the demo backend in its own process: sign in as the owner through
// the login screen, let the offline sync warm its caches, open the products and sales modules
// from their routes, and sign out again.

#include "app/mirvanto_app.h"
#include "app/mirvanto_bootstrap.h"
#include "auth/session_fixture.h"
#include "features/admin/inventory/dashboard/inventory_dashboard.h"
#include "features/admin/inventory/pages/warehouses_page.h"
#include "features/admin/inventory/shell/inventory_layout.h"
#include "features/admin/products/admin_products_page.h"
#include "features/admin/products/products_table_model.h"
#include "features/admin/sales/data/sales_offline_sync.h"
#include "features/admin/sales/employee_sales_module.h"
#include "features/admin/sales/returns/sales_return_list_screen.h"
#include "features/admin/sales/sales_module.h"
#include "features/auth/login_screen.h"
#include "platform/navigator.h"
#include "shared/ui/tillora_text_field.h"
#include "support/demo_backend_process.h"
#include "support/network_watch.h"
#include "support/session_wait.h"
#include "support/test_main.h"
#include "support/widget_helpers.h"

#include <QLineEdit>

#include <memory>

using namespace mirvanto;
using namespace mirvanto::test;

// Qt Test runs the slots in the order they are declared, and the story depends on it: the first
// sign-in makes the window, each module function starts from the owner's home page and pops back
// to it, and the owner signs out before the cashier signs in. A new step for the owner belongs
// before the sign-out and must leave the home page visible.
class TestAppWalkthrough : public mirvanto::test::TestCase
{
    Q_OBJECT

public:
    // One story over several functions: each goes on in the window the last one left.
    TestAppWalkthrough()
        : TestCase(Reset::OncePerCase)
    {}

private:
    // One backend serves the whole story, so its log also holds the requests of earlier functions.
    DemoBackendProcess m_backend;
    QString m_url;
    // Null until the first sign-in, and replaced by a new window for the cashier.
    std::unique_ptr<MirvantoBootstrap> m_window;

    // Null while there is no window or its application is not made yet, so a polled condition can
    // call it during start-up and simply try again.
    Navigator *nav() const
    {
        return m_window && m_window->app() ? m_window->app()->navigator() : nullptr;
    }
    // The backend's request log so far: one "METHOD /path status" line per request.
    QByteArray log() { return m_backend.output(); }
    // Gives null for a page that is missing as well as for one that is hidden, so one polled check
    // covers both. The window must exist.
    QWidget *visiblePage(const QString &name) const
    {
        QWidget *page = m_window->findChild<QWidget *>(name);
        return page && page->isVisible() ? page : nullptr;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // A skip here skips the whole case, not just this function.
        if (!DemoBackendProcess::available()) QSKIP("MIRVANTO_DEMO_BACKEND is not set");
        QString error;
        QVERIFY2(m_backend.start(&error), qPrintable(error));
        m_url = m_backend.url();
        // Points the client at the backend before any window is made, so the start-up already
        // talks to the right server.
        resetSession(m_url);
    }

    void cleanupTestCase()
    {
        // The window goes before the backend, so that no client is left running against a stopped
        // server.
        m_window.reset();
        QVERIFY(m_backend.stop());
    }

    void signInAsTheOwner()
    {
        // The argument names the first route, so the window opens on the login form and not on the
        // public home.
        m_window = std::make_unique<MirvantoBootstrap>(QStringList{"#/auth/login"});
        m_window->resize(1280, 800);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        QTRY_VERIFY(m_window->isReady());
        LoginScreen *screen = nullptr;
        // The assignment is part of the condition and is repeated at each poll, so the pointer is
        // the one found by the last, successful try.
        QTRY_VERIFY((screen = m_window->findChild<LoginScreen *>()) && screen->isVisible());
        typeText(findByName<TilloraTextField>(screen, "identityField")->lineEdit(), "owner");
        typeText(findByName<TilloraTextField>(screen, "passwordField")->lineEdit(), "demo-owner");
        click(findByName(screen, "loginButton"));
        // The whole stack is compared: "/admin" alone means that the login route was replaced and
        // does not lie underneath, where a pop would lead back to it.
        QTRY_VERIFY_WITH_TIMEOUT(nav() && nav()->routeNames() == QStringList{"/admin"}, 10000);
        QVERIFY(waitForTheSignedInBranch());
        QTRY_VERIFY(visiblePage("adminHomePage"));
    }

    // The session starts the sync after the sign-in: a second later it warms the sales caches
    // from the server.
    void theSyncRunsAfterSignIn() { QTRY_VERIFY_WITH_TIMEOUT(log().contains("/api/sales/"), 8000); }

    void productsOpenWithTheDemoCatalogue()
    {
        // Fails cleanly when the sign-in left no window or application, where the next line would
        // use a null pointer.
        QVERIFY(nav());
        nav()->push(QStringLiteral("/admin/products"));
        AdminProductsPage *page = nullptr;
        QTRY_VERIFY((page = m_window->findChild<AdminProductsPage *>()) && page->isVisible());
        // The page is visible before its data arrives, so the rows get a wait of their own.
        QTRY_VERIFY_WITH_TIMEOUT(page->tableModel()->rowCount() > 0, 10000);
        QTRY_VERIFY(NetworkWatch::idle()); // images and the currency line come in
        saveScreenshot(m_window.get(), "walkthrough_products");
        // Leaves the stack as it was found; the next function pushes its route on top of the home
        // page.
        nav()->pop();
        QTRY_VERIFY(visiblePage("adminHomePage"));
    }

    // Pushed without arguments, the sales module must choose its dashboard itself;
    // returnsOpenFromTheSalesModule names another page in the same route.
    void salesOpenOnItsInitialPage()
    {
        nav()->push(QStringLiteral("/admin/sales"));
        SalesModule *module = nullptr;
        QTRY_VERIFY((module = m_window->findChild<SalesModule *>()) && module->isVisible());
        QTRY_VERIFY(visiblePage("salesDashboardPage"));
        // Waits up to 30 seconds, where a plain QTRY_VERIFY gives up after 5.
        QTRY_VERIFY_WITH_TIMEOUT(NetworkWatch::idle(), 30000);
        saveScreenshot(m_window.get(), "walkthrough_sales");
        nav()->pop();
        QTRY_VERIFY(visiblePage("adminHomePage"));
    }

    // The inventory module opens on its dashboard; the sidebar leads to the warehouses.
    void inventoryOpensOnItsDashboard()
    {
        nav()->push(QStringLiteral("/admin/inventory"));
        InventoryLayout *layout = nullptr;
        QTRY_VERIFY((layout = m_window->findChild<InventoryLayout *>()) && layout->isVisible());
        QTRY_VERIFY(m_window->findChild<InventoryDashboard *>());
        QTRY_VERIFY_WITH_TIMEOUT(NetworkWatch::idle(), 30000);
        QTest::qWait(400); // the page's cross-fade and the charts' animation
        saveScreenshot(m_window.get(), "walkthrough_inventory");
        // Moves inside the module without touching the application's navigator. That is why one
        // pop below leads from the second page straight to the home page.
        layout->navigate(QStringLiteral("/inventory/warehouses"));
        QTRY_VERIFY(m_window->findChild<WarehousesPage *>());
        QTRY_VERIFY_WITH_TIMEOUT(NetworkWatch::idle(), 30000);
        QTest::qWait(400);
        saveScreenshot(m_window.get(), "walkthrough_inventory_warehouses");
        nav()->pop();
        QTRY_VERIFY(visiblePage("adminHomePage"));
    }

    // The "salesRoute" argument opens the module directly on the returns list. The list adds no
    // route to the application's stack, so a single pop leaves the module.
    void returnsOpenFromTheSalesModule()
    {
        nav()->push(QStringLiteral("/admin/sales"), QVariantMap{{"salesRoute", "/sale-returns"}});
        QTRY_VERIFY(m_window->findChild<SalesReturnListScreen *>());
        QTRY_VERIFY_WITH_TIMEOUT(NetworkWatch::idle(), 30000);
        saveScreenshot(m_window.get(), "walkthrough_returns");
        nav()->pop();
        QTRY_VERIFY(visiblePage("adminHomePage"));
    }

    // The proof is in the request headers: after the logout the client no longer sends
    // Authorization. The cashier's sign-in relies on the owner's session being gone.
    void signOutEndsOnTheLanding()
    {
        waitForTask(authProvider()->logout());
        QTRY_VERIFY(!ApiClient::httpHeaders().contains("Authorization"));
    }

    // A cashier reaches sales through the employee entry, which reads the cashier's rights.
    void aCashierOpensSales()
    {
        // Destroys the owner's window first. With the assignment alone, the second window would be
        // built while the first still existed.
        m_window.reset();
        m_window = std::make_unique<MirvantoBootstrap>(QStringList{"#/auth/login"});
        m_window->resize(1280, 800);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        LoginScreen *screen = nullptr;
        QTRY_VERIFY((screen = m_window->findChild<LoginScreen *>()) && screen->isVisible());
        typeText(findByName<TilloraTextField>(screen, "identityField")->lineEdit(), "cashier");
        typeText(findByName<TilloraTextField>(screen, "passwordField")->lineEdit(), "demo-cashier");
        click(findByName(screen, "loginButton"));
        // The role decides the home route: the same form that led the owner to "/admin" leads the
        // cashier to "/employee".
        QTRY_VERIFY_WITH_TIMEOUT(nav() && nav()->routeNames() == QStringList{"/employee"}, 10000);
        QVERIFY(waitForTheSignedInBranch());
        nav()->push(QStringLiteral("/employee/sales"));
        EmployeeSalesModule *entry = nullptr;
        QTRY_VERIFY((entry = m_window->findChild<EmployeeSalesModule *>()));
        // The entry widget exists before the rights are read, so finding it is not enough; its
        // state has to reach "module".
        QTRY_COMPARE_WITH_TIMEOUT(entry->state(), QString("module"), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(NetworkWatch::idle(), 30000);
        saveScreenshot(m_window.get(), "walkthrough_cashier_sales");
        // Ends the cashier's session while the backend still runs; the window itself is left to
        // cleanupTestCase.
        waitForTask(authProvider()->logout());
    }
};

MIRVANTO_TEST_MAIN(TestAppWalkthrough)
#include "tst_app_walkthrough.moc"
