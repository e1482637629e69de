// The session end to end, through the program's window: sign-in with and without two-step
// verification, a second start with the stored session, and the start-up refresh.

#include "app/mirvanto_app.h"
#include "app/mirvanto_bootstrap.h"
#include "features/auth/login_screen.h"
#include "features/auth/two_step_dialog.h"
#include "features/operator/operator_dashboard_screen.h"
#include "platform/navigator.h"
#include "session_fixture.h"
#include "shared/ui/tillora_text_field.h"
#include "support/demo_backend_process.h"
#include "support/fit_check.h"
#include "support/test_main.h"
#include "support/theme_follow.h"
#include "support/widget_helpers.h"

#include <QElapsedTimer>
#include <QLineEdit>
#include <QPainter>
#include <QScopeGuard>

#include <memory>

using namespace mirvanto;
using namespace mirvanto::test;

namespace {

// These relative paths serve twice: the tests register replies under them and later look up the
// recorded requests with the same constant, so both sides always match.
const QString kLogin = QStringLiteral("accounts/login/");
const QString kVerify = QStringLiteral("accounts/login/verify-2fa/");
const QString kRefresh = QStringLiteral("accounts/auth/token/refresh/");

// The window with a dialog drawn over it where the dialog stands.
void saveWindowWithDialog(QWidget *window, QWidget *dialog, const QString &name)
{
    // grab() renders the window with its child widgets but no other top-level window, so the
    // dialog is grabbed on its own and painted in below.
    QPixmap shot = window->grab();
    {
        // The inner block ends the painter before the pixmap is saved; a pixmap should not be read
        // while a painter is still active on it.
        QPainter p(&shot);
        p.fillRect(shot.rect(), QColor(0, 0, 0, 110));
        // Both origins are taken in screen coordinates, so their difference is the dialog's place
        // inside the window: a dialog at (340, 260) over a window at (100, 100) is drawn at (240,
        // 160).
        const QPoint at = dialog->mapToGlobal(QPoint(0, 0)) - window->mapToGlobal(QPoint(0, 0));
        p.drawPixmap(at, dialog->grab());
    }
    QString folder = qEnvironmentVariable("MIRVANTO_SCREENSHOT_DIR");
    if (folder.isEmpty()) folder = QDir::currentPath();
    QDir().mkpath(folder);
    // A failed QVERIFY returns from this helper only; the test is marked as failed, but the
    // calling function runs on.
    QVERIFY(shot.save(QDir(folder).filePath(name + ".png")));
}

} // namespace

// Drives the real window against a local fake server and judges the result by the navigator's
// route stack, the requests the server recorded and the stored secrets. The server lives for the
// whole run, while its routes and requests are cleared before each test. Most tests register their
// replies first, open the window on the sign-in page, fill in the form and then poll, because
// sign-in and navigation finish in the event loop. Tests of a later start store a session first
// and then build a new window over it.
class TestLoginFlow : public mirvanto::test::TestCase
{
    Q_OBJECT

private:
    FakeServer m_server;
    // Owned here and replaced whenever a test simulates a new run. Widget pointers taken from an
    // earlier window must not be used after a reset.
    std::unique_ptr<MirvantoBootstrap> m_window;

    // Looked up on each call instead of being kept, since a restart replaces the window and the
    // navigator with it. Null as long as there is no window or the window has no app.
    Navigator *nav()
    {
        return m_window && m_window->app() ? m_window->app()->navigator() : nullptr;
    }

    // Builds the window with the given program arguments and returns once it is exposed and
    // reports itself ready. The routes a test needs at start-up must be registered before this
    // call.
    void start(const QStringList &arguments = {})
    {
        m_window = std::make_unique<MirvantoBootstrap>(arguments);
        m_window->resize(1100, 760);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        QTRY_VERIFY(m_window->isReady());
    }
    // Like a new run of the program: what is stored stays, what is in memory goes.
    void restart()
    {
        // The old window goes first, so that nothing in it is still running when the session under
        // it is reset.
        m_window.reset();
        resetSession(m_server, true);
        start();
    }

