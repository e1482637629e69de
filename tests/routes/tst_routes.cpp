/*
 * Checks how an address or a role turns into a page, first through the plain functions that
 * resolve routes and admit roles, then through a real Navigator with AppRouter installed. The
 * navigator tests set the auth state, open a route with replaceAll and poll until the expected
 * name, widget or text appears, since pages may arrive after the call returns. The auth state is
 * global and the fake server is shared by the class, so setUp resets the session against that
 * server, and the role has to be set before a route is opened. Data functions supply the rows for
 * the test of the same name.
 */
#include "../auth/session_fixture.h"
#include "features/admin/sales/returns/sales_return_list_screen.h"
#include "features/splash/splash_screen.h"
#include "platform/navigator.h"
#include "routes/app_router.h"
#include "routes/app_routes.h"
#include "routes/guard.h"
#include "routes/initial_route.h"
#include "routes/route_readers.h"
#include "support/fake_server.h"
#include "support/test_main.h"
#include "support/widget_helpers.h"

#include <QJsonArray>

using namespace mirvanto;
using namespace mirvanto::test;

namespace {

// Sets the state directly, with no login request. No role means signed out, so the flag and the
// role cannot disagree.
void signInAs(const std::optional<QString> &role)
{
    AuthState state;
    state.isAuthenticated = role.has_value();
    state.role = role;
    authProvider()->setStateForTests(state);
}

} // namespace

// A page keeps the route's details (what its arguments decoded to) as its accessible
// description.
bool describes(const QWidget *page, const QString &text)
{
    // findChildren returns descendants only, so the page itself is put in the list first.
    QList<const QWidget *> widgets{page};
    for (const QWidget *child : page->findChildren<QWidget *>())
        widgets << child;
    for (const QWidget *w : widgets) {
        // isHidden reads the widget's own state and not that of its parents, so a page can be
        // searched even though its navigator was not shown on screen.
        if (!w->isHidden() && w->accessibleDescription().contains(text)) return true;
    }
    return false;
}

class TestRoutes : public mirvanto::test::TestCase
{
    Q_OBJECT

private:
    FakeServer m_server;

private Q_SLOTS:
    // Qt Test calls this once before the first test function, and a failure here keeps the tests
    // from running without a server.
    void initTestCase() { QVERIFY(m_server.start()); }

protected:
    void setUp() override { resetSession(m_server); }

private Q_SLOTS:
    void initialRoute_data()
    {
        QTest::addColumn<QString>("uri");
        QTest::addColumn<QString>("route");
        // A fragment that holds a path wins over the URL's own path, and its query is cut off.
        QTest::newRow("fragment with a query") << "https://x.example/#/auth/login?next=1"
                                               << "/auth/login";
        // A leading app segment is dropped, so /app/admin/sales gives /admin/sales. With nothing
        // left after it the result is the root.
        QTest::newRow("base path and admin sales") << "https://x.example/app/admin/sales"
                                                   << "/admin/sales";
        QTest::newRow("base path alone") << "https://x.example/app"
                                         << "/";
        QTest::newRow("base path with slash") << "https://x.example/app/"
                                              << "/";
        QTest::newRow("base path in a fragment") << "https://x.example/#/app/employee"
                                                 << "/employee";
        // The base path matches as a whole segment, so /application keeps its name although it
        // begins with the same letters.
        QTest::newRow("a longer word is no base path") << "https://x.example/application"
                                                       << "/application";
        // A fragment without a leading slash is a page anchor and not a route, so the path
        // decides.
        QTest::newRow("bare anchor leaves the path") << "https://x.example/admin#top"
                                                     << "/admin";
        QTest::newRow("empty") << ""
                               << "/";
        QTest::newRow("fragment only") << "#/operator"
                                       << "/operator";
        // A path without a leading slash is not taken as a route and falls back to the root.
        QTest::newRow("relative path") << "admin"
                                       << "/";
        QTest::newRow("desktop working folder") << "file:///home/me/"
                                                << "/home/me/";
    }
    void initialRoute()
    {
        QFETCH(QString, uri);
        QFETCH(QString, route);
        QCOMPARE(resolveInitialRoute(QUrl(uri)), route);
    }

