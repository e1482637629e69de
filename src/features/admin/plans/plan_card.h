#pragma once

#include "features/admin/plans/models/plan_item.h"
#include "features/admin/plans/plans_ui.h"

#include <QDate>

#include <functional>

namespace mirvanto {

// One plan in the grid of the plans screen: name, status badge, description, progress ring,
// days left, length and dates. The whole card opens the plan. Compact below 700 px content.
class PlanCard : public plans_ui::ClickableFrame
{
public:
    PlanCard(const PlanItem &plan, bool compact, std::function<void()> onOpen,
             QWidget *parent = nullptr, QDate today = QDate::currentDate());

    // 100 for a completed plan, else the server's progress held to 0..100.
    static double shownProgress(const PlanItem &plan);
    // Whole calendar days from the start day to the end day; at least 1.
    static int durationDays(const PlanItem &plan);
    // 0 for a completed plan; else calendar days from today to the end day, held to
    // 0..durationDays.
    static int daysLeft(const PlanItem &plan, const QDate &today);
    static QString statusText(const PlanItem &plan);
};

} // namespace mirvanto
