// The balances page: the stock and expiry rules (a table), then against the fake server with a
// small fixture: the summary figures, the client-side filters (warehouse, category, search,
// views) that send nothing, "Clear", a page opened for one warehouse, failures with and without
// rows, losing cost view, the newest load winning, and screenshots.

#include "features/admin/inventory/pages/balance_rules.h"
#include "features/admin/inventory/pages/balances_page.h"
#include "features/admin/inventory/pages/inventory_filter_select.h"
#include "features/admin/inventory/pages/inventory_rows_model.h"
#include "features/admin/inventory/pages/inventory_rows_view.h"
#include "inventory/pages/inventory_pages_test_support.h"
#include "shared/ui/tillora_button.h"
#include "shared/ui/tillora_text_field.h"
#include "support/fit_check.h"
#include "support/network_watch.h"
#include "support/test_main.h"

#include <QListView>
#include <QScrollBar>
#include <QTableView>
#include <QThread>

#include <QLineEdit>

#include <atomic>
#include <memory>

using namespace mirvanto;
using namespace mirvanto::test;
using balance_rules::BalanceView;

// Tests the balances page at two levels: the balance_rules functions on hand-made JSON rows, and
// BalancesPage itself, fed by the fake server. setUp registers a warehouse list and a four-row
// fixture; a slot that needs other data replaces a route before opening the page or between loads.
// Slots then drive the filters, cards and buttons and compare rows, figures and footer, while the
// number of requests the server received tells a local filter from a reload. Two slots leave the
// page out and drive InventoryRowsView with columns of their own.
Q_DECLARE_METATYPE(mirvanto::balance_rules::BalanceView)

namespace {

const QString kBalances = QStringLiteral("inventory/balances/");
const QString kWarehouses = QStringLiteral("inventory/warehouses/");

// Builds one balance row. The quantity and cost are JSON values so that a test can send either a
// number or a string. The barcode is "5000" plus the length of the name, so "Lemonade" with 8
// letters gets 50008, which the search test looks for. The reorder point is always 5. "bakery" is
// in lower case on purpose for the sorting check in figures().
QJsonObject balance(int warehouse, int category, const QString &product, const QJsonValue &qty,
                    const QJsonValue &cost = "2.00")
{
    return QJsonObject{{"warehouse", warehouse},
                       {"warehouse_name", warehouse == 1 ? "Main" : "Annex"},
                       {"category_id", category},
                       {"category", category == 1 ? "Drinks" : "bakery"},
                       {"product_name", product},
                       {"sku", product.left(3).toUpper()},
                       {"barcode", QStringLiteral("5000%1").arg(product.size())},
                       {"qty", qty},
                       {"reorder_point", 5},
                       {"avg_cost", cost}};
}

// Four rows over two warehouses and two categories: one low, one out, one negative, one
// expired by its count.
QJsonArray fixture()
{
    // The status says OK while the batch count says two have expired, so this row must count as
    // expired although its label stays a plain date.
    QJsonObject expired = balance(2, 2, "Rye Bread", 8, "1.10");
    expired.insert("expired_batch_count", 2);
    expired.insert("expiry_status", "OK");
    expired.insert("nearest_expiry_date", "2025-03-07");
    // Cola stands exactly at its reorder point of 5, which still counts as low. Lemonade at 0 and
    // Bagel at -1.5 are both out of stock.
    return QJsonArray{balance(1, 1, "Cola", 5, "0.333"), balance(1, 1, "Lemonade", 0),
                      balance(2, 2, "Bagel", "-1.5", "0.40"), expired};
}

} // namespace

class TestBalancesPage : public mirvanto::test::TestCase
{
    Q_OBJECT

private:
    // Holds the server and the one scope on show. Showing another page replaces that scope, so a
    // slot works with one page at a time.
    InventoryPagesHarness m_harness;

protected:
    // The routes must stand before a page opens, because the page loads as it is shown.
    // Registering a path again later replaces its reply, which several slots rely on.
    void setUp() override
    {
        QVERIFY(m_harness.start());
        m_harness.server().on(
            "GET", kWarehouses,
            FakeReply::json(200, page({warehouseRow(1, "Main"), warehouseRow(2, "Annex")})));
        m_harness.server().on("GET", kBalances, FakeReply::json(200, page(fixture())));
    }
    void tearDown() override { m_harness.stop(); }

