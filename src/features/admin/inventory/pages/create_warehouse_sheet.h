#pragma once

#include "features/admin/inventory/inventory_dialog.h"

#include <QCoroTask>

class QAbstractButton;

namespace mirvanto {

class TilloraButton;
class TilloraSwitch;
class TilloraTextField;

// The form that adds a warehouse: name (required), code (optional) and the active switch.
// "Save Warehouse" posts it and closes the sheet with Accepted; a failure shows an error toast
// and keeps the sheet open with what was typed. Cannot be dismissed while it saves.
class CreateWarehouseSheet : public InventoryDialog
{
    Q_OBJECT
public:
    explicit CreateWarehouseSheet(QWidget *context);

    TilloraTextField *nameField() const { return m_name; }
    TilloraTextField *codeField() const { return m_code; }
    TilloraSwitch *activeSwitch() const { return m_active; }
    TilloraButton *saveButton() const { return m_save; }
    bool isSaving() const { return m_saving; }

    QCoro::Task<> save();

private:
    TilloraTextField *m_name = nullptr;
    TilloraTextField *m_code = nullptr;
    TilloraSwitch *m_active = nullptr;
    TilloraButton *m_save = nullptr;
    bool m_saving = false;
};

} // namespace mirvanto
