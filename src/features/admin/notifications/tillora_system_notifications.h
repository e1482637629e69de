#pragma once

#include <QString>

#include <QCoroTask>

namespace mirvanto {

// Operating-system notifications through the native channel "com.mirvanto.app/notifications"
// (NativeNotificationChannel). Static only; nothing here ever throws: without a platform side
// permission reads false and nothing is shown.
class TilloraSystemNotifications
{
public:
    TilloraSystemNotifications() = delete;

    // "ensurePermission" {"request": requestIfNeeded}; true only for the answer true.
    static QCoro::Task<bool> ensurePermission(bool requestIfNeeded = true);
    // "showNotification" {"id", "title", "body"}; every failure is swallowed.
    static QCoro::Task<> show(qint64 id, QString title, QString body);
};

} // namespace mirvanto
