// The dashboards walkthrough against the demo backend: the administrator in pro mode opens on
// the owner's dashboard, switches to the tile grid and back through the profile menu and changes
// branch; the sales dashboard's figures agree with the sales list; the employee opens the tasks
// board from the sales dashboard's tasks card.

#include "core/network/api_client.h"
#include "features/admin/home/admin_dashboard_screen.h"
#include "features/admin/home/pro/admin_pro_dashboard_screen.h"
#include "features/admin/plans/plans_service.h"
#include "features/admin/sales/dashboard/sales_dashboard_data.h"
#include "features/admin/sales/dashboard/sales_dashboard_page.h"
#include "features/admin/sales/sales_access.h"
#include "features/admin/sales/sales_module.h"
#include "platform/navigator.h"
#include "shared/ui/tillora_popup_panel.h"
#include "shared/widgets/tillora_user_profile_button.h"
#include "support/demo_backend_process.h"
#include "support/task_wait.h"
#include "support/test_main.h"
#include "support/widget_helpers.h"

#include <QJsonArray>
#include <QLabel>
#include <QUrlQuery>
#include <QVBoxLayout>

using namespace mirvanto;
using namespace mirvanto::test;

namespace {

// The month's approved invoices as the sales list serves them: their total, what was paid on
// them and their count.
struct ListedMonth
{
    Decimal sales;
    Decimal paid;
    // Default member values matter here: a month without approved invoices must compare as zero
    // against the dashboard's figures, so a freshly made struct already has to be a valid empty
    // result.
    int invoices = 0;
};

// Works the month's figures out from the raw sales list, page by page, so the tests have a second
// source to hold against the dashboard's summary. Only rows whose status is APPROVED and whose
// issue date lies in the current month are added.
ListedMonth listedMonth()
{
    const QDate first(QDate::currentDate().year(), QDate::currentDate().month(), 1);
    // Going one month on and one day back lands on the last day whatever the month's length: 1
    // February 2026 becomes 1 March, then 28 February.
    const QDate last = first.addMonths(1).addDays(-1);
    ListedMonth m;
    HttpClient client = ApiClient::client();
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("page_size"), QStringLiteral("200"));
    QString next = QStringLiteral("sales/?") + query.toString();
    // The limit of 100 pages keeps a chain of next links that never ends from hanging the test.
    for (int page = 0; page < 100 && !next.isEmpty(); ++page) {
        const HttpResponse reply = waitForTask(client.get(next, QUrlQuery()));
        const QJsonValue body = reply.json();
        // The list may come bare or wrapped in "results". A bare array gives an empty object
        // further down, so it has no next link and the loop ends after one page.
        const QJsonArray rows = body.isArray()
                                    ? body.toArray()
                                    : body.toObject().value(QStringLiteral("results")).toArray();
        for (const QJsonValue &v : rows) {
            const QJsonObject sale = v.toObject();
            if (sale.value(QStringLiteral("status")).toString() != QStringLiteral("APPROVED"))
                continue;
            const QDate day =
                QDate::fromString(sale.value(QStringLiteral("issue_date")).toString(), Qt::ISODate);
            // A date that cannot be parsed is an invalid QDate, which sorts before any real one,
            // so such a row is passed over as well.
            if (day < first || day > last) continue;
            m.sales += sales_dashboard::asNum(sale.value(QStringLiteral("grand_total_usd")));
            m.paid += sales_dashboard::asNum(sale.value(QStringLiteral("amount_paid_usd")));
            ++m.invoices;
        }
        const QString link = body.toObject().value(QStringLiteral("next")).toString();
        // The link already carries its query, which is why the request above is given an empty
        // one. A missing or null link gives an empty text and ends the loop.
        next = link.isEmpty() ? QString() : ApiClient::rebaseApiUri(link).toString();
    }
    return m;
}

Decimal summaryFigure(const QJsonObject &dashboard, const char *key)
{
    return sales_dashboard::asNum(
        dashboard.value(QStringLiteral("sales_summary")).toObject().value(QLatin1String(key)));
}

} // namespace

class TestDashboardsDemo : public TestCase
{
    Q_OBJECT

