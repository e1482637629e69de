#include "features/admin/notifications/tillora_notification_inbox.h"

#include "core/network/api_client.h"
#include "core/network/image_cache.h"
#include "core/theme/theme_controller.h"
#include "features/admin/notifications/notifications_palette.h"
#include "shared/ui/tillora_button.h"
#include "shared/ui/tillora_fit_scroll_area.h"
#include "shared/ui/tillora_flow_layout.h"
#include "shared/ui/tillora_icon_button.h"
#include "shared/ui/tillora_kit_style.h"
#include "shared/ui/tillora_label.h"

#include <QEnterEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace mirvanto {

namespace rules = notification_rules;

namespace {

constexpr int kTilePadding = 12;
constexpr int kTileAvatar = 38;
constexpr int kSheetAvatar = 44;
constexpr int kChevron = 20;
constexpr int kMarkReadBox = 28;
constexpr int kListMaxHeight = 390;

TilloraKitColors kit()
{
    return TilloraKitColors::current();
}

// The highest surface container of the scheme, or the surface when the theme has none.
QColor highestContainer()
{
    const TilloraColorScheme &scheme = ThemeController::theme().scheme;
    return scheme.surfaceContainer.isValid() ? scheme.surfaceContainer : scheme.surface;
}

QColor overSurface(const QColor &color, double alpha)
{
    return compositeOver(color, alpha, kit().surface);
}

// A line of text cut with an ellipsis at the label's width.
class ElidedLabel : public QWidget
{
public:
    ElidedLabel(QString text, QFont font, TilloraLabel::ColorRole color, QWidget *parent = nullptr)
        : QWidget(parent)
        , m_text(std::move(text))
        , m_font(std::move(font))
        , m_color(std::move(color))
    {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setAccessibleName(m_text);
        followTheme(this);
    }
    QString text() const { return m_text; }
    QSize sizeHint() const override
    {
        const QFontMetrics fm(m_font);
        return QSize(fm.horizontalAdvance(m_text), fm.height());
    }
    QSize minimumSizeHint() const override { return QSize(0, QFontMetrics(m_font).height()); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setFont(m_font);
        p.setPen(m_color());
        const QFontMetrics fm(m_font);
        p.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter,
                   fm.elidedText(m_text, Qt::ElideRight, width()));
    }

private:
    QString m_text;
    QFont m_font;
    TilloraLabel::ColorRole m_color;
};

// The 22 px progress circle of the loading body.
class InboxSpinner : public QWidget
{
public:
    explicit InboxSpinner(QWidget *parent = nullptr)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("notificationsLoading"));
        setFixedSize(22, 22);
        m_timer.setInterval(16);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            m_phase = std::fmod(m_phase + 0.012, 1.0);
            update();
        });
        m_timer.start();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        paintSpinner(p, QRectF(rect()).adjusted(1, 1, -1, -1), kit().palette.primary, 2, m_phase);
    }

private:
    QTimer m_timer;
    qreal m_phase = 0;
};

// An icon, a title and a message, centred (empty list, error).
QWidget *messageState(const QString &icon, const QString &title, const QString &message,
                      const QString &objectName)
{
    auto *box = new QWidget;
    box->setObjectName(objectName);
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(0);
    auto *glyph = new QLabel(box);
    glyph->setAlignment(Qt::AlignCenter);
    glyph->setPixmap(tilloraGlyph(icon, kit().onSurfaceVariant, 28, box));
    layout->addWidget(glyph);
    layout->addSpacing(8);
    auto *titleLabel =
        new TilloraLabel(title, tilloraTextStyle(14, 600), TilloraLabel::onSurface(), box);
    titleLabel->setObjectName(QStringLiteral("messageTitle"));
    titleLabel->setAlignment(Qt::AlignCenter);
    layout->addWidget(titleLabel);
    layout->addSpacing(4);
    auto *messageLabel =
        new TilloraLabel(message, tilloraTextStyle(12, 400), TilloraLabel::onSurfaceVariant(), box);
    messageLabel->setObjectName(QStringLiteral("messageText"));
    messageLabel->setAlignment(Qt::AlignCenter);
    messageLabel->setWordWrap(true);
    layout->addWidget(messageLabel);
    return box;
}

QFont titleFont(bool unread)
{
    return tilloraFont(14, unread ? 700 : 600);
}

