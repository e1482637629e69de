#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QMetaType>
#include <QString>

#include <optional>

namespace mirvanto {

// One entry of the signed-in user's notification inbox, as the server sends it.
struct TilloraNotification
{
    qint64 id = 0;
    std::optional<qint64> businessId;
    std::optional<QString> businessName;
    std::optional<qint64> branchId;
    std::optional<QString> branchName;
    std::optional<qint64> accountingPeriodId;
    std::optional<QString> accountingPeriodName;
    std::optional<QDateTime> accountingPeriodEndDate;
    QString notificationType;
    QString category;
    QString priority;
    QString title = QStringLiteral("Notification");
    QString message;
    // Values the client reads: "sale_id", "customer_id", "customer_name", "invoice_no",
    // "product_name", "warehouse_name", "qty", "base_unit", "expiry_date", "due_date",
    // "balance_usd"; anything else passes through.
    QJsonObject metadata;
    std::optional<QString> avatarUrl;
    std::optional<QDateTime> notificationDate;
    bool isRead = false;
    std::optional<QDateTime> readAt;
    std::optional<QDateTime> createdAt;

    // Never fails: missing or unreadable fields take their defaults.
    static TilloraNotification fromJson(const QJsonObject &json);

    // A copy with only the read flag and read time replaced.
    TilloraNotification copyWith(bool read, std::optional<QDateTime> readTime) const;
    // A copy marked read now.
    TilloraNotification markedRead() const { return copyWith(true, QDateTime::currentDateTime()); }

    // Type, category and priority upper-cased, as every rule compares them.
    QString typeKey() const { return notificationType.toUpper(); }
    QString categoryKey() const { return category.toUpper(); }
    QString priorityKey() const { return priority.toUpper(); }

    bool operator==(const TilloraNotification &other) const = default;
};

// The answer of the unread-count call.
struct TilloraNotificationSummary
{
    int count = 0;
    std::optional<qint64> latestId;

    // Count 0 and no latest id when the reply is not an object.
    static TilloraNotificationSummary fromJson(const QJsonValue &json);

    bool operator==(const TilloraNotificationSummary &other) const = default;
};

namespace notification_json {

// An integer unchanged, another number truncated toward zero, a text parsed as a whole number;
// 0 for anything else (missing, null, unparsable).
qint64 lenientInt(const QJsonValue &value);
// lenientInt with 0 turned into none.
std::optional<qint64> intOrNone(const QJsonValue &value);
// The value's text trimmed; none when missing, null or blank.
std::optional<QString> textOrNone(const QJsonValue &value);
// An ISO 8601 date or date-time; none when missing, null or unparsable.
std::optional<QDateTime> dateTimeOrNone(const QJsonValue &value);

} // namespace notification_json

} // namespace mirvanto

Q_DECLARE_METATYPE(mirvanto::TilloraNotification)
