/*
 * Drives the customer payments page against a fake server and checks the requests it sends, the
 * rows and failures it shows, its dialogs and its layout at several window sizes. The shared
 * fixture starts with a three-row history, and a test swaps a reply on the server before the page
 * asks for it. Dialogs are answered by a handler that must be set before the call that opens them;
 * it notes results in locals of the test, which are compared afterwards. Page calls return tasks
 * that are waited for, while widgets are polled, since they can appear later than the data.
 */
#include "customer_payments_fixture.h"

#include "features/admin/sales/customer_payments/costumer_payments_api.h"
#include "features/admin/sales/customer_payments/costumer_pick_sheet.h"
#include "features/admin/sales/customer_payments/payment_details_popup.h"
#include "platform/dialogs.h"
#include "platform/navigator.h"
#include "shared/ui/tillora_button.h"
#include "shared/ui/tillora_load_failure_panel.h"
#include "shared/ui/tillora_toasts.h"
#include "support/fit_check.h"
#include "support/task_wait.h"
#include "support/test_main.h"
#include "support/theme_follow.h"

#include <QApplication>
#include <QScrollArea>
#include <QTest>
#include <QWheelEvent>

#include <utility>

using namespace mirvanto;
using namespace mirvanto::test;

namespace {

QJsonArray history()
{
    return QJsonArray{QJsonObject{{"id", 21},
                                  {"customer", 7},
                                  {"customer_name", "Amina Hassan"},
                                  {"customer_phone", "+000 1001"},
                                  {"customer_email", "amina@example.com"},
                                  {"status", "DRAFT"},
                                  {"payment_date", "2024-05-02"},
                                  {"note", "Counter"},
                                  {"currency", "USD"},
                                  {"amount", "10.00"},
                                  {"amount_usd", "10.00"},
                                  {"payment_no", "CP-00021"},
                                  {"account_name", "Cash drawer"},
                                  {"created_at", "2024-05-02T10:05:00Z"}},
                      QJsonObject{{"id", 22},
                                  {"customer", 7},
                                  {"customer_name", "Amina Hassan"},
                                  {"status", "DRAFT"},
                                  {"payment_date", "2024-05-02"},
                                  {"note", "counter"},
                                  {"currency", "SLSH"},
                                  {"amount", "85000"},
                                  {"amount_usd", "10.00"},
                                  {"fx_rate_used", "8500"},
                                  {"account_name", "Shilling drawer"},
                                  {"created_at", "2024-05-02T10:05:40Z"}},
                      QJsonObject{{"id", 23},
                                  {"customer", 8},
                                  {"customer_name", "Bile Trading"},
                                  {"customer_phone", "-"},
                                  {"status", "APPROVED"},
                                  {"payment_date", "2024-05-01"},
                                  {"currency", "USD"},
                                  {"amount", "40.00"},
                                  {"amount_usd", "40.00"},
                                  {"payment_no", "CP-00019"},
                                  {"created_at", "2024-05-01T09:00:00Z"}}};
}

// Returns the first visible descendant with that name, passing over hidden ones that share it, or
// null. A negated call therefore holds both when the widget does not exist and when it or one of
// its parents is hidden.
QWidget *visible(const QWidget *root, const QString &name)
{
    for (QWidget *w : root->findChildren<QWidget *>(name))
        if (w->isVisible()) return w;
    return nullptr;
}

} // namespace

// Most tests let the fixture open the page; those that need their own arguments, signal connection
// or navigator build the scopes by hand and put the outermost one into m_f.window, where the
// screenshots and size changes look for it.
class TestCustomerPaymentsPage : public TestCase
{
    Q_OBJECT

