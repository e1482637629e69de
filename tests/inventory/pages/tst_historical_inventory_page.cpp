// The historical stock page against the fake server: what opening asks for, filters that wait
// for "Apply", the summary figures and rows of a fixture, cost view, failures and their retry,
// the newest load winning, the layouts by width, and screenshots.

#include "features/admin/inventory/inventory_page.h"
#include "features/admin/inventory/pages/historical_inventory_page.h"
#include "features/admin/inventory/pages/inventory_filter_select.h"
#include "features/admin/inventory/pages/inventory_rows_model.h"
#include "features/admin/inventory/pages/inventory_rows_view.h"
#include "inventory/pages/inventory_pages_test_support.h"
#include "shared/ui/tillora_button.h"
#include "shared/ui/tillora_switch.h"
#include "shared/ui/tillora_text_field.h"
#include "support/fit_check.h"
#include "support/network_watch.h"
#include "support/test_main.h"

#include <QCoreApplication>
#include <QLineEdit>

using namespace mirvanto;
using namespace mirvanto::test;

namespace {

// Both paths stand without a query, so they serve as the route for a fake reply and as the filter
// for counting requests. Where a test needs a reply for one search only, it appends the query to
// the path.
const QString kHistorical = QStringLiteral("inventory/balances/historical/");
const QString kWarehouses = QStringLiteral("inventory/warehouses/");

// One row in the shape the server sends. The quantity is a raw JSON value because some tests send
// it as a number and others as text, such as 12.5 and "12.5". The other fields stay fixed, so rows
// differ only in name and quantity.
QJsonObject stockRow(const QString &product, const QJsonValue &qty)
{
    return QJsonObject{{"product_name", product},
                       {"warehouse_name", "Main"},
                       {"sku", "SKU-1"},
                       {"category", "Drinks"},
                       {"qty", qty},
                       {"avg_cost", "2.50"},
                       {"valuation_usd", "-5.00"}};
}

// The count and the total are passed in, not worked out from the rows. A test can therefore send 9
// negatives beside a single positive row and see that the page shows the server's figure, not one
// of its own.
QJsonObject reply(const QJsonArray &rows, const QJsonValue &negatives, const QJsonValue &total)
{
    return QJsonObject{
        {"results", rows}, {"negative_count", negatives}, {"valuation_total_usd", total}};
}

} // namespace

// Each test follows one path: set the replies on the fake server, open the page, act on it through
// its named widgets, then check the requests the server received and the state the page shows.
// Request counts are absolute, with the opening load as the first, so an extra load anywhere
// breaks the numbers that follow. Replies must be set before the step that triggers the request.
class TestHistoricalInventoryPage : public mirvanto::test::TestCase
{
    Q_OBJECT

private:
    InventoryPagesHarness m_harness;

protected:
    // Gives every route the page needs a good reply, so a test sets only the reply it wants to
    // change. Such a test calls on() again for the same path and relies on the later reply taking
    // over.
    void setUp() override
    {
        QVERIFY(m_harness.start());
        m_harness.server().on(
            "GET", kWarehouses,
            FakeReply::json(200, page({warehouseRow(1, "Main"), warehouseRow(2, "Annex")})));
        // One negative and one positive row with a count of 2: tests that look for "2" negatives
        // read this count, not the number of negative rows.
        m_harness.server().on(
            "GET", kHistorical,
            FakeReply::json(200, reply({stockRow("Cola", -2), stockRow("Tea", 12.5)}, 2, "-5")));
    }
    void tearDown() override { m_harness.stop(); }

