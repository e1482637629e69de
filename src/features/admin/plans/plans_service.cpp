/*
 * Turns calls about plans and tasks into requests on the shared HTTP client and their JSON replies
 * into records. Replies pass through objectOf() or rowsOf(), which throw on an unexpected shape,
 * so a garbled answer is not taken for an empty one. Two lookups serve a create whose outcome is
 * unknown: they read the list again and pick the newest record that matches the sent body and was
 * not known before. The service keeps no records of its own, so each call reads from the server
 * afresh.
 */
#include "features/admin/plans/plans_service.h"

#include "core/network/api_client.h"
#include "core/network/http_client.h"
#include "platform/user_facing_error.h"

#include <QJsonArray>
#include <QStringList>
#include <QUrlQuery>

#include <algorithm>
#include <tuple>

namespace mirvanto {

namespace {

// Both paths end in a slash, and idPath() and the longer paths are built by appending straight to
// them.
const QString kPlans = QStringLiteral("plans/");
const QString kTasks = QStringLiteral("tasks/");

// Marked noreturn, so the callers can go on after the check as if the shape were right.
[[noreturn]] void wrongShape()
{
    throw UserFacingError(QStringLiteral("The server sent a reply that could not be read."));
}

QJsonObject objectOf(const HttpResponse &reply)
{
    const QJsonValue body = reply.json();
    if (!body.isObject()) wrongShape();
    return body.toObject();
}

// A bare list, or an object's "results" list; every element must be an object. A reply that
// holds no list is a failure to read it, never an empty list. Only the first page is read.
QList<QJsonObject> rowsOf(const HttpResponse &reply)
{
    QJsonValue body = reply.json();
    // An object whose "results" is missing or not a list stays an object and fails the next check.
    if (body.isObject() && body.toObject().value(QStringLiteral("results")).isArray())
        body = body.toObject().value(QStringLiteral("results"));
    if (!body.isArray()) wrongShape();
    QList<QJsonObject> rows;
    for (const QJsonValue &element : body.toArray()) {
        if (!element.isObject()) wrongShape();
        rows.push_back(element.toObject());
    }
    return rows;
}

// T needs a static fromMap() that takes a JSON object. One bad row makes rowsOf() throw, so no
// partial list comes back.
template <typename T> QList<T> recordsOf(const HttpResponse &reply)
{
    QList<T> out;
    for (const QJsonObject &row : rowsOf(reply))
        out.push_back(T::fromMap(row));
    return out;
}

QString idPath(const QString &base, qint64 id, const QString &tail = {})
{
    // With id 7 and the tail "tick/", the tasks base gives "tasks/7/tick/".
    return base + QString::number(id) + QLatin1Char('/') + tail;
}

bool sameText(const QString &a, const QJsonValue &b)
{
    // Spaces at the ends are ignored on both sides, in case the server trims them. A missing or
    // null value reads as empty text and so equals a blank field.
    return a.trimmed() == b.toString().trimmed();
}

bool sameWord(const QString &a, const QJsonValue &b)
{
    // Only the letter case is forgiven here, not spaces.
    return a.compare(b.toString(), Qt::CaseInsensitive) == 0;
}

// A body's day ("yyyy-MM-dd" or null) against a date as read (invalid when none).
bool sameDay(const QDateTime &a, const QJsonValue &b)
{
    // No date sent matches only no date held; a date on one side alone is a difference.
    if (b.isNull() || b.isUndefined()) return !a.isValid();
    return a.isValid() && PlansService::dayForm(a.date()) == b.toString();
}

bool sameNumber(const std::optional<qint64> &a, const QJsonValue &b)
{
    // Null and zero are kept apart: a sent 0 does not match a record that has no number.
    if (b.isNull() || b.isUndefined()) return !a.has_value();
    return a.has_value() && *a == b.toInteger();
}

// The newest record that holds `body` and was not there before the send.
template <typename T, typename Holds>
std::optional<T> newestUnseen(const QList<T> &rows, const QSet<qint64> &seen, Holds holds)
{
    std::optional<T> found;
    // The highest id counts as the newest, whatever the order of the rows. With 5 seen and
    // matching rows 5, 8 and 7, the result is 8; with no match it is empty.
    for (const T &row : rows)
        if (!seen.contains(row.id) && holds(row) && (!found || row.id > found->id)) found = row;
    return found;
}

} // namespace

PlansService::PlansService()
{
    // Runs before any request can ask ApiClient for its client.
    ApiClient::init();
}

HttpClient &PlansService::client() const
{
    return ApiClient::client();
}

QString PlansService::dayForm(const QDate &date)
{
    // Pads with zeros, so 7 March 2025 gives "2025-03-07". sameDay() compares this text exactly,
    // so a change of form would break the matching as well as the requests.
    return QStringLiteral("%1-%2-%3")
        .arg(date.year(), 4, 10, QLatin1Char('0'))
        .arg(date.month(), 2, 10, QLatin1Char('0'))
        .arg(date.day(), 2, 10, QLatin1Char('0'));
}

int PlansService::priorityRank(const QString &priority)
{
    const QString upper = priority.toUpper();
    if (upper == QStringLiteral("HIGH")) return 0;
    if (upper == QStringLiteral("MEDIUM")) return 1;
    if (upper == QStringLiteral("LOW")) return 2;
    // An unknown or empty priority sorts after LOW.
    return 9;
}

void PlansService::sortDayOrder(QList<TaskItem> &tasks, const QDate &day)
{
    auto key = [&day](const TaskItem &t) {
        const bool done = t.statusOn(day) == QStringLiteral("DONE");
        // False sorts before true, so tasks done on that day go last whatever their priority: an
        // open LOW task stands above a done HIGH one. Within each half the priority decides, then
        // the sort order.
        return std::make_tuple(done, priorityRank(t.priority), t.sortOrder);
    };
    std::stable_sort(tasks.begin(), tasks.end(),
                     [&key](const TaskItem &a, const TaskItem &b) { return key(a) < key(b); });
}

QCoro::Task<QList<PlanItem>> PlansService::listPlans() const
{
    const auto reply = co_await client().get(kPlans);
    co_return recordsOf<PlanItem>(reply);
}

QCoro::Task<PlanItem> PlansService::getPlan(qint64 planId) const
{
    const auto reply = co_await client().get(idPath(kPlans, planId));
    co_return PlanItem::fromMap(objectOf(reply));
}

QCoro::Task<PlanItem> PlansService::createPlan(QJsonObject body) const
{
    const auto reply = co_await client().post(kPlans, body);
    co_return PlanItem::fromMap(objectOf(reply));
}

QCoro::Task<PlanItem> PlansService::updatePlan(qint64 planId, QJsonObject body) const
{
    const auto reply = co_await client().patch(idPath(kPlans, planId), body);
    co_return PlanItem::fromMap(objectOf(reply));
}

QCoro::Task<PlanAssignableUsersResult> PlansService::listAssignableUsers(qint64 businessId) const
{
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("business"), QString::number(businessId));
    PlanAssignableUsersResult result;
    HttpResponse reply;
    try {
        reply = co_await client().get(kPlans + QStringLiteral("assignable-users/"), query);
    } catch (const HttpFailure &failure) {
        // Only a 403 means that this user may not assign, and it gives the result as first built.
        // Other failures go on to the caller.
        if (failure.kind() == HttpFailure::Kind::BadResponse && failure.status() == 403)
            co_return result;
        throw;
    }
    for (const QJsonObject &row : rowsOf(reply)) {
        PlanUserItem user = PlanUserItem::fromMap(row);
        // Entries without a positive id are left out, since an id is what a plan's assignment is
        // sent with.
        if (user.id > 0) result.users.push_back(std::move(user));
    }
    // Set only once the rows have been read, so an allowed but empty list differs from a refusal.
    result.allowed = true;
    co_return result;
}

