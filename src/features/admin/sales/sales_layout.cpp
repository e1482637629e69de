/*
 * Builds the frame around the sales pages: a sidebar whose entries depend on the user's rights,
 * and a header that differs between wide and narrow windows. SalesLayout keeps the title, the
 * route and the narrow header's data. Its setters ignore an unchanged value and otherwise rebuild
 * the part that shows it, the header through rebuildHeader or the entries through refreshSidebars.
 * The entries come from SalesSidebar::buildItems, which knows no navigation itself and calls the
 * actions it is given. Size, drawer and scrolling are left to m_frame, so the constructor has to
 * create it before anything else is used.
 */
#include "features/admin/sales/sales_layout.h"

#include "core/theme/app_text_styles.h"
#include "core/theme/operations_theme_colors.h"
#include "features/admin/sales/sales_invoice_session_guard.h"
#include "features/admin/sales/sales_nav.h"
#include "platform/navigator.h"
#include "shared/ui/tillora_label.h"
#include "shared/widgets/tillora_module_frame.h"
#include "shared/widgets/tillora_module_header.h"
#include "shared/widgets/tillora_sidebar.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace mirvanto {

namespace {

constexpr int kMobileHeaderHeight = 76;
constexpr int kMobileHeaderHidden = 58;

// The invoice header of the compact module header: title, and the second line when present.
QWidget *mobileInvoiceHeader(const SalesMobileHeaderData &data)
{
    // Made without a parent; rebuildHeader passes it on as the header's title view.
    auto *box = new QWidget;
    box->setObjectName(QStringLiteral("salesMobileInvoiceHeader"));
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    TilloraTextStyle bold = AppTextStyles::subtitle();
    bold.weight = 700;
    // The narrow header's band has the surface colour: the texts take the surface's own.
    auto *title = new TilloraLabel(data.title, bold, TilloraLabel::onSurface(), box);
    title->setObjectName(QStringLiteral("salesMobileHeaderTitle"));
    title->setAlignment(Qt::AlignCenter);
    column->addWidget(title);
    // One side with text is enough for the line. With both blank it is left out, so the separator
    // never stands there alone.
    if (!data.leftText.trimmed().isEmpty() || !data.rightText.trimmed().isEmpty()) {
        auto *line = new QWidget(box);
        auto *row = new QHBoxLayout(line);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
        auto *left = new TilloraLabel(data.leftText, AppTextStyles::caption(),
                                      TilloraLabel::onSurfaceVariant(), line);
        left->setObjectName(QStringLiteral("salesMobileHeaderLeft"));
        left->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        auto *sep = new TilloraLabel(QStringLiteral("  |  "), AppTextStyles::caption(),
                                     TilloraLabel::onSurfaceVariant(), line);
        auto *right = new TilloraLabel(data.rightText, AppTextStyles::caption(),
                                       TilloraLabel::onSurfaceVariant(), line);
        right->setObjectName(QStringLiteral("salesMobileHeaderRight"));
        // Equal stretch on both sides keeps the separator in the middle while the texts fit, and
        // the right-aligned left text sits close to it.
        row->addWidget(left, 1);
        row->addWidget(sep);
        row->addWidget(right, 1);
        column->addWidget(line);
    }
    return box;
}

} // namespace

// ---- Sidebar --------------------------------------------------------------------------------

namespace {
// Leaves the selection and the children untouched; buildItems fills those in afterwards where they
// apply.
TilloraSidebarItem item(const QString &icon, const QString &title, std::function<void()> onTap)
{
    TilloraSidebarItem entry;
    entry.icon = icon;
    entry.title = title;
    entry.onTap = std::move(onTap);
    return entry;
}
} // namespace

namespace {

// The list a route belongs to in the sidebar: an editor counts as its list.
QString sidebarRouteOf(const QString &route)
{
    // With "/sale-editor" open, "Invoices" stays marked in the sidebar, although the editor has no
    // entry of its own.
    if (route == QStringLiteral("/sale-editor")) return QStringLiteral("/sales");
    if (route == QStringLiteral("/quotation-editor") ||
        route == QStringLiteral("/quotations-special-items"))
        return QStringLiteral("/quotations");
    if (route == QStringLiteral("/sale-return-editor")) return QStringLiteral("/sale-returns");
    // A prefix test, so longer routes such as "/service-usage/12" also count as the services list.
    // Routes that match none of these rules come back unchanged.
    if (route.startsWith(QStringLiteral("/service-usage"))) return QStringLiteral("/service-usage");
    return route;
}

} // namespace

