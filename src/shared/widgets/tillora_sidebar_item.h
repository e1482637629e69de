#pragma once

#include <QList>
#include <QString>

#include <functional>

namespace mirvanto {

// One entry of the sidebar. An entry with children opens a pop-up of them when chosen (its own
// action is not called); children's own children are not shown (one level only).
struct TilloraSidebarItem
{
    QString icon; // glyph name
    QString title;
    std::function<void()> onTap;
    bool selected = false;
    QList<TilloraSidebarItem> children;
};

// An entry without children.
inline TilloraSidebarItem sidebarItem(const QString &icon, const QString &title,
                                      std::function<void()> onTap, bool selected = false)
{
    TilloraSidebarItem item;
    item.icon = icon;
    item.title = title;
    item.onTap = std::move(onTap);
    item.selected = selected;
    return item;
}

} // namespace mirvanto
