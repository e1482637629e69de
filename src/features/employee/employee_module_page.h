#pragma once

#include "features/employee/employee_permission_snapshot.h"

#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

class QStackedLayout;

namespace mirvanto {

// One employee module page ("/employee/products", "/employee/inventory", ...): it watches the
// permission snapshot itself, shows its own loading and error views, tests the module's entry
// rule again (a failure returns the employee to "/employee") and builds the module screen with
// the employee's flags. A screen that takes new access in place (`update`) keeps its state
// across every snapshot. Any other screen is kept while its flags only grow, so a half-typed
// form survives a right granted elsewhere (the screen takes the new rights when it is shown
// again); it is rebuilt when a right it was built with is withdrawn, since it may show what the
// employee may no longer see.
class EmployeeModulePage : public QWidget
{
    Q_OBJECT
public:
    struct Setup
    {
        QString name;        // object name of the page ("employeeProductsPage")
        QString loadingText; // "Loading product access..."
        QString errorTitle;  // "Product access could not be loaded"
        std::function<bool(const EmployeePermissionSnapshot &)> entry;
        // The flags the screen is built with, as one comparable text.
        std::function<QString(const EmployeePermissionSnapshot &)> flags;
        std::function<QWidget *(const EmployeePermissionSnapshot &)> build;
        // The codes the flags are made of: a code granted when the screen was built and missing
        // now is a withdrawn right.
        QStringList codes;
        // Optional: gives the built screen the new snapshot's access in place; false when it
        // cannot (the page then decides as above).
        std::function<bool(QWidget *screen, const EmployeePermissionSnapshot &)> update;
        // Optional: when `blocked` holds (tested after the snapshot arrives, before the entry
        // rule), the page shows blockedView instead of the screen (the services switch).
        std::function<bool()> blocked;
        std::function<QWidget *()> blockedView;
    };

    explicit EmployeeModulePage(Setup setup, QWidget *parent = nullptr);

    // "loading", "error", "redirect", "blocked" or "module".
    QString state() const { return m_state; }
    QWidget *screen() const { return m_screen; }
    // The flags the current screen was built with (or last given in place).
    QString flags() const { return m_flags; }
    // Rights granted since the screen was built that it takes when it is shown again.
    bool hasPendingAccess() const { return m_pendingAccess; }

    // Re-reads the snapshot (a setting the page depends on changed).
    void refresh() { apply(); }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void apply();
    QSet<QString> grantedOf(const EmployeePermissionSnapshot &s) const;
    void build(const EmployeePermissionSnapshot &s, const QString &flags);
    void showView(QWidget *view, const QString &state);
    void dropScreen();

    Setup m_setup;
    QStackedLayout *m_stack = nullptr;
    QPointer<QWidget> m_screen;
    QPointer<QWidget> m_view;
    QString m_state;
    QString m_flags;
    QSet<QString> m_granted; // of m_setup.codes, when the screen was built
    bool m_pendingAccess = false;
};

// The seven module pages of the employee workspace: each opens its module's screen with the
// flags the employee's permissions give.
QWidget *createEmployeeProductsPage();
QWidget *createEmployeeInventoryPage();
QWidget *createEmployeeCustomersPage();
QWidget *createEmployeeSuppliersPage();
QWidget *createEmployeePurchasesPage(bool openNewInvoice);
QWidget *createEmployeeExpensesPage();
QWidget *createEmployeeServicesPage();

// The entry rules of the module routes (the route gates test them first).
namespace employee_access {
bool canOpenSales(const EmployeePermissionSnapshot &s);
bool canOpenProducts(const EmployeePermissionSnapshot &s);
bool canOpenInventory(const EmployeePermissionSnapshot &s);
bool canOpenCustomers(const EmployeePermissionSnapshot &s);
bool canOpenSuppliers(const EmployeePermissionSnapshot &s);
bool canOpenPurchases(const EmployeePermissionSnapshot &s);
bool canOpenExpenses(const EmployeePermissionSnapshot &s);
// The services codes only; the page also asks the business settings.
bool canOpenServices(const EmployeePermissionSnapshot &s);
bool canOpenFixedAssets(const EmployeePermissionSnapshot &s);
// The expenses module opens on its dashboard ("/dashboard") or on "/expenses".
QString expensesInitialRoute(const EmployeePermissionSnapshot &s);
} // namespace employee_access

} // namespace mirvanto