    // Starts the program directly on the sign-in route and polls for the screen. Returns null if
    // it does not appear in time, which is why callers check the pointer before using it.
    LoginScreen *openLogin()
    {
        start({"#/auth/login"});
        LoginScreen *screen = nullptr;
        // On failure QTRY_VERIFY executes a plain return without a value, which would not compile
        // in a function that returns a pointer. The lambda gives it a void function to return
        // from.
        [&] { QTRY_VERIFY((screen = m_window->findChild<LoginScreen *>())); }();
        return screen;
    }

    void fillIn(LoginScreen *screen, const QString &identity, const QString &password)
    {
        typeText(findByName<TilloraTextField>(screen, "identityField")->lineEdit(), identity);
        typeText(findByName<TilloraTextField>(screen, "passwordField")->lineEdit(), password);
    }

    TwoStepDialog *waitForDialog(LoginScreen *screen)
    {
        TwoStepDialog *dialog = nullptr;
        // The pointer is fetched again on each poll, and the && keeps isVisible() from being
        // called while there is no dialog yet. The lambda is there for the same reason as in
        // openLogin().
        [&] { QTRY_VERIFY((dialog = screen->twoStepDialog()) && dialog->isVisible()); }();
        return dialog;
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY(m_server.start()); }

protected:
    void setUp() override
    {
        AuthNotifier::setRetryBackoff(200, 400);
        // Clearing comes before the default routes are laid down, or it would remove them too.
        // Tests then add their own replies on top of the branch list and the profile.
        m_server.clearRoutes();
        m_server.clearRequests();
        resetSession(m_server);
        serveBranches(m_server);
        m_server.on("GET", "accounts/profile/", FakeReply::json(200, QJsonObject{{"id", 7}}));
    }
    // A failed check returns from the test body at once and skips whatever follows it, so the
    // window is dropped here and not at the end of each test.
    void tearDown() override
    {
        m_window.reset();
        AuthNotifier::setRetryBackoff(200, 400);
    }

private Q_SLOTS:
    // The two-step dialog over the sign-in screen, with its error, fits windows of 420, 800 and
    // 1400 px in both themes.
    void twoStepDialogFits_data() { addFitRows(FitRows::widthsInOne); }
    void twoStepDialogFits()
    {
        QFETCH(bool, dark);
        ThemeController::setApplyToApplication(true); // its check boxes read the palette
        // The flag is global to the program, and a failed check leaves the function early, so a
        // scope guard turns it off on every way out. Locals are destroyed in reverse order: the
        // appearance object below goes first, while the flag is still on.
        const auto restore = qScopeGuard([] { ThemeController::setApplyToApplication(false); });
        const InAppearance appearance(dark);
        // A 200 reply that carries a challenge instead of a session is what makes the sign-in
        // screen open the dialog.
        m_server.on("POST", kLogin,
                    FakeReply::json(200, QJsonObject{{"two_step_required", true},
                                                     {"challenge_token", "ch-1"}}));
        LoginScreen *screen = openLogin();
        QVERIFY(screen);
        fillIn(screen, "olivia", "secret-1");
        click(findByName(screen, "loginButton"));
        TwoStepDialog *dialog = waitForDialog(screen);
        QVERIFY(dialog);
        // One digit short on purpose: the error this provokes is part of the layout to be
        // measured, and it needs no verify route on the server.
        typeText(findByName<TilloraTextField>(dialog, "authenticatorCodeField")->lineEdit(),
                 "12345");
        click(findByName(dialog, "twoStepVerifyButton"));
        QTRY_VERIFY(dialog->errorText().has_value());
        checkFitsAtEveryWidth(dialog, QStringLiteral("fit_two_step_dialog"), 900, dark);
    }

