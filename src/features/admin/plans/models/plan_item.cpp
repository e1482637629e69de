/*
 * Turns one JSON object into a plan and answers questions about its state. fromMap() reads with
 * the plan_json helpers: ids and dates throw when unreadable, while texts, flags and progress fall
 * back to defaults. The state methods compare upper-cased text, so the server's letter case does
 * not matter.
 */
#include "features/admin/plans/models/plan_item.h"

#include "features/admin/plans/models/plan_json.h"

#include <QJsonArray>

#include <cmath>

namespace mirvanto {

namespace {

// Entries that cannot be read are dropped and do not fail the plan: [3, "12", 4.9, null, "x"]
// gives 3, 12 and 4.
QList<qint64> idsOf(const QJsonValue &value)
{
    QList<qint64> ids;
    if (!value.isArray()) return ids;
    for (const QJsonValue &element : value.toArray()) {
        if (element.isDouble()) {
            const double d = element.toDouble();
            if (std::isfinite(d) && std::abs(d) < 9.0e18)
                ids.push_back(static_cast<qint64>(std::trunc(d)));
            continue;
        }
        if (element.isNull() || element.isUndefined()) continue;
        bool ok = false;
        // Booleans, objects and arrays leave ok false, so the placeholder 0 is never added as an
        // id.
        const qint64 id = element.isString() ? element.toString().toLongLong(&ok, 10) : 0;
        if (ok) ids.push_back(id);
    }
    return ids;
}

} // namespace

PlanItem PlanItem::fromMap(const QJsonObject &json)
{
    using namespace plan_json;
    const char *const record = "plan";
    PlanItem p;
    p.id = strictInt(json, record, "id");
    p.business = strictInt(json, record, "business");
    p.assignedUsers = idsOf(json.value(QStringLiteral("assigned_users")));
    p.name = text(json, "name");
    p.description = text(json, "description");
    p.startDate = strictDate(json, record, "start_date");
    p.endDate = strictDate(json, record, "end_date");
    p.status = text(json, "status");
    p.scope = text(json, "scope", QStringLiteral("PERSONAL"));
    // Only a JSON true counts; a missing key, 1 or "true" gives false.
    p.isActive = json.value(QStringLiteral("is_active")) == QJsonValue(true);
    p.progressPercent = lenientDecimal(json, "progress_percent");
    // Null or missing stays none, which keeps it apart from an empty text.
    const QJsonValue computed = json.value(QStringLiteral("computed_status"));
    if (!computed.isNull() && !computed.isUndefined())
        p.computedStatus = text(json, "computed_status");
    p.canEdit = flagOr(json, "can_edit", true);
    p.canAssignUsers = flagOr(json, "can_assign_users", false);
    p.canManageTasks = flagOr(json, "can_manage_tasks", true);
    // Keys the record does not keep must still be of their type.
    requireIntOrNull(json, record, "created_by");
    requireIntOrNull(json, record, "assigned_to");
    requireBoolOrNull(json, record, "is_expired");
    requireTextOrNull(json, record, "created_at");
    requireTextOrNull(json, record, "updated_at");
    return p;
}

// Either source is enough: the stored status, or the computed one when the server sent it.
bool PlanItem::isCompleted() const
{
    if (status.toUpper() == QStringLiteral("COMPLETED")) return true;
    const QString computed = computedStatus.value_or(QString()).toUpper();
    return computed == QStringLiteral("ENDED") || computed == QStringLiteral("COMPLETED");
}

bool PlanItem::isRunning() const
{
    // Completion wins over the tests below: status "ACTIVE" with computed status "ENDED" is not
    // running.
    if (isCompleted()) return false;
    if (computedStatus && computedStatus->toUpper() == QStringLiteral("IN_PROGRESS")) return true;
    if (status.toUpper() == QStringLiteral("ACTIVE")) return true;
    // The flag decides only when neither text has settled the answer.
    return isActive;
}

bool PlanItem::isShared() const
{
    return scope.toUpper() == QStringLiteral("SHARED");
}

} // namespace mirvanto
