// The program's window against the demo backend: the login screen fits narrow and wide windows,
// and a new owner who signs up from it lands on the business setup, not on the admin home.

#include "app/mirvanto_app.h"
#include "app/mirvanto_bootstrap.h"
#include "auth/session_fixture.h"
#include "features/auth/auth_notifier.h"
#include "features/auth/login_screen.h"
#include "features/auth/signup_screen.h"
#include "features/onboarding/business_setup_wizard.h"
#include "platform/navigator.h"
#include "routes/app_routes.h"
#include "support/demo_backend_process.h"
#include "support/task_wait.h"
#include "support/test_main.h"
#include "support/widget_helpers.h"

#include <QDateTime>
#include <QScrollArea>
#include <QScrollBar>

#include <memory>

using namespace mirvanto;
using namespace mirvanto::test;

// Drives the login screen in a real program window against the demo backend: first its layout at
// three widths, then a sign-up that starts from it. Each test opens a window of its own through
// openLogin(), which replaces the one before, while one backend started in initTestCase() serves
// them all. The sign-up test fills the form's data directly, submits it, and follows the session
// until the setup wizard is the only route. It logs out at the end, while the window and the
// server are still there.
class TestSignupWalkthrough : public mirvanto::test::TestCase
{
    Q_OBJECT

private:
    DemoBackendProcess m_backend;
    std::unique_ptr<MirvantoBootstrap> m_window;

    Navigator *nav() const
    {
        return m_window && m_window->app() ? m_window->app()->navigator() : nullptr;
    }

    // Returns null if the window is not exposed, is not ready within 10 seconds, or has no login
    // screen. QVERIFY cannot be used in a function that returns a value, so the callers check the
    // pointer themselves. The new window is built before the assignment destroys the previous one.
    LoginScreen *openLogin(int width)
    {
        m_window = std::make_unique<MirvantoBootstrap>(QStringList{"#/auth/login"});
        m_window->resize(width, 900);
        m_window->show();
        if (!QTest::qWaitForWindowExposed(m_window.get())) return nullptr;
        if (!waitFor([this] { return m_window->isReady(); }, 10000)) return nullptr;
        LoginScreen *screen = nullptr;
        // The lookup is repeated on every try and its latest result is kept in screen, since the
        // login screen may not exist yet when the window reports ready.
        waitFor(
            [&] { return (screen = m_window->findChild<LoginScreen *>()) && screen->isVisible(); },
            10000);
        return screen;
    }

private Q_SLOTS:
    void initTestCase()
    {
        if (!DemoBackendProcess::available()) QSKIP("MIRVANTO_DEMO_BACKEND is not set");
        QString error;
        QVERIFY2(m_backend.start(&error), qPrintable(error));
        resetSession(m_backend.url());
    }

    void cleanupTestCase()
    {
        // The window goes first, while the server its screens talk to is still running.
        m_window.reset();
        if (DemoBackendProcess::available()) QVERIFY(m_backend.stop());
    }

    // The card is at most 420 wide, 16 px inside the window's edges, and never scrolls sideways.
    void theLoginCardFits_data()
    {
        QTest::addColumn<int>("width");
        // The narrow case: a 420 window cannot hold a 420 card and its margins, so the card has to
        // shrink. The two wider ones let it reach its full width.
        QTest::newRow("420") << 420;
        QTest::newRow("800") << 800;
        QTest::newRow("1400") << 1400;
    }
    void theLoginCardFits()
    {
        QFETCH(int, width);
        LoginScreen *screen = openLogin(width);
        QVERIFY(screen);
        QWidget *card = findByName(screen, "loginCard");
        auto *scroll = findByName<QScrollArea>(screen, "loginScroll");
        QTRY_VERIFY(card->width() <= 420);
        // The card's position is relative to its parent inside the scroll area, so it is mapped to
        // the window before it is compared with the window's edges.
        const QRect inWindow(card->mapTo(m_window.get(), QPoint(0, 0)), card->size());
        // QRect::right() is the last pixel inside, left + width - 1. A card 388 wide at 16 ends at
        // 403, below the limit of 420 - 15 = 405.
        QVERIFY2(inWindow.left() >= 16 && inWindow.right() < m_window->width() - 15,
                 qPrintable(QStringLiteral("card %1..%2 in %3")
                                .arg(inWindow.left())
                                .arg(inWindow.right())
                                .arg(m_window->width())));
        QVERIFY(!scroll->horizontalScrollBar()->isVisible());
        // 16 px on each side make the 32. A viewport 420 wide gives min(420, 388) = 388, one 800
        // wide gives min(420, 768) = 420.
        QCOMPARE(card->width(), std::min(420, scroll->viewport()->width() - 32));
        saveScreenshot(m_window.get(), QStringLiteral("login_%1").arg(width));
    }

    // Signing up from the login screen: the session the sign-up made goes to the business
    // setup, though the login screen under the sign-up sees it authenticated first.
    void aNewOwnerLandsOnTheBusinessSetup()
    {
        LoginScreen *login = openLogin(1280);
        QVERIFY(login);
        click(findByName(login, "signupButton"));
        SignupScreen *signup = nullptr;
        QTRY_VERIFY((signup = m_window->findChild<SignupScreen *>()) && signup->isVisible());
        // The time in milliseconds goes into the e-mail address, so that each run signs up a
        // different owner.
        const QString stamp = QString::number(QDateTime::currentMSecsSinceEpoch());
        // A reference to the screen's own form: what is written here is what nextStep() and
        // submit() work on, with no typing into fields.
        signup_rules::Form &form = signup->form();
        form.fullName = QStringLiteral("Nadia Owner");
        form.email = QStringLiteral("nadia.%1@shop.example").arg(stamp);
        form.password = QStringLiteral("secret-1");
        form.confirmation = form.password;
        form.businessName = QStringLiteral("Nadia Shop");
        form.phone = QStringLiteral("0700 111 222");
        form.address = QStringLiteral("Moi Avenue");
        form.country = QStringLiteral("Kenya");
        form.area = QStringLiteral("Nairobi");
        form.baseCurrency = QStringLiteral("KES");
        signup->nextStep();
        // Stops here if the form did not move on, instead of submitting from the first step.
        QCOMPARE(signup->step(), 1);
        signup->submit();
        QTRY_VERIFY_WITH_TIMEOUT(authProvider()->state().isAuthenticated, 15000);
        // The session is authenticated before the wizard is there, so the two are waited for one
        // after the other.
        QTRY_VERIFY_WITH_TIMEOUT(m_window->findChild<BusinessSetupWizard *>() &&
                                     m_window->findChild<BusinessSetupWizard *>()->isVisible(),
                                 15000);
        // The whole stack is compared: neither the login and sign-up screens nor /admin may remain
        // beneath the setup.
        QCOMPARE(nav()->routeNames(), QStringList{AppRoutes::kBusinessSetup});
        // findChild() finds hidden widgets too, so this also rules out an admin home built but not
        // shown.
        QVERIFY(!m_window->findChild<QWidget *>(QStringLiteral("adminHomePage")));
        saveScreenshot(m_window.get(), "signup_lands_on_setup");
        waitForTask(authProvider()->logout());
    }
};

MIRVANTO_TEST_MAIN(TestSignupWalkthrough)
#include "tst_signup_walkthrough.moc"
