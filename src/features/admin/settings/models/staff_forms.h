#pragma once

#include "core/branch/branch_model.h"
#include "features/admin/employees/models/employee_rows.h"

#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QSize>
#include <QString>
#include <QStringList>

#include <optional>

namespace mirvanto {

// The rules of the branches section's new-employee sheet and permissions dialog.
namespace staff_forms {

// The username offered for a full name: lower-cased, letters a-z, digits, blanks, ".", "_"
// and "-" kept; the first and last words joined by "."; "employee" when no word is left;
// trailing ".", "_" and "-" dropped (so the result may be empty).
QString usernameSuggestion(const QString &fullName);
// "cashier" when the catalogue has it, else the first role's value; none for no roles.
std::optional<QString> defaultRole(const QList<PermissionRole> &roles);
// The label of the role with this value, if any.
std::optional<QString> roleLabel(const QList<PermissionRole> &roles,
                                 const std::optional<QString> &value);

// The checks of the sheet, run when "Create Employee" is pressed.
std::optional<QString> required(const QString &value, const QString &label);
std::optional<QString> emailProblem(const QString &value);
std::optional<QString> passwordProblem(const QString &value);

// What the sheet sends to create an employee.
struct EmployeeDraft
{
    std::optional<qint64> businessId;
    std::optional<qint64> managerId;
    std::optional<qint64> branchId;
    QString fullName;
    QString phone;
    bool createLogin = true;
    QString username;
    QString email;
    QString password;
    std::optional<QString> role;
    std::optional<QString> roleLabel;

    // "business", "manager" (when known), "branch" (when chosen), "full_name", "phone",
    // "position" (the role's label with a login, else ""), "create_login" and, with a login,
    // "username", "email" and "password" (as typed).
    QJsonObject toBody() const;
};

// The employee the sheet hands back: the create reply with "branch_name", "username",
// "email", "role", "role_label" and "permissions" set. `roleReply` is the reply of the role
// request; none when that request was due but failed, and then the role fields come from
// the create reply (what the server holds).
QJsonObject createdEmployee(const QJsonObject &createReply,
                            const std::optional<QJsonObject> &roleReply, const EmployeeDraft &draft,
                            const QList<BranchModel> &branches);

// The permissions of one catalogue group the dialog shows (hidden codes left out).
QList<PermissionRow> visiblePermissions(const PermissionGroup &group);

// The content size of the permissions and access-rules dialogs for a window size.
QSize dialogContentSize(const QSize &window);

// The changes a saved permissions reply makes to the employee's row.
QJsonObject permissionChanges(const QJsonObject &saved);

} // namespace staff_forms

} // namespace mirvanto
