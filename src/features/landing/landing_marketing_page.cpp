/*
 * Turns one LandingMarketingSpec, a record of fixed texts, into a scrolling page of hero, card
 * grid, detail and call to action. LandingMarketingSpec::of picks the record, and the page's
 * constructor copies it and hands the copy to the section builders in the unnamed namespace. Hero,
 * detail and call to action are built twice, in a wide and a narrow form, while the grid has a
 * single form. applyWidth shows one form of each pair, first from the constructor and then at each
 * resize, so resizing switches visibility and rebuilds nothing.
 */
#include "features/landing/landing_marketing_page.h"

#include "features/landing/landing_kit.h"
#include "features/landing/landing_palette.h"
#include "features/landing/landing_scaffold.h"
#include "platform/navigator.h"
#include "shared/ui/tillora_label.h"

#include <QHBoxLayout>
#include <QResizeEvent>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace mirvanto {

namespace lp = landing_palette;

namespace {

// Packs positional texts into a record. Nearly all parameters are plain strings, so the compiler
// does not notice two of them swapped; keep the order of the signature when editing a record. Each
// inner list of cards must hold three strings, in the order icon, title, description.
LandingMarketingSpec spec(int index, const char *label, const char *icon, const char *headline,
                          const char *intro,
                          std::initializer_list<std::initializer_list<const char *>> cards,
                          const char *detailHeadline, const char *detailBody,
                          std::initializer_list<const char *> checklist)
{
    LandingMarketingSpec s;
    s.navIndex = index;
    s.label = QString::fromUtf8(label);
    s.icon = QString::fromUtf8(icon);
    s.headline = QString::fromUtf8(headline);
    s.intro = QString::fromUtf8(intro);
    for (const auto &card : cards) {
        // The iterator is read three times with no check against end(), so a card with fewer than
        // three strings would be read past its end, and a fourth string would be ignored.
        auto it = card.begin();
        LandingMarketingCardData d;
        d.icon = QString::fromUtf8(*it++);
        d.title = QString::fromUtf8(*it++);
        d.description = QString::fromUtf8(*it);
        s.cards.append(d);
    }
    s.detailHeadline = QString::fromUtf8(detailHeadline);
    s.detailBody = QString::fromUtf8(detailBody);
    for (const char *item : checklist)
        s.checklist.append(QString::fromUtf8(item));
    return s;
}

// Looks up the navigator at the moment of the click, not when the button is built, because the
// page may not yet sit under a navigator during construction. Without one the click does nothing.
void push(QWidget *from, const QString &route)
{
    if (auto *nav = Navigator::of(from)) nav->push(route);
}

// Makes the filled or the outlined button of these pages. Both looks share border width, text and
// padding and differ in colour alone, so the two can stand side by side in the hero.
LandingButton *marketingButton(const QString &text, bool filled, std::function<void()> action,
                               QWidget *parent)
{
    LandingButton::Look look;
    look.fill = filled ? lp::brand() : QColor(Qt::white);
    // The filled button keeps its one pixel border, drawn in the fill's own colour, rather than
    // having none.
    look.border = filled ? lp::brand() : lp::hairline();
    look.borderWidth = 1;
    look.foreground = filled ? QColor(Qt::white) : lp::ink();
    look.textSize = 14.5;
    look.weight = 800;
    look.padding = QMargins(18, 13, 18, 13);
    return new LandingButton(text, look, std::move(action), parent);
}

// Builds one form of the hero; compact picks smaller text and tighter margins. The parent is the
// widget the band is created under, while page is the widget the click handlers start their
// navigator search from. The handlers keep page as a bare pointer, so it has to outlive the
// buttons.
QWidget *hero(const LandingMarketingSpec &s, bool compact, QWidget *page, QWidget *parent)
{
    auto *content = new QWidget(parent);
    auto *c = landingColumn(content, 0);
    c->addWidget(new LandingIconBox(s.icon, 54, 28, lp::palePurple(), lp::brand(), 8, content,
                                    lp::palePurpleBorder()),
                 0, Qt::AlignHCenter);
    c->addSpacing(18);
    // The label is stored in mixed case and converted where it is shown: "Features" becomes
    // "FEATURES" here and "features" in the title of callToAction.
    auto *eyebrow =
        landingText(s.label.toUpper(), 12, 900, lp::brand(), content, 0, Qt::AlignHCenter);
    eyebrow->setObjectName(QStringLiteral("landingMarketingEyebrow"));
    c->addWidget(eyebrow);
    c->addSpacing(14);
    auto *headline =
        landingText(s.headline, compact ? 36 : 52, 900, lp::ink(), content, 1.08, Qt::AlignHCenter);
    headline->setObjectName(QStringLiteral("landingMarketingHeadline"));
    // Tells assistive technology that this label serves as a heading, which its large text alone
    // shows only to the eye.
    headline->setAccessibleDescription(QStringLiteral("heading"));
    c->addWidget(headline);
    c->addSpacing(18);
    c->addWidget(landingText(s.intro, compact ? 15.5 : 18, 500, lp::slate(), content, 1.58,
                             Qt::AlignHCenter));
    c->addSpacing(28);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    // Equal stretches before and after the two buttons keep the pair centred at their own widths.
    buttons->addStretch(1);
    auto *pricing = marketingButton(
        QStringLiteral("View pricing"), true, [page] { push(page, QStringLiteral("/pricing")); },
        content);
    pricing->setObjectName(QStringLiteral("landingMarketingPricing"));
    buttons->addWidget(pricing);
    auto *contact = marketingButton(
        QStringLiteral("Contact team"), false, [page] { push(page, QStringLiteral("/contact")); },
        content);
    contact->setObjectName(QStringLiteral("landingMarketingContact"));
    buttons->addWidget(contact);
    buttons->addStretch(1);
    c->addLayout(buttons);
    auto *band = landingBand(lp::heroBackground(), content,
                             QMargins(24, compact ? 58 : 82, 24, compact ? 56 : 86), 980, parent);
    // Both forms exist in the widget tree at the same time, so each gets its own object name and a
    // lookup by name can tell them apart.
    band->setObjectName(compact ? QStringLiteral("landingMarketingHeroCompact")
                                : QStringLiteral("landingMarketingHeroWide"));
    return band;
}

// Builds one tile of the grid: icon, title and description stacked from the top. It connects no
// action, so a tile is for reading only.
QWidget *card(const LandingMarketingCardData &d, QWidget *parent)
{
    auto *frame = new LandingFrame(
        {Qt::white, lp::hairline(), 1, 8, LandingShadow{QColor(0, 0, 0, 8), 10, 18}}, parent);
    frame->setObjectName(QStringLiteral("landingMarketingCard"));
    auto *c = new QVBoxLayout(frame);
    c->setContentsMargins(22, 22, 22, 22);
    c->setSpacing(0);
    c->addWidget(new LandingIconBox(d.icon, 44, 24, lp::palePurple(), lp::brand(), 8, frame));
    c->addSpacing(16);
    c->addWidget(landingText(d.title, 17, 900, lp::ink(), frame));
    c->addSpacing(9);
    c->addWidget(landingText(d.description, 14, 500, lp::slate(), frame, 1.5));
    // Takes up spare height below the text, so a card that is made taller than its content keeps
    // icon and title at the top instead of spreading them out.
    c->addStretch(1);
    return frame;
}

// Builds the card section once for all widths. The arrangement of the tiles is left to
// LandingGridLayout, given kGridMinTile as its tile width, so applyWidth has nothing to switch
// here.
QWidget *gridSection(const LandingMarketingSpec &s, QWidget *parent)
{
    auto *content = new QWidget(parent);
    auto *c = landingColumn(content, 0);
    c->addWidget(landingText(QStringLiteral("What you get").toUpper(), 12, 900, lp::brand(),
                             content, 0, Qt::AlignHCenter));
    c->addSpacing(10);
    c->addWidget(landingText(QStringLiteral("Clear tools for daily business control."), 34, 900,
                             lp::ink(), content, 1.15, Qt::AlignHCenter));
    c->addSpacing(28);
    auto *gridBox = new QWidget(content);
    gridBox->setObjectName(QStringLiteral("landingMarketingGrid"));
    auto *grid = new LandingGridLayout(LandingGridLayout::Mode::MinimumWidth,
                                       LandingMarketingPage::kGridMinTile, gridBox);
    // The number of cards is free: the features record has six and the other five records have
    // four each. The cards are children of gridBox, the widget the grid layout manages.
    for (const auto &d : s.cards)
        grid->addWidget(card(d, gridBox));
    // The height of the grid depends on its width, since fewer tiles in a row mean more rows. The
    // policy declares that dependency for the column around it.
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    gridBox->setSizePolicy(policy);
    c->addWidget(gridBox);
    return landingBand(Qt::white, content, QMargins(24, 72, 24, 72), 1180, parent);
}

// Builds one form of the detail section: the text and the checklist below each other when stacked,
// otherwise side by side. Both forms hold the same widgets; only the direction of the flow, its
// spacing and the object name differ.
QWidget *detailSection(const LandingMarketingSpec &s, bool stacked, QWidget *parent)
{
    auto *content = new QWidget(parent);
    QBoxLayout *layout = landingFlow(content, stacked);
    layout->setSpacing(stacked ? 28 : 42);
    auto *first = new QWidget(content);
    auto *f = landingColumn(first, 0);
    f->addWidget(landingText(QStringLiteral("Why Mirvanto"), 12, 900, lp::brand(), first));
    f->addSpacing(12);
    f->addWidget(landingText(s.detailHeadline, 34, 900, lp::ink(), first, 1.15));
    f->addSpacing(14);
    f->addWidget(landingText(s.detailBody, 15.5, 500, lp::slate(), first, 1.6));
    // Keeps the text at the top when the checklist beside it is taller; the stretch after the
    // checklist rows does the same the other way round.
    f->addStretch(1);
    auto *second = new QWidget(content);
    auto *sc = landingColumn(second, 12);
    for (const QString &item : s.checklist) {
        auto *row = new LandingFrame({Qt::white, lp::hairline(), 1, 8, std::nullopt}, second);
        row->setObjectName(QStringLiteral("landingChecklistRow"));
        auto *h = new QHBoxLayout(row);
        h->setContentsMargins(16, 16, 16, 16);
        h->setSpacing(12);
        // Top alignment holds the tick at the first line when the item's text wraps. The text has
        // the row's only stretch and so takes the width the icon leaves.
        h->addWidget(new LandingIconBox(QStringLiteral("check_circle_rounded"), 20, 20,
                                        Qt::transparent, lp::brand(), 0, row),
                     0, Qt::AlignTop);
        h->addWidget(landingText(item, 14.5, 700, lp::ink(), row, 1.4), 1);
        sc->addWidget(row);
    }
    sc->addStretch(1);
    // Equal stretch factors give both halves the same claim on the width when they stand side by
    // side.
    layout->addWidget(first, 1);
    layout->addWidget(second, 1);
    // The side margins of 24 and the 1180 are repeated in applyWidth, as width - 48 and as its
    // upper limit. Change them in both places, or the section switches form at the wrong width.
    auto *band = landingBand(lp::alternateBand(), content, QMargins(24, 72, 24, 72), 1180, parent);
    band->setObjectName(stacked ? QStringLiteral("landingDetailStacked")
                                : QStringLiteral("landingDetailColumns"));
    return band;
}

// Builds one form of the closing box, with the button below the texts when column is set and
// beside them otherwise. As in hero, page is used for navigation and parent for ownership.
QWidget *callToAction(const LandingMarketingSpec &s, bool column, QWidget *page, QWidget *parent)
{
    auto *box =
        new LandingFrame({lp::palePurple(), lp::palePurpleBorder(), 1, 8, std::nullopt}, parent);
    QBoxLayout *layout = landingFlow(box, column);
    // The 28 on the left and on the right are the 56 that applyWidth subtracts before it chooses
    // the form of this box.
    layout->setContentsMargins(28, 28, 28, 28);
    layout->setSpacing(column ? 20 : 24);
    auto *texts = new QWidget(box);
    auto *t = landingColumn(texts, 8);
    // The label goes into a sentence, so it is put in lower case: "Solutions" gives "Ready to
    // improve solutions?". A new label has to read well in this sentence too.
    auto *title = landingText(QStringLiteral("Ready to improve %1?").arg(s.label.toLower()), 24,
                              900, lp::ink(), texts);
    title->setObjectName(QStringLiteral("landingCtaTitle"));
    t->addWidget(title);
    t->addWidget(landingText(
        QStringLiteral("Talk to the Mirvanto team and choose the setup that fits your business."),
        14.5, 500, lp::slate(), texts, 1.5));
    // In a row the stretch lets the texts fill the width and moves the button to the far end. In a
    // column it would act on height instead, so it is zero there.
    layout->addWidget(texts, column ? 0 : 1);
    auto *button = marketingButton(
        QStringLiteral("Contact Mirvanto"), true,
        [page] { push(page, QStringLiteral("/contact")); }, box);
    button->setObjectName(QStringLiteral("landingCtaContact"));
    // In a column the left alignment keeps the button at its own width; without it the layout
    // would stretch the button across the box.
    layout->addWidget(button, 0, column ? Qt::AlignLeft : Qt::AlignVCenter);
    auto *band = landingBand(Qt::white, box, QMargins(24, 72, 24, 72), 1180, parent);
    band->setObjectName(column ? QStringLiteral("landingCtaColumn")
                               : QStringLiteral("landingCtaRow"));
    return band;
}

} // namespace

