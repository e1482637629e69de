/*
 * Registers two widget factories with the sales hooks so that sales screens can embed service
 * expense screens. A factory copies the call's arguments into an options struct, builds the screen
 * and hands back the currency scope that wraps it.
 */
#include "routes/module_hooks.h"

#include "features/admin/sales/sales_service_usage_hooks.h"
#include "features/admin/services/services_currency.h"
#include "features/admin/services/services_product_expense_list_screen.h"
#include "features/admin/services/services_tab_expense_new.h"

namespace mirvanto {

void installModuleHooks()
{
    // The list factory stands for both: the two are set in the same call, so one check is enough
    // to make a repeated call do nothing.
    if (SalesServiceUsageHooks::hasListFactory()) return;
    SalesServiceUsageHooks::setListFactory(
        [](const SalesServiceUsageArgs &args, QWidget *parent) -> QWidget * {
            ProductExpenseListOptions options;
            options.businessId = args.businessId;
            options.opener = args.openProductExpense;
            options.access =
                ServicesAccess::fromPermissionCodes(args.codes, args.fullAccess, args.homeRoute);
            options.requiresServiceItem = true;
            options.productLabel = QStringLiteral("Product Expense");
            options.moneyLabel = QStringLiteral("Money Expense");
            options.expenseContext = false;
            // The returned widget is the scope, which is given `parent`, so the embedding side
            // places the scope and not the screen inside it.
            auto *scope = new ServicesCurrencyScope(nullptr, parent);
            scope->setChild(new ServicesProductExpenseListScreen(options));
            return scope;
        });
    SalesServiceUsageHooks::setEditorFactory(
        [](const SalesServiceUsageArgs &args, QWidget *parent) -> QWidget * {
            ServicesExpenseEditorOptions options;
            options.businessId = args.businessId;
            options.mode = ExpenseMode::products;
            options.usageId = args.usageId;
            options.access =
                ServicesAccess::fromPermissionCodes(args.codes, args.fullAccess, args.homeRoute);
            options.requiresServiceItem = true;
            options.requiresMoneyServiceItem = false;
            options.expenseContext = false;
            auto *scope = new ServicesCurrencyScope(nullptr, parent);
            scope->setChild(new ServicesTabExpenseNew(options));
            return scope;
        });
}

} // namespace mirvanto
