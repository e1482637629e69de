#include "support/demo_backend_process.h"

#include "core/network/api_client.h"
#include "core/network/http_client.h"
#include "support/build_speed.h"
#include "support/task_wait.h"

#include <QJsonObject>
#include <QNetworkAccessManager>

#include <QDeadlineTimer>
#include <QFile>
#include <QRegularExpression>
#include <QThread>

#include <csignal>

#include <sys/prctl.h>

namespace mirvanto::test {

DemoBackendProcess::~DemoBackendProcess()
{
    stop();
}

bool DemoBackendProcess::available()
{
    return !qEnvironmentVariableIsEmpty("MIRVANTO_DEMO_BACKEND");
}

bool DemoBackendProcess::start(QString *error, const QStringList &arguments)
{
    auto fail = [error](const QString &why) {
        if (error) *error = why;
        return false;
    };
    const QString binary = qEnvironmentVariable("MIRVANTO_DEMO_BACKEND");
    if (binary.isEmpty()) return fail(QStringLiteral("MIRVANTO_DEMO_BACKEND is not set"));
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    // The backend ends with the test program, even when the test crashes or is killed on its
    // time limit: a server left behind would hold its port and memory until the machine stops.
    m_process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
    m_output.clear();
    m_url.clear();
    QStringList all{QStringLiteral("--port"), QStringLiteral("0")};
    if (!arguments.contains(QStringLiteral("--data"))) all << QStringLiteral("--in-memory");
    m_process.start(binary, all + arguments);
    if (!m_process.waitForStarted(5000)) return fail(m_process.errorString());
    static const QRegularExpression banner(
        QStringLiteral("demo backend listening on (http://127\\.0\\.0\\.1:\\d+)"));
    // Generous: a loaded machine running the suite in parallel is slow to start it (and a
    // sanitized build's backend slower still).
    QDeadlineTimer deadline(scaledMs(30000));
    while (!deadline.hasExpired()) {
        const auto match = banner.match(QString::fromUtf8(output()));
        if (match.hasMatch()) {
            m_url = match.captured(1);
            return true;
        }
        if (m_process.state() == QProcess::NotRunning)
            return fail(QStringLiteral("the demo backend stopped: ") + QString::fromUtf8(m_output));
        m_process.waitForReadyRead(100);
    }
    return fail(QStringLiteral("the demo backend did not say where it listens"));
}

bool DemoBackendProcess::pause()
{
    if (m_process.state() != QProcess::Running) return false;
    const pid_t pid = pid_t(m_process.processId());
    if (::kill(pid, SIGSTOP) != 0) return false;
    // The signal lands a moment later: until the kernel says the process stopped, a request
    // sent now could still be answered.
    const QString stat = QStringLiteral("/proc/%1/stat").arg(pid);
    QDeadlineTimer deadline(scaledMs(5000));
    while (!deadline.hasExpired()) {
        QFile file(stat);
        if (!file.open(QIODevice::ReadOnly)) return false;
        const QByteArray line = file.readAll();
        // "pid (name) state ...": the state follows the name's closing parenthesis.
        const qsizetype close = line.lastIndexOf(')');
        if (close >= 0 && close + 2 < line.size()) {
            const char state = line.at(close + 2);
            if (state == 'T' || state == 't') return true;
        }
        QThread::usleep(200);
    }
    return false;
}

bool DemoBackendProcess::resume()
{
    if (m_process.state() != QProcess::Running) return false;
    return ::kill(pid_t(m_process.processId()), SIGCONT) == 0;
}

bool DemoBackendProcess::stop()
{
    if (m_process.state() == QProcess::NotRunning) return true;
    resume(); // a paused server would not hear the SIGTERM
    // The server waits for its kept-alive connections on a stop: the client's go first.
    HttpClient::networkManager()->clearConnectionCache();
    m_process.terminate();
    if (!m_process.waitForFinished(10000)) {
        m_process.kill();
        m_process.waitForFinished(2000);
        return false;
    }
    return m_process.exitStatus() == QProcess::NormalExit && m_process.exitCode() == 0;
}

void DemoBackendProcess::kill()
{
    if (m_process.state() == QProcess::NotRunning) return;
    m_process.kill();
    m_process.waitForFinished(10000);
    // The client's kept connections lead nowhere now.
    HttpClient::networkManager()->clearConnectionCache();
}

QByteArray DemoBackendProcess::output()
{
    m_output += m_process.readAll();
    return m_output;
}

bool DemoBackendProcess::startSignedIn(const QString &identity, QString *error)
{
    if (!start(error)) return false;
    ApiClient::resetForTests();
    ApiClient::setServerAddress(m_url);
    try {
        const auto reply = waitForTask(ApiClient::client().post(
            QStringLiteral("accounts/login/"),
            QJsonObject{{QStringLiteral("identity"), identity},
                        {QStringLiteral("password"), QStringLiteral("demo-") + identity}}));
        const QString token = reply.object().value(QStringLiteral("access")).toString();
        if (token.isEmpty()) throw std::runtime_error("the sign-in reply has no access token");
        ApiClient::setAuthToken(token);
        return true;
    } catch (const std::exception &e) {
        if (error) *error = QStringLiteral("signing in as %1: %2").arg(identity, e.what());
        return false;
    }
}

} // namespace mirvanto::test
