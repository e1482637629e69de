/*
 * Runs the sales workspace. A process-wide chrome object holds the title, the sidebar flag, the
 * narrow header and the current route, and the module copies it onto its layout, first by hand and
 * then by signals. Navigation goes through generate(), which resolves the requested route against
 * the access in scope, builds the page and stamps the resolved route and arguments on it as
 * properties. reportRoute() and recheckCurrentPage() read those properties back, so a page without
 * them counts as having no route. Chrome changes that follow a navigation are posted to the next
 * turn of the event loop. A branch change or a new access can replace the whole page stack.
 */
#include "features/admin/sales/sales_module.h"

#include "features/admin/sales/customer_payments/add_new_costumer_dialog.h"
#include "features/admin/sales/customer_payments/costumer_payments_page.h"
#include "features/admin/sales/dashboard/sales_dashboard_page.h"
#include "features/admin/sales/editor/sale_editor_header_pickers.h"
#include "features/admin/sales/editor/sale_editor_screen.h"
#include "features/admin/sales/employee_sales_module.h"
#include "features/admin/sales/list/sales_list_screen.h"
#include "features/admin/sales/quotations/quotation_editor_screen.h"
#include "features/admin/sales/quotations/quotation_list_screen.h"
#include "features/admin/sales/quotations/quotations_special_items_screen.h"
#include "features/admin/sales/returns/sales_return_editor_screen.h"
#include "features/admin/sales/returns/sales_return_list_screen.h"
#include "features/admin/sales/sales_nav.h"
#include "features/admin/sales/sales_screen_hooks.h"
#include "features/admin/sales/sales_unwired_page.h"
#include "shared/widgets/tillora_branch_change_listener.h"
#include "shared/widgets/tillora_currency_display_scope.h"

#include <QCoreApplication>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

#include <utility>

