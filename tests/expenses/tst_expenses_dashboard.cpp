// The expenses module's dashboard (its figures, charts and ranking, its loads) and its monthly
// templates page (the table and cards, the switch, the new-template dialog), against a
// scripted server; and the owner's walkthrough of both against the demo backend.

#include "core/network/api_client.h"
#include "core/network/http_client.h"
#include "core/utils/chart_steps.h"
#include "features/admin/expenses/expenses_access.h"
#include "features/admin/expenses/expenses_api.h"
#include "features/admin/expenses/expenses_currency.h"
#include "features/admin/expenses/expenses_dashboard_page.h"
#include "features/admin/expenses/expenses_nav.h"
#include "features/admin/expenses/expenses_new_page.h"
#include "features/admin/expenses/expenses_recurring_page.h"
#include "features/admin/expenses/expenses_screen.h"
#include "features/admin/expenses/models/expense_dashboard.h"
#include "features/admin/expenses/models/recurring_templates.h"
#include "platform/dialogs.h"
#include "platform/navigator.h"
#include "shared/data/tillora_currencies.h"
#include "shared/ui/tillora_button.h"
#include "shared/ui/tillora_dialog_shell.h"
#include "shared/ui/tillora_load_failure_panel.h"
#include "shared/ui/tillora_switch.h"
#include "shared/ui/tillora_toasts.h"
#include "shared/widgets/tillora_currency_display_scope.h"
#include "support/appearance.h"
#include "support/demo_backend_process.h"
#include "support/fake_server.h"
#include "support/fit_check.h"
#include "support/network_watch.h"
#include "support/pull_down.h"
#include "support/short_deadline.h"
#include "support/task_wait.h"
#include "support/test_main.h"
#include "support/theme_follow.h"
#include "support/widget_helpers.h"

#include <QComboBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMutex>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>

#include <atomic>

using namespace mirvanto;
using namespace mirvanto::test;
using namespace mirvanto::expense_dashboard;

namespace {

// Swaps each single quote for a double one, so JSON can stand in a C++ literal without escapes:
// {'id':1} becomes {"id":1}. The swap is plain text work, not a parse, so fragments and
// deliberately cut JSON pass through too. An apostrophe inside a value would be swapped as well
// and break the JSON.
QByteArray j(const char *text)
{
    return QByteArray(text).replace('\'', '"');
}

// Text that is not a JSON array yields an empty list, and an element that is not an object becomes
// an empty object. A typing slip in a fixture therefore shows up as missing rows in the checks,
// not as a parse error here.
QList<QJsonObject> rowsOf(const QByteArray &json)
{
    QList<QJsonObject> out;
    for (const QJsonValue &v : QJsonDocument::fromJson(json).array())
        out << v.toObject();
    return out;
}

// The parse result is dereferenced unchecked, so the text has to be a number that Decimal can
// read; grouped or blank amounts belong in the JSON fixtures instead.
Decimal d(const char *text)
{
    return *Decimal::parse(QString::fromLatin1(text));
}

QSet<QString> codes(const QStringList &list)
{
    return QSet<QString>(list.begin(), list.end());
}

// The currency setup of the pure figure tests. KES is left out of the enabled list on purpose: the
// cases use it as the currency that the business has not enabled.
Currencies usdAndShilling()
{
    Currencies c;
    c.base = QStringLiteral("USD");
    c.secondary = QStringLiteral("SLSH");
    c.enabled = {QStringLiteral("USD"), QStringLiteral("SLSH")};
    return c;
}

// Returns an empty string while no toast is up, so the polling checks can call it before the toast
// appears.
QString toastText()
{
    QWidget *toast = TilloraToasts::activeToast();
    return toast ? toast->property("message").toString() : QString();
}

// The full text of a label of the page (cut ones keep it as their tool tip).
QString shown(const QWidget *root, const QString &name)
{
    // A label that is not there gives an empty string, which lets QTRY_COMPARE poll while the page
    // is still being built. A tool tip wins over the text, so a label whose tool tip holds a note
    // instead of its full text has to be read with text().
    auto *label = findByName<QLabel>(root, name);
    if (!label) return {};
    return label->toolTip().isEmpty() ? label->text() : label->toolTip();
}

// The argument counts backwards: today(1) is yesterday. Early in a month such a day can fall in
// the month before, which does no harm here because the scripted expenses route ignores the asked
// range.
QString today(int day = 0)
{
    return QDate::currentDate().addDays(-day).toString(QStringLiteral("yyyy-MM-dd"));
}

// Each template brings its own edge. The first is complete; the second has a blank vendor, no
// account and the text 'true' where a boolean belongs; the third has an id that is no number and
// no last period. Sorted by last period, newest first, they appear as rows 1, 0 and 2.
const char *kTemplates =
    "[{'id':1,'vendor':'Generator service','category_name':'Repairs','pay_from_name':"
    "'Dahabshiil bank','currency':'USD','amount':'250.00','is_active':true,"
    "'last_generated_period':'2025-05'},"
    "{'id':2,'vendor':'  ','category_name':'Cleaning','currency':'SLSH','amount':'600000',"
    "'is_active':'true','last_generated_period':'2025-06'},"
    "{'id':'x','vendor':'Guards','category_name':'Security','pay_from_name':'Cash',"
    "'currency':'USD','amount':'80','is_active':false}]";

// Builds the lookups that the template form needs without a server, so the form can be tested
// apart from the page that normally fills them.
recurring_templates::FormData formData()
{
    recurring_templates::FormData data;
    TilloraBusinessCurrencySettings s;
    s.baseCurrency = QStringLiteral("USD");
    s.secondaryCurrency = QStringLiteral("SLSH");
    // KES is enabled although its one account has an unreadable id, which gives the form a
    // currency with no account to choose.
    s.enabledCurrencies = {QStringLiteral("USD"), QStringLiteral("SLSH"), QStringLiteral("KES")};
    s.currencySymbols = {{QStringLiteral("SLSH"), QStringLiteral("Sh")}};
    data.setCurrencies(s);
    data.categories = rowsOf(j("[{'id':1,'name':'Repairs','code':'REP'},{'id':2,'name':'Rent'}]"));
    // The accounts vary in how the server may write them: a balance as grouped text, a balance as
    // a number, a lower-case currency on an inactive account, and an id that is no number.
    data.accounts = rowsOf(j("[{'id':1,'name':'Cash','currency':'USD','balance':'1,234.5'},"
                             "{'id':2,'name':'Shilling','currency':'SLSH','balance':900000},"
                             "{'id':3,'name':'Old bank','currency':'usd','is_active':false},"
                             "{'id':'x','name':'Broken','currency':'KES'}]"));
    return data;
}
} // namespace

// Runs each test against a scripted server that setUp fills with fair replies. A test changes a
// reply by registering the same method and path again, and the newer registration answers from
// then on. Pages are real widgets in a shown window, so the tests wait on the page's own counters
// (loadsStarted, isLoading) before they read its labels.
class TestExpensesDashboard : public TestCase
{
    Q_OBJECT

    FakeServer m_server;
    // Owns the window and, through Qt's parent chain, the page in it. A new window replaces the
    // old one, so page pointers from before that moment are no longer valid.
    std::unique_ptr<QWidget> m_host;
    QByteArray m_rows;
    // Guards m_rows, which the route's handler reads while a test may be replacing it.
    QMutex m_lock;

    // Changes what the next GET of expenses/ returns without registering the route again. It has
    // no effect in a test that has put its own handler on that path.
    void setRows(const QByteArray &rows)
    {
        QMutexLocker locker(&m_lock);
        m_rows = rows;
    }

protected:
    void setUp() override
    {
        // The server has to run before its address is handed to ApiClient, and both address and
        // token have to be set before a test builds a page, since pages start their loads by
        // themselves.
        QVERIFY(m_server.start());
        ApiClient::setServerAddress(m_server.url());
        ApiClient::setAuthToken(QStringLiteral("token"));
        serveFairReplies();
    }
    // Also called in the middle of a test to heal whichever route that test had broken. It empties
    // the expense rows again, so setRows has to come after it.
    void serveFairReplies()
    {
        m_server.on("GET", "business-settings/me/", [](const FakeRequest &) {
            return FakeReply::json(
                200, QJsonObject{{"base_currency", "USD"},
                                 {"secondary_currency", "SLSH"},
                                 {"enabled_currencies", QJsonArray{"USD", "SLSH"}},
                                 {"currency_symbols", QJsonObject{{"USD", "$"}, {"SLSH", "Sh"}}},
                                 {"auto_currency_exchange_enabled", true}});
        });
        m_server.on("GET", "accounts/profile/", FakeReply::json(200, j("{}")));
        m_server.on("GET", "currencies/", FakeReply::json(200, j("[]")));
        // Only the shilling has a rate, 8500; each other quote is answered with 404.
        m_server.on("GET", "payments/fxrates/latest/", [](const FakeRequest &r) {
            if (r.queryValue("quote") == "SLSH") return FakeReply::json(200, j("{'rate':'8500'}"));
            return FakeReply::json(404, j("{'detail':'none'}"));
        });
        setRows(j("[]"));
        // The handler ignores from, to and status and hands out the same rows for each query.
        // Tests of the range and the filter therefore check the recorded request, not the figures
        // that come back.
        m_server.on("GET", "expenses/", [this](const FakeRequest &) {
            QMutexLocker locker(&m_lock);
            return FakeReply::json(200, m_rows);
        });
        m_server.on("GET", "service-usages/", FakeReply::json(200, j("[]")));
        m_server.on("GET", "service-expenses/", FakeReply::json(200, j("[]")));
        // Three templates of which one counts as active: the text 'true' is not the boolean, so
        // the dashboard has to show 1 of 3.
        m_server.on("GET", "recurring-expenses/",
                    FakeReply::json(200, j("[{'id':1,'is_active':true},{'id':2,'is_active':"
                                           "'true'},{'id':3,'is_active':false}]")));
    }
    void tearDown() override
    {
        // The page goes before the server, so no live page is left to send a request to a stopped
        // one. Routes and the request log are emptied last, which lets the next test count its
        // requests from zero.
        DialogResponder::clear();
        m_host.reset();
        m_server.stop();
        m_server.clearRoutes();
        m_server.clearRequests();
    }

