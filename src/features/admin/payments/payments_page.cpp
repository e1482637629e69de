/*
 * Hosts the payments sections in a module frame with a sidebar and a header, and builds the
 * separate settings page for managing accounts. PaymentsPage keeps the current section in
 * m_section; rebuildChrome() and showSection() both read it, so it is set before they run. A click
 * in the sidebar goes through navigate(), which swaps the section with a cross fade, while a
 * change of the frame's width only rebuilds the sidebar entries and header. The settings page uses
 * no frame and holds an embedded AccountsTab in its own scroll area.
 */
#include "features/admin/payments/payments_page.h"

#include "core/theme/operations_theme_colors.h"
#include "features/admin/payments/tab_accounts.h"
#include "features/admin/payments/tab_fx.h"
#include "features/admin/payments/tab_transactions.h"
#include "platform/navigator.h"
#include "routes/app_routes.h"
#include "shared/ui/tillora_cross_fade.h"
#include "shared/ui/tillora_icon_button.h"
#include "shared/ui/tillora_module_kit.h"
#include "shared/widgets/tillora_module_frame.h"
#include "shared/widgets/tillora_module_header.h"

#include <QFrame>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace mirvanto {

const QList<PaymentsMenuItem> &PaymentsSidebar::items()
{
    // Built on the first call and shared afterwards; its order is the order of the sidebar.
    static const QList<PaymentsMenuItem> rows{
        {PaymentsRoutes::kAccounts, QStringLiteral("Accounts"),
         QStringLiteral("account_balance_wallet")},
        {PaymentsRoutes::kTransactions, QStringLiteral("Transactions"),
         QStringLiteral("swap_horiz")},
        {PaymentsRoutes::kFxRates, QStringLiteral("FX Rates"), QStringLiteral("currency_exchange")},
    };
    return rows;
}

QList<TilloraSidebarItem> PaymentsSidebar::entries(int selected, std::function<void(int)> navigate,
                                                   std::function<void()> goHome)
{
    QList<TilloraSidebarItem> entries;
    for (const PaymentsMenuItem &item : items()) {
        // Each callback captures its own copy of the number, which is what navigate receives when
        // that entry is clicked.
        const int section = item.section;
        entries << sidebarItem(
            item.icon, item.title, [navigate, section] { navigate(section); },
            item.section == selected);
    }
    // Added after the loop because it leaves the module and has no section number, so items() does
    // not list it.
    entries << sidebarItem(QStringLiteral("home"), QStringLiteral("Back Home"), std::move(goHome));
    return entries;
}