    CustomerPaymentsFixture m_f;

protected:
    void setUp() override
    {
        // On failure QVERIFY leaves setUp at once, so the history reply is registered only on a
        // server that has started.
        QVERIFY(m_f.start());
        // This is the default answer. A test that registers the same method and path again
        // replaces it for the requests that follow.
        m_f.server.on("GET", "customer-payments/", FakeReply::json(200, history()));
    }
    void tearDown() override
    {
        // Handlers capture locals of the test by reference, and those are gone by now, so the
        // handler is removed before the fixture stops.
        DialogResponder::clear();
        m_f.stop();
    }

private Q_SLOTS:
    // The history asks for the current month; a new range, a customer filter and clearing it
    // each ask again with their query, and the filter bar follows.
    void filters()
    {
        CostumerPaymentsPage *page = m_f.open();
        QVERIFY(page);
        const QDate today = QDate::currentDate();
        // The page reads other lists at start-up too, so the request is looked up by its path and
        // not taken as the last one.
        FakeRequest first = m_f.server.requestsTo("GET", "customer-payments/").first();
        QCOMPARE(first.queryValue("date_from"),
                 QDate(today.year(), today.month(), 1).toString(Qt::ISODate));
        // Adding a month to the first and stepping back one day gives the last day for any month
        // length: 2024-02-01 becomes 2024-03-01, then 2024-02-29.
        QCOMPARE(
            first.queryValue("date_to"),
            QDate(today.year(), today.month(), 1).addMonths(1).addDays(-1).toString(Qt::ISODate));
        QCOMPARE(first.queryValue("page_size"), QStringLiteral("200"));
        QVERIFY(!first.hasQuery("customer"));
        QVERIFY(page->historyRangeIsCurrentMonth());
        // The way back to the current month and the way to clear the customer are offered only
        // once there is something to undo.
        QVERIFY(!visible(page, "historyThisMonth"));
        QVERIFY(!visible(page, "historyClearCustomer"));

        // 2024 is a leap year, so the range ends on the 29th, and the query must carry that day
        // unchanged.
        waitForTask(page->setHistoryDateRange(QDate(2024, 2, 1), QDate(2024, 2, 29)));
        QCOMPARE(m_f.server.lastRequest().queryValue("date_to"), QStringLiteral("2024-02-29"));
        QTRY_VERIFY(visible(page, "historyThisMonth"));

        // Starting at -1 tells a handler that never ran apart from a search that found nobody,
        // which would give 0.
        int byPhone = -1;
        bool noneShown = false;
        // The handler only records what it sees. A QVERIFY in here would return from the lambda
        // and let the test run on, so the checks follow after the wait.
        DialogResponder::set([&byPhone, &noneShown](QDialog *d) {
            auto *sheet = qobject_cast<CostumerPickSheet *>(d);
            if (!sheet) return;
            sheet->setSearchText(QStringLiteral("1001"));
            byPhone = int(sheet->shownCustomers().size());
            sheet->setSearchText(QStringLiteral("nobody"));
            noneShown = sheet->findChild<QWidget *>(QStringLiteral("pickSheetEmpty")) != nullptr;
            // The search still says "nobody" at this point and shows no customer; without clearing
            // it, first() below would be called on an empty list.
            sheet->setSearchText(QString());
            sheet->pick(sheet->shownCustomers().first());
        });
        waitForTask(page->openHistoryCustomerFilter());
        QCOMPARE(byPhone, 1);
        QVERIFY(noneShown);
        // An unset filter reads as 0 here, so it cannot be mistaken for customer 7.
        QCOMPARE(page->historyCustomerId().value_or(0), 7);
        QCOMPARE(m_f.server.lastRequest().queryValue("customer"), QStringLiteral("7"));
        QTRY_VERIFY(visible(page, "historyClearCustomer"));
        QCOMPARE(widgetText(visible(page, "historyCustomerFilter")),
                 QStringLiteral("Amina Hassan"));

        waitForTask(page->clearHistoryCustomerFilter());
        // Clearing has to drop the parameter altogether; an empty value in the query would fail
        // this check.
        QVERIFY(!m_f.server.lastRequest().hasQuery("customer"));
        QTRY_COMPARE(widgetText(visible(page, "historyCustomerFilter")),
                     QStringLiteral("All Customers"));
        waitForTask(page->resetHistoryDateRange());
        QVERIFY(page->historyRangeIsCurrentMonth());
    }

    // Picking the payment customer also filters the history when the page was opened so.
    void pickerFollowsHistory()
    {
        CostumerPaymentsPageArgs args;
        // The page keeps the payment's customer and the history's customer as two values. With
        // this argument one pick must set both, which is why both ids are compared below.
        args.filterHistoryBySelectedCustomer = true;
        CostumerPaymentsPage *page = m_f.open(args);
        QVERIFY(page);
        DialogResponder::set([](QDialog *d) {
            if (auto *sheet = qobject_cast<CostumerPickSheet *>(d))
                sheet->pick(sheet->shownCustomers().first());
        });
        waitForTask(page->openCustomerPicker());
        QCOMPARE(page->selectedCustomerId().value_or(0), 7);
        QCOMPARE(page->historyCustomerId().value_or(0), 7);
        QCOMPARE(m_f.server.lastRequest().queryValue("customer"), QStringLiteral("7"));
    }

