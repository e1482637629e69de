/*
 * Turns loosely typed branch, employee and warehouse rows into ids, counts, display texts and
 * request bodies. Ids go through idOf, so a number and its text form match wherever rows are
 * counted, updated or merged. Table texts go through profileText, which treats missing, blank and
 * "null" values alike. Drafts carry editor input and trim it when they build a body. The functions
 * keep no state; upsert and merge change the list they are given.
 */
#include "features/admin/settings/models/branch_rows.h"

#include "core/utils/lenient.h"

#include <QJsonArray>

namespace mirvanto::branch_rows {

namespace {

// Null and missing values become empty text here, so callers need only one test for "nothing
// there".
QString text(const QJsonValue &v)
{
    return v.isNull() || v.isUndefined() ? QString() : lenient::textForm(v);
}

// A value shown in the staff table: trimmed text, "-" for empty or "null".
QString profileText(const QJsonValue &v, const QString &fallback = QStringLiteral("-"))
{
    const QString t = text(v).trimmed();
    return t.isEmpty() || t == QLatin1String("null") ? fallback : t;
}

} // namespace

// Both 7 and " 7 " give 7, while 7.5, "7.0" and an object give none. Callers compare the results
// directly, so a row without a readable id equals no real id.
std::optional<qint64> idOf(const QJsonValue &value)
{
    if (value.isDouble()) {
        const double d = value.toDouble();
        // The round trip through an integer drops any fraction, so a number that has one no longer
        // compares equal.
        if (d == double(qint64(d))) return qint64(d);
        return std::nullopt;
    }
    if (value.isString()) {
        bool ok = false;
        const qint64 id = value.toString().trimmed().toLongLong(&ok);
        if (ok) return id;
    }
    return std::nullopt;
}

QString textOrDash(const QJsonValue &value)
{
    return profileText(value);
}

// Wraps the optional as a JSON value, null when unset, so both overloads share the same rules for
// blank and "null" text.
QString textOrDash(const std::optional<QString> &value)
{
    return profileText(value ? QJsonValue(*value) : QJsonValue());
}

QHash<qint64, Stats> statsByBranch(const QList<BranchModel> &branches,
                                   const QList<QJsonObject> &employees,
                                   const QList<QJsonObject> &warehouses)
{
    QHash<qint64, Stats> out;
    // Each branch starts with zeros, so one without staff or warehouses still has an entry. These
    // keys also decide which rows count below.
    for (const BranchModel &b : branches)
        out.insert(b.id, Stats{});
    for (const QJsonObject &e : employees)
        if (const auto id = idOf(e.value(QStringLiteral("branch"))); id && out.contains(*id))
            ++out[*id].staff;
    for (const QJsonObject &w : warehouses)
        if (const auto id = idOf(w.value(QStringLiteral("branch"))); id && out.contains(*id))
            ++out[*id].warehouses;
    return out;
}

Overview overviewOf(const QList<BranchModel> &branches, const QList<QJsonObject> &employees,
                    const QList<QJsonObject> &warehouses)
{
    Overview o;
    o.branches = int(branches.size());
    for (const BranchModel &b : branches)
        o.activeBranches += b.isActive ? 1 : 0;
    o.employees = int(employees.size());
    // A readable branch id is enough here, even if no listed branch has it, so this total can
    // exceed the staff summed over statsByBranch.
    for (const QJsonObject &e : employees)
        o.employeesWithBranch += idOf(e.value(QStringLiteral("branch"))) ? 1 : 0;
    o.warehouses = int(warehouses.size());
    for (const QJsonObject &w : warehouses)
        o.warehousesWithBranch += idOf(w.value(QStringLiteral("branch"))) ? 1 : 0;
    return o;
}

QString subline(const BranchModel &branch)
{
    QStringList parts;
    // Trimming only decides whether the part is shown; the name itself is joined as stored.
    if (branch.businessName && !branch.businessName->trimmed().isEmpty())
        parts << *branch.businessName;
    if (branch.code && !branch.code->trimmed().isEmpty())
        parts << QStringLiteral("Code ") + *branch.code;
    return parts.isEmpty() ? QStringLiteral("Business branch")
                           : parts.join(QStringLiteral("  |  "));
}

QString locationText(const BranchModel &branch)
{
    QStringList parts;
    if (branch.country && !branch.country->trimmed().isEmpty()) parts << *branch.country;
    if (branch.area && !branch.area->trimmed().isEmpty()) parts << *branch.area;
    return parts.isEmpty() ? QStringLiteral("-") : parts.join(QStringLiteral(" / "));
}

// A branch "Old Town" with code " OT " that is inactive reads "Old Town (OT) (inactive)".
QString entryLabel(const BranchModel &branch)
{
    QString label = branch.name;
    const QString code = branch.code.value_or(QString()).trimmed();
    if (!code.isEmpty()) label += QStringLiteral(" (") + code + QLatin1Char(')');
    if (!branch.isActive) label += QStringLiteral(" (inactive)");
    return label;
}

std::optional<qint64> defaultBranchId(const QList<BranchModel> &branches)
{
    for (const BranchModel &b : branches)
        if (b.isHeadOffice && b.isActive) return b.id;
    for (const BranchModel &b : branches)
        if (b.isActive) return b.id;
    // first() must not be called on an empty list. Past this check every branch is inactive, and
    // the first one is taken.
    if (branches.isEmpty()) return std::nullopt;
    return branches.first().id;
}

std::optional<QString> branchName(const QList<BranchModel> &branches,
                                  const std::optional<qint64> &id)
{
    if (!id) return std::nullopt;
    for (const BranchModel &b : branches)
        if (b.id == *id) return b.displayName();
    return std::nullopt;
}

BranchDraft BranchDraft::of(const BranchModel &branch)
{
    // The values are matched to the draft's fields by position, so their order must follow the
    // struct's declaration. Unset optionals become empty texts for the editor.
    return {branch.name,
            branch.code.value_or(QString()),
            branch.phone.value_or(QString()),
            branch.email.value_or(QString()),
            branch.address.value_or(QString()),
            branch.isActive};
}

QJsonObject BranchDraft::toBody(std::optional<qint64> businessId) const
{
    QJsonObject body;
    if (businessId) body.insert(QStringLiteral("business"), *businessId);
    body.insert(QStringLiteral("name"), name.trimmed());
    // A blank code or e-mail is sent as null, whereas a blank phone or address goes out as empty
    // text. All these keys are always present; only "business" may be left out.
    body.insert(QStringLiteral("code"),
                code.trimmed().isEmpty() ? QJsonValue() : QJsonValue(code.trimmed()));
    body.insert(QStringLiteral("phone"), phone.trimmed());
    body.insert(QStringLiteral("email"),
                email.trimmed().isEmpty() ? QJsonValue() : QJsonValue(email.trimmed()));
    body.insert(QStringLiteral("address"), address.trimmed());
    body.insert(QStringLiteral("is_active"), active);
    return body;
}

QJsonObject WarehouseDraft::toBody() const
{
    QJsonObject body{{QStringLiteral("name"), name.trimmed()},
                     {QStringLiteral("is_active"), active}};
    // Unlike in the branch body, a blank code or an unset branch is left out altogether, so the
    // body then says nothing about it.
    if (!code.trimmed().isEmpty()) body.insert(QStringLiteral("code"), code.trimmed());
    if (branch) body.insert(QStringLiteral("branch"), *branch);
    return body;
}

void upsert(QList<QJsonObject> &rows, const QJsonObject &row)
{
    const auto id = idOf(row.value(QStringLiteral("id")));
    // A row without a readable id cannot be matched to a loaded one, so it is dropped and the list
    // stays as it was.
    if (!id) return;
    bool found = false;
    for (QJsonObject &r : rows) {
        if (idOf(r.value(QStringLiteral("id"))) != id) continue;
        // Writing key by key keeps fields that the new row lacks. The loop goes on after a match,
        // so duplicates of the id are updated too.
        for (auto it = row.begin(); it != row.end(); ++it)
            r.insert(it.key(), it.value());
        found = true;
    }
    if (!found) rows.prepend(row);
}

void merge(QList<QJsonObject> &rows, qint64 id, const QJsonObject &changes)
{
    for (QJsonObject &r : rows) {
        // A row without a readable id gives an empty optional, which never equals the wanted id,
        // so it is skipped. If no row matches, nothing is added, unlike in upsert.
        if (idOf(r.value(QStringLiteral("id"))) != id) continue;
        for (auto it = changes.begin(); it != changes.end(); ++it)
            r.insert(it.key(), it.value());
    }
}

QString roleText(const QJsonObject &e)
{
    const QString label = profileText(e.value(QStringLiteral("role_label")), QString());
    // A "-" label counts as missing, and the text is then built from the role key.
    if (!label.isEmpty() && label != QLatin1String("-")) return label;
    const QString role = profileText(e.value(QStringLiteral("role")), QString());
    if (role.isEmpty() || role == QLatin1String("-")) return QStringLiteral("No login role");
    QStringList words;
    for (const QString &piece : role.split(QLatin1Char('_'))) {
        const QString p = piece.trimmed();
        // Doubled or outer underscores give empty pieces, which would add stray blanks to the
        // joined text. "branch_manager" becomes "Branch Manager"; letters after the first keep
        // their case.
        if (p.isEmpty()) continue;
        words << p.left(1).toUpper() + p.mid(1);
    }
    return words.join(QLatin1Char(' '));
}

QString contactText(const QJsonObject &e)
{
    const QString phone = profileText(e.value(QStringLiteral("phone")), QString());
    const QString email = profileText(e.value(QStringLiteral("email")), QString());
    const QString user = profileText(e.value(QStringLiteral("username")), QString());
    QStringList parts;
    const auto usable = [](const QString &v) { return !v.isEmpty() && v != QLatin1String("-"); };
    if (usable(phone)) parts << phone;
    // The username only stands in for an unusable e-mail: phone "0100", no e-mail and user "sam"
    // give "0100  |  sam". With an e-mail present, the username is not shown.
    if (usable(email))
        parts << email;
    else if (usable(user))
        parts << user;
    return parts.isEmpty() ? QStringLiteral("Details available")
                           : parts.join(QStringLiteral("  |  "));
}

// The shape of the value decides the text: a list is counted, an object names its keys that are
// true, and anything else is shown as text. Where no text comes out, the plain "Edit permissions"
// is used.
QString permissionsText(const QJsonObject &e)
{
    const QJsonValue v = e.value(QStringLiteral("permissions"));
    if (v.isArray()) {
        int n = 0;
        for (const QJsonValue &item : v.toArray()) {
            const QString t = text(item).trimmed();
            // Blank and null entries are not counted, so ["a", "", null] gives "Edit permissions
            // (1)".
            if (!t.isEmpty() && t != QLatin1String("null")) ++n;
        }
        return n == 0 ? QStringLiteral("Edit permissions")
                      : QStringLiteral("Edit permissions (%1)").arg(n);
    }
    QString out;
    if (v.isObject()) {
        QStringList on;
        const QJsonObject map = v.toObject();
        for (auto it = map.begin(); it != map.end(); ++it)
            if (it.value().isBool() && it.value().toBool()) on << it.key();
        // With no key set to true, the object itself goes through profileText.
        out = on.isEmpty() ? profileText(v) : on.join(QStringLiteral(", "));
    } else {
        out = profileText(v);
    }
    return out == QLatin1String("-") ? QStringLiteral("Edit permissions") : out;
}

// Only a boolean true counts for either half; a missing value, 1 or the text "true" reads as
// "Suspended" or "No login". The halves are independent, so "Suspended / Login" is possible.
QString statusText(const QJsonObject &e)
{
    const QJsonValue active = e.value(QStringLiteral("is_active"));
    const QJsonValue login = e.value(QStringLiteral("can_login"));
    return QString(active.isBool() && active.toBool() ? QStringLiteral("Active")
                                                      : QStringLiteral("Suspended")) +
           QStringLiteral(" / ") +
           (login.isBool() && login.toBool() ? QStringLiteral("Login")
                                             : QStringLiteral("No login"));
}

} // namespace mirvanto::branch_rows