    // The page inside the module's currency scope, in a window of `size`.
    template <typename W> W *host(W *page, QSize size = {1280, 800})
    {
        // The assignment destroys the previous window together with its page. Anything still
        // needed from that page, such as its shown texts, has to be copied before the next call.
        m_host = std::make_unique<QWidget>();
        auto *layout = new QVBoxLayout(m_host.get());
        layout->setContentsMargins(0, 0, 0, 0);
        // Amounts are drawn with the currency that this scope holds; tests reach it through
        // ExpensesCurrency::of(page) and wait until it has loaded before they rely on symbols.
        layout->addWidget(new ExpensesCurrencyScope(page));
        m_host->resize(size);
        m_host->show();
        return page;
    }

    ExpensesDashboardPage *loadedDashboard(QSize size = {1280, 800},
                                           ExpensesAccess access = ExpensesAccess::admin())
    {
        // Returns a page whose first load has ended and whose currency settings have arrived, so
        // labels such as "310.00$" can settle.
        auto *page = host(new ExpensesDashboardPage(std::move(access)), size);
        // QTRY_VERIFY leaves its function with a plain return, which would not compile in one that
        // returns a pointer, hence the lambda. A wait that times out is recorded as a failure, yet
        // the caller still gets the page. The count is checked first because isLoading() is also
        // false before the first load has begun.
        [&] { QTRY_VERIFY(page->loadsStarted() > 0 && !page->isLoading()); }();
        [&] { QTRY_VERIFY(ExpensesCurrency::of(page).loaded()); }();
        return page;
    }

private Q_SLOTS:
    // ---- the figures ----------------------------------------------------------------------
    void keyFigures_data()
    {
        // Amounts are kept as text and compared with Decimal::toText, so a case also fixes the
        // written form: 10.50 comes out as "10.5". The template figures do not vary by row and are
        // checked in the test body.
        QTest::addColumn<QByteArray>("rows");
        QTest::addColumn<QString>("total");
        QTest::addColumn<QString>("approved");
        QTest::addColumn<QString>("draft");
        QTest::addColumn<QList<int>>("counts"); // entries, posted, waiting
        QTest::newRow("no rows") << j("[]") << "0"
                                 << "0"
                                 << "0" << QList<int>{0, 0, 0};
        // The total takes in each status: 10.50 + 5 + 2 = 17.5. Approved and draft are matched
        // whatever their case, and the void row counts as an entry but neither as posted nor as
        // waiting.
        QTest::newRow("statuses, lower case approved, a void row")
            << j("[{'status':'approved','amount_base':'10.50'},{'status':'DRAFT','amount':'5',"
                 "'currency':'usd'},{'status':'VOID','amount_base':2}]")
            << "17.5"
            << "10.5"
            << "5" << QList<int>{3, 1, 1};
        // KES is not among the enabled currencies, so 1,200 is taken as a base amount without
        // conversion, and the grouping comma is accepted.
        QTest::newRow("a currency not enabled counts as base")
            << j("[{'status':'APPROVED','currency':'KES','amount':'1,200'}]") << "1200"
            << "1200"
            << "0" << QList<int>{1, 1, 0};
        // No rate is applied to make up for the missing base figure: the money stays 0 while the
        // row still counts as one entry that waits.
        QTest::newRow("an enabled other currency without base adds nothing")
            << j("[{'status':'DRAFT','currency':'SLSH','amount':'85000'}]") << "0"
            << "0"
            << "0" << QList<int>{1, 0, 1};
        // A blank string in amount_base does not lead on to amount_usd. The first row then counts
        // its own 4 because USD is the base; the second is in shillings and adds nothing, so the
        // total is 4.
        QTest::newRow("a blank base amount: the currency decides, amount_usd unread")
            << j("[{'amount_base':'','amount_usd':'9','currency':'USD','amount':'4'},"
                 "{'amount_base':' ','amount_usd':'9','currency':'SLSH','amount':'100'}]")
            << "4"
            << "0"
            << "0" << QList<int>{2, 0, 0};
        // Null differs from blank: here amount_usd does step in, and the draft counts with 7.
        QTest::newRow("a null base amount reads amount_usd")
            << j("[{'amount_base':null,'amount_usd':'7','status':'DRAFT'}]") << "7"
            << "0"
            << "7" << QList<int>{1, 0, 1};
        // The status is not trimmed before it is matched, so ' APPROVED' adds its 3 to the total
        // but to neither of the two status sums.
        QTest::newRow("a status after a blank is neither")
            << j("[{'status':' APPROVED','amount_base':3}]") << "3"
            << "0"
            << "0" << QList<int>{1, 0, 0};
    }
    void keyFigures()
    {
        QFETCH(QByteArray, rows);
        QFETCH(QList<int>, counts);
        // Only the boolean true makes a template active, which gives 1 active of 3 whatever
        // expense rows the case uses.
        const QList<QJsonObject> templates =
            rowsOf(j("[{'is_active':true},{'is_active':'true'},{'is_active':false}]"));
        const KeyFigures k =
            expense_dashboard::keyFigures(rowsOf(rows), templates, usdAndShilling());
        // QTEST compares with the named column of the current data row, so a failure is reported
        // together with the name of its case.
        QTEST(k.total.toText(), "total");
        QTEST(k.approved.toText(), "approved");
        QTEST(k.draft.toText(), "draft");
        QCOMPARE((QList<int>{k.entries, k.posted, k.waiting}), counts);
        QCOMPARE(k.activeTemplates, 1);
        QCOMPARE(k.templates, 3);
    }

    void productRowsAreInTheBase()
    {
        // A product expense's "_usd" figure is in the base like every other: under a shilling
        // base it joins the shilling totals as it stands, whatever "currency" the row names.
        Currencies c;
        // The base is the shilling here, the reverse of the other cases, so that a figure taken
        // for dollars would show up as a wrong total.
        c.base = QStringLiteral("SLSH");
        c.enabled = {QStringLiteral("SLSH"), QStringLiteral("USD")};
        const QList<QJsonObject> rows = rowsOf(
            j("[{'_expense_source':'product','amount_base':'2.00','currency':'USD','status':"
              "'APPROVED'},{'_expense_source':'money','amount_base':'1000','currency':'SLSH'}]"));
        // 2.00 + 1000 = 1002: the product row's USD label triggers no conversion of its 2.00.
        QCOMPARE(expense_dashboard::keyFigures(rows, {}, c).total, Decimal::fromInt(1002));
    }

    void groupingAndOrder()
    {
        // The rows test how a group gets its name: ' Repairs ' is trimmed and joins 'Repairs'; a
        // row without a name but with category 7 is named "7"; a row with an empty name is
        // Uncategorized even though it has category 3, and joins the row that has neither (1 + 2 =
        // 3).
        const QList<QJsonObject> rows = rowsOf(
            j("[{'category_name':' Repairs ','amount_base':'10','currency':'USD'},"
              "{'category_name':'Repairs','currency':'SLSH','amount':'85,000'},"
              "{'category_name':'Cleaning','amount_base':'10','currency':'SLSH','amount':'170000'},"
              "{'amount_base':'1'},"
              "{'category':7,'amount_base':'50'},"
              "{'category_name':'','category':3,'amount_base':'2'}]"));
        const QList<CategoryGroup> groups = groupRows(rows, usdAndShilling());
        // Each expense adds its one base figure: a shilling row with one adds it, a shilling
        // row without one adds nothing and is counted as left out.
        const QList<CategoryGroup> expected{{"7", d("50"), 1, 0},
                                            {"Repairs", d("10"), 2, 1},
                                            {"Cleaning", d("10"), 1, 0},
                                            {"Uncategorized", d("3"), 2, 0}};
        QCOMPARE(groups, expected);
        // The groups have to add up to the total of the key figures (50 + 10 + 10 + 3 = 73), or
        // the ranking and the tiles of the page would contradict each other.
        Decimal ranked;
        for (const CategoryGroup &g : groups)
            ranked += g.base;
        QCOMPARE(ranked, expense_dashboard::keyFigures(rows, {}, usdAndShilling()).total);

        // A secondary the business has not enabled: its rows count as base, no native column.
        Currencies notEnabled = usdAndShilling();
        // The secondary is still set to SLSH here; being absent from the enabled list is what
        // turns the row's 40 into a base amount.
        notEnabled.enabled = {QStringLiteral("USD")};
        const QList<CategoryGroup> base = groupRows(
            rowsOf(j("[{'category_name':'Fuel','currency':'SLSH','amount':'40'}]")), notEnabled);
        QCOMPARE(base, (QList<CategoryGroup>{{"Fuel", d("40"), 1, 0}}));
    }

    void rankingSharesAndBars()
    {
        // The base sums are 50, 30, 20 and 3, together 103; the shares and bars below follow from
        // these.
        const QList<CategoryGroup> groups{{"Rent", d("50"), 1, 0},
                                          {"Cleaning", d("30"), 3, 1},
                                          {"Repairs", d("20"), 2, 0},
                                          {"Misc", d("3"), 1, 0}};
        // The ranking gets its conversion as a function, so it can be tested without a currency
        // scope. A single rate for all the groups changes the amounts (30 becomes 255000) but not
        // the shares.
        const BaseInDisplay inSlsh = [](Decimal base) { return base * d("8500"); };
        const QList<RankedCategory> ranked = expense_dashboard::ranking(groups, inSlsh);
        QCOMPARE(ranked.size(), 4);
        QCOMPARE(ranked.at(1).rank, 2);
        QCOMPARE(ranked.at(1).count, 3);
        QCOMPARE(ranked.at(1).withoutBase, 1);
        QCOMPARE(ranked.at(1).amount, d("255000"));
        // A share is taken of the whole sum: 50 / 103 is 48.54% and 3 / 103 is 2.91%.
        QCOMPARE(percentText(ranked.at(0).share), QStringLiteral("48.54%"));
        QCOMPARE(percentText(ranked.at(3).share), QStringLiteral("2.91%"));
        // A bar is measured against the largest group, not against the sum: the first is full, and
        // the third is 20 / 50 = 0.4.
        QCOMPARE(ranked.at(0).fill, 1.0);
        QCOMPARE(ranked.at(2).fill, 0.4);

        // A largest amount below 1 fills its bar to that share of the scale 1.
        const QList<RankedCategory> half =
            expense_dashboard::ranking({{"Small", d("0.5"), 1, 0}}, [](Decimal b) { return b; });
        QCOMPARE(half.at(0).fill, 0.5);
        QCOMPARE(percentText(half.at(0).share), QStringLiteral("100.00%"));
        // A share on a half cent of a percent rounds up, as the exact figure does.
        const QList<RankedCategory> tie = expense_dashboard::ranking(
            {{"A", d("19799"), 1, 0}, {"B", d("201"), 1, 0}}, [](Decimal b) { return b; });
        // 201 of 20000 is exactly 1.005%. A binary double holds 1.005 slightly too low and would
        // print 1.00%, so this case fails if the share is worked out in floating point.
        QCOMPARE(percentText(tie.at(1).share), QStringLiteral("1.01%"));
        // Nothing to share: every share 0.00%, the bars empty.
        const QList<RankedCategory> none = expense_dashboard::ranking(
            {{"A", d("0"), 1, 1}, {"B", d("0"), 2, 2}}, [](Decimal) { return Decimal(); });
        // The sum and the largest amount are both zero here, so this also covers the division that
        // the share and the bar would otherwise make by zero.
        QCOMPARE(percentText(none.at(1).share), QStringLiteral("0.00%"));
        QCOMPARE(none.at(1).fill, 0.0);
    }