QFont smallFont()
{
    return tilloraFont(12, 400);
}

int lineHeight(const QFont &font)
{
    return int(std::ceil(QFontMetricsF(font).lineSpacing()));
}

QUrl avatarUrl(const QString &text)
{
    const QUrl url(text);
    if (!url.scheme().isEmpty()) return url;
    return ApiClient::rebaseApiUri(text);
}

// The box of the sheet's detail rows.
class DetailsBox : public QWidget
{
public:
    explicit DetailsBox(QWidget *parent = nullptr)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("notificationDetails"));
        followTheme(this);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const TilloraKitColors colors = kit();
        const TilloraColorScheme &scheme = ThemeController::theme().scheme;
        const QColor border = withAlpha(scheme.outlineVariant.value_or(scheme.onBackground), 0.55);
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setPen(QPen(border, 1));
        p.setBrush(compositeOver(highestContainer(), 0.45, colors.surface));
        p.drawRoundedRect(box, 8, 8);
    }
};

} // namespace

// ---- NotificationInboxState ------------------------------------------------------------------

bool NotificationInboxState::canMarkAll() const
{
    if (tab == NotificationInboxTab::alerts) return unreadCount > 0;
    return std::any_of(items.begin(), items.end(),
                       [](const TilloraNotification &n) { return !n.isRead; });
}

// ---- NotificationAvatar ----------------------------------------------------------------------

NotificationAvatar::NotificationAvatar(const TilloraNotification &notification, int size,
                                       QWidget *parent)
    : QWidget(parent)
    , m_notification(notification)
    , m_size(size)
{
    setObjectName(QStringLiteral("notificationAvatar"));
    setFixedSize(size, size);
    followTheme(this);
    if (notification.avatarUrl) {
        const int px = decodeSize(size, devicePixelRatioF());
        QPointer<NotificationAvatar> self(this);
        ImageCache::instance().fetch(avatarUrl(*notification.avatarUrl), QSize(px, px), this,
                                     [self](const QImage &image) {
                                         if (!self) return;
                                         self->m_picture = image;
                                         self->update();
                                     });
    }
}

int NotificationAvatar::decodeSize(int size, qreal devicePixelRatio)
{
    return std::clamp(int(std::lround(size * devicePixelRatio)), 48, 256);
}

void NotificationAvatar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    const QRectF box(0, 0, m_size, m_size);
    if (!m_picture.isNull()) {
        QPainterPath circle;
        circle.addEllipse(box);
        p.setClipPath(circle);
        // Scaled to cover the circle.
        const QSizeF source = m_picture.size();
        const qreal scale = std::max(box.width() / source.width(), box.height() / source.height());
        const QSizeF drawn = source * scale;
        const QRectF target(box.center().x() - drawn.width() / 2,
                            box.center().y() - drawn.height() / 2, drawn.width(), drawn.height());
        p.drawImage(target, m_picture);
        return;
    }
    const QColor color = rules::color(m_notification);
    p.setPen(Qt::NoPen);
    p.setBrush(withAlpha(color, 0.12));
    p.drawEllipse(box);
    paintGlyph(p, box, rules::iconName(m_notification), color, int(std::lround(m_size * 0.52)));
}

// ---- NotificationTypeChip --------------------------------------------------------------------

NotificationTypeChip::NotificationTypeChip(const TilloraNotification &notification, QWidget *parent)
    : QWidget(parent)
    , m_label(rules::typeLabel(notification))
    , m_color(rules::color(notification))
{
    setObjectName(QStringLiteral("notificationTypeChip"));
    setAccessibleName(m_label);
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    followTheme(this);
}

QSize NotificationTypeChip::sizeHint() const
{
    const QFontMetricsF fm(tilloraFont(12, 600));
    return QSize(std::min(190, int(std::ceil(fm.horizontalAdvance(m_label))) + 16 + 2),
                 int(std::ceil(fm.height())) + 6);
}

void NotificationTypeChip::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = rect();
    p.setPen(Qt::NoPen);
    p.setBrush(withAlpha(m_color, 0.10));
    p.drawRoundedRect(box, box.height() / 2, box.height() / 2);
    const QFont font = tilloraFont(12, 600);
    p.setFont(font);
    p.setPen(m_color);
    const QRect text = rect().adjusted(8, 3, -8, -3);
    p.drawText(text, Qt::AlignCenter,
               QFontMetrics(font).elidedText(m_label, Qt::ElideRight, text.width()));
}

