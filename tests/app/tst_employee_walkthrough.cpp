// The employee workspace in the program's window against the demo backend: the cashier signs
// in, reaches sales from the dashboard and, after a restart, straight from the start address;
// the owner's start address opens its page after the restore too; the employee's dashboard
// shows that employee's modules.

#include "app/mirvanto_app.h"
#include "app/mirvanto_bootstrap.h"
#include "auth/session_fixture.h"
#include "core/theme/theme_controller.h"
#include "features/admin/home/admin_dashboard_screen.h"
#include "features/admin/products/admin_products_page.h"
#include "features/admin/sales/data/sales_offline_sync.h"
#include "features/admin/sales/employee_sales_module.h"
#include "features/auth/login_screen.h"
#include "features/employee/employee_dashboard_screen.h"
#include "features/employee/employee_permission_snapshot.h"
#include "platform/dialogs.h"
#include "platform/navigator.h"
#include "shared/ui/tillora_text_field.h"
#include "shared/widgets/tillora_user_profile_button.h"
#include "support/demo_backend_process.h"
#include "support/network_watch.h"
#include "support/session_wait.h"
#include "support/test_main.h"
#include "support/widget_helpers.h"

#include <QLineEdit>

#include <memory>

using namespace mirvanto;
using namespace mirvanto::test;

// Takes the list by value and removes the label wherever it stands, so the exact tile lists can be
// compared whether or not that tile is shown.
QStringList withoutServices(QStringList labels)
{
    labels.removeAll(QStringLiteral("Services"));
    return labels;
}

// The slots run in declaration order and hand state on: the second uses the window and the
// signed-in cashier left by the first, and the third restarts from that cashier's stored session.
// From there on, each slot signs in at its start and has signed out by its end.
class TestEmployeeWalkthrough : public mirvanto::test::TestCase
{
    Q_OBJECT

public:
    TestEmployeeWalkthrough()
        : TestCase(Reset::OncePerCase)
    {}

private:
    DemoBackendProcess m_backend;
    // Kept because each simulated restart has to point the reset session at the same backend
    // again.
    QString m_url;
    std::unique_ptr<MirvantoBootstrap> m_window;

    // Null until the window has built its app. Waits that may run that early test the pointer
    // first, as signIn() does.
    Navigator *nav() const
    {
        return m_window && m_window->app() ? m_window->app()->navigator() : nullptr;
    }

    // A new run of the program with `address` as its start address; with `restart`, the
    // process state goes back to a first start while the stored session stays.
    void launch(const QString &address, bool restart)
    {
        // The old window goes first, so that its screens are gone before the process-wide state
        // they use is reset and before a second window exists.
        m_window.reset();
        if (restart) {
            // These hold state for the whole process, which destroying the window does not clear;
            // without the resets the new window would start with what the last one had loaded.
            SalesOfflineSync::resetForTests();
            EmployeePermissionsProvider::resetForTests();
            resetSession(m_url, true);
        }
        m_window = std::make_unique<MirvantoBootstrap>(QStringList{address});
        m_window->resize(1280, 800);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        // The window can be exposed before the program is ready, so both are waited for.
        QTRY_VERIFY(m_window->isReady());
    }

    // Signs in through the real login form in a new window. `home` is the route the user must land
    // on, "/admin" for the owner and "/employee" for the others.
    void signIn(const QString &user, const QString &password, const QString &home)
    {
        launch(QStringLiteral("#/auth/login"), false);
        LoginScreen *screen = nullptr;
        // The search is repeated at each try, since the screen may not exist yet when the window
        // is ready.
        QTRY_VERIFY((screen = m_window->findChild<LoginScreen *>()) && screen->isVisible());
        typeText(findByName<TilloraTextField>(screen, "identityField")->lineEdit(), user);
        typeText(findByName<TilloraTextField>(screen, "passwordField")->lineEdit(), password);
        click(findByName(screen, "loginButton"));
        // The whole stack is compared, so the login page must be gone from it and not merely
        // covered by the home page.
        QTRY_VERIFY_WITH_TIMEOUT(nav() && nav()->routeNames() == QStringList{home}, 10000);
        QVERIFY(waitForTheSignedInBranch());
    }

