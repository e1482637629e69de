// The inventory dashboard against the demo backend: the summary it serves adds up, follows the
// warehouse filter and the date range, and the page shows it.

#include "core/network/api_client.h"
#include "core/utils/lenient.h"
#include "features/admin/inventory/dashboard/inventory_dashboard.h"
#include "features/admin/inventory/dashboard/kpi_strip.h"
#include "features/admin/inventory/inventory_currency_scope.h"
#include "support/demo_backend_process.h"
#include "support/test_main.h"
#include "support/widget_helpers.h"

#include <QTest>

#include <memory>

using namespace mirvanto;
using namespace mirvanto::test;

// Runs the inventory dashboard against a live demo backend process and checks it from two sides:
// the summary JSON fetched directly through the shared ApiClient, and the InventoryDashboard
// widget that loads and draws it. initTestCase starts the backend and signs in as owner, and both
// test slots depend on that sign-in, so shared state has to last for the whole case and not be
// reset between slots. cleanupTestCase stops the process.
class TestInventoryDashboardDemo : public TestCase
{
    Q_OBJECT

public:
    TestInventoryDashboardDemo()
        : TestCase(Reset::OncePerCase)
    {}

private:
    DemoBackendProcess m_backend;

    // Blocks until the reply arrives. A reply that is not a JSON object becomes an empty one, so a
    // later lookup reads 0 or an empty string and the checks fail.
    static QJsonObject summary(const QUrlQuery &query)
    {
        return waitForTask(
                   ApiClient::client().get(QStringLiteral("inventory/dashboard/summary/"), query))
            .object();
    }

private Q_SLOTS:
    void initTestCase()
    {
        QString error;
        QVERIFY2(m_backend.startSignedIn(QStringLiteral("owner"), &error), qPrintable(error));
    }

    void cleanupTestCase() { QVERIFY(m_backend.stop()); }

    void summaryAddsUp()
    {
        const QJsonObject all = summary(QUrlQuery{{"top_n", "12"}, {"recent_limit", "8"}});
        const QJsonObject kpis = all.value("kpis").toObject();
        const int total = kpis.value("total_products").toInt();
        // Without this an empty summary would pass the next check as 0 + 0 = 0.
        QVERIFY(total > 0);
        QCOMPARE(kpis.value("total_products_in_stock").toInt() +
                     kpis.value("out_of_stock_items").toInt(),
                 total);
        QVERIFY(lenient::toDouble(kpis.value("total_stock_value")) > 0);
        QCOMPARE(all.value("top_products").toObject().value("by_qty").toArray().size(), 12);
        QCOMPARE(all.value("stock_trend_enhanced").toArray().size(), 30);
        QVERIFY(all.value("recent_moves").toArray().size() <= 8);

        // The strict comparison needs the demo data to hold stock value outside warehouse 2 as
        // well.
        const QJsonObject one = summary(QUrlQuery{{"warehouse", "2"}});
        QVERIFY(lenient::toDouble(one.value("kpis").toObject().value("total_stock_value")) <
                lenient::toDouble(kpis.value("total_stock_value")));
        for (const QJsonValue &move : one.value("recent_moves").toArray())
            QCOMPARE(move.toObject().value("warehouse").toInt(), 2);

        // 6 to 12 December, both ends included, is 12 - 6 + 1 = 7 trend points, against 30 when no
        // range is sent.
        const QJsonObject week = summary(QUrlQuery{{"date_from", "2026-12-06T00:00:00.000"},
                                                   {"date_to", "2026-12-12T23:00:00.000"}});
        QCOMPARE(week.value("stock_trend_enhanced").toArray().size(), 7);
        // ISO dates sort as text, and a timestamp on the first day is longer than the bare date,
        // so it compares greater. A missing date is empty and fails.
        for (const QJsonValue &move : week.value("recent_moves").toArray())
            QVERIFY(move.toObject().value("effective_at").toString() >= "2026-12-06");
    }

    void pageShowsTheSummary()
    {
        auto *dashboard = new InventoryDashboard(true);
        auto scope = std::make_unique<InventoryCurrencyScope>(dashboard);
        scope->resize(1300, 1300);
        scope->show();
        // Both halves are needed: a page that is not loading may still have received nothing.
        QTRY_VERIFY_WITH_TIMEOUT(!dashboard->isLoading() && !dashboard->summary().isEmpty(), 10000);
        QCOMPARE(dashboard->warehouses().size(), 6); // fixtures/warehouses.json
        QVERIFY(dashboard->kpiStrip()->cards().first()->figure().value != QStringLiteral("0"));
        QVERIFY(QTest::qWaitForWindowExposed(scope.get()));
        QVERIFY(dashboard->grid()->isVisible());
        QTest::qWait(300); // chart animations
        QVERIFY(!saveScreenshot(scope.get(), QStringLiteral("inventory_dashboard_demo")).isEmpty());
    }
};

MIRVANTO_TEST_MAIN(TestInventoryDashboardDemo)

#include "tst_inventory_dashboard_demo.moc"
