/*
 * Applies the form's choices to a draft, finds the first reason a save must stop, and builds the
 * request body. The setters change the draft in place; body() tests nothing, so check() has to
 * pass first. canAssign steers three places alike: setScope() ignores the call, check() skips the
 * user rule, and body() leaves the user list out.
 */
#include "features/admin/plans/models/plan_draft.h"

#include "features/admin/plans/plans_service.h"

#include <QJsonArray>

namespace mirvanto {

void PlanDraft::setStatus(const QString &value)
{
    status = value.isEmpty() ? QStringLiteral("ACTIVE") : value;
}

void PlanDraft::setScope(const QString &value)
{
    if (!canAssign) return;
    scope = value.isEmpty() ? QStringLiteral("PERSONAL") : value;
    // Dropping the users here keeps an earlier choice from coming back when the scope returns to
    // shared.
    if (scope == QStringLiteral("PERSONAL")) chosen.clear();
}

void PlanDraft::toggleUser(qint64 id, bool on)
{
    // Removing first keeps ids unique: switching 4 on in [4, 7] gives [7, 4].
    chosen.removeAll(id);
    if (on) chosen.push_back(id);
}

QString PlanDraft::check(const QString &name) const
{
    if (name.trimmed().isEmpty()) return QStringLiteral("Please enter a plan name");
    // Equal dates pass, so a one-day plan is allowed.
    if (end < start) return QStringLiteral("End date cannot be before start date.");
    if (canAssign && scope == QStringLiteral("SHARED") && chosen.isEmpty())
        return QStringLiteral("Choose at least one assigned user for shared plans.");
    return {};
}

QJsonObject PlanDraft::body(const QString &name, const QString &description) const
{
    QJsonObject b{{QStringLiteral("business"), businessId},
                  {QStringLiteral("name"), name.trimmed()},
                  {QStringLiteral("description"), description.trimmed()},
                  {QStringLiteral("start_date"), PlansService::dayForm(start)},
                  {QStringLiteral("end_date"), PlansService::dayForm(end)},
                  {QStringLiteral("status"), status},
                  {QStringLiteral("scope"), scope},
                  {QStringLiteral("is_active"), status != QStringLiteral("CANCELLED")}};
    if (canAssign) {
        // A personal plan sends an empty list, not a missing key.
        QJsonArray users;
        if (scope == QStringLiteral("SHARED"))
            for (const qint64 id : chosen)
                users.append(id);
        b.insert(QStringLiteral("assigned_users"), users);
    }
    return b;
}

} // namespace mirvanto
