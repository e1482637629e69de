/*
 * Maps an admin route name and its arguments to the widget that shows it. Control runs down one
 * chain of exact name compares; a match reads what it needs from the arguments and hands Guard a
 * role list together with a factory, so the page itself is not built at that point. The plan
 * routes check their ids before they make a Guard, and a name that matches nothing ends at the
 * admin home. The functions share no state, but the name list and the compare chain have to be
 * kept in step by hand.
 */
#include "routes/admin_router.h"

#include "features/admin/accounting/accounting_page.h"
#include "features/admin/customers/customers_module.h"
#include "features/admin/daily_cash/daily_cash_module.h"
#include "features/admin/employees/employees_layout.h"
#include "features/admin/expenses/expenses_screen.h"
#include "features/admin/fixed_assets/fixed_assets_page.h"
#include "features/admin/home/admin_dashboard_screen.h"
#include "features/admin/inventory/shell/inventory_app.h"
#include "features/admin/payments/payments_page.h"
#include "features/admin/plans/plan_report_screen.h"
#include "features/admin/plans/plans_screen.h"
#include "features/admin/plans/tasks_dashboard_screen.h"
#include "features/admin/products/products_module.h"
#include "features/admin/purchases/purchases_module.h"
#include "features/admin/reports/reports_page.h"
#include "features/admin/sales/sales_module.h"
#include "features/admin/services/services_screen.h"
#include "features/admin/settings/business_settings_page.h"
#include "features/admin/suppliers/suppliers_module.h"
#include "features/admin/wallet/wallet_page.h"

#include "platform/navigator.h"
#include "routes/app_routes.h"
#include "routes/guard.h"
#include "routes/route_readers.h"

#include <QLabel>
#include <QVBoxLayout>

namespace mirvanto {

using namespace route_readers;

namespace {

// Serves both "/admin" and the fallback at the end of onGenerateRoute, so the two carry the same
// role list.
QWidget *adminHome()
{
    return new Guard(AppRoutes::adminHomeRoles(), [] { return makeAdminDashboardScreen(); });
}

// The page of a plan route opened without the ids it needs.
QWidget *missingArgumentsPage(const QString &text)
{
    // Only the page is made without a parent: the layout and the label belong to it, and the
    // caller takes over the page. The object names are the same for each route that lands here;
    // the text alone tells them apart.
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("routeArgumentsMissingPage"));
    auto *layout = new QVBoxLayout(page);
    auto *label = new QLabel(text, page);
    label->setObjectName(QStringLiteral("routeArgumentsMissing"));
    label->setAlignment(Qt::AlignCenter);
    layout->addWidget(label);
    return page;
}

} // namespace

// Each name here has its own branch in onGenerateRoute. A name added only here would open the
// admin home instead of its page, because the compare chain would run through to its last line.
QStringList AdminRouter::routeNames()
{
    return {
        QStringLiteral("/admin"),
        QStringLiteral("/admin/wallet"),
        QStringLiteral("/admin/products"),
        QStringLiteral("/admin/products/data-quality"),
        QStringLiteral("/admin/accounting"),
        QStringLiteral("/admin/suppliers"),
        QStringLiteral("/admin/purchases"),
        QStringLiteral("/admin/expenses"),
        QStringLiteral("/admin/inventory"),
        QStringLiteral("/admin/payments"),
        QStringLiteral("/admin/reports"),
        QStringLiteral("/admin/sessions"),
        QStringLiteral("/admin/settings/business"),
        QStringLiteral("/admin/fixed-assets"),
        QStringLiteral("/admin/sales"),
        QStringLiteral("/admin/services"),
        QStringLiteral("/admin/customers"),
        QStringLiteral("/admin/employees"),
        QStringLiteral("/admin/plans"),
        QStringLiteral("/admin/plans/tasks-dashboard"),
        QStringLiteral("/admin/plans/report"),
    };
}