    // Shows a page and waits for its first load to end, whether it succeeded or failed. QVERIFY
    // cannot be used in a function that returns a value, so a timeout gives nullptr and every
    // caller checks for it first.
    BalancesPage *open(std::optional<qint64> warehouse = {}, bool canViewCost = true,
                       int width = 1400, int height = 800)
    {
        auto *page = m_harness.show(new BalancesPage(warehouse, canViewCost), width, height);
        if (!waitFor([&] { return !page->isLoading(); })) return nullptr;
        return page;
    }

    // Reduces rows to their product names in the order given, so a comparison checks both the
    // filter and the order.
    static QStringList products(const QList<QJsonObject> &rows)
    {
        QStringList out;
        for (const QJsonObject &row : rows)
            out << row.value("product_name").toString();
        return out;
    }

private Q_SLOTS:
    // Low means above zero and at most the reorder point; out means zero or less. The two never
    // hold together: a quantity of 0 with a reorder point of 5 is out only. Quantities may come as
    // text, and text that is not a number is read as 0 and so is out.
    void stockRules_data()
    {
        QTest::addColumn<QJsonValue>("qty");
        QTest::addColumn<QJsonValue>("reorder");
        QTest::addColumn<bool>("low");
        QTest::addColumn<bool>("out");
        QTest::newRow("zero is out, not low") << QJsonValue(0) << QJsonValue(5) << false << true;
        QTest::newRow("at the reorder point") << QJsonValue("5") << QJsonValue(5) << true << false;
        QTest::newRow("above it") << QJsonValue(5.001) << QJsonValue(5) << false << false;
        QTest::newRow("no reorder point") << QJsonValue(1) << QJsonValue(0) << false << false;
        QTest::newRow("negative is out") << QJsonValue(-3) << QJsonValue(5) << false << true;
        QTest::newRow("unreadable counts as 0")
            << QJsonValue("n/a") << QJsonValue(5) << false << true;
    }
    void stockRules()
    {
        QFETCH(QJsonValue, qty);
        QFETCH(QJsonValue, reorder);
        QFETCH(bool, low);
        QFETCH(bool, out);
        const QJsonObject row{{"qty", qty}, {"reorder_point", reorder}};
        QCOMPARE(balance_rules::isLowStock(row), low);
        QCOMPARE(balance_rules::isOutOfStock(row), out);
    }

