/*
 * Serves plans, their tasks and the daily ticks from three in-memory tables that are rebuilt on
 * each start and then changed by the request handlers. A handler finds the user, loads the plan
 * through visiblePlan or canSee, checks canChange where it edits, merges the body with applyPlan
 * or applyTask, and stores the row. Replies go through planView and taskView, which work out
 * progress and permissions from the logs on each call, so none of that is stored. Seeding must
 * fill the plans before the tasks, because each task's logs depend on its plan's dates and users.
 */
#include "../demo_server.h"

// Plans and tasks ("plans/", "plans/{id}/", "plans/assignable-users/", "tasks/",
// "tasks/{id}/", "tasks/today/", "tasks/{id}/tick/").
//
// Tables: plans, tasks and task_logs, made at start from fixtures/plans_seed.json and
// fixtures/plan_tasks_seed.json with every date relative to today: a running personal plan, a
// completed one, a cancelled one and a 90-day plan shared with the owner, the employee and the
// cashier, twenty tasks of the three types, and up to sixty days of tick logs. Owners and
// managers see and change every plan of their business and may assign users; anyone else sees
// the plans they made or are assigned to, and changes only the ones they made.

#include <QDate>
#include <QDateTime>
#include <QJsonArray>
#include <QSet>

#include <algorithm>

using mirvanto::demo::businessOf;
using mirvanto::demo::captured;
using mirvanto::demo::DemoServer;
using mirvanto::demo::idOf;

