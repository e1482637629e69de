/*
 * Builds the expenses module's shell and keeps its sidebar, header and pages in step with what the
 * access allows. The constructor nests currency scope, frame and navigator, registers one factory
 * for the routes and pushes the resolved first page. From then on a navigation reaches generate(),
 * which resolves the route again, schedules the title and returns either an expenses page or a
 * hosted services page. m_title is the state the pages and the header share: setTitle() changes it
 * and rebuildChrome() draws it. The services access is derived from m_access, so m_access must
 * stay declared before it.
 */
#include "features/admin/expenses/expenses_screen.h"

#include "core/business/business_id_detector.h"
#include "core/theme/operations_theme_colors.h"
#include "features/admin/expenses/expense_create_dialogs.h"
#include "features/admin/expenses/expenses_currency.h"
#include "features/admin/expenses/expenses_nav.h"
#include "features/admin/expenses/expenses_pages.h"
#include "features/admin/expenses/expenses_seams.h"
#include "features/admin/services/services_access.h"
#include "platform/navigator.h"
#include "shared/widgets/tillora_branch_change_listener.h"
#include "shared/widgets/tillora_module_frame.h"
#include "shared/widgets/tillora_module_header.h"
#include "shared/widgets/tillora_sidebar_item.h"

#include <QTimer>
#include <QVBoxLayout>

