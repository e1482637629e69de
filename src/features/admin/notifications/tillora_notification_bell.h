#pragma once

#include "features/admin/notifications/tillora_notification.h"
#include "features/admin/notifications/tillora_notification_inbox.h"
#include "features/admin/notifications/tillora_notifications_service.h"
#include "shared/ui/tillora_popup_panel.h"

#include <QElapsedTimer>
#include <QList>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <QCoroTask>

#include <optional>

namespace mirvanto {

// The bell that page headers carry: the unread count as a badge, kept current by polling the
// server every 30 s and whenever the application becomes active; a newly arrived notification
// is announced once with the notification sound (at most one in any 3 s for the whole program)
// and one operating-system notification. A tap opens the inbox (Alerts and Inventory); an entry
// opens its sheet of details and actions.
//
// Every bell keeps its own timer, count and latest id; nothing is stored.
class TilloraNotificationBell : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kPollIntervalMs = 30000;

    explicit TilloraNotificationBell(double iconSize = 22, QWidget *parent = nullptr);
    ~TilloraNotificationBell() override;

    int unreadCount() const { return m_unreadCount; }
    std::optional<qint64> latestId() const { return m_latestId; }
    bool isCountLoaded() const { return m_countLoaded; }
    bool isCountLoadInFlight() const { return m_countInFlight; }
    bool isListLoading() const { return m_listLoading; }
    std::optional<QString> listError() const { return m_listError; }
    NotificationInboxTab activeTab() const { return m_activeTab; }
    const QList<TilloraNotification> &items() const { return m_items; }
    // "" without unread entries, the count up to 99, "99+" from 100 on.
    QString badgeText() const;
    static QString badgeText(int count);

    bool isPanelOpen() const { return m_panel != nullptr; }
    NotificationInboxPanel *inboxPanel() const { return m_inbox; }
    TilloraPopupPanel *popup() const { return m_panel; }

    // The poll (tests shorten it; 30 s by default). Restarts a running poll.
    int pollIntervalMs() const { return m_poll.interval(); }
    void setPollIntervalMs(int ms);
    bool isPolling() const { return m_poll.isActive(); }

    // What a tap does: ask for permission (not awaited), then close the panel when it is open,
    // or open it and load the active tab.
    void tap();

    // Refreshes the count; with `playSoundForNew`, announces a new latest id. A call made while
    // one runs is dropped.
    QCoro::Task<> loadUnreadCount(bool playSoundForNew = false);
    // Loads the active tab's list (10 alerts, or 20 inventory entries) and the count.
    QCoro::Task<> loadNotifications();
    void setActiveTab(NotificationInboxTab tab);
    QCoro::Task<> markAsRead(TilloraNotification notification);
    QCoro::Task<> markAllAsRead();
    // Closes the panel, marks the entry read and shows its sheet; runs the sheet's choice.
    QCoro::Task<> openNotification(TilloraNotification notification);
    // The due-date picker and the reschedule call.
    QCoro::Task<> promptRescheduleInvoiceDueDate(TilloraNotification notification);

    QSize sizeHint() const override;

Q_SIGNALS:
    // The count, items, tab or loading state changed.
    void stateChanged();
    // A new notification was announced (the sound was asked for; the OS notification follows).
    void announced(qint64 latestId);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    QCoro::Task<> deliverNewNotification(qint64 latestId);
    void openPanel();
    void closePanel();
    void publish();
    NotificationInboxState inboxState() const;
    NotificationInboxActions inboxActions();
    void showSnack(const QString &text);
    void navigate(const QString &route, const QVariantMap &arguments);

    TilloraNotificationsService m_service;
    double m_iconSize;
    QTimer m_poll;
    int m_unreadCount = 0;
    std::optional<qint64> m_latestId;
    bool m_countLoaded = false;
    bool m_countInFlight = false;
    bool m_listLoading = false;
    std::optional<QString> m_listError;
    NotificationInboxTab m_activeTab = NotificationInboxTab::alerts;
    QList<TilloraNotification> m_items;

    QPointer<TilloraPopupPanel> m_panel;
    QPointer<NotificationInboxPanel> m_inbox;
    QElapsedTimer m_panelClosed;
    bool m_pressClosedPanel = false;
    bool m_pressed = false;
    bool m_hovered = false;
};

} // namespace mirvanto
