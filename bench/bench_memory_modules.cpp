// Memory of a whole session: the program's window signed in as the owner on the demo backend
// (in its own process), every module of the admin home opened once (each left once it has
// settled), then the resident set, against the bare Qt window's (bare_window, started beside
// it offscreen). Measured once, in a fresh process; the figure is the counter rss_delta_mb.

#include "app/mirvanto_app.h"
#include "app/mirvanto_bootstrap.h"
#include "features/auth/login_screen.h"
#include "platform/navigator.h"
#include "platform/preferences_store.h"
#include "shared/ui/tillora_text_field.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QStandardPaths>

#include <benchmark/benchmark.h>

#include "bench_child.h"
#include "bench_demo.h"
#include "bench_probe.h"

using namespace mirvanto;
using namespace mirvanto::bench;

namespace {

// Takes a process id because two processes are read here: the bare window's and this one. As the
// kernel reports kB, a line of "VmRSS: 51200 kB" returns 50 MB.
double residentMb(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return 0;
}

// Gives the baseline, or 0 if the child has not started within 5 s.
double bareWindowMb()
{
    QProcess bare;
    endWithBenchmark(bare);
    bare.start(QCoreApplication::applicationDirPath() + QStringLiteral("/bare_window"), {});
    if (!bare.waitForStarted(5000)) return 0;
    // The condition never holds, so this is a plain 2 s delay that keeps the event loop running
    // while the child builds and shows its window.
    waitUntil([] { return false; }, 2000);
    // Read before the kill, since the /proc entry goes with the process.
    const double mb = residentMb(bare.processId());
    bare.kill();
    bare.waitForFinished(5000);
    return mb;
}

// A text in error means that measure() stopped early, with openedMb still 0.
struct Figures
{
    double bareMb = 0;
    double openedMb = 0;
    QString error;
};

const QStringList kModules{"/admin/sales",     "/admin/services",   "/admin/purchases",
                           "/admin/customers", "/admin/wallet",     "/admin/payments",
                           "/admin/inventory", "/admin/products",   "/admin/reports",
                           "/admin/expenses",  "/admin/suppliers",  "/admin/settings/business",
                           "/admin/employees", "/admin/accounting", "/admin/fixed-assets"};

Figures measure()
{
    Figures f;
    f.bareMb = bareWindowMb();
    // Declared before the window, so it is destroyed after it and the backend outlasts its client.
    DemoBackend demo;
    f.error = demo.startSignedIn(QStringLiteral("owner"));
    if (!f.error.isEmpty()) return f;
    MirvantoBootstrap window(QStringList{QStringLiteral("#/auth/login")});
    window.resize(1280, 800);
    window.show();
    LoginScreen *login = nullptr;
    // The condition also stores the login screen it finds, so login is set once the wait succeeds.
    // The search is made only when the window is ready.
    if (!waitUntil(
            [&] { return window.isReady() && (login = window.findChild<LoginScreen *>()); })) {
        f.error = QStringLiteral("the login screen did not show");
        return f;
    }
    // Gives the line edit inside the named field, or null if there is no such field; the check
    // below covers both names before either is used.
    const auto field = [login](const char *name) {
        auto *w = login->findChild<TilloraTextField *>(QLatin1String(name));
        return w ? w->lineEdit() : nullptr;
    };
    auto *button = login->findChild<QAbstractButton *>(QStringLiteral("loginButton"));
    if (!field("identityField") || !field("passwordField") || !button) {
        f.error = QStringLiteral("the login screen has no fields");
        return f;
    }
    field("identityField")->setText(QStringLiteral("owner"));
    field("passwordField")->setText(QStringLiteral("demo-owner"));
    button->click();
    // Looked up afresh on each call, and null as long as the window has no app, which the wait
    // below allows for.
    const auto nav = [&window] { return window.app() ? window.app()->navigator() : nullptr; };
    // The whole route list is compared, so sign-in counts as done only when the admin home is the
    // single route left.
    if (!waitUntil([&] { return nav() && nav()->routeNames() == QStringList{"/admin"}; })) {
        f.error = QStringLiteral("the owner was not signed in");
        return f;
    }
    waitUntil([] { return false; }, 1500);
    for (const QString &route : kModules) {
        // The result of push() is held until the end of the pass, beyond the pop. With 1.5 s for
        // each of the 15 routes, the loop takes at least 22.5 s.
        auto opening = nav()->push(route);
        waitUntil([] { return false; }, 1500);
        // Draws the module in full, so that what it allocates for painting is included.
        benchmark::DoNotOptimize(window.grab().cacheKey());
        nav()->pop();
        // Waits for the home to be alone again before the next push, so that modules are opened
        // one at a time and not stacked.
        waitUntil([&] { return nav()->routeNames() == QStringList{"/admin"}; }, 5000);
    }
    waitUntil([] { return false; }, 1000);
    // Only this process is read, so the demo backend's own process stays out of the figure.
    f.openedMb = residentMb(QCoreApplication::applicationPid());
    return f;
}

void BM_RssOwnerEveryModuleOverBareWindow(benchmark::State &state)
{
    // Keeps one measurement for the life of the process, since a second round would find modules
    // already opened once.
    static const Figures figures = measure();
    for (auto _ : state)
        benchmark::DoNotOptimize(figures.openedMb);
    if (!figures.error.isEmpty()) state.SkipWithError(qPrintable(figures.error));
    state.counters["bare_mb"] = figures.bareMb;
    state.counters["opened_mb"] = figures.openedMb;
    state.counters["rss_delta_mb"] = figures.openedMb - figures.bareMb;
}
// Both counts are fixed here, so the library neither picks its own number of iterations nor
// follows a repetitions flag.
BENCHMARK(BM_RssOwnerEveryModuleOverBareWindow)->Iterations(1)->Repetitions(1);

} // namespace

int main(int argc, char **argv)
{
    // Set before QApplication is built, which is when Qt chooses its platform; a value given by
    // the caller is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QStandardPaths::setTestModeEnabled(true);
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(
        QStringLiteral("mirvanto-bench-modules-%1").arg(QCoreApplication::applicationPid()));
    PreferencesStore::resetForTests();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    PreferencesStore::resetForTests();
    return 0;
}
