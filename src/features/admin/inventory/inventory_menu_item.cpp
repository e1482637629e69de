/*
 * Holds the inventory menu as one fixed table and derives the route list from it, so order and
 * length agree. Both lists are built once, at first use, and handed out by const reference, so
 * callers share them.
 */
#include "features/admin/inventory/inventory_menu_item.h"

namespace mirvanto {

const QList<InventoryMenuItem> &InventoryMenuItem::all()
{
    static const QList<InventoryMenuItem> items = {
        {QStringLiteral("Dashboard"), QStringLiteral("space_dashboard"),
         QStringLiteral("/inventory")},
        {QStringLiteral("Warehouses"), QStringLiteral("store_mall_directory"),
         QStringLiteral("/inventory/warehouses")},
        {QStringLiteral("Stock Balances"), QStringLiteral("inventory_2"),
         QStringLiteral("/inventory/balances")},
        {QStringLiteral("Counts"), QStringLiteral("checklist_rtl"),
         QStringLiteral("/inventory/counts")},
        {QStringLiteral("Transfers"), QStringLiteral("compare_arrows"),
         QStringLiteral("/inventory/transfers")},
        {QStringLiteral("Adjustments"), QStringLiteral("edit_note"),
         QStringLiteral("/inventory/adjustments")},
        {QStringLiteral("Historical Stock"), QStringLiteral("history"),
         QStringLiteral("/inventory/historical")},
        {QStringLiteral("Movements"), QStringLiteral("swap_vert"),
         QStringLiteral("/inventory/movements")},
    };
    return items;
}

const QList<QString> &InventoryMenuItem::routes()
{
    // The lambda runs only on the first call and builds all() if nothing has yet. Index n means
    // the same entry in both lists: routes()[2] is "/inventory/balances", the route of "Stock
    // Balances".
    static const QList<QString> routes = [] {
        QList<QString> out;
        for (const InventoryMenuItem &item : all())
            out.push_back(item.route);
        return out;
    }();
    return routes;
}

} // namespace mirvanto
