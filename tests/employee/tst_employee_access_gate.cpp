// The working-time gate in front of every employee page: what each answer of the server shows,
// failures, the window opening while the page is shown, and an expired sign-in.

#include "core/network/api_client.h"
#include "features/auth/auth_notifier.h"
#include "features/employee/employee_access_gate.h"
#include "platform/navigator.h"
#include "support/appearance.h"
#include "support/fake_server.h"
#include "support/test_main.h"
#include "support/theme_follow.h"
#include "support/widget_helpers.h"

#include <QJsonDocument>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <atomic>
#include <mutex>

using namespace mirvanto;
using namespace mirvanto::test;

namespace {

// A Monday at 09:00 in the machine's local time. The tests count their offsets from it, and the
// shift windows further down use day_of_week 0 to match this weekday, so moving the date or the
// hour shifts which rows fall inside a window.
const QDateTime kNow = QDateTime(QDate(2026, 3, 2), QTime(9, 0, 0));

// A page with a button, to see whether the gate lets it be used.
QWidget *samplePage()
{
    // The page is made without a parent because the gate receives this function as a factory and
    // calls it itself. Label and button have the page as parent, so they are deleted with it.
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("samplePage"));
    auto *layout = new QVBoxLayout(page);
    auto *button = new QPushButton(QStringLiteral("Sell"), page);
    button->setObjectName(QStringLiteral("sampleButton"));
    layout->addWidget(new QLabel(QStringLiteral("Today's sales"), page));
    layout->addWidget(button);
    return page;
}

// Converted to UTC so that the text carries its zone: Qt::ISODate writes a local time without an
// offset, while a UTC time ends in Z. On a machine set to UTC, isoIn(59) gives
// 2026-03-02T09:00:59Z.
QString isoIn(qint64 seconds)
{
    return kNow.addSecs(seconds).toUTC().toString(Qt::ISODate);
}

} // namespace

// Each test drives a real gate against a fake server and a clock that moves only when the test
// assigns m_now. Waits may therefore take any real time without changing the countdown, and a test
// changes the server's mind with answer() while a gate is already running.
class TestEmployeeAccessGate : public mirvanto::test::TestCase
{
    Q_OBJECT

    FakeServer m_server;
    // The gate's clock reads this member through a captured this, so an assignment counts from the
    // gate's next look at the time.
    QDateTime m_now;
    // Guards m_reply and m_status together, since the route reads them while a test may be
    // changing them.
    std::mutex m_mutex;
    QJsonValue m_reply;
    int m_status = 200;

    // Both values change under one lock, so a request never gets the new status with the old body.
    // The route reads them per request, so a gate already shown sees the change at its next check.
    void answer(int status, const QJsonValue &reply)
    {
        std::lock_guard lock(m_mutex);
        m_status = status;
        m_reply = reply;
    }