// Gives the entries in display order, each only if the user has the right for it. Tapping calls
// one of the actions, and an action that was not set does nothing.
QList<TilloraSidebarItem> SalesSidebar::buildItems(const SalesAccess &access,
                                                   const Actions &actions,
                                                   const QString &currentRoute)
{
    // Returns a tap handler for a route. The handler holds its own copies of the actions, route
    // and arguments, because it is called long after this method has returned.
    auto open = [actions](const QString &route, QVariantMap args = {}) {
        return [actions, route, args] {
            if (actions.open) actions.open(route, args);
        };
    };
    // The children are gathered first, since whether "Create New" appears at all depends on there
    // being at least one.
    QList<TilloraSidebarItem> group;
    if (access.can(QStringLiteral("sales.create")))
        group.append(item(QStringLiteral("receipt_long"), QStringLiteral("Invoice"), [actions] {
            if (actions.newInvoice) actions.newInvoice();
        }));
    if (access.can(QStringLiteral("sales.create")))
        group.append(item(QStringLiteral("request_quote"), QStringLiteral("Quotation"),
                          open(QStringLiteral("/quotation-editor"))));
    // Leads to the same page as "Receipts" further down, with "autoOpenPayment" added to the
    // arguments.
    if (access.canSalesPayments())
        group.append(item(
            QStringLiteral("payments"), QStringLiteral("Receipt"),
            open(QStringLiteral("/customer-payments"),
                 {{QStringLiteral("businessId"), 0}, {QStringLiteral("autoOpenPayment"), true}})));
    if (access.can(QStringLiteral("sales.return")))
        group.append(item(QStringLiteral("assignment_return"), QStringLiteral("Return"),
                          open(QStringLiteral("/sale-returns"))));

    QList<TilloraSidebarItem> items;
    if (access.can(QStringLiteral("reports.view")))
        items.append(item(QStringLiteral("dashboard"), QStringLiteral("Dashboard"),
                          open(QStringLiteral("/dashboard"))));
    if (!group.isEmpty()) {
        // The parent gets an empty tap handler; it only holds its children.
        TilloraSidebarItem create =
            item(QStringLiteral("add_circle"), QStringLiteral("Create New"), {});
        create.children = group;
        items.append(create);
    }
    if (access.canViewSales())
        items.append(item(QStringLiteral("receipt_long"), QStringLiteral("Invoices"),
                          open(QStringLiteral("/sales"))));
    if (access.can(QStringLiteral("sales.create")))
        items.append(item(QStringLiteral("request_quote"), QStringLiteral("Quotations"),
                          open(QStringLiteral("/quotations"))));
    if (access.canViewServices())
        items.append(item(QStringLiteral("build_circle"), QStringLiteral("Services"),
                          open(QStringLiteral("/service-usage"))));
    if (access.canSalesPayments())
        items.append(
            item(QStringLiteral("payments"), QStringLiteral("Receipts"),
                 open(QStringLiteral("/customer-payments"), {{QStringLiteral("businessId"), 0}})));
    if (access.can(QStringLiteral("sales.return")))
        items.append(item(QStringLiteral("assignment_return"), QStringLiteral("Returns"),
                          open(QStringLiteral("/sale-returns"))));
    if (access.canDailyCashSessions())
        items.append(item(QStringLiteral("event_repeat"), QStringLiteral("Cash Sessions"),
                          open(QStringLiteral("/sessions"))));
    if (access.canViewDailyCash())
        items.append(item(QStringLiteral("wallet"), QStringLiteral("Session Closing"),
                          open(QStringLiteral("/daily-cash-finalize"))));
    if (access.can(QStringLiteral("dailycash.settings")))
        items.append(item(QStringLiteral("tune"), QStringLiteral("Daily Cash Settings"),
                          open(QStringLiteral("/daily-cash-buckets"))));
    // Needs no right, so the list is never empty and there is always a way out of the module.
    items.append(item(QStringLiteral("home"), QStringLiteral("Home"), [actions] {
        if (actions.backHome) actions.backHome();
    }));
    const QString section = sidebarRouteOf(currentRoute);
    // Entries are matched to routes by their visible title. A title changed above must be changed
    // here too, or that entry is never marked as selected.
    static const QList<std::pair<QString, QString>> routeOfTitle = {
        {QStringLiteral("Dashboard"), QStringLiteral("/dashboard")},
        {QStringLiteral("Invoices"), QStringLiteral("/sales")},
        {QStringLiteral("Quotations"), QStringLiteral("/quotations")},
        {QStringLiteral("Services"), QStringLiteral("/service-usage")},
        {QStringLiteral("Receipts"), QStringLiteral("/customer-payments")},
        {QStringLiteral("Returns"), QStringLiteral("/sale-returns")},
        {QStringLiteral("Cash Sessions"), QStringLiteral("/sessions")},
        {QStringLiteral("Session Closing"), QStringLiteral("/daily-cash-finalize")},
        {QStringLiteral("Daily Cash Settings"), QStringLiteral("/daily-cash-buckets")}};
    // Goes over the top level only: the children of "Create New" and "Home" are never marked.
    // "/quotation-editor" becomes "/quotations" and marks "Quotations"; with an empty route
    // nothing is marked.
    for (TilloraSidebarItem &entry : items) {
        for (const auto &[title, route] : routeOfTitle)
            if (entry.title == title) entry.selected = !section.isEmpty() && route == section;
    }
    return items;
}