namespace {

const QString kPlans = QStringLiteral("plans");
const QString kTasks = QStringLiteral("tasks");
const QString kLogs = QStringLiteral("task_logs");
// Monday comes first to match QDate::dayOfWeek(), which runs from 1 for Monday to 7 for Sunday.
// scheduledOn indexes this with that value minus one.
const char *const kDayCodes[] = {"MON", "TUE", "WED", "THU", "FRI", "SAT", "SUN"};

// The role is compared exactly, case included. A user without a role reads as an empty string and
// is not a manager.
bool isManager(const QJsonObject &user)
{
    static const QSet<QString> roles{
        QStringLiteral("business_owner"), QStringLiteral("business_admin"),
        QStringLiteral("admin"),          QStringLiteral("manager"),
        QStringLiteral("staff"),          QStringLiteral("branch_manager")};
    return roles.contains(user.value(QStringLiteral("role")).toString());
}

QString dayText(const QDate &d)
{
    return d.toString(QStringLiteral("yyyy-MM-dd"));
}

// Only the first ten characters are read, so both "2024-03-05" and "2024-03-05T08:00:00Z" give 5
// March. Null, missing or unreadable values give an invalid date, which callers take to mean that
// no date is set.
QDate dayOf(const QJsonValue &v)
{
    return QDate::fromString(v.toString().left(10), QStringLiteral("yyyy-MM-dd"));
}

// To the millisecond, as the server stamps them: two ticks in one second keep their order.
QString stampNow()
{
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
}

// Keeps the order and any duplicates, but drops entries whose id is not above zero. A value that
// is not an array gives an empty list.
QList<qint64> idsOf(const QJsonValue &v)
{
    QList<qint64> ids;
    for (const QJsonValue &e : v.toArray())
        if (const qint64 id = idOf(e); id > 0) ids.push_back(id);
    return ids;
}

// The business is compared before the role, so a manager sees nothing of another business.
// Everyone else must have made the plan or be in its assigned_users.
bool canSee(const QJsonObject &plan, const QJsonObject &user)
{
    if (idOf(plan.value("business")) != businessOf(user)) return false;
    if (isManager(user)) return true;
    const qint64 me = idOf(user.value("id"));
    return idOf(plan.value("created_by")) == me || idsOf(plan.value("assigned_users")).contains(me);
}

// Does not look at the business, so call it only on a plan that has passed canSee or visiblePlan,
// or one just made for this user.
bool canChange(const QJsonObject &plan, const QJsonObject &user)
{
    return isManager(user) || idOf(plan.value("created_by")) == idOf(user.value("id"));
}

// The task's first and last day: its own dates, else the plan's.
std::pair<QDate, QDate> taskRange(const QJsonObject &task, const QJsonObject &plan)
{
    QDate start = dayOf(task.value("start_date"));
    QDate end = dayOf(task.value("end_date"));
    // Each end falls back by itself: a task with only a start date runs from that day to the end
    // of the plan. Either end can still be invalid when the plan has no date for it.
    if (!start.isValid()) start = dayOf(plan.value("start_date"));
    if (!end.isValid()) end = dayOf(plan.value("end_date"));
    return {start, end};
}

// Tells whether the task is due on the given day. Seeding, the today list and expectedTicks all
// rely on it, so a change here moves the progress figures as well.
bool scheduledOn(const QJsonObject &task, const QJsonObject &plan, const QDate &day)
{
    const auto [start, end] = taskRange(task, plan);
    // Both ends count as part of the range. The range also limits one-time tasks, so a due date
    // outside it is never scheduled.
    if (!start.isValid() || !end.isValid() || day < start || day > end) return false;
    if (task.value("task_type").toString().toUpper() == QStringLiteral("ONE_TIME"))
        return dayOf(task.value("due_date")) == day;
    const QJsonArray days = task.value("days_of_week").toArray();
    // No listed days means every day in the range, whatever the task type. Otherwise the codes
    // must match exactly: on a Wednesday dayOfWeek() is 3, index 2, so the task needs "WED".
    if (days.isEmpty()) return true;
    return days.contains(QLatin1String(kDayCodes[day.dayOfWeek() - 1]));
}

// Returns copies of the task's logs in table order. An invalid onlyDay or an onlyUser of 0 turns
// that filter off, so the defaults give every user's logs for all days.
QJsonArray logsOf(DemoServer &server, qint64 taskId, const QDate &onlyDay = {}, qint64 onlyUser = 0)
{
    QJsonArray out;
    for (const QJsonValue &v : server.table(kLogs)) {
        const QJsonObject log = v.toObject();
        if (idOf(log.value("task")) != taskId) continue;
        if (onlyDay.isValid() && dayOf(log.value("date")) != onlyDay) continue;
        if (onlyUser > 0 && idOf(log.value("created_by")) != onlyUser) continue;
        out.append(log);
    }
    return out;
}

// Counts DONE only; pending, missed and skipped logs add nothing to progress.
int doneCount(const QJsonArray &logs)
{
    return int(std::count_if(logs.begin(), logs.end(), [](const QJsonValue &v) {
        return v.toObject().value("status").toString().toUpper() == QStringLiteral("DONE");
    }));
}

// How many ticks make the task complete. Days are counted once each, not once per user: a task on
// MON and WED over two full weeks expects 4 ticks, however many people share it.
int expectedTicks(const QJsonObject &task, const QJsonObject &plan)
{
    const auto [start, end] = taskRange(task, plan);
    if (!start.isValid() || !end.isValid() || end < start) return 0;
    // A one-time task does not depend on its due date here. It expects target_total_ticks, where
    // null or a missing value counts as 1 and zero or less is raised to 1.
    if (task.value("task_type").toString().toUpper() == QStringLiteral("ONE_TIME"))
        return std::max(1, task.value("target_total_ticks").toInt(1));
    int n = 0;
    for (QDate d = start; d <= end; d = d.addDays(1))
        n += scheduledOn(task, plan, d) ? 1 : 0;
    return n;
}

// Adds the computed fields to a copy of the stored task. The logs argument is only what the reply
// shows; progress is always counted from all of the task's logs, so the today list can show one
// user's ticks beside the overall percentage.
QJsonObject taskView(DemoServer &server, const QJsonObject &task, const QJsonObject &plan,
                     const QJsonObject &user, const QJsonArray &logs)
{
    QJsonObject out = task;
    const bool manage = canChange(plan, user);
    const int expected = expectedTicks(task, plan);
    const int done = doneCount(logsOf(server, idOf(task.value("id"))));
    // The cap is needed because several users may tick the same day: 10 expected days with 18 done
    // logs would give 180. With nothing expected the result is 0, which avoids dividing by zero.
    out["progress_percent"] = expected > 0 ? std::min(100.0, 100.0 * done / expected) : 0.0;
    out["can_edit"] = manage;
    out["can_delete"] = manage;
    out["can_tick"] = true;
    // A task that expects no ticks is never reported as completed, even if it has done logs.
    out["computed_completion_status"] = expected > 0 && done >= expected
                                            ? QStringLiteral("COMPLETED")
                                            : QStringLiteral("IN_PROGRESS");
    out["logs"] = logs;
    return out;
}

// Adds the computed fields to a copy of the plan as the given user sees it. It walks the whole
// task table, and the whole log table for each task of the plan, so its cost grows with both.
QJsonObject planView(DemoServer &server, const QJsonObject &plan, const QJsonObject &user)
{
    QJsonObject out = plan;
    const QDate today = QDate::currentDate();
    const QDate start = dayOf(plan.value("start_date"));
    const QDate end = dayOf(plan.value("end_date"));
    const QString status = plan.value("status").toString().toUpper();
    // Stays null when no case below fits, such as an active plan that has not started or a
    // cancelled one.
    QJsonValue computed = QJsonValue::Null;
    // A stored COMPLETED wins over the dates. For active plans the end is tested before the start,
    // because a plan that is over has also started. The last day itself still counts as
    // IN_PROGRESS; ENDED begins the day after.
    if (status == QStringLiteral("COMPLETED"))
        computed = QStringLiteral("COMPLETED");
    else if (status == QStringLiteral("ACTIVE") && today > end)
        computed = QStringLiteral("ENDED");
    else if (status == QStringLiteral("ACTIVE") && today >= start)
        computed = QStringLiteral("IN_PROGRESS");
    out["computed_status"] = computed;
    out["is_expired"] = today > end;
    int expected = 0;
    int done = 0;
    for (const QJsonValue &v : server.table(kTasks)) {
        const QJsonObject task = v.toObject();
        if (idOf(task.value("plan")) != idOf(plan.value("id"))) continue;
        // Ticks are pooled over the tasks rather than averaging their percentages, so longer tasks
        // weigh more. One task with 10 of 10 done and another with 0 of 90 give 10 percent, not
        // 50.
        expected += expectedTicks(task, plan);
        done += doneCount(logsOf(server, idOf(task.value("id"))));
    }
    const double progress = expected > 0 ? std::min(100.0, 100.0 * done / expected) : 0.0;
    // The same figure goes out twice, here as text with two decimals and below as a plain number.
    // In taskView progress_percent is a number.
    out["progress_percent"] = QString::number(progress, 'f', 2);
    out["success_rate"] = progress;
    QJsonArray details;
    for (const qint64 id : idsOf(plan.value("assigned_users"))) {
        // An assigned id without a user row is left out of the details but stays in
        // assigned_users, so the two lists can differ in length.
        if (const auto u = server.row(QStringLiteral("users"), id))
            details.append(QJsonObject{{"id", id},
                                       {"username", u->value("username")},
                                       {"full_name", u->value("full_name")}});
    }
    out["assigned_users_detail"] = details;
    const bool change = canChange(plan, user);
    out["can_edit"] = change;
    out["can_delete"] = change;
    out["can_manage_tasks"] = change;
    // Stricter than the flags above: someone who made the plan may edit it but can't assign users
    // unless they are a manager, the same rule applyPlan enforces.
    out["can_assign_users"] = isManager(user);
    out["can_tick_tasks"] = true;
    return out;
}

// Loads a plan for a handler, or replies 404 itself and returns nothing, in which case the caller
// just returns. A plan the user may not see gets the same answer as one that doesn't exist, so the
// reply doesn't reveal which ids are in use.
std::optional<QJsonObject> visiblePlan(DemoServer &server, qint64 id, const QJsonObject &user,
                                       httplib::Response &res)
{
    const auto plan = server.row(kPlans, id);
    if (!plan || !canSee(*plan, user)) {
        DemoServer::replyDetail(res, 404, QStringLiteral("Not found."));
        return std::nullopt;
    }
    return plan;
}

// Returns void so that a handler can write "return forbid(res);" to reply and stop in one step.
void forbid(httplib::Response &res)
{
    DemoServer::replyDetail(res, 403,
                            QStringLiteral("You do not have permission to perform this action."));
}

// The plan fields of a create or change body applied onto `plan`; an error reply and false
// when they do not hold together.
bool applyPlan(QJsonObject &plan, const QJsonObject &body, const QJsonObject &user,
               httplib::Response &res)
{
    // Only keys present in the body are written. That lets one function serve both a create, where
    // the defaults stay, and a partial change, where the stored values stay. An error further down
    // can leave the plan half changed, so callers store it only after true.
    for (const char *key : {"name", "description", "status", "scope"})
        if (body.contains(key)) plan[key] = body.value(key).toString().trimmed();
    for (const char *key : {"start_date", "end_date"}) {
        if (!body.contains(key)) continue;
        // Null and empty dates are refused as well, so a plan's date can be moved but not cleared.
        // An accepted date is stored as the plain day, without any time part.
        if (!dayOf(body.value(key)).isValid()) {
            DemoServer::reply(res, 400, QJsonObject{{key, QJsonArray{"Enter a valid date."}}});
            return false;
        }
        plan[key] = dayText(dayOf(body.value(key)));
    }
    if (body.contains("is_active")) plan["is_active"] = body.value("is_active").toBool();
    if (body.contains("assigned_users")) {
        // Sending the key at all needs a manager, even with an empty or unchanged list.
        if (!isManager(user)) {
            forbid(res);
            return false;
        }
        QJsonArray ids;
        for (const qint64 id : idsOf(body.value("assigned_users")))
            ids.append(id);
        plan["assigned_users"] = ids;
    }
    // This check and those below look at the merged plan, not the body. A change that sends only
    // end_date is therefore still compared with the stored start_date. Equal dates pass, which
    // makes a one-day plan.
    if (plan.value("name").toString().isEmpty()) {
        DemoServer::reply(res, 400,
                          QJsonObject{{"name", QJsonArray{"This field may not be blank."}}});
        return false;
    }
    if (dayOf(plan.value("end_date")) < dayOf(plan.value("start_date"))) {
        DemoServer::reply(
            res, 400,
            QJsonObject{{"end_date", QJsonArray{"End date cannot be before start date."}}});
        return false;
    }
    if (plan.value("scope").toString().toUpper() == QStringLiteral("SHARED") &&
        plan.value("assigned_users").toArray().isEmpty()) {
        // A user who is not a manager could not supply the missing users anyway, so the answer is
        // 403 rather than a request to choose some.
        if (!isManager(user)) {
            forbid(res);
            return false;
        }
        DemoServer::reply(res, 400,
                          QJsonObject{{"assigned_users",
                                       QJsonArray{"Choose at least one user for a shared plan."}}});
        return false;
    }
    plan["updated_at"] = stampNow();
    return true;
}

// Merges a create or change body into the task in the same way as applyPlan: absent keys keep
// their value, and false means the error reply is already written and the task must not be stored.
bool applyTask(QJsonObject &task, const QJsonObject &body, httplib::Response &res)
{
    for (const char *key : {"title", "description", "task_type", "status", "priority"})
        if (body.contains(key)) task[key] = body.value(key).toString().trimmed();
    for (const char *key : {"start_date", "end_date", "due_date"}) {
        if (!body.contains(key)) continue;
        // Null clears a date, and a cleared start or end makes taskRange use the plan's again.
        // Text that can't be read as a date is stored as null too, where applyPlan would answer
        // 400.
        const QDate d = dayOf(body.value(key));
        task[key] = d.isValid() ? QJsonValue(dayText(d)) : QJsonValue(QJsonValue::Null);
    }
    for (const char *key : {"assigned_to", "times_per_week", "target_total_ticks"}) {
        if (!body.contains(key)) continue;
        const QJsonValue v = body.value(key);
        // Only JSON numbers are kept, cut to whole numbers, so 2.9 becomes 2. Anything else,
        // including a number sent as text, becomes null; for assigned_to that means the task
        // belongs to nobody in particular.
        task[key] = v.isDouble() ? QJsonValue(qint64(v.toDouble())) : QJsonValue(QJsonValue::Null);
    }
    if (body.contains("sort_order"))
        task["sort_order"] = qint64(body.value("sort_order").toDouble());
    if (body.contains("days_of_week")) {
        // The codes are stored as sent. scheduledOn compares them exactly with the upper-case
        // codes in kDayCodes.
        QJsonArray days;
        for (const QJsonValue &d : body.value("days_of_week").toArray())
            days.append(d.toString());
        task["days_of_week"] = days;
    }
    if (task.value("title").toString().isEmpty()) {
        DemoServer::reply(res, 400,
                          QJsonObject{{"title", QJsonArray{"This field may not be blank."}}});
        return false;
    }
    // The check ignores case but the stored value keeps the caller's spelling, so code that reads
    // task_type has to convert it to upper case first, as scheduledOn and expectedTicks do.
    const QString type = task.value("task_type").toString().toUpper();
    if (type != "ONE_TIME" && type != "DAILY" && type != "WEEKLY") {
        DemoServer::reply(res, 400,
                          QJsonObject{{"task_type", QJsonArray{"Choose a valid task type."}}});
        return false;
    }
    task["updated_at"] = stampNow();
    return true;
}

// Seeds plans, tasks and logs relative to today.
void seed(DemoServer &server)
{
    const QDate today = QDate::currentDate();
    const QString stamp = stampNow();
    QJsonArray plans;
    for (const QJsonValue &v : server.table(QStringLiteral("plans_seed"))) {
        QJsonObject p = v.toObject();
        // take() reads the offset and removes it, so the helper field doesn't end up in API
        // replies. Offsets of -10 and 20 give a plan of 31 days that began ten days ago; a missing
        // offset counts as 0, today.
        p["start_date"] = dayText(today.addDays(p.take("start_offset").toInt()));
        p["end_date"] = dayText(today.addDays(p.take("end_offset").toInt()));
        p["is_active"] = p.value("status").toString() != QStringLiteral("CANCELLED");
        p["assigned_to"] = QJsonValue::Null;
        p["created_at"] = stamp;
        p["updated_at"] = stamp;
        plans.append(p);
    }
    // Must be stored before the task loop, which looks up each task's plan in this table.
    server.table(kPlans) = plans;
    QJsonArray tasks;
    QJsonArray logs;
    qint64 logId = 0;
    for (const QJsonValue &v : server.table(QStringLiteral("plan_tasks_seed"))) {
        QJsonObject t = v.toObject();
        // The share of scheduled days to mark as done, in percent. It is compared with a roll from
        // 0 to 99 below and taken out of the row like the offsets.
        const int rate = t.take("done_rate").toInt();
        if (t.contains("due_offset"))
            t["due_date"] = dayText(today.addDays(t.take("due_offset").toInt()));
        // Fills in the optional fields, so seeded rows carry the same keys as tasks created
        // through the API.
        for (const char *key : {"description", "assigned_to", "start_date", "end_date", "due_date",
                                "times_per_week", "target_total_ticks"})
            if (!t.contains(key))
                t[key] = key == QLatin1String("description") ? QJsonValue("") : QJsonValue::Null;
        if (!t.contains("days_of_week")) t["days_of_week"] = QJsonArray();
        t["status"] = QStringLiteral("ACTIVE");
        t["created_at"] = stamp;
        t["updated_at"] = stamp;
        tasks.append(t);
        const auto plan = server.row(kPlans, idOf(t.value("plan")));
        // The task has already been added, so one without a plan is kept but gets no logs.
        if (!plan) continue;
        // Decides whose logs to make up: the assignee if there is one, else everyone assigned to a
        // shared plan, else the plan's creator.
        QList<qint64> tickers;
        if (idOf(t.value("assigned_to")) > 0)
            tickers = {idOf(t.value("assigned_to"))};
        else if (plan->value("scope").toString() == QStringLiteral("SHARED"))
            tickers = idsOf(plan->value("assigned_users"));
        else
            tickers = {idOf(plan->value("created_by"))};
        const qint64 taskId = idOf(t.value("id"));
        // Covers sixty days, from 59 days ago up to today. Going from the oldest day forward makes
        // a task's log ids rise with the date.
        for (int back = 59; back >= 0; --back) {
            const QDate day = today.addDays(-back);
            if (!scheduledOn(t, *plan, day)) continue;
            for (const qint64 user : tickers) {
                // A fixed formula in place of random numbers, so a given task, user and day always
                // get the same roll. Task 3, user 2 and Julian day 2460000 give 41820407, so the
                // roll is 7.
                const int roll = int((taskId * 131 + day.toJulianDay() * 17 + user * 7) % 100);
                QString status;
                // The order matters, since the tests overlap. A roll of 7 is DONE at a rate of 80
                // but MISSED at a rate of 5, and 77 above the rate is MISSED although it also
                // divides by 11.
                if (roll < rate)
                    status = QStringLiteral("DONE");
                else if (roll % 7 == 0)
                    status = QStringLiteral("MISSED");
                else if (roll % 11 == 0)
                    status = QStringLiteral("SKIPPED");
                // Rolls that match no case leave the day without a log, as if nobody had ticked.
                // For today, even rolls are dropped as well, so some of today's tasks are still
                // open when the demo starts.
                if (status.isEmpty() || (back == 0 && roll % 2 == 0)) continue;
                // Ticks of today are never later than the start.
                const QDateTime at =
                    std::min(QDateTime(day, QTime(8 + int(roll % 10), int(roll % 60))),
                             QDateTime::currentDateTime().addSecs(-60));
                // The made-up time is local, from 8:00 to 17:59, and is converted to UTC only
                // here. The date field keeps the local day, so the two can name different days
                // when local time is far from UTC.
                logs.append(QJsonObject{{"id", ++logId},
                                        {"task", taskId},
                                        {"date", dayText(day)},
                                        {"status", status},
                                        {"note", ""},
                                        {"created_by", user},
                                        {"created_at", at.toUTC().toString(Qt::ISODate)}});
            }
        }
    }
    // The new tables replace whatever was there, so changes made in an earlier run don't carry
    // over.
    server.table(kTasks) = tasks;
    server.table(kLogs) = logs;
}

} // namespace