namespace mirvanto {

namespace {

// Names of the dynamic properties that tie a page to its route. generate() writes them, and
// reportRoute() and recheckCurrentPage() read them, so both sides have to use the same names.
const char *kRouteProperty = "salesRouteName";
const char *kArgsProperty = "salesRouteArgs";

// The names the constructor registers with the navigator. A name left out here still reaches
// generate(), because the same factory also serves unknown routes.
const QStringList &salesRoutes()
{
    static const QStringList routes = {QStringLiteral("/"),
                                       QStringLiteral("/dashboard"),
                                       QStringLiteral("/sales"),
                                       QStringLiteral("/sale-editor"),
                                       QStringLiteral("/quotations"),
                                       QStringLiteral("/quotation-editor"),
                                       QStringLiteral("/sessions"),
                                       QStringLiteral("/daily-cash-finalize"),
                                       QStringLiteral("/daily-cash-buckets"),
                                       QStringLiteral("/service-usage"),
                                       QStringLiteral("/service-usage/new"),
                                       QStringLiteral("/customer-payments"),
                                       QStringLiteral("/quotations-special-items"),
                                       QStringLiteral("/sale-returns"),
                                       QStringLiteral("/sale-return-editor")};
    return routes;
}

// A centred progress line; after the frame, while shown, runs `go`.
QWidget *redirectPage(std::function<void(QWidget *)> go, QWidget *parent)
{
    // generate() passes no parent, so the page is not yet inside a navigator when this returns.
    // The search for the root navigator that starts from the page has to wait for the next turn of
    // the event loop.
    auto *page = new QWidget(parent);
    page->setObjectName(QStringLiteral("salesRedirectPage"));
    auto *layout = new QVBoxLayout(page);
    auto *label = new QLabel(QStringLiteral("Loading..."), page);
    label->setAlignment(Qt::AlignCenter);
    layout->addWidget(label);
    // The page is also the timer's context object: if it is destroyed before the timer fires, `go`
    // does not run.
    QPointer<QWidget> guard(page);
    QTimer::singleShot(0, page, [guard, go] {
        if (guard) go(guard);
    });
    return page;
}

} // namespace

// ---- Chrome ---------------------------------------------------------------------------------

SalesChrome::SalesChrome(QObject *parent)
    : QObject(parent)
{}

SalesChrome *SalesChrome::instance()
{
    // The application object owns the chrome and deletes it at its own end. The QPointer then
    // reads null, so a later application in the same process gets a fresh object instead of a
    // dangling one.
    static QPointer<SalesChrome> chrome;
    if (!chrome) chrome = new SalesChrome(QCoreApplication::instance());
    return chrome;
}

void SalesChrome::setTitle(const QString &title)
{
    // An unchanged title emits nothing, so pages and the module can set it repeatedly without
    // making the layout work again.
    if (title == m_title) return;
    m_title = title;
    Q_EMIT titleChanged();
}

void SalesChrome::setSidebarHidden(bool hidden)
{
    if (hidden == m_sidebarHidden) return;
    m_sidebarHidden = hidden;
    Q_EMIT sidebarHiddenChanged();
}

void SalesChrome::setMobileHeader(const std::optional<SalesMobileHeaderData> &data)
{
    if (data == m_mobileHeader) return;
    m_mobileHeader = data;
    Q_EMIT mobileHeaderChanged();
}

void SalesChrome::resetForTests()
{
    // The fields are written directly and no signal goes out, so a layout that is alive at this
    // moment keeps showing its old chrome. The values are the same as the member defaults in the
    // header.
    auto *c = instance();
    c->m_title = QStringLiteral("Dashboard");
    c->m_sidebarHidden = false;
    c->m_mobileHeader.reset();
    c->m_currentRoute = RouteArgs{QStringLiteral("/dashboard"), {}};
}

// ---- Module ---------------------------------------------------------------------------------

QString SalesModule::titleForSalesRoute(const QString &route)
{
    static const QHash<QString, QString> titles = {
        {QStringLiteral("/dashboard"), QStringLiteral("Dashboard")},
        {QStringLiteral("/"), QStringLiteral("Dashboard")},
        {QStringLiteral("/sales"), QStringLiteral("Invoices")},
        {QStringLiteral("/sale-editor"), QStringLiteral("Invoice")},
        {QStringLiteral("/quotations"), QStringLiteral("Quotations")},
        {QStringLiteral("/quotation-editor"), QStringLiteral("Quotation")},
        {QStringLiteral("/sessions"), QStringLiteral("Cash Sessions")},
        {QStringLiteral("/daily-cash-finalize"), QStringLiteral("Session Closing")},
        {QStringLiteral("/daily-cash-buckets"), QStringLiteral("Buckets")},
        {QStringLiteral("/service-usage"), QStringLiteral("Services")},
        {QStringLiteral("/service-usage/new"), QStringLiteral("Services")},
        {QStringLiteral("/customer-payments"), QStringLiteral("Receipts")},
        {QStringLiteral("/quotations-special-items"), QStringLiteral("Quotations & Special Items")},
        {QStringLiteral("/sale-returns"), QStringLiteral("Returns")},
        {QStringLiteral("/sale-return-editor"), QStringLiteral("Return")},
    };
    // A route without an entry is titled "Dashboard", the same as "/" and "/dashboard".
    return titles.value(route, QStringLiteral("Dashboard"));
}

bool SalesModule::hidesSidebar(const QString &route)
{
    // Only these three routes take the full width. "/sale-return-editor" is an editor too, but
    // keeps the sidebar.
    return route == QStringLiteral("/sale-editor") ||
           route == QStringLiteral("/quotation-editor") ||
           route == QStringLiteral("/service-usage/new");
}

QVariantMap SalesModule::argsMap(const QVariant &value)
{
    // The stored type decides, and nothing is parsed: a text holding JSON, or the invalid QVariant
    // the constructor takes by default, ends in the empty map below.
    if (value.typeId() == QMetaType::QVariantMap) return value.toMap();
    if (value.typeId() == QMetaType::QVariantHash) {
        QVariantMap map;
        const QVariantHash hash = value.toHash();
        for (auto it = hash.cbegin(); it != hash.cend(); ++it)
            map.insert(it.key(), it.value());
        return map;
    }
    return {};
}

std::optional<qint64> SalesModule::readInt(const QVariant &value)
{
    // The type is checked first because QVariant would also convert a double: 12.5 would become a
    // whole number and open some other record. Here a double gives none, the text " 12 " gives 12,
    // and the text "12.5" gives none.
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::Short:
        return value.toLongLong();
    case QMetaType::QString: {
        bool ok = false;
        const qint64 n = value.toString().trimmed().toLongLong(&ok);
        if (ok) return n;
        return std::nullopt;
    }
    default:
        return std::nullopt;
    }
}

