#include "features/admin/notifications/tillora_notification_bell.h"

#include "core/theme/theme_controller.h"
#include "features/admin/notifications/notification_rules.h"
#include "features/admin/notifications/notifications_palette.h"
#include "features/admin/notifications/tillora_system_notifications.h"
#include "platform/dialogs.h"
#include "platform/navigator.h"
#include "shared/ui/tillora_feedback.h"
#include "shared/ui/tillora_kit_style.h"
#include "shared/ui/tillora_popup_panel.h"
#include "shared/ui/tillora_snack_bar.h"
#include "shared/widgets/tillora_date_dialog.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

namespace mirvanto {

namespace rules = notification_rules;

namespace {

constexpr int kPadding = 8;
constexpr int kReplayWindowMs = 250;

std::optional<QString> inventoryCategory()
{
    return QStringLiteral("INVENTORY");
}

bool countsTowardBadge(const TilloraNotification &n)
{
    return n.categoryKey() != QStringLiteral("INVENTORY");
}

std::optional<qint64> saleIdOf(const TilloraNotification &n)
{
    return rules::metadataInt(n, QStringLiteral("sale_id"));
}

// The day the picker opens on: the notification's due date, unless it is missing, unreadable
// or already past; then tomorrow.
QDate suggestedDueDate(const TilloraNotification &n, const QDate &today)
{
    QDate due;
    if (const auto text = rules::metadataText(n, QStringLiteral("due_date")))
        due = QDate::fromString(text->left(10), Qt::ISODate);
    if (!due.isValid() || due < today) return today.addDays(1);
    return due;
}

QString missingSaleText()
{
    return QStringLiteral("Invoice id is missing from this notification.");
}

QString movedText(const QDate &date)
{
    return QStringLiteral("Payment reminder moved to %1.").arg(rules::formatDate(date));
}

QString isoDate(const QDate &date)
{
    return date.toString(Qt::ISODate);
}

struct SheetOutcome
{
    NotificationActionSheet::Choice choice = NotificationActionSheet::Choice::none;
    rules::Action action;
};

DialogFinishedHook sheetOutcomeHook(SheetOutcome *outcome)
{
    return [outcome](QDialog *dialog, int code) {
        if (code != QDialog::Accepted) return;
        auto *sheet = static_cast<NotificationActionSheet *>(dialog);
        outcome->choice = sheet->choice();
        outcome->action = sheet->chosenAction();
    };
}

} // namespace

TilloraNotificationBell::TilloraNotificationBell(double iconSize, QWidget *parent)
    : QWidget(parent)
    , m_iconSize(iconSize)
{
    setObjectName(QStringLiteral("notificationBell"));
    setToolTip(QStringLiteral("Notifications"));
    setAccessibleName(QStringLiteral("Notifications"));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    followTheme(this);

    m_poll.setInterval(kPollIntervalMs);
    connect(&m_poll, &QTimer::timeout, this, [this] { loadUnreadCount(true); });
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this,
            [this](Qt::ApplicationState state) {
                if (state == Qt::ApplicationActive) loadUnreadCount(true);
            });
    m_poll.start();
    QTimer::singleShot(0, this, [this] {
        loadUnreadCount(false);
        TilloraSystemNotifications::ensurePermission(false);
    });
}

TilloraNotificationBell::~TilloraNotificationBell()
{
    // The panel's views call back into this bell: take it down while the bell is whole.
    if (m_panel) {
        disconnect(m_panel, nullptr, this, nullptr);
        delete m_panel;
    }
}

QString TilloraNotificationBell::badgeText(int count)
{
    if (count <= 0) return {};
    return count >= 100 ? QStringLiteral("99+") : QString::number(count);
}

QString TilloraNotificationBell::badgeText() const
{
    return badgeText(m_unreadCount);
}

void TilloraNotificationBell::setPollIntervalMs(int ms)
{
    m_poll.setInterval(std::max(1, ms));
    if (m_poll.isActive()) m_poll.start();
}

QSize TilloraNotificationBell::sizeHint() const
{
    const int side = int(std::ceil(m_iconSize)) + kPadding * 2;
    return QSize(side, side);
}

