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

namespace mirvanto {

MirvantoStartWindow::MirvantoStartWindow(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("mirvantoWindow"));
    setWindowTitle(QStringLiteral("Mirvanto"));
    setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    resize(1280, 800);
    m_stack = new QStackedLayout(this);
    m_stack->setContentsMargins(0, 0, 0, 0);
    // The stored theme first, so the first frame already has its colours.
    ThemeController::instance()->loadFromStorageNow();
    AppTextStyles::ensureFontsLoaded();
    m_loading = new TilloraAppLoadingScreen(QStringLiteral("Starting Mirvanto..."), this);
    m_loading->setObjectName(QStringLiteral("startupLoadingView"));
    m_stack->addWidget(m_loading);
}

void MirvantoStartWindow::startClient(QStringList arguments, const char *module, const char *entry)
{
    // Loading the library and its own libraries takes longer than painting the start view: it
    // runs on a pool thread meanwhile, and the client starts here once it is in.
    QThreadPool::globalInstance()->start([window = QPointer(this), arguments = std::move(arguments),
                                          module = QByteArray(module), entry = QByteArray(entry)] {
        const auto *client = loadableModule<MirvantoClientApi>(
            module.constData(), entry.constData(), LoadableModuleScope::Global);
        // The application is gone when the program was closed while the library loaded.
        if (QCoreApplication *application = QCoreApplication::instance()) {
            QMetaObject::invokeMethod(
                application,
                [window, arguments, client] {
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
    return m_loading->message();
}

} // namespace mirvanto
