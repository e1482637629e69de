/*
 * Checks the daily cash section in two hosts: its own module, reached through the router, and the
 * sales workspace, built directly on each route. The first test opens the admin route as a manager
 * and clicks through the sidebar, checking the current route or the page widget that appears. The
 * last test changes only the window width. Page changes are polled with QTRY macros, so the tests
 * do not depend on a page being ready at once.
 */
#include "../auth/session_fixture.h"
#include "features/admin/daily_cash/daily_buckets_page.h"
#include "features/admin/daily_cash/daily_cash_closing_page.h"
#include "features/admin/daily_cash/daily_cash_module.h"
#include "features/admin/daily_cash/daily_cash_nav.h"
#include "features/admin/daily_cash/session_screen.h"
#include "features/admin/sales/sales_module.h"
#include "platform/navigator.h"
#include "routes/app_router.h"
#include "shared/widgets/tillora_module_frame.h"
#include "support/test_main.h"
#include "support/widget_helpers.h"

using namespace mirvanto;
using namespace mirvanto::test;

class TestDailyCashModule : public TestCase
{
    Q_OBJECT

    FakeServer m_server;

    void setUp() override { resetSession(m_server); }

private Q_SLOTS:
    // Qt Test runs this once before the first test function, so the tests in this class share one
    // running server.
    void initTestCase() { QVERIFY(m_server.start()); }

    // "/admin/sessions" opens the module for the admin roles; the sidebar switches sections and
    // "Back Home" returns to "/admin".
    void reachedFromTheAdminRoute()
    {
        Navigator nav;
        openRouteAs(nav, QStringLiteral("manager"), QStringLiteral("/admin/sessions"));
        // There may be no current page yet, so the null check must stay ahead of findChild in the
        // polled condition.
        QTRY_VERIFY(nav.currentPage() &&
                    nav.currentPage()->findChild<DailyCashModule *>("dailyCashModule"));
        auto *module = nav.currentPage()->findChild<DailyCashModule *>("dailyCashModule");
        QCOMPARE(module->currentRoute(), DailyCashNav::kSessions);
        QTRY_VERIFY(module->findChild<SessionScreen *>());

        click(findByText(module, QStringLiteral("Session Closing")));
        QTRY_COMPARE(module->currentRoute(), DailyCashNav::kClosing);
        QTRY_VERIFY(module->findChild<DailyCashSessionClosingPage *>());
        // Leaving a section must also destroy its page: a hidden SessionScreen still in the tree
        // would fail here.
        QTRY_VERIFY(!module->findChild<SessionScreen *>());
        QTRY_VERIFY(showsText(module, QStringLiteral("Session Closing")));

        QTRY_VERIFY(showsText(module, QStringLiteral("Buckets")));
        click(findByText(module, QStringLiteral("Buckets")));
        QTRY_VERIFY(module->findChild<DailyBucketsPage *>());
        QCOMPARE(DailyCashModule::titleFor(DailyCashNav::kBuckets), QStringLiteral("Buckets"));

        QTRY_VERIFY(showsText(module, QStringLiteral("Back Home")));
        click(findByText(module, QStringLiteral("Back Home")));
        QTRY_COMPARE(nav.currentRouteName(), QStringLiteral("/admin"));
    }

    // The sales workspace shows the same pages on its own routes, inside its access scope.
    void salesWorkspaceRoutes_data()
    {
        QTest::addColumn<QString>("route");
        QTest::addColumn<QString>("page");
        QTest::newRow("buckets") << DailyCashNav::kBuckets << "dailyBucketsPage";
        // The second value is an object name, not a class name; the closing route is recognised by
        // the count list inside it.
        QTest::newRow("closing") << DailyCashNav::kClosing << "dailyCashCountList";
        QTest::newRow("sessions") << DailyCashNav::kSessions << "sessionHistoryTab";
    }
    void salesWorkspaceRoutes()
    {
        QFETCH(QString, route);
        QFETCH(QString, page);
        std::unique_ptr<QWidget> sales(createSalesModule(route, QVariant()));
        sales->resize(1200, 760);
        sales->show();
        QTRY_VERIFY(sales->findChild<QWidget *>(page));
    }

    // Narrow windows put the sidebar in a drawer behind the header's menu button.
    void narrowUsesTheDrawer()
    {
        DailyCashModule module(SalesAccess::admin(), DailyCashNav::kBuckets);
        // The two widths pin the limit: 999 is still narrow, while 1000 is already wide.
        module.resize(999, 700);
        module.show();
        QTRY_VERIFY(!module.frame()->isWide());
        module.resize(1000, 700);
        QTRY_VERIFY(module.frame()->isWide());
    }
};

MIRVANTO_TEST_MAIN(TestDailyCashModule)
#include "tst_daily_cash_module.moc"
