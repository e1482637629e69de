/*
 * Runs the session controller behind authProvider() against a local fake server and checks what a
 * user or a listener would notice: published state, stored secrets, sign-out calls and the refresh
 * timer. A test registers replies on m_server, signs in, then awaits the returned task or polls
 * while the timer does its work. Tokens of 3 s make the scheduled refresh fire within a test. The
 * server is shared by the tests, so setUp() puts its routes, its request log and the session back
 * to a known start. Hang lets a test hold replies back to play an outage.
 */
#include "session_fixture.h"
#include "shared/ui/tillora_toasts.h"
#include "support/short_deadline.h"
#include "support/test_main.h"

#include <QScopeGuard>
#include <QSignalSpy>
#include <QWidget>

#include <atomic>
#include <condition_variable>
#include <mutex>

using namespace mirvanto;
using namespace mirvanto::test;

namespace {

const QString kLogin = QStringLiteral("accounts/login/");
const QString kVerify = QStringLiteral("accounts/login/verify-2fa/");
const QString kRefresh = QStringLiteral("accounts/auth/token/refresh/");

// A server that stopped: every request it takes waits until released.
struct Hang
{
    // Guards `on`, and in one test also the refresh token the server rotates. A handler must let
    // go of it before it calls wait(), which locks the same non-recursive mutex.
    std::mutex mutex;
    std::condition_variable released;
    // Goes from true to false once and is never set back, so a handler that arrives after the
    // release passes straight through.
    bool on = true;

    void wait()
    {
        std::unique_lock lock(mutex);
        // The predicate covers a release that came before the wait began, as well as wake-ups
        // without a notification; a bare wait could sleep for good in the first case.
        released.wait(lock, [this] { return !on; });
    }
    void release()
    {
        {
            std::lock_guard lock(mutex);
            on = false;
        }
        // Wakes every waiter, since several held requests may be blocked at once, and does so
        // after the lock is dropped so that they can take the mutex immediately.
        released.notify_all();
    }
};

} // namespace

class TestAuthNotifier : public mirvanto::test::TestCase
{
    Q_OBJECT

private:
    FakeServer m_server;
    AuthNotifier *notifier() { return authProvider(); }
    const AuthState &state() { return notifier()->state(); }

    // `expiresIn` is the access token's life in seconds from now; nullopt makes a token without
    // "exp". The whole sign-in runs through the controller, so its follow-up steps and the refresh
    // timer are in place when this returns.
    void signIn(std::optional<qint64> expiresIn, const QString &role = "business_owner")
    {
        m_server.on("POST", kLogin, FakeReply::json(200, signInReply(role, makeJwt(expiresIn))));
        waitForTask(notifier()->login(QStringLiteral("olivia"), QStringLiteral("secret-1")));
        QVERIFY(state().isAuthenticated);
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY(m_server.start()); }

protected:
    void setUp() override
    {
        m_server.clearRoutes();
        m_server.clearRequests();
        resetSession(m_server);
        // Has to follow clearRoutes(), which would otherwise drop the branches a sign-in loads.
        serveBranches(m_server);
    }

private Q_SLOTS:
    // The rows sit on both sides of each change of rule: 121 s left gives 121 - 60 = 61, while 120
    // gives 120 - 2 = 118; 6 gives 6 - 2 = 4, while 5 gives 1. A token already past its end also
    // gets 1, so the delay is not zero or negative.
    void refreshDelay_data()
    {
        QTest::addColumn<qint64>("secondsLeft");
        QTest::addColumn<int>("delay");
        QTest::newRow("900") << qint64(900) << 840;
        QTest::newRow("121") << qint64(121) << 61;
        QTest::newRow("120") << qint64(120) << 118;
        QTest::newRow("6") << qint64(6) << 4;
        QTest::newRow("5") << qint64(5) << 1;
        QTest::newRow("past") << qint64(-30) << 1;
    }
    void refreshDelay()
    {
        QFETCH(qint64, secondsLeft);
        QFETCH(int, delay);
        QCOMPARE(AuthNotifier::refreshDelaySeconds(secondsLeft), delay);
    }

