/*
 * Drives the accounting page and its dialogs against a fake HTTP server and checks both what is
 * shown and what is sent. setUp serves a standard set of periods, showPage builds the page in a
 * host widget and waits for its first load, and a case then adds the routes its action needs
 * before it clicks. Dialogs are answered by a responder callback, which has to be set before the
 * click that opens them. The helpers at the top build the server's JSON, so many expected figures
 * come from there. A few cases build dialogs or call static functions without a page.
 */
#include "core/network/api_client.h"
#include "features/admin/accounting/accounting_page.h"
#include "features/admin/accounting/accounting_period_dialogs.h"
#include "features/admin/accounting/accounting_periods_view.h"
#include "features/admin/accounting/chart_of_accounts_page.h"
#include "features/admin/accounting/ledger_account_dialog.h"
#include "features/admin/accounting/pre_close_dialog.h"
#include "platform/dialogs.h"
#include "shared/ui/tillora_button.h"
#include "shared/ui/tillora_confirm_dialog.h"
#include "shared/ui/tillora_load_failure_panel.h"
#include "shared/ui/tillora_snack_bar.h"
#include "shared/ui/tillora_text_field.h"
#include "shared/widgets/tillora_date_range_dialog.h"
#include "shared/widgets/tillora_module_frame.h"
#include "support/appearance.h"
#include "support/fake_server.h"
#include "support/fit_check.h"
#include "support/pull_down.h"
#include "support/task_wait.h"
#include "support/test_main.h"
#include "support/theme_follow.h"
#include "support/widget_helpers.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace mirvanto;
using namespace mirvanto::test;

namespace {

// Turns single quotes into double ones, so {'detail':'down'} becomes {"detail":"down"} and JSON
// can be written without escapes. The swap is blind: text passed here cannot hold an apostrophe,
// since it would end the string early and the JSON would no longer parse.
QByteArray j(const char *text)
{
    return QByteArray(text).replace('\'', '"');
}

QString day(const QDate &d)
{
    return d.toString(QStringLiteral("yyyy-MM-dd"));
}

// Builds one row of the periods list as the server sends it, with fields that follow the status:
// an OPEN row carries an opening snapshot, while another status gets the name and time of closing.
// The business defaults to 1, the id setUp puts in the X-Business-Id header, so a row for another
// business has to say so.
QJsonObject period(int id, const QString &name, const QDate &start, const QDate &end,
                   const QString &status, int business = 1)
{
    QJsonObject row{{"id", id},
                    {"business", business},
                    {"name", name},
                    {"start_date", day(start)},
                    {"end_date", day(end)},
                    {"status", status},
                    {"opened_by_name", "lina omar"},
                    {"opened_at", QDateTime(start, QTime(15, 5)).toString(Qt::ISODate)}};
    if (status != QStringLiteral("OPEN")) {
        row.insert("closed_by_name", "Omar");
        row.insert("closed_at", QDateTime(end, QTime(9, 0)).toString(Qt::ISODate));
    }
    // These figures are what loadsThePeriodsOfTheBusiness looks for on the page: the two money
    // totals become "SLSH 300 | USD 1,250.5", negative_stock_count gives the 2 stock balances,
    // credit_total_usd gives USD 15, and the two entries of latest_fx_rates give the 2 captured
    // rates.
    if (status == QStringLiteral("OPEN"))
        row.insert("opening_snapshot",
                   QJsonDocument::fromJson(
                       j("{'base_currency':'USD','captured_at':'2026-01-01T06:00:00Z',"
                         "'money_accounts':{'rows':[1,2,3],'totals_by_currency':{'USD':'1250.5',"
                         "'SLSH':'300'}},'inventory':{'rows':[1],'valuation_total_usd':'4000',"
                         "'negative_stock_count':2},'customers':{'receivable_total_usd':'600',"
                         "'credit_total_usd':'15'},'supplier_payables':{'rows':[1],"
                         "'totals_by_currency':{'USD':'900'}},'latest_fx_rates':[1,2]}"))
                       .object());
    return row;
}

// Builds the reply to a pre-close request with three possible blockers, each switched by a flag.
// With all three on the total is 3 + 2 + 2 = 7; with stock alone it is 2. can_close is true when
// the total is 0, so checklist(false, false) is a period ready to close.
QByteArray checklist(bool depreciation, bool stock, bool sales = false)
{
    QJsonArray checks;
    // A check that is off stays in the list with count 0 and cleared set, and still carries its
    // records. Being in the list therefore does not make a check a blocker; count and cleared do.
    const auto blocker = [&](const char *code, int count, bool on, const QJsonArray &records) {
        checks.push_back(QJsonObject{{"code", code},
                                     {"label", code},
                                     {"severity", "BLOCKER"},
                                     {"count", on ? count : 0},
                                     {"cleared", !on},
                                     {"records", records}});
    };
    blocker("FIXED_ASSET_DEPRECIATION_DUE", 3, depreciation, {});
    blocker("INCONSISTENT_APPROVED_SALES", 2, sales, {});
    blocker("NEGATIVE_STOCK_BALANCES", 2, stock,
            QJsonArray{QJsonObject{{"product_name", "Sugar"}, {"qty", "-2.5"}}});
    // The warning has a count of 1 but is not part of the blocker total, so it does not stand in
    // the way of closing.
    checks.push_back(QJsonObject{
        {"code", "CASH"}, {"label", "Cash variance"}, {"severity", "WARNING"}, {"count", 1}});
    checks.push_back(QJsonObject{{"code", "INFO1"},
                                 {"label", "Rates captured"},
                                 {"severity", "INFO"},
                                 {"count", 0},
                                 {"cleared", true}});
    const int blockers = (depreciation ? 3 : 0) + (stock ? 2 : 0) + (sales ? 2 : 0);
    return QJsonDocument(QJsonObject{{"can_close", blockers == 0},
                                     {"blocker_records", blockers},
                                     {"checks", checks},
                                     {"preview_report",
                                      QJsonDocument::fromJson(
                                          j("{'activity':{'sales':{'count':12,'grand_total_usd':"
                                            "'2000'},'profit_and_loss':{'net_profit_usd':'-50'}}}"))
                                          .object()}})
        .toJson(QJsonDocument::Compact);
}

} // namespace

// The accounting workspace against the fake server: loading, the periods list and its
// layouts, the period actions and their dialogs, and the closing review.
class TestAccountingPage : public TestCase
{
    Q_OBJECT

    FakeServer m_server;
    // Owns the page, which becomes its child through the layout. m_page merely borrows it and goes
    // stale when the host is replaced or reset.
    std::unique_ptr<QWidget> m_host;
    AccountingPage *m_page = nullptr;
    // Taken once, so the served rows and the expected texts use the same day even if midnight
    // passes during a case.
    QDate m_today = QDate::currentDate();

protected:
    // The server has to be started before its address is read. The business header lives in the
    // shared ApiClient, so it is set again here for a case that follows one which removed it, such
    // as missingBusinessShowsTheErrorPanel.
    void setUp() override
    {
        QVERIFY(m_server.start());
        ApiClient::setServerAddress(m_server.url());
        ApiClient::setAuthToken(QStringLiteral("token"));
        ApiClient::client().headers().insert(QStringLiteral("X-Business-Id"), QStringLiteral("1"));
        m_server.on("GET", "business-settings/me/",
                    FakeReply::json(200, j("{'base_currency':'USD'}")));
        servePeriods(true);
    }
    // The responder goes first, since its callback often holds references to locals of the case
    // that has just ended. The page goes before the server stops, so it is not left running
    // without one. Routes and requests are cleared because cases count requests from zero, and the
    // light appearance is put back for the next case.
    void tearDown() override
    {
        DialogResponder::clear();
        m_host.reset();
        m_page = nullptr;
        m_server.stop();
        m_server.clearRoutes();
        m_server.clearRequests();
        useAppearance(false);
    }