    void initialRouteOfADesktopStart()
    {
        QCOMPARE(initialRouteFromArguments({}), QString("/"));
        // The fragment form works as an argument too, and the option after it does not change the
        // result.
        QCOMPARE(initialRouteFromArguments({"#/auth/login", "--other"}), QString("/auth/login"));
        QCOMPARE(initialRouteFromArguments({"/admin/products"}), QString("/admin/products"));
    }

    // Every canonical role has a home whose guard admits it.
    void homeOfEachRole_data()
    {
        QTest::addColumn<QString>("role");
        QTest::addColumn<QString>("home");
        // The splash screen has its own role mapping, so it gets its own column and a difference
        // between the two shows up.
        QTest::addColumn<QString>("splashHome");
        for (const char *role :
             {"business_owner", "business_admin", "branch_manager", "inventory_manager"})
            QTest::newRow(role) << role << "/admin"
                                << "/admin";
        QTest::newRow("platform_operator") << "platform_operator"
                                           << "/operator"
                                           << "/operator";
        for (const char *role : {"accountant", "viewer", "cashier"})
            QTest::newRow(role) << role << "/employee"
                                << "/employee";
    }
    void homeOfEachRole()
    {
        QFETCH(QString, role);
        QFETCH(QString, home);
        QFETCH(QString, splashHome);
        QCOMPARE(AppRoutes::routeForRole(role), home);
        QCOMPARE(SplashScreen::targetForRole(role), splashHome);
        // The guard list follows from the expected home. A role sent to a home that refuses it
        // would fail here, where in the app it would be redirected from its own start page.
        const QStringList admits = home == "/admin"      ? AppRoutes::adminHomeRoles()
                                   : home == "/operator" ? AppRoutes::operatorRoles()
                                                         : AppRoutes::employeeRoles();
        QVERIFY(Guard::allows(admits, role));
        // Role names match in any case: BUSINESS_OWNER still leads to /admin.
        QCOMPARE(AppRoutes::routeForRole(role.toUpper()), home);
    }

    void guardAdmission_data()
    {
        QTest::addColumn<QString>("role");
        QTest::addColumn<bool>("admin");
        QTest::addColumn<bool>("employee");
        // The two lists overlap without one containing the other: the inventory manager is in
        // both, the owner only in the admin list and the platform operator in neither.
        QTest::newRow("inventory_manager") << "inventory_manager" << true << true;
        QTest::newRow("accountant") << "accountant" << false << true;
        QTest::newRow("viewer") << "viewer" << false << true;
        QTest::newRow("business_owner") << "business_owner" << true << false;
        QTest::newRow("platform_operator") << "platform_operator" << false << false;
    }
    void guardAdmission()
    {
        QFETCH(QString, role);
        QFETCH(bool, admin);
        QFETCH(bool, employee);
        QCOMPARE(Guard::allows(AppRoutes::adminRoles(), role), admin);
        QCOMPARE(Guard::allows(AppRoutes::employeeRoles(), role), employee);
    }

