// The sales dashboard and the owner's dashboard: their queries, readers and figures, layouts
// by width, loads and failures, and screenshots of both.

#include "core/network/api_client.h"
#include "core/network/image_cache.h"
#include "features/admin/home/pro/admin_pro_dashboard_charts.h"
#include "features/admin/home/pro/admin_pro_dashboard_data.h"
#include "features/admin/home/pro/admin_pro_dashboard_screen.h"
#include "features/admin/sales/dashboard/sales_dashboard_data.h"
#include "features/admin/sales/dashboard/sales_dashboard_page.h"
#include "features/admin/sales/sales_access.h"
#include "features/admin/sales/sales_module.h"
#include "platform/charts_api.h"
#include "platform/loadable_module.h"
#include "platform/navigator.h"
#include "shared/data/tillora_currency_display_data.h"
#include "shared/ui/tillora_button.h"
#include "shared/ui/tillora_load_failure_panel.h"
#include "shared/ui/tillora_toasts.h"
#include "shared/widgets/tillora_currency_display_scope.h"
#include "shared/widgets/tillora_module_frame.h"
#include "support/appearance.h"
#include "support/fake_server.h"
#include "support/fit_check.h"
#include "support/network_watch.h"
#include "support/task_wait.h"
#include "support/test_main.h"
#include "support/theme_follow.h"
#include "support/widget_helpers.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include <atomic>
#include <memory>

using namespace mirvanto;
using namespace mirvanto::test;
using namespace mirvanto::sales_dashboard;

namespace {

// Gives the text of the toast now showing, or an empty string when there is none. A test that
// waits for an empty string is therefore waiting for the toast to go away.
QString toastText()
{
    QWidget *toast = TilloraToasts::activeToast();
    return toast ? toast->property("message").toString() : QString();
}

// Turns single quotes into double ones so that JSON can be written without escapes. An apostrophe
// inside a value would be changed too.
QByteArray j(const char *text)
{
    return QByteArray(text).replace('\'', '"');
}

// Text that cannot be parsed, or that is not an object, gives an empty object without an error. A
// typing mistake in a sample therefore shows up as figures of zero further on.
QJsonObject obj(const QByteArray &text)
{
    return QJsonDocument::fromJson(text).object();
}

// Currency data for the tests that call formatters and readers directly, without a server. Dollars
// are both base and display currency, and "loaded" is set so that nothing waits for rates.
TilloraCurrencyDisplayData usdData()
{
    TilloraCurrencyDisplayData d;
    d.loaded = true;
    d.baseCurrency = d.displayCurrency = QStringLiteral("USD");
    // Rates are units for one unit of the base: 8500 shillings make one dollar, so an amount of
    // 170,000 SLSH is 20 in the base.
    d.rates = {{QStringLiteral("USD"), Decimal::fromInt(1)},
               {QStringLiteral("SLSH"), Decimal::fromInt(8500)}};
    // KES has its own symbol here but no rate, so it can be written but not converted with this
    // data.
    d.symbols = {{QStringLiteral("KES"), QStringLiteral("KSh")}};
    return d;
}

// A task of today's list with at most one log. An empty status leaves the log list empty, which
// stands for a task nobody has touched today.
QJsonObject todayTask(int id, const QString &status)
{
    QJsonArray logs;
    if (!status.isEmpty())
        logs.append(QJsonObject{{"id", id * 10},
                                {"task", id},
                                {"date", QDate::currentDate().toString(Qt::ISODate)},
                                {"status", status}});
    // Besides the logs, rows differ in id, title and sort order, so the tasks stay apart and in
    // the order they were made.
    return QJsonObject{{"id", id},
                       {"plan", 1},
                       {"title", QStringLiteral("Task %1").arg(id)},
                       {"task_type", "DAILY"},
                       {"priority", "MEDIUM"},
                       {"sort_order", id},
                       {"logs", logs}};
}

// The full sales dashboard reply that most tests of both dashboards share. It mixes numbers with
// numeric text, as in "12500.50" beside 9000, and holds an empty currency and a "null" picture, so
// showing it also exercises the readers. Tests below rely on exact values: 16 days of trends, 12
// customers and 12 products, four money accounts of which one is idle, and two session closings.
QByteArray dashboardReply()
{
    QJsonArray trends;
    QJsonArray services;
    // The trend starts on the first of the current month, because the pages open on that month.
    // Sixteen days fit into the shortest one.
    const QDate first(QDate::currentDate().year(), QDate::currentDate().month(), 1);
    // The remainders make an uneven but repeatable line. Sales are 300 on day 0, 437 on day 1 and
    // 300 + 548 % 500 = 348 on day 4. The chart test looks for the 300 of the first day.
    for (int i = 0; i < 16; ++i) {
        const QString day = first.addDays(i).toString(Qt::ISODate);
        trends.push_back(QJsonObject{{"date", day},
                                     {"sales", 300 + (i * 137) % 500},
                                     {"collected", 200 + (i * 91) % 400},
                                     {"profit", 60 + (i * 37) % 120}});
        // Service revenue is sent as text on purpose, while the sales trend above has plain
        // numbers.
        services.push_back(QJsonObject{{"date", day},
                                       {"revenue_usd", QString::number((i * 53) % 90)},
                                       {"usage_count", i % 3}});
    }
    QJsonArray customers;
    QJsonArray products;
    // Two more than the page shows of each list, so the tests also see the cut to ten. Values fall
    // with i, from 2400 to 750 for customers and from 1800 to 480 for products, so the list order
    // is the ranking.
    for (int i = 0; i < 12; ++i) {
        customers.push_back(QJsonObject{{"customer", QStringLiteral("Customer %1").arg(i + 1)},
                                        {"invoice_count", 12 - i},
                                        {"total_sales_usd", QString::number(2400 - i * 150)}});
        products.push_back(QJsonObject{{"product", QStringLiteral("Product %1").arg(i + 1)},
                                       {"qty", 40 - i * 2},
                                       {"sales_usd", 1800 - i * 120},
                                       {"image_url", "null"}});
    }
    // The closings' 9500 differs from the summary's collected 9000, so a test can tell which of
    // the two a figure was taken from.
    QJsonObject reply{
        {"sales_summary", QJsonObject{{"total_sales_usd", "12500.50"},
                                      {"total_collected_usd", 9000},
                                      {"customer_payments_usd", 700},
                                      {"total_outstanding_usd", 3500.5},
                                      {"total_profit_usd", 3100},
                                      {"collection_rate_percent", 72.04},
                                      {"invoice_count", 148},
                                      {"sales_returns_usd", 120},
                                      {"average_invoice_usd", 84.46},
                                      {"debt_payment_count", 9}}},
        {"service_summary", QJsonObject{{"revenue_usd", 800},
                                        {"expenses_usd", 200},
                                        {"profit_usd", 600},
                                        {"usage_count", 31.7}}},
        {"product_vs_service", QJsonObject{{"product_revenue_usd", 11700.5},
                                           {"service_revenue_usd", 800},
                                           {"product_lines", 412}}},
        {"session_closing_summary", QJsonObject{{"closing_count", "2"},
                                                {"period_received_usd", 9500},
                                                {"invoice_paid_usd", 8800},
                                                {"customer_debt_payments_usd", 700},
                                                {"counted_usd", 9480},
                                                {"expected_usd", 9500},
                                                {"difference_usd", -20}}},
        {"money_breakdown",
         QJsonArray{
             QJsonObject{{"account", "Main drawer"}, {"currency", "USD"}, {"counted_native", 4200}},
             QJsonObject{{"account", "Shilling drawer"},
                         {"currency", "SLSH"},
                         {"counted_native", "21250000"}},
             QJsonObject{{"account", "Zaad"}, {"currency", ""}, {"total_received_usd", 900}},
             QJsonObject{{"account", "Idle"}, {"counted_usd", 0}}}},
        {"sales_trends", trends},
        {"service_trends", services},
        {"top_customers", customers},
        {"top_products", products},
        {"monthly_comparison",
         QJsonObject{{"range_type", "month"},
                     {"previous_period_start", "2026-11-01"},
                     {"previous_period_end", "2026-11-30"},
                     {"sales", QJsonObject{{"current_period_total_usd", 12500.5},
                                           {"previous_period_total_usd", 11000},
                                           {"difference_usd", 1500.5},
                                           {"percent_change", -7.26}}},
                     {"service", QJsonObject{{"current_month_revenue_usd", 800},
                                             {"last_month_revenue_usd", 650},
                                             {"revenue_difference_usd", 150},
                                             {"revenue_percent_change", 23.08}}}}}};
    return QJsonDocument(reply).toJson(QJsonDocument::Compact);
}

} // namespace

// Tests two dashboards built on the same sales reply. The first half opens the sales page with
// openSales(), inside the currency scope it reads its money format from. The second half feeds
// replies straight into the owner's data functions, or shows the owner's screen in a host window.
// Where order matters, a route is registered first, the page is opened next, and the test waits
// for the load to end before reading anything.
class TestDashboards : public TestCase
{
    Q_OBJECT

    FakeServer m_server;
    // Owns the window a test shows. Assigning a new host deletes the old one with the page inside
    // it, so texts needed for a comparison are copied out first.
    std::unique_ptr<QWidget> m_host;

protected:
    // Only the business settings are served for all tests; each test registers the dashboard
    // replies it needs. A test for another base currency replaces this route.
    void setUp() override
    {
        QVERIFY(m_server.start());
        ApiClient::setServerAddress(m_server.url());
        ApiClient::setAuthToken(QStringLiteral("token"));
        m_server.on("GET", "business-settings/me/",
                    FakeReply::json(200, j("{'base_currency':'USD'}")));
    }
    // The host goes first, so no page is still loading when the server stops. Routes and recorded
    // requests are cleared because the tests count requests exactly.
    void tearDown() override
    {
        m_host.reset();
        m_server.stop();
        m_server.clearRoutes();
        m_server.clearRequests();
        useAppearance(false);
    }

    // Shows the sales page on its own, without the workspace around it. The page is put inside a
    // currency scope, which is why tests can ask TilloraCurrencyDisplayScope::of(page) whether the
    // rates are loaded. It returns at once, with the load still to come. The margins are zero so
    // that the page gets the full width given, which decides its layout.
    SalesDashboardPage *openSales(QSize size)
    {
        m_host = std::make_unique<QWidget>();
        m_host->resize(size);
        auto *layout = new QVBoxLayout(m_host.get());
        layout->setContentsMargins(0, 0, 0, 0);
        auto *scope = new TilloraCurrencyDisplayScope(nullptr, m_host.get());
        auto *page = new SalesDashboardPage(std::nullopt);
        scope->setChild(page);
        layout->addWidget(scope);
        m_host->show();
        return page;
    }

private Q_SLOTS:
    // Checks the query sent and the label shown for a month and for a custom range, with a fixed
    // day so that the result does not depend on the date of the run.
    void queriesPerRange()
    {
        DashboardRange month = DashboardRange::currentMonth(QDate(2025, 3, 17));
        QCOMPARE(month.query().toString(), QStringLiteral("range=month&month=2025-03"));
        QCOMPARE(month.label(), QStringLiteral("March 2025"));
        // The copy keeps its month, but as a custom range it no longer sends it. Until both dates
        // are set it sends no dates either, and its label stays general.
        DashboardRange custom = month;
        custom.type = DashboardRangeType::custom;
        QCOMPARE(custom.query().toString(), QStringLiteral("range=custom"));
        QCOMPARE(custom.label(), QStringLiteral("Custom range"));
        custom.customStart = QDate(2025, 3, 1);
        custom.customEnd = QDate(2025, 3, 15);
        QCOMPARE(custom.query().toString(),
                 QStringLiteral("range=custom&start_date=2025-03-01&end_date=2025-03-15"));
        QCOMPARE(custom.label(), QStringLiteral("2025-03-01 - 2025-03-15"));
    }

