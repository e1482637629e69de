/*
 * Builds the frame of the services module and decides what it holds. The constructor sets up the
 * chrome and a spinner, then posts detect, which settles the business and the settings and calls
 * showContent to put either the nested navigator or the disabled message in the stack. Route names
 * pass through the access object before a page is chosen, so the raw route and the page shown can
 * differ. Title and sidebar state live in two members that setChrome compares and rebuildChrome
 * draws, both when a page is built and when one is popped. Posted and awaited steps hold a
 * QPointer because the screen can be deleted before they run.
 */
#include "features/admin/services/services_screen.h"

#include "core/business/business_id_detector.h"
#include "core/business/tillora_business_settings_state.h"
#include "core/theme/operations_theme_colors.h"
#include "core/theme/theme_controller.h"
#include "features/admin/services/services_currency.h"
#include "features/admin/services/services_dashboard_tab.h"
#include "features/admin/services/services_nav.h"
#include "features/admin/services/services_product_expense_list_screen.h"
#include "features/admin/services/services_tab_expense_list.h"
#include "features/admin/services/services_tab_expense_new.h"
#include "features/admin/services/services_tab_services.h"
#include "features/admin/services/services_ui.h"
#include "platform/navigator.h"
#include "shared/ui/tillora_button.h"
#include "shared/ui/tillora_icons.h"
#include "shared/ui/tillora_load_failure_panel.h"
#include "shared/ui/tillora_module_kit.h"
#include "shared/widgets/tillora_branch_change_listener.h"
#include "shared/widgets/tillora_module_frame.h"
#include "shared/widgets/tillora_module_header.h"
#include "shared/widgets/tillora_sidebar_item.h"

#include <QLabel>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <QtGlobal>

namespace mirvanto {

namespace {

// The page is made without a parent; showContent adds it to the stack, which then owns it. The
// callback is moved into the button, so it runs only on a click.
QWidget *disabledMessage(std::function<void()> backHome)
{
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("servicesDisabled"));
    auto *outer = new QVBoxLayout(page);
    auto *column = new QWidget(page);
    column->setMaximumWidth(420);
    auto *layout = new QVBoxLayout(column);
    layout->setSpacing(10);
    // In the theme's primary colour, also after the theme changes.
    QLabel *icon = module_kit::glyph(QStringLiteral("toggle_off"),
                                     ThemeController::palette().primary, 42, column);
    icon->setObjectName(QStringLiteral("servicesDisabledIcon"));
    // The pixmap is drawn in a fixed colour, so a theme change has to render it again. The label
    // is the connection's context, which ends the connection with the label and keeps the captured
    // pointer from being used afterwards.
    QObject::connect(ThemeController::instance(), &ThemeController::changed, icon, [icon] {
        icon->setPixmap(TilloraIcons::pixmap(QStringLiteral("toggle_off"),
                                             ThemeController::palette().primary, 42));
    });
    layout->addWidget(icon, 0, Qt::AlignHCenter);
    auto *title = services_ui::label(QStringLiteral("Services are disabled"), 18, 700, {}, column);
    title->setObjectName(QStringLiteral("servicesDisabledTitle"));
    title->setAlignment(Qt::AlignCenter);
    layout->addWidget(title);
    auto *text = services_ui::label(
        QStringLiteral("Turn on Services in Business Settings to use this module."), 13, 400,
        module_kit::muted, column);
    text->setObjectName(QStringLiteral("servicesDisabledText"));
    text->setAlignment(Qt::AlignCenter);
    text->setWordWrap(true);
    layout->addWidget(text);
    auto *button = new TilloraButton(QStringLiteral("Back Home"), std::move(backHome),
                                     TilloraButtonVariant::primary, QString(), column);
    button->setObjectName(QStringLiteral("servicesDisabledBackHome"));
    layout->addWidget(button, 0, Qt::AlignHCenter);
    // Equal stretches above and below keep the column in the vertical middle, while its maximum of
    // 420 px lets the text wrap on a wide screen.
    outer->addStretch(1);
    outer->addWidget(column, 0, Qt::AlignHCenter);
    outer->addStretch(1);
    return page;
}

} // namespace