void TilloraNotificationBell::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const TilloraKitColors colors = TilloraKitColors::current();
    if (m_pressed || m_hovered || hasFocus()) {
        p.setPen(Qt::NoPen);
        p.setBrush(withAlpha(colors.palette.primary, m_pressed ? 0.12 : 0.07));
        p.drawRoundedRect(QRectF(rect()), 10, 10);
    }
    const int icon = int(std::ceil(m_iconSize));
    const QRectF iconRect(kPadding, kPadding, icon, icon);
    // Black on light themes; on a dark surface black would vanish.
    const QColor glyph = colors.dark ? colors.onSurface : QColor(Qt::black);
    paintGlyph(p, iconRect, QStringLiteral("notifications_none"), glyph, icon);

    const QString badge = badgeText();
    if (badge.isEmpty()) return;
    const QFont font = tilloraFont(10, 700);
    const QFontMetricsF fm(font);
    const qreal badgeWidth = std::max<qreal>(18, fm.horizontalAdvance(badge) + 10);
    const QRectF badgeRect(iconRect.right() + 8 - badgeWidth, iconRect.top() - 8, badgeWidth, 18);
    p.setPen(QPen(colors.surface, 1));
    p.setBrush(notifications_palette::badge());
    p.drawRoundedRect(badgeRect.adjusted(0.5, 0.5, -0.5, -0.5), 9, 9);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(badgeRect, Qt::AlignCenter, badge);
}

void TilloraNotificationBell::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    // A press that just closed the open panel (the pop-up closes on any press outside it)
    // counts as the tap that closes it.
    m_pressClosedPanel =
        !m_panel && m_panelClosed.isValid() && m_panelClosed.elapsed() < kReplayWindowMs;
    m_pressed = true;
    update();
}

void TilloraNotificationBell::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !m_pressed) return QWidget::mouseReleaseEvent(event);
    m_pressed = false;
    update();
    if (!rect().contains(event->position().toPoint())) return;
    if (m_pressClosedPanel) {
        m_pressClosedPanel = false;
        TilloraSystemNotifications::ensurePermission(true);
        return;
    }
    tap();
}

