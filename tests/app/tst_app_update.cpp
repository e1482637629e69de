/*
 * Follows a release offer from the server's JSON reply to the buttons of the dialog. One fake
 * server is shared by the functions: setUp clears its routes and request log and resets the
 * session, after which a function registers its reply before it asks. Some functions call the
 * service directly, others build the dialog straight from JSON with no request, and the last ones
 * let the gate ask and open the dialog itself. What a click does is read from a launch recorder
 * and a quit handler.
 */
#include "../auth/session_fixture.h"
#include "app/app_update_gate.h"
#include "core/app_update/app_update_service.h"
#include "core/theme/theme_controller.h"
#include "features/app_update/update_colors.h"
#include "features/app_update/update_dialog.h"
#include "platform/desktop.h"
#include "platform/navigator.h"
#include "shared/ui/tillora_button.h"
#include "support/test_main.h"
#include "support/theme_follow.h"
#include "support/widget_helpers.h"

#include <QLabel>
#include <QScopeGuard>

using namespace mirvanto;
using namespace mirvanto::test;

namespace {

// latestRelease adds the query to this path, which pins the platform that is asked for; the other
// functions register the path bare.
const QString kLatest = QStringLiteral("app-releases/latest/");

// The build and the required flag are raw JSON values, so that a row can send the wrong type, such
// as "2" or "true" as text. The defaults give an optional release with an https link and no notes.
QJsonObject release(const QJsonValue &build, const QJsonValue &required = false,
                    const QString &url = QStringLiteral("https://downloads.example/mirvanto.deb"),
                    const QString &notes = {})
{
    // The dialog joins the version name and the build number: build 2 is shown as 1.2.0+2.
    return QJsonObject{{"platform", "web"},
                       {"version_name", "1.2.0"},
                       {"build_number", build},
                       {"is_required", required},
                       {"download_url", url},
                       {"notes", notes},
                       {"released_at", "2024-05-01T00:00:00Z"}};
}

} // namespace

class TestAppUpdate : public mirvanto::test::TestCase
{
    Q_OBJECT

private:
    // Shared by all functions, so routes and logged requests would carry over without setUp.
    FakeServer m_server;

    // An empty result stands for "no release", whatever the cause: an error status, an unreadable
    // body or a reply of the wrong shape.
    std::optional<AppReleaseInfo> check() { return waitForTask(AppUpdateService::checkLatest()); }

    // The host is the dialog's parent and lives on the caller's stack. Callers delete the dialog
    // before the host goes out of scope; if a check returns early, the host's destructor deletes
    // it.
    UpdateDialog *openDialog(const QJsonObject &json, QWidget *host)
    {
        auto *dialog = new UpdateDialog(AppReleaseInfo::fromJson(json), host);
        dialog->open();
        return dialog;
    }

private Q_SLOTS:
    // When this fails, Qt Test runs none of the test functions.
    void initTestCase() { QVERIFY(m_server.start()); }

protected:
    void setUp() override
    {
        // Requests are cleared along with routes because the tests read the last request and
        // compare exact counts.
        m_server.clearRoutes();
        m_server.clearRequests();
        resetSession(m_server);
    }

private Q_SLOTS:
    // Separates a release with no usable build number (0) from no release at all (-1). Text is
    // taken as a whole number or not at all: "2" gives 2, but "2.5" gives 0 and is not cut to 2.
    // An object holding only "latest" still counts as a release, yet the 5 inside it is not read,
    // so its build is 0.
    void latestRelease_data()
    {
        QTest::addColumn<QJsonValue>("reply");
        QTest::addColumn<int>("build"); // -1: no release
        QTest::newRow("build 2") << QJsonValue(release(2)) << 2;
        QTest::newRow("build as text") << QJsonValue(release("2")) << 2;
        QTest::newRow("build with a decimal point") << QJsonValue(release("2.5")) << 0;
        QTest::newRow("only inside latest") << QJsonValue(QJsonObject{{"latest", release(5)}}) << 0;
        QTest::newRow("neither latest nor build_number")
            << QJsonValue(QJsonObject{{"version_name", "9"}}) << -1;
        QTest::newRow("a list") << QJsonValue(QJsonArray{release(2)}) << -1;
    }
    void latestRelease()
    {
        QFETCH(QJsonValue, reply);
        QFETCH(int, build);
        // Without a token in place, the missing Authorization header below would prove nothing.
        ApiClient::setAuthToken(QStringLiteral("live-token"));
        m_server.on("GET", kLatest + "?platform=web", FakeReply::json(200, reply));
        const auto info = check();
        QCOMPARE(info ? info->buildNumber : -1, build);
        // A public resource: asked without the session's token, which stays set.
        QVERIFY(!m_server.lastRequest().hasHeader("Authorization"));
        QCOMPARE(ApiClient::authToken(), std::optional(QString("live-token")));
    }