// ---- NotificationTile ------------------------------------------------------------------------

struct NotificationTile::Geometry
{
    QRect avatar;
    QRect chip;
    QRect markRead;
    QRect chevron;
    QRect title;
    QStringList titleLines;
    QRect message;
    QStringList messageLines;
    QRect time;
    int height = 0;
};

NotificationTile::NotificationTile(const TilloraNotification &notification,
                                   std::function<void(const TilloraNotification &)> open,
                                   std::function<void(const TilloraNotification &)> markRead,
                                   QWidget *parent)
    : QWidget(parent)
    , m_notification(notification)
    , m_open(std::move(open))
{
    setObjectName(QStringLiteral("notificationTile"));
    setProperty("notificationId", notification.id);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(notification.title);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    m_avatar = new NotificationAvatar(notification, kTileAvatar, this);
    m_chip = new NotificationTypeChip(notification, this);
    if (!notification.isRead) {
        m_markRead = new TilloraIconButton(
            QStringLiteral("check"), QStringLiteral("Mark read"),
            [this, markRead = std::move(markRead)] {
                if (markRead) markRead(m_notification);
            },
            this);
        m_markRead->setObjectName(QStringLiteral("markReadButton"));
        m_markRead->setBoxSize(kMarkReadBox);
        m_markRead->setGlyphSize(16);
        m_markRead->setGlyphColorOverride(kit().onSurfaceVariant);
        followTheme(m_markRead, [button = m_markRead] {
            button->setGlyphColorOverride(kit().onSurfaceVariant);
        });
    }
    followTheme(this);
}

NotificationTile::Geometry NotificationTile::layoutFor(int width) const
{
    Geometry g;
    const int pad = kTilePadding;
    const int textLeft = pad + kTileAvatar + 12;
    const int textRight = width - pad - kChevron - 4;
    const int textWidth = std::max(40, textRight - textLeft);
    const bool unread = !m_notification.isRead;

    int y = pad;
    const QSize chipHint = m_chip->sizeHint();
    const int rowHeight = unread ? std::max(kMarkReadBox, chipHint.height()) : chipHint.height();
    const int chipWidth = std::min(chipHint.width(), textWidth - (unread ? kMarkReadBox + 4 : 0));
    g.chip = QRect(textLeft, y + (rowHeight - chipHint.height()) / 2, std::max(0, chipWidth),
                   chipHint.height());
    if (unread)
        g.markRead = QRect(textLeft + textWidth - kMarkReadBox, y + (rowHeight - kMarkReadBox) / 2,
                           kMarkReadBox, kMarkReadBox);
    y += rowHeight + 6;

    const QFont title = titleFont(unread);
    g.titleLines = elidedLines(m_notification.title, title, textWidth, 2);
    const int titleHeight = lineHeight(title) * std::max<int>(1, g.titleLines.size());
    g.title = QRect(textLeft, y, textWidth, titleHeight);
    y += titleHeight + 4;

    const QFont small = smallFont();
    g.messageLines = elidedLines(m_notification.message, small, textWidth, 3);
    const int messageHeight = lineHeight(small) * std::max<int>(1, g.messageLines.size());
    g.message = QRect(textLeft, y, textWidth, messageHeight);
    y += messageHeight;

    if (m_notification.createdAt) {
        y += 4;
        g.time = QRect(textLeft, y, textWidth, lineHeight(small));
        y += lineHeight(small);
    }
    g.height = std::max(y + pad, pad * 2 + kTileAvatar) + 1; // + the bottom border
    g.avatar = QRect(pad, pad, kTileAvatar, kTileAvatar);
    g.chevron = QRect(width - pad - kChevron, (g.height - kChevron) / 2, kChevron, kChevron);
    return g;
}

int NotificationTile::heightForWidth(int width) const
{
    return layoutFor(width).height;
}

QSize NotificationTile::sizeHint() const
{
    const int width = std::max(this->width(), 300);
    return QSize(width, heightForWidth(width));
}

QStringList NotificationTile::titleLines() const
{
    return layoutFor(std::max(width(), 300)).titleLines;
}

QStringList NotificationTile::messageLines() const
{
    return layoutFor(std::max(width(), 300)).messageLines;
}

