/*
 * Checks the customers module from the outside: its seams to the sales screens, its route in the
 * app, its sidebar and when it reloads. Customer data comes from a local fake server whose
 * recorded requests serve as evidence, so setUp resets the session and then empties that record.
 * Pages open asynchronously, which is why the tests wait with the QTRY macros before they take
 * pointers to them. The seams are shared static state, so tearDown installs them again for the
 * next test.
 */
#include "../auth/session_fixture.h"
#include "app/module_seams.h"
#include "features/admin/customers/customer_form_page.h"
#include "features/admin/customers/customers_list_page.h"
#include "features/admin/customers/customers_module.h"
#include "features/admin/customers/customers_nav.h"
#include "features/admin/customers/customers_seams.h"
#include "platform/navigator.h"
#include "routes/app_router.h"
#include "shared/ui/tillora_button.h"
#include "shared/ui/tillora_load_failure_panel.h"
#include "shared/widgets/tillora_module_frame.h"
#include "support/test_main.h"
#include "support/widget_helpers.h"

#include <QJsonArray>
#include <QRegularExpression>
#include <QTest>

#include <memory>

using namespace mirvanto;
using namespace mirvanto::test;

namespace {
// Titles in sidebar order, so comparing the result with a list checks the order of the entries as
// well as which ones are there.
QStringList entryTitles(const TilloraModuleFrame *frame)
{
    QStringList titles;
    for (const TilloraSidebarItem &item : frame->entries())
        titles.append(item.title);
    return titles;
}
} // namespace

class TestCustomersModule : public TestCase
{
    Q_OBJECT

    FakeServer m_server;

protected:
    void setUp() override
    {
        resetSession(m_server);
        // Emptied after resetSession, so that a request recorded during the reset cannot add to
        // the counts in popReloadsTheDirectory, which expects exactly 1 and then 2.
        m_server.clearRequests();
        m_server.on("GET", "customers/balances/",
                    FakeReply::json(
                        200, QJsonObject{{"count", 1},
                                         {"results",
                                          QJsonArray{QJsonObject{{"id", 1}, {"name", "Amina"}}}}}));
    }

    void tearDown() override
    {
        // A test that unwired the seams leaves them as the app installs them.
        installModuleSeams();
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY(m_server.start()); }

    // A screen of the sales module the app did not install is a logged error and a failure
    // that says it is not available, never a stand-in page a user could take for the screen.
    void unwiredSeamIsAFailure_data()
    {
        // The string does two jobs: it picks the seam to call and is the text expected right
        // before " is not installed" in the log, so a row must match the logged wording.
        QTest::addColumn<QString>("seam");
        QTest::newRow("payments") << "customer payments page";
        QTest::newRow("sales list") << "sales list";
        QTest::newRow("sale editor") << "sale editor";
    }
    void unwiredSeamIsAFailure()
    {
        QFETCH(QString, seam);
        CustomersSeams::resetForTests();
        // Has to come before the seam is called. Qt Test also fails a test whose announced message
        // does not arrive, so this line is itself the check that the error gets logged.
        QTest::ignoreMessage(QtCriticalMsg,
                             QRegularExpression(QRegularExpression::escape(seam) +
                                                QStringLiteral(" is not installed")));
        std::unique_ptr<QWidget> page;
        // The payments row takes the last branch, and so would a new row that gets no branch of
        // its own.
        if (seam == QStringLiteral("sales list"))
            page.reset(CustomersSeams::salesList({}));
        else if (seam == QStringLiteral("sale editor"))
            page.reset(CustomersSeams::saleEditor({}));
        else
            page.reset(CustomersSeams::paymentsPage({}));
        QVERIFY(page);
        auto *failure = qobject_cast<TilloraLoadFailurePanel *>(page.get());
        QVERIFY(failure);
        QCOMPARE(failure->title(), QStringLiteral("This screen is not available"));
        // The panel is not shown here, so isVisible() would be false whatever its state;
        // isVisibleTo() tells whether the button would appear along with the panel.
        QVERIFY(!failure->retryButton()->isVisibleTo(failure));
    }

