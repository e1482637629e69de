#include "shared/widgets/tillora_branch_change_listener.h"

#include "core/network/api_client.h"

#include <QTimer>
#include <QVBoxLayout>

namespace mirvanto {

TilloraBranchChangeListener::TilloraBranchChangeListener(QObject *owner,
                                                         std::function<void()> onChanged)
    : QObject(owner)
    , m_onChanged(std::move(onChanged))
    , m_lastSeen(ApiClient::branchChanges().value())
{
    setObjectName(QStringLiteral("branchChangeListener"));
    connect(&ApiClient::branchChanges(), &ChangeCounter::changed, this,
            &TilloraBranchChangeListener::onCounter);
}

void TilloraBranchChangeListener::onCounter(int value)
{
    if (value == m_lastSeen) return;
    m_lastSeen = value;
    // One call per change, in a later step: the change has finished (store, header, state)
    // by the time the screen reloads. The timer dies with the listener.
    QTimer::singleShot(0, this, [this] {
        if (m_onChanged) m_onChanged();
    });
}

QWidget *TilloraBranchChangeListener::wrap(QWidget *child, std::function<void()> onChanged,
                                           QWidget *parent)
{
    auto *box = new QWidget(parent);
    box->setObjectName(QStringLiteral("branchChangeListenerBox"));
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (child) layout->addWidget(child);
    new TilloraBranchChangeListener(box, std::move(onChanged));
    return box;
}

} // namespace mirvanto
