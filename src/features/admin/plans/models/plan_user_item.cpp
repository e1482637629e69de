/*
 * Reads a user leniently, so that one odd field does not lose the whole entry, and picks the name
 * to show for it.
 */
#include "features/admin/plans/models/plan_user_item.h"

#include "features/admin/plans/models/plan_json.h"

#include <QJsonValue>

#include <cmath>

namespace mirvanto {

PlanUserItem PlanUserItem::fromMap(const QJsonObject &json)
{
    PlanUserItem u;
    const QJsonValue id = json.value(QStringLiteral("id"));
    // Numbers are cut toward zero (5.8 gives 5) and texts must be whole base-10 numbers; anything
    // else leaves 0.
    if (id.isDouble()) {
        const double d = id.toDouble();
        if (std::isfinite(d) && std::abs(d) < 9.0e18) u.id = static_cast<qint64>(std::trunc(d));
    } else if (id.isString()) {
        bool ok = false;
        const qint64 parsed = id.toString().toLongLong(&ok, 10);
        if (ok) u.id = parsed;
    }
    u.username = plan_json::text(json, "username");
    u.fullName = plan_json::text(json, "full_name");
    u.email = plan_json::text(json, "email");
    return u;
}

QString PlanUserItem::label() const
{
    // The order is the preference; a name made only of spaces is passed over.
    for (const QString *candidate : {&fullName, &username, &email}) {
        const QString trimmed = candidate->trimmed();
        if (!trimmed.isEmpty()) return trimmed;
    }
    return QStringLiteral("User #") + QString::number(id);
}

} // namespace mirvanto
