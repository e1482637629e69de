#pragma once

#include <QList>

namespace mirvanto {

// One plan the landing pages offer, in the words they show.
struct LandingPlan
{
    const char *name;
    const char *audience;
    const char *price;
    // The ribbon's words when the plan is highlighted.
    const char *badge;
    QList<const char *> included;
    QList<const char *> excluded;
    bool highlighted;
};

// The plans, cheapest first.
const QList<LandingPlan> &landingPlans();

} // namespace mirvanto
