#pragma once

#include <QJsonValue>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <QCoroTask>

#include <optional>

namespace mirvanto {

class TilloraPopupPanel;

// The signed-in user's button at the foot of the sidebar (and, compact, in dashboard headers):
// the avatar and display name; its menu switches the dashboard between "pro" and "lite", opens
// the settings page of the signed-in role (see settingsRoute()) and signs out after a
// confirmation, then shows "/landing". The session and route parts it needs are wired through
// TilloraProfileHooks.
class TilloraUserProfileButton : public QWidget
{
    Q_OBJECT
public:
    explicit TilloraUserProfileButton(bool compact = false, int avatarSize = 44,
                                      QWidget *parent = nullptr);

    QString displayName() const { return m_displayName; }
    QString pictureUrl() const { return m_pictureUrl; }
    QString dashboardMode() const { return m_dashboardMode; }
    bool isSwitching() const { return m_switching; }
    bool isCompact() const { return m_compact; }
    QString initials() const;

    // The menu's first entry label for the shown mode.
    QString dashboardModeLabel() const;
    // Opens the menu (as a tap does) and returns it.
    TilloraPopupPanel *openMenu();

    QCoro::Task<> loadUser();
    QCoro::Task<> switchDashboardMode();
    QCoro::Task<> openSettings();
    QCoro::Task<> confirmLogout();

    // A profile value made absolute against the server's origin ("" for none).
    static QString mediaUrl(const QJsonValue &value);
    // Where "Settings" leads, as TilloraProfileHooks::settingsRoute() answers
    // (AppRoutes::settingsRouteForRole of the stored role in the app); a route under "/admin/" is
    // opened with {"initialSection": 0}. None: the menu has no "Settings" entry.
    static std::optional<QString> settingsRoute();

    QSize sizeHint() const override;

Q_SIGNALS:
    // The shown name, picture or mode changed.
    void changed();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    bool m_compact;
    int m_avatarSize;
    QString m_displayName = QStringLiteral("User");
    QString m_pictureUrl;
    QString m_dashboardMode;
    bool m_switching = false;
    bool m_hovered = false;
    QWidget *m_avatar = nullptr;
    QPointer<TilloraPopupPanel> m_menu;
};

} // namespace mirvanto
