#include "features/admin/sales/sales_access.h"

#include <QVBoxLayout>

namespace mirvanto {

namespace {

QString s(const char *text)
{
    return QString::fromLatin1(text);
}

} // namespace

SalesAccess::SalesAccess(QSet<QString> codes, bool fullAccess, QString homeRoute, bool isEmployee)
    : m_codes(std::move(codes))
    , m_fullAccess(fullAccess)
    , m_homeRoute(std::move(homeRoute))
    , m_isEmployee(isEmployee)
{}

const QStringList &SalesAccess::adminCodes()
{
    static const QStringList codes = {
        s("sales.view"),
        s("sales.create"),
        s("sales.return"),
        s("sales.approve"),
        s("sales.payments"),
        s("sales.approved.view"),
        s("sales.approved.edit"),
        s("customers.payments"),
        s("reports.view"),
        s("dailycash.count.view"),
        s("dailycash.count.create"),
        s("dailycash.count.approve"),
        s("dailycash.count.report"),
        s("dailycash.sessions.view"),
        s("dailycash.sessions.create"),
        s("dailycash.sessions.report"),
        s("dailycash.settings"),
        s("services.view"),
        s("services.manage"),
        s("services.usage.create"),
        s("services.usage.approve"),
        s("services.expenses.create"),
        s("services.expenses.approve"),
        s("services.reports"),
    };
    return codes;
}

SalesAccessPtr SalesAccess::admin()
{
    static const SalesAccessPtr access = std::make_shared<const SalesAccess>(
        QSet<QString>(adminCodes().begin(), adminCodes().end()), true, s("/admin"), false);
    return access;
}

SalesAccessPtr SalesAccess::fromPermissionCodes(bool fullAccess, const QSet<QString> &codes)
{
    return std::make_shared<const SalesAccess>(codes, fullAccess, s("/employee"), true);
}

SalesAccessPtr SalesAccess::none()
{
    static const SalesAccessPtr access =
        std::make_shared<const SalesAccess>(QSet<QString>{}, false, s("/"), false);
    return access;
}

bool SalesAccess::can(const QString &code) const
{
    return m_fullAccess || m_codes.contains(code);
}

bool SalesAccess::canCreateSales() const
{
    return can(s("sales.create"));
}
bool SalesAccess::canReturnSales() const
{
    return can(s("sales.return"));
}
bool SalesAccess::canApproveSales() const
{
    return can(s("sales.approve"));
}
bool SalesAccess::canViewApprovedSales() const
{
    return can(s("sales.approved.view"));
}
bool SalesAccess::canEditApprovedSales() const
{
    return can(s("sales.approved.edit"));
}
bool SalesAccess::canViewSalesReports() const
{
    return can(s("reports.view"));
}
bool SalesAccess::canViewCost() const
{
    return can(s("cost.view"));
}

bool SalesAccess::canViewSales() const
{
    return can(s("sales.view")) || can(s("sales.create")) || can(s("sales.approve")) ||
           canViewApprovedSales();
}

bool SalesAccess::canSalesPayments() const
{
    return can(s("sales.create")) || can(s("customers.payments")) || can(s("sales.payments"));
}

bool SalesAccess::canDailyCashCount() const
{
    return can(s("dailycash.count.create"));
}
bool SalesAccess::canDailyCashApprove() const
{
    return can(s("dailycash.count.approve"));
}
bool SalesAccess::canViewApprovedDailyCashCounts() const
{
    return can(s("dailycash.count.report"));
}

bool SalesAccess::canDailyCashSessions() const
{
    return can(s("dailycash.sessions.view")) || can(s("dailycash.sessions.create")) ||
           can(s("dailycash.sessions.report"));
}

bool SalesAccess::canCreateDailyCashSessions() const
{
    return can(s("dailycash.sessions.create"));
}
bool SalesAccess::canDailyCashSettings() const
{
    return can(s("dailycash.settings"));
}

bool SalesAccess::canViewDailyCash() const
{
    return can(s("dailycash.count.view")) || canDailyCashCount() || canDailyCashApprove() ||
           canViewApprovedDailyCashCounts() || canDailyCashSessions() || canDailyCashSettings();
}

bool SalesAccess::hasSalesWorkspaceAccess() const
{
    return canViewSales() || canViewSalesReports() || canCreateSales() || canApproveSales() ||
           canReturnSales() || canSalesPayments() || canViewDailyCash();
}

bool SalesAccess::canViewServices() const
{
    if (m_fullAccess) return true;
    for (const QString &code : adminCodes()) {
        if (code.startsWith(s("services.")) && m_codes.contains(code)) return true;
    }
    return false;
}

bool SalesAccess::canCreateServiceUsage() const
{
    return can(s("services.usage.create"));
}

bool SalesAccess::hasModuleAccess() const
{
    return hasSalesWorkspaceAccess() || canViewServices();
}

bool SalesAccess::canOpenRoute(const QString &route, std::optional<qint64> saleId,
                               std::optional<qint64>) const
{
    if (route == s("/") || route == s("/dashboard")) return can(s("reports.view"));
    if (route == s("/sales")) return canViewSales();
    if (route == s("/sale-editor")) return saleId ? canViewSales() : can(s("sales.create"));
    if (route == s("/quotations") || route == s("/quotations-special-items") ||
        route == s("/quotation-editor"))
        return can(s("sales.create"));
    if (route == s("/customer-payments")) return canSalesPayments();
    if (route == s("/sale-returns") || route == s("/sale-return-editor"))
        return can(s("sales.return"));
    if (route == s("/sessions")) return canDailyCashSessions();
    if (route == s("/daily-cash-finalize")) return canViewDailyCash();
    if (route == s("/daily-cash-buckets")) return can(s("dailycash.settings"));
    if (route == s("/service-usage")) return canViewServices();
    if (route == s("/service-usage/new")) return canCreateServiceUsage();
    return false;
}

QString SalesAccess::preferredInitialRoute() const
{
    if (can(s("reports.view"))) return s("/dashboard");
    if (can(s("sales.return")) && !can(s("sales.create")) && !can(s("sales.approve")) &&
        !can(s("sales.approved.view")) && !can(s("sales.approved.edit")))
        return s("/sale-returns");
    if (canViewSales()) return s("/sales");
    if (canSalesPayments()) return s("/customer-payments");
    if (can(s("sales.return"))) return s("/sale-returns");
    if (can(s("dailycash.count.create")) || can(s("dailycash.count.approve")) ||
        can(s("dailycash.count.report")))
        return s("/daily-cash-finalize");
    if (canDailyCashSessions()) return s("/sessions");
    if (can(s("dailycash.settings"))) return s("/daily-cash-buckets");
    if (can(s("dailycash.count.view"))) return s("/daily-cash-finalize");
    if (canViewServices()) return s("/service-usage");
    return s("/sales");
}

QString SalesAccess::resolveRoute(const std::optional<QString> &route, std::optional<qint64> saleId,
                                  std::optional<qint64> returnId) const
{
    QString asked = route.value_or(QString());
    if (asked.isEmpty() || asked == s("/")) asked = preferredInitialRoute();
    if (canOpenRoute(asked, saleId, returnId)) return asked;
    return preferredInitialRoute();
}

SalesAccessScope::SalesAccessScope(SalesAccessPtr access, QWidget *child, QWidget *parent)
    : QWidget(parent)
    , m_access(access ? std::move(access) : SalesAccess::none())
    , m_child(child)
{
    setObjectName(QStringLiteral("salesAccessScope"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (child) layout->addWidget(child);
}

void SalesAccessScope::setAccess(SalesAccessPtr access)
{
    if (!access) access = SalesAccess::none();
    const bool notify = updateShouldNotify(m_access, access);
    m_access = std::move(access);
    if (notify) Q_EMIT accessChanged();
}

SalesAccessScope *SalesAccessScope::find(const QWidget *widget)
{
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        if (auto *scope = qobject_cast<SalesAccessScope *>(const_cast<QWidget *>(w))) return scope;
    }
    return nullptr;
}

SalesAccessPtr SalesAccessScope::of(const QWidget *widget)
{
    if (auto *scope = find(widget)) return scope->access();
    return SalesAccess::none();
}

} // namespace mirvanto