    // Each row pairs the role in the sign-in reply with the route it must land on and the object
    // name of that route's page widget.
    void signInLandsOnTheRolesHome_data()
    {
        QTest::addColumn<QString>("role");
        QTest::addColumn<QString>("home");
        QTest::addColumn<QString>("page");
        QTest::newRow("owner") << "owner"
                               << "/admin"
                               << "adminHomePage";
        QTest::newRow("cashier") << "cashier"
                                 << "/employee"
                                 << "employeeHomePage";
        QTest::newRow("operator") << "platform_operator"
                                  << "/operator"
                                  << "operatorDashboard";
    }
    void signInLandsOnTheRolesHome()
    {
        QFETCH(QString, role);
        QFETCH(QString, home);
        QFETCH(QString, page);
        m_server.on("POST", kLogin, FakeReply::json(200, signInReply(role, makeJwt(900))));
        LoginScreen *screen = openLogin();
        QVERIFY(screen);
        QTRY_VERIFY(screen->isVisible());
        // The form looks the same for all three roles, so one row is enough for the picture.
        if (role == "owner") saveScreenshot(m_window.get(), "login_screen");

        // The spaces around the name are deliberate: the request checked below must carry "olivia"
        // without them.
        fillIn(screen, "  olivia ", "secret-1");
        click(findByName(screen, "loginButton"));
        // The whole stack is compared, not only its top: the sign-in route must be gone, so that
        // going back cannot return to the form.
        QTRY_COMPARE(nav()->routeNames(), QStringList{home});
        // The route can change before its page is on show, so the widget is awaited separately;
        // the first lookup guards the second against null.
        QTRY_VERIFY(m_window->findChild<QWidget *>(page) &&
                    m_window->findChild<QWidget *>(page)->isVisible());
        // value(0) yields a default-constructed request when none was recorded, so a missing
        // request shows up as a failed comparison and not as an out-of-range access.
        const QJsonObject sent = m_server.requestsTo("POST", kLogin).value(0).jsonObject();
        QCOMPARE(sent.value("identity").toString(), QString("olivia"));
        QCOMPARE(sent.value("password").toString(), QString("secret-1"));
        QTest::qWait(100);
        saveScreenshot(m_window.get(), "home_" + role);
        if (role == "platform_operator") {
            auto *operatorHome = findByName<OperatorDashboardScreen>(m_window.get(), page);
            QCOMPARE(operatorHome->roleChipText(), QString("PLATFORM_OPERATOR"));
            {
                ThemeController::setApplyToApplication(true);
                const auto restore =
                    qScopeGuard([] { ThemeController::setApplyToApplication(false); });
                // A failure inside the helper does not end this function, so its result is checked
                // and the test stops here; the guard still resets the flag.
                if (!checkFollowsTheme(m_window.get(), QStringLiteral("home_platform_operator")))
                    return;
            }
            click(findByName(operatorHome, "operatorLogoutButton"));
            QTRY_COMPARE(nav()->routeNames(), QStringList{"/landing"});
            // Checked without polling: the stored token must already be gone by the time the
            // landing route is reached.
            QVERIFY(!storedSecret("jwt_token"));
        }
    }