    // Returns once loading has ended, whether it worked or failed, so tests of a failure use it
    // too and check error() themselves. It gives null if the page is still loading when the wait
    // runs out. Each caller must check for that, since a failed check in here would end only this
    // helper and not the test.
    HistoricalInventoryPage *open(bool canViewCost = true, int width = 1280)
    {
        auto *page = m_harness.show(new HistoricalInventoryPage(canViewCost), width);
        if (!waitFor([&] { return !page->isLoading(); })) return nullptr;
        return page;
    }

private Q_SLOTS:
    void fits_data() { addFitRows(FitRows::widthsInOne); }
    void fits()
    {
        // The appearance is set before the page is built. The object is named so that it lives
        // until the test ends; an unnamed one would be destroyed at once.
        QFETCH(bool, dark);
        const InAppearance appearance(dark);
        HistoricalInventoryPage *page = open(true, fitWidths().first());
        QVERIFY(page);
        checkFitsAtEveryWidth(m_harness.scope(), QStringLiteral("fit_inventory_historical"), 900,
                              dark);
    }

    // Today's negative balances of every warehouse; the warehouse list fills the dropdown.
    void openingAsksForTodaysNegatives()
    {
        HistoricalInventoryPage *page = open();
        QVERIFY(page);
        const auto warehouses = m_harness.requestsTo(kWarehouses);
        QCOMPARE(warehouses.size(), 1);
        QCOMPARE(warehouses.first().queryValue("page_size"), QString("500"));
        const auto loads = m_harness.requestsTo(kHistorical);
        QCOMPARE(loads.size(), 1);
        QCOMPARE(loads.first().queryValue("as_of"), QDate::currentDate().toString(Qt::ISODate));
        QCOMPARE(loads.first().queryValue("negative_only"), QString("true"));
        // No filter means the parameter is left out altogether, not sent empty.
        QVERIFY(!loads.first().hasQuery("warehouse"));
        QVERIFY(!loads.first().hasQuery("search"));
        // "All Warehouses" is the page's own first entry, ahead of the two the server sent. That
        // puts Main at 1 and Annex at 2.
        QCOMPARE(findByName<InventoryFilterSelect>(page, "historicalWarehouse")->itemTexts(),
                 (QStringList{"All Warehouses", "Main", "Annex"}));
        QCOMPARE(page->model()->rowCount(), 2);
    }

    // Date, warehouse and switch change only the page; "Apply" and Enter send them.
    void filtersWaitForApply()
    {
        HistoricalInventoryPage *page = open();
        QVERIFY(page);
        // The time of day is there to be dropped: 15:45 on 7 March must be sent as the plain date
        // 2026-03-07.
        page->setAsOf(QDateTime(QDate(2026, 3, 7), QTime(15, 45)));
        findByName<InventoryFilterSelect>(page, "historicalWarehouse")->choose(2);
        // The switch starts on, as the opening request shows, so one click turns it off and
        // "false" is expected below.
        click(findByName<TilloraSwitch>(page, "historicalNegativeOnly"));
        // A search of blanks alone counts as no search, so the request sent later must not carry
        // the parameter.
        typeText(findByName<TilloraTextField>(page, "historicalSearch")->lineEdit(), "   ");
        // The stock date follows the chosen date at once, while the count below stays at 1, the
        // opening load.
        QCOMPARE(page->metricText("Stock Date"), QString("Mar 7, 2026"));
        QCOMPARE(m_harness.requestsTo(kHistorical).size(), 1);

        click(findByName<TilloraButton>(page, "historicalApply"));
        QTRY_COMPARE(m_harness.requestsTo(kHistorical).size(), 2);
        const FakeRequest applied = m_harness.requestsTo(kHistorical).last();
        QCOMPARE(applied.queryValue("as_of"), QString("2026-03-07"));
        QCOMPARE(applied.queryValue("negative_only"), QString("false"));
        QCOMPARE(applied.queryValue("warehouse"), QString("2"));
        QVERIFY(!applied.hasQuery("search"));

        QLineEdit *search = findByName<TilloraTextField>(page, "historicalSearch")->lineEdit();
        // The blanks around the word must be trimmed: " cola " is sent as "cola". Typing alone
        // leaves the count at 2, and the Return key brings it to 3.
        typeText(search, " cola ");
        QCOMPARE(m_harness.requestsTo(kHistorical).size(), 2);
        pressKey(search, Qt::Key_Return);
        QTRY_COMPARE(m_harness.requestsTo(kHistorical).size(), 3);
        QCOMPARE(m_harness.requestsTo(kHistorical).last().queryValue("search"), QString("cola"));
    }

