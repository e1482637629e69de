// The inventory clients against the demo backend: its warehouses (listed, created, switched
// off), the stock balances of one warehouse and of all of them, and the ledger's filters.

#include "core/network/api_client.h"
#include "core/utils/lenient.h"
#include "features/admin/inventory/api/inventory_api.h"
#include "features/admin/inventory/api/inventory_requests.h"
#include "features/admin/inventory/api/movements_api.h"
#include "support/demo_backend_process.h"
#include "support/task_wait.h"
#include "support/test_main.h"

#include <QJsonArray>
#include <QSet>
#include <QUrlQuery>

using namespace mirvanto;
using namespace mirvanto::test;

class TestInventoryDemo : public TestCase
{
    Q_OBJECT

public:
    TestInventoryDemo()
        : TestCase(Reset::OncePerCase)
    {}

private:
    DemoBackendProcess m_backend;

private Q_SLOTS:
    void initTestCase()
    {
        QString error;
        QVERIFY2(m_backend.startSignedIn(QStringLiteral("owner"), &error), qPrintable(error));
    }

    void cleanupTestCase() { QVERIFY(m_backend.stop()); }

    void warehouses()
    {
        const InventoryApi api;
        const auto before = waitForTask(api.listWarehousesAll());
        QCOMPARE(before.size(), 2);
        const QJsonObject created =
            waitForTask(api.createWarehouse(QString(), true, QStringLiteral("Depot")));
        const qint64 id = lenient::toInt64(created.value("id"));
        QVERIFY(id > 2);
        QVERIFY(!created.contains("code") || created.value("code").toString().isEmpty());
        const QJsonObject off = waitForTask(api.patchWarehouseActive(id, false));
        QCOMPARE(off.value("is_active"), QJsonValue(false));
        // Two rows a page: the walk follows the demo's links to the third row.
        QCOMPARE(waitForTask(api.listWarehousesAll(2)).size(), 3);
    }

    // Every warehouse's rows (the search keeps the walk short on the demo's large catalogue).
    void balances()
    {
        QUrlQuery query;
        query.addQueryItem("page_size", "200");
        query.addQueryItem("search", "golden");
        const auto rows = waitForTask(InventoryRequests::allPages("inventory/balances/", query));
        QSet<qint64> warehouses;
        for (const QJsonObject &row : rows) {
            warehouses.insert(lenient::toInt64(row.value("warehouse")));
            QVERIFY(row.value("product_name").toString().contains("Golden"));
            QVERIFY(!row.value("warehouse_name").toString().isEmpty());
            QVERIFY(lenient::toDoubleOrNull(row.value("qty")));
        }
        QVERIFY(warehouses.contains(1) && warehouses.contains(2));
        QVERIFY(rows.size() > 200);
    }

    // The day's position: only negative rows when asked, the count of all negatives either way.
    void historicalBalances()
    {
        const InventoryApi api;
        const QDate day = QDate::currentDate().addDays(-3);
        const QJsonObject negatives =
            waitForTask(api.getHistoricalBalances(day, true, QStringLiteral("golden"), 1));
        const QJsonArray rows = negatives.value("results").toArray();
        QVERIFY(!rows.isEmpty());
        for (const QJsonValue &row : rows) {
            QVERIFY(lenient::toDouble(row.toObject().value("qty")) < 0);
            QCOMPARE(lenient::toInt64(row.toObject().value("warehouse")), qint64(1));
        }
        QCOMPARE(lenient::toInt64(negatives.value("negative_count")), qint64(rows.size()));
        const QJsonObject all =
            waitForTask(api.getHistoricalBalances(day, false, QStringLiteral("golden"), 1));
        QVERIFY(all.value("results").toArray().size() > rows.size());
        QCOMPARE(all.value("negative_count"), negatives.value("negative_count"));
        QVERIFY(all.contains("valuation_total_usd"));
    }

    void movements()
    {
        const MovementsApi api;
        const auto all = waitForTask(api.listMovements());
        QCOMPARE(all.size(), 10);
        // Newest first.
        QVERIFY(all.first().value("effective_at").toString() >=
                all.last().value("effective_at").toString());

        MovementsApi::Filter sales;
        sales.moveType = QStringLiteral("SALE_OUT");
        sales.warehouseId = 1;
        const auto sold = waitForTask(api.listMovements(sales));
        QCOMPARE(sold.size(), 2);
        for (const QJsonObject &row : sold)
            QCOMPARE(row.value("move_type"), QJsonValue("SALE_OUT"));

        MovementsApi::Filter transfers;
        transfers.moveType = QStringLiteral("TRANSFER");
        QCOMPARE(waitForTask(api.listMovements(transfers)).size(), 2);

        MovementsApi::Filter december;
        december.dateFrom = QDateTime(QDate(2026, 12, 6), QTime(0, 0), Qt::UTC);
        december.dateTo = QDateTime(QDate(2026, 12, 9), QTime(0, 0), Qt::UTC);
        QCOMPARE(waitForTask(api.listMovements(december)).size(), 2);
    }
};

MIRVANTO_TEST_MAIN(TestInventoryDemo)
#include "tst_inventory_demo.moc"