QCoro::Task<PlanAssignableUsersResult> PlansService::assignableUsersOrNone(qint64 businessId) const
{
    try {
        QCoro::Task<PlanAssignableUsersResult> asking = listAssignableUsers(businessId);
        // The wait has to be inside the try: handing the task back without awaiting it would let
        // its failure pass by the catch below.
        co_return co_await std::move(asking);
    } catch (...) {
    }
    co_return PlanAssignableUsersResult{};
}

QCoro::Task<QList<TaskItem>> PlansService::listTasks(qint64 planId) const
{
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("plan"), QString::number(planId));
    const auto reply = co_await client().get(kTasks, query);
    QList<TaskItem> tasks = recordsOf<TaskItem>(reply);
    // Stable, so tasks with an equal sort order stay as the server sent them.
    std::stable_sort(tasks.begin(), tasks.end(), [](const TaskItem &a, const TaskItem &b) {
        return a.sortOrder < b.sortOrder;
    });
    co_return tasks;
}

QCoro::Task<TaskItem> PlansService::createTask(QJsonObject body) const
{
    const auto reply = co_await client().post(kTasks, body);
    co_return TaskItem::fromMap(objectOf(reply));
}

QCoro::Task<TaskItem> PlansService::updateTask(qint64 taskId, QJsonObject body) const
{
    const auto reply = co_await client().patch(idPath(kTasks, taskId), body);
    co_return TaskItem::fromMap(objectOf(reply));
}

QCoro::Task<> PlansService::deleteTask(qint64 taskId) const
{
    // There is no record to return; a failed request reaches the caller as an exception.
    co_await client().deleteResource(idPath(kTasks, taskId));
}

