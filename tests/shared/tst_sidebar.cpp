/*
 * These tests drive the sidebar and its profile button through clicks, key presses and awaited
 * coroutines, with a local fake server and replaced hooks in place of the real backend. setUp
 * installs the profile, settings and sign-out hooks, then opens "/page", whose builder makes the
 * sidebar that the profile and logout tests use. The tests of entries, hover, logo and shadow
 * build sidebars of their own, and several compare grabbed pixels. Hooks, stored preferences and
 * the light or dark appearance are shared by the whole process, so a test that needs a given value
 * sets it before the widgets that read it.
 */
#include "shared/widgets/tillora_profile_hooks.h"
#include "shared/widgets/tillora_sidebar.h"
#include "shared/widgets/tillora_user_profile_button.h"

#include "core/network/api_client.h"
#include "core/user/tillora_user_settings_state.h"
#include "platform/app_log.h"
#include "platform/dialogs.h"
#include "platform/navigator.h"
#include "platform/preferences_store.h"
#include "routes/app_routes.h"
#include "shared/ui/tillora_dialog_shell.h"
#include "shared/ui/tillora_initials_avatar.h"
#include "shared/ui/tillora_panel_shadow_effect.h"
#include "shared/ui/tillora_popup_panel.h"
#include "shared/ui/tillora_snack_bar.h"
#include "shared/ui/tillora_wordmark.h"
#include "shared/widgets/tillora_about_dialog.h"
#include "support/appearance.h"
#include "support/fake_server.h"
#include "support/task_wait.h"
#include "support/test_main.h"
#include "support/widget_helpers.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEnterEvent>
#include <QGraphicsDropShadowEffect>
#include <QImage>
#include <QJsonObject>
#include <QLabel>
#include <QPixmapCache>
#include <QPointer>
#include <QScopeGuard>
#include <QVBoxLayout>

#include <QCoroTimer>

using namespace mirvanto;

namespace {

// An empty widget is enough here: the bell test asks only whether a bell was made and where it
// sits in the widget tree.
class Bell : public QWidget
{
public:
    using QWidget::QWidget;
};

} // namespace

// Qt Test runs only what stands under private Q_SLOTS. setUp, tearDown and the helpers are kept
// out of those sections so that they do not run as tests of their own.
class TestSidebar : public mirvanto::test::TestCase
{
    Q_OBJECT

private:
    // One server serves the whole run. setUp clears its routes and recorded requests, so request
    // counts in a test start from zero.
    test::FakeServer m_server;
    Navigator *m_navigator = nullptr;
    // Set by the "/page" builder, not by setUp directly. As a QPointer it turns null when the
    // sidebar is deleted instead of dangling.
    QPointer<TilloraSidebar> m_sidebar;
    // The arguments the last opened settings page was given. Both settings routes write here,
    // which lets a test check what was passed along as well as which page opened.
    QVariantMap m_settingsArgs;
    // Counts calls of the loader that setUp installs. A test that sets its own loader no longer
    // raises it.
    int m_profileLoads = 0;
    int m_logouts = 0;
    // Read by the fake sign-out only after its 60 ms wait, so a test sets it before it starts the
    // sign-out.
    bool m_logoutFails = false;

    // Does not check m_sidebar, so it may be called only once the page is built and while its
    // sidebar lives. setUp waits for that before a test begins.
    TilloraUserProfileButton *profile() const { return m_sidebar->profileButton(); }