    void signInRunsTheFollowUpSteps()
    {
        QList<std::optional<qint64>> started;
        SessionHooks::addSignedInListener(
            [&started](std::optional<qint64> id) { started.push_back(id); });
        // The role comes with spaces and a capital to show that the published state holds the
        // canonical name, not the server's text.
        signIn(900, " Staff ");
        QCOMPARE(state().role, std::optional(QString("business_admin")));
        QCOMPARE(state().businessId, std::optional<qint64>(3));
        QVERIFY(!state().loading);
        // Comparing the whole list checks two things: the listener got the business id of the
        // reply, and it was called just once.
        QCOMPARE(started, (QList<std::optional<qint64>>{3}));
        QCOMPARE(BranchController::instance()->state().branches.size(), 1);
        QVERIFY(notifier()->hasRefreshTimer());
        // 900 s less the 60 s margin is 840 s. The 5 s of slack allow for the time that passes
        // between making the token and this line.
        QVERIFY(qAbs(notifier()->scheduledRefreshMs() - 840000) < 5000);
    }

    // With no expiry there is nothing to count back from: the sign-in still succeeds, but no timer
    // is started.
    void tokenWithoutExpSchedulesNoRefresh()
    {
        signIn(std::nullopt);
        QVERIFY(!state().exp);
        QVERIFY(!notifier()->hasRefreshTimer());
    }

    void failedSignInShowsTheError()
    {
        m_server.on("POST", kLogin,
                    FakeReply::json(401, QJsonObject{{"detail", "No active account found"}}));
        waitForTask(notifier()->login("olivia", "secret-1"));
        QCOMPARE(state().error, std::optional(QString("No active account found")));
        QVERIFY(!state().isAuthenticated);
        QVERIFY(!state().loading);
    }

    // Whatever way a sign-in fails, the error is the user's words: no "Exception: " before
    // them, no class name, no page.
    void signInFailuresReadPlainly_data()
    {
        QTest::addColumn<FakeReply>("reply");
        QTest::newRow("500") << FakeReply::json(500, QJsonObject{{"detail", "Server error."}});
        QTest::newRow("502 page") << FakeReply::htmlErrorPage(502);
        QTest::newRow("not JSON") << FakeReply::text(200, "<html>welcome</html>");
        QTest::newRow("no token") << FakeReply::json(200, QJsonObject{{"user", "olivia"}});
        // Held for 4000 ms, well over the 800 ms deadline set below, so the client gives up before
        // this reply is due.
        QTest::newRow("time-out") << FakeReply::json(200, QJsonObject{}).delayed(4000);
        // Names under .invalid are reserved and never resolve, so following the redirect could not
        // produce a sign-in either.
        QTest::newRow("307") << FakeReply::empty(307).withHeader("Location",
                                                                 "http://elsewhere.invalid/login/");
    }
    void signInFailuresReadPlainly()
    {
        QFETCH(FakeReply, reply);
        const int deadline = HttpClient::defaultDeadlineMs();
        HttpClient::setDefaultDeadlineMs(800);
        m_server.on("POST", kLogin, reply);
        waitForTask(notifier()->login("olivia", "secret-1"), 20000);
        // The deadline is shared by the whole process. It is put back before the first check,
        // because a failing QVERIFY returns at once and would leave 800 ms in force for the tests
        // that follow.
        HttpClient::setDefaultDeadlineMs(deadline);
        QVERIFY(!state().isAuthenticated);
        QVERIFY(!state().loading);
        QVERIFY(state().error);
        const QString error = *state().error;
        QVERIFY2(!error.trimmed().isEmpty(), qPrintable(error));
        QVERIFY2(!error.contains(QStringLiteral("Exception")), qPrintable(error));
        QVERIFY2(!error.contains(QStringLiteral("HttpFailure")), qPrintable(error));
        QVERIFY2(!error.contains(QLatin1Char('<')), qPrintable(error));
    }

