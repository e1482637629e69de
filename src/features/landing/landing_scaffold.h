#pragma once

#include <QList>
#include <QMargins>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

class QAbstractButton;
class QHBoxLayout;
class QVariantAnimation;

namespace mirvanto {

class LandingButton;
class LandingMenu;

// One entry of the public site's navigation.
struct LandingNavEntry
{
    QString label;
    QString route;
    int index = 0;
    QString icon;
};

// The ten entries in page-number order (the narrow menu), and the wide header's two splits.
const QList<LandingNavEntry> &landingNavEntries();
QList<int> landingPrimaryDesktopNav(); // Home, Features, Pricing, Solutions, Contact
QList<int> landingMoreDesktopNav();    // Industries, Security, Partners, Blog, FAQ

// The frame of every public page: a fixed header (brand, navigation, sign-in) over the page's
// own scrolling body. The page number alone decides the active navigation entry. Windows
// narrower than 1120 px get the narrow header, whose menu takes over the navigation.
class LandingScaffold : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kWideHeaderMinWidth = 1120;

    LandingScaffold(QWidget *body, int activeIndex, QWidget *parent = nullptr);

    int activeIndex() const { return m_activeIndex; }
    bool hasWideHeader() const;
    QWidget *body() const { return m_body; }

    // Moves to another public page: nothing when it already shows, else the current route is
    // replaced, so moving between public pages never deepens the back stack.
    void go(const QString &route);
    // Opens the navigation menu in the form of the current header; it closes by itself.
    LandingMenu *openMenu();
    LandingMenu *menu() const { return m_menu; }
    // The wide menu's right margin, lining the panel up under the centred header's right end.
    static int wideMenuRightMargin(int windowWidth);

    // Pushes the sign-in screen over the page.
    void openLogin();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    // A header bar named `objectName` with the back button, what `fill` adds to its row, and
    // a hairline under it.
    QWidget *headerBar(const QString &objectName, const QMargins &margins, int spacing,
                       const std::function<void(QWidget *, QHBoxLayout *)> &fill);
    QWidget *buildWideHeader();
    QWidget *buildNarrowHeader();
    void updateHeaderForm();

    int m_activeIndex = 0;
    QWidget *m_body = nullptr;
    QWidget *m_wide = nullptr;
    QWidget *m_narrow = nullptr;
    QList<QWidget *> m_backButtons;
    QPointer<LandingMenu> m_menu;
};

// The navigation menu over the whole window: a blurred, dimmed backdrop and a panel, a bottom
// sheet on narrow windows or a drop-down under the header on wide ones.
class LandingMenu : public QWidget
{
    Q_OBJECT
public:
    LandingMenu(LandingScaffold *scaffold, bool mobile);

    bool isMobile() const { return m_mobile; }
    QWidget *panel() const { return m_panel; }
    // The entry tiles in their order (object names "landingMenuTile-<route>").
    QList<QAbstractButton *> tiles() const { return m_tiles; }
    // Where the panel goes in a window of `size`.
    static QRect panelGeometry(const QSize &window, bool mobile, int contentHeight);

    // Closes the menu, then moves to `thenGo` or signs in; the panel fades out meanwhile.
    void close(const QString &thenGo = {}, bool thenLogin = false);
    bool isClosing() const { return m_closing; }

    static constexpr int kTransitionMs = 220;
    // The panel's place at a point t (0 to 1) of its opening or closing, for its place `target`.
    static QRect transitionGeometry(const QRect &target, bool mobile, double t);

Q_SIGNALS:
    void closed();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void place();
    void animate(bool in);

    QPointer<LandingScaffold> m_scaffold;
    bool m_mobile;
    QPixmap m_backdrop;
    QWidget *m_panel = nullptr;
    QWidget *m_content = nullptr;
    QList<QAbstractButton *> m_tiles;
    bool m_closing = false;
    double m_shown = 0.0; // how far the backdrop and panel have come in
    QPointer<QVariantAnimation> m_transition;
};

} // namespace mirvanto