    // The count may come as a number or as text. "4" is read as 4 and shown in red, while "many"
    // can't be read and falls back to a green 0 without failing the load.
    void figures_data()
    {
        QTest::addColumn<QJsonValue>("negatives");
        QTest::addColumn<QString>("negativeText");
        QTest::addColumn<QColor>("negativeColor");
        QTest::newRow("none is green") << QJsonValue(0) << "0" << QColor(0xFF16A34A);
        QTest::newRow("some are red") << QJsonValue(3) << "3" << QColor(0xFFDC2626);
        QTest::newRow("count as text") << QJsonValue("4") << "4" << QColor(0xFFDC2626);
        QTest::newRow("unreadable count") << QJsonValue("many") << "0" << QColor(0xFF16A34A);
    }
    void figures()
    {
        QFETCH(QJsonValue, negatives);
        QFETCH(QString, negativeText);
        QFETCH(QColor, negativeColor);
        m_harness.server().on(
            "GET", kHistorical,
            FakeReply::json(
                200, reply({stockRow("Cola", -2), stockRow("Tea", "12.5")}, negatives, "1250.5")));
        HistoricalInventoryPage *page = open();
        QVERIFY(page);
        QCOMPARE(page->metricText("Shown Records"), QString("2"));
        QCOMPARE(page->metricText("Negative Balances"), negativeText);
        QCOMPARE(page->metricColor("Negative Balances"), negativeColor);
        // The expected text comes from the page's own currency formatter, so the check doesn't
        // depend on which currency is in use. It does show that the text "1250.5" is read as the
        // number 1250.5.
        QCOMPARE(page->metricText("Inventory Value"),
                 InventoryCurrency::of(page).money(QJsonValue(1250.5), true));
        // The column is looked up by its title, so the test doesn't depend on the column order.
        const int quantity = page->model()->columnOf("Quantity");
        QCOMPARE(page->model()->cellText(0, quantity), QString("-2.000"));
        QCOMPARE(page->model()->index(0, quantity).data(Qt::ForegroundRole).value<QColor>(),
                 QColor(0xFFDC2626));
        QCOMPARE(page->model()->cellText(1, quantity), QString("12.500"));
        // A positive quantity gives no colour of its own, which leaves the view to use its normal
        // text colour. Only the negative row sets red.
        QVERIFY(!page->model()->index(1, quantity).data(Qt::ForegroundRole).isValid());
    }

    // Without cost view: five columns, a two-line card, three figures; the same request.
    void costView_data()
    {
        QTest::addColumn<bool>("canViewCost");
        QTest::addColumn<int>("columns");
        QTest::addColumn<int>("cardLines");
        QTest::newRow("with cost view") << true << 7 << 2;
        QTest::newRow("without cost view") << false << 5 << 1;
    }
    void costView()
    {
        QFETCH(bool, canViewCost);
        QFETCH(int, columns);
        QFETCH(int, cardLines);
        HistoricalInventoryPage *page = open(canViewCost);
        QVERIFY(page);
        // Column 5, read further down, exists only among the seven columns of the cost view; with
        // five the last index is 4. That is why the heading is checked only when costs may be
        // seen.
        QCOMPARE(page->model()->columnCount(), columns);
        QCOMPARE(page->model()->cardAt(0).lines.size(), qsizetype(cardLines));
        QCOMPARE(page->metricText("Inventory Value").isEmpty(), !canViewCost);
        // The heading names the base once the business's settings have arrived.
        if (canViewCost)
            QTRY_COMPARE(page->model()->headerData(5, Qt::Horizontal, Qt::DisplayRole).toString(),
                         QString("Average Cost (KES)"));
        // The right to see costs changes what is shown, not what is asked for, so both rows of the
        // table expect the same request.
        const FakeRequest sent = m_harness.requestsTo(kHistorical).first();
        QCOMPARE(sent.queryValue("negative_only"), QString("true"));
        QVERIFY(!sent.hasQuery("warehouse"));
    }