    // The server has to be started before its address is read. The default answer allows access,
    // so a test that needs a closed gate must call answer() before it builds one.
    void setUp() override
    {
        QVERIFY(m_server.start());
        m_server.clearRoutes();
        m_server.clearRequests();
        ApiClient::setServerAddress(m_server.url());
        ApiClient::setAuthToken(QStringLiteral("token"));
        m_now = kNow;
        EmployeeAccessGate::setClockForTests([this] { return m_now; });
        // The first number is the tick of the countdown, the second the pause between regular
        // checks. Ten minutes keeps the poller silent during a test, so each further request comes
        // from something the test did or from the clock passing the opening time.
        EmployeeAccessGate::setIntervalsForTests(50, 600000);
        answer(200, QJsonObject{{"access_allowed", true}});
        m_server.on("GET", "accounts/access-status/", [this](const FakeRequest &) {
            std::lock_guard lock(m_mutex);
            return FakeReply::json(m_status, m_reply);
        });
    }
    // The clock is static and holds a lambda that captures this test object, so it is cleared
    // before the object can go away. The intervals are reset as well, as they are shared by all
    // gates.
    void tearDown() override
    {
        EmployeeAccessGate::setClockForTests({});
        EmployeeAccessGate::setIntervalsForTests(0, 0);
        m_server.stop();
    }

private Q_SLOTS:
    void showsWhatTheServerSays_data()
    {
        QTest::addColumn<QJsonObject>("reply");
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("countdown");
        // The title follows gate_required: true gives this one, even if the time cannot be read,
        // while false or a missing key gives the unavailable one.
        const QString soon = "Your shift starts soon";
        const QString unavailable = "Workspace access is unavailable";
        // Stands in when the reply has no message key at all. A message that is present but empty
        // is kept, as the last row checks.
        const QString contact = "Contact your manager for assistance.";
        QTest::newRow("allowed") << QJsonObject{{"access_allowed", true}} << "allowed"
                                 << ""
                                 << ""
                                 << "";
        // Only the JSON boolean opens the gate; the text "true" is treated as a refusal without
        // gate_required.
        QTest::newRow("a text true is not allowed")
            << QJsonObject{{"access_allowed", "true"}} << "waiting" << unavailable << contact << "";
        // 86400 + 7200 + 180 + 4 seconds split into 1 day, 2 hours, 3 minutes and 4 seconds. The
        // days part appears here but is left out in the next row, where less than a day remains.
        QTest::newRow("a day and more ahead")
            << QJsonObject{{"access_allowed", false},
                           {"gate_required", true},
                           {"next_allowed_at", isoIn(86400 + 2 * 3600 + 3 * 60 + 4)},
                           {"message", "Your shift has not started yet."}}
            << "waiting" << soon << "Your shift has not started yet."
            << "DAYS 01 HOURS 02 MINUTES 03 SECONDS 04";
        QTest::newRow("59 seconds ahead")
            << QJsonObject{{"access_allowed", false},
                           {"gate_required", true},
                           {"next_allowed_at", isoIn(59)}}
            << "waiting" << soon << contact << "HOURS 00 MINUTES 00 SECONDS 59";
        // Text that is not a date leaves the countdown empty but does not turn the reply into a
        // failure: title and fallback message are those of a normal wait.
        QTest::newRow("gate without a readable time") << QJsonObject{{"access_allowed", false},
                                                                     {"gate_required", true},
                                                                     {"next_allowed_at", "soon"}}
                                                      << "waiting" << soon << contact << "";
        QTest::newRow("blocked with the server's message")
            << QJsonObject{{"access_allowed", false},
                           {"gate_required", false},
                           {"message", "You are suspended."}}
            << "waiting" << unavailable << "You are suspended."
            << "";
        QTest::newRow("an empty message stays empty")
            << QJsonObject{{"access_allowed", false}, {"message", ""}} << "waiting" << unavailable
            << ""
            << "";
    }
    void showsWhatTheServerSays()
    {
        QFETCH(QJsonObject, reply);
        QFETCH(QString, state);
        QFETCH(QString, title);
        QFETCH(QString, message);
        QFETCH(QString, countdown);
        answer(200, reply);
        EmployeeAccessGate gate(samplePage);
        // Read before show(): showing a window can run the event loop, and with it the answer.
        QCOMPARE(gate.state(), QString("loading"));
        QVERIFY(!gate.child()); // nothing behind the gate loads before the first answer
        gate.resize(1000, 700);
        gate.show();
        QTRY_COMPARE(gate.state(), state);
        // The page is built after a refusal too, and lies disabled behind the panel. The button
        // reports disabled because Qt passes the disabled state of a parent on to its children.
        QVERIFY(gate.child());
        auto *button = findByName<QWidget>(&gate, "sampleButton");
        QCOMPARE(button->isEnabled(), state == "allowed");
        QCOMPARE(gate.panel()->isVisible(), state != "allowed");
        // The panel is hidden once access is allowed, so its texts are not compared and the empty
        // columns of that row carry no meaning.
        if (state == "allowed") return;
        QCOMPARE(gate.panel()->title(), title);
        QCOMPARE(gate.panel()->message(), message);
        QCOMPARE(gate.panel()->countdownText(), countdown);
    }

    void countdownMovesAndShowsTheOpeningTime()
    {
        // 125 seconds are 2 minutes and 5 seconds. The clock stands still until m_now is moved by
        // 5, after which 120 seconds remain and the panel must show 02 and 00.
        const QDateTime opens = kNow.addSecs(125);
        answer(200, QJsonObject{{"access_allowed", false},
                                {"gate_required", true},
                                {"next_allowed_at", opens.toUTC().toString(Qt::ISODate)}});
        EmployeeAccessGate gate(samplePage);
        gate.resize(1000, 700);
        gate.show();
        QTRY_COMPARE(gate.panel()->countdownText(), QString("HOURS 00 MINUTES 02 SECONDS 05"));
        QCOMPARE(gate.panel()->openingText(), EmployeeAccessGate::openingText(opens));
        m_now = kNow.addSecs(5);
        QTRY_COMPARE(gate.panel()->countdownText(), QString("HOURS 00 MINUTES 02 SECONDS 00"));
        // A fixed date pins the format itself, which the comparison above cannot do because both
        // its sides use the same function: short day and month names, no leading zero, two spaces,
        // a 12-hour clock.
        QCOMPARE(EmployeeAccessGate::openingText(QDateTime(QDate(2025, 3, 1), QTime(11, 0))),
                 QString("Workspace opens Sat, Mar 1  11:00 AM"));
    }

