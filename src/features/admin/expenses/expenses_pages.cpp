#include "features/admin/expenses/expenses_pages.h"

#include "features/admin/expenses/expenses_dashboard_page.h"
#include "features/admin/expenses/expenses_nav.h"
#include "features/admin/expenses/expenses_page.h"
#include "features/admin/expenses/expenses_recurring_page.h"
#include "features/placeholder/placeholder_page.h"

namespace mirvanto {

QWidget *createExpensesPage(const QString &resolvedRoute, const ExpensesAccess &access)
{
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
    PlaceholderPage::Options options;
    options.detail = QStringLiteral("Module route %1").arg(resolvedRoute);
    auto *page = new PlaceholderPage(access.titleForRoute(resolvedRoute), options);
    page->setObjectName(QStringLiteral("expensesPlaceholder"));
    return page;
}

} // namespace mirvanto