void SalesModule::setMobileHeader(const std::optional<SalesMobileHeaderData> &data)
{
    SalesChrome::instance()->setMobileHeader(data);
}

void SalesModule::setChrome(const QString &title, bool hideSidebar)
{
    SalesChrome::instance()->setTitle(title);
    SalesChrome::instance()->setSidebarHidden(hideSidebar);
}

void SalesModule::restoreChromeForRoute(const QString &route)
{
    // The invoice editor is the exception: a narrow header installed before this runs stays in
    // place. This matters because reportRoute() calls here one event loop turn after the
    // navigation, when the editor already exists.
    if (route != QStringLiteral("/sale-editor")) setMobileHeader(std::nullopt);
    setChrome(titleForSalesRoute(route), hidesSidebar(route));
}

void SalesModule::setCurrentRoute(const RouteArgs &route)
{
    // Storing the route emits no signal. What shows on screen changes through
    // restoreChromeForRoute().
    SalesChrome::instance()->setCurrentRoute(route);
    restoreChromeForRoute(route.name);
}

SalesModule::SalesModule(SalesAccessPtr access, std::optional<QString> initialRoute,
                         QVariant initialArguments, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("salesModule"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);

    // The widgets nest from the outside in: currency scope, access scope, layout, then the branch
    // listener's content with the navigator. The layout has to sit under the access scope, since
    // access() looks the scope up starting from the layout.
    auto *currency = new TilloraCurrencyDisplayScope(nullptr, this);
    outer->addWidget(currency);
    m_scope = new SalesAccessScope(std::move(access));
    currency->setChild(m_scope);

    m_navigator = new Navigator;
    m_navigator->setObjectName(QStringLiteral("salesNavigator"));
    QWidget *content =
        TilloraBranchChangeListener::wrap(m_navigator, [this] { onBranchChanged(); });
    m_layout = new SalesLayout(content, m_scope);
    m_scope->layout()->addWidget(m_layout);
    // The static SalesNav calls go to the navigator set last, so the newest module receives them.
    SalesNav::setNav(m_navigator);

    // The chrome outlives each module and signals only changes, so its present state has to be
    // copied onto the new layout by hand once.
    auto *chrome = SalesChrome::instance();
    m_layout->setTitle(chrome->title());
    m_layout->setSidebarHidden(chrome->sidebarHidden());
    m_layout->setMobileHeader(chrome->mobileHeader());
    // The connections are kept in a list so that the destructor can cut them before the child
    // widgets are destroyed.
    m_chromeConnections = {
        connect(chrome, &SalesChrome::titleChanged, m_layout,
                [this] { m_layout->setTitle(SalesChrome::instance()->title()); }),
        connect(chrome, &SalesChrome::sidebarHiddenChanged, m_layout,
                [this] { m_layout->setSidebarHidden(SalesChrome::instance()->sidebarHidden()); }),
        connect(chrome, &SalesChrome::mobileHeaderChanged, m_layout,
                [this] { m_layout->setMobileHeader(SalesChrome::instance()->mobileHeader()); })};
    // The sidebar is rebuilt first; the check after it may then replace the page stack under the
    // new access.
    connect(m_scope, &SalesAccessScope::accessChanged, this, [this] {
        m_layout->refreshSidebars();
        recheckCurrentPage();
    });

    // One factory serves the known names and the unknown ones, so an unexpected route also passes
    // the access rules in generate() before a page is built.
    auto factory = [this](const RouteArgs &requested) { return generate(requested); };
    for (const QString &route : salesRoutes())
        m_navigator->registerRoute(route, factory);
    m_navigator->setUnknownRouteFactory(factory);
    // The sidebar selection follows the reported name at once. The rest waits one turn and then
    // reads the route from the page's own properties, because access may have turned the request
    // into a different route.
    connect(m_navigator, &Navigator::routeChanged, this, [this](const QString &name) {
        m_layout->setCurrentRoute(name);
        QPointer<SalesModule> self(this);
        QTimer::singleShot(0, this, [self] {
            if (self) self->reportRoute();
        });
    });

    // This comes last because the first push already runs generate(), which needs the registered
    // factories and the access scope. The record ids take part in the decision: arguments with
    // saleId "12" ask resolveRoute() about sale 12, while an unreadable id counts as no id.
    const QVariantMap args = argsMap(initialArguments);
    const QString first =
        this->access()->resolveRoute(initialRoute, readInt(args.value(QStringLiteral("saleId"))),
                                     readInt(args.value(QStringLiteral("returnId"))));
    m_navigator->push(first, args);
}