    // A wrong code must not cost the user the challenge: both fields outlive the 400, so another
    // code can be entered without giving the password again. Success then clears the challenge and
    // the old error together.
    void failedTwoStepKeepsTheChallenge()
    {
        m_server.on("POST", kLogin,
                    FakeReply::json(200, QJsonObject{{"two_step_required", true},
                                                     {"challenge_token", "ch-9"}}));
        waitForTask(notifier()->login("olivia", "secret-1"));
        QVERIFY(state().twoStepRequired);
        QCOMPARE(state().challengeToken, std::optional(QString("ch-9")));

        m_server.on("POST", kVerify,
                    FakeReply::json(400, QJsonObject{{"detail", "Invalid verification code."}}));
        waitForTask(notifier()->completeTwoStepLogin("ch-9", "111111", std::nullopt, false));
        QCOMPARE(state().error, std::optional(QString("Invalid verification code.")));
        QVERIFY(state().twoStepRequired);
        QCOMPARE(state().challengeToken, std::optional(QString("ch-9")));

        m_server.on("POST", kVerify, FakeReply::json(200, signInReply("cashier", makeJwt(900))));
        waitForTask(notifier()->completeTwoStepLogin("ch-9", "222222", std::nullopt, false));
        QVERIFY(state().isAuthenticated);
        QVERIFY(!state().twoStepRequired);
        QVERIFY(!state().error);
        QCOMPARE(m_server.requestsTo("POST", kVerify)
                     .last()
                     .jsonObject()
                     .value("challenge_token")
                     .toString(),
                 QString("ch-9"));

        // Cancelling resets the complete state, even though the sign-in has already gone through
        // here.
        notifier()->cancelTwoStepLogin();
        QCOMPARE(state(), AuthState{});
    }

    // No reply to the scheduled refresh: the session stays and the refresh is tried again,
    // later each time, until the server answers.
    void refreshDuringAnOutageKeepsTheSession()
    {
        // Small values, so that at least three tries fit into the 8 s allowed below.
        AuthNotifier::setRetryBackoff(150, 600);
        signIn(3); // refreshed after 1 s
        m_server.on("POST", kRefresh, FakeReply::dropped());
        int signedOut = 0;
        SessionHooks::addSignedOutListener([&signedOut] { ++signedOut; });

        // At least three rather than exactly three: the retries go on while this polls, and the
        // network layer may repeat a dropped request by itself.
        QTRY_VERIFY_WITH_TIMEOUT(m_server.requestsTo("POST", kRefresh).size() >= 3, 8000);
        QTRY_VERIFY(notifier()->hasRefreshTimer()); // the next try
        QVERIFY(state().isAuthenticated);
        QVERIFY(!state().error);
        QVERIFY(storedSecret("jwt_token").has_value());
        QCOMPARE(signedOut, 0);

        const QString fresh = makeJwt(900, "fresh");
        // Takes the place of the dropped route while the retries are running, so the next one to
        // arrive succeeds without any call from the test.
        m_server.on("POST", kRefresh, FakeReply::json(200, QJsonObject{{"access", fresh}}));
        QTRY_COMPARE_WITH_TIMEOUT(storedSecret("jwt_token"), std::optional(fresh), 5000);
        QTRY_VERIFY(qAbs(notifier()->scheduledRefreshMs() - 840000) < 5000);
        QVERIFY(state().isAuthenticated);
    }

