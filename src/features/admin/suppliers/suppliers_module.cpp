/*
 * Hosts the suppliers workspace: a frame with sidebar and header around a navigator that shows the
 * list, statement and payment pages. The access rights given at construction decide both which
 * sidebar entries exist and which page a route really opens, so a route reached without its right
 * falls back to the supplier list. Opening a route runs generate(), which builds the page and
 * schedules the matching title; a new title or a change of width then rebuilds the sidebar and
 * header together. The two functions at the end create the module for the admin and the employee
 * workspace.
 */
#include "features/admin/suppliers/suppliers_module.h"

#include "core/theme/operations_theme_colors.h"
#include "features/admin/suppliers/purchase_screen_hooks.h"
#include "features/admin/suppliers/supplier_statement_screen.h"
#include "features/admin/suppliers/suppliers_nav.h"
#include "features/admin/suppliers/suppliers_page.h"
#include "platform/navigator.h"
#include "shared/widgets/tillora_currency_display_scope.h"
#include "shared/widgets/tillora_module_frame.h"
#include "shared/widgets/tillora_module_header.h"
#include "shared/widgets/tillora_sidebar_item.h"

#include <QTimer>
#include <QVBoxLayout>

namespace mirvanto {

// Reads the supplier id from a bare integer or from the "supplierId" entry of a map. generate()
// passes a map, so its calls take the second way. Within the map a text also counts: "42" gives
// 42, while "42a" or a missing entry gives none. The sign is not checked, so 0 comes back as 0 and
// not as none.
std::optional<qint64> SuppliersModule::initialSupplierId(const QVariant &arguments)
{
    const auto readInt = [](const QVariant &v) -> std::optional<qint64> {
        switch (v.typeId()) {
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::UInt:
        case QMetaType::ULongLong:
        case QMetaType::Long:
        case QMetaType::Short:
            return v.toLongLong();
        default:
            return std::nullopt;
        }
    };
    if (const auto direct = readInt(arguments)) return direct;
    if (arguments.typeId() != QMetaType::QVariantMap) return std::nullopt;
    const QVariant id = arguments.toMap().value(QStringLiteral("supplierId"));
    if (const auto n = readInt(id)) return n;
    bool ok = false;
    const qint64 parsed = id.toString().toLongLong(&ok);
    if (ok) return parsed;
    return std::nullopt;
}

// The rights tested here mirror those in generate(); change both together, or the header will name
// a page other than the one shown. A payments route without canPay is titled "Suppliers", since
// the list is what opens.
QString SuppliersModule::titleFor(const QString &route, const SuppliersAccess &access)
{
    if (route == SuppliersNav::kNew && access.canManage) return QStringLiteral("New Supplier");
    if (route == SuppliersNav::kStatements) return QStringLiteral("Supplier Statements");
    if (route == SuppliersNav::kPayments && access.canPay)
        return QStringLiteral("Supplier Payments");
    return QStringLiteral("Suppliers");
}

SuppliersModule::SuppliersModule(SuppliersAccess access, QWidget *parent)
    : QWidget(parent)
    , m_access(std::move(access))
{
    setObjectName(QStringLiteral("suppliersModule"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    auto *scope = new TilloraCurrencyDisplayScope(nullptr, this);
    column->addWidget(scope);

    TilloraModuleFrame::Options options;
    options.name = QStringLiteral("suppliers");
    options.sidebarTitle = QStringLiteral("Suppliers");
    options.wideBreakpoint = kWideBreakpoint;
    options.sidebarWidth = 250;
    options.background = OperationsThemeColors::operationsBackground();
    m_frame = new TilloraModuleFrame(options);
    scope->setChild(m_frame);

    m_navigator = new Navigator;
    m_navigator->setObjectName(QStringLiteral("suppliersNavigator"));
    // One factory serves the four known routes and the unknown ones, so an unrecognised name ends
    // in generate()'s last branch and shows the supplier list. Registration has to come before the
    // first push() below.
    auto factory = [this](const RouteArgs &route) { return generate(route.name, route.arguments); };
    for (const QString &route : {SuppliersNav::kSuppliers, SuppliersNav::kNew,
                                 SuppliersNav::kStatements, SuppliersNav::kPayments})
        m_navigator->registerRoute(route, factory);
    m_navigator->setUnknownRouteFactory(factory);
    m_frame->setContent(m_navigator);
    SuppliersNav::setNav(m_navigator);
    // The header depends on the width, with a menu action only when narrow, so crossing the
    // breakpoint needs a rebuild even though the title stays the same.
    connect(m_frame, &TilloraModuleFrame::wideChanged, this, [this] { rebuildChrome(); });
    rebuildChrome();
    m_navigator->push(SuppliersNav::kSuppliers);
}

QWidget *SuppliersModule::generate(const QString &route, const QVariantMap &args)
{
    const QString title = titleFor(route, m_access);
    QPointer self(this);
    // The title waits for the next turn of the event loop, so the sidebar and header are replaced
    // only after this page has been built and returned. Having the module as the timer's context
    // drops the call if the module is destroyed first.
    QTimer::singleShot(0, this, [self, title] {
        if (self) self->setTitle(title);
    });
    if (route == SuppliersNav::kStatements) {
        return new SupplierStatementScreen(initialSupplierId(QVariant(args)), m_access);
    }
    if (route == SuppliersNav::kPayments && m_access.canPay)
        return PurchaseScreenHooks::payment(SupplierPaymentArgs{}, nullptr);
    // Without canManage the "new" route still opens the list, just without the create form.
    const bool openCreate = route == SuppliersNav::kNew && m_access.canManage;
    return new SuppliersPage(m_access, openCreate);
}

void SuppliersModule::setTitle(const QString &title)
{
    // Moving between routes with the same title, such as the list and an unknown route, leaves the
    // sidebar and header untouched.
    if (title == m_title) return;
    m_title = title;
    rebuildChrome();
}

// Builds the sidebar entries and the header afresh from the rights, the title and the current
// width. It needs m_frame, so the constructor creates the frame before its first call.
void SuppliersModule::rebuildChrome()
{
    QList<TilloraSidebarItem> entries;
    const auto open = [](const QString &route) { return [route] { SuppliersNav::goRoot(route); }; };
    if (m_access.canManage)
        entries << sidebarItem(QStringLiteral("person_add_alt"), QStringLiteral("New Supplier"),
                               open(SuppliersNav::kNew));
    entries << sidebarItem(QStringLiteral("local_shipping"), QStringLiteral("Suppliers"),
                           open(SuppliersNav::kSuppliers))
            << sidebarItem(QStringLiteral("receipt_long"), QStringLiteral("Statements"),
                           open(SuppliersNav::kStatements));
    if (m_access.canPay)
        entries << sidebarItem(QStringLiteral("payments"), QStringLiteral("Supplier Payments"),
                               open(SuppliersNav::kPayments));
    const QString home = m_access.homeRoute;
    QPointer self(this);
    entries << sidebarItem(QStringLiteral("home"), QStringLiteral("Back Home"), [self, home] {
        // The root navigator is looked up at click time, starting from the module; if the module
        // is gone or no root is found, the click does nothing.
        if (!self) return;
        if (Navigator *root = Navigator::rootOf(self)) root->replaceAll(home);
    });
    m_frame->setEntries(entries);

    TilloraModuleHeader::Fields fields;
    fields.title = m_title;
    fields.desktop = m_frame->isWide();
    // Only the narrow layout gets a menu action, which opens the sidebar as a drawer.
    if (!fields.desktop) fields.onMenu = [this] { m_frame->openDrawer(); };
    auto *header = new TilloraModuleHeader(fields);
    header->setObjectName(QStringLiteral("suppliersHeader"));
    m_frame->setHeader(header);
}

QWidget *createSuppliersModule(QWidget *parent)
{
    return new SuppliersModule(SuppliersAccess::admin(), parent);
}

// Full access grants every right whatever the codes say, but the home and purchases routes remain
// the employee's, so "Back Home" leads to "/employee" either way.
QWidget *createEmployeeSuppliersModule(const QSet<QString> &codes, bool fullAccess, QWidget *parent)
{
    return new SuppliersModule(SuppliersAccess::employee(codes, fullAccess), parent);
}

} // namespace mirvanto
