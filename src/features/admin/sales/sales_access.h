#pragma once

#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

namespace mirvanto {

// The permission object of the sales workspace: which routes, sidebar entries and actions the
// client offers. Immutable; shared by pointer, and two accesses are "the same" only when they
// are one instance. The server stays the authority over every request.
class SalesAccess
{
public:
    SalesAccess(QSet<QString> codes, bool fullAccess, QString homeRoute, bool isEmployee);

    // The admin workspace's constant: full access, home "/admin".
    static std::shared_ptr<const SalesAccess> admin();
    // An employee's access from the permission snapshot: home "/employee".
    static std::shared_ptr<const SalesAccess> fromPermissionCodes(bool fullAccess,
                                                                  const QSet<QString> &codes);
    // No codes, no full access: what a lookup outside every scope gets.
    static std::shared_ptr<const SalesAccess> none();
    // The 24 codes of the admin access, in order.
    static const QStringList &adminCodes();

    const QSet<QString> &codes() const { return m_codes; }
    bool fullAccess() const { return m_fullAccess; }
    const QString &homeRoute() const { return m_homeRoute; }
    bool isEmployee() const { return m_isEmployee; }

    bool can(const QString &code) const;

    bool canCreateSales() const;
    bool canReturnSales() const;
    bool canApproveSales() const;
    bool canViewApprovedSales() const;
    bool canEditApprovedSales() const;
    bool canViewSalesReports() const;
    bool canViewCost() const;
    bool canViewSales() const;
    bool canSalesPayments() const;
    bool canDailyCashCount() const;
    bool canDailyCashApprove() const;
    bool canViewApprovedDailyCashCounts() const;
    bool canDailyCashSessions() const;
    bool canCreateDailyCashSessions() const;
    bool canDailyCashSettings() const;
    bool canViewDailyCash() const;
    bool hasSalesWorkspaceAccess() const;
    // Full access or any "services." code of the admin list.
    bool canViewServices() const;
    bool canCreateServiceUsage() const;
    bool hasModuleAccess() const;

    bool canOpenRoute(const QString &route, std::optional<qint64> saleId = {},
                      std::optional<qint64> returnId = {}) const;
    QString preferredInitialRoute() const;
    QString resolveRoute(const std::optional<QString> &route, std::optional<qint64> saleId = {},
                         std::optional<qint64> returnId = {}) const;

private:
    QSet<QString> m_codes;
    bool m_fullAccess = false;
    QString m_homeRoute;
    bool m_isEmployee = false;
};

using SalesAccessPtr = std::shared_ptr<const SalesAccess>;

// Carries one access object to every widget below it (dialogs are parented to the widget that
// opens them, so they see the opener's scope). A lookup with no enclosing scope gives no rights:
// the admin workspace installs its full scope explicitly.
class SalesAccessScope : public QWidget
{
    Q_OBJECT
public:
    explicit SalesAccessScope(SalesAccessPtr access, QWidget *child = nullptr,
                              QWidget *parent = nullptr);

    const SalesAccessPtr &access() const { return m_access; }
    // Emits accessChanged when the instance differs (even with equal contents).
    void setAccess(SalesAccessPtr access);
    QWidget *child() const { return m_child; }

    // The nearest scope at or above `widget` along the parent chain, or nullptr.
    static SalesAccessScope *find(const QWidget *widget);
    // The access of the nearest scope; SalesAccess::none() without one.
    static SalesAccessPtr of(const QWidget *widget);
    static bool updateShouldNotify(const SalesAccessPtr &previous, const SalesAccessPtr &next)
    {
        return previous.get() != next.get();
    }

Q_SIGNALS:
    void accessChanged();

private:
    SalesAccessPtr m_access;
    QPointer<QWidget> m_child;
};

} // namespace mirvanto