// The six records are function statics. The first call builds them all, whichever page is asked
// for, and later calls only run the switch. They last until the program ends, so the returned
// reference stays valid for the caller.
const LandingMarketingSpec &LandingMarketingSpec::of(LandingPage page)
{
    // Each record starts with its navigation index, which the page's constructor passes to
    // LandingScaffold. The index is separate from the LandingPage value used in the switch below.
    static const LandingMarketingSpec features = spec(
        1, "Features", "auto_awesome_mosaic_outlined",
        "Business management software built around daily work.",
        "Mirvanto brings POS software, accounting software, inventory management, customers, "
        "expenses and reporting into one connected workspace.",
        {{"point_of_sale_outlined", "Retail POS",
          "Create sales, manage cash sessions, record payments and keep every transaction ready "
          "for review."},
         {"account_balance_outlined", "Accounting",
          "Track receivables, payables, expenses, transfers and branch-level balances in one "
          "place."},
         {"inventory_2_outlined", "Inventory",
          "Control products, warehouses, purchases, stock movement and low-stock visibility."},
         {"people_alt_outlined", "Customers",
          "Manage customer profiles, balances, statements and payment history with less manual "
          "work."},
         {"receipt_long_outlined", "Sales and expenses",
          "Keep sales invoices, supplier bills and daily expenses connected to reporting."},
         {"analytics_outlined", "Reports",
          "Review business performance by branch, account, currency, product and date range."}},
        "One connected operating system for growing businesses.",
        "Mirvanto is designed for teams that need a practical system, not scattered "
        "spreadsheets. Each module keeps operational activity close to accounting and reporting.",
        {"Fast invoice and POS workflows", "Multi-currency and branch-aware reporting",
         "Inventory and purchase visibility", "Customer, supplier and expense tracking"});
    // The index goes from 1 to 3 because 2 is not used by these records; LandingPricingPage passes
    // 2 to its own base class.
    static const LandingMarketingSpec solutions = spec(
        3, "Solutions", "hub_outlined", "Solutions for sales, stock, cash and accounting teams.",
        "Use Mirvanto to connect front-counter sales, back-office accounting, purchasing, "
        "inventory and management reports.",
        {{"storefront_outlined", "POS and cashier control",
          "Open sessions, record sales, review expected cash and close daily operations with "
          "accountability."},
         {"account_tree_outlined", "Accounting workflow",
          "Turn business activity into clean balances, transaction records and reports."},
         {"warehouse_outlined", "Inventory operations",
          "Track stock by warehouse, product, purchase activity and movement history."},
         {"groups_2_outlined", "Team permissions",
          "Give owners, accountants, managers and cashiers role-based access."}},
        "Built for businesses that need control without complexity.",
        "Mirvanto gives each department the tools it needs while keeping the owner and finance "
        "team connected to the numbers.",
        {"Sales and payments tied to reporting", "Inventory activity visible to accounting",
         "Roles and permissions for controlled access", "Management reports for faster decisions"});
    static const LandingMarketingSpec industries = spec(
        4, "Industries", "apartment_outlined",
        "POS and accounting software for practical businesses.",
        "Mirvanto supports retailers, wholesalers, service teams and multi-branch businesses that "
        "need reliable daily controls.",
        {{"shopping_bag_outlined", "Retail shops",
          "Sell faster, track products and review daily cash with simple cashier workflows."},
         {"local_shipping_outlined", "Wholesale and distribution",
          "Manage customers, invoices, inventory and branch-level balances."},
         {"build_circle_outlined", "Service businesses",
          "Record service sales, expenses, payments and customer balances in one system."},
         {"location_city_outlined", "Multi-branch operators",
          "Control branches, users, warehouses and reports from a connected platform."}},
        "Flexible enough for different business models.",
        "The platform is built around common business flows: sell, collect, purchase, stock, "
        "pay, report and review.",
        {"Retail POS and branch operations", "Wholesale customer balance tracking",
         "Service and expense management", "Multi-branch reporting and permissions"});
    static const LandingMarketingSpec security = spec(
        5, "Security", "security_outlined", "Security and controls for business-critical data.",
        "Mirvanto helps businesses protect access, review activity, separate permissions and "
        "keep financial work accountable.",
        {{"admin_panel_settings_outlined", "Role permissions",
          "Control what each user can see and do across sales, inventory, accounting and "
          "settings."},
         {"fact_check_outlined", "Approval controls",
          "Use approval workflows to keep invoices, payments and important actions reviewed."},
         {"manage_search_outlined", "Audit visibility",
          "Review activity history and business records to understand what changed and when."},
         {"cloud_done_outlined", "Online access",
          "Access the system through secure web workflows across desktop, tablet and mobile."}},
        "Control access without slowing the team down.",
        "Mirvanto keeps sensitive finance and operations workflows protected while still making "
        "daily work easy for staff.",
        {"User roles and branch scope", "Approval and review points",
         "Account recovery and access controls", "Audit-friendly records and reporting"});
    static const LandingMarketingSpec partners = spec(
        6, "Partners", "handshake_outlined", "Partner with Mirvanto to support local businesses.",
        "Mirvanto works with implementation, accounting, technology and business partners who "
        "help growing companies modernize operations.",
        {{"support_agent_outlined", "Implementation partners",
          "Help businesses migrate products, customers and workflows into Mirvanto."},
         {"calculate_outlined", "Accounting partners",
          "Support customers with clean setup, reporting and finance workflows."},
         {"integration_instructions_outlined", "Technology partners",
          "Collaborate on integrations, deployment and business automation needs."},
         {"school_outlined", "Training partners",
          "Help teams adopt POS, inventory and accounting processes with confidence."}},
        "A partner model focused on practical business outcomes.",
        "Partners can help customers set up Mirvanto correctly, train teams and improve "
        "operational discipline.",
        {"Onboarding and migration support", "Accounting and reporting advisory",
         "Integration and technical services", "Training for owners, managers and cashiers"});
    // The cards carry the titles of guides, but they go through the same card() as the others and
    // are shown as text without a link.
    static const LandingMarketingSpec blog = spec(
        7, "Blog", "article_outlined", "Guides for better POS, inventory and accounting control.",
        "Read practical articles about POS software, accounting workflows, inventory management "
        "and reporting for small and growing businesses.",
        {{"point_of_sale_outlined", "How to choose retail POS software",
          "A practical guide for shops that need sales, inventory, cash and reports in one "
          "system."},
         {"inventory_outlined", "Inventory management basics",
          "Simple controls that help businesses reduce stock mistakes and understand product "
          "movement."},
         {"account_balance_wallet_outlined", "Daily cash closing checklist",
          "Steps cashiers and managers can use to close sessions with fewer surprises."},
         {"bar_chart_outlined", "Reports every owner should review",
          "Sales, expenses, receivables, stock and profit reports that support better "
          "decisions."}},
        "Practical education for business operators.",
        "The Mirvanto blog focuses on clear operational advice for teams moving from manual work "
        "to structured business software.",
        {"POS and retail operations guides", "Accounting and expense workflow articles",
         "Inventory management checklists", "Reporting and business control lessons"});
    // A new marketing page needs a record above and a case here. Until it has a case it falls
    // through to the default and shows the features texts, as does any other LandingPage value
    // that is not listed.
    switch (page) {
    case LandingPage::Solutions:
        return solutions;
    case LandingPage::Industries:
        return industries;
    case LandingPage::Security:
        return security;
    case LandingPage::Partners:
        return partners;
    case LandingPage::Blog:
        return blog;
    default:
        return features;
    }
}