    // The window opens while the page is shown: once the clock passes the opening time the
    // gate asks at every tick until the server allows, then lifts itself.
    void windowOpensWhileShown()
    {
        answer(200, QJsonObject{{"access_allowed", false},
                                {"gate_required", true},
                                {"next_allowed_at", isoIn(60)}});
        EmployeeAccessGate gate(samplePage);
        gate.resize(1000, 700);
        gate.show();
        QTRY_COMPARE(gate.state(), QString("waiting"));
        // Room for about four ticks of 50 ms; none of them may ask the server while the opening
        // time is still ahead.
        QTest::qWait(200);
        const int asked = m_server.requestsTo("GET", "accounts/access-status/").size();
        QCOMPARE(asked, 1); // before the opening time only the poller asks
        // One second past the opening. The remaining time would be -1, and the countdown has to
        // stop at zero instead.
        m_now = kNow.addSecs(61);
        // The first check plus at least two more, which shows that the gate keeps asking while the
        // server still refuses, rather than asking once at the opening time.
        QTRY_VERIFY(m_server.requestsTo("GET", "accounts/access-status/").size() >= 3);
        QCOMPARE(gate.panel()->countdownText(), QString("HOURS 00 MINUTES 00 SECONDS 00"));
        answer(200, QJsonObject{{"access_allowed", true}});
        QTRY_COMPARE(gate.state(), QString("allowed"));
        QVERIFY(findByName<QWidget>(&gate, "sampleButton")->isEnabled());
        QVERIFY(!gate.panel()->isVisible());
    }

    // The first check fails: the panel says so, refresh retries (disabled while it runs). A
    // later failure leaves an open page usable.
    void failures()
    {
        // The panel must show the gate's own wording for a failed check, not the server's "down".
        answer(503, QJsonObject{{"detail", "down"}});
        EmployeeAccessGate gate(samplePage);
        gate.resize(1000, 700);
        gate.show();
        QTRY_COMPARE(gate.state(), QString("waiting"));
        QCOMPARE(gate.panel()->title(), QString("Workspace access is unavailable"));
        QCOMPARE(gate.panel()->message(), QString("Unable to check your access time."));
        QCOMPARE(gate.panel()->countdownText(), QString());

        // The 300 ms delay keeps the check running long enough to see isChecking() and the
        // disabled refresh button before the answer lifts the gate.
        m_server.on("GET", "accounts/access-status/",
                    FakeReply::json(200, QJsonObject{{"access_allowed", true}}).delayed(300));
        click(findByName<QWidget>(&gate, "accessGateRefresh"));
        QTRY_VERIFY(gate.isChecking());
        QVERIFY(!gate.panel()->refreshEnabled());
        QTRY_COMPARE(gate.state(), QString("allowed"));

        m_server.on("GET", "accounts/access-status/", FakeReply::json(500, QJsonObject{}));
        // Calling loadStatus() directly gives one check whose end can be waited for. The count
        // rising by exactly one shows that the 500 really arrived and was not retried, so the
        // unchanged state is the gate's reaction to a failure.
        const int before = m_server.requestCount();
        waitForTask(gate.loadStatus());
        QCOMPARE(m_server.requestCount(), before + 1);
        QCOMPARE(gate.state(), QString("allowed"));
        QVERIFY(findByName<QWidget>(&gate, "sampleButton")->isEnabled());
    }

