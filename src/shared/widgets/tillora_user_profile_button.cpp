/*
 * Shows the signed-in user and runs the menu actions as coroutines that may outlive the widget, so
 * they hold guarded pointers and check them after a wait. loadUser gathers name, picture and mode
 * from preferences, the profile hook and the shared settings, then refreshes the avatar child and
 * emits changed. openMenu builds a panel whose entries close it and start their action on a later
 * turn of the event loop. The mode is a local copy of the settings, updated by loadUser, by the
 * switch and by the settings' change signal.
 */
#include "shared/widgets/tillora_user_profile_button.h"

#include "core/network/api_client.h"
#include "core/network/image_cache.h"
#include "core/user/tillora_user_settings_state.h"
#include "platform/dialogs.h"
#include "platform/navigator.h"
#include "platform/preferences_store.h"
#include "shared/ui/tillora_dialog_shell.h"
#include "shared/ui/tillora_divider.h"
#include "shared/ui/tillora_initials_avatar.h"
#include "shared/ui/tillora_kit_style.h"
#include "shared/ui/tillora_label.h"
#include "shared/ui/tillora_loading_dialog.h"
#include "shared/ui/tillora_popup_panel.h"
#include "shared/ui/tillora_snack_bar.h"
#include "shared/ui/tillora_theme_button.h"
#include "shared/widgets/tillora_about_dialog.h"
#include "shared/widgets/tillora_profile_hooks.h"

#include <QAbstractButton>
#include <QEnterEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QVBoxLayout>

namespace mirvanto {

namespace {

// Space around the avatar in the full-width form. The avatar's position, the name's offset and the
// size hint all use it, so they shift together: with a 44 px avatar the name starts at 10 + 44 +
// 12 = 66.
constexpr int kBoxPadding = 10;

// Round picture, with the initials as fallback while m_picture is null. Mouse events pass through
// it, so a click on the avatar reaches the button that holds it.
class ProfileAvatar : public QWidget
{
public:
    ProfileAvatar(int size)
        : m_size(size)
    {
        setFixedSize(size, size);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        followTheme(this);
    }

