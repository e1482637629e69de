#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace mirvanto::test {

// The demo backend (MIRVANTO_DEMO_BACKEND) in a process of its own, on a port it picks itself,
// for the end-to-end tests.
class DemoBackendProcess
{
public:
    DemoBackendProcess() = default;
    ~DemoBackendProcess();
    DemoBackendProcess(const DemoBackendProcess &) = delete;
    DemoBackendProcess &operator=(const DemoBackendProcess &) = delete;

    // Whether MIRVANTO_DEMO_BACKEND names the binary (tests skip without it).
    static bool available();
    // Starts it (with `arguments` beside the port) and waits for its "listening on" line; false,
    // with the reason, otherwise. Its tables are in memory unless `arguments` name a database
    // ("--data", FILE); a "--port" among them replaces the free one it picks. Once stopped or
    // killed, it may be started again.
    bool start(QString *error = nullptr, const QStringList &arguments = {});
    // Starts it, points the API client (reset) at it and signs in as one of the demo users
    // ("owner", "cashier", ...; the password is "demo-" and the name); false, with the reason,
    // otherwise.
    bool startSignedIn(const QString &identity, QString *error = nullptr);
    // Holds every reply (SIGSTOP: connections are still taken, nothing is answered) and lets
    // them go again (SIGCONT): a stalled server. False when it is not running.
    bool pause();
    bool resume();
    // SIGTERM, then waits; true when it stopped cleanly with exit code 0.
    bool stop();
    // SIGKILL, then waits: it ends wherever it is, with no chance to finish anything.
    void kill();

    // "http://127.0.0.1:PORT"
    QString url() const { return m_url; }
    // Everything it printed so far: the banner, then one "METHOD /path status" line a request.
    QByteArray output();

private:
    QProcess m_process;
    QByteArray m_output;
    QString m_url;
};

} // namespace mirvanto::test