    // Without a usable server status the days decide: below 0 is expired, 0 to 30 is near expiry,
    // 31 and above is OK, and no days at all means no expiry. The last rows cover a server status
    // that disagrees with the days or with the batch count.
    void expiryRules_data()
    {
        QTest::addColumn<QJsonObject>("row");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("label");
        QTest::addColumn<bool>("expired");
        QTest::addColumn<bool>("near");
        const QString date = "2025-03-07";
        QTest::newRow("a day past")
            << QJsonObject{{"days_to_expiry", -1}, {"nearest_expiry_date", date}} << "EXPIRED"
            << "Expired 1d" << true << false;
        QTest::newRow("today") << QJsonObject{{"days_to_expiry", "0"},
                                              {"nearest_expiry_date", date}}
                               << "NEAR_EXPIRY"
                               << "3/7/2025 (0d)" << false << true;
        QTest::newRow("thirty days")
            << QJsonObject{{"days_to_expiry", 30}, {"nearest_expiry_date", date}} << "NEAR_EXPIRY"
            << "3/7/2025 (30d)" << false << true;
        QTest::newRow("thirty-one days")
            << QJsonObject{{"days_to_expiry", 31}, {"nearest_expiry_date", date}} << "OK"
            << "3/7/2025" << false << false;
        QTest::newRow("no days") << QJsonObject{} << "NO_EXPIRY"
                                 << "No expiry" << false << false;
        // The status is trimmed and its case ignored before it is used, so " ok " beats -4 days
        // and the label shows the date, not "Expired 4d".
        QTest::newRow("server's ok wins over the days")
            << QJsonObject{{"expiry_status", " ok "},
                           {"days_to_expiry", -4},
                           {"nearest_expiry_date", date}}
            << "OK"
            << "3/7/2025" << false << false;
        QTest::newRow("null status is ignored")
            << QJsonObject{{"expiry_status", "Null"}, {"days_to_expiry", -5}} << "EXPIRED"
            << "Expired 5d" << true << false;
        // 23:30 at five hours behind UTC is 04:30 UTC on 8 March, so the label must convert the
        // instant and not cut the first ten characters. The count of 2 sets the expired flag
        // without changing the status.
        QTest::newRow("expired batches with an ok status")
            << QJsonObject{{"expiry_status", "OK"},
                           {"expired_batch_count", 2},
                           {"nearest_expiry_date", "2025-03-07T23:30:00-05:00"}}
            << "OK"
            << "3/8/2025" << true << false;
    }
    // The status, label and two flags are compared separately because they can differ for one row,
    // as with an OK status over expired batches.
    void expiryRules()
    {
        QFETCH(QJsonObject, row);
        QFETCH(QString, status);
        QFETCH(QString, label);
        QFETCH(bool, expired);
        QFETCH(bool, near);
        QCOMPARE(balance_rules::expiryStatus(row), status);
        QCOMPARE(balance_rules::expiryLabel(row), label);
        QCOMPARE(balance_rules::hasExpiredBatch(row), expired);
        QCOMPARE(balance_rules::hasNearExpiryBatch(row), near);
    }

    void smallRules()
    {
        // Any run of whitespace separates words and only the first two give a letter, so the third
        // word is dropped. A blank name gives a dash.
        QCOMPARE(balance_rules::initials("blue \t  cotton   shirt"), QString("BC"));
        QCOMPARE(balance_rules::initials("  "), QString("-"));
        QCOMPARE(balance_rules::expiryColor("OK"), QColor(0xFF16A34A));
        // With no status sent, -2 days gives "Expired". The batch number is trimmed and the
        // quantity, sent as text, is written with three decimals.
        QCOMPARE(balance_rules::expiryTooltip(QJsonObject{{"days_to_expiry", -2},
                                                          {"nearest_expiry_date", "2025-03-07"},
                                                          {"nearest_batch_no", " B-7 "},
                                                          {"nearest_batch_qty", "4"}}),
                 QString("Expired: 3/7/2025 | Batch B-7 | 4.000"));
        // A date with slashes is not ISO and could be read as day or month first, so it gives a
        // dash.
        QCOMPARE(balance_rules::dateText(QJsonValue("12/03/2025")), QString("-"));
        // Exact: 3 x 0.1 and 0.333 x 3 add up without binary rounding.
        const QList<QJsonObject> rows{QJsonObject{{"qty", 3}, {"avg_cost", "0.1"}},
                                      QJsonObject{{"qty", "3"}, {"avg_cost", 0.333}},
                                      QJsonObject{{"qty", "-1.5"}, {"avg_cost", "0.4"}}};
        // 0.3 + 0.999 - 0.6 = 0.699, written with four decimals. The negative quantity lowers the
        // total.
        QCOMPARE(balance_rules::totalValueText(rows), QString("0.6990"));
    }

