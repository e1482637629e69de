#include "features/admin/notifications/tillora_system_notifications.h"

#include "platform/native_notification_channel.h"

#include <QVariantMap>

namespace mirvanto {

namespace {

QString ensurePermissionMethod()
{
    return QStringLiteral("ensurePermission");
}

QString showNotificationMethod()
{
    return QStringLiteral("showNotification");
}

QVariantMap permissionArguments(bool request)
{
    return {{QStringLiteral("request"), request}};
}

QVariantMap showArguments(qint64 id, const QString &title, const QString &body)
{
    return {{QStringLiteral("id"), id},
            {QStringLiteral("title"), title},
            {QStringLiteral("body"), body}};
}

} // namespace

QCoro::Task<bool> TilloraSystemNotifications::ensurePermission(bool requestIfNeeded)
{
    try {
        const QVariant answer = co_await NativeNotificationChannel::invokeMethod(
            ensurePermissionMethod(), permissionArguments(requestIfNeeded));
        co_return answer.typeId() == QMetaType::Bool &&answer.toBool();
    } catch (...) {
    }
    co_return false;
}

QCoro::Task<> TilloraSystemNotifications::show(qint64 id, QString title, QString body)
{
    try {
        co_await NativeNotificationChannel::invokeMethod(showNotificationMethod(),
                                                         showArguments(id, title, body));
    } catch (...) {
    }
}

} // namespace mirvanto
