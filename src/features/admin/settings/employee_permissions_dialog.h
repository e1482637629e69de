#pragma once

#include "features/admin/employees/models/employee_rows.h"
#include "shared/ui/tillora_titled_dialog.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QSet>

#include <QCoroTask>

#include <optional>

class QCheckBox;
class QComboBox;
class QVBoxLayout;

namespace mirvanto {

class TilloraButton;
class TilloraLabel;
class TilloraLoadingPanel;

namespace settings_ui {
class ErrorBox;
}

// "Edit Permissions": one employee's role and permission codes, from the server's catalogue
// and the employee's current codes (both loaded when it opens). Choosing a role replaces the
// ticked codes with the role's own; "Save Permissions" sends role and codes in one request and
// is offered only once both loads went through. Object name "employeePermissionsDialog".
class EmployeePermissionsDialog : public TilloraTitledDialog
{
    Q_OBJECT
public:
    EmployeePermissionsDialog(QWidget *context, QJsonObject employee);

    bool isLoading() const { return m_loading; }
    bool isSaving() const { return m_saving; }
    bool canSave() const;
    bool hasLoginAccount() const;
    std::optional<QString> error() const { return m_error; }
    std::optional<QString> role() const { return m_role; }
    const QSet<QString> &selectedCodes() const { return m_selected; }
    const PermissionCatalog &catalog() const { return m_catalog; }
    // The save reply, once saved.
    std::optional<QJsonObject> saved() const { return m_saved; }

    void changeRole(const QString &code);
    void togglePermission(const QString &code, bool ticked);
    QCoro::Task<> save();

private:
    QCoro::Task<> load();
    void buildBody();
    void syncChecks();
    void refresh();

    QJsonObject m_employee;
    std::optional<qint64> m_id;
    bool m_loading = true;
    bool m_loaded = false;
    bool m_saving = false;
    std::optional<QString> m_error;
    PermissionCatalog m_catalog;
    std::optional<QString> m_role;
    QSet<QString> m_selected;
    std::optional<QJsonObject> m_saved;

    TilloraLoadingPanel *m_loadingPanel = nullptr;
    QWidget *m_scroll = nullptr;
    QVBoxLayout *m_body = nullptr;
    settings_ui::ErrorBox *m_errorBox = nullptr;
    QComboBox *m_roleChoice = nullptr;
    TilloraLabel *m_count = nullptr;
    QHash<QString, QList<QCheckBox *>> m_checks;
    TilloraButton *m_saveButton = nullptr;
    TilloraButton *m_cancel = nullptr;
};

} // namespace mirvanto
