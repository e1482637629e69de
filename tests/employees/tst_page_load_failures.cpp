// Every list and dashboard of the employees, plans, settings and dashboard pages, fed a reply
// of the wrong shape or a server's HTML error page: the page shows the failure with its retry,
// never an empty list's text, a row of blanks or zeros; the retry loads again.

#include "core/network/api_client.h"
#include "features/admin/employees/employee_access_tab.h"
#include "features/admin/employees/employee_password_tab.h"
#include "features/admin/employees/employee_permissions_tab.h"
#include "features/admin/employees/employees_list_tab.h"
#include "features/admin/plans/plans_links.h"
#include "features/admin/plans/plans_screen.h"
#include "features/admin/plans/tasks_dashboard_screen.h"
#include "features/admin/sales/dashboard/sales_dashboard_page.h"
#include "features/admin/settings/branches_section.h"
#include "features/admin/settings/session_shifts_section.h"
#include "shared/widgets/tillora_currency_display_scope.h"
#include "support/fake_server.h"
#include "support/test_main.h"
#include "support/widget_helpers.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTest>
#include <QVBoxLayout>

#include <functional>
#include <memory>

using namespace mirvanto;
using namespace mirvanto::test;

namespace {

// One row's expectations for one page. The failure and retry strings are Qt object names looked up
// in the widget tree, while path serves three times: to plant the bad reply, to count requests and
// to plant the good reply.
struct Page
{
    QString path;                          // the read that gets the bad reply
    QString failure;                       // the failure's widget
    QString retry;                         // its retry button
    QStringList never;                     // texts an empty page would show
    std::function<QWidget *()> build;      // the page
    std::function<QJsonValue()> goodReply; // what the retry is answered with
};

// Names are matched one by one and anything unmatched falls through to the sales dashboard at the
// end, so a new page needs its own branch above that return as well as its rows in the data
// function.
Page pageNamed(const QString &name)
{
    // An empty array is a well-formed answer for the list pages. The retry may therefore lead to
    // the very text listed in never, which is why those texts are checked only before the retry.
    const auto list = [] { return QJsonValue(QJsonArray{}); };
    if (name == "employees list")
        return {"hr/employees/",
                "employeesLoadFailure",
                "loadFailureRetry",
                {"No employees found."},
                [] { return new EmployeesListTab; },
                list};
    if (name == "access rules")
        return {"hr/employees/",
                "accessEmployeesFailure",
                "loadFailureRetry",
                {"No employees found."},
                [] { return new EmployeeAccessTab; },
                list};
    if (name == "permissions")
        return {"hr/employees/",
                "permissionsLoadFailure",
                "permissionsRetry",
                {"No employees found."},
                [] { return new EmployeePermissionsTab; },
                list};
    // With no texts in never, the loop over them does nothing here, and this page is judged by its
    // failure widget and its retry alone.
    if (name == "passwords")
        return {"hr/employees/",
                "passwordLoadFailure",
                "loadFailureRetry",
                {},
                [] { return new EmployeePasswordTab; },
                list};
    if (name == "plans")
        return {"plans/",
                "plansErrorCard",
                "loadFailureRetry",
                {"No running plans"},
                [] { return new PlansScreen(PlansLinks::admin(1), QString()); },
                list};
    if (name == "tasks board")
        return {"tasks/today/",
                "boardError",
                "loadFailureRetry",
                {"No tasks for today"},
                [] { return new TasksDashboardScreen(PlansLinks::admin(1)); },
                list};
    if (name == "session shifts")
        return {"shifts/",
                "shiftErrorPanel",
                "shiftRetry",
                {"No session shifts yet"},
                [] { return new SessionShiftsSettingsSection; },
                list};
    if (name == "branches")
        return {"branches/",
                "branchesError",
                "branchesRetry",
                {"No branches yet."},
                [] {
                    BranchesSectionInputs inputs;
                    inputs.businessId = 1;
                    inputs.mayManageBranches = true;
                    return new BranchesSettingsSection(inputs);
                },
                list};
    // The sales dashboard reads one record.
    return {
        "sales/dashboard/",
        "salesDashboardLoadFailure",
        "loadFailureRetry",
        {"No data available"},
        [] {
            // The scope is returned instead of the page, so it is the scope that goes into the
            // host's layout with the dashboard set as its child.
            auto *scope = new TilloraCurrencyDisplayScope(nullptr);
            scope->setChild(new SalesDashboardPage(std::nullopt));
            return scope;
        },
        [] {
            // The good reply is an object here, the opposite of the list pages, with the amount
            // sent as a string.
            return QJsonValue(QJsonObject{{"sales_summary", QJsonObject{{"total_sales", "0.00"}}}});
        }};
}

} // namespace

class TestPageLoadFailures : public TestCase
{
    Q_OBJECT