    // The post-login splash holds for its 800 ms while it asks for the profile, then replaces
    // the stack with the session's home; a profile that fails to load keeps nobody out.
    void splashWaitsAndIgnoresAFailedProfile()
    {
        m_server.on("POST", kLogin, FakeReply::json(200, signInReply("owner", makeJwt(900))));
        // Registered before the sign-in, so the splash that follows the login meets the failing
        // profile as well as the one pushed by hand below.
        m_server.on("GET", "accounts/profile/", FakeReply::json(500, QJsonObject{{"detail", "x"}}));
        LoginScreen *screen = openLogin();
        QVERIFY(screen);
        QTRY_VERIFY(screen->isVisible());
        fillIn(screen, "olivia", "secret-1");
        click(findByName(screen, "loginButton"));
        QTRY_COMPARE(nav()->routeNames(), QStringList{"/admin"});
        // Forgets the profile request of the first splash, so that the last check can only be met
        // by the second one.
        m_server.clearRequests();

        QElapsedTimer clock;
        // Started before the push, so the measured time covers the whole wait and cannot come out
        // shorter than it.
        clock.start();
        nav()->push(QStringLiteral("/auth/boot"));
        // Holds immediately after the push and proves that the splash was really on the stack;
        // without it the next comparison could pass on the old /admin entry.
        QCOMPARE(nav()->routeNames(), (QStringList{"/admin", "/auth/boot"}));
        QTRY_COMPARE(nav()->routeNames(), QStringList{"/admin"});
        // The wait is a coarse timer, which Qt may fire up to 5% early.
        QVERIFY2(clock.elapsed() >= 760, qPrintable(QString::number(clock.elapsed())));
        QVERIFY(!m_server.requestsTo("GET", "accounts/profile/").isEmpty());
    }

    void failedSignInShowsTheBanner()
    {
        m_server.on("POST", kLogin,
                    FakeReply::json(401, QJsonObject{{"detail", "No active account found"}}));
        LoginScreen *screen = openLogin();
        QVERIFY(screen);
        fillIn(screen, "olivia", "secret-1");
        click(findByName(screen, "loginButton"));
        // The banner carries the server's detail text unchanged. Comparing with an optional also
        // tells a missing banner from an empty one.
        QTRY_COMPARE(screen->bannerText(), std::optional(QString("No active account found")));
        QVERIFY(showsText(screen, "No active account found"));
        saveScreenshot(m_window.get(), "login_error");
        {
            ThemeController::setApplyToApplication(true);
            const auto restore = qScopeGuard([] { ThemeController::setApplyToApplication(false); });
            if (!checkFollowsTheme(m_window.get(), QStringLiteral("login_error"))) return;
        }
        click(findByName(screen, "loginErrorDismissButton"));
        QTRY_VERIFY(!screen->bannerText());
        // Dismissing the banner must not navigate: the user stays on the form.
        QCOMPARE(nav()->routeNames(), QStringList{"/auth/login"});
    }

    // A sign-in reply that trickles in for ever ends by the deadline: the screen shows the
    // failure and can be used again.
    void tricklingSignInEnds()
    {
        // Because bytes keep arriving, a limit on silence alone would not end this reply; the
        // deadline has to cap the request as a whole. It is shortened to 900 ms to keep the test
        // quick.
        HttpClient::setDefaultDeadlineMs(900);
        m_server.on("POST", kLogin,
                    FakeReply::json(200, signInReply("owner", makeJwt(900))).trickled(200));
        LoginScreen *screen = openLogin();
        QVERIFY(screen);
        fillIn(screen, "olivia", "secret-1");
        auto *login = findByName<QWidget>(screen, "loginButton");
        click(login);
        // 4000 ms leaves ample room above the 900 ms deadline while still failing if the request
        // is left hanging.
        QTRY_VERIFY_WITH_TIMEOUT(screen->bannerText().has_value(), 4000);
        QVERIFY2(screen->bannerText()->contains(QStringLiteral("did not answer in time")),
                 qPrintable(*screen->bannerText()));
        QTRY_VERIFY(login->isEnabled());
        QCOMPARE(nav()->routeNames(), QStringList{"/auth/login"});
    }

