#include "app/mirvanto_app.h"
#include "app/mirvanto_bootstrap.h"
#include "app/mirvanto_start_window.h"
#include "core/theme/theme_controller.h"
#include "features/auth/auth_notifier.h"
#include "platform/navigator.h"
#include "platform/preferences_store.h"
#include "shared/ui/tillora_app_loading_screen.h"
#include "shared/ui/tillora_kit_style.h"
#include "support/test_main.h"
#include "support/widget_helpers.h"

#include <QApplication>
#include <QChildEvent>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QProcess>
#include <QSignalSpy>
#include <QStackedLayout>
#include <QTemporaryDir>
#include <QThread>

#include <link.h>
#include <sys/stat.h>

#include <cstring>
#include <optional>

using namespace mirvanto;

namespace {

// Counts the paints of the widgets it watches.
class PaintProbe : public QObject
{
public:
    int paints = 0;
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) ++paints;
        return false;
    }
};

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

// Whether any image format plugin (libqjpeg.so, libqwebp.so ...) is loaded in this process.
bool imageFormatPluginLoaded()
{
    bool found = false;
    dl_iterate_phdr(
        [](dl_phdr_info *info, size_t, void *data) {
            if (std::strstr(info->dlpi_name, "/imageformats/")) *static_cast<bool *>(data) = true;
            return 0;
        },
        &found);
    return found;
}

// The application style sheet at the moment the first widget is added to `window` (the
// first client screen, once the start view is in place).
class FirstChildWatch : public QObject
{
public:
    std::optional<QString> styleSheet;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::ChildAdded && !styleSheet &&
            static_cast<QChildEvent *>(event)->child()->isWidgetType())
            styleSheet = qApp->styleSheet();
        return false;
    }
};

void storeAppearance(const QString &mode)
{
    PreferencesStore::setString(QString::fromLatin1(ThemeController::kAppearanceModeKey), mode);
}

} // namespace

class TestAppStart : public mirvanto::test::TestCase
{
    Q_OBJECT

private Q_SLOTS:
    // The window opens on the public home without the sound and PDF modules, and no image
    // format plugin is loaded for its pictures or the sign-in's. Only the signed-in screens
    // beep or draw document pictures: the modules load a moment after a sign-in, so the first
    // sound or picture does not wait for them. (First: the windows of later functions would
    // load them.)
    void modulesLoadAfterTheSignIn()
    {
        MirvantoBootstrap window;
        window.resize(1280, 800);
        window.show();
        QTRY_VERIFY(window.isReady());
        Navigator *nav = window.app()->navigator();
        QTRY_COMPARE(nav->routeNames(), QStringList{"/landing"});
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        nav->push(QStringLiteral("/login"));
        QTRY_COMPARE(nav->routeNames().constLast(), QString("/login"));
        QTest::qWait(2500);
        QVERIFY(!loaded("/libmirvanto_sound_output.so"));
        QVERIFY(!loaded("/libmirvanto_pdf_raster.so"));
        QVERIFY(!imageFormatPluginLoaded());

        AuthState signedIn;
        signedIn.isAuthenticated = true;
        signedIn.role = QStringLiteral("business_owner");
        authProvider()->setStateForTests(signedIn);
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

    // The program's order: the window is shown bare (nothing of the theme, the fonts or the
    // texts is needed to map it), then its start view is made, in the stored theme and laid out
    // over the whole window before any event is handled.
    void startViewMadeAfterTheWindowIsShown()
    {
        PreferencesStore::setString(QString::fromLatin1(ThemeController::kAppearanceModeKey),
                                    QStringLiteral("dark"));
        MirvantoStartWindow window(nullptr, MirvantoStartWindow::StartView::afterShow);
        QVERIFY(!window.findChild<QWidget *>(QStringLiteral("startupLoadingView")));
        QVERIFY(!ThemeController::isDark());
        window.show();
        window.buildStartView();
        auto *view = window.findChild<QWidget *>(QStringLiteral("startupLoadingView"));
        QVERIFY(view);
        QVERIFY(view->isVisible());
        QCOMPARE(view->geometry(), window.rect());
        QVERIFY(ThemeController::isDark());
        QCOMPARE(window.startMessage(), QString("Starting Mirvanto..."));
        window.buildStartView();
        QCOMPARE(window.findChildren<TilloraAppLoadingScreen *>().size(), 1);
    }

    // The start view is made and shown without the application style sheet (its parse and
    // the polish of every widget by it), and looks the same as with it; the sheet arrives
    // before the first client screen is made.
    void styleSheetWaitsForTheFirstClientScreen()
    {
        storeAppearance(QStringLiteral("dark"));
        qApp->setStyleSheet(QString()); // as at a first start
        MirvantoBootstrap window;
        QVERIFY(ThemeController::hasDeferred());
        QVERIFY(qApp->styleSheet().isEmpty());
        QVERIFY(ThemeController::isDark());
        FirstChildWatch watch;
        window.installEventFilter(&watch);
        window.show();
        QTRY_VERIFY(window.isReady());
        QVERIFY(window.app());
        QVERIFY(watch.styleSheet);
        QCOMPARE(*watch.styleSheet, ThemeController::theme().styleSheet());
        QVERIFY(!ThemeController::hasDeferred());
    }

    void startViewLooksTheSameWithoutTheStyleSheet_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::newRow("light") << QStringLiteral("light");
        QTest::newRow("dark") << QStringLiteral("dark");
    }

