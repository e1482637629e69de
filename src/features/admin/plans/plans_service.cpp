#include "features/admin/plans/plans_service.h"

#include "core/network/api_client.h"
#include "core/network/http_client.h"
#include "platform/user_facing_error.h"

#include <QJsonArray>
#include <QUrlQuery>

#include <algorithm>
#include <tuple>

namespace mirvanto {

namespace {

const QString kPlans = QStringLiteral("plans/");
const QString kTasks = QStringLiteral("tasks/");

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

template <typename T> QList<T> recordsOf(const HttpResponse &reply)
{
    QList<T> out;
    for (const QJsonObject &row : rowsOf(reply))
        out.push_back(T::fromMap(row));
    return out;
}

QString idPath(const QString &base, qint64 id, const QString &tail = {})
{
    return base + QString::number(id) + QLatin1Char('/') + tail;
}

} // namespace

PlansService::PlansService()
{
    ApiClient::init();
}

HttpClient &PlansService::client() const
{
    return ApiClient::client();
}

QString PlansService::dayForm(const QDate &date)
{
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
    return 9;
}

void PlansService::sortDayOrder(QList<TaskItem> &tasks, const QDate &day)
{
    auto key = [&day](const TaskItem &t) {
        const bool done = t.statusOn(day) == QStringLiteral("DONE");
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
        if (failure.kind() == HttpFailure::Kind::BadResponse && failure.status() == 403)
            co_return result;
        throw;
    }
    for (const QJsonObject &row : rowsOf(reply)) {
        PlanUserItem user = PlanUserItem::fromMap(row);
        if (user.id > 0) result.users.push_back(std::move(user));
    }
    result.allowed = true;
    co_return result;
}

QCoro::Task<PlanAssignableUsersResult> PlansService::assignableUsersOrNone(qint64 businessId) const
{
    try {
        QCoro::Task<PlanAssignableUsersResult> asking = listAssignableUsers(businessId);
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
    co_await client().deleteResource(idPath(kTasks, taskId));
}

QCoro::Task<QList<TaskItem>> PlansService::listTodayTasks(std::optional<QDate> date) const
{
    QUrlQuery query;
    if (date) query.addQueryItem(QStringLiteral("date"), dayForm(*date));
    const auto reply = co_await client().get(kTasks + QStringLiteral("today/"), query);
    QList<TaskItem> tasks = recordsOf<TaskItem>(reply);
    sortDayOrder(tasks, date.value_or(QDate::currentDate()));
    co_return tasks;
}

QCoro::Task<> PlansService::tickTask(qint64 taskId, QDate date, QString status) const
{
    const QJsonObject body{{QStringLiteral("date"), dayForm(date)},
                           {QStringLiteral("status"), status},
                           {QStringLiteral("note"), QString()}};
    co_await client().post(idPath(kTasks, taskId, QStringLiteral("tick/")), body);
}

} // namespace mirvanto