QWidget *AdminRouter::onGenerateRoute(const RouteArgs &args)
{
    const QString &name = args.name;
    // Read once, ahead of the compares; the branches below pass this one value to the reader that
    // fits their page.
    const QVariant arg = argumentOf(args);

    if (name == QStringLiteral("/admin")) return adminHome();
    if (name == QStringLiteral("/admin/wallet"))
        return new Guard(AppRoutes::adminRoles(), [] { return createWalletPage(); });
    if (name == QStringLiteral("/admin/products"))
        return new Guard(AppRoutes::adminRoles(), [] { return createProductsModule(); });
    if (name == QStringLiteral("/admin/products/data-quality"))
        return new Guard(AppRoutes::adminRoles(), [] { return createProductsDataQualityModule(); });
    if (name == QStringLiteral("/admin/accounting"))
        return new Guard(AppRoutes::adminRoles(), [] { return createAccountingPage(); });
    if (name == QStringLiteral("/admin/suppliers"))
        return new Guard(AppRoutes::adminRoles(), [] { return createSuppliersModule(); });
    // The init-captures here and below hold values already read from the arguments, so the factory
    // does not refer to `args`, which is only borrowed for this call.
    if (name == QStringLiteral("/admin/purchases"))
        return new Guard(AppRoutes::adminRoles(), [openNew = openNewInvoice(arg)] {
            return createPurchasesModule(openNew);
        });
    if (name == QStringLiteral("/admin/expenses"))
        return new Guard(AppRoutes::adminRoles(),
                         [route = textRouteOr(arg, QStringLiteral("/dashboard"))] {
                             return createExpensesModule(route);
                         });
    if (name == QStringLiteral("/admin/inventory"))
        return new Guard(AppRoutes::adminRoles(),
                         [route = textRouteOr(arg, QStringLiteral("/inventory"))] {
                             return createAdminInventoryApp(route);
                         });
    if (name == QStringLiteral("/admin/payments"))
        return new Guard(AppRoutes::adminRoles(),
                         [tab = paymentsInitialTab(arg)] { return createPaymentsModule(tab); });
    if (name == QStringLiteral("/admin/reports"))
        return new Guard(AppRoutes::adminRoles(), [] { return createReportsPage(); });
    // The route name speaks of sessions, but the page behind it is the daily cash module.
    if (name == QStringLiteral("/admin/sessions"))
        return new Guard(AppRoutes::adminRoles(), [] { return createDailyCashModule(); });
    // The opening section comes from the route arguments here, while the employee settings route
    // passes a fixed 0.
    if (name == QStringLiteral("/admin/settings/business"))
        return new Guard(AppRoutes::adminRoles(), [section = settingsInitialSection(arg)] {
            return createBusinessSettingsPage(section, QStringLiteral("/admin"), false);
        });
    // The page is told the home and purchases routes of the area it is opened in;
    // "/employee/fixed-assets" uses the same factory with the employee pair.
    if (name == QStringLiteral("/admin/fixed-assets"))
        return new Guard(AppRoutes::adminRoles(), [] {
            return createFixedAssetsPage(QStringLiteral("/admin"),
                                         QStringLiteral("/admin/purchases"));
        });
    if (name == QStringLiteral("/admin/sales")) {
        const SalesRoute target = salesRoute(arg);
        // Absent arguments become an invalid QVariant and present ones are wrapped, so
        // createSalesModule takes the same type either way.
        const QVariant arguments = target.arguments ? QVariant(*target.arguments) : QVariant();
        return new Guard(AppRoutes::adminRoles(), [route = target.route, arguments] {
            return createSalesModule(route, arguments);
        });
    }
    if (name == QStringLiteral("/admin/services"))
        return new Guard(AppRoutes::adminRoles(), [route = servicesInitialRoute(arg)] {
            return createServicesModule(route);
        });
    if (name == QStringLiteral("/admin/customers"))
        return new Guard(AppRoutes::adminRoles(), [] { return createCustomersModule(); });
    if (name == QStringLiteral("/admin/employees"))
        return new Guard(AppRoutes::adminRoles(), [] { return createEmployeesLayout(); });
    if (name == QStringLiteral("/admin/plans") ||
        name == QStringLiteral("/admin/plans/tasks-dashboard")) {
        // Both names need the same target, so they share the reading and the id check; this flag
        // then picks the message and the screen. The section matters only to PlansScreen, as the
        // tasks dashboard takes the links alone.
        const bool plans = name == QStringLiteral("/admin/plans");
        const PlansTarget target = adminPlansTarget(arg);
        // This has to come before the links are built, since they dereference the optional id. The
        // admin routes do not look up a stored id, unlike "/employee/plans".
        if (!target.businessId) {
            return missingArgumentsPage(
                plans ? QStringLiteral("Plans route needs businessId")
                      : QStringLiteral("Tasks Dashboard route needs businessId"));
        }
        const PlansLinks links = PlansLinks::admin(*target.businessId);
        if (plans)
            return new Guard(AppRoutes::adminRoles(), [links, section = target.section] {
                return new PlansScreen(links, section);
            });
        return new Guard(AppRoutes::adminRoles(),
                         [links] { return new TasksDashboardScreen(links); });
    }
    if (name == QStringLiteral("/admin/plans/report")) {
        // Both ids come as one optional pair, so the report is opened with the two of them or not
        // at all.
        const auto ids = planReportIds(arg);
        if (!ids)
            return missingArgumentsPage(
                QStringLiteral("Plan report route needs businessId and planId"));
        return new Guard(AppRoutes::adminRoles(), [ids = *ids] {
            auto *report = new PlanReportScreen(ids.first, ids.second);
            // The navigator is looked up when the close request arrives, not now, because the
            // report is created without a parent and has yet to be placed in the widget tree. With
            // the report as the context object, the connection ends when the report is destroyed.
            // If no navigator is found then, the request does nothing.
            QObject::connect(report, &PlanReportScreen::closeRequested, report, [report] {
                if (Navigator *nav = Navigator::of(report)) nav->pop();
            });
            return report;
        });
    }
    // Reached by "/admin/unknown", for example, which AppRouter forwards because of its "/admin"
    // prefix.
    return adminHome();
}

} // namespace mirvanto