    std::unique_ptr<DemoBackendProcess> m_backend;
    std::unique_ptr<QWidget> m_host;

protected:
    void setUp() override
    {
        AdminDashboardScreen::setProDashboardFactory(
            [](QWidget *parent) -> QWidget * { return new AdminProDashboardScreen(parent); });
    }
    void tearDown() override
    {
        // The widgets go first, so no page is left alive to ask a backend that has been stopped.
        m_host.reset();
        // A skipped test never signs in and has no backend to stop.
        if (m_backend) QVERIFY(m_backend->stop());
        m_backend.reset();
        // The factory is static and would otherwise outlast this test.
        AdminDashboardScreen::setProDashboardFactory({});
    }

    // Reports failure through its result because QVERIFY can only return from a void function;
    // callers wrap the call in QVERIFY. After a failed start the backend stays in its member,
    // where tearDown still stops it.
    bool signIn(const QString &user)
    {
        m_backend = std::make_unique<DemoBackendProcess>();
        QString error;
        if (!m_backend->startSignedIn(user, &error)) {
            qWarning("%s", qPrintable(error));
            return false;
        }
        m_host = std::make_unique<QWidget>();
        m_host->resize(1400, 950);
        auto *layout = new QVBoxLayout(m_host.get());
        layout->setContentsMargins(0, 0, 0, 0);
        return true;
    }

    // Gives null until the pro screen exists, is shown within its home, holds data and has stopped
    // loading. That makes it fit for polling in QTRY_VERIFY, and a non-null result can be read at
    // once.
    static AdminProDashboardScreen *loadedPro(AdminDashboardScreen *home)
    {
        auto *pro = home->findChild<AdminProDashboardScreen *>();
        return pro && pro->isVisibleTo(home) && pro->data() && !pro->isLoading() ? pro : nullptr;
    }

    // The QVERIFY lines leave only this helper: a missing menu is recorded as a failure, but the
    // calling test runs on.
    static void chooseModeAction(TilloraUserProfileButton *button)
    {
        TilloraPopupPanel *menu = button->openMenu();
        QVERIFY(menu);
        QWidget *action = findByName(menu, "dashboardModeAction");
        QVERIFY(action);
        click(action);
    }

private Q_SLOTS:
    void adminSwitchesBetweenLiteAndProAndChangesBranch()
    {
        if (!DemoBackendProcess::available()) QSKIP("no demo backend");
        QVERIFY(signIn(QStringLiteral("admin")));
        // Chosen before the screens are made, so that their first read is already for branch 1.
        ApiClient::setBranchId(1);
        auto *profile = new TilloraUserProfileButton(m_host.get());
        m_host->layout()->addWidget(profile);
        auto *home = new AdminDashboardScreen(m_host.get());
        m_host->layout()->addWidget(home);
        m_host->show();

        // The stored mode is "pro": the owner's dashboard, with the month of the sales list.
        QTRY_VERIFY_WITH_TIMEOUT(home->isShowingPro(), 15000);
        AdminProDashboardScreen *pro = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((pro = loadedPro(home)) != nullptr, 20000);
        QVERIFY(!pro->data()->allFailed());
        const ListedMonth listed = listedMonth();
        const QJsonObject dashboard = pro->data()->dashboard;
        // The figures are compared as texts, so a mismatch prints both amounts.
        QCOMPARE(summaryFigure(dashboard, "total_sales_usd").toText(), listed.sales.toText());
        QCOMPARE(summaryFigure(dashboard, "total_collected_usd").toText(), listed.paid.toText());
        QCOMPARE(summaryFigure(dashboard, "invoice_count").toText(),
                 QString::number(listed.invoices));
        QCOMPARE(pro->findChildren<QWidget *>("proKpiCard").size(), 5);
        QVERIFY(!pro->findChild<QWidget *>(QStringLiteral("proPanelFailed")));

        // The profile menu's switch: the tile grid, then the owner's dashboard again.
        QTRY_VERIFY(profile->dashboardMode() == QStringLiteral("pro"));
        chooseModeAction(profile);
        QTRY_VERIFY_WITH_TIMEOUT(!home->isShowingPro(), 15000);
        QVERIFY(!home->tileLabels().isEmpty());
        QTRY_COMPARE(profile->dashboardMode(), QStringLiteral("lite"));
        // The button has to be enabled again before the second choice, or the click would do
        // nothing.
        QTRY_VERIFY(profile->isEnabled());
        chooseModeAction(profile);
        QTRY_VERIFY_WITH_TIMEOUT(home->isShowingPro(), 15000);
        // The pointer is looked up afresh because the switch to the tiles and back may have put
        // another screen in place of the earlier one.
        QTRY_VERIFY_WITH_TIMEOUT((pro = loadedPro(home)) != nullptr, 20000);

        // Another branch: the owner's dashboard reads again, for that branch (no invoices there).
        const auto before = pro->data()->dashboard;
        ApiClient::setBranchId(2);
        // Either sign shows that a new read began; waiting for the loaded state straight away
        // could still meet the data of branch 1.
        QTRY_VERIFY_WITH_TIMEOUT(pro->isLoading() || pro->data()->dashboard != before, 5000);
        QTRY_VERIFY_WITH_TIMEOUT(loadedPro(home) && pro->data()->dashboard != before, 20000);
        QCOMPARE(summaryFigure(pro->data()->dashboard, "total_sales_usd").toText(),
                 QStringLiteral("0"));
        ApiClient::setBranchId(1);
        // The figure itself is polled, since right after the change the screen may still count as
        // loaded with branch 2's zero.
        QTRY_VERIFY_WITH_TIMEOUT(loadedPro(home) &&
                                     summaryFigure(pro->data()->dashboard, "total_sales_usd") ==
                                         listed.sales,
                                 20000);
        QVERIFY(!saveScreenshot(m_host.get(), QStringLiteral("owner_dashboard_demo")).isEmpty());
    }

