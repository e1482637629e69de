#include "app/mirvanto_app.h"
#include "app/mirvanto_bootstrap.h"
#include "app/mirvanto_start_window.h"
#include "core/theme/theme_controller.h"
#include "platform/navigator.h"
#include "platform/preferences_store.h"
#include "support/test_main.h"

#include <QFileInfo>
#include <QLabel>
#include <QProcess>
#include <QSignalSpy>
#include <QStackedLayout>

#include <link.h>

#include <cstring>

using namespace mirvanto;

namespace {

// Whether a shared object whose path ends with `file` is loaded in this process.
bool loaded(const char *file)
{
    struct Search
    {
        const char *file;
        bool found = false;
    } search{file};
    dl_iterate_phdr(
        [](dl_phdr_info *info, size_t, void *data) {
            auto *s = static_cast<Search *>(data);
            const size_t n = std::strlen(info->dlpi_name), m = std::strlen(s->file);
            if (n >= m && std::strcmp(info->dlpi_name + n - m, s->file) == 0) s->found = true;
            return 0;
        },
        &search);
    return search.found;
}

} // namespace

class TestAppStart : public mirvanto::test::TestCase
{
    Q_OBJECT

private Q_SLOTS:
    // The window opens without the sound and PDF modules; they load a moment after the app is
    // up, so the first sound or document picture does not wait for them. (First: the windows
    // of later functions would load them.)
    void modulesLoadAfterTheStart()
    {
        MirvantoBootstrap window;
        window.show();
        QTRY_VERIFY(window.isReady());
        QVERIFY(!loaded("/libmirvanto_sound_output.so"));
        QVERIFY(!loaded("/libmirvanto_pdf_raster.so"));
        QTRY_VERIFY_WITH_TIMEOUT(loaded("/libmirvanto_sound_output.so"), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(loaded("/libmirvanto_pdf_raster.so"), 10000);
    }

    // The window comes up with the start-up message before anything else is ready.
    void showsStartupMessageFirst()
    {
        MirvantoBootstrap window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(window.windowTitle(), QString("Mirvanto"));
        bool found = false;
        for (auto *label : window.findChildren<QLabel *>()) {
            if (label->text() == QStringLiteral("Starting Mirvanto...")) found = true;
        }
        QVERIFY(found);
        QTRY_VERIFY(window.isReady());
    }

    // The start view is there, in the stored theme, before the window is shown: the first frame
    // is painted in the right colours, before any event is handled.
    void startViewIsReadyWhenShowReturns()
    {
        PreferencesStore::setString(QString::fromLatin1(ThemeController::kAppearanceModeKey),
                                    QStringLiteral("dark"));
        QVERIFY(!ThemeController::isDark());
        MirvantoBootstrap window;
        QVERIFY(ThemeController::isDark());
        window.show();
        auto *view = window.findChild<QWidget *>(QStringLiteral("startupLoadingView"));
        QVERIFY(view);
        QVERIFY(view->isVisible());
        QVERIFY(ThemeController::isDark());
        QTRY_VERIFY(window.isReady());
        QVERIFY(window.findChild<QWidget *>(QStringLiteral("startupLoadingView")));
    }

    // Never shown, the window still starts the application over its start view.
    void startsWithoutBeingShown()
    {
        MirvantoBootstrap window;
        QTRY_VERIFY(window.isReady());
        QVERIFY(window.findChild<QWidget *>(QStringLiteral("startupLoadingView")));
        QVERIFY(window.app());
    }

    // The first command-line argument names the first route; nothing is stacked under it.
    void firstRouteFromTheCommandLine()
    {
        MirvantoBootstrap window({QStringLiteral("#/landing?from=test")});
        window.show();
        QTRY_VERIFY(window.isReady());
        QVERIFY(window.app());
        QCOMPARE(window.app()->initialRoute(), QString("/landing"));
        QCOMPARE(window.app()->navigator()->routeNames(), QStringList{"/landing"});
        QCOMPARE(MirvantoApp::rootNavigator(), window.app()->navigator());

        MirvantoBootstrap plain;
        QTRY_VERIFY(plain.isReady());
        QCOMPARE(plain.app()->initialRoute(), QString("/"));
    }

    // The program's own path: the start window loads the client library (here already in the
    // process, so it is found beside the start library and not loaded twice) and puts the
    // application at the first route over the start view.
    void startWindowLoadsTheClient()
    {
        MirvantoStartWindow window;
        window.show();
        window.startClient({QStringLiteral("#/landing")});
        QCOMPARE(window.startMessage(), QString("Starting Mirvanto..."));
        MirvantoApp *app = nullptr;
        QTRY_VERIFY((app = window.findChild<MirvantoApp *>()));
        QCOMPARE(app->initialRoute(), QString("/landing"));
        QCOMPARE(window.findChild<QStackedLayout *>()->currentWidget(), app);
        QVERIFY(window.findChild<QWidget *>(QStringLiteral("startupLoadingView")));
    }

    // Without its client library the window stays on the start view and says why.
    void startWindowWithoutTheClient()
    {
        MirvantoStartWindow window;
        QSignalSpy failed(&window, &MirvantoStartWindow::clientFailed);
        QTest::ignoreMessage(
            QtWarningMsg, QRegularExpression("libmirvanto_no_such_client\\.so cannot be loaded"));
        window.startClient({}, "mirvanto_no_such_client");
        QTRY_COMPARE(failed.count(), 1);
        QVERIFY(window.startMessage().startsWith(QStringLiteral("Mirvanto could not start")));
        QVERIFY(!window.findChild<MirvantoApp *>());
    }

    // The program links the start library and Qt Widgets only: linking the client library (and
    // its network stack) again would put them all back before the first frame.
    void programLinksOnlyTheStartLibrary()
    {
        const QString program = qEnvironmentVariable("MIRVANTO_APP_BINARY");
        if (program.isEmpty() || !QFileInfo::exists(program))
            QSKIP("the program is not built beside the tests");
        QProcess trace;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // The dynamic loader lists what it loads for the program, and stops before main.
        environment.insert(QStringLiteral("LD_TRACE_LOADED_OBJECTS"), QStringLiteral("1"));
        trace.setProcessEnvironment(environment);
        trace.start(program, {});
        QVERIFY(trace.waitForFinished(20000));
        const QString loaded = QString::fromLocal8Bit(trace.readAllStandardOutput());
        QVERIFY2(loaded.contains(QStringLiteral("libmirvanto_start.so")), qPrintable(loaded));
        QVERIFY2(!loaded.contains(QStringLiteral("libmirvanto_lib.so")), qPrintable(loaded));
        QVERIFY2(!loaded.contains(QStringLiteral("libQt6Network")), qPrintable(loaded));
    }
};

MIRVANTO_TEST_MAIN(TestAppStart)
#include "tst_app_start.moc"
