/*
 * Decides what a user may see and do in the sales workspace from a set of permission codes and a
 * full-access flag, and hands that decision down the widget tree. Narrow tests look for one code,
 * and wider ones join several of them. canOpenRoute ties each known route to such a test, while
 * preferredInitialRoute and resolveRoute choose the page to land on. SalesAccessScope holds one
 * shared access for the widgets below it and tells listeners when another instance takes its
 * place.
 */
#include "features/admin/sales/sales_access.h"

#include "platform/ancestor_watch.h"

#include <QVBoxLayout>

namespace mirvanto {

// Codes are kept as given, with no check against adminCodes(), so a code absent from that list,
// such as "cost.view", still works for an employee who holds it.
SalesAccess::SalesAccess(QSet<QString> codes, bool fullAccess, QString homeRoute, bool isEmployee)
    : m_codes(std::move(codes))
    , m_fullAccess(fullAccess)
    , m_homeRoute(std::move(homeRoute))
    , m_isEmployee(isEmployee)
{}

const QStringList &SalesAccess::adminCodes()
{
    static const QStringList codes = {
        QStringLiteral("sales.view"),
        QStringLiteral("sales.create"),
        QStringLiteral("sales.return"),
        QStringLiteral("sales.approve"),
        QStringLiteral("sales.payments"),
        QStringLiteral("sales.approved.view"),
        QStringLiteral("sales.approved.edit"),
        QStringLiteral("customers.payments"),
        QStringLiteral("reports.view"),
        QStringLiteral("dailycash.count.view"),
        QStringLiteral("dailycash.count.create"),
        QStringLiteral("dailycash.count.approve"),
        QStringLiteral("dailycash.count.report"),
        QStringLiteral("dailycash.sessions.view"),
        QStringLiteral("dailycash.sessions.create"),
        QStringLiteral("dailycash.sessions.report"),
        QStringLiteral("dailycash.settings"),
        QStringLiteral("services.view"),
        QStringLiteral("services.manage"),
        QStringLiteral("services.usage.create"),
        QStringLiteral("services.usage.approve"),
        QStringLiteral("services.expenses.create"),
        QStringLiteral("services.expenses.approve"),
        QStringLiteral("services.reports"),
    };
    return codes;
}

SalesAccessPtr SalesAccess::admin()
{
    // Built once, on the first call, so later calls return the same instance and
    // SalesAccessScope::setAccess sees no change when it is set again.
    static const SalesAccessPtr access =
        std::make_shared<const SalesAccess>(QSet<QString>(adminCodes().begin(), adminCodes().end()),
                                            true, QStringLiteral("/admin"), false);
    return access;
}

SalesAccessPtr SalesAccess::fromPermissionCodes(bool fullAccess, const QSet<QString> &codes)
{
    // Each call makes a new instance, so setting the result on a scope emits accessChanged even
    // when the codes equal the earlier ones.
    return std::make_shared<const SalesAccess>(codes, fullAccess, QStringLiteral("/employee"),
                                               true);
}

SalesAccessPtr SalesAccess::none()
{
    static const SalesAccessPtr access =
        std::make_shared<const SalesAccess>(QSet<QString>{}, false, QStringLiteral("/"), false);
    return access;
}

bool SalesAccess::can(const QString &code) const
{
    // Full access passes any code, also one missing from adminCodes(); otherwise the code must
    // match exactly, with no prefixes or wildcards.
    return m_fullAccess || m_codes.contains(code);
}

bool SalesAccess::canCreateSales() const
{
    return can(QStringLiteral("sales.create"));
}
bool SalesAccess::canReturnSales() const
{
    return can(QStringLiteral("sales.return"));
}
bool SalesAccess::canApproveSales() const
{
    return can(QStringLiteral("sales.approve"));
}
bool SalesAccess::canViewApprovedSales() const
{
    return can(QStringLiteral("sales.approved.view"));
}
bool SalesAccess::canEditApprovedSales() const
{
    return can(QStringLiteral("sales.approved.edit"));
}
bool SalesAccess::canViewSalesReports() const
{
    return can(QStringLiteral("reports.view"));
}
bool SalesAccess::canViewCost() const
{
    return can(QStringLiteral("cost.view"));
}

bool SalesAccess::canViewSales() const
{
    // Creating or approving sales implies seeing them. "sales.approved.edit" is not in this list,
    // so that code alone does not open the sales list.
    return can(QStringLiteral("sales.view")) || can(QStringLiteral("sales.create")) ||
           can(QStringLiteral("sales.approve")) || canViewApprovedSales();
}

bool SalesAccess::canSalesPayments() const
{
    return can(QStringLiteral("sales.create")) || can(QStringLiteral("customers.payments")) ||
           can(QStringLiteral("sales.payments"));
}

bool SalesAccess::canDailyCashCount() const
{
    return can(QStringLiteral("dailycash.count.create"));
}
bool SalesAccess::canDailyCashApprove() const
{
    return can(QStringLiteral("dailycash.count.approve"));
}
bool SalesAccess::canViewApprovedDailyCashCounts() const
{
    return can(QStringLiteral("dailycash.count.report"));
}

bool SalesAccess::canDailyCashSessions() const
{
    return can(QStringLiteral("dailycash.sessions.view")) ||
           can(QStringLiteral("dailycash.sessions.create")) ||
           can(QStringLiteral("dailycash.sessions.report"));
}

bool SalesAccess::canCreateDailyCashSessions() const
{
    return can(QStringLiteral("dailycash.sessions.create"));
}
bool SalesAccess::canDailyCashSettings() const
{
    return can(QStringLiteral("dailycash.settings"));
}

bool SalesAccess::canViewDailyCash() const
{
    // Any one daily cash right is enough, the settings right included: an access with only
    // "dailycash.settings" may open "/daily-cash-finalize".
    return can(QStringLiteral("dailycash.count.view")) || canDailyCashCount() ||
           canDailyCashApprove() || canViewApprovedDailyCashCounts() || canDailyCashSessions() ||
           canDailyCashSettings();
}

bool SalesAccess::hasSalesWorkspaceAccess() const
{
    // Service rights are left out here and joined in hasModuleAccess. An access with only
    // "sales.approved.edit" or "cost.view" gets false from both.
    return canViewSales() || canViewSalesReports() || canCreateSales() || canApproveSales() ||
           canReturnSales() || canSalesPayments() || canViewDailyCash();
}

bool SalesAccess::canViewServices() const
{
    if (m_fullAccess) return true;
    // Walks the known codes instead of the user's own, so a "services." code that adminCodes()
    // does not list gives no entry.
    for (const QString &code : adminCodes()) {
        if (code.startsWith(QStringLiteral("services.")) && m_codes.contains(code)) return true;
    }
    return false;
}

bool SalesAccess::canCreateServiceUsage() const
{
    return can(QStringLiteral("services.usage.create"));
}

bool SalesAccess::hasModuleAccess() const
{
    return hasSalesWorkspaceAccess() || canViewServices();
}

// Compares the whole route text, so a route with a query or a trailing slash matches nothing and
// is refused. The return id is accepted but plays no part in the decision.
bool SalesAccess::canOpenRoute(const QString &route, std::optional<qint64> saleId,
                               std::optional<qint64>) const
{
    if (route == QStringLiteral("/") || route == QStringLiteral("/dashboard"))
        return can(QStringLiteral("reports.view"));
    if (route == QStringLiteral("/sales")) return canViewSales();
    // With a sale id the editor shows an existing sale, for which viewing is enough; without one
    // it starts a new sale and needs the create right.
    if (route == QStringLiteral("/sale-editor"))
        return saleId ? canViewSales() : can(QStringLiteral("sales.create"));
    if (route == QStringLiteral("/quotations") ||
        route == QStringLiteral("/quotations-special-items") ||
        route == QStringLiteral("/quotation-editor"))
        return can(QStringLiteral("sales.create"));
    if (route == QStringLiteral("/customer-payments")) return canSalesPayments();
    if (route == QStringLiteral("/sale-returns") || route == QStringLiteral("/sale-return-editor"))
        return can(QStringLiteral("sales.return"));
    if (route == QStringLiteral("/sessions")) return canDailyCashSessions();
    if (route == QStringLiteral("/daily-cash-finalize")) return canViewDailyCash();
    if (route == QStringLiteral("/daily-cash-buckets"))
        return can(QStringLiteral("dailycash.settings"));
    if (route == QStringLiteral("/service-usage")) return canViewServices();
    if (route == QStringLiteral("/service-usage/new")) return canCreateServiceUsage();
    return false;
}

// The first match wins, so the order of the tests is the ranking of the pages. The result is not
// empty even without any right: the last line answers "/sales".
QString SalesAccess::preferredInitialRoute() const
{
    if (can(QStringLiteral("reports.view"))) return QStringLiteral("/dashboard");
    // Someone who handles returns but neither creates, approves nor works on approved sales starts
    // at the returns. {"sales.return", "sales.view"} gives "/sale-returns", while {"sales.return",
    // "sales.create"} falls through to "/sales".
    if (can(QStringLiteral("sales.return")) && !can(QStringLiteral("sales.create")) &&
        !can(QStringLiteral("sales.approve")) && !can(QStringLiteral("sales.approved.view")) &&
        !can(QStringLiteral("sales.approved.edit")))
        return QStringLiteral("/sale-returns");
    if (canViewSales()) return QStringLiteral("/sales");
    if (canSalesPayments()) return QStringLiteral("/customer-payments");
    // Reached with the return right only when "sales.approved.edit" is held too and no viewing or
    // payment right matched above.
    if (can(QStringLiteral("sales.return"))) return QStringLiteral("/sale-returns");
    if (can(QStringLiteral("dailycash.count.create")) ||
        can(QStringLiteral("dailycash.count.approve")) ||
        can(QStringLiteral("dailycash.count.report")))
        return QStringLiteral("/daily-cash-finalize");
    if (canDailyCashSessions()) return QStringLiteral("/sessions");
    if (can(QStringLiteral("dailycash.settings"))) return QStringLiteral("/daily-cash-buckets");
    // Only viewing counts ranks below sessions and settings: {"dailycash.count.view",
    // "dailycash.sessions.view"} starts at "/sessions", not at the count page.
    if (can(QStringLiteral("dailycash.count.view"))) return QStringLiteral("/daily-cash-finalize");
    if (canViewServices()) return QStringLiteral("/service-usage");
    return QStringLiteral("/sales");
}

QString SalesAccess::resolveRoute(const std::optional<QString> &route, std::optional<qint64> saleId,
                                  std::optional<qint64> returnId) const
{
    QString asked = route.value_or(QString());
    // "/" is replaced before the check, so it means "the best page for this user" here, whereas
    // canOpenRoute treats it as the dashboard.
    if (asked.isEmpty() || asked == QStringLiteral("/")) asked = preferredInitialRoute();
    if (canOpenRoute(asked, saleId, returnId)) return asked;
    // A refused or unknown route is answered with the preferred page rather than an error.
    return preferredInitialRoute();
}

// A null access becomes none(), here and in setAccess, so access() can be dereferenced without a
// check.
SalesAccessScope::SalesAccessScope(SalesAccessPtr access, QWidget *child, QWidget *parent)
    : QWidget(parent)
    , m_access(access ? std::move(access) : SalesAccess::none())
    , m_child(child)
{
    setObjectName(QStringLiteral("salesAccessScope"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // Adding the child to the layout makes this widget its parent, which is what lets a lookup
    // from inside the child reach this scope.
    if (child) layout->addWidget(child);
}

void SalesAccessScope::setAccess(SalesAccessPtr access)
{
    if (!access) access = SalesAccess::none();
    // The comparison must come before the move below, which replaces the old pointer and empties
    // the new one.
    const bool notify = updateShouldNotify(m_access, access);
    m_access = std::move(access);
    // Emitted after the member is replaced, so a listener that calls access() reads the new
    // rights.
    if (notify) Q_EMIT accessChanged();
}

SalesAccessScope *SalesAccessScope::find(const QWidget *widget)
{
    return nearestAncestor<SalesAccessScope>(widget);
}

SalesAccessPtr SalesAccessScope::of(const QWidget *widget)
{
    if (auto *scope = find(widget)) return scope->access();
    return SalesAccess::none();
}

} // namespace mirvanto
