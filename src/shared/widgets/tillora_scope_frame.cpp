/*
 * Hosts one child without margins and calls the subclass's reload() when currency, business
 * settings or user settings change, and once after construction.
 */
#include "shared/widgets/tillora_scope_frame.h"

#include "core/business/tillora_business_settings_state.h"
#include "core/currency/tillora_currency_state.h"
#include "core/user/tillora_user_settings_state.h"
#include "core/utils/change_counter.h"

#include <QTimer>
#include <QVBoxLayout>

namespace mirvanto {

TilloraScopeFrame::TilloraScopeFrame(const QString &objectName, QWidget *child, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(objectName);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    setChild(child);

    const auto reloadNow = [this] { reload(); };
    connect(&TilloraCurrencyState::changes(), &ChangeCounter::changed, this, reloadNow);
    connect(&TilloraBusinessSettingsState::changes(), &ChangeCounter::changed, this, reloadNow);
    connect(&TilloraUserSettingsState::changes(), &ChangeCounter::changed, this, reloadNow);
    // reload() is pure virtual here and the subclass is not built yet, so the first load waits for
    // the event loop. Passing this as context drops the call if the frame is destroyed first.
    QTimer::singleShot(0, this, reloadNow);
}

void TilloraScopeFrame::setChild(QWidget *child)
{
    // Setting the same child again must not schedule it for deletion. Null just removes the
    // present one.
    if (m_child == child) return;
    if (m_child) {
        layout()->removeWidget(m_child);
        m_child->deleteLater();
    }
    m_child = child;
    if (child) layout()->addWidget(child);
}

void TilloraScopeFrame::repaintTree()
{
    update();
    for (QWidget *w : findChildren<QWidget *>())
        w->update();
}

} // namespace mirvanto
