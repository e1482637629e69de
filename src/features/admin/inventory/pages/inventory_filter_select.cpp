/*
 * Wraps a captioned combo box whose items pair a text with a value, and keeps changes made by code
 * apart from choices made by the user. Filling and selecting run with the combo's signals blocked,
 * while a user's pick comes out as chosen() with the item's value. An item without a value stands
 * for no restriction and is expected first, because index 0 is the fallback selection.
 */
#include "features/admin/inventory/pages/inventory_filter_select.h"

#include "core/theme/app_text_styles.h"
#include "features/admin/inventory/inventory_module_theme.h"
#include "features/admin/inventory/pages/inventory_stock_text.h"
#include "shared/ui/tillora_icons.h"
#include "shared/ui/tillora_input_style.h"
#include "shared/ui/tillora_label.h"

#include <QComboBox>
#include <QVBoxLayout>

namespace mirvanto {

QList<InventoryFilterSelect::Item>
InventoryFilterSelect::warehouseItems(const QList<QJsonObject> &warehouses, const QString &first,
                                      std::optional<qint64> without, const QString &nameless)
{
    QList<Item> items{{first, QVariant()}};
    for (const QJsonObject &w : warehouses) {
        const auto id = inventory_text::idOf(w.value(QStringLiteral("id")));
        // An empty `without` equals no id here, since `id` is known to be set by then, so nothing
        // is left out by default.
        if (!id || id == without) continue;
        items.push_back(
            {inventory_text::textOr(w, QStringLiteral("name"), nameless), QVariant(*id)});
    }
    return items;
}

InventoryFilterSelect::InventoryFilterSelect(const QString &label, const QString &icon,
                                             QWidget *parent)
    : QWidget(parent)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    column->addWidget(new TilloraLabel(
        label, AppTextStyles::caption().withWeight(500), [] { return inventoryMutedText(); },
        this));
    m_combo = new QComboBox(this);
    m_combo->setMinimumHeight(40);
    styleTilloraInput(m_combo, 13, 400, inventorySurfaceColors());
    if (!icon.isEmpty()) m_combo->setProperty("inventoryIcon", icon);
    column->addWidget(m_combo);
    // The combo sends activated() for user choices and not for setCurrentIndex(), so selecting
    // from code does not reach chosen().
    connect(m_combo, &QComboBox::activated, this,
            [this](int index) { Q_EMIT chosen(m_combo->itemData(index)); });
}

void InventoryFilterSelect::setItems(const QList<Item> &items, const QVariant &current)
{
    const QSignalBlocker block(m_combo);
    m_combo->clear();
    for (const Item &item : items)
        m_combo->addItem(item.first, item.second);
    setCurrentValue(current);
}

void InventoryFilterSelect::setCurrentValue(const QVariant &value)
{
    const QSignalBlocker block(m_combo);
    // An invalid or unknown value leaves this at 0, the first item. With ids 4, 7 and 9 behind a
    // leading "all" item, 7 selects index 2 and 8 selects index 0.
    int found = 0;
    if (value.isValid()) {
        for (int i = 0; i < m_combo->count(); ++i) {
            if (m_combo->itemData(i).isValid() && m_combo->itemData(i) == value) {
                found = i;
                break;
            }
        }
    }
    // An empty combo has no index 0, so its selection is cleared with -1.
    m_combo->setCurrentIndex(m_combo->count() > 0 ? found : -1);
}

QVariant InventoryFilterSelect::currentValue() const
{
    return m_combo->currentData();
}

QString InventoryFilterSelect::currentText() const
{
    return m_combo->currentText();
}

QStringList InventoryFilterSelect::itemTexts() const
{
    QStringList out;
    for (int i = 0; i < m_combo->count(); ++i)
        out << m_combo->itemText(i);
    return out;
}

void InventoryFilterSelect::choose(int index)
{
    if (index < 0 || index >= m_combo->count()) return;
    m_combo->setCurrentIndex(index);
    // Sent by hand because setCurrentIndex() does not send it; the constructor's connection then
    // emits chosen(), as after a real click.
    Q_EMIT m_combo->activated(index);
}

} // namespace mirvanto
