#pragma once

#include <QString>
#include <QVariantMap>

namespace mirvanto {

// The routes a plans screen links to, and the business it shows: the admin workspace's or
// the employee workspace's set.
struct PlansLinks
{
    qint64 businessId = 0;
    QString homeRoute = QStringLiteral("/admin");
    QString plansRoute = QStringLiteral("/admin/plans");
    QString tasksDashboardRoute = QStringLiteral("/admin/plans/tasks-dashboard");

    static PlansLinks admin(qint64 businessId)
    {
        PlansLinks links;
        links.businessId = businessId;
        return links;
    }
    static PlansLinks employee(qint64 businessId)
    {
        PlansLinks links;
        links.businessId = businessId;
        links.homeRoute = QStringLiteral("/employee");
        links.plansRoute = QStringLiteral("/employee/plans");
        links.tasksDashboardRoute = QStringLiteral("/employee/plans/tasks-dashboard");
        return links;
    }

    // The arguments of a push of the plans screen or the board.
    QVariantMap arguments() const
    {
        return {{QStringLiteral("businessId"), businessId},
                {QStringLiteral("plansRoute"), plansRoute},
                {QStringLiteral("tasksDashboardRoute"), tasksDashboardRoute},
                {QStringLiteral("homeRoute"), homeRoute}};
    }
};

} // namespace mirvanto