// Copies the record first, so the page does not depend on how long the caller's object lives, and
// builds the sections from that copy. The order of the addWidget calls is the order on the page.
LandingMarketingPage::LandingMarketingPage(const LandingMarketingSpec &spec, QWidget *parent)
    : QWidget(parent)
    , m_spec(spec)
{
    setObjectName(QStringLiteral("landingMarketingPage"));
    // Starts without a parent and is handed to landingScroll further down, once all the sections
    // are in it.
    auto *content = new QWidget;
    auto *column = landingColumn(content, 0);
    // In each of the three arrays index 0 is the wide form and index 1 the narrow one; applyWidth
    // relies on this. Both go into the column next to each other, and since a box layout gives no
    // room to a hidden widget, the pair takes up one place.
    m_heroForms[0] = hero(m_spec, false, this, content);
    m_heroForms[1] = hero(m_spec, true, this, content);
    column->addWidget(m_heroForms[0]);
    column->addWidget(m_heroForms[1]);
    column->addWidget(gridSection(m_spec, content));
    m_detailForms[0] = detailSection(m_spec, false, content);
    m_detailForms[1] = detailSection(m_spec, true, content);
    column->addWidget(m_detailForms[0]);
    column->addWidget(m_detailForms[1]);
    m_ctaForms[0] = callToAction(m_spec, false, this, content);
    m_ctaForms[1] = callToAction(m_spec, true, this, content);
    column->addWidget(m_ctaForms[0]);
    column->addWidget(m_ctaForms[1]);
    // Collects spare height at the bottom, so that on a tall window the sections stay together at
    // the top.
    column->addStretch(1);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_scaffold = new LandingScaffold(landingScroll(content), m_spec.navIndex, this);
    layout->addWidget(m_scaffold);
    // Has to come after all six forms exist, because applyWidth uses their pointers unchecked.
    // Without this call both forms of each pair would count as visible until the first resize. A
    // widget that has not been sized yet has a Qt default width below 760, so the page starts in
    // its narrow forms.
    applyWidth(width());
}