QString NotificationTile::timeText() const
{
    return m_notification.createdAt ? rules::formatTime(m_notification.createdAt->toLocalTime())
                                    : QString();
}

void NotificationTile::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const Geometry g = layoutFor(width());
    m_avatar->setGeometry(g.avatar);
    m_chip->setGeometry(g.chip);
    if (m_markRead) m_markRead->setGeometry(g.markRead);
}

void NotificationTile::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const TilloraKitColors colors = kit();
    const Geometry g = layoutFor(width());
    const bool unread = !m_notification.isRead;

    QColor background = unread ? overSurface(colors.palette.primary, 0.05) : colors.surface;
    p.fillRect(rect(), background);
    if (m_pressed)
        p.fillRect(rect(), withAlpha(colors.palette.primary, 0.08));
    else if (m_hovered)
        p.fillRect(rect(), withAlpha(colors.onSurface, 0.04));
    p.fillRect(QRect(0, height() - 1, width(), 1), overSurface(colors.onSurface, 0.08));

    const QFont title = titleFont(unread);
    p.setFont(title);
    p.setPen(colors.onSurface);
    const int titleLine = lineHeight(title);
    for (int i = 0; i < g.titleLines.size(); ++i)
        p.drawText(QRect(g.title.left(), g.title.top() + i * titleLine, g.title.width(), titleLine),
                   Qt::AlignLeft | Qt::AlignVCenter, g.titleLines.at(i));

    const QFont small = smallFont();
    p.setFont(small);
    p.setPen(colors.onSurfaceVariant);
    const int smallLine = lineHeight(small);
    for (int i = 0; i < g.messageLines.size(); ++i)
        p.drawText(
            QRect(g.message.left(), g.message.top() + i * smallLine, g.message.width(), smallLine),
            Qt::AlignLeft | Qt::AlignVCenter, g.messageLines.at(i));
    if (!g.time.isNull()) p.drawText(g.time, Qt::AlignLeft | Qt::AlignVCenter, timeText());

    paintGlyph(p, g.chevron, QStringLiteral("chevron_right"), colors.onSurfaceVariant, kChevron);
}

void NotificationTile::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        m_pressed = true;
        update();
    }
    QWidget::mousePressEvent(event);
}

void NotificationTile::mouseReleaseEvent(QMouseEvent *event)
{
    const bool wasPressed = m_pressed;
    m_pressed = false;
    update();
    if (event->button() == Qt::LeftButton && wasPressed &&
        rect().contains(event->position().toPoint()) && m_open) {
        // The handler may replace this tile; call it with a copy after this event.
        const auto open = m_open;
        const TilloraNotification notification = m_notification;
        QTimer::singleShot(0, this, [open, notification] { open(notification); });
    }
    QWidget::mouseReleaseEvent(event);
}

void NotificationTile::enterEvent(QEnterEvent *event)
{
    m_hovered = true;
    update();
    QWidget::enterEvent(event);
}

void NotificationTile::leaveEvent(QEvent *event)
{
    m_hovered = false;
    update();
    QWidget::leaveEvent(event);
}

// ---- NotificationTabButton -------------------------------------------------------------------

NotificationTabButton::NotificationTabButton(const QString &label, const QString &icon,
                                             bool selected, const QColor &color, QWidget *parent)
    : QAbstractButton(parent)
    , m_icon(icon)
    , m_selected(selected)
    , m_color(color)
{
    setText(label);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    followTheme(this);
}

QSize NotificationTabButton::sizeHint() const
{
    const QFontMetrics fm(tilloraFont(12, 600));
    return QSize(15 + 5 + fm.horizontalAdvance(text()) + 12, 32);
}

void NotificationTabButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const TilloraKitColors colors = kit();
    if (m_selected) {
        p.setPen(Qt::NoPen);
        p.setBrush(withAlpha(m_color, 0.12));
        p.drawRoundedRect(QRectF(rect()), 6, 6);
    }
    const QColor fg = m_selected ? m_color : colors.onSurfaceVariant;
    const QFont font = tilloraFont(12, m_selected ? 600 : 500);
    const QFontMetrics fm(font);
    const int available = std::max(0, width() - 8 - 15 - 5);
    const QString label = fm.elidedText(text(), Qt::ElideRight, available);
    const int total = 15 + 5 + fm.horizontalAdvance(label);
    const int x = (width() - total) / 2;
    paintGlyph(p, QRectF(x, (height() - 15) / 2.0, 15, 15), m_icon, fg, 15);
    p.setFont(font);
    p.setPen(fg);
    p.drawText(QRect(x + 20, 0, width() - x - 20, height()), Qt::AlignLeft | Qt::AlignVCenter,
               label);
}

