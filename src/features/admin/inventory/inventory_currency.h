#pragma once

#include "features/admin/inventory/inventory_currency_data.h"

#include <QPointer>
#include <QWidget>

#include <functional>

namespace mirvanto {

// Carries one InventoryCurrencyData to every widget below it. Pages find it along their parent
// chain with of(), and follow it with watch(). A route opened over the module wraps its content
// in a carrier of its own holding the opener's data, so it shows the same currency.
class InventoryCurrency : public QWidget
{
    Q_OBJECT
public:
    explicit InventoryCurrency(InventoryCurrencyData data = {}, QWidget *content = nullptr,
                               QWidget *parent = nullptr);

    const InventoryCurrencyData &data() const { return m_data; }
    // Replaces the data; tells the readers (changed) when differsFrom says so.
    void setData(InventoryCurrencyData data);

    QWidget *content() const { return m_content; }
    void setContent(QWidget *content);

    // The nearest carrier at or above `widget`, or none.
    static InventoryCurrency *find(const QWidget *widget);
    // The data of the nearest carrier; the default data without one.
    static InventoryCurrencyData of(const QWidget *widget);
    // Calls `onChanged` whenever the data of the carrier above `widget` changes, and when the
    // widget moves under another carrier. Stops with the widget.
    static void watch(QWidget *widget, std::function<void()> onChanged);

Q_SIGNALS:
    void changed();

private:
    InventoryCurrencyData m_data;
    QPointer<QWidget> m_content;
};

} // namespace mirvanto
