#pragma once

#include "features/admin/inventory/inventory_access.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

namespace mirvanto {

class InventoryCurrencyScope;
class InventoryPageSwitch;
class TilloraModuleFrame;
class TilloraModuleHeader;

// The inventory module's frame: its sidebar (docked from 1000 px, else a drawer opened from
// the header), the module header, and under one currency scope the page of the current module
// route. The page is known by the route and the branch generation, so moving to another route
// or another branch builds a fresh page, which loads again; the currency scope stays.
class InventoryLayout : public QWidget
{
    Q_OBJECT
public:
    InventoryLayout(QString initialRoute, InventoryAccess access, QWidget *parent = nullptr);

    const InventoryAccess &access() const { return m_access; }
    // A new access object: the current route stays while it is allowed (its page is built
    // again only when the flags it gets changed); else the layout falls back as it does at
    // start and forgets the warehouse of the balances page.
    void setAccess(InventoryAccess access);

    QString currentRoute() const { return m_route; }
    std::optional<qint64> balancesWarehouse() const { return m_balancesWarehouse; }
    int branchGeneration() const { return m_generation; }
    // "<route>:<branch generation>", the key of the page shown.
    QString pageKey() const;
    QWidget *currentPage() const;
    QString headerTitle() const;
    bool showsAccessDenied() const;

    // From a sidebar entry.
    void navigate(const QString &route);
    // From the warehouses page: the balances of one warehouse, when balances are allowed.
    void openBalances(qint64 warehouseId);
    // "Back Home": the whole navigation stack becomes the access's home route.
    void goHome();

    TilloraModuleFrame *frame() const { return m_frame; }
    TilloraModuleHeader *header() const { return m_header; }
    InventoryCurrencyScope *currencyScope() const { return m_scope; }
    InventoryPageSwitch *pageSwitch() const { return m_switch; }
    bool isWide() const;

    // The route to show for `requested` under `access`: the route itself when allowed, else
    // "/inventory" when allowed, else the first allowed route, else "/inventory".
    static QString allowedRoute(const InventoryAccess &access, const QString &requested);
    // The header title of a route.
    static QString titleFor(const QString &route);

    static constexpr int kWideBreakpoint = 1000;

private:
    void rebuildChrome();
    void showPage();
    QWidget *buildPage();
    void onBranchChange(int value);

    QString m_initialRoute;
    InventoryAccess m_access;
    QString m_route;
    std::optional<qint64> m_balancesWarehouse;
    int m_generation = 0;

    TilloraModuleFrame *m_frame = nullptr;
    TilloraModuleHeader *m_header = nullptr; // owned by the frame
    InventoryCurrencyScope *m_scope = nullptr;
    InventoryPageSwitch *m_switch = nullptr;
};

} // namespace mirvanto
