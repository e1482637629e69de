// The inventory dashboard: its number texts and row rules, the direction of each move type, the
// summary request and what the page shows from a fixture, its filters, its failures and the
// newest load winning, and the panels' charts, lists and empty messages.

#include "core/network/api_client.h"
#include "features/admin/inventory/dashboard/category_donut.h"
#include "features/admin/inventory/dashboard/dashboard_figures.h"
#include "features/admin/inventory/dashboard/dashboard_filters.h"
#include "features/admin/inventory/dashboard/dashboard_grid.h"
#include "features/admin/inventory/dashboard/dashboard_panel.h"
#include "features/admin/inventory/dashboard/inventory_dashboard.h"
#include "features/admin/inventory/dashboard/inventory_insights.h"
#include "features/admin/inventory/dashboard/inventory_trend_chart.h"
#include "features/admin/inventory/dashboard/kpi_strip.h"
#include "features/admin/inventory/dashboard/top_inventory_table.h"
#include "features/admin/inventory/inventory_currency_scope.h"
#include "features/admin/inventory/inventory_error_panel.h"
#include "features/admin/inventory/inventory_movement_direction.h"
#include "inventory/dashboard/dashboard_fixture.h"
#include "shared/ui/tillora_button.h"
#include "shared/ui/tillora_label.h"
#include "shared/ui/tillora_text_field.h"
#include "support/fake_server.h"
#include "support/fit_check.h"
#include "support/network_watch.h"
#include "support/test_main.h"
#include "support/widget_helpers.h"

#include <QAtomicInt>
#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QTest>

#include <memory>

using namespace mirvanto;
using namespace mirvanto::test;

// Lets the enum be a column type in movementDirections_data(). The macro specialises a Qt
// template, so it has to stay outside every namespace.
Q_DECLARE_METATYPE(MovementDirection)

namespace {

// Collects the texts of all labels with this object name below root, hidden ones included, in the
// order of the object tree. It reads plainText() because text() may hold a version cut with an
// ellipsis. No match gives an empty list, so a renamed label shows up as a failed comparison.
QStringList labelTexts(const QWidget *root, const QString &name)
{
    QStringList out;
    for (const TilloraLabel *label : root->findChildren<TilloraLabel *>(name))
        out << label->plainText();
    return out;
}

// Turns a JSON array from the fixture into the row list that filterRows(), slicesOf() and the
// trend chart take.
QList<QJsonObject> objects(const QJsonArray &rows)
{
    return DashboardFigures::list(rows);
}

} // namespace

// Tests of the whole page call open(), wait with a QTRY macro until the replies are in, and then
// compare what the widgets show with the fixture. Tests of the number and row rules call static
// functions or build one panel, without going through the page. Slots ending in _data supply the
// rows for the slot of the same name. Request counts start at zero in each test because tearDown()
// clears the recorded requests.
class TestInventoryDashboard : public TestCase
{
    Q_OBJECT

    FakeServer m_server;
    // Holds the window that contains the dashboard, so pointers returned by open() are valid only
    // until this is reset or replaced. It is declared after the server and is therefore destroyed
    // before it.
    std::unique_ptr<InventoryCurrencyScope> m_scope;

protected:
    void setUp() override
    {
        // The server has to be running before its address is read in the next line.
        QVERIFY(m_server.start());
        ApiClient::setServerAddress(m_server.url());
        ApiClient::setAuthToken(QStringLiteral("t"));
        serveInventoryBasics(m_server);
        // Replaces the settings reply registered just above with one that has no
        // enabled_currencies, so the page has to manage with the base currency alone.
        m_server.on("GET", "business-settings/me/",
                    FakeReply::json(200, QJsonObject{{"base_currency", "USD"}}));
    }
    void tearDown() override
    {
        // The widgets go first, while the server still runs, so no page is left that could send a
        // request to a stopped server.
        m_scope.reset();
        m_server.stop();
        m_server.clearRoutes();
        m_server.clearRequests();
    }

    // Builds the page, puts it in a currency scope and shows it. The default width of 1300 leaves
    // the key figures at least 1280 px, the width at which they get five columns. A second call in
    // one test destroys the earlier window, so the earlier dashboard pointer must not be used
    // afterwards.
    InventoryDashboard *open(bool canViewCost = true, int width = 1300)
    {
        auto *dashboard = new InventoryDashboard(canViewCost);
        m_scope = std::make_unique<InventoryCurrencyScope>(dashboard);
        m_scope->resize(width, 1400);
        m_scope->show();
        return dashboard;
    }

    // A load that fails also ends, so the second condition makes sure there are figures to read.
    // Figures kept from an earlier load satisfy it too; after a reload the tests therefore wait
    // for the request count or the loading flag.
    static bool settled(const InventoryDashboard *dashboard)
    {
        return !dashboard->isLoading() && !dashboard->summary().isEmpty();
    }