    // Serves five rows, or four without the open one. The page drops the row of business 2, so
    // cases that index the loaded list find ids 1, 2, 3 and 4 at positions 0 to 3. Changing the
    // order here breaks oneActionAtATime and refusedLockKeepsThePeriod.
    void servePeriods(bool withOpen)
    {
        const int year = m_today.year();
        QJsonArray rows{period(1, QStringLiteral("%1-01").arg(year), QDate(year, 1, 1),
                               QDate(year, 1, 31), QStringLiteral("LOCKED")),
                        period(2, QStringLiteral("%1-02").arg(year), QDate(year, 2, 1),
                               QDate(year, 2, 28), QStringLiteral("CLOSED")),
                        period(9, QStringLiteral("Other business"), QDate(year, 3, 1),
                               QDate(year, 3, 31), QStringLiteral("CLOSED"), 2),
                        period(3, QStringLiteral("%1 old").arg(year - 2), QDate(year - 2, 1, 1),
                               QDate(year - 2, 12, 31), QStringLiteral("LOCKED"))};
        // The open period is placed around today: it ends in 3 days, which gives the "Closing Soon
        // · 3 Days Left" text, and it touches the current year on whatever date the tests run.
        if (withOpen)
            rows.push_back(period(4, QStringLiteral("Current"), m_today.addDays(-10),
                                  m_today.addDays(3), QStringLiteral("OPEN")));
        m_server.on("GET", "accounting-periods/",
                    FakeReply::json(200, QJsonObject{{"results", rows}}));
    }

    // Builds a fresh host and page and waits for the periods. A second call in one case destroys
    // the earlier host, so pointers into the old page must not be used after it. An empty or
    // failed list ends in a null result, so cases that expect a load failure build the page
    // themselves.
    AccountingPage *showPage(QSize size = {1400, 900})
    {
        m_host = std::make_unique<QWidget>();
        auto *layout = new QVBoxLayout(m_host.get());
        layout->setContentsMargins(0, 0, 0, 0);
        m_page = static_cast<AccountingPage *>(createAccountingPage());
        layout->addWidget(m_page);
        m_host->resize(size);
        m_host->show();
        if (!waitFor([&] { return !m_page->isLoading() && !m_page->periods().isEmpty(); }))
            return nullptr;
        return m_page;
    }

    // Counts reads of the list. The first load is 1, and an action the server accepted is followed
    // by another read, so cases expect 2 after a success and 1 after a refusal or a dismissed
    // dialog.
    int periodRequests() { return int(m_server.requestsTo("GET", "accounting-periods/").size()); }

    // Gives an empty string while no snack bar is up, so it can be polled with QTRY_COMPARE until
    // the message appears.
    QString snackText()
    {
        QWidget *bar = activeTilloraSnackBar(m_page);
        return bar ? bar->property("text").toString() : QString();
    }

    // Opens the records of the first blocker in the review whose row opens them: each visible
    // row is scrolled into view and tapped until the records dialog shows. `records` is the
    // caller's, since the dialog may show once this has returned.
    static void openBlockerRecords(PreCloseDialog *review, QPointer<TilloraDialogShell> &records)
    {
        // Replaces the responder the case had set. The callback writes through the reference into
        // the caller's pointer and stays in place after this function, so that pointer has to live
        // as long as the responder can be called.
        DialogResponder::set([&records](QDialog *dialog) {
            if (dialog->objectName() == QStringLiteral("checkRecordsDialog"))
                records = qobject_cast<TilloraDialogShell *>(dialog);
        });
        for (QWidget *row : review->findChildren<QWidget *>(QStringLiteral("checklistRow"))) {
            if (records) break;
            if (!row->isVisible()) continue;
            // A row scrolled out of sight may not be reachable by the click, so each scroll area
            // around it is moved, from the inner one outwards.
            for (QWidget *up = row->parentWidget(); up; up = up->parentWidget())
                if (auto *scroll = qobject_cast<QScrollArea *>(up))
                    scroll->ensureWidgetVisible(row);
            QTest::mouseClick(row, Qt::LeftButton);
            // Lets a dialog opened by the click show and set `records` before the next row is
            // tried; otherwise the loop could click on behind it.
            QCoreApplication::processEvents();
        }
    }

    // Finds a button by period id in either layout, since a period is a periodRow in the table and
    // a periodCard in the narrow view. The name is put into the object name, so "Lock" looks for
    // periodLockButton. Null means that the row is absent or does not offer the action, which the
    // cases use to check what a status allows.
    TilloraButton *periodButton(qint64 id, const QString &name)
    {
        for (auto *row : m_page->findChildren<QWidget *>())
            if ((row->objectName() == "periodRow" || row->objectName() == "periodCard") &&
                row->property("periodId").toLongLong() == id)
                return row->findChild<TilloraButton *>(QStringLiteral("period%1Button").arg(name));
        return nullptr;
    }

private Q_SLOTS:
    void loadsThePeriodsOfTheBusiness()
    {
        QVERIFY(showPage());
        // The other business's period is left out; the old one is outside this year's range.
        QCOMPARE(m_page->periods().size(), 4);
        QCOMPARE(m_page->filteredPeriods().size(), 3);
        QCOMPARE(m_page->rangeLabel(), QStringLiteral("This Year"));
        QVERIFY(m_page->periodsView()->showsTable());
        auto *count = findByName<QLabel>(m_page, QStringLiteral("accountingRangeCount"));
        QVERIFY(count);
        QCOMPARE(count->text(), QStringLiteral("3 of 4 period(s)"));
        QCOMPARE(findByName<QLabel>(m_page, "accountingTableFooterText")->text(),
                 QStringLiteral("Showing 1 to 3 of 4 periods"));
        QVERIFY(showsText(m_page, QStringLiteral("Closing Soon · 3 Days Left")));
        QCOMPARE(findByName<TilloraButton>(m_page, "rangeButton")->label(),
                 QStringLiteral("This Year"));
        QVERIFY(!m_page->findChild<QWidget *>(QStringLiteral("thisYearButton")));
        // An open period keeps "New Period" from opening another.
        QVERIFY(!findByName<TilloraButton>(m_page, "newPeriodButton")->isEnabled());
        QVERIFY(showsText(m_page, QStringLiteral("SLSH 300 | USD 1,250.5")));
        QVERIFY(showsText(m_page, QStringLiteral("2 negative stock balance(s)")));
        QVERIFY(showsText(m_page, QStringLiteral("USD 15 customer credits")));
        QVERIFY(showsText(m_page, QStringLiteral("2 FX rate(s) captured")));
        // Actions by status.
        QVERIFY(periodButton(4, "Review"));
        QVERIFY(!periodButton(4, "Report"));
        QVERIFY(periodButton(2, "Report") && periodButton(2, "Reopen") && periodButton(2, "Lock"));
        QVERIFY(periodButton(1, "Report") && !periodButton(1, "Lock"));
        // A pull at the top of the list reads the periods again.
        const qsizetype listed = m_server.requestsTo("GET", "accounting-periods/").size();
        wheelOver(findByName<QScrollArea>(m_page, "accountingPeriodsScroll"));
        QTRY_COMPARE(m_server.requestsTo("GET", "accounting-periods/").size(), listed + 1);
        QTRY_VERIFY(!m_page->periodsView()->data().loading);
        saveScreenshot(m_host.get(), QStringLiteral("accounting_periods_table_light"));
        useAppearance(true);
        QTRY_VERIFY(m_page->findChild<QWidget *>(QStringLiteral("accountingPeriodsTable")));
        saveScreenshot(m_host.get(), QStringLiteral("accounting_periods_table_dark"));
    }