namespace mirvanto {

QString ExpensesScreen::initialRouteOf(const QVariant &argument)
{
    if (argument.typeId() == QMetaType::QString && !argument.toString().isEmpty())
        return argument.toString();
    return ExpensesNav::kDashboard;
}

std::optional<qint64> ExpensesScreen::usageIdOf(const QVariantMap &arguments)
{
    return ServicesAccess::usageIdOf(arguments);
}

// Its frame, sidebar and header are the shared module frame and header, as the services
// screen's are; the rest stays apart on purpose: services first reads whether the business has
// them on (a spinner, then the pages or the disabled message), expenses opens at once and hosts
// the services pages it shows through the seams.
ExpensesScreen::ExpensesScreen(std::optional<QString> initialRoute, ExpensesAccess access,
                               QWidget *parent)
    : QWidget(parent)
    , m_access(std::move(access))
    , m_servicesAccess(m_access.servicesAccess())
{
    setObjectName(QStringLiteral("expensesScreen"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    m_scope = new ExpensesCurrencyScope(nullptr, this);
    column->addWidget(m_scope);

    TilloraModuleFrame::Options options;
    options.name = QStringLiteral("expenses");
    options.sidebarTitle = QStringLiteral("Expenses");
    options.wideBreakpoint = kWideBreakpoint;
    options.sidebarWidth = 250;
    options.background = OperationsThemeColors::operationsBackground();
    m_frame = new TilloraModuleFrame(options);
    m_scope->setChild(m_frame);
    // The sidebar entries and header are built again on each switch between wide and narrow,
    // because the header's menu button depends on the width.
    connect(m_frame, &TilloraModuleFrame::wideChanged, this, [this] { rebuildChrome(); });

    // The business the hosted services pages work for; nothing to wait for.
    m_businessId = BusinessIdDetector::detect();

    // The title is taken from the resolved route, not the requested one, so the first header
    // already matches the page that is pushed at the end.
    const QString resolved = m_access.resolveRoute(initialRoute);
    m_title = m_access.titleForRoute(resolved);

    m_navigator = new Navigator;
    m_navigator->setObjectName(QStringLiteral("expensesNavigator"));
    // The same factory serves the registered routes and unknown ones; generate() decides through
    // the access what is shown for either.
    auto factory = [this](const RouteArgs &route) { return generate(route.name, route.arguments); };
    for (const QString &route :
         {QStringLiteral("/"), ExpensesNav::kDashboard, ExpensesNav::kExpenses,
          ExpensesNav::kExpensesNew, ExpensesNav::kProducts, ExpensesNav::kProductsNew,
          ExpensesNav::kServicesNew, ExpensesNav::kMonthly})
        m_navigator->registerRoute(route, factory);
    m_navigator->setUnknownRouteFactory(factory);
    // The sidebar entries and the product expense opener navigate through ExpensesNav rather than
    // through this object, so the navigator has to be handed over before any of them can run.
    ExpensesNav::setNav(m_navigator);

    // The callback holds a guarded pointer because it may be called after the screen is gone.
    QPointer self(this);
    QWidget *content = TilloraBranchChangeListener::wrap(m_navigator, [self] {
        if (!self) return;
        // The reset waits for the next turn of the event loop, so pages are not replaced while the
        // branch change is still being delivered. The screen and the navigator are checked again,
        // since either can be destroyed in between.
        QTimer::singleShot(0, self, [self] {
            if (!self || !self->m_navigator) return;
            const QString preferred = self->m_access.preferredInitialRoute();
            self->setTitle(self->m_access.titleForRoute(preferred));
            self->m_navigator->replaceAll(preferred);
        });
    });
    m_frame->setContent(content);
    rebuildChrome();
    // The first page is pushed last, once the navigator sits in the frame and the sidebar and
    // header exist.
    m_navigator->push(resolved);
}

QString ExpensesScreen::pageTitle(const QString &route, const QVariantMap &args) const
{
    const QString resolved = m_access.resolveRoute(route);
    // Only a product expense with an id gets its own title: "usageId" 12 gives "Product Expense",
    // while the same route without an id keeps the access's title.
    if (resolved == ExpensesNav::kProductsNew && usageIdOf(args))
        return QStringLiteral("Product Expense");
    return m_access.titleForRoute(resolved);
}

QWidget *ExpensesScreen::generate(const QString &route, const QVariantMap &args)
{
    const QString resolved = m_access.resolveRoute(route);
    const QString title = pageTitle(route, args);
    QPointer self(this);
    // The navigator is still building the page here, and setTitle() may replace the header, so the
    // title changes on the next turn of the event loop. The text is captured by value because
    // `args` is gone by then.
    QTimer::singleShot(0, this, [self, title] {
        if (self) self->setTitle(title);
    });

    if (resolved == ExpensesNav::kProducts || resolved == ExpensesNav::kProductsNew ||
        resolved == ExpensesNav::kServicesNew) {
        HostedServicesRequest request;
        request.businessId = m_businessId;
        request.access = m_servicesAccess;
        if (resolved == ExpensesNav::kProducts) {
            request.page = HostedServicesPage::productExpenseList;
            // The lambda captures nothing, so the coroutine does not depend on the lambda object
            // still existing when it resumes; `usageId` is a by-value parameter and lives in the
            // coroutine's own frame.
            request.openProductExpense = [](std::optional<qint64> usageId) -> QCoro::Task<> {
                QVariantMap arguments;
                // Without an id the key is left out altogether, which makes generate() find no
                // usage id and ask for a new expense.
                if (usageId) arguments.insert(QStringLiteral("usageId"), *usageId);
                QCoro::Task<QVariant> pushed =
                    ExpensesNav::go(ExpensesNav::kProductsNew, arguments);
                // The pushed page's result is dropped; the list only needs to know when the page
                // has closed.
                co_await std::move(pushed);
            };
        } else if (resolved == ExpensesNav::kProductsNew) {
            request.page = HostedServicesPage::productExpense;
            request.usageId = usageIdOf(args);
        } else {
            request.page = HostedServicesPage::serviceExpense;
        }
        return ExpensesSeams::servicesPage(request);
    }
    return createExpensesPage(resolved, m_access);
}

void ExpensesScreen::setTitle(const QString &title)
{
    // Each page built schedules a title, often the one already shown; stopping here avoids
    // rebuilding the sidebar and header for nothing.
    if (title == m_title) return;
    m_title = title;
    rebuildChrome();
}

void ExpensesScreen::openNewExpense()
{
    // The dialog opens over the navigator, or over the screen itself if the navigator has already
    // been destroyed.
    QWidget *context = m_navigator ? static_cast<QWidget *>(m_navigator) : this;
    showExpenseCreateTypeDialog(context, m_access);
}

// Replaces all entries and the header from the current access, title and width, so it can be
// called again at any time after the frame exists.
void ExpensesScreen::rebuildChrome()
{
    QList<TilloraSidebarItem> entries;
    // The inner lambda owns a copy of the route, since it runs on a click long after this method
    // has returned.
    const auto open = [](const QString &route) { return [route] { ExpensesNav::goRoot(route); }; };
    if (m_access.canViewDashboard())
        entries << sidebarItem(QStringLiteral("dashboard"), QStringLiteral("Dashboard"),
                               open(ExpensesNav::kDashboard));
    // Both lists depend on the same right, so they appear and disappear together.
    if (m_access.canViewExpenses()) {
        entries << sidebarItem(QStringLiteral("receipt_long"), QStringLiteral("Expenses List"),
                               open(ExpensesNav::kExpenses));
        entries << sidebarItem(QStringLiteral("inventory_2"), QStringLiteral("Product / Service"),
                               open(ExpensesNav::kProducts));
    }
    QPointer self(this);
    if (m_access.canCreate())
        entries << sidebarItem(QStringLiteral("add_circle"), QStringLiteral("New Expense"), [self] {
            if (self) self->openNewExpense();
        });
    if (m_access.canRecurring())
        entries << sidebarItem(QStringLiteral("event_repeat"), QStringLiteral("Monthly Expenses"),
                               open(ExpensesNav::kMonthly));
    const QString home = m_access.homeRoute();
    entries << sidebarItem(QStringLiteral("home"), QStringLiteral("Back Home"), [self, home] {
        if (!self) return;
        // This leaves the module: the root navigator's stack is replaced, not that of the nested
        // one. If no root navigator is found, the click does nothing.
        if (Navigator *root = Navigator::rootOf(self)) root->replaceAll(home);
    });
    m_frame->setEntries(entries);

    TilloraModuleHeader::Fields fields;
    fields.title = m_title;
    fields.desktop = m_frame->isWide();
    // Only a narrow frame has a drawer to open, so a wide header gets no menu handler.
    if (!m_frame->isWide()) fields.onMenu = [this] { m_frame->openDrawer(); };
    auto *header = new TilloraModuleHeader(fields);
    header->setObjectName(QStringLiteral("expensesHeader"));
    m_frame->setHeader(header);
}

QWidget *createExpensesModule(const QString &initialRoute, QWidget *parent)
{
    return new ExpensesScreen(initialRoute, ExpensesAccess::admin(), parent);
}

QWidget *createEmployeeExpensesModule(const QSet<QString> &codes, bool fullAccess, QWidget *parent)
{
    const ExpensesAccess access = ExpensesAccess::fromPermissionCodes(fullAccess, codes);
    // Without the dashboard right the module starts on the list. The constructor still resolves
    // this route through the access, so the choice here is a preference and not the permission
    // check.
    const QString route =
        access.canViewDashboard() ? ExpensesNav::kDashboard : ExpensesNav::kExpenses;
    return new ExpensesScreen(route, access, parent);
}

} // namespace mirvanto