    void donutOfTheFirstFive()
    {
        // Six groups of 30, 25, 20, 15, 10 and 5. The sixth is dropped and not gathered into a
        // rest section, and the percentages are of the five that remain (100), not of the full
        // 105.
        QList<CategoryGroup> groups;
        for (int i = 0; i < 6; ++i)
            groups.push_back({QStringLiteral("G%1").arg(i), Decimal::fromInt(30 - i * 5), 1, 0});
        const QList<DonutSection> sections = donut(groups);
        QCOMPARE(sections.size(), 5);
        QCOMPARE(sections.last().label, QStringLiteral("G4"));
        QStringList titles;
        for (const DonutSection &s : sections)
            titles << s.title;
        // 30, 25, 20, 15, 10 of 100.
        QCOMPARE(titles, (QStringList{"30%", "25%", "20%", "15%", "10%"}));
        QCOMPARE(donut({{"Only", d("12.5"), 2, 0}}).first().title, QStringLiteral("100%"));
        // No groups, or groups that sum to zero, give no sections at all, so no percentage has to
        // be taken of nothing.
        QVERIFY(donut({}).isEmpty());
        QVERIFY(donut({{"Without base figures", d("0"), 1, 1}}).isEmpty());
    }

    void trendPointsAndScale()
    {
        // The first two rows share a day although one carries a time, so they merge to 5 + 2.5 =
        // 7.5. The unreadable and the missing date drop out, and their 100 appears nowhere. The
        // shilling row has no base figure but still puts its day on the line, at 0. The days come
        // out in ascending order although the earlier one is last in the input.
        const QList<QJsonObject> rows =
            rowsOf(j("[{'expense_date':'2026-03-02','amount_base':'5'},"
                     "{'expense_date':'2026-03-02T10:00:00','amount_base':'2.5'},"
                     "{'expense_date':'not a date','amount_base':'100'},"
                     "{'amount_base':'100'},"
                     "{'expense_date':'2026-03-01','currency':'SLSH','amount':'8500'}]"));
        const QList<TrendPoint> points = dailyTrend(rows, usdAndShilling());
        QCOMPARE(points, (QList<TrendPoint>{{"2026-03-01", d("0")}, {"2026-03-02", d("7.5")}}));
        QCOMPARE(dayLabel(points.last().date), QStringLiteral("03-02"));

        // With each value at zero the scale is still 1 high, so that points can be placed on it
        // without dividing by a zero range.
        const TrendScale flat = trendScale({0, 0});
        QCOMPARE(flat.top, 1.0);
        QCOMPARE(flat.step, 1.0);
        // A quarter of 1,180 is 295: lines every 500, the top on the fourth, each labelled
        // with its own value.
        const TrendScale big = trendScale({200, 1000});
        QCOMPARE(big.step, 500.0);
        QCOMPARE(big.top, 1500.0);
        QCOMPARE(chart_steps::axisLabel(1500, big.step), QStringLiteral("1.5K"));
        QCOMPARE(chart_steps::axisLabel(500, big.step), QStringLiteral("500"));
        // The same headroom of 18% applies: 2 becomes 2.36, a quarter of it is 0.59, the step is
        // rounded up to 1, and the top is the next whole step, 3. Likewise 310 becomes 365.8,
        // which gives lines every 100 and a top of 400.
        const TrendScale small = trendScale({2});
        QCOMPARE(small.step, 1.0);
        QCOMPARE(small.top, 3.0);
        QCOMPARE(trendScale({310}).step, 100.0);
        QCOMPARE(trendScale({310}).top, 400.0);
        QCOMPARE(chart_steps::axisLabel(2e6, 1e6), QStringLiteral("2M"));
        QCOMPARE(chart_steps::axisLabel(7e9, 1e9), QStringLiteral("7B"));
        // Nine days are thinned to every third label, while up to four days, as here, keep them
        // all. The last day need not carry a label: position 8 of the nine has none.
        QCOMPARE(labelledPositions(9), (QList<int>{0, 3, 6}));
        QCOMPARE(labelledPositions(4), (QList<int>{0, 1, 2, 3}));
        QCOMPARE(labelledPositions(1), (QList<int>{0}));

        // The drawn curve passes through every point and never dips under a quiet day.
        const QList<QPointF> through{{0, 0}, {1, 10}, {2, 0}, {3, 0}, {4, 4}};
        const QList<QPointF> curve = smoothCurve(through, 10);
        // Four gaps of 10 steps each plus the starting point make 41, so the given point i sits at
        // index i * 10.
        QCOMPARE(curve.size(), 41);
        for (int i = 0; i < through.size(); ++i)
            QCOMPARE(curve.at(i * 10), through.at(i));
        for (const QPointF &p : curve)
            QVERIFY2(p.y() >= 0 && p.y() <= 10, qPrintable(QString::number(p.y())));
        // Two points come back as they are, since there is nothing to smooth between them.
        QCOMPARE(smoothCurve({{0, 3}, {1, 5}}), (QList<QPointF>{{0, 3}, {1, 5}}));
    }

    void rangesAndStatusLabels()
    {
        // February of a leap year: the range has to end on the 29th, so a fixed month length would
        // fail here.
        const QDate day(2024, 2, 14);
        QCOMPARE(monthRangeFor(day), (DateRange{QDate(2024, 2, 1), QDate(2024, 2, 29)}));
        // Ends given in the wrong order are swapped, not refused.
        QCOMPARE(cleanRange(QDate(2024, 3, 9), QDate(2024, 3, 1)),
                 (DateRange{QDate(2024, 3, 1), QDate(2024, 3, 9)}));
        QVERIFY(isCurrentMonth(monthRangeFor(day), day));
        // One day short of the full month is not the current month. The page relies on this to
        // decide whether to offer its "this month" button.
        QVERIFY(!isCurrentMonth({QDate(2024, 2, 1), QDate(2024, 2, 28)}, day));
        // No filter and a blank one mean the same, and the status is matched in either case.
        QCOMPARE(statusLabel(std::nullopt), QStringLiteral("All statuses"));
        QCOMPARE(statusLabel(QStringLiteral(" ")), QStringLiteral("All statuses"));
        QCOMPARE(statusLabel(QStringLiteral("APPROVED")), QStringLiteral("Approved only"));
        QCOMPARE(statusLabel(QStringLiteral("draft")), QStringLiteral("Draft only"));
    }

    // ---- the page -------------------------------------------------------------------------
    void dashboardShowsTheFigures()
    {
        // The JSON is joined from pieces because the dates depend on the day of the run. The
        // second row is in shillings without amount_base, the case in which the total, the ranking
        // and the split have to agree on leaving it out.
        setRows(j("[{'id':1,'status':'APPROVED','expense_date':'") + today(0).toLatin1() +
                j("','category_name':'Repairs','currency':'USD','amount':'310','amount_base':"
                  "'310'},{'id':2,'status':'DRAFT','expense_date':'") +
                today(1).toLatin1() +
                j("','category_name':'Cleaning','currency':'SLSH','amount':'425000'}]"));
        auto *page = loadedDashboard();
        QCOMPARE(page->rows().first().value("id").toInt(), 1);
        // Waits instead of comparing at once, since the tiles may be redrawn after the load has
        // ended.
        QTRY_COMPARE(shown(page, "expensesKpiValueTotal"), QStringLiteral("310.00$"));
        QCOMPARE(shown(page, "expensesKpiCaptionTotal"), QStringLiteral("2 entries"));
        // The draft amount is zero although one draft is waiting: the count includes the shilling
        // row, the money does not.
        QCOMPARE(shown(page, "expensesKpiValueDraft"), QStringLiteral("0.00$"));
        QCOMPARE(shown(page, "expensesKpiCaptionDraft"), QStringLiteral("1 waiting"));
        QCOMPARE(shown(page, "expensesKpiValueTemplates"), QStringLiteral("1"));
        QCOMPARE(shown(page, "expensesKpiCaptionTemplates"), QStringLiteral("3 total setup"));
        // One base figure per expense, the same in the total, the ranking and the split: the
        // shilling draft without a base figure is in none of them, and its row says so.
        QCOMPARE(shown(page, "expensesRankingLabel0"), QStringLiteral("Repairs"));
        QCOMPARE(shown(page, "expensesRankingAmount0"), QStringLiteral("310.00$"));
        QCOMPARE(shown(page, "expensesSplitAmount0"), QStringLiteral("310.00$"));
        // Read with text() and not with shown(): the tool tip of this label holds the note about
        // the left-out expense, and shown() would return that note in place of the amount.
        QCOMPARE(findByName<QLabel>(page, "expensesRankingAmount1")->text(),
                 QStringLiteral("0.00$"));
        QCOMPARE(shown(page, "expensesRankingShare1"), QStringLiteral("0.00%"));
        QCOMPARE(findByName(page, "expensesRankingAmount1")->toolTip(),
                 QStringLiteral("1 without a base amount left out"));
        QVERIFY(findByName(page, "expensesRankingAmount0")->toolTip().isEmpty());
        QVERIFY(findByName(page, "expensesSplitChart"));
        QVERIFY(findByName(page, "expensesTrendChart"));
        // The button is missing, not merely hidden, while the range is the current month.
        QVERIFY(!page->findChild<QWidget *>("expensesDashboardThisMonth"));
        QCOMPARE(shown(page, "expensesDashboardStatusText"), QStringLiteral("All statuses"));

        // Without any choice by the user the page asks for the whole current month, and it leaves
        // status out of the query instead of sending an empty one.
        const FakeRequest asked = m_server.requestsTo("GET", "expenses/").first();
        const expense_dashboard::DateRange month = monthRangeFor(QDate::currentDate());
        QCOMPARE(asked.queryValue("from"), month.start.toString(QStringLiteral("yyyy-MM-dd")));
        QCOMPARE(asked.queryValue("to"), month.end.toString(QStringLiteral("yyyy-MM-dd")));
        QVERIFY(!asked.hasQuery("status"));
        QCOMPARE(m_server.requestsTo("GET", "recurring-expenses/").size(), 1);
    }

