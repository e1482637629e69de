/*
 * Turns the server's employee and permission JSON into rows and small structs, reading it through
 * shared lenient helpers. The employees list is the strict part: a bad reply fails there, while
 * the permission readers fall back to empty lists, default labels or no role. The id read by
 * employeeIdOf is what the lookup and selection functions compare, and EmployeeRowList stores the
 * same id beside its rows, so both forms of keepOrFirstEmployee agree on a row's identity.
 */
#include "features/admin/employees/models/employee_rows.h"

#include "core/network/list_reply.h"
#include "core/utils/lenient.h"
#include "features/admin/employees/models/employee_row_list.h"

#include <QJsonArray>

namespace mirvanto {

namespace {

// A value that is no array gives an empty list, and items whose text form is empty are dropped, so
// callers never get a blank code.
QStringList textsOf(const QJsonValue &value)
{
    QStringList out;
    if (!value.isArray()) return out;
    for (const QJsonValue &item : value.toArray()) {
        const QString text = lenient::textForm(item);
        if (!text.isEmpty()) out.append(text);
    }
    return out;
}

QString textOr(const QJsonObject &row, const char *key, const QString &fallback)
{
    // An absent key reads as Undefined, not Null, so both are tested to reach the fallback.
    const QJsonValue value = row.value(QLatin1String(key));
    if (value.isNull() || value.isUndefined()) return fallback;
    return lenient::textForm(value, fallback);
}

} // namespace

QList<QJsonObject> employeeRowsOf(const QJsonValue &reply)
{
    // A reply that holds no list, or a row without a valid id, is a failure to read it, never
    // "no employees" nor an "Employee" of blanks.
    QList<QJsonObject> rows = lenient::objectsOf(
        list_reply::rowsOf(reply, QStringLiteral("employees"), lenient::PageRows::ResultsOnly));
    list_reply::requireRows(rows, {QStringLiteral("an employee")});
    return rows;
}

std::optional<qint64> employeeIdOf(const QJsonObject &row)
{
    return lenient::idOf(row.value(QStringLiteral("id")));
}

QString employeeNameOf(const QJsonObject &row, const QString &fallback)
{
    return textOr(row, "full_name", fallback);
}

std::optional<QJsonObject> employeeRowWithId(const QList<QJsonObject> &rows, qint64 id)
{
    // A row without an id yields an empty optional, which never equals a number, so it is passed
    // over.
    for (const QJsonObject &row : rows)
        if (employeeIdOf(row) == id) return row;
    return std::nullopt;
}

std::optional<qint64> keepOrFirstEmployee(const QList<QJsonObject> &rows,
                                          std::optional<qint64> current)
{
    if (current && employeeRowWithId(rows, *current)) return current;
    for (const QJsonObject &row : rows)
        if (auto id = employeeIdOf(row)) return id;
    return std::nullopt;
}

std::optional<qint64> keepOrFirstEmployee(const EmployeeRowList &rows,
                                          std::optional<qint64> current)
{
    if (current && rows.indexOfId(*current) >= 0) return current;
    // The ids are stored apart from the rows' text, so this walk parses no row.
    for (qsizetype i = 0; i < rows.size(); ++i)
        if (auto id = rows.idAt(i)) return id;
    return std::nullopt;
}

PermissionCatalog PermissionCatalog::fromJson(const QJsonValue &reply)
{
    PermissionCatalog catalog;
    if (!reply.isObject()) return catalog;
    const QJsonObject object = reply.toObject();
    const auto groups = lenient::objectsOf(
        lenient::listOf(object.value(QStringLiteral("groups")), lenient::PageRows::ResultsOnly));
    for (const QJsonObject &g : groups) {
        PermissionGroup group;
        group.key = textOr(g, "key", QString());
        group.label = textOr(g, "label", QStringLiteral("Permissions"));
        // toArray gives an empty array for any other value, so a group with no usable permissions
        // is still listed.
        for (const QJsonObject &p :
             lenient::objectsOf(g.value(QStringLiteral("permissions")).toArray())) {
            PermissionRow row;
            row.code = textOr(p, "code", QString());
            // The code is read first because it stands in for a missing label.
            row.label = textOr(p, "label", row.code);
            row.description = textOr(p, "description", QString());
            group.permissions.append(row);
        }
        catalog.groups.append(group);
    }
    const auto roles = lenient::objectsOf(
        lenient::listOf(object.value(QStringLiteral("roles")), lenient::PageRows::ResultsOnly));
    for (const QJsonObject &r : roles) {
        PermissionRole role;
        role.value = textOr(r, "value", QString());
        role.label = textOr(r, "label", QStringLiteral("Role"));
        role.permissions = textsOf(r.value(QStringLiteral("permissions")));
        catalog.roles.append(role);
    }
    return catalog;
}

// The result points into roles, so it holds only while this catalogue lives and that list is
// unchanged.
const PermissionRole *PermissionCatalog::role(const QString &value) const
{
    for (const PermissionRole &r : roles)
        if (r.value == value) return &r;
    return nullptr;
}

bool isHiddenPermissionCode(const QString &code)
{
    return code == QStringLiteral("sales.payments");
}

EmployeePermissionSet EmployeePermissionSet::fromJson(const QJsonValue &reply)
{
    EmployeePermissionSet set;
    const QJsonObject object = reply.toObject();
    const QStringList codes = textsOf(object.value(QStringLiteral("permissions")));
    // Repeated codes collapse into one. Hidden codes stay in the set, since isHiddenPermissionCode
    // is not applied here.
    set.codes = QSet<QString>(codes.begin(), codes.end());
    const QString role = textOr(object, "role", QString());
    if (!role.isEmpty()) set.role = role;
    return set;
}

} // namespace mirvanto
