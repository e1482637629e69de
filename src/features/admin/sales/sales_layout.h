#pragma once

#include "features/admin/sales/sales_access.h"
#include "shared/widgets/tillora_sidebar_item.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QVariantAnimation;

namespace mirvanto {

class TilloraDrawer;
class TilloraModuleHeader;
class TilloraSidebar;

// The narrow-window header content a sales page installs (SalesModule::setMobileHeader). Two
// values are equal when the three texts match and the action lists are of the same length.
struct SalesMobileHeaderData
{
    QString title;
    QString leftText;
    QString rightText;
    // Factories of the action buttons: the header is rebuilt from them each time it shows.
    QList<std::function<QWidget *(QWidget *parent)>> actions;

    bool operator==(const SalesMobileHeaderData &other) const
    {
        return title == other.title && leftText == other.leftText && rightText == other.rightText &&
               actions.size() == other.actions.size();
    }
};

// The workspace's menu: one entry per page the access allows, the "Create New" group and
// "Home". It keeps the widget it acts from (the layout), so it works from the drawer too.
class SalesSidebar : public QWidget
{
    Q_OBJECT
public:
    struct Actions
    {
        std::function<void(const QString &route, const QVariantMap &args)> open;
        std::function<void()> newInvoice;
        std::function<void()> backHome;
    };

    SalesSidebar(bool docked, QWidget *context, QWidget *parent = nullptr);

    bool isDocked() const { return m_docked; }
    TilloraSidebar *sidebar() const { return m_sidebar; }
    // Reads the access in scope of the context again.
    void rebuild();

    // The entries for an access (pure; the tests read the titles).
    static QList<TilloraSidebarItem> buildItems(const SalesAccess &access, const Actions &actions);

    // Called before an action when this sidebar lives in a drawer (closes it).
    void setCloseDrawer(std::function<void()> close) { m_closeDrawer = std::move(close); }

private:
    void runAction(std::function<void()> action);

    bool m_docked;
    QPointer<QWidget> m_context;
    TilloraSidebar *m_sidebar = nullptr;
    std::function<void()> m_closeDrawer;
};

// The frame of every sales page: the module header, the sidebar docked beside the pages on
// wide windows (1000 or more) or in a drawer, and on narrow windows a header that hides while
// the content scrolls down and a floating menu button.
class SalesLayout : public QWidget
{
    Q_OBJECT
public:
    explicit SalesLayout(QWidget *content, QWidget *parent = nullptr);

    void setTitle(const QString &title);
    void setMobileHeader(const std::optional<SalesMobileHeaderData> &data);
    void setSidebarHidden(bool hidden);

    QString title() const { return m_title; }
    bool isWide() const { return m_wide; }
    bool sidebarHidden() const { return m_sidebarHidden; }
    bool mobileHeaderVisible() const { return m_mobileHeaderVisible; }
    QWidget *content() const { return m_content; }
    TilloraModuleHeader *header() const { return m_header; }
    SalesSidebar *dockedSidebar() const { return m_docked; }
    SalesSidebar *drawerSidebar() const { return m_drawerSidebar; }
    QWidget *menuButton() const { return m_menuButton; }
    void openDrawer();
    void closeDrawer();
    bool isDrawerOpen() const;

    // One scroll report from the content: vertical or not, the offset and the movement of an
    // update (none: worked out from the remembered offset).
    void handleMobileScroll(Qt::Orientation orientation, double offset,
                            std::optional<double> delta = {});
    // Rebuilds the sidebars (the access in scope changed).
    void refreshSidebars();
    // Follows the scroll areas of the page in front (called when the page changes).
    void watchScrolling();

    static constexpr int kWideBreakpoint = 1000;
    static constexpr int kSidebarWidth = 250;

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void rebuildHeader();
    void rebuildDrawer();
    void place();
    void setMobileHeaderVisible(bool visible);

    QPointer<QWidget> m_content;
    QString m_title;
    std::optional<SalesMobileHeaderData> m_mobileHeader;
    bool m_sidebarHidden = false;
    bool m_wide = true;
    bool m_mobileHeaderVisible = true;
    double m_lastScrollOffset = 0;
    double m_headerShift = 0; // 0 visible, 1 hidden
    TilloraModuleHeader *m_header = nullptr;
    SalesSidebar *m_docked = nullptr;
    SalesSidebar *m_drawerSidebar = nullptr;
    TilloraDrawer *m_drawer = nullptr;
    QWidget *m_menuButton = nullptr;
    QVariantAnimation *m_animation = nullptr;
    QList<QPointer<QObject>> m_watched;
};

} // namespace mirvanto
