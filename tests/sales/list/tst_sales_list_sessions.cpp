// The cash session the sales list shows: latest or date-range sessions, the first selection
// (the open session first), selections that survive a reload, offline and failure notices.

#include "core/network/api_client.h"
#include "features/admin/sales/data/sales_offline_store.h"
#include "features/admin/sales/list/sales_list_rows.h"
#include "features/admin/sales/list/sales_session_picker_dialog.h"
#include "features/admin/sales/list/sales_session_texts.h"
#include "sales/list/sales_list_test_support.h"
#include "support/fit_check.h"
#include "support/task_wait.h"
#include "support/test_main.h"
#include "support/theme_follow.h"
#include "support/widget_helpers.h"

#include <QLabel>
#include <QTest>

using namespace mirvanto;
using namespace mirvanto::test;

namespace {

// Keeps the order of the rows, so comparing its result checks both which sessions are listed and
// in what sequence.
QList<qint64> ids(const QList<QJsonObject> &rows)
{
    QList<qint64> out;
    for (const QJsonObject &r : rows)
        out << SalesListRows::sessionId(r);
    return out;
}

} // namespace

// Each test registers routes on the fake server, drives the list state through a ListHarness and
// then reads the state, the recorded requests or the toast. Routes are registered without the
// "/api/" prefix, while recorded requests are looked up with it. Registering a path again replaces
// its answer, which is how a test changes what the server says between two loads.
class TestSalesListSessions : public TestCase
{
    Q_OBJECT

    FakeServer m_server;

protected:
    void setUp() override
    {
        startServer(m_server);
        // Selecting a session also loads its invoices, so every test starts with an empty invoice
        // list as the answer. A test that needs invoices registers the route again.
        m_server.on("GET", "sales/", FakeReply::json(200, QJsonArray{}));
    }
    void tearDown() override
    {
        m_server.stop();
        // The server is a member shared by all tests of the class, so routes and recorded requests
        // left here would reach the next test and upset its request checks.
        m_server.clearRoutes();
        m_server.clearRequests();
    }

private slots:
    void rangeFiltersAgainOnTheClient()
    {
        // The server answers with all four rows whatever range is asked, so only the client's own
        // filter can drop any. For 1 May to 1 May, row 1 matches, row 2 is a timestamp on 2 May,
        // row 3 has no date, and row 4 counts as 1 May by its first ten characters. That leaves 1
        // and 4.
        m_server.on(
            "GET", "sessions/",
            FakeReply::json(200, QJsonArray{sessionRow(1, "2024-05-01"),
                                            sessionRow(2, "2024-05-02T07:00:00Z"),
                                            sessionRow(3, ""), sessionRow(4, "2024-05-01 junk")}));
        ListHarness list;
        // The same day at both ends shows that the range includes its first and its last day.
        // Writing the fields directly starts no load, so the call below is the only one.
        list.state->rangeStart = QDate(2024, 5, 1);
        list.state->rangeEnd = QDate(2024, 5, 1);
        // With false the load fills the list but makes no first selection, which the check on
        // selectedSessionId below relies on.
        waitForTask(list.state->loadSessionsForRange(false));
        QCOMPARE(ids(list.state->sessions), (QList<qint64>{1, 4}));
        const FakeRequest sent = m_server.requestsTo("GET", "/api/sessions/").last();
        QCOMPARE(sent.queryValue("from"), QStringLiteral("2024-05-01"));
        QCOMPARE(sent.queryValue("to"), QStringLiteral("2024-05-01"));
        QVERIFY(!list.state->selectedSessionId);
        QVERIFY(!list.state->sessionsLoading);

        // A cleared range asks for every session, undated ones included.
        waitForTask(list.state->setDateRange(std::nullopt, std::nullopt));
        QCOMPARE(ids(list.state->sessions), (QList<qint64>{1, 2, 3, 4}));
        QVERIFY(!m_server.requestsTo("GET", "/api/sessions/").last().hasQuery("from"));

        // A start after the end asks nothing.
        m_server.clearRequests();
        list.state->rangeStart = QDate(2024, 5, 3);
        list.state->rangeEnd = QDate(2024, 5, 2);
        waitForTask(list.state->loadSessionsForRange(true));
        QCOMPARE(m_server.requestCount(), 0);
        QCOMPARE(toastText(), QStringLiteral("From date cannot be after To date."));
    }

