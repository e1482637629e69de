/*
 * Decides what an employee module page shows: a loading view, an error with Retry, a blocked
 * message, a redirect or the module itself. The employee_access rules say who may enter, and the
 * create functions at the end pack a rule, the texts, a builder and the flags to watch into a
 * Setup. EmployeeModulePage runs apply on every permissions change, compares the new flags with
 * those its screen was made from, and keeps, updates or rebuilds it. Unless the screen takes its
 * access in place, the loss of a watched right rebuilds it at once, while a gain waits until the
 * page is next shown.
 */
#include "features/employee/employee_module_page.h"

#include "core/business/tillora_business_settings_state.h"
#include "features/admin/customers/customers_module.h"
#include "features/admin/expenses/expenses_screen.h"
#include "features/admin/inventory/inventory_access.h"
#include "features/admin/inventory/shell/inventory_app.h"
#include "features/admin/products/products_module.h"
#include "features/admin/purchases/purchases_module.h"
#include "features/admin/sales/sales_access.h"
#include "features/admin/services/services_screen.h"
#include "features/admin/suppliers/suppliers_module.h"
#include "features/employee/employee_operations_access_message.h"
#include "features/employee/employee_permission_redirect.h"
#include "platform/navigator.h"
#include "shared/ui/tillora_app_loading_screen.h"

#include <QStackedLayout>
#include <QTimer>