    // A failed load shows its text in place of the rows; the figures of the last good load stay.
    void failedLoadKeepsFiguresAndRetries()
    {
        HistoricalInventoryPage *page = open();
        QVERIFY(page);
        m_harness.server().on("GET", kHistorical,
                              FakeReply::json(500, QJsonObject{{"detail", "Ledger is offline."}}));
        click(findByName<TilloraButton>(page, "historicalApply"));
        // The error is awaited before the end of loading. Right after the click the page may not
        // have begun to load, so waiting on isLoading() alone could pass too early.
        QTRY_VERIFY(page->error().has_value());
        QTRY_VERIFY(!page->isLoading());
        QCOMPARE(*page->error(), QString("Ledger is offline."));
        QTRY_VERIFY(findByName<QWidget>(page, "historicalError")->isVisible());
        QVERIFY(!page->rowsView()->isVisible());
        // The 2 comes from the good reply of the opening load; the failed reply held no count.
        QCOMPARE(page->metricText("Negative Balances"), QString("2"));

        m_harness.server().on("GET", kHistorical,
                              FakeReply::json(200, reply({stockRow("Juice", 1)}, 0, 0)));
        // The button is looked up inside the error panel, so the one clicked is the one shown with
        // this failure.
        click(findByName<TilloraButton>(findByName<QWidget>(page, "historicalError"),
                                        "inventoryRetry"));
        QTRY_VERIFY(!page->error() && !page->isLoading());
        QCOMPARE(page->rows().size(), 1);
        QVERIFY(page->rowsView()->isVisible());
        // The warehouses came the first time: a retry reads the stock alone.
        QCOMPARE(m_harness.requestsTo(kWarehouses).size(), 1);
    }

    // A first stock reply of the wrong shape is a failure with Retry and no figures beside it,
    // never "No matching historical stock records." over records of zero; Retry after a fair
    // reply shows what a first load shows.
    void unreadableFirstLoadFails_data()
    {
        QTest::addColumn<FakeReply>("bad");
        QTest::newRow("object for the list")
            << FakeReply::json(200, QJsonObject{{"results", QJsonObject{{"qty", 1}}}});
        // The list is well formed but its row holds nothing except nulls. That must count as
        // unreadable, not as a nameless product with a quantity of zero.
        QTest::newRow("rows of nulls")
            << FakeReply::json(200, QByteArray(R"({"results":[{"product_name":null,"qty":null,)"
                                               R"("warehouse_name":null,"avg_cost":null}],)"
                                               R"("negative_count":null})"));
        QTest::newRow("html 500") << FakeReply::htmlErrorPage(500);
        QTest::newRow("truncated json")
            << FakeReply::json(200, QByteArray("{\"results\":[{\"product_name\":\"Co"));
    }
    void unreadableFirstLoadFails()
    {
        QFETCH(FakeReply, bad);
        const FakeReply fair =
            FakeReply::json(200, reply({stockRow("Cola", -2), stockRow("Tea", 12.5)}, 2, "-5"));
        m_harness.server().on("GET", kHistorical, bad);
        HistoricalInventoryPage *page = open();
        QVERIFY(page);
        QVERIFY(page->error().has_value());
        // The truncated body ends in "Co, so finding that in the message would mean raw reply text
        // had reached the user.
        QVERIFY(!page->error()->contains(QLatin1String("\"Co")));
        auto *failure = findByName<QWidget>(page, "historicalError");
        QTRY_VERIFY(failure->isVisible());
        QVERIFY(!findByName<QWidget>(page, "historicalSummary")->isVisible());
        QVERIFY(!showsText(page, "No matching historical stock records."));

        m_harness.server().on("GET", kHistorical, fair);
        click(findByName<TilloraButton>(failure, "inventoryRetry"));
        QTRY_VERIFY(!page->error() && !page->isLoading());
        QCOMPARE(page->rows().size(), 2);
        QVERIFY(findByName<QWidget>(page, "historicalSummary")->isVisible());
        // The amounts name their currency once the page's carrier has read it: on a loaded
        // machine that comes after the rows.
        QTRY_VERIFY(InventoryCurrency::of(page).loaded);
        // Widgets a rebuild laid out are shown by a queued call: deliver it before reading.
        QCoreApplication::sendPostedEvents();
        // The texts are copied before the second page opens, so the comparison no longer needs the
        // first one. The second page loads well at its first try and sets the standard: a retry
        // must leave no trace of the failure.
        const QStringList retried = shownTexts(page);
        HistoricalInventoryPage *first = open();
        QVERIFY(first);
        QTRY_COMPARE(shownTexts(first), retried);
    }

