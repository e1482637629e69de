#pragma once

// The demo backend in its own process, for the benchmarks that need a whole business's data:
// started on a free port, signed in as a user, stopped with the benchmark.

#include "bench_child.h"
#include "core/network/api_client.h"
#include "core/network/http_client.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>

#include <QCoroTask>

#include <utility>

namespace mirvanto::bench {

class DemoBackend
{
public:
    ~DemoBackend()
    {
        if (m_process.state() == QProcess::NotRunning) return;
        m_process.terminate();
        if (!m_process.waitForFinished(5000)) m_process.kill();
        m_process.waitForFinished(2000);
    }

    // The program: MIRVANTO_DEMO_BACKEND, else the one built beside the benchmarks.
    static QString program()
    {
        const QString set = qEnvironmentVariable("MIRVANTO_DEMO_BACKEND");
        if (!set.isEmpty()) return set;
        return QCoreApplication::applicationDirPath() +
               QStringLiteral("/../tools/demo_backend/mirvanto-demo-backend");
    }

    // How the server answers. Remembered: a read asked before is answered from memory until the
    // next write, so a repeated open costs the client alone, not the stand-in's own sums.
    enum class Reads { computed, remembered };

    // Starts it and signs in as `identity` (password "demo-" and the identity). Empty on
    // success, else what went wrong.
    QString startSignedIn(const QString &identity, Reads reads = Reads::computed)
    {
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        endWithBenchmark(m_process);
        QStringList arguments{QStringLiteral("--port"), QStringLiteral("0")};
        if (reads == Reads::remembered) arguments << QStringLiteral("--remember-reads");
        m_process.start(program(), arguments);
        if (!m_process.waitForStarted(5000)) return m_process.errorString();
        static const QRegularExpression banner(
            QStringLiteral("demo backend listening on (http://127\\.0\\.0\\.1:\\d+)"));
        QByteArray output;
        QString url;
        QDeadlineTimer deadline(30000);
        while (url.isEmpty() && !deadline.hasExpired()) {
            m_process.waitForReadyRead(100);
            output += m_process.readAll();
            const auto match = banner.match(QString::fromUtf8(output));
            if (match.hasMatch()) url = match.captured(1);
            if (m_process.state() == QProcess::NotRunning)
                return QStringLiteral("the demo backend stopped");
        }
        if (url.isEmpty()) return QStringLiteral("the demo backend did not say where it listens");
        // Its request log is not read: keep its pipe from filling.
        QObject::connect(&m_process, &QProcess::readyRead, &m_process,
                         [this] { m_process.readAll(); });
        ApiClient::setServerAddress(url);
        QString token;
        bool done = false;
        QEventLoop loop;
        auto signIn = [&]() -> QCoro::Task<> {
            try {
                // Named before the await: GCC 12 rejects a braced object inside a coroutine's
                // co_await.
                QJsonObject body;
                body.insert(QStringLiteral("identity"), identity);
                body.insert(QStringLiteral("password"), QStringLiteral("demo-") + identity);
                auto posting = ApiClient::client().post(QStringLiteral("accounts/login/"), body);
                const HttpResponse reply = co_await std::move(posting);
                token = reply.json().toObject().value(QStringLiteral("access")).toString();
            } catch (...) {
            }
            done = true;
            loop.quit();
        };
        auto task = signIn();
        if (!done) loop.exec();
        if (token.isEmpty()) return QStringLiteral("signing in as %1 failed").arg(identity);
        ApiClient::setAuthToken(token);
        m_url = url;
        return {};
    }
    QString url() const { return m_url; }

private:
    QProcess m_process;
    QString m_url;
};

} // namespace mirvanto::bench
