#pragma once

#include "shared/widgets/tillora_sidebar_item.h"

#include <QList>
#include <QString>

#include <functional>

namespace mirvanto {

// The inventory module's menu: one entry per menu item whose route is allowed, in menu order,
// the current one selected, then always "Back Home".
class InventorySidebar
{
public:
    InventorySidebar() = delete;

    static QList<TilloraSidebarItem> entries(const QString &currentRoute,
                                             const QList<QString> &allowedRoutes,
                                             std::function<void(const QString &route)> navigate,
                                             std::function<void()> goHome);

    static constexpr int kWidth = 260;
};

} // namespace mirvanto