// The type is checked before the text is read, so a number is not converted into a route. An empty
// text counts as no route: a map whose "initialRoute" is "" ends at the dashboard, as does an
// invalid argument.
QString ServicesScreen::initialRouteOf(const QVariant &argument)
{
    if (argument.typeId() == QMetaType::QString && !argument.toString().isEmpty())
        return argument.toString();
    if (argument.typeId() == QMetaType::QVariantMap) {
        const QVariant route = argument.toMap().value(QStringLiteral("initialRoute"));
        if (route.typeId() == QMetaType::QString && !route.toString().isEmpty())
            return route.toString();
    }
    return ServicesNav::kDashboard;
}

std::optional<qint64> ServicesScreen::usageIdOf(const QVariantMap &arguments)
{
    return ServicesAccess::usageIdOf(arguments);
}

// The comparison is exact, so callers pass the route through resolveRoute first.
bool ServicesScreen::routeHidesSidebar(const QString &resolvedRoute)
{
    return resolvedRoute == ServicesNav::kProductExpenseNew;
}

// Works by growing a prefix one segment at a time, the bottom of the stack first:
// "/product-expense/new" gives "/", "/product-expense" and "/product-expense/new". Empty segments
// are skipped, so "/" alone gives just one entry.
QStringList ServicesScreen::initialStack(const QString &resolvedRoute)
{
    QStringList stack{QStringLiteral("/")};
    const QStringList parts = resolvedRoute.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString prefix;
    for (const QString &part : parts) {
        prefix += QLatin1Char('/') + part;
        stack.push_back(prefix);
    }
    return stack;
}