    void sessionDates_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QDate>("date");
        QTest::newRow("date") << "2024-05-01" << QDate(2024, 5, 1);
        QTest::newRow("timestamp") << "2024-05-01T23:30:00" << QDate(2024, 5, 1);
        // Text after the tenth character is ignored, so "2024-05-01 at noon" still gives 1 May.
        QTest::newRow("first ten") << "2024-05-01 at noon" << QDate(2024, 5, 1);
        // Month and day need two digits: "2024-5-1" gives no date.
        QTest::newRow("short junk") << "2024-5-1" << QDate();
        QTest::newRow("blank") << "  " << QDate();
    }
    void sessionDates()
    {
        QFETCH(QString, text);
        QFETCH(QDate, date);
        const auto d = SalesListRows::sessionDate(QJsonObject{{"session_date", text}});
        // A missing date becomes a null QDate, which equals the null QDate that the junk and blank
        // rows expect, so one comparison serves every row.
        QCOMPARE(d.value_or(QDate()), date);
    }

    // The open session is offered first and selected even outside the list; its invoices load.
    void firstSelectionPrefersTheOpenSession()
    {
        // Thirty rows, newest id first, are more than the load asks for, so the list has to cut
        // them itself. They come inside a "data" object here, while other tests send a bare array;
        // both forms must be read.
        QJsonArray many;
        for (int i = 30; i >= 1; --i)
            many.push_back(sessionRow(i, "2024-04-01"));
        m_server.on("GET", "sessions/", FakeReply::json(200, QJsonObject{{"data", many}}));
        // Session 77 is not among ids 1 to 30, so it can reach the list only through this route.
        m_server.on("GET", "sessions/current/",
                    FakeReply::json(200, QJsonObject{{"id", 77}, {"status", "OPEN"}}));
        ListHarness list;
        waitForTask(list.state->loadLatestSessions(true));
        QVERIFY(list.state->latestSessionsMode);
        QVERIFY(!list.state->rangeStart);
        // The first 20 of the 30 listed rows plus the open session in front make 21.
        QCOMPARE(list.state->sessions.size(), 21);
        QCOMPARE(ids(list.state->sessions).mid(0, 3), (QList<qint64>{77, 30, 29}));
        QCOMPARE(list.state->selectedSessionId, std::optional<qint64>(77));
        QCOMPARE(m_server.requestsTo("GET", "/api/sessions/").last().queryValue("limit"),
                 QStringLiteral("20"));
        QCOMPARE(m_server.requestsTo("GET", "/api/sales/").last().queryValue("session"),
                 QStringLiteral("77"));
        // The load also stores the open session for offline use; this is the store that the
        // offline notices are built on.
        QCOMPARE(SalesOfflineStore::loadOpenSession()->value("id").toInt(), 77);

        // No open session (404): the first listed. Nothing listed: no selection, no rows.
        m_server.on("GET", "sessions/current/",
                    FakeReply::json(404, QJsonObject{{"detail", "No open session."}}));
        // Clears the selection of 77 so that the refresh has to make a first selection again.
        list.state->selectedSessionId.reset();
        waitForTask(list.state->refresh());
        QCOMPARE(list.state->selectedSessionId, std::optional<qint64>(30));
        m_server.on("GET", "sessions/", FakeReply::json(200, QJsonArray{}));
        // A row put in by hand gives the refresh something to clear, because the invoice route
        // answers with an empty list and would leave nothing to see.
        list.state->rows = {invoiceRow(1, 30)};
        waitForTask(list.state->refresh());
        QVERIFY(!list.state->selectedSessionId);
        QVERIFY(list.state->rows.isEmpty());
    }

    // At the start of the day no session of the user's own is open: the list starts on this
    // branch's session, not on the first the server lists, and the picker names each one.
    void noOpenSessionPrefersThisBranch()
    {
        // Both sessions carry the same date and the other branch's comes first, so neither date
        // nor order can lead to session 8; only the branch does.
        QJsonObject main = sessionRow(3, "2024-04-01");
        main.insert("branch", 1);
        main.insert("user", 1);
        main.insert("user_username", "owner");
        QJsonObject harbour = sessionRow(8, "2024-04-01");
        harbour.insert("branch", 2);
        harbour.insert("user", 5);
        harbour.insert("user_username", "harbour");
        m_server.on("GET", "sessions/", FakeReply::json(200, QJsonArray{main, harbour}));
        m_server.on("GET", "sessions/current/",
                    FakeReply::json(404, QJsonObject{{"detail", "No open session."}}));
        ApiClient::setBranchId(2);
        ListHarness list;
        waitForTask(list.state->loadLatestSessions(true));
        QCOMPARE(list.state->selectedSessionId, std::optional<qint64>(8));
        // The subtitle's parts are joined by "  |  ", and section -1 takes the last one, which
        // names session, branch and opener.
        QCOMPARE(SalesSessionTexts::pickerSubtitle(harbour).section("  |  ", -1),
                 QStringLiteral("Session #8 · Branch #2 · opened by harbour"));

        // Harbour has none open yet: another branch's session is offered, never chosen.
        m_server.on("GET", "sessions/", FakeReply::json(200, QJsonArray{main}));
        // A second harness starts with no selection, so session 8 from the first one cannot carry
        // over.
        ListHarness before;
        waitForTask(before.state->loadLatestSessions(true));
        QCOMPARE(ids(before.state->sessions), QList<qint64>{3});
        QVERIFY(!before.state->selectedSessionId);
        QVERIFY(before.state->rows.isEmpty());
    }

    // The open session is offered first even where the server lists it last; the picker shows
    // each note over a lighter subtitle and checks the selected one.
    void openSessionIsOfferedFirstInThePicker()
    {
        // Ids 1 to 4 with 4 open must become 4, 1, 2, 3: the open session moves to the front
        // without appearing twice, and the rest keep the server's order.
        QJsonArray rows;
        for (int i = 1; i <= 4; ++i)
            rows.push_back(sessionRow(i, "2024-04-01"));
        m_server.on("GET", "sessions/", FakeReply::json(200, rows));
        m_server.on("GET", "sessions/current/",
                    FakeReply::json(200, QJsonObject{{"id", 4}, {"status", "OPEN"}}));
        ListHarness list;
        waitForTask(list.state->loadLatestSessions(true));
        QCOMPARE(ids(list.state->sessions), (QList<qint64>{4, 1, 2, 3}));

        QWidget window;
        // The window is much wider than the 560 px checked below, so it is the card's own limit
        // that holds the width down.
        window.resize(900, 700);
        window.show();
        SalesSessionPickerDialog dialog(list.state->sessions, list.state->selectedSessionId, true,
                                        &window);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        const auto notes = dialog.findChildren<QLabel *>(QStringLiteral("sessionPickerNote"));
        const auto subtitles =
            dialog.findChildren<QLabel *>(QStringLiteral("sessionPickerSubtitle"));
        QCOMPARE(notes.size(), 4);
        QCOMPARE(subtitles.size(), 4);
        // The first row is both the open and the selected session, and its note is bold; the last
        // is neither and is one step lighter.
        QCOMPARE(notes.first()->font().weight(), QFont::Bold);
        QCOMPARE(notes.last()->font().weight(), QFont::DemiBold);
        for (const QLabel *subtitle : subtitles)
            QVERIFY(subtitle->font().weight() < QFont::DemiBold &&
                    subtitle->font().pixelSize() < notes.first()->font().pixelSize());
        QCOMPARE(dialog.findChildren<QLabel *>(QStringLiteral("sessionPickerCheck")).size(), 1);
        QVERIFY(dialog.card()->width() <= 560);
        saveScreenshot(&dialog, QStringLiteral("sales_session_picker"));
        dialog.pick(2);
        QCOMPARE(SalesListRows::sessionId(*dialog.picked()), 2);
    }

    // The session picker fits windows of 420, 800 and 1400 px in both themes.
    void pickerFits_data() { addFitRows(FitRows::widthsInOne); }
    void pickerFits()
    {
        QFETCH(bool, dark);
        // Set before any widget is made, so the picker is built in the theme under test.
        const InAppearance appearance(dark);
        QWidget window;
        window.resize(fitWidths().first(), 800);
        window.show();
        QJsonArray rows;
        for (int i = 1; i <= 6; ++i)
            rows.push_back(sessionRow(i, "2024-04-01"));
        // The picker takes a list of objects, so the array is unpacked first. The const view keeps
        // the loop from detaching the array.
        QList<QJsonObject> sessions;
        for (const QJsonValue &row : std::as_const(rows))
            sessions << row.toObject();
        // Session 2 is selected, so the widths are checked with a selected row among plain ones.
        SalesSessionPickerDialog dialog(sessions, 2, true, &window);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        checkFitsAtEveryWidth(&dialog, QStringLiteral("fit_sales_session_picker"), 800, dark);
    }

    // Opened in light, the session picker (a selected row and another) follows a switch to dark
    // and back.
    void pickerFollowsThemeSwitch()
    {
        QWidget window;
        window.resize(900, 700);
        window.show();
        SalesSessionPickerDialog dialog({sessionRow(1, "2024-04-01"), sessionRow(2, "2024-04-02")},
                                        2, false, &window);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        checkFollowsTheme(&dialog, QStringLiteral("sales_session_picker"));
    }

    // The user's own open session, opened before the range's first day, stays offered and
    // selected across a Refresh, with its invoices.
    void theOwnOpenSessionSurvivesARefresh()
    {
        // The range itself brings back nothing, so session 77 can be offered only because it is
        // the user's open one.
        m_server.on("GET", "sessions/", FakeReply::json(200, QJsonArray{}));
        m_server.on("GET", "sessions/current/",
                    FakeReply::json(200, QJsonObject{{"id", 77}, {"status", "OPEN"}}));
        m_server.on("GET", "sales/", FakeReply::json(200, QJsonArray{invoiceRow(3, 77)}));
        ListHarness list;
        waitForTask(list.state->loadSessionsForRange(true));
        QCOMPARE(list.state->selectedSessionId, std::optional<qint64>(77));
        // A refresh drops a selection that is no longer offered, so 77 stays only if the open
        // session is added again on each reload.
        waitForTask(list.state->refresh());
        QCOMPARE(list.state->selectedSessionId, std::optional<qint64>(77));
        QCOMPARE(list.state->rows.size(), 1);
        QVERIFY(!list.state->loadError);
    }

    void selectionSurvivesOnlyWhileListed()
    {
        m_server.on("GET", "sessions/",
                    FakeReply::json(200, QJsonArray{sessionRow(1, ""), sessionRow(2, "")}));
        ListHarness list;
        // The rows have no dates and a date range would filter them out, so the refresh must run
        // in latest mode to keep them.
        list.state->latestSessionsMode = true;
        waitForTask(list.state->selectSession(sessionRow(2, "")));
        waitForTask(list.state->refresh());
        QCOMPARE(list.state->selectedSessionId, std::optional<qint64>(2));
        // Session 2 is gone from the answer: the selection is cleared and does not move to session
        // 1, although that one is still listed.
        m_server.on("GET", "sessions/", FakeReply::json(200, QJsonArray{sessionRow(1, "")}));
        waitForTask(list.state->refresh());
        QVERIFY(!list.state->selectedSessionId);
        QCOMPARE(list.state->sessions.size(), 1);
    }

    void offlineNotices_data()
    {
        QTest::addColumn<bool>("latest");
        // The word "today" stands for the current date, filled in when the test runs, since a
        // fixed date would in time fall outside the list's starting range.
        QTest::addColumn<QString>("cachedDate"); // empty: nothing cached
        QTest::addColumn<QString>("notice");
        QTest::addColumn<bool>("selected");
        // Latest mode takes the cached session whatever its age; in range mode the same 2020 date
        // lies outside and is refused.
        QTest::newRow("latest, cached") << true << "2020-01-01"
                                        << "Offline mode: using cached session." << true;
        QTest::newRow("latest, nothing") << true << ""
                                         << "Offline mode: no cached recent sessions." << false;
        QTest::newRow("range, cached outside")
            << false << "2020-01-01"
            << "Offline mode: no cached session for this range." << false;
        QTest::newRow("range, cached inside") << false << "today"
                                              << "Offline mode: using cached session." << true;
    }
    void offlineNotices()
    {
        QFETCH(bool, latest);
        QFETCH(QString, cachedDate);
        // The rows without a date cache nothing and so need the store to hold no open session when
        // they start.
        if (!cachedDate.isEmpty())
            SalesOfflineStore::cacheOpenSession(
                sessionRow(5, cachedDate == "today" ? QDate::currentDate().toString(Qt::ISODate)
                                                    : cachedDate));
        // This address replaces the fake server's, so the load fails to connect at all. That path
        // leaves a notice and no toast, unlike an error answer from the server, which the next
        // test covers.
        ApiClient::setServerAddress(refusingAddress());
        ListHarness list;
        waitForTask(latest ? list.state->loadLatestSessions(true)
                           : list.state->loadSessionsForRange(true));
        QTEST(list.state->sessionsNotice, "notice");
        QTEST(list.state->selectedSessionId.has_value(), "selected");
        QVERIFY(!list.state->sessionsLoading);
        QCOMPARE(toastText(), QString());
    }

    void failureClearsAndSays()
    {
        m_server.on("GET", "sessions/", FakeReply::json(500, QJsonObject{{"detail", "Boom."}}));
        ListHarness list;
        // A selection and a row are put in by hand so that the checks below can see the failure
        // clear them.
        list.state->selectedSessionId = 3;
        list.state->rows = {invoiceRow(1, 3)};
        waitForTask(list.state->loadSessionsForRange(false));
        QCOMPARE(list.state->sessionsNotice, QStringLiteral("Could not load sessions."));
        QVERIFY(!list.state->selectedSessionId);
        QVERIFY(list.state->rows.isEmpty());
        // The server's own detail goes into the toast, while the notice in the list keeps a fixed
        // text.
        QCOMPARE(toastText(), QStringLiteral("Sessions error: Boom."));
        // The route still answers 500, so this load fails the same way and shows that latest mode
        // has its own notice.
        waitForTask(list.state->loadLatestSessions(false));
        QCOMPARE(list.state->sessionsNotice, QStringLiteral("Could not load recent sessions."));
    }

    // A sign-in the server no longer knows (401) is said by the sign-in alone: the list clears
    // and notes it, with no error toast of its own.
    void endedSignInIsNotSaidTwice()
    {
        m_server.on("GET", "sessions/",
                    FakeReply::json(401, QJsonObject{{"detail", "Invalid token."}}));
        ListHarness list;
        list.state->selectedSessionId = 3;
        list.state->rows = {invoiceRow(1, 3)};
        waitForTask(list.state->loadSessionsForRange(false));
        QCOMPARE(list.state->sessionsNotice, QStringLiteral("Could not load sessions."));
        QVERIFY(!list.state->selectedSessionId);
        QVERIFY(list.state->rows.isEmpty());
        // The error is still recorded in the state; only the toast is left out, in contrast to the
        // 500 answer above.
        QVERIFY(list.state->loadError.has_value());
        QCOMPARE(toastText(), QString());
    }

    // A slow session load that a later one overtook leaves the later one's sessions.
    void overtakenLoadIsDropped()
    {
        // The query in each route tells the two loads apart, so each gets its own answer. The 600
        // ms delay makes the first answer arrive after the second.
        m_server.on("GET", "sessions/?limit=20",
                    FakeReply::json(200, QJsonArray{sessionRow(1, "")}).delayed(600));
        m_server.on("GET", "sessions/?from=2024-05-01",
                    FakeReply::json(200, QJsonArray{sessionRow(2, "2024-05-01")}));
        ListHarness list;
        // The load starts at once, and its task is kept so that it can be waited for after the
        // later one.
        auto slow = list.state->loadLatestSessions(false);
        // The first request must have reached the server before the second load starts; otherwise
        // the order of the two would be left to chance.
        QVERIFY(m_server.waitForRequests(1));
        list.state->rangeStart = QDate(2024, 5, 1);
        list.state->rangeEnd = QDate(2024, 5, 1);
        waitForTask(list.state->loadSessionsForRange(false));
        // Waiting for the slow load as well lets its late answer arrive before the checks. Without
        // this they could pass simply because session 1 had not come in yet.
        waitForTask(std::move(slow));
        QCOMPARE(ids(list.state->sessions), QList<qint64>{2});
        QVERIFY(!list.state->latestSessionsMode);
        // The flag must end up false after both loads, the dropped one included.
        QVERIFY(!list.state->sessionsLoading);
    }
};

// The class uses Q_OBJECT inside a .cpp file, so the moc output has to be included below, after
// the class is defined.
MIRVANTO_TEST_MAIN(TestSalesListSessions)
#include "tst_sales_list_sessions.moc"
