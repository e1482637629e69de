#include "app/mirvanto_bootstrap.h"

#include "core/network/api_client.h"

#include <QDebug>
#include <QLabel>
#include <QPointer>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

namespace mirvanto {

namespace {
QWidget *makeLoadingView(const QString &message, QWidget *parent)
{
    auto *view = new QWidget(parent);
    view->setObjectName(QStringLiteral("startupLoadingView"));
    auto *layout = new QVBoxLayout(view);
    layout->addStretch();
    auto *label = new QLabel(message, view);
    label->setObjectName(QStringLiteral("startupMessage"));
    label->setAlignment(Qt::AlignCenter);
    layout->addWidget(label);
    layout->addStretch();
    return view;
}
} // namespace

MirvantoBootstrap::MirvantoBootstrap(QStringList arguments, QWidget *parent)
    : QWidget(parent)
    , m_arguments(std::move(arguments))
{
    setObjectName(QStringLiteral("mirvantoWindow"));
    setWindowTitle(QStringLiteral("Mirvanto"));
    resize(1280, 800);
    m_stack = new QStackedLayout(this);
    m_stack->setContentsMargins(0, 0, 0, 0);
    m_loading = makeLoadingView(QStringLiteral("Starting Mirvanto..."), this);
    m_stack->addWidget(m_loading);
    QTimer::singleShot(0, this, [this] { boot(); });
}

QCoro::Task<> MirvantoBootstrap::boot()
{
    QPointer self(this);
    co_await ApiClient::ensureInitialized();
    if (!self) co_return;
    qDebug().noquote() << "API BASE @BOOT =" << ApiClient::baseUrl().toString();
    m_ready = true;
    showApp();
    Q_EMIT ready();
}

void MirvantoBootstrap::showApp()
{
    // The root application (navigator and routes) replaces the loading view.
    auto *app = new QWidget(this);
    app->setObjectName(QStringLiteral("mirvantoApp"));
    m_stack->addWidget(app);
    m_stack->setCurrentWidget(app);
}

} // namespace mirvanto