SalesModule::~SalesModule()
{
    // The pages reset the chrome as they go (a page leaving drops its narrow header), and they go
    // after this body, with the children: by then neither the module nor its layout is whole.
    for (const QMetaObject::Connection &connection : std::as_const(m_chromeConnections))
        disconnect(connection);
}

SalesAccessPtr SalesModule::access() const
{
    // Looked up on each call; the module keeps no copy of its own that setAccess() would have to
    // update.
    return SalesAccessScope::of(m_layout);
}

void SalesModule::setAccess(SalesAccessPtr access)
{
    // Only hands the object over. The sidebar and the page in front follow through the
    // accessChanged connection made in the constructor.
    m_scope->setAccess(std::move(access));
}

void SalesModule::reportRoute()
{
    // This runs from a timer, so the navigator may already be gone. With a navigator but no page,
    // the dashboard route set below is reported.
    if (!m_navigator) return;
    QWidget *page = m_navigator->currentPage();
    RouteArgs route{QStringLiteral("/dashboard"), {}};
    if (page) {
        route.name = page->property(kRouteProperty).toString();
        route.arguments = page->property(kArgsProperty).toMap();
    }
    setCurrentRoute(route);
    // Done after the route is set, with the new page in front, because the layout follows the
    // scroll areas of that page.
    m_layout->watchScrolling();
}

QWidget *SalesModule::generate(const RouteArgs &requested)
{
    // Builds the page for one navigation. The route is resolved here even if the caller resolved
    // it before, so a push from the sidebar or from a page meets the same access rules as the
    // first route.
    const SalesAccessPtr acc = access();
    const QVariantMap args = requested.arguments;
    const QString route =
        acc->resolveRoute(requested.name, readInt(args.value(QStringLiteral("saleId"))),
                          readInt(args.value(QStringLiteral("returnId"))));
    QWidget *page = nullptr;
    QString title;
    // Without module access no sales page is built at all. A progress page stands in and, one turn
    // later, sends the root navigator to the home route of this access. The route is copied into
    // the lambda because `acc` is gone by then.
    if (!acc->hasModuleAccess()) {
        const QString home = acc->homeRoute();
        page = redirectPage(
            [home](QWidget *from) {
                if (Navigator *root = Navigator::rootOf(from)) root->replaceAll(home);
            },
            nullptr);
        title = QStringLiteral("Sales");
    } else {
        page = pageFor(route, args, nullptr);
        title = titleForSalesRoute(route);
        if (route == QStringLiteral("/service-usage/new") &&
            !readInt(args.value(QStringLiteral("usageId"))))
            title = QStringLiteral("Create Service");
    }
    // The resolved route is stamped, not the requested one: a request for "/sales" that access
    // turned into "/dashboard" is later reported and rechecked as "/dashboard". The arguments stay
    // those of the request.
    page->setProperty(kRouteProperty, route);
    page->setProperty(kArgsProperty, args);
    const bool hide = hidesSidebar(route);
    // The page is the timer's context, so a page thrown away before the next turn does not change
    // the title or the sidebar of the page that took its place.
    QPointer<QWidget> guard(page);
    QTimer::singleShot(0, page, [guard, title, hide] {
        if (guard) setChrome(title, hide);
    });
    // Unlike the title, the route is stored at once, so a branch change arriving before the
    // deferred report already returns to this page.
    SalesChrome::instance()->setCurrentRoute(RouteArgs{route, args});
    return page;
}