    // Opened in light, the periods (as a table and as cards) and the chart of accounts follow a
    // switch to dark and back.
    void followsThemeSwitch()
    {
        m_server.on(
            "GET", "ledger/accounts/",
            FakeReply::json(200, QJsonObject{{"results", QJsonArray{}}, {"next", QJsonValue()}}));
        // 1400 px gives the table and 900 px the cards. Each pass builds a new page, so the chart
        // below is checked on the last one, at 900 px.
        for (const int width : {1400, 900}) {
            QVERIFY(showPage({width, 900}));
            if (!checkFollowsTheme(m_host.get(),
                                   QStringLiteral("accounting_periods_%1").arg(width)))
                return;
        }
        m_page->navigate(1);
        QTRY_VERIFY(!m_page->isSectionFading());
        QTest::qWait(200); // the chart's load
        checkFollowsTheme(m_host.get(), QStringLiteral("accounting_chart"));
    }

    // Changing section cross-fades: the old section's picture lies over the new one and fades.
    void sectionChangeCrossFades()
    {
        QVERIFY(showPage());
        QVERIFY(!m_page->isSectionFading());
        m_page->navigate(1);
        QCOMPARE(m_page->section(), 1);
        QVERIFY(m_page->isSectionFading());
        QVERIFY(m_page->findChild<QWidget *>(QStringLiteral("accountingSectionGhost")));
        // The fade runs over time, so the limit is 20 times its length to leave room for a slow
        // machine.
        QTRY_VERIFY_WITH_TIMEOUT(!m_page->isSectionFading(), AccountingPage::kSectionFadeMs * 20);
        m_page->navigate(1);
        QVERIFY(!m_page->isSectionFading());
        m_page->navigate(0);
        QVERIFY(m_page->isSectionFading());
    }

    void narrowWindowsShowCards()
    {
        QVERIFY(showPage({900, 1000}));
        // At 900 px the card is narrower inside than the 980 the table needs. The last check of
        // this case shows how the inner width is found: 66 px of the outer width go to the sides,
        // 1046 - 66 = 980.
        QVERIFY(!m_page->periodsView()->showsTable());
        QVERIFY(m_page->findChild<QWidget *>(QStringLiteral("periodCard")));
        QVERIFY(!m_page->frame()->isWide());
        saveScreenshot(m_host.get(), QStringLiteral("accounting_periods_cards_light"));
        useAppearance(true);
        QTRY_VERIFY(m_page->findChild<QWidget *>(QStringLiteral("periodCard")));
        saveScreenshot(m_host.get(), QStringLiteral("accounting_periods_cards_dark"));
        // The card breakpoint is the card's own width: 980 inside it.
        QCOMPARE(AccountingPeriodsView::cardInnerWidth(1046), 980);
    }

    void filtersByTheChosenRange()
    {
        QVERIFY(showPage());
        const int year = m_today.year();
        // A one-day range keeps periods that end or start on it.
        m_page->setRange(QDate(year, 2, 1), QDate(year, 2, 1));
        QCOMPARE(m_page->filteredPeriods().size(), 1);
        // The "-01" row ends on January 31 and the "-02" row starts on February 1, so a range of
        // these two days takes in both, though it covers neither.
        m_page->setRange(QDate(year, 1, 31), QDate(year, 2, 1));
        QCOMPARE(m_page->filteredPeriods().size(), 2);
        QVERIFY(m_page->rangeLabel().contains(QStringLiteral(" - ")));
        QVERIFY(findByName<TilloraButton>(m_page, "thisYearButton"));
        // The fixed rows lie in this year and two years back, so May of last year holds none of
        // them and the empty text shows with the count at 0 of 4. The 4 loaded periods stay
        // loaded; the filter just hides them.
        m_page->setRange(QDate(year - 1, 5, 1), QDate(year - 1, 5, 2));
        QVERIFY(
            showsText(m_page, QStringLiteral("No accounting periods in ") + m_page->rangeLabel()));
        QCOMPARE(findByName<QLabel>(m_page, "accountingRangeCount")->text(),
                 QStringLiteral("0 of 4 period(s)"));
        m_page->showThisYear();
        QCOMPARE(m_page->rangeLabel(), QStringLiteral("This Year"));
        // Picking the whole year by hand is "This Year" too; no request is made for a range.
        const int before = periodRequests();
        m_page->setRange(QDate(year, 1, 1), QDate(year, 12, 31));
        QVERIFY(m_page->isThisYearRange());
        QCOMPARE(periodRequests(), before);
        // The range picker says what it filters; cancelling it keeps the range.
        QString title;
        DialogResponder::set([&title](QDialog *dialog) {
            if (auto *picker = qobject_cast<TilloraDateRangeDialog *>(dialog))
                title = picker->title();
            dialog->reject();
        });
        // The task ends once the responder has rejected the picker, so waiting for it keeps
        // `title` in scope while the callback writes to it. The responder is then cleared before
        // the case goes on.
        waitForTask(m_page->pickPeriodRange());
        DialogResponder::clear();
        QCOMPARE(title, QStringLiteral("Filter Accounting Periods"));
        QVERIFY(m_page->isThisYearRange());
    }

    void missingBusinessShowsTheErrorPanel()
    {
        // The header goes before the page is created, so that its first load finds none. The page
        // then reports the missing business without asking the server, which is why no list
        // request is counted. showPage cannot be used: it waits for periods that will not come.
        ApiClient::client().headers().remove(QStringLiteral("X-Business-Id"));
        m_host = std::make_unique<QWidget>();
        auto *layout = new QVBoxLayout(m_host.get());
        m_page = static_cast<AccountingPage *>(createAccountingPage());
        layout->addWidget(m_page);
        m_host->show();
        QTRY_VERIFY(m_page->error().has_value());
        QCOMPARE(*m_page->error(),
                 QStringLiteral("Business account was not found. Please login again."));
        QCOMPARE(periodRequests(), 0);
        QVERIFY(findByName<TilloraButton>(m_page, "loadFailureRetry"));
    }