    // The server stops past the token's life (the refresh sent before is taken, its answer
    // held) and then goes on. The refresh is never sent again with the refresh token the first
    // one spent, a request made meanwhile waits for the new token instead of going with the
    // spent one, and the session stays.
    void aHangPastTheTokensLifeKeepsTheSession()
    {
        // The refresh leaves about 1 s after sign-in and is still held when the token has been
        // dead for 200 ms, at about 3.2 s. That is over 2 s of waiting, longer than these 1500 ms,
        // so a refresh bound by the ordinary deadline would have been given up and perhaps sent
        // again.
        const ShortDeadline deadline(1500); // what an ordinary request waits at most
        AuthNotifier::setRetryBackoff(100, 200);
        const auto hang = std::make_shared<Hang>();
        // Opens the gate on every way out, including a failed check, so no handler stays blocked.
        // The handlers share ownership of the Hang because the server outlives this function.
        const auto go = qScopeGuard([hang] { hang->release(); });
        const QString fresh = makeJwt(900, "fresh");
        // A fair server that turns its refresh tokens over as each refresh is taken.
        auto current = std::make_shared<QString>(QStringLiteral("refresh-1"));
        m_server.on("POST", kRefresh, [hang, current, fresh](const FakeRequest &request) {
            FakeReply reply = FakeReply::json(401, QJsonObject{{"detail", "Token is blacklisted"}});
            {
                // Comparing and replacing the token is one step under the lock, so two refreshes
                // with "refresh-1" could not both be accepted.
                std::lock_guard lock(hang->mutex);
                if (request.jsonObject().value("refresh").toString() == *current) {
                    *current = QStringLiteral("refresh-2");
                    reply =
                        FakeReply::json(200, QJsonObject{{"access", fresh}, {"refresh", *current}});
                }
            }
            // The answer is settled before the wait: the old refresh token is spent as soon as the
            // request arrives, although the client learns of it much later.
            hang->wait();
            return reply;
        });
        // Held as well, so that no reply on this path tells the client the server is alive. The
        // next test answers it and expects the opposite outcome.
        m_server.on("GET", kRefresh, [hang](const FakeRequest &) {
            hang->wait();
            return FakeReply::json(405, QJsonObject{{"detail", "Method \"GET\" not allowed."}});
        });
        // Accepts the new token only. A read sent early with the old one would get 401 and show up
        // below as a wrong status or a second request.
        m_server.on("GET", "business-settings/me/", [hang, fresh](const FakeRequest &request) {
            hang->wait();
            if (request.header("Authorization") != "Bearer " + fresh)
                return FakeReply::json(401, QJsonObject{{"detail", "Invalid or expired token."}});
            return FakeReply::json(200, QJsonObject{{"business", 3}});
        });
        int signedOut = 0;
        SessionHooks::addSignedOutListener([&signedOut] { ++signedOut; });

        signIn(3); // refreshed after 1 s, gone after 3 s
        // Copied now, because a finished refresh moves the expiry in the state.
        const QDateTime expiry = *state().exp;
        QTRY_VERIFY_WITH_TIMEOUT(QDateTime::currentDateTime() > expiry.addMSecs(200), 10000);
        QCOMPARE(m_server.requestsTo("POST", kRefresh).size(), 1);

        // A QCoro task starts running when it is called, so the read is already under way, with an
        // expired token, when the server is let go.
        QCoro::Task<HttpResponse> asked = ApiClient::client().get("business-settings/me/");
        hang->release();
        const HttpResponse answer = waitForTask(std::move(asked));
        QCOMPARE(answer.status(), 200);

        QVERIFY(state().isAuthenticated);
        QVERIFY(!state().error);
        QCOMPARE(signedOut, 0);
        QCOMPARE(m_server.requestsTo("POST", kRefresh).size(), 1);
        QCOMPARE(storedSecret("jwt_token"), std::optional(fresh));
        // The rotated token must be saved too; the next refresh would otherwise send the spent
        // "refresh-1" and be refused.
        QCOMPARE(storedSecret("refresh_token"), std::optional(QString("refresh-2")));
        const auto reads = m_server.requestsTo("GET", "business-settings/me/");
        QCOMPARE(reads.size(), 1);
        QCOMPARE(reads.first().header("Authorization"), "Bearer " + fresh);
        QTRY_VERIFY(qAbs(notifier()->scheduledRefreshMs() - 840000) < 5000);
    }