    // Without the warehouse list the first load is skipped; Retry is the first load again: the
    // warehouses, then the stock.
    void failedWarehouseListSkipsTheFirstLoad()
    {
        // Only the warehouse route fails. The stock route could still answer, so a count of zero
        // stock requests shows that the page never asked.
        m_harness.server().on("GET", kWarehouses, FakeReply::htmlErrorPage(502));
        HistoricalInventoryPage *page = open();
        QVERIFY(page);
        QVERIFY(page->error().has_value());
        QCOMPARE(m_harness.requestsTo(kHistorical).size(), 0);
        // No figures beside the failure: never "0" records and a value of zero.
        QVERIFY(!findByName<QWidget>(page, "historicalSummary")->isVisible());
        // The namespace is spelled out because the local variable page hides the helper function
        // of the same name.
        m_harness.server().on(
            "GET", kWarehouses,
            FakeReply::json(200, test::page({warehouseRow(1, "Main"), warehouseRow(2, "Annex")})));
        click(findByName<TilloraButton>(findByName<QWidget>(page, "historicalError"),
                                        "inventoryRetry"));
        QTRY_COMPARE(m_harness.requestsTo(kHistorical).size(), 1);
        QTRY_VERIFY(!page->isLoading() && !page->error());
        QVERIFY(findByName<QWidget>(page, "historicalSummary")->isVisible());
        // One failed request and one from the retry. When only the stock load fails, the
        // warehouses aren't asked for again.
        QCOMPARE(m_harness.requestsTo(kWarehouses).size(), 2);
        QCOMPARE(findByName<InventoryFilterSelect>(page, "historicalWarehouse")->itemTexts(),
                 (QStringList{"All Warehouses", "Main", "Annex"}));
    }

    // A slow earlier reply never replaces the rows of a later one.
    void newestLoadWins()
    {
        HistoricalInventoryPage *page = open();
        QVERIFY(page);
        // Each search has its own route, and the first one answers 400 ms late, so its reply
        // arrives after the newer one. The two replies differ in name and count, Old with 9 and
        // New with 1, which tells whose data the page holds.
        m_harness.server().on("GET", kHistorical + "?search=slow",
                              FakeReply::json(200, reply({stockRow("Old", 1)}, 9, 0)).delayed(400));
        m_harness.server().on("GET", kHistorical + "?search=fast",
                              FakeReply::json(200, reply({stockRow("New", 1)}, 1, 0)));
        // Created after the page has opened, so the opening load isn't among the two requests
        // awaited below.
        NetworkWatch watch;
        QLineEdit *search = findByName<TilloraTextField>(page, "historicalSearch")->lineEdit();
        typeText(search, "slow");
        pressKey(search, Qt::Key_Return);
        // This must replace the first word and not add to it, or the request would miss the route
        // set for "fast".
        typeText(search, "fast");
        pressKey(search, Qt::Key_Return);
        // Both requests must have finished before the checks. Checking after the fast one alone
        // would pass even if the slow reply overwrote the rows later.
        QTRY_COMPARE(watch.finished(kHistorical), 2);
        QCOMPARE(page->rows().size(), 1);
        QCOMPARE(page->rows().first().value("product_name").toString(), QString("New"));
        QCOMPARE(page->negativeCount(), 1);
        QVERIFY(!page->isLoading());
    }

