/*
 * Runs the demo server as a command-line program on 127.0.0.1. Control takes one fixed order: the
 * options are checked, the fixtures loaded, the modules installed so that they can seed their
 * tables, the SQLite store opened when --data is given, the port bound, and requests served until
 * SIGINT or SIGTERM. A step that fails ends the run with a message on stderr. Exit code 2 means a
 * wrong command line, 1 a failed start or failed serving, 0 a normal stop.
 */
#include "demo_server.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <pthread.h>
#include <thread>

using mirvanto::demo::DemoServer;

namespace {

// The fixtures installed beside the program (share/mirvanto-demo-backend), else the sources'.
QString defaultFixtures()
{
    // applicationDirPath() needs the QCoreApplication, so this may be called only once main() has
    // made it. cleanPath() folds any ".." in the joined path.
    const QString installed = QDir::cleanPath(QCoreApplication::applicationDirPath() +
                                              QStringLiteral("/" DEMO_INSTALLED_FIXTURES));
    // The presence of users.json decides: an installed folder without it is passed over.
    if (QFileInfo::exists(installed + QStringLiteral("/users.json"))) return installed;
    return QStringLiteral(DEMO_FIXTURES_DIR);
}

} // namespace

int main(int argc, char **argv)
{
    // SIGINT and SIGTERM are taken by one waiting thread (below), so block them in every thread
    // before any is started.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    // Writing to a connection the client has closed raises SIGPIPE, which would end the process.
    // With the signal ignored, the write fails with an error instead.
    std::signal(SIGPIPE, SIG_IGN);

    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("mirvanto-demo-backend"));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Stand-in for the Mirvanto server, for development and tests. Without "
                       "--data it keeps its tables in memory, for the run."));
    parser.addHelpOption();
    const QCommandLineOption portOption(QStringLiteral("port"),
                                        QStringLiteral("Port on 127.0.0.1 (0 picks a free one)."),
                                        QStringLiteral("N"), QStringLiteral("8765"));
    const QCommandLineOption fixturesOption(QStringLiteral("fixtures"),
                                            QStringLiteral("Folder of the JSON fixtures."),
                                            QStringLiteral("DIR"), defaultFixtures());
    const QCommandLineOption rememberOption(
        QStringLiteral("remember-reads"),
        QStringLiteral("Answer a read asked before from memory until the next write (for "
                       "benchmarks of the client)."));
    const QCommandLineOption baseOption(
        QStringLiteral("base-currency"),
        QStringLiteral("Base currency of the demo business (its seed is given in it)."),
        QStringLiteral("CODE"));
    const QCommandLineOption dataOption(
        QStringLiteral("data"),
        QStringLiteral("Keep the tables in the SQLite database FILE (made and seeded when "
                       "missing), so a restart loses nothing."),
        QStringLiteral("FILE"));
    const QCommandLineOption resetOption(
        QStringLiteral("reset"),
        QStringLiteral(
            "Seed the --data database afresh from the fixtures (what it holds is lost)."));
    const QCommandLineOption memoryOption(
        QStringLiteral("in-memory"),
        QStringLiteral("Keep the tables in memory only, lost when it stops (the default)."));
    parser.addOption(portOption);
    parser.addOption(dataOption);
    parser.addOption(resetOption);
    parser.addOption(memoryOption);
    parser.addOption(baseOption);
    parser.addOption(fixturesOption);
    parser.addOption(rememberOption);
    parser.process(app);

    bool ok = false;
    const int port = parser.value(portOption).toInt(&ok);
    // toInt() clears ok for empty text, letters and overflow, so "abc" is refused while 0 stays
    // valid.
    if (!ok || port < 0 || port > 65535) {
        std::fprintf(stderr, "demo backend: --port wants a number from 0 to 65535\n");
        return 2;
    }

    if (parser.isSet(memoryOption) && parser.isSet(dataOption)) {
        std::fprintf(stderr, "demo backend: --in-memory and --data exclude each other\n");
        return 2;
    }
    if (parser.isSet(resetOption) && !parser.isSet(dataOption)) {
        std::fprintf(stderr, "demo backend: --reset wants --data FILE (the database to seed)\n");
        return 2;
    }
    if (parser.isSet(dataOption) && parser.value(dataOption).trimmed().isEmpty()) {
        std::fprintf(stderr, "demo backend: --data wants a file name\n");
        return 2;
    }

    DemoServer server;
    QString error;
    if (!server.loadFixtures(parser.value(fixturesOption), &error)) {
        std::fprintf(stderr, "demo backend: %s\n", qPrintable(error));
        return 1;
    }
    if (parser.isSet(baseOption)) {
        // " eur " becomes EUR. Three or four letters from A to Z pass, so SLSH does too, while US
        // or U5D is refused.
        const QString code = parser.value(baseOption).trimmed().toUpper();
        if (code.size() < 3 || code.size() > 4 ||
            !std::all_of(code.begin(), code.end(), [](QChar c) { return c >= 'A' && c <= 'Z'; })) {
            std::fprintf(stderr, "demo backend: --base-currency wants a currency code\n");
            return 2;
        }
        // The fixtures first (the modules seed from them), then what the modules seeded.
        mirvanto::demo::rebaseSeed(server, code);
        server.installModules();
        mirvanto::demo::rebaseSeed(server, code, QStringLiteral("USD"));
        mirvanto::demo::enableDollarBesideBase(server);
    } else {
        server.installModules();
    }
    if (parser.isSet(dataOption)) {
        // The store is opened only after the fixtures and modules have filled the tables. The code
        // is empty here when --base-currency was not given.
        const QString code = parser.value(baseOption).trimmed().toUpper();
        if (!server.openStore(parser.value(dataOption), parser.isSet(resetOption), code, &error)) {
            std::fprintf(stderr, "demo backend: %s\n", qPrintable(error));
            return 1;
        }
    }
    server.setRememberReads(parser.isSet(rememberOption));
    // With --port 0 the port really bound differs from the one asked for, so the line printed
    // below uses bound, not port.
    const int bound = server.bind(port);
    if (bound <= 0) {
        std::fprintf(stderr, "demo backend: cannot listen on 127.0.0.1:%d\n", port);
        return 1;
    }

    // The thread inherits the blocked mask, which sigwait() relies on: an unblocked SIGTERM would
    // take its default action and kill the process at once.
    std::thread([&server, stopSignals] {
        int received = 0;
        sigwait(&stopSignals, &received);
        // A stop before the accept loop runs would be lost.
        while (!server.http().is_running())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        server.stop();
        // The server then waits for every kept-alive connection to go idle past its keep-alive
        // (half a minute). Requests under way get a moment to finish (each one's changes are on
        // disk before its reply, with --data), and idle connections are not waited for.
        std::this_thread::sleep_for(std::chrono::seconds(1));
        std::printf("demo backend stopped\n");
        std::fflush(stdout);
        // _Exit() runs no destructors and need not flush stdio buffers, hence the fflush() just
        // before it.
        std::_Exit(0);
    }).detach();

    std::printf("demo backend listening on http://127.0.0.1:%d\n", bound);
    // Piped stdout is buffered in blocks, so without this flush a script waiting for the line to
    // learn the port would not see it.
    std::fflush(stdout);
    // Blocks until stop(). If it returns within the second that the signal thread sleeps, main()
    // ends the process itself; otherwise the thread does.
    const bool served = server.serve();
    std::printf("demo backend stopped\n");
    std::fflush(stdout);
    return served ? 0 : 1;
}
