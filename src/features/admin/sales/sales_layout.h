#pragma once

#include "features/admin/sales/sales_access.h"
#include "shared/widgets/tillora_sidebar_item.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QVariantMap>
#include <QWidget>

#include <functional>
#include <optional>

namespace mirvanto {

class TilloraModuleFrame;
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
// "Home".
class SalesSidebar
{
public:
    struct Actions
    {
        std::function<void(const QString &route, const QVariantMap &args)> open;
        std::function<void()> newInvoice;
        std::function<void()> backHome;
    };

    SalesSidebar() = delete;

    // The entries for an access (pure; the tests read the titles); the entry of the page at
    // `currentRoute` (an editor counts as its list) is the selected one.
    static QList<TilloraSidebarItem> buildItems(const SalesAccess &access, const Actions &actions,
                                                const QString &currentRoute = {});
};

// The frame of every sales page: the kit's module frame with the sales menu, the module header,
// the sidebar docked beside the pages on wide windows (1000 or more) or in a drawer, and on
// narrow windows a header that hides while the content scrolls down and a floating menu button.
class SalesLayout : public QWidget
{
    Q_OBJECT
public:
    explicit SalesLayout(QWidget *content, QWidget *parent = nullptr);

    void setTitle(const QString &title);
    void setMobileHeader(const std::optional<SalesMobileHeaderData> &data);
    void setSidebarHidden(bool hidden);

    QString title() const { return m_title; }
    bool isWide() const;
    bool sidebarHidden() const;
    bool mobileHeaderVisible() const;
    QWidget *content() const;
    TilloraModuleFrame *frame() const { return m_frame; }
    TilloraModuleHeader *header() const { return m_header; }
    TilloraSidebar *dockedSidebar();
    TilloraSidebar *drawerSidebar() const;
    QWidget *menuButton();
    void openDrawer();
    void closeDrawer();
    bool isDrawerOpen() const;

    // One scroll report from the content: vertical or not, the offset and the movement of an
    // update (none: worked out from the remembered offset).
    void handleMobileScroll(Qt::Orientation orientation, double offset,
                            std::optional<double> delta = {});
    // Rebuilds the sidebar entries (the access in scope changed).
    void refreshSidebars();
    // The nested navigator's top route: its sidebar entry shows selected.
    void setCurrentRoute(const QString &route);
    // Follows the scroll areas of the page in front (called when the page changes).
    void watchScrolling();

    static constexpr int kWideBreakpoint = 1000;
    static constexpr int kSidebarWidth = 250;

private:
    void rebuildHeader();

    QString m_title;
    QString m_route;
    std::optional<SalesMobileHeaderData> m_mobileHeader;
    TilloraModuleFrame *m_frame = nullptr;
    TilloraModuleHeader *m_header = nullptr;
};

} // namespace mirvanto
