// The inventory clients against the demo backend: its warehouses (listed, created, switched
// off), the stock balances of one warehouse and of all of them, the ledger's filters, and the
// stock documents from draft to approval (transfers, adjustments) or to applying (counts), with
// the balances they move.

#include "core/network/api_client.h"
#include "core/network/http_failure.h"
#include "core/utils/lenient.h"
#include "features/admin/inventory/api/adjustments_api.h"
#include "features/admin/inventory/api/inventory_api.h"
#include "features/admin/inventory/api/inventory_requests.h"
#include "features/admin/inventory/api/movements_api.h"
#include "features/admin/inventory/api/transfers_api.h"
#include "platform/xlsx/xlsx_writer.h"
#include "support/demo_backend_process.h"
#include "support/task_wait.h"
#include "support/test_main.h"

#include <QJsonArray>
#include <QSet>
#include <QUrlQuery>

using namespace mirvanto;
using namespace mirvanto::test;

namespace {

// The product's balance in a warehouse (0 without a row).
double balanceOf(qint64 product, qint64 warehouse, const QString &search)
{
    // Reads the figure fresh from the server by walking every page of the search. The search only
    // narrows the list and may match other products, so the row is picked by product id, not by
    // position.
    QUrlQuery query;
    query.addQueryItem("page_size", "200");
    query.addQueryItem("warehouse", QString::number(warehouse));
    query.addQueryItem("search", search);
    for (const QJsonObject &row :
         waitForTask(InventoryRequests::allPages("inventory/balances/", query)))
        if (lenient::toInt64(row.value("product")) == product)
            return lenient::toDouble(row.value("qty"));
    // A missing row counts as no stock, so a before-and-after comparison also works for a
    // warehouse that has not held the product yet.
    return 0;
}

// A product of the demo catalogue: its id and SKU.
QPair<qint64, QString> someProduct()
{
    // Takes the first match stocked in warehouse 1, the warehouse the walkthroughs draw from.
    // `rows.first()` needs at least one row, so the demo data must keep a "golden" product there.
    QUrlQuery query;
    query.addQueryItem("page_size", "5");
    query.addQueryItem("warehouse", "1");
    query.addQueryItem("search", "golden");
    const auto rows = waitForTask(InventoryRequests::firstPage("inventory/balances/", query));
    return {lenient::toInt64(rows.first().value("product")), rows.first().value("sku").toString()};
}

} // namespace

// One backend serves all the slots, and what a slot writes stays for the next. QTest runs slots in
// the order they are declared, which matters here: movements and seededDocuments compare exact
// counts of the seeded rows, so they have to come before the walkthroughs, which add documents and
// movements. A new slot that writes belongs after them.
class TestInventoryDemo : public TestCase
{
    Q_OBJECT

public:
    // Goes with the single sign-in in initTestCase, which every later slot depends on.
    TestInventoryDemo()
        : TestCase(Reset::OncePerCase)
    {}

private:
    DemoBackendProcess m_backend;

private Q_SLOTS:
    void initTestCase()
    {
        QString error;
        // When this fails, QTest skips the test slots, so a backend that did not start shows up as
        // one failure with its error text.
        QVERIFY2(m_backend.startSignedIn(QStringLiteral("owner"), &error), qPrintable(error));
    }

    void cleanupTestCase() { QVERIFY(m_backend.stop()); }

    void warehouses()
    {
        const InventoryApi api;
        const auto before = waitForTask(api.listWarehousesAll());
        QCOMPARE(before.size(), 6); // fixtures/warehouses.json
        // Created without a code, to show that the name is enough.
        const QJsonObject created =
            waitForTask(api.createWarehouse(QString(), true, QStringLiteral("Depot")));
        const qint64 id = lenient::toInt64(created.value("id"));
        QVERIFY(id > 6);
        // The server may leave the field out or send it empty; both mean no code.
        QVERIFY(!created.contains("code") || created.value("code").toString().isEmpty());
        // Switching a warehouse off does not remove it from the full list: the count below is 6 +
        // 1 = 7, read as pages of 2, 2, 2 and 1.
        const QJsonObject off = waitForTask(api.patchWarehouseActive(id, false));
        QCOMPARE(off.value("is_active"), QJsonValue(false));
        // Two rows a page: the walk follows the demo's links to the seventh row.
        QCOMPARE(waitForTask(api.listWarehousesAll(2)).size(), 7);
    }