namespace {

// The bar that holds the two tab buttons.
class TabSwitch : public QWidget
{
public:
    explicit TabSwitch(QWidget *parent = nullptr)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("notificationTabs"));
        setFixedHeight(38);
        followTheme(this);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const TilloraKitColors colors = kit();
        p.setPen(QPen(overSurface(colors.onSurface, 0.10), 1));
        p.setBrush(compositeOver(highestContainer(), 0.45, colors.surface));
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    }
};

} // namespace

// ---- NotificationInboxPanel ------------------------------------------------------------------

NotificationInboxPanel::NotificationInboxPanel(NotificationInboxActions actions, QWidget *parent)
    : QWidget(parent)
    , m_actions(std::move(actions))
{
    setObjectName(QStringLiteral("notificationInbox"));
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(1, 1, 1, 1);
    m_layout->setSpacing(0);
    followTheme(this);
    rebuildNow();
}

int NotificationInboxPanel::panelWidth(int windowWidth)
{
    int width = 380;
    if (windowWidth < 332)
        width = 300;
    else if (windowWidth < 420)
        width = windowWidth - 32;
    return std::max(300, width);
}

void NotificationInboxPanel::setState(const NotificationInboxState &state)
{
    m_state = state;
    if (m_rebuildQueued) return;
    m_rebuildQueued = true;
    QTimer::singleShot(0, this, [this] {
        m_rebuildQueued = false;
        rebuildNow();
    });
}

QList<NotificationTile *> NotificationInboxPanel::tiles() const
{
    if (!m_content) return {};
    return m_content->findChildren<NotificationTile *>();
}

void NotificationInboxPanel::rebuildNow()
{
    if (m_content) {
        m_content->hide();
        m_layout->removeWidget(m_content);
        m_content->deleteLater();
    }
    auto *content = new QWidget(this);
    content->setObjectName(QStringLiteral("notificationInboxContent"));
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildHeader());
    column->addWidget(buildTabs());
    auto *divider = new QWidget(content);
    divider->setFixedHeight(1);
    divider->setAutoFillBackground(true);
    const auto paintDivider = [divider] {
        QPalette pal = divider->palette();
        pal.setColor(QPalette::Window, overSurface(kit().onSurface, 0.10));
        divider->setPalette(pal);
    };
    paintDivider();
    followTheme(divider, paintDivider);
    column->addWidget(divider);
    column->addWidget(buildBody());
    m_layout->addWidget(content);
    m_content = content;
    content->show();
    updateGeometry();
    Q_EMIT rebuilt();
}

QWidget *NotificationInboxPanel::buildHeader()
{
    auto *row = new QWidget;
    row->setObjectName(QStringLiteral("notificationHeader"));
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(12, 12, 8, 8);
    layout->setSpacing(4);
    const bool inventory = m_state.tab == NotificationInboxTab::inventory;
    auto *title =
        new TilloraLabel(inventory ? QStringLiteral("Inventory") : QStringLiteral("Notifications"),
                         tilloraTextStyle(14, 700), TilloraLabel::onSurface(), row);
    title->setObjectName(QStringLiteral("notificationTitle"));
    layout->addWidget(title, 1);
    if (m_state.canMarkAll()) {
        auto *markAll = new TilloraButton(
            QStringLiteral("Mark all read"),
            [this] {
                if (m_actions.markAllRead) m_actions.markAllRead();
            },
            TilloraButtonVariant::ghost, QString(), row);
        markAll->setObjectName(QStringLiteral("markAllReadButton"));
        markAll->setButtonHeight(32);
        layout->addWidget(markAll);
    }
    auto *refresh = new TilloraIconButton(
        QStringLiteral("refresh"), QStringLiteral("Refresh"),
        [this] {
            if (m_actions.refresh) m_actions.refresh();
        },
        row);
    refresh->setObjectName(QStringLiteral("notificationRefreshButton"));
    refresh->setBoxSize(36);
    refresh->setGlyphSize(18);
    layout->addWidget(refresh);
    return row;
}