    FakeServer m_server;
    // Owns the page under test: adding the page to the host's layout makes it a child of the host,
    // so resetting this pointer deletes both.
    std::unique_ptr<QWidget> m_host;

protected:
    void setUp() override
    {
        QVERIFY(m_server.start());
        m_server.clearRoutes();
        m_server.clearRequests();
        ApiClient::resetForTests();
        ApiClient::setServerAddress(m_server.url());
        ApiClient::setAuthToken(QStringLiteral("token"));
        // Well-formed defaults for the list reads. A test then spoils a single path by registering
        // it again, and relies on the later reply taking the place of this one.
        for (const char *path : {"hr/employees/", "plans/", "tasks/today/", "shifts/", "branches/",
                                 "branches/me/", "inventory/warehouses/"})
            m_server.on("GET", path, FakeReply::json(200, QJsonArray{}));
        // These two reads get an empty object, not an array.
        m_server.on("GET", "sales/dashboard/", FakeReply::json(200, QJsonObject{}));
        m_server.on("GET", "hr/employees/permissions/catalog/",
                    FakeReply::json(200, QJsonObject{}));
    }
    void tearDown() override
    {
        // The page goes first, so it is destroyed while the server it talks to is still running.
        m_host.reset();
        m_server.stop();
    }

private Q_SLOTS:
    // Eight list pages with two rows each, plus two for the sales dashboard, make 18 rows.
    void badReplyIsAFailureWithRetry_data()
    {
        QTest::addColumn<QString>("page");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        // The test recognises an HTML body by its leading "<html", so this text must keep starting
        // that way.
        const QByteArray html = "<html><body><h1>500 Internal Server Error</h1></body></html>";
        for (const char *page : {"employees list", "access rules", "permissions", "passwords",
                                 "plans", "tasks board", "session shifts", "branches"}) {
            // Valid JSON with status 200: neither the status nor the parser reveals the problem,
            // only a check that the reply is an array.
            QTest::addRow("%s: an object for the list", page)
                << QString(page) << 200 << QByteArray(R"({"detail":"ok","count":3})");
            QTest::addRow("%s: html 500", page) << QString(page) << 500 << html;
        }
        // The mirror case: an array arrives where one object is expected, even though its element
        // has the expected key.
        QTest::newRow("sales dashboard: a list for the record")
            << QStringLiteral("sales dashboard") << 200 << QByteArray(R"([{"sales_summary":{}}])");
        QTest::newRow("sales dashboard: html 500")
            << QStringLiteral("sales dashboard") << 500 << html;
    }
    void badReplyIsAFailureWithRetry()
    {
        QFETCH(QString, page);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        const Page p = pageNamed(page);
        // Must be registered before the page is built, so that its first load already meets the
        // bad reply.
        m_server.on("GET", p.path,
                    body.startsWith("<html") ? FakeReply::html(status, body)
                                             : FakeReply::json(status, body));
        m_host = std::make_unique<QWidget>();
        m_host->resize(1280, 900);
        auto *layout = new QVBoxLayout(m_host.get());
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(p.build());
        m_host->show();
        // The lookup is repeated on each poll because the widget may not exist until the reply has
        // been handled. Existing is not enough, as it must also be visible within 10 seconds.
        QTRY_VERIFY_WITH_TIMEOUT(m_host->findChild<QWidget *>(p.failure) &&
                                     m_host->findChild<QWidget *>(p.failure)->isVisible(),
                                 10000);
        // Runs once the failure is on screen, so the page has already reacted to the reply and a
        // missing text isn't just a page still loading.
        for (const QString &text : p.never)
            QVERIFY2(!showsText(m_host.get(), text), qPrintable(text));
        // The replace works on a copy, leaving page unchanged: "tasks board" gives
        // load_failure_tasks_board.
        saveScreenshot(m_host.get(),
                       QStringLiteral("load_failure_%1").arg(QString(page).replace(' ', '_')));
        if (p.retry.isEmpty()) return;
        // Counted before the click, since the first load has already reached this path: if asked
        // is 1, the retry is proved by a second request.
        const int asked = int(m_server.requestsTo("GET", p.path).size());
        // The good reply has to be in place before the click, or the retry would get the bad one
        // again.
        m_server.on("GET", p.path, FakeReply::json(200, p.goodReply()));
        click(findByName<QWidget>(m_host.get(), p.retry));
        QTRY_VERIFY_WITH_TIMEOUT(int(m_server.requestsTo("GET", p.path).size()) > asked, 10000);
        // A page may either delete its failure widget or just hide it, and both count as
        // recovered. Waiting for the request alone would not show that the reply was accepted.
        QTRY_VERIFY_WITH_TIMEOUT(!m_host->findChild<QWidget *>(p.failure) ||
                                     !m_host->findChild<QWidget *>(p.failure)->isVisible(),
                                 10000);
    }
};

MIRVANTO_TEST_MAIN(TestPageLoadFailures)
#include "tst_page_load_failures.moc"