    void emptyRangeShowsTheEmptyTexts()
    {
        // At 420 wide the page takes its compact layout, and with no rows from setUp each panel
        // has to show its own empty text while the total still reads as an amount.
        auto *page = loadedDashboard({420, 860});
        QVERIFY(page->isCompact());
        QCOMPARE(shown(page, "expensesRankingEmpty"),
                 QStringLiteral("No category expenses for this range"));
        QCOMPARE(shown(page, "expensesSplitEmpty"), QStringLiteral("No category split"));
        QCOMPARE(shown(page, "expensesTrendEmpty"), QStringLiteral("No expense trend"));
        QCOMPARE(shown(page, "expensesKpiValueTotal"), QStringLiteral("0.00$"));
    }

    void rangeAndStatusReload()
    {
        auto *page = loadedDashboard();
        const QDate first(2025, 6, 1);
        const QDate last(2025, 6, 20);
        // The ends are passed in reverse on purpose: the page orders them before it stores them
        // and before it asks the server, which therefore sees 2025-06-01 as from.
        waitForTask(page->setDateRange(last, first));
        QCOMPARE(page->dateRange(), (DateRange{first, last}));
        QVERIFY(findByName(page, "expensesDashboardThisMonth"));
        QCOMPARE(m_server.requestsTo("GET", "expenses/").last().queryValue("from"),
                 QStringLiteral("2025-06-01"));
        // The status is filtered by the server, so the check is on the newest request; earlier
        // ones stay in the log, hence last().
        waitForTask(page->setStatusFilter(QStringLiteral("DRAFT")));
        QCOMPARE(m_server.requestsTo("GET", "expenses/").last().queryValue("status"),
                 QStringLiteral("DRAFT"));
        QCOMPARE(shown(page, "expensesDashboardStatusText"), QStringLiteral("Draft only"));
        click(findByName(page, "expensesDashboardThisMonth"));
        // Waits for both conditions, because the range can already be the new one while its load
        // is still under way.
        QTRY_VERIFY(isCurrentMonth(page->dateRange(), QDate::currentDate()) && !page->isLoading());
        QVERIFY(!page->findChild<QWidget *>("expensesDashboardThisMonth"));
    }

    void filterSheetChangesStatusAndStaysOpen()
    {
        auto *page = loadedDashboard({1280, 800});
        // A failed QVERIFY inside the responder leaves only the lambda, and the test would go on.
        // This flag is set after the last check in there, so it shows that the responder was
        // reached and got through them.
        bool checked = false;
        // The responder has to be set before openFilters() is called, since it is what acts on the
        // sheet once that opens.
        DialogResponder::set([&](QDialog *sheet) {
            auto *draft = findByName<QPushButton>(sheet, "expensesFilterDraft");
            QVERIFY(findByName<QPushButton>(sheet, "expensesFilterAll")->isChecked());
            click(draft);
            // The choice takes effect at once, without an apply step: the page reloads while the
            // sheet is still open, and the sheet then has to mark the new choice.
            QTRY_VERIFY(page->statusFilter() == QStringLiteral("DRAFT") && !page->isLoading());
            QTRY_VERIFY(draft->isChecked());
            QVERIFY(sheet->isVisible());
            // The sheet stands on the window's bottom edge, centred, also after it redrew.
            const QWidget *card = qobject_cast<TilloraDialogShell *>(sheet)->card();
            // Both rectangles are taken in screen coordinates, because the sheet is a window of
            // its own and its card cannot be compared with the host directly.
            const QRect window(m_host->mapToGlobal(QPoint(0, 0)), m_host->size());
            const QRect placed(card->mapToGlobal(QPoint(0, 0)), card->size());
            QCOMPARE(placed.bottom(), window.bottom());
            // One pixel of play, since the centre of an even width is rounded to a whole pixel.
            QVERIFY(qAbs(placed.center().x() - window.center().x()) <= 1);
            QCOMPARE(placed.width(), 560);
            saveScreenshot(m_host.get(), QStringLiteral("expenses_dashboard_filters"));
            checked = true;
            // Closing the sheet is what lets the openFilters() task below come to its end.
            click(findByName(sheet, "expensesFilterClose"));
        });
        waitForTask(page->openFilters());
        QVERIFY(checked);
        QCOMPARE(m_server.requestsTo("GET", "expenses/").last().queryValue("status"),
                 QStringLiteral("DRAFT"));
    }

    // Opened in light, the filter sheet with its choices follows a switch to dark and back.
    void filterSheetFollowsThemeSwitch()
    {
        useAppearance(false);
        auto *page = loadedDashboard({1280, 800});
        bool checked = false;
        DialogResponder::set([&](QDialog *sheet) {
            checked = true;
            checkFollowsTheme(sheet, QStringLiteral("expenses_dashboard_filter_sheet"));
            // Light is set again before the sheet closes, whatever appearance the check ended in.
            useAppearance(false);
            click(findByName(sheet, "expensesFilterClose"));
        });
        waitForTask(page->openFilters());
        DialogResponder::clear();
        QVERIFY(checked);
    }

    void reloadsOnTheChangeSignalOnlyWhileShown()
    {
        auto *page = loadedDashboard();
        // The checks count from here, not from zero. The comparison straight after the signal has
        // no wait, so a load has to be counted as soon as it is asked for.
        const int loads = page->loadsStarted();
        notifyExpensesChanged();
        QCOMPARE(page->loadsStarted(), loads + 1);
        QTRY_VERIFY(!page->isLoading());
        // Two signals arrive while the page is hidden, and neither may start a load.
        page->hide();
        notifyExpensesChanged();
        notifyExpensesChanged();
        QCOMPARE(page->loadsStarted(), loads + 1);
        // Back in view, it catches up once.
        page->show();
        QTRY_COMPARE(page->loadsStarted(), loads + 2);
        QTRY_VERIFY(!page->isLoading());
        // The loads to catch up on are two, but one has to do. The pause gives a surplus load the
        // time to begin, which the comparison above would not notice.
        QTest::qWait(50);
        QCOMPARE(page->loadsStarted(), loads + 2);
        // A pull on the page at its top reloads it too.
        wheelOver(findByName<QScrollArea>(page, "expensesDashboardScroll"));
        // This too is compared without a wait: the pull counts its load before wheelOver returns.
        QCOMPARE(page->loadsStarted(), loads + 3);
        QTRY_VERIFY(!page->isLoading());
    }

    void theNewestLoadWins()
    {
        std::atomic<int> asked{0};
        m_server.on("GET", "expenses/", [&asked](const FakeRequest &) {
            // The first answer is slow and stale; the second is the one to show.
            if (asked.fetch_add(1) == 0)
                return FakeReply::json(200, j("[{'id':1,'amount_base':'1'}]")).delayed(600);
            return FakeReply::json(200, j("[{'id':2,'amount_base':'2'},{'id':3}]"));
        });
        auto *page = host(new ExpensesDashboardPage(ExpensesAccess::admin()));
        // The second load may start only once the first request has reached the server; otherwise
        // the slow reply could go to the wrong load.
        QTRY_COMPARE(asked.load(), 1);
        page->load();
        QTRY_VERIFY(asked.load() == 2 && !page->isLoading());
        QCOMPARE(page->rows().size(), 2);
        // Longer than the 600 ms delay, so the stale reply arrives in this time and would replace
        // the two rows with its single one if the page let it.
        QTest::qWait(800);
        QCOMPARE(page->rows().size(), 2);
        // The server sent 2 before 3, so this also shows that the page puts the rows in its own
        // order.
        QCOMPARE(page->rows().first().value("id").toInt(), 3);
    }

    void failureThenRetry()
    {
        // The detail comes as a list here, and its sentence still has to reach the user next to
        // the HTTP status.
        m_server.on("GET", "expenses/",
                    FakeReply::json(500, j("{'detail':['The ledger is busy.']}")));
        auto *page = host(new ExpensesDashboardPage(ExpensesAccess::admin()));
        QTRY_VERIFY(page->error().has_value());
        QVERIFY(page->error()->contains(QStringLiteral("HTTP 500")));
        QVERIFY(page->error()->contains(QStringLiteral("The ledger is busy.")));
        QCOMPARE(shown(page, "expensesDashboardErrorText"), *page->error());
        // The newer registration replaces the failing reply, so Retry meets a working server.
        m_server.on("GET", "expenses/", FakeReply::json(200, j("[{'id':4,'amount_base':'9'}]")));
        click(findByName(page, "expensesDashboardRetry"));
        QTRY_VERIFY(!page->error() && !page->isLoading());
        QTRY_COMPARE(shown(page, "expensesKpiValueTotal"), QStringLiteral("9.00$"));
    }