    // A refresh that waits for its answer while the server answers everything else (its
    // connection is lost) is given up and sent again, and the session goes on.
    void aRefreshLostWhileTheServerAnswersIsSentAgain()
    {
        const ShortDeadline deadline(300);
        AuthNotifier::setRetryBackoff(50, 100);
        const auto hang = std::make_shared<Hang>();
        const auto go = qScopeGuard([hang] { hang->release(); });
        const QString fresh = makeJwt(900, "fresh");
        auto sent = std::make_shared<std::atomic<int>>(0);
        m_server.on("POST", kRefresh, [hang, sent, fresh](const FakeRequest &) {
            // Only the first refresh is held. Its late 503 is sent when the guard opens the gate
            // at the end, by which time the second has renewed the session.
            if (++*sent > 1) return FakeReply::json(200, QJsonObject{{"access", fresh}});
            hang->wait();
            return FakeReply::json(503, QJsonObject{});
        });
        // Even a 405 proves that the server answers. That is what separates a lost refresh, which
        // may be sent again, from a stopped server, where the client must keep waiting.
        m_server.on("GET", kRefresh, FakeReply::json(405, QJsonObject{}));
        signIn(3);
        QTRY_COMPARE_WITH_TIMEOUT(storedSecret("jwt_token"), std::optional(fresh), 10000);
        QCOMPARE(m_server.requestsTo("POST", kRefresh).size(), 2);
        QVERIFY(!m_server.requestsTo("GET", kRefresh).isEmpty());
        QVERIFY(state().isAuthenticated);
    }

    void rejectedRefreshSignsOut()
    {
        QWidget window;
        window.resize(600, 400);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        signIn(3);
        int signedOut = 0;
        SessionHooks::addSignedOutListener([&signedOut] { ++signedOut; });
        // A 401 is an answer about the token itself, unlike a dropped connection, so the session
        // ends at the first refusal and no retry is scheduled.
        m_server.on("POST", kRefresh,
                    FakeReply::json(401, QJsonObject{{"detail", "Token is invalid or expired"}}));
        QTRY_VERIFY_WITH_TIMEOUT(!state().isAuthenticated, 5000);
        QCOMPARE(state().error, std::optional(QString("Session expired. Please login again.")));
        QCOMPARE(signedOut, 1);
        QVERIFY(!storedSecret("jwt_token"));
        QVERIFY(!PreferencesStore::contains("user_role"));
        QVERIFY(!notifier()->hasRefreshTimer());
        // The user is told why the sign-in screen came back.
        QTRY_VERIFY(TilloraToasts::activeToast());
        QCOMPARE(TilloraToasts::activeToast()->property("message").toString(),
                 QStringLiteral("Your session ended; please sign in again."));
    }

    void logoutEndsEverything()
    {
        signIn(900);
        int signedOut = 0;
        SessionHooks::addSignedOutListener([&signedOut] { ++signedOut; });
        waitForTask(notifier()->logout());
        // A chosen sign-out leaves a default state with no error text, where a refused refresh
        // leaves one behind.
        QCOMPARE(state(), AuthState{});
        QCOMPARE(signedOut, 1);
        QVERIFY(!notifier()->hasRefreshTimer());
        QVERIFY(!storedSecret("jwt_token"));
        QVERIFY(!ApiClient::authToken());
    }

    // A sign-up without a password cannot sign in: it ends idle with the business it stored.
    void signupWithoutPasswordDoesNotSignIn()
    {
        // The reply carries a usable access token on purpose: with no password in the payload the
        // controller must still post no login and start no timer.
        m_server.on("POST", "accounts/auth/signup-with-business/",
                    FakeReply::json(201, signInReply("business_owner", makeJwt(900))));
        waitForTask(notifier()->signupWithBusiness(
            {{"email", "olivia@example.com"}, {"business_name", "Demo Traders"}}));
        QVERIFY(!state().loading);
        QVERIFY(!state().isAuthenticated);
        QVERIFY(!state().error);
        QCOMPARE(state().businessId, std::optional<qint64>(3));
        QVERIFY(m_server.requestsTo("POST", kLogin).isEmpty());
        QVERIFY(!notifier()->hasRefreshTimer());
    }

    void initWithoutStoredTokenStaysSignedOut()
    {
        // A branch left from earlier use; init() has to drop it when it finds no session to go
        // with it.
        ApiClient::setBranchId(4);
        waitForTask(notifier()->init());
        QVERIFY(!state().isAuthenticated);
        QVERIFY(!ApiClient::branchId());
        QVERIFY(!notifier()->hasRefreshTimer());
    }
};

// The .moc include has to stay below the class: Q_OBJECT in a .cpp file needs moc's code in the
// same translation unit, after the full definition.
MIRVANTO_TEST_MAIN(TestAuthNotifier)
#include "tst_auth_notifier.moc"
