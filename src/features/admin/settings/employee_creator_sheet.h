#pragma once

#include "core/branch/branch_model.h"
#include "features/admin/employees/models/employee_rows.h"
#include "features/admin/settings/models/staff_forms.h"
#include "shared/ui/tillora_titled_dialog.h"

#include <QJsonObject>
#include <QList>

#include <QCoroTask>

#include <optional>

class QComboBox;
class QGridLayout;

namespace mirvanto {

class TilloraButton;
class TilloraLabel;
class TilloraLoadFailurePanel;
class TilloraLoadingPanel;
class TilloraSwitch;
class TilloraTextField;

namespace settings_ui {
class ErrorBox;
}

// "New Employee": a staff record on a branch and, unless switched off, a login with a role
// from the server's catalogue. It sends its requests itself and, once the record exists,
// hands it back (createdEmployee()), also when it is closed after the role could not be set;
// a press after such a failure sends the role alone. Object name "employeeCreator".
class EmployeeCreatorSheet : public TilloraTitledDialog
{
    Q_OBJECT
public:
    // The business and manager come from `businessId`, else the session, when the sheet opens.
    EmployeeCreatorSheet(QWidget *context, std::optional<qint64> businessId,
                         QList<BranchModel> branches);

    bool isLoading() const { return m_loading; }
    bool isSubmitting() const { return m_submitting; }
    std::optional<QString> error() const { return m_error; }
    std::optional<qint64> businessId() const { return m_businessId; }
    std::optional<qint64> managerId() const { return m_managerId; }
    std::optional<qint64> selectedBranch() const { return m_branchId; }
    std::optional<QString> selectedRole() const { return m_role; }
    const QList<PermissionRole> &roles() const { return m_roles; }
    // The employee made by this sheet, as the branches section takes it.
    std::optional<QJsonObject> createdEmployee() const { return m_result; }

    QCoro::Task<> submit();

private:
    QCoro::Task<> load();
    void syncUsernameSuggestion();
    bool validateForm();
    staff_forms::EmployeeDraft draft() const;
    void rebuildRoles();
    void relayout();
    void refresh();

    QList<BranchModel> m_branches;
    std::optional<qint64> m_businessId;
    std::optional<qint64> m_managerId;
    std::optional<qint64> m_branchId;
    std::optional<QString> m_role;
    QList<PermissionRole> m_roles;
    std::optional<QString> m_error;
    // Why the roles could not be read (shown with Retry over the form).
    std::optional<QString> m_loadError;
    std::optional<QString> m_lastSuggestion;
    bool m_loading = true;
    bool m_submitting = false;
    bool m_createLogin = true;
    bool m_wide = false;
    // The create went through: the reply, and what was sent.
    std::optional<QJsonObject> m_createReply;
    std::optional<staff_forms::EmployeeDraft> m_sent;
    // A create went unanswered: the next try looks first.
    bool m_createUnsure = false;
    std::optional<QJsonObject> m_result;

    TilloraLoadingPanel *m_loadingPanel = nullptr;
    TilloraLoadFailurePanel *m_loadFailure = nullptr;
    QWidget *m_form = nullptr;
    QGridLayout *m_grid = nullptr;
    settings_ui::ErrorBox *m_errorBox = nullptr;
    TilloraTextField *m_fullName = nullptr;
    TilloraTextField *m_phone = nullptr;
    QWidget *m_branchBox = nullptr;
    QComboBox *m_branch = nullptr;
    QWidget *m_loginBox = nullptr;
    TilloraSwitch *m_login = nullptr;
    QWidget *m_roleBox = nullptr;
    QComboBox *m_roleChoice = nullptr;
    TilloraLabel *m_roleError = nullptr;
    TilloraTextField *m_username = nullptr;
    TilloraTextField *m_email = nullptr;
    TilloraTextField *m_password = nullptr;
    TilloraButton *m_submit = nullptr;
    TilloraButton *m_close = nullptr;
};

} // namespace mirvanto
