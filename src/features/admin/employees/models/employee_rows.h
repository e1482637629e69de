#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace mirvanto {

class EmployeeRowList;

// The rows of an "hr/employees/" reply: a bare list, or a page object's "results"; only the
// objects of it, in the server's order; anything else gives none.
QList<QJsonObject> employeeRowsOf(const QJsonValue &reply);
// An employee row's "id" when it is a JSON number (or a whole-number text), as an integer.
std::optional<qint64> employeeIdOf(const QJsonObject &row);
// "full_name" as text, or `fallback` when it is missing or null.
QString employeeNameOf(const QJsonObject &row,
                       const QString &fallback = QStringLiteral("Employee"));
// The first row with this id, if any.
std::optional<QJsonObject> employeeRowWithId(const QList<QJsonObject> &rows, qint64 id);
// The selection after a list load: `current` when a row has it, else the first row's id.
std::optional<qint64> keepOrFirstEmployee(const QList<QJsonObject> &rows,
                                          std::optional<qint64> current);
std::optional<qint64> keepOrFirstEmployee(const EmployeeRowList &rows,
                                          std::optional<qint64> current);

// One permission of the catalogue.
struct PermissionRow
{
    QString code; // empty when the row has none (shown, never ticked)
    QString label;
    QString description;
};

struct PermissionGroup
{
    QString key;
    QString label;
    QList<PermissionRow> permissions;
};

// A role: a preset that replaces the employee's codes with its own.
struct PermissionRole
{
    QString value;
    QString label;
    QStringList permissions;
};

// The server's permission catalogue ("hr/employees/permissions/catalog/"). The client keeps no
// list of codes, groups or roles of its own.
struct PermissionCatalog
{
    QList<PermissionGroup> groups;
    QList<PermissionRole> roles;

    static PermissionCatalog fromJson(const QJsonValue &reply);
    // The first role with this value, if any.
    const PermissionRole *role(const QString &value) const;
};

// Codes the permission tables never show, add or remove ("sales.payments").
bool isHiddenPermissionCode(const QString &code);

// An employee's permissions: "permissions" (texts) and "role" (empty counts as none).
struct EmployeePermissionSet
{
    QSet<QString> codes;
    std::optional<QString> role;

    static EmployeePermissionSet fromJson(const QJsonValue &reply);
};

} // namespace mirvanto