namespace mirvanto {

namespace employee_access {

bool canOpenSales(const EmployeePermissionSnapshot &s)
{
    return SalesAccess::fromPermissionCodes(s.isFullAccess, s.permissions)
        ->hasSalesWorkspaceAccess();
}

bool canOpenProducts(const EmployeePermissionSnapshot &s)
{
    return s.can(QStringLiteral("products.view"));
}

bool canOpenInventory(const EmployeePermissionSnapshot &s)
{
    return s.can(QStringLiteral("inventory.view"));
}

bool canOpenCustomers(const EmployeePermissionSnapshot &s)
{
    return s.can(QStringLiteral("customers.view"));
}

bool canOpenSuppliers(const EmployeePermissionSnapshot &s)
{
    return s.can(QStringLiteral("suppliers.view"));
}

bool canOpenPurchases(const EmployeePermissionSnapshot &s)
{
    return s.can(QStringLiteral("purchases.view"));
}

bool canOpenExpenses(const EmployeePermissionSnapshot &s)
{
    // One code out of the list is enough, so an employee with expenses.create but no expenses.view
    // still gets the page.
    return s.canAny({"expenses.view", "expenses.create", "expenses.edit", "expenses.approve",
                     "expenses.void", "expenses.recurring", "expenses.categories",
                     "expenses.manage"});
}

bool canOpenServices(const EmployeePermissionSnapshot &s)
{
    return s.canAny({"services.view", "services.manage", "services.usage.create",
                     "services.usage.approve", "services.expenses.create",
                     "services.expenses.approve", "services.reports"});
}

bool canOpenFixedAssets(const EmployeePermissionSnapshot &s)
{
    return s.canAny(
        {"fixedassets.view", "fixedassets.manage", "fixedassets.count", "fixedassets.accounting"});
}

QString expensesInitialRoute(const EmployeePermissionSnapshot &s)
{
    return s.can(QStringLiteral("reports.view")) ? QStringLiteral("/dashboard")
                                                 : QStringLiteral("/expenses");
}

} // namespace employee_access

// ---- EmployeeModulePage ----------------------------------------------------------------------

EmployeeModulePage::EmployeeModulePage(Setup setup, QWidget *parent)
    : QWidget(parent)
    , m_setup(std::move(setup))
{
    setObjectName(m_setup.name);
    m_stack = new QStackedLayout(this);
    m_stack->setContentsMargins(0, 0, 0, 0);
    auto *provider = EmployeePermissionsProvider::instance();
    // Connected before start, so a change signalled while start runs is not missed; the direct
    // apply below picks the first view from whatever the provider holds, without waiting for a
    // signal.
    connect(provider, &EmployeePermissionsProvider::changed, this, [this] { apply(); });
    provider->start();
    apply();
}

// Replaces whatever the page shows by a view that is not the module. m_state names that view, and
// apply compares it to avoid making the same view again on every change.
void EmployeeModulePage::showView(QWidget *view, const QString &state)
{
    dropScreen();
    if (m_view) {
        m_stack->removeWidget(m_view);
        // deleteLater, since this can run from inside the old view, for example if Retry's discard
        // signals a change while the button's click is still being handled.
        m_view->deleteLater();
    }
    m_view = view;
    m_state = state;
    m_stack->addWidget(view);
    m_stack->setCurrentWidget(view);
}

// Takes the module down with all that was remembered about it, so the flags, granted codes and
// pending mark do not outlive the screen they describe.
void EmployeeModulePage::dropScreen()
{
    if (!m_screen) return;
    m_stack->removeWidget(m_screen);
    m_screen->deleteLater();
    m_screen = nullptr;
    m_flags.clear();
    m_granted.clear();
    m_pendingAccess = false;
}

// The order of the tests sets which answer wins: no snapshot, then blocked, then no entry, then
// the module. Each of the first three takes an open module down through showView, with anything
// typed in it.
void EmployeeModulePage::apply()
{
    auto *provider = EmployeePermissionsProvider::instance();
    const auto snapshot = provider->snapshot();
    if (!snapshot) {
        if (provider->status() == EmployeePermissionsProvider::Status::Error) {
            if (m_state != QStringLiteral("error"))
                showView(new EmployeeOperationsAccessMessage(
                             QStringLiteral("cloud_off"), m_setup.errorTitle,
                             tr("Check your connection and try again."), tr("Retry"),
                             [] { EmployeePermissionsProvider::instance()->discard(); }),
                         QStringLiteral("error"));
        } else if (m_state != QStringLiteral("loading")) {
            showView(new TilloraAppLoadingScreen(m_setup.loadingText), QStringLiteral("loading"));
        }
        return;
    }
    // Tested ahead of entry, so with Services turned off an employee without service rights sees
    // the blocked message too, not the redirect.
    if (m_setup.blocked && m_setup.blocked()) {
        if (m_state != QStringLiteral("blocked"))
            showView(m_setup.blockedView(), QStringLiteral("blocked"));
        return;
    }
    // A Setup with no entry rule lets nobody in.
    if (!m_setup.entry || !m_setup.entry(*snapshot)) {
        if (m_state != QStringLiteral("redirect"))
            showView(new EmployeePermissionRedirect(QStringLiteral("/employee")),
                     QStringLiteral("redirect"));
        return;
    }
    // Without a flags function the text is always empty, so the first screen is kept and later
    // snapshots reach it only through update.
    const QString flags = m_setup.flags ? m_setup.flags(*snapshot) : QString();
    if (m_screen && flags == m_flags) {
        // A screen that takes its access in place gets every snapshot's (its flags may not
        // name all it follows).
        if (m_setup.update) m_setup.update(m_screen, *snapshot);
        return;
    }
    if (m_screen && m_state == QStringLiteral("module")) {
        // The flags changed, so here update's answer counts: true means the screen has taken the
        // new access, and what is remembered moves on with it; false leads to the test below.
        if (m_setup.update && m_setup.update(m_screen, *snapshot)) {
            m_flags = flags;
            m_granted = grantedOf(*snapshot);
            m_pendingAccess = false;
            return;
        }
        // Only new rights: the screen shows nothing the employee may not see, and keeps what
        // was typed in it.
        if ((m_granted - grantedOf(*snapshot)).isEmpty()) {
            // m_flags and m_granted stay as they were, so the next snapshot is again compared with
            // what the screen was made from. For Customers, going from {customers.manage} to
            // {customers.manage, customers.payments} ends here, as nothing of the old set is
            // missing; losing customers.manage leaves a difference and rebuilds at once.
            m_pendingAccess = true;
            return;
        }
    }
    build(*snapshot, flags);
}

QSet<QString> EmployeeModulePage::grantedOf(const EmployeePermissionSnapshot &s) const
{
    QSet<QString> granted;
    for (const QString &code : m_setup.codes)
        if (s.can(code)) granted.insert(code);
    return granted;
}

void EmployeeModulePage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!m_pendingAccess || !m_screen) return;
    const auto snapshot = EmployeePermissionsProvider::instance()->snapshot();
    // Entry is asked again, with the snapshot of this moment rather than the one that set the
    // mark; without a snapshot or without entry nothing is rebuilt here.
    if (snapshot && m_setup.entry && m_setup.entry(*snapshot))
        build(*snapshot, m_setup.flags ? m_setup.flags(*snapshot) : QString());
}

