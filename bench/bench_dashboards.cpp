// The home screens against the demo backend in its own process (a month of a business's data,
// every read answered at once): the owner's dashboard to its painted frame against the admin
// home's open; the wallet left open with its pollers against the admin home left idle, as the
// client's CPU time per second of wall clock over 20 s each (a shorter window than a minute:
// the pollers tick every few seconds, so 20 s holds several rounds of them); and the longest the
// GUI thread goes without its events while the closing report of a period is read, opened and
// its workbook saved.

#include "app/module_seams.h"
#include "bench_check.h"
#include "bench_stamp.h"
#include "core/theme/app_text_styles.h"
#include "features/admin/accounting/accounting_periods_service.h"
#include "features/admin/accounting/accounting_report_dialog.h"
#include "features/admin/home/admin_dashboard_screen.h"
#include "features/admin/home/pro/admin_pro_dashboard_screen.h"
#include "features/admin/notifications/tillora_notification_bell.h"
#include "features/admin/wallet/wallet_page.h"
#include "platform/preferences_store.h"
#include "shared/widgets/tillora_profile_hooks.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QStandardPaths>

#include <algorithm>
#include <ctime>
#include <memory>

#include <benchmark/benchmark.h>

#include "bench_demo.h"
#include "bench_probe.h"

using namespace mirvanto;
using namespace mirvanto::bench;