// Leaves the screen with a spinner as its only content; the navigator does not exist until detect
// has finished, so navigator() returns null until then.
ServicesScreen::ServicesScreen(QString initialRoute, ServicesAccess access, QWidget *parent)
    : QWidget(parent)
    , m_initialRoute(std::move(initialRoute))
    , m_access(std::move(access))
{
    setObjectName(QStringLiteral("servicesScreen"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    m_scope = new ServicesCurrencyScope(nullptr, this);
    column->addWidget(m_scope);

    TilloraModuleFrame::Options options;
    options.name = QStringLiteral("services");
    options.sidebarTitle = QStringLiteral("Services");
    options.wideBreakpoint = kWideBreakpoint;
    options.sidebarWidth = 250;
    options.background = OperationsThemeColors::operationsBackground();
    m_frame = new TilloraModuleFrame(options);
    m_scope->setChild(m_frame);

    m_stack = new QStackedWidget;
    m_stack->setObjectName(QStringLiteral("servicesContent"));
    m_stack->addWidget(services_ui::spinner());
    m_frame->setContent(m_stack);
    // The entries and the header depend on whether the frame is wide, so crossing the breakpoint
    // builds both again.
    connect(m_frame, &TilloraModuleFrame::wideChanged, this, [this] { rebuildChrome(); });

    // Title and sidebar state are set directly and drawn by rebuildChrome. Going through setChrome
    // would draw nothing when the first route matches the member defaults, because it returns
    // early on equal values.
    const QString resolved = m_access.resolveRoute(m_initialRoute);
    m_title = m_access.titleForRoute(m_initialRoute);
    m_hideSidebar = routeHidesSidebar(resolved);
    rebuildChrome();
    QTimer::singleShot(0, this, [this] { detect(); });
}

// Fills the members that the pages are built from and then shows the content, so showContent must
// stay the last step.
QCoro::Task<> ServicesScreen::detect()
{
    QPointer self(this);
    const std::optional<qint64> id = BusinessIdDetector::detect();
    // Read before the load so that there is a value to go on with when the load throws.
    TilloraBusinessSettingsSnapshot snapshot = TilloraBusinessSettingsState::snapshot();
    try {
        snapshot = co_await TilloraBusinessSettingsState::load(true);
    } catch (...) {
        // The snapshot read before the load decides.
    }
    // The screen may have been deleted during the wait, so no member is touched before this check.
    if (!self) co_return;
    m_businessId = id;
    m_ready = true;
    m_servicesEnabled = snapshot.servicesEnabled;
    // The headers are applied before showContent, because the pages created there may send
    // requests of their own. Without a business no headers are set and the pages receive an empty
    // id.
    if (id) BusinessIdDetector::applyHeaders(*id);
    showContent();
}

void ServicesScreen::showContent()
{
    QWidget *content = nullptr;
    if (m_servicesEnabled) {
        m_navigator = new Navigator;
        m_navigator->setObjectName(QStringLiteral("servicesNavigator"));
        // One factory serves the registered routes and the unknown ones alike, which leaves the
        // choice of page to generate and the access rules.
        auto factory = [this](const RouteArgs &route) {
            return generate(route.name, route.arguments);
        };
        for (const QString &route :
             {QStringLiteral("/"), ServicesNav::kDashboard, ServicesNav::kServices,
              ServicesNav::kProductExpense, ServicesNav::kMoneyExpense, ServicesNav::kExpenses,
              ServicesNav::kMoneyExpenseNew, ServicesNav::kProductExpenseNew})
            m_navigator->registerRoute(route, factory);
        m_navigator->setUnknownRouteFactory(factory);
        // Popping reveals a page that was built earlier, so generate does not run for it and the
        // title has to be set from here. The new top is copied into the posted call, which runs
        // after the navigator has finished its signal.
        connect(m_navigator, &Navigator::didPop, this,
                [this](const QString &, const QString &newTop) {
                    QPointer self(this);
                    QTimer::singleShot(0, this, [self, newTop] {
                        if (self) self->onRouteChanged(newTop);
                    });
                });
        ServicesNav::setNav(m_navigator);
        QPointer self(this);
        // The chrome is changed along with the pages, with the sidebar shown again, so a title or
        // hidden sidebar from the previous page does not stay behind.
        content = TilloraBranchChangeListener::wrap(m_navigator, [self] {
            if (!self) return;
            const QString preferred = self->m_access.preferredInitialRoute();
            self->setChrome(self->m_access.titleForRoute(preferred), false);
            if (self->m_navigator) self->m_navigator->replaceAll(preferred);
        });
        // The first stack: "/" and every prefix of the resolved route, each page once.
        const QString resolved = m_access.resolveRoute(m_initialRoute);
        QString below;
        for (const QString &route : initialStack(resolved)) {
            const QString shown = m_access.resolveRoute(route);
            // Compares with the page directly below. If the access resolves both "/" and
            // "/dashboard" to the dashboard, the second is skipped and going back does not land on
            // the same page again.
            if (shown == below) continue;
            below = shown;
            // The route is pushed as it was asked for; generate resolves it again when it builds
            // the page.
            m_navigator->push(route);
        }
    } else {
        QPointer self(this);
        content = disabledMessage([self] {
            if (!self) return;
            if (Navigator *root = Navigator::rootOf(self))
                root->replaceAll(QStringLiteral("/admin"));
        });
    }
    // The stack takes ownership of the content. The spinner stays in it as a hidden first page.
    m_stack->addWidget(content);
    m_stack->setCurrentWidget(content);
}

// Returns a new page without a parent, for the navigator to place, and posts the matching chrome
// change.
QWidget *ServicesScreen::generate(const QString &route, const QVariantMap &args)
{
    const QString resolved = m_access.resolveRoute(route);
    QString title = m_access.titleForRoute(route);
    // Without a usage id the editor starts a new expense, so the title says so instead of using
    // the route's own.
    if (resolved == ServicesNav::kProductExpenseNew && !usageIdOf(args))
        title = QStringLiteral("Create Product Expense");
    const bool hide = routeHidesSidebar(resolved);
    QPointer self(this);
    // Posted so that the header is not rebuilt while the navigator is still building a page. When
    // several pages are built in a row the updates follow in the same order, and the last one
    // built sets the title.
    QTimer::singleShot(0, this, [self, title, hide] {
        if (self) self->setChrome(title, hide);
    });
    if (resolved == ServicesNav::kDashboard)
        return new ServicesDashboardTab(m_businessId, m_access);
    if (resolved == ServicesNav::kServices) return new ServicesTabServices(m_businessId, m_access);
    // Both routes open the same list with its default labels and no opener, so the sidebar entries
    // for service usage and money expenses differ in title only.
    if (resolved == ServicesNav::kProductExpense || resolved == ServicesNav::kMoneyExpense) {
        ProductExpenseListOptions list;
        list.businessId = m_businessId;
        list.access = m_access;
        return new ServicesProductExpenseListScreen(list);
    }
    if (resolved == ServicesNav::kExpenses)
        return new ServicesTabExpenseList(m_businessId, m_access);
    // One editor covers both routes. The mode comes from the route and the usage id from the
    // arguments, empty for a new expense.
    if (resolved == ServicesNav::kMoneyExpenseNew || resolved == ServicesNav::kProductExpenseNew) {
        ServicesExpenseEditorOptions editor;
        editor.businessId = m_businessId;
        editor.mode =
            resolved == ServicesNav::kMoneyExpenseNew ? ExpenseMode::money : ExpenseMode::products;
        editor.usageId = usageIdOf(args);
        editor.access = m_access;
        return new ServicesTabExpenseNew(editor);
    }
    // Every route the access resolves to has its page above; another one is a fault.
    qCritical("ServicesScreen: no page for the route \"%s\"", qPrintable(resolved));
    // The assertion stops debug builds only; a release build goes on to the panel below.
    Q_ASSERT_X(false, "ServicesScreen::generate", "a resolved route without a page");
    auto *failure = new TilloraLoadFailurePanel(QStringLiteral("This page is not available"));
    failure->setObjectName(QStringLiteral("servicesUnknownRoute"));
    failure->setMessage(resolved);
    // Trying again would resolve to the same route, so the button is hidden.
    failure->retryButton()->hide();
    return failure;
}

// An empty name is passed on as no route, which leaves the choice of title and page to the access.
void ServicesScreen::onRouteChanged(const QString &name)
{
    const std::optional<QString> route = name.isEmpty() ? std::nullopt : std::optional(name);
    setChrome(m_access.titleForRoute(route), routeHidesSidebar(m_access.resolveRoute(route)));
}

// Rebuilding replaces the header widget, so equal values return early. This matters because page
// creation, pops and branch changes all call here, often with nothing new.
void ServicesScreen::setChrome(const QString &title, bool hideSidebar)
{
    if (title == m_title && hideSidebar == m_hideSidebar) return;
    m_title = title;
    m_hideSidebar = hideSidebar;
    rebuildChrome();
}

// Uses the root navigator, since the target lies outside the module's own one. Without a root
// navigator nothing happens.
void ServicesScreen::goHome(const QString &route)
{
    if (Navigator *root = Navigator::rootOf(this)) root->replaceAll(route);
}

// Draws the whole chrome from the access, the title, the sidebar flag and the frame's width. It
// can be called at any time after the frame exists, and "Back Home" is added whatever the rights
// are.
void ServicesScreen::rebuildChrome()
{
    QList<TilloraSidebarItem> entries;
    const auto open = [](const QString &route) { return [route] { ServicesNav::goRoot(route); }; };
    if (m_access.canViewDashboard())
        entries << sidebarItem(QStringLiteral("dashboard"), QStringLiteral("Dashboard"),
                               open(ServicesNav::kDashboard));
    if (m_access.canViewServices()) {
        entries << sidebarItem(QStringLiteral("build_circle"), QStringLiteral("Service Usage"),
                               open(ServicesNav::kProductExpense))
                << sidebarItem(QStringLiteral("payments"), QStringLiteral("Money Expenses"),
                               open(ServicesNav::kMoneyExpense))
                << sidebarItem(QStringLiteral("home_repair_service"),
                               QStringLiteral("List Services"), open(ServicesNav::kServices));
    }
    QPointer self(this);
    const QString home = m_access.homeRoute();
    entries << sidebarItem(QStringLiteral("home"), QStringLiteral("Back Home"), [self, home] {
        if (self) self->goHome(home);
    });
    m_frame->setEntries(entries);
    m_frame->setSidebarHidden(m_hideSidebar);

    TilloraModuleHeader::Fields fields;
    fields.title = m_title;
    fields.desktop = m_frame->isWide();
    // The menu button appears when no sidebar is docked: in a narrow frame, or in a wide one whose
    // page hides it, such as the product expense editor.
    if (!m_frame->isWide() || m_hideSidebar) fields.onMenu = [this] { m_frame->openDrawer(); };
    auto *header = new TilloraModuleHeader(fields);
    header->setObjectName(QStringLiteral("servicesHeader"));
    m_frame->setHeader(header);
}

QWidget *createServicesModule(const QString &initialRoute, QWidget *parent)
{
    return new ServicesScreen(initialRoute, ServicesAccess::admin(), parent);
}

QWidget *createEmployeeServicesModule(const QSet<QString> &codes, bool fullAccess, QWidget *parent)
{
    // The access is built first because the opening route is taken from it.
    const ServicesAccess access =
        ServicesAccess::fromPermissionCodes(codes, fullAccess, QStringLiteral("/employee"));
    return new ServicesScreen(access.preferredInitialRoute(), access, parent);
}

} // namespace mirvanto