QWidget *NotificationInboxPanel::buildTabs()
{
    auto *holder = new QWidget;
    auto *outer = new QVBoxLayout(holder);
    outer->setContentsMargins(12, 0, 12, 8);
    auto *bar = new TabSwitch(holder);
    auto *layout = new QHBoxLayout(bar);
    layout->setContentsMargins(3, 3, 3, 3);
    layout->setSpacing(0);
    const bool alerts = m_state.tab == NotificationInboxTab::alerts;
    const QString alertsLabel = m_state.unreadCount < 1
                                    ? QStringLiteral("Alerts")
                                    : QStringLiteral("Alerts %1").arg(m_state.unreadCount);
    auto *alertsButton = new NotificationTabButton(
        alertsLabel, QStringLiteral("notifications_none"), alerts, kit().palette.primary, bar);
    alertsButton->setObjectName(QStringLiteral("alertsTab"));
    auto *inventoryButton =
        new NotificationTabButton(QStringLiteral("Inventory"), QStringLiteral("inventory_2"),
                                  !alerts, notifications_palette::inventoryTab(), bar);
    inventoryButton->setObjectName(QStringLiteral("inventoryTab"));
    connect(alertsButton, &QAbstractButton::clicked, this, [this] {
        if (m_actions.selectTab) m_actions.selectTab(NotificationInboxTab::alerts);
    });
    connect(inventoryButton, &QAbstractButton::clicked, this, [this] {
        if (m_actions.selectTab) m_actions.selectTab(NotificationInboxTab::inventory);
    });
    layout->addWidget(alertsButton, 1);
    layout->addWidget(inventoryButton, 1);
    outer->addWidget(bar);
    return holder;
}

QWidget *NotificationInboxPanel::buildBody()
{
    if (m_state.loading) {
        auto *box = new QWidget;
        auto *layout = new QVBoxLayout(box);
        layout->setContentsMargins(16, 16, 16, 16);
        layout->addWidget(new InboxSpinner(box), 0, Qt::AlignCenter);
        return box;
    }
    if (m_state.error)
        return messageState(QStringLiteral("info_outline"),
                            QStringLiteral("Notifications unavailable"), *m_state.error,
                            QStringLiteral("notificationsError"));
    if (m_state.items.isEmpty()) {
        if (m_state.tab == NotificationInboxTab::alerts)
            return messageState(
                QStringLiteral("notifications_none"), QStringLiteral("No notifications"),
                QStringLiteral("You are all caught up."), QStringLiteral("notificationsEmpty"));
        return messageState(QStringLiteral("inventory_2"), QStringLiteral("No inventory alerts"),
                            QStringLiteral("Stock alerts will appear here silently."),
                            QStringLiteral("notificationsEmpty"));
    }
    auto *list = new QWidget;
    list->setObjectName(QStringLiteral("notificationList"));
    auto *layout = new QVBoxLayout(list);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (const TilloraNotification &n : m_state.items)
        layout->addWidget(new NotificationTile(n, m_actions.open, m_actions.markRead, list));
    auto *scroll = new TilloraFitScrollArea(list);
    scroll->setObjectName(QStringLiteral("notificationScroll"));
    scroll->setMaximumHeight(kListMaxHeight);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    return scroll;
}

void NotificationInboxPanel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const TilloraKitColors colors = kit();
    p.setPen(QPen(overSurface(colors.onSurface, 0.10), 1));
    p.setBrush(colors.surface);
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
}

// ---- NotificationActionSheet -----------------------------------------------------------------