namespace {

constexpr int kIdleMs = 20000;

DemoBackend &backend(bench::LoopCheck &check)
{
    static DemoBackend demo;
    static const QString error =
        demo.startSignedIn(QStringLiteral("owner"), DemoBackend::Reads::remembered);
    if (!error.isEmpty()) check.fail(error.toStdString());
    return demo;
}

// Whether the widget's first frame can be painted: grabbing it paints it.
void paint(QWidget *widget)
{
    benchmark::DoNotOptimize(widget->grab().cacheKey());
}

bool networkIdle()
{
    const auto replies = HttpClient::networkManager()->findChildren<QNetworkReply *>();
    return std::none_of(replies.cbegin(), replies.cend(),
                        [](const QNetworkReply *reply) { return reply->isRunning(); });
}

// Off the clock, what the last open left going ends before the next starts: the reads its
// widgets started (a bell's count, the settings) and the deletions it posted. Without this, one
// open's late replies are handled in the next one's time. A read that follows another may start
// a turn of the event loop after it, so the network must stay idle for a few checks.
void settle(benchmark::State &state)
{
    state.PauseTiming();
    int idleChecks = 0;
    waitUntil([&idleChecks] {
        idleChecks = networkIdle() ? idleChecks + 1 : 0;
        return idleChecks >= 10;
    });
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    state.ResumeTiming();
}

// An open ends with its painted frame: the screen is closed and deleted off the clock.
void closeOffTheClock(benchmark::State &state, std::unique_ptr<QWidget> screen)
{
    state.PauseTiming();
    screen.reset();
    state.ResumeTiming();
}

// Whether the admin home shows what it reads at each open: its bell's count (its tiles need
// no reply; the settings it reads are read once a run).
bool showsItsCount(const AdminDashboardScreen *screen)
{
    const auto bells = screen->findChildren<TilloraNotificationBell *>();
    return !bells.isEmpty() && std::all_of(bells.cbegin(), bells.cend(),
                                           [](const auto *bell) { return bell->isCountLoaded(); });
}

// As the owner's dashboard's open below, to the frame that shows what it read: the home's
// figure ends once its count is in, as the dashboard's ends once its figures are.
void BM_AdminHomeOpen(benchmark::State &state)
{
    mirvanto::bench::RepetitionStamp stamp(state);
    bench::LoopCheck check(state);
    backend(check);
    for (auto _ : state) {
        if (check.failed()) continue;
        settle(state);
        auto screen = std::make_unique<AdminDashboardScreen>();
        screen->resize(1280, 800);
        screen->show();
        const bool loaded = waitUntil([&screen] { return showsItsCount(screen.get()); });
        paint(screen.get());
        check.expect(loaded, "the home's bell did not read its count");
        check.expect(!screen->tileLabels().isEmpty(), "the home has no tiles");
        closeOffTheClock(state, std::move(screen));
    }
}
// The two opens are short and swing by a fifth from one repetition to the next on a shared
// host: their medians take 11 repetitions, whatever the run asks of the idle figures.
constexpr int kOpenRepetitions = 11;

BENCHMARK(BM_AdminHomeOpen)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(kOpenRepetitions);

// Whether the owner's dashboard shows the month: its reads are in and its money is written out,
// not the "..." it shows until it knows the currencies to write money in (that frame is not
// yet the dashboard of the month).
bool showsItsFigures(const AdminProDashboardScreen *screen)
{
    if (screen->isLoading() || !screen->data()) return false;
    for (const QWidget *card : screen->findChildren<QWidget *>(QStringLiteral("proKpiCard")))
        if (card->isVisible())
            return card->property("kpiValue").toString() != QStringLiteral("...");
    return false;
}

void BM_OwnerDashboardOpen(benchmark::State &state)
{
    mirvanto::bench::RepetitionStamp stamp(state);
    bench::LoopCheck check(state);
    backend(check);
    for (auto _ : state) {
        if (check.failed()) continue;
        settle(state);
        auto screen = std::make_unique<AdminProDashboardScreen>();
        screen->resize(1280, 800);
        screen->show();
        const bool loaded = waitUntil([&screen] { return showsItsFigures(screen.get()); });
        paint(screen.get());
        check.expect(loaded, "the dashboard did not load");
        closeOffTheClock(state, std::move(screen));
    }
}
BENCHMARK(BM_OwnerDashboardOpen)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(kOpenRepetitions);

double processCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// The CPU time the whole client process spends per second while `widget` sits open, once its
// first load has settled (2 s).
void idleCpu(benchmark::State &state, QWidget *widget)
{
    widget->resize(1280, 800);
    widget->show();
    waitUntil([] { return false; }, 2000);
    for (auto _ : state) {
        const double before = processCpuMs();
        QElapsedTimer clock;
        clock.start();
        waitUntil([] { return false; }, kIdleMs);
        const double perSecond = (processCpuMs() - before) / (double(clock.elapsed()) / 1000.0);
        state.SetIterationTime(perSecond / 1000.0);
    }
}

void BM_AdminHomeIdleCpu(benchmark::State &state)
{
    mirvanto::bench::RepetitionStamp stamp(state);
    bench::LoopCheck check(state);
    backend(check);
    AdminDashboardScreen screen;
    idleCpu(state, &screen);
}
BENCHMARK(BM_AdminHomeIdleCpu)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

void BM_WalletIdleCpu(benchmark::State &state)
{
    mirvanto::bench::RepetitionStamp stamp(state);
    bench::LoopCheck check(state);
    backend(check);
    WalletPage page;
    idleCpu(state, &page);
}
BENCHMARK(BM_WalletIdleCpu)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

void BM_StallClosingReport(benchmark::State &state)
{
    bench::LoopCheck check(state);
    backend(check);
    QWidget context;
    context.resize(1280, 800);
    context.show();
    for (auto _ : state) {
        if (check.failed()) continue;
        GapProbe probe;
        QString failure;
        bool done = false;
        QPointer<AccountingReportDialog> shown;
        auto run = [&]() -> QCoro::Task<> {
            try {
                AccountingPeriodsService service;
                service.setBaseCurrency(QStringLiteral("USD"));
                const QList<AccountingPeriod> periods = co_await service.list();
                if (periods.isEmpty()) throw std::runtime_error("no period");
                AccountingPeriod period = periods.constFirst();
                for (const AccountingPeriod &p : periods)
                    if (p.status != QStringLiteral("OPEN")) period = p;
                AccountingClosingReport report = co_await service.report(period.id);
                auto *dialog = new AccountingReportDialog(&context, period, std::move(report),
                                                          QStringLiteral("USD"));
                shown = dialog;
                dialog->show();
                co_await dialog->exportExcel();
            } catch (const std::exception &e) {
                failure = QString::fromUtf8(e.what());
            }
            done = true;
        };
        auto task = run();
        // The report is opened once its dialog has made all its panels (one an event-loop
        // turn) and laid out and painted the last of them, which the short wait after takes in.
        const bool finished =
            waitUntil([&done, &shown] { return done && (!shown || shown->isComplete()); });
        waitUntil([] { return false; }, 30);
        state.SetIterationTime(probe.longestGapMs() / 1000.0);
        delete shown.data();
        if (!finished || !failure.isEmpty())
            check.fail(("the closing report failed: " + failure).toStdString());
    }
}
BENCHMARK(BM_StallClosingReport)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QStandardPaths::setTestModeEnabled(true);
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(
        QStringLiteral("mirvanto-bench-dashboards-%1").arg(QCoreApplication::applicationPid()));
    PreferencesStore::resetForTests();
    PreferencesStore::setString(QStringLiteral("business_name"), QStringLiteral("Demo Traders"));
    PreferencesStore::setString(QStringLiteral("user_role"), QStringLiteral("business_owner"));
    AppTextStyles::ensureFontsLoaded();
    installModuleSeams();
    TilloraProfileHooks::setNotificationBellFactory(
        [](QWidget *parent) -> QWidget * { return new TilloraNotificationBell(22, parent); });
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    PreferencesStore::resetForTests();
    return 0;
}
