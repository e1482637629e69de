/*
 * Answers what a user may do in the services module and which page a requested route leads to.
 * Each right comes down to can(), which accepts either the full-access flag or the exact code.
 * Routes are checked against those rights, and titles are taken from the resolved route, so the
 * heading fits the page shown.
 */
#include "features/admin/services/services_access.h"

#include "features/admin/services/services_nav.h"

#include <QMetaType>
#include <QVariant>

namespace mirvanto {

// admin() and canViewServices() both work from this list, so a new code has to be added here as
// well as declared as a constant.
const QStringList &ServicesAccess::allCodes()
{
    static const QStringList codes{kView,           kManage,          kUsageCreate, kUsageApprove,
                                   kExpensesCreate, kExpensesApprove, kReports};
    return codes;
}

ServicesAccess::ServicesAccess(QSet<QString> permissions, bool fullAccess, QString homeRoute)
    : m_permissions(std::move(permissions))
    , m_fullAccess(fullAccess)
    , m_homeRoute(std::move(homeRoute))
{}

ServicesAccess ServicesAccess::fromPermissionCodes(QSet<QString> codes, bool fullAccess,
                                                   QString homeRoute)
{
    return ServicesAccess(std::move(codes), fullAccess, std::move(homeRoute));
}

ServicesAccess ServicesAccess::admin()
{
    // Held by reference so that begin() and end() belong to the same list. Full access alone would
    // satisfy can(); filling the set makes permissions() list the codes too.
    const QStringList &codes = allCodes();
    return ServicesAccess(QSet<QString>(codes.begin(), codes.end()), true,
                          QStringLiteral("/admin"));
}

bool ServicesAccess::can(const QString &code) const
{
    return m_fullAccess || m_permissions.contains(code);
}

// Any single right opens the module, so a user holding only the approval of usages can still see
// the lists.
bool ServicesAccess::canViewServices() const
{
    for (const QString &code : allCodes())
        if (can(code)) return true;
    return false;
}

QString ServicesAccess::preferredInitialRoute() const
{
    return canViewDashboard() ? ServicesNav::kDashboard : ServicesNav::kProductExpense;
}

QString ServicesAccess::resolveRoute(const std::optional<QString> &route) const
{
    if (!route || *route == QStringLiteral("/")) return preferredInitialRoute();
    const QString &r = *route;
    // Stays false for an unknown route, which therefore ends like a refused one. With only
    // kUsageCreate, a request for kMoneyExpenseNew is refused and, lacking kReports, leads to
    // kProductExpense.
    bool allowed = false;
    if (r == ServicesNav::kDashboard)
        allowed = canViewDashboard();
    else if (r == ServicesNav::kServices || r == ServicesNav::kProductExpense ||
             r == ServicesNav::kMoneyExpense || r == ServicesNav::kExpenses)
        allowed = canViewServices();
    else if (r == ServicesNav::kProductExpenseNew)
        allowed = canCreateUsage();
    else if (r == ServicesNav::kMoneyExpenseNew)
        allowed = canCreateExpenses();
    return allowed ? r : preferredInitialRoute();
}

std::optional<qint64> ServicesAccess::usageIdOf(const QVariantMap &arguments)
{
    const QVariant v = arguments.value(QStringLiteral("usageId"));
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return v.toLongLong();
    default:
        break;
    }
    // A missing argument ends here. Other types go through their text: " 42 " gives 42, while "4x"
    // or an empty text gives none. Zero and negative numbers are returned as they are, so the
    // caller must judge the range.
    if (!v.isValid()) return std::nullopt;
    bool ok = false;
    const qint64 n = v.toString().trimmed().toLongLong(&ok);
    if (ok) return n;
    return std::nullopt;
}

QString ServicesAccess::titleForRoute(const std::optional<QString> &route) const
{
    // Resolving first gives a refused route the title of the page that replaces it.
    const QString r = resolveRoute(route);
    if (r == ServicesNav::kDashboard) return QStringLiteral("Services Dashboard");
    if (r == ServicesNav::kServices) return QStringLiteral("List Services");
    if (r == ServicesNav::kProductExpense) return QStringLiteral("Service Usage");
    if (r == ServicesNav::kMoneyExpense) return QStringLiteral("Money Expenses");
    if (r == ServicesNav::kExpenses) return QStringLiteral("Expenses List");
    if (r == ServicesNav::kProductExpenseNew) return QStringLiteral("Product Expense");
    if (r == ServicesNav::kMoneyExpenseNew) return QStringLiteral("Create Money Expense");
    return QStringLiteral("Services");
}

} // namespace mirvanto