    void employeeOpensTheTasksBoard()
    {
        if (!DemoBackendProcess::available()) QSKIP("no demo backend");
        QVERIFY(signIn(QStringLiteral("employee")));
        m_host->resize(820, 1100);
        auto *root = new Navigator(m_host.get());
        m_host->layout()->addWidget(root);
        root->registerRoute(QStringLiteral("/employee"), [](const RouteArgs &) -> QWidget * {
            auto access = SalesAccess::fromPermissionCodes(
                false, {QStringLiteral("reports.view"), QStringLiteral("sales.view")});
            return new SalesModule(access, QStringLiteral("/dashboard"),
                                   QVariantMap{{QStringLiteral("businessId"), 1}});
        });
        // Both boards are registered, so opening the administrator's one by mistake would show up
        // as a wrong route name below.
        for (const char *board :
             {"/admin/plans/tasks-dashboard", "/employee/plans/tasks-dashboard"})
            root->registerRoute(QString::fromLatin1(board), [](const RouteArgs &args) -> QWidget * {
                auto *page = new QLabel(args.name);
                page->setProperty("businessId", args.value(QStringLiteral("businessId")));
                return page;
            });
        root->replaceAll(QStringLiteral("/employee"));
        m_host->show();

        SalesDashboardPage *page = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((page = m_host->findChild<SalesDashboardPage *>()) != nullptr,
                                 10000);
        // The tasks card loads apart from the dashboard's figures, so both have to finish before
        // either is read.
        QTRY_VERIFY_WITH_TIMEOUT(page->data() && !page->isLoading() && !page->tasksLoading(),
                                 20000);
        QVERIFY2(!page->tasksError(), qPrintable(page->tasksError().value_or(QString())));
        const QList<TaskItem> today = waitForTask(PlansService().listTodayTasks());
        QCOMPARE(page->tasksTotal(), int(today.size()));
        const ListedMonth listed = listedMonth();
        QCOMPARE(summaryFigure(*page->data(), "total_sales_usd").toText(), listed.sales.toText());
        QVERIFY(!saveScreenshot(m_host.get(), QStringLiteral("sales_dashboard_demo_employee"))
                     .isEmpty());

        QWidget *card = findByName(page, "salesDashboardTasks");
        QVERIFY(card);
        click(card);
        QTRY_COMPARE(root->currentRouteName(), QStringLiteral("/employee/plans/tasks-dashboard"));
        QCOMPARE(root->currentPage()->property("businessId").toLongLong(), 1);
    }
};

MIRVANTO_TEST_MAIN(TestDashboardsDemo)
#include "tst_dashboards_demo.moc"