    // The cards count the scoped rows; the footer counts the filtered rows and warehouses.
    void figures()
    {
        BalancesPage *page = open();
        QVERIFY(page);
        const auto balances = m_harness.requestsTo(kBalances);
        QCOMPARE(balances.first().queryValue("page_size"), QString("200"));
        QCOMPARE(balances.first().queryValue("ordering"), QString("product__name"));
        QCOMPARE(m_harness.requestsTo(kWarehouses).first().queryValue("page_size"), QString("500"));
        QCOMPARE(page->cardFigure(BalanceView::lowStock), QString("1"));
        // Lemonade at 0 and Bagel at -1.5.
        QCOMPARE(page->cardFigure(BalanceView::outOfStock), QString("2"));
        QCOMPARE(page->cardFigure(BalanceView::expired), QString("1"));
        QCOMPARE(page->cardFigure(BalanceView::nearExpiry), QString("0"));
        // 5 x 0.333 + 0 - 1.5 x 0.40 + 8 x 1.10 = 9.865
        QCOMPARE(page->cardFigure(BalanceView::stockValue),
                 InventoryCurrency::of(page).money(QJsonValue("9.8650"), true));
        QCOMPARE(page->footerText(), QString("4 balances  |  2 warehouses"));
        const int qty = page->model()->columnOf("Quantity");
        QCOMPARE(page->model()->cellText(0, qty), QString("5.000"));
        // Row 2 is Bagel, whose negative quantity is drawn in red.
        QCOMPARE(page->model()->index(2, qty).data(Qt::ForegroundRole).value<QColor>(),
                 QColor(0xFFDC2626));
        // Row 3 is Rye Bread: its OK status keeps the plain date in the cell even though the
        // expired card counts it.
        QCOMPARE(page->model()->cellText(3, page->model()->columnOf("Expiry")),
                 QString("3/7/2025"));
        // Sorted without regard to case: a plain character sort would put "Drinks" before
        // "bakery".
        QCOMPARE(findByName<InventoryFilterSelect>(page, "balancesCategory")->itemTexts(),
                 (QStringList{"All Categories", "bakery", "Drinks"}));
    }

    // Warehouse, category, search and views work on the loaded rows without a request.
    void filtersWorkOnLoadedRows()
    {
        BalancesPage *page = open();
        QVERIFY(page);
        // Choices go by position, with the "all" entry at 0, so 2 is Annex.
        findByName<InventoryFilterSelect>(page, "balancesWarehouse")->choose(2);
        QCOMPARE(products(page->filteredRows()), (QStringList{"Bagel", "Rye Bread"}));
        // The cards follow the warehouse filter: only Bagel is out of stock in Annex, where both
        // warehouses together gave 2.
        QCOMPARE(page->cardFigure(BalanceView::outOfStock), QString("1"));
        page->selectView(BalanceView::expired);
        QCOMPARE(products(page->filteredRows()), QStringList{"Rye Bread"});
        findByName<InventoryFilterSelect>(page, "balancesWarehouse")->choose(0);
        page->selectView(BalanceView::lowStock);
        QCOMPARE(products(page->filteredRows()), QStringList{"Cola"});
        // Selecting the view that is already active switches it off again.
        page->selectView(BalanceView::lowStock);
        QCOMPARE(page->view(), BalanceView::all);

        QLineEdit *search = findByName<TilloraTextField>(page, "balancesSearch")->lineEdit();
        // The search matches the date as the server sends it, although the cell shows 3/7/2025.
        typeText(search, "2025-03");
        QCOMPARE(products(page->filteredRows()), QStringList{"Rye Bread"});
        // This is Lemonade's barcode; no other name in the fixture has 8 letters.
        typeText(search, "50008");
        QCOMPARE(products(page->filteredRows()), QStringList{"Lemonade"});
        // The search text is trimmed, its case is ignored, and it also matches the category name.
        typeText(search, " BAKERY ");
        QCOMPARE(products(page->filteredRows()), (QStringList{"Bagel", "Rye Bread"}));
        // Position 2 in the sorted list is Drinks, whose id is 1. The search for bakery is still
        // active, so the two filters together leave no row.
        findByName<InventoryFilterSelect>(page, "balancesCategory")->choose(2);
        QCOMPARE(page->selectedCategory(), std::optional<qint64>(1));
        QCOMPARE(page->filteredRows().size(), 0);
        QTRY_VERIFY(findByName<QWidget>(page, "balancesEmpty")->isVisible());
        // The warehouse count stays at 2 with no balance left, so it does not come from the
        // filtered rows.
        QCOMPARE(page->footerText(), QString("0 balances  |  2 warehouses"));
        // Still the single request made on opening, which proves that every filter above ran on
        // loaded rows.
        QCOMPARE(m_harness.requestsTo(kBalances).size(), 1);

        // Clear resets the filters, view and search text, and also loads again, hence the second
        // request.
        click(findByName<TilloraButton>(page, "balancesClear"));
        QTRY_COMPARE(m_harness.requestsTo(kBalances).size(), 2);
        QVERIFY(!page->selectedCategory() && !page->selectedWarehouse());
        QCOMPARE(page->view(), BalanceView::all);
        QCOMPARE(search->text(), QString());
        QTRY_VERIFY(!page->isLoading());
        QCOMPARE(page->filteredRows().size(), 4);
        // With nothing left to clear the button is disabled.
        QVERIFY(!findByName<TilloraButton>(page, "balancesClear")->isEnabled());
    }

