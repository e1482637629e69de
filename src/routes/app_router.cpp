/*
 * Chooses the top-level widget for a route name and registers that choice with the navigator. The
 * same function answers for listed and unlisted names, so the order of its compares is the real
 * table: exact names first, then the "/admin" prefix, then the public site. Employee pages are
 * wrapped in layers, each given a factory for the next one, and module pages get a permission gate
 * as the innermost layer. The employee plan pages go through a small stacked widget that can wait
 * for a business id to be looked up.
 */
#include "routes/app_router.h"

#include "features/admin/fixed_assets/fixed_assets_page.h"
#include "features/admin/plans/plans_screen.h"
#include "features/admin/plans/tasks_dashboard_screen.h"
#include "features/admin/sales/employee_sales_module.h"
#include "features/admin/sales/sales_module.h"
#include "features/admin/settings/business_settings_page.h"
#include "features/auth/auth_service.h"
#include "features/auth/forgot_password_screen.h"
#include "features/auth/login_session_gate.h"
#include "features/auth/signup_screen.h"
#include "features/employee/employee_access_gate.h"
#include "features/employee/employee_dashboard_screen.h"
#include "features/employee/employee_module_page.h"
#include "features/employee/employee_permission_route_gate.h"
#include "features/landing/landing_router.h"
#include "features/onboarding/business_setup_wizard.h"
#include "features/operator/operator_dashboard_screen.h"
#include "features/splash/post_login_splash.h"
#include "features/splash/splash_screen.h"
#include "routes/admin_router.h"
#include "routes/app_routes.h"
#include "routes/guard.h"
#include "routes/module_hooks.h"
#include "routes/route_readers.h"

#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

namespace mirvanto {

using namespace route_readers;

namespace {

// An employee page: the employee guard, then the working-time gate, then the page.
QWidget *employeeRoute(std::function<QWidget *()> page)
{
    // The lambda is not mutable, so `page` is const inside it and cannot be moved out; the factory
    // stays usable if the guard calls it more than once.
    return new Guard(AppRoutes::employeeRoles(),
                     [page = std::move(page)] { return new EmployeeAccessGate(page); });
}

// An employee module: the same, with the module's permission gate in front of its page.
QWidget *employeeModuleRoute(EmployeePermissionRouteGate::Predicate predicate,
                             const char *loadingText, std::function<QWidget *()> page)
{
    // Translated when the route is opened, so the factory carries a finished QString instead of
    // the raw pointer.
    const QString loading = QObject::tr(loadingText);
    return employeeRoute([predicate = std::move(predicate), loading, page = std::move(page)] {
        return new EmployeePermissionRouteGate(predicate, page, AppRoutes::kEmployee, loading);
    });
}

// The employee plan routes: the business id from the route, else the stored one.
class EmployeePlansEntry : public QWidget
{
public:
    // With an id from the route, the real page is put in place before the constructor returns,
    // which is why the stack must exist before show() is called. Without one, the waiting page
    // stays up until resolve() has an answer.
    EmployeePlansEntry(std::optional<qint64> businessId, QString section, bool tasksBoard)
        : m_section(std::move(section))
        , m_tasksBoard(tasksBoard)
    {
        setObjectName(QStringLiteral("employeePlansEntry"));
        m_stack = new QStackedLayout(this);
        auto *waiting = new QWidget(this);
        auto *layout = new QVBoxLayout(waiting);
        auto *bar = new QProgressBar(waiting);
        // An equal minimum and maximum of 0 makes QProgressBar show a busy indicator, as the
        // length of the lookup is unknown.
        bar->setRange(0, 0);
        bar->setMaximumWidth(160);
        layout->addWidget(bar, 0, Qt::AlignCenter);
        m_stack->addWidget(waiting);
        // The zero timer starts the lookup from the event loop, after construction is complete.
        // Passing `this` as context cancels the call if the widget is destroyed first.
        if (businessId)
            show(*businessId);
        else
            QTimer::singleShot(0, this, [this] { resolve(); });
    }

private:
    QCoro::Task<> resolve()
    {
        // The widget can be deleted while the coroutine is suspended. The QPointer then turns
        // null, and the check after the co_await returns before a member is touched.
        QPointer self(this);
        const auto id = co_await AuthService().currentBusinessId();
        if (!self) co_return;
        // No stored id becomes 0, which show() answers with its message.
        show(id.value_or(0));
    }

