#include "routes/app_router.h"

#include "features/admin/sales/employee_sales_module.h"
#include "features/admin/sales/sales_module.h"
#include "features/auth/auth_service.h"
#include "features/auth/login_session_gate.h"
#include "features/onboarding/business_setup_wizard.h"
#include "features/operator/operator_dashboard_screen.h"
#include "features/placeholder/placeholder_page.h"
#include "features/splash/post_login_splash.h"
#include "features/splash/splash_screen.h"
#include "routes/admin_router.h"
#include "routes/app_routes.h"
#include "routes/guard.h"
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

// The employee workspace's pages sit behind the employee guard.
QWidget *employeePage(const QString &title, bool signOut = false, const QString &objectName = {})
{
    return new Guard(AppRoutes::employeeRoles(), [title, signOut, objectName] {
        PlaceholderPage::Options options;
        options.signOut = signOut;
        auto *page = new PlaceholderPage(title, options);
        if (!objectName.isEmpty()) page->setObjectName(objectName);
        return page;
    });
}

QWidget *publicPage(const QString &title)
{
    return new PlaceholderPage(title);
}

// The employee plan routes: the business id from the route, else the stored one.
class EmployeePlansEntry : public QWidget
{
public:
    EmployeePlansEntry(std::optional<qint64> businessId, QString section, bool tasksBoard)
        : m_section(std::move(section))
        , m_tasksBoard(tasksBoard)
    {
        setObjectName(QStringLiteral("employeePlansEntry"));
        m_stack = new QStackedLayout(this);
        auto *waiting = new QWidget(this);
        auto *layout = new QVBoxLayout(waiting);
        auto *bar = new QProgressBar(waiting);
        bar->setRange(0, 0);
        bar->setMaximumWidth(160);
        layout->addWidget(bar, 0, Qt::AlignCenter);
        m_stack->addWidget(waiting);
        if (businessId)
            show(*businessId);
        else
            QTimer::singleShot(0, this, [this] { resolve(); });
    }

private:
    QCoro::Task<> resolve()
    {
        QPointer self(this);
        const auto id = co_await AuthService().currentBusinessId();
        if (!self) co_return;
        show(id.value_or(0));
    }

    void show(qint64 businessId)
    {
        QWidget *page = nullptr;
        if (businessId <= 0) {
            auto *label = new QLabel(QStringLiteral("Business ID lama helin."), this);
            label->setObjectName(QStringLiteral("plansBusinessMissing"));
            label->setAlignment(Qt::AlignCenter);
            page = label;
        } else {
            PlaceholderPage::Options options;
            options.detail =
                m_tasksBoard
                    ? QStringLiteral("Business %1").arg(businessId)
                    : QStringLiteral("Business %1, section %2").arg(businessId).arg(m_section);
            page = new PlaceholderPage(m_tasksBoard ? tr("Tasks dashboard") : tr("Plans"), options,
                                       this);
        }
        m_stack->addWidget(page);
        m_stack->setCurrentWidget(page);
    }

    QStackedLayout *m_stack = nullptr;
    QString m_section;
    bool m_tasksBoard = false;
};

struct EmployeeModule
{
    const char *route;
    const char *title;
};

const EmployeeModule kEmployeeModules[] = {
    {"/employee/products", "Products"},          {"/employee/inventory", "Inventory"},
    {"/employee/customers", "Customers"},        {"/employee/suppliers", "Suppliers"},
    {"/employee/purchases", "Purchases"},        {"/employee/expenses", "Expenses"},
    {"/employee/services", "Services"},          {"/employee/fixed-assets", "Fixed assets"},
    {"/employee/settings", "Business settings"},
};

} // namespace

QStringList AppRouter::routeNames()
{
    QStringList names = {
        AppRoutes::kSplash,         AppRoutes::kLogin,         AppRoutes::kSignup,
        AppRoutes::kForgotPassword, AppRoutes::kBusinessSetup, AppRoutes::kBoot,
        AppRoutes::kEmployee,
    };
    names.push_back(QStringLiteral("/employee/sales"));
    for (const auto &module : kEmployeeModules)
        names.push_back(QLatin1String(module.route));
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

    if (name == AppRoutes::kSplash) return new SplashScreen;
    if (name == AppRoutes::kLogin) return new LoginSessionGate;
    if (name == AppRoutes::kSignup) return publicPage(QObject::tr("Sign up"));
    if (name == AppRoutes::kForgotPassword) return publicPage(QObject::tr("Forgot password"));
    if (name == AppRoutes::kBusinessSetup)
        return new Guard(AppRoutes::businessSetupRoles(), [] { return new BusinessSetupWizard; });
    if (name == AppRoutes::kBoot) return new PostLoginSplash;
    if (name == AppRoutes::kAdmin) return AdminRouter::onGenerateRoute(args);
    if (name == AppRoutes::kEmployee)
        return employeePage(QObject::tr("Employee dashboard"), true,
                            QStringLiteral("employeeHomePage"));
    if (name == QStringLiteral("/employee/sales"))
        return new Guard(AppRoutes::employeeRoles(), [] { return new EmployeeSalesModule; });
    for (const auto &module : kEmployeeModules) {
        if (name == QLatin1String(module.route)) return employeePage(QObject::tr(module.title));
    }
    if (name == QStringLiteral("/employee/plans") ||
        name == QStringLiteral("/employee/plans/tasks-dashboard")) {
        const bool tasks = name != QStringLiteral("/employee/plans");
        const auto businessId = routeBusinessId(arg);
        const QString section = employeePlansSection(arg);
        return new Guard(AppRoutes::employeeRoles(), [businessId, section, tasks] {
            return new EmployeePlansEntry(businessId, section, tasks);
        });
    }
    if (name == AppRoutes::kOperator)
        return new Guard(AppRoutes::operatorRoles(), [] { return new OperatorDashboardScreen; });
    if (name.startsWith(QStringLiteral("/admin"))) return AdminRouter::onGenerateRoute(args);
    return LandingRouter::onGenerateRoute(args);
}

void AppRouter::install(Navigator *navigator)
{
    for (const QString &name : routeNames())
        navigator->registerRoute(name, &AppRouter::onGenerateRoute);
    navigator->setUnknownRouteFactory(&AppRouter::onGenerateRoute);
}

QWidget *LandingRouter::onGenerateRoute(const RouteArgs &)
{
    return new PublicHomePlaceholder;
}

} // namespace mirvanto