    // Takes one sign-in through every turn of the dialog: two codes refused locally, a cancel,
    // then a second dialog with a code refused by the server and one accepted. The final request
    // count depends on the local refusals having sent nothing.
    void twoStepVerification()
    {
        m_server.on("POST", kLogin,
                    FakeReply::json(200, QJsonObject{{"two_step_required", true},
                                                     {"challenge_token", "ch-1"}}));
        LoginScreen *screen = openLogin();
        QVERIFY(screen);
        fillIn(screen, "olivia", "secret-1");
        click(findByName(screen, "loginButton"));
        TwoStepDialog *dialog = waitForDialog(screen);
        QVERIFY(dialog);
        saveWindowWithDialog(m_window.get(), dialog, "two_step_dialog");

        // Five digits are refused before anything is sent.
        auto *code = findByName<TilloraTextField>(dialog, "authenticatorCodeField");
        typeText(code->lineEdit(), "12345");
        click(findByName(dialog, "twoStepVerifyButton"));
        QTRY_COMPARE(dialog->errorText(), std::optional(QString("Enter 6 digits.")));
        saveWindowWithDialog(m_window.get(), dialog, "two_step_dialog_error");

        // A recovery code must have 12 characters or more.
        click(findByName(dialog, "useRecoveryCodeSwitch"));
        auto *recovery = findByName<TilloraTextField>(dialog, "recoveryCodeField");
        QTRY_VERIFY(recovery->isVisible());
        // 11 characters with the hyphens, 9 without, so it is below 12 whichever way they are
        // counted. Return must submit just as the button does.
        typeText(recovery->lineEdit(), "ABCD-EFGH-I");
        pressKey(recovery->lineEdit(), Qt::Key_Return);
        QTRY_COMPARE(dialog->errorText(), std::optional(QString("Enter a valid recovery code.")));
        // Both refusals so far came from the dialog itself; the server has not been asked.
        QCOMPARE(m_server.requestsTo("POST", kVerify).size(), 0);

        // Cancel: back to the form as it was.
        click(findByName(dialog, "twoStepCancelButton"));
        QTRY_VERIFY(!screen->twoStepDialog());
        QVERIFY(!screen->isTwoStepDialogOpen());
        // Equal to a default-constructed state: an abandoned challenge leaves no trace of a
        // session behind.
        QCOMPARE(authProvider()->state(), AuthState{});
        QCOMPARE(findByName<TilloraTextField>(screen, "identityField")->text(), QString("olivia"));
        QCOMPARE(findByName<TilloraTextField>(screen, "passwordField")->text(),
                 QString("secret-1"));
        QCOMPARE(nav()->routeNames(), QStringList{"/auth/login"});

        // Again, with a wrong code and then the right one.
        m_server.on("POST", kVerify, [](const FakeRequest &request) {
            if (request.jsonObject().value("code").toString() != "123456")
                return FakeReply::json(400, QJsonObject{{"detail", "Invalid verification code."}});
            return FakeReply::json(200, signInReply("staff", makeJwt(900)));
        });
        // The form kept its contents after the cancel, so the button alone starts a new sign-in.
        click(findByName(screen, "loginButton"));
        dialog = waitForDialog(screen);
        QVERIFY(dialog);
        // The second dialog is awaited afresh, so its field is looked up again; the earlier
        // pointer belonged to the cancelled one.
        code = findByName<TilloraTextField>(dialog, "authenticatorCodeField");
        typeText(code->lineEdit(), "654321");
        pressKey(code->lineEdit(), Qt::Key_Return);
        QTRY_COMPARE(dialog->errorText(), std::optional(QString("Invalid verification code.")));
        // A refused code must leave the dialog ready for another try, since the next code goes
        // into the same field.
        QVERIFY(!dialog->isVerifying());
        typeText(code->lineEdit(), "123456");
        click(findByName(dialog, "twoStepVerifyButton"));
        QTRY_COMPARE(nav()->routeNames(), QStringList{"/admin"});
        QTRY_VERIFY(m_window->findChild<QWidget *>("adminHomePage"));

        const QList<FakeRequest> verifies = m_server.requestsTo("POST", kVerify);
        // One for 654321 and one for 123456; the five-digit attempt is not among them.
        QCOMPARE(verifies.size(), 2);
        const QJsonObject last = verifies.last().jsonObject();
        QCOMPARE(last.value("challenge_token").toString(), QString("ch-1"));
        // Nobody touched the switch in this test, so remembering the device is on by default. The
        // recovery code typed into the cancelled dialog must not turn up in this request either.
        QCOMPARE(last.value("remember_device").toBool(), true);
        QVERIFY(!last.contains("recovery_code"));
    }

