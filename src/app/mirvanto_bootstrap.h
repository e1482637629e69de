#pragma once

#include <QCoroTask>
#include <QStringList>
#include <QWidget>

class QStackedLayout;

namespace mirvanto {

class MirvantoApp;

// The program's window. Shows the start-up loading view ("Starting Mirvanto...") until the
// shared HTTP client and the stored theme are ready, then the root application at the first
// route: the route named by the first command-line argument, else "/".
class MirvantoBootstrap : public QWidget
{
    Q_OBJECT
public:
    explicit MirvantoBootstrap(QStringList arguments = {}, QWidget *parent = nullptr);

    bool isReady() const { return m_ready; }
    // The root application once ready, or nullptr.
    MirvantoApp *app() const { return m_app; }

    // Showing maps the window, then makes the start view in the stored theme before anything
    // is painted.

Q_SIGNALS:
    void ready();

private:
    void ensureStartView();
    QCoro::Task<> boot();
    void showApp();

    QStringList m_arguments;
    QStackedLayout *m_stack = nullptr;
    QWidget *m_loading = nullptr;
    MirvantoApp *m_app = nullptr;
    bool m_ready = false;
};

} // namespace mirvanto
