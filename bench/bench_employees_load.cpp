// The employees module opened on a server of 30,000 employees: every tab loads its list (the
// whole list, and the active employees for passwords) as it would at start. Each repetition is
// measured in a fresh process of its own, with the server in another so that its copies of the
// replies do not count: the longest the GUI thread went without serving its events (the figure,
// in ms), and the resident memory the loads added at their peak against the size of the whole
// list's reply (the counters rss_growth_mb and reply_mb).

#include "core/network/api_client.h"
#include "core/theme/app_text_styles.h"
#include "features/admin/employees/employee_access_tab.h"
#include "features/admin/employees/employee_password_tab.h"
#include "features/admin/employees/employee_permissions_tab.h"
#include "features/admin/employees/employees_layout.h"
#include "features/admin/employees/employees_list_tab.h"
#include "platform/preferences_store.h"

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>

#include <benchmark/benchmark.h>

#include "bench_check.h"
#include "bench_child.h"
#include "bench_employee_rows.h"
#include "bench_fixtures.h"
#include "bench_probe.h"

#include <cstdio>

using namespace mirvanto;
using namespace mirvanto::bench;

namespace {

// One executable plays three roles picked by command-line flag. Without either flag, main runs the
// benchmark, which starts the same program with kMeasureFlag; that process starts it once more
// with kServeFlag and loads the module from it. Results travel back over standard output: the
// server prints its address and reply size, the measuring process prints four numbers and an error
// line, and measureInChild parses them into a Figures. The print and parse sides must therefore
// change together.
constexpr int kEmployees = 30000;
const char *const kServeFlag = "--serve-employees";
const char *const kMeasureFlag = "--measure-employees-load";

// About a kilobyte an employee, as a real list with its profile fields carries.
QByteArray employeesReply(bool activeOnly)
{
    QJsonArray rows;
    for (int i = 0; i < kEmployees; ++i) {
        // Rows 0, 7, 14 and so on up to 29,995 are left out of the active list: 4,286 of them, so
        // it holds 25,714 of the 30,000.
        if (activeOnly && i % 7 == 0) continue;
        QJsonObject row = bench::employeeRow(i);
        row.insert("branch_name", QStringLiteral("Branch %1 by the harbour road").arg(1 + i % 4));
        row.insert("role", "employee");
        row.insert("address", QStringLiteral("House %1, Street %2, District of the old market, "
                                             "near the blue mosque")
                                  .arg(i % 300)
                                  .arg(i % 90));
        row.insert("notes", QString(380, QLatin1Char('n')));
        row.insert("permissions", QJsonArray{"sales.view", "sales.create", "inventory.view",
                                             "expenses.view", "customers.view", "products.view"});
        row.insert("created_at", "2025-03-01T09:30:00.000000+03:00");
        row.insert("updated_at", "2025-11-21T17:05:44.123456+03:00");
        rows.append(row);
    }
    return QJsonDocument(rows).toJson(QJsonDocument::Compact);
}

// The server process: answers the employees' reads and prints its address.
int serve(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Both replies are built before the responder listens and before the address is printed, so a
    // reader of that line can send requests without paying for this work. The handler captures
    // them by reference; they live until exec returns.
    const QByteArray all = employeesReply(false);
    const QByteArray active = employeesReply(true);
    Responder server([&](const QByteArray &, const QByteArray &path, const QByteArray &) {
        if (!path.startsWith("/api/hr/employees/")) return QByteArray("[]");
        const QByteArray rest = path.mid(int(qstrlen("/api/hr/employees/")));
        // The bare collection path, with or without a query, is the list. A deeper path such as
        // "permissions/catalog" starts with neither nothing nor '?', so it falls through to the
        // answers below. None of the answers is empty, because Responder turns an empty one into a
        // 404.
        if (rest.isEmpty() || rest.startsWith('?')) return rest.contains("active=1") ? active : all;
        if (rest.startsWith("permissions/catalog"))
            return QByteArray(R"({"groups":[],"roles":[]})");
        return QByteArray("{}");
    });
    std::printf("%s %lld\n", qPrintable(server.url()), qlonglong(all.size()));
    // Standard output is a pipe here and so fully buffered. Without the flush the line would sit
    // in the buffer while exec runs, and measure would wait for it until its timeout.
    std::fflush(stdout);
    return app.exec();
}

// Finds the line of the process status that starts with the field and takes its first number,
// which Linux gives in kB: "VmRSS:  204800 kB" gives 200. The field must include its colon. An
// unreadable file or an absent field gives 0.
double statusMb(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(int(qstrlen(field))).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return 0;
}

// Times are in milliseconds and sizes in units of 1024 * 1024 bytes, so the reply and the memory
// figures can be compared directly. An empty error means the run counts.
struct Figures
{
    double stallMs = 0;
    double replyMb = 0;
    double baseMb = 0;
    double peakMb = 0;
    QString error;
};

// Starts the server, warms the module on a tiny list, takes the memory baseline, then shows a
// fresh layout and waits for its tabs to fill. The order matters: whatever is first touched after
// the baseline is counted as growth caused by the load.
Figures measure()
{
    Figures f;
    QProcess server;
    server.setProgram(QCoreApplication::applicationFilePath());
    server.setArguments({QString::fromLatin1(kServeFlag)});
    // Only standard error is passed through to the console. Standard output stays readable here,
    // as the address line comes through it.
    server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    endWithBenchmark(server);
    server.start();
    if (!server.waitForReadyRead(60000)) {
        f.error = QStringLiteral("the employees server did not start");
        return f;
    }
    // The line is "address bytes", split at the space. value() gives an empty item for a missing
    // part instead of failing, so a short line yields a reply size of 0.
    const QList<QByteArray> started = server.readLine().trimmed().split(' ');
    f.replyMb = started.value(1).toDouble() / (1024.0 * 1024.0);
    ApiClient::setServerAddress(QString::fromLatin1(started.value(0)));
    ApiClient::setAuthToken(QStringLiteral("bench-token"));

    // The module's code and fonts are warmed once on a list of three (the cards' fonts are shaped
    // the first time they show); the baseline is then taken.
    {
        const QByteArray few = QJsonDocument(QJsonArray{QJsonObject{{"id", 1}, {"full_name", "A"}},
                                                        QJsonObject{{"id", 2}, {"full_name", "B"}},
                                                        QJsonObject{{"id", 3}, {"full_name", "C"}}})
                                   .toJson(QJsonDocument::Compact);
        Responder small([&few](const QByteArray &, const QByteArray &path, const QByteArray &) {
            if (path.startsWith("/api/hr/employees/permissions/catalog"))
                return QByteArray(R"({"groups":[],"roles":[]})");
            if (path.startsWith("/api/hr/employees/") &&
                (path.size() == qsizetype(qstrlen("/api/hr/employees/")) ||
                 path.at(qsizetype(qstrlen("/api/hr/employees/"))) == '?'))
                return few;
            return QByteArray("{}");
        });
        // The address is switched before the warm layout is built, so its requests go to the small
        // responder. It is switched back before the block ends and that responder is destroyed.
        ApiClient::setServerAddress(small.url());
        EmployeesLayout warm;
        warm.resize(1280, 820);
        warm.show();
        // The condition is false throughout, so this is a fixed wait of 600 ms in which the warm
        // layout can load and paint.
        waitUntil([] { return false; }, 600);
        ApiClient::setServerAddress(QString::fromLatin1(started.value(0)));
    }
    // Objects the warm-up handed to deleteLater are destroyed now. Left pending, their memory
    // would be part of the baseline and be released during the measured load.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    f.baseMb = statusMb("VmRSS:");

    {
        EmployeesLayout layout;
        layout.resize(1280, 820);
        // The probe starts after the layout is built and before it is shown, so the stall figure
        // covers showing and loading but not the widgets' construction.
        GapProbe probe;
        layout.show();
        // These casts are unchecked: the section asked for must hold exactly the tab type named,
        // or the row counts below read the wrong object.
        const auto *list =
            static_cast<EmployeesListTab *>(layout.sectionView(EmployeesLayout::Section::list));
        const auto *password = static_cast<EmployeePasswordTab *>(
            layout.sectionView(EmployeesLayout::Section::password));
        const auto *access =
            static_cast<EmployeeAccessTab *>(layout.sectionView(EmployeesLayout::Section::access));
        const auto *permissions = static_cast<EmployeePermissionsTab *>(
            layout.sectionView(EmployeesLayout::Section::permissions));
        const bool loaded = waitUntil(
            [&] {
                // Three tabs must reach the full 30,000. The password tab loads the shorter active
                // list, so it is only asked to be non-empty.
                return list->rows().size() == kEmployees &&
                       access->employees().size() == kEmployees &&
                       permissions->employees().size() == kEmployees &&
                       !password->employees().isEmpty();
            },
            120000);
        // The page shown paints once more with the rows.
        waitUntil([] { return false; }, 200);
        f.stallMs = probe.longestGapMs();
        // VmHWM is the highest resident size since the process began, not since the baseline. That
        // is one reason each measurement needs a fresh process: an earlier run's peak would hide a
        // smaller one.
        f.peakMb = statusMb("VmHWM:");
        if (!loaded) f.error = QStringLiteral("the employees did not load on every tab");
    }
    // The server sits in its event loop with nothing that makes it quit, so it is killed, then
    // waited for so that no child is left running.
    server.kill();
    server.waitForFinished();
    return f;
}

// The process a repetition runs: measures once and prints its figures on one line (or the
// error on the next).
int measureAndPrint()
{
    // The exit code is 0 even when measure reports an error. measureInChild replaces the result of
    // a non-zero exit with a general message, which would lose the specific one printed here.
    const Figures f = measure();
    std::printf("%.3f %.3f %.3f %.3f\n%s\n", f.stallMs, f.replyMb, f.baseMb, f.peakMb,
                qPrintable(f.error));
    std::fflush(stdout);
    return 0;
}

// The figures of one fresh process.
Figures measureInChild()
{
    Figures f;
    QProcess child;
    child.setProgram(QCoreApplication::applicationFilePath());
    child.setArguments({QString::fromLatin1(kMeasureFlag)});
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    endWithBenchmark(child);
    child.start();
    // waitForFinished is also false when the process could not start or is still running after
    // three minutes; kill and the second wait then clear up what remains.
    if (!child.waitForFinished(180000) || child.exitCode() != 0) {
        child.kill();
        child.waitForFinished();
        f.error = QStringLiteral("the measuring process did not end well");
        return f;
    }
    const QList<QByteArray> lines = child.readAllStandardOutput().split('\n');
    const QList<QByteArray> figures = lines.value(0).trimmed().split(' ');
    // Exactly four fields are required, so a partial or foreign first line is reported as an error
    // rather than read as zeros.
    if (figures.size() != 4) {
        f.error = QStringLiteral("the measuring process printed no figures");
        return f;
    }
    f.stallMs = figures.at(0).toDouble();
    f.replyMb = figures.at(1).toDouble();
    f.baseMb = figures.at(2).toDouble();
    f.peakMb = figures.at(3).toDouble();
    f.error = QString::fromUtf8(lines.value(1).trimmed());
    return f;
}

// Reports the child's stall as the iteration's time, converted to the seconds the library expects:
// 250 ms becomes 0.25. Figures is declared outside the loop so the counters can be set from it
// afterwards.
void BM_EmployeesModuleLoad30000(benchmark::State &state)
{
    bench::LoopCheck check(state);
    Figures figures;
    for (auto _ : state) {
        figures = measureInChild();
        check.expect(figures.error.isEmpty(), figures.error.toStdString());
        state.SetIterationTime(figures.stallMs / 1000.0);
    }
    state.counters["reply_mb"] = figures.replyMb;
    state.counters["base_mb"] = figures.baseMb;
    state.counters["peak_mb"] = figures.peakMb;
    state.counters["rss_growth_mb"] = figures.peakMb - figures.baseMb;
}
// Manual time makes the stall the reported result instead of the time spent starting processes.
// One iteration is fixed, since the library would otherwise repeat the load to fill its minimum
// time; more samples come from repetitions.
BENCHMARK(BM_EmployeesModuleLoad30000)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1);

} // namespace

// The serve role returns before QApplication is made, because serve creates its own
// QCoreApplication and a process may hold only one. The measure role needs the whole setup, so it
// is only noted in the loop and leaves before benchmark::Initialize, whose check for unrecognized
// arguments would refuse its flag.
int main(int argc, char **argv)
{
    bool measuring = false;
    for (int i = 1; i < argc; ++i) {
        if (qstrcmp(argv[i], kServeFlag) == 0) return serve(argc, argv);
        if (qstrcmp(argv[i], kMeasureFlag) == 0) measuring = true;
    }
    // Qt reads the platform when QApplication is constructed, so this must come first. A platform
    // already set in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QStandardPaths::setTestModeEnabled(true);
    QApplication app(argc, argv);
    // The process id keeps the benchmark and its measuring child under different application
    // names, and so under different application paths from QStandardPaths.
    QCoreApplication::setApplicationName(
        QStringLiteral("mirvanto-bench-employees-%1").arg(QCoreApplication::applicationPid()));
    PreferencesStore::resetForTests();
    AppTextStyles::ensureFontsLoaded();
    if (measuring) return measureAndPrint();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
