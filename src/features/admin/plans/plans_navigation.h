#pragma once

#include "features/admin/plans/plans_links.h"
#include "shared/widgets/tillora_sidebar_item.h"

#include <QList>
#include <QWidget>

#include <functional>
#include <optional>

namespace mirvanto::plans_navigation {

// The screen a plans sidebar belongs to.
enum class Screen { Plans, TasksBoard };

// Pushes the workspace's home route, or goes back to the first page when the navigator has no
// such route.
void goHome(QWidget *from, const PlansLinks &links);

// The entries of both plans screens' sidebar: "Plans", "Tasks Dashboard" and "Back Home".
// `onPlans` and `onBoard` are what the first two do; `selected` marks the one in front (the
// plans entry only while the plans overview shows).
QList<TilloraSidebarItem> sidebar(QWidget *screen, const PlansLinks &links,
                                  std::function<void()> onPlans, std::function<void()> onBoard,
                                  std::optional<Screen> selected);

} // namespace mirvanto::plans_navigation
