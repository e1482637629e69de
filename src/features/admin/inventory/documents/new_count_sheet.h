#pragma once

#include "features/admin/inventory/inventory_dialog.h"

#include <QJsonObject>
#include <QList>

#include <QCoroTask>

#include <optional>

namespace mirvanto {

class InventoryFilterSelect;
class TilloraButton;
class TilloraLabel;
class TilloraTextField;

// "New Stock Count": the warehouse to count (required) and an optional name, sent as the
// count's note. "Start Count" creates the count and closes with it; a failure keeps the sheet
// open with what was chosen.
class NewCountSheet : public InventoryDialog
{
    Q_OBJECT
public:
    explicit NewCountSheet(QWidget *context);

    InventoryFilterSelect *warehouseSelect() const { return m_warehouse; }
    TilloraTextField *nameField() const { return m_name; }
    TilloraButton *startButton() const { return m_start; }
    bool isSaving() const { return m_saving; }
    const std::optional<QJsonObject> &created() const { return m_created; }
    // Shown under the warehouse when it is missing.
    QString warehouseError() const;

    QCoro::Task<> loadWarehouses();
    QCoro::Task<> save();
    // Neither the close button, Escape nor a tap outside closes the sheet while it saves.
    void reject() override;

    // A warehouse's entry: its name, its code in brackets, "| inactive" when it is not active.
    static QString warehouseLabel(const QJsonObject &warehouse);

private:
    InventoryFilterSelect *m_warehouse = nullptr;
    TilloraLabel *m_warehouseError = nullptr;
    TilloraTextField *m_name = nullptr;
    TilloraButton *m_start = nullptr;
    QWidget *m_close = nullptr;
    bool m_saving = false;
    std::optional<QJsonObject> m_created;
};

} // namespace mirvanto
