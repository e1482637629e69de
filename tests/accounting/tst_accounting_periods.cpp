/*
 * Runs an accounting client against a local fake HTTP server and checks both directions of the
 * traffic: the exact requests it sends, and the models or error texts it makes from the replies. A
 * network test registers a reply for a method and path, awaits the service's coroutine, then
 * inspects the result or the server's last request. Reader tests skip the network and feed JSON
 * text straight into the models' fromJson functions, and the last tests call the display
 * formatters directly. Slots ending in _data supply the rows for the slot of the same name, which
 * Qt Test runs once per row. The server address and token live in static ApiClient settings, so
 * they have to be set before a request goes out.
 */
#include "core/network/api_client.h"
#include "features/admin/accounting/accounting_format.h"
#include "features/admin/accounting/accounting_periods_service.h"
#include "platform/user_facing_error.h"
#include "support/fake_server.h"
#include "support/task_wait.h"
#include "support/test_main.h"

#include <QJsonArray>
#include <QJsonDocument>

using namespace mirvanto;
using namespace mirvanto::test;

namespace {

// JSON written with single quotes, which read more easily in a test.
QByteArray j(const char *text)
{
    // Replaces each single quote in the text, so a fixture passed through here cannot hold an
    // apostrophe inside a value.
    return QByteArray(text).replace('\'', '"');
}

// Reads `text` the way the service reads a reply.
struct Parsed
{
    OrderedJson node;
    AccountingJson root() const { return AccountingJson(node); }
};

// Text that does not parse becomes a default OrderedJson instead of an error. A typo in a fixture
// therefore shows up later, as fallback values in the model, and not here.
Parsed parse(const QByteArray &text)
{
    return {OrderedJson::parse(text).value_or(OrderedJson())};
}

// Runs the task to its end, drops its result and turns the outcome into text, so that one QCOMPARE
// checks both that it failed and what it said. A task that succeeds gives "no failure", which then
// differs from the expected message. Exceptions not derived from std::exception pass through.
template <typename T> QString failureText(QCoro::Task<T> task)
{
    try {
        waitForTask(std::move(task));
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    }
    return QStringLiteral("no failure");
}

// Has to go through j() before use. Its id 4 matches the 4 in the action paths below, and its name
// is what the list test looks for.
const char *kPeriod = "{'id':4,'business':1,'name':'2026-06','start_date':'2026-06-01',"
                      "'end_date':'2026-06-30','status':'OPEN'}";

} // namespace

// The accounting periods client against the fake server, and the readers of its models.
class TestAccountingPeriods : public TestCase
{
    Q_OBJECT