    // Every warehouse's rows (the search keeps the walk short on the demo's large catalogue).
    void balances()
    {
        // No warehouse is given, so rows of several warehouses come back together.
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
        // More rows than one page of 200 holds, so the walk must have gone past the first page.
        QVERIFY(rows.size() > 200);
    }

    // The day's position: only negative rows when asked, the count of all negatives either way.
    void historicalBalances()
    {
        const InventoryApi api;
        // Counted back from today, so the test does not depend on the day it runs.
        const QDate day = QDate::currentDate().addDays(-3);
        const QJsonObject negatives =
            waitForTask(api.getHistoricalBalances(day, true, QStringLiteral("golden"), 1));
        const QJsonArray rows = negatives.value("results").toArray();
        QVERIFY(!rows.isEmpty());
        for (const QJsonValue &row : rows) {
            QVERIFY(lenient::toDouble(row.toObject().value("qty")) < 0);
            QCOMPARE(lenient::toInt64(row.toObject().value("warehouse")), qint64(1));
        }
        // Holds only while all the negative rows fit into the one answer; with more matches than
        // that, the count would be larger than the rows.
        QCOMPARE(lenient::toInt64(negatives.value("negative_count")), qint64(rows.size()));
        const QJsonObject all =
            waitForTask(api.getHistoricalBalances(day, false, QStringLiteral("golden"), 1));
        QVERIFY(all.value("results").toArray().size() > rows.size());
        // The count must not depend on the filter, so the full list reports the same number as the
        // negatives alone.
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

        // Fields left unset do not filter, so each filter below narrows the same ten seeded
        // movements by what it sets: two sales from warehouse 1, two transfers, two in the
        // December window.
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
        // Fixed days given in UTC, to match the seeded dates whatever the time zone of the
        // machine.
        december.dateFrom = QDateTime(QDate(2026, 12, 6), QTime(0, 0), Qt::UTC);
        december.dateTo = QDateTime(QDate(2026, 12, 9), QTime(0, 0), Qt::UTC);
        QCOMPARE(waitForTask(api.listMovements(december)).size(), 2);
    }

    void seededDocuments()
    {
        const auto transfers = waitForTask(TransfersApi().listTransfers());
        QCOMPARE(transfers.size(), 2);
        // Strictly greater, so the two seeded transfers must differ in time and come newest first.
        QVERIFY(transfers.first().value("created_at").toString() >
                transfers.last().value("created_at").toString());
        QCOMPARE(waitForTask(TransfersApi().listTransfers(std::nullopt, QString("DRAFT"))).size(),
                 1);
        QCOMPARE(
            waitForTask(AdjustmentsApi().listAdjustments(std::nullopt, std::nullopt, 2)).size(), 1);
        QStringList statuses;
        for (const QJsonObject &count : waitForTask(InventoryApi().listCounts()))
            statuses << count.value("status").toString();
        // Sorted because the order of the list is not what is checked. The comparison still asks
        // for exactly one count in each of the four states; a second draft would fail it.
        statuses.sort();
        QCOMPARE(statuses, (QStringList{"APPLIED", "COUNTING", "DRAFT", "REVIEW"}));
    }

    // A transfer of two lines: approving moves the stock out of one warehouse into the other.
    void transferWalkthrough()
    {
        const auto [product, sku] = someProduct();
        // Both balances are read before anything is created and compared as differences, so the
        // test does not rely on fixed stock figures.
        const double from = balanceOf(product, 1, sku);
        const double to = balanceOf(product, 2, sku);
        const TransfersApi api;
        // Creation takes only the header: note, source warehouse 1 and target warehouse 2. The
        // lines follow in a separate patch.
        const qint64 id = lenient::toInt64(
            waitForTask(api.createTransfer(QString(" restock "), 1, 2)).value("id"));
        QVERIFY(id > 0);
        // The second line, for the next product id, shows that a transfer holds several lines;
        // only the first product's balances are followed. With 2.5 moved, warehouse 1 ends at
        // `from - 2.5` and warehouse 2 at `to + 2.5`.
        waitForTask(api.patchTransferHeader(
            id, QJsonArray{QJsonObject{{"product", product}, {"qty", 2.5}},
                           QJsonObject{{"product", product + 1}, {"qty", 1}}}));
        QCOMPARE(waitForTask(api.getTransfer(id)).value("items").toArray().size(), 2);
        waitForTask(api.approveTransfer(id));
        QCOMPARE(waitForTask(api.getTransfer(id)).value("status"), QJsonValue("APPROVED"));
        QCOMPARE(balanceOf(product, 1, sku), from - 2.5);
        QCOMPARE(balanceOf(product, 2, sku), to + 2.5);
        MovementsApi::Filter moves;
        // Keeps the movements of the second line, which is for `product + 1`, out of the count.
        moves.productId = product;
        moves.moveType = QStringLiteral("TRANSFER");
        QCOMPARE(waitForTask(MovementsApi().listMovements(moves)).size(), 2);
        // An approved transfer takes no more lines.
        QVERIFY_THROWS_EXCEPTION(HttpFailure,
                                 waitForTask(api.patchTransferHeader(id, QJsonArray{})));
    }