    void openedForOneWarehouse()
    {
        // The given warehouse only presets the filter. The page still loads the balances of all
        // warehouses, which is why choosing "all" shows four rows without a second request.
        BalancesPage *page = open(1);
        QVERIFY(page);
        QCOMPARE(products(page->filteredRows()), (QStringList{"Cola", "Lemonade"}));
        QCOMPARE(findByName<InventoryFilterSelect>(page, "balancesWarehouse")->currentText(),
                 QString("Main"));
        findByName<InventoryFilterSelect>(page, "balancesWarehouse")->choose(0);
        QCOMPARE(page->filteredRows().size(), 4);
        QCOMPARE(m_harness.requestsTo(kBalances).size(), 1);
    }

    void noBalances()
    {
        // The empty reply has to replace the fixture before open() starts the load.
        m_harness.server().on("GET", kBalances, FakeReply::json(200, page({})));
        BalancesPage *page = open();
        QVERIFY(page);
        QTRY_VERIFY(findByName<QWidget>(page, "balancesEmpty")->isVisible());
        QVERIFY(showsText(page, "No matching balances"));
        QCOMPARE(page->cardFigure(BalanceView::lowStock), QString("0"));
        QCOMPARE(page->footerText(), QString("0 balances  |  2 warehouses"));
    }

    // Without rows a failure shows; with rows from before they stay and it does not.
    void failures()
    {
        // The "detail" text of a failed reply becomes the page's error message.
        m_harness.server().on("GET", kBalances,
                              FakeReply::json(500, QJsonObject{{"detail", "Stock is busy."}}));
        BalancesPage *page = open();
        QVERIFY(page);
        QTRY_VERIFY(findByName<QWidget>(page, "balancesError")->isVisible());
        QCOMPARE(page->error(), std::optional<QString>("Stock is busy."));

        m_harness.server().on("GET", kBalances, FakeReply::json(200, page_(fixture())));
        click(findByName<QWidget>(findByName<QWidget>(page, "balancesError"), "inventoryRetry"));
        QTRY_VERIFY(!page->isLoading() && !page->error());
        QCOMPARE(page->rows().size(), 4);

        // Now the balances succeed and the warehouses fail. One failed request is enough to set
        // the error, while the four rows loaded before stay on show.
        m_harness.server().on("GET", kWarehouses, FakeReply::htmlErrorPage(502));
        click(findByName<QWidget>(page, "balancesRefresh"));
        QTRY_VERIFY(!page->isLoading());
        QVERIFY(page->error());
        QCOMPARE(page->rows().size(), 4);
        QVERIFY(page->rowsView()->isVisible());
        // The error panel may be absent or merely hidden; either is accepted.
        QVERIFY(!page->findChild<QWidget *>("balancesError") ||
                !page->findChild<QWidget *>("balancesError")->isVisible());
    }