    void recoveryCodeSendsAnEmptyCode()
    {
        m_server.on("POST", kLogin,
                    FakeReply::json(200, QJsonObject{{"two_step_required", true},
                                                     {"challenge_token", "ch-2"}}));
        m_server.on("POST", kVerify, FakeReply::json(200, signInReply("cashier", makeJwt(900))));
        LoginScreen *screen = openLogin();
        QVERIFY(screen);
        fillIn(screen, "olivia", "secret-1");
        click(findByName(screen, "loginButton"));
        TwoStepDialog *dialog = waitForDialog(screen);
        QVERIFY(dialog);
        click(findByName(dialog, "useRecoveryCodeSwitch"));
        // The switch starts out on, so a single click turns it off, and the request must then say
        // false.
        click(findByName(dialog, "rememberDeviceSwitch"));
        typeText(findByName<TilloraTextField>(dialog, "recoveryCodeField")->lineEdit(),
                 "  ABCD-EFGH-IJKL ");
        click(findByName(dialog, "twoStepVerifyButton"));
        QTRY_COMPARE(nav()->routeNames(), QStringList{"/employee"});
        const QJsonObject sent = m_server.requestsTo("POST", kVerify).last().jsonObject();
        QCOMPARE(sent.value("code").toString(), QString(""));
        // The outer spaces are trimmed, but the hyphens are sent as typed.
        QCOMPARE(sent.value("recovery_code").toString(), QString("ABCD-EFGH-IJKL"));
        QCOMPARE(sent.value("remember_device").toBool(), false);
    }

    // A second start with the stored session goes straight to the home.
    void secondStartGoesHome()
    {
        m_server.on("POST", kLogin, FakeReply::json(200, signInReply("owner", makeJwt(900))));
        LoginScreen *screen = openLogin();
        QVERIFY(screen);
        fillIn(screen, "olivia", "secret-1");
        click(findByName(screen, "loginButton"));
        QTRY_COMPARE(nav()->routeNames(), QStringList{"/admin"});

        restart();
        // Compared without polling: right after the start the splash must still be the current
        // route, before the stored session leads on to the home.
        QCOMPARE(nav()->currentRouteName(), QString("/"));
        QVERIFY(showsText(m_window.get(), "Preparing your workspace..."));
        saveScreenshot(m_window.get(), "splash");
        QTRY_COMPARE(nav()->routeNames(), QStringList{"/admin"});
        // The stored token is still valid, so no refresh is needed. The login count spans both
        // starts: one from the form, none from the second run.
        QCOMPARE(m_server.requestsTo("POST", kRefresh).size(), 0);
        QCOMPARE(m_server.requestsTo("POST", kLogin).size(), 1);

        // Opening the sign-in page with a live session goes home without the form.
        m_window.reset();
        resetSession(m_server, true);
        start({"#/auth/login"});
        QVERIFY(showsText(m_window.get(), "Checking your session..."));
        QTRY_COMPARE(nav()->routeNames(), QStringList{"/admin"});
        QVERIFY(!m_window->findChild<LoginScreen *>());
    }