    // Null when the dashboard is missing or hidden, as it is while a module lies over it; waiting
    // for a non-null result therefore also waits for the way back.
    EmployeeDashboardScreen *dashboard() const
    {
        auto *home = m_window->findChild<EmployeeDashboardScreen *>();
        return home && home->isVisible() ? home : nullptr;
    }

private Q_SLOTS:
    void initTestCase()
    {
        if (!DemoBackendProcess::available()) QSKIP("MIRVANTO_DEMO_BACKEND is not set");
        QString error;
        QVERIFY2(m_backend.start(&error), qPrintable(error));
        m_url = m_backend.url();
        // No stored session is kept here, unlike in launch() with `restart`, so the first slot
        // starts signed out.
        resetSession(m_url);
    }

    void cleanupTestCase()
    {
        // The window is a client of the backend, so it is destroyed before the server stops.
        m_window.reset();
        QVERIFY(m_backend.stop());
    }

    void theCashierSeesSalesOnTheDashboard()
    {
        signIn("cashier", "demo-cashier", "/employee");
        EmployeeDashboardScreen *home = nullptr;
        // The tiles can arrive after the dashboard itself, so a tile is waited for and not just
        // the screen.
        QTRY_VERIFY_WITH_TIMEOUT((home = dashboard()) && home->tileLabels().contains("Sales"),
                                 10000);
        // The services tile follows the business's services switch, which may still arrive.
        QTRY_VERIFY_WITH_TIMEOUT(NetworkWatch::idle(), 30000);
        // The order counts as well as the content: later slots click the first tile for Sales and
        // the last one for Logout.
        QCOMPARE(withoutServices(home->tileLabels()),
                 (QStringList{"Sales", "Currencies", "Settings", "Plans", "Logout"}));
        saveScreenshot(m_window.get(), "employee_dashboard_cashier");
    }

    void theCashierOpensSalesFromTheDashboard()
    {
        // Needs the window left by the previous slot, whose comparison put Sales first.
        click(dashboard()->tileGrid()->tiles().first());
        QTRY_COMPARE(nav()->routeNames(), (QStringList{"/employee", "/employee/sales"}));
        EmployeeSalesModule *entry = nullptr;
        QTRY_VERIFY((entry = m_window->findChild<EmployeeSalesModule *>()) && entry->isVisible());
        // The entry can be visible before its workspace is up; its state reads "module" once the
        // workspace is shown.
        QTRY_COMPARE_WITH_TIMEOUT(entry->state(), QString("module"), 10000);
        // Back to the dashboard, which must become visible again and not be built by a new
        // sign-in.
        nav()->pop();
        QTRY_VERIFY(dashboard());
    }