    void losingCostViewLeavesStockValue()
    {
        BalancesPage *page = open();
        QVERIFY(page);
        page->selectView(BalanceView::stockValue);
        // Cola (5 x 0.333) and Rye Bread (8 x 1.10) have a value above zero; Lemonade is worth 0
        // and Bagel -0.60.
        QCOMPARE(page->filteredRows().size(), 2);
        // The stock value view cannot outlive the right to see cost, so the page falls back to all
        // rows and the card's figure becomes empty, not zero.
        page->setCanViewCost(false);
        QCOMPARE(page->view(), BalanceView::all);
        QCOMPARE(page->filteredRows().size(), 4);
        QCOMPARE(page->cardFigure(BalanceView::stockValue), QString());
        QCOMPARE(page->model()->columnOf("Value (USD)"), -1);
    }

    // In the narrow layout the filters fold away while the list scrolls on and come back when
    // it scrolls back.
    void narrowFiltersFold()
    {
        // Six copies of the fixture make 24 rows, enough for the list to scroll at a height of
        // 700.
        QJsonArray many;
        for (int i = 0; i < 6; ++i)
            for (const QJsonValue &row : fixture())
                many.append(row);
        m_harness.server().on("GET", kBalances, FakeReply::json(200, page_(many)));
        BalancesPage *page = open({}, true, 420, 700);
        QVERIFY(page);
        QVERIFY(page->isNarrowLayout());
        QVERIFY(!findByName<QWidget>(page, "balancesClear")->isVisible());
        QTRY_VERIFY(page->rowsView()->isNarrow() && page->rowsView()->isVisible());
        QScrollBar *bar = page->rowsView()->cards()->verticalScrollBar();
        // A scroll bar clamps its value to its range, so the positions set below count only once
        // the range is large enough.
        QTRY_VERIFY(bar->maximum() > 200);
        QWidget *filters = findByName<QWidget>(page, "balancesSearch")->parentWidget();
        bar->setValue(120);
        // Folded filters may be hidden or just clipped to nothing, and both count.
        QTRY_VERIFY(!filters->isVisible() || filters->visibleRegion().isEmpty());
        // The bar stops at 40 and not at 0, so the filters must return before the list reaches its
        // top.
        bar->setValue(40);
        QTRY_VERIFY(filters->isVisible() && !filters->visibleRegion().isEmpty());
    }

    // The first page shows at once, under the loading bar; the next joins it when it comes.
    // A later page that fails takes the part shown away for the failure and Retry.
    void firstPageShowsBeforeTheRest()
    {
        // The handler waits on these flags while the test changes them, so they are atomic. Shared
        // pointers keep them alive for as long as the server holds the handler.
        auto release = std::make_shared<std::atomic<bool>>(false);
        auto failSecond = std::make_shared<std::atomic<bool>>(false);
        m_harness.server().on("GET", kBalances, [release, failSecond](const FakeRequest &r) {
            QJsonArray rows;
            const bool second = r.queryValue("page") == QStringLiteral("2");
            // The pages carry P0 to P199 and P200 to P399, so no row appears twice.
            for (int i = 0; i < 200; ++i)
                rows.append(balance(1, 1, QStringLiteral("P%1").arg(second ? 200 + i : i), 3));
            // The host in "next" is not the fake server's, so page 2 arrives here only if the page
            // asks its own server for it.
            if (!second)
                return FakeReply::json(200, QJsonObject{{"results", rows},
                                                        {"next", "http://x/api/inventory/"
                                                                 "balances/?page=2"}});
            // Gives up after 1000 x 10 ms, about ten seconds, so a failed check does not hold the
            // server forever.
            for (int i = 0; i < 1000 && !*release; ++i)
                QThread::msleep(10); // the server holds page 2 until the test lets it go
            if (*failSecond) return FakeReply::json(500, QJsonObject{{"detail", "Gone."}});
            return FakeReply::json(200, mirvanto::test::page(rows));
        });
        // Shown directly and not through open(), which would wait for the load to end while page 2
        // is still held back.
        auto *page = m_harness.show(new BalancesPage(std::nullopt, true), 1400, 800);
        QTRY_COMPARE(page->rows().size(), 200);
        QVERIFY(page->isLoading());
        QTRY_VERIFY(page->rowsView()->isVisible());
        QVERIFY(findByName<QWidget>(page, "balancesLoadingBar")->isVisible());
        *release = true;
        QTRY_VERIFY(!page->isLoading());
        QCOMPARE(page->rows().size(), 400);
        QVERIFY(!page->error());

        *release = false;
        *failSecond = true;
        click(findByName<QWidget>(page, "balancesRefresh"));
        QTRY_VERIFY(page->isLoading());
        // Two requests from the first load and two from the refresh. Waiting for the fourth makes
        // sure page 2 is being held before it is released to fail.
        QTRY_COMPARE(m_harness.requestsTo(kBalances).size(), 4);
        *release = true;
        QTRY_VERIFY(!page->isLoading());
        // The first page of the refresh did arrive, yet it must not stay as if it were the whole
        // list.
        QVERIFY(page->rows().isEmpty());
        QCOMPARE(page->error(), std::optional<QString>("Gone."));
        QTRY_VERIFY(findByName<QWidget>(page, "balancesError")->isVisible());
    }