    // A reply to a request made before the range changed never replaces the newer rows.
    void staleHistoryIsDropped()
    {
        CostumerPaymentsPage *page = m_f.open();
        QVERIFY(page);
        // The start date in the path gives each range its own answer. January's single row comes
        // 400 ms late, after March's empty list has been applied.
        m_f.server.on("GET", "customer-payments/?date_from=2024-01-01",
                      FakeReply::json(200, QJsonArray{history().at(2)}).delayed(400));
        m_f.server.on("GET", "customer-payments/?date_from=2024-03-01",
                      FakeReply::json(200, QJsonArray{}));
        // The task is kept and not yet waited for, so January's request is still open when March's
        // is sent.
        auto old = page->setHistoryDateRange(QDate(2024, 1, 1), QDate(2024, 1, 31));
        waitForTask(page->setHistoryDateRange(QDate(2024, 3, 1), QDate(2024, 3, 31)));
        // Waiting for the older task as well makes sure its late reply has been handled. Checked
        // any earlier, the list would be empty whether or not the page drops stale rows.
        waitForTask(std::move(old));
        QVERIFY(page->payments().isEmpty());
        QTRY_VERIFY(visible(page, "historyEmpty"));
    }

    // A failed background refresh keeps the rows and says so; the next good one clears it.
    void refreshFailureKeepsRows()
    {
        CostumerPaymentsPage *page = m_f.open();
        QVERIFY(page);
        QCOMPARE(page->payments().size(), 3);
        // The detail text of the reply is expected at the end of the page's own message, so both
        // halves are compared together below.
        m_f.server.on("GET", "customer-payments/",
                      FakeReply::json(500, QJsonObject{{"detail", "Database busy"}}));
        waitForTask(page->refreshRealtimeFromServer());
        QCOMPARE(page->payments().size(), 3);
        QCOMPARE(page->refreshFailure().value_or(QString()),
                 QStringLiteral("Could not refresh customer payments: Database busy"));
        QTRY_VERIFY(visible(page, "historyRefreshFailure"));
        // The failure is told inside the history and not by a toast, which would pop up again with
        // each failing refresh.
        QVERIFY(!TilloraToasts::activeToast());
        m_f.server.on("GET", "customer-payments/", FakeReply::json(200, history()));
        waitForTask(page->refreshRealtimeFromServer());
        // The failure is an optional, and a good refresh must reset it, not leave it holding an
        // empty text.
        QVERIFY(!page->refreshFailure());
    }

    // A history reply that is no list, a 500 or a page of HTML is a failure with Retry, never
    // "No customer payments found."; Retry loads again. A failed load of another range drops
    // the last range's rows: none stay under the new range's label.
    void unreadableHistoryShowsAFailure_data()
    {
        // The rows pair a status with a raw body, since a reply can be unreadable although its
        // status is 200. The last row has a proper paged envelope, but its only record has nulls
        // for its values.
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("object for the list") << 200 << QByteArray(R"({"detail":"ok"})");
        QTest::newRow("server error") << 500 << QByteArray(R"({"detail":"boom"})");
        QTest::newRow("html") << 200 << QByteArray("<html><body>proxy</body></html>");
        QTest::newRow("rows of nulls")
            << 200
            << QByteArray(
                   R"({"results":[{"id":null,"name":null,"amount":null,"status":null}],"next":null})");
    }
    void unreadableHistoryShowsAFailure()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        // The bad reply is registered before the page opens, so the very first load meets it.
        m_f.server.on("GET", "customer-payments/", FakeReply::json(status, body));
        CostumerPaymentsPage *page = m_f.open();
        QVERIFY(page);
        QVERIFY(page->historyFailure());
        QTRY_VERIFY(visible(page, "historyLoadFailure"));
        QVERIFY(!visible(page, "historyEmpty"));
        if (status == 500)
            saveScreenshot(m_f.window.get(), QStringLiteral("customer_payments_history_failed"));

        // The good reply must be in place before Retry is clicked, or the second read would fail
        // like the first.
        m_f.server.on("GET", "customer-payments/", FakeReply::json(200, history()));
        auto *panel = qobject_cast<TilloraLoadFailurePanel *>(visible(page, "historyLoadFailure"));
        QVERIFY(panel);
        click(panel->retryButton());
        QTRY_COMPARE(page->payments().size(), 3);
        QVERIFY(!page->historyFailure());
        QTRY_VERIFY(!visible(page, "historyLoadFailure"));