QWidget *SalesModule::pageFor(const QString &route, const QVariantMap &args, QWidget *parent)
{
    // Both service routes share one builder, which gets the route name to tell them apart.
    if (route == QStringLiteral("/service-usage") || route == QStringLiteral("/service-usage/new"))
        return createSalesServiceUsagePage(route, args, parent);
    if (route == QStringLiteral("/sale-editor")) {
        // "Add Customer" in the invoice details is the customer payments' add-customer dialog.
        SaleEditorHeaderPickers::setCustomerForm(showAddNewCostumerDialog);
        return new SaleEditorScreen(SaleEditorScreen::Params::fromRouteArgs(args), parent);
    }
    if (route == QStringLiteral("/customer-payments"))
        return new CostumerPaymentsPage(CostumerPaymentsPageArgs::fromRouteArgs(args), parent);
    // An unreadable or absent businessId is passed on as no value.
    if (route == QStringLiteral("/") || route == QStringLiteral("/dashboard"))
        return new SalesDashboardPage(readInt(args.value(QStringLiteral("businessId"))), parent);
    if (route == QStringLiteral("/sales")) return new SalesListScreen(parent);
    if (route == QStringLiteral("/quotations")) return new QuotationListScreen(parent);
    if (route == QStringLiteral("/quotation-editor")) {
        // The header's "Add Customer" is the customer payments' add-customer dialog.
        QuotationEditorScreen::setAddCustomerDialog(showAddNewCostumerDialog);
        return new QuotationEditorScreen(QuotationEditorScreen::idFromRouteArgs(args), parent);
    }
    if (route == QStringLiteral("/quotations-special-items"))
        return new QuotationsSpecialItemsScreen(parent);
    if (route == QStringLiteral("/sale-returns")) return new SalesReturnListScreen(parent);
    if (route == QStringLiteral("/sale-return-editor"))
        return new SalesReturnEditorScreen(SalesReturnEditorScreen::idFromRouteArgs(args), parent);
    // The daily cash pages come from the daily cash module, through the hook the app wires.
    if (QWidget *page = SalesScreenHooks::dailyCashPage(route, parent)) return page;
    // Reached when the hook returned null, either because the route is not a daily cash one or
    // because no page came from the factory. generate() sets properties on the result without a
    // null check, so this function has to end in a real page.
    return unwiredSalesPage(titleForSalesRoute(route), route, parent);
}

void SalesModule::onBranchChanged()
{
    const SalesAccessPtr acc = access();
    // A copy, not a reference: replaceAll() below leads to generate(), which overwrites the
    // chrome's current route while these arguments are still in use.
    const RouteArgs current = SalesChrome::instance()->currentRoute();
    QString route = current.name.isEmpty() ? acc->preferredInitialRoute() : current.name;
    // The new branch may allow less than the old one, so a route it refuses gives way to the
    // preferred first page.
    if (!acc->canOpenRoute(route)) route = acc->preferredInitialRoute();
    restoreChromeForRoute(route);
    // The stack is replaced even when the route stays the same, so the page is built afresh for
    // the new branch and no page of the old one remains to go back to.
    if (m_navigator) m_navigator->replaceAll(route, current.arguments);
}

void SalesModule::recheckCurrentPage()
{
    if (!m_navigator) return;
    const SalesAccessPtr acc = access();
    QWidget *page = m_navigator->currentPage();
    const QString route = page ? page->property(kRouteProperty).toString() : QString();
    const QVariantMap args = page ? page->property(kArgsProperty).toMap() : QVariantMap();
    if (!acc->hasModuleAccess()) {
        // The nested navigator is asked for the home route, generate() finds no module access and
        // puts up the redirect page, and that page moves the root navigator.
        m_navigator->replaceAll(acc->homeRoute(), {});
        return;
    }
    // A page that is still allowed is left alone, with whatever the user has typed in it. The
    // record ids are checked too, so access to the route alone is not enough to keep a page open
    // on a certain sale or return. The replacement starts without arguments.
    if (route.isEmpty() || !acc->canOpenRoute(route, readInt(args.value(QStringLiteral("saleId"))),
                                              readInt(args.value(QStringLiteral("returnId")))))
        m_navigator->replaceAll(acc->preferredInitialRoute(), {});
}

QWidget *createSalesModule(const std::optional<QString> &initialRoute, const QVariant &arguments,
                           QWidget *parent)
{
    return new SalesModule(SalesAccess::admin(), initialRoute, arguments, parent);
}

} // namespace mirvanto