    // Each row breaks at another point: the status, the kind of body, the JSON syntax, a missing
    // body and the connection itself.
    void failuresGiveNothing_data()
    {
        QTest::addColumn<FakeReply>("reply");
        QTest::newRow("404") << FakeReply::json(404, QJsonObject{{"detail", "Not found."}});
        QTest::newRow("html page") << FakeReply::htmlErrorPage(502);
        QTest::newRow("malformed") << FakeReply::json(200, "{nope");
        QTest::newRow("empty") << FakeReply::empty(204);
        QTest::newRow("dropped") << FakeReply::dropped();
    }
    void failuresGiveNothing()
    {
        QFETCH(FakeReply, reply);
        m_server.on("GET", kLatest, reply);
        QVERIFY(!check());
    }

    // The text "true" leaves the release optional, so a mistyped flag cannot lock the user into
    // the dialog.
    void requiredIsOnlyJsonTrue()
    {
        QVERIFY(AppReleaseInfo::fromJson(release(2, true)).required);
        QVERIFY(!AppReleaseInfo::fromJson(release(2, "true")).required);
    }

    void dialogOffersTheLink()
    {
        QWidget host;
        host.resize(900, 640);
        host.show();
        DesktopLaunchRecorder recorder;
        // The spaces around the link must be gone from the URL that is opened further down.
        auto *dialog = openDialog(release(2, false, " https://downloads.example/m.deb ",
                                          "  Faster sync.\nNew reports.  "),
                                  &host);
        QTRY_VERIFY(dialog->isVisible());
        QVERIFY(showsText(dialog, "Version 1.2.0+2 ayaa diyaar ah."));
        // The running build is 1, the number the gate's rows are measured against.
        QVERIFY(showsText(dialog, "Hadda: 1.0.0+1"));
        QVERIFY(findByName(dialog, "updateLaterButton"));
        QVERIFY(!dialog->findChild<QWidget *>("updateRequired"));
        auto *update = findByName<TilloraButton>(dialog, "updateButton");
        QCOMPARE(update->label(), QString("Update"));
        saveScreenshot(dialog, "update_dialog");
        click(update);
        QCOMPARE(recorder.openedUrls, QList<QUrl>{QUrl("https://downloads.example/m.deb")});
        QVERIFY(dialog->isVisible()); // the offer stays open
        click(findByName(dialog, "updateLaterButton"));
        QTRY_VERIFY(!dialog->isVisible());
        delete dialog;
    }

    // Only https counts as a usable link. The last row has a host name but no scheme, which QUrl
    // reads as a relative path.
    void linksThatAreNotHttpsAreNotOffered_data()
    {
        QTest::addColumn<QString>("url");
        QTest::newRow("blank") << "   ";
        QTest::newRow("http") << "http://downloads.example/m.deb";
        QTest::newRow("file") << "file:///tmp/m.deb";
        QTest::newRow("no scheme") << "downloads.example/m.deb";
    }
    void linksThatAreNotHttpsAreNotOffered()
    {
        QFETCH(QString, url);
        QWidget host;
        DesktopLaunchRecorder recorder;
        // Declared after the host, the pointer is destroyed first and takes the dialog out of its
        // parent. In the reverse order both would delete it.
        std::unique_ptr<UpdateDialog> dialog(
            new UpdateDialog(AppReleaseInfo::fromJson(release(2, false, url)), &host));
        auto *update = findByName<TilloraButton>(dialog.get(), "updateButton");
        QCOMPARE(update->label(), QString("Link ma jiro"));
        // The button may be disabled or merely drawn in its disabled colour; either passes. What
        // counts is that the click below opens nothing.
        QVERIFY(!update->isEnabled() || !update->isEnabledTo(dialog.get()) ||
                update->visual().foreground == update->visual().disabledForeground);
        click(update);
        QVERIFY(recorder.openedUrls.isEmpty());
    }

