/*
 * Builds the customers module's widget tree and turns route names with argument maps into pages.
 * The constructor nests the currency scope, the sales scope, the frame and the navigator, then
 * registers generate() as the factory for its routes. Each request passes through resolveRoute for
 * rights and titleFor for the header text before its page is built. The header is made afresh from
 * m_title and the frame's width state, so a change in either goes through rebuildHeader.
 */
#include "features/admin/customers/customers_module.h"

#include "core/theme/operations_theme_colors.h"
#include "features/admin/customers/customer_form_page.h"
#include "features/admin/customers/customer_history_screen.h"
#include "features/admin/customers/customer_invoices_panel.h"
#include "features/admin/customers/customers_list_page.h"
#include "features/admin/customers/customers_nav.h"
#include "features/admin/customers/customers_seams.h"
#include "features/admin/sales/sales_access.h"
#include "shared/widgets/tillora_currency_display_scope.h"
#include "shared/widgets/tillora_module_frame.h"
#include "shared/widgets/tillora_module_header.h"
#include "shared/widgets/tillora_sidebar_item.h"

#include <QJsonObject>
#include <QTimer>
#include <QVBoxLayout>

namespace mirvanto {

namespace {
// Key of the dynamic property that generate() sets on a page to record the route it was resolved
// to.
const char *kRouteProperty = "customersRoute";
} // namespace

std::optional<qint64> CustomersModule::intOrNull(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return value.toLongLong();
    default:
        break;
    }
    // Other types are read as text, so "42" gives 42, while "4.5", a bool or an invalid variant
    // fails to parse and gives nothing.
    bool ok = false;
    const qint64 n = value.toString().toLongLong(&ok);
    if (ok) return n;
    return std::nullopt;
}

std::optional<QString> CustomersModule::stringOrNull(const QVariant &value)
{
    // Trimming comes first, so a text of blanks counts as missing, just like an absent argument.
    const QString text = value.toString().trimmed();
    if (text.isEmpty()) return std::nullopt;
    return text;
}

std::optional<Decimal> CustomersModule::decimalOrNull(const QVariant &value)
{
    // Signed integers and doubles convert directly; an unsigned value takes the text path below.
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
        return Decimal::fromInt(value.toLongLong());
    case QMetaType::Double:
        return Decimal::fromDouble(value.toDouble());
    default:
        break;
    }
    // The separator is dropped before parsing: "1,250.50" is read as 1250.50.
    return Decimal::parse(value.toString().trimmed(), Decimal::Commas::Strip);
}

// Works as the module's rights gate: a route whose right is missing resolves to the list instead
// of failing, and so does "/" or an unknown name. Routes that need no right here are returned
// unchanged.
QString CustomersModule::resolveRoute(const CustomersAccess &access, const QString &name)
{
    if (name == CustomersNav::kNew) return access.canManage ? name : CustomersNav::kList;
    if (name == CustomersNav::kPayment) return access.canTakePayments ? name : CustomersNav::kList;
    if (name == CustomersNav::kNewInvoice || name == CustomersNav::kSaleEditor)
        return access.canCreateSales ? name : CustomersNav::kList;
    if (name == CustomersNav::kHistory || name == CustomersNav::kHistoryDetail ||
        name == CustomersNav::kStatements || name == CustomersNav::kSales)
        return name;
    return CustomersNav::kList;
}

QString CustomersModule::titleFor(const QString &route, const QVariantMap &args)
{
    if (route == CustomersNav::kNew) return QStringLiteral("Create New Customer");
    if (route == CustomersNav::kHistory) return QStringLiteral("Statement");
    if (route == CustomersNav::kHistoryDetail) {
        const QVariantMap customer = args.value(QStringLiteral("customer")).toMap();
        // The first key with a non-null value wins, so a customer with a null "name" is titled by
        // "full_name". With neither, the generic title below is used.
        for (const char *key : {"name", "full_name"}) {
            const QVariant v = customer.value(QLatin1String(key));
            if (!v.isNull() && v.isValid()) return v.toString();
        }
        return QStringLiteral("Statement");
    }
    if (route == CustomersNav::kPayment) return QStringLiteral("Customer Payment");
    // The title depends on saleId, not on which of the two routes was used: 12 or "12" gives
    // "Invoice Editor", a missing or unreadable id gives "New Invoice".
    if (route == CustomersNav::kNewInvoice || route == CustomersNav::kSaleEditor)
        return intOrNull(args.value(QStringLiteral("saleId"))) ? QStringLiteral("Invoice Editor")
                                                               : QStringLiteral("New Invoice");
    if (route == CustomersNav::kStatements || route == CustomersNav::kSales)
        return QStringLiteral("Statements");
    return QStringLiteral("Customers");
}