    FakeServer m_server;
    AccountingPeriodsService m_service;

protected:
    // The order matters: url() is read after the server has started, and the service is made anew
    // once the address and token are in place.
    void setUp() override
    {
        QVERIFY(m_server.start());
        ApiClient::setServerAddress(m_server.url());
        ApiClient::setAuthToken(QStringLiteral("token"));
        m_service = AccountingPeriodsService();
    }
    // Routes and recorded requests are dropped as well as the connection, since the same m_server
    // member is used again. Leftover requests would upset the exact requestCount() check, and
    // leftover routes could answer a call that a test did not set up.
    void tearDown() override
    {
        m_server.stop();
        m_server.clearRoutes();
        m_server.clearRequests();
    }

private Q_SLOTS:
    void listReadsEveryShape_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<int>("count");
        // Two periods with a bare 7 between them. The expected count of 2 shows that an entry
        // which is not an object is skipped without failing the list.
        const QByteArray rows = j("[") + j(kPeriod) + j(",7,") + j(kPeriod) + j("]");
        QTest::newRow("bare list") << rows << 2;
        QTest::newRow("page object") << j("{'results':") + rows + j(",'next':null}") << 2;
        // A reply that holds no list is a failure to read it (-1), never "no periods".
        QTest::newRow("results missing") << j("{'count':2}") << -1;
        QTest::newRow("results not a list") << j("{'results':{}}") << -1;
        QTest::newRow("a number") << QByteArray("12") << -1;
    }
    void listReadsEveryShape()
    {
        QFETCH(QByteArray, reply);
        QFETCH(int, count);
        m_server.on("GET", "accounting-periods/", FakeReply::json(200, reply));
        // A negative count marks a row that must throw. The branch returns early because there is
        // no list to compare afterwards.
        if (count < 0) {
            QVERIFY_THROWS_EXCEPTION(std::exception, waitForTask(m_service.list()));
            return;
        }
        const auto periods = waitForTask(m_service.list());
        QCOMPARE(periods.size(), count);
        // first() needs a non-empty list, hence the guard on count.
        if (count) QCOMPARE(periods.first().name, QStringLiteral("2026-06"));
    }

    void writesEveryActionRequest()
    {
        // Creating answers with the bare period, while close, reopen and lock answer with it
        // wrapped under "period". The repair and depreciation actions answer with a checklist
        // instead, so three reply shapes are covered here.
        const QByteArray period = j(kPeriod);
        const QByteArray action = j("{'period':") + period + "}";
        const QByteArray checklist = j("{'checklist':{'can_close':true}}");
        m_server.on("POST", "accounting-periods/", FakeReply::json(201, period));
        m_server.on("POST", "accounting-periods/4/close/", FakeReply::json(200, action));
        m_server.on("POST", "accounting-periods/4/reopen/", FakeReply::json(200, action));
        m_server.on("POST", "accounting-periods/4/lock/", FakeReply::json(200, action));
        m_server.on("POST", "accounting-periods/4/repair-sale-totals/",
                    FakeReply::json(200, checklist));
        m_server.on("POST", "accounting-periods/4/post-fixed-asset-depreciation/",
                    FakeReply::json(200, checklist));

        // The name is sent trimmed, and a note of blanks goes out as an empty string with its key
        // still present. Bodies are compared as raw bytes, so key order and the absence of spaces
        // count too.
        waitForTask(m_service.create(1, QStringLiteral("  2024-03 "), QDate(2024, 3, 5),
                                     QDate(2024, 3, 31), QStringLiteral("  ")));
        QCOMPARE(m_server.lastRequest().body,
                 j("{'business':1,'name':'2024-03','start_date':'2024-03-05',"
                   "'end_date':'2024-03-31','opening_note':''}"));

        // Without the flag only the note goes, whatever reason is passed; with it, in order.
        waitForTask(m_service.close(4, false, QStringLiteral("ignored")));
        QCOMPARE(m_server.lastRequest().body, j("{'note':'Closed from Accounting dashboard.'}"));
        waitForTask(m_service.close(4, true, QStringLiteral("  counted again ")));
        QCOMPARE(m_server.lastRequest().body,
                 j("{'note':'Closed from Accounting dashboard.','auto_correct_negative_stock':true,"
                   "'auto_correct_reason':'counted again'}"));

        // A blank reason passed by the caller is sent as empty text and gets no default wording.
        // Leaving the argument out, as lock(4) does next, sends the dashboard sentence.
        waitForTask(m_service.reopen(4, QStringLiteral("   ")));
        QCOMPARE(m_server.lastRequest().jsonObject().value("reason").toString(), QString());
        waitForTask(m_service.lock(4));
        QCOMPARE(m_server.lastRequest().jsonObject().value("reason").toString(),
                 QStringLiteral("Locked from Accounting dashboard."));
        const auto repaired = waitForTask(m_service.repairSaleTotals(4, QStringLiteral(" fix ")));
        QVERIFY(repaired.canClose);
        QCOMPARE(m_server.lastRequest().jsonObject().value("reason").toString(),
                 QStringLiteral("fix"));
        waitForTask(m_service.postFixedAssetDepreciation(4));
        // This action has no input, so either an empty body or a JSON null is accepted.
        QVERIFY(m_server.lastRequest().body.isEmpty() || m_server.lastRequest().body == "null");
        // One request per call: create, close twice, reopen, lock, repair and depreciation make 7.
        // An added retry or a follow-up fetch would break this count.
        QCOMPARE(m_server.requestCount(), 7);
    }

    void failureTexts_data()
    {
        QTest::addColumn<FakeReply>("reply");
        QTest::addColumn<QString>("text");
        // The lock action's own sentence, expected when the reply offers no usable text.
        const QString fallback = QStringLiteral("Unable to lock accounting period.");
        QTest::newRow("detail") << FakeReply::json(400, j("{'detail':'  Already locked. '}"))
                                << "Already locked.";
        // A detail of blanks counts as absent, so the field errors are used. From a list of
        // messages just the first is shown.
        QTest::newRow("blank detail, field list")
            << FakeReply::json(400, j("{'detail':'  ','reason':['first','second']}"))
            << "reason: first";
        // The keys are deliberately out of alphabetical order: a QJsonObject would sort "alpha"
        // first, whereas the text must follow the reply. The empty list and the number add nothing
        // to it.
        QTest::newRow("fields in the server's order")
            << FakeReply::json(400, j("{'zeta':'  z ','alpha':['a'],'empty':[],'n':3}"))
            << "zeta: z | alpha: a";
        // Detail is taken as the whole message when it is a string. As a list it is treated like
        // an ordinary field, so its name stays in front.
        QTest::newRow("detail as a list")
            << FakeReply::json(400, j("{'detail':['one','two']}")) << "detail: one";
        QTest::newRow("only a number") << FakeReply::json(400, j("{'code':5}")) << fallback;
        QTest::newRow("list body") << FakeReply::json(400, j("['x']")) << fallback;
        // A body that is not JSON adds the status code to the fallback. A dropped connection has
        // no status to report, so that row expects the fallback alone.
        QTest::newRow("html page")
            << FakeReply::htmlErrorPage(502) << fallback + " The server answered 502.";
        QTest::newRow("no reply") << FakeReply::dropped() << fallback;
    }
    void failureTexts()
    {
        QFETCH(FakeReply, reply);
        QFETCH(QString, text);
        m_server.on("POST", "accounting-periods/4/lock/", reply);
        QCOMPARE(failureText(m_service.lock(4)), text);
    }

    // The replies carry success codes, so the failure has to come from reading the body. In turn
    // they are a list for a created period, a number under "period", a list for a checklist, and
    // an object without "checklist".
    void wrongShapedSuccessFails()
    {
        m_server.on("POST", "accounting-periods/", FakeReply::json(201, j("[1]")));
        m_server.on("POST", "accounting-periods/4/close/", FakeReply::json(200, j("{'period':3}")));
        m_server.on("GET", "accounting-periods/4/pre-close/", FakeReply::json(200, j("[]")));
        m_server.on("POST", "accounting-periods/4/post-fixed-asset-depreciation/",
                    FakeReply::json(200, j("{'ok':true}")));
        const QString wrong = QStringLiteral("The server sent a reply that could not be read.");
        QCOMPARE(failureText(m_service.create(1, "n", QDate(2024, 1, 1), QDate(2024, 1, 2), "")),
                 wrong);
        QCOMPARE(failureText(m_service.close(4, false, {})), wrong);
        QCOMPARE(failureText(m_service.preClose(4)), wrong);
        QCOMPARE(failureText(m_service.postFixedAssetDepreciation(4)), wrong);
        // A period without a date spoils the whole list.
        m_server.on("GET", "accounting-periods/",
                    FakeReply::json(200, j("[{'id':1,'start_date':'2024-01-01'}]")));
        // The entry lacks end_date. Unlike the bare number in the list test, which is skipped, an
        // object that is not a valid period fails the whole call with its own message.
        QCOMPARE(failureText(m_service.list()),
                 QStringLiteral("An accounting period came without valid dates."));
        // A report of any shape reads as the all-default report.
        m_server.on("GET", "accounting-periods/4/report/", FakeReply::json(200, j("'text'")));
        const auto report = waitForTask(m_service.report(4));
        QCOMPARE(report.profitAndLoss.netProfitUsd, QStringLiteral("0"));
    }

    void exportsTheWorkbook_data()
    {
        QTest::addColumn<QByteArray>("disposition");
        QTest::addColumn<QString>("fileName");
        QTest::newRow("quoted") << QByteArray("attachment; filename=\"june report.xlsx\"")
                                << "june report.xlsx";
        // Without quotes the name ends at the semicolon, so the size parameter must not end up in
        // it.
        QTest::newRow("unquoted") << QByteArray("attachment; filename=june.xlsx; size=3")
                                  << "june.xlsx";
        // An empty disposition means that the header is not sent at all. This row and the one with
        // the empty quoted name both expect the default file name.
        QTest::newRow("none") << QByteArray() << "accounting_period_report.xlsx";
        QTest::newRow("empty name")
            << QByteArray("attachment; filename=\"\"") << "accounting_period_report.xlsx";
    }
    void exportsTheWorkbook()
    {
        QFETCH(QByteArray, disposition);
        QFETCH(QString, fileName);
        // The space after \x04 ends the hex escape. A hex digit placed directly after it would be
        // read as part of the escape.
        FakeReply reply = FakeReply::bytes(200, "PK\x03\x04 workbook");
        if (!disposition.isEmpty()) reply = reply.withHeader("Content-Disposition", disposition);
        m_server.on("GET", "accounting-periods/4/report-export-excel/", reply);
        const auto file = waitForTask(m_service.exportExcel(4));
        QCOMPARE(file.fileName, fileName);
        QCOMPARE(file.bytes, QByteArray("PK\x03\x04 workbook"));
        // The download accepts any content type, because a successful reply is a workbook and not
        // JSON.
        QCOMPARE(m_server.lastRequest().header("Accept"), QStringLiteral("*/*"));
    }

    // The server's own detail, "No.", must not reach the user here, in contrast to the lock
    // action, which shows it.
    void failedExportsSayOneThing()
    {
        const QString text = QStringLiteral("Unable to export accounting period report.");
        m_server.on("GET", "accounting-periods/4/report-export-excel/",
                    FakeReply::json(403, j("{'detail':'No.'}")));
        QCOMPARE(failureText(m_service.exportExcel(4)), text);
        // An empty workbook is no workbook.
        m_server.on("GET", "accounting-periods/4/report-export-excel/", FakeReply::empty(200));
        QCOMPARE(failureText(m_service.exportExcel(4)), text);
    }

    void readsPeriods()
    {
        // The USD argument is the currency to fall back on when the period's data names none.
        const auto read = [](const char *text) {
            const Parsed p = parse(j(text));
            return AccountingPeriod::fromJson(p.root(), QStringLiteral("USD"));
        };
        // Covers lenient reading: the id arrives as a string, the end date carries a time that is
        // cut off, and the missing status becomes OPEN. A name of blanks is read as no name, while
        // a padded one is trimmed.
        const AccountingPeriod plain = read("{'id':'7','start_date':'2024-01-01',"
                                            "'end_date':'2024-01-31T00:00:00Z',"
                                            "'opened_by_name':'  ','closed_by_name':' Omar '}");
        QCOMPARE(plain.id, 7);
        QCOMPARE(plain.status, QStringLiteral("OPEN"));
        QCOMPARE(plain.endDate, QDate(2024, 1, 31));
        QVERIFY(!plain.openedByName);
        QCOMPARE(*plain.closedByName, QStringLiteral("Omar"));
        QCOMPARE(plain.openingSnapshot.baseCurrency, QStringLiteral("USD"));
        // An id of 3.5 is not a whole number and reads as 0. Status matching is case-sensitive, so
        // "closed" is neither open nor closed. The notice stays hidden although 30 January is one
        // day before the end, which would be near enough for an open period.
        const AccountingPeriod lower = read("{'id':3.5,'start_date':'2024-01-01',"
                                            "'end_date':'2024-01-31','status':'closed'}");
        QCOMPARE(lower.id, 0);
        QVERIFY(!lower.isClosed());
        QVERIFY(!lower.isOpen());
        QVERIFY(!lower.showClosingNotice(QDate(2024, 1, 30)));
    }

    // Today is fixed at 10 June 2026, so an end on 17 June leaves 7 days and still shows the
    // notice, while 18 June leaves 8 and does not. Past ends give negative counts and keep the
    // notice showing.
    void closingNoticeCountsCalendarDays_data()
    {
        QTest::addColumn<QDate>("end");
        QTest::addColumn<int>("left");
        QTest::addColumn<bool>("notice");
        QTest::addColumn<QString>("tag");
        QTest::newRow("in a week")
            << QDate(2026, 6, 17) << 7 << true << "Closing Soon · 7 Days Left";
        QTest::newRow("in eight days") << QDate(2026, 6, 18) << 8 << false << "";
        QTest::newRow("tomorrow") << QDate(2026, 6, 11) << 1 << true << "Closing Soon · 1 Day Left";
        QTest::newRow("today") << QDate(2026, 6, 10) << 0 << true << "Closing Today";
        QTest::newRow("yesterday")
            << QDate(2026, 6, 9) << -1 << true << "Closing Overdue · 1 Day Late";
        QTest::newRow("two days late")
            << QDate(2026, 6, 8) << -2 << true << "Closing Overdue · 2 Days Late";
    }
    void closingNoticeCountsCalendarDays()
    {
        QFETCH(QDate, end);
        QFETCH(int, left);
        QFETCH(bool, notice);
        // The status is left at its default, under which the notice can show. Setting it to closed
        // further down must hide the notice for every row, overdue ones included.
        AccountingPeriod p;
        p.startDate = QDate(2026, 6, 1);
        p.endDate = end;
        const QDate today(2026, 6, 10);
        QCOMPARE(p.closingDaysLeft(today), left);
        QCOMPARE(p.showClosingNotice(today), notice);
        p.status = AccountingPeriod::kClosed;
        QVERIFY(!p.showClosingNotice(today));
    }

    void readsFinancialPositionFallbacks()
    {
        // Holds the balances at the top level, with a financial_position whose one field is null.
        // The second fixture nests the same amounts under "balances" and has no
        // financial_position, yet both must give the same position.
        const Parsed bare =
            parse(j("{'base_currency':'USD','money_accounts':{'rows':[1,2],'totals_by_currency':"
                    "{'USD':100,'EUR':'50'}},'customers':{'receivable_total_usd':'20',"
                    "'credit_total_usd':5},'inventory':{'valuation_total_usd':'30','rows':'x'},"
                    "'supplier_payables':{'totals_by_currency':{'usd':'7','USD':'40'}},"
                    "'financial_position':{'fixed_assets_value_usd':null}}"));
        const Parsed wrapped =
            parse(j("{'ignored':1,'balances':") +
                  j("{'base_currency':'USD',"
                    "'money_accounts':{'totals_by_currency':{'USD':100,'EUR':'50'}},"
                    "'customers':{'receivable_total_usd':'20','credit_total_usd':5},"
                    "'inventory':{'valuation_total_usd':'30'},"
                    "'supplier_payables':{'totals_by_currency':{'usd':'7','USD':'40'}}}}"));
        for (const Parsed *p : {&bare, &wrapped}) {
            // SLSH is passed as the fallback currency, but the reply names USD, which wins.
            // Otherwise the USD buckets below would not be picked as the base amounts.
            const auto s = AccountingBalancesSnapshot::fromJson(p->root(), QStringLiteral("SLSH"));
            const AccountingFinancialPosition &f = s.financialPosition;
            QCOMPARE(f.accountBalancesUsd, QStringLiteral("100"));
            // The bucket is chosen by exact spelling: "USD" gives 40, and the 7 under "usd" is
            // neither used nor added.
            QCOMPARE(f.supplierPayablesUsd, QStringLiteral("40"));
            QCOMPARE(f.fixedAssetsValueUsd, QStringLiteral("0"));
            // Assets less debts: 100 in accounts + 20 receivable + 30 stock + 0 fixed assets - 40
            // to suppliers - 5 customer credit = 105. The EUR 50 is left out because it has no
            // converted figure.
            QCOMPARE(f.netPositionUsd, QStringLiteral("105"));
            // "usd" and "EUR" are the base spelled otherwise and one other currency.
            QCOMPARE(f.unconvertedCurrencyCount, 1);
            // USD comes first in the reply as well; sorting by key would put EUR ahead of it.
            QCOMPARE(s.moneyTotalsByCurrency.first().first, QStringLiteral("USD"));
        }
        // Rows are counted whatever they hold, so [1,2] makes two accounts. Stock rows given as
        // text are no list and count as 0.
        QCOMPARE(AccountingBalancesSnapshot::fromJson(bare.root(), "SLSH").moneyAccountCount, 2);
        QCOMPARE(AccountingBalancesSnapshot::fromJson(bare.root(), "SLSH").stockItemCount, 0);
        // A reply naming no base currency takes the business's.
        const Parsed empty = parse("null");
        QCOMPARE(AccountingBalancesSnapshot::fromJson(empty.root(), "SLSH").baseCurrency,
                 QStringLiteral("SLSH"));
        // A null that is present reads as 0 and stops the fallback. Had the key been missing, the
        // EUR bucket would have been counted, giving 1.
        const Parsed counted = parse(j("{'financial_position':{'unconverted_currency_count':null},"
                                       "'money_accounts':{'totals_by_currency':{'EUR':1}}}"));
        QCOMPARE(AccountingBalancesSnapshot::fromJson(counted.root(), "USD")
                     .financialPosition.unconvertedCurrencyCount,
                 0);
    }

    void readsChecklists()
    {
        // Mixes real booleans with the text 'true', and upper-case severities with a lower-case
        // one, to pin down which spellings count.
        const Parsed p = parse(j("{'can_close':'true','blocker_records':'3','checks':["
                                 "{'code':'NEGATIVE_STOCK_BALANCES','severity':'BLOCKER','count':2,"
                                 "'records':[{'qty':-1}]},"
                                 "{'code':'A','severity':'BLOCKER','cleared':true},"
                                 "{'code':'W1','severity':'WARNING','cleared':'true'},"
                                 "{'code':'W2','severity':'WARNING','cleared':true},"
                                 "{'code':'I1','severity':'INFO','cleared':true},"
                                 "{'code':'X','severity':'blocker'}, 5]}"));
        const auto c = AccountingPreCloseChecklist::fromJson(p.root(), QStringLiteral("USD"));
        // Closing needs a real JSON true; the text 'true' does not allow it. Numbers are read more
        // loosely, so '3' still gives 3.
        QVERIFY(!c.canClose);
        QCOMPARE(c.blockerRecords, 3);
        // Six objects are kept and the trailing 5 is dropped.
        QCOMPARE(c.checks.size(), 6);
        // Of three candidates one remains: A is cleared, and X spells its severity in lower case.
        QCOMPARE(c.blockers().size(), 1);
        QCOMPARE(c.blockers().first().records.size(), 1);
        // W1 stays because its 'true' is text and does not clear it, while W2 is really cleared
        // and goes.
        QCOMPARE(c.warnings().size(), 1);
        QCOMPARE(c.warnings().first().code, QStringLiteral("W1"));
        // Clearing does not hide informational checks: I1 is cleared and still listed.
        QCOMPARE(c.informational().size(), 1);
        QCOMPARE(c.previewReport.profitAndLoss.grossSalesUsd, QStringLiteral("0"));
        QCOMPARE(c.previewReport.activity.salesCount, 0);

        // A check that is an object but cannot be read, here with a number among its records,
        // fails the whole checklist, whereas the stray 5 above was just dropped.
        const Parsed bad = parse(j("{'checks':[{'code':'A','records':[1]}]}"));
        QVERIFY_THROWS_EXCEPTION(UserFacingError,
                                 AccountingPreCloseChecklist::fromJson(bad.root(), "USD"));
    }

    void readsReportFallbacks()
    {
        // There is no profit_and_loss section, so its figures have to be worked out from the
        // activity groups.
        const Parsed p = parse(
            j("{'activity':{'sales':{'grand_total_usd':100,'cogs_usd':'50','count':'4'},"
              "'sale_returns':{'total_usd':10},'expenses':{'totals_by_currency':{'USD':10,'EUR':5},"
              "'unconverted_count':1},'service_expenses':{'total_usd':5,'totals_by_currency':{'EUR'"
              ":9}},"
              "'inventory':{'adjustment_gain_usd':30,'adjustment_loss_usd':'45'},"
              "'daily_cash':{'difference_usd':'-12.5'},"
              "'sales_trend':[{'date':'nope','net_sales_usd':3},7,{'date':'2024-02-03'}]}}"));
        const auto r = AccountingClosingReport::fromJson(p.root(), QStringLiteral("USD"));
        const AccountingProfitAndLoss &pl = r.profitAndLoss;
        QCOMPARE(pl.grossSalesUsd, QStringLiteral("100"));
        QCOMPARE(pl.salesReturnsUsd, QStringLiteral("10"));
        // The chain runs 100 sales - 10 returns = 90 net, - 50 cost = 40 gross profit, - 10
        // operating - 5 service expenses = 25 net profit. The 10 comes from the USD bucket, since
        // the expenses group has no total of its own.
        QCOMPARE(pl.netSalesUsd, QStringLiteral("90"));
        QCOMPARE(pl.netCogsUsd, QStringLiteral("50"));
        QCOMPARE(pl.grossProfitUsd, QStringLiteral("40"));
        QCOMPARE(pl.operatingExpensesUsd, QStringLiteral("10"));
        QCOMPARE(pl.serviceExpensesUsd, QStringLiteral("5"));
        QCOMPARE(pl.netProfitUsd, QStringLiteral("25"));
        // One counted by the server, one EUR bucket without a base figure; the service group
        // has one, so its buckets count for nothing.
        QCOMPARE(r.activity.unconvertedExpenseCount, 2);
        QCOMPARE(pl.unconvertedExpenseCount, 2);
        // Gain less loss: 30 - 45 = -15. It is reported separately and does not enter the net
        // profit of 25.
        QCOMPARE(r.activity.adjustmentNetUsd, QStringLiteral("-15"));
        // No cash_variance_usd is given, so difference_usd stands in for it.
        QCOMPARE(r.activity.cashVarianceUsd, QStringLiteral("-12.5"));
        QCOMPARE(r.activity.salesCount, 4);
        // The bare 7 is dropped, but the point with the unreadable date is kept and dated 1
        // January 1970. The point without an amount reads as 0.
        QCOMPARE(r.activity.salesTrend.size(), 2);
        QCOMPARE(r.activity.salesTrend.first().date.date(), QDate(1970, 1, 1));
        QCOMPARE(r.activity.salesTrend.last().netSalesUsd, QStringLiteral("0"));

        // Fallbacks apply to missing keys and not to null ones: the null variance gives 0 instead
        // of 5, and the null expense count gives 0 instead of 3.
        const Parsed nulls = parse(j("{'activity':{'daily_cash':{'cash_variance_usd':null,"
                                     "'difference_usd':5},'expenses':{'unconverted_count':3},"
                                     "'profit_and_loss':{'unconverted_expense_count':null}}}"));
        const auto n = AccountingClosingReport::fromJson(nulls.root(), QStringLiteral("USD"));
        QCOMPARE(n.activity.cashVarianceUsd, QStringLiteral("0"));
        QCOMPARE(n.profitAndLoss.unconvertedExpenseCount, 0);

        // A JSON null must still produce a complete report, with empty lists and zero amounts, so
        // that callers need no special case.
        const Parsed none = parse("null");
        const auto d = AccountingClosingReport::fromJson(none.root(), QStringLiteral("USD"));
        QVERIFY(!d.legacyActivityRecalculated);
        QVERIFY(d.details.auditEvents.isEmpty());
        QCOMPARE(d.balances.financialPosition.netPositionUsd, QStringLiteral("0"));
    }

    // Amounts are rounded to at most two decimals, lose trailing zeros and get thousands
    // separators: 1234.567 becomes 1,234.57 and 1234.50 becomes 1,234.5. Text that is not a number
    // is shown as 0.
    void formatsAmounts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("amount");
        QTest::newRow("two decimals kept") << "1234.567"
                                           << "1,234.57";
        QTest::newRow("zeros dropped") << "1234.50"
                                       << "1,234.5";
        QTest::newRow("negative") << "-1250"
                                  << "-1,250";
        QTest::newRow("junk") << "x"
                              << "0";
        QTest::newRow("empty") << ""
                               << "0";
        QTest::newRow("millions") << "12500000"
                                  << "12,500,000";
    }
    void formatsAmounts()
    {
        QFETCH(QString, text);
        QFETCH(QString, amount);
        QCOMPARE(accounting_format::amount(text), amount);
    }

    void formatsShares()
    {
        using namespace accounting_format;
        // 50 / 200 = 25%. Shares keep both decimals, unlike amounts, and sales that are zero or
        // unreadable give 0.00% instead of a division by zero.
        QCOMPARE(percentOfSales("50", "200"), QStringLiteral("25.00%"));
        QCOMPARE(percentOfSales("-50", "200"), QStringLiteral("-25.00%"));
        QCOMPARE(percentOfSales("50", "0"), QStringLiteral("0.00%"));
        QCOMPARE(percentOfSales("50", "x"), QStringLiteral("0.00%"));
        QCOMPARE(money("", "USD"), QStringLiteral("USD 0"));
        QVERIFY(!isPositive("0") && !isPositive("-3") && !isPositive("x") && isPositive("0.01"));
        // With no totals, the currency passed in is shown with a zero, so the text is never blank
        // here.
        QCOMPARE(currencyTotals({}, "SLSH"), QStringLiteral("SLSH 0"));
        QCOMPARE(currencyTotals({{"USD", "1250.5"}, {"SLSH", "300"}}, "USD"),
                 QStringLiteral("USD 1,250.5 | SLSH 300"));
        QCOMPARE(auditLabel(QStringLiteral("   ")), QStringLiteral("-"));
        // Trimming just decides whether the label is blank; a label with text comes back with its
        // spaces intact.
        QCOMPARE(auditLabel(QStringLiteral(" Ann ")), QStringLiteral(" Ann "));
        QCOMPARE(accountTypeLabel("CASH_DRAWER"), QStringLiteral("Cash Drawers"));
        // A type without a label of its own is shown as its raw code.
        QCOMPARE(accountTypeLabel("BANK"), QStringLiteral("BANK"));
        // Two words give the first letter of each, and a single word gives its first two letters,
        // or one if it has no more. Text without letters, such as a lone dash, gives "--".
        QCOMPARE(initials("lina omar"), QStringLiteral("LO"));
        QCOMPARE(initials("Omar"), QStringLiteral("OM"));
        QCOMPARE(initials("x"), QStringLiteral("X"));
        QCOMPARE(initials(" - "), QStringLiteral("--"));
        QCOMPARE(initials("  "), QStringLiteral("--"));
    }
};

// The Q_OBJECT class is defined in a .cpp file, so its moc output has to be included here, after
// the class, for the program to link.
MIRVANTO_TEST_MAIN(TestAccountingPeriods)
#include "tst_accounting_periods.moc"
