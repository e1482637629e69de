#include "features/admin/inventory/inventory_currency.h"

#include <QEvent>
#include <QVBoxLayout>

namespace mirvanto {

namespace {

// Follows the carrier above one widget and calls back when its data changes.
class CarrierWatcher : public QObject
{
public:
    CarrierWatcher(QWidget *widget, std::function<void()> onChanged)
        : QObject(widget)
        , m_widget(widget)
        , m_onChanged(std::move(onChanged))
    {
        widget->installEventFilter(this);
        attach(false);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_widget &&
            (event->type() == QEvent::ParentChange || event->type() == QEvent::Show))
            attach(true);
        return false;
    }

private:
    void attach(bool notifyOnMove)
    {
        InventoryCurrency *carrier = InventoryCurrency::find(m_widget);
        if (carrier == m_carrier) return;
        disconnect(m_connection);
        m_carrier = carrier;
        if (carrier)
            m_connection =
                connect(carrier, &InventoryCurrency::changed, this, [this] { m_onChanged(); });
        if (notifyOnMove) m_onChanged();
    }

    QWidget *m_widget;
    std::function<void()> m_onChanged;
    QPointer<InventoryCurrency> m_carrier;
    QMetaObject::Connection m_connection;
};

} // namespace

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
    const bool notify = data.differsFrom(m_data);
    m_data = std::move(data);
    if (notify) Q_EMIT changed();
}

void InventoryCurrency::setContent(QWidget *content)
{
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
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        if (auto *carrier = qobject_cast<const InventoryCurrency *>(w))
            return const_cast<InventoryCurrency *>(carrier);
    }
    return nullptr;
}

InventoryCurrencyData InventoryCurrency::of(const QWidget *widget)
{
    const InventoryCurrency *carrier = find(widget);
    return carrier ? carrier->data() : InventoryCurrencyData{};
}

void InventoryCurrency::watch(QWidget *widget, std::function<void()> onChanged)
{
    if (!widget || !onChanged) return;
    new CarrierWatcher(widget, std::move(onChanged));
}

} // namespace mirvanto