// Takes the new width from the event and chooses the forms again; the result depends on the width
// alone, not on the forms shown before.
void LandingMarketingPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    applyWidth(event->size().width());
}

// Chooses each form by the room its own section has, so the three switch at different page widths:
// the hero at 760, the detail at 808 and the call to action at 864. At a width of 820, inner is
// 772: the hero is wide, the detail is side by side, and the call to action has 716 left and stays
// a column.
void LandingMarketingPage::applyWidth(int width)
{
    // The page width less the bands' side margins of 24 each, held to the 1180 the bands are
    // given. A page 1000 wide gives 952, and one 1400 wide gives 1180.
    const int inner = std::min(width - 48, 1180);
    m_heroCompact = width < kCompactBelow;
    m_detailStacked = inner < 760;
    // The box has its own padding of 28 on each side inside the band, so its content has 56 less
    // than inner.
    m_ctaColumn = inner - 56 < 760;
    // Each pair gets opposite values from one flag, which leaves exactly one form of it shown. The
    // same flags answer heroIsCompact, detailIsStacked and ctaIsColumn.
    m_heroForms[0]->setVisible(!m_heroCompact);
    m_heroForms[1]->setVisible(m_heroCompact);
    m_detailForms[0]->setVisible(!m_detailStacked);
    m_detailForms[1]->setVisible(m_detailStacked);
    m_ctaForms[0]->setVisible(!m_ctaColumn);
    m_ctaForms[1]->setVisible(m_ctaColumn);
}

} // namespace mirvanto