    // How the sales page reads a number that may come in any JSON type. Text counts when it is a
    // plain number, and what cannot be read is 0 instead of an error.
    void readers_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<QString>("number");
        QTest::newRow("number") << j("12") << "12";
        QTest::newRow("text") << j("'12.50'") << "12.5";
        // A grouping comma makes the text unreadable to this reader. The owner's dashboard has its
        // own reader, which accepts one; see ownerReaders().
        QTest::newRow("grouped text") << j("'1,200.50'") << "0";
        QTest::newRow("letters") << j("'12a'") << "0";
        QTest::newRow("flag") << j("true") << "0";
        QTest::newRow("null") << j("null") << "0";
        QTest::newRow("list") << j("[1]") << "0";
    }
    void readers()
    {
        QFETCH(QByteArray, value);
        QFETCH(QString, number);
        // The value is wrapped in a list for parsing and taken out again, because a QJsonDocument
        // holds an object or an array, not a bare number or text.
        const QJsonValue v = QJsonDocument::fromJson("[" + value + "]").array().first();
        QCOMPARE(asNum(v).toText(), number);
        QVERIFY(asMap(QJsonValue(QJsonArray{1})).isEmpty());
        // Both entries are kept although the first is no object, so positions in the result still
        // match those in the reply.
        QCOMPARE(asListOfMap(QJsonArray{1, QJsonObject{{"a", 1}}}).size(), 2);
    }

    // Small replies that each settle one choice of source: closings or sales summary for the
    // collected amount, whether there is any service business at all, and whether the margin is
    // sent or worked out.
    void figures_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("collected");
        QTest::addColumn<bool>("service");
        QTest::addColumn<QString>("margin");
        // The count arrives as the text "2", which still counts as closings, so the 80 they
        // received wins over the summary's 500.
        QTest::newRow("closings as text")
            << j("{'session_closing_summary':{'closing_count':'2','period_received_usd':80},"
                 "'sales_summary':{'total_collected_usd':500}}")
            << "80" << false << "0";
        // A count that cannot be read is 0, so there are no closings and the summary's 500 is
        // used.
        QTest::newRow("closing count of letters")
            << j("{'session_closing_summary':{'closing_count':'x','period_received_usd':80},"
                 "'sales_summary':{'total_collected_usd':500}}")
            << "500" << false << "0";
        // The key is there, so its null is taken as 0 and the collected amount beside it is not
        // used instead.
        QTest::newRow("received key present but null")
            << j("{'sales_summary':{'total_received_usd':null,'total_collected_usd':500}}") << "0"
            << false << "0";
        // A loss with no revenue still counts as service business and lowers the margin: (270 -
        // 20) / 1000 is 25 percent.
        QTest::newRow("a service loss")
            << j("{'service_summary':{'revenue_usd':0,'expenses_usd':0,'profit_usd':-20},"
                 "'sales_summary':{'total_sales_usd':1000,'total_profit_usd':270}}")
            << "0" << true << "25";
        // Revenue in the trend is enough to show the service part, even as text. A margin sent by
        // the server is taken as it is.
        QTest::newRow("service trend as text") << j("{'service_trends':[{'revenue':'15'}],'sales_"
                                                    "summary':{'gross_margin_percent':12.5}}")
                                               << "0" << true << "12.5";
    }
    void figures()
    {
        QFETCH(QByteArray, reply);
        QFETCH(QString, collected);
        QFETCH(bool, service);
        QFETCH(QString, margin);
        const DashboardFigures f = DashboardFigures::fromReply(obj(reply));
        QCOMPARE(f.collected().toText(), collected);
        QCOMPARE(f.hasService, service);
        QCOMPARE(f.profitMargin().toText(), margin);
    }

    // The money texts of the sales page, and the sums and limits behind its panels.
    void moneyTexts()
    {
        const TilloraCurrencyDisplayData data = usdData();
        // The currency code is matched without regard to case, and shillings are written without
        // decimals. Below, spaces around a code are ignored too, and an empty code means the base
        // currency.
        QCOMPARE(fmtNativeMoney(data, Decimal::fromInt(3500), QStringLiteral("slsh")),
                 QStringLiteral("3,500"));
        QCOMPARE(fmtNativeMoney(data, Decimal::fromInt(7), QStringLiteral(" usd ")),
                 QStringLiteral("7.00$"));
        QCOMPARE(fmtNativeMoney(data, Decimal::fromInt(7), QString()), QStringLiteral("7.00$"));
        QCOMPARE(fmtNativeMoney(data, Decimal::fromInt(12), QStringLiteral("KES")),
                 QStringLiteral("12.00KSh"));
        // Base money carries the currency code, where the native format above writes the symbol.
        QCOMPARE(fmtBaseMoney(data, *Decimal::parse(u"1234.5")), QStringLiteral("1,234.50USD"));
        // Every digit of a figure past what a double holds, halves away from zero.
        QCOMPARE(fmtBaseMoney(data, *Decimal::parse(u"987654321098765.43")),
                 QStringLiteral("987,654,321,098,765.43USD"));
        // The half at the third decimal, .425, goes to .43 for a negative amount as well, so it is
        // rounded away from zero and not upwards.
        QCOMPARE(
            fmtNativeMoney(data, *Decimal::parse(u"-987654321098765.425"), QStringLiteral("KES")),
            QStringLiteral("-987,654,321,098,765.43KSh"));
        // Five rows for two totals. The dollars are 100, then 20 from the row that has only a
        // received amount, then 5 from the row with a blank currency, which counts as the base:
        // 125 in all. The last row adds nothing, because its counted amount is present but null.
        const QList<QJsonObject> rows{obj(j("{'currency':'USD','counted_native':100}")),
                                      obj(j("{'currency':'SLSH','counted_native':5000}")),
                                      obj(j("{'currency':'usd','total_received_usd':20}")),
                                      obj(j("{'currency':' ','counted_native':5}")),
                                      obj(j("{'counted_native':null,'total_received_usd':9}"))};
        const auto totals = currencyTotals(data, rows);
        QCOMPARE(totals.size(), 2);
        // Shillings come first although the first row is in dollars, so the totals do not follow
        // the order of the rows.
        QCOMPARE(totals[0].first, QStringLiteral("SLSH"));
        QCOMPARE(fmtNativeMoney(data, totals[1].second, totals[1].first),
                 QStringLiteral("125.00$"));
        // The null counted amount stands as zero; the 9 received is not used in its place.
        QCOMPARE(moneyRowAmount(rows[4]), Decimal());
        // Percentages are held between 0 and 999: 200 of 100 stays 200, 2000 of 100 is cut to 999,
        // and a negative part gives 0.
        QCOMPARE(safePercent(Decimal::fromInt(200), Decimal::fromInt(100)).toText(),
                 QStringLiteral("200"));
        QCOMPARE(safePercent(Decimal::fromInt(2000), Decimal::fromInt(100)).toText(),
                 QStringLiteral("999"));
        QCOMPARE(safePercent(Decimal::fromInt(-5), Decimal::fromInt(100)).toText(),
                 QStringLiteral("0"));
        // A total of zero gives no progress instead of a division by zero.
        QCOMPARE(safeProgress(Decimal::fromInt(5), Decimal()), 0.0);
        QCOMPARE(fmtPercent(*Decimal::parse(u"12.34")), QStringLiteral("12.3%"));
        // Neither a zero nor a negative amount makes an account active.
        QVERIFY(!hasMoneyActivity(obj(j("{'counted_usd':0,'total_received_usd':-4}"))));
    }

    // Arguments are the width, whether a load is running and whether there is data. The pairs
    // stand on both sides of each limit: 600 px separates narrow from compact and 900 px compact
    // from desktop.
    void layoutsByWidth()
    {
        using L = SalesDashboardPage::Layout;
        QCOMPARE(SalesDashboardPage::layoutFor(899, false, true), L::Compact);
        QCOMPARE(SalesDashboardPage::layoutFor(900, false, true), L::Desktop);
        QCOMPARE(SalesDashboardPage::layoutFor(599, false, true), L::Narrow);
        QCOMPARE(SalesDashboardPage::layoutFor(600, false, true), L::Compact);
        // Without data the width no longer matters.
        QCOMPARE(SalesDashboardPage::layoutFor(1400, false, false), L::Empty);
        // A reload keeps the figures shown; only a first load shows the spinner.
        QCOMPARE(SalesDashboardPage::layoutFor(1400, true, true), L::Desktop);
        QCOMPARE(SalesDashboardPage::layoutFor(1400, true, false), L::Loading);
    }

    // Changes the range while the first request is still running and checks that the newer choice
    // stays on screen.
    void loadsAndShowsTheLatest()
    {
        // The month reply is slow and the custom one immediate, so the replies come back in the
        // opposite order to the requests.
        m_server.on("GET", "sales/dashboard/?range=month",
                    FakeReply::json(200, dashboardReply()).delayed(500));
        m_server.on("GET", "sales/dashboard/?range=custom",
                    FakeReply::json(200, j("{'sales_summary':{'total_sales_usd':5}}")));
        // Created before the page, so that it counts both replies from the start.
        NetworkWatch replies;
        SalesDashboardPage *page = openSales(QSize(1400, 1000));
        QTRY_VERIFY(page->isLoading());
        // The range may change only after the month request has reached the server; otherwise
        // there might be a single request and no race to check.
        QVERIFY(m_server.waitForRequests(1));
        page->setCustomRange(QDate(2026, 3, 1), QDate(2026, 3, 15));
        QTRY_VERIFY(!page->isLoading());
        QCOMPARE(page->data()->value("sales_summary").toObject().value("total_sales_usd").toInt(),
                 5);
        // The slower month reply arrives after the custom one and is dropped.
        QTRY_COMPARE_WITH_TIMEOUT(replies.finished(QStringLiteral("sales/dashboard/")), 2, 10000);
        // Gives the late reply the chance to reach the page. Without this the check below could
        // pass simply because nothing had been handled yet.
        QCoreApplication::processEvents();
        QCOMPARE(page->data()->value("sales_summary").toObject().value("total_sales_usd").toInt(),
                 5);
        // The last request must be the custom one and carry its start date.
        const FakeRequest last = m_server.requestsTo("GET", "sales/dashboard/").last();
        QCOMPARE(last.queryValue("start_date"), QStringLiteral("2026-03-01"));
    }

    // The revenue breakdown's labels show whole at 1200 and 1400 px: the bars give way first.
    void salesBreakdownLabelsWhole_data()
    {
        QTest::addColumn<int>("width");
        QTest::newRow("1200") << 1200;
        QTest::newRow("1400") << 1400;
    }
    void salesBreakdownLabelsWhole()
    {
        QFETCH(int, width);
        m_server.on("GET", "sales/dashboard/?range=month", FakeReply::json(200, dashboardReply()));
        SalesDashboardPage *page = openSales(QSize(width, 1000));
        QTRY_COMPARE(page->layoutShown(), SalesDashboardPage::Layout::Desktop);
        // The rows appear with the data and may come a little after the layout changes, so they
        // are waited for.
        QTRY_VERIFY(!page->findChildren<QWidget *>("salesDashboardBreakdownRow").isEmpty());
        QTest::qWait(20);
        // A row keeps its full label in a property. If none of its QLabel texts equals it, the
        // label was cut or elided to make room for the bar.
        for (QWidget *row : page->findChildren<QWidget *>("salesDashboardBreakdownRow")) {
            const QString label = row->property("label").toString();
            bool whole = false;
            for (auto *shown : row->findChildren<QLabel *>())
                whole = whole || shown->text() == label;
            QVERIFY2(whole, qPrintable(label));
        }
        saveScreenshot(m_host.get(), QStringLiteral("sales_dashboard_breakdown_%1").arg(width));
    }

    // Opened in light, the sales dashboard (desktop, and compact with a failed task list)
    // follows a switch to dark and back.
    void salesFollowsThemeSwitch()
    {
        m_server.on("GET", "sales/dashboard/", FakeReply::json(200, dashboardReply()));
        // The failing task list puts the error card on the page, so its colours are part of the
        // check too.
        m_server.on("GET", "tasks/today/", FakeReply::json(500, j("{'detail':'down'}")));
        SalesDashboardPage *page = openSales(QSize(1400, 1000));
        QTRY_VERIFY(!page->tasksLoading() && page->data().has_value() && !page->isLoading());
        // Stops here when the first check fails, as the compact one would only repeat the trouble.
        if (!checkFollowsTheme(m_host.get(), QStringLiteral("sales_dashboard"))) return;
        // 700 px lies between the limits of 600 and 900, so the open page changes to its compact
        // layout without a new load.
        m_host->resize(700, 1200);
        QTRY_COMPARE(page->layoutShown(), SalesDashboardPage::Layout::Compact);
        checkFollowsTheme(m_host.get(), QStringLiteral("sales_dashboard_compact"));
    }

    // Opened in light, a top product's and a top customer's details follow a switch to dark and
    // back.
    void salesTopDetailFollowsThemeSwitch_data()
    {
        // An index into one list that holds ten products followed by ten customers: 2 is the third
        // product and 12 the third customer.
        QTest::addColumn<int>("row");
        QTest::newRow("product") << 2;
        QTest::newRow("customer") << 12;
    }
    void salesTopDetailFollowsThemeSwitch()
    {
        QFETCH(int, row);
        m_server.on("GET", "sales/dashboard/", FakeReply::json(200, dashboardReply()));
        SalesDashboardPage *page = openSales(QSize(1400, 1400));
        QTRY_COMPARE(page->layoutShown(), SalesDashboardPage::Layout::Desktop);
        const auto rows = page->findChildren<QWidget *>("salesDashboardTopRow");
        // The reply has 12 of each, and ten of each are shown.
        QCOMPARE(rows.size(), 20);
        click(rows[row]);
        // Looked for in the whole application, because the details open as a card of their own and
        // not inside the page.
        auto *detail = findInApp<QWidget>("salesDashboardTopDetail");
        QVERIFY(detail);
        QTRY_VERIFY(detail->isVisible());
        checkFollowsTheme(detail, row < 10 ? QStringLiteral("sales_dashboard_top_product")
                                           : QStringLiteral("sales_dashboard_top_customer"));
        click(findByName(detail, "salesDashboardTopDetailClose"));
        QTRY_VERIFY(!detail->isVisible());
    }

    // A first load that fails while there is nothing to keep: the layout is the empty one, but the
    // page must not claim that there is no data.
    void failureKeepsWhatWasShown()
    {
        m_server.on("GET", "sales/dashboard/", FakeReply::json(500, j("{}")));
        SalesDashboardPage *page = openSales(QSize(700, 900));
        // Waits for the request before waiting for the load to end. A page that has not begun to
        // load is not loading either.
        QTRY_VERIFY(m_server.requestsTo("GET", "sales/dashboard/").size() == 1);
        QTRY_VERIFY(!page->isLoading());
        QCOMPARE(page->layoutShown(), SalesDashboardPage::Layout::Empty);
        QVERIFY(!showsText(page, QStringLiteral("No data available")));
        // The message may stand in the page or in a toast; either is enough here.
        QTRY_VERIFY(showsText(m_host.get(), QStringLiteral("Failed to load sales dashboard.")) ||
                    findInApp<QWidget>(QStringLiteral("tilloraToast")) != nullptr);
    }

    // A first load that fails, or whose reply is no record, shows the failure with Retry, never
    // "No data available" or a period of zeros; Retry loads again, and its notice goes.
    void firstLoadFailureOffersRetry_data()
    {
        // Four rows answer with status 200 and still must fail: a list, a cut reply, an empty
        // object and a record whose figures are all null. They guard against showing a month of
        // zeros as if it were real.
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("server error") << 500 << j("{'detail':'down'}");
        QTest::newRow("a list for the record") << 200 << j("[{'sales_summary':{}}]");
        QTest::newRow("html") << 500 << QByteArray("<html><body>Bad gateway</body></html>");
        QTest::newRow("truncated json") << 200 << j("{'sales_summary':{'total_sales_usd':'12");
        QTest::newRow("no figures") << 200 << j("{}");
        QTest::newRow("every figure null")
            << 200
            << j("{'sales_summary':{'total_sales_usd':null,'invoice_count':null},"
                 "'trends':null,'top_customers':[{'customer':null,'total_sales_usd':null}]}");
    }
    void firstLoadFailureOffersRetry()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        // Sends pages of HTML as such and everything else as JSON, including the body that is cut
        // off.
        m_server.on("GET", "sales/dashboard/",
                    body.startsWith("<html") ? FakeReply::html(status, body)
                                             : FakeReply::json(status, body));
        // Toasts last long enough that only a withdrawn one is gone.
        TilloraToasts::setTimeScaleForTests(100);
        // Brings the normal toast time back however the test ends. A failing check returns from
        // the function early, so a plain call at the end could be skipped.
        const auto restore = qScopeGuard([] { TilloraToasts::setTimeScaleForTests(1); });
        // Used for both openings below, since the texts shown depend on the layout and so on the
        // width.
        const QSize size(1030, 900);
        SalesDashboardPage *page = openSales(size);
        QTRY_VERIFY(page->loadError().has_value());
        // The error can be set while other parts of the refresh are still running; the page should
        // be at rest before it is read.
        QTRY_VERIFY(!page->isRefreshing());
        QVERIFY(!page->data().has_value());
        auto *failure = findByName<QWidget>(page, "salesDashboardLoadFailure");
        QVERIFY(failure->isVisible());
        QVERIFY(!showsText(page, QStringLiteral("No data available")));
        // Zeros would be as misleading as the empty notice: they look like a month without sales.
        QVERIFY(!showsText(page, QStringLiteral("0.00$")));
        QCOMPARE(toastText(), QStringLiteral("Failed to load sales dashboard."));
        // Replaced before the click, because the retry sends its request straight away.
        m_server.on("GET", "sales/dashboard/", FakeReply::json(200, dashboardReply()));
        click(findByName<QWidget>(failure, "loadFailureRetry"));
        QTRY_COMPARE(page->layoutShown(), SalesDashboardPage::Layout::Desktop);
        QVERIFY(!page->loadError());
        // The failure notice went with the failure.
        QTRY_COMPARE(toastText(), QString());
        // Retry shows what a first load of the same reply shows.
        QTRY_VERIFY(!page->isRefreshing());
        // Widgets a rebuild laid out are shown by a queued call: deliver it before reading.
        QCoreApplication::sendPostedEvents();
        // Copied before the next openSales(), which deletes this page and its failure panel.
        const QStringList retried = shownTexts(page);
        SalesDashboardPage *first = openSales(size);
        QTRY_COMPARE(first->layoutShown(), SalesDashboardPage::Layout::Desktop);
        // A page after a retry must show exactly the texts of a page that loaded well the first
        // time, so nothing of the failure may be left behind.
        QTRY_COMPARE(shownTexts(first), retried);
    }

    // In the sales workspace of a narrow window the refresh sits in the workspace header.
    void narrowWorkspaceHeaderRefreshes()
    {
        // Builds the whole sales module instead of calling openSales(), since the button under
        // test belongs to the workspace around the page.
        m_server.on("GET", "sales/dashboard/", FakeReply::json(200, dashboardReply()));
        m_server.on("GET", "tasks/today/", FakeReply::json(200, j("[]")));
        m_host = std::make_unique<QWidget>();
        m_host->resize(420, 900);
        auto *layout = new QVBoxLayout(m_host.get());
        layout->setContentsMargins(0, 0, 0, 0);
        auto *root = new Navigator(m_host.get());
        layout->addWidget(root);
        // The route has to be known before replaceAll() goes to it. The builder makes the module
        // with admin rights and opens it on its dashboard.
        root->registerRoute(QStringLiteral("/home"), [](const RouteArgs &) -> QWidget * {
            return new SalesModule(SalesAccess::admin(), QStringLiteral("/dashboard"),
                                   QVariantMap{{QStringLiteral("businessId"), 1}});
        });
        root->replaceAll(QStringLiteral("/home"));
        m_host->show();
        SalesDashboardPage *page = nullptr;
        // The page appears some time after the window is shown. The search sits inside the
        // condition, so it is repeated until it finds the page.
        QTRY_VERIFY((page = m_host->findChild<SalesDashboardPage *>()) != nullptr);
        QTRY_VERIFY(page->data().has_value() && !page->isRefreshing());
        QWidget *button = nullptr;
        QTRY_VERIFY((button = m_host->findChild<QWidget *>("salesDashboardMobileRefresh")) &&
                    button->isVisible() && button->isEnabled());
        // The button's lower right corner, in the window's coordinates, must lie within the
        // window: it is not pushed out at 420 px.
        QVERIFY(m_host->rect().contains(button->mapTo(m_host.get(), button->rect().bottomRight())));
        QVERIFY(!saveScreenshot(m_host.get(), QStringLiteral("sales_dashboard_workspace_420"))
                     .isEmpty());
        // The delay leaves time to see the button disabled while the refresh runs.
        m_server.on("GET", "sales/dashboard/", FakeReply::json(200, dashboardReply()).delayed(300));
        click(button);
        QTRY_VERIFY(page->isRefreshing());
        QVERIFY(!button->isEnabled());
        QCOMPARE(page->layoutShown(), SalesDashboardPage::Layout::Narrow);
        QTRY_VERIFY(!page->isRefreshing());
        QTRY_VERIFY(button->isEnabled());
        // The first load and the one refresh.
        QCOMPARE(m_server.requestsTo("GET", "sales/dashboard/").size(), 2);
    }

    // Refresh (its button, F5) reloads the figures and today's tasks; while it runs the button
    // is disabled, a second press sends nothing and the figures shown stay; a failed refresh
    // keeps them too.
    void refreshReloadsKeepingTheFigures_data()
    {
        // The two widths take different ways to a refresh: the desktop page has its own button,
        // the narrow one is refreshed with F5.
        QTest::addColumn<int>("width");
        QTest::newRow("desktop") << 1280;
        QTest::newRow("narrow") << 420;
    }
    void refreshReloadsKeepingTheFigures()
    {
        QFETCH(int, width);
        m_server.on("GET", "sales/dashboard/", FakeReply::json(200, dashboardReply()));
        m_server.on("GET", "tasks/today/", FakeReply::json(200, j("[]")));
        SalesDashboardPage *page = openSales(QSize(width, 900));
        QTRY_VERIFY(page->data().has_value() && !page->isRefreshing());
        // Key presses reach the page only in an active window, and the focus is set to the page so
        // that F5 ends up there.
        QVERIFY(QTest::qWaitForWindowActive(m_host.get()));
        page->setFocus(Qt::OtherFocusReason);
        const SalesDashboardPage::Layout shown = page->layoutShown();
        // Searched for again at each use and not kept, as the page may rebuild its widgets during
        // a refresh. It gives null on the narrow page.
        const auto refreshButton = [page]() {
            return page->findChild<QWidget *>(QStringLiteral("salesDashboardRefresh"));
        };
        // Slow enough for the checks and extra attempts below to fall into the running refresh.
        m_server.on(
            "GET", "sales/dashboard/",
            FakeReply::json(200, j("{'sales_summary':{'total_sales_usd':5}}")).delayed(400));
        if (QWidget *button = refreshButton()) {
            QVERIFY(button->isEnabled());
            click(button);
        } else {
            // A narrow page carries its refresh in the workspace header; F5 does the same.
            QCOMPARE(width, 420);
            QTest::keyClick(page, Qt::Key_F5);
        }
        QTRY_VERIFY(page->isRefreshing());
        QCOMPARE(page->layoutShown(), shown);
        if (QWidget *again = refreshButton()) QVERIFY(!again->isEnabled());
        // Two further attempts during the refresh, one by call and one by key. The counts below
        // stay at 2, the first load and one refresh, so both attempts were ignored.
        page->refresh();
        QTest::keyClick(page, Qt::Key_F5);
        QTRY_VERIFY(!page->isRefreshing());
        QCOMPARE(m_server.requestsTo("GET", "sales/dashboard/").size(), 2);
        // The tasks are read together with the figures, also once for each refresh.
        QCOMPARE(m_server.requestsTo("GET", "tasks/today/").size(), 2);
        if (QWidget *again = refreshButton()) QVERIFY(again->isEnabled());
        QVERIFY(
            !saveScreenshot(m_host.get(), QStringLiteral("sales_dashboard_refreshed_%1").arg(width))
                 .isEmpty());

        // From here a refresh fails, and the page now has figures to lose.
        m_server.on("GET", "sales/dashboard/", FakeReply::json(500, j("{'detail':'down'}")));
        const QJsonObject before = *page->data();
        page->refresh();
        // Waiting for the start and then for the end makes sure that the failed refresh really
        // took place before the data is compared.
        QTRY_VERIFY(page->isRefreshing());
        QTRY_VERIFY(!page->isRefreshing());
        QCOMPARE(*page->data(), before);
        QCOMPARE(page->layoutShown(), shown);
        // The failure panel is for a page with nothing to show; here the older figures stay
        // without it.
        QVERIFY(!page->findChild<QWidget *>(QStringLiteral("salesDashboardLoadFailure")));
    }

    // A refresh (the button, F5) of a scrolled dashboard leaves it where the user was reading.
    void refreshKeepsTheScrollPosition_data()
    {
        QTest::addColumn<int>("width");
        QTest::newRow("desktop") << 1280;
        QTest::newRow("compact") << 700;
        QTest::newRow("narrow") << 420;
    }
    void refreshKeepsTheScrollPosition()
    {
        QFETCH(int, width);
        m_server.on("GET", "sales/dashboard/", FakeReply::json(200, dashboardReply()));
        m_server.on("GET", "tasks/today/", FakeReply::json(200, j("[]")));
        // Only 420 px high, so that the page has to scroll at each of the three widths.
        SalesDashboardPage *page = openSales(QSize(width, 420));
        QTRY_VERIFY(page->data().has_value() && !page->isRefreshing());
        auto *scroll = findByName<QScrollArea>(page, "salesDashboardScroll");
        QScrollBar *bar = scroll->verticalScrollBar();
        QTRY_VERIFY(bar->maximum() > 200);
        // Half way down, and with a range above 200 px, the position is far from both ends. A jump
        // to the top or a cut at the bottom would be noticed.
        const int where = bar->maximum() / 2;
        bar->setValue(where);
        // The same figures, only later, so the content keeps its height and the old position stays
        // valid.
        m_server.on("GET", "sales/dashboard/", FakeReply::json(200, dashboardReply()).delayed(200));
        QVERIFY(QTest::qWaitForWindowActive(m_host.get()));
        page->setFocus(Qt::OtherFocusReason);
        QTest::keyClick(page, Qt::Key_F5);
        QTRY_VERIFY(page->isRefreshing());
        // Checked twice, while the refresh runs and after its result is laid out, because either
        // rebuild could move the page.
        QCOMPARE(bar->value(), where);
        QTRY_VERIFY(!page->isRefreshing());
        QCOMPARE(m_server.requestsTo("GET", "sales/dashboard/").size(), 2);
        QTest::qWait(20);
        QCOMPARE(bar->value(), where);
    }

    // Reads the key figures, the top lists and the money rows of one desktop page against the
    // values in dashboardReply().
    void desktopFigures()
    {
        m_server.on("GET", "sales/dashboard/", FakeReply::json(200, dashboardReply()));
        SalesDashboardPage *page = openSales(QSize(1400, 1400));
        QTRY_COMPARE(page->layoutShown(), SalesDashboardPage::Layout::Desktop);
        // Cards are looked up by title, so the checks do not depend on the order in which they are
        // found.
        QHash<QString, QWidget *> kpis;
        for (QWidget *card : page->findChildren<QWidget *>("salesDashboardKpi"))
            kpis.insert(card->property("kpiTitle").toString(), card);
        QCOMPARE(kpis.size(), 5);
        // The caption shows the previous period of the reply with the year left out.
        QCOMPARE(kpis["Total Sales"]->property("kpiCaption").toString(),
                 QStringLiteral("vs 11-01 - 11-30"));
        // The reply says -7.26; the text has one decimal and no minus sign.
        QCOMPARE(findByName<QLabel>(kpis["Total Sales"], "salesDashboardKpiChange")->text(),
                 QStringLiteral("7.3%"));
        QVERIFY(kpis.contains("Profit"));
        // From the 72.04 of the reply, cut to one decimal.
        QCOMPARE(kpis["Collected"]->property("kpiCaption").toString(),
                 QStringLiteral("Rate 72.0%"));
        // The same height means that both cards stand in one row.
        QCOMPARE(kpis["Total Sales"]->y(), kpis["Profit"]->y());
        // Closings exist, so collected is the closings' figure.
        QCOMPARE(DashboardFigures::fromReply(*page->data()).collected().toText(),
                 QStringLiteral("9500"));
        const auto rows = page->findChildren<QWidget *>("salesDashboardTopRow");
        QCOMPARE(rows.size(), 20);
        // Four accounts are in the reply, but the idle one has counted zero and gets no row.
        QCOMPARE(page->findChildren<QLabel *>("salesDashboardMoneyRowAmount").size(), 3);
        // The third row of the products, so its card must give the rank as #3.
        click(rows[2]);
        auto *detail = findInApp<QWidget>("salesDashboardTopDetail");
        QVERIFY(detail);
        QTRY_VERIFY(detail->isVisible());
        QCOMPARE(findByName<QLabel>(detail, "salesDashboardTopDetailValue")->text(),
                 QStringLiteral("#3"));
        // The dim behind the card is named Close, but a press on it leaves the card open.
        auto *barrier = findInApp<QWidget>("tilloraDialogBarrier");
        QVERIFY(barrier);
        QCOMPARE(barrier->accessibleName(), QStringLiteral("Close"));
        // Pressed near the corner of the dim, where the card does not cover it.
        QTest::mouseClick(barrier, Qt::LeftButton, {}, QPoint(4, 4));
        // A closing would begin in this time; only then does the check that the card is still open
        // mean something.
        QTest::qWait(20);
        QVERIFY(detail->isVisible());
        click(findByName(detail, "salesDashboardTopDetailClose"));
        QTRY_VERIFY(!detail->isVisible());
    }

    // A shilling business's closing figures are long ("10,755.24KES"): in the Money Accounts
    // panel of a 1280 px window (the page beside the module's sidebar, about 1030 px) each one
    // fits its third of the panel, smaller or cut with an ellipsis, never running into the next.
    void moneyAccountsFiguresFitTheirPanel()
    {
        // Replaces the dollar settings of setUp(), since it is the longer currency code that makes
        // the figures wide.
        m_server.on("GET", "business-settings/me/",
                    FakeReply::json(200, j("{'base_currency':'KES','enabled_currencies':['KES',"
                                           "'USD']}")));
        // Takes the shared reply and swaps a single section, so the rest of the page is filled as
        // usual. The difference of -1234567.89 is the longest figure of the three.
        QJsonObject reply = QJsonDocument::fromJson(dashboardReply()).object();
        reply["session_closing_summary"] = QJsonObject{{"counted_usd", "10755.24"},
                                                       {"expected_usd", "10755.24"},
                                                       {"difference_usd", "-1234567.89"}};
        m_server.on("GET", "sales/dashboard/",
                    FakeReply::json(200, QJsonDocument(reply).toJson(QJsonDocument::Compact)));
        // The width that is left for the page beside the sidebar. It is above 900, so the desktop
        // layout is used.
        SalesDashboardPage *page = openSales(QSize(1030, 900));
        QTRY_VERIFY(page->data().has_value() && !page->isLoading());
        // The figures are written with their currency only once the scope has its data, and the
        // fit is judged on those final texts.
        QTRY_VERIFY_WITH_TIMEOUT(TilloraCurrencyDisplayScope::of(page).loaded, 10000);
        QTRY_VERIFY(showsText(page, QStringLiteral("10,755.24KES")));
        QTRY_COMPARE(page->layoutShown(), SalesDashboardPage::Layout::Desktop);
        checkFits(m_host.get(), QStringLiteral("sales_dashboard_money_figures"), 1030, 900, false);
    }

    // Which picture address a top row leads to, and whether the image cache would fetch it. These
    // are two separate questions, so they have a column each.
    void topImageUrls_data()
    {
        QTest::addColumn<QByteArray>("row");
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("fetched");
        // The first key holds spaces and the second the text "null"; both count as empty, and the
        // third key is used. "API" in the expected address stands for the server's own root.
        QTest::newRow("blank and null skipped, a path on the API")
            << j("{'product_image_url':'  ','image_url':'null','thumbnail_url':'/media/p.png'}")
            << "API/media/p.png" << true;
        QTest::newRow("another host with a scheme")
            << j("{'image':'https://cdn.example.com/a.png'}") << "https://cdn.example.com/a.png"
            << true;
        // The address is still returned; it is the cache that refuses it.
        QTest::newRow("a scheme that is not fetched")
            << j("{'image_url':'ftp://files.example.com/a.png'}") << "ftp://files.example.com/a.png"
            << false;
        QTest::newRow("no picture") << j("{'image_url':null,'image':''}") << "" << false;
    }
    void topImageUrls()
    {
        QFETCH(QByteArray, row);
        QFETCH(QString, url);
        QFETCH(bool, fetched);
        // The order of the keys is the order of preference.
        const QStringList keys{"product_image_url", "image_url", "thumbnail_url", "image"};
        const std::optional<QUrl> got = topImageUrl(obj(row), keys);
        // The server's address is known only at run time, so it is filled in here. Cut at the
        // slashes, parts 0 to 2 of an address are the scheme, an empty part and the host with its
        // port.
        url.replace(QStringLiteral("API/"),
                    ApiClient::baseUrl().toString().section('/', 0, 2) + '/');
        QCOMPARE(got ? got->toString() : QString(), url);
        QCOMPARE(got && ImageCache::isAllowed(*got), fetched);
    }

    // Statuses of today's logs, and the line and percentage the card shows for them. "DONE" counts
    // in either case and "COMPLETED" counts as well; "SKIPPED" and a task without a log do not. So
    // 3 of 4 is 75% and 1 of 3 is 33%.
    void todayTasks_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QStringList>("logs");
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("percent");
        QTest::newRow("none today") << 200 << QStringList() << "No today tasks available"
                                    << "0%";
        QTest::newRow("three of four")
            << 200 << QStringList{"DONE", "done", "", "COMPLETED"} << "3 of 4 tasks completed today"
            << "75%";
        QTest::newRow("one of three")
            << 200 << QStringList{"DONE", "SKIPPED", ""} << "1 of 3 tasks completed today"
            << "33%";
        QTest::newRow("failed") << 500 << QStringList() << "Today Tasks Error"
                                << "";
    }
    void todayTasks()
    {
        QFETCH(int, status);
        QFETCH(QStringList, logs);
        QFETCH(QString, line);
        QFETCH(QString, percent);
        QJsonArray tasks;
        // Makes one task for each status, with ids from 1.
        for (int i = 0; i < logs.size(); ++i)
            tasks.push_back(todayTask(i + 1, logs[i]));
        m_server.on("GET", "sales/dashboard/", FakeReply::json(200, dashboardReply()));
        m_server.on("GET", "tasks/today/",
                    status == 200 ? FakeReply::json(200, QJsonDocument(tasks).toJson())
                                  : FakeReply::json(status, j("{'detail':'down'}")));
        SalesDashboardPage *page = openSales(QSize(700, 1200));
        QTRY_VERIFY(!page->tasksLoading() && page->data().has_value() && !page->isLoading());
        // Only a failed read may set the error. An empty list is a valid answer with its own text.
        QCOMPARE(page->tasksError().has_value(), status != 200);
        QTRY_VERIFY(showsText(page, line));
        // The failed row has an empty percentage, which means there is none to look for.
        if (!percent.isEmpty()) QVERIFY(showsText(page, percent));
        if (status != 200) QVERIFY(showsText(page, QStringLiteral("Tap to open Tasks Dashboard")));
    }

    // The tasks card opens the tasks board of the workspace it is in: an employee's board for an
    // employee, whose guard would send them home from the admin one.
    void tasksCardOpensTheWorkspacesBoard_data()
    {
        QTest::addColumn<bool>("employee");
        QTest::addColumn<QString>("route");
        QTest::newRow("admin") << false << "/admin/plans/tasks-dashboard";
        QTest::newRow("employee") << true << "/employee/plans/tasks-dashboard";
    }
    void tasksCardOpensTheWorkspacesBoard()
    {
        QFETCH(bool, employee);
        QFETCH(QString, route);
        m_server.on("GET", "sales/dashboard/", FakeReply::json(200, dashboardReply()));
        m_server.on("GET", "tasks/today/", FakeReply::json(200, j("[]")));
        m_host = std::make_unique<QWidget>();
        m_host->resize(800, 1000);
        auto *layout = new QVBoxLayout(m_host.get());
        layout->setContentsMargins(0, 0, 0, 0);
        auto *root = new Navigator(m_host.get());
        layout->addWidget(root);
        // The navigator calls this builder later, so "employee" is captured by value. The employee
        // gets only the rights to see reports and sales; the admin gets full access.
        root->registerRoute(QStringLiteral("/home"), [employee](const RouteArgs &) -> QWidget * {
            auto access =
                employee ? SalesAccess::fromPermissionCodes(false, {QStringLiteral("reports.view"),
                                                                    QStringLiteral("sales.view")})
                         : SalesAccess::admin();
            return new SalesModule(access, QStringLiteral("/dashboard"),
                                   QVariantMap{{QStringLiteral("businessId"), 1}});
        });
        // Both boards are registered in either case, so a wrong choice ends on the other board and
        // is seen as a wrong route name.
        for (const char *board :
             {"/admin/plans/tasks-dashboard", "/employee/plans/tasks-dashboard"})
            root->registerRoute(QString::fromLatin1(board), [](const RouteArgs &args) -> QWidget * {
                auto *board = new QLabel(args.name);
                board->setProperty("businessId", args.value("businessId"));
                return board;
            });
        root->replaceAll(QStringLiteral("/home"));
        m_host->show();
        SalesDashboardPage *page = nullptr;
        QTRY_VERIFY((page = m_host->findChild<SalesDashboardPage *>()) != nullptr);
        QTRY_VERIFY(!page->tasksLoading() && !page->isLoading());
        QWidget *card = nullptr;
        QTRY_VERIFY((card = page->findChild<QWidget *>(QStringLiteral("salesDashboardTasks"))) !=
                    nullptr);
        click(card);
        QTRY_COMPARE(root->currentRouteName(), route);
        // The id given to the sales module must travel on to the board.
        QCOMPARE(root->currentPage()->property("businessId").toLongLong(), 1);
    }

    // The charts go through the charts module: the desktop trend as bars with a label per
    // chosen day, the compact trends as three lines, each with its tooltip.
    void chartsThroughTheChartsModule()
    {
        // The charts live in a loadable module. Its table of functions offers the tooltip for a
        // point, so the test can ask for one without moving a mouse.
        const ChartsApi *api = loadableModule<ChartsApi>(kChartsModule, kChartsEntry);
        QVERIFY(api && api->tooltipAt);
        m_server.on("GET", "sales/dashboard/", FakeReply::json(200, dashboardReply()));
        SalesDashboardPage *page = openSales(QSize(1400, 1400));
        QTRY_COMPARE(page->layoutShown(), SalesDashboardPage::Layout::Desktop);
        QTRY_VERIFY(!page->tasksLoading() && !page->isLoading());
        QTRY_VERIFY_WITH_TIMEOUT(TilloraCurrencyDisplayScope::of(page).loaded, 10000);
        QWidget *bars = nullptr;
        QTRY_VERIFY((bars = page->findChild<QWidget *>(
                         QStringLiteral("salesDashboardTrendChart"))) != nullptr);
        // A chart that is not laid out yet has no useful width, and the search below goes by its
        // width.
        QTRY_VERIFY(bars->width() > 200);
        const QDate first(QDate::currentDate().year(), QDate::currentDate().month(), 1);
        // 16 days, a label every third: the first bar's tooltip names the day as received.
        QString tip;
        // Goes from the left edge at half height until something answers. It stops at a quarter of
        // the width, which covers about four of the 16 days.
        for (int x = 0; x < bars->width() / 4 && tip.isEmpty(); ++x)
            tip = api->tooltipAt(bars, QPoint(x, bars->height() / 2));
        QVERIFY2(tip.startsWith(first.toString(Qt::ISODate) + '\n'), qPrintable(tip));
        // The sales of day 0 in the sample reply.
        QVERIFY2(tip.contains(QStringLiteral("300")), qPrintable(tip));
        // Outside the chart there is no tooltip, and the answer is empty text.
        QCOMPARE(api->tooltipAt(bars, QPoint(bars->width() + 50, 0)), QString());

        // Resizing the same page to 800 px leads to the compact layout, whose chart is a different
        // widget.
        m_host->resize(800, 1400);
        QTRY_COMPARE(page->layoutShown(), SalesDashboardPage::Layout::Compact);
        QWidget *lines = nullptr;
        QTRY_VERIFY((lines = page->findChild<QWidget *>(
                         QStringLiteral("salesDashboardTrendsChart"))) != nullptr);
        QTRY_VERIFY(lines->width() > 200);
        tip.clear();
        // Now from the right edge inwards, up to the middle.
        for (int x = lines->width() - 1; x > lines->width() / 2 && tip.isEmpty(); --x)
            tip = api->tooltipAt(lines, QPoint(x, lines->height() / 2));
        const QStringList parts = tip.split('\n');
        // Two lines for each of the three series, its name and its value, which is why the names
        // stand at 0, 2 and 4.
        QCOMPARE(parts.size(), 6);
        QCOMPARE(parts[0], QStringLiteral("Sales"));
        QCOMPARE(parts[2], QStringLiteral("Collected"));
        QCOMPARE(parts[4], QStringLiteral("Profit"));
        QVERIFY(findByName(page, "salesDashboardServiceChart"));
    }

    // All six pairs of three widths and two themes. 700 px gives the compact layout, 1100 and 1500
    // px the desktop one.
    void screenshots_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("dark");
        for (int width : {700, 1100, 1500})
            for (bool dark : {false, true})
                QTest::addRow("%d-%s", width, dark ? "dark" : "light") << width << dark;
    }
    void screenshots()
    {
        QFETCH(int, width);
        QFETCH(bool, dark);
        useAppearance(dark);
        m_server.on("GET", "sales/dashboard/", FakeReply::json(200, dashboardReply()));
        // Three of four tasks are done, so the card in the picture shows a part and not an empty
        // or full state.
        m_server.on("GET", "tasks/today/",
                    FakeReply::json(
                        200, QJsonDocument(QJsonArray{todayTask(1, "DONE"), todayTask(2, "DONE"),
                                                      todayTask(3, "DONE"), todayTask(4, "")})
                                 .toJson()));
        SalesDashboardPage *page = openSales(QSize(width, 1500));
        QTRY_VERIFY(page->data().has_value() && !page->isLoading());
        QTRY_VERIFY_WITH_TIMEOUT(TilloraCurrencyDisplayScope::of(page).loaded, 10000);
        // Figures that are still being converted show "..."; the picture should be taken after
        // that.
        QTRY_VERIFY(!showsText(page, QStringLiteral("...")));
        QTRY_VERIFY(!page->tasksLoading());
        QTest::qWait(400); // the charts' 150 ms animation
        QCoreApplication::processEvents();
        // An empty path would mean that no picture was written.
        QVERIFY(!saveScreenshot(m_host.get(),
                                QStringLiteral("sales_dashboard_%1_%2")
                                    .arg(width)
                                    .arg(dark ? QStringLiteral("dark") : QStringLiteral("light")))
                     .isEmpty());
    }

    // The sales dashboard of a shilling business, in each of its layouts, fits 420, 800 and
    // 1400 px windows in both themes.
    void salesFits_data() { addFitRows(FitRows::widthsInOne); }
    void salesFits()
    {
        QFETCH(bool, dark);
        // In force before the page is opened, so the page is built in the theme being checked.
        const InAppearance appearance(dark);
        // The KES base makes the money texts longer than in dollars, which is the harder case for
        // the fit.
        m_server.on("GET", "business-settings/me/",
                    FakeReply::json(200, j("{'base_currency':'KES','enabled_currencies':['KES',"
                                           "'USD']}")));
        m_server.on("GET", "sales/dashboard/", FakeReply::json(200, dashboardReply()));
        m_server.on(
            "GET", "tasks/today/",
            FakeReply::json(
                200, QJsonDocument(QJsonArray{todayTask(1, "DONE"), todayTask(2, "")}).toJson()));
        SalesDashboardPage *page = openSales(QSize(fitWidths().first(), 900));
        QTRY_VERIFY(page->data().has_value() && !page->isLoading() && !page->tasksLoading());
        QTRY_VERIFY_WITH_TIMEOUT(TilloraCurrencyDisplayScope::of(page).loaded, 10000);
        QTRY_VERIFY(!showsText(page, QStringLiteral("...")));
        checkFitsAtEveryWidth(m_host.get(), QStringLiteral("fit_sales_dashboard"), 900, dark);
    }

    // ---- Owner's dashboard -----------------------------------------------------------------

    void monthRanges()
    {
        // December is checked because the end of the month is next to a change of year.
        const auto dec = pro_dashboard::MonthRange::current(QDate(2026, 12, 9));
        QCOMPARE(dec.end, QDate(2026, 12, 31));
        QCOMPARE(dec.monthParam(), QStringLiteral("2026-12"));
        const auto feb = pro_dashboard::MonthRange::current(QDate(2028, 2, 3));
        // Seven empty optionals, one for each read: an empty one stands for a read that failed.
        pro_dashboard::Data none =
            pro_dashboard::fromReplies(feb, QList<std::optional<QJsonValue>>(7));
        QVERIFY(none.allFailed());
        // One point for each day even without data, and February 2028 is in a leap year, so 29.
        QCOMPARE(none.cashFlowPoints(usdData()).size(), 29);
        QCOMPARE(pro_dashboard::MonthRange::current(QDate(2026, 3, 4)).label(),
                 QStringLiteral("Mar 1 - Mar 31, 2026"));
        // With nothing loaded the metrics are zero and the breakdown is empty, so neither needs a
        // check for failed reads before it is called.
        const auto m = none.metrics(usdData());
        QVERIFY(m.totalSales.isZero() && m.netProfit.isZero());
        QVERIFY(none.expenseBreakdown(usdData()).isEmpty());
    }

    // The small readers and texts of the owner's dashboard. They differ in places from those of
    // the sales page.
    void ownerReaders()
    {
        // Grouping commas are accepted here, while asNum() in readers() gives 0 for such text.
        QCOMPARE(pro_dashboard::num(QJsonValue("1,250.50")).toText(), QStringLiteral("1250.5"));
        // The second argument is used when there is no value.
        QCOMPARE(pro_dashboard::num(QJsonValue(), Decimal::fromInt(3)).toText(),
                 QStringLiteral("3"));
        // Half past one at an offset of three hours is 22:30 of the day before in UTC, and the key
        // is the UTC day.
        QCOMPARE(pro_dashboard::dateKey(QJsonValue("2026-03-06T01:30:00+03:00")),
                 QStringLiteral("2026-03-05"));
        // A text that is no ISO date is not dropped: its leading date part is kept as it stands.
        QCOMPARE(pro_dashboard::dateKey(QJsonValue("06/03/2026 x")), QStringLiteral("06/03/2026"));
        // The rows may also come under "data", and an entry that is no object is left out. The
        // sales page's asListOfMap() keeps such an entry.
        QCOMPARE(pro_dashboard::rows(obj(j("{'data':[{'a':1},2]}"))).size(), 1);
        QCOMPARE(AdminProDashboardScreen::titleCase(QStringLiteral("BANK_TRANSFER")),
                 QStringLiteral("Bank Transfer"));
        QCOMPARE(AdminProDashboardScreen::titleCase(QStringLiteral("  ")), QStringLiteral("-"));
        QCOMPARE(AdminProDashboardScreen::changeText(Decimal()), QStringLiteral("No change"));
        // The text has no sign.
        QCOMPARE(AdminProDashboardScreen::changeText(*Decimal::parse(u"-12.5")),
                 QStringLiteral("12.5%"));
        // Both sides of two limits: five columns from 1120 px, three just below it, two at 620 and
        // one just below that.
        QCOMPARE(AdminProDashboardScreen::kpiColumns(1120), 5);
        QCOMPARE(AdminProDashboardScreen::kpiColumns(1119), 3);
        QCOMPARE(AdminProDashboardScreen::kpiColumns(620), 2);
        QCOMPARE(AdminProDashboardScreen::kpiColumns(619), 1);
    }

    // Works out the same metrics twice: first from the separate reads alone, then with the two
    // reports added, which take over where they have a figure.
    void ownerMetricsOnBothPaths()
    {
        const auto range = pro_dashboard::MonthRange::current(QDate(2026, 3, 10));
        // The position in this list says which read a reply belongs to: 0 is the sales dashboard,
        // 3 the expenses, 4 the purchases, 5 the profit-and-loss report and 6 the purchases
        // report. The positions left empty count as failed.
        QList<std::optional<QJsonValue>> replies(7);
        // The "_base" figure of 900 is preferred to the "_usd" figure of 1. The gross profit is
        // the sales profit of 300 plus the service revenue of 50, so 350.
        replies[0] = QJsonValue(
            obj(j("{'sales_summary':{'total_sales_base':900,'total_sales_usd':1,"
                  "'total_profit_usd':'300'},'service_summary':{'revenue_usd':50,"
                  "'expenses_base':20},'monthly_comparison':{'sales':{'percent_change':4}}}")));
        replies[3] =
            QJsonValue(obj(j("{'results':[{'category_name':'Rent','amount_usd':'','amount':40},"
                             "{'category_name':'Fuel','amount':'170000','currency':'SLSH'}]}")));
        // The first total is null, so the second is used, with its comma read as grouping.
        replies[4] = QJsonValue(
            obj(j("{'summary':{'total_base':null,'total_usd':'1,250.50'},'results':[]}")));
        pro_dashboard::Data noReport = pro_dashboard::fromReplies(range, replies);
        auto m = noReport.metrics(usdData());
        QCOMPARE(m.totalSales.toText(), QStringLiteral("900"));
        QCOMPARE(m.totalPurchases.toText(), QStringLiteral("1250.5"));
        QCOMPARE(m.grossProfit.toText(), QStringLiteral("350"));
        // Rent 40 (the blank "_usd" falls to the amount), fuel 170000 SLSH is 20 in the base.
        QCOMPARE(m.totalExpenses.toText(), QStringLiteral("80"));
        // The gross profit of 350 less expenses of 80, which are rent 40, fuel 20 and service
        // expenses 20.
        QCOMPARE(m.netProfit.toText(), QStringLiteral("270"));
        const auto slices = noReport.expenseBreakdown(usdData());
        // The breakdown holds the two expense categories. The service expenses are part of the
        // total but have no slice of their own.
        QCOMPARE(slices.size(), 2);
        QCOMPARE(slices[0].label, QStringLiteral("Rent"));
        QCOMPARE(slices[1].amount.toText(), QStringLiteral("20"));

        // Now the profit-and-loss report is there. Its labels are matched without regard to case
        // or outer spaces. For the sales, the revenue row of the sections, 4800, is preferred to
        // the summary's 5000.
        replies[5] =
            QJsonValue(obj(j("{'summary':[{'label':'gross profit ','value':'700'},"
                             "{'label':'Net Revenue','value':'5000'}],'sections':[{'rows':["
                             "{'account':'revenue','amount_usd':'4800'}]}]}")));
        replies[6] = QJsonValue(obj(j("{'summary':[{'label':'Total Purchases','value':'1200'}]}")));
        pro_dashboard::Data report = pro_dashboard::fromReplies(range, replies);
        m = report.metrics(usdData());
        QCOMPARE(m.totalSales.toText(), QStringLiteral("4800"));
        QCOMPARE(m.grossProfit.toText(), QStringLiteral("700"));
        // The purchases report also takes over from the purchase list, which gave 1250.5 before.
        QCOMPARE(m.totalPurchases.toText(), QStringLiteral("1200"));
        // The report names no expenses, so they are zero. Once the report is there, the expense
        // rows no longer fill the gap.
        QCOMPARE(m.totalExpenses.toText(), QStringLiteral("0"));
    }

    // A draft expense is listed by the server but counted nowhere: the category split, the total
    // and the cash out count the approved rows (and rows without a status) on both paths, as the
    // profit-and-loss report counts them.
    void ownerExpensesCountTheApprovedOnes()
    {
        const auto range = pro_dashboard::MonthRange::current(QDate(2026, 3, 10));
        QList<std::optional<QJsonValue>> replies(7);
        replies[0] = QJsonValue(QJsonObject{});
        // Four rows, two of which count: 700 approved and 77.25 without a status make 777.25. The
        // draft of 154.10 and the void 30 are left out.
        replies[3] = QJsonValue(obj(
            j("{'results':[{'category_name':'Rent','amount_base':'700','status':'approved',"
              "'expense_date':'2026-03-02'},{'category_name':'Rent','amount_base':'154.10',"
              "'status':'DRAFT','expense_date':'2026-03-03'},{'category_name':'Fuel',"
              "'amount_base':'30','status':'VOID','expense_date':'2026-03-03'},"
              "{'category_name':'Water','amount_base':'77.25','expense_date':'2026-03-04'}]}")));
        // Adds up the slices, so that the category split can be compared with the total of the
        // metrics.
        const auto sliceSum = [](const pro_dashboard::Data &d) {
            Decimal sum;
            for (const auto &s : d.expenseBreakdown(usdData()))
                sum += s.amount;
            return sum.toText();
        };
        const pro_dashboard::Data noReport = pro_dashboard::fromReplies(range, replies);
        QCOMPARE(noReport.metrics(usdData()).totalExpenses.toText(), QStringLiteral("777.25"));
        QCOMPARE(sliceSum(noReport), QStringLiteral("777.25"));
        // The points of the cash flow are running totals, so the last one holds the whole month.
        QCOMPARE(noReport.cashFlowPoints(usdData()).last().cashOut.toText(),
                 QStringLiteral("777.25"));
        // Rent and Water. Fuel has only a void row, so it gets no slice, not even one of zero.
        QCOMPARE(noReport.expenseBreakdown(usdData()).size(), 2);

        // The second path: the total is now read from the report, and it must still equal the sum
        // of the slices, which come from the rows.
        replies[5] = QJsonValue(
            obj(j("{'summary':[{'label':'Operating Expenses','value':'777.25'}],'sections':[]}")));
        const pro_dashboard::Data report = pro_dashboard::fromReplies(range, replies);
        QCOMPARE(report.metrics(usdData()).totalExpenses.toText(), sliceSum(report));
    }

    // "_usd" figures are already in the business's base currency: only amounts in a currency of
    // their own are converted.
    void ownerFiguresInAnotherBase()
    {
        TilloraCurrencyDisplayData slsh = usdData();
        // With shillings as the base, a rate is again units for one unit of the base: 0.0001
        // dollars to the shilling, so 10 dollars are 100,000 shillings.
        slsh.baseCurrency = QStringLiteral("SLSH");
        slsh.rates = {{QStringLiteral("SLSH"), Decimal::fromInt(1)},
                      {QStringLiteral("USD"), *Decimal::parse(u"0.0001")}};
        QList<std::optional<QJsonValue>> replies(7);
        replies[0] = QJsonValue(obj(j("{'sales_summary':{'total_sales_usd':85000,"
                                      "'total_profit_usd':1000},'service_summary':"
                                      "{'expenses_usd':500}}")));
        // The first row has an amount with a currency of its own and is converted. The second has
        // an "_usd" figure, which is already in the base and is taken as it is.
        replies[3] = QJsonValue(obj(j("{'results':[{'category_name':'Fuel','amount':10,"
                                      "'currency':'USD','expense_date':'2026-03-03'},"
                                      "{'category_name':'Rent','amount_usd':700,"
                                      "'expense_date':'2026-03-04'}]}")));
        const auto d = pro_dashboard::fromReplies(
            pro_dashboard::MonthRange::current(QDate(2026, 3, 9)), replies);
        const auto m = d.metrics(slsh);
        QCOMPARE(m.totalSales.toText(), QStringLiteral("85000"));
        QCOMPARE(m.totalExpenses.toText(), QStringLiteral("101200")); // 100000 + 700 + 500
        const auto slices = d.expenseBreakdown(slsh);
        QCOMPARE(slices.first().label, QStringLiteral("Fuel"));
        QCOMPARE(slices.first().amount.toText(), QStringLiteral("100000"));
        // Fuel 100,000 plus rent 700. The 500 of service expenses stands only in the summary and
        // has no day, so it is not in the cash flow.
        QCOMPARE(d.cashFlowPoints(slsh).last().cashOut.toText(), QStringLiteral("100700"));
    }

    // An expense or purchase in a currency the loaded rates cannot convert is left out of every
    // figure and counted, never added to the base figures as it stands.
    void ownerLeavesOutAmountsWithoutARate()
    {
        TilloraCurrencyDisplayData kes = usdData();
        kes.baseCurrency = QStringLiteral("KES");
        // There is no rate for SLSH here, and both rows in that currency below depend on this.
        kes.rates = {{QStringLiteral("KES"), Decimal::fromInt(1)},
                     {QStringLiteral("USD"), *Decimal::parse(u"0.0078")}};
        QList<std::optional<QJsonValue>> replies(7);
        replies[0] = QJsonValue(QJsonObject{});
        // If the 850,000 shillings were added unconverted, they would swamp the 3033.86 of real
        // rent.
        replies[3] = QJsonValue(obj(j("{'results':[{'category_name':'Rent','amount':'3033.86',"
                                      "'currency':'KES','expense_date':'2026-03-03'},"
                                      "{'category_name':'Fuel','amount':'850000',"
                                      "'currency':'SLSH','expense_date':'2026-03-04'}]}")));
        replies[4] = QJsonValue(obj(j("{'results':[{'invoice_date':'2026-03-05',"
                                      "'paid_amount':'1000','currency':'SLSH'}]}")));
        const auto d = pro_dashboard::fromReplies(
            pro_dashboard::MonthRange::current(QDate(2026, 3, 9)), replies);
        QCOMPARE(d.metrics(kes).totalExpenses.toText(), QStringLiteral("3033.86"));
        const auto slices = d.expenseBreakdown(kes);
        // Only the rent is left; the fuel category does not appear with an amount of zero.
        QCOMPARE(slices.size(), 1);
        QCOMPARE(slices.first().label, QStringLiteral("Rent"));
        QCOMPARE(d.cashFlowPoints(kes).last().cashOut.toText(), QStringLiteral("3033.86"));
        // The amounts left out are counted, one among the expenses and one among the purchases, so
        // that the screen can say so.
        QCOMPARE(d.unconvertedExpenses(kes), 1);
        QCOMPARE(d.unconvertedPurchases(kes), 1);
        // An amount that cannot be converted gives no value at all, so the caller has to decide
        // what to do. An amount in the base itself comes back unchanged, whatever the case or
        // spaces of its code.
        QVERIFY(!pro_dashboard::toBase(kes, Decimal::fromInt(5), QStringLiteral("SLSH")));
        QCOMPARE(pro_dashboard::toBase(kes, Decimal::fromInt(5), QStringLiteral(" kes "))->toText(),
                 QStringLiteral("5"));
    }

    // The accounts total counts every account: the pages of 80 are followed.
    void ownerAccountsFollowEveryPage()
    {
        QJsonArray first;
        for (int i = 0; i < 80; ++i)
            first.append(QJsonObject{
                {"name", QStringLiteral("A%1").arg(i)}, {"currency", "USD"}, {"balance", 1}});
        // A full page of 80 with a link to the next one; the second page ends with a null link.
        // The route with the query answers the second request, the bare path the first.
        m_server.on("GET", "payments/accounts/",
                    FakeReply::json(200, QJsonObject{{"results", first},
                                                     {"next", "/api/payments/accounts/?page=2"}}));
        m_server.on("GET", "payments/accounts/?page=2",
                    FakeReply::json(200, j("{'results':[{'name':'Last','currency':'USD',"
                                           "'balance':7}],'next':null}")));
        const pro_dashboard::Data d = waitForTask(pro_dashboard::load());
        QVERIFY(!d.readFailed(pro_dashboard::Read::Accounts));
        // 80 accounts of the first page and one of the second.
        QCOMPARE(d.accounts.size(), 81);
    }

    // The month's expenses follow "next" until it repeats or 100 pages were read.
    void ownerExpensePages_data()
    {
        // Two kinds of links that never end by themselves, and how many pages are read before the
        // loader stops.
        QTest::addColumn<bool>("repeats");
        QTest::addColumn<int>("pages");
        QTest::newRow("a link read before") << true << 2;
        QTest::newRow("endless links") << false << 100;
    }
    void ownerExpensePages()
    {
        QFETCH(bool, repeats);
        QFETCH(int, pages);
        // Answers from the request itself, so a single route can serve any page.
        m_server.on("GET", "expenses/", [repeats](const FakeRequest &r) {
            const int page = r.queryValue("page").isEmpty() ? 1 : r.queryValue("page").toInt();
            // In the repeating case each page points to page 2. Page 2 therefore points to itself,
            // and reading stops after two requests. In the other case each page points one
            // further, and the limit of 100 ends it.
            const int next = repeats ? 2 : page + 1;
            return FakeReply::json(
                200, QJsonObject{{"results", QJsonArray{QJsonObject{{"category_name", "Rent"},
                                                                    {"amount_base", 1}}}},
                                 {"next", QStringLiteral("/api/expenses/?page=%1").arg(next)}});
        });
        const pro_dashboard::Data d = waitForTask(pro_dashboard::load());
        QVERIFY(!d.readFailed(pro_dashboard::Read::Expenses));
        QCOMPARE(int(m_server.requestsTo("GET", "expenses/").size()), pages);
        // Each page holds one row, so as many rows as pages means that none was lost or added
        // twice.
        QCOMPARE(int(d.expenses.size()), pages);
    }

    // A reload started while an earlier one runs wins, whichever ends last.
    void ownerShowsTheLatestLoad()
    {
        // Shared between the test and the handler, which the server keeps a copy of, so both see
        // the same count.
        auto asked = std::make_shared<std::atomic<int>>(0);
        m_server.on("GET", "sales/dashboard/", [asked](const FakeRequest &) {
            // The reply carries the number of its request as the sales total, which later tells
            // from which load the shown figures come.
            const int n = ++*asked;
            const FakeReply reply = FakeReply::json(
                200, QJsonObject{{"sales_summary", QJsonObject{{"total_sales_usd", n}}}});
            // The first answer is held back for 800 ms and so arrives after the second.
            return n == 1 ? reply.delayed(800) : reply;
        });
        NetworkWatch replies;
        m_host = std::make_unique<QWidget>();
        auto *layout = new QVBoxLayout(m_host.get());
        auto *screen = new AdminProDashboardScreen(m_host.get());
        layout->addWidget(screen);
        m_host->show();
        // The refresh may start only when the first request is on its way; otherwise the two loads
        // would not overlap.
        QTRY_COMPARE(asked->load(), 1);
        screen->refresh();
        QTRY_VERIFY_WITH_TIMEOUT(screen->data().has_value() && !screen->isLoading(), 10000);
        // Waits until the slow reply is in too, because only then could it replace the newer
        // figures.
        QTRY_COMPARE_WITH_TIMEOUT(replies.finished(QStringLiteral("sales/dashboard/")), 2, 10000);
        QCoreApplication::processEvents();
        // 2 means the second load; a 1 would be the late first reply.
        QCOMPARE(screen->data()->salesSummary().value("total_sales_usd").toInt(), 2);
        QVERIFY(!screen->isLoading());
    }

    // What counts as money in and out of the month. All dates lie in March 2026 except one
    // purchase, which must be left out.
    void cashFlowPoints_data()
    {
        QTest::addColumn<QByteArray>("dashboard");
        QTest::addColumn<QByteArray>("purchases");
        QTest::addColumn<QString>("cashIn");
        QTest::addColumn<QString>("cashOut");
        QTest::newRow("collected")
            << j("{'sales_trends':[{'date':'2026-03-02','collected':80,'sales':300}]}") << j("[]")
            << "80"
            << "0";
        // A collected amount of 0 is an answer of its own. The sales stand in for it only when the
        // key is absent, as in the next row.
        QTest::newRow("nothing collected is no cash")
            << j("{'sales_trends':[{'date':'2026-03-02','collected':0,'sales':300}]}") << j("[]")
            << "0"
            << "0";
        QTest::newRow("no collected key: the sales")
            << j("{'sales_trends':[{'date':'2026-03-02','sales':300}]}") << j("[]") << "300"
            << "0";
        // 5 of service expenses plus 85,000 shillings, which are 10 in the base, make 15. The
        // other purchase is from April and falls outside the month.
        QTest::newRow("purchase in its own currency")
            << j("{'service_trends':[{'date':'2026-03-01','expenses_usd':5}]}")
            << j("[{'invoice_date':'2026-03-02','paid_amount':'85000','currency':'SLSH'},"
                 "{'created_at':'2026-04-01T10:00:00Z','grand_total':99}]")
            << "0"
            << "15";
    }
    void cashFlowPoints()
    {
        QFETCH(QByteArray, dashboard);
        QFETCH(QByteArray, purchases);
        QFETCH(QString, cashIn);
        QFETCH(QString, cashOut);
        QList<std::optional<QJsonValue>> replies(7);
        replies[0] = QJsonValue(obj(dashboard));
        // The purchases are given here as a bare list, without the "results" object used
        // elsewhere.
        replies[4] = QJsonDocument::fromJson(purchases).array();
        const auto data = pro_dashboard::fromReplies(
            pro_dashboard::MonthRange::current(QDate(2026, 3, 9)), replies);
        const auto points = data.cashFlowPoints(usdData());
        QCOMPARE(points.size(), 31);
        // Each point adds its day to those before it, so the last one has the sum of the month.
        QCOMPARE(points.last().cashIn.toText(), cashIn);
        QCOMPARE(points.last().cashOut.toText(), cashOut);
        QCOMPARE(points.last().net, points.last().cashIn - points.last().cashOut);
    }

    // The scales, labels and shapes of the owner's charts, checked as plain numbers without a
    // window.
    void paintersScales()
    {
        QList<pro_dashboard::CashFlowPoint> flat;
        for (int i = 0; i < 3; ++i)
            flat.push_back({QDate(2026, 3, i + 1), {}, {}, {}});
        const auto s = CashFlowChart::scaleFor(flat);
        // Days that are all zero still get a scale from 0 to 1, so nothing is divided by an empty
        // range. The five grid lines at 1, 0.75, 0.5, 0.25 and 0 are rounded to whole numbers for
        // their labels.
        QCOMPARE(CashFlowChart::gridLabels(s), (QStringList{"1", "1", "1", "0", "0"}));
        flat[1].net = Decimal::fromInt(-2500);
        QCOMPARE(CashFlowChart::gridLabels(CashFlowChart::scaleFor(flat)).last(),
                 QStringLiteral("-3K"));
        // Labels are rounded to whole thousands or millions. The unit is chosen before rounding,
        // so 999,999 becomes 1000K and not 1M.
        QCOMPARE(pro_dashboard::axisLabel(1500), QStringLiteral("2K"));
        QCOMPARE(pro_dashboard::axisLabel(999999), QStringLiteral("1000K"));
        QCOMPARE(pro_dashboard::axisLabel(2400000), QStringLiteral("2M"));
        const QList<pro_dashboard::ExpenseSlice> slices{{"a", Decimal::fromInt(300), {}},
                                                        {"b", Decimal::fromInt(100), {}},
                                                        {"c", Decimal::fromInt(100), {}}};
        // The slices share 360 degrees by amount: 300 of 500 is 216, and 100 of 500 is 72.
        QCOMPARE(ExpenseDonut::sweeps(slices), (QList<double>{216, 72, 72}));
        // A sum of zero gives no arcs, since there is nothing to share the circle by.
        QVERIFY(ExpenseDonut::sweeps({{"z", Decimal(), {}}}).isEmpty());
        // Half of 156 is 78, so the ring keeps 8 px from the edge.
        QCOMPARE(ExpenseDonut::ringRadius(QSizeF(156, 156)), 70.0);
        // Dashes: 7 px drawn, 5 px left out, along the path's length.
        QImage image(40, 3, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        {
            // The painter lives in its own block so that it has finished before the pixels are
            // read.
            QPainter p(&image);
            QPainterPath path;
            // A path of two straight pieces, 40 px in all. The dashes along it cover 0 to 7, 12 to
            // 19 and 24 to 31, so pixels 3 and 14 are drawn while 9 and 21 lie in gaps.
            path.moveTo(0, 1.5);
            path.lineTo(10, 1.5);
            path.lineTo(40, 1.5);
            QPen pen(Qt::black, 1);
            // Another cap would make each dash longer than 7 px and reach into the gaps.
            pen.setCapStyle(Qt::FlatCap);
            CashFlowChart::drawDashedPath(p, path, pen);
        }
        QVERIFY(qAlpha(image.pixel(3, 1)) > 0);
        QCOMPARE(qAlpha(image.pixel(9, 1)), 0);
        QVERIFY(qAlpha(image.pixel(14, 1)) > 0);
        QCOMPARE(qAlpha(image.pixel(21, 1)), 0);
    }

    // Three of the seven reads fail, each with a different status, while the others must still be
    // usable.
    void ownerReadsFailingAlone()
    {
        m_server.on("GET", "sales/dashboard/", FakeReply::json(200, dashboardReply()));
        m_server.on("GET", "payments/accounts/", FakeReply::json(500, j("{}")));
        m_server.on(
            "GET", "payments/transactions/",
            FakeReply::json(200, j("{'results':[{'created_at':'2026-03-02T10:00:00Z',"
                                   "'txn_type':'CASH_IN','amount_to':50,'currency_to':'USD',"
                                   "'status':'paid'}]}")));
        m_server.on("GET", "expenses/",
                    FakeReply::json(200, j("{'results':[{'category_name':'Rent','amount_base':40}],"
                                           "'next':'/api/expenses/?page=2'}")));
        m_server.on(
            "GET", "expenses/?page=2",
            FakeReply::json(200, j("{'results':[{'category_name':'Rent','amount_base':60}]}")));
        m_server.on("GET", "purchases/", FakeReply::json(200, j("{'results':[]}")));
        m_server.on("GET", "reports/profit-loss/", FakeReply::json(503, j("{}")));
        m_server.on("GET", "reports/purchases-payables/", FakeReply::json(404, j("{}")));
        const pro_dashboard::Data d = waitForTask(pro_dashboard::load());
        QVERIFY(!d.readFailed(pro_dashboard::Read::Dashboard));
        QVERIFY(d.readFailed(pro_dashboard::Read::Accounts));
        QVERIFY(d.readFailed(pro_dashboard::Read::ProfitLoss));
        QCOMPARE(d.expenses.size(), 2); // the second page counts too
        // The 40 of the first page and the 60 of the second, in one category.
        QCOMPARE(d.expenseBreakdown(usdData()).first().amount.toText(), QStringLiteral("100"));
        const FakeRequest dashboard = m_server.requestsTo("GET", "sales/dashboard/").first();
        QCOMPARE(dashboard.queryValue("range"), QStringLiteral("month"));
        // The latest transactions are asked for with a page size of 12, and this is the only place
        // that fixes the number.
        QCOMPARE(
            m_server.requestsTo("GET", "payments/transactions/").first().queryValue("page_size"),
            QStringLiteral("12"));
    }

    // A read that fails alone says so in the panels it feeds; the others show their figures.
    // A reply of the wrong shape (an object for a list, a list for an object, a page of HTML)
    // fails its read the same way. The cash flow and the totals added up from a list that
    // failed are not drawn: the cash flow panel says it failed, the key figures offer Retry.
    void ownerPanelSaysItsReadFailed_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QStringList>("panels");
        QTest::addColumn<bool>("keyFiguresFail");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        // One read can feed several panels. The sales figures are behind three of them, so its
        // failure must show in all three.
        const QStringList salesPanels{"proCashFlowPanel", "proTopCustomersPanel",
                                      "proOverduePanel"};
        const QStringList expensePanels{"proCashFlowPanel", "proExpensePanel"};
        const QByteArray down = j("{'detail':'down'}");
        QTest::newRow("sales dashboard")
            << "sales/dashboard/" << salesPanels << true << 503 << down;
        QTest::newRow("accounts") << "payments/accounts/" << QStringList{"proAccountsPanel"}
                                  << false << 503 << down;
        QTest::newRow("transactions")
            << "payments/transactions/" << QStringList{"proTransactionsPanel"} << false << 503
            << down;
        QTest::newRow("expenses") << "expenses/" << expensePanels << true << 503 << down;
        QTest::newRow("purchases")
            << "purchases/" << QStringList{"proCashFlowPanel"} << true << 503 << down;
        // When this report fails alone, no panel and no key figure fails, because the figures can
        // also be worked out from the other reads.
        QTest::newRow("profit and loss")
            << "reports/profit-loss/" << QStringList{} << false << 503 << down;
        QTest::newRow("sales dashboard a list")
            << "sales/dashboard/" << salesPanels << true << 200 << j("[{'sales_summary':{}}]");
        QTest::newRow("accounts an object")
            << "payments/accounts/" << QStringList{"proAccountsPanel"} << false << 200
            << j("{'name':'Till','balance':5}");
        QTest::newRow("transactions html")
            << "payments/transactions/" << QStringList{"proTransactionsPanel"} << false << 500
            << QByteArray("<html><body>Internal Server Error</body></html>");
        QTest::newRow("expenses rows an object")
            << "expenses/" << expensePanels << true << 200
            << j("{'results':{'category_name':'Rent','amount_base':5}}");
        QTest::newRow("expenses an object for the list")
            << "expenses/" << expensePanels << true << 200
            << j("{'category_name':'Rent','amount_base':5}");
        QTest::newRow("purchases an object for the list")
            << "purchases/" << QStringList{"proCashFlowPanel"} << true << 200
            << j("{'id':3,'grand_total':900,'paid_amount':900}");
        // The reply has the right shape, but its only row holds nothing readable. It must not pass
        // for a month without purchases.
        QTest::newRow("purchases rows of nulls")
            << "purchases/" << QStringList{"proCashFlowPanel"} << true << 200
            << j("{'results':[{'id':null,'grand_total':null,'paid_amount':null}]}");
    }
    void ownerPanelSaysItsReadFailed()
    {
        QFETCH(QString, path);
        QFETCH(QStringList, panels);
        QFETCH(bool, keyFiguresFail);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        // A good reply for each of the seven reads. The loop below swaps only the one the data row
        // names, so any failure on the screen comes from that read.
        const QList<QPair<QString, QByteArray>> replies{
            {"sales/dashboard/", dashboardReply()},
            {"payments/accounts/", j("{'results':[{'name':'Till','currency':'USD','balance':5}]}")},
            {"payments/transactions/",
             j("{'results':[{'created_at':'2026-03-02T10:00:00Z','txn_type':'CASH_IN',"
               "'amount_to':50,'currency_to':'USD','status':'paid'}]}")},
            {"expenses/", j("{'results':[]}")},
            {"purchases/", j("{'results':[]}")},
            {"reports/profit-loss/", j("{}")},
            {"reports/purchases-payables/", j("{}")}};
        // The chosen route gets the bad body, sent as HTML or as JSON according to how it begins.
        for (const auto &[route, good] : replies)
            m_server.on("GET", route,
                        route != path              ? FakeReply::json(200, good)
                        : body.startsWith("<html") ? FakeReply::html(status, body)
                                                   : FakeReply::json(status, body));
        m_host = std::make_unique<QWidget>();
        m_host->resize(1500, 1000);
        auto *layout = new QVBoxLayout(m_host.get());
        auto *screen = new AdminProDashboardScreen(m_host.get());
        layout->addWidget(screen);
        m_host->show();
        QTRY_VERIFY_WITH_TIMEOUT(screen->data().has_value() && !screen->isLoading(), 10000);
        QCoreApplication::processEvents();
        QStringList failed;
        // From each failure notice the search climbs through the parents to the nearest widget
        // named like a panel of this dashboard. That turns the notices into a list of panel names,
        // and a notice outside such a panel adds nothing.
        for (QWidget *w : screen->findChildren<QWidget *>(QStringLiteral("proPanelFailed")))
            for (QWidget *p = w->parentWidget(); p; p = p->parentWidget())
                if (p->objectName().startsWith(QLatin1String("pro")) &&
                    p->objectName().endsWith(QLatin1String("Panel"))) {
                    failed.push_back(p->objectName());
                    break;
                }
        // Both lists are sorted, as the order in which widgets are found does not matter here.
        failed.sort();
        panels.sort();
        QCOMPARE(failed, panels);
        // The chart is absent exactly when the cash flow panel is among the failed ones.
        QCOMPARE(screen->findChild<QWidget *>(QStringLiteral("cashFlowChart")) == nullptr,
                 panels.contains(QStringLiteral("proCashFlowPanel")));
        QCOMPARE(screen->findChild<QWidget *>(QStringLiteral("proKpiFailure")) != nullptr,
                 keyFiguresFail);
        // When the key figures fail there is not one card, so no figure made from half of the
        // reads can be seen.
        if (keyFiguresFail) QVERIFY(!screen->findChild<QWidget *>(QStringLiteral("proKpiCard")));
        // That text is kept for the case in which all reads fail; see
        // ownerUnavailableWhenEverythingFails().
        QVERIFY(!showsText(screen, QStringLiteral("Dashboard data is unavailable")));
    }

    // With neither the profit-and-loss report nor the sales figures readable (a list for each
    // record, a page of HTML, a cut reply, records of nulls) the key figures are a failure with
    // Retry, never a net profit beside total sales of zero; Retry after fair replies shows the
    // key figures a first load shows.
    void ownerKeyFiguresFailWithRetry_data()
    {
        // The same body goes to both sources of the key figures, so neither can stand in for the
        // other.
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("a list for each record") << 200 << j("[{'sales_summary':{}}]");
        QTest::newRow("html 500") << 500
                                  << QByteArray("<html><body>Internal Server Error</body></html>");
        QTest::newRow("truncated json") << 200 << j("{'sales_summary':{'total_sales_usd':'1");
        QTest::newRow("every field null")
            << 200 << j("{'sales_summary':null,'summary':null,'sections':[{'rows':null}]}");
    }
    void ownerKeyFiguresFailWithRetry()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        // Registers all seven routes, so it also undoes an earlier call. The good replies never
        // vary; only the sales and the profit-and-loss replies are passed in.
        const auto serve = [this](const QByteArray &sales, const QByteArray &profitLoss, int code) {
            const auto reply = [code](const QByteArray &b) {
                return b.startsWith("<html") ? FakeReply::html(code, b) : FakeReply::json(code, b);
            };
            m_server.on("GET", "sales/dashboard/", reply(sales));
            m_server.on("GET", "reports/profit-loss/", reply(profitLoss));
            m_server.on("GET", "payments/accounts/",
                        FakeReply::json(200, j("{'results':[{'name':'Till','currency':'USD',"
                                               "'balance':5}]}")));
            m_server.on("GET", "payments/transactions/", FakeReply::json(200, j("{'results':[]}")));
            // Real expenses beside unreadable sales. If the sales were taken as zero, the net
            // profit would come out as -718.75, which is looked for below.
            m_server.on("GET", "expenses/",
                        FakeReply::json(200, j("{'results':[{'category_name':'Rent',"
                                               "'amount_base':'718.75'}]}")));
            m_server.on("GET", "purchases/", FakeReply::json(200, j("{'results':[]}")));
            m_server.on("GET", "reports/purchases-payables/", FakeReply::json(200, j("{}")));
        };
        // Opening a second screen deletes the first one together with its host, so its figures
        // have to be read beforehand.
        const auto openScreen = [this] {
            m_host = std::make_unique<QWidget>();
            m_host->resize(1500, 1000);
            auto *layout = new QVBoxLayout(m_host.get());
            auto *screen = new AdminProDashboardScreen(m_host.get());
            layout->addWidget(screen);
            m_host->show();
            return screen;
        };
        // Reads the values from the cards' properties. An empty list means that no cards are
        // shown.
        const auto keyFigures = [](const QWidget *screen) {
            QStringList values;
            for (const QWidget *card : screen->findChildren<QWidget *>("proKpiCard"))
                values << card->property("kpiValue").toString();
            return values;
        };
        // Both sources fail in the same way before the screen is opened.
        serve(body, body, status);
        AdminProDashboardScreen *screen = openScreen();
        QTRY_VERIFY_WITH_TIMEOUT(screen->data().has_value() && !screen->isLoading(), 10000);
        QVERIFY(screen->data()->keyFiguresFailed());
        TilloraLoadFailurePanel *failure = nullptr;
        QTRY_VERIFY((failure = screen->findChild<TilloraLoadFailurePanel *>("proKpiFailure")) &&
                    failure->isVisible());
        QVERIFY(failure->retryButton()->isVisible());
        QVERIFY(keyFigures(screen).isEmpty());
        QVERIFY(!showsText(screen, QStringLiteral("-718.75$")));

        // From here on the sales reply is good, and the profit-and-loss report is an empty object,
        // which leaves the figures to the other reads.
        serve(dashboardReply(), j("{}"), 200);
        click(failure->retryButton());
        // Five cards must be there and the load must be over; after that, the "..." of pending
        // conversions has to go.
        QTRY_VERIFY_WITH_TIMEOUT(keyFigures(screen).size() == 5 && !screen->isLoading(), 10000);
        QTRY_VERIFY(!keyFigures(screen).contains(QStringLiteral("...")));
        QVERIFY(!screen->findChild<QWidget *>("proKpiFailure"));
        const QStringList retried = keyFigures(screen);
        AdminProDashboardScreen *first = openScreen();
        QTRY_VERIFY_WITH_TIMEOUT(keyFigures(first).size() == 5 && !first->isLoading(), 10000);
        QTRY_VERIFY(!keyFigures(first).contains(QStringLiteral("...")));
        QCOMPARE(retried, keyFigures(first));
    }

    // A month whose purchases came back as an object for the list draws no cash flow and no
    // totals; Retry after fair replies draws the chart and the figures a first load draws.
    void ownerCashFlowAfterRetry()
    {
        // Only the purchases reply varies between the two calls, so it alone decides whether the
        // cash flow can be drawn.
        const auto serve = [this](const FakeReply &purchases) {
            m_server.on("GET", "sales/dashboard/", FakeReply::json(200, dashboardReply()));
            m_server.on("GET", "payments/accounts/",
                        FakeReply::json(200, j("{'results':[{'name':'Till','currency':'USD',"
                                               "'balance':5}]}")));
            m_server.on("GET", "payments/transactions/", FakeReply::json(200, j("{'results':[]}")));
            // Dated today so that the expense falls into the current month, which the screen
            // loads.
            const QString day = QDate::currentDate().toString(Qt::ISODate);
            m_server.on(
                "GET", "expenses/",
                FakeReply::json(200,
                                QJsonDocument(QJsonObject{{"results", QJsonArray{QJsonObject{
                                                                          {"category_name", "Rent"},
                                                                          {"amount_base", "718.75"},
                                                                          {"expense_date", day}}}}})
                                    .toJson()));
            m_server.on("GET", "purchases/", purchases);
            m_server.on("GET", "reports/profit-loss/", FakeReply::json(200, j("{}")));
            m_server.on("GET", "reports/purchases-payables/", FakeReply::json(200, j("{}")));
        };
        const auto openScreen = [this] {
            m_host = std::make_unique<QWidget>();
            m_host->resize(1500, 1000);
            auto *layout = new QVBoxLayout(m_host.get());
            auto *screen = new AdminProDashboardScreen(m_host.get());
            layout->addWidget(screen);
            m_host->show();
            return screen;
        };
        // Collects the texts of the five cards and, from the data, the month's last cash out and
        // net. That makes seven entries, in a fixed order for the comparison.
        const auto figures = [](const AdminProDashboardScreen *screen) {
            QStringList out;
            for (const QWidget *card : screen->findChildren<QWidget *>("proKpiCard"))
                out << card->property("kpiValue").toString();
            const auto points = screen->data()->cashFlowPoints(usdData());
            if (!points.isEmpty())
                out << points.last().cashOut.toText() << points.last().net.toText();
            return out;
        };
        const QString day = QDate::currentDate().toString(Qt::ISODate);
        // One purchase of 900, fully paid today. Together with the expense of 718.75 this is the
        // 1618.75 checked below.
        const FakeReply fairPurchases = FakeReply::json(
            200,
            QJsonDocument(QJsonObject{{"results", QJsonArray{QJsonObject{{"invoice_date", day},
                                                                         {"grand_total", "900"},
                                                                         {"paid_amount", "900"}}}}})
                .toJson());
        // A single purchase where a list is expected, with status 200: only the shape of the reply
        // shows that something is wrong.
        serve(FakeReply::json(200, j("{'invoice_date':'2026-01-01','grand_total':900}")));
        AdminProDashboardScreen *screen = openScreen();
        QTRY_VERIFY_WITH_TIMEOUT(screen->data().has_value() && !screen->isLoading(), 10000);
        // Both users of the purchases have to give way, the chart and the key figures.
        QVERIFY(screen->data()->cashFlowFailed());
        QVERIFY(!screen->findChild<QWidget *>(QStringLiteral("cashFlowChart")));
        QVERIFY(!screen->findChild<QWidget *>(QStringLiteral("proKpiCard")));
        TilloraLoadFailurePanel *failure = nullptr;
        QTRY_VERIFY((failure = screen->findChild<TilloraLoadFailurePanel *>("proKpiFailure")) &&
                    failure->isVisible());

        // Replaced before Retry is pressed, since that starts the load at once.
        serve(fairPurchases);
        click(failure->retryButton());
        QTRY_VERIFY_WITH_TIMEOUT(screen->findChild<QWidget *>(QStringLiteral("cashFlowChart")) &&
                                     !screen->isLoading(),
                                 10000);
        QTRY_VERIFY(!figures(screen).contains(QStringLiteral("...")));
        // Taken before the second screen is opened, because that deletes this one.
        const QStringList retried = figures(screen);
        QCOMPARE(retried.size(), 7);
        QCOMPARE(retried.last(2).first(), QStringLiteral("1618.75")); // 718.75 + 900 out
        AdminProDashboardScreen *first = openScreen();
        QTRY_VERIFY_WITH_TIMEOUT(first->findChild<QWidget *>(QStringLiteral("cashFlowChart")) &&
                                     !first->isLoading(),
                                 10000);
        // The second screen has loaded well from the start, so equal figures mean that the retry
        // left nothing old behind.
        QTRY_COMPARE(figures(first), retried);
    }

    void ownerScreens_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("dark");
        for (int width : {700, 1100, 1500})
            for (bool dark : {false, true})
                QTest::addRow("%d-%s", width, dark ? "dark" : "light") << width << dark;
    }
    void ownerScreens()
    {
        QFETCH(int, width);
        QFETCH(bool, dark);
        useAppearance(dark);
        m_server.on("GET", "sales/dashboard/", FakeReply::json(200, dashboardReply()));
        // The balances come as text, as a negative and as a number, and one account has an empty
        // currency, so the pictures show these cases too.
        m_server.on(
            "GET", "payments/accounts/",
            FakeReply::json(200, j("{'results':[{'name':'Till','currency':'USD','balance':'50'},"
                                   "{'name':'Safe','currency':'SLSH','balance':'-170000'},"
                                   "{'name':'Bank','currency':'','balance':300}]}")));
        // The amount received is 0 and only the amount sent is filled in, as for a transfer
        // leaving an account.
        m_server.on(
            "GET", "payments/transactions/",
            FakeReply::json(200, j("{'results':[{'created_at':'2026-03-02T10:00:00Z','txn_type':"
                                   "'BANK_TRANSFER','reference':'TR-1','to_account_name':'Bank',"
                                   "'amount_from':50,'amount_to':0,'currency_from':'USD',"
                                   "'status':'APPROVED'}]}")));
        m_server.on("GET", "expenses/", FakeReply::json(200, j("{'results':[]}")));
        m_server.on("GET", "purchases/", FakeReply::json(200, j("{'results':[]}")));
        // Both reports fail, so the cards are filled from the sales dashboard and the lists.
        m_server.on("GET", "reports/profit-loss/", FakeReply::json(500, j("{}")));
        m_server.on("GET", "reports/purchases-payables/", FakeReply::json(500, j("{}")));
        m_host = std::make_unique<QWidget>();
        m_host->resize(width, 1000);
        auto *layout = new QVBoxLayout(m_host.get());
        layout->setContentsMargins(0, 0, 0, 0);
        auto *screen = new AdminProDashboardScreen(m_host.get());
        layout->addWidget(screen);
        m_host->show();
        QTRY_VERIFY_WITH_TIMEOUT(screen->data().has_value() && !screen->isLoading(), 10000);
        // The cards appear first with "..." and get their values when the currency data is in; the
        // picture waits for that.
        QTRY_VERIFY_WITH_TIMEOUT(
            screen->findChild<QWidget *>("proKpiCard") &&
                screen->findChild<QWidget *>("proKpiCard")->property("kpiValue") !=
                    QStringLiteral("..."),
            10000);
        QCoreApplication::processEvents();
        const auto cards = screen->findChildren<QWidget *>("proKpiCard");
        QCOMPARE(cards.size(), 5);
        // A card without a change to report says so in words.
        QCOMPARE(cards[1]->property("kpiChange").toString(), QStringLiteral("No change"));
        // The frame turns wide at 1080 px, so the screens of 1100 and 1500 px are wide and the one
        // of 700 px is not.
        QCOMPARE(screen->frame()->isWide(), width >= 1080);
        QVERIFY(!saveScreenshot(m_host.get(),
                                QStringLiteral("owner_dashboard_%1_%2")
                                    .arg(width)
                                    .arg(dark ? QStringLiteral("dark") : QStringLiteral("light")))
                     .isEmpty());
    }

    // Points the client at a local port where no server of this test listens, so all reads fail
    // without any reply. The next setUp() sets the address again.
    void ownerUnavailableWhenEverythingFails()
    {
        ApiClient::setServerAddress(QStringLiteral("http://127.0.0.1:9"));
        m_host = std::make_unique<QWidget>();
        m_host->resize(1200, 800);
        auto *layout = new QVBoxLayout(m_host.get());
        auto *screen = new AdminProDashboardScreen(m_host.get());
        layout->addWidget(screen);
        m_host->show();
        // A single text for the whole screen replaces the separate failure notices once no read
        // has succeeded.
        QTRY_VERIFY_WITH_TIMEOUT(
            !screen->isLoading() &&
                showsText(screen, QStringLiteral("Dashboard data is unavailable")),
            10000);
    }
};

// Provides main() for the class above; the .moc include after it brings in the code Qt generates
// for a Q_OBJECT class declared in a .cpp file.
MIRVANTO_TEST_MAIN(TestDashboards)
#include "tst_dashboards.moc"