    void guardRedirects_data()
    {
        QTest::addColumn<QVariant>("role"); // invalid: signed out
        QTest::addColumn<QString>("opened");
        QTest::addColumn<QString>("landsOn");
        QTest::newRow("signed out opening /admin") << QVariant() << "/admin"
                                                   << "/auth/login";
        QTest::newRow("signed out opening /employee/sales") << QVariant() << "/employee/sales"
                                                            << "/auth/login";
        // A signed-in user who is refused goes to the home of their own role; the login page is
        // for those who are signed out.
        QTest::newRow("cashier opening /admin") << QVariant("cashier") << "/admin"
                                                << "/employee";
        QTest::newRow("accountant opening /admin/products")
            << QVariant("accountant") << "/admin/products"
            << "/employee";
        QTest::newRow("operator opening /admin") << QVariant("platform_operator") << "/admin"
                                                 << "/operator";
        QTest::newRow("owner opening /operator") << QVariant("business_owner") << "/operator"
                                                 << "/admin";
        // In the rows where the role is admitted, landsOn equals opened, which shows that the
        // guard leaves the route alone.
        QTest::newRow("owner stays on /admin/wallet")
            << QVariant("business_owner") << "/admin/wallet"
            << "/admin/wallet";
        QTest::newRow("inventory manager stays on /employee/inventory")
            << QVariant("inventory_manager") << "/employee/inventory"
            << "/employee/inventory";
    }
    void guardRedirects()
    {
        QFETCH(QVariant, role);
        QFETCH(QString, opened);
        QFETCH(QString, landsOn);
        // An invalid QVariant becomes no role at all, which differs from an empty role name.
        signInAs(role.isValid() ? std::optional(role.toString()) : std::nullopt);
        Navigator nav;
        AppRouter::install(&nav);
        nav.resize(800, 600);
        nav.show();
        nav.replaceAll(opened);
        QTRY_COMPARE(nav.currentRouteName(), landsOn);
        QTest::qWait(50); // no second redirect follows
        // The whole stack is compared, so the refused page must not remain beneath the one the
        // user landed on.
        QCOMPARE(nav.routeNames(), QStringList{landsOn});
    }

    // A guarded page that is still shown after a sign-out sends the user to the login page.
    void signOutOnAGuardedPage()
    {
        signInAs(QStringLiteral("business_owner"));
        Navigator nav;
        AppRouter::install(&nav);
        nav.replaceAll(QStringLiteral("/admin"));
        // The admin home has to be in place before the push, so that the sign-out meets a stack of
        // two pages.
        QTRY_VERIFY(nav.currentPage() && nav.currentPage()->findChild<QWidget *>("adminHomePage"));
        nav.push(QStringLiteral("/admin/reports"));
        QTRY_COMPARE(nav.depth(), 2);
        // Only the auth state changes here and nothing navigates. The login page must then replace
        // both entries, leaving no guarded page to go back to.
        signInAs(std::nullopt);
        QTRY_COMPARE(nav.routeNames(), QStringList{"/auth/login"});
    }

