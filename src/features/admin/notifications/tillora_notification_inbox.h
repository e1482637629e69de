#pragma once

// The views the notification bell shows: the drop-down inbox panel (header, Alerts and
// Inventory tabs, list of entries) and the sheet of one notification with its details and
// actions. They hold no state of their own: the bell gives them data and actions, and every
// change goes back through those actions.

#include "features/admin/notifications/notification_rules.h"
#include "features/admin/notifications/tillora_notification.h"
#include "shared/ui/tillora_dialog_shell.h"

#include <QAbstractButton>
#include <QImage>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QVBoxLayout;

namespace mirvanto {

class TilloraIconButton;

enum class NotificationInboxTab { alerts, inventory };

// What the inbox panel shows.
struct NotificationInboxState
{
    QList<TilloraNotification> items;
    bool loading = false;
    std::optional<QString> error;
    int unreadCount = 0;
    NotificationInboxTab tab = NotificationInboxTab::alerts;

    // On alerts: some unread count; on inventory: some shown entry unread.
    bool canMarkAll() const;
};

struct NotificationInboxActions
{
    std::function<void()> refresh;
    std::function<void(NotificationInboxTab)> selectTab;
    std::function<void()> markAllRead;
    std::function<void(const TilloraNotification &)> markRead;
    std::function<void(const TilloraNotification &)> open;
};

// The round picture of a notification: the avatar URL's picture cut to a circle, or (without
// one, while it loads, when it fails) the type avatar: the type icon on a faint type-coloured
// circle.
class NotificationAvatar : public QWidget
{
    Q_OBJECT
public:
    NotificationAvatar(const TilloraNotification &notification, int size,
                       QWidget *parent = nullptr);

    bool showsPicture() const { return !m_picture.isNull(); }
    // The pixel size the picture is decoded at: the size at the screen's density, 48 to 256.
    static int decodeSize(int size, qreal devicePixelRatio);

    QSize sizeHint() const override { return QSize(m_size, m_size); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    TilloraNotification m_notification;
    int m_size;
    QImage m_picture;
};

// The pill with the notification's type label in its type colour.
class NotificationTypeChip : public QWidget
{
    Q_OBJECT
public:
    explicit NotificationTypeChip(const TilloraNotification &notification,
                                  QWidget *parent = nullptr);

    QString label() const { return m_label; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_label;
    QColor m_color;
};

// One entry of the inbox list.
class NotificationTile : public QWidget
{
    Q_OBJECT
public:
    NotificationTile(const TilloraNotification &notification,
                     std::function<void(const TilloraNotification &)> open,
                     std::function<void(const TilloraNotification &)> markRead,
                     QWidget *parent = nullptr);

    const TilloraNotification &notification() const { return m_notification; }
    // The "Mark read" button (unread entries only), or nullptr.
    TilloraIconButton *markReadButton() const { return m_markRead; }
    // The texts as painted: the title and message cut to their lines, and the time.
    QStringList titleLines() const;
    QStringList messageLines() const;
    QString timeText() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    struct Geometry;
    Geometry layoutFor(int width) const;

    TilloraNotification m_notification;
    std::function<void(const TilloraNotification &)> m_open;
    NotificationAvatar *m_avatar = nullptr;
    NotificationTypeChip *m_chip = nullptr;
    TilloraIconButton *m_markRead = nullptr;
    bool m_pressed = false;
    bool m_hovered = false;
};

// One of the two tab buttons.
class NotificationTabButton : public QAbstractButton
{
    Q_OBJECT
public:
    NotificationTabButton(const QString &label, const QString &icon, bool selected,
                          const QColor &color, QWidget *parent = nullptr);

    bool isSelected() const { return m_selected; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_icon;
    bool m_selected;
    QColor m_color;
};

// The drop-down inbox.
class NotificationInboxPanel : public QWidget
{
    Q_OBJECT
public:
    NotificationInboxPanel(NotificationInboxActions actions, QWidget *parent = nullptr);

    // Shows a new state (rebuilt after the current event, so a control may report from its own
    // click).
    void setState(const NotificationInboxState &state);
    const NotificationInboxState &state() const { return m_state; }
    // Rebuilds now (tests).
    void rebuildNow();

    // The panel's width for a window width: 300 up to 331 px, the window less 32 up to 419 px,
    // 380 from 420 px on.
    static int panelWidth(int windowWidth);

    QList<NotificationTile *> tiles() const;

Q_SIGNALS:
    // After every rebuild (the pop-up resizes itself to it).
    void rebuilt();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QWidget *buildHeader();
    QWidget *buildTabs();
    QWidget *buildBody();

    NotificationInboxActions m_actions;
    NotificationInboxState m_state;
    QVBoxLayout *m_layout = nullptr;
    QPointer<QWidget> m_content;
    bool m_rebuildQueued = false;
};

// The sheet of one notification: avatar, type, title and message, the detail rows and the
// buttons ("Set due date", the notification's actions, "Done"). Bottom-anchored and full width
// on narrow windows, centred and at most 520 px wide otherwise.
class NotificationActionSheet : public TilloraDialogShell
{
    Q_OBJECT
public:
    enum class Choice { none, navigate, reschedule };

    NotificationActionSheet(QWidget *context, const TilloraNotification &notification,
                            const QList<notification_rules::Action> &actions, bool canReschedule);

    Choice choice() const { return m_choice; }
    // The action chosen (with Choice::navigate).
    const notification_rules::Action &chosenAction() const { return m_chosen; }
    const TilloraNotification &notification() const { return m_notification; }
    // The labels of the buttons, in order.
    QStringList buttonLabels() const;
    bool hasDetails() const { return m_hasDetails; }

    static constexpr int kNarrowBelow = 600;
    static constexpr int kMaxContentWidth = 520;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void anchor();

    TilloraNotification m_notification;
    Choice m_choice = Choice::none;
    notification_rules::Action m_chosen;
    QStringList m_buttonLabels;
    bool m_hasDetails = false;
};

} // namespace mirvanto