    // A 502 page, a 500, a reply without a list and a page of HTML with 200 each show the
    // failure with Retry, never "No accounting periods"; Retry asks again.
    void failedListShowsItsText_data()
    {
        // An empty text means that some error has to appear but its wording is not checked. The
        // rows with status 200 show that a good status is not taken as success when the body holds
        // no list.
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("text");
        QTest::newRow("html error page")
            << 502 << QByteArray("<html><body>Bad gateway</body></html>")
            << "Unable to load accounting periods. The server answered 502.";
        QTest::newRow("truncated JSON")
            << 200 << QByteArray("[{\"id\":1,\"name\":\"2026-01\",\"start_da")
            << "The server sent a reply that is not valid JSON.";
        QTest::newRow("server error") << 500 << QByteArray(R"({"detail":"boom"})") << QString();
        QTest::newRow("object for the list")
            << 200 << QByteArray(R"({"results":{"id":1}})")
            << "The server's answer holds no list of accounting periods.";
        QTest::newRow("html with 200")
            << 200 << QByteArray("<html><body>proxy</body></html>") << QString();
    }
    void failedListShowsItsText()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, text);
        m_server.on("GET", "accounting-periods/", FakeReply::json(status, body));
        m_host = std::make_unique<QWidget>();
        auto *layout = new QVBoxLayout(m_host.get());
        m_page = static_cast<AccountingPage *>(createAccountingPage());
        layout->addWidget(m_page);
        m_host->show();
        QTRY_VERIFY(m_page->error().has_value());
        if (!text.isEmpty()) QCOMPARE(*m_page->error(), text);
        QTRY_VERIFY(findByName<TilloraButton>(m_page, "loadFailureRetry")->isVisible());
        // The good list is put back before the click, so that the request sent by Retry meets it.
        // Afterwards the error has to be gone as well as the periods loaded.
        servePeriods(true);
        click(findByName<TilloraButton>(m_page, "loadFailureRetry"));
        QTRY_COMPARE(m_page->periods().size(), 4);
        QVERIFY(!m_page->error());
    }

    // The chart of accounts that cannot be read (an error page, cut JSON, no list, accounts of
    // nulls, nothing) shows the failure with Retry, never "No ledger accounts found", blank
    // accounts or counts of none; Retry with a fair reply shows what a first load shows.
    void failedChartShowsTheFailure_data()
    {
        // Each row is a reply to the chart request that holds no usable account. The row of nulls
        // is valid JSON with a proper list, so it is caught only by a look at the fields of the
        // account; the empty 200 has no JSON at all.
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("html 500") << 500 << QByteArray("<html><body>Internal error</body></html>");
        QTest::newRow("truncated JSON") << 200 << QByteArray("{\"results\":[{\"id\":1,\"co");
        QTest::newRow("object for the list") << 200 << QByteArray(R"({"results":{"id":1}})");
        QTest::newRow("rows of nulls")
            << 200
            << QByteArray(R"({"results":[{"id":null,"code":null,"name":null}],"next":null})");
        QTest::newRow("empty 200") << 200 << QByteArray();
    }
    void failedChartShowsTheFailure()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        // A body that starts with '<' goes out through FakeReply::html, the others, also the cut
        // and the empty one, through FakeReply::json. The route has to stand before navigate(1)
        // brings up the chart and its load.
        m_server.on("GET", "ledger/accounts/",
                    body.startsWith('<') ? FakeReply::html(status, body)
                                         : FakeReply::json(status, body));
        QVERIFY(showPage());
        m_page->navigate(1);
        QTRY_VERIFY(m_page->findChild<ChartOfAccountsPage *>());
        auto *chart = m_page->findChild<ChartOfAccountsPage *>();
        TilloraLoadFailurePanel *failed = nullptr;
        QTRY_VERIFY((failed = chart->findChild<TilloraLoadFailurePanel *>(
                         QStringLiteral("ledgerErrorPanel"))) != nullptr);
        QVERIFY(!failed->message().isEmpty());
        QVERIFY(chart->accounts().isEmpty());
        QVERIFY(!showsText(chart, QStringLiteral("No ledger accounts found")));
        // Counts the visible number chips, as isVisible adds 1 or 0. None may show while the load
        // has failed, since a chip with 0 would read as an empty chart.
        const auto counts = [chart] {
            int shown = 0;
            for (const QWidget *w :
                 chart->findChildren<QWidget *>(QStringLiteral("ledgerChipCount")))
                shown += w->isVisible();
            return shown;
        };
        QCOMPARE(counts(), 0);

        m_server.on(
            "GET", "ledger/accounts/",
            FakeReply::json(
                200, QJsonObject{{"results", QJsonArray{QJsonObject{{"id", 2},
                                                                    {"code", "1010"},
                                                                    {"name", "Cash"},
                                                                    {"account_type", "ASSET"}}}},
                                 {"next", QJsonValue()}}));
        click(failed->retryButton());
        QTRY_COMPARE(chart->accounts().size(), 1);
        QTRY_VERIFY(
            !chart->findChild<TilloraLoadFailurePanel *>(QStringLiteral("ledgerErrorPanel")));
        QTRY_VERIFY(showsText(chart, QStringLiteral("Cash")));
        QTRY_VERIFY(counts() > 0);
        // Widgets dropped after the failure can still be waiting for a deferred delete, where
        // shownTexts could find them, so their deletion is forced first. The texts are then kept
        // as strings, since the next showPage destroys this chart and leaves `chart` dangling.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::sendPostedEvents();
        const QStringList retried = shownTexts(chart);
        QVERIFY(showPage());
        m_page->navigate(1);
        ChartOfAccountsPage *first = nullptr;
        // The second page loads the same route without a failure before it, so equal texts mean
        // that Retry leaves no trace of the error. The account has to be loaded before the texts
        // are compared.
        QTRY_VERIFY((first = m_page->findChild<ChartOfAccountsPage *>()) &&
                    first->accounts().size() == 1);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QTRY_COMPARE(shownTexts(first), retried);
    }

    void opensANewPeriod()
    {
        // Served without an open period, because an open one disables New Period.
        servePeriods(false);
        QVERIFY(showPage());
        m_server.on("POST", "accounting-periods/",
                    FakeReply::json(201, period(5, "2026-07", m_today, m_today, "OPEN")));
        // Plays the user in the dialog and passes over dialogs of another type. The name is typed
        // with blanks around it, and the body checked below must hold "July" without them.
        DialogResponder::set([&](QDialog *dialog) {
            auto *d = qobject_cast<NewPeriodDialog *>(dialog);
            if (!d) return;
            typeText(d->nameField()->editor(), QStringLiteral("  July  "));
            d->setStartDate(QDate(2026, 7, 1));
            d->setEndDate(QDate(2026, 7, 31));
            click(d->openButton());
        });
        click(findByName<TilloraButton>(m_page, "newPeriodButton"));
        QTRY_COMPARE(m_server.requestsTo("POST", "accounting-periods/").size(), 1);
        const QJsonObject body =
            m_server.requestsTo("POST", "accounting-periods/").first().jsonObject();
        QCOMPARE(body.value("name").toString(), QStringLiteral("July"));
        QCOMPARE(body.value("start_date").toString(), QStringLiteral("2026-07-01"));
        QCOMPARE(body.value("business").toInt(), 1);
        QTRY_COMPARE(snackText(), QStringLiteral("Accounting period opened."));
        QTRY_COMPARE(periodRequests(), 2);
    }

    // Goes through the dialog twice: a reason of blanks leaves the button disabled and sends
    // nothing, a real one is trimmed and sent. The first pass has to end, with busyPeriodId empty,
    // before the second click, because the page takes one action at a time.
    void reopenAsksForAReason()
    {
        QVERIFY(showPage());
        m_server.on("POST", "accounting-periods/2/reopen/",
                    FakeReply::json(
                        200, QJsonObject{{"period", period(2, "x", m_today, m_today, "OPEN")}}));
        // Only blanks: "Reopen Period" takes no press and nothing is sent.
        bool refused = false;
        DialogResponder::set([&](QDialog *dialog) {
            auto *d = qobject_cast<ReasonDialog *>(dialog);
            if (!d) return;
            typeText(d->reasonField()->editor(), QStringLiteral("   "));
            refused = !d->reopenButton()->isEnabled();
            d->reject();
        });
        click(periodButton(2, "Reopen"));
        // `refused` is written by the callback, which may run after the click returns, so it is
        // polled. It also shows that the dialog did open, without which the zero requests below
        // would prove nothing.
        QTRY_VERIFY(refused);
        QTRY_VERIFY(!m_page->busyPeriodId());
        QCOMPARE(m_server.requestsTo("POST", "accounting-periods/2/reopen/").size(), 0);

        DialogResponder::set([&](QDialog *dialog) {
            auto *d = qobject_cast<ReasonDialog *>(dialog);
            if (!d) return;
            QCOMPARE(findByName<QLabel>(d, "accountingDialogTitle")->text(),
                     QStringLiteral("Reopen %1-02").arg(m_today.year()));
            typeText(d->reasonField()->editor(), QStringLiteral(" wrong rate "));
            click(d->reopenButton());
        });
        click(periodButton(2, "Reopen"));
        QTRY_COMPARE(m_server.requestsTo("POST", "accounting-periods/2/reopen/").size(), 1);
        QCOMPARE(m_server.requestsTo("POST", "accounting-periods/2/reopen/")
                     .first()
                     .jsonObject()
                     .value("reason")
                     .toString(),
                 QStringLiteral("wrong rate"));
        QTRY_COMPARE(snackText(), QStringLiteral("Accounting period reopened."));
        QTRY_COMPARE(periodRequests(), 2);
    }

    // Both dialogs send their own request: while it runs they stay open and busy, a refusal is
    // shown in them with what was typed kept, and they close once the server took it.
    void periodDialogsKeepInputOnFailure_data()
    {
        QTest::addColumn<bool>("reopen");
        QTest::newRow("new period") << false;
        QTest::newRow("reopen") << true;
    }
    void periodDialogsKeepInputOnFailure()
    {
        QFETCH(bool, reopen);
        // The two rows need different lists: New Period is disabled while a period is open, so
        // that row is served without one. The reopen row works on the closed period 2, which is in
        // both lists.
        servePeriods(reopen);
        QVERIFY(showPage());
        const QString path =
            reopen ? QStringLiteral("accounting-periods/2/reopen/") : "accounting-periods/";
        FakeReply refusal = FakeReply::json(400, j("{'detail':'Dates overlap.'}"));
        // The delay keeps the request running for 300 ms, so the callback can see the busy state
        // and press Escape while it sends.
        refusal.delayMs = 300;
        m_server.on("POST", path, refusal);
        // A QVERIFY that fails inside the callback returns from the callback and not from the
        // case. `checked` is therefore set after the last check there, and the case tests it
        // outside.
        bool checked = false;
        // Handles both dialogs with one run of steps: the branches fill in the dialog and put its
        // field, button, busy flag and error text into shared variables. `sending` and `error` are
        // functions rather than values because they are read again as the request goes on.
        DialogResponder::set([&](QDialog *dialog) {
            TilloraTextField *field = nullptr;
            TilloraButton *confirm = nullptr;
            std::function<bool()> sending;
            std::function<QString()> error;
            if (auto *d = qobject_cast<NewPeriodDialog *>(dialog)) {
                field = d->nameField();
                confirm = d->openButton();
                typeText(field->editor(), QStringLiteral("July"));
                d->setStartDate(QDate(2026, 7, 1));
                d->setEndDate(QDate(2026, 7, 31));
                sending = [d] { return d->isSending(); };
                error = [d] { return d->errorText(); };
            } else if (auto *d = qobject_cast<ReasonDialog *>(dialog)) {
                field = d->reasonField();
                confirm = d->reopenButton();
                typeText(field->editor(), QStringLiteral("July"));
                sending = [d] { return d->isSending(); };
                error = [d] { return d->errorText(); };
            } else {
                return;
            }
            click(confirm);
            QVERIFY(sending());
            QVERIFY(dialog->isVisible());
            // Escape does not close it while it sends.
            QTest::keyClick(dialog, Qt::Key_Escape);
            QVERIFY(dialog->isVisible());
            QVERIFY(waitFor([&] { return !sending(); }));
            QVERIFY(dialog->isVisible());
            QCOMPARE(error(), QStringLiteral("Dates overlap."));
            QCOMPARE(field->text(), QStringLiteral("July"));
            // The route now accepts, so the same dialog can be confirmed again without retyping.
            // The replies differ in shape: reopening wraps the period in a "period" object,
            // opening sends it bare.
            const QJsonObject made = period(5, "July", m_today, m_today, "OPEN");
            m_server.on("POST", path,
                        FakeReply::json(201, reopen ? QJsonObject{{"period", made}} : made));
            checked = true;
            click(confirm);
        });
        click(reopen ? periodButton(2, "Reopen")
                     : findByName<TilloraButton>(m_page, "newPeriodButton"));
        QTRY_VERIFY(checked);
        QTRY_COMPARE(m_server.requestsTo("POST", path).size(), 2);
        QTRY_COMPARE(snackText(), reopen ? QStringLiteral("Accounting period reopened.")
                                         : QStringLiteral("Accounting period opened."));
        QTRY_COMPARE(periodRequests(), 2);
    }

    // The periods at phone and desktop widths, and the new-period dialog with a refusal in it:
    // nothing cut off or outside the window.
    void screens_data()
    {
        QTest::addColumn<int>("width");
        QTest::newRow("420") << 420;
        QTest::newRow("800") << 800;
        QTest::newRow("1280") << 1280;
        QTest::newRow("1400") << 1400;
    }
    void screens()
    {
        QFETCH(int, width);
        servePeriods(false);
        QVERIFY(showPage({width, 900}));
        saveScreenshot(m_host.get(), QStringLiteral("accounting_periods_%1").arg(width));
        // Every card and table row shows its texts whole: each label gets the width and height
        // its text needs, and lies inside every box around it up to its row, which would cut it.
        QList<QWidget *> rows = m_page->findChildren<QWidget *>(QStringLiteral("periodCard"));
        // The width decides whether cards or rows exist, so both are collected. An empty result
        // fails the case, since the loop below would otherwise pass without checking a label.
        rows += m_page->findChildren<QWidget *>(QStringLiteral("periodRow"));
        QVERIFY(!rows.isEmpty());
        for (QWidget *row : rows)
            for (const QLabel *label : row->findChildren<QLabel *>()) {
                if (!label->isVisible() || label->text().isEmpty()) continue;
                // A wrapped label needs the height its text takes at the width it was given; a
                // single-line label needs its size hint. For the width, a wrapped label is held to
                // its minimum hint, as its text may break over lines.
                const int needed = label->wordWrap() ? label->heightForWidth(label->width())
                                                     : label->sizeHint().height();
                QVERIFY2(label->height() >= needed, qPrintable(label->text()));
                const int wide = label->wordWrap() ? label->minimumSizeHint().width()
                                                   : label->sizeHint().width();
                QVERIFY2(label->width() >= wide, qPrintable(label->text()));
                // Climbs from the label to its row and checks that each widget on the way lies
                // inside its parent. The loop stops at the row, so the row's place in its own
                // parent is not checked.
                for (const QWidget *w = label; w != row; w = w->parentWidget())
                    QVERIFY2(w->parentWidget()->rect().contains(w->geometry()),
                             qPrintable(label->text() + " in " + w->parentWidget()->objectName()));
            }
        m_server.on("POST", "accounting-periods/",
                    FakeReply::json(400, j("{'detail':'The dates overlap another period.'}")));
        bool shown = false;
        DialogResponder::set([&](QDialog *dialog) {
            auto *d = qobject_cast<NewPeriodDialog *>(dialog);
            if (!d) return;
            typeText(d->nameField()->editor(), QStringLiteral("July"));
            d->setStartDate(QDate(2026, 7, 1));
            d->setEndDate(QDate(2026, 7, 31));
            click(d->openButton());
            QVERIFY(waitFor([d] { return !d->errorText().isEmpty(); }));
            QVERIFY(d->card()->width() <= width);
            saveScreenshot(d, QStringLiteral("accounting_new_period_refused_%1").arg(width));
            shown = true;
            d->reject();
        });
        click(findByName<TilloraButton>(m_page, "newPeriodButton"));
        QTRY_VERIFY(shown);
    }

    // Without the business settings the base currency is not known: amounts stand without a
    // currency code rather than under "USD".
    void unknownBaseShowsNoCurrency()
    {
        m_server.on("GET", "business-settings/me/", FakeReply::json(500, j("{'detail':'down'}")));
        QJsonObject open = period(4, QStringLiteral("Current"), m_today.addDays(-10),
                                  m_today.addDays(3), QStringLiteral("OPEN"));
        // The usual snapshot names USD in its own currency totals, which is not what this case is
        // after. It is replaced by one with plain amounts, so a USD found in a label below points
        // to an assumed base currency.
        open.insert("opening_snapshot",
                    QJsonDocument::fromJson(j("{'customers':{'receivable_total_usd':'600',"
                                              "'credit_total_usd':'15'},'inventory':{"
                                              "'valuation_total_usd':'4000'}}"))
                        .object());
        m_server.on("GET", "accounting-periods/",
                    FakeReply::json(200, QJsonObject{{"results", QJsonArray{open}}}));
        QVERIFY(showPage());
        QVERIFY(showsText(m_page, QStringLiteral("15 customer credits")));
        for (const QLabel *label : m_page->findChildren<QLabel *>())
            QVERIFY2(!label->text().contains(QStringLiteral("USD")), qPrintable(label->text()));
    }

    // A refused lock has to change nothing on the page: the server's words show in the snack bar,
    // the list is not read again, and period 2, at index 1, keeps its status and its Lock button.
    void refusedLockKeepsThePeriod()
    {
        QVERIFY(showPage());
        m_server.on("POST", "accounting-periods/2/lock/",
                    FakeReply::json(400, j("{'detail':'Period has unposted entries.'}")));
        DialogResponder::set([](QDialog *dialog) {
            if (dialog->objectName() == QStringLiteral("tilloraConfirmDialog"))
                click(dialog->findChild<QWidget *>(QStringLiteral("confirmButton")));
        });
        click(periodButton(2, "Lock"));
        QTRY_COMPARE(snackText(), QStringLiteral("Period has unposted entries."));
        QTRY_VERIFY(!m_page->busyPeriodId());
        QCOMPARE(periodRequests(), 1);
        QCOMPARE(m_page->periods().at(1).status, QStringLiteral("CLOSED"));
        QVERIFY(periodButton(2, "Lock"));
    }

    void oneActionAtATime()
    {
        QVERIFY(showPage());
        // The delayed reply keeps period 2 busy for 400 ms while the other actions are tried.
        // Period 1's report has a route too, so a request for it would be answered and counted.
        m_server.on("GET", "accounting-periods/2/report/",
                    FakeReply::json(200, j("{}")).delayed(400));
        m_server.on("GET", "accounting-periods/1/report/", FakeReply::json(200, j("{}")));
        DialogResponder::set([](QDialog *dialog) { dialog->reject(); });
        // The page's methods are called directly, so the page's own guard is tested and not the
        // state of a button.
        m_page->showReport(m_page->periods().at(1));
        QCOMPARE(m_page->busyPeriodId(), std::optional<qint64>(2));
        QVERIFY(m_page->findChild<QWidget *>(QStringLiteral("periodBusyBar")));
        // Every other action waits: a second report, a lock, a review start nothing.
        m_page->showReport(m_page->periods().at(0));
        m_page->lock(m_page->periods().at(1));
        m_page->reviewAndClose(m_page->periods().at(3));
        QTRY_VERIFY(!m_page->busyPeriodId());
        QCOMPARE(m_server.requestsTo("GET", "accounting-periods/1/report/").size(), 0);
        QCOMPARE(m_server.requestsTo("GET", "accounting-periods/4/pre-close/").size(), 0);
        QCOMPARE(m_server.requestsTo("GET", "accounting-periods/2/report/").size(), 1);
    }

    void dismissedReviewClosesNothing()
    {
        useAppearance(true);
        QVERIFY(showPage());
        // The review starts with a pre-close request for period 4. Rejecting the dialog must leave
        // it at that: no close is posted and the list is read just the once.
        m_server.on("GET", "accounting-periods/4/pre-close/",
                    FakeReply::json(200, checklist(true, true)));
        DialogResponder::set([](QDialog *dialog) {
            if (auto *d = qobject_cast<PreCloseDialog *>(dialog)) {
                saveScreenshot(d, QStringLiteral("accounting_review_dark"));
                d->reject();
            }
        });
        click(periodButton(4, "Review"));
        QTRY_COMPARE(m_server.requestsTo("GET", "accounting-periods/4/pre-close/").size(), 1);
        QTRY_VERIFY(!m_page->busyPeriodId());
        QCOMPARE(m_server.requestsTo("POST", "accounting-periods/4/close/").size(), 0);
        QCOMPARE(periodRequests(), 1);
    }

    // The records of a blocker, opened from its row in the review, fit windows of 420, 800 and
    // 1400 px in both themes.
    void reviewRecordsFit_data() { addFitRows(FitRows::widthsInOne); }
    void reviewRecordsFit()
    {
        QFETCH(bool, dark);
        const InAppearance appearance(dark);
        QVERIFY(showPage());
        m_server.on("GET", "accounting-periods/4/pre-close/",
                    FakeReply::json(200, checklist(true, true, true)));
        QPointer<PreCloseDialog> seen;
        // The callback just remembers the dialog and leaves it open, so the case can work on it
        // from outside. A QPointer turns null when the dialog is destroyed, so a review that is
        // already gone fails the check below instead of leaving a dangling pointer.
        DialogResponder::set([&](QDialog *dialog) {
            if (auto *d = qobject_cast<PreCloseDialog *>(dialog)) seen = d;
        });
        click(periodButton(4, "Review"));
        QTRY_VERIFY(seen && seen->isVisible());
        QPointer<TilloraDialogShell> records;
        openBlockerRecords(seen, records);
        QTRY_VERIFY(records && records->isVisible());
        checkFitsAtEveryWidth(records, QStringLiteral("accounting_review_records"), 860, dark);
        // The records were opened from the review, so they are closed first. Closing the review
        // ends the page's action, which is what empties busyPeriodId.
        records->reject();
        seen->reject();
        QTRY_VERIFY(!m_page->busyPeriodId());
    }

    // Opened in light, the review of a period with blockers follows a switch to dark and back.
    void reviewFollowsThemeSwitch()
    {
        QVERIFY(showPage());
        m_server.on("GET", "accounting-periods/4/pre-close/",
                    FakeReply::json(200, checklist(true, true, true)));
        QPointer<PreCloseDialog> seen;
        DialogResponder::set([&](QDialog *dialog) {
            if (auto *d = qobject_cast<PreCloseDialog *>(dialog)) seen = d;
        });
        click(periodButton(4, "Review"));
        QTRY_VERIFY(seen && seen->isVisible());
        if (!checkFollowsTheme(seen, QStringLiteral("accounting_review"))) return;
        if (!checkCardFollowsTheme(seen)) return;
        // So do the records of a blocker, opened from its row.
        QPointer<TilloraDialogShell> records;
        openBlockerRecords(seen, records);
        QTRY_VERIFY(records && records->isVisible());
        if (checkFollowsTheme(records, QStringLiteral("accounting_review_records")))
            checkCardFollowsTheme(records);
        records->reject();
        seen->reject();
        QTRY_VERIFY(!m_page->busyPeriodId());
    }

    void reviewFixesThenClosesWithTheCorrection()
    {
        QVERIFY(showPage());
        // The first checklist has 3 + 2 + 2 = 7 blocking records. The case then works them down
        // through the dialog: the depreciation leaves 4, the sale repair leaves the 2 of stock,
        // and those go with a close that asks for the correction.
        m_server.on("GET", "accounting-periods/4/pre-close/",
                    FakeReply::json(200, checklist(true, true, true)));
        // A fix is answered with a whole new checklist wrapped in "checklist", which takes the
        // place of the one in the dialog. The strings are joined by hand because checklist()
        // already returns serialized JSON.
        m_server.on("POST", "accounting-periods/4/post-fixed-asset-depreciation/",
                    FakeReply::json(200, "{\"checklist\":" + checklist(false, true, true) + "}"));
        m_server.on("POST", "accounting-periods/4/repair-sale-totals/",
                    FakeReply::json(400, j("{'reason':['Too short.']}")));
        m_server.on("POST", "accounting-periods/4/close/",
                    FakeReply::json(
                        200, QJsonObject{{"period", period(4, "c", m_today, m_today, "CLOSED")}}));
        QPointer<PreCloseDialog> seen;
        DialogResponder::set([&](QDialog *dialog) {
            if (auto *d = qobject_cast<PreCloseDialog *>(dialog)) seen = d;
        });
        click(periodButton(4, "Review"));
        QTRY_VERIFY(seen);
        PreCloseDialog *d = seen;
        QTRY_VERIFY(d->isVisible());
        QVERIFY(!d->autoCorrectOffered());
        QVERIFY(
            showsText(d, QStringLiteral("7 blocking record(s) must be resolved before closing.")));
        QVERIFY(!showsText(d, QStringLiteral("No additional balances to review.")));
        QVERIFY(showsText(d, QStringLiteral("-2.50%")));
        auto *close = findByName<TilloraButton>(d, "closePeriodButton");
        QCOMPARE(close->label(), QStringLiteral("Close Period"));
        QVERIFY(!close->isEnabled());
        saveScreenshot(d, QStringLiteral("accounting_review_light"));

        // A failing repair shows the server's words and keeps the reason.
        auto *recalculate = findByName<TilloraButton>(d, "recalculateButton");
        // The reason is empty, so the button is disabled. A single letter is enough to enable it,
        // and in this case it is the server that finds the reason too short.
        QVERIFY(!recalculate->isEnabled());
        typeText(d->recalculateReasonField()->editor(), QStringLiteral("x"));
        QVERIFY(recalculate->isEnabled());
        click(recalculate);
        QTRY_COMPARE(d->error().value_or(QString()), QStringLiteral("reason: Too short."));
        QCOMPARE(d->recalculateReasonField()->text(), QStringLiteral("x"));

        // Posting the depreciation replaces the checklist; the sales blocker remains.
        click(findByName<TilloraButton>(d, "postDepreciationButton"));
        QTRY_VERIFY(d->notice().has_value());
        QVERIFY(!d->error());
        QVERIFY(!d->blocker(AccountingCloseCheck::kFixedAssetDepreciationDue));
        QVERIFY(!d->autoCorrectOffered());

        // The route now accepts, and its checklist has the stock blocker alone. The "x" kept from
        // the refused try still fills the field, so the button can be clicked again without
        // typing.
        m_server.on("POST", "accounting-periods/4/repair-sale-totals/",
                    FakeReply::json(200, "{\"checklist\":" + checklist(false, true) + "}"));
        click(recalculate);
        QTRY_VERIFY(d->autoCorrectOffered());
        // An accepted repair empties the reason, where the refused one kept it. With stock as the
        // last blocker the close button changes its label and waits for a reason of its own.
        QCOMPARE(d->recalculateReasonField()->text(), QString());
        QCOMPARE(close->label(), QStringLiteral("Auto Correct & Close"));
        QVERIFY(!close->isEnabled());
        typeText(d->correctionReasonField()->editor(), QStringLiteral("  recounted  "));
        QVERIFY(close->isEnabled());
        click(close);
        QTRY_COMPARE(m_server.requestsTo("POST", "accounting-periods/4/close/").size(), 1);
        // The body is compared byte for byte, so the order of the keys and the absence of spaces
        // count too. The typed "  recounted  " is sent trimmed.
        QCOMPARE(m_server.requestsTo("POST", "accounting-periods/4/close/").first().body,
                 j("{'note':'Closed from Accounting dashboard.','auto_correct_negative_stock':"
                   "true,'auto_correct_reason':'recounted'}"));
        QTRY_COMPARE(snackText(), QStringLiteral("Accounting period closed."));
        QTRY_COMPARE(periodRequests(), 2);
    }

    void failedCloseSaysWhy()
    {
        QVERIFY(showPage());
        m_server.on("GET", "accounting-periods/4/pre-close/",
                    FakeReply::json(200, checklist(false, false)));
        m_server.on("POST", "accounting-periods/4/close/",
                    FakeReply::json(409, j("{'detail':'Another close is running.'}")));
        DialogResponder::set([](QDialog *dialog) {
            if (auto *d = qobject_cast<PreCloseDialog *>(dialog)) {
                auto *close = d->findChild<TilloraButton *>(QStringLiteral("closePeriodButton"));
                QVERIFY(close && close->isEnabled());
                click(close);
            }
        });
        click(periodButton(4, "Review"));
        QTRY_COMPARE(snackText(), QStringLiteral("Another close is running."));
        QTRY_VERIFY(!m_page->busyPeriodId());
        // A plain close sends the note alone; the two auto_correct keys are left out, not sent as
        // false or empty.
        QCOMPARE(m_server.requestsTo("POST", "accounting-periods/4/close/").first().body,
                 j("{'note':'Closed from Accounting dashboard.'}"));
        QCOMPARE(periodRequests(), 1);
    }

    void reviewGroupsAndOffers()
    {
        AccountingPeriod p;
        p.name = QStringLiteral("June");
        p.endDate = QDate(2026, 6, 30);
        const auto read = [](const QByteArray &text) {
            const OrderedJson node = OrderedJson::parse(text).value_or(OrderedJson());
            return AccountingPreCloseChecklist::fromJson(AccountingJson(node), "USD");
        };
        // Ready to close with a leftover negative-stock blocker: the box shows, but the
        // button is the plain close.
        QWidget host;
        auto ready = read(checklist(false, true));
        // checklist(false, true) says can_close is false, because it counts 2 stock records.
        // Setting the flag by hand gives a mix the helper cannot build: ready to close with the
        // blocker still listed.
        ready.canClose = true;
        PreCloseDialog a(&host, p, ready, {}, {}, "USD");
        QVERIFY(a.autoCorrectOffered());
        auto *close = findByName<TilloraButton>(&a, "closePeriodButton");
        QCOMPARE(close->label(), QStringLiteral("Close Period"));
        QVERIFY(close->isEnabled());
        // Clicking the plain button must not carry a correction along, even though the correction
        // is on offer.
        close->click();
        QVERIFY(!a.decision().autoCorrectNegativeStock);
        // Another kind of blocker takes the offer away.
        PreCloseDialog b(&host, p, read(checklist(true, true)), {}, {}, "USD");
        QVERIFY(!b.autoCorrectOffered());
        // Record lines by check code.
        const auto stock = PreCloseDialog::recordLine(AccountingCloseCheck::kNegativeStockBalances,
                                                      QJsonObject{{"qty", "-2.5"}}, "USD");
        // The record has no product name, so the title falls back to "-". The quantity is written
        // with three decimals, -2.5 as -2.500.
        QCOMPARE(stock.title, QStringLiteral("-"));
        QCOMPARE(stock.value, QStringLiteral("-2.500"));
        QVERIFY(stock.nonZero);
    }

    // The records' "_usd" figures are in the business's base: the dollar's sign for a dollar
    // business, the code for another, no currency at all while none is known.
    void recordLinesNameTheBase_data()
    {
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("cashDetail");
        QTest::addColumn<QString>("cashValue");
        QTest::addColumn<QString>("saleDetail");
        QTest::addColumn<QString>("saleValue");
        // The sale total given as 12.5 keeps its one decimal, missing amounts read as 0.00, and
        // the difference of 4.5 is written 4.50. The USD row has the dollar sign and no space, the
        // KES row the code and a space.
        QTest::newRow("USD") << "USD"
                             << "Expected $0.00  |  Counted $0.00"
                             << "$0.00"
                             << "Sale $12.5 | Lines $0.00 | COGS diff $0.00 | Profit diff $0.00"
                             << "$4.50 diff";
        QTest::newRow("KES") << "KES"
                             << "Expected KES 0.00  |  Counted KES 0.00"
                             << "KES 0.00"
                             << "Sale KES 12.5 | Lines KES 0.00 | COGS diff KES 0.00 | "
                                "Profit diff KES 0.00"
                             << "KES 4.50 diff";
        QTest::newRow("unknown") << ""
                                 << "Expected 0.00  |  Counted 0.00"
                                 << "0.00"
                                 << "Sale 12.5 | Lines 0.00 | COGS diff 0.00 | Profit diff 0.00"
                                 << "4.50 diff";
    }
    void recordLinesNameTheBase()
    {
        QFETCH(QString, base);
        // The cash record has an id and no amounts, so its figures are zeros and nonZero stays
        // false.
        const auto cash =
            PreCloseDialog::recordLine(QStringLiteral("CASH"), QJsonObject{{"id", 3}}, base);
        QCOMPARE(cash.title, QStringLiteral("Daily Cash #3"));
        QTEST(cash.detail, "cashDetail");
        QTEST(cash.value, "cashValue");
        QVERIFY(!cash.nonZero);
        const auto sale = PreCloseDialog::recordLine(
            AccountingCloseCheck::kInconsistentApprovedSales,
            QJsonObject{
                {"sale_id", 9}, {"sale_total_diff", "4.5"}, {"sale_grand_total_usd", "12.5"}},
            base);
        QCOMPARE(sale.title, QStringLiteral("Invoice #9"));
        QTEST(sale.detail, "saleDetail");
        QTEST(sale.value, "saleValue");
    }

    void newPeriodDialogChecksItsInput()
    {
        QWidget host;
        NewPeriodDialog d(&host);
        QVERIFY(!d.canSubmit());
        typeText(d.nameField()->editor(), QStringLiteral("   "));
        // A period of a single day is allowed, so after these two lines the blank name is what
        // still keeps canSubmit false.
        d.setStartDate(QDate(2026, 6, 1));
        d.setEndDate(QDate(2026, 6, 1));
        QVERIFY(!d.canSubmit());
        typeText(d.nameField()->editor(), QStringLiteral(" 2026-06 "));
        QVERIFY(d.canSubmit());
        QVERIFY(d.openButton()->isEnabled());
        // An end before the start: the red line, and no submit until the end moves.
        d.setEndDate(QDate(2026, 5, 31));
        QVERIFY(d.showsReversedDates());
        QVERIFY(!d.canSubmit());
        QVERIFY(!d.openButton()->isEnabled());
        d.setEndDate(QDate(2026, 6, 30));
        typeText(d.noteField()->editor(), QStringLiteral("   "));
        const NewPeriodRequest r = d.request();
        QCOMPARE(r.name, QStringLiteral("2026-06"));
        QCOMPARE(r.openingNote, QString());
        QCOMPARE(r.endDate, QDate(2026, 6, 30));
    }

    void statusesOfferTheirActions_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<QStringList>("actions");
        QTest::newRow("open") << "OPEN" << QStringList{"Review"};
        QTest::newRow("closed") << "CLOSED" << QStringList{"Report", "Reopen", "Lock"};
        QTest::newRow("locked") << "LOCKED" << QStringList{"Report"};
        // PENDING is none of the three statuses above: it gets the report alone, with no action
        // that would change the period.
        QTest::newRow("other") << "PENDING" << QStringList{"Report"};
    }
    void statusesOfferTheirActions()
    {
        QFETCH(QString, status);
        QFETCH(QStringList, actions);
        AccountingPeriod p;
        p.status = status;
        QCOMPARE(AccountingPeriodsView::actionsFor(p), actions);
    }

    void periodFacts()
    {
        AccountingPeriod p;
        p.startDate = QDate(2024, 1, 1);
        p.endDate = QDate(2024, 1, 31);
        // Both ends are counted: January 1 to 31 is 31 days, not the 30 between the dates.
        QCOMPARE(AccountingPeriodsView::periodDays(p), 31);
        // The period now runs from 2024 into 2025, and seen from 2025 it is of the current year.
        // Seen from 2023 it is "Previous Year" as well, so that text is also used for a period
        // that lies ahead.
        p.endDate = QDate(2025, 3, 1);
        QCOMPARE(AccountingPeriodsView::yearTagText(p, QDate(2025, 5, 1)),
                 QStringLiteral("Current Year"));
        QCOMPARE(AccountingPeriodsView::yearTagText(p, QDate(2026, 5, 1)),
                 QStringLiteral("Previous Year"));
        QCOMPARE(AccountingPeriodsView::yearTagText(p, QDate(2023, 5, 1)),
                 QStringLiteral("Previous Year"));
    }

    // The periods and the chart of accounts in the module's frame, the new-period, reopen and
    // closing review dialogs and the ledger account dialog fit the window at 420, 800 and
    // 1400 px in both appearances; an account's parent and description line is cut with an
    // ellipsis.
    void screensAndDialogsFit_data() { addFitRows(FitRows::widthsInOne); }
    void screensAndDialogsFit()
    {
        QFETCH(bool, dark);
        const InAppearance appearance(dark);
        m_server.on("GET", "accounting-periods/4/pre-close/",
                    FakeReply::json(200, checklist(true, true, true)));
        // Three accounts of different kinds: a header that takes no postings, a child under it
        // with a parent and a long description, and a system income account. The child, at index
        // 1, is the one edited further down.
        const QJsonArray chart{QJsonObject{{"id", 1},
                                           {"code", "1000"},
                                           {"name", "Cash and cash equivalents"},
                                           {"account_type", "ASSET"},
                                           {"normal_balance", "DEBIT"},
                                           {"is_posting", false},
                                           {"is_active", true}},
                               QJsonObject{{"id", 2},
                                           {"code", "1010"},
                                           {"name", "Main operating bank account"},
                                           {"description", "Daily takings of every till, "
                                                           "paid in each evening"},
                                           {"account_type", "ASSET"},
                                           {"normal_balance", "DEBIT"},
                                           {"parent", 1},
                                           {"parent_code", "1000"},
                                           {"parent_name", "Cash and cash equivalents"},
                                           {"is_posting", true},
                                           {"is_active", true}},
                               QJsonObject{{"id", 3},
                                           {"code", "4000"},
                                           {"name", "Sales revenue"},
                                           {"account_type", "INCOME"},
                                           {"normal_balance", "CREDIT"},
                                           {"is_system", true},
                                           {"is_active", true}}};
        m_server.on("GET", "ledger/accounts/",
                    FakeReply::json(200, QJsonObject{{"results", chart}, {"next", QJsonValue()}}));
        QVERIFY(showPage({1400, 860}));
        if (!checkFitsAtEveryWidth(m_host.get(), QStringLiteral("accounting_periods"), 860, dark))
            return;
        QStringList checked;
        // Names the dialog by its type, checks it at the widths, notes it in `checked` and closes
        // it. Other dialogs are left alone and not noted, so `checked` tells which ones really
        // came up.
        DialogResponder::set([&checked, dark](QDialog *dialog) {
            QString name;
            if (qobject_cast<NewPeriodDialog *>(dialog))
                name = QStringLiteral("new_period");
            else if (qobject_cast<ReasonDialog *>(dialog))
                name = QStringLiteral("reopen");
            else if (qobject_cast<PreCloseDialog *>(dialog))
                name = QStringLiteral("review");
            else if (qobject_cast<LedgerAccountDialog *>(dialog))
                name = QStringLiteral("ledger");
            else
                return;
            checkFitsAtEveryWidth(dialog, QStringLiteral("accounting_%1_dialog").arg(name), 860,
                                  dark);
            checked << name;
            dialog->reject();
        });
        const auto periodOf = [this](qint64 id) {
            for (const AccountingPeriod &p : m_page->periods())
                if (p.id == id) return p;
            return AccountingPeriod();
        };
        // Called on the page, since the open period in the list disables the New Period button.
        // Each task ends when its dialog has been rejected, so the dialogs come one after another
        // and `checked` keeps their order.
        waitForTask(m_page->openNewPeriod());
        waitForTask(m_page->reopen(periodOf(2)));
        waitForTask(m_page->reviewAndClose(periodOf(4)));
        QCOMPARE(checked.size(), 3);
        m_page->navigate(1);
        QTRY_VERIFY(!m_page->isSectionFading());
        QTest::qWait(200); // the chart's load
        if (!checkFitsAtEveryWidth(m_host.get(), QStringLiteral("accounting_chart"), 860, dark))
            return;
        QList<LedgerAccount> accounts;
        for (const QJsonValue &a : chart)
            accounts << LedgerAccount::fromJson(a.toObject());
        // The task is kept in a variable so that the case can first wait for the fourth entry in
        // `checked`, which shows that the dialog came up and was checked. It is then awaited to
        // its end before the locals of the case go out of scope.
        QCoro::Task<bool> editing =
            LedgerAccountDialog::ask(m_page, AccountingLedgerService(), accounts.at(1), accounts);
        QTRY_COMPARE(checked.size(), 4);
        waitForTask(std::move(editing));
        QCOMPARE(checked, (QStringList{"new_period", "reopen", "review", "ledger"}));
    }
};

MIRVANTO_TEST_MAIN(TestAccountingPage)
#include "tst_accounting_page.moc"