    // A reply of the wrong shape on any of the dashboard's reads is a failure with Retry, never
    // a month of zeros.
    void unreadableRepliesShowAFailure_data()
    {
        // The columns are the path to break, the status and the body. Breaking one path at a time
        // shows that a failure of any of the four reads is enough to fail the dashboard.
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("expenses: an object for the list")
            << "expenses/" << 200 << j("{'detail':'not a list'}");
        QTest::newRow("expenses: a page of HTML")
            << "expenses/" << 500 << QByteArray("<html><body>Oops</body></html>");
        // This reply is valid JSON in the right outer shape; only its rows hold nothing. Accepting
        // it would show one expense of zero.
        QTest::newRow("expenses: rows of nulls")
            << "expenses/" << 200
            << QByteArray(
                   R"({"results":[{"id":null,"name":null,"amount":null,"status":null}],"next":null})");
        QTest::newRow("product expenses: an object for the list")
            << "service-usages/" << 200 << j("{'results':{'id':1}}");
        QTest::newRow("service expenses: a page of HTML")
            << "service-expenses/" << 500 << QByteArray("<html><body>Oops</body></html>");
        QTest::newRow("monthly templates: an object for the list")
            << "recurring-expenses/" << 200 << j("{'id':1}");
        QTest::newRow("expenses: truncated json")
            << "expenses/" << 200 << j("{'results':[{'id':4,'amount_base':'9");
        QTest::newRow("service expenses: rows of nulls")
            << "service-expenses/" << 200
            << QByteArray(R"({"results":[{"id":null,"amount_usd":null}],"next":null})");
    }
    void unreadableRepliesShowAFailure()
    {
        QFETCH(QString, path);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        m_server.on("GET", path,
                    body.startsWith('<') ? FakeReply::html(status, body)
                                         : FakeReply::json(status, body));
        auto *page = host(new ExpensesDashboardPage(ExpensesAccess::admin()));
        QTRY_VERIFY(page->error().has_value());
        QVERIFY(findByName(page, "expensesDashboardRetry")->isVisible());
        // The total may be absent or built but hidden; both are accepted, as long as no figure
        // stands beside the failure.
        QVERIFY(!page->findChild<QWidget *>(QStringLiteral("expensesKpiValueTotal")) ||
                !page->findChild<QWidget *>(QStringLiteral("expensesKpiValueTotal"))->isVisible());

        // Retry after fair replies shows what a first load of them shows.
        serveFairReplies();
        setRows(j("[{'id':4,'status':'APPROVED','amount_base':'9','category_name':'Rent'}]"));
        click(findByName(page, "expensesDashboardRetry"));
        QTRY_VERIFY(!page->error() && !page->isLoading());
        QTRY_COMPARE(shown(page, "expensesKpiValueTotal"), QStringLiteral("9.00$"));
        // The texts are copied now because loadedDashboard() replaces the window and deletes this
        // page with it.
        const QStringList retried = shownTexts(page);
        ExpensesDashboardPage *first = loadedDashboard();
        QTRY_COMPARE(shownTexts(first), retried);
    }

    void withoutTheReportsRightNothingLoads()
    {
        // The right to create does not bring the right to see the figures: the page explains
        // itself and keeps its New button, but sends no request for expenses.
        const ExpensesAccess creator =
            ExpensesAccess::fromPermissionCodes(false, codes({"expenses.create"}));
        auto *page = host(new ExpensesDashboardPage(creator));
        // Nothing is expected to happen, so there is nothing to wait for; the pause gives a load
        // started in error the time to show.
        QTest::qWait(100);
        QVERIFY(!page->isLoading());
        QVERIFY(showsText(page,
                          QStringLiteral("Expense dashboard is not available for this account.")));
        QVERIFY(findByName<TilloraButton>(page, "expensesDashboardNewExpense")->isVisible());
        QVERIFY(m_server.requestsTo("GET", "expenses/").isEmpty());
        // A change of range goes through the same check of rights, so it cannot start the load
        // that opening the page did not.
        waitForTask(page->setDateRange(QDate(2025, 1, 1), QDate(2025, 1, 2)));
        QVERIFY(m_server.requestsTo("GET", "expenses/").isEmpty());
        // The reverse case: the reports right alone loads the figures once, and the New button is
        // not built.
        const ExpensesAccess reader =
            ExpensesAccess::fromPermissionCodes(false, codes({"reports.view"}));
        auto *reading = host(new ExpensesDashboardPage(reader));
        QTRY_VERIFY(reading->loadsStarted() == 1 && !reading->isLoading());
        QVERIFY(!reading->findChild<QWidget *>("expensesDashboardNewExpense"));
    }

    void floatingExpenseOpensTheChooser()
    {
        auto *page = loadedDashboard();
        bool asked = false;
        // The dialog is turned away at once; the test only needs to know that the button leads to
        // the chooser and not straight to a form.
        DialogResponder::set([&asked](QDialog *dialog) {
            asked = dialog->objectName() == QStringLiteral("expenseTypeDialog");
            dialog->reject();
        });
        click(findByName(page, "expensesDashboardNewExpense"));
        QTRY_VERIFY(asked);
    }

    // The dashboard with a fortnight of expenses fits at 420, 800 and 1400 px in both
    // appearances: key figures, charts and the ranking inside the window.
    void dashboardScreens_data() { addFitRows(); }
    void dashboardScreens()
    {
        QFETCH(int, width);
        QFETCH(bool, dark);
        const InAppearance appearance(dark);
        QByteArray rows = "[";
        const char *categories[] = {"Repairs",   "Cleaning",        "Transport", "Rent",
                                    "Utilities", "Office supplies", "Security"};
        // The rows are spread by remainders. Rows 3, 7 and 11 are in shillings without a base
        // amount, each third row from 0 is a draft, and the dates cover nine days. As 3 and 7
        // share no factor, (i * 3) % 7 reaches each of the seven categories twice in 14 rows. Row
        // 1, for example, is an approved 57 USD for Rent.
        for (int i = 0; i < 14; ++i) {
            const bool shilling = i % 4 == 3;
            rows += QStringLiteral("%1{\"id\":%2,\"status\":\"%3\",\"expense_date\":\"%4\","
                                   "\"category_name\":\"%5\",\"currency\":\"%6\","
                                   "\"amount\":\"%7\"%8}")
                        .arg(i ? "," : "")
                        .arg(i + 1)
                        .arg(i % 3 ? "APPROVED" : "DRAFT")
                        .arg(today(i % 9))
                        .arg(QLatin1String(categories[(i * 3) % 7]))
                        .arg(shilling ? "SLSH" : "USD")
                        .arg(shilling ? 255000 : 40 + i * 17)
                        .arg(shilling ? QString()
                                      : QStringLiteral(",\"amount_base\":\"%1\"").arg(40 + i * 17))
                        .toUtf8();
        }
        rows += "]";
        setRows(rows);
        auto *page = loadedDashboard({width, 900});
        // All seven categories have to be listed, more than the five of the donut, so that the
        // screen is checked with a full ranking.
        QCOMPARE(page->ranking().size(), 7);
        QTest::qWait(300); // the charts' animation
        if (!checkFits(m_host.get(), QStringLiteral("expenses_dashboard"), width, 900, dark))
            return;
        // The floating New button covers nothing of the page, at its top or scrolled: the page
        // ends above it.
        const QWidget *button = findByName(page, "expensesDashboardNewExpense");
        const auto *scroll = page->findChild<QScrollArea *>("expensesDashboardScroll");
        QVERIFY(button && scroll);
        // The viewport is mapped into the page's coordinates so that it can be compared with the
        // button's geometry. Testing the viewport instead of its contents covers each scroll
        // position at once.
        const QRect view(scroll->viewport()->mapTo(page, QPoint(0, 0)), scroll->viewport()->size());
        QVERIFY2(
            !view.intersects(button->geometry()),
            qPrintable(QStringLiteral("the button at %1,%2 lies over the page's view down to %3")
                           .arg(button->x())
                           .arg(button->y())
                           .arg(view.bottom())));
    }

    // Opened in light, the dashboard and the monthly expenses follow a switch to dark and back.
    void followsThemeSwitch()
    {
        useAppearance(false);
        setRows(j("[{'id':1,'status':'APPROVED','expense_date':'") + today(0).toLatin1() +
                j("','category_name':'Repairs','currency':'USD','amount':'310','amount_base':"
                  "'310'},{'id':2,'status':'DRAFT','expense_date':'") +
                today(1).toLatin1() +
                j("','category_name':'Cleaning','currency':'SLSH','amount':'425000'}]"));
        loadedDashboard();
        QTest::qWait(300); // the charts' animation
        if (!checkFollowsTheme(m_host.get(), QStringLiteral("expenses_dashboard"))) return;
        // The dashboard has been checked by now; the next host() call deletes it, and the monthly
        // page takes its place in a fresh window.
        m_server.on("GET", "recurring-expenses/", FakeReply::json(200, j(kTemplates)));
        auto *monthly = host(new RecurringExpensesPage(ExpensesAccess::admin()), {1200, 520});
        QTRY_VERIFY(monthly->loadsStarted() == 1 && !monthly->isLoading());
        QTRY_VERIFY(ExpensesCurrency::of(monthly).loaded());
        if (!checkFollowsTheme(m_host.get(), QStringLiteral("expenses_monthly_table"))) return;
        // The same page is narrowed instead of built anew, so the cards are checked after a live
        // change of layout.
        m_host->resize(420, 720);
        QTRY_VERIFY(!monthly->isWide());
        checkFollowsTheme(m_host.get(), QStringLiteral("expenses_monthly_cards"));
    }

    // ---- monthly templates ----------------------------------------------------------------
    void templatesSortAndCells()
    {
        using namespace recurring_templates;
        // The last period decides first, newest on top, so the far starts_on of template 2 plays
        // no part. Those without a period follow: 4, which has a start date, then 7 and 3 by
        // descending id. The id '7' is text and still counts as a number.
        const QList<QJsonObject> rows = sorted(rowsOf(
            j("[{'id':1,'last_generated_period':'2025-05'},{'id':3},"
              "{'id':2,'last_generated_period':'2025-06','starts_on':'2030-01-01'},"
              "{'id':'7'},{'id':4,'last_generated_period':null,'starts_on':'2025-01-01'}]")));
        QList<qint64> ids;
        for (const QJsonObject &t : rows)
            ids << recurring_templates::idOf(t.value("id")).value_or(0);
        QCOMPARE(ids, (QList<qint64>{2, 1, 4, 7, 3}));
        const QList<QJsonObject> t = rowsOf(j(kTemplates));
        QCOMPARE(nameOf(t.at(0)), QStringLiteral("Generator service"));
        // A vendor of blanks counts as none, and the category's name stands in for it.
        QCOMPARE(nameOf(t.at(1)), QStringLiteral("Cleaning"));
        QCOMPARE(accountNameOf(t.at(1)), QStringLiteral("-"));
        QCOMPARE(lastDraftOf(t.at(2)), QStringLiteral("-"));
        QCOMPARE(lastDraftOf(rowsOf(j("[{'last_generated_period':' '}]")).first()),
                 QStringLiteral("-"));
        // As on the dashboard, the text 'true' does not make a template active.
        QVERIFY(isActive(t.at(0)));
        QVERIFY(!isActive(t.at(1)));
        QCOMPARE(countText(1), QStringLiteral("1 recurring item"));
        QCOMPARE(countText(0), QStringLiteral("0 recurring items"));
    }

