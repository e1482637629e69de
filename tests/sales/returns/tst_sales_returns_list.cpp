// The returns list: the month it opens on, the range filter and "This month", paging, the
// approval of a draft (success, refusal, time-out, one at a time), deletion, and screenshots.

#include "features/admin/sales/returns/sales_return_list_screen.h"
#include "sales/returns/sales_returns_fixture.h"
#include "shared/ui/tillora_button.h"
#include "shared/ui/tillora_load_failure_panel.h"
#include "support/fit_check.h"
#include "support/pull_down.h"
#include "support/task_wait.h"
#include "support/test_main.h"
#include "support/theme_follow.h"
#include "support/widget_helpers.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

using namespace mirvanto;
using namespace mirvanto::test;

// Runs the returns list screen against a fake server, with the screen's idea of today pinned, and
// judges it by the rows and texts shown and by the requests recorded. setUp serves 45 rows; a case
// that needs another reply registers it before show, since opening the screen loads the list, or
// afterwards to change what the next load gets. Questions asked before an action are answered by
// answerDialogs, which has to be set before the action starts. Cases that count requests clear the
// record after show where the opening load must not count.
class TestSalesReturnsList : public TestCase
{
    Q_OBJECT

private:
    FakeServer m_server;
    using Shown = ShownInScopes<SalesReturnListScreen>;