CustomersModule::CustomersModule(CustomersAccess access, QWidget *parent)
    : QWidget(parent)
    , m_access(std::move(access))
{
    setObjectName(QStringLiteral("customersModule"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // The scopes go outside the frame, so the header, the sidebar and every page sit beneath both
    // of them.
    auto *currency = new TilloraCurrencyDisplayScope(nullptr, this);
    outer->addWidget(currency);
    auto *scope = new SalesAccessScope(m_access.sales);
    currency->setChild(scope);

    TilloraModuleFrame::Options options;
    options.name = QStringLiteral("customers");
    options.sidebarTitle = QStringLiteral("Customers");
    options.wideBreakpoint = kWideBreakpoint;
    options.sidebarWidth = kSidebarWidth;
    options.background = OperationsThemeColors::operationsBackground();
    m_frame = new TilloraModuleFrame(options, scope);
    scope->layout()->addWidget(m_frame);

    m_navigator = new Navigator;
    m_navigator->setObjectName(QStringLiteral("customersNavigator"));
    m_frame->setContent(m_navigator);
    m_frame->setEntries(entries());
    // The menu action depends on the width, so crossing the breakpoint needs a new header. The
    // direct call below makes the first one, which needs m_frame to be set already.
    connect(m_frame, &TilloraModuleFrame::wideChanged, this, [this] { rebuildHeader(); });
    rebuildHeader();

    // One factory serves all routes because generate() picks the page itself from the route name.
    auto factory = [this](const RouteArgs &route) { return generate(route); };
    for (const QString &route :
         {QStringLiteral("/"), CustomersNav::kList, CustomersNav::kNew, CustomersNav::kHistory,
          CustomersNav::kHistoryDetail, CustomersNav::kPayment, CustomersNav::kNewInvoice,
          CustomersNav::kSaleEditor, CustomersNav::kStatements, CustomersNav::kSales})
        m_navigator->registerRoute(route, factory);
    // Unregistered names also reach generate(), where resolveRoute turns them into the list.
    m_navigator->setUnknownRouteFactory(factory);
    connect(m_navigator, &Navigator::didPop, this,
            [this](const QString &, const QString &) { reloadListAfterPop(); });
    // The sidebar actions navigate through CustomersNav, so it must know this navigator before an
    // entry is clicked. The first push comes last, once the factories and the pop handler are in
    // place.
    CustomersNav::setNav(m_navigator);
    m_navigator->push(CustomersNav::kList);
}

// After a pop, the cast succeeds only when the directory is the current page, so it shows changes
// made on the page just closed; other pages are left alone.
void CustomersModule::reloadListAfterPop()
{
    if (!m_navigator) return;
    if (auto *list = qobject_cast<CustomersListPage *>(m_navigator->currentPage())) list->reload();
}

QWidget *CustomersModule::generate(const RouteArgs &requested)
{
    // Everything below uses the resolved route, not the requested name. Without canManage, a
    // request for "/customers/new" gets the list page, the title "Customers" and the list's route
    // property.
    const QString route = resolveRoute(m_access, requested.name);
    const QVariantMap &args = requested.arguments;
    QWidget *page = nullptr;
    QString title = titleFor(route, args);
    if (route == CustomersNav::kNew) {
        auto *form = new CustomerFormPage(std::nullopt);
        // The form is also the connection's context, so the handler cannot run after the form is
        // gone. The saved flag travels back as the result of the pop.
        connect(form, &CustomerFormPage::finished, form, [form](bool saved) {
            if (Navigator *nav = Navigator::of(form)) nav->pop(saved);
        });
        page = form;
    } else if (route == CustomersNav::kHistory) {
        page = new CustomerHistoryScreen;
    } else if (route == CustomersNav::kHistoryDetail) {
        page = new CustomerInvoicesPanel(
            QJsonObject::fromVariantMap(args.value(QStringLiteral("customer")).toMap()));
    } else if (route == CustomersNav::kPayment) {
        CustomerPaymentsRequest request;
        request.customerId = intOrNull(args.value(QStringLiteral("customerId")));
        request.customerName =
            stringOrNull(args.value(QStringLiteral("customerName"))).value_or(QString());
        request.customerBalanceUsd =
            decimalOrNull(args.value(QStringLiteral("customerBalanceUsd")));
        // Only a real bool switches these two flags on; the text "true" or the number 1 leaves
        // them false.
        const QVariant autoOpen = args.value(QStringLiteral("autoOpenPayment"));
        request.autoOpenPayment = autoOpen.typeId() == QMetaType::Bool && autoOpen.toBool();
        const QVariant filter = args.value(QStringLiteral("filterHistoryBySelectedCustomer"));
        request.filterHistoryByCustomer = filter.typeId() == QMetaType::Bool && filter.toBool();
        page = CustomersSeams::paymentsPage(request);
    } else if (route == CustomersNav::kNewInvoice || route == CustomersNav::kSaleEditor) {
        // One request serves both new and existing invoices: saleId stays empty for a new one, and
        // absent customer texts become empty strings.
        SaleEditorRequest params;
        params.saleId = intOrNull(args.value(QStringLiteral("saleId")));
        params.customerId = intOrNull(args.value(QStringLiteral("customerId")));
        params.customerName =
            stringOrNull(args.value(QStringLiteral("customerName"))).value_or(QString());
        params.customerPhone =
            stringOrNull(args.value(QStringLiteral("customerPhone"))).value_or(QString());
        params.customerEmail =
            stringOrNull(args.value(QStringLiteral("customerEmail"))).value_or(QString());
        params.offlineClientId = args.value(QStringLiteral("offlineClientId")).toString();
        page = CustomersSeams::saleEditor(params);
    } else if (route == CustomersNav::kStatements || route == CustomersNav::kSales) {
        page = CustomersSeams::salesList(args);
    } else {
        page = new CustomersListPage(m_access);
    }
    page->setProperty(kRouteProperty, route);
    // The title waits for the event loop, so the header is not replaced while the navigator is
    // still inside this factory call. The guarded pointer covers a module destroyed before then.
    QPointer<CustomersModule> self(this);
    QTimer::singleShot(0, this, [self, title] {
        if (self) self->setTitle(title);
    });
    return page;
}

void CustomersModule::setTitle(const QString &title)
{
    // An unchanged title returns early, which spares a needless header rebuild.
    if (title == m_title) return;
    m_title = title;
    rebuildHeader();
}

QList<TilloraSidebarItem> CustomersModule::entries()
{
    QList<TilloraSidebarItem> items;
    // The inner lambda keeps its own copy of the route, since the reference parameter is gone by
    // the time the entry is clicked.
    auto root = [](const QString &route) { return [route] { CustomersNav::goRoot(route); }; };
    // The rights checked here match those in resolveRoute, so the sidebar offers no entry that
    // would fall back to the list. Keep the two in step.
    if (m_access.canManage)
        items.append(sidebarItem(QStringLiteral("person_add_alt"), QStringLiteral("New Customer"),
                                 [] { CustomersNav::go(CustomersNav::kNew); }));
    items.append(sidebarItem(QStringLiteral("groups"), QStringLiteral("Customers"),
                             root(CustomersNav::kList)));
    items.append(sidebarItem(QStringLiteral("receipt_long"), QStringLiteral("Statement"),
                             root(CustomersNav::kHistory)));
    if (m_access.canTakePayments)
        items.append(sidebarItem(QStringLiteral("payments"), QStringLiteral("Payments"),
                                 root(CustomersNav::kPayment)));
    // The lookup starts from the module itself, so it finds the navigator around the module rather
    // than m_navigator, which lies inside it. Without an outer navigator the entry does nothing.
    QPointer<CustomersModule> self(this);
    items.append(sidebarItem(QStringLiteral("home"), QStringLiteral("Back Home"), [self] {
        if (!self) return;
        if (Navigator *outer = Navigator::of(self))
            outer->replaceAllIfAllowed(self->m_access.homeRoute);
    }));
    return items;
}

void CustomersModule::rebuildHeader()
{
    TilloraModuleHeader::Fields fields;
    fields.title = m_title;
    fields.desktop = m_frame->isWide();
    // A null sales access leaves the branch unlocked.
    fields.lockBranchToEmployee = m_access.sales && m_access.sales->isEmployee();
    // Only the narrow layout has a drawer to open, so the wide header gets no menu action.
    if (!fields.desktop) {
        QPointer<TilloraModuleFrame> frame(m_frame);
        fields.onMenu = [frame] {
            if (frame) frame->openDrawer();
        };
    }
    auto *header = new TilloraModuleHeader(fields);
    header->setObjectName(QStringLiteral("customersModuleHeader"));
    m_frame->setHeader(header);
}

QWidget *createCustomersModule(QWidget *parent)
{
    // Both creators build the same module; the access object alone decides the rights and the
    // route behind "Back Home".
    return new CustomersModule(CustomersAccess::admin(), parent);
}

QWidget *createEmployeeCustomersModule(bool fullAccess, const QSet<QString> &codes, QWidget *parent)
{
    return new CustomersModule(CustomersAccess::employee(fullAccess, codes), parent);
}

} // namespace mirvanto