    // A start-up whose branch list trickles in for ever still reaches the home by the deadline.
    void tricklingStartUpEnds()
    {
        m_server.on("POST", kLogin, FakeReply::json(200, signInReply("owner", makeJwt(900))));
        // Signs in through the service without a window, just to leave a stored session for the
        // start below.
        waitForTask(AuthService().login("olivia", "secret-1"));
        // Shortened only after the login, so that the limit bears on the start-up requests alone.
        HttpClient::setDefaultDeadlineMs(900);
        m_server.on("GET", "branches/me/",
                    FakeReply::json(200, QByteArray(R"({"branches":[{"id":1,"name":"Main"}],)"
                                                    R"("primary_branch":1})"))
                        .trickled(200));
        resetSession(m_server, true);
        start();
        QTRY_COMPARE_WITH_TIMEOUT(nav()->routeNames(), QStringList{"/admin"}, 5000);
        QTRY_VERIFY(m_window->findChild<QWidget *>("adminHomePage") &&
                    m_window->findChild<QWidget *>("adminHomePage")->isVisible());
    }

    // A 401 to the session's token asks for one refresh: a rejected one ends the session on
    // the sign-in screen; a granted one keeps it, and the refused call is not sent again.
    void serverRefusedSession_data()
    {
        QTest::addColumn<bool>("refreshGranted");
        QTest::newRow("refresh rejected") << false;
        QTest::newRow("refresh granted") << true;
    }
    void serverRefusedSession()
    {
        QFETCH(bool, refreshGranted);
        m_server.on("POST", kLogin, FakeReply::json(200, signInReply("owner", makeJwt(900))));
        LoginScreen *screen = openLogin();
        QVERIFY(screen);
        fillIn(screen, "olivia", "secret-1");
        click(findByName(screen, "loginButton"));
        QTRY_COMPARE(nav()->routeNames(), QStringList{"/admin"});

        // The extra tag makes this token differ from the one issued at sign-in, so the comparison
        // below can tell that it was really replaced.
        const QString fresh = makeJwt(900, "fresh");
        m_server.on("POST", kRefresh,
                    refreshGranted
                        ? FakeReply::json(200, QJsonObject{{"access", fresh}})
                        : FakeReply::json(401, QJsonObject{{"detail", "Token is blacklisted"}}));
        m_server.on("GET", "reports/x/", FakeReply::json(401, QJsonObject{{"detail", "expired"}}));
        // From here on the counts start at zero, so the sign-in's own traffic does not disturb the
        // exact numbers checked at the end.
        m_server.clearRequests();
        bool refused = false;
        // A refused call surfaces as an exception out of waitForTask(). The flag stays false if
        // the call succeeds or fails with another status, and the check after the block catches
        // both.
        try {
            waitForTask(ApiClient::client().get(QStringLiteral("reports/x/")));
        } catch (const HttpFailure &failure) {
            refused = failure.status() == 401;
        }
        QVERIFY(refused);
        // Polled, because the refresh need not have reached the server by the time the refused
        // call returns to its caller.
        QTRY_COMPARE(m_server.requestsTo("POST", kRefresh).size(), 1);
        if (refreshGranted) {
            QTRY_COMPARE(ApiClient::authToken(), std::optional(fresh));
            QCOMPARE(nav()->routeNames(), QStringList{"/admin"});
        } else {
            QTRY_COMPARE(nav()->currentRouteName(), QString("/auth/login"));
            QVERIFY(!authProvider()->state().isAuthenticated);
            QVERIFY(!storedSecret("jwt_token"));
        }
        // A count of one could be read too early. The pause gives a repeated call or a second
        // refresh time to arrive before the counts are compared.
        QTest::qWait(100);
        QCOMPARE(m_server.requestsTo("GET", "reports/x/").size(), 1);
        QCOMPARE(m_server.requestsTo("POST", kRefresh).size(), 1);
    }

