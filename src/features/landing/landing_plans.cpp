/*
 * Holds the fixed table of plans that the pricing page turns into cards, in the order they are
 * listed.
 */
#include "features/landing/landing_plans.h"

namespace mirvanto {

// Builds the list on the first call and returns the same one afterwards. Its strings are literals,
// so nobody has to free them.
const QList<LandingPlan> &landingPlans()
{
    // Entries are positional, in the field order of LandingPlan. planCard compares the name with
    // "Enterprise" to choose its button text and adds " Monthly" after the price, so the price
    // stands without a period.
    static const QList<LandingPlan> list = {
        {"Starter",
         "Ganacsiyada yaryar",
         "$9.99",
         "Starter",
         {"2 Users", "Sales", "Products", "Inventory", "Customers", "Basic Reports", "1 Branch"},
         {"WhatsApp", "AI", "Multi Branch", "Advanced Reports"},
         false},
        {"Professional",
         "Ganacsiyada koraya",
         "$49.99",
         "Most Popular",
         {"5 Users", "Sales", "Inventory", "Customers", "Suppliers", "Expenses", "Accounting",
          "Advanced Reports", "2 Branches", "WhatsApp Manual Messaging"},
         {"AI", "Automation"},
         true},
        {"Business",
         "Ganacsiyada waaweyn",
         "$149.99",
         "Business",
         {"15 Users", "Multi Branch", "Accounting Full", "Employee Management", "Advanced Reports",
          "Audit Logs", "Role Permissions", "WhatsApp Integration", "Automated Messages",
          "Scheduled Reports"},
         {"AI Assistant"},
         false},
        {"Enterprise",
         "Shirkadaha waaweyn",
         "$299.00",
         "Enterprise",
         {"Unlimited Users", "Unlimited Branches", "Full Accounting", "Full Reporting",
          "API Access", "WhatsApp Integration", "Auto Messages", "AI Assistant", "AI Reports",
          "AI Insights", "Priority Support", "Custom Features"},
         {},
         false},
    };
    return list;
}

} // namespace mirvanto