    // A required release without a usable link cannot be dismissed, but can be quit.
    void requiredWithoutLinkOffersQuit()
    {
        QWidget host;
        host.resize(900, 640);
        host.show();
        int quits = 0;
        // The handler holds a reference to a local counter, so it is cleared again before the
        // function ends.
        UpdateDialog::setQuitHandler([&quits] { ++quits; });
        auto *dialog = openDialog(release(3, true, "http://insecure.example/m.deb"), &host);
        QTRY_VERIFY(dialog->isVisible());
        QVERIFY(!dialog->findChild<QWidget *>("updateLaterButton"));
        QVERIFY(showsText(dialog, "Update-kan waa qasab."));
        QTest::keyClick(dialog, Qt::Key_Escape);
        // Gives a close that is only queued by the key the time to happen before the dialog is
        // checked.
        QTest::qWait(50);
        QVERIFY(dialog->isVisible());
        saveScreenshot(dialog, "update_dialog_required");
        click(findByName(dialog, "updateQuitButton"));
        QCOMPARE(quits, 1);
        UpdateDialog::setQuitHandler({});
        delete dialog;
    }

    // Opened in light, a required offer with notes follows a switch to dark and back, its notes
    // in the dark theme's grey.
    void followsThemeSwitch()
    {
        ThemeController::setApplyToApplication(true); // the switch reaches every widget
        // The setting is static and would reach later functions; the guard also puts it back when
        // a check returns early.
        const auto restore = qScopeGuard([] { ThemeController::setApplyToApplication(false); });
        QWidget host;
        host.resize(900, 640);
        host.show();
        auto *dialog = openDialog(
            release(3, true, "https://downloads.example/m.deb", "Faster sync.\nNew reports."),
            &host);
        QTRY_VERIFY(dialog->isVisible());
        checkFollowsTheme(dialog, QStringLiteral("update_dialog"),
                          {&update_colors::currentVersion, &update_colors::notes});
        delete dialog;
    }

    // With build 1 running, only a higher number is an offer: 2 opens the dialog, while 1 and 0 do
    // not.
    void gateOpensTheOfferOnce_data()
    {
        QTest::addColumn<int>("build");
        QTest::addColumn<bool>("offered");
        QTest::newRow("newer") << 2 << true;
        QTest::newRow("same build") << 1 << false;
        QTest::newRow("no build") << 0 << false;
    }
    void gateOpensTheOfferOnce()
    {
        QFETCH(int, build);
        QFETCH(bool, offered);
        m_server.on("GET", kLatest, FakeReply::json(200, release(build)));
        auto *nav = new Navigator;
        AppUpdateGate gate(nav, nav);
        gate.resize(900, 640);
        gate.show();
        QTRY_VERIFY_WITH_TIMEOUT(gate.isCheckDone(), 5000);
        QCOMPARE(m_server.requestsTo("GET", kLatest).size(), 1);
        auto dialogs = gate.findChildren<UpdateDialog *>();
        // A dialog that exists but is hidden counts as not offered.
        QCOMPARE(!dialogs.isEmpty() && dialogs.first()->isVisible(), offered);
        // Shown again, the gate asks no more: a second check would have started (and be
        // running) once the posted call had run.
        gate.hide();
        gate.show();
        QCoreApplication::processEvents();
        QVERIFY(gate.isCheckDone());
        QCOMPARE(m_server.requestsTo("GET", kLatest).size(), 1);
    }
};

MIRVANTO_TEST_MAIN(TestAppUpdate)
#include "tst_app_update.moc"