    // Runs a menu entry as a person does: open the menu, click the entry.
    void chooseFromMenu(const QString &entry)
    {
        // A failed QVERIFY returns from this helper alone; the failure is recorded, but the
        // calling test runs on.
        TilloraPopupPanel *menu = profile()->openMenu();
        QVERIFY(menu);
        auto *action = menu->findChild<QAbstractButton *>(entry);
        QVERIFY(action);
        // A real click takes the same path as a user's, so an entry that is disabled or not
        // connected makes the test fail.
        QTest::mouseClick(action, Qt::LeftButton);
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY(m_server.start()); }

protected:
    void setUp() override
    {
        // The address goes in before the page is built, because the profile button turns relative
        // picture paths into full URLs with it.
        ApiClient::setServerAddress(m_server.url());
        m_server.clearRoutes();
        m_server.clearRequests();
        m_profileLoads = 0;
        m_logouts = 0;
        m_logoutFails = false;
        m_settingsArgs.clear();
        // The name carries blanks and the picture path has no leading slash on purpose: tests
        // expect "Amina Warsame" and the server URL followed by "/media/u/1.png", so trimming and
        // joining are checked on the way.
        TilloraProfileHooks::setProfileLoader([this]() -> QCoro::Task<std::optional<QJsonObject>> {
            ++m_profileLoads;
            QJsonObject profile;
            profile.insert(QStringLiteral("full_name"), QStringLiteral("  Amina Warsame "));
            profile.insert(QStringLiteral("profile_image"), QStringLiteral("media/u/1.png"));
            co_return profile;
        });
        // The role is read when the hook is called, not when it is installed, so a test can store
        // a role after the page is up and still get the matching route.
        TilloraProfileHooks::setSettingsRoute([] {
            return AppRoutes::settingsRouteForRole(
                PreferencesStore::getString(QStringLiteral("user_role")));
        });
        // The call is counted before the wait, so a sign-out that fails still counts as one. The
        // 60 ms keep it in progress long enough for the progress dialog to appear, and the
        // exception comes only after that.
        TilloraProfileHooks::setLogout([this]() -> QCoro::Task<> {
            ++m_logouts;
            co_await QCoro::sleepFor(std::chrono::milliseconds(60));
            if (m_logoutFails) throw std::runtime_error("offline");
        });

        m_navigator = new Navigator;
        m_navigator->resize(1200, 800);
        // Each run of this builder points m_sidebar at the newest sidebar.
        m_navigator->registerRoute(QStringLiteral("/page"), [this](const RouteArgs &) {
            auto *page = new QWidget;
            auto *layout = new QHBoxLayout(page);
            m_sidebar = new TilloraSidebar(
                {{QStringLiteral("dashboard"), QStringLiteral("Home"), {}, true, {}}},
                QStringLiteral("Customers"));
            layout->addWidget(m_sidebar);
            layout->addStretch(1);
            return page;
        });
        // The settings pages are plain labels: the tests look only at the route name and the
        // recorded arguments.
        m_navigator->registerRoute(QStringLiteral("/admin/settings/business"),
                                   [this](const RouteArgs &args) {
                                       m_settingsArgs = args.arguments;
                                       return new QLabel(QStringLiteral("Settings"));
                                   });
        m_navigator->registerRoute(QStringLiteral("/employee/settings"),
                                   [this](const RouteArgs &args) {
                                       m_settingsArgs = args.arguments;
                                       return new QLabel(QStringLiteral("Employee settings"));
                                   });
        m_navigator->registerRoute(QStringLiteral("/landing"), [](const RouteArgs &) {
            return new QLabel(QStringLiteral("Landing"));
        });
        // This comes after the hooks and routes, since opening the page builds the sidebar and its
        // user is then read through the loader.
        m_navigator->replaceAll(QStringLiteral("/page"));
        m_navigator->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_navigator));
        QTRY_VERIFY(m_sidebar);
        // Waiting for the name means the first profile load has ended. Without it that load could
        // finish in the middle of a test and upset its load count or overwrite the user it has
        // set.
        QTRY_COMPARE(profile()->displayName(), QStringLiteral("Amina Warsame"));
    }
    void tearDown() override
    {
        // The navigator has no parent, so it is deleted by hand. With the pointer back at null,
        // another tearDown before the next setUp would delete nothing.
        delete m_navigator;
        m_navigator = nullptr;
    }

