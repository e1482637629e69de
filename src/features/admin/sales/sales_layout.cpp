#include "features/admin/sales/sales_layout.h"

#include "core/theme/app_text_styles.h"
#include "core/theme/operations_theme_colors.h"
#include "features/admin/sales/sales_nav.h"
#include "features/admin/sales/sales_invoice_session_guard.h"
#include "platform/navigator.h"
#include "shared/ui/tillora_icon_button.h"
#include "shared/ui/tillora_label.h"
#include "shared/widgets/tillora_module_header.h"
#include "shared/widgets/tillora_sidebar.h"

#include <QAbstractScrollArea>
#include <QEasingCurve>
#include <QEvent>
#include <QFrame>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QPalette>
#include <QResizeEvent>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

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

SalesSidebar::SalesSidebar(bool docked, QWidget *context, QWidget *parent)
    : QWidget(parent)
    , m_docked(docked)
    , m_context(context)
{
    setObjectName(docked ? s("salesSidebarDocked") : s("salesSidebarDrawer"));
    setFixedWidth(SalesLayout::kSidebarWidth);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_sidebar =
        new TilloraSidebar({}, s("Sales"), nullptr, docked, SalesLayout::kSidebarWidth, this);
    layout->addWidget(m_sidebar);
    rebuild();
}

void SalesSidebar::runAction(std::function<void()> action)
{
    if (m_docked || !m_closeDrawer) {
        action();
        return;
    }
    m_closeDrawer();
    QTimer::singleShot(80, this, std::move(action));
}

void SalesSidebar::rebuild()
{
    const SalesAccessPtr access = SalesAccessScope::of(m_context);
    QPointer<SalesSidebar> self(this);
    Actions actions;
    actions.open = [self](const QString &route, const QVariantMap &args) {
        if (!self) return;
        self->runAction([route, args] { SalesNav::goRoot(route, args); });
    };
    actions.newInvoice = [self] {
        if (!self) return;
        // Act from the nested navigator (the sidebar's context when none is shown).
        QPointer<QWidget> from =
            SalesNav::nav() ? static_cast<QWidget *>(SalesNav::nav()) : self->m_context.data();
        self->runAction([from] {
            if (from) SalesInvoiceSessionGuard::openNewInvoice(from, true);
        });
    };
    actions.backHome = [self] {
        if (!self) return;
        QPointer<QWidget> context = self->m_context;
        const QString home = SalesAccessScope::of(context)->homeRoute();
        self->runAction([context, home] {
            if (!context) return;
            if (Navigator *root = Navigator::rootOf(context)) root->replaceAll(home);
        });
    };
    m_sidebar->setItems(buildItems(*access, actions));
}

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
    , m_content(content)
{
    setObjectName(s("salesLayout"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, OperationsThemeColors::operationsBackground());
    setPalette(pal);
    if (content) content->setParent(this);

    m_docked = new SalesSidebar(true, this, this);

    // A small raised square over the compact header.
    auto *menuCard = new QFrame(this);
    menuCard->setObjectName(s("salesMobileMenu"));
    menuCard->setFixedSize(40, 40);
    menuCard->setStyleSheet(
        s("QFrame#salesMobileMenu { background: %1; border: 1px solid %2; border-radius: 8px; }")
            .arg(OperationsThemeColors::operationsSurface().name(),
                 OperationsThemeColors::operationsBorder().name()));
    auto *shadow = new QGraphicsDropShadowEffect(menuCard);
    shadow->setBlurRadius(10);
    shadow->setOffset(0, 2);
    shadow->setColor(QColor(0, 0, 0, 50));
    menuCard->setGraphicsEffect(shadow);
    auto *menu = new TilloraIconButton(
        s("menu"), s("Open sales menu"), [this] { openDrawer(); }, menuCard);
    menu->setObjectName(s("salesMobileMenuButton"));
    menu->setBoxSize(40);
    menu->move(0, 0);
    m_menuButton = menuCard;

    m_animation = new QVariantAnimation(this);
    m_animation->setDuration(180);
    m_animation->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_headerShift = v.toDouble();
        place();
    });

    m_wide = width() >= kWideBreakpoint;
    rebuildHeader();
    rebuildDrawer();
    place();
}

void SalesLayout::setTitle(const QString &title)
{
    if (title == m_title) return;
    m_title = title;
    // A different page is in front: the header shows again.
    m_lastScrollOffset = 0;
    m_mobileHeaderVisible = true;
    m_animation->stop();
    m_headerShift = 0;
    rebuildHeader();
    place();
}

void SalesLayout::setMobileHeader(const std::optional<SalesMobileHeaderData> &data)
{
    if (data == m_mobileHeader) return;
    m_mobileHeader = data;
    rebuildHeader();
    place();
}

void SalesLayout::setSidebarHidden(bool hidden)
{
    if (hidden == m_sidebarHidden) return;
    m_sidebarHidden = hidden;
    rebuildHeader();
    rebuildDrawer();
    place();
}

