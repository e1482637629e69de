// The demo backend's write on its own: one product of the 3,000 of its largest table changed
// over HTTP and answered, the change committed to the backend's database before the reply,
// against the same write to a backend that keeps its tables in memory.

#include "bench_check.h"
#include "bench_child.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <httplib.h>

#include <memory>
#include <string>

using namespace mirvanto;

namespace {

// The program: MIRVANTO_DEMO_BACKEND, else the one built beside the benchmarks.
QString program()
{
    const QString set = qEnvironmentVariable("MIRVANTO_DEMO_BACKEND");
    if (!set.isEmpty()) return set;
    return QCoreApplication::applicationDirPath() +
           QStringLiteral("/../tools/demo_backend/mirvanto-demo-backend");
}

// A backend of its own, signed in as the owner, for the whole program (its repetitions share
// it).
class Backend
{
public:
    Backend(const QStringList &arguments, const QString &log)
    {
        // Its output (the banner, then a line a request) goes to a file: a pipe left unread
        // would fill and hold the server.
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.setStandardOutputFile(log);
        bench::endWithBenchmark(m_process);
        m_process.start(program(),
                        QStringList{QStringLiteral("--port"), QStringLiteral("0")} + arguments);
        if (!m_process.waitForStarted(5000)) {
            m_error = m_process.errorString().toStdString();
            return;
        }
        static const QRegularExpression banner(
            QStringLiteral("demo backend listening on http://127\\.0\\.0\\.1:(\\d+)"));
        QByteArray output;
        int port = 0;
        QDeadlineTimer deadline(30000);
        while (port == 0 && !deadline.hasExpired() && m_process.state() == QProcess::Running) {
            m_process.waitForFinished(20);
            QFile file(log);
            if (file.open(QIODevice::ReadOnly)) output = file.readAll();
            const auto match = banner.match(QString::fromUtf8(output));
            if (match.hasMatch()) port = match.captured(1).toInt();
        }
        if (port == 0) {
            m_error = "the demo backend did not start: " + output.toStdString();
            return;
        }
        m_client = std::make_unique<httplib::Client>("127.0.0.1", port);
        m_client->set_keep_alive(true);
        // A request's head and body go out at once (with Nagle's algorithm the body would wait
        // for the server's delayed acknowledgement of the head, some 40 ms).
        m_client->set_tcp_nodelay(true);
        const auto login =
            m_client->Post("/api/accounts/login/",
                           R"({"identity":"owner","password":"demo-owner"})", "application/json");
        const QString token = login
                                  ? QJsonDocument::fromJson(QByteArray::fromStdString(login->body))
                                        .object()
                                        .value(QStringLiteral("access"))
                                        .toString()
                                  : QString();
        if (token.isEmpty()) {
            m_error = "signing in as the owner failed";
            return;
        }
        m_headers = {{"Authorization", "Bearer " + token.toStdString()}};
    }
    ~Backend()
    {
        m_client.reset();
        if (m_process.state() == QProcess::NotRunning) return;
        m_process.terminate();
        if (!m_process.waitForFinished(5000)) m_process.kill();
        m_process.waitForFinished(2000);
    }

    const std::string &error() const { return m_error; }
    // One write: a product's description changed; true when it was answered 200.
    bool write(int n)
    {
        const std::string body = R"({"description":"benchmark )" + std::to_string(n) + "\"}";
        const auto reply =
            m_client->Patch("/api/products/products/1500/", m_headers, body, "application/json");
        return reply && reply->status == 200;
    }

private:
    QProcess m_process;
    std::unique_ptr<httplib::Client> m_client;
    httplib::Headers m_headers;
    std::string m_error;
};

void writes(benchmark::State &state, Backend &backend)
{
    if (!backend.error().empty()) {
        state.SkipWithError(backend.error().c_str());
        return;
    }
    bench::LoopCheck check(state);
    static int n = 0;
    for (auto _ : state)
        check.expect(backend.write(++n), "a write was not answered 200");
}

QTemporaryDir *g_folder = nullptr;
std::unique_ptr<Backend> g_committed;
std::unique_ptr<Backend> g_inMemory;

// With --data: the change is in the database (one transaction, WAL) when the reply comes.
void BM_DemoBackendWriteCommitted(benchmark::State &state)
{
    if (!g_committed)
        g_committed = std::make_unique<Backend>(
            QStringList{QStringLiteral("--data"),
                        g_folder->filePath(QStringLiteral("demo.sqlite"))},
            g_folder->filePath(QStringLiteral("committed.log")));
    writes(state, *g_committed);
}
BENCHMARK(BM_DemoBackendWriteCommitted)->Unit(benchmark::kMillisecond)->Iterations(400);

// The same write with the tables in memory only: the request's own cost, without the store.
void BM_DemoBackendWriteInMemory(benchmark::State &state)
{
    if (!g_inMemory)
        g_inMemory = std::make_unique<Backend>(QStringList{QStringLiteral("--in-memory")},
                                               g_folder->filePath(QStringLiteral("memory.log")));
    writes(state, *g_inMemory);
}
BENCHMARK(BM_DemoBackendWriteInMemory)->Unit(benchmark::kMillisecond)->Iterations(400);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir folder;
    if (!folder.isValid()) return 1;
    g_folder = &folder;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_committed.reset();
    g_inMemory.reset();
    return 0;
}