    // A list read page by page gives the view its rows anew at every page: only a column that
    // must show its widest cell whole (a status) is measured, never the others, so 15 pages of
    // 200 rows cost what one page does (each page had measured every cell of every row so far).
    void pagedRowsMeasureOnlyWhatMustShowWhole()
    {
        auto asked = std::make_shared<int>(0);
        InventoryColumn name(QStringLiteral("Product"), 2);
        // Counts each time the view asks for a product name, whether to measure or to paint it.
        name.text = [asked](const QJsonObject &row, int) {
            ++*asked;
            return row.value(QStringLiteral("name")).toString();
        };
        InventoryColumn status(QStringLiteral("Status"));
        // A pill must show its whole text, so this column is the one whose cells are measured.
        status.look = InventoryColumn::Look::Pill;
        status.text = [](const QJsonObject &row, int) {
            return row.value(QStringLiteral("status")).toString();
        };
        status.color = [](const QJsonObject &) { return QColor(Qt::darkGreen); };
        InventoryRowsModel model;
        model.setColumns({name, status});
        InventoryRowsView::Options options;
        options.fitHeight = false;
        InventoryRowsView view(&model, options);
        view.resize(1000, 600);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QList<QJsonObject> rows;
        for (int page = 0; page < 15; ++page) {
            for (int i = 0; i < 200; ++i)
                rows.append(QJsonObject{{"name", QStringLiteral("Product %1").arg(rows.size())},
                                        {"status", i % 2 ? "In stock" : "Near expiry"}});
            // The list grows from 200 to 3,000 rows. Measuring all of it at each page would ask
            // 200 x (1 + 2 + ... + 15) = 24,000 times.
            model.setRows(rows);
            // Lets the view lay out and paint after each page, as it would between replies;
            // otherwise the work of the pages could merge into one.
            QCoreApplication::processEvents();
        }
        // What the table paints of the rows in sight, not a measure of all 3,000.
        QVERIFY2(*asked < 3000, qPrintable(QString::number(*asked)));
        // The status column is still as wide as its widest tag.
        const int tag = view.table()->columnWidth(1);
        QFont font = model.data(model.index(0, 1), Qt::FontRole).value<QFont>();
        // The widest status text plus 20 pixels of room around it in the tag.
        QVERIFY(tag >= QFontMetrics(font).horizontalAdvance(QStringLiteral("Near expiry")) + 20);
    }