    // A till restarted while the server cannot be reached: the last answer the server gave
    // decides, within the working time it named; a refusal it gave still holds.
    void unreachableServerKeepsToTheLastAnswer_data()
    {
        QTest::addColumn<QJsonObject>("reply");   // the server's last answer, at kNow (a Monday)
        QTest::addColumn<qint64>("laterSeconds"); // when the restarted till asks
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("title");
        // Two shifts on the Monday of kNow, 08:00 to 10:00 and 11:00 to 12:00, with an hour's gap
        // between them. The time in allowed_until, 10:00, is the end of the first one.
        const QJsonArray windows{
            QJsonObject{{"day_of_week", 0}, {"start_time", "08:00:00"}, {"end_time", "10:00:00"}},
            QJsonObject{{"day_of_week", 0}, {"start_time", "11:00:00"}, {"end_time", "12:00:00"}}};
        const QJsonObject allowed{{"access_allowed", true}, {"gate_required", false}};
        QJsonObject inWindow = allowed;
        inWindow.insert("allowed_until", isoIn(3600));
        inWindow.insert("shift_windows", windows);
        const QJsonObject blocked{{"access_allowed", false},
                                  {"gate_required", false},
                                  {"message", "Your access is blocked."}};
        const QJsonObject opensAt10{{"access_allowed", false},
                                    {"gate_required", true},
                                    {"next_allowed_at", isoIn(3600)},
                                    {"message", "Your shift has not started yet."}};
        // This answer names neither an end nor windows. At 11:00, two hours later, it still opens
        // the gate.
        QTest::newRow("allowed, two hours on") << allowed << qint64(7200) << "allowed"
                                               << "";
        // 13 hours after 09:00 is 22:00 on the same Monday. By then an allowance without a named
        // end no longer holds.
        QTest::newRow("allowed, a day on") << allowed << qint64(13 * 3600) << "waiting"
                                           << "Your shift starts soon";
        QTest::newRow("inside its window") << inWindow << qint64(1800) << "allowed"
                                           << "";
        // 5400 seconds lead to 10:30, inside the gap: the first window has ended and the second
        // has not begun.
        QTest::newRow("between its windows") << inWindow << qint64(5400) << "waiting"
                                             << "Your shift starts soon";
        // 7500 seconds lead to 11:05. The second window opens the gate again although
        // allowed_until has passed.
        QTest::newRow("in its next window") << inWindow << qint64(7500) << "allowed"
                                            << "";
        QTest::newRow("blocked stays blocked") << blocked << qint64(60) << "waiting"
                                               << "Workspace access is unavailable";
        QTest::newRow("before the opening it named") << opensAt10 << qint64(1800) << "waiting"
                                                     << "Your shift starts soon";
        // At 10:30 the opening at 10:00 is past, so a kept refusal turns into access without the
        // server confirming it. A refusal that names no opening, as in the blocked row, does not.
        QTest::newRow("after the opening it named") << opensAt10 << qint64(5400) << "allowed"
                                                    << "";
    }
    void unreachableServerKeepsToTheLastAnswer()
    {
        QFETCH(QJsonObject, reply);
        QFETCH(qint64, laterSeconds);
        QFETCH(QString, state);
        QFETCH(QString, title);
        answer(200, reply);
        {
            // The first gate lives only in this block. It must have its answer before it goes,
            // because the second gate can use only what was kept beyond the first one's life.
            EmployeeAccessGate online(samplePage);
            online.show();
            QTRY_VERIFY(online.state() != QString("loading"));
        }
        // Nothing is expected to listen on port 1 of the local machine, so the connection fails
        // without leaving it.
        ApiClient::setServerAddress(QStringLiteral("http://127.0.0.1:1"));
        m_now = kNow.addSecs(laterSeconds);
        EmployeeAccessGate restarted(samplePage);
        restarted.resize(1000, 700);
        restarted.show();
        QTRY_COMPARE(restarted.state(), state);
        if (state == QString("allowed")) {
            QVERIFY(findByName<QWidget>(&restarted, "sampleButton")->isEnabled());
            return;
        }
        QCOMPARE(restarted.panel()->title(), title);
        // Only the blocked row gets here with both flags false; its kept message must be shown
        // again word for word, not the text for a failed check.
        if (!reply.value("access_allowed").toBool() && !reply.value("gate_required").toBool())
            QCOMPARE(restarted.panel()->message(), reply.value("message").toString());
        // Between two windows it names, the next one's start is counted down to.
        if (reply.contains("shift_windows"))
            QCOMPARE(restarted.panel()->openingText(),
                     EmployeeAccessGate::openingText(kNow.addSecs(7200)));
    }

    // Without an answer kept on the device, an unreachable server still closes the workspace.
    void unreachableServerWithoutAnAnswerKept()
    {
        // Needs a start with no answer kept from before; a kept allowance could open the gate
        // here, as in the test above.
        ApiClient::setServerAddress(QStringLiteral("http://127.0.0.1:1"));
        EmployeeAccessGate gate(samplePage);
        gate.show();
        QTRY_COMPARE(gate.state(), QString("waiting"));
        QCOMPARE(gate.panel()->message(), QString("Unable to check your access time."));
    }

