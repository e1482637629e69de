#include "features/admin/home/pro/admin_pro_dashboard_screen.h"
#include "features/admin/home/pro/admin_pro_dashboard_parts.h"
#include "features/admin/home/pro/admin_pro_dashboard_table_row.h"

#include "core/business/business_id_detector.h"
#include "core/business/tillora_business_settings_state.h"
#include "core/network/api_client.h"
#include "core/theme/operations_theme_colors.h"
#include "core/utils/number_format.h"
#include "features/admin/home/admin_dashboard_screen.h"
#include "features/admin/home/pro/admin_pro_dashboard_charts.h"
#include "platform/navigator.h"
#include "routes/app_routes.h"
#include "shared/data/tillora_currencies.h"
#include "shared/data/tillora_currency_display_data.h"
#include "shared/ui/tillora_button.h"
#include "shared/ui/tillora_fit_label.h"
#include "shared/ui/tillora_flow_layout.h"
#include "shared/ui/tillora_icon_button.h"
#include "shared/ui/tillora_icons.h"
#include "shared/ui/tillora_kit_style.h"
#include "shared/ui/tillora_loading_panel.h"
#include "shared/ui/tillora_plain_label.h"
#include "shared/ui/tillora_ratio_grid_layout.h"
#include "shared/ui/tillora_scroll_bar.h"
#include "shared/ui/tillora_snack_bar.h"
#include "shared/widgets/tillora_currency_display_scope.h"
#include "shared/widgets/tillora_currency_selector.h"
#include "shared/widgets/tillora_module_frame.h"
#include "shared/widgets/tillora_profile_hooks.h"
#include "shared/widgets/tillora_sidebar_item.h"
#include "shared/widgets/tillora_theme_mode_button.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QBoxLayout>
#include <QHelpEvent>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QPixmapCache>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>
#include <QToolTip>

#include <cmath>
#include <memory>
#include <vector>