        // The page now holds three good rows and the same bad reply returns. Unlike a failed
        // refresh of the same range, which keeps its rows, a failed change of range has to leave
        // the list empty.
        m_f.server.on("GET", "customer-payments/", FakeReply::json(status, body));
        waitForTask(page->setHistoryDateRange(QDate(2024, 3, 1), QDate(2024, 3, 31)));
        QVERIFY(page->payments().isEmpty());
        QVERIFY(page->historyFailure());
        QTRY_VERIFY(visible(page, "historyLoadFailure"));
        QVERIFY(!visible(page, "historyEmpty"));
    }

    // Each list the page reads at start-up (customers, accounts, the open cash session, the
    // history), answered in the wrong shape, is a failure on screen with Retry: never "No
    // customer payments found." and never a silent "no open session"; Retry reads it again.
    void wrongShapedLoadsFailWithRetry_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<FakeReply>("reply");
        QTest::addColumn<FakeReply>("good");
        const FakeReply object = FakeReply::json(200, QJsonObject{{"id", 5}, {"count", 1}});
        // A real JSON list whose items are numbers: it passes a check for a list and fails only
        // when an item is read as a record.
        const FakeReply notRecords = FakeReply::json(200, QJsonArray{5, 6});
        const FakeReply html = FakeReply::htmlErrorPage(500);
        // The text breaks off inside a key, so it is not JSON at all although the status is 200.
        const FakeReply cut = FakeReply::json(200, QByteArray("[{\"id\":5,\"na"));
        const FakeReply nulls = FakeReply::json(
            200, QByteArray(R"({"results":[{"id":null,"name":null,"amount":null}],"next":null})"));
        // Each path is paired with the reply that makes it work, which the test serves before it
        // clicks Retry. Another list read at start-up needs a line here to be covered; the history
        // stays last, because the extra row below takes its good reply from the end.
        const QList<std::pair<QString, FakeReply>> loads = {
            {"customers/mini/", FakeReply::json(200, QJsonArray{amina()})},
            {"payments/accounts/", FakeReply::json(200, QJsonArray{usdAccount(), slshAccount()})},
            {"sessions/", FakeReply::json(200, QJsonArray{QJsonObject{{"id", 5}}})},
            {"customer-payments/", FakeReply::json(200, history())}};
        // Four paths times four bad replies give 16 rows, and the null records for the history
        // make 17.
        for (const auto &[path, good] : loads) {
            const QByteArray name = path.toUtf8();
            QTest::newRow(name + " object for the list") << path << object << good;
            QTest::newRow(name + " rows not records") << path << notRecords << good;
            // The test compares the tag built here, "sessions/ html 500", to choose its one
            // screenshot, so the two texts have to change together.
            QTest::newRow(name + " html 500") << path << html << good;
            QTest::newRow(name + " truncated json") << path << cut << good;
        }
        QTest::newRow("customer-payments/ rows of nulls")
            << QStringLiteral("customer-payments/") << nulls << loads.last().second;
    }
    void wrongShapedLoadsFailWithRetry()
    {
        QFETCH(QString, path);
        QFETCH(FakeReply, reply);
        QFETCH(FakeReply, good);
        m_f.server.on("GET", path, reply);
        CostumerPaymentsPage *page = m_f.open();
        QVERIFY(page);
        // Whichever of the four reads failed, the page must report it in its general error text,
        // not only in the part that the read feeds.
        QVERIFY(page->errorText());
        // The panel is searched for afresh on each call, because a reload can rebuild the widgets
        // and an older pointer would then dangle.
        const auto shownPanel = [page]() -> TilloraLoadFailurePanel * {
            for (auto *p : page->findChildren<TilloraLoadFailurePanel *>())
                if (p->isVisible()) return p;
            return nullptr;
        };
        QTRY_VERIFY(shownPanel());
        TilloraLoadFailurePanel *panel = shownPanel();
        // The message is for people to read, so the markup of an HTML error page must not end up
        // in it; a single "<" is enough to fail.
        QVERIFY2(!panel->message().contains(QLatin1Char('<')), qPrintable(panel->message()));
        QVERIFY(!visible(page, "historyEmpty"));
        if (QByteArray(QTest::currentDataTag()) == "sessions/ html 500")
            saveScreenshot(m_f.window.get(), QStringLiteral("customer_payments_session_failed"));

        m_f.server.on("GET", path, good);
        click(panel->retryButton());
        // Session 5 must be known in the end for every path. For the sessions/ rows this shows
        // that Retry repeats the session lookup; for the others, that a failed list does not cost
        // the page its session.
        QTRY_COMPARE(page->drawerSessionId().value_or(0), 5);
        QTRY_VERIFY(!page->isLoading() && !page->errorText() && !page->historyFailure());
        QTRY_VERIFY(!shownPanel());
        QCOMPARE(page->payments().size(), 3);
        // Widgets the last rebuild laid out are shown by a queued call: deliver it before the
        // page is read, or it reads as only its button.
        QCoreApplication::sendPostedEvents();
        // Retry shows what a first load of the same replies shows.
        const QStringList retried = shownTexts(m_f.window.get());
        // A second page does its first load with the replies Retry has just used. The texts of the
        // retried page were copied beforehand, so the comparison does not need that page any more.
        CostumerPaymentsPage *first = m_f.open();
        QVERIFY(first);
        QTRY_COMPARE(shownTexts(m_f.window.get()), retried);
    }

    // The timer refreshes the history and the customers on its own.
    void refreshesPeriodically()
    {
        CostumerPaymentsPage *page = m_f.open();
        QVERIFY(page);
        // The count is taken before the interval is shortened, so any read beyond it is one the
        // page started by itself.
        const int reads = m_f.server.requestsTo("GET", "customer-payments/").size();
        page->setRefreshIntervalMs(50);
        QTRY_VERIFY(m_f.server.requestsTo("GET", "customer-payments/").size() > reads);
        // The opening load accounts for one read of the customers, so a second one is needed to
        // show that the timer covers them too.
        QTRY_VERIFY(m_f.server.requestsTo("GET", "customers/mini/").size() > 1);
    }

    // Opened for one customer with auto-open and close-after-payment: the payment form opens
    // once, and the page asks to close with whether a payment was saved.
    void autoOpenThenClose()
    {
        m_f.server.on("POST", "customer-payments/", FakeReply::json(201, QJsonObject{{"id", 50}}));
        int opened = 0;
        DialogResponder::set([&opened](QDialog *d) {
            auto *dialog = qobject_cast<PaymentNoteEditorDialog *>(d);
            // Other dialogs are left alone and not counted, so opened stays a count of payment
            // forms.
            if (!dialog) return;
            ++opened;
            dialog->editAmount(0, QStringLiteral("5"));
            dialog->finish(PaymentNoteEditorAction::secondary);
        });
        CostumerPaymentsPageArgs args;
        // The page must keep the id and name it was given for this customer: the name is compared
        // after the payment, and the saved request has to carry id 99.
        args.customerId = 99;
        args.customerName = QStringLiteral("Not In List");
        args.customerBalanceUsd = Decimal::fromInt(30);
        args.autoOpenPayment = true;
        args.closeAfterPayment = true;
        args.popupOnly = true;
        auto *scoped = new SalesAccessScope(SalesAccess::admin());
        auto *page = new CostumerPaymentsPage(args);
        // The layout makes the page a child of the scope, and m_f.window then holds the outermost
        // widget, so the test deletes nothing itself.
        scoped->layout()->addWidget(page);
        m_f.window = std::make_unique<TilloraCurrencyDisplayScope>(scoped);
        m_f.window->resize(500, 400);
        m_f.window->show();
        // The signal's values are collected in a list, so a second request to close before the
        // comparison would show up as an extra entry. The connection is made before the test first
        // waits for events.
        QList<bool> closes;
        connect(page, &CostumerPaymentsPage::closeRequested, this,
                [&closes](bool saved) { closes << saved; });
        QTRY_COMPARE(closes, QList<bool>{true});
        QCOMPARE(opened, 1);
        QCOMPARE(page->selectedCustomerName().value_or(QString()), QStringLiteral("Not In List"));
        QCOMPARE(m_f.posted().first().value("customer").toInt(), 99);
    }

    // 404 is no open session and no error; another status is an error, never a throw.
    void cashSessionLookup_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("session");
        QTest::addColumn<QString>("error");
        QTest::newRow("open") << 200 << 5 << "";
        // In these rows a session of 0 and an empty error stand for unset optionals, which
        // value_or turns into the same values.
        QTest::newRow("none open") << 404 << 0 << "";
        QTest::newRow("server error") << 500 << 0 << "Could not load the current cash session.";
    }
    void cashSessionLookup()
    {
        QFETCH(int, status);
        QFETCH(int, session);
        QFETCH(QString, error);
        // With 200 the fixture's own session reply stays in place, and it is what supplies id 5.
        // The other statuses send an empty object, so the expected error is the page's own text
        // without any detail.
        if (status != 200)
            m_f.server.on("GET", "sessions/", FakeReply::json(status, QJsonObject{}));
        const OpenCashSessionLookup lookup = waitForTask(CostumerPaymentsApi::openCashSession(4));
        QCOMPARE(lookup.sessionId.value_or(0), session);
        QCOMPARE(lookup.error.value_or(QString()), error);
        // The query is checked for failures as well: it asks for open sessions only, and the 4
        // passed above must arrive as the business.
        QCOMPARE(m_f.server.lastRequest().queryValue("status"), QStringLiteral("OPEN"));
        QCOMPARE(m_f.server.lastRequest().queryValue("business"), QStringLiteral("4"));
    }

    // A wheel turned up at the top of the list reloads the page's data, as F5 does.
    void pullToRefreshReloads()
    {
        CostumerPaymentsPage *page = m_f.open();
        QVERIFY(page);
        QTRY_VERIFY(!page->historyGroups().isEmpty());
        const auto loads = [this] {
            return m_f.server.requestsTo("GET", "customer-payments/").size();
        };
        // The count is taken after the opening load has produced groups, so its request is not
        // mistaken for the reload.
        const qsizetype before = loads();
        auto *scroll = page->findChild<QScrollArea *>(QStringLiteral("costumerPaymentsList"));
        QVERIFY(scroll);
        // The angle delta of 120 is one notch of a common mouse wheel, and a positive y means
        // turned up. The list has just been opened and is still at its top, so there is nothing
        // left to scroll.
        QWheelEvent wheel(QPointF(20, 20), scroll->viewport()->mapToGlobal(QPointF(20, 20)),
                          QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                          false);
        // The event goes to the viewport, because a scroll area gets its wheel events there.
        QApplication::sendEvent(scroll->viewport(), &wheel);
        // Exactly one more request: a notch that reloaded twice at once would overshoot the
        // expected count.
        QTRY_COMPARE(loads(), before + 1);
        // Waits until the loading mark is gone, so the test does not end with the reload half
        // done.
        QTRY_VERIFY(!page->findChild<QWidget *>(QStringLiteral("historyLoading")));
    }

    // The narrow title names the page below 600 px, except on the customers module's payment
    // route, whose own header does.
    void compactTitle_data()
    {
        QTest::addColumn<QString>("route");
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("shown");
        QTest::newRow("sales route, 420") << "/customer-payments" << 420 << true;
        // 599 and 600 sit on either side of the limit: the title is still there at 599 and gone at
        // 600.
        QTest::newRow("sales route, 599") << "/customer-payments" << 599 << true;
        QTest::newRow("sales route, 600") << "/customer-payments" << 600 << false;
        QTest::newRow("customers route, 420") << "/customers/payment" << 420 << false;
    }
    void compactTitle()
    {
        QFETCH(QString, route);
        QFETCH(int, width);
        QFETCH(bool, shown);
        auto *scoped = new SalesAccessScope(SalesAccess::admin());
        // The page is reached through a navigator here, since whether it shows its title depends
        // on the route and not on the width alone.
        auto *nav = new Navigator;
        scoped->layout()->addWidget(nav);
        nav->registerRoute(route, [](const RouteArgs &) {
            auto *page = new CostumerPaymentsPage(CostumerPaymentsPageArgs{});
            // An hour, 3,600,000 ms, keeps the periodic refresh from rebuilding the cards while
            // they are being measured.
            page->setRefreshIntervalMs(3600 * 1000);
            return page;
        });
        m_f.window = std::make_unique<TilloraCurrencyDisplayScope>(scoped);
        m_f.window->resize(width, 800);
        m_f.window->show();
        // The result of push is held but not waited for; the test watches the navigator's current
        // page instead.
        auto pushed = nav->push(route);
        QTRY_VERIFY(qobject_cast<CostumerPaymentsPage *>(nav->currentPage()));
        auto *page = qobject_cast<CostumerPaymentsPage *>(nav->currentPage());
        QTRY_VERIFY(!page->isLoading());
        QTRY_VERIFY(!page->historyGroups().isEmpty());
        const QWidget *title = page->findChild<QWidget *>(QStringLiteral("costumerPaymentsTitle"));
        QVERIFY(title);
        QCOMPARE(title->isVisible(), shown);
        // Each card's amount is shown whole once the cards are laid out.
        const auto amounts = page->findChildren<QWidget *>(QStringLiteral("paymentMainAmount"));
        // A label narrower than its size hint would cut its text. The check is polled because the
        // cards get their final widths only after layout.
        for (const QWidget *amount : amounts)
            QTRY_VERIFY(amount->width() >= amount->sizeHint().width());
        // The leading slash makes section 0 empty, so section 1 is the first word of the route:
        // "/customers/payment" gives "customers", and the two routes write separate files.
        saveScreenshot(m_f.window.get(), QStringLiteral("customer_payments_title_%1_%2")
                                             .arg(route.section(u'/', 1, 1))
                                             .arg(width));
    }

    // The page, the payment form, the approval confirmation and a payment's details fit at
    // every width in both appearances.
    void fits_data() { addFitRows(FitRows::widthsInOne); }
    void fits()
    {
        QFETCH(bool, dark);
        // The object stays in scope for the whole test, so the dialogs opened further down are
        // checked in the same appearance as the page.
        const InAppearance appearance(dark);
        CostumerPaymentsPageArgs args;
        args.customerId = 7;
        CostumerPaymentsPage *page =
            m_f.open(args, SalesAccess::admin(), {fitWidths().first(), 900});
        QVERIFY(page);
        QTRY_VERIFY(!page->historyGroups().isEmpty());
        if (!checkFitsAtEveryWidth(m_f.window.get(), QStringLiteral("fit_customer_payments"), 900,
                                   dark))
            return;
        QStringList checked;
        // The -1 remains if the details popup never opens or fails its fit check, so the final
        // comparison with 0 fails in that case too.
        int detailsScroll = -1;
        DialogResponder::set([&](QDialog *d) {
            QString name;
            if (qobject_cast<PaymentNoteEditorDialog *>(d))
                name = QStringLiteral("fit_customer_payment_record");
            else if (qobject_cast<PaymentDetailsPopup *>(d))
                name = QStringLiteral("fit_customer_payment_details");
            else if (d->objectName() == QStringLiteral("confirmApprovalDialog"))
                name = QStringLiteral("fit_customer_payment_approve");
            else if (qobject_cast<CostumerPickSheet *>(d))
                name = QStringLiteral("fit_customer_payment_pick");
            // A name is added only when the dialog fits at every width. The final count of four
            // therefore catches a dialog that did not open as well as one that did not fit.
            if (!name.isEmpty() && checkFitsAtEveryWidth(d, name, 800, dark)) checked << name;
            // The details grow with their lines up to the window: at 800 px high, none scrolls.
            if (qobject_cast<PaymentDetailsPopup *>(d) && checked.contains(name) &&
                checkFits(d, name, 420, 800, dark))
                detailsScroll = scrollRangeLeft(d, QStringLiteral("detailsScroll"));
            // Rejecting ends the call that is waiting for the dialog, so the next one can open,
            // and no payment or approval is confirmed along the way.
            d->reject();
        });
        waitForTask(page->openPaymentPopup());
        waitForTask(page->openPaymentDetailsPopup(page->historyGroups().first()));
        waitForTask(page->confirmApprovePaymentGroup(page->historyGroups().first()));
        waitForTask(page->openCustomerPicker());
        QCOMPARE(checked.size(), 4);
        QCOMPARE(detailsScroll, 0);
    }

    // Opened in light, the history (table and cards), a payment's details and the approval's
    // confirmation follow a switch to dark and back.
    void followsThemeSwitch()
    {
        CostumerPaymentsPage *page = m_f.open({}, SalesAccess::admin(), {1200, 720});
        QVERIFY(page);
        QTRY_VERIFY(visible(page, "paymentsTable"));
        QTRY_VERIFY(visible(page, "paymentBreakdown"));
        if (!checkFollowsTheme(m_f.window.get(), QStringLiteral("customer_payments"))) return;
        // The same page is narrowed, not reopened, so the cards are built by a page that has
        // already been through a theme switch.
        m_f.window->resize(420, 760);
        QTRY_VERIFY(visible(page, "paymentsCards"));
        if (!checkFollowsTheme(m_f.window.get(), QStringLiteral("customer_payments_cards"))) return;
        // It starts as false and is set only inside the handler, so a popup that never opened
        // counts as a failure.
        bool followed = false;
        DialogResponder::set([&](QDialog *d) {
            if (!qobject_cast<PaymentDetailsPopup *>(d)) return;
            followed = checkFollowsTheme(d, QStringLiteral("customer_payments_details"));
            d->reject();
        });
        waitForTask(page->openPaymentDetailsPopup(page->historyGroups().first()));
        QVERIFY(followed);
        // Without this reset the popup's result would carry over and hide a confirmation that
        // never opened.
        followed = false;
        DialogResponder::set([&](QDialog *d) {
            if (d->objectName() != QStringLiteral("confirmApprovalDialog")) return;
            followed = checkFollowsTheme(d, QStringLiteral("customer_payments_confirm_approval"));
            d->reject();
        });
        waitForTask(page->confirmApprovePaymentGroup(page->historyGroups().first()));
        QVERIFY(followed);
    }

    // Opened in light, the payment's customer picker and the history's customer filter, each
    // with the chosen customer marked, follow a switch to dark and back.
    void pickSheetsFollowThemeSwitch_data()
    {
        QTest::addColumn<bool>("picker");
        QTest::newRow("picker") << true;
        QTest::newRow("filter") << false;
    }
    void pickSheetsFollowThemeSwitch()
    {
        QFETCH(bool, picker);
        CostumerPaymentsPage *page = m_f.open();
        QVERIFY(page);
        const auto openSheet = [page, picker] {
            waitForTask(picker ? page->openCustomerPicker() : page->openHistoryCustomerFilter());
        };
        // The first opening only makes a choice, so that the sheet has a customer to mark when it
        // opens again.
        DialogResponder::set([](QDialog *d) {
            if (auto *sheet = qobject_cast<CostumerPickSheet *>(d))
                sheet->pick(sheet->shownCustomers().first());
        });
        openSheet();
        bool followed = false;
        // This replaces the picking handler before the second opening. It rejects the sheet, and
        // so leaves the choice made before as it was.
        DialogResponder::set([&](QDialog *d) {
            if (!qobject_cast<CostumerPickSheet *>(d)) return;
            followed = checkFollowsTheme(d, picker ? QStringLiteral("customer_payments_picker")
                                                   : QStringLiteral("customer_payments_filter"));
            d->reject();
        });
        openSheet();
        QVERIFY(followed);
    }

    // Wide: a table from 620 px of section; narrow: cards; the details popup lists each line.
    void screens()
    {
        CostumerPaymentsPage *page = m_f.open({}, SalesAccess::admin(), {1200, 720});
        QVERIFY(page);
        QTRY_VERIFY(visible(page, "paymentsTable"));
        const QList<PaymentHistoryGroup> groups = page->historyGroups();
        // Three payments, two groups: rows 21 and 22 are joined, and row 23 stands alone.
        QCOMPARE(groups.size(), 2);
        saveScreenshot(m_f.window.get(), QStringLiteral("customer_payments_wide"));
        // The first group lists its amounts by currency, side by side and not as a sum; 85000 from
        // the server is shown with a thousands separator.
        QTRY_COMPARE(widgetText(visible(page, "paymentBreakdown")),
                     QStringLiteral("10.00USD  |  85,000SLSH"));
        // The button is named after id 21, the first payment of the draft group.
        QVERIFY(visible(page, "approveGroup21"));
        QVERIFY(visible(page, "approveSpace"));
        QVERIFY(!visible(page, "costumerPaymentsTitle"));
        saveScreenshot(m_f.window.get(), QStringLiteral("customer_payments_wide"));

        m_f.window->resize(420, 760);
        QTRY_VERIFY(visible(page, "paymentsCards"));
        QVERIFY(visible(page, "costumerPaymentsTitle"));
        QVERIFY(!visible(page, "paymentsTable"));
        saveScreenshot(m_f.window.get(), QStringLiteral("customer_payments_narrow"));

        // The window is widened again before the details open, so the popup is not squeezed by the
        // narrow size of the step before.
        m_f.window->resize(1000, 720);
        QStringList lines;
        DialogResponder::set([&lines](QDialog *d) {
            if (!qobject_cast<PaymentDetailsPopup *>(d)) return;
            lines << widgetText(findByName<QWidget>(d, QStringLiteral("detailsContact")));
            saveScreenshot(d, QStringLiteral("customer_payments_details"));
            d->reject();
        });
        waitForTask(page->openPaymentDetailsPopup(groups.first()));
        // Comparing the whole list also proves that the popup opened once. The phone and e-mail
        // come from row 21, as row 22 has neither.
        QCOMPARE(lines, QStringList{QStringLiteral("+000 1001  |  amina@example.com")});
        // The second payment of the group is read without opening a popup. It has no payment
        // number, so its id is shown as "#22".
        const QStringList values = PaymentDetailsPopup::paymentDetailValues(
            groups.first().rows.at(1), TilloraCurrencyDisplay::of(page));
        QCOMPARE(values.at(0), QStringLiteral("#22"));
        QCOMPARE(values.at(1), QStringLiteral("85,000SLSH"));
        // Only the end of this value is compared: the rate of 8500 must follow the amount, with
        // its thousands separator.
        QVERIFY2(values.at(2).endsWith(QStringLiteral(" @ 8,500")), qPrintable(values.at(2)));
        QCOMPARE(values.at(3), QStringLiteral("Shilling drawer"));
    }

    // The payment form with its customer header, and the approval confirmation.
    void dialogScreens()
    {
        CostumerPaymentsPageArgs args;
        args.customerId = 7;
        CostumerPaymentsPage *page = m_f.open(args, SalesAccess::admin(), {1100, 760});
        QVERIFY(page);
        DialogResponder::set([](QDialog *d) {
            // One handler serves both dialogs of this test, telling the form by its type and the
            // confirmation by its object name.
            auto *dialog = qobject_cast<PaymentNoteEditorDialog *>(d);
            if (dialog) {
                dialog->editAmount(0, QStringLiteral("40"));
                dialog->addRow();
                // A short run of the event loop lets the added row be laid out before the
                // screenshot is taken.
                QTest::qWait(50);
                saveScreenshot(dialog, QStringLiteral("customer_payments_payment_dialog"));
                d->reject();
                return;
            }
            if (d->objectName() == QStringLiteral("confirmApprovalDialog")) {
                saveScreenshot(d, QStringLiteral("customer_payments_confirm_approval"));
                d->reject();
            }
        });
        // A rejected form must make the call yield false, although an amount had been typed in.
        QVERIFY(!waitForTask(page->openPaymentPopup()));
        waitForTask(page->confirmApprovePaymentGroup(page->historyGroups().first()));
        // Both dialogs were turned down, so neither a payment nor an approval may have reached the
        // server.
        QVERIFY(m_f.posted().isEmpty());
        QVERIFY(m_f.approvedIds().isEmpty());
    }
};

// The class with Q_OBJECT is defined in this source file and not in a header, so the generated
// .moc has to be included after it for the program to link.
MIRVANTO_TEST_MAIN(TestCustomerPaymentsPage)
#include "tst_customer_payments_page.moc"