    // Fills the stack and does not itself make the widget visible. It hides QWidget::show() inside
    // this class, but callers hold the entry as a QWidget pointer and still reach that one. Zero
    // and negative ids give the message, whether they came from the route or from the lookup.
    void show(qint64 businessId)
    {
        QWidget *page = nullptr;
        if (businessId <= 0) {
            auto *label = new QLabel(QStringLiteral("Business ID lama helin."), this);
            label->setObjectName(QStringLiteral("plansBusinessMissing"));
            label->setAlignment(Qt::AlignCenter);
            page = label;
        } else {
            const PlansLinks links = PlansLinks::employee(businessId);
            if (m_tasksBoard)
                page = new TasksDashboardScreen(links, this);
            else
                page = new PlansScreen(links, m_section, this);
        }
        // The waiting page already sits at index 0, and adding to a filled QStackedLayout does not
        // change the current widget. Without the second call the busy bar would stay in front.
        m_stack->addWidget(page);
        m_stack->setCurrentWidget(page);
    }

    QStackedLayout *m_stack = nullptr;
    QString m_section;
    bool m_tasksBoard = false;
};

// Feeds routeNames(), while employeeModulePage() holds the matching branches; a new module needs
// an entry in both. "/employee/sales" is absent because it is listed and opened separately.
const char *const kEmployeeModuleRoutes[] = {
    "/employee/products",  "/employee/inventory",    "/employee/customers",
    "/employee/suppliers", "/employee/purchases",    "/employee/expenses",
    "/employee/services",  "/employee/fixed-assets", "/employee/settings",
};

// Returns nullptr for a name it does not serve, which tells onGenerateRoute to go on with its
// later compares.
QWidget *employeeModulePage(const QString &name, const QVariant &arg)
{
    using namespace employee_access;
    if (name == QStringLiteral("/employee/products"))
        return employeeModuleRoute(canOpenProducts, "Loading product access...",
                                   [] { return createEmployeeProductsPage(); });
    if (name == QStringLiteral("/employee/inventory"))
        return employeeModuleRoute(canOpenInventory, "Loading inventory access...",
                                   [] { return createEmployeeInventoryPage(); });
    if (name == QStringLiteral("/employee/customers"))
        return employeeModuleRoute(canOpenCustomers, "Loading customer access...",
                                   [] { return createEmployeeCustomersPage(); });
    if (name == QStringLiteral("/employee/suppliers"))
        return employeeModuleRoute(canOpenSuppliers, "Loading supplier access...",
                                   [] { return createEmployeeSuppliersPage(); });
    if (name == QStringLiteral("/employee/purchases")) {
        // Read before the factory is made, so the lambda keeps a plain bool and not the route
        // argument.
        const bool openNew = openNewInvoice(arg);
        return employeeModuleRoute(canOpenPurchases, "Loading purchase access...",
                                   [openNew] { return createEmployeePurchasesPage(openNew); });
    }
    if (name == QStringLiteral("/employee/expenses"))
        return employeeModuleRoute(canOpenExpenses, "Loading expense access...",
                                   [] { return createEmployeeExpensesPage(); });
    if (name == QStringLiteral("/employee/services"))
        return employeeModuleRoute(canOpenServices, "Loading service access...",
                                   [] { return createEmployeeServicesPage(); });
    if (name == QStringLiteral("/employee/fixed-assets"))
        return employeeModuleRoute(canOpenFixedAssets, "Loading fixed asset access...", [] {
            return createFixedAssetsPage(QStringLiteral("/employee"),
                                         QStringLiteral("/employee/purchases"));
        });
    // Settings pass the employee guard and the access gate but have no module permission gate,
    // hence employeeRoute and not employeeModuleRoute.
    if (name == QStringLiteral("/employee/settings"))
        return employeeRoute(
            [] { return createBusinessSettingsPage(0, QStringLiteral("/employee"), false); });
    return nullptr;
}

} // namespace

// "/admin" is not named here because it arrives with the AdminRouter list at the end.
QStringList AppRouter::routeNames()
{
    QStringList names = {
        AppRoutes::kSplash,         AppRoutes::kLogin,         AppRoutes::kSignup,
        AppRoutes::kForgotPassword, AppRoutes::kBusinessSetup, AppRoutes::kBoot,
        AppRoutes::kEmployee,
    };
    names.push_back(QStringLiteral("/employee/sales"));
    for (const char *route : kEmployeeModuleRoutes)
        names.push_back(QLatin1String(route));
    names.push_back(QStringLiteral("/employee/plans"));
    names.push_back(QStringLiteral("/employee/plans/tasks-dashboard"));
    names.push_back(AppRoutes::kOperator);
    names.push_back(AppRoutes::kLanding);
    names += AdminRouter::routeNames();
    return names;
}

QWidget *AppRouter::onGenerateRoute(const RouteArgs &args)
{
    const QString &name = args.name;
    const QVariant arg = argumentOf(args);

    if (name == AppRoutes::kSplash)
        return new SplashScreen(args.arguments.value(SplashScreen::kStartRouteKey).toString());
    if (name == AppRoutes::kLogin) return new LoginSessionGate;
    if (name == AppRoutes::kSignup) return new SignupScreen;
    if (name == AppRoutes::kForgotPassword) return new ForgotPasswordScreen;
    if (name == AppRoutes::kBusinessSetup)
        return new Guard(AppRoutes::businessSetupRoles(), [] { return new BusinessSetupWizard; });
    if (name == AppRoutes::kBoot) return new PostLoginSplash;
    if (name == AppRoutes::kAdmin) return AdminRouter::onGenerateRoute(args);
    if (name == AppRoutes::kEmployee)
        return employeeRoute([] { return new EmployeeDashboardScreen; });
    if (name == QStringLiteral("/employee/sales"))
        return employeeModuleRoute(employee_access::canOpenSales, "Loading sales access...",
                                   [] { return new EmployeeSalesModule; });
    // Must stay a fall-through: a null result only means the name is no employee module, as with
    // "/employee/plans".
    if (QWidget *page = employeeModulePage(name, arg)) return page;
    if (name == QStringLiteral("/employee/plans") ||
        name == QStringLiteral("/employee/plans/tasks-dashboard")) {
        const bool tasks = name != QStringLiteral("/employee/plans");
        // May be empty. No error page is needed for that here, because EmployeePlansEntry then
        // looks up the stored id.
        const auto businessId = routeBusinessId(arg);
        const QString section = employeePlansSection(arg);
        return employeeRoute([businessId, section, tasks] {
            return new EmployeePlansEntry(businessId, section, tasks);
        });
    }
    if (name == AppRoutes::kOperator)
        return new Guard(AppRoutes::operatorRoles(), [] { return new OperatorDashboardScreen; });
    // Catches names such as "/admin/sales" and also unlisted ones with this prefix, which end at
    // the admin home. An unlisted "/employee/..." name has no such branch and goes to the public
    // site.
    if (name.startsWith(QStringLiteral("/admin"))) return AdminRouter::onGenerateRoute(args);
    return LandingRouter::onGenerateRoute(args);
}

void AppRouter::install(Navigator *navigator)
{
    // Runs before the navigator is given a route, so the hooks are in place before it can build a
    // page through this table.
    installModuleHooks();
    for (const QString &name : routeNames())
        navigator->registerRoute(name, &AppRouter::onGenerateRoute);
    // Names outside the list reach the same function, so its last two lines decide where they go.
    navigator->setUnknownRouteFactory(&AppRouter::onGenerateRoute);
}

} // namespace mirvanto
