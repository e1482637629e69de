/*
 * Builds the sidebar entries of the plans screens and carries out the way home, which the last
 * entry starts through goHome.
 */
#include "features/admin/plans/plans_navigation.h"

#include "platform/navigator.h"

#include <QPointer>
#include <QString>

namespace mirvanto::plans_navigation {

void goHome(QWidget *from, const PlansLinks &links)
{
    Navigator *nav = Navigator::of(from);
    if (!nav) return;
    if (nav->hasRoute(links.homeRoute)) {
        nav->push(links.homeRoute);
        return;
    }
    // Testing the result of pop() ends the loop when it returns false; the depth alone might then
    // never fall.
    while (nav->depth() > 1 && nav->pop()) {
    }
}

QList<TilloraSidebarItem> sidebar(QWidget *screen, const PlansLinks &links,
                                  std::function<void()> onPlans, std::function<void()> onBoard,
                                  std::optional<Screen> selected)
{
    // The callback may run after the screen is deleted; the QPointer is null by then and the click
    // does nothing.
    QPointer<QWidget> self(screen);
    QList<TilloraSidebarItem> items;
    items.append(sidebarItem(QStringLiteral("dashboard"), QStringLiteral("Plans"),
                             std::move(onPlans), selected == Screen::Plans));
    items.append(sidebarItem(QStringLiteral("task_alt"), QStringLiteral("Tasks Dashboard"),
                             std::move(onBoard), selected == Screen::TasksBoard));
    items.append(sidebarItem(QStringLiteral("home"), QStringLiteral("Back Home"), [self, links] {
        if (self) goHome(self, links);
    }));
    return items;
}

} // namespace mirvanto::plans_navigation
