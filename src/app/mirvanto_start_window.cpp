#include "app/mirvanto_start_window.h"

#include "core/theme/app_text_styles.h"
#include "core/theme/theme_controller.h"
#include "platform/loadable_module.h"
#include "shared/ui/tillora_app_loading_screen.h"

#include <QApplication>
#include <QLocale>
#include <QPointer>
#include <QStackedLayout>
#include <QThreadPool>
#include <QTimer>

namespace mirvanto {

namespace {
constexpr int kFirstFrameWaitMs = 250;
} // namespace

MirvantoStartWindow::MirvantoStartWindow(QWidget *parent, StartView startView)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("mirvantoWindow"));
    setWindowTitle(QStringLiteral("Mirvanto"));
    setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    resize(1280, 800);
    m_stack = new QStackedLayout(this);
    m_stack->setContentsMargins(0, 0, 0, 0);
    if (startView == StartView::now) buildStartView();
}

void MirvantoStartWindow::buildStartView()
{
    if (m_loading) return;
    // The stored theme first, so the first frame already has its colours.
    ThemeController::instance()->loadFromStorageNow();
    AppTextStyles::ensureFontsLoaded();
    m_loading = new TilloraAppLoadingScreen(QStringLiteral("Starting Mirvanto..."), this);
    m_loading->setObjectName(QStringLiteral("startupLoadingView"));
    // Until the start view has been painted once, the client's load waits for it.
    m_loading->installEventFilter(this);
    m_stack->addWidget(m_loading);
    // In a shown window, placed now: the first frame must not find it where a later layout
    // pass would have yet to put it.
    if (isVisible()) {
        m_loading->show();
        m_stack->activate();
    }
}

void MirvantoStartWindow::startClient(QStringList arguments, const char *module, const char *entry)
{
    m_pendingLoad = PendingLoad{std::move(arguments), QByteArray(module), QByteArray(entry)};
    if (!isVisible() || m_startViewPainted) {
        loadClient();
        return;
    }
    // A window that is shown but not painted soon (an unmapped or hidden desktop) loads anyway.
    QTimer::singleShot(kFirstFrameWaitMs, this, &MirvantoStartWindow::loadClient);
}

bool MirvantoStartWindow::eventFilter(QObject *watched, QEvent *event)
{
    // The start view paints within the window's first frame; the frame is on its way to the
    // screen when that paint returns, and a queued call runs after it.
    if (watched == m_loading && event->type() == QEvent::Paint && !m_startViewPainted) {
        m_startViewPainted = true;
        m_loading->removeEventFilter(this);
        if (m_pendingLoad)
            QMetaObject::invokeMethod(this, &MirvantoStartWindow::loadClient, Qt::QueuedConnection);
    }
    return QWidget::eventFilter(watched, event);
}

void MirvantoStartWindow::loadClient()
{
    if (!m_pendingLoad) return;
    PendingLoad load = std::move(*m_pendingLoad);
    m_pendingLoad.reset();
    // Loading the library and its own libraries takes a while: it runs on a pool thread, and the
    // client starts here once it is in.
    QThreadPool::globalInstance()->start([window = QPointer(this), load = std::move(load)] {
        const auto *client = loadableModule<MirvantoClientApi>(
            load.module.constData(), load.entry.constData(), LoadableModuleScope::Global);
        // The application is gone when the program was closed while the library loaded.
        if (QCoreApplication *application = QCoreApplication::instance()) {
            QMetaObject::invokeMethod(
                application,
                [window, arguments = load.arguments, client] {
                    if (window) window->clientLoaded(client, arguments);
                },
                Qt::QueuedConnection);
        }
    });
}

void MirvantoStartWindow::clientLoaded(const MirvantoClientApi *client,
                                       const QStringList &arguments)
{
    if (!client || !client->start) {
        m_loading->setMessage(
            QStringLiteral("Mirvanto could not start: a part of the program is missing. "
                           "Install it again."));
        Q_EMIT clientFailed();
        return;
    }
    client->start(this, arguments);
}

void MirvantoStartWindow::showClient(QWidget *client)
{
    m_stack->addWidget(client);
    m_stack->setCurrentWidget(client);
}

void MirvantoStartWindow::comeForward()
{
    setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    show();
    raise();
    activateWindow();
}

QString MirvantoStartWindow::startMessage() const
{
    return m_loading ? m_loading->message() : QString();
}

} // namespace mirvanto