    // A reply that is not an object changes nothing: the first check keeps loading.
    void aBadReplyChangesNothing()
    {
        answer(200, QJsonArray{1, 2});
        EmployeeAccessGate gate(samplePage);
        gate.show();
        // The request is awaited first, because isChecking() may also be false before the check
        // has begun. Only then does a finished check prove that the list was received and ignored.
        QTRY_VERIFY(m_server.requestCount() >= 1);
        QTRY_VERIFY(!gate.isChecking());
        QCOMPARE(gate.state(), QString("loading"));
    }

    void theServerIsAskedEvery15Seconds()
    {
        // The two intervals swap their roles: a slow tick of 1000 ms and a poll every 80 ms. Four
        // requests are the first check and three polls, and they have to come although the gate is
        // already open.
        EmployeeAccessGate::setIntervalsForTests(1000, 80);
        EmployeeAccessGate gate(samplePage);
        gate.show();
        QTRY_COMPARE(gate.state(), QString("allowed"));
        QTRY_VERIFY(m_server.requestsTo("GET", "accounts/access-status/").size() >= 4);
    }

    void anExpiredSignInEndsTheSession()
    {
        AuthState state;
        state.isAuthenticated = true;
        state.role = QStringLiteral("cashier");
        authProvider()->setStateForTests(state);
        answer(401, QJsonObject{{"detail", "Token expired"}});
        Navigator nav;
        nav.registerRoute("/gate", [](const RouteArgs &) {
            return static_cast<QWidget *>(new EmployeeAccessGate(samplePage));
        });
        // An empty widget is enough for the sign-in page, as the test looks only at the route
        // names.
        nav.registerRoute("/auth/login", [](const RouteArgs &) { return new QWidget; });
        nav.resize(800, 600);
        nav.show();
        nav.replaceAll("/gate");
        // The 401 must replace the whole stack, leaving no gate to go back to. The signed-in state
        // and the Authorization header made from the token in setUp() must be gone as well.
        QTRY_COMPARE(nav.routeNames(), QStringList{"/auth/login"});
        QVERIFY(!authProvider()->state().isAuthenticated);
        QVERIFY(!ApiClient::httpHeaders().contains("Authorization"));
    }

    // Opened in light, the closed workspace (its countdown, wide and narrow) follows a switch
    // to dark and back.
    void closedWorkspaceFollowsThemeSwitch_data()
    {
        QTest::addColumn<int>("width");
        QTest::newRow("wide") << 1100;
        QTest::newRow("narrow") << 420;
    }
    void closedWorkspaceFollowsThemeSwitch()
    {
        QFETCH(int, width);
        useAppearance(false);
        answer(200, QJsonObject{{"access_allowed", false},
                                {"gate_required", true},
                                {"next_allowed_at", isoIn(3600)},
                                {"message", "Your shift has not started yet."}});
        EmployeeAccessGate gate(samplePage);
        gate.resize(width, 760);
        gate.show();
        QTRY_COMPARE(gate.state(), QString("waiting"));
        // The width is part of the name, so the wide and the narrow run do not share one.
        checkFollowsTheme(&gate, QStringLiteral("employee_access_gate_%1").arg(width));
    }

    void screenshotOfTheClosedWorkspace()
    {
        answer(200, QJsonObject{{"access_allowed", false},
                                {"gate_required", true},
                                {"next_allowed_at", isoIn(2 * 3600 + 14 * 60 + 9)},
                                {"message", "Your shift has not started yet."}});
        EmployeeAccessGate gate(samplePage);
        gate.resize(1100, 720);
        gate.show();
        QTRY_COMPARE(gate.state(), QString("waiting"));
        saveScreenshot(&gate, "employee_access_gate_waiting");
        gate.resize(420, 760);
        // Waits until the narrow layout is in place, which the headline's text shows, so that the
        // second picture is not taken halfway through the resize.
        QTRY_COMPARE(gate.panel()->findChild<QLabel *>("accessGateHeadline")->text(),
                     QString("Signed in"));
        saveScreenshot(&gate, "employee_access_gate_waiting_narrow");
    }
};

MIRVANTO_TEST_MAIN(TestEmployeeAccessGate)
#include "tst_employee_access_gate.moc"
