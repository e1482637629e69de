/*
 * Builds the sidebar entries by walking the full menu and skipping routes that are not allowed, so
 * the order of allowedRoutes does not matter. Each click handler holds its own copy of route and
 * callback and so can run after entries() has returned; an empty callback makes the click do
 * nothing.
 */
#include "features/admin/inventory/shell/inventory_sidebar.h"

#include "features/admin/inventory/inventory_menu_item.h"

namespace mirvanto {

QList<TilloraSidebarItem>
InventorySidebar::entries(const QString &currentRoute, const QList<QString> &allowedRoutes,
                          std::function<void(const QString &route)> navigate,
                          std::function<void()> goHome)
{
    QList<TilloraSidebarItem> items;
    for (const InventoryMenuItem &menu : InventoryMenuItem::all()) {
        if (!allowedRoutes.contains(menu.route)) continue;
        items.push_back(sidebarItem(
            menu.icon, menu.title,
            [navigate, route = menu.route] {
                if (navigate) navigate(route);
            },
            menu.route == currentRoute));
    }
    items.push_back(sidebarItem(QStringLiteral("home"), QStringLiteral("Back Home"), [goHome] {
        if (goHome) goHome();
    }));
    return items;
}

} // namespace mirvanto