    // Other calls (warehouses, pictures) may answer after it: the newest summary request.
    FakeRequest lastSummary() const
    {
        const QList<FakeRequest> asked = m_server.requestsTo("GET", "inventory/dashboard/summary/");
        // The empty request has no query at all, so a check that a parameter is absent would pass
        // on it. Callers first make sure that a summary was asked for.
        return asked.isEmpty() ? FakeRequest{} : asked.last();
    }

private Q_SLOTS:
    // Each row names the formatter to use, the raw JSON value and the exact text expected.
    void numberTexts_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<QString>("expected");
        QTest::newRow("int million") << "int" << QJsonValue(1000000) << "1,000,000";
        QTest::newRow("int negative") << "int" << QJsonValue(-1500) << "-1,500";
        // A half is rounded away from zero; rounding to even would give 2.
        QTest::newRow("int half away") << "int" << QJsonValue(2.5) << "3";
        QTest::newRow("qty whole") << "qty" << QJsonValue(3.0) << "3";
        // A quantity shows no decimals when it is whole and exactly two otherwise. Text counts
        // like a number, and text that is no number counts as 0.
        QTest::newRow("qty fraction") << "qty" << QJsonValue(2.5) << "2.50";
        QTest::newRow("qty text") << "qty" << QJsonValue("1250.000") << "1,250";
        QTest::newRow("qty junk") << "qty" << QJsonValue("n/a") << "0";
        // A double of this size moves in steps of 1/64, so the nearest one ends in .671875 and
        // would print as .67. Getting .68 means the digits of the text are rounded directly. The
        // result also has no thousands separators.
        QTest::newRow("qty past a double's digits")
            << "qty" << QJsonValue("123456789012345.675") << "123456789012345.68";
        // Millions keep one decimal while thousands are rounded to whole ones: -1500 is -1.5
        // thousand and becomes -2K.
        QTest::newRow("axis millions") << "axis" << QJsonValue(2500000) << "2.5M";
        QTest::newRow("axis thousands") << "axis" << QJsonValue(-1500) << "-2K";
        QTest::newRow("axis small") << "axis" << QJsonValue(12.4) << "12";
        QTest::newRow("date") << "date" << QJsonValue("2026-03-05") << "Mar 5";
        QTest::newRow("date time") << "date" << QJsonValue("2026-11-20T10:00:00") << "Nov 20";
        // Text that is no date and a null value both give a dash, so a bad row still has something
        // to show.
        QTest::newRow("date bad") << "date" << QJsonValue("yesterday") << "-";
        QTest::newRow("date null") << "date" << QJsonValue() << "-";
    }
    void numberTexts()
    {
        QFETCH(QString, kind);
        QFETCH(QJsonValue, value);
        QFETCH(QString, expected);
        // Stays empty if the kind matches no formatter below. Every expected text has at least one
        // character, so a mistyped kind fails its row.
        QString got;
        if (kind == "int") got = DashboardFigures::formatInt(value.toDouble());
        if (kind == "qty") got = DashboardFigures::quantity(value);
        if (kind == "axis") got = DashboardFigures::compactAxis(value.toDouble());
        if (kind == "date") got = DashboardFigures::shortDate(value);
        QCOMPARE(got, expected);
    }

    void percentAndStep()
    {
        // 37 / 1240 is 2.98%, shown with one decimal as 3.0%. The next line covers a total of 0,
        // where there is nothing to divide by.
        QCOMPARE(DashboardFigures::percentSubtitle(37, 1240), QStringLiteral("3.0% of total"));
        QCOMPARE(DashboardFigures::percentSubtitle(5, 0), QStringLiteral("0% of total"));
        // No values still give a step of 1, never 0, as a step of 0 would leave an axis that
        // cannot advance.
        QCOMPARE(DashboardFigures::chartInterval({}), 1.0);
        QCOMPARE(DashboardFigures::chartInterval({3, 7, 5}), 1.0); // spread 4: flat
        // The spread is 40 and a quarter of it is 10, which is already a round step.
        QCOMPARE(DashboardFigures::chartInterval({-10, 30}), 10.0);
    }

    void movementDirections_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<MovementDirection>("direction");
        QTest::newRow("purchase in") << "PURCHASE_IN" << MovementDirection::In;
        QTest::newRow("sale out") << "SALE_OUT" << MovementDirection::Out;
        // The ending decides before the word in front of it: this type contains SALE, which alone
        // means out, yet the goods come in. PURCHASE_RETURN_OUT is the mirror case.
        QTest::newRow("sale return comes in") << "SALE_RETURN_IN" << MovementDirection::In;
        QTest::newRow("purchase return goes out")
            << "PURCHASE_RETURN_OUT" << MovementDirection::Out;
        QTest::newRow("transfer in") << "TRANSFER_IN" << MovementDirection::In;
        QTest::newRow("transfer out") << "TRANSFER_OUT" << MovementDirection::Out;
        QTest::newRow("adjustment in") << "ADJUSTMENT_IN" << MovementDirection::In;
        QTest::newRow("adjustment out") << "ADJUSTMENT_OUT" << MovementDirection::Out;
        QTest::newRow("consumption") << "CONSUMPTION_OUT" << MovementDirection::Out;
        // Spaces around the type and its letter case do not matter.
        QTest::newRow("lower case") << " sale_out " << MovementDirection::Out;
        // Without an ending, SALE and PURCHASE still have a direction of their own. COUNT and a
        // bare ADJUSTMENT could go either way and stay neutral.
        QTest::newRow("bare sale") << "SALE" << MovementDirection::Out;
        QTest::newRow("bare purchase") << "PURCHASE" << MovementDirection::In;
        QTest::newRow("count") << "COUNT" << MovementDirection::Neutral;
        QTest::newRow("adjustment without side") << "ADJUSTMENT" << MovementDirection::Neutral;
        QTest::newRow("empty") << "" << MovementDirection::Neutral;
    }
    void movementDirections()
    {
        QFETCH(QString, type);
        QFETCH(MovementDirection, direction);
        QCOMPARE(movementDirection(type), direction);
    }

    void dateRange()
    {
        // A fixed moment keeps the expected texts independent of the day the test runs; the 120 ms
        // show that milliseconds are sent.
        const QDateTime now(QDate(2026, 3, 31), QTime(14, 5, 9, 120));
        // A range of 0 days stands for all time and adds no parameters.
        QVERIFY(DashboardFigures::rangeQuery(0, now).isEmpty());
        // Today counts as one of the days, so 30 days go back 29: from March 31 to March 2, at
        // midnight. The end is the given moment itself, not the end of the day. Seven days go back
        // six, to March 25.
        const auto thirty = DashboardFigures::rangeQuery(30, now);
        QCOMPARE(thirty.size(), 2);
        QCOMPARE(thirty.at(0), std::make_pair(QStringLiteral("date_from"),
                                              QStringLiteral("2026-03-02T00:00:00.000")));
        QCOMPARE(thirty.at(1), std::make_pair(QStringLiteral("date_to"),
                                              QStringLiteral("2026-03-31T14:05:09.120")));
        QCOMPARE(DashboardFigures::rangeQuery(7, now).at(0).second,
                 QStringLiteral("2026-03-25T00:00:00.000"));
    }

    void rowFilter()
    {
        // The rows give their category in three ways, as category_name, as an object with a name
        // and as plain text, and one row has none.
        const QList<QJsonObject> rows = objects(QJsonArray{
            QJsonObject{{"product_name", "Mango Juice"}, {"category_name", "Beverages"}},
            QJsonObject{{"product_name", "Soap"}, {"category", QJsonObject{{"name", "Home"}}}},
            QJsonObject{{"product_name", "Loose"}, {"move_type", "SALE_OUT"}},
            QJsonObject{{"name", "Chips"}, {"category", "Snacks"}, {"note", "Promo Pack"}}});
        // Each row has either product_name or name, and a missing one cleans to empty text, so
        // joining the two gives the name that is there.
        auto names = [](const QList<QJsonObject> &list) {
            QStringList out;
            for (const QJsonObject &row : list)
                out << DashboardFigures::clean(row.value("product_name")) +
                           DashboardFigures::clean(row.value("name"));
            return out;
        };
        // A row without a category stays under every category.
        QCOMPARE(names(DashboardFigures::filterRows(rows, QStringLiteral("Home"), {})),
                 (QStringList{"Soap", "Loose"}));
        // The search ignores case and looks beyond the product name: here it matches the move
        // type, and below it finds Chips through the note.
        QCOMPARE(
            names(DashboardFigures::filterRows(rows, std::nullopt, QStringLiteral("sale_OUT"))),
            (QStringList{"Loose"}));
        QCOMPARE(names(DashboardFigures::filterRows(rows, std::nullopt, QStringLiteral("promo"))),
                 (QStringList{"Chips"}));
        // The fixture lists Beverages, Snacks, Household with spaces around it, and Beverages
        // again. The options come out trimmed, without the repeat and sorted.
        QCOMPARE(DashboardFigures::categoryOptions(
                     objects(dashboardSummary().value("categories_summary").toArray())),
                 (QStringList{"Beverages", "Household", "Snacks"}));
    }

    void loadsAndShowsFigures()
    {
        // The branch is set before the page opens because the first summary request already
        // carries it. setUp() and tearDown() leave the branch alone, so a test that depends on it
        // sets it itself.
        ApiClient::setBranchId(4);
        InventoryDashboard *dashboard = open(true);
        QTRY_VERIFY(settled(dashboard));
        QCOMPARE(dashboard->shownState(), QStringLiteral("content"));
        QCOMPARE(m_server.requestsTo("GET", "inventory/warehouses/").size(), 1);
        const auto summaries = m_server.requestsTo("GET", "inventory/dashboard/summary/");
        QCOMPARE(summaries.size(), 1);
        const FakeRequest &request = summaries.first();
        QCOMPARE(request.queryValue("branch"), QStringLiteral("4"));
        QVERIFY(!request.hasQuery("warehouse"));
        QCOMPARE(request.queryValue("top_n"), QStringLiteral("12"));
        QCOMPARE(request.queryValue("recent_limit"), QStringLiteral("8"));
        QCOMPARE(request.queryValue("expiry_alert_limit"), QStringLiteral("8"));
        // The page opens on a range of seven days, today included, hence six days back from
        // midnight.
        QCOMPARE(request.queryValue("date_from"),
                 QDate::currentDate().addDays(-6).startOfDay().toString(
                     QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")));
        QCOMPARE(request.header("Authorization"), QStringLiteral("Bearer t"));

        // The figures follow the currency settings once they are read.
        QTRY_COMPARE(dashboard->kpiStrip()->cards().last()->figure().value,
                     QStringLiteral("1,845,320.50$"));
        KpiStrip *strip = dashboard->kpiStrip();
        QCOMPARE(strip->columns(), 5);
        QStringList values;
        QStringList subtitles;
        for (MetricCard *card : strip->cards()) {
            values << card->figure().value;
            subtitles << card->figure().subtitle;
        }
        QCOMPARE(values, (QStringList{"1,240", "1,116", "37", "12", "1,845,320.50$"}));
        // The shares are taken of the 1240 products: 1116 gives 90.0, 37 gives 2.98 and 12 gives
        // 0.97. The first and last cards are left out since they are no share of that total.
        QCOMPARE(subtitles.mid(1, 3),
                 (QStringList{"90.0% of total", "3.0% of total", "1.0% of total"}));
        QCOMPARE(strip->cards().last()->figure().title, QStringLiteral("Inventory Value"));

        DashboardGrid *grid = dashboard->grid();
        QCOMPARE(grid->arrangement(), DashboardGrid::Arrangement::Wide);
        QCOMPARE(labelTexts(grid, "recentMoveTag"), (QStringList{"OUT", "IN", "IN"}));
        // Incoming quantities gain a plus sign and outgoing ones keep their minus. The trailing
        // zeros of -2.000 are dropped.
        QCOMPARE(labelTexts(grid, "recentMoveQty"), (QStringList{"-2", "+1", "+24"}));
        QCOMPARE(labelTexts(grid, "compactProductTrailing"),
                 (QStringList{"On Hand: 3", "On Hand: 0", "On Hand: 2.50"}));
        auto *top = findByName<TopInventoryTable>(grid, "topInventoryTable");
        QVERIFY(top);
        QVERIFY(top->columnTitles().contains(QStringLiteral("Stock Value")));
        // This is the stock value of Bottled Water. withoutCostShowsMovements() checks that the
        // same text is gone when cost may not be seen.
        QVERIFY(showsText(grid, QStringLiteral("210.00$")));
        QCOMPARE(labelTexts(grid, "trendRangeText"), (QStringList{"Last 7 Days"}));
    }

    // Narrowed from 1400 to 900 and 420 px and widened again, the page follows: the filter bar,
    // the key figures (their columns by the width) and the panels stay inside the window, and
    // the wide arrangement comes back.
    void reflowsBothWays()
    {
        InventoryDashboard *dashboard = open(true, 1400);
        QTRY_VERIFY(settled(dashboard));
        // Resizes the window and checks that each listed widget ends inside it. The check macros
        // return from the lambda only, so after a failure at one width the next width is still
        // tried.
        const auto fits = [&](int width) {
            m_scope->resize(width, 1400);
            // The layout follows the resize later. When the window gets narrower, this waits until
            // the strip has left its old width; when it gets wider, the condition already holds.
            QTRY_VERIFY(dashboard->kpiStrip()->width() < width);
            QTRY_COMPARE(dashboard->kpiStrip()->columns(),
                         KpiStrip::columnsFor(dashboard->kpiStrip()->width()));
            // Gives layout work that is still queued a moment to finish before positions are read.
            QTest::qWait(30);
            for (QWidget *w : {static_cast<QWidget *>(dashboard->filters()),
                               static_cast<QWidget *>(dashboard->kpiStrip()),
                               static_cast<QWidget *>(dashboard->grid()),
                               findByName<QWidget>(dashboard, "lowStockPanel"),
                               findByName<QWidget>(dashboard, "dashboardRange")}) {
                // Positions are taken relative to the window, as the widgets sit at different
                // depths. QRect::right() is the last pixel column inside, so in a window of 420 px
                // the largest value allowed is 419.
                const QRect r(w->mapTo(m_scope.get(), QPoint()), w->size());
                QVERIFY2(r.right() < width, qPrintable(QStringLiteral("%1 ends at %2 in %3")
                                                           .arg(w->objectName())
                                                           .arg(r.right())
                                                           .arg(width)));
            }
            saveScreenshot(m_scope.get(),
                           QStringLiteral("inventory_dashboard_reflow_%1").arg(width));
        };
        fits(1400);
        QCOMPARE(dashboard->grid()->arrangement(), DashboardGrid::Arrangement::Wide);
        fits(900);
        fits(420);
        QCOMPARE(dashboard->grid()->arrangement(), DashboardGrid::Arrangement::OneColumn);
        fits(1400);
        // Retried, unlike the first check, because after widening the page may still have its
        // one-column arrangement for a moment.
        QTRY_COMPARE(dashboard->grid()->arrangement(), DashboardGrid::Arrangement::Wide);
        QCOMPARE(dashboard->kpiStrip()->columns(), 5);
    }

    void dashboardFits_data() { addFitRows(); }
    void dashboardFits()
    {
        QFETCH(int, width);
        QFETCH(bool, dark);
        // Created before the page so that the widgets are built in the chosen appearance, and kept
        // until the check at the end is done.
        const InAppearance appearance(dark);
        InventoryDashboard *dashboard = open(true, width);
        QTRY_VERIFY(settled(dashboard));
        checkFits(m_scope.get(), QStringLiteral("inventory_dashboard"), width, 900, dark);
    }

    void withoutCostShowsMovements()
    {
        InventoryDashboard *dashboard = open(false);
        QTRY_VERIFY(settled(dashboard));
        // Without the right to see cost, the last card changes from the inventory value to the
        // movements of today, and the table loses its stock value column.
        const MetricCard::Figure last = dashboard->kpiStrip()->cards().last()->figure();
        QCOMPARE(last.title, QStringLiteral("Today Movements"));
        QCOMPARE(last.value, QStringLiteral("58"));
        auto *top = findByName<TopInventoryTable>(dashboard->grid(), "topInventoryTable");
        QVERIFY(top && !top->columnTitles().contains(QStringLiteral("Stock Value")));
        QVERIFY(!showsText(dashboard->grid(), QStringLiteral("210.00$")));
    }

    void filtersActOnRowsOrReload()
    {
        // With no branch chosen the request must leave the parameter out altogether.
        ApiClient::setBranchId(std::nullopt);
        InventoryDashboard *dashboard = open();
        QTRY_VERIFY(settled(dashboard));
        QVERIFY(!lastSummary().hasQuery("branch"));
        QComboBox *warehouse = dashboard->filters()->warehouseBox();
        // One entry more than warehouseRows() supplies, so the second warehouse is found at index
        // 2.
        QCOMPARE(warehouse->count(), 3);
        QCOMPARE(warehouse->itemText(2), QStringLiteral("Back Room"));

        // Search and category filter what is here, without a request. Typing makes only the
        // lists again: the key figures and the charts stay.
        const QPointer<QWidget> strip = dashboard->kpiStrip();
        // A QPointer turns null when its widget is deleted, which is how the checks after typing
        // can tell a kept widget from a rebuilt one.
        const QPointer<QWidget> trend =
            findByName<InventoryTrendChart>(dashboard->grid(), "inventoryTrendChart");
        const QPointer<QWidget> ring =
            findByName<CategoryDonut>(dashboard->grid(), "categoryDonut");
        QVERIFY(strip && trend && ring);
        typeText(dashboard->filters()->searchField()->lineEdit(), QStringLiteral("MANGO"));
        QCOMPARE(dashboard->query(), QStringLiteral("MANGO"));
        // Only the first of the three moves is for Mango Juice, so one tag is left, and the
        // capital letters of the search do not matter.
        QCOMPARE(labelTexts(dashboard->grid(), "recentMoveTag"), (QStringList{"OUT"}));
        QVERIFY(strip && trend && ring);
        // Still being alive is not enough: the page must also go on using this strip and not a
        // second one built beside it.
        QCOMPARE(dashboard->kpiStrip(), strip.data());
        QVERIFY(trend->isVisible() && ring->isVisible());
        auto *clear = findByName<QWidget>(dashboard->filters(), "dashboardSearchClear");
        QVERIFY(clear && clear->isVisible());
        click(clear);
        QCOMPARE(dashboard->query(), QString());
        dashboard->setCategory(QStringLiteral("Snacks"));
        const DashboardGrid::Rows rows = dashboard->preparedRows();
        QCOMPARE(rows.categories.size(), 1);
        QCOMPARE(rows.lowStock.size(), 1); // only the row without a category
        QCOMPARE(rows.trend.size(), 7);    // never filtered
        // Looked up again because only typing is expected to keep the charts; a change of category
        // may build a new ring. With Snacks as the only slice left, its 310 make up the whole.
        auto *donut = findByName<CategoryDonut>(dashboard->grid(), "categoryDonut");
        QCOMPARE(donut->slices().first().share, QStringLiteral("100% (310)"));
        QCOMPARE(dashboard->filters()->categoryBox()->currentText(), QStringLiteral("Snacks"));
        QCOMPARE(m_server.requestsTo("GET", "inventory/dashboard/summary/").size(), 1);

        // Warehouse and range ask again; the trend names the chosen range.
        dashboard->setWarehouse(2);
        // Waits for the request to arrive before its parameters are read, otherwise lastSummary()
        // could still return the one before.
        QTRY_COMPARE(m_server.requestsTo("GET", "inventory/dashboard/summary/").size(), 2);
        QCOMPARE(lastSummary().queryValue("warehouse"), QStringLiteral("2"));
        // The next change is made only after this load has ended. Loads that overlap are the
        // subject of newestLoadWins().
        QTRY_VERIFY(!dashboard->isLoading());
        dashboard->setRangeDays(0);
        QTRY_COMPARE(m_server.requestsTo("GET", "inventory/dashboard/summary/").size(), 3);
        QVERIFY(!lastSummary().hasQuery("date_from"));
        QVERIFY(!lastSummary().hasQuery("date_to"));
        QTRY_VERIFY(!dashboard->isLoading());
        QCOMPARE(labelTexts(dashboard->grid(), "trendRangeText"), (QStringList{"All Time"}));
        QCOMPARE(dashboard->filters()->rangeBox()->currentText(), QStringLiteral("All Time"));

        // A category the new summary no longer has is dropped.
        QJsonObject other = dashboardSummary();
        // Replaces the whole list. Snacks is still the chosen category at this point and is
        // missing from the new one.
        other.insert("categories_summary",
                     QJsonArray{QJsonObject{{"name", "Beverages"}, {"qty", 5}}});
        m_server.on("GET", "inventory/dashboard/summary/", FakeReply::json(200, other));
        // The button loads the summary again with the filters as they are, which brings in the
        // reply registered above.
        click(dashboard->filters()->filtersButton());
        QTRY_COMPARE(m_server.requestsTo("GET", "inventory/dashboard/summary/").size(), 4);
        QTRY_VERIFY(!dashboard->isLoading());
        QCOMPARE(dashboard->category(), std::nullopt);
        QCOMPARE(dashboard->filters()->categoryBox()->currentText(),
                 QStringLiteral("All Categories"));
    }

    void failures()
    {
        // A 401 on the first summary is not retried and shows the error panel.
        m_server.on("GET", "inventory/dashboard/summary/",
                    FakeReply::json(401, QJsonObject{{"detail", "Token expired."}}));
        InventoryDashboard *dashboard = open();
        QTRY_COMPARE(dashboard->shownState(), QStringLiteral("error"));
        // Read once the error is shown, so a second attempt made before giving up would be counted
        // here.
        QCOMPARE(m_server.requestsTo("GET", "inventory/dashboard/summary/").size(), 1);
        auto *panel = findByName<InventoryErrorPanel>(dashboard, "dashboardErrorPanel");
        QVERIFY(panel);
        QCOMPARE(panel->message(), QStringLiteral("Token expired."));

        // Retry starts over: warehouses, then the summary.
        m_server.on("GET", "inventory/dashboard/summary/",
                    FakeReply::json(200, dashboardSummary()));
        click(panel->retryButton());
        QTRY_VERIFY(settled(dashboard));
        // The second warehouse request shows that Retry repeats the whole sequence and not just
        // the step that failed.
        QCOMPARE(m_server.requestsTo("GET", "inventory/warehouses/").size(), 2);
        QCOMPARE(dashboard->shownState(), QStringLiteral("content"));

        // With figures on screen a failed reload keeps them and shows no panel.
        m_server.on("GET", "inventory/dashboard/summary/", FakeReply::json(500, "{}"));
        dashboard->setRangeDays(30);
        // This waits for the reply only if setRangeDays() has marked the page as loading by the
        // time it returns; otherwise the error would be checked too early.
        QTRY_VERIFY(!dashboard->isLoading());
        // The failure is recorded even though the page goes on showing the old figures.
        QVERIFY(dashboard->error().has_value());
        QCOMPARE(dashboard->shownState(), QStringLiteral("content"));
        QCOMPARE(dashboard->kpiStrip()->cards().first()->figure().value, QStringLiteral("1,240"));
    }

    void failedWarehousesSkipTheSummary()
    {
        m_server.on("GET", "inventory/warehouses/", FakeReply::htmlErrorPage(502));
        InventoryDashboard *dashboard = open();
        QTRY_COMPARE(dashboard->shownState(), QStringLiteral("error"));
        // The summary depends on the warehouse list having arrived, so a failure there ends the
        // load before the summary is asked for.
        QCOMPARE(m_server.requestsTo("GET", "inventory/dashboard/summary/").size(), 0);
    }

    // A summary that is not a record is a failure with Retry, never a dashboard of zeros.
    void notAnObjectIsAFailure_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("list for the record") << QByteArray("[1,2]");
        QTest::newRow("a number") << QByteArray("7");
        QTest::newRow("no figures") << QByteArray("{}");
        // This body is a valid object with the expected names but not one usable value, so
        // checking for an object or for the kpis key is not enough.
        QTest::newRow("every figure null")
            << QByteArray(R"({"kpis":{"total_products":null,"total_stock_value":null},)"
                          R"("categories_summary":null,"recent_moves":[],"top_products":null})");
        // Sent with status 200, so the failure has to be noticed while reading the JSON and not
        // from the status.
        QTest::newRow("truncated json") << QByteArray(R"({"kpis":{"total_products":12)");
        QTest::newRow("html 500") << QByteArray("<html><body>Internal Server Error</body></html>");
    }
    void notAnObjectIsAFailure()
    {
        QFETCH(QByteArray, body);
        // The first character picks the reply: the HTML row goes out as a 500 page, all the others
        // as a 200 with the body unchanged.
        m_server.on("GET", "inventory/dashboard/summary/",
                    body.startsWith('<') ? FakeReply::html(500, body) : FakeReply::json(200, body));
        InventoryDashboard *dashboard = open();
        QTRY_COMPARE(dashboard->shownState(), QStringLiteral("error"));
        QVERIFY(dashboard->error());
        auto *panel = findByName<InventoryErrorPanel>(dashboard, "dashboardErrorPanel");
        QVERIFY(panel && panel->retryButton()->isVisible());
        // Matters for the list row, whose body begins this way: the message must not quote the raw
        // reply.
        QVERIFY(!panel->message().contains(QStringLiteral("[1")));
        m_server.on("GET", "inventory/dashboard/summary/",
                    FakeReply::json(200, dashboardSummary()));
        click(panel->retryButton());
        QTRY_VERIFY(settled(dashboard));
        QCOMPARE(dashboard->shownState(), QStringLiteral("content"));
        // Retry shows what a first load of the same reply shows.
        // Widgets a rebuild laid out are shown by a queued call: deliver it before reading.
        QCoreApplication::sendPostedEvents();
        const QStringList retried = shownTexts(m_scope.get());
        // Opening again destroys the first window, so its texts were copied beforehand. The
        // comparison is retried because parts such as the currency arrive after the summary.
        InventoryDashboard *first = open();
        QTRY_VERIFY(settled(first));
        QTRY_COMPARE(shownTexts(m_scope.get()), retried);
    }

    void newestLoadWins()
    {
        // The two replies differ in total_products, 1 for the slow and 2 for the fast one, so that
        // number tells which reply the page is showing.
        QJsonObject slow = dashboardSummary();
        slow.insert("kpis", QJsonObject{{"total_products", 1}});
        QJsonObject fast = dashboardSummary();
        fast.insert("kpis", QJsonObject{{"total_products", 2}});
        // The counter is shared so that copies of the handler count together, and so that a lambda
        // that is not mutable can still raise it.
        auto count = std::make_shared<QAtomicInt>(0);
        m_server.on(
            "GET", "inventory/dashboard/summary/", [count, slow, fast](const FakeRequest &) {
                // The old value is returned, so only the first request sees 0 and gets the reply
                // that is held back for 400 ms; later requests are answered without that delay.
                return count->fetchAndAddRelaxed(1) == 0 ? FakeReply::json(200, slow).delayed(400)
                                                         : FakeReply::json(200, fast);
            });
        // Created before the page so that it sees both summary requests.
        NetworkWatch watch;
        InventoryDashboard *dashboard = open();
        // The first request must have reached the server before the range changes, or the delayed
        // reply could go to the second one.
        QTRY_COMPARE(m_server.requestsTo("GET", "inventory/dashboard/summary/").size(), 1);
        dashboard->setRangeDays(30);
        auto total = [dashboard] {
            return dashboard->summary().value("kpis").toObject().value("total_products").toInt();
        };
        QTRY_COMPARE(total(), 2);
        // Loading is over as soon as the newest request has its answer, even while the older one
        // is still open.
        QVERIFY(dashboard->isLoading() == false);
        // The first reply comes in late and changes nothing.
        QTRY_COMPARE(watch.finished(QStringLiteral("inventory/dashboard/summary/")), 2);
        // If the late reply were taken over, this would now be 1.
        QCOMPARE(total(), 2);
        QVERIFY(!dashboard->isLoading());
    }

    // Up to 8 rows each day has a label. With 9 rows every second day has one, at positions 0, 2,
    // 4, 6 and 8, which makes 5; 22 rows give 11 in the same way.
    void trendAxis_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("labels");
        QTest::addColumn<bool>("dots");
        QTest::newRow("8 rows: every day") << 8 << 8 << true;
        QTest::newRow("9 rows: every second day") << 9 << 5 << true;
        QTest::newRow("22 rows: no dots") << 22 << 11 << false;
    }
    void trendAxis()
    {
        QFETCH(int, rows);
        QFETCH(int, labels);
        QFETCH(bool, dots);
        InventoryTrendChart chart(objects(trendRows(rows)));
        QCOMPARE(chart.xLabels().size(), labels);
        QCOMPARE(chart.xLabels().first(), QStringLiteral("Dec 1"));
        QCOMPARE(chart.showsDots(), dots);
        // Fewer labels do not mean fewer points: each row still has its value on the line.
        QCOMPARE(chart.values().size(), rows);
    }

    // Grid lines 1, 2 or 5 times a power of ten apart, each labelled with its own value.
    void trendGridSteps_data()
    {
        QTest::addColumn<QList<double>>("values");
        QTest::addColumn<double>("step");
        QTest::addColumn<QStringList>("labels");
        // The values spread over 6.9 and a quarter of that is 1.725, which goes up to 2. The ends
        // are then moved out to whole steps, -5.2 to -6 and 1.7 to 2.
        QTest::newRow("a quarter of 1.7 rounds up to 2")
            << QList<double>{-5.2, 1.7, -0.5, 0} << 2.0 << QStringList{"-6", "-4", "-2", "0", "2"};
        QTest::newRow("a quarter of 10 stays 10")
            << QList<double>{-10, 30} << 10.0 << QStringList{"-10", "0", "10", "20", "30"};
        QTest::newRow("hundreds in thousands")
            << QList<double>{0, 1800} << 500.0 << QStringList{"0", "500", "1.0K", "1.5K", "2.0K"};
        // The axis starts at 0 although the lowest value is 3.
        QTest::newRow("a flat trend")
            << QList<double>{3, 5} << 1.0 << QStringList{"0", "1", "2", "3", "4", "5"};
    }
    void trendGridSteps()
    {
        QFETCH(QList<double>, values);
        QFETCH(double, step);
        QFETCH(QStringList, labels);
        QCOMPARE(DashboardFigures::chartInterval(values), step);
        QJsonArray rows;
        for (qsizetype i = 0; i < values.size(); ++i)
            rows.append(QJsonObject{{"date", QDate(2026, 12, 12).addDays(i).toString(Qt::ISODate)},
                                    {"net_qty", values.at(i)}});
        InventoryTrendChart chart(objects(rows));
        // The chart has to arrive at the same step as the helper checked above, since its labels
        // are built on it.
        QCOMPARE(chart.yStep(), step);
        QCOMPARE(chart.yLabels(), labels);
    }

    // The last date sits at the plot's right edge, centred: the chart keeps room for its half.
    void trendLastDateFits()
    {
        // Seven rows are few enough for a label on each day, so the last label belongs to the last
        // point.
        InventoryTrendChart chart(objects(trendRows(7)));
        QVERIFY(chart.view());
        QCOMPARE(chart.xLabels().last(), QStringLiteral("Dec 7"));
        QFont font = chart.font();
        font.setPixelSize(10);
        // The label is centred on the last point, so half of its width reaches beyond the plot and
        // has to fit into the right margin.
        const int half = QFontMetrics(font).horizontalAdvance(QStringLiteral("Dec 7")) / 2;
        QVERIFY2(chart.chartMargins().right() >= half,
                 qPrintable(QString::number(chart.chartMargins().right())));
    }

    // A long product name is cut with an ellipsis in its column, whole on hover.
    void topInventoryElidesNames()
    {
        const QString name = QStringLiteral("Premium Horizon Family Pack Extra Large");
        TopInventoryTable table(
            {QJsonObject{{"product_name", name}, {"sku", "PK-0044"}, {"qty", 202}}}, true, {});
        table.resize(520, 120);
        table.show();
        // Column widths are settled only once the table is really on screen, and the cut depends
        // on them.
        QVERIFY(QTest::qWaitForWindowExposed(&table));
        TilloraLabel *cell = nullptr;
        // The cell is found by its full text, as the text it displays is the shortened one.
        for (TilloraLabel *label : table.findChildren<TilloraLabel *>())
            if (label->plainText() == name) cell = label;
        QVERIFY(cell);
        // Retried because the label shortens its text after the layout has given it a width.
        QTRY_VERIFY(cell->text().endsWith(QChar(0x2026)));
        QVERIFY(cell->fontMetrics().horizontalAdvance(cell->text()) <= cell->width());
        QCOMPARE(cell->toolTip(), name);
    }

    void panelRules()
    {
        // A flat trend steps by 1.
        InventoryTrendChart flat(
            objects(QJsonArray{QJsonObject{{"date", "2026-12-01"}, {"net_qty", 3}},
                               QJsonObject{{"date", "2026-12-02"}, {"net_qty", "5"}}}));
        QCOMPARE(flat.yStep(), 1.0);

        // Quantities adding up to 0 give 0 % everywhere; only the first six categories count.
        QJsonArray zero;
        for (int i = 0; i < 8; ++i)
            zero.append(QJsonObject{{"name", QStringLiteral("C%1").arg(i)}, {"qty", 0}});
        // This ninth row has a quantity but lies beyond the first six, so the sum stays 0 and no
        // share may come from dividing by it.
        zero.append(QJsonObject{{"qty", 4}});
        const auto slices = CategoryDonut::slicesOf(objects(zero));
        QCOMPARE(slices.size(), 6);
        QCOMPARE(slices.first().share, QStringLiteral("0% (0)"));
        // A row without a name gets a placeholder, and total_qty is read where qty is missing, as
        // text too.
        const auto named =
            CategoryDonut::slicesOf(objects(QJsonArray{QJsonObject{{"total_qty", "3"}}}));
        QCOMPARE(named.first().name, QStringLiteral("Uncategorized"));
        QCOMPARE(named.first().share, QStringLiteral("100% (3)"));

        // Top-inventory status: a reorder point of 0 never makes a product low.
        auto status = [](QJsonValue qty, QJsonValue reorder) {
            return TopInventoryTable::statusOf(
                       QJsonObject{{"qty", qty}, {"reorder_point", reorder}})
                .label;
        };
        // Out is decided first, since 0 is also below the reorder point of 10. Reaching the
        // reorder point exactly already counts as low, and one more is healthy.
        QCOMPARE(status(0, 10), QStringLiteral("Out"));
        QCOMPARE(status("10", "10"), QStringLiteral("Low"));
        QCOMPARE(status(1, 0), QStringLiteral("Healthy"));
        QCOMPARE(status("11", 10), QStringLiteral("Healthy"));

        // The third insight counts expiry alerts while there are any.
        const QJsonObject kpis{{"today_movements", 4}, {"out_of_stock_items", "7"}};
        auto third = InventoryInsights::rowsOf(kpis, {}).at(2);
        QCOMPARE(third.caption, QStringLiteral("Out of stock items"));
        QCOMPARE(third.value, QStringLiteral("7"));
        // Only the number of alerts matters here, so three empty objects are enough to give 3.
        third =
            InventoryInsights::rowsOf(kpis, {QJsonObject{}, QJsonObject{}, QJsonObject{}}).at(2);
        QCOMPARE(third.caption, QStringLiteral("Expiry alerts active"));
        QCOMPARE(third.value, QStringLiteral("3"));
    }

    // The rows sit on both sides of the limits. Strip and grid do not change together: from 1280
    // to 1279 both do, between 980 and 820 only the strip loses a column, and from 820 to 819 only
    // the grid changes.
    void arrangementsByWidth_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("columns");
        // The arrangement travels as an int because this enum, unlike MovementDirection, is not
        // declared as a metatype here.
        QTest::addColumn<int>("arrangement");
        QTest::newRow("1280") << 1280 << 5 << int(DashboardGrid::Arrangement::Wide);
        QTest::newRow("1279") << 1279 << 3 << int(DashboardGrid::Arrangement::TwoColumns);
        QTest::newRow("980") << 980 << 3 << int(DashboardGrid::Arrangement::TwoColumns);
        QTest::newRow("820") << 820 << 2 << int(DashboardGrid::Arrangement::TwoColumns);
        QTest::newRow("819") << 819 << 2 << int(DashboardGrid::Arrangement::OneColumn);
        QTest::newRow("619") << 619 << 1 << int(DashboardGrid::Arrangement::OneColumn);
    }
    void arrangementsByWidth()
    {
        QFETCH(int, width);
        QFETCH(int, columns);
        QFETCH(int, arrangement);
        // Both rules are static and depend on the width alone, so no page has to be built or laid
        // out.
        QCOMPARE(KpiStrip::columnsFor(width), columns);
        QCOMPARE(int(DashboardGrid::arrangementFor(width)), arrangement);
    }
};

// The class with Q_OBJECT is defined in a source file, so the generated moc code is included
// below, after the full definition it refers to.
MIRVANTO_TEST_MAIN(TestInventoryDashboard)

#include "tst_inventory_dashboard.moc"