    void startViewLooksTheSameWithoutTheStyleSheet()
    {
        QFETCH(QString, mode);
        storeAppearance(mode);
        qApp->setStyleSheet(QString());
        ThemeController::instance()->loadFromStorageNow();
        QVERIFY(qApp->styleSheet().isEmpty());
        TilloraAppLoadingScreen held(QStringLiteral("Starting Mirvanto..."));
        held.resize(640, 400);
        const QImage plain = held.grab().toImage();
        QCOMPARE(plain.pixelColor(4, 4), TilloraKitColors::current().background);

        ThemeController::applyDeferred();
        QCOMPARE(qApp->styleSheet(), ThemeController::theme().styleSheet());
        TilloraAppLoadingScreen styled(QStringLiteral("Starting Mirvanto..."));
        styled.resize(640, 400);
        const QImage withSheet = styled.grab().toImage();
        withSheet.save(QDir(mirvanto::test::screenshotFolder())
                           .filePath(QStringLiteral("start_view_%1.png").arg(mode)));
        QCOMPARE(withSheet, plain);
        // The view already on screen when the sheet arrives does not change either.
        QCOMPARE(held.grab().toImage(), plain);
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

    // Without its client library the window stays on the start view and says why. A shown
    // window paints its start view before it looks for the library: a load beside the first
    // frame would hold that frame back.
    void startWindowWithoutTheClient_data()
    {
        // A module is looked for once a process: each row names its own.
        QTest::addColumn<bool>("shown");
        QTest::addColumn<QByteArray>("module");
        QTest::newRow("hidden") << false << QByteArray("mirvanto_no_such_client");
        QTest::newRow("shown") << true << QByteArray("mirvanto_no_such_client_shown");
    }
    void startWindowWithoutTheClient()
    {
        QFETCH(bool, shown);
        QFETCH(QByteArray, module);
        MirvantoStartWindow window;
        QWidget *startView = window.findChild<QWidget *>(QStringLiteral("startupLoadingView"));
        QVERIFY(startView);
        bool failedBeforeItsFrame = false;
        PaintProbe probe;
        startView->installEventFilter(&probe);
        QObject::connect(&window, &MirvantoStartWindow::clientFailed, &window,
                         [&] { failedBeforeItsFrame = probe.paints == 0; });
        if (shown) window.show();
        QSignalSpy failed(&window, &MirvantoStartWindow::clientFailed);
        QTest::ignoreMessage(
            QtWarningMsg,
            QRegularExpression(
                QStringLiteral("lib%1\\.so cannot be loaded").arg(QString::fromLatin1(module))));
        window.startClient({}, module.constData());
        // A load that went at once would be over before the window's first events are handled.
        QThread::msleep(100);
        QTRY_COMPARE(failed.count(), 1);
        QVERIFY(window.startMessage().startsWith(QStringLiteral("Mirvanto could not start")));
        QVERIFY(!window.findChild<MirvantoApp *>());
        if (shown) QVERIFY(!failedBeforeItsFrame);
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

    // A second copy of the program on the same user's files asks the first to come forward
    // and ends at once; the first runs on. Once the first is gone, a new copy starts as first.
    void secondCopyHandsOverToTheFirst()
    {
        const QString program = qEnvironmentVariable("MIRVANTO_APP_BINARY");
        if (program.isEmpty() || !QFileInfo::exists(program))
            QSKIP("the program is not built beside the tests");
        QTemporaryDir home(QDir::home().filePath(QStringLiteral("copies-XXXXXX")));
        QVERIFY(home.isValid());
        const QString runtime = home.filePath(QStringLiteral("run"));
        QVERIFY(QDir().mkpath(runtime));
        QVERIFY(QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                   QFileDevice::ExeOwner));
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), home.path());
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        environment.insert(QStringLiteral("TMPDIR"), home.path());
        environment.remove(QStringLiteral("XDG_CONFIG_HOME"));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("QT_LOGGING_RULES"),
                           QStringLiteral("mirvanto.instance.info=true"));
        // Pointed at nothing: the copies need no server for this.
        auto start = [&](QProcess &copy) {
            copy.setProcessEnvironment(environment);
            copy.setProcessChannelMode(QProcess::MergedChannels);
            copy.start(program, {});
            return copy.waitForStarted(20000);
        };
        // The socket's inode and time: a copy that starts to listen makes the socket anew.
        auto socketInode = [&]() -> QPair<quint64, qint64> {
            const QStringList sockets =
                QDir(runtime).entryList({QStringLiteral("mirvanto-*.socket")}, QDir::System);
            struct stat info
            {
            };
            if (sockets.isEmpty() ||
                ::stat(QFile::encodeName(QDir(runtime).filePath(sockets.first())).constData(),
                       &info) != 0)
                return {};
            return {quint64(info.st_ino),
                    qint64(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec};
        };
        auto listening = [&] { return socketInode().first != 0; };

        QProcess first;
        QVERIFY(start(first));
        QTRY_VERIFY_WITH_TIMEOUT(listening(), 60000);

        QProcess second;
        QVERIFY(start(second));
        QVERIFY2(second.waitForFinished(30000), second.readAll().constData());
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 0);
        QByteArray said;
        QTRY_VERIFY_WITH_TIMEOUT((said += first.readAll()).contains("another copy was started"),
                                 20000);
        QCOMPARE(first.state(), QProcess::Running);

        // Killed: the lock goes with it, and the socket it leaves is taken over by the next.
        const auto left = socketInode();
        first.kill();
        QVERIFY(first.waitForFinished(10000));
        QProcess third;
        QVERIFY(start(third));
        QTRY_VERIFY_WITH_TIMEOUT(socketInode() != left && listening(), 60000);
        QProcess fourth;
        QVERIFY(start(fourth));
        QVERIFY2(fourth.waitForFinished(60000), fourth.readAll().constData());
        QCOMPARE(fourth.exitCode(), 0);
        said.clear();
        QTRY_VERIFY_WITH_TIMEOUT((said += third.readAll()).contains("another copy was started"),
                                 20000);
        QCOMPARE(third.state(), QProcess::Running);
        third.kill();
        QVERIFY(third.waitForFinished(10000));
    }
};

MIRVANTO_TEST_MAIN(TestAppStart)
#include "tst_app_start.moc"