    void templateFormChoices()
    {
        const recurring_templates::FormData data = formData();
        // The base comes first, the secondary next, then the other enabled currencies.
        QCOMPARE(data.currencyOptions(), (QStringList{"USD", "SLSH", "KES"}));
        // A code is trimmed and put in capitals; one that is not enabled falls back to the base
        // instead of being refused.
        QCOMPARE(data.normalize(" kes "), QStringLiteral("KES"));
        QCOMPARE(data.normalize("EUR"), QStringLiteral("USD"));
        // The account is found although the code is in lower case. KES gives none, because its one
        // account has an id that cannot be read.
        QCOMPARE(data.preferredAccountFor("slsh"), std::optional<qint64>(2));
        QCOMPARE(data.preferredAccountFor("KES"), std::nullopt);
        QCOMPARE(data.accountsFor("USD").size(), 2); // the inactive one too
        // An account that is not known counts as being in the base currency.
        QCOMPARE(data.accountCurrency(99), QStringLiteral("USD"));
        // The decimals follow the account's currency: two for USD, none for the shilling. A symbol
        // that the settings do not give, as for USD here, still comes out as $.
        QCOMPARE(data.accountLabel(data.accounts.at(0)), QStringLiteral("Cash 1,234.50 $"));
        QCOMPARE(data.accountLabel(data.accounts.at(1)), QStringLiteral("Shilling 900,000 Sh"));
        QCOMPARE(data.categoryChoices().first().text, QStringLiteral("Repairs (REP)"));
    }

    void templateFormChecksAndAmounts()
    {
        auto *form = host(new RecurringTemplateForm(formData(), true));
        QCOMPARE(form->currency(), QStringLiteral("USD"));
        QCOMPARE(form->account(), std::optional<qint64>(1));
        // problem() names one problem at a time, in the order expense type, account, amount. The
        // later checks therefore first settle what comes before them.
        QCOMPARE(form->problem(), std::optional<QString>("Please select Expense Type"));
        form->selectCategory(2);
        // With no account to offer, the box is disabled and the form asks for one in that
        // currency; returning to USD picks account 1 again.
        form->changeCurrency("KES");
        QVERIFY(!form->accountBox()->isEnabled());
        QCOMPARE(form->problem(), std::optional<QString>("Please select a KES account"));
        form->changeCurrency("USD");
        QCOMPARE(form->account(), std::optional<qint64>(1));
        // Choosing an account in another currency is possible and does not change the form's
        // currency; the mismatch is reported as a problem instead.
        form->selectAccount(2);
        QCOMPARE(form->problem(), std::optional<QString>("Default account must use USD"));
        // A change of currency keeps the account only when it is in the new one.
        form->changeCurrency("SLSH");
        QCOMPARE(form->account(), std::optional<qint64>(2));
        form->changeCurrency("USD");
        QCOMPARE(form->account(), std::optional<qint64>(1));
        typeText(form->amountField(), "0");
        QCOMPARE(form->problem(), std::optional<QString>("Enter a valid Amount"));
        typeText(form->amountField(), "1,250.50");
        // In USD the typed comma is dropped from the field, while the shilling field further down
        // groups its thousands.
        QCOMPARE(form->amountField()->text(), QStringLiteral("1250.50"));
        QCOMPARE(form->problem(), std::nullopt);
        // To a currency without decimals the fraction is rounded: 12.50 is thirteen, not 1,250.
        typeText(form->amountField(), "12.50");
        form->changeCurrency("SLSH");
        QCOMPARE(form->amountField()->text(), QStringLiteral("13"));
        typeText(form->amountField(), "1000");
        QCOMPARE(form->amountField()->text(), QStringLiteral("1,000"));
        // The value to be sent is free of the grouping that the field shows, so the server gets
        // 1000 and not 1,000.
        QCOMPARE(form->fields().amount, QStringLiteral("1000"));
        QCOMPARE(form->fields().payFrom, std::optional<qint64>(2));
        QCOMPARE(form->fields().currency, QStringLiteral("SLSH"));
    }

    void monthlyPageWithoutTheRight()
    {
        // The right to view expenses does not cover the templates: neither the list nor the
        // accounts for the form are asked for.
        const ExpensesAccess viewer =
            ExpensesAccess::fromPermissionCodes(false, codes({"expenses.view"}));
        auto *page = host(new RecurringExpensesPage(viewer));
        QTest::qWait(100);
        QVERIFY(!page->isLoading());
        QVERIFY(showsText(page,
                          QStringLiteral("Monthly expenses are not available for this account.")));
        QVERIFY(m_server.requestsTo("GET", "recurring-expenses/").isEmpty());
        QVERIFY(m_server.requestsTo("GET", "payments/accounts/").isEmpty());
        // Called directly, without a switch to click: the method has to check the right itself,
        // tell the user and send no PATCH.
        waitForTask(page->toggleActive(rowsOf(j(kTemplates)).first(), false));
        QCOMPARE(toastText(),
                 QStringLiteral("You do not have permission to manage monthly expenses."));
        QVERIFY(m_server.requestsTo("PATCH", "recurring-expenses/1/").isEmpty());
    }

    void monthlyTableAndSwitch()
    {
        m_server.on("GET", "recurring-expenses/", FakeReply::json(200, j(kTemplates)));
        m_server.on("GET", "expense-categories/", FakeReply::json(200, j("[]")));
        m_server.on("GET", "payments/accounts/", FakeReply::json(200, j("[]")));
        m_server.on("PATCH", "recurring-expenses/1/", FakeReply::json(200, j("{'id':1}")));
        auto *page = host(new RecurringExpensesPage(ExpensesAccess::admin()));
        QTRY_VERIFY(page->loadsStarted() == 1 && !page->isLoading());
        QVERIFY(page->isWide());
        QCOMPARE(shown(page, "recurringCount"), QStringLiteral("3 recurring items"));
        // Newest draft first: 2025-06, 2025-05, then the one without a period.
        QCOMPARE(shown(page, "recurringCell0_1"), QStringLiteral("Cleaning"));
        QCOMPARE(shown(page, "recurringCell0_3"), QStringLiteral("-"));
        QCOMPARE(shown(page, "recurringStatus0"), QStringLiteral("INACTIVE"));
        // Waits, because the dollar sign depends on the currency settings, which may arrive after
        // the list.
        QTRY_COMPARE(shown(page, "recurringCell1_4"), QStringLiteral("250.00$"));
        QCOMPARE(shown(page, "recurringStatus1"), QStringLiteral("ACTIVE"));
        QCOMPARE(shown(page, "recurringCell2_5"), QStringLiteral("-"));

        // The switch waits for the server: it moves only with the reload.
        auto *toggle = findByName<TilloraSwitch>(page, "recurringSwitch1");
        QVERIFY(toggle->isChecked());
        click(toggle);
        // Read right after the click, before any reply can have been handled: a switch that moved
        // ahead of the server would already be off.
        QVERIFY(toggle->isChecked());
        QTRY_COMPARE(m_server.requestsTo("PATCH", "recurring-expenses/1/").size(), 1);
        // The PATCH carries the changed flag and nothing else, so it cannot overwrite other fields
        // of the template.
        QCOMPARE(m_server.requestsTo("PATCH", "recurring-expenses/1/").first().jsonObject(),
                 QJsonObject({{"is_active", false}}));
        QTRY_VERIFY(page->loadsStarted() == 2 && !page->isLoading());

        // A refused switch says why and reloads nothing.
        m_server.on("PATCH", "recurring-expenses/1/",
                    FakeReply::json(400, j("{'is_active':['Locked period.']}")));
        click(findByName<TilloraSwitch>(page, "recurringSwitch1"));
        QTRY_VERIFY(toastText().contains(QStringLiteral("Locked period.")));
        QVERIFY(toastText().startsWith(QStringLiteral("HTTP 400")));
        QCOMPARE(page->loadsStarted(), 2);
        QVERIFY(findByName<TilloraSwitch>(page, "recurringSwitch1")->isChecked());

        // A template without a readable id sends nothing.
        const int requests = m_server.requestCount();
        click(findByName<TilloraSwitch>(page, "recurringSwitch2"));
        QTest::qWait(100);
        QCOMPARE(m_server.requestCount(), requests);
    }