    // Returns once the opening load has ended, whether it succeeded or failed. The screen lives as
    // long as the returned object.
    Shown show(int width = 1300)
    {
        Shown s(new SalesReturnListScreen, width);
        waitFor([&s] { return !s.widget->isLoading(); });
        return s;
    }

protected:
    void setUp() override
    {
        startReturnsServer(m_server);
        // Pinned before a screen is built, because the opening range is worked out from it: 15
        // December gives 1 to 31 December.
        SalesReturnListScreen::setTodayForTests(QDate(2026, 12, 15));
        m_server.on("GET", "sale-returns/", FakeReply::json(200, returnRows(45)));
    }
    void tearDown() override
    {
        // The pinned day is a static setting that outlives each screen, so it has to be taken back
        // here.
        SalesReturnListScreen::setTodayForTests(std::nullopt);
        stopReturnsServer(m_server);
    }

private Q_SLOTS:
    void opensOnTheCurrentMonth()
    {
        Shown s = show();
        const auto sent = m_server.requestsTo("GET", "sale-returns/");
        // One request only: the opening range must be set without causing a second load.
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent[0].queryValue("date_from"), QStringLiteral("2026-12-01"));
        QCOMPARE(sent[0].queryValue("date_to"), QStringLiteral("2026-12-31"));
        QCOMPARE(sent[0].queryValue("page_size"), QStringLiteral("200"));
        QVERIFY(s.widget->rangeIsCurrentMonth());
        // The button exists but is hidden, as the range already is the current month.
        QVERIFY(!findByName<QWidget>(s.widget, "salesReturnThisMonth")->isVisibleTo(s.widget));
        QVERIFY(!saveScreenshot(s.scope.get(), QStringLiteral("sales_returns_list")).isEmpty());
    }

    // Another range loads with its days and offers "This month", which brings the month back.
    void rangeFilterAndThisMonth()
    {
        Shown s = show();
        m_server.clearRequests();
        // The days are given in reverse, 30 November first. The request must carry them in order,
        // from the 1st to the 30th.
        s.widget->setRange(QDate(2026, 11, 30), QDate(2026, 11, 1));
        QTRY_COMPARE(m_server.requestsTo("GET", "sale-returns/").size(), 1);
        const auto sent = m_server.requestsTo("GET", "sale-returns/");
        QCOMPARE(sent[0].queryValue("date_from"), QStringLiteral("2026-11-01"));
        QCOMPARE(sent[0].queryValue("date_to"), QStringLiteral("2026-11-30"));
        // The November load has to end before the click, so that the second request counted is the
        // one from the button.
        QTRY_VERIFY(!s.widget->isLoading());
        auto *thisMonth = findByName<QAbstractButton>(s.widget, "salesReturnThisMonth");
        QVERIFY(thisMonth->isVisibleTo(s.widget));
        click(thisMonth);
        QTRY_COMPARE(m_server.requestsTo("GET", "sale-returns/").size(), 2);
        QVERIFY(s.widget->rangeIsCurrentMonth());
        QTRY_VERIFY(!thisMonth->isVisibleTo(s.widget));
    }

    // A pull past the top of the list loads it again; a second step of the flick while that
    // load runs asks nothing more.
    void pullingDownReloads()
    {
        Shown s = show();
        // Leaves the opening load out of the record, so the 1 below counts the pulls alone.
        m_server.clearRequests();
        auto *area = findByName<QScrollArea>(s.widget, "salesReturnArea");
        wheelOver(area);
        wheelOver(area);
        QTRY_VERIFY(!s.widget->isLoading());
        QCOMPARE(m_server.requestsTo("GET", "sale-returns/").size(), 1);
    }

    // rows holds all that was loaded and pagedRows the part on screen. 45 rows at 20 a page make 3
    // pages, and the last begins after 2 x 20 rows, at row 41, with 5 rows left.
    void pagesOfTwenty()
    {
        Shown s = show();
        QCOMPARE(s.widget->rows().size(), 45);
        QCOMPARE(s.widget->totalPages(), 3);
        QCOMPARE(s.widget->pagedRows().size(), 20);
        QVERIFY(showsText(s.widget, QStringLiteral("Showing 1 to 20 of 45 returns")));
        click(findByName<QAbstractButton>(s.widget, "salesReturnNext"));
        click(findByName<QAbstractButton>(s.widget, "salesReturnNext"));
        QCOMPARE(s.widget->currentPage(), 3);
        QCOMPARE(s.widget->pagedRows().size(), 5);
        QCOMPARE(s.widget->pagedRows().first().value("id").toInt(), 41);
        QVERIFY(showsText(s.widget, QStringLiteral("Showing 41 to 45 of 45 returns")));
    }

    void emptyAndUnreadableReplies_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("empty list") << QByteArray("[]");
        // A count of 0 makes an object without rows an empty list. The object in
        // failuresShowWithRetry that has only next gives no such count and is a failure.
        QTest::newRow("object without rows") << QByteArray(R"({"count":0})");
    }
    void emptyAndUnreadableReplies()
    {
        QFETCH(QByteArray, body);
        m_server.on("GET", "sale-returns/", FakeReply::json(200, body));
        Shown s = show();
        QVERIFY(s.widget->rows().isEmpty());
        QVERIFY(showsText(s.widget, QStringLiteral("No sales returns found.")));
    }

    // A reply that is no list, a 500 or a page of HTML shows its failure with Retry.
    void failuresShowWithRetry_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        // Status 200 is not enough: a body of the wrong shape must fail just as a 500 does.
        QTest::newRow("object for the list") << 200 << QByteArray(R"({"detail":"ok"})");
        QTest::newRow("server error") << 500 << QByteArray(R"({"detail":"boom"})");
        QTest::newRow("html") << 200 << QByteArray("<html>proxy</html>");
        QTest::newRow("html 500") << 500 << QByteArray("<html><body>Bad gateway</body></html>");
        QTest::newRow("page without rows") << 200 << QByteArray(R"({"next":null})");
    }
    void failuresShowWithRetry()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        m_server.on("GET", "sale-returns/", FakeReply::json(status, body));
        Shown s = show();
        QVERIFY(s.widget->rows().isEmpty());
        QTRY_VERIFY(findByName<TilloraLoadFailurePanel>(s.widget, "salesReturnLoadFailure"));
        // The text for an empty list would be a false statement here, since nothing is known about
        // the returns.
        QVERIFY(!showsText(s.widget, QStringLiteral("No sales returns found.")));
        // Replaced before the click, so the retry gets a readable empty list and the usual text
        // takes the place of the failure.
        m_server.on("GET", "sale-returns/", FakeReply::json(200, QByteArray("[]")));
        click(
            findByName<TilloraLoadFailurePanel>(s.widget, "salesReturnLoadFailure")->retryButton());
        QTRY_VERIFY(showsText(s.widget, QStringLiteral("No sales returns found.")));
    }

    // A failed load keeps the rows shown and says why.
    void failedLoadKeepsRows()
    {
        Shown s = show();
        // Changed only after the first load, so there are 45 rows to keep. With rows on screen the
        // failure is told in a toast, which gives the server's detail after its own prefix.
        m_server.on("GET", "sale-returns/",
                    FakeReply::json(500, QJsonObject{{"detail", "Database is down."}}));
        waitForTask(s.widget->fetch());
        QCOMPARE(s.widget->rows().size(), 45);
        QCOMPARE(toastText(), QStringLiteral("Load failed: Database is down."));
    }

    void approvalOutcomes_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("delayMs");
        QTest::addColumn<QString>("toast");
        QTest::addColumn<int>("reloads");
        QTest::newRow("approved") << 200 << 0 << "Sales return approved." << 1;
        // The server names the field as a key with a list of messages, and the toast joins them as
        // field, colon, message. A refusal changes nothing, so there is no reload.
        QTest::newRow("refused") << 400 << 0
                                 << "Approve failed: refund_account: Account is inactive." << 0;
        // The answer takes 3000 ms against a limit of 300 ms. The return may have been approved
        // all the same, so the list is loaded again.
        QTest::newRow("no answer in time")
            << 200 << 3000
            << "The server did not answer the approval in time, so its outcome is unknown. The "
               "list was reloaded to show the return's status now."
            << 1;
    }
    void approvalOutcomes()
    {
        QFETCH(int, status);
        QFETCH(int, delayMs);
        QFETCH(QString, toast);
        QFETCH(int, reloads);
        // Only the row whose answer comes late meets the limit: on a loaded machine a prompt
        // answer can take longer than a short limit.
        SalesReturnApproval::setLimitForTests(delayMs > 0 ? 300 : 20000);
        const QJsonValue body =
            status == 200
                ? QJsonValue(QJsonObject{})
                : QJsonValue(QJsonObject{{"refund_account", QJsonArray{"Account is inactive."}}});
        m_server.on("POST", "sale-returns/4/approve/",
                    FakeReply::json(status, body).delayed(delayMs));
        Shown s = show();
        m_server.clearRequests();
        answerDialogs(true);
        // A second press while it runs sends nothing: pressed the moment the approval starts,
        // however fast its answer comes.
        QList<qint64> started;
        bool secondPressRan = false;
        // Runs inside the first approval, at the moment it announces itself, so approvingId must
        // already hold 4. The second call uses another return, 5, which shows that the guard
        // covers the whole list and not just the row being approved.
        connect(s.widget, &SalesReturnListScreen::approvalStarted, this, [&](qint64 id) {
            started.append(id);
            QCOMPARE(s.widget->approvingId(), std::optional<qint64>(id));
            auto second = s.widget->approveReturn(returnRow(5));
            // A task that is ready at once has ended without waiting for a dialog or the server.
            secondPressRan = second.isReady();
        });
        auto approving = s.widget->approveReturn(returnRow(4));
        waitForTask(std::move(approving));
        // One entry only: the second press did not announce an approval of its own.
        QCOMPARE(started, QList<qint64>{4});
        QVERIFY(secondPressRan);
        QCOMPARE(toastText(), toast);
        QCOMPARE(m_server.requestsTo("POST", "sale-returns/4/approve/").size(), 1);
        QCOMPARE(m_server.requestsTo("POST", "sale-returns/5/approve/").size(), 0);
        QCOMPARE(m_server.requestsTo("POST", "sale-returns/4/approve/")[0].jsonObject(),
                 QJsonObject());
        QCOMPARE(m_server.requestsTo("GET", "sale-returns/").size(), reloads);
        // The guard has to be cleared after success, refusal and time-out alike, or no later
        // approval could start.
        QVERIFY(!s.widget->approvingId());
    }

    void declinedApprovalSendsNothing()
    {
        Shown s = show();
        answerDialogs(false);
        waitForTask(s.widget->approveReturn(returnRow(4)));
        // The row with id 0 takes a different way out: it names no return to approve, and it too
        // must leave approvingId empty.
        waitForTask(s.widget->approveReturn(QJsonObject{{"id", 0}}));
        QVERIFY(m_server.requestsTo("POST", "sale-returns/4/approve/").isEmpty());
        QVERIFY(!s.widget->approvingId());
    }

    void deletion()
    {
        m_server.on("DELETE", "sale-returns/4/", FakeReply::empty(204));
        m_server.on("DELETE", "sale-returns/5/",
                    FakeReply::json(400, QJsonObject{{"detail", "Only drafts."}}));
        Shown s = show();
        m_server.clearRequests();
        answerDialogs(true);
        waitForTask(s.widget->deleteReturn(returnRow(4)));
        QCOMPARE(m_server.requestsTo("DELETE", "sale-returns/4/").size(), 1);
        // A successful delete loads the list again, which makes one GET since the record was
        // cleared.
        QCOMPARE(m_server.requestsTo("GET", "sale-returns/").size(), 1);
        waitForTask(s.widget->deleteReturn(returnRow(5)));
        QCOMPARE(toastText(), QStringLiteral("Delete failed: Only drafts."));
        // Still 1 after the refused delete: a failure shows its reason and does not reload.
        QCOMPARE(m_server.requestsTo("GET", "sale-returns/").size(), 1);
    }

    // The list fits the window at every width: nothing runs past the right edge, and every
    // row's action stays in view.
    void fits_data() { addFitRows(FitRows::widthsInOne); }
    void fits()
    {
        QFETCH(bool, dark);
        const InAppearance appearance(dark);
        // Opened at the first of the widths to be checked, with the appearance already set.
        Shown s = show(fitWidths().first());
        s.widget->redrawNow();
        checkFitsAtEveryWidth(s.scope.get(), QStringLiteral("fit_sales_returns_list"), 900, dark);
    }

    void fitsTheWidth_data()
    {
        QTest::addColumn<int>("width");
        QTest::newRow("420") << 420;
        QTest::newRow("800") << 800;
        QTest::newRow("1400") << 1400;
    }
    void fitsTheWidth()
    {
        QFETCH(int, width);
        Shown s = show(width);
        s.widget->redrawNow();
        // Positions on screen are compared below, so the window has to be exposed and laid out
        // first.
        QVERIFY(QTest::qWaitForWindowExposed(s.scope.get()));
        QVERIFY(!saveScreenshot(s.scope.get(), QStringLiteral("sales_returns_list_%1").arg(width))
                     .isEmpty());
        auto *area = findByName<QScrollArea>(s.widget, "salesReturnArea");
        QVERIFY(area);
        // A maximum of 0 means there is nothing to scroll sideways, so the content is no wider
        // than the viewport.
        QTRY_COMPARE(area->horizontalScrollBar()->maximum(), 0);
        // The viewport and the buttons have different parents, so both are turned into global
        // coordinates before they are compared.
        const QRect view(area->viewport()->mapToGlobal(QPoint()), area->viewport()->size());
        const QStringList approveNames{"salesReturnApprove", "salesReturnMore"};
        int actions = 0;
        for (QWidget *w : area->widget()->findChildren<QWidget *>()) {
            // Looks at the two kinds of action button by name and skips those the current layout
            // hides.
            if (!approveNames.contains(w->objectName()) || !w->isVisibleTo(area->widget()))
                continue;
            const QRect r(w->mapToGlobal(QPoint()), w->size());
            // Rows below the visible part are left out; reaching them takes a scroll down and says
            // nothing about the width.
            if (r.top() >= view.bottom()) continue;
            ++actions;
            QVERIFY2(r.right() <= view.right() && r.left() >= view.left(),
                     qPrintable(w->objectName()));
        }
        // Without this the case would pass when no button was found at all.
        QVERIFY(actions > 0);
    }

    // Opened in light, the returns list (table and cards) follows a switch to dark and back.
    void followsThemeSwitch()
    {
        Shown s = show();
        s.widget->redrawNow();
        if (!checkFollowsTheme(s.scope.get(), QStringLiteral("sales_returns_list"))) return;
        // At 560 the screen changes from the table to cards. The change is awaited, and the second
        // check then covers the widgets of the other layout.
        s.scope->resize(560, 900);
        QTRY_VERIFY(s.widget->isNarrow());
        s.widget->redrawNow();
        checkFollowsTheme(s.scope.get(), QStringLiteral("sales_returns_cards"));
    }

    void narrowShowsCards()
    {
        Shown s = show(560);
        s.widget->redrawNow();
        QVERIFY(s.widget->isNarrow());
        QVERIFY(findByName<QWidget>(s.widget, "salesReturnCards"));
        // The title is checked too, because the narrow layout has to keep it.
        QVERIFY(findByName<QWidget>(s.widget, "salesReturnTitle")->isVisibleTo(s.widget));
        QVERIFY(
            !saveScreenshot(s.scope.get(), QStringLiteral("sales_returns_list_narrow")).isEmpty());
    }
};

MIRVANTO_TEST_MAIN(TestSalesReturnsList)
#include "tst_sales_returns_list.moc"
