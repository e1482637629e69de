/*
 * Builds the request that creates an employee, checks what was typed for it, and turns the
 * server's replies into the fields of an employee row. An EmployeeDraft goes out through toBody
 * and is used again in createdEmployee, which fills in the create reply from the draft and an
 * optional role reply; permissionChanges does a similar job after permissions are saved. The
 * checks answer with the text of the problem, or with nothing when the value passes.
 */
#include "features/admin/settings/models/staff_forms.h"

#include "features/admin/settings/models/branch_rows.h"

#include <QJsonArray>
#include <QRegularExpression>

#include <algorithm>

namespace mirvanto::staff_forms {

namespace {

// A key missing from a reply reads as undefined, and one sent as null reads as null; both count as
// no value here. An empty text or an empty array still counts as present.
bool present(const QJsonValue &v)
{
    return !v.isNull() && !v.isUndefined();
}

QJsonValue textOrNull(const std::optional<QString> &v)
{
    return v ? QJsonValue(*v) : QJsonValue();
}

} // namespace

QString usernameSuggestion(const QString &fullName)
{
    static const QRegularExpression outside(QStringLiteral("[^a-z0-9\\s._-]"));
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    static const QRegularExpression trailing(QStringLiteral("[._-]+$"));
    // Lower-casing comes before the removal because the pattern keeps only a-z and would drop
    // capitals. " Amina Yusuf Ali " becomes "amina yusuf ali" and ends as "amina.ali".
    QString cleaned = fullName.trimmed().toLower();
    cleaned.remove(outside);
    const QStringList words =
        cleaned.replace(blanks, QStringLiteral(" ")).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    QString out;
    if (words.isEmpty())
        out = QStringLiteral("employee");
    else if (words.size() == 1)
        out = words.first();
    else
        out = words.first() + QLatin1Char('.') + words.last();
    // "Ali -" splits into "ali" and "-", joins to "ali.-" and ends as "ali".
    return out.remove(trailing);
}

std::optional<QString> defaultRole(const QList<PermissionRole> &roles)
{
    // The whole list is searched before the fallback, so "cashier" wins wherever it stands. If the
    // first role's value is blank, later roles are not tried.
    for (const PermissionRole &r : roles)
        if (r.value == QLatin1String("cashier")) return r.value;
    if (!roles.isEmpty() && !roles.first().value.isEmpty()) return roles.first().value;
    return std::nullopt;
}

std::optional<QString> roleLabel(const QList<PermissionRole> &roles,
                                 const std::optional<QString> &value)
{
    if (!value) return std::nullopt;
    for (const PermissionRole &r : roles)
        if (r.value == *value) return r.label;
    return std::nullopt;
}

std::optional<QString> required(const QString &value, const QString &label)
{
    if (!value.trimmed().isEmpty()) return std::nullopt;
    return label + QStringLiteral(" is required.");
}

std::optional<QString> emailProblem(const QString &value)
{
    static const QRegularExpression shape(QStringLiteral("^[^\\s@]+@[^\\s@]+\\.[^\\s@]{2,}$"));
    const QString t = value.trimmed();
    if (t.isEmpty()) return QStringLiteral("Email is required.");
    if (!shape.match(t).hasMatch()) return QStringLiteral("Enter a valid email.");
    return std::nullopt;
}

std::optional<QString> passwordProblem(const QString &value)
{
    if (value.size() < 6) return QStringLiteral("Use at least 6 characters.");
    return std::nullopt;
}

QJsonObject EmployeeDraft::toBody() const
{
    QJsonObject body;
    // An unknown business is sent as null, whereas an unknown manager or branch is left out of the
    // body.
    body.insert(QStringLiteral("business"), businessId ? QJsonValue(*businessId) : QJsonValue());
    if (managerId) body.insert(QStringLiteral("manager"), *managerId);
    if (branchId) body.insert(QStringLiteral("branch"), *branchId);
    body.insert(QStringLiteral("full_name"), fullName.trimmed());
    body.insert(QStringLiteral("phone"), phone.trimmed());
    body.insert(QStringLiteral("position"),
                createLogin ? roleLabel.value_or(QString()) : QString());
    body.insert(QStringLiteral("create_login"), createLogin);
    if (createLogin) {
        body.insert(QStringLiteral("username"), username.trimmed());
        body.insert(QStringLiteral("email"), email.trimmed());
        body.insert(QStringLiteral("password"), password);
    }
    return body;
}

QJsonObject createdEmployee(const QJsonObject &createReply,
                            const std::optional<QJsonObject> &roleReply, const EmployeeDraft &draft,
                            const QList<BranchModel> &branches)
{
    QJsonObject out = createReply;
    out.insert(QStringLiteral("branch_name"),
               textOrNull(branch_rows::branchName(branches, draft.branchId)));
    out.insert(QStringLiteral("username"),
               draft.createLogin ? QJsonValue(draft.username.trimmed()) : QJsonValue());
    out.insert(QStringLiteral("email"),
               draft.createLogin ? QJsonValue(draft.email.trimmed()) : QJsonValue());
    if (!roleReply) {
        // The role request failed: the record holds what the server made of it.
        const QJsonValue effective = createReply.value(QStringLiteral("effective_permissions"));
        const QJsonValue listed = createReply.value(QStringLiteral("permissions"));
        // Inserting an undefined value into a QJsonObject removes the key, so a missing role is
        // turned into null to keep the key in the row.
        out.insert(QStringLiteral("role"), createReply.value(QStringLiteral("role")).isUndefined()
                                               ? QJsonValue()
                                               : createReply.value(QStringLiteral("role")));
        out.insert(QStringLiteral("role_label"),
                   createReply.value(QStringLiteral("role_label")).isUndefined()
                       ? QJsonValue()
                       : createReply.value(QStringLiteral("role_label")));
        out.insert(QStringLiteral("permissions"),
                   effective.isArray() ? effective : (listed.isArray() ? listed : QJsonArray()));
        return out;
    }
    const QJsonValue role = roleReply->value(QStringLiteral("role"));
    const QJsonValue label = roleReply->value(QStringLiteral("role_label"));
    const QJsonValue codes = roleReply->value(QStringLiteral("effective_permissions"));
    // A role reply without a usable role or label falls back to what was chosen in the draft.
    out.insert(QStringLiteral("role"), present(role) ? role : textOrNull(draft.role));
    out.insert(QStringLiteral("role_label"), present(label) ? label : textOrNull(draft.roleLabel));
    out.insert(QStringLiteral("permissions"), present(codes) ? codes : QJsonArray());
    return out;
}

QList<PermissionRow> visiblePermissions(const PermissionGroup &group)
{
    QList<PermissionRow> out;
    for (const PermissionRow &p : group.permissions)
        if (!isHiddenPermissionCode(p.code)) out.append(p);
    return out;
}

QSize dialogContentSize(const QSize &window)
{
    // A 1366 by 768 window gives 1080 by 648. A 300 by 500 window would give 252 by 380, so the
    // minimums raise it to 320 by 420.
    return {std::max(320, window.width() >= 1180 ? 1080 : window.width() - 48),
            std::max(420, window.height() >= 860 ? 720 : window.height() - 120)};
}

QJsonObject permissionChanges(const QJsonObject &saved)
{
    const QJsonValue effective = saved.value(QStringLiteral("effective_permissions"));
    // Keeps all three keys in the result: a missing value becomes null instead of dropping its
    // key.
    const auto orNull = [](const QJsonValue &v) { return v.isUndefined() ? QJsonValue() : v; };
    return {{QStringLiteral("role"), orNull(saved.value(QStringLiteral("role")))},
            {QStringLiteral("role_label"), orNull(saved.value(QStringLiteral("role_label")))},
            {QStringLiteral("permissions"),
             orNull(present(effective) ? effective : saved.value(QStringLiteral("permissions")))}};
}

} // namespace mirvanto::staff_forms