    void startUpRefresh_data()
    {
        // The reply travels in a QVariant and is unpacked with value<FakeReply>() in the test.
        QTest::addColumn<QVariant>("reply");
        QTest::addColumn<QString>("landsOn");
        QTest::addColumn<bool>("signedIn");
        QTest::newRow("expired token is refreshed")
            << QVariant::fromValue(FakeReply::json(
                   200, QJsonObject{{"access", makeJwt(900, "fresh")}, {"refresh", "refresh-2"}}))
            << "/employee" << true;
        QTest::newRow("rejected refresh ends on the public home")
            << QVariant::fromValue(FakeReply::json(401, QJsonObject{{"detail", "expired"}}))
            << "/landing" << false;
        // A dropped connection says nothing about the session, unlike a 401, so the user stays
        // signed in and the stored token is kept although it has expired.
        QTest::newRow("refresh during an outage keeps the session")
            << QVariant::fromValue(FakeReply::dropped()) << "/employee" << true;
    }
    void startUpRefresh()
    {
        QFETCH(QVariant, reply);
        QFETCH(QString, landsOn);
        QFETCH(bool, signedIn);
        // A session stored by an earlier run whose token has run out.
        m_server.on("POST", kLogin, FakeReply::json(200, signInReply("cashier", makeJwt(-60))));
        waitForTask(AuthService().login("olivia", "secret-1"));
        // Registered before the window is built, since the refresh is sent during start-up.
        m_server.on("POST", kRefresh, reply.value<FakeReply>());

        resetSession(m_server, true);
        start();
        QTRY_COMPARE_WITH_TIMEOUT(nav()->routeNames(), QStringList{landsOn}, 8000);
        QCOMPARE(authProvider()->state().isAuthenticated, signedIn);
        // At least one and not exactly one, because a refresh that gets no answer may be tried
        // again.
        QVERIFY(m_server.requestsTo("POST", kRefresh).size() >= 1);
        QCOMPARE(storedSecret("jwt_token").has_value(), signedIn);
        if (landsOn == "/landing") {
            QTRY_VERIFY(m_window->findChild<QWidget *>("landingHomePage"));
            saveScreenshot(m_window.get(), "public_home");
        }
        if (QTest::currentDataTag() == QStringLiteral("expired token is refreshed")) {
            // This reply brought a new refresh token along with the access token, and it must
            // replace the stored one; the timer shows that the next refresh is already planned.
            QCOMPARE(storedSecret("refresh_token"), std::optional(QString("refresh-2")));
            QVERIFY(authProvider()->hasRefreshTimer());
        }
    }

    // The demo backend answers the whole road: a two-step user signs in with the demo code.
    void demoBackendSignIn()
    {
        if (!DemoBackendProcess::available()) QSKIP("MIRVANTO_DEMO_BACKEND is not set");
        DemoBackendProcess backend;
        QString error;
        QVERIFY2(backend.start(&error), qPrintable(error));
        const QString url = backend.url();
        // Points the session at the demo backend's address, replacing the fake server that setUp()
        // chose.
        resetSession(url);
        LoginScreen *screen = openLogin();
        QVERIFY(screen);
        fillIn(screen, "secure", "demo-secure");
        click(findByName(screen, "loginButton"));
        TwoStepDialog *dialog = waitForDialog(screen);
        QVERIFY(dialog);
        typeText(findByName<TilloraTextField>(dialog, "authenticatorCodeField")->lineEdit(),
                 "246810");
        click(findByName(dialog, "twoStepVerifyButton"));
        QTRY_COMPARE_WITH_TIMEOUT(nav()->routeNames(), QStringList{"/admin"}, 8000);
        QCOMPARE(authProvider()->state().role, std::optional(QString("business_admin")));
        QVERIFY(authProvider()->hasRefreshTimer());
        // The branches are loaded apart from the navigation, so they may arrive after the home
        // route is reached.
        QTRY_VERIFY(!BranchController::instance()->state().branches.isEmpty());
        // The window goes before the backend is stopped, so that none of its requests runs into a
        // server that is shutting down.
        m_window.reset();
        QVERIFY(backend.stop());
    }
};

// The class is declared with Q_OBJECT in a .cpp file, so the moc output has to be included after
// it, as the next line does.
MIRVANTO_TEST_MAIN(TestLoginFlow)
#include "tst_login_flow.moc"