namespace mirvanto {

using namespace pro_dashboard;
using namespace pro_dashboard_parts;

AdminProDashboardScreen::AdminProDashboardScreen(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("adminProDashboard"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_scope = new TilloraCurrencyDisplayScope(nullptr, this);
    // Only the canvas shows money, and it is built anew on a change.
    m_scope->setRepaintsOnChange(false);
    outer->addWidget(m_scope);
    TilloraModuleFrame::Options options;
    options.name = QStringLiteral("proDashboard");
    options.sidebarTitle = QStringLiteral("Admin Dashboard");
    options.wideBreakpoint = kDockedFrom;
    options.sidebarWidth = 244;
    options.background = OperationsThemeColors::operationsBackground();
    m_frame = new TilloraModuleFrame(options);
    m_scope->setChild(m_frame);
    // The frame covers the screen with its background: nothing of the screen's own, or of what
    // lies beneath it, shows to be painted first.
    if (options.background.alpha() == 255) setAttribute(Qt::WA_OpaquePaintEvent);
    m_scroll = new QScrollArea;
    m_scroll->setObjectName(QStringLiteral("proDashboardCanvas"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBar(new TilloraScrollBar(Qt::Vertical));
    // The frame's background shows through the canvas.
    m_scroll->viewport()->setAutoFillBackground(false);
    // Each render swaps the page inside this holder: the scroll area keeps one widget.
    auto *holder = new QWidget;
    holder->setObjectName(QStringLiteral("proCanvasHolder"));
    m_pages = new QVBoxLayout(holder);
    m_pages->setContentsMargins(0, 0, 0, 0);
    m_pages->setSpacing(0);
    m_scroll->setWidget(holder);
    m_scroll->viewport()->installEventFilter(this);
    holder->setAutoFillBackground(false); // set by setWidget
    m_frame->setContent(m_scroll);
    connect(m_frame, &TilloraModuleFrame::wideChanged, this, [this] {
        rebuildSidebar();
        rebuildHeader();
    });
    // Only the figures show money; the loading and unavailable states stay as they are.
    connect(m_scope, &TilloraCurrencyDisplayScope::changed, this, [this] {
        if (!m_data) return;
        if (m_loading && m_loadTicket == m_currencyWait) {
            // The load that waited for the currencies ends with its canvas.
            m_loading = false;
            updateHeader();
        }
        render();
    });
    connect(&ApiClient::branchChanges(), &ChangeCounter::changed, this, [this] { refresh(); });
    connect(&TilloraBusinessSettingsState::changes(), &ChangeCounter::changed, this,
            [this] { rebuildSidebar(); });
    followTheme(this, [this] { render(); });
    m_businessName = ResponsiveAdminDashboardHeader::loadBusinessName();
    if (m_businessName == QLatin1String("Business Name"))
        m_businessName = QStringLiteral("Dashboard");
    // The header and the sidebar wait for the first show: their form follows the window's width
    // then (built now, the sidebar would be built for a width the screen never has, and again),
    // and the header's bell and currency selector start reading only for a screen that is seen.
    render();
    QPointer<AdminProDashboardScreen> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self) self->reload();
    });
}

AdminProDashboardScreen::~AdminProDashboardScreen() = default;

int AdminProDashboardScreen::kpiColumns(int width)
{
    if (width >= 1120) return 5;
    if (width >= 800) return 3;
    if (width >= 620) return 2;
    return 1;
}

double AdminProDashboardScreen::kpiRatio(int width)
{
    if (width >= 1120) return 2.35;
    if (width >= 620) return 2.55;
    return 3.35;
}

QString AdminProDashboardScreen::changeText(Decimal change)
{
    if (change.isZero()) return QStringLiteral("No change");
    return change.abs().fixed(1) + QLatin1Char('%');
}

QString AdminProDashboardScreen::titleCase(const QString &text)
{
    QString t = text;
    t.replace(QLatin1Char('_'), QLatin1Char(' '));
    t = t.trimmed().toLower();
    if (t.isEmpty()) return QStringLiteral("-");
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    QStringList words = t.split(blanks, Qt::SkipEmptyParts);
    for (QString &w : words)
        w[0] = w[0].toUpper();
    return words.join(QLatin1Char(' '));
}

void AdminProDashboardScreen::refresh()
{
    // A refresh renews the header as well: its bell and currency selector read theirs again.
    rebuildHeader();
    reload();
}

QCoro::Task<> AdminProDashboardScreen::reload()
{
    QPointer<AdminProDashboardScreen> self(this);
    const int ticket = ++m_loadTicket;
    m_loading = true;
    updateHeader();
    if (!m_data && !m_showsLoading) render();
    std::optional<Data> loaded;
    try {
        auto loading = pro_dashboard::load();
        loaded = co_await loading;
    } catch (...) {
    }
    if (!self || ticket != m_loadTicket) co_return;
    // Every read failing is the unavailable state, as a failed load is.
    m_failed = !loaded || loaded->allFailed();
    const bool first = !m_data;
    m_data = m_failed ? std::nullopt : loaded;
    // The first figures wait for the currencies that write their money while those are still
    // being read: the scope's change builds the canvas then, once, instead of a canvas of "..."
    // now and the whole canvas again a moment later. The load lasts until then.
    if (first && m_data && !m_scope->data().loaded && m_scope->isLoading()) {
        m_currencyWait = ticket;
        co_return;
    }
    m_loading = false;
    updateHeader();
    render();
}

void AdminProDashboardScreen::openRoute(const QString &route, const QVariant &arguments)
{
    Navigator *navigator = Navigator::of(this);
    if (!navigator) return;
    QVariantMap args;
    if (arguments.typeId() == QMetaType::QVariantMap)
        args = arguments.toMap();
    else if (arguments.isValid())
        args.insert(QStringLiteral("_routeValue"), arguments); // the route table's single value
    navigator->push(route, args);
}

void AdminProDashboardScreen::openPlansOverview()
{
    const auto id = AdminDashboardScreen::readBusinessId();
    if (!id) {
        showTilloraSnackBar(this,
                            tilloraSnackBar(QStringLiteral("Business ID lama helin. Fadlan dib "
                                                           "u gal ama business-ka hubi.")));
        return;
    }
    openRoute(QStringLiteral("/admin/plans"), QVariantMap{{QStringLiteral("businessId"), *id}});
}

void AdminProDashboardScreen::rebuildSidebar()
{
    m_sidebarBuilt = true;
    QPointer<AdminProDashboardScreen> self(this);
    const bool docked = m_frame->isWide();
    const auto go = [self](QString route, QVariant args = {}) {
        return [self, route, args] {
            if (self) self->openRoute(route, args);
        };
    };
    QList<TilloraSidebarItem> items;
    QPointer<TilloraModuleFrame> frame(m_frame);
    items.append(sidebarItem(
        QStringLiteral("dashboard"), QStringLiteral("Dashboard"),
        [frame] {
            if (frame && frame->isDrawerOpen()) frame->closeDrawer();
        },
        true));
    items.append(
        sidebarItem(QStringLiteral("point_of_sale"), QStringLiteral("Sales"), go("/admin/sales")));
    if (TilloraBusinessSettingsState::snapshot().servicesEnabled)
        items.append(sidebarItem(QStringLiteral("design_services"), QStringLiteral("Services"),
                                 go("/admin/services")));
    items.append(sidebarItem(QStringLiteral("shopping_cart"), QStringLiteral("Purchases"),
                             go("/admin/purchases")));
    items.append(
        sidebarItem(QStringLiteral("group"), QStringLiteral("Customers"), go("/admin/customers")));
    if (docked)
        items.append(sidebarItem(QStringLiteral("account_balance_wallet"),
                                 QStringLiteral("Money Accounts"), go("/admin/payments")));
    else
        items.append(sidebarItem(QStringLiteral("account_balance_wallet"), QStringLiteral("Wallet"),
                                 go("/admin/wallet")));
    items.append(sidebarItem(QStringLiteral("inventory_2"), QStringLiteral("Inventory"),
                             go("/admin/inventory")));
    items.append(
        sidebarItem(QStringLiteral("category"), QStringLiteral("Products"), go("/admin/products")));
    items.append(sidebarItem(QStringLiteral("query_stats"), QStringLiteral("Reporting"),
                             go("/admin/reports")));
    items.append(sidebarItem(QStringLiteral("analytics"), QStringLiteral("Expenses"),
                             go("/admin/expenses")));
    items.append(sidebarItem(QStringLiteral("local_shipping"), QStringLiteral("Suppliers"),
                             go("/admin/suppliers")));
    items.append(sidebarItem(
        QStringLiteral("settings"), QStringLiteral("Settings"),
        go("/admin/settings/business", QVariantMap{{QStringLiteral("initialSection"), 0}})));
    items.append(
        sidebarItem(QStringLiteral("groups"), QStringLiteral("HRM"), go("/admin/employees")));
    items.append(sidebarItem(QStringLiteral("account_balance"), QStringLiteral("Accounting"),
                             go("/admin/accounting")));
    items.append(sidebarItem(QStringLiteral("precision_manufacturing"),
                             QStringLiteral("Fixed Assets"), go("/admin/fixed-assets")));
    items.append(sidebarItem(QStringLiteral("task_alt"), QStringLiteral("Plans"), [self] {
        if (self) self->openPlansOverview();
    }));
    m_frame->setEntries(items);
}

bool AdminProDashboardScreen::compactHeader() const
{
    const int windowWidth = window() ? window()->width() : width();
    return windowWidth > 0 && windowWidth < 760;
}

QString AdminProDashboardScreen::monthText() const
{
    return m_data ? m_data->range.label() : QStringLiteral("This Month");
}

std::function<void()> AdminProDashboardScreen::refreshAction()
{
    if (m_loading) return {};
    QPointer<AdminProDashboardScreen> self(this);
    return [self] {
        if (self) self->refresh();
    };
}

void AdminProDashboardScreen::showEvent(QShowEvent *event)
{
    if (!m_sidebarBuilt) rebuildSidebar();
    if (!m_refreshButton) rebuildHeader();
    QWidget::showEvent(event);
}

void AdminProDashboardScreen::updateHeader()
{
    if (!m_refreshButton) return; // built when first shown
    if (compactHeader() != m_headerCompact || m_frame->isWide() != m_headerWide) {
        rebuildHeader();
        return;
    }
    m_refreshButton->setOnPressed(refreshAction());
    if (m_monthLabel) m_monthLabel->setText(monthText());
}

void AdminProDashboardScreen::rebuildHeader()
{
    const bool compact = compactHeader();
    m_headerCompact = compact;
    m_headerWide = m_frame->isWide();
    QPointer<AdminProDashboardScreen> self(this);
    // Made in the frame from the start: a tree of styled widgets moved under another parent is
    // styled all over again. It paints its surface and rule itself, as the canvas's boxes do: a
    // style sheet on it would put its labels and buttons under the style-sheet style.
    auto *bar = new BoxFrame({OperationsThemeColors::operationsSurface(),
                              OperationsThemeColors::operationsBorder(), 0, true},
                             m_frame);
    bar->setObjectName(QStringLiteral("proHeader"));
    auto *h = new QHBoxLayout(bar);
    h->setContentsMargins(14, 10, 14, 10);
    h->setSpacing(8);
    if (!m_frame->isWide()) {
        QPointer<TilloraModuleFrame> frame(m_frame);
        auto *menu = new TilloraIconButton(
            QStringLiteral("menu"), QStringLiteral("Menu"),
            [frame] {
                if (frame) frame->openDrawer();
            },
            bar);
        menu->setObjectName(QStringLiteral("proMenuButton"));
        h->addWidget(menu);
    }
    auto *titles = new QVBoxLayout;
    titles->setSpacing(0);
    titles->addWidget(label(QStringLiteral("Dashboard"), 20, 700, {}, bar));
    auto *name = label(m_businessName, 12, 400, mutedColor(), bar);
    name->setObjectName(QStringLiteral("proBusinessName"));
    titles->addWidget(name);
    h->addLayout(titles, 1);
    if (!compact) {
        auto *pill = new BoxFrame({{}, OperationsThemeColors::operationsBorder(), 16}, bar);
        pill->setObjectName(QStringLiteral("proMonthPill"));
        auto *ph = new QHBoxLayout(pill);
        ph->setContentsMargins(10, 4, 8, 4);
        auto *cal = new QLabel(pill);
        cal->setPixmap(TilloraIcons::pixmap(QStringLiteral("calendar_today"), mutedColor(), 14));
        ph->addWidget(cal);
        m_monthLabel = label(monthText(), 12, 500, {}, pill);
        ph->addWidget(m_monthLabel);
        h->addWidget(pill);
    } else {
        m_monthLabel = nullptr;
    }
    auto *refresh = new TilloraIconButton(QStringLiteral("refresh"), QStringLiteral("Refresh"),
                                          refreshAction(), bar);
    refresh->setObjectName(QStringLiteral("proRefreshButton"));
    m_refreshButton = refresh;
    h->addWidget(refresh);
    if (!compact) {
        auto *search = new TilloraIconButton(
            QStringLiteral("search"), QStringLiteral("Search"), [] {}, bar);
        h->addWidget(search);
        if (const auto &bell = TilloraProfileHooks::notificationBellFactory())
            if (QWidget *b = bell(bar)) h->addWidget(b);
    }
    h->addWidget(new TilloraCurrencySelector(compact, compact ? 54 : 98, bar));
    h->addWidget(new TilloraThemeModeButton(compact, bar));
    auto *settings = new TilloraIconButton(
        QStringLiteral("settings"), QStringLiteral("Settings"),
        [self] {
            if (self)
                self->openRoute(QStringLiteral("/admin/settings/business"),
                                QVariantMap{{QStringLiteral("initialSection"), 0}});
        },
        bar);
    h->addWidget(settings);
    if (!compact) {
        auto *invoice = new TilloraButton(
            QStringLiteral("New Invoice"),
            [self] {
                if (self) self->openRoute(QStringLiteral("/admin/sales"));
            },
            TilloraButtonVariant::primary, QStringLiteral("add"), bar);
        invoice->setObjectName(QStringLiteral("proNewInvoice"));
        invoice->setButtonHeight(38);
        h->addWidget(invoice);
    }
    m_frame->setHeader(bar);
}

bool AdminProDashboardScreen::eventFilter(QObject *watched, QEvent *event)
{
    // A window resized into another arrangement has the canvas built for it, once the resizing
    // of this turn of the event loop is done.
    if (event->type() == QEvent::Resize && m_scroll && watched == m_scroll->viewport() && m_data &&
        m_canvasForm >= 0 && !m_reformQueued &&
        canvasForm(m_scroll->viewport()->size()) != m_canvasForm) {
        m_reformQueued = true;
        QPointer self(this);
        QTimer::singleShot(0, this, [self] {
            if (!self) return;
            self->m_reformQueued = false;
            if (self->m_data &&
                canvasForm(self->m_scroll->viewport()->size()) != self->m_canvasForm)
                self->render();
        });
    }
    return QWidget::eventFilter(watched, event);
}

void AdminProDashboardScreen::render()
{
    // Built in the holder from the start, so no widget of it is styled twice.
    auto *body = new QWidget(m_pages->parentWidget());
    body->setObjectName(QStringLiteral("proCanvasBody"));
    auto *v = new QVBoxLayout(body);
    v->setContentsMargins(16, 14, 16, 20);
    m_showsLoading = !m_data && (m_loading || !m_failed);
    if (m_data) {
        v->addWidget(buildCanvas(*m_data, body));
        v->addStretch();
    } else if (m_showsLoading) {
        v->addWidget(new TilloraLoadingPanel(QString(), 200, body), 1);
    } else {
        auto *card = surface(QStringLiteral("proUnavailable"), body);
        card->setMaximumWidth(420);
        auto *cv = new QVBoxLayout(card);
        cv->setContentsMargins(24, 24, 24, 24);
        cv->setSpacing(10);
        auto *icon = new QLabel(card);
        icon->setPixmap(TilloraIcons::pixmap(QStringLiteral("cloud_off"), mutedColor(), 42));
        icon->setAlignment(Qt::AlignCenter);
        cv->addWidget(icon);
        auto *title = label(QStringLiteral("Dashboard data is unavailable"), 16, 700, {}, card);
        title->setAlignment(Qt::AlignCenter);
        cv->addWidget(title);
        auto *msg =
            label(QStringLiteral("Refresh the page to try loading the accounting summary again."),
                  13, 400, mutedColor(), card);
        msg->setWordWrap(true);
        msg->setAlignment(Qt::AlignCenter);
        cv->addWidget(msg);
        QPointer<AdminProDashboardScreen> self(this);
        // From the event loop: the load replaces this page, button and all, at once.
        auto *again = new TilloraButton(
            QStringLiteral("Refresh"),
            [self] {
                QTimer::singleShot(0, self, [self] {
                    if (self) self->refresh();
                });
            },
            TilloraButtonVariant::primary, QStringLiteral("refresh"), card);
        again->setObjectName(QStringLiteral("proUnavailableRefresh"));
        cv->addWidget(again, 0, Qt::AlignHCenter);
        v->addStretch();
        v->addWidget(card, 0, Qt::AlignHCenter);
        v->addStretch();
    }
    if (m_page) {
        // Gone before the new page is laid out: deleted later, its going would lay the new page
        // out again after its first frame, and have it painted once more. (Nothing calls this
        // from inside a page: its Refresh waits for the event loop.)
        m_page->hide();
        m_pages->removeWidget(m_page);
        delete m_page.data();
    }
    m_page = body;
    m_pages->addWidget(body);
    // Shown and laid out now, as a scroll area's new widget is: the next frame has it whole.
    // Its layout's requests go up to the scroll area, which may then show its scroll bar and
    // narrow the page, which lays it out again: all of that is settled before the next frame,
    // else that frame paints the page as first laid out and the one after paints it again.
    // A page taller than the viewport has the bar shown before the page is: showing it lays
    // the page out, which would be at the width without the bar, and once more with it.
    const QSize viewport = m_scroll->viewport()->size();
    const int wanted = body->hasHeightForWidth() ? body->heightForWidth(viewport.width())
                                                 : body->sizeHint().height();
    const bool barAhead = !m_scroll->verticalScrollBar()->isVisible() && wanted > viewport.height();
    if (barAhead) m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    body->show();
    for (int pass = 0; pass < 4; ++pass)
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    // Each widget shown asks to be painted through an event of its own, posted after the frame
    // that the page's showing has asked for already: taken now, they join that frame instead
    // of asking for a second one that paints the whole page again.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateLater);
    if (barAhead) m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_scroll->horizontalScrollBar()->setValue(0);
    m_scroll->verticalScrollBar()->setValue(0);
}

} // namespace mirvanto