void TilloraNotificationBell::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return ||
        event->key() == Qt::Key_Enter) {
        tap();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TilloraNotificationBell::enterEvent(QEnterEvent *event)
{
    m_hovered = true;
    update();
    QWidget::enterEvent(event);
}

void TilloraNotificationBell::leaveEvent(QEvent *event)
{
    m_hovered = false;
    update();
    QWidget::leaveEvent(event);
}

void TilloraNotificationBell::tap()
{
    TilloraSystemNotifications::ensurePermission(true);
    if (m_panel) {
        closePanel();
        return;
    }
    m_listLoading = true;
    m_listError.reset();
    openPanel();
    loadNotifications();
}

void TilloraNotificationBell::openPanel()
{
    auto *panel = new TilloraPopupPanel(this);
    panel->setObjectName(QStringLiteral("notificationPanel"));
    panel->setCardRadius(8);
    auto *layout = new QVBoxLayout(panel->card());
    layout->setContentsMargins(0, 0, 0, 0);
    auto *inbox = new NotificationInboxPanel(inboxActions(), panel->card());
    layout->addWidget(inbox);
    m_panel = panel;
    m_inbox = inbox;
    inbox->setState(inboxState());
    inbox->rebuildNow();
    connect(inbox, &NotificationInboxPanel::rebuilt, panel, [panel] { panel->adjustSize(); });
    connect(panel, &TilloraPopupPanel::closed, this, [this] {
        m_panel = nullptr;
        m_inbox = nullptr;
        m_panelClosed.start();
        Q_EMIT stateChanged();
    });
    const QWidget *top = window();
    const int width = NotificationInboxPanel::panelWidth(top->width());
    panel->popupAt(mapToGlobal(QPoint(0, height() + 4)), width,
                   QRect(top->mapToGlobal(QPoint(0, 0)), top->size()));
    Q_EMIT stateChanged();
}

void TilloraNotificationBell::closePanel()
{
    if (m_panel) m_panel->close();
}

NotificationInboxState TilloraNotificationBell::inboxState() const
{
    NotificationInboxState state;
    state.items = m_items;
    state.loading = m_listLoading;
    state.error = m_listError;
    state.unreadCount = m_unreadCount;
    state.tab = m_activeTab;
    return state;
}

NotificationInboxActions TilloraNotificationBell::inboxActions()
{
    NotificationInboxActions actions;
    actions.refresh = [this] { loadNotifications(); };
    actions.selectTab = [this](NotificationInboxTab tab) { setActiveTab(tab); };
    actions.markAllRead = [this] { markAllAsRead(); };
    actions.markRead = [this](const TilloraNotification &n) { markAsRead(n); };
    actions.open = [this](const TilloraNotification &n) { openNotification(n); };
    return actions;
}

void TilloraNotificationBell::publish()
{
    update();
    if (m_inbox) m_inbox->setState(inboxState());
    Q_EMIT stateChanged();
}

void TilloraNotificationBell::showSnack(const QString &text)
{
    showTilloraSnackBar(this, tilloraSnackBar(text));
}

void TilloraNotificationBell::navigate(const QString &route, const QVariantMap &arguments)
{
    // The nearest navigator that knows the route (a module's own navigator knows only its
    // inner pages), else the outermost one.
    Navigator *navigator = Navigator::of(this);
    while (navigator && !navigator->hasRoute(route))
        navigator = navigator->parentWidget() ? Navigator::of(navigator->parentWidget()) : nullptr;
    if (!navigator) navigator = Navigator::rootOf(this);
    if (navigator) navigator->push(route, arguments);
}

QCoro::Task<> TilloraNotificationBell::loadUnreadCount(bool playSoundForNew)
{
    if (m_countInFlight) co_return;
    m_countInFlight = true;
    QPointer<TilloraNotificationBell> self(this);
    const TilloraNotificationsService service = m_service;
    bool failed = false;
    TilloraNotificationSummary summary;
    try {
        summary = co_await service.unreadSummary();
    } catch (...) {
        failed = true;
    }
    if (!self) co_return;
    m_countInFlight = false;
    if (failed) {
        m_unreadCount = 0;
        m_latestId.reset();
        m_countLoaded = true;
        publish();
        co_return;
    }
    const bool announce = playSoundForNew && m_countLoaded && summary.count >= 1 &&
                          summary.latestId && summary.latestId != m_latestId;
    m_unreadCount = summary.count;
    m_latestId = summary.latestId;
    m_countLoaded = true;
    publish();
    if (announce) deliverNewNotification(*summary.latestId);
}

QCoro::Task<> TilloraNotificationBell::deliverNewNotification(qint64 latestId)
{
    TilloraFeedback::playNotification();
    Q_EMIT announced(latestId);
    const TilloraNotificationsService service = m_service;
    try {
        std::optional<TilloraNotification> chosen;
        const QList<TilloraNotification> newest = co_await service.list(1, true);
        if (!newest.isEmpty()) chosen = newest.first();
        if (!chosen || chosen->id != latestId) {
            const QList<TilloraNotification> recent = co_await service.list(5, true);
            for (const TilloraNotification &n : recent) {
                if (n.id == latestId) {
                    chosen = n;
                    break;
                }
            }
        }
        if (!chosen) co_return;
        co_await TilloraSystemNotifications::show(chosen->id, chosen->title, chosen->message);
    } catch (...) {
        // Announcing is best effort.
    }
}

QCoro::Task<> TilloraNotificationBell::loadNotifications()
{
    QPointer<TilloraNotificationBell> self(this);
    const TilloraNotificationsService service = m_service;
    m_listLoading = true;
    m_listError.reset();
    publish();
    const bool inventory = m_activeTab == NotificationInboxTab::inventory;
    const std::optional<QString> category =
        inventory ? inventoryCategory() : std::optional<QString>();
    const NotificationInboxTab tab = m_activeTab;
    std::optional<QString> error;
    QList<TilloraNotification> items;
    TilloraNotificationSummary summary;
    try {
        items = co_await service.list(inventory ? 20 : 10, false, category);
        summary = co_await service.unreadSummary();
    } catch (...) {
        error = notificationFailureText(std::current_exception());
    }
    if (!self) co_return;
    // A reply for the tab the user has left is dropped; that tab's own load is on its way.
    if (tab != m_activeTab) co_return;
    if (error) {
        m_listError = error;
        m_listLoading = false;
        publish();
        co_return;
    }
    m_items = items;
    m_unreadCount = summary.count;
    m_latestId = summary.latestId;
    m_countLoaded = true;
    m_listLoading = false;
    publish();
}

void TilloraNotificationBell::setActiveTab(NotificationInboxTab tab)
{
    if (tab == m_activeTab) return;
    m_activeTab = tab;
    m_items.clear();
    m_listLoading = true;
    m_listError.reset();
    publish();
    loadNotifications();
}

QCoro::Task<> TilloraNotificationBell::markAsRead(TilloraNotification notification)
{
    if (notification.isRead) co_return;
    const bool counts = countsTowardBadge(notification);
    for (TilloraNotification &item : m_items) {
        if (item.id == notification.id) item = item.markedRead();
    }
    if (counts) m_unreadCount = std::clamp(m_unreadCount - 1, 0, 9999);
    publish();

    QPointer<TilloraNotificationBell> self(this);
    const TilloraNotificationsService service = m_service;
    bool failed = false;
    try {
        co_await service.markAsRead(notification.id);
    } catch (...) {
        failed = true;
    }
    if (!self) co_return;
    if (failed)
        co_await loadNotifications();
    else
        co_await loadUnreadCount(false);
}

QCoro::Task<> TilloraNotificationBell::markAllAsRead()
{
    const bool inventory = m_activeTab == NotificationInboxTab::inventory;
    if (!inventory && m_unreadCount <= 0) co_return;
    if (inventory && std::none_of(m_items.begin(), m_items.end(),
                                  [](const TilloraNotification &n) { return !n.isRead; }))
        co_return;
    for (TilloraNotification &item : m_items)
        item = item.markedRead();
    if (!inventory) m_unreadCount = 0;
    publish();

    QPointer<TilloraNotificationBell> self(this);
    const TilloraNotificationsService service = m_service;
    bool failed = false;
    try {
        const std::optional<QString> category =
            inventory ? inventoryCategory() : std::optional<QString>();
        co_await service.markAllAsRead(category);
    } catch (...) {
        failed = true;
    }
    if (!self) co_return;
    if (failed)
        co_await loadNotifications();
    else
        co_await loadUnreadCount(false);
}

QCoro::Task<> TilloraNotificationBell::openNotification(TilloraNotification notification)
{
    closePanel();
    QPointer<TilloraNotificationBell> self(this);
    co_await markAsRead(notification);
    if (!self) co_return;

    const TilloraNotification shown =
        notification.isRead ? notification : notification.markedRead();
    const rules::RouteContext context = rules::RouteContext::current();
    auto *sheet = new NotificationActionSheet(this, shown, rules::actions(shown, context),
                                              rules::canRescheduleInvoice(shown));
    SheetOutcome outcome;
    const DialogFinishedHook hook = sheetOutcomeHook(&outcome);
    co_await awaitDialog(sheet, hook);
    if (!self) co_return;

    if (outcome.choice == NotificationActionSheet::Choice::navigate)
        navigate(outcome.action.routeName, outcome.action.arguments);
    else if (outcome.choice == NotificationActionSheet::Choice::reschedule)
        promptRescheduleInvoiceDueDate(shown);
    co_await loadUnreadCount(false);
}

QCoro::Task<>
TilloraNotificationBell::promptRescheduleInvoiceDueDate(TilloraNotification notification)
{
    const std::optional<qint64> saleId = saleIdOf(notification);
    if (!saleId) {
        showSnack(missingSaleText());
        co_return;
    }
    const QDate today = QDate::currentDate();
    const QDate suggested = suggestedDueDate(notification, today);
    QPointer<TilloraNotificationBell> self(this);
    const std::optional<QDate> picked =
        co_await showTilloraDatePicker(this, today, suggested, today.addDays(1095));
    if (!self || !picked) co_return;

    const TilloraNotificationsService service = m_service;
    std::optional<QString> error;
    try {
        co_await service.rescheduleInvoiceDueDate(*saleId, isoDate(*picked));
    } catch (...) {
        error = notificationFailureText(std::current_exception());
    }
    if (!self) co_return;
    if (error) {
        showSnack(*error);
        co_return;
    }
    showSnack(movedText(*picked));
    co_await loadNotifications();
    if (!self) co_return;
    co_await loadUnreadCount(false);
}

} // namespace mirvanto