    // "/admin/customers" opens the module with every right; "Back Home" leaves it for "/admin".
    void reachedFromTheAdminRoute()
    {
        Navigator nav;
        openRouteAs(nav, QStringLiteral("manager"), QStringLiteral("/admin/customers"));
        // The current page can still be null while the route opens, hence the null test before the
        // search.
        QTRY_VERIFY(nav.currentPage() &&
                    nav.currentPage()->findChild<CustomersModule *>("customersModule"));
        auto *module = nav.currentPage()->findChild<CustomersModule *>("customersModule");
        QCOMPARE(entryTitles(module->frame()),
                 (QStringList{"New Customer", "Customers", "Statement", "Payments", "Back Home"}));
        QTRY_VERIFY(module->findChild<CustomersListPage *>());
        QTRY_VERIFY(showsText(module, QStringLiteral("Back Home")));
        click(findByText(module, QStringLiteral("Back Home")));
        QTRY_COMPARE(nav.currentRouteName(), QStringLiteral("/admin"));
    }

    // Closing a page pushed above the directory reloads it; the title stays the one of the
    // route opened last.
    void popReloadsTheDirectory()
    {
        CustomersModule module(CustomersAccess::admin());
        module.resize(1200, 760);
        module.show();
        // Showing the module loads the directory once; this is the baseline for the second load
        // below.
        QTRY_COMPARE(m_server.requestsTo("GET", "customers/balances/").size(), 1);
        CustomersNav::go(CustomersNav::kNew);
        QTRY_VERIFY(module.navigator()->currentPage() &&
                    qobject_cast<CustomerFormPage *>(module.navigator()->currentPage()));
        QTRY_COMPARE(module.title(), QStringLiteral("Create New Customer"));
        auto *form = qobject_cast<CustomerFormPage *>(module.navigator()->currentPage());
        // Emitted by hand in place of a user closing the form. It carries false, and the directory
        // is still expected to reload.
        Q_EMIT form->finished(false);
        QTRY_COMPARE(m_server.requestsTo("GET", "customers/balances/").size(), 2);
        QCOMPARE(module.title(), QStringLiteral("Create New Customer"));
        saveScreenshot(&module, QStringLiteral("customers_module_wide"));
    }

    // An employee without the payments and manage rights sees neither entry, and their routes
    // show the directory.
    void employeeRights()
    {
        CustomersModule module(
            CustomersAccess::employee(false, {QStringLiteral("customers.view")}));
        module.resize(560, 760);
        module.show();
        QCOMPARE(entryTitles(module.frame()), (QStringList{"Customers", "Statement", "Back Home"}));
        QTRY_VERIFY(!module.frame()->isWide());
        CustomersNav::go(CustomersNav::kPayment);
        // Depth 2 means a page was pushed for the payments route: the missing right changes which
        // page opens, not whether one opens.
        QTRY_COMPARE(module.navigator()->depth(), 2);
        QVERIFY(qobject_cast<CustomersListPage *>(module.navigator()->currentPage()));
        QTRY_COMPARE(module.title(), QStringLiteral("Customers"));
        auto *list = qobject_cast<CustomersListPage *>(module.navigator()->currentPage());
        // Waits for the row from setUp, so that the screenshot shows a filled list.
        QTRY_VERIFY(!list->rows().isEmpty() && !list->isLoading());
        QCOMPARE(module.access().homeRoute, QStringLiteral("/employee"));
        QVERIFY(!module.access().sales->can(QStringLiteral("sales.create")));
        saveScreenshot(&module, QStringLiteral("customers_module_narrow"));
    }
};

// The class has Q_OBJECT inside a .cpp file, so the moc output has to be included after it or the
// link fails.
MIRVANTO_TEST_MAIN(TestCustomersModule)
#include "tst_customers_module.moc"