// Makes the module from the snapshot and records what it was made from, for apply to compare with
// the next one. m_setup.build is called unchecked, so every Setup must have one.
void EmployeeModulePage::build(const EmployeePermissionSnapshot &s, const QString &flags)
{
    dropScreen();
    m_pendingAccess = false;
    m_screen = m_setup.build(s);
    m_flags = flags;
    m_granted = grantedOf(s);
    // QStackedLayout gives the screen this page's widget as its parent, so the builders may return
    // it without one.
    m_stack->addWidget(m_screen);
    m_stack->setCurrentWidget(m_screen);
    // The loading or other view goes only once the module is current, so the stack is not left
    // empty between the two; afterwards only one of m_view and m_screen is set.
    if (m_view) {
        m_stack->removeWidget(m_view);
        m_view->deleteLater();
        m_view = nullptr;
    }
    m_state = QStringLiteral("module");
}

// ---- The pages -------------------------------------------------------------------------------

namespace {

QString yesNo(bool flag)
{
    return flag ? QStringLiteral("yes") : QStringLiteral("no");
}

using FlagList = QList<std::pair<const char *, const char *>>;

// "manage yes, pay no" from labelled codes.
QString flagLine(const EmployeePermissionSnapshot &s, const FlagList &flags)
{
    // With the Customers list and only customers.manage and sales.create granted, the result is
    // "manage yes, payments no, sales yes".
    QStringList parts;
    for (const auto &[label, code] : flags)
        parts << QStringLiteral("%1 %2").arg(QLatin1String(label),
                                             yesNo(s.can(QLatin1String(code))));
    return parts.join(QStringLiteral(", "));
}

// The page's flags as "label yes/no" of these codes (then `suffix`), and the codes they watch.
void useFlags(EmployeeModulePage::Setup &setup, const FlagList &flags, const QString &suffix = {})
{
    // Captured by copy, because the Setup moves into the page and runs this long after the
    // caller's list is gone.
    setup.flags = [flags, suffix](const EmployeePermissionSnapshot &s) {
        return flagLine(s, flags) + suffix;
    };
    for (const auto &flag : flags)
        setup.codes << QLatin1String(flag.second);
}

QStringList codesOf(const EmployeePermissionSnapshot &s)
{
    QStringList codes(s.permissions.begin(), s.permissions.end());
    // Sorted so that equal sets of codes give equal text whatever order permissions yields; the
    // Expenses flags are compared as that text.
    codes.sort();
    return codes;
}

// A page named `name` that says `loadingText` while the employee's access loads and `errorTitle`
// when it cannot, open to whom `entry` lets in.
EmployeeModulePage::Setup pageSetup(const QString &name, const QString &loadingText,
                                    const QString &errorTitle,
                                    std::function<bool(const EmployeePermissionSnapshot &)> entry)
{
    EmployeeModulePage::Setup setup;
    setup.name = name;
    setup.loadingText = loadingText;
    setup.errorTitle = errorTitle;
    setup.entry = std::move(entry);
    return setup;
}

} // namespace

QWidget *createEmployeeProductsPage()
{
    EmployeeModulePage::Setup setup = pageSetup(
        QStringLiteral("employeeProductsPage"), QObject::tr("Loading product access..."),
        QObject::tr("Product access could not be loaded"), employee_access::canOpenProducts);
    useFlags(setup, {{"manage", "products.manage"},
                     {"import", "products.import"},
                     {"export", "products.export"},
                     {"cost", "cost.view"},
                     {"profit", "profit.view"}});
    setup.build = [](const EmployeePermissionSnapshot &s) {
        return createEmployeeProductsModule(codesOf(s), s.isFullAccess);
    };
    return new EmployeeModulePage(std::move(setup));
}

