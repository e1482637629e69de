/*
 * Picks the page widget for a resolved expenses route, hands it the access, and returns it without
 * giving it a parent, so the caller has to place or delete it.
 */
#include "features/admin/expenses/expenses_pages.h"

#include "features/admin/expenses/expenses_dashboard_page.h"
#include "features/admin/expenses/expenses_nav.h"
#include "features/admin/expenses/expenses_page.h"
#include "features/admin/expenses/expenses_recurring_page.h"
#include "shared/ui/tillora_button.h"
#include "shared/ui/tillora_load_failure_panel.h"

#include <QtGlobal>

namespace mirvanto {

QWidget *createExpensesPage(const QString &resolvedRoute, const ExpensesAccess &access)
{
    // Both routes open the same list page: kExpenses shows the create button, kExpensesNew leaves
    // it out and starts the new-expense action instead.
    if (resolvedRoute == ExpensesNav::kExpenses || resolvedRoute == ExpensesNav::kExpensesNew) {
        ExpensesPage::Options options;
        options.access = access;
        options.showCreateButton = resolvedRoute == ExpensesNav::kExpenses;
        options.initialAction = resolvedRoute == ExpensesNav::kExpensesNew
                                    ? ExpensesInitialAction::newExpense
                                    : ExpensesInitialAction::none;
        return new ExpensesPage(options);
    }
    if (resolvedRoute == ExpensesNav::kDashboard) return new ExpensesDashboardPage(access);
    if (resolvedRoute == ExpensesNav::kMonthly) return new RecurringExpensesPage(access);
    // Every route the access resolves to has its page above; another one is a fault.
    qCritical("createExpensesPage: no page for the route \"%s\"", qPrintable(resolvedRoute));
    // Stops debug builds only; where asserts are compiled out the panel below is returned, so the
    // caller gets a widget and not null.
    Q_ASSERT_X(false, "createExpensesPage", "a resolved route without a page");
    auto *failure = new TilloraLoadFailurePanel(QStringLiteral("This page is not available"));
    failure->setObjectName(QStringLiteral("expensesUnknownRoute"));
    failure->setMessage(resolvedRoute);
    // Trying again cannot help an unknown route.
    failure->retryButton()->hide();
    return failure;
}

} // namespace mirvanto
