/*
 * Answers what a user may do in the expenses module from a set of permission codes and a
 * full-access flag. The route questions build on the yes/no ones, and a title is chosen after the
 * route has been resolved, so it names the page that really opens. The same rights are translated
 * into codes for the services screens. Apart from that, one counter shared by the whole program
 * announces that expenses have changed.
 */
#include "features/admin/expenses/expenses_access.h"

#include "features/admin/expenses/expenses_nav.h"

namespace mirvanto {

ExpensesAccess::ExpensesAccess(QSet<QString> codes, bool fullAccess, QString homeRoute)
    : m_codes(std::move(codes))
    , m_fullAccess(fullAccess)
    , m_homeRoute(std::move(homeRoute))
{}

ExpensesAccess ExpensesAccess::admin()
{
    return ExpensesAccess(
        {kReports, kView, kCreate, kEdit, kApprove, kVoid, kRecurring, kCategories, kManage}, true,
        QStringLiteral("/admin"));
}

ExpensesAccess ExpensesAccess::fromPermissionCodes(bool fullAccess, QSet<QString> codes)
{
    return ExpensesAccess(std::move(codes), fullAccess, QStringLiteral("/employee"));
}

bool ExpensesAccess::can(const QString &code) const
{
    if (m_fullAccess) return true;
    if (m_codes.contains(code)) return true;
    // The manage code stands in for whichever code is asked about here.
    return m_codes.contains(kManage);
}

bool ExpensesAccess::canViewDashboard() const
{
    // Reads the set directly, because going through can() would let the manage code open the
    // dashboard.
    return m_fullAccess || m_codes.contains(kReports);
}

bool ExpensesAccess::hasModuleAccess() const
{
    return canViewExpenses() || canCreate() || canEdit() || canApprove() || canVoid() ||
           canRecurring() || canCategories();
}

QString ExpensesAccess::preferredInitialRoute() const
{
    // The first match wins: a user who may create and handle recurring expenses, but not view,
    // starts on the new-expense page.
    if (canViewDashboard()) return ExpensesNav::kDashboard;
    if (canViewExpenses()) return ExpensesNav::kExpenses;
    if (canCreate()) return ExpensesNav::kExpensesNew;
    if (canRecurring()) return ExpensesNav::kMonthly;
    return ExpensesNav::kExpenses;
}

QString ExpensesAccess::resolveRoute(const std::optional<QString> &route) const
{
    if (!route || *route == QStringLiteral("/")) return preferredInitialRoute();
    const QString &r = *route;
    // Stays false for a route that none of the branches knows, so an unknown route ends like a
    // refused one.
    bool allowed = false;
    if (r == ExpensesNav::kDashboard)
        allowed = canViewDashboard();
    else if (r == ExpensesNav::kExpenses || r == ExpensesNav::kProducts)
        allowed = canViewExpenses();
    else if (r == ExpensesNav::kExpensesNew || r == ExpensesNav::kServicesNew)
        allowed = canCreate();
    else if (r == ExpensesNav::kProductsNew)
        allowed = canCreate() || canEdit();
    else if (r == ExpensesNav::kMonthly)
        allowed = canRecurring();
    return allowed ? r : preferredInitialRoute();
}

QString ExpensesAccess::titleForRoute(const std::optional<QString> &route) const
{
    // A refused route gets the title of the page shown in its place.
    const QString r = resolveRoute(route);
    if (r == ExpensesNav::kDashboard) return QStringLiteral("Expenses Dashboard");
    if (r == ExpensesNav::kExpenses || r == ExpensesNav::kExpensesNew)
        return QStringLiteral("Expenses List");
    if (r == ExpensesNav::kProducts) return QStringLiteral("Product / Service Expenses");
    if (r == ExpensesNav::kProductsNew) return QStringLiteral("New Product Expense");
    if (r == ExpensesNav::kServicesNew) return QStringLiteral("New Service Expense");
    if (r == ExpensesNav::kMonthly) return QStringLiteral("Monthly Expenses");
    return QStringLiteral("Expenses");
}

ServicesAccess ExpensesAccess::servicesAccess() const
{
    if (m_fullAccess) {
        const QStringList &all = ServicesAccess::allCodes();
        return ServicesAccess(QSet<QString>(all.begin(), all.end()), true, m_homeRoute);
    }
    QSet<QString> granted;
    if (canViewExpenses()) granted.insert(ServicesAccess::kView);
    // Either right is enough, matching resolveRoute, which opens the new product page to both.
    if (canCreate() || canEdit()) granted.insert(ServicesAccess::kUsageCreate);
    if (canCreate()) granted.insert(ServicesAccess::kExpensesCreate);
    if (canApprove()) {
        granted.insert(ServicesAccess::kUsageApprove);
        granted.insert(ServicesAccess::kExpensesApprove);
    }
    // The flag is false, so the rights are just the codes gathered above. A holder of the manage
    // code passes each test and gets all five.
    return ServicesAccess(std::move(granted), false, m_homeRoute);
}

ChangeCounter &expensesRefreshSignal()
{
    // Created on the first call and kept until the program ends, so each caller reaches the same
    // counter.
    static ChangeCounter counter;
    return counter;
}

void notifyExpensesChanged()
{
    expensesRefreshSignal().bump();
}

} // namespace mirvanto