private Q_SLOTS:
    void cleanupTestCase() { m_server.stop(); }

    // Two or more words give the first character of the first and the last word: "  ali   hassan
    // omar " gives "AO" and skips "hassan". A single word gives its first two characters, or one
    // if it has no more, and a name with nothing to show gives "U".
    void initials_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("initials");
        QTest::newRow("two words") << "amina warsame"
                                   << "AW";
        QTest::newRow("one word of three letters") << "abd"
                                                   << "AB";
        QTest::newRow("one letter") << "x"
                                    << "X";
        QTest::newRow("blank") << "   "
                               << "U";
        QTest::newRow("three words, extra blanks") << "  ali   hassan  omar "
                                                   << "AO";
        // The "e" and its combining accent are two code points but one character, so the accent
        // must stay with the capital "E".
        QTest::newRow("combining accent stays whole")
            << QString::fromUtf8("e\xCC\x81mile zola") << QString::fromUtf8("E\xCC\x81Z");
        // Two emoji tied by a zero-width joiner show as one picture. Cutting by code unit or code
        // point would break it apart, so the whole sequence must come back as the first initial.
        QTest::newRow("emoji is one character")
            << QString::fromUtf8("\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x92\xBB dev")
            << QString::fromUtf8("\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x92\xBB") + "D";
        QTest::newRow("direction marks are not initials")
            << QStringLiteral("\u202Eamina \u2068warsame\u2069") << "AW";
        QTest::newRow("only direction marks") << QStringLiteral("\u202E\u200F") << "U";
    }

    void initials()
    {
        QFETCH(QString, name);
        QFETCH(QString, initials);
        QCOMPARE(tilloraInitials(name), initials);
    }

    void avatarColour()
    {
        QCOMPARE(TilloraInitialsAvatar::colorFor(QStringLiteral("AB")), QColor(0xFF0891B2));
        // Blank text is shown as "?", and the next check pins the colour that goes with that sign.
        QCOMPARE(TilloraInitialsAvatar::displayText(QStringLiteral("  ")), QStringLiteral("?"));
        QCOMPARE(TilloraInitialsAvatar::colorFor(QStringLiteral("?")), QColor(0xFF7C3AED));
        // The product of the two arguments is held within limits: 44 × 2.0 gives 88 unchanged, 20
        // × 1.0 comes back as 48 and 400 × 1.0 as 320.
        QCOMPARE(TilloraInitialsAvatar::decodeSize(44, 2.0), 88);
        QCOMPARE(TilloraInitialsAvatar::decodeSize(20, 1.0), 48);
        QCOMPARE(TilloraInitialsAvatar::decodeSize(400, 1.0), 320);
    }

    void pictureUrls_data()
    {
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<QString>("expected");
        // The server is already running when this table is built, since initTestCase goes first,
        // so the URL is the one setUp hands to the client.
        const QString origin = m_server.url();
        QTest::newRow("leading slash") << QJsonValue("/media/a.png") << origin + "/media/a.png";
        // Blanks around the path are trimmed and the missing slash is added, so both relative
        // forms end in the same URL.
        QTest::newRow("no leading slash") << QJsonValue(" media/a.png ") << origin + "/media/a.png";
        QTest::newRow("absolute https")
            << QJsonValue("https://cdn.example.com/a.png") << "https://cdn.example.com/a.png";
        QTest::newRow("none") << QJsonValue(QJsonValue::Null) << "";
    }

    void pictureUrls()
    {
        QFETCH(QJsonValue, value);
        QFETCH(QString, expected);
        QCOMPARE(TilloraUserProfileButton::mediaUrl(value), expected);
    }

    void userFromProfileOrStore()
    {
        // Both values come from the profile that setUp's loader returned.
        QCOMPARE(profile()->pictureUrl(), m_server.url() + "/media/u/1.png");
        QCOMPARE(profile()->initials(), QStringLiteral("AW"));
        // Offline: the stored names, else "User".
        TilloraProfileHooks::setProfileLoader([]() -> QCoro::Task<std::optional<QJsonObject>> {
            // The co_return below is never reached, but it makes the lambda a coroutine. The
            // exception is then kept in the task and surfaces when loadUser awaits it, instead of
            // being thrown by the call itself.
            throw std::runtime_error("no connection");
            co_return std::nullopt;
        });
        PreferencesStore::setString(QStringLiteral("username"), QStringLiteral(" cashier1 "));
        test::waitForTask(profile()->loadUser());
        QCOMPARE(profile()->displayName(), QStringLiteral("cashier1"));
        // A failed load also clears the picture, so the one from the earlier profile does not stay
        // beside another name.
        QCOMPARE(profile()->pictureUrl(), QString());
        // "username" is still stored at this point, so this shows that the full name wins when
        // both are there.
        PreferencesStore::setString(QStringLiteral("full_name"), QStringLiteral("Hodan Ali"));
        test::waitForTask(profile()->loadUser());
        QCOMPARE(profile()->displayName(), QStringLiteral("Hodan Ali"));
        // With both stored names gone, only the fixed fallback "User" is left.
        PreferencesStore::resetForTests();
        test::waitForTask(profile()->loadUser());
        QCOMPARE(profile()->displayName(), QStringLiteral("User"));
    }

    void switchDashboardMode_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("snack");
        QTest::newRow("saved") << 200 << "pro"
                               << "Pro dashboard enabled.";
        // After a failed save the mode is back at "lite", although "pro" was shown while the
        // request ran.
        QTest::newRow("failed") << 500 << "lite"
                                << "Dashboard mode could not be updated.";
    }

    void switchDashboardMode()
    {
        QFETCH(int, status);
        QFETCH(QString, mode);
        QFETCH(QString, snack);
        QJsonObject reply;
        reply.insert(QStringLiteral("dashboard_mode"), QStringLiteral("pro"));
        // The 100 ms delay leaves time to look at the button while it is saving. The 500 reply
        // carries "pro" in its body as well, so the row passes only if the status decides and not
        // the body.
        m_server.on("PATCH", "accounts/profile/",
                    test::FakeReply::json(status, reply).delayed(100));
        QCOMPARE(profile()->dashboardModeLabel(), QStringLiteral("Switch to Pro Dashboard"));
        chooseFromMenu(QStringLiteral("dashboardModeAction"));
        QTRY_VERIFY(profile()->isSwitching());
        QCOMPARE(profile()->dashboardMode(), QStringLiteral("pro")); // shown at once
        // A second switch is refused while saving.
        TilloraPopupPanel *menu = profile()->openMenu();
        QVERIFY(!menu->findChild<QAbstractButton *>(QStringLiteral("dashboardModeAction"))
                     ->isEnabled());
        // The menu is closed before the wait for the reply, so it does not lie over the window
        // when the snack bar is looked up.
        menu->close();
        QTRY_VERIFY(!profile()->isSwitching());
        QCOMPARE(profile()->dashboardMode(), mode);
        QWidget *bar = activeTilloraSnackBar(m_navigator);
        QVERIFY(bar);
        QCOMPARE(bar->property("text").toString(), snack);
        // Exactly one request: opening the menu again during the save sent nothing more.
        QCOMPARE(m_server.requestsTo("PATCH", "accounts/profile/").size(), 1);
        QCOMPARE(m_server.requestsTo("PATCH", "accounts/profile/")
                     .first()
                     .jsonObject()
                     .value("dashboard_mode")
                     .toString(),
                 QStringLiteral("pro"));
        // The label names the mode a switch would lead to, not the present one: in "pro" it offers
        // Lite, and after a failed save it offers Pro again.
        QCOMPARE(profile()->dashboardModeLabel(), mode == QStringLiteral("pro")
                                                      ? QStringLiteral("Switch to Lite Dashboard")
                                                      : QStringLiteral("Switch to Pro Dashboard"));
    }

    void settingsOpensTheBusinessPage()
    {
        PreferencesStore::setString(QStringLiteral("user_role"), QStringLiteral("business_owner"));
        // Taken before the click, so that the one load expected on return is the only difference.
        const int loadsBefore = m_profileLoads;
        chooseFromMenu(QStringLiteral("settingsAction"));
        QTRY_COMPARE(m_navigator->currentRouteName(), QStringLiteral("/admin/settings/business"));
        QCOMPARE(m_settingsArgs.value(QStringLiteral("initialSection")).toInt(), 0);
        // The check above would also pass without the argument, since a missing value converts to
        // 0. This one proves that 0 was really sent.
        QVERIFY(m_settingsArgs.contains(QStringLiteral("initialSection")));
        m_navigator->pop();
        QTRY_COMPARE(m_profileLoads, loadsBefore + 1); // the user is read again on return
    }

    // "About" names the version, the server in use and the log to send along.
    void aboutNamesVersionServerAndLog()
    {
        // The version is a value of the whole application, and it is set before the dialog opens
        // so that the dialog can show it.
        QCoreApplication::setApplicationVersion(QStringLiteral("9.8.7"));
        chooseFromMenu(QStringLiteral("aboutAction"));
        // Looks through all widgets of the process, so it finds the dialog whatever its parent is.
        // It returns null when there is none.
        const auto findAbout = [] {
            TilloraAboutDialog *found = nullptr;
            for (QWidget *w : QApplication::allWidgets()) {
                if (auto *d = qobject_cast<TilloraAboutDialog *>(w)) found = d;
            }
            return found;
        };
        TilloraAboutDialog *about = nullptr;
        // The dialog may open after the click has returned, so the search is repeated. The
        // assignment comes first in the condition, which keeps isVisible from being called on
        // null.
        QTRY_VERIFY((about = findAbout()) && about->isVisible());
        QCOMPARE(about->lines(), (QStringList{"Version 9.8.7", "Server: " + m_server.url(),
                                              "Log: " + AppLog::filePath()}));
        QVERIFY(AppLog::filePath().endsWith("/mirvanto/mirvanto.log"));
        test::saveScreenshot(about, "about_dialog");
        about->reject();
        // allWidgets also lists hidden widgets, so this passes only once the dialog has been
        // deleted, not just closed.
        QTRY_VERIFY(!findAbout());
    }

    // "Settings" follows the signed-in role; an operator has no settings page and no entry.
    void settingsFollowsTheRole_data()
    {
        QTest::addColumn<QString>("role");
        QTest::addColumn<QString>("route");
        QTest::newRow("branch manager") << "branch_manager"
                                        << "/admin/settings/business";
        QTest::newRow("cashier") << "cashier"
                                 << "/employee/settings";
        QTest::newRow("accountant") << "accountant"
                                    << "/employee/settings";
        // An empty route stands for "no settings page", and the test takes its other branch for
        // it.
        QTest::newRow("platform operator") << "platform_operator" << QString();
    }

    void settingsFollowsTheRole()
    {
        QFETCH(QString, role);
        QFETCH(QString, route);
        PreferencesStore::setString(QStringLiteral("user_role"), role);
        TilloraPopupPanel *menu = profile()->openMenu();
        QVERIFY(menu);
        auto *settings = menu->findChild<QAbstractButton *>(QStringLiteral("settingsAction"));
        // The entry must exist exactly when the role has a route. Past this check a route that is
        // not empty also means that settings is not null, which the click below relies on.
        QCOMPARE(settings != nullptr, !route.isEmpty());
        QVERIFY(menu->findChild<QAbstractButton *>(QStringLiteral("logoutAction")));
        if (route.isEmpty()) {
            menu->close();
            // There is no entry to click for this role, so the action behind it is called
            // directly.
            test::waitForTask(profile()->openSettings()); // does nothing
            QCOMPARE(m_navigator->currentRouteName(), QStringLiteral("/page"));
            return;
        }
        QTest::mouseClick(settings, Qt::LeftButton);
        QTRY_COMPARE(m_navigator->currentRouteName(), route);
        // Only the admin page takes the section argument.
        QCOMPARE(m_settingsArgs.contains(QStringLiteral("initialSection")),
                 route.startsWith(QStringLiteral("/admin/")));
    }

    void logout_data()
    {
        // The answer is the object name of the button to click, except for "escape" and "outside",
        // which the responder handles by name.
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("fails");
        QTest::addColumn<int>("logouts");
        QTest::addColumn<QString>("route");
        QTest::newRow("cancel") << "cancelButton" << false << 0 << "/page";
        QTest::newRow("escape") << "escape" << false << 0 << "/page";
        QTest::newRow("press outside, then cancel") << "outside" << false << 0 << "/page";
        QTest::newRow("confirmed") << "confirmButton" << false << 1 << "/landing";
        // The hook is called once and throws, and the user stays on the page.
        QTest::newRow("sign-out fails") << "confirmButton" << true << 1 << "/page";
    }

    void logout()
    {
        QFETCH(QString, answer);
        QFETCH(bool, fails);
        QFETCH(int, logouts);
        QFETCH(QString, route);
        m_logoutFails = fails;
        QStringList seen;
        // The responder is installed before confirmLogout is called, because the question opens
        // inside that task and the task cannot end until it is answered.
        DialogResponder::Scope responder([&](QDialog *dialog) {
            // The name is noted before the filter below, so the progress dialog is recorded too
            // and the order of the two can be checked at the end.
            seen << dialog->objectName();
            if (dialog->objectName() != QStringLiteral("logoutDialog"))
                return; // the progress dialog
            QCOMPARE(dialog->findChild<QLabel *>(QStringLiteral("logoutTitle"))->text(),
                     QStringLiteral("Logout?"));
            if (answer == QStringLiteral("escape")) {
                QTest::keyClick(dialog, Qt::Key_Escape);
            } else if (answer == QStringLiteral("outside")) {
                // A press beside the card answers nothing: the question stays.
                auto *shell = qobject_cast<TilloraDialogShell *>(dialog);
                QVERIFY(shell);
                const QRect card = shell->card()->geometry();
                // The press lands halfway between the dialog's left edge and the card: with the
                // card at 40 it goes to x = 20. Without some room there it would hit the card
                // itself.
                QVERIFY(card.left() > 2);
                QTest::mouseClick(dialog, Qt::LeftButton, {},
                                  QPoint(card.left() / 2, card.center().y()));
                // A dialog that wrongly took the press as an answer gets 20 ms to close before the
                // check.
                QTest::qWait(20);
                QVERIFY(dialog->isVisible());
                // The question is still open, so it has to be answered after all, or confirmLogout
                // would go on waiting.
                QTest::mouseClick(dialog->findChild<QWidget *>("cancelButton"), Qt::LeftButton);
            } else
                QTest::mouseClick(dialog->findChild<QWidget *>(answer), Qt::LeftButton);
        });
        test::waitForTask(profile()->confirmLogout());
        QCOMPARE(m_logouts, logouts);
        QTRY_COMPARE(m_navigator->currentRouteName(), route);
        if (logouts) {
            QCOMPARE(seen, (QStringList{"logoutDialog", "tilloraLoadingDialog"}));
            // The progress dialog is gone.
            QTRY_VERIFY(!m_navigator->findChild<QDialog *>(QStringLiteral("tilloraLoadingDialog")));
        }
    }

    // Signing out ends the session first, and the role guard of the page may already have
    // moved the stack to the sign-in page by the time the server answers: the sign-out still
    // ends on "/landing".
    void signOutEndsOnLandingAfterTheGuardMoved()
    {
        // Registered here because only this test moves to the sign-in page.
        m_navigator->registerRoute(QStringLiteral("/auth/login"), [](const RouteArgs &) {
            return new QLabel(QStringLiteral("Sign in"));
        });
        TilloraProfileHooks::setLogout([this]() -> QCoro::Task<> {
            ++m_logouts;
            // The stack moves before the wait, so confirmLogout resumes when the page it was
            // started from is no longer the current one.
            m_navigator->replaceAll(QStringLiteral("/auth/login"));
            co_await QCoro::sleepFor(std::chrono::milliseconds(60));
        });
        DialogResponder::Scope responder([](QDialog *dialog) {
            // A dialog without a confirm button, such as the progress dialog, is left alone.
            if (auto *confirm = dialog->findChild<QWidget *>(QStringLiteral("confirmButton")))
                QTest::mouseClick(confirm, Qt::LeftButton);
        });
        test::waitForTask(profile()->confirmLogout());
        QCOMPARE(m_logouts, 1);
        QTRY_COMPARE(m_navigator->currentRouteName(), QStringLiteral("/landing"));
    }

    void unwiredSignOutStays()
    {
        // An empty function takes the hook away. Confirming then has nothing to call, and the
        // route must not change.
        TilloraProfileHooks::setLogout({});
        DialogResponder::Scope responder([](QDialog *dialog) {
            if (auto *confirm = dialog->findChild<QWidget *>(QStringLiteral("confirmButton")))
                QTest::mouseClick(confirm, Qt::LeftButton);
        });
        test::waitForTask(profile()->confirmLogout());
        QCOMPARE(m_navigator->currentRouteName(), QStringLiteral("/page"));
    }

    void bellOnlyInTheDrawer()
    {
        // The factory is in place before the sidebars are built, since the bell is looked for
        // right after construction.
        TilloraProfileHooks::setNotificationBellFactory(
            [](QWidget *parent) { return new Bell(parent); });
        // The last argument picks the form: true for the docked sidebar, false for the one in a
        // drawer.
        TilloraSidebar docked({}, QStringLiteral("Products"), nullptr, true);
        QVERIFY(!docked.bell());
        TilloraSidebar drawer({}, QStringLiteral("Products"), nullptr, false);
        QVERIFY(drawer.bell());
        QVERIFY(drawer.isAncestorOf(drawer.bell()));
        // The drawer form is shown over a window and closes on Escape.
        auto *drawerHost =
            new TilloraDrawer(m_navigator, new TilloraSidebar({}, QString(), nullptr, false));
        // The spy is connected before the drawer opens, so the count of one covers its whole life
        // from opening to Escape.
        QSignalSpy closed(drawerHost, &TilloraDrawer::closed);
        drawerHost->open();
        QVERIFY(drawerHost->isVisible());
        QTest::keyClick(drawerHost, Qt::Key_Escape);
        QCOMPARE(closed.size(), 1);
        QVERIFY(!drawerHost->isVisible());
    }

    void titleLine()
    {
        TilloraSidebar titled({}, QStringLiteral("Customers"));
        QCOMPARE(titled.findChild<QLabel *>(QStringLiteral("sidebarTitle"))->text(),
                 QStringLiteral("Customers"));
        // A title of blanks makes no label at all, rather than an empty one that would take up
        // room.
        TilloraSidebar blank({}, QStringLiteral("   "));
        QVERIFY(!blank.findChild<QLabel *>(QStringLiteral("sidebarTitle")));
    }

    void entriesAndSubEntries()
    {
        // The entries' lambdas hold a reference to this list, so it is declared before the sidebar
        // and outlives it.
        QStringList called;
        // Sits two levels below "Reports", to show that the pop-up lists direct children only.
        TilloraSidebarItem grandchild{
            QString(), QStringLiteral("Deep"), [&] { called << "Deep"; }, false, {}};
        TilloraSidebarItem reports{QStringLiteral("bar_chart"),
                                   QStringLiteral("Reports"),
                                   [&] { called << "Reports"; },
                                   false,
                                   {{QString(),
                                     QStringLiteral("Sales report"),
                                     [&] { called << "Sales report"; },
                                     true,
                                     {grandchild}},
                                    {QString(),
                                     QStringLiteral("Stock report"),
                                     [&] { called << "Stock report"; },
                                     false,
                                     {}}}};
        TilloraSidebarItem home{
            QStringLiteral("home"), QStringLiteral("Home"), [&] { called << "Home"; }, true, {}};
        TilloraSidebar sidebar({home, reports}, QStringLiteral("Sales"));
        sidebar.resize(250, 700);
        sidebar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&sidebar));

        QTest::mouseClick(sidebar.entries().at(0), Qt::LeftButton);
        QCOMPARE(called, (QStringList{"Home"}));

        // An entry with children opens its pop-up instead of its own action.
        QTest::mouseClick(sidebar.entries().at(1), Qt::LeftButton);
        // The list is unchanged, so the action of "Reports" itself did not run.
        QCOMPARE(called, (QStringList{"Home"}));
        auto *popup = sidebar.findChild<TilloraPopupPanel *>(QStringLiteral("sidebarPopup"));
        QVERIFY(popup && popup->isVisible());
        QVERIFY(!popup->findChild<QWidget *>(QStringLiteral("sidebarSubItem_Deep"))); // one level
        QTest::mouseClick(
            popup->findChild<QWidget *>(QStringLiteral("sidebarSubItem_Stock report")),
            Qt::LeftButton);
        // The check is repeated because the chosen action may run after the click has returned.
        QTRY_COMPARE(called, (QStringList{"Home", "Stock report"}));

        // Closing the pop-up without a choice calls nothing.
        QPointer<TilloraPopupPanel> again = sidebar.openPopup(1);
        // Held in a QPointer, since a closed pop-up may be deleted.
        QVERIFY(again);
        again->close();
        // Leaves time for a late call to show up in the list before it is compared.
        QTest::qWait(20);
        QCOMPARE(called, (QStringList{"Home", "Stock report"}));
        QVERIFY(!sidebar.openPopup(0)); // no children, no pop-up
    }

    // The entry under the pointer takes a light tint: the selected entry alone looks selected.
    void hoverIsLighterThanSelected()
    {
        // Three entries give three looks to compare: selected, under the pointer and at rest.
        TilloraSidebarItem home{QStringLiteral("home"), QStringLiteral("Home"), [] {}, true, {}};
        TilloraSidebarItem stock{
            QStringLiteral("inventory_2"), QStringLiteral("Stock"), [] {}, false, {}};
        TilloraSidebarItem moves{
            QStringLiteral("swap_horiz"), QStringLiteral("Moves"), [] {}, false, {}};
        TilloraSidebar sidebar({home, stock, moves}, QStringLiteral("Inventory"));
        sidebar.resize(250, 500);
        sidebar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&sidebar));
        QWidget *hovered = sidebar.entries().at(1);
        // The event is sent straight to the entry, so the result does not hang on where the real
        // pointer is.
        QEnterEvent enter(QPointF(10, 10), QPointF(10, 10), hovered->mapToGlobal(QPointF(10, 10)));
        QApplication::sendEvent(hovered, &enter);
        // Grabs the whole sidebar anew on each call and reads one pixel of the entry, 4 px from
        // its left edge at half height.
        const auto background = [&](int entry) {
            QWidget *w = sidebar.entries().at(entry);
            return sidebar.grab().toImage().pixelColor(
                w->mapTo(&sidebar, QPoint(4, w->height() / 2)));
        };
        // The sum of the differences in red, green and blue, from 0 to 765: (250, 250, 250) and
        // (240, 245, 250) are 15 apart.
        const auto distance = [](const QColor &a, const QColor &b) {
            return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) +
                   std::abs(a.blue() - b.blue());
        };
        // Once the hover's animation has ended (two looks alike in a row), it shows, and it is
        // still far from the selected look.
        QColor last;
        // The default colour in last is invalid and equals no sampled one, so the first round
        // cannot pass. The distance to the entry at rest is needed as well: before the animation
        // starts, two looks in a row are also alike.
        QTRY_VERIFY2(([&] {
                         const QColor now = background(1);
                         const bool settled = now == last && distance(now, background(2)) > 8;
                         last = now;
                         return settled;
                     }()),
                     "hover shows nothing");
        mirvanto::test::saveScreenshot(&sidebar, QStringLiteral("sidebar_hover_light"));
        QVERIFY2(distance(background(1), background(0)) > 120, "hover looks selected");
    }

    // Rows at rest are drawn from pictures kept for rows alike: after the theme changes, and
    // after the selection moves, the sidebar shows what its rows drawn afresh show.
    void restingRowsFollowTheirLook()
    {
        test::useAppearance(false);
        // QCOMPARE and QVERIFY return from the test when they fail. The guard brings back the
        // light look on that path too, so the next test does not start in dark.
        const auto restore = qScopeGuard([] { test::useAppearance(false); });
        // All rows share one icon and differ only in title and selection, so a picture kept for
        // the wrong row or state shows up as a difference.
        const auto items = [](int selected) {
            QList<TilloraSidebarItem> list;
            const QStringList titles{QStringLiteral("Home"), QStringLiteral("Stock"),
                                     QStringLiteral("Moves")};
            for (int i = 0; i < titles.size(); ++i)
                list.append(TilloraSidebarItem{
                    QStringLiteral("inventory_2"), titles.at(i), [] {}, i == selected, {}});
            return list;
        };
        TilloraSidebar sidebar(items(0), QStringLiteral("Inventory"));
        sidebar.resize(250, 400);
        sidebar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&sidebar));
        // Emptying the pixmap cache makes the rows draw themselves again, which gives the picture
        // that the kept ones are measured against.
        const auto fresh = [&sidebar] {
            QPixmapCache::clear();
            return sidebar.grab().toImage();
        };
        const QImage light = fresh();
        // This grab may use the pictures kept by the one before, and it must match pixel for
        // pixel.
        QCOMPARE(sidebar.grab().toImage(), light);

        test::useAppearance(true);
        // Grabbed without clearing the cache, so a row picture left over from the light look would
        // show here. The order matters: calling fresh() first would hide such a leftover.
        const QImage dark = sidebar.grab().toImage();
        QVERIFY(dark != light);
        QCOMPARE(dark, fresh());
        test::useAppearance(false);
        QCOMPARE(sidebar.grab().toImage(), light);

        sidebar.setItems(items(1));
        // setItems brings new entry widgets, and they have to be visible before they are grabbed.
        QTRY_VERIFY(sidebar.entries().constLast()->isVisible());
        // Delivers the pending layout requests now, so the new rows have their final places in the
        // picture.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        const QImage moved = sidebar.grab().toImage();
        QVERIFY(moved != light);
        QCOMPARE(moved, fresh());
    }

    // A light -> dark -> light round trip leaves the brand mark as a window opened in light
    // draws it.
    void markAfterARoundTrip_data()
    {
        QTest::addColumn<bool>("sidebar");
        QTest::newRow("sidebar logo") << true;
        QTest::newRow("wordmark") << false;
    }
    void markAfterARoundTrip()
    {
        QFETCH(bool, sidebar);
        test::useAppearance(false);
        // Both windows are built by the same steps, so a difference in the pictures can come only
        // from the change of appearance that one of them went through.
        const auto open = [sidebar](QWidget &window) -> QWidget * {
            window.resize(300, 200);
            auto *layout = new QVBoxLayout(&window);
            QWidget *mark = nullptr;
            if (sidebar) {
                auto *bar = new TilloraSidebar({}, QStringLiteral("Customers"));
                layout->addWidget(bar);
                mark = bar->findChild<QWidget *>(QStringLiteral("sidebarLogo"));
            } else {
                mark = tilloraWordmark(QStringLiteral("wordmark"), &window);
                layout->addWidget(mark);
            }
            window.show();
            return mark;
        };
        // Pending events run first, so a repaint or style change still in the queue is part of the
        // picture. The grab is then cut to the mark's own rectangle in the window.
        const auto picture = [](QWidget *window, QWidget *mark) {
            QCoreApplication::processEvents();
            return window->grab().toImage().copy(
                QRect(mark->mapTo(window, QPoint(0, 0)), mark->size()));
        };
        QWidget switched;
        QWidget *switchedMark = open(switched);
        QVERIFY(switchedMark);
        QVERIFY(QTest::qWaitForWindowExposed(&switched));
        test::useAppearance(true);
        // Lets the window take on the dark look in full. Switching straight back could pass
        // without the mark ever having changed.
        QCoreApplication::processEvents();
        test::useAppearance(false);
        // Opened only after the return to light, so this mark has never been dark.
        QWidget fresh;
        QWidget *freshMark = open(fresh);
        QVERIFY(QTest::qWaitForWindowExposed(&fresh));
        QTRY_COMPARE(picture(&switched, switchedMark), picture(&fresh, freshMark));
    }

    // The dark sidebar writes the name as an outline; where a letter's strokes overlap (the
    // crossing of the "t") the outline is ink, not a hole: the only closed spaces are the
    // counters of "a" and "o".
    void darkNameHasNoHolesWhereStrokesCross()
    {
        test::useAppearance(true);
        QWidget window;
        window.resize(300, 200);
        auto *layout = new QVBoxLayout(&window);
        auto *bar = new TilloraSidebar({}, QStringLiteral("Customers"));
        layout->addWidget(bar);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto *mark = bar->findChild<QWidget *>(QStringLiteral("sidebarLogo"));
        QVERIFY(mark);
        // Drawn at four times the size, with the pixel ratio set to match, so that a small gap
        // where strokes cross covers several pixels and is not lost in smoothing.
        QImage image(mark->size() * 4, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(4);
        // The test tells ink from background by alpha, so the image has to start out transparent.
        image.fill(Qt::transparent);
        // Empty flags leave out the window background, which the default flags would paint and so
        // fill the whole image.
        mark->render(&image, {}, {}, QWidget::RenderFlags());
        // Ink: what the name's colour covers more than half; the mark's tile at the left is left
        // out (from its right edge plus the gap).
        const int from = 4 * (mark->height() + 6);
        const int w = image.width(), h = image.height();
        // One cell for each pixel, row by row: the pixel (x, y) is at y * w + x. Columns left of
        // "from" keep 0, and the loops below skip them.
        QList<char> state(w * h, 0); // 0 open, 1 ink, 2 reached from outside
        for (int y = 0; y < h; ++y)
            for (int x = from; x < w; ++x)
                state[y * w + x] = qAlpha(image.pixel(x, y)) > 128 ? 1 : 0;
        QList<int> todo;
        // The bounds are tested before state is read. A cell is marked as it is queued, not when
        // it is taken out, so it enters the list at most once.
        const auto reach = [&](int x, int y) {
            if (x < from || y < 0 || x >= w || y >= h || state[y * w + x] != 0) return;
            state[y * w + x] = 2;
            todo.append(y * w + x);
        };
        // The fill starts from all four borders of the area, so an open space that touches a
        // border counts as outside and not as a hole.
        for (int x = from; x < w; ++x) {
            reach(x, 0);
            reach(x, h - 1);
        }
        for (int y = 0; y < h; ++y) {
            reach(from, y);
            reach(w - 1, y);
        }
        // Spreads to the four direct neighbours with a list instead of recursion, which could run
        // deep on an image this large. The index splits back into x = at % w and y = at / w: with
        // w = 400, 1205 is x = 5, y = 3.
        while (!todo.isEmpty()) {
            const int at = todo.takeLast();
            reach(at % w + 1, at / w);
            reach(at % w - 1, at / w);
            reach(at % w, at / w + 1);
            reach(at % w, at / w - 1);
        }
        int holes = 0;
        // Open cells still at 0 are closed in by ink. The first one met in a space counts one
        // hole, and the fill then marks the rest of that space, so it is not counted again.
        for (int i = 0; i < w * h; ++i) {
            if (i % w < from || state[i] != 0) continue;
            ++holes;
            todo = {i};
            state[i] = 2;
            while (!todo.isEmpty()) {
                const int at = todo.takeLast();
                for (const int next : {at + 1, at - 1, at + w, at - w}) {
                    // The column test also stops a step over the end of a row: with w = 400, going
                    // right from 799 gives 800, which is column 0 of the next row and lies left of
                    // "from".
                    if (next < 0 || next >= w * h || next % w < from || state[next] != 0) continue;
                    state[next] = 2;
                    todo.append(next);
                }
            }
        }
        // Goes back to light before the comparison, since a failed QCOMPARE would leave the test
        // at once.
        test::useAppearance(false);
        QCOMPARE(holes, 2);
    }

    // The shadow blurred once per size paints what the blurring effect paints on every paint.
    void shadowIsTheDropShadow_data()
    {
        QTest::addColumn<bool>("docked");
        QTest::addColumn<QSize>("size");
        QTest::newRow("docked") << true << QSize(250, 520);
        QTest::newRow("docked-odd-size") << true << QSize(243, 477);
        QTest::newRow("drawer") << false << QSize(250, 520);
    }
    void shadowIsTheDropShadow()
    {
        QFETCH(bool, docked);
        QFETCH(QSize, size);
        QWidget host;
        // Leaves a margin for the shadow on every side: for 250 × 520 the host is 340 × 600, and
        // the sidebar at (30, 40) has 30 px on the left, 60 on the right and 40 above and below.
        host.resize(size + QSize(90, 80));
        QPalette palette = host.palette();
        // A fixed background makes the blended shadow pixels depend on the shadow alone and not on
        // the current theme.
        palette.setColor(QPalette::Window, QColor(0xf4, 0xf1, 0xea));
        host.setPalette(palette);
        host.setAutoFillBackground(true);
        auto *sidebar = new TilloraSidebar(
            {{QStringLiteral("dashboard"), QStringLiteral("Home"), {}, true, {}},
             {QStringLiteral("group"), QStringLiteral("Customers"), {}, false, {}}},
            QStringLiteral("Customers"), nullptr, docked, size.width(), &host);
        sidebar->setGeometry(QRect(QPoint(30, 40), size));
        const auto *effect = qobject_cast<TilloraPanelShadowEffect *>(sidebar->graphicsEffect());
        QVERIFY(effect);

        const QImage kept = host.grab().toImage();
        test::saveScreenshot(&host, QStringLiteral("sidebar_shadow_") +
                                        QString::fromLatin1(QTest::currentDataTag()));
        // Read after the first grab, so the blur that grab may have needed is already counted.
        const int blurs = TilloraPanelShadowEffect::blurCount();
        // Marks the sidebar for a new paint, so that the second grab tests the kept shadow.
        sidebar->update();
        QCOMPARE(host.grab().toImage(), kept);
        QCOMPARE(TilloraPanelShadowEffect::blurCount(), blurs); // not blurred again

        // Takes its colour, offset and radius from the sidebar's own effect, so only the way of
        // drawing differs. They are copied before setGraphicsEffect, which deletes the effect it
        // replaces and leaves the pointer unusable.
        auto *blurred = new QGraphicsDropShadowEffect;
        blurred->setColor(effect->color());
        blurred->setOffset(effect->offset());
        blurred->setBlurRadius(effect->blurRadius());
        sidebar->setGraphicsEffect(blurred);
        const QImage expected = host.grab().toImage();
        QCOMPARE(kept, expected);
    }
};

// The moc include stays below the class, because the class with Q_OBJECT is defined in this source
// file and not in a header.
MIRVANTO_TEST_MAIN(TestSidebar)
#include "tst_sidebar.moc"