    // Fetches just when the URL differs from the last one; the same URL with a new name merely
    // repaints with the new initials. The old picture is dropped at once, so initials show until
    // the new one arrives.
    void setContent(const QString &url, const QString &initials)
    {
        m_initials = initials;
        if (url != m_url) {
            m_url = url;
            m_picture = QImage();
            // Counts URL changes so that a late answer for an older URL is ignored: URL A asks
            // with serial 1, B with 2, and when A's picture arrives last, 1 != 2 discards it. An
            // empty URL raises the serial too.
            const int serial = ++m_serial;
            if (!url.isEmpty()) {
                const int side = TilloraInitialsAvatar::decodeSize(m_size, devicePixelRatioF());
                ImageCache::instance().fetch(QUrl(url), QSize(side, side), this,
                                             [this, serial](const QImage &image) {
                                                 if (serial != m_serial) return;
                                                 m_picture = image;
                                                 update();
                                             });
            }
        }
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const TilloraKitColors colors = TilloraKitColors::current();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Inset by half the 1.2 px pen, so the ring's outer edge stays inside the widget.
        const QRectF outer = QRectF(rect()).adjusted(0.6, 0.6, -0.6, -0.6);
        p.setBrush(colors.surface);
        p.setPen(QPen(withAlpha(colors.palette.primary, 0.28), 1.2));
        p.drawEllipse(outer);
        const QRectF inner = QRectF(rect()).adjusted(2, 2, -2, -2);
        QPainterPath clip;
        clip.addEllipse(inner);
        p.setClipPath(clip);
        if (!m_picture.isNull()) {
            // Scales the picture to cover the circle, not to fit in it: a 200x100 picture on a
            // 40x40 inner square becomes 80x40, and after centring the clip cuts 20 px from each
            // side.
            const QSizeF cover =
                QSizeF(m_picture.size()).scaled(inner.size(), Qt::KeepAspectRatioByExpanding);
            QRectF target(QPointF(0, 0), cover);
            target.moveCenter(inner.center());
            p.drawImage(target, m_picture);
            return;
        }
        QLinearGradient gradient(inner.topLeft(), inner.bottomRight());
        gradient.setColorAt(0, withAlpha(colors.palette.primary, 0.12));
        gradient.setColorAt(1, withAlpha(colors.palette.secondary, 0.18));
        p.fillPath(clip, gradient);
        p.setPen(colors.palette.icon);
        p.setFont(tilloraFont(0.34 * m_size, 800));
        p.drawText(inner, Qt::AlignCenter, m_initials);
    }

private:
    int m_size;
    QString m_url;
    QString m_initials;
    QImage m_picture;
    int m_serial = 0;
};

// One row of the profile menu. Its painted offsets and its font must stay in step with the width
// sum in openMenu, which measures the labels in the same font.
class ProfileMenuEntry : public QAbstractButton
{
public:
    ProfileMenuEntry(const QString &icon, const QString &label, bool danger)
        : m_icon(icon)
        , m_danger(danger)
    {
        setText(label);
        setAccessibleName(label);
        setFixedHeight(48);
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_Hover);
        setFocusPolicy(Qt::StrongFocus);
    }

protected:
    void enterEvent(QEnterEvent *event) override
    {
        m_hovered = true;
        update();
        QAbstractButton::enterEvent(event);
    }
    void leaveEvent(QEvent *event) override
    {
        m_hovered = false;
        update();
        QAbstractButton::leaveEvent(event);
    }
    void paintEvent(QPaintEvent *) override
    {
        const TilloraKitColors colors = TilloraKitColors::current();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (isEnabled() && (m_hovered || hasFocus() || isDown()))
            p.fillRect(rect(), withAlpha(colors.onSurface, isDown() ? 0.10 : 0.06));
        QColor color = m_danger ? colors.error : colors.onSurface;
        // Comes after the danger choice, so a disabled row is greyed even when it is a danger row.
        if (!isEnabled()) color = withAlpha(colors.onSurface, 0.38);
        paintGlyph(p, QRectF(12, (height() - 20) / 2.0, 20, 20), m_icon, color, 20);
        const QFont font = tilloraFont(14, 600);
        p.setFont(font);
        p.setPen(color);
        // The label begins after margin, glyph and gap (12 + 20 + 12 = 44) and stops 12 before the
        // right edge; a longer one is elided. A row 230 wide leaves 174 for it.
        const QRectF textRect(12 + 20 + 12, 0, width() - 12 - 20 - 12 - 12, height());
        p.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetricsF(font).elidedText(text(), Qt::ElideRight, textRect.width()));
    }

private:
    QString m_icon;
    bool m_danger;
    bool m_hovered = false;
};

// The question asked by confirmLogout. It signs nothing out itself: the buttons just end the
// dialog with accept or reject, and the caller acts on that result.
class LogoutDialog : public TilloraDialogShell
{
public:
    explicit LogoutDialog(QWidget *context)
        : TilloraDialogShell(context)
    {
        setObjectName(QStringLiteral("logoutDialog"));
        setWindowTitle(QStringLiteral("Logout?"));
        // A question is answered with a button (or Escape), as every confirmation is.
        setDismissible(true);
        setClosesOnOutsidePress(false);
        setCardRadius(14);
        setFillWidth(true);
        // The width limit is 400, or 80 less than the window when that is smaller: a 1000 px
        // window gives 400, a 420 px one 340.
        setMaximumCardSize([](const QSize &window) {
            return QSize(std::min(400, window.width() - 80), window.height() - 48);
        });
        auto *column = new QVBoxLayout(card());
        column->setContentsMargins(24, 24, 24, 0);
        column->setSpacing(16);
        auto *title = new TilloraLabel(QStringLiteral("Logout?"), AppTextStyles::title(),
                                       TilloraLabel::onSurface());
        title->setObjectName(QStringLiteral("logoutTitle"));
        auto *message = new TilloraLabel(QStringLiteral("Are you sure you want to log out?"),
                                         AppTextStyles::body(), TilloraLabel::onSurfaceVariant());
        message->setObjectName(QStringLiteral("logoutMessage"));
        message->setWordWrap(true);
        column->addWidget(title);
        column->addWidget(message);
        auto *actions = new QHBoxLayout;
        actions->setContentsMargins(-12, 8, -12, 8);
        actions->setSpacing(8);
        actions->addStretch(1);
        auto *cancel = new TilloraThemeButton(TilloraThemeButton::Kind::text,
                                              QStringLiteral("Cancel"), [this] { reject(); });
        cancel->setObjectName(QStringLiteral("cancelButton"));
        auto *confirm = new TilloraThemeButton(TilloraThemeButton::Kind::filled,
                                               QStringLiteral("Logout"), [this] { accept(); });
        confirm->setObjectName(QStringLiteral("confirmButton"));
        confirm->setIconName(QStringLiteral("logout"), 18);
        confirm->setColors(kTilloraDanger, QColor(0xFFFFFFFF));
        actions->addWidget(cancel);
        actions->addWidget(confirm);
        column->addLayout(actions);
        column->addSpacing(8);
    }
};

} // namespace