NotificationActionSheet::NotificationActionSheet(QWidget *context,
                                                 const TilloraNotification &notification,
                                                 const QList<rules::Action> &actions,
                                                 bool canReschedule)
    : TilloraDialogShell(context)
    , m_notification(notification)
{
    setObjectName(QStringLiteral("notificationActionSheet"));
    setFillWidth(true);
    setMaximumCardSize([](const QSize &window) {
        if (window.width() < kNarrowBelow) return QSize(window.width(), window.height() - 24);
        return QSize(std::min(window.width() - 48, kMaxContentWidth + 32), window.height() - 48);
    });

    auto *column = new QVBoxLayout(card());
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(0);

    auto *head = new QHBoxLayout;
    head->setSpacing(12);
    head->addWidget(new NotificationAvatar(notification, kSheetAvatar), 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(0);
    texts->addWidget(new NotificationTypeChip(notification), 0, Qt::AlignLeft);
    texts->addSpacing(8);
    auto *title =
        new TilloraLabel(notification.title, tilloraTextStyle(16, 700), TilloraLabel::onSurface());
    title->setObjectName(QStringLiteral("sheetTitle"));
    title->setWordWrap(true);
    texts->addWidget(title);
    texts->addSpacing(4);
    auto *message = new TilloraLabel(notification.message, tilloraTextStyle(14, 400),
                                     TilloraLabel::onSurfaceVariant());
    message->setObjectName(QStringLiteral("sheetMessage"));
    message->setWordWrap(true);
    texts->addWidget(message);
    head->addLayout(texts, 1);
    column->addLayout(head);

    const auto details = rules::details(notification);
    m_hasDetails = !details.isEmpty();
    if (m_hasDetails) {
        column->addSpacing(12);
        auto *box = new DetailsBox;
        auto *rows = new QVBoxLayout(box);
        rows->setContentsMargins(12, 12, 12, 12);
        rows->setSpacing(0);
        for (const auto &[label, value] : details) {
            auto *row = new QWidget(box);
            row->setObjectName(QStringLiteral("detailRow"));
            row->setProperty("label", label);
            row->setProperty("value", value);
            auto *line = new QHBoxLayout(row);
            line->setContentsMargins(0, 3, 0, 3);
            line->setSpacing(0);
            auto *name =
                new ElidedLabel(label, tilloraFont(12, 500), TilloraLabel::onSurfaceVariant(), row);
            name->setFixedWidth(92);
            line->addWidget(name);
            line->addWidget(
                new ElidedLabel(value, tilloraFont(12, 600), TilloraLabel::onSurface(), row), 1);
            rows->addWidget(row);
        }
        column->addWidget(box);
    }

    column->addSpacing(12);
    auto *buttons = new QWidget;
    buttons->setObjectName(QStringLiteral("sheetButtons"));
    auto *flow = new TilloraFlowLayout(buttons, 8);
    if (canReschedule) {
        auto *reschedule = new TilloraButton(
            QStringLiteral("Set due date"),
            [this] {
                m_choice = Choice::reschedule;
                accept();
            },
            TilloraButtonVariant::outline, QStringLiteral("event_repeat"));
        reschedule->setObjectName(QStringLiteral("setDueDateButton"));
        flow->addWidget(reschedule);
        m_buttonLabels << reschedule->label();
    }
    for (const rules::Action &action : actions) {
        auto *button = new TilloraButton(
            action.label,
            [this, action] {
                m_choice = Choice::navigate;
                m_chosen = action;
                accept();
            },
            TilloraButtonVariant::primary, action.icon);
        button->setObjectName(QStringLiteral("notificationActionButton"));
        button->setProperty("route", action.routeName);
        flow->addWidget(button);
        m_buttonLabels << action.label;
    }
    auto *doneButton = new TilloraButton(
        QStringLiteral("Done"), [this] { reject(); }, TilloraButtonVariant::outline,
        QStringLiteral("check"));
    doneButton->setObjectName(QStringLiteral("sheetDoneButton"));
    flow->addWidget(doneButton);
    m_buttonLabels << doneButton->label();
    column->addWidget(buttons);

    connect(this, &TilloraDialogShell::hostResized, this,
            [this] { QTimer::singleShot(0, this, [this] { anchor(); }); });
}

QStringList NotificationActionSheet::buttonLabels() const
{
    return m_buttonLabels;
}

void NotificationActionSheet::showEvent(QShowEvent *event)
{
    TilloraDialogShell::showEvent(event);
    anchor();
}

void NotificationActionSheet::anchor()
{
    QWidget *host = hostWindow();
    if (!host || host->width() >= kNarrowBelow) return;
    // On a narrow window the sheet sits on the window's bottom edge.
    const int margin = std::max(0, (height() - card()->height()) / 2);
    const QPoint hostTopLeft = host->mapToGlobal(QPoint(0, 0));
    move(hostTopLeft.x() + (host->width() - width()) / 2,
         hostTopLeft.y() + host->height() - height() + margin);
}

} // namespace mirvanto
