#pragma once

#include <QCoroTask>
#include <QObject>
#include <QStringList>

namespace mirvanto {

class MirvantoApp;
class MirvantoStartWindow;
struct LaunchOptions;

// Starts the client in the program's window: wires the kit's hooks to the session, readies the
// shared HTTP client, applies the theme's style sheet, then puts the root application at the
// first route over the start view: the route named by the first command-line argument, else "/".
// A child of the window.
class MirvantoClientBoot : public QObject
{
    Q_OBJECT
public:
    // How the client was started: by the program, which chooses the run's server and first
    // drops what the stored files hold of another one, or by a test that has pointed the
    // client at its own server.
    enum class Start { program, prepared };

    MirvantoClientBoot(MirvantoStartWindow *window, QStringList arguments,
                       Start start = Start::prepared);

    // Points the client at the run's server (ServerAddress's order: the command line, the
    // environment, the chosen address when this run may use it, the build's).
    static void chooseServer(const LaunchOptions &options);

    bool isReady() const { return m_ready; }
    // The root application once ready, or nullptr.
    MirvantoApp *app() const { return m_app; }

Q_SIGNALS:
    void ready();

private:
    QCoro::Task<> boot();
    void preloadSignedInModules();

    MirvantoStartWindow *m_window = nullptr;
    QStringList m_arguments;
    Start m_start = Start::prepared;
    MirvantoApp *m_app = nullptr;
    // Waits for the first sign-in to load the modules of the signed-in screens.
    QMetaObject::Connection m_signIn;
    bool m_ready = false;
};

} // namespace mirvanto
