// Memory of the two heaviest screens: the resident set after the sale editor has opened an
// invoice of 200 lines and the product picker has opened on a warm cache of 10,000 products,
// against the same process showing the login screen. Measured once, in a fresh process (later
// repetitions would reuse what the first one freed); the figure is the counter rss_delta_mb.

#include "core/network/api_client.h"
#include "core/theme/app_text_styles.h"
#include "features/admin/sales/data/sales_offline_store.h"
#include "features/admin/sales/editor/sale_editor_screen.h"
#include "features/admin/sales/editor/sale_editor_state.h"
#include "features/admin/sales/picker/pick_items_dialog.h"
#include "features/admin/sales/sales_access.h"
#include "features/auth/login_screen.h"
#include "platform/preferences_store.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QStandardPaths>
#include <QTableView>

#include <benchmark/benchmark.h>

#include "bench_fixtures.h"

using namespace mirvanto;
using namespace mirvanto::bench;

namespace {

// Returns the kernel's resident figure for this process, in which mapped library pages count as
// well as the heap. A result of 0 means that there was no reading, as on a system without /proc.
double residentMb()
{
    // A file of /proc has no size: read it whole rather than until atEnd().
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        // "VmRSS:" is 6 characters long, so mid(6) leaves the padded number with its unit. From
        // "204800 kB" the first word is 204800, and dividing by 1024 gives 200 MB.
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return 0;
}

// Serves events for the whole of the time given rather than until the queue is empty, so timers
// and repaints that come due meanwhile are handled before a reading is taken.
void settle(int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// Notes that a paint event has reached the watched widget. The filter returns false so that the
// event still goes on to the widget and the table is really drawn.
class PaintWatch : public QObject
{
public:
    bool painted = false;
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) painted = true;
        return false;
    }
};

struct Figures
{
    double loginMb = 0;
    double openedMb = 0;
    QString error;
};

Figures measure()
{
    Figures f;
    {
        // The block ends the login screen's life before the editor is built, but its memory is
        // read while it is still showing.
        LoginScreen login;
        login.resize(1280, 820);
        login.show();
        settle(300);
        // Grabbing renders the whole widget into a pixmap, so the cost of drawing it is part of
        // the reading.
        benchmark::DoNotOptimize(login.grab().cacheKey());
        f.loginMb = residentMb();
    }

    // The invoice's bytes are built once, after the login reading, and held by the lambda, so they
    // count towards openedMb. A path that is neither the sale nor an editor setting gets an empty
    // object.
    Responder server([sale = compact(invoice(invoiceItems(200)))](
                         const QByteArray &, const QByteArray &path, const QByteArray &) {
        if (path.startsWith("/api/sales/1/")) return sale;
        const QByteArray settings = editorSettingsBody(path);
        return settings.isEmpty() ? QByteArray("{}") : settings;
    });
    ApiClient::setServerAddress(server.url());
    ApiClient::setAuthToken(QStringLiteral("bench-token"));
    SalesOfflineStore::cacheProducts(false, true, pickerCatalogue(), 1);

    SaleEditorScreen::Params params;
    params.saleId = 1;
    auto *screen = new SaleEditorScreen(params);
    SalesAccessScope scope(SalesAccess::admin(), screen);
    scope.resize(1600, 900);
    scope.show();
    QElapsedTimer guard;
    guard.start();
    // The row count and the busy flag are both waited for, so work that goes on after the rows
    // arrive can end. The 10 s limit keeps a failed load from hanging the run.
    while ((screen->state()->rows.size() != 200 || screen->state()->busy) &&
           guard.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    if (screen->state()->rows.size() != 200) f.error = QStringLiteral("the invoice did not open");
    benchmark::DoNotOptimize(scope.grab().cacheKey());

    // The picker opens offline, on its cache (nothing listens at the address).
    {
        // Port 0 lets the system pick a free port. It has to be read before close(), after which
        // serverPort() is 0.
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        const quint16 port = probe.serverPort();
        probe.close();
        ApiClient::setServerAddress(QStringLiteral("http://127.0.0.1:%1").arg(port));
    }
    PickItemsOptions options;
    options.warehouseId = 1;
    options.productsOnly = true;
    options.allowAutoDisplayCurrency = false;
    auto *dialog = new PickItemsDialog(&scope, options);
    PaintWatch watch;
    auto *table = dialog->findChild<QTableView *>(QStringLiteral("pickerProductTable"));
    // A table view draws on its viewport, so the filter goes there, and before show() so that the
    // first paint is not missed. If the table is not found, the wait below runs out and the error
    // is set.
    if (table) table->viewport()->installEventFilter(&watch);
    dialog->show();
    guard.restart();
    while (!watch.painted && guard.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    if (!watch.painted) f.error = QStringLiteral("the picker did not paint its table");
    settle(500);
    // Read while the editor and the dialog are both alive; deleting the dialog first would leave
    // its memory out.
    f.openedMb = residentMb();
    if (table) table->viewport()->removeEventFilter(&watch);
    delete dialog;
    return f;
}

void BM_RssEditorAndPickerOverLogin(benchmark::State &state)
{
    // The static runs measure() on the first call only. The loop merely satisfies the library, so
    // the benchmark's time means nothing; the counters carry the result.
    static const Figures figures = measure();
    for (auto _ : state)
        benchmark::DoNotOptimize(figures.openedMb);
    if (!figures.error.isEmpty()) state.SkipWithError(qPrintable(figures.error));
    state.counters["login_mb"] = figures.loginMb;
    state.counters["opened_mb"] = figures.openedMb;
    state.counters["rss_delta_mb"] = figures.openedMb - figures.loginMb;
}
BENCHMARK(BM_RssEditorAndPickerOverLogin)->Iterations(1)->Repetitions(1);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QStandardPaths::setTestModeEnabled(true);
    QApplication app(argc, argv);
    // The process id in the name gives each run its own application paths, so runs side by side do
    // not share files there.
    QCoreApplication::setApplicationName(
        QStringLiteral("mirvanto-bench-memory-%1").arg(QCoreApplication::applicationPid()));
    PreferencesStore::resetForTests();
    AppTextStyles::ensureFontsLoaded();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    PreferencesStore::resetForTests();
    return 0;
}