QWidget *createEmployeeInventoryPage()
{
    EmployeeModulePage::Setup setup = pageSetup(
        QStringLiteral("employeeInventoryPage"), QObject::tr("Loading inventory access..."),
        QObject::tr("Inventory access could not be loaded"), employee_access::canOpenInventory);
    // The module stays while "inventory.view" holds; a new snapshot only gives it new access,
    // so the page shown survives a permission change that still allows it.
    setup.flags = [](const EmployeePermissionSnapshot &) {
        return QStringLiteral("Module route /inventory");
    };
    // The access is derived from the snapshot here and in update in the same way; keep the two
    // alike, or the app would behave differently after a permission change than after reopening.
    setup.build = [](const EmployeePermissionSnapshot &s) {
        return new InventoryApp(QStringLiteral("/inventory"), InventoryAccess::fromPermissionCodes(
                                                                  s.isFullAccess, s.permissions));
    };
    // With constant flags, apply calls this from its equal-flags branch for each new snapshot and
    // ignores the result; losing inventory.view does not get this far, as entry turns it into a
    // redirect.
    setup.update = [](QWidget *screen, const EmployeePermissionSnapshot &s) {
        auto *app = qobject_cast<InventoryApp *>(screen);
        if (!app) return false;
        app->setAccess(InventoryAccess::fromPermissionCodes(s.isFullAccess, s.permissions));
        return true;
    };
    return new EmployeeModulePage(std::move(setup));
}

QWidget *createEmployeeCustomersPage()
{
    EmployeeModulePage::Setup setup = pageSetup(
        QStringLiteral("employeeCustomersPage"), QObject::tr("Loading customer access..."),
        QObject::tr("Customer access could not be loaded"), employee_access::canOpenCustomers);
    useFlags(setup, {{"manage", "customers.manage"},
                     {"payments", "customers.payments"},
                     {"sales", "sales.create"}});
    setup.build = [](const EmployeePermissionSnapshot &s) {
        return createEmployeeCustomersModule(s.isFullAccess, s.permissions);
    };
    return new EmployeeModulePage(std::move(setup));
}

QWidget *createEmployeeSuppliersPage()
{
    EmployeeModulePage::Setup setup = pageSetup(
        QStringLiteral("employeeSuppliersPage"), QObject::tr("Loading supplier access..."),
        QObject::tr("Supplier access could not be loaded"), employee_access::canOpenSuppliers);
    useFlags(setup, {{"manage", "suppliers.manage"},
                     {"pay", "purchases.payments"},
                     {"purchases", "purchases.create"},
                     {"receive", "purchases.receive"},
                     {"edit approved", "purchases.approved.edit"}});
    setup.build = [](const EmployeePermissionSnapshot &s) {
        return createEmployeeSuppliersModule(s.permissions, s.isFullAccess);
    };
    return new EmployeeModulePage(std::move(setup));
}

QWidget *createEmployeePurchasesPage(bool openNewInvoice)
{
    EmployeeModulePage::Setup setup = pageSetup(
        QStringLiteral("employeePurchasesPage"), QObject::tr("Loading purchase access..."),
        QObject::tr("Purchase access could not be loaded"), employee_access::canOpenPurchases);
    // The suffix is fixed when the page is made, so it is part of the flags but cannot cause a
    // difference between two snapshots.
    useFlags(setup,
             {{"create", "purchases.create"},
              {"receive", "purchases.receive"},
              {"pay", "purchases.payments"},
              {"view approved", "purchases.approved.view"},
              {"edit approved", "purchases.approved.edit"},
              {"reports", "reports.view"}},
             QStringLiteral("; open a new invoice: %1").arg(yesNo(openNewInvoice)));
    setup.build = [openNewInvoice](const EmployeePermissionSnapshot &s) {
        return createEmployeePurchasesModule(s.permissions, s.isFullAccess, openNewInvoice);
    };
    return new EmployeeModulePage(std::move(setup));
}

