#pragma once

#include <QDate>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace mirvanto {

// One tick of a task on one day, as the server logged it.
struct TaskLogItem
{
    qint64 task = 0;
    QDateTime date;      // the day the tick is for
    QString status;      // "DONE", "MISSED", "SKIPPED", "PENDING" (any case)
    QDateTime createdAt; // invalid when none

    // Throws UserFacingError when a field the record needs cannot be read.
    static TaskLogItem fromMap(const QJsonObject &json);
    bool isDone() const { return status.toUpper() == QStringLiteral("DONE"); }
};

// One task of a plan, with its tick logs.
struct TaskItem
{
    qint64 id = 0;
    qint64 plan = 0;
    QString title;
    QString description;
    QString taskType; // "ONE_TIME", "DAILY", "WEEKLY"
    QString status;   // "ACTIVE", "PAUSED", "ARCHIVED"
    QString priority; // "LOW", "MEDIUM", "HIGH"
    std::optional<qint64> assignedTo;
    qint64 sortOrder = 0;
    QDateTime startDate;    // invalid when none
    QDateTime endDate;      // invalid when none
    QStringList daysOfWeek; // as stored: "MON" ... "SUN" when well formed
    std::optional<qint64> timesPerWeek;
    QDateTime dueDate; // invalid when none
    std::optional<qint64> targetTotalTicks;
    double progressPercent = 0.0;
    bool canEdit = true;
    bool canDelete = true;
    QList<TaskLogItem> logs;

    // Throws UserFacingError when a field the record needs cannot be read.
    static TaskItem fromMap(const QJsonObject &json);

    // The upper-cased status of the first log on `day` (by the log's own calendar date).
    std::optional<QString> statusOn(const QDate &day) const;
    // statusOn today.
    std::optional<QString> todayStatus() const { return statusOn(QDate::currentDate()); }
};

} // namespace mirvanto
