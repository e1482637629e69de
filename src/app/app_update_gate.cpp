/*
 * Shows the wrapped child and runs the update check as a coroutine started by the first show
 * event. The coroutine waits twice before the dialog, and after either wait it ends early if the
 * gate is gone or hidden. A hidden gate still marks the check as done, and it is not tried again.
 */
#include "app/app_update_gate.h"

#include "core/app_update/app_update_service.h"
#include "features/app_update/update_dialog.h"
#include "platform/dialogs.h"
#include "platform/navigator.h"

#include <QTimer>
#include <QVBoxLayout>

#include <QCoroTimer>

#include <chrono>

namespace mirvanto {

using namespace std::chrono_literals;

AppUpdateGate::AppUpdateGate(QWidget *child, Navigator *rootNavigator, QWidget *parent)
    : QWidget(parent)
    , m_child(child)
    , m_navigator(rootNavigator)
{
    setObjectName(QStringLiteral("appUpdateGate"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (m_child)
        layout->addWidget(m_child);
    else
        layout->addStretch(1);
}

void AppUpdateGate::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_scheduled) return;
    m_scheduled = true;
    QTimer::singleShot(0, this, [this] { checkForUpdate(); });
}

QCoro::Task<> AppUpdateGate::checkForUpdate()
{
    // The gate can be destroyed during a wait, so members are touched again after this pointer has
    // been tested.
    QPointer self(this);
    m_checkDone = false;
    co_await QCoro::sleepFor(650ms);
    if (!self) co_return;
    if (!isVisible()) {
        m_checkDone = true;
        co_return;
    }
    const auto release = co_await AppUpdateService::checkLatest();
    if (!self) co_return;
    if (!isVisible() || !release || release->buildNumber <= kAppBuildNumber) {
        m_checkDone = true;
        co_return;
    }
    // Over the root navigator when there is one, else over the gate itself; the dialog lives
    // with the gate, so navigation underneath leaves it open.
    QWidget *context = m_navigator ? static_cast<QWidget *>(m_navigator) : this;
    auto *dialog = new UpdateDialog(*release, context);
    auto closing = awaitDialog(dialog);
    // Set before waiting for the dialog to close, since the gate may not outlive that wait.
    m_checkDone = true;
    co_await std::move(closing);
}

} // namespace mirvanto
