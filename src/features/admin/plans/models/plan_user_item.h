#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

namespace mirvanto {

// One user who may be assigned to a plan.
struct PlanUserItem
{
    qint64 id = 0;
    QString username;
    QString fullName;
    QString email;

    // Never fails: an unreadable id reads as 0.
    static PlanUserItem fromMap(const QJsonObject &json);
    // The trimmed full name, else user name, else e-mail, else "User #<id>".
    QString label() const;
};

// Whether the signed-in user may assign users to plans, and whom.
struct PlanAssignableUsersResult
{
    bool allowed = false;
    QList<PlanUserItem> users; // empty when not allowed
};

} // namespace mirvanto
