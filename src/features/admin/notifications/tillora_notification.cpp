#include "features/admin/notifications/tillora_notification.h"

#include "core/utils/lenient.h"

#include <algorithm>
#include <limits>

namespace mirvanto {

namespace notification_json {

qint64 lenientInt(const QJsonValue &value)
{
    return lenient::toInt64(value, 0);
}

std::optional<qint64> intOrNone(const QJsonValue &value)
{
    const qint64 n = lenientInt(value);
    if (n == 0) return std::nullopt;
    return n;
}

std::optional<QString> textOrNone(const QJsonValue &value)
{
    const QString text = lenient::toTrimmedString(value);
    if (text.isEmpty()) return std::nullopt;
    return text;
}

std::optional<QDateTime> dateTimeOrNone(const QJsonValue &value)
{
    const QDateTime parsed = lenient::toDateTime(value);
    if (!parsed.isValid()) return std::nullopt;
    return parsed;
}

} // namespace notification_json

namespace {

using namespace notification_json;

// The value's text unchanged; `missing` when the key is absent or null.
QString plainText(const QJsonObject &json, const QString &key, const QString &missing = {})
{
    const QJsonValue value = json.value(key);
    if (value.isUndefined() || value.isNull()) return missing;
    return lenient::toString(value);
}

} // namespace

TilloraNotification TilloraNotification::fromJson(const QJsonObject &json)
{
    TilloraNotification n;
    n.id = lenientInt(json.value(QStringLiteral("id")));
    n.businessId = intOrNone(json.value(QStringLiteral("business")));
    n.businessName = textOrNone(json.value(QStringLiteral("business_name")));
    n.branchId = intOrNone(json.value(QStringLiteral("branch")));
    n.branchName = textOrNone(json.value(QStringLiteral("branch_name")));
    n.accountingPeriodId = intOrNone(json.value(QStringLiteral("accounting_period")));
    n.accountingPeriodName = textOrNone(json.value(QStringLiteral("accounting_period_name")));
    n.accountingPeriodEndDate =
        dateTimeOrNone(json.value(QStringLiteral("accounting_period_end_date")));
    n.notificationType = plainText(json, QStringLiteral("notification_type"));
    n.category = plainText(json, QStringLiteral("category"));
    n.priority = plainText(json, QStringLiteral("priority"));
    n.title = plainText(json, QStringLiteral("title"), QStringLiteral("Notification"));
    n.message = plainText(json, QStringLiteral("message"));
    const QJsonValue metadata = json.value(QStringLiteral("metadata"));
    n.metadata = metadata.isObject() ? metadata.toObject() : QJsonObject();
    const QJsonValue avatar = json.value(QStringLiteral("avatar_url"));
    n.avatarUrl = textOrNone((avatar.isUndefined() || avatar.isNull())
                                 ? json.value(QStringLiteral("customer_avatar_url"))
                                 : avatar);
    n.notificationDate = dateTimeOrNone(json.value(QStringLiteral("notification_date")));
    n.isRead = json.value(QStringLiteral("is_read")).isBool() &&
               json.value(QStringLiteral("is_read")).toBool();
    n.readAt = dateTimeOrNone(json.value(QStringLiteral("read_at")));
    n.createdAt = dateTimeOrNone(json.value(QStringLiteral("created_at")));
    return n;
}

TilloraNotification TilloraNotification::copyWith(bool read,
                                                  std::optional<QDateTime> readTime) const
{
    TilloraNotification copy = *this;
    copy.isRead = read;
    copy.readAt = std::move(readTime);
    return copy;
}

TilloraNotificationSummary TilloraNotificationSummary::fromJson(const QJsonValue &json)
{
    TilloraNotificationSummary summary;
    if (!json.isObject()) return summary;
    const QJsonObject object = json.toObject();
    const qint64 count = lenientInt(object.value(QStringLiteral("count")));
    summary.count = int(std::clamp<qint64>(count, std::numeric_limits<int>::min(),
                                           std::numeric_limits<int>::max()));
    summary.latestId = intOrNone(object.value(QStringLiteral("latest_id")));
    return summary;
}

} // namespace mirvanto