    // The table and the filter row change at different widths. At 770 the table is still there but
    // the filters already take the full width; at 700 the rows have become cards as well.
    void widths_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("table");
        QTest::addColumn<bool>("fullWidthFilters");
        QTest::newRow("wide") << 1100 << true << false;
        QTest::newRow("table, filters full width") << 770 << true << true;
        QTest::newRow("cards") << 700 << false << true;
    }
    void widths()
    {
        QFETCH(int, width);
        QFETCH(bool, table);
        QFETCH(bool, fullWidthFilters);
        HistoricalInventoryPage *page = open(true, width);
        QVERIFY(page);
        QTRY_COMPARE(!page->rowsView()->isNarrow(), table);
        QWidget *search = findByName<QWidget>(page, "historicalSearch");
        // A search field wider than 280 is taken as the sign of full-width filters. The layout may
        // still be settling after the page opens, so the check is retried.
        QTRY_COMPARE(search->width() > 280, fullWidthFilters);
    }

    void emptyReply()
    {
        // A valid reply with no rows is a success: the empty text appears and the record count
        // reads 0. An unreadable reply must show neither.
        m_harness.server().on("GET", kHistorical, FakeReply::json(200, reply({}, 0, 0)));
        HistoricalInventoryPage *page = open();
        QVERIFY(page);
        QTRY_VERIFY(findByName<QWidget>(page, "historicalEmpty")->isVisible());
        QVERIFY(showsText(page, "No matching historical stock records."));
        QCOMPARE(page->metricText("Shown Records"), QString("0"));
    }

    void screenshots_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("dark");
        for (const int width : {600, 1280})
            for (const bool dark : {false, true})
                QTest::addRow("%d_%s", width, dark ? "dark" : "light") << width << dark;
    }
    void screenshots()
    {
        QFETCH(int, width);
        QFETCH(bool, dark);
        useAppearance(dark);
        HistoricalInventoryPage *page = open(true, width);
        QVERIFY(page);
        // Waits until no request is pending, so that no late reply changes the page while the
        // picture is taken.
        QTRY_VERIFY(NetworkWatch::idle());
        QTRY_VERIFY(page->rowsView()->isVisible());
        // Laid out at its width before the picture is taken.
        QTRY_VERIFY(page->rowsView()->width() > width / 2);
        // Makes sure the picture shows the intended layout: 600 lies below the limit of 760 and
        // gives cards, 1280 gives the table.
        QCOMPARE(page->rowsView()->isNarrow(), width < 760);
        InventoryPagesHarness::settle();
        // An empty result fails the test. The name carries width and appearance, as in
        // inventory_historical_600_dark, so the four pictures don't overwrite each other.
        QVERIFY(!saveScreenshot(m_harness.scope(), QStringLiteral("inventory_historical_%1_%2")
                                                       .arg(width)
                                                       .arg(dark ? "dark" : "light"))
                     .isEmpty());
    }
};

// The moc output is included below because the class with Q_OBJECT is defined in this source file
// and not in a header; the generated code needs the full class above it.
MIRVANTO_TEST_MAIN(TestHistoricalInventoryPage)
#include "tst_historical_inventory_page.moc"
