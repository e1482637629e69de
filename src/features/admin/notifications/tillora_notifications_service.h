#pragma once

#include "core/network/http_failure.h"
#include "features/admin/notifications/tillora_notification.h"

#include <QList>
#include <QString>

#include <QCoroTask>

#include <exception>
#include <optional>

namespace mirvanto {

class HttpClient;

// The REST calls of the notification inbox. It keeps no state but the client it sends through:
// by default the shared client of ApiClient, looked up at every call.
//
// Failures of the HTTP client are thrown as UserFacingError with the server's "detail",
// "message" or "error" (the first of them that is present and not null, when its text is not
// blank), else the call's fallback text; other failures pass through unchanged.
class TilloraNotificationsService
{
public:
    // `client` must outlive the service; none: the shared client.
    explicit TilloraNotificationsService(const HttpClient *client = nullptr);

    // GET "notifications/unread-count/"; while a read for the same client and session runs,
    // its answer (a read begun before a change of the inbox ended is not taken after it).
    QCoro::Task<TilloraNotificationSummary> unreadSummary() const;
    // True while a read of the unread count is out.
    static bool isCountReadRunning();
    // GET "notifications/" with "page_size", "unread" = "1" when unreadOnly, and "category"
    // (trimmed, upper-cased) when not blank. One page; a reply of another shape gives no entries.
    QCoro::Task<QList<TilloraNotification>> list(int pageSize, bool unreadOnly = false,
                                                 std::optional<QString> category = {}) const;
    // POST "notifications/<id>/mark-read/" without a body; the reply must be an object.
    QCoro::Task<TilloraNotification> markAsRead(qint64 notificationId) const;
    // POST "notifications/mark-all-read/" without a body, the category in the query; the
    // reply's "updated", or 0 when the reply is not an object.
    QCoro::Task<int> markAllAsRead(std::optional<QString> category = {}) const;
    // POST "sales/<saleId>/reschedule-due-date/" with {"due_date": "yyyy-MM-dd"}.
    QCoro::Task<> rescheduleInvoiceDueDate(qint64 saleId, QString dueDate) const;

    // The fallback texts.
    static QString loadFallback() { return QStringLiteral("Unable to load notifications."); }
    static QString markReadFallback()
    {
        return QStringLiteral("Unable to mark notification as read.");
    }
    static QString markAllFallback()
    {
        return QStringLiteral("Unable to mark notifications as read.");
    }
    static QString rescheduleFallback() { return QStringLiteral("Unable to update the due date."); }

    // The text a failure of the HTTP client turns into (see above).
    static QString messageOf(const HttpFailure &failure, const QString &fallback);

private:
    const HttpClient &client() const;

    const HttpClient *m_client = nullptr;
};

// The text of any failure as the bell shows it: the message of a user-facing error, else the
// failure's own text with its first "Exception: " removed.
QString notificationFailureText(std::exception_ptr error);

} // namespace mirvanto
