/*
 * Holds the currency data for a subtree of widgets and tells the readers when it changes. Readers
 * look up the nearest carrier through their ancestors, read its data with of() and register with
 * watch() to read it again after a change.
 */
#include "features/admin/inventory/inventory_currency.h"

#include "platform/ancestor_watch.h"

#include <QVBoxLayout>

namespace mirvanto {

InventoryCurrency::InventoryCurrency(InventoryCurrencyData data, QWidget *content, QWidget *parent)
    : QWidget(parent)
    , m_data(std::move(data))
{
    setObjectName(QStringLiteral("inventoryCurrency"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    setContent(content);
}

void InventoryCurrency::setData(InventoryCurrencyData data)
{
    // Compared before the move, since the old data is gone after it. The signal comes last, so a
    // reader calling of() from its handler gets the new data.
    const bool notify = data.differsFrom(m_data);
    m_data = std::move(data);
    if (notify) Q_EMIT changed();
}

void InventoryCurrency::setContent(QWidget *content)
{
    // Setting the same widget again must stop here, or it would be scheduled for deletion while
    // still in use.
    if (m_content == content) return;
    if (m_content) {
        layout()->removeWidget(m_content);
        m_content->deleteLater();
    }
    m_content = content;
    if (content) layout()->addWidget(content);
}

InventoryCurrency *InventoryCurrency::find(const QWidget *widget)
{
    return nearestAncestor<InventoryCurrency>(widget);
}

InventoryCurrencyData InventoryCurrency::of(const QWidget *widget)
{
    const InventoryCurrency *carrier = find(widget);
    return carrier ? carrier->data() : InventoryCurrencyData{};
}

void InventoryCurrency::watch(QWidget *widget, std::function<void()> onChanged)
{
    watchNearestAncestor<InventoryCurrency>(widget, std::move(onChanged));
}

} // namespace mirvanto