QCoro::Task<QList<TaskItem>> PlansService::listTodayTasks(std::optional<QDate> date) const
{
    QUrlQuery query;
    if (date) query.addQueryItem(QStringLiteral("date"), dayForm(*date));
    const auto reply = co_await client().get(kTasks + QStringLiteral("today/"), query);
    QList<TaskItem> tasks = recordsOf<TaskItem>(reply);
    // Without a date the server picks the day, and the done state is then judged by this machine's
    // current date.
    sortDayOrder(tasks, date.value_or(QDate::currentDate()));
    co_return tasks;
}

bool PlansService::holdsPlanBody(const PlanItem &plan, const QJsonObject &body)
{
    // Compares what was sent with what the server holds, allowing for trimmed text and changed
    // letter case. Every field here must agree, because a looser match could take another plan for
    // the new one.
    if (plan.business != body.value(QStringLiteral("business")).toInteger() ||
        !sameText(plan.name, body.value(QStringLiteral("name"))) ||
        !sameText(plan.description, body.value(QStringLiteral("description"))) ||
        !sameDay(plan.startDate, body.value(QStringLiteral("start_date"))) ||
        !sameDay(plan.endDate, body.value(QStringLiteral("end_date"))) ||
        !sameWord(plan.status, body.value(QStringLiteral("status"))) ||
        !sameWord(plan.scope, body.value(QStringLiteral("scope"))))
        return false;
    // The server may assign the plan's maker as well; every user sent must be there.
    for (const QJsonValue &user : body.value(QStringLiteral("assigned_users")).toArray())
        if (!plan.assignedUsers.contains(user.toInteger())) return false;
    return true;
}

bool PlansService::holdsTaskBody(const TaskItem &task, const QJsonObject &body)
{
    QStringList sentDays;
    for (const QJsonValue &day : body.value(QStringLiteral("days_of_week")).toArray())
        sentDays.push_back(day.toString().toUpper());
    QStringList heldDays;
    for (const QString &day : task.daysOfWeek)
        heldDays.push_back(day.toUpper());
    // The server may keep the days in week order rather than in the order they were picked.
    sentDays.sort();
    // Sent WED, MON and held mon, wed both become MON, WED and match. Repeats are kept, so a day
    // listed twice on one side only is a difference.
    heldDays.sort();
    return task.plan == body.value(QStringLiteral("plan")).toInteger() &&
           sameText(task.title, body.value(QStringLiteral("title"))) &&
           sameText(task.description, body.value(QStringLiteral("description"))) &&
           sameWord(task.taskType, body.value(QStringLiteral("task_type"))) &&
           sameWord(task.status, body.value(QStringLiteral("status"))) &&
           sameWord(task.priority, body.value(QStringLiteral("priority"))) &&
           task.sortOrder == body.value(QStringLiteral("sort_order")).toInteger() &&
           sameDay(task.startDate, body.value(QStringLiteral("start_date"))) &&
           sameDay(task.endDate, body.value(QStringLiteral("end_date"))) &&
           sameDay(task.dueDate, body.value(QStringLiteral("due_date"))) &&
           sameNumber(task.timesPerWeek, body.value(QStringLiteral("times_per_week"))) &&
           sameNumber(task.targetTotalTicks, body.value(QStringLiteral("target_total_ticks"))) &&
           sentDays == heldDays;
}

QCoro::Task<std::optional<PlanItem>> PlansService::findCreatedPlan(QJsonObject body,
                                                                   QSet<qint64> seen) const
{
    // The body and the seen ids are taken by value, so they live in the coroutine through the wait
    // even if the caller's own are gone. The seen ids must be gathered before the send, or the new
    // plan would be passed over.
    QCoro::Task<QList<PlanItem>> reading = listPlans();
    const QList<PlanItem> plans = co_await std::move(reading);
    co_return newestUnseen(plans, seen,
                           [&body](const PlanItem &plan) { return holdsPlanBody(plan, body); });
}

QCoro::Task<std::optional<TaskItem>> PlansService::findCreatedTask(QJsonObject body,
                                                                   QSet<qint64> seen) const
{
    // Only the tasks of the plan named in the body are read, so a like task in another plan cannot
    // match.
    QCoro::Task<QList<TaskItem>> reading =
        listTasks(body.value(QStringLiteral("plan")).toInteger());
    const QList<TaskItem> tasks = co_await std::move(reading);
    co_return newestUnseen(tasks, seen,
                           [&body](const TaskItem &task) { return holdsTaskBody(task, body); });
}

QCoro::Task<> PlansService::tickTask(qint64 taskId, QDate date, QString status) const
{
    // The note is sent as empty text with each tick. The reply is not read, so a caller that needs
    // the new state has to load the task again.
    const QJsonObject body{{QStringLiteral("date"), dayForm(date)},
                           {QStringLiteral("status"), status},
                           {QStringLiteral("note"), QString()}};
    co_await client().post(idPath(kTasks, taskId, QStringLiteral("tick/")), body);
}

} // namespace mirvanto