// Starts with the name "User" and no picture, so the avatar shows initials until loadUser
// finishes; that task starts here and is not awaited.
TilloraUserProfileButton::TilloraUserProfileButton(bool compact, int avatarSize, QWidget *parent)
    : QWidget(parent)
    , m_compact(compact)
    , m_avatarSize(avatarSize)
    , m_dashboardMode(TilloraUserSettingsState::snapshot().dashboardMode)
{
    setObjectName(QStringLiteral("userProfileButton"));
    setToolTip(QStringLiteral("User Profile"));
    setAccessibleName(QStringLiteral("User Profile"));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
    setSizePolicy(compact ? QSizePolicy::Fixed : QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto *avatar = new ProfileAvatar(avatarSize);
    avatar->setParent(this);
    avatar->move(compact ? 0 : kBoxPadding, compact ? 0 : kBoxPadding);
    avatar->setContent(m_pictureUrl, initials());
    // Kept as a plain QWidget because ProfileAvatar is local to this source; loadUser casts it
    // back, so nothing else may be stored here.
    m_avatar = avatar;
    followTheme(this);

    // The shown mode follows the settings while the button is shown.
    connect(&TilloraUserSettingsState::changes(), &ChangeCounter::changed, this, [this] {
        // The signal does not say which setting changed, so the mode is compared first and hosts
        // are told just when it differs.
        const QString mode = TilloraUserSettingsState::snapshot().dashboardMode;
        if (mode != m_dashboardMode) {
            m_dashboardMode = mode;
            Q_EMIT changed();
        }
    });
    loadUser();
}

QString TilloraUserProfileButton::initials() const
{
    return tilloraInitials(m_displayName);
}

// Names the mode a click leads to, not the current one. Anything but "pro", an empty value
// included, counts as lite.
QString TilloraUserProfileButton::dashboardModeLabel() const
{
    return m_dashboardMode == QStringLiteral("pro") ? QStringLiteral("Switch to Lite Dashboard")
                                                    : QStringLiteral("Switch to Pro Dashboard");
}

// Strings are trimmed and numbers turned into text; other types, null included, give an empty
// result. A full http or https address is kept as it is. Otherwise the base URL's path is dropped:
// with a base on port 8080 and path "/api", both "media/a.png" and "/media/a.png" end in
// ":8080/media/a.png".
QString TilloraUserProfileButton::mediaUrl(const QJsonValue &value)
{
    QString text;
    if (value.isString())
        text = value.toString();
    else if (value.isDouble())
        text = QString::number(value.toDouble());
    text = text.trimmed();
    if (text.isEmpty()) return {};
    if (text.startsWith(QStringLiteral("http://")) || text.startsWith(QStringLiteral("https://")))
        return text;
    const QUrl base = ApiClient::baseUrl();
    QString origin = base.scheme() + QStringLiteral("://") + base.host();
    if (base.port() != -1) origin += u':' + QString::number(base.port());
    return text.startsWith(u'/') ? origin + text : origin + u'/' + text;
}

QSize TilloraUserProfileButton::sizeHint() const
{
    if (m_compact) return QSize(m_avatarSize, m_avatarSize);
    return QSize(200, m_avatarSize + kBoxPadding * 2);
}

// The name is chosen in steps: the profile's full_name, then its username, then the stored
// full_name, then the stored username, then "User". Each is trimmed first, so a blank value falls
// through to the next. It runs at construction and again after openSettings has pushed its page.
QCoro::Task<> TilloraUserProfileButton::loadUser()
{
    QPointer<TilloraUserProfileButton> self(this);
    QString name =
        PreferencesStore::getString(QString::fromLatin1("full_name")).value_or(QString()).trimmed();
    if (name.isEmpty())
        name = PreferencesStore::getString(QString::fromLatin1("username"))
                   .value_or(QString())
                   .trimmed();

    std::optional<QJsonObject> profile;
    // A loader that is not set and one that throws are treated alike: the profile stays empty and
    // the stored name is used.
    if (const auto &loader = TilloraProfileHooks::profileLoader()) {
        try {
            profile = co_await loader();
        } catch (...) {
            profile.reset();
        }
    }
    // Stays empty without a profile, which clears a picture shown earlier and brings back the
    // initials.
    QString picture;
    if (!profile) {
        co_await TilloraUserSettingsState::restore();
    } else {
        QString fromProfile = profile->value(QString::fromLatin1("full_name")).toString().trimmed();
        if (fromProfile.isEmpty())
            fromProfile = profile->value(QString::fromLatin1("username")).toString().trimmed();
        if (!fromProfile.isEmpty()) name = fromProfile;
        picture = mediaUrl(profile->value(QString::fromLatin1("profile_image")));
        co_await TilloraUserSettingsState::apply(*profile);
    }
    // Up to here the coroutine has used only locals and static calls, because the button can be
    // deleted during any of the waits; members may be used from this line on.
    if (!self) co_return;
    m_displayName = name.isEmpty() ? QString::fromLatin1("User") : name;
    m_pictureUrl = picture;
    m_dashboardMode = TilloraUserSettingsState::snapshot().dashboardMode;
    static_cast<ProfileAvatar *>(m_avatar)->setContent(m_pictureUrl, initials());
    setAccessibleDescription(m_displayName);
    update();
    Q_EMIT changed();
}

// Shows the new mode before it is stored: from "pro" the field becomes "lite" at once, then takes
// the mode the settings return, or goes back to "pro" if storing throws. m_switching refuses a
// second call meanwhile, and openMenu disables the entry by it.
QCoro::Task<> TilloraUserProfileButton::switchDashboardMode()
{
    if (m_switching) co_return;
    QPointer<TilloraUserProfileButton> self(this);
    const QString previous = m_dashboardMode;
    const QString next = previous == QStringLiteral("pro") ? QString::fromLatin1("lite")
                                                           : QString::fromLatin1("pro");
    m_dashboardMode = next;
    m_switching = true;
    Q_EMIT changed();
    try {
        const TilloraUserSettingsSnapshot snapshot =
            co_await TilloraUserSettingsState::setDashboardMode(next);
        if (self) {
            m_dashboardMode = snapshot.dashboardMode;
            showTilloraSnackBar(
                window(), tilloraSnackBar(snapshot.dashboardMode == QStringLiteral("pro")
                                              ? QString::fromLatin1("Pro dashboard enabled.")
                                              : QString::fromLatin1("Lite dashboard enabled.")));
        }
    } catch (...) {
        if (self) {
            m_dashboardMode = previous;
            TilloraSnackBar bar =
                tilloraSnackBar(QString::fromLatin1("Dashboard mode could not be updated."), true);
            bar.durationMs = 4000;
            showTilloraSnackBar(this, bar);
        }
    }
    if (!self) co_return;
    // Reached after success and failure alike; without it the entry would stay disabled and later
    // calls would return at once.
    m_switching = false;
    Q_EMIT changed();
}

std::optional<QString> TilloraUserProfileButton::settingsRoute()
{
    if (const auto &route = TilloraProfileHooks::settingsRoute()) return route();
    return std::nullopt;
}

// Does nothing without a navigator or a settings route. Once the awaited push returns, the user is
// loaded again, so that edits made on the page can show in the button.
QCoro::Task<> TilloraUserProfileButton::openSettings()
{
    QPointer<TilloraUserProfileButton> self(this);
    Navigator *navigator = Navigator::of(this);
    const std::optional<QString> route = settingsRoute();
    if (!navigator || !route) co_return;
    QVariantMap arguments;
    // The employee route always opens the first section and takes no arguments.
    if (route->startsWith(QStringLiteral("/admin/")))
        arguments.insert(QString::fromLatin1("initialSection"), 0);
    co_await navigator->push(*route, arguments);
    if (self) co_await loadUser();
}

// Goes to "/landing" only when the dialog was accepted and the logout hook finished without
// throwing. A hook that is not set counts as not signed out, so the page stays then as well.
QCoro::Task<> TilloraUserProfileButton::confirmLogout()
{
    QPointer<TilloraUserProfileButton> self(this);
    const int answer = co_await awaitDialog(new LogoutDialog(this));
    if (answer != QDialog::Accepted || !self) co_return;

    QPointer<TilloraLoadingDialog> progress = showTilloraLoadingDialog(
        this, QString::fromLatin1("Logging out"), QString::fromLatin1("Ending your session."),
        QString::fromLatin1("logout"));
    // Taken now: once the session ends, the page's role guard may replace this page (and this
    // button with it) before the sign-out returns, and the sign-out still ends on "/landing".
    const QPointer<Navigator> navigator = Navigator::of(this);
    bool signedOut = false;
    if (const auto &logout = TilloraProfileHooks::logout()) {
        try {
            co_await logout();
            signedOut = true;
        } catch (...) {
            signedOut = false;
        }
    }
    if (progress) progress->finish();
    if (!signedOut) co_return; // the failure is not shown; the page stays
    // No member is touched after the logout wait, since the button may be gone by now; the guarded
    // locals are enough.
    if (navigator) navigator->replaceAll(QString::fromLatin1("/landing"));
}

// An open menu is returned as it is, so a second click does not stack another. Otherwise the
// entries are built anew, which fixes the mode label, the enabled state and the presence of
// "Settings" as of this moment.
TilloraPopupPanel *TilloraUserProfileButton::openMenu()
{
    if (m_menu) return m_menu;
    auto *menu = new TilloraPopupPanel(this);
    menu->setObjectName(QStringLiteral("profileMenu"));
    auto *column = new QVBoxLayout(menu->card());
    column->setContentsMargins(0, 8, 0, 8);
    column->setSpacing(0);
    const bool pro = m_dashboardMode == QStringLiteral("pro");
    auto *mode = new ProfileMenuEntry(pro ? QStringLiteral("space_dashboard")
                                          : QStringLiteral("workspace_premium"),
                                      dashboardModeLabel(), false);
    mode->setObjectName(QStringLiteral("dashboardModeAction"));
    mode->setEnabled(!m_switching);
    // A role without a settings page (an operator) gets no "Settings" entry.
    ProfileMenuEntry *settings = nullptr;
    if (settingsRoute()) {
        settings =
            new ProfileMenuEntry(QStringLiteral("settings"), QStringLiteral("Settings"), false);
        settings->setObjectName(QStringLiteral("settingsAction"));
    }
    auto *about =
        new ProfileMenuEntry(QStringLiteral("info_outline"), QStringLiteral("About"), false);
    about->setObjectName(QStringLiteral("aboutAction"));
    auto *logout = new ProfileMenuEntry(QStringLiteral("logout"), QStringLiteral("Logout"), true);
    logout->setObjectName(QStringLiteral("logoutAction"));
    column->addWidget(mode);
    if (settings) column->addWidget(settings);
    column->addWidget(about);
    column->addWidget(new TilloraDivider);
    column->addWidget(logout);
    QPointer<TilloraUserProfileButton> self(this);
    // Each action runs after the menu has closed.
    auto after = [menu, self](std::function<void(TilloraUserProfileButton *)> action) {
        menu->close();
        // The zero timer lets the click handler of the closing menu return before a dialog or page
        // opens. The button is the timer's context and is checked again, so the action is skipped
        // if it is gone.
        QTimer::singleShot(0, self, [self, action] {
            if (self) action(self);
        });
    };
    connect(mode, &QAbstractButton::clicked, menu,
            [after] { after([](TilloraUserProfileButton *b) { b->switchDashboardMode(); }); });
    if (settings)
        connect(settings, &QAbstractButton::clicked, menu,
                [after] { after([](TilloraUserProfileButton *b) { b->openSettings(); }); });
    connect(about, &QAbstractButton::clicked, menu, [after] {
        after([](TilloraUserProfileButton *b) { awaitDialog(new TilloraAboutDialog(b)); });
    });
    connect(logout, &QAbstractButton::clicked, menu,
            [after] { after([](TilloraUserProfileButton *b) { b->confirmLogout(); }); });
    m_menu = menu;
    // As wide as the longest entry wants (glyph, gaps, label), within 200..280.
    const QFontMetricsF metrics(tilloraFont(14, 600));
    qreal widest = 0;
    for (const ProfileMenuEntry *entry : {mode, settings, about, logout}) {
        if (entry) widest = std::max(widest, metrics.horizontalAdvance(entry->text()));
    }
    // The trailing 16 is 4 more than the margin the entry paints with, so rounding does not elide
    // the longest label. A label 170 wide gives 12 + 20 + 12 + 170 + 16 = 230; one of 240 gives
    // 300, held to 280.
    const int menuWidth = std::clamp(int(std::ceil(12 + 20 + 12 + widest + 16)), 200, 280);
    const QWidget *top = window();
    // A full-width button makes the menu at least as wide as itself, even above 280: 230 with a
    // 320 px button gives 320. Compact passes 0, so the clamped width stands. The anchor is 8 px
    // above the button's top left corner, in screen coordinates like the window rectangle.
    menu->popupAt(mapToGlobal(QPoint(0, -8)), std::max(menuWidth, m_compact ? 0 : width()),
                  QRect(top->mapToGlobal(QPoint(0, 0)), top->size()));
    return menu;
}

// Opens on release and only inside the button, so dragging away before letting go cancels the
// click.
void TilloraUserProfileButton::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        openMenu();
        event->accept();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void TilloraUserProfileButton::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return ||
        event->key() == Qt::Key_Enter) {
        openMenu();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TilloraUserProfileButton::enterEvent(QEnterEvent *event)
{
    m_hovered = true;
    update();
    QWidget::enterEvent(event);
}

void TilloraUserProfileButton::leaveEvent(QEvent *event)
{
    m_hovered = false;
    update();
    QWidget::leaveEvent(event);
}

// Compact draws nothing here, as the avatar child paints itself. In the full form the tint for
// hover or keyboard focus goes under the border and the name.
void TilloraUserProfileButton::paintEvent(QPaintEvent *)
{
    if (m_compact) return;
    const TilloraKitColors colors = TilloraKitColors::current();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(box, 8, 8);
    p.fillPath(path, colors.surface);
    if (m_hovered || hasFocus()) p.fillPath(path, withAlpha(colors.onSurface, 0.04));
    p.setPen(QPen(colors.divider, 1));
    p.drawPath(path);
    const QFont font = tilloraFont(13, 700);
    p.setFont(font);
    p.setPen(colors.onSurface);
    const qreal x = kBoxPadding + m_avatarSize + 12;
    // What remains right of the avatar: a 200 px button with a 44 px avatar leaves 200 - 66 - 10 =
    // 124 for the name before it is elided.
    const QRectF textRect(x, 0, width() - x - kBoxPadding, height());
    p.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetricsF(font).elidedText(m_displayName, Qt::ElideRight, textRect.width()));
}

} // namespace mirvanto