// ---- Layout ---------------------------------------------------------------------------------

SalesLayout::SalesLayout(QWidget *content, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("salesLayout"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    TilloraModuleFrame::Options options;
    options.name = QStringLiteral("sales");
    options.sidebarTitle = QStringLiteral("Sales");
    options.wideBreakpoint = kWideBreakpoint;
    options.sidebarWidth = kSidebarWidth;
    options.wideHeaderMinHeight = 56;
    options.narrowHeaderHeight = kMobileHeaderHeight;
    options.narrowHeaderHiddenHeight = kMobileHeaderHidden;
    options.floatingMenuButton = true;
    options.drawerShadow = false;
    options.menuButtonLabel = QStringLiteral("Open sales menu");
    options.background = OperationsThemeColors::operationsBackground();
    m_frame = new TilloraModuleFrame(options, this);
    column->addWidget(m_frame);
    m_frame->setContent(content);
    // The two widths need different header fields, so crossing the breakpoint builds a new header.
    connect(m_frame, &TilloraModuleFrame::wideChanged, this, [this] { rebuildHeader(); });
    // The signal reports changes only, so the first header and the first entries are made here,
    // still with an empty title and route.
    rebuildHeader();
    refreshSidebars();
}

// This and the following getters ask the frame each time. The layout keeps no copy that could
// drift away from the frame's state.
bool SalesLayout::isWide() const
{
    return m_frame->isWide();
}

bool SalesLayout::sidebarHidden() const
{
    return m_frame->sidebarHidden();
}

bool SalesLayout::mobileHeaderVisible() const
{
    return m_frame->narrowHeaderVisible();
}

QWidget *SalesLayout::content() const
{
    return m_frame->content();
}

TilloraSidebar *SalesLayout::dockedSidebar()
{
    return m_frame->dockedSidebar();
}

TilloraSidebar *SalesLayout::drawerSidebar() const
{
    return m_frame->drawerSidebar();
}

QWidget *SalesLayout::menuButton()
{
    return m_frame->menuButton();
}

void SalesLayout::setTitle(const QString &title)
{
    // Setting the same title again must not bring back a header that the user has scrolled away.
    if (title == m_title) return;
    m_title = title;
    // A different page is in front: the header shows again.
    m_frame->showNarrowHeader();
    rebuildHeader();
}

// An empty value takes the invoice header away. The data is kept in a wide window too, where
// rebuildHeader does not use it, and appears once the window becomes narrow.
void SalesLayout::setMobileHeader(const std::optional<SalesMobileHeaderData> &data)
{
    if (data == m_mobileHeader) return;
    m_mobileHeader = data;
    rebuildHeader();
}

void SalesLayout::setSidebarHidden(bool hidden)
{
    if (hidden == m_frame->sidebarHidden()) return;
    // The frame has to change first, because rebuildHeader reads the hidden state from it to
    // decide on the menu button.
    m_frame->setSidebarHidden(hidden);
    rebuildHeader();
}

void SalesLayout::refreshSidebars()
{
    // The entries keep these handlers, which may be called when the layout no longer exists. The
    // QPointer lets them notice that and do nothing.
    QPointer<SalesLayout> self(this);
    SalesSidebar::Actions actions;
    actions.open = [](const QString &route, const QVariantMap &args) {
        SalesNav::goRoot(route, args);
    };
    actions.newInvoice = [self] {
        if (!self) return;
        // Act from the nested navigator (the layout when none is shown).
        QWidget *from = SalesNav::nav() ? static_cast<QWidget *>(SalesNav::nav()) : self.data();
        // The task is not awaited: a QCoro coroutine starts at once and runs on by itself. With
        // true the editor replaces the root page of the sales navigator if there is one.
        SalesInvoiceSessionGuard::openNewInvoice(from, true);
    };
    actions.backHome = [self] {
        if (!self) return;
        // Looked up at the moment of the tap, so it follows the scope as it is then and not as it
        // was when the entries were built.
        const QString home = SalesAccessScope::of(self)->homeRoute();
        // An editor with unsaved work is asked first.
        if (Navigator *root = Navigator::rootOf(self)) root->replaceAllIfAllowed(home);
    };
    // The rights are read once per call. After a change of rights the sidebar keeps its old
    // entries until this method runs again.
    m_frame->setEntries(SalesSidebar::buildItems(*SalesAccessScope::of(this), actions, m_route));
}

// Stores the route as given; folding an editor into its list is left to buildItems. Going from
// "/sales" to "/sale-editor" therefore rebuilds the entries but marks the same one.
void SalesLayout::setCurrentRoute(const QString &route)
{
    if (route == m_route) return;
    m_route = route;
    refreshSidebars();
}

// Makes a complete new header from the current state instead of changing the old one, so whatever
// the header shows must be read here.
void SalesLayout::rebuildHeader()
{
    const bool wide = m_frame->isWide();
    TilloraModuleHeader::Fields fields;
    fields.title = m_title;
    fields.desktop = wide;
    fields.lockBranchToEmployee = SalesAccessScope::of(this)->isEmployee();
    if (wide) {
        // A wide window needs the menu button only while the docked sidebar is hidden, as the
        // drawer is then the way to the entries.
        if (m_frame->sidebarHidden()) fields.onMenu = [this] { openDrawer(); };
    } else if (m_mobileHeader) {
        // Empty factories are skipped. The others are called anew for each header and get no
        // parent, because the header is created only further down.
        for (const auto &make : m_mobileHeader->actions)
            if (make) fields.actions.append(make(nullptr));
        fields.titleView = mobileInvoiceHeader(*m_mobileHeader);
    }
    m_header = new TilloraModuleHeader(fields);
    m_header->setObjectName(QStringLiteral("salesModuleHeader"));
    m_frame->setHeader(m_header);
}

// Also what the menu button of the wide header calls while the sidebar is hidden.
void SalesLayout::openDrawer()
{
    m_frame->openDrawer();
}

void SalesLayout::closeDrawer()
{
    m_frame->closeDrawer();
}

bool SalesLayout::isDrawerOpen() const
{
    return m_frame->isDrawerOpen();
}

// Only passes the movement on; what it means for the narrow header is decided in the frame.
void SalesLayout::handleMobileScroll(Qt::Orientation orientation, double offset,
                                     std::optional<double> delta)
{
    m_frame->handleNarrowScroll(orientation, offset, delta);
}

void SalesLayout::watchScrolling()
{
    m_frame->watchScrolling();
}

} // namespace mirvanto