void SalesLayout::refreshSidebars()
{
    m_docked->rebuild();
    if (m_drawerSidebar) m_drawerSidebar->rebuild();
}

void SalesLayout::rebuildHeader()
{
    if (m_header) m_header->deleteLater();
    TilloraModuleHeader::Fields fields;
    fields.title = m_title;
    fields.desktop = m_wide;
    fields.lockBranchToEmployee = SalesAccessScope::of(this)->isEmployee();
    if (m_wide) {
        if (m_sidebarHidden) fields.onMenu = [this] { openDrawer(); };
    } else if (m_mobileHeader) {
        for (const auto &make : m_mobileHeader->actions)
            if (make) fields.actions.append(make(nullptr));
        fields.titleView = mobileInvoiceHeader(*m_mobileHeader);
    }
    m_header = new TilloraModuleHeader(fields, this);
    m_header->setObjectName(s("salesModuleHeader"));
    m_header->show();
}

void SalesLayout::rebuildDrawer()
{
    const bool wantDrawer = !m_wide || m_sidebarHidden;
    if (!wantDrawer) {
        if (m_drawer) {
            m_drawer->deleteLater();
            m_drawer = nullptr;
            m_drawerSidebar = nullptr;
        }
        return;
    }
    if (m_drawer) return;
    m_drawerSidebar = new SalesSidebar(false, this);
    m_drawer = new TilloraDrawer(this, m_drawerSidebar);
    m_drawer->setObjectName(s("salesDrawer"));
    m_drawerSidebar->setCloseDrawer([this] { closeDrawer(); });
}

void SalesLayout::openDrawer()
{
    if (m_drawer) m_drawer->open();
}

void SalesLayout::closeDrawer()
{
    if (m_drawer && m_drawer->isVisible()) {
        m_drawer->hide();
        Q_EMIT m_drawer->closed();
    }
}

bool SalesLayout::isDrawerOpen() const
{
    return m_drawer && m_drawer->isVisible();
}

void SalesLayout::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const bool wide = width() >= kWideBreakpoint;
    if (wide != m_wide) {
        m_wide = wide;
        if (m_wide) {
            m_mobileHeaderVisible = true;
            m_headerShift = 0;
        }
        rebuildHeader();
        rebuildDrawer();
    }
    place();
}

void SalesLayout::place()
{
    const int w = width();
    const int h = height();
    if (m_wide) {
        m_menuButton->hide();
        const int headerH = qMax(56, m_header->sizeHint().height());
        m_header->setGeometry(0, 0, w, headerH);
        int left = 0;
        if (m_sidebarHidden) {
            m_docked->hide();
        } else {
            m_docked->setGeometry(0, headerH, kSidebarWidth, h - headerH);
            m_docked->show();
            left = kSidebarWidth;
        }
        if (m_content) m_content->setGeometry(left, headerH, w - left, h - headerH);
    } else {
        m_docked->hide();
        const int top = qRound(kMobileHeaderHeight -
                               m_headerShift * (kMobileHeaderHeight - kMobileHeaderHidden));
        if (m_content) m_content->setGeometry(0, top, w, h - top);
        m_header->setGeometry(0, qRound(-kMobileHeaderHeight * m_headerShift), w,
                              kMobileHeaderHeight);
        m_header->raise();
        m_menuButton->move(10, 8);
        m_menuButton->show();
        m_menuButton->raise();
    }
    if (m_drawer && m_drawer->isVisible()) m_drawer->raise();
}

void SalesLayout::setMobileHeaderVisible(bool visible)
{
    if (visible == m_mobileHeaderVisible) return;
    m_mobileHeaderVisible = visible;
    m_animation->stop();
    m_animation->setStartValue(m_headerShift);
    m_animation->setEndValue(visible ? 0.0 : 1.0);
    m_animation->start();
}

void SalesLayout::handleMobileScroll(Qt::Orientation orientation, double offset,
                                     std::optional<double> delta)
{
    if (orientation != Qt::Vertical) return;
    if (offset <= 4) {
        m_lastScrollOffset = offset;
        setMobileHeaderVisible(true);
        return;
    }
    const double movement = delta.value_or(offset - m_lastScrollOffset);
    if (movement > 2)
        setMobileHeaderVisible(false);
    else if (movement < -8)
        setMobileHeaderVisible(true);
    m_lastScrollOffset = offset;
}

void SalesLayout::watchScrolling()
{
    for (const auto &watched : std::as_const(m_watched))
        if (watched) watched->disconnect(this);
    m_watched.clear();
    if (!m_content) return;
    const auto areas = m_content->findChildren<QAbstractScrollArea *>();
    for (QAbstractScrollArea *area : areas) {
        QScrollBar *vertical = area->verticalScrollBar();
        connect(vertical, &QScrollBar::valueChanged, this, [this](int value) {
            if (!m_wide) handleMobileScroll(Qt::Vertical, value);
        });
        m_watched.append(vertical);
    }
}

bool SalesLayout::eventFilter(QObject *watched, QEvent *event)
{
    return QWidget::eventFilter(watched, event);
}

} // namespace mirvanto
