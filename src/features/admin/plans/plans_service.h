#pragma once

#include "features/admin/plans/models/plan_item.h"
#include "features/admin/plans/models/plan_user_item.h"
#include "features/admin/plans/models/task_item.h"

#include <QDate>
#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>

#include <QCoroTask>

#include <optional>

namespace mirvanto {

class HttpClient;

// The client of the server's plans and tasks. It keeps nothing but the shared client; every
// screen makes its own. Failures are the shared client's HttpFailure, or UserFacingError for a
// reply of the wrong shape (one unreadable record fails the whole reply).
class PlansService
{
public:
    PlansService();

    QCoro::Task<QList<PlanItem>> listPlans() const;
    QCoro::Task<PlanItem> getPlan(qint64 planId) const;
    QCoro::Task<PlanItem> createPlan(QJsonObject body) const;
    QCoro::Task<PlanItem> updatePlan(qint64 planId, QJsonObject body) const;
    // A 403 reply means "not allowed" (no users); every other failure is passed on.
    QCoro::Task<PlanAssignableUsersResult> listAssignableUsers(qint64 businessId) const;
    // listAssignableUsers, with any failure read as "not allowed": the forms then keep to
    // personal plans.
    QCoro::Task<PlanAssignableUsersResult> assignableUsersOrNone(qint64 businessId) const;
    // Sorted by sort order.
    QCoro::Task<QList<TaskItem>> listTasks(qint64 planId) const;
    QCoro::Task<TaskItem> createTask(QJsonObject body) const;
    QCoro::Task<TaskItem> updateTask(qint64 taskId, QJsonObject body) const;
    QCoro::Task<> deleteTask(qint64 taskId) const;
    // The day's tasks (today when no date is given, sending no query), in day order.
    QCoro::Task<QList<TaskItem>> listTodayTasks(std::optional<QDate> date = std::nullopt) const;
    QCoro::Task<> tickTask(qint64 taskId, QDate date, QString status) const;

    // Read back after a create whose answer was lost: the record on the server that holds what
    // `body` sent and whose id is not in `seen` (the ids known before the send), the newest
    // when several do; none when none does. Fails as the list it reads.
    QCoro::Task<std::optional<PlanItem>> findCreatedPlan(QJsonObject body, QSet<qint64> seen) const;
    QCoro::Task<std::optional<TaskItem>> findCreatedTask(QJsonObject body, QSet<qint64> seen) const;
    // Whether a record holds what a create body sent.
    static bool holdsPlanBody(const PlanItem &plan, const QJsonObject &body);
    static bool holdsTaskBody(const TaskItem &task, const QJsonObject &body);

    // "yyyy-MM-dd", the year padded to four digits.
    static QString dayForm(const QDate &date);
    // "HIGH" 0, "MEDIUM" 1, "LOW" 2, anything else 9 (upper-cased first).
    static int priorityRank(const QString &priority);
    // Day order, stable: not done (on `day`) first, then the priority's rank, then sort order.
    static void sortDayOrder(QList<TaskItem> &tasks, const QDate &day);

private:
    HttpClient &client() const;
};

} // namespace mirvanto