QWidget *createEmployeeExpensesPage()
{
    EmployeeModulePage::Setup setup = pageSetup(
        QStringLiteral("employeeExpensesPage"), QObject::tr("Loading expense access..."),
        QObject::tr("Expense access could not be loaded"), employee_access::canOpenExpenses);
    // Lists every code held, not only the expense ones, so a change to an unrelated permission
    // also changes the flags. Without full access, holding reports.view and expenses.view gives
    // "full no; expenses.view reports.view".
    setup.flags = [](const EmployeePermissionSnapshot &s) {
        return QStringLiteral("full %1; ").arg(yesNo(s.isFullAccess)) +
               codesOf(s).join(QLatin1Char(' '));
    };
    // grantedOf looks at just these nine, so when none of them is lost, a change in another code
    // keeps the screen and waits for the next showing.
    setup.codes = {QStringLiteral("expenses.view"),       QStringLiteral("expenses.create"),
                   QStringLiteral("expenses.edit"),       QStringLiteral("expenses.approve"),
                   QStringLiteral("expenses.void"),       QStringLiteral("expenses.recurring"),
                   QStringLiteral("expenses.categories"), QStringLiteral("expenses.manage"),
                   QStringLiteral("reports.view")};
    setup.build = [](const EmployeePermissionSnapshot &s) {
        return createEmployeeExpensesModule(s.permissions, s.isFullAccess);
    };
    return new EmployeeModulePage(std::move(setup));
}

QWidget *createEmployeeServicesPage()
{
    EmployeeModulePage::Setup setup = pageSetup(
        QStringLiteral("employeeServicesPage"), QObject::tr("Loading service access..."),
        QObject::tr("Service access could not be loaded"), employee_access::canOpenServices);
    useFlags(setup, {{"view", "services.view"},
                     {"manage", "services.manage"},
                     {"usage", "services.usage.create"},
                     {"approve usage", "services.usage.approve"},
                     {"expenses", "services.expenses.create"},
                     {"approve expenses", "services.expenses.approve"},
                     {"reports", "services.reports"}});
    setup.build = [](const EmployeePermissionSnapshot &s) {
        return createEmployeeServicesModule(s.permissions, s.isFullAccess);
    };
    // Read afresh on each apply, so the page follows the setting in both directions.
    setup.blocked = [] { return !TilloraBusinessSettingsState::snapshot().servicesEnabled; };
    setup.blockedView = []() -> QWidget * {
        // The callback has to be made before the message it needs exists. Both share this holder,
        // which is filled after construction; the QPointer inside turns null when the message is
        // destroyed.
        auto holder = std::make_shared<QPointer<QWidget>>();
        auto *message = new EmployeeOperationsAccessMessage(
            QStringLiteral("toggle_off"), QObject::tr("Services are disabled"),
            QObject::tr("The Services module is turned off in Business Settings."),
            QObject::tr("Back Home"), [holder] {
                if (!*holder) return;
                if (Navigator *root = Navigator::rootOf(*holder))
                    root->replaceAll(QStringLiteral("/employee"));
            });
        *holder = message;
        return message;
    };
    auto *page = new EmployeeModulePage(std::move(setup));
    // The held settings decide until the server answers; a later answer redraws the page.
    QObject::connect(&TilloraBusinessSettingsState::changes(), &ChangeCounter::changed, page,
                     [page] { page->refresh(); });
    // Put off to the event loop, and dropped if the page is destroyed first. Once started, the
    // coroutine refers to nothing of the page, so it may finish after the page is gone; new
    // settings reach the page through the changes() connection above.
    QTimer::singleShot(0, page, [] {
        []() -> QCoro::Task<> {
            try {
                co_await TilloraBusinessSettingsState::restore();
                co_await TilloraBusinessSettingsState::load();
            } catch (...) {
                // The held settings decide.
            }
        }();
    });
    return page;
}

} // namespace mirvanto
