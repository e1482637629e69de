#pragma once

#include <QList>
#include <QString>

namespace mirvanto {

// One entry of the inventory module's menu: what the sidebar shows and the route it opens.
struct InventoryMenuItem
{
    QString title;
    QString icon; // a glyph name of the icon font
    QString route;

    // The module's eight entries in menu order, from the dashboard to the movements.
    static const QList<InventoryMenuItem> &all();
    // The routes of all(), in menu order.
    static const QList<QString> &routes();
};

} // namespace mirvanto
