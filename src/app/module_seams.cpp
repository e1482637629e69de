/*
 * Connects modules that do not include each other's screens: one module holds a hook, and the
 * functions here turn its request into the arguments of a screen built elsewhere.
 * installModuleSeams() registers them, and the widgets are made later, when a module calls its
 * hook. MirvantoClientBoot runs it in its constructor, before the root application exists, so the
 * hooks are in place when the first route opens. Nothing here keeps a widget it returns; placing
 * it is up to the caller.
 */
#include "app/module_seams.h"

#include "features/admin/customers/customers_seams.h"
#include "features/admin/daily_cash/daily_buckets_page.h"
#include "features/admin/daily_cash/daily_cash_closing_page.h"
#include "features/admin/daily_cash/daily_cash_nav.h"
#include "features/admin/daily_cash/session_screen.h"
#include "features/admin/employees/employee_access_tab.h"
#include "features/admin/expenses/expenses_seams.h"
#include "features/admin/home/admin_dashboard_screen.h"
#include "features/admin/home/pro/admin_pro_dashboard_screen.h"
#include "features/admin/payments/tab_accounts.h"
#include "features/admin/purchases/purchase_screen_installer.h"
#include "features/admin/sales/customer_payments/costumer_payments_page.h"
#include "features/admin/sales/editor/sale_editor_screen.h"
#include "features/admin/sales/list/sales_list_screen.h"
#include "features/admin/sales/picker/barcode_lookup.h"
#include "features/admin/sales/picker/pick_items_dialog.h"
#include "features/admin/sales/picker/register_product_dialog.h"
#include "features/admin/sales/sales_screen_hooks.h"
#include "features/admin/services/services_currency.h"
#include "features/admin/services/services_product_expense_list_screen.h"
#include "features/admin/services/services_tab_expense_new.h"
#include "features/admin/settings/business_settings_page.h"
#include "features/admin/settings/settings_seams.h"
#include "features/admin/suppliers/supplier_form_hooks.h"
#include "features/admin/suppliers/supplier_form_sheet.h"
#include "shared/widgets/product_picker.h"

#include <QPointer>

#include <QCoroTask>

