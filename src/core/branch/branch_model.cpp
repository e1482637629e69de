/*
 * Converts loosely typed JSON into branches and a snapshot. fromReply() sorts out the shape of the
 * reply, BranchSnapshot::fromJson() looks for the list and the primary id under alternative keys,
 * and BranchModel::fromJson() fills one branch. The small readers at the top turn a missing or
 * null value into none or a default, which is why most fields are optional.
 */
#include "core/branch/branch_model.h"

#include "core/utils/lenient.h"

#include <QJsonArray>

namespace mirvanto {

namespace {

std::optional<qint64> lenientInt(const QJsonValue &v)
{
    if (v.isNull() || v.isUndefined()) return std::nullopt;
    return lenient::toInt64OrNull(v);
}

std::optional<QString> text(const QJsonValue &v)
{
    if (v.isNull() || v.isUndefined()) return std::nullopt;
    const QString t = lenient::toString(v).trimmed();
    // The text "null" is treated like a blank one. The comparison comes after trimming and is
    // case-sensitive.
    if (t.isEmpty() || t == QStringLiteral("null")) return std::nullopt;
    return t;
}

// Any number but 0 is true. Words are compared trimmed and in lower case, and an unknown one such
// as "maybe" gives `def`, not false.
bool lenientFlag(const QJsonValue &v, bool def)
{
    if (v.isNull() || v.isUndefined()) return def;
    if (v.isBool()) return v.toBool();
    if (v.isDouble()) return v.toDouble() != 0.0;
    const QString t = lenient::toString(v).trimmed().toLower();
    if (t == QStringLiteral("true") || t == QStringLiteral("1") || t == QStringLiteral("yes"))
        return true;
    if (t == QStringLiteral("false") || t == QStringLiteral("0") || t == QStringLiteral("no"))
        return false;
    return def;
}

QList<BranchModel> branchesOf(const QJsonArray &list)
{
    QList<BranchModel> out;
    for (const QJsonValue &entry : list) {
        // Entries that are not objects are skipped, so the result can be shorter than the array.
        if (entry.isObject()) out.append(BranchModel::fromJson(entry.toObject()));
    }
    return out;
}

} // namespace

BranchModel BranchModel::fromJson(const QJsonObject &json)
{
    BranchModel b;
    b.id = lenientInt(json.value(QStringLiteral("id"))).value_or(0);
    const QJsonValue business = json.value(QStringLiteral("business"));
    b.business = lenientInt(business);
    // "business" may be a plain id or a nested object. The object's own "id" is used only when the
    // value itself gave no number, and its "name" only when "business_name" gave no text.
    if (!b.business && business.isObject())
        b.business = lenientInt(business.toObject().value(QStringLiteral("id")));
    b.businessName = text(json.value(QStringLiteral("business_name")));
    if (!b.businessName && business.isObject())
        b.businessName = text(business.toObject().value(QStringLiteral("name")));
    b.name = text(json.value(QStringLiteral("name"))).value_or(QStringLiteral("Branch"));
    b.code = text(json.value(QStringLiteral("code")));
    b.country = text(json.value(QStringLiteral("country")));
    b.area = text(json.value(QStringLiteral("area")));
    b.address = text(json.value(QStringLiteral("address")));
    b.phone = text(json.value(QStringLiteral("phone")));
    b.email = text(json.value(QStringLiteral("email")));
    b.manager = lenientInt(json.value(QStringLiteral("manager")));
    b.managerName = text(json.value(QStringLiteral("manager_name")));
    b.managerUsername = text(json.value(QStringLiteral("manager_username")));
    b.isHeadOffice = lenientFlag(json.value(QStringLiteral("is_head_office")), false);
    // A branch without this flag counts as active and so stays a candidate in resolveSelection().
    b.isActive = lenientFlag(json.value(QStringLiteral("is_active")), true);
    return b;
}

QString BranchModel::displayName() const
{
    const QString c = code.value_or(QString()).trimmed();
    if (c.isEmpty()) return name;
    // Both values go into one arg() call, which substitutes in a single pass, so a "%2" inside the
    // name is left alone.
    return QStringLiteral("%1 (%2)").arg(name, c);
}

BranchSnapshot BranchSnapshot::fromJson(const QJsonObject &json)
{
    BranchSnapshot s;
    QJsonValue list = json.value(QStringLiteral("branches"));
    // Only a missing or null "branches" leads to "results"; an empty array is accepted as the
    // list.
    if (list.isUndefined() || list.isNull()) list = json.value(QStringLiteral("results"));
    if (list.isArray()) s.branches = branchesOf(list.toArray());
    // The first key with a value decides, even if that value cannot be read as a number. A null
    // "primary_branch" with a "primary_branch_id" of 3 gives 3.
    for (const char *key :
         {"primary_branch", "primary_branch_id", "selected_branch", "selected_branch_id"}) {
        const QJsonValue v = json.value(QString::fromLatin1(key));
        if (v.isUndefined() || v.isNull()) continue;
        s.primaryBranchId = lenientInt(v);
        break;
    }
    return s;
}

BranchSnapshot BranchSnapshot::fromReply(const QJsonValue &reply)
{
    if (reply.isObject()) return fromJson(reply.toObject());
    BranchSnapshot s;
    // A bare list carries no primary id, so primaryBranchId stays none.
    if (reply.isArray()) s.branches = branchesOf(reply.toArray());
    return s;
}

} // namespace mirvanto