// The handlers keep a reference to the server, so it has to outlive them. The id routes accept
// digits only, which keeps "today" and "assignable-users" from being taken for ids.
DEMO_MODULE(plans)
{
    seed(server);

    server.get("/api/plans/", [&server](const httplib::Request &req, httplib::Response &res) {
        const auto user = server.requireAuth(req, res);
        if (!user) return;
        QJsonArray out;
        // Plans the user may not see are left out silently; having none gives an empty array, not
        // an error.
        for (const QJsonValue &v : server.table(kPlans))
            if (canSee(v.toObject(), *user)) out.append(planView(server, v.toObject(), *user));
        DemoServer::reply(res, 200, out);
    });

    server.post("/api/plans/", [&server](const httplib::Request &req, httplib::Response &res) {
        const auto user = server.requireAuth(req, res);
        if (!user) return;
        const auto body = DemoServer::jsonBody(req, res);
        if (!body) return;
        const QJsonObject b = body->toObject();
        // Business and creator come from the signed-in user. applyPlan never copies those keys
        // from the body, so a caller can't create a plan in someone else's name.
        QJsonObject plan{{"business", businessOf(*user)},
                         {"created_by", idOf(user->value("id"))},
                         {"assigned_to", QJsonValue::Null},
                         {"assigned_users", QJsonArray()},
                         {"name", ""},
                         {"description", ""},
                         {"status", "ACTIVE"},
                         {"scope", "PERSONAL"},
                         {"is_active", true},
                         {"created_at", stampNow()}};
        // Checked here because applyPlan skips absent dates, which is right for a change but would
        // leave a new plan without a range.
        if (!b.contains("start_date") || !b.contains("end_date")) {
            DemoServer::reply(res, 400,
                              QJsonObject{{"start_date", QJsonArray{"This field is required."}}});
            return;
        }
        if (!applyPlan(plan, b, *user, res)) return;
        // The stored row is taken back because planView finds the plan's tasks by its id, which
        // the object built above doesn't have.
        plan = server.putRow(kPlans, plan);
        DemoServer::reply(res, 201, planView(server, plan, *user));
    });

    server.get("/api/plans/assignable-users/",
               [&server](const httplib::Request &req, httplib::Response &res) {
                   const auto user = server.requireAuth(req, res);
                   if (!user) return;
                   if (!isManager(*user)) return forbid(res);
                   QJsonArray out;
                   for (const QJsonValue &v : server.table(QStringLiteral("users"))) {
                       const QJsonObject u = v.toObject();
                       // Limits the list to the manager's own business.
                       if (idOf(u.value("business")) != businessOf(*user)) continue;
                       out.append(QJsonObject{{"id", u.value("id")},
                                              {"username", u.value("username")},
                                              {"full_name", u.value("full_name")},
                                              {"email", u.value("email")},
                                              {"role", u.value("role")},
                                              {"business", u.value("business")}});
                   }
                   DemoServer::reply(res, 200, out);
               });

    server.get(R"(/api/plans/(\d+)/)",
               [&server](const httplib::Request &req, httplib::Response &res) {
                   const auto user = server.requireAuth(req, res);
                   if (!user) return;
                   const auto plan = visiblePlan(server, captured(req), *user, res);
                   if (plan) DemoServer::reply(res, 200, planView(server, *plan, *user));
               });

    server.patch(R"(/api/plans/(\d+)/)",
                 [&server](const httplib::Request &req, httplib::Response &res) {
                     const auto user = server.requireAuth(req, res);
                     if (!user) return;
                     auto plan = visiblePlan(server, captured(req), *user, res);
                     if (!plan) return;
                     // Being able to see a plan is not enough to change it: an assigned user gets
                     // past visiblePlan and is stopped here with 403.
                     if (!canChange(*plan, *user)) return forbid(res);
                     const auto body = DemoServer::jsonBody(req, res);
                     if (!body) return;
                     if (!applyPlan(*plan, body->toObject(), *user, res)) return;
                     server.putRow(kPlans, *plan);
                     DemoServer::reply(res, 200, planView(server, *plan, *user));
                 });

    server.get("/api/tasks/today/", [&server](const httplib::Request &req, httplib::Response &res) {
        const auto user = server.requireAuth(req, res);
        if (!user) return;
        const QString asked = DemoServer::query(req).queryItemValue(QStringLiteral("date"));
        // Without a date the server's current day is used. A date that is given must be exactly
        // yyyy-MM-dd; unlike dayOf, this does not cut off a time part.
        const QDate day = asked.isEmpty() ? QDate::currentDate()
                                          : QDate::fromString(asked, QStringLiteral("yyyy-MM-dd"));
        if (!day.isValid()) {
            DemoServer::replyDetail(res, 400, QStringLiteral("Enter a valid date."));
            return;
        }
        const qint64 me = idOf(user->value("id"));
        QJsonArray out;
        for (const QJsonValue &v : server.table(kTasks)) {
            const QJsonObject task = v.toObject();
            const auto plan = server.row(kPlans, idOf(task.value("plan")));
            if (!plan || !canSee(*plan, *user)) continue;
            // Both the plan and the task must be active, so cancelling or completing a plan clears
            // its tasks from the day without touching them.
            if (plan->value("status").toString().toUpper() != QStringLiteral("ACTIVE")) continue;
            if (task.value("status").toString().toUpper() != QStringLiteral("ACTIVE")) continue;
            const qint64 assignee = idOf(task.value("assigned_to"));
            // A task with an assignee is shown to that person only, managers included in the rule.
            // One without an assignee is shown to everybody who can see the plan.
            if (assignee > 0 && assignee != me) continue;
            if (!scheduledOn(task, *plan, day)) continue;
            // Passes only this user's logs for the asked day, so the client can tell whether they
            // have ticked. Colleagues' ticks still count in the progress.
            out.append(taskView(server, task, *plan, *user,
                                logsOf(server, idOf(task.value("id")), day, me)));
        }
        DemoServer::reply(res, 200, out);
    });

    server.get("/api/tasks/", [&server](const httplib::Request &req, httplib::Response &res) {
        const auto user = server.requireAuth(req, res);
        if (!user) return;
        // A missing or non-numeric plan parameter becomes 0 and goes through visiblePlan like any
        // other id; tasks can't be listed across plans here.
        const qint64 planId =
            DemoServer::query(req).queryItemValue(QStringLiteral("plan")).toLongLong();
        const auto plan = visiblePlan(server, planId, *user, res);
        if (!plan) return;
        QJsonArray out;
        for (const QJsonValue &v : server.table(kTasks)) {
            const QJsonObject task = v.toObject();
            if (idOf(task.value("plan")) != planId) continue;
            out.append(
                taskView(server, task, *plan, *user, logsOf(server, idOf(task.value("id")))));
        }
        // Shaped like a paged reply, but everything is on the one page, so next and previous are
        // always null.
        DemoServer::reply(res, 200,
                          QJsonObject{{"count", out.size()},
                                      {"next", QJsonValue::Null},
                                      {"previous", QJsonValue::Null},
                                      {"results", out}});
    });

    server.post("/api/tasks/", [&server](const httplib::Request &req, httplib::Response &res) {
        const auto user = server.requireAuth(req, res);
        if (!user) return;
        const auto body = DemoServer::jsonBody(req, res);
        if (!body) return;
        const QJsonObject b = body->toObject();
        const auto plan = visiblePlan(server, idOf(b.value("plan")), *user, res);
        if (!plan) return;
        // The plan comes from the body, so the right to change it is checked before the task is
        // built. Users who are merely assigned to the plan can't add tasks.
        if (!canChange(*plan, *user)) return forbid(res);
        // Starting values for whatever the body leaves out. The null dates make the task follow
        // the plan's range, and the empty days_of_week makes it due every day.
        QJsonObject task{{"plan", idOf(b.value("plan"))},
                         {"title", ""},
                         {"description", ""},
                         {"task_type", "DAILY"},
                         {"status", "ACTIVE"},
                         {"priority", "MEDIUM"},
                         {"assigned_to", QJsonValue::Null},
                         {"sort_order", 0},
                         {"start_date", QJsonValue::Null},
                         {"end_date", QJsonValue::Null},
                         {"days_of_week", QJsonArray()},
                         {"times_per_week", QJsonValue::Null},
                         {"due_date", QJsonValue::Null},
                         {"target_total_ticks", QJsonValue::Null},
                         {"created_at", stampNow()}};
        if (!applyTask(task, b, res)) return;
        task = server.putRow(kTasks, task);
        DemoServer::reply(res, 201, taskView(server, task, *plan, *user, QJsonArray()));
    });

    server.patch(R"(/api/tasks/(\d+)/)",
                 [&server](const httplib::Request &req, httplib::Response &res) {
                     const auto user = server.requireAuth(req, res);
                     if (!user) return;
                     auto task = server.row(kTasks, captured(req));
                     if (!task) return DemoServer::replyDetail(res, 404, "Not found.");
                     const auto plan = visiblePlan(server, idOf(task->value("plan")), *user, res);
                     if (!plan) return;
                     if (!canChange(*plan, *user)) return forbid(res);
                     const auto body = DemoServer::jsonBody(req, res);
                     if (!body) return;
                     QJsonObject changes = body->toObject();
                     // A task stays in the plan it was made in. The permission check above covered
                     // that plan only, so moving the task would need a check of the target plan
                     // too.
                     changes.remove("plan");
                     if (!applyTask(*task, changes, res)) return;
                     server.putRow(kTasks, *task);
                     DemoServer::reply(res, 200,
                                       taskView(server, *task, *plan, *user,
                                                logsOf(server, idOf(task->value("id")))));
                 });

    server.del(R"(/api/tasks/(\d+)/)",
               [&server](const httplib::Request &req, httplib::Response &res) {
                   const auto user = server.requireAuth(req, res);
                   if (!user) return;
                   const auto task = server.row(kTasks, captured(req));
                   if (!task) return DemoServer::replyDetail(res, 404, "Not found.");
                   const auto plan = visiblePlan(server, idOf(task->value("plan")), *user, res);
                   if (!plan) return;
                   if (!canChange(*plan, *user)) return forbid(res);
                   server.removeRow(kTasks, captured(req));
                   // The logs go with their task. logsOf matches on the task id alone, so any left
                   // behind would count towards a later task given the same id.
                   QJsonArray kept;
                   for (const QJsonValue &v : server.table(kLogs))
                       if (idOf(v.toObject().value("task")) != captured(req)) kept.append(v);
                   server.table(kLogs) = kept;
                   res.status = 204;
               });

    // Records one user's status for one task and day, replacing that user's earlier tick if there
    // is one. Seeing the plan is enough; the right to change it isn't needed.
    server.post(R"(/api/tasks/(\d+)/tick/)",
                [&server](const httplib::Request &req, httplib::Response &res) {
                    const auto user = server.requireAuth(req, res);
                    if (!user) return;
                    const auto task = server.row(kTasks, captured(req));
                    if (!task) return DemoServer::replyDetail(res, 404, "Not found.");
                    const auto plan = visiblePlan(server, idOf(task->value("plan")), *user, res);
                    if (!plan) return;
                    const auto body = DemoServer::jsonBody(req, res);
                    if (!body) return;
                    const QJsonObject b = body->toObject();
                    const QDate day = dayOf(b.value("date"));
                    const QString status = b.value("status").toString().toUpper();
                    // PENDING is how a tick is undone: the log stays, but doneCount no longer
                    // counts it.
                    static const QSet<QString> statuses{"DONE", "PENDING", "MISSED", "SKIPPED"};
                    if (!day.isValid() || !statuses.contains(status)) {
                        DemoServer::replyDetail(res, 400, QStringLiteral("Invalid tick."));
                        return;
                    }
                    const qint64 assignee = idOf(task->value("assigned_to"));
                    const qint64 me = idOf(user->value("id"));
                    // An assigned task can be ticked by its assignee only, so even a manager is
                    // refused here.
                    if (assignee > 0 && assignee != me) return forbid(res);
                    // A reference, so the removal and the append below change the table directly
                    // and nothing has to be written back.
                    QJsonArray &logs = server.table(kLogs);
                    QJsonObject log;
                    for (qsizetype i = 0; i < logs.size(); ++i) {
                        const QJsonObject l = logs.at(i).toObject();
                        // Task, day and user together identify a tick, so two users can each have
                        // one for the same day. The old entry is copied before it is removed, and
                        // the loop stops at once because the removal shifts the later indexes.
                        if (idOf(l.value("task")) == captured(req) &&
                            dayOf(l.value("date")) == day && idOf(l.value("created_by")) == me) {
                            log = l;
                            logs.removeAt(i);
                            break;
                        }
                    }
                    // A repeated tick keeps its first id; only a new one draws the next id.
                    if (log.isEmpty()) log["id"] = server.nextId(kLogs);
                    log["task"] = captured(req);
                    log["date"] = dayText(day);
                    log["status"] = status;
                    // A tick sent without a note clears the earlier one.
                    log["note"] = b.value("note").toString();
                    log["created_by"] = me;
                    // Holds the time of the latest tick rather than the first. As the entry is
                    // also appended at the end, the table stays in the order in which ticks were
                    // last made.
                    log["created_at"] = stampNow();
                    logs.append(log);
                    DemoServer::reply(res, 200, log);
                });
}
