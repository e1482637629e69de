#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

namespace mirvanto {

// One plan: a named period, personal or shared with assigned users, holding tasks. Read from
// the server's JSON and never changed afterwards.
struct PlanItem
{
    qint64 id = 0;
    qint64 business = 0;
    QList<qint64> assignedUsers;
    QString name;
    QString description;
    QDateTime startDate;
    QDateTime endDate;
    QString status; // "DRAFT", "ACTIVE", "COMPLETED", "CANCELLED"
    QString scope = QStringLiteral("PERSONAL");
    bool isActive = false;
    double progressPercent = 0.0;
    std::optional<QString> computedStatus; // "IN_PROGRESS", "ENDED", "COMPLETED"
    bool canEdit = true;
    bool canAssignUsers = false;
    bool canManageTasks = true;

    // Throws UserFacingError when a field the record needs cannot be read.
    static PlanItem fromMap(const QJsonObject &json);

    bool isCompleted() const;
    bool isRunning() const;
    bool isShared() const;
};

} // namespace mirvanto
