#pragma once

#include "features/admin/sales/sales_access.h"
#include "features/admin/sales/sales_layout.h"
#include "platform/navigator.h"

#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QWidget>

#include <optional>

namespace mirvanto {

class SalesAccessScope;

// The chrome of the sales workspace, kept for the life of the process: the title, whether the
// page in front hides the sidebar, the narrow-window header and the route in front.
class SalesChrome : public QObject
{
    Q_OBJECT
public:
    static SalesChrome *instance();

    QString title() const { return m_title; }
    bool sidebarHidden() const { return m_sidebarHidden; }
    const std::optional<SalesMobileHeaderData> &mobileHeader() const { return m_mobileHeader; }
    const RouteArgs &currentRoute() const { return m_currentRoute; }

    void setTitle(const QString &title);
    void setSidebarHidden(bool hidden);
    void setMobileHeader(const std::optional<SalesMobileHeaderData> &data);
    void setCurrentRoute(const RouteArgs &route) { m_currentRoute = route; }

    static void resetForTests();

Q_SIGNALS:
    void titleChanged();
    void sidebarHiddenChanged();
    void mobileHeaderChanged();

private:
    explicit SalesChrome(QObject *parent = nullptr);

    QString m_title = QStringLiteral("Dashboard");
    bool m_sidebarHidden = false;
    std::optional<SalesMobileHeaderData> m_mobileHeader;
    RouteArgs m_currentRoute{QStringLiteral("/dashboard"), {}};
};

// The one screen every sales page lives in: its nested navigator behind the access rules, the
// layout and the chrome. The admin workspace opens it with SalesAccess::admin(); the employee
// entry with the employee's access.
class SalesModule : public QWidget
{
    Q_OBJECT
public:
    SalesModule(SalesAccessPtr access, std::optional<QString> initialRoute = {},
                QVariant initialArguments = {}, QWidget *parent = nullptr);
    ~SalesModule() override;

    Navigator *navigator() const { return m_navigator; }
    SalesLayout *layout() const { return m_layout; }
    SalesAccessScope *scope() const { return m_scope; }
    SalesAccessPtr access() const;
    // A new access object: the sidebar follows, and the page in front is checked again and
    // replaced when the new access refuses it.
    void setAccess(SalesAccessPtr access);

    static void setMobileHeader(const std::optional<SalesMobileHeaderData> &data);
    static void setChrome(const QString &title, bool hideSidebar);
    static void restoreChromeForRoute(const QString &route);
    static void setCurrentRoute(const RouteArgs &route);

    static QString titleForSalesRoute(const QString &route);
    static bool hidesSidebar(const QString &route);
    // A map with text keys (others copied with text keys); anything else gives an empty map.
    static QVariantMap argsMap(const QVariant &value);
    // An integer, or a text of a whole number; anything else (decimals too) gives none.
    static std::optional<qint64> readInt(const QVariant &value);

private:
    QWidget *generate(const RouteArgs &requested);
    QWidget *pageFor(const QString &route, const QVariantMap &args, QWidget *parent);
    void onBranchChanged();
    void recheckCurrentPage();
    void reportRoute();

    QPointer<SalesAccessScope> m_scope;
    QPointer<SalesLayout> m_layout;
    QPointer<Navigator> m_navigator;
    QList<QMetaObject::Connection> m_chromeConnections;
};

// The factory of the application route "/admin/sales" (admin access): the module route and its
// arguments, as the route table reads them from the route argument (text or map).
QWidget *createSalesModule(const std::optional<QString> &initialRoute, const QVariant &arguments,
                           QWidget *parent = nullptr);

} // namespace mirvanto