    // The cards follow the view: laid out at their widest width, narrowed to a phone's and
    // widened back, each card stands inside the list with no sideways scroll.
    void cardsFollowTheWidth()
    {
        InventoryColumn name(QStringLiteral("Product"), 2);
        name.text = [](const QJsonObject &row, int) {
            return row.value(QStringLiteral("name")).toString();
        };
        InventoryRowsModel model;
        model.setColumns({name});
        InventoryRowsView::Options options;
        options.fitHeight = false;
        InventoryRowsView view(&model, options);
        // Just under the limit where the table takes over, so the view shows cards at each width
        // tried.
        const int widest = options.narrowBelow - 20;
        view.resize(widest, 600);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QList<QJsonObject> rows;
        for (int i = 0; i < 20; ++i)
            rows.append(QJsonObject{{"name", QStringLiteral("Product %1").arg(i)}});
        model.setRows(rows);
        QListView *cards = view.cards();
        // Starting wide shows whether card sizes kept from the wide layout stick out at 420; going
        // back shows whether the narrow ones are let go.
        for (const int width : {widest, 420, widest}) {
            view.resize(width, 600);
            QTRY_VERIFY(cards->isVisible() && cards->viewport()->width() <= width);
            // The upper bound alone would pass at once on widening, while the viewport still has
            // its old narrow size.
            QTRY_VERIFY(cards->viewport()->width() > width - 120);
            QTRY_VERIFY2(rowsPastViewport(cards).isEmpty(),
                         qPrintable(QStringLiteral("%1 px: ").arg(width) +
                                    rowsPastViewport(cards).join(u'\n')));
        }
    }

    void newestLoadWins()
    {
        BalancesPage *page = open();
        QVERIFY(page);
        // The older load gets a slow reply, so it would come in after the newer one.
        m_harness.server().on("GET", kBalances,
                              FakeReply::json(200, page_({balance(1, 1, "Old", 1)})).delayed(400));
        // Created after open() so that it counts only the two loads below.
        NetworkWatch watch;
        page->load();
        // The slow request must have reached the server before the route changes, or the first
        // load would be answered with "New" as well.
        QTRY_COMPARE(m_harness.requestsTo(kBalances).size(), 2);
        m_harness.server().on("GET", kBalances,
                              FakeReply::json(200, page_({balance(1, 1, "New", 1)})));
        page->load();
        // Waiting for both requests to finish gives the old one its chance to overwrite the rows
        // before they are compared.
        QTRY_COMPARE(watch.finished(kBalances), 2);
        QCOMPARE(products(page->rows()), QStringList{"New"});
    }

    void fits_data() { addFitRows(FitRows::widthsInOne); }
    void fits()
    {
        QFETCH(bool, dark);
        const InAppearance appearance(dark);
        // Opened at the first of the widths that the fit check then goes through.
        BalancesPage *page = open({}, true, fitWidths().first(), 900);
        QVERIFY(page);
        QTRY_VERIFY(page->rowsView()->isVisible());
        checkFitsAtEveryWidth(m_harness.scope(), QStringLiteral("fit_inventory_balances"), 900,
                              dark);
    }

    void screenshots_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("dark");
        // Two widths by two appearances give four rows, named like "420_dark".
        for (const int width : {420, 1400})
            for (const bool dark : {false, true})
                QTest::addRow("%d_%s", width, dark ? "dark" : "light") << width << dark;
    }
    void screenshots()
    {
        QFETCH(int, width);
        QFETCH(bool, dark);
        useAppearance(dark);
        BalancesPage *page = open({}, true, width);
        QVERIFY(page);
        QTRY_VERIFY(page->rowsView()->isVisible());
        // Laid out at its width before the picture is taken.
        QTRY_VERIFY(page->rowsView()->width() > width / 2);
        // The narrow layout applies below 760, so 420 gets it and 1400 does not.
        QCOMPARE(page->isNarrowLayout(), width < 760);
        // Selecting the same view twice switches it on and off, so the picture shows all rows.
        page->selectView(BalanceView::outOfStock);
        page->selectView(BalanceView::outOfStock);
        // The table is only on show in the wide layout, so its width is not checked in the narrow
        // one.
        QTRY_VERIFY(width < 760 || page->rowsView()->table()->width() > width / 2);
        InventoryPagesHarness::settle();
        QVERIFY(
            !saveScreenshot(
                 m_harness.scope(),
                 QStringLiteral("inventory_balances_%1_%2").arg(width).arg(dark ? "dark" : "light"))
                 .isEmpty());
    }

private:
    // Many slots have a local variable called page that hides the shared helper of that name; this
    // gives them another way to call it.
    static QJsonObject page_(const QJsonArray &rows) { return mirvanto::test::page(rows); }
};

MIRVANTO_TEST_MAIN(TestBalancesPage)
#include "tst_balances_page.moc"