    // A list that cannot be read (a refusal, templates of nulls, no list, a cut reply, an error
    // page, nothing) is a failure with Retry, never templates of blanks with live switches;
    // Retry after a fair reply shows what a first load shows.
    void monthlyLoadFailureOffersRetry_data()
    {
        // The column "says" holds the server's own sentence where the reply has one that the user
        // should read.
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("says");
        QTest::newRow("busy") << 503 << j("{'detail':'The ledger is busy.'}")
                              << "The ledger is busy.";
        QTest::newRow("rows of nulls")
            << 200
            << j("{'results':[{'id':null,'vendor':null,'category_name':null,'currency':null,"
                 "'amount':null,'is_active':null}],'next':null}")
            << "";
        QTest::newRow("object for the list") << 200 << j("{'id':1,'vendor':'Rent'}") << "";
        QTest::newRow("truncated json") << 200 << j("[{'id':1,'vendor':'Gen") << "";
        QTest::newRow("html 500") << 500
                                  << QByteArray("<html><body>Internal Server Error</body></html>")
                                  << "";
        QTest::newRow("empty 200") << 200 << QByteArray() << "";
    }
    void monthlyLoadFailureOffersRetry()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, says);
        m_server.on("GET", "recurring-expenses/",
                    body.startsWith('<') ? FakeReply::html(status, body)
                                         : FakeReply::json(status, body));
        m_server.on("GET", "expense-categories/", FakeReply::json(200, j("[]")));
        m_server.on("GET", "payments/accounts/", FakeReply::json(200, j("[]")));
        auto *page = host(new RecurringExpensesPage(ExpensesAccess::admin()));
        QTRY_VERIFY(page->error().has_value() && !page->isLoading());
        auto *failure = findByName<TilloraLoadFailurePanel>(page, "recurringFailure");
        QVERIFY(failure && failure->isVisible());
        QCOMPARE(failure->message(), *page->error());
        QVERIFY(failure->message().contains(says));
        // Markup from an error page must not reach the user as text.
        QVERIFY(!failure->message().contains(QLatin1Char('<')));
        // The failure belongs in its panel, not in a bare error line, and it must not pass for an
        // empty list either.
        QVERIFY(!showsText(page, QStringLiteral("Error: ") + *page->error()));
        QVERIFY(!showsText(page, QStringLiteral("No monthly expenses yet")));
        // Looks through all widgets of the name, so a part that is absent counts as not visible,
        // just as a hidden one does.
        const auto visible = [page](const char *name) {
            const auto found = page->findChildren<QWidget *>(QLatin1String(name));
            return std::any_of(found.begin(), found.end(),
                               [](const QWidget *w) { return w->isVisible(); });
        };
        QVERIFY(!visible("recurringCount"));
        QVERIFY(!visible("recurringSwitch0"));

        m_server.on("GET", "recurring-expenses/", FakeReply::json(200, j(kTemplates)));
        click(failure->retryButton());
        QTRY_VERIFY(page->loadsStarted() == 2 && !page->isLoading());
        QVERIFY(!page->error());
        QTRY_COMPARE(shown(page, "recurringCount"), QStringLiteral("3 recurring items"));
        // Updates that are still queued after the reload are carried out first, so that the texts
        // copied next are the final ones.
        QCoreApplication::sendPostedEvents();
        const QStringList retried = shownTexts(page);
        auto *first = host(new RecurringExpensesPage(ExpensesAccess::admin()));
        QTRY_VERIFY(first->loadsStarted() == 1 && !first->isLoading());
        QTRY_COMPARE(shownTexts(first), retried);
    }

    // A template save that got no answer: the next save looks for it and sends none when the
    // server holds it.
    void aTemplateWithoutAnAnswer_data() { addArrivalRows(); }
    void aTemplateWithoutAnAnswer()
    {
        QFETCH(bool, arrived);
        // Three seconds is far beyond the deadline of 800 ms set below, so the request reaches the
        // server but its answer comes too late for the client.
        m_server.on("POST", "recurring-expenses/",
                    FakeReply::json(201, j("{'id':9}")).delayed(3000));
        // The list shows the template only if the save is meant to have arrived, built from the
        // body that was really sent. Its amount reads "250.00" where the form sent "250", so a
        // match by text would miss it. Template 3 has the same amount in another category and must
        // not be taken for the saved one.
        m_server.on("GET", "recurring-expenses/", [this, arrived](const FakeRequest &) {
            QJsonArray held{QJsonObject{{"id", 3}, {"category", 2}, {"amount", "250.00"}}};
            const QList<FakeRequest> sent = m_server.requestsTo("POST", "recurring-expenses/");
            if (arrived && !sent.isEmpty()) {
                QJsonObject t = sent.first().jsonObject();
                t.insert("id", 9);
                t.insert("amount", "250.00");
                held << t;
            }
            return FakeReply::json(200, QJsonDocument(held).toJson());
        });
        auto *form = host(new RecurringTemplateForm(formData(), true));
        form->selectCategory(1);
        typeText(form->amountField(), "250");
        bool unanswered = false;
        {
            // The block limits the short deadline to the first save; the second one runs under the
            // usual deadline.
            const ShortDeadline deadline(800);
            try {
                waitForTask(createRecurringTemplate(form), 10000);
            } catch (const ExpensesUnanswered &) {
                unanswered = true;
            }
        }
        QVERIFY(unanswered);
        m_server.on("POST", "recurring-expenses/", FakeReply::json(201, j("{'id':10}")));
        waitForTask(createRecurringTemplate(form));
        // If the template is found in the list, the first POST stays the only one. If it is not, a
        // second one is sent, and that is the one that creates it.
        QCOMPARE(m_server.requestsTo("POST", "recurring-expenses/").size(), arrived ? 1 : 2);
        // Both outcomes settle the doubt, so the form must not go on looking for an earlier save.
        QVERIFY(!form->unconfirmedCreate());
    }

    void monthlyCreateSavesOnceAndReloads()
    {
        m_server.on("GET", "recurring-expenses/", FakeReply::json(200, j("[]")));
        m_server.on("GET", "expense-categories/",
                    FakeReply::json(200, j("[{'id':1,'name':'Repairs'}]")));
        // The accounts come wrapped in "results" here, while other tests send a bare list; the
        // page has to read both.
        m_server.on("GET", "payments/accounts/",
                    FakeReply::json(200, j("{'results':[{'id':2,'name':'Shilling','currency':"
                                           "'SLSH','balance':'900000'}]}")));
        std::atomic<int> posts{0};
        m_server.on("POST", "recurring-expenses/", [&posts](const FakeRequest &) {
            // The first try is refused; the second is slow and succeeds.
            if (posts.fetch_add(1) == 0)
                return FakeReply::json(400, j("{'amount':['Too large for the period.']}"));
            return FakeReply::json(201, j("{'id':9,'is_active':true}")).delayed(300);
        });
        auto *page = host(new RecurringExpensesPage(ExpensesAccess::admin()));
        QTRY_VERIFY(page->loadsStarted() == 1 && !page->isLoading());
        QTRY_VERIFY(showsText(page, QStringLiteral("No monthly expenses yet")));
        QCOMPARE(shown(page, "recurringCount"), QStringLiteral("0 recurring items"));

        bool checked = false;
        DialogResponder::set([&](QDialog *dialog) {
            auto *shell = qobject_cast<TilloraDialogShell *>(dialog);
            auto *form = findByName<RecurringTemplateForm>(dialog, "recurringTemplateForm");
            auto *save = findByName<TilloraButton>(dialog, "recurringSave");
            // The first click is made with an empty form. It must stop at the form's own check,
            // and the count of two posts at the end confirms that nothing was sent.
            click(save);
            QTRY_COMPARE(toastText(), QStringLiteral("Please select Expense Type"));
            form->selectCategory(1);
            // No account is chosen by hand: the change of currency picks account 2, which is where
            // pay_from in the final body comes from.
            form->changeCurrency("SLSH");
            typeText(form->amountField(), "250000");
            typeText(findByName<QLineEdit>(dialog, "recurringVendor"), "  Guards  ");
            saveScreenshot(dialog->window(), QStringLiteral("expenses_monthly_dialog_light"));
            click(save);
            QTRY_VERIFY(toastText().contains(QStringLiteral("Too large for the period.")));
            QVERIFY(dialog->isVisible());
            // A refusal by the server leaves the dialog open with what was typed, so the user can
            // correct it.
            QCOMPARE(form->amountField()->text(), QStringLiteral("250,000"));
            // The button has to be idle again before the next click, or that click would fall into
            // the first save.
            QTRY_VERIFY(!save->isLoading());
            click(save);
            // While it saves the dialog stays: Escape and Cancel do nothing.
            QTRY_VERIFY(save->isLoading());
            QVERIFY(shell->isBusy());
            pressKey(dialog, Qt::Key_Escape);
            click(findByName(dialog, "recurringCancel"));
            QVERIFY(dialog->isVisible());
            checked = true;
        });
        // Ends when the dialog has closed, which here follows from the second, successful save.
        waitForTask(page->openCreateDialog());
        QVERIFY(checked);
        QCOMPARE(posts.load(), 2);
        const QJsonObject body =
            m_server.requestsTo("POST", "recurring-expenses/").last().jsonObject();
        // The blanks around the vendor are gone, the amount has no grouping, and day_of_month is
        // sent as 1 although the test never touches it.
        QCOMPARE(body, QJsonObject({{"category", 1},
                                    {"pay_from", 2},
                                    {"currency", "SLSH"},
                                    {"amount", "250000"},
                                    {"day_of_month", 1},
                                    {"vendor", "Guards"}}));
        // One load on opening and one after the save; the refused try adds none.
        QCOMPARE(page->loadsStarted(), 2);
        QCOMPARE(toastText(), QStringLiteral("Monthly expense saved"));
    }

    // The monthly expenses, table and cards, and the dialog of a new one fit 420, 800 and
    // 1400 px windows in both themes.
    void monthlyFits_data() { addFitRows(FitRows::widthsInOne); }
    void monthlyFits()
    {
        QFETCH(bool, dark);
        const InAppearance appearance(dark);
        // The templates and the long category name below are there to strain the layout, in the
        // list as well as in the dialog's choices.
        m_server.on("GET", "recurring-expenses/", FakeReply::json(200, j(kTemplates)));
        m_server.on("GET", "expense-categories/",
                    FakeReply::json(200, j("[{'id':1,'name':'Repairs and maintenance of the "
                                           "generators'}]")));
        m_server.on("GET", "payments/accounts/",
                    FakeReply::json(200, j("{'results':[{'id':2,'name':'Shilling','currency':"
                                           "'SLSH','balance':'900000'}]}")));
        auto *page =
            host(new RecurringExpensesPage(ExpensesAccess::admin()), {fitWidths().first(), 900});
        QTRY_VERIFY(page->loadsStarted() == 1 && !page->isLoading());
        QTRY_VERIFY(ExpensesCurrency::of(page).loaded());
        if (!checkFitsAtEveryWidth(m_host.get(), QStringLiteral("fit_expenses_monthly"), 900, dark))
            return;
        // The window returns to the first width before the dialog opens over it; the dialog then
        // goes through the widths on its own.
        m_host->resize(fitWidths().first(), 900);
        bool checked = false;
        DialogResponder::set([&](QDialog *dialog) {
            // The result is carried out of the responder, so a dialog that does not fit also fails
            // the check after it.
            checked = checkFitsAtEveryWidth(dialog, QStringLiteral("fit_expenses_monthly_dialog"),
                                            900, dark);
            dialog->reject();
        });
        waitForTask(page->openCreateDialog());
        QVERIFY(checked);
    }

    void monthlyScreens_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QString>("name");
        QTest::newRow("table light") << false << QSize(1200, 520) << "expenses_monthly_table_light";
        QTest::newRow("table dark") << true << QSize(1200, 520) << "expenses_monthly_table_dark";
        QTest::newRow("cards light") << false << QSize(420, 720) << "expenses_monthly_cards_light";
        QTest::newRow("cards dark") << true << QSize(420, 720) << "expenses_monthly_cards_dark";
    }
    void monthlyScreens()
    {
        QFETCH(bool, dark);
        QFETCH(QSize, size);
        QFETCH(QString, name);
        useAppearance(dark);
        m_server.on("GET", "recurring-expenses/", FakeReply::json(200, j(kTemplates)));
        m_server.on("GET", "expense-categories/",
                    FakeReply::json(200, j("[{'id':1,'name':'Repairs','code':'REP'}]")));
        m_server.on("GET", "payments/accounts/",
                    FakeReply::json(200, j("[{'id':1,'name':'Cash','currency':'USD',"
                                           "'balance':'1234.5'}]")));
        auto *page = host(new RecurringExpensesPage(ExpensesAccess::admin()), size);
        QTRY_VERIFY(page->loadsStarted() == 1 && !page->isLoading());
        QTRY_VERIFY(ExpensesCurrency::of(page).loaded());
        // From 760 pixels on the page shows its table, below that its cards; the sizes of the rows
        // lie on both sides of this limit.
        QCOMPARE(page->isWide(), size.width() >= 760);
        QTRY_VERIFY(
            page->findChild<QWidget *>(page->isWide() ? "recurringTable" : "recurringCards"));
        QTRY_VERIFY(page->findChild<QWidget *>(page->isWide() ? "recurringTable" : "recurringCards")
                        ->isVisible());
        // The floating button belongs to the narrow layout and is not built in the wide one.
        QCOMPARE(page->findChild<QWidget *>("recurringNewFloating") != nullptr, !page->isWide());
        // Widgets replaced during loading may still wait for their deletion; they are removed now
        // so that they do not appear in the picture.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        saveScreenshot(m_host.get(), name);
        // The dialog is pictured here in dark, once for each layout; the light picture is taken in
        // monthlyCreateSavesOnceAndReloads.
        if (dark) {
            const QString shape =
                page->isWide() ? QStringLiteral("wide") : QStringLiteral("narrow");
            DialogResponder::set([shape](QDialog *dialog) {
                auto *form = findByName<RecurringTemplateForm>(dialog, "recurringTemplateForm");
                form->selectCategory(1);
                typeText(form->amountField(), "250");
                saveScreenshot(dialog, QStringLiteral("expenses_monthly_dialog_dark_") + shape);
                dialog->reject();
            });
            waitForTask(page->openCreateDialog());
        }
        useAppearance(false);
    }

    // ---- against the demo backend ---------------------------------------------------------
    void theOwnersDashboardFollowsANewExpense()
    {
        if (!DemoBackendProcess::available()) QSKIP("MIRVANTO_DEMO_BACKEND is not set");
        DemoBackendProcess backend;
        QString error;
        QVERIFY2(backend.startSignedIn(QStringLiteral("owner"), &error), qPrintable(error));
        // The window is built by hand because the whole ExpensesScreen is tested, not a single
        // page wrapped in a currency scope by host().
        m_host = std::make_unique<QWidget>();
        auto *layout = new QVBoxLayout(m_host.get());
        layout->setContentsMargins(0, 0, 0, 0);
        auto *screen = new ExpensesScreen(std::nullopt, ExpensesAccess::admin());
        layout->addWidget(screen);
        m_host->resize(1280, 860);
        m_host->show();
        QTRY_COMPARE(screen->title(), QStringLiteral("Expenses Dashboard"));
        ExpensesDashboardPage *page = nullptr;
        // The screen creates its page in its own time, so the search is part of the polled
        // condition, and page is set by the poll that finds it. The limit is longer than usual
        // because a real process answers.
        QTRY_VERIFY_WITH_TIMEOUT((page = screen->findChild<ExpensesDashboardPage *>()) &&
                                     page->loadsStarted() > 0 && !page->isLoading(),
                                 10000);
        QVERIFY(!page->error());
        QVERIFY(!page->rows().isEmpty());
        // The demo data has figures of its own, so the test compares the change from this point
        // and not fixed amounts.
        const KeyFigures before = page->keyFigures();

        // One responder serves both dialogs in turn: the chooser, where it picks the money
        // expense, and then the form. Any other dialog is left alone.
        DialogResponder::set([](QDialog *dialog) {
            if (dialog->objectName() == QStringLiteral("expenseTypeDialog")) {
                click(findByName<QWidget>(dialog, "expenseTypeMoney"));
                return;
            }
            if (dialog->objectName() != QStringLiteral("expenseCreateDialog")) return;
            auto *form = findByName<ExpensesNewPage>(dialog, "expensesNewPage");
            // The form loads its choices from the backend, and a category can be selected only
            // once they are there.
            QTRY_VERIFY_WITH_TIMEOUT(!form->isLoading(), 10000);
            form->selectCategory(3);
            typeText(form->amountField(), QStringLiteral("12.75"));
            click(findByName<QWidget>(form, "expenseSaveDraft"));
        });
        // Taken before the click, so that the reload caused by the save is recognised even if it
        // is quick.
        const int loads = page->loadsStarted();
        click(findByName(page, "expensesDashboardNewExpense"));
        QTRY_VERIFY_WITH_TIMEOUT(page->loadsStarted() > loads && !page->isLoading(), 10000);
        DialogResponder::clear();
        const KeyFigures after = page->keyFigures();
        QCOMPARE(after.entries, before.entries + 1);
        QCOMPARE(after.waiting, before.waiting + 1);
        // The draft is in the base currency, so exactly 12.75 has to be added to both the total
        // and the drafts.
        QCOMPARE(after.total - before.total, d("12.75"));
        QCOMPARE(after.draft - before.draft, d("12.75"));
        QTRY_VERIFY_WITH_TIMEOUT(NetworkWatch::idle(), 10000);
        QTest::qWait(300);
        saveScreenshot(m_host.get(), QStringLiteral("expenses_dashboard_demo_owner"));
        // The window goes while the backend still runs. Left to tearDown, the page would outlive
        // the backend, which ends with this function.
        m_host.reset();
        QVERIFY(backend.stop());
    }

    void theOwnerKeepsAMonthlyTemplate()
    {
        if (!DemoBackendProcess::available()) QSKIP("MIRVANTO_DEMO_BACKEND is not set");
        DemoBackendProcess backend;
        QString error;
        QVERIFY2(backend.startSignedIn(QStringLiteral("owner"), &error), qPrintable(error));
        m_host = std::make_unique<QWidget>();
        auto *layout = new QVBoxLayout(m_host.get());
        layout->setContentsMargins(0, 0, 0, 0);
        // The path opens the monthly page directly, without passing through the dashboard.
        auto *screen =
            new ExpensesScreen(QStringLiteral("/expenses/monthly"), ExpensesAccess::admin());
        layout->addWidget(screen);
        m_host->resize(1280, 760);
        m_host->show();
        RecurringExpensesPage *page = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((page = screen->findChild<RecurringExpensesPage *>()) &&
                                     page->loadsStarted() > 0 && !page->isLoading(),
                                 10000);
        QCOMPARE(screen->title(), QStringLiteral("Monthly Expenses"));
        const qsizetype before = page->templates().size();
        QVERIFY(before >= 2);

        DialogResponder::set([](QDialog *dialog) {
            auto *form = findByName<RecurringTemplateForm>(dialog, "recurringTemplateForm");
            form->selectCategory(3);
            typeText(form->amountField(), QStringLiteral("75"));
            typeText(findByName<QLineEdit>(dialog, "recurringVendor"),
                     QStringLiteral("Walkthrough courier"));
            click(findByName(dialog, "recurringSave"));
        });
        click(findByName(page, "recurringNew"));
        // The toast marks the end of the save. The count is compared right after it without a
        // wait, so the list has to be reloaded by the time the toast appears.
        QTRY_COMPARE_WITH_TIMEOUT(toastText(), QStringLiteral("Monthly expense saved"), 10000);
        DialogResponder::clear();
        QCOMPARE(page->templates().size(), before + 1);

        // The server made this month's draft from it.
        const expense_dashboard::DateRange month = monthRangeFor(QDate::currentDate());
        // The backend is asked directly, for this month and this vendor, because the draft is an
        // expense and does not appear on the templates page.
        ExpensesListQuery q;
        q.from = month.start;
        q.to = month.end;
        q.q = QStringLiteral("Walkthrough courier");
        const QList<QJsonObject> drafts = waitForTask(ExpensesApi().list(q));
        QCOMPARE(drafts.size(), 1);
        QCOMPARE(drafts.first().value("status").toString(), QStringLiteral("DRAFT"));
        QCOMPARE(number(drafts.first().value("amount")), Decimal::fromInt(75));

        // Switched off, it stays listed as inactive.
        int row = -1;
        QTRY_VERIFY(page->findChild<QWidget *>("recurringTable"));
        for (int i = 0; i < page->templates().size(); ++i)
            if (shown(page, QStringLiteral("recurringCell%1_1").arg(i)) == "Walkthrough courier")
                row = i;
        QVERIFY(row >= 0);
        QCOMPARE(shown(page, QStringLiteral("recurringStatus%1").arg(row)),
                 QStringLiteral("ACTIVE"));
        const int loads = page->loadsStarted();
        click(findByName(page, QStringLiteral("recurringSwitch%1").arg(row)));
        QTRY_VERIFY_WITH_TIMEOUT(page->loadsStarted() > loads && !page->isLoading(), 10000);
        // The same row number is read again: the order depends on period, start date and id, not
        // on whether a template is active, so the switch does not move the row.
        QTRY_COMPARE(shown(page, QStringLiteral("recurringStatus%1").arg(row)),
                     QStringLiteral("INACTIVE"));
        // Checks what the backend has stored, not only what the page shows. The flag is needed
        // because the loop would pass silently if the template were gone from the list.
        bool found = false;
        for (const QJsonObject &t : waitForTask(ExpensesApi().recurringExpenses()))
            if (t.value("vendor").toString() == QStringLiteral("Walkthrough courier")) {
                found = true;
                QCOMPARE(t.value("is_active").toBool(), false);
            }
        QVERIFY(found);
        QTRY_VERIFY_WITH_TIMEOUT(NetworkWatch::idle(), 10000);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        saveScreenshot(m_host.get(), QStringLiteral("expenses_monthly_demo_owner"));
        // As in the dashboard's walkthrough, the page is destroyed before the backend stops.
        m_host.reset();
        QVERIFY(backend.stop());
    }
};

MIRVANTO_TEST_MAIN(TestExpensesDashboard)
#include "tst_expenses_dashboard.moc"
