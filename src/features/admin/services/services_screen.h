#pragma once

#include "features/admin/services/services_access.h"

#include <QPointer>
#include <QString>
#include <QVariant>
#include <QWidget>

#include <QCoroTask>

#include <optional>

class QStackedWidget;

namespace mirvanto {

class Navigator;
class ServicesCurrencyScope;
class TilloraModuleFrame;

// The services module: its frame (the "Services" sidebar docked from 1000 px, a drawer below),
// the header with the title of the page in front, and the nested navigator of its pages, all
// inside one services currency scope. When it opens it finds the business (the business
// headers then go on the shared client) and asks the server whether services are on for it;
// until then it shows a spinner, and when they are off the "Services are disabled" message.
// A change of the selected branch sends the navigator back to the preferred first page.
class ServicesScreen : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kWideBreakpoint = 1000;

    ServicesScreen(QString initialRoute, ServicesAccess access, QWidget *parent = nullptr);

    const ServicesAccess &access() const { return m_access; }
    Navigator *navigator() const { return m_navigator; }
    TilloraModuleFrame *frame() const { return m_frame; }
    ServicesCurrencyScope *currencyScope() const { return m_scope; }
    std::optional<qint64> businessId() const { return m_businessId; }
    bool isReady() const { return m_ready; }
    bool servicesEnabled() const { return m_servicesEnabled; }
    QString title() const { return m_title; }
    bool sidebarHidden() const { return m_hideSidebar; }

    // The admin route's argument: a non-empty text, or a map's "initialRoute"; "/dashboard".
    static QString initialRouteOf(const QVariant &argument);
    // The usage id of "/product-expense/new": a map's "usageId" as an integer or a text of one.
    static std::optional<qint64> usageIdOf(const QVariantMap &arguments);
    // Only the product-expense editor takes the whole width.
    static bool routeHidesSidebar(const QString &resolvedRoute);
    // The routes of the first stack for a resolved route: "/" and then each of its prefixes.
    static QStringList initialStack(const QString &resolvedRoute);

private:
    QCoro::Task<> detect();
    void showContent();
    QWidget *generate(const QString &route, const QVariantMap &args);
    void setChrome(const QString &title, bool hideSidebar);
    void rebuildChrome();
    void onRouteChanged(const QString &name);
    void goHome(const QString &route);

    QString m_initialRoute;
    ServicesAccess m_access;
    ServicesCurrencyScope *m_scope = nullptr;
    TilloraModuleFrame *m_frame = nullptr;
    QStackedWidget *m_stack = nullptr;
    QPointer<Navigator> m_navigator;
    std::optional<qint64> m_businessId;
    bool m_ready = false;
    bool m_servicesEnabled = false;
    QString m_title = QStringLiteral("Services Dashboard");
    bool m_hideSidebar = false;
};

// The admin route "/admin/services": every right, home "/admin".
QWidget *createServicesModule(const QString &initialRoute, QWidget *parent = nullptr);
// The employee page "/employee/services": the employee's codes, home "/employee", opened on
// the preferred first page.
QWidget *createEmployeeServicesModule(const QSet<QString> &codes, bool fullAccess,
                                      QWidget *parent = nullptr);

} // namespace mirvanto