namespace mirvanto {

namespace {

// Returns a page that has been given no parent, so the caller has to put it into a widget tree or
// delete it.
QWidget *customerPaymentsPage(const CustomerPaymentsRequest &request)
{
    CostumerPaymentsPageArgs args;
    args.customerId = request.customerId;
    // An empty name is not copied, which leaves the default of the page's own arguments in place
    // instead of setting a blank one.
    if (!request.customerName.isEmpty()) args.customerName = request.customerName;
    args.customerBalanceUsd = request.customerBalanceUsd;
    args.autoOpenPayment = request.autoOpenPayment;
    args.filterHistoryBySelectedCustomer = request.filterHistoryByCustomer;
    args.popupOnly = request.popupOnly;
    args.closeAfterPayment = request.closeAfterPayment;
    auto *page = new CostumerPaymentsPage(args);
    // The page is also the context of the connection, so the callback is dropped together with the
    // page. A request without a callback gets no connection at all.
    if (request.close)
        QObject::connect(page, &CostumerPaymentsPage::closeRequested, page, request.close);
    return page;
}

QWidget *saleEditor(const SaleEditorRequest &request, QWidget *parent)
{
    SaleEditorScreen::Params params;
    params.saleId = request.saleId;
    params.customerId = request.customerId;
    params.customerName = request.customerName;
    params.customerPhone = request.customerPhone;
    params.customerEmail = request.customerEmail;
    params.offlineClientId = request.offlineClientId;
    return new SaleEditorScreen(params, parent);
}

// Picks the page by exact route. Any other route gives nullptr, so a caller has to check the
// result before using it.
QWidget *dailyCashPage(const QString &route, QWidget *parent)
{
    if (route == DailyCashNav::kBuckets) return new DailyBucketsPage(parent);
    if (route == DailyCashNav::kClosing) return new DailyCashSessionClosingPage(parent);
    if (route == DailyCashNav::kSessions) return new SessionScreen(parent);
    return nullptr;
}

// The services pages the expenses module hosts, each in a services currency scope, with the
// expense context on.
QWidget *hostedServicesPage(const HostedServicesRequest &request, QWidget *parent)
{
    QWidget *page = nullptr;
    if (request.page == HostedServicesPage::productExpenseList) {
        ProductExpenseListOptions list;
        list.businessId = request.businessId;
        list.opener = request.openProductExpense;
        list.access = request.access;
        list.requiresServiceItem = false;
        list.productLabel = QStringLiteral("Product Expense");
        list.moneyLabel = QStringLiteral("Service Expense");
        list.expenseContext = true;
        page = new ServicesProductExpenseListScreen(list);
    } else {
        // Any request but the list gets the same editor in one of two modes. For productExpense it
        // works in products mode, keeps the usage id and requires no service item; otherwise it
        // works in money mode, with both service item requirements on.
        const bool products = request.page == HostedServicesPage::productExpense;
        ServicesExpenseEditorOptions editor;
        editor.businessId = request.businessId;
        editor.mode = products ? ExpenseMode::products : ExpenseMode::money;
        // A usage id sent with a money expense is dropped here, so only a product expense can
        // carry one into the editor.
        editor.usageId = products ? request.usageId : std::nullopt;
        editor.access = request.access;
        editor.requiresServiceItem = !products;
        editor.requiresMoneyServiceItem = !products;
        editor.productLabel = QStringLiteral("Product Expense");
        editor.moneyLabel =
            products ? QStringLiteral("Money Expense") : QStringLiteral("Service Expense");
        editor.expenseContext = true;
        page = new ServicesTabExpenseNew(editor);
    }
    // The caller's parent goes to the scope, and the scope is what is returned. Code that needs
    // the page itself has to look inside it, and the object name below finds the scope whichever
    // page it holds.
    auto *scope = new ServicesCurrencyScope(page, parent);
    scope->setObjectName(QStringLiteral("expensesHostedServices"));
    return scope;
}

// After an account was made or edited in the settings' accounts list, the page's account
// choices (the branch defaults) are read again.
QCoro::Task<> reloadSettingsAccounts(QPointer<BusinessSettingsPage> page)
{
    // The accounts tab may report a change after the settings page is gone. The pointer is null by
    // then, and there is nothing left to reload.
    if (!page) co_return;
    QCoro::Task<> reloading = page->reloadMoneyAccountOptions();
    // The page is not touched after this wait, so it may be destroyed meanwhile without a second
    // check here.
    co_await std::move(reloading);
}

// The money accounts manager of the payments module, embedded in Settings > Money.
QWidget *settingsMoneyAccounts(BusinessSettingsPage *page)
{
    AccountsTab::Config config;
    config.manageMode = true;
    config.showHeader = false;
    config.embedded = true;
    // The callback lives on in the tab's configuration, so it holds the page weakly; a raw pointer
    // would dangle if the page were destroyed first.
    QPointer<BusinessSettingsPage> owner(page);
    config.onAccountsChanged = [owner] { return reloadSettingsAccounts(owner); };
    auto *tab = new AccountsTab(config);
    tab->setObjectName(QStringLiteral("settingsMoneyAccounts"));
    return tab;
}

} // namespace

// Has to run before a screen asks for one of these factories. The lambdas registered here capture
// nothing, so a repeated call hands over the same behaviour.
void installModuleSeams()
{
    ProductPickerHooks::setDialog(openPickItemsDialog);
    ProductPickerHooks::setBarcodeLookup(lookupSalesCatalogueBarcode);
    ProductPickerHooks::setRegisterDialog(showRegisterProductDialog);
    // Narrows the sheet's result to what the hook promises: the id and company name of the saved
    // supplier, or nullopt when the sheet ends without one.
    SupplierFormHooks::setNewSupplierSheet(
        [](QWidget *context) -> QCoro::Task<std::optional<SavedSupplier>> {
            QCoro::Task<std::optional<Supplier>> sheet = showSupplierFormSheet(context);
            const std::optional<Supplier> saved = co_await std::move(sheet);
            if (!saved) co_return std::nullopt;
            co_return SavedSupplier{saved->id, saved->companyName};
        });
    CustomersSeams::setPaymentsFactory(customerPaymentsPage);
    // The map that comes with the call is ignored, so the sales list is built the same way
    // whatever the caller passes.
    CustomersSeams::setSalesListFactory(
        [](const QVariantMap &) -> QWidget * { return new SalesListScreen; });
    CustomersSeams::setSaleEditorFactory(saleEditor);
    SalesScreenHooks::setDailyCashPageFactory(dailyCashPage);
    SettingsSeams::setAccessRulesFactory([](qint64 employeeId, QWidget *parent) -> QWidget * {
        return new EmployeeAccessTab(employeeId, true, parent);
    });
    AdminDashboardScreen::setProDashboardFactory(
        [](QWidget *parent) -> QWidget * { return new AdminProDashboardScreen(parent); });
    ExpensesSeams::setServicesPageFactory(hostedServicesPage);
    BusinessSettingsPage::setMoneyAccountsFactory(settingsMoneyAccounts);
    // The supplier screens open the purchase editor and the supplier payments through their
    // hooks.
    installPurchaseScreens();
}

} // namespace mirvanto