    void adjustmentWalkthrough()
    {
        const auto [product, sku] = someProduct();
        // Read again here, as the transfer before may have moved the same product.
        const double before = balanceOf(product, 1, sku);
        const AdjustmentsApi api;
        const qint64 id = lenient::toInt64(
            waitForTask(api.createAdjustment(QDate::currentDate(), QString("Breakage"), 1))
                .value("id"));
        // `qty_delta` is a signed change, not a new quantity: -3 takes three off the balance. The
        // patch also moves the date from today to yesterday, and the last check makes sure
        // approval kept that date.
        waitForTask(
            api.patchAdjustment(id, QDate::currentDate().addDays(-1),
                                QJsonArray{QJsonObject{{"product", product}, {"qty_delta", -3}}}));
        waitForTask(api.approveAdjustment(id));
        QCOMPARE(balanceOf(product, 1, sku), before - 3);
        QCOMPARE(waitForTask(api.getAdjustment(id)).value("effective_date"),
                 QJsonValue(QDate::currentDate().addDays(-1).toString(Qt::ISODate)));
    }

    // A count: start, add a line, upload a workbook, review, apply; the balance becomes what
    // was counted.
    void countWalkthrough()
    {
        const auto [product, sku] = someProduct();
        const InventoryApi api;
        const qint64 id =
            lenient::toInt64(waitForTask(api.createCount(QString("Aisle 1"), 1)).value("id"));
        waitForTask(api.patchCount(id, QString("COUNTING"), QDateTime::currentDateTime()));
        // Uses another product than the workbook does, so the uploaded SKU is new to the count and
        // is reported as added, not updated.
        const QJsonObject line = waitForTask(api.addItemToCount(id, std::nullopt, product + 2, 5));
        QCOMPARE(lenient::toInt64(line.value("product")), product + 2);
        // Row 0 holds the column titles and the counted lines start at row 1. The unknown SKU in
        // row 2 must not fail the upload; it is simply missing from both totals, which stay at 1
        // added and 0 updated.
        XlsxWriter writer;
        const int sheet = writer.addSheet("Count");
        writer.writeRow(sheet, 0, XlsxRow{QString("SKU"), QString("Qty")});
        writer.writeRow(sheet, 1, XlsxRow{sku, 7.0});
        writer.writeRow(sheet, 2, XlsxRow{QString("NO-SUCH-SKU"), 1.0});
        const QJsonObject uploaded = waitForTask(
            api.uploadCountExcel(id, InventoryApi::multipartFromBytes(writer.finish(), "c.xlsx")));
        QCOMPARE(uploaded.value("added"), QJsonValue(1));
        QCOMPARE(uploaded.value("updated"), QJsonValue(0));
        // Snapshots are refreshed while the count is still in COUNTING, before it goes to REVIEW
        // and is applied.
        waitForTask(api.refreshCountSnapshots(id));
        waitForTask(api.patchCount(id, QString("REVIEW")));
        const QJsonObject applied = waitForTask(api.applyCount(id));
        QCOMPARE(applied.value("status"), QJsonValue("APPLIED"));
        // The counted quantity replaces the balance, so the result is 7 whatever the earlier slots
        // left, unlike an adjustment, which adds its change.
        QCOMPARE(balanceOf(product, 1, sku), 7.0);
    }
};

MIRVANTO_TEST_MAIN(TestInventoryDemo)
#include "tst_inventory_demo.moc"
