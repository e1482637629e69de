#pragma once

#include <QDate>
#include <QJsonObject>
#include <QList>
#include <QString>

namespace mirvanto {

// What a plan form holds besides the name and description it reads from its fields, and the
// rules the new-plan and the edit form share: the status, the personal or shared scope with
// its users, the dates, the check before saving and the body sent.
struct PlanDraft
{
    qint64 businessId = 0;
    // Without the right to assign users the scope stays as it is and no users are sent.
    bool canAssign = false;
    QString status = QStringLiteral("ACTIVE");
    QString scope = QStringLiteral("PERSONAL");
    QList<qint64> chosen;
    QDate start;
    QDate end;

    // An empty status is "ACTIVE".
    void setStatus(const QString &value);
    // An empty scope is "PERSONAL", which lets the chosen users go.
    void setScope(const QString &value);
    void toggleUser(qint64 id, bool on);
    // The message that stops a save of a plan named `name`, or empty.
    QString check(const QString &name) const;
    QJsonObject body(const QString &name, const QString &description) const;
};

} // namespace mirvanto
