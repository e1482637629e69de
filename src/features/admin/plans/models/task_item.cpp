/*
 * Builds tasks and their tick logs from the server's JSON and looks up the status logged for a
 * day. A task reads its logs as nested records, so a log that throws fails the whole task. Ids and
 * log dates are strict, while the task's own dates and weekdays fall back to invalid or empty.
 */
#include "features/admin/plans/models/task_item.h"

#include "core/utils/lenient.h"
#include "features/admin/plans/models/plan_json.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace mirvanto {

namespace {

QStringList textsOf(const QJsonArray &list)
{
    QStringList out;
    // A null entry becomes the text "null", so the result has as many entries as the list.
    for (const QJsonValue &element : list)
        out.push_back(lenient::textForm(element, QStringLiteral("null")));
    return out;
}

// A list of day codes, a text holding a JSON list of them, or nothing usable.
QStringList daysOf(const QJsonValue &value)
{
    if (value.isNull() || value.isUndefined()) return {};
    if (value.isArray()) return textsOf(value.toArray());
    const QString form = lenient::textForm(value);
    QJsonParseError error{};
    // The text ["MON","WED"] gives two codes; a bare MON is not JSON and gives an empty list.
    const QJsonDocument doc = QJsonDocument::fromJson(form.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isArray()) return {};
    return textsOf(doc.array());
}

} // namespace

TaskLogItem TaskLogItem::fromMap(const QJsonObject &json)
{
    using namespace plan_json;
    const char *const record = "task log";
    TaskLogItem log;
    // The id is not kept, yet a log without a whole-number id is still refused.
    strictInt(json, record, "id");
    log.task = strictInt(json, record, "task");
    log.date = strictDate(json, record, "date");
    log.status = text(json, "status");
    // The type is checked first, because lenientDate() does not throw: a number is refused here,
    // while unreadable text only gives an invalid date.
    requireTextOrNull(json, record, "created_at");
    log.createdAt = lenientDate(json, "created_at");
    requireIntOrNull(json, record, "created_by");
    return log;
}

TaskItem TaskItem::fromMap(const QJsonObject &json)
{
    using namespace plan_json;
    const char *const record = "task";
    TaskItem t;
    t.id = strictInt(json, record, "id");
    t.plan = strictInt(json, record, "plan");
    t.title = text(json, "title");
    t.description = text(json, "description");
    t.taskType = text(json, "task_type");
    t.status = text(json, "status");
    t.priority = text(json, "priority");
    t.assignedTo = optionalInt(json, record, "assigned_to");
    // Null or missing sorts as 0 and 2.9 becomes 2; a text throws.
    t.sortOrder = optionalTruncated(json, record, "sort_order").value_or(0);
    t.startDate = lenientDate(json, "start_date");
    t.endDate = lenientDate(json, "end_date");
    t.daysOfWeek = daysOf(json.value(QStringLiteral("days_of_week")));
    t.timesPerWeek = optionalTruncated(json, record, "times_per_week");
    t.dueDate = lenientDate(json, "due_date");
    t.targetTotalTicks = optionalTruncated(json, record, "target_total_ticks");
    t.progressPercent = lenientDecimal(json, "progress_percent");
    t.canEdit = flagOr(json, "can_edit", true);
    t.canDelete = flagOr(json, "can_delete", true);
    const QJsonValue logs = json.value(QStringLiteral("logs"));
    // Anything but an array leaves the logs empty, but a non-object inside the array fails the
    // task.
    if (logs.isArray()) {
        for (const QJsonValue &element : logs.toArray()) {
            if (!element.isObject()) fail(record, QStringLiteral("logs"), "holds a non-object");
            t.logs.push_back(TaskLogItem::fromMap(element.toObject()));
        }
    }
    requireTextOrNull(json, record, "created_at");
    requireTextOrNull(json, record, "updated_at");
    return t;
}

std::optional<QString> TaskItem::statusOn(const QDate &day) const
{
    // List order decides when a day has several logs: the first match is returned and later ones
    // are ignored.
    for (const TaskLogItem &log : logs) {
        if (log.date.date() == day) return log.status.toUpper();
    }
    // None means the day has no log at all, which differs from a log whose status is "PENDING".
    return std::nullopt;
}

} // namespace mirvanto
