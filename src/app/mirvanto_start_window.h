#pragma once

#include <QStringList>
#include <QWidget>

#include <optional>

class QStackedLayout;

namespace mirvanto {

class MirvantoStartWindow;
class TilloraAppLoadingScreen;

// What the client library gives the start window once it is loaded.
struct MirvantoClientApi
{
    // Starts the client in `window`: the session, the HTTP client, then the first route.
    void (*start)(MirvantoStartWindow *window, const QStringList &arguments);
    // Asks the copy of the program already running to come forward (platform/single_instance.h),
    // passing this copy's arguments; false when none answered.
    bool (*tellRunning)(const QStringList &arguments);
};

// The module and entry of the client library (libmirvanto_lib.so, beside the start library).
inline constexpr char kClientModule[] = "mirvanto_lib";
inline constexpr char kClientEntry[] = "mirvantoClientApi";

// The program's window. Its first frame is the start view ("Starting Mirvanto...") in the
// stored theme; only this small library and Qt Widgets are loaded by then. The client library
// (the network stack, the session and every screen) loads on another thread once that frame is
// painted, and its root widget then takes the window's place.
class MirvantoStartWindow : public QWidget
{
    Q_OBJECT
public:
    // When the start view is made: in the constructor, or by buildStartView() once the window
    // is shown. The program shows its window first: show() maps it (the X server has it when
    // show() returns), and the stored theme, the fonts and the start view's texts, which that
    // needs none of, come after, still before the first frame is painted.
    enum class StartView { now, afterShow };

    explicit MirvantoStartWindow(QWidget *parent = nullptr, StartView startView = StartView::now);

    // Makes the start view in the stored theme (once; the constructor did it unless asked not
    // to), laid out in a shown window at once, so its first frame holds it.
    void buildStartView();

    // Loads the client library off the GUI thread and starts it on this one. When it cannot be
    // loaded, the start view says so. A shown window loads it once the start view has been
    // painted: the load beside that frame holds it back where the cores are few.
    void startClient(QStringList arguments, const char *module = kClientModule,
                     const char *entry = kClientEntry);

    // Puts the client's root widget in the window over the start view.
    void showClient(QWidget *client);

    // The start view's message ("Starting Mirvanto...").
    QString startMessage() const;

    // The local socket where later copies of the program ask this one to come forward; empty
    // (the default) for none. Set before startClient: the client listens once it is loaded.
    void setInstanceChannel(const QString &name) { m_instanceChannel = name; }
    QString instanceChannel() const { return m_instanceChannel; }
    // Shows the window in front of the others, restored when it was minimised.
    void comeForward();

Q_SIGNALS:
    // The client library could not be loaded; the start view tells the user.
    void clientFailed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void loadClient();
    void clientLoaded(const MirvantoClientApi *client, const QStringList &arguments);

    QStackedLayout *m_stack = nullptr;
    TilloraAppLoadingScreen *m_loading = nullptr;
    QString m_instanceChannel;
    // The client's load, waiting for the start view's first frame.
    struct PendingLoad
    {
        QStringList arguments;
        QByteArray module;
        QByteArray entry;
    };
    std::optional<PendingLoad> m_pendingLoad;
    bool m_startViewPainted = false;
};

} // namespace mirvanto