    void unlistedNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("pageName");
        // An unknown name under /admin falls back to the admin home, while unknown names
        // elsewhere, even under /auth or /employee, fall back to the landing page.
        QTest::newRow("under /admin") << "/admin/nowhere"
                                      << "adminHomePage";
        QTest::newRow("elsewhere") << "/nowhere"
                                   << "landingHomePage";
        QTest::newRow("a public page") << "/pricing"
                                       << "landingPricingPage";
        QTest::newRow("unlisted under /auth") << "/auth/nowhere"
                                              << "landingHomePage";
        QTest::newRow("/landing") << "/landing"
                                  << "landingHomePage";
        QTest::newRow("under /employee") << "/employee/nowhere"
                                         << "landingHomePage";
    }
    void unlistedNames()
    {
        QFETCH(QString, name);
        QFETCH(QString, pageName);
        // The owner is admitted to /admin, so the guard does not redirect before the fallback can
        // be seen.
        signInAs(QStringLiteral("business_owner"));
        Navigator nav;
        AppRouter::install(&nav);
        nav.replaceAll(name);
        QTRY_VERIFY(nav.currentPage());
        // findChild does not look at the page itself, so its own name is compared as well.
        QTRY_VERIFY(nav.currentPage()->objectName() == pageName ||
                    nav.currentPage()->findChild<QWidget *>(pageName));
    }

    void routeArguments_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QVariantMap>("args");
        QTest::addColumn<QString>("shows");
        using route_readers::routeValueArgs;
        // The tab may come as a bare integer or under initialTab in a map. Text is not converted:
        // the integer 2 opens Transactions, but the text "2" shows Money Accounts.
        QTest::newRow("payments, integer tab")
            << "/admin/payments" << routeValueArgs(2) << "Transactions";
        QTest::newRow("payments, map tab")
            << "/admin/payments" << QVariantMap{{"initialTab", 4}} << "FX Rates";
        QTest::newRow("payments, text tab")
            << "/admin/payments" << routeValueArgs("2") << "Money Accounts";
        // The admin route wants a numeric businessId, so the text "5" counts as missing and the
        // page says what it needs. A blank section, by contrast, does not stop the dashboard.
        QTest::newRow("plans, text business id")
            << "/admin/plans" << QVariantMap{{"businessId", "5"}} << "Plans route needs businessId";
        QTest::newRow("plans, blank section")
            << "/admin/plans" << QVariantMap{{"businessId", 5}, {"section", "  "}} << "Total";
        QTest::newRow("plan report without plan id")
            << "/admin/plans/report" << QVariantMap{{"businessId", 5}}
            << "Plan report route needs businessId and planId";
        // The employee route is more lenient and accepts the id as text, under the key business.
        QTest::newRow("employee plans, business as text")
            << "/employee/plans" << QVariantMap{{"business", "12"}} << "Total";
    }
    void routeArguments()
    {
        QFETCH(QString, name);
        QFETCH(QVariantMap, args);
        QFETCH(QString, shows);
        // The role follows the route's prefix, because the guard would otherwise redirect and the
        // arguments would never reach the page under test.
        signInAs(name.startsWith("/employee") ? QStringLiteral("cashier")
                                              : QStringLiteral("business_owner"));
        // The plans dashboard counts only a list the server gave.
        m_server.on("GET", "plans/", FakeReply::json(200, QJsonArray{}));
        Navigator nav;
        AppRouter::install(&nav);
        nav.replaceAll(name, args);
        QTRY_VERIFY(nav.currentPage());
        // The expected words may be visible text or part of an accessible description, so either
        // one passes.
        QTRY_VERIFY(showsText(nav.currentPage(), shows) || describes(nav.currentPage(), shows));
    }

    // The sales module opens on the route its argument map names.
    void salesRouteInTheArguments()
    {
        signInAs(QStringLiteral("business_owner"));
        Navigator nav;
        AppRouter::install(&nav);
        nav.replaceAll(QStringLiteral("/admin/sales"),
                       QVariantMap{{"salesRoute", "/sale-returns"}, {"saleId", 9}});
        // The screen is found by its type, which proves that the sales module went to
        // /sale-returns and not to its usual start.
        QTRY_VERIFY(nav.currentPage() && nav.currentPage()->findChild<SalesReturnListScreen *>());
    }

    void employeePlansAskTheSessionForTheBusiness()
    {
        signInAs(QStringLiteral("cashier"));
        Navigator nav;
        AppRouter::install(&nav);
        nav.replaceAll(QStringLiteral("/employee/plans"));
        // With no arguments and no stored business id, the page shows this message in place of the
        // plans.
        QTRY_VERIFY(nav.currentPage() && showsText(nav.currentPage(), "Business ID lama helin."));
        // Once the id is in the preferences, the next route opens its dashboard although it too
        // gets no arguments. The id must be stored before that navigation.
        PreferencesStore::setInt(QStringLiteral("business_id"), 4);
        nav.replaceAll(QStringLiteral("/employee/plans/tasks-dashboard"));
        QTRY_VERIFY(nav.currentPage() && nav.currentPage()->findChild<QWidget *>(
                                             QStringLiteral("tasksDashboardScreen")));
    }
};

// The class with Q_OBJECT is declared in a .cpp file, so the moc output has to be included after
// it.
MIRVANTO_TEST_MAIN(TestRoutes)
#include "tst_routes.moc"