// initialTab is a legacy tab number, not one of the section constants: 1 opens the accounts and 2
// the transactions, though kTransactions itself is 1.
PaymentsPage::PaymentsPage(int initialTab, QWidget *parent)
    : QWidget(parent)
    , m_section(PaymentsRoutes::fromLegacyTab(initialTab))
{
    setObjectName(QStringLiteral("paymentsPage"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);

    TilloraModuleFrame::Options options;
    options.name = QStringLiteral("payments");
    options.sidebarTitle = QStringLiteral("Money Accounts");
    options.wideBreakpoint = kWideBreakpoint;
    options.sidebarWidth = 260;
    options.background = OperationsThemeColors::operationsBackground();
    m_frame = new TilloraModuleFrame(options, this);
    column->addWidget(m_frame);
    applyOperationsModuleTheme(m_frame);

    m_holder = new QWidget;
    m_holder->setObjectName(QStringLiteral("paymentsContent"));
    auto *holderLayout = new QVBoxLayout(m_holder);
    holderLayout->setContentsMargins(0, 0, 0, 0);
    m_frame->setContent(m_holder);
    // Crossing the breakpoint changes whether the header needs a menu button, so the chrome is
    // rebuilt; the section and its loaded data stay as they are.
    connect(m_frame, &TilloraModuleFrame::wideChanged, this, [this] { rebuildChrome(); });
    rebuildChrome();
    showSection();
}

QString PaymentsPage::title() const
{
    switch (m_section) {
    case PaymentsRoutes::kTransactions:
        return QStringLiteral("Transactions");
    case PaymentsRoutes::kFxRates:
        return QStringLiteral("FX Rates");
    default:
        return QStringLiteral("Money Accounts");
    }
}

void PaymentsPage::navigate(int section)
{
    // This comes before the test below so that choosing the section already shown still closes the
    // drawer.
    if (m_frame->isDrawerOpen()) m_frame->closeDrawer();
    if (section == m_section) return;
    // The old section's picture fades out over the new one, which fades in beneath it.
    const TilloraCrossFade::Picture before = TilloraCrossFade::take(m_holder);
    // A fade still running from the last switch is removed at once, so quick clicks don't pile up
    // pictures. The QPointer is null when that fade has already gone.
    if (m_sectionFade) delete m_sectionFade;
    // Set before the next two calls, which take the title, the selected entry and the page to
    // build from it.
    m_section = section;
    rebuildChrome();
    showSection();
    m_sectionFade = TilloraCrossFade::play(m_holder->parentWidget(), before, kFadeMs,
                                           QStringLiteral("paymentsSectionGhost"));
}

void PaymentsPage::goHome()
{
    if (Navigator *root = Navigator::rootOf(this)) root->replaceAll(AppRoutes::kAdmin);
}

QWidget *PaymentsPage::buildPage(int section)
{
    switch (section) {
    case PaymentsRoutes::kTransactions:
        return new TransactionsTab;
    case PaymentsRoutes::kFxRates:
        return new FxTab;
    // Takes the accounts and any unknown number, so a page is always returned.
    default: {
        AccountsTab::Config config;
        config.manageMode = false;
        config.showHeader = true;
        config.embedded = false;
        return new AccountsTab(config);
    }
    }
}

void PaymentsPage::showSection()
{
    // Deleted from the event loop rather than here, so that code of the old page still on the call
    // stack can finish. On the first call m_page is null.
    if (m_page) m_page->deleteLater();
    QWidget *page = buildPage(m_section);
    page->setProperty("paymentsSection", m_section);
    m_holder->layout()->addWidget(page);
    m_page = page;
    TilloraCrossFade::fadeIn(page, kFadeMs);
}

void PaymentsPage::rebuildChrome()
{
    setAccessibleDescription(title());
    // The sidebar holds these callbacks, so they check that the page still exists before they use
    // it.
    QPointer self(this);
    m_frame->setEntries(PaymentsSidebar::entries(
        m_section,
        [self](int section) {
            if (self) self->navigate(section);
        },
        [self] {
            if (self) self->goHome();
        }));
    TilloraModuleHeader::Fields fields;
    fields.title = title();
    fields.desktop = m_frame->isWide();
    // Only the narrow layout gets a menu callback, as the sidebar is docked when the frame is
    // wide.
    if (!fields.desktop) fields.onMenu = [this] { m_frame->openDrawer(); };
    auto *header = new TilloraModuleHeader(fields);
    header->setObjectName(QStringLiteral("paymentsHeader"));
    m_frame->setHeader(header);
}

QWidget *createPaymentsModule(int initialTab, QWidget *parent)
{
    return new PaymentsPage(initialTab, parent);
}

QWidget *createMoneyAccountsSettingsPage(QWidget *parent)
{
    auto *page = new QWidget(parent);
    page->setObjectName(QStringLiteral("moneyAccountsSettingsPage"));
    applyOperationsModuleTheme(page);
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(page);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *body = new QWidget;
    auto *bodyColumn = new QVBoxLayout(body);
    bodyColumn->setContentsMargins(24, 16, 24, 24);
    bodyColumn->setSpacing(12);
    auto *top = new QHBoxLayout;
    // Guards the back button's callback against a page that has already been destroyed.
    QPointer<QWidget> guard(page);
    auto *back =
        new TilloraIconButton(QStringLiteral("arrow_back"), QStringLiteral("Back"), [guard] {
            if (!guard) return;
            Navigator *root = Navigator::rootOf(guard);
            // When pop() returns false, the admin home is opened instead, so the button still
            // leads somewhere.
            if (root && !root->pop()) root->replaceAll(AppRoutes::kAdmin);
        });
    back->setObjectName(QStringLiteral("moneyAccountsSettingsBack"));
    top->addWidget(back);
    auto *title = new QLabel(QStringLiteral("Money Accounts"), body);
    QFont font = title->font();
    font.setPixelSize(20);
    font.setBold(true);
    title->setFont(font);
    top->addWidget(title, 1);
    bodyColumn->addLayout(top);
    QFrame *box =
        module_kit::box(QStringLiteral("moneyAccountsSettingsBox"), 12, Qt::transparent, {}, body);
    auto *boxColumn = new QVBoxLayout(box);
    boxColumn->setContentsMargins(12, 12, 12, 12);
    // Embedded, the tab drops its own margins, floating buttons and pull to refresh, and makes its
    // list as tall as its rows, so this page's scroll area moves everything together.
    AccountsTab::Config config;
    config.manageMode = true;
    config.showHeader = false;
    config.embedded = true;
    boxColumn->addWidget(new AccountsTab(config, box));
    bodyColumn->addWidget(box);
    // Takes up the spare height, so a short list stays at the top.
    bodyColumn->addStretch(1);
    scroll->setWidget(body);
    column->addWidget(scroll);
    return page;
}

} // namespace mirvanto