    // The program started again at "#/employee/sales": the stored session is restored, then
    // the sales workspace opens over the dashboard.
    void theCashiersStartAddressOpensSales()
    {
        // No one signs in here: the cashier's session stored by the first slot is what lets the
        // address open.
        launch(QStringLiteral("#/employee/sales"), true);
        QTRY_COMPARE_WITH_TIMEOUT(nav()->routeNames(),
                                  (QStringList{"/employee", "/employee/sales"}), 10000);
        EmployeeSalesModule *entry = nullptr;
        QTRY_VERIFY((entry = m_window->findChild<EmployeeSalesModule *>()) && entry->isVisible());
        QTRY_COMPARE_WITH_TIMEOUT(entry->state(), QString("module"), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(NetworkWatch::idle(), 30000);
        saveScreenshot(m_window.get(), "employee_start_address_sales");
        // Ends the cashier's session, so the owner's sign-in in the next slot does not meet a
        // stored one.
        waitForTask(authProvider()->logout());
    }

    void theOwnersStartAddressOpensItsPage()
    {
        signIn("owner", "demo-owner", "/admin");
        // The session just made has to survive this restart. The route stack then shows the
        // products page with the owner's home beneath it, so going back leads somewhere.
        launch(QStringLiteral("#/admin/products"), true);
        QTRY_COMPARE_WITH_TIMEOUT(nav()->routeNames(), (QStringList{"/admin", "/admin/products"}),
                                  10000);
        AdminProductsPage *page = nullptr;
        QTRY_VERIFY((page = m_window->findChild<AdminProductsPage *>()) && page->isVisible());
        waitForTask(authProvider()->logout());
    }

    void theEmployeeSeesTheirModules()
    {
        signIn("employee", "demo-employee", "/employee");
        EmployeeDashboardScreen *home = nullptr;
        // Inventory is on this employee's list but not on the cashier's, so its tile shows that
        // this employee's own modules have arrived.
        QTRY_VERIFY_WITH_TIMEOUT((home = dashboard()) && home->tileLabels().contains("Inventory"),
                                 10000);
        QTRY_VERIFY_WITH_TIMEOUT(NetworkWatch::idle(), 30000);
        QCOMPARE(withoutServices(home->tileLabels()),
                 (QStringList{"Sales", "Customers", "Currencies", "Inventory", "Products",
                              "Expenses", "Suppliers", "Settings", "Plans", "Logout"}));
        saveScreenshot(m_window.get(), "employee_dashboard_employee");
        waitForTask(authProvider()->logout());
    }

    // Signing out applies the stored appearance to the whole program again while the session's
    // screens still stand (the tiles follow the theme): from the cashier's home by its Logout
    // tile, and from the profile menu of an open module, with the style sheet really applied
    // and after a dark session with a resize.
    void theCashierLogsOutFromTheHomeAndFromAModule()
    {
        // Makes theme changes restyle the whole application, which the other slots do without; it
        // is switched off again at the end.
        ThemeController::setApplyToApplication(true);
        // Presses the confirm button in either of the two logout dialogs, told apart by object
        // name; other dialogs are left alone.
        const auto confirm = [](QDialog *dialog) {
            if (dialog->objectName() == QStringLiteral("tilloraConfirmDialog") ||
                dialog->objectName() == QStringLiteral("logoutDialog"))
                click(findByName<QWidget>(dialog, "confirmButton"));
        };
        // The first round is dark, 1400 wide and leaves by the home's Logout tile; the second is
        // light, 900 wide and leaves from the sales module. The light round thus follows a dark
        // one in the same process.
        for (const bool fromModule : {false, true}) {
            signIn("cashier", "demo-cashier", "/employee");
            EmployeeDashboardScreen *home = nullptr;
            QTRY_VERIFY_WITH_TIMEOUT((home = dashboard()) && home->tileLabels().contains("Logout"),
                                     10000);
            waitForTask(ThemeController::instance()->setAppearanceMode(
                fromModule ? TilloraAppearanceMode::light : TilloraAppearanceMode::dark));
            // The window opens at 1280 wide, so both widths are a real resize, one up and one
            // down.
            m_window->resize(fromModule ? 900 : 1400, 800);
            QTRY_VERIFY(dashboard());
            // Set before the logout begins, because the dialog it answers appears during it. It
            // lasts until the end of this round.
            DialogResponder::Scope respond(confirm);
            if (fromModule) {
                nav()->push(QStringLiteral("/employee/sales"));
                EmployeeSalesModule *entry = nullptr;
                QTRY_VERIFY((entry = m_window->findChild<EmployeeSalesModule *>()));
                QTRY_COMPARE_WITH_TIMEOUT(entry->state(), QString("module"), 10000);
                TilloraUserProfileButton *profile = nullptr;
                // Looked for inside the sales entry, so the button found is the module's own and
                // not one on the dashboard beneath.
                QTRY_VERIFY((profile = entry->findChild<TilloraUserProfileButton *>()));
                waitForTask(profile->confirmLogout(), 20000);
            } else {
                // Logout is the last tile, as the dashboard slots compared.
                click(home->tileGrid()->tiles().last());
            }
            // The session must end first, then the landing page must be the whole stack, with no
            // screen of the signed-in user left below it.
            QTRY_VERIFY_WITH_TIMEOUT(!authProvider()->state().isAuthenticated, 10000);
            QTRY_COMPARE_WITH_TIMEOUT(nav()->routeNames(), QStringList{"/landing"}, 10000);
            // Lets outstanding requests finish before the next round's sign-in destroys this
            // window.
            QTRY_VERIFY_WITH_TIMEOUT(NetworkWatch::idle(), 30000);
        }
        ThemeController::setApplyToApplication(false);
    }
};

MIRVANTO_TEST_MAIN(TestEmployeeWalkthrough)
#include "tst_employee_walkthrough.moc"
