#include "features/admin/sales/sales_layout.h"

#include "core/theme/app_text_styles.h"
#include "core/theme/operations_theme_colors.h"
#include "features/admin/sales/sales_nav.h"
#include "features/admin/sales/sales_invoice_session_guard.h"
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

QString s(const char *text)
{
    return QString::fromLatin1(text);
}

// The invoice header of the compact module header: title, and the second line when present.
QWidget *mobileInvoiceHeader(const SalesMobileHeaderData &data)
{
    auto *box = new QWidget;
    box->setObjectName(s("salesMobileInvoiceHeader"));
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    TilloraTextStyle bold = AppTextStyles::subtitle();
    bold.weight = 700;
    auto *title = new TilloraLabel(data.title, bold, TilloraLabel::fixed(QColor(Qt::white)), box);
    title->setObjectName(s("salesMobileHeaderTitle"));
    title->setAlignment(Qt::AlignCenter);
    column->addWidget(title);
    if (!data.leftText.trimmed().isEmpty() || !data.rightText.trimmed().isEmpty()) {
        auto *line = new QWidget(box);
        auto *row = new QHBoxLayout(line);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
        auto *left = new TilloraLabel(data.leftText, AppTextStyles::caption(),
                                      TilloraLabel::fixed(QColor(Qt::white)), line);
        left->setObjectName(s("salesMobileHeaderLeft"));
        left->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        auto *sep = new TilloraLabel(s("  |  "), AppTextStyles::caption(),
                                     TilloraLabel::fixed(QColor(Qt::white)), line);
        auto *right = new TilloraLabel(data.rightText, AppTextStyles::caption(),
                                       TilloraLabel::fixed(QColor(Qt::white)), line);
        right->setObjectName(s("salesMobileHeaderRight"));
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
TilloraSidebarItem item(const QString &icon, const QString &title, std::function<void()> onTap)
{
    TilloraSidebarItem entry;
    entry.icon = icon;
    entry.title = title;
    entry.onTap = std::move(onTap);
    return entry;
}
} // namespace

QList<TilloraSidebarItem> SalesSidebar::buildItems(const SalesAccess &access,
                                                   const Actions &actions)
{
    auto open = [actions](const QString &route, QVariantMap args = {}) {
        return [actions, route, args] {
            if (actions.open) actions.open(route, args);
        };
    };
    QList<TilloraSidebarItem> group;
    if (access.can(s("sales.create")))
        group.append(item(s("receipt_long"), s("Invoice"), [actions] {
            if (actions.newInvoice) actions.newInvoice();
        }));
    if (access.can(s("sales.create")))
        group.append(item(s("request_quote"), s("Quotation"), open(s("/quotation-editor"))));
    if (access.canSalesPayments())
        group.append(item(
            s("payments"), s("Receipt"),
            open(s("/customer-payments"), {{s("businessId"), 0}, {s("autoOpenPayment"), true}})));
    if (access.can(s("sales.return")))
        group.append(item(s("assignment_return"), s("Return"), open(s("/sale-returns"))));

    QList<TilloraSidebarItem> items;
    if (access.can(s("reports.view")))
        items.append(item(s("dashboard"), s("Dashboard"), open(s("/dashboard"))));
    if (!group.isEmpty()) {
        TilloraSidebarItem create = item(s("add_circle"), s("Create New"), {});
        create.children = group;
        items.append(create);
    }
    if (access.canViewSales())
        items.append(item(s("receipt_long"), s("Invoices"), open(s("/sales"))));
    if (access.can(s("sales.create")))
        items.append(item(s("request_quote"), s("Quotations"), open(s("/quotations"))));
    if (access.canViewServices())
        items.append(item(s("build_circle"), s("Services"), open(s("/service-usage"))));
    if (access.canSalesPayments())
        items.append(item(s("payments"), s("Receipts"),
                          open(s("/customer-payments"), {{s("businessId"), 0}})));
    if (access.can(s("sales.return")))
        items.append(item(s("assignment_return"), s("Returns"), open(s("/sale-returns"))));
    if (access.canDailyCashSessions())
        items.append(item(s("event_repeat"), s("Cash Sessions"), open(s("/sessions"))));
    if (access.canViewDailyCash())
        items.append(item(s("wallet"), s("Session Closing"), open(s("/daily-cash-finalize"))));
    if (access.can(s("dailycash.settings")))
        items.append(item(s("tune"), s("Daily Cash Settings"), open(s("/daily-cash-buckets"))));
    items.append(item(s("home"), s("Home"), [actions] {
        if (actions.backHome) actions.backHome();
    }));
    return items;
}

// ---- Layout ---------------------------------------------------------------------------------

SalesLayout::SalesLayout(QWidget *content, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(s("salesLayout"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    TilloraModuleFrame::Options options;
    options.name = s("sales");
    options.sidebarTitle = s("Sales");
    options.wideBreakpoint = kWideBreakpoint;
    options.sidebarWidth = kSidebarWidth;
    options.wideHeaderMinHeight = 56;
    options.narrowHeaderHeight = kMobileHeaderHeight;
    options.narrowHeaderHiddenHeight = kMobileHeaderHidden;
    options.floatingMenuButton = true;
    options.drawerShadow = false;
    options.menuButtonLabel = s("Open sales menu");
    options.background = OperationsThemeColors::operationsBackground();
    m_frame = new TilloraModuleFrame(options, this);
    column->addWidget(m_frame);
    m_frame->setContent(content);
    connect(m_frame, &TilloraModuleFrame::wideChanged, this, [this] { rebuildHeader(); });
    rebuildHeader();
    refreshSidebars();
}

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
    if (title == m_title) return;
    m_title = title;
    // A different page is in front: the header shows again.
    m_frame->showNarrowHeader();
    rebuildHeader();
}

void SalesLayout::setMobileHeader(const std::optional<SalesMobileHeaderData> &data)
{
    if (data == m_mobileHeader) return;
    m_mobileHeader = data;
    rebuildHeader();
}

void SalesLayout::setSidebarHidden(bool hidden)
{
    if (hidden == m_frame->sidebarHidden()) return;
    m_frame->setSidebarHidden(hidden);
    rebuildHeader();
}

void SalesLayout::refreshSidebars()
{
    QPointer<SalesLayout> self(this);
    SalesSidebar::Actions actions;
    actions.open = [](const QString &route, const QVariantMap &args) {
        SalesNav::goRoot(route, args);
    };
    actions.newInvoice = [self] {
        if (!self) return;
        // Act from the nested navigator (the layout when none is shown).
        QWidget *from = SalesNav::nav() ? static_cast<QWidget *>(SalesNav::nav()) : self.data();
        SalesInvoiceSessionGuard::openNewInvoice(from, true);
    };
    actions.backHome = [self] {
        if (!self) return;
        const QString home = SalesAccessScope::of(self)->homeRoute();
        if (Navigator *root = Navigator::rootOf(self)) root->replaceAll(home);
    };
    m_frame->setEntries(SalesSidebar::buildItems(*SalesAccessScope::of(this), actions));
}

void SalesLayout::rebuildHeader()
{
    const bool wide = m_frame->isWide();
    TilloraModuleHeader::Fields fields;
    fields.title = m_title;
    fields.desktop = wide;
    fields.lockBranchToEmployee = SalesAccessScope::of(this)->isEmployee();
    if (wide) {
        if (m_frame->sidebarHidden()) fields.onMenu = [this] { openDrawer(); };
    } else if (m_mobileHeader) {
        for (const auto &make : m_mobileHeader->actions)
            if (make) fields.actions.append(make(nullptr));
        fields.titleView = mobileInvoiceHeader(*m_mobileHeader);
    }
    m_header = new TilloraModuleHeader(fields);
    m_header->setObjectName(s("salesModuleHeader"));
    m_frame->setHeader(m_header);
}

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
