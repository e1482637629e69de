/*
 * Builds the scrolling public home page from fixed text tables and small widget factories, then
 * switches between wide and compact forms as the width changes. The constructor creates everything
 * once, from the hero through the section bands to the footer. Hero and footer each exist in two
 * forms, and applyWidth() shows one of each. Two local classes carry the harder work: CentredFlow
 * wraps buttons and figures into centred lines, and Screenshot puts off decoding its picture until
 * scrolling brings it near. Buttons lead to other pages through push(), which looks up the
 * Navigator starting from the page.
 */
#include "features/landing/landing_home_page.h"

#include "features/landing/landing_kit.h"
#include "features/landing/landing_palette.h"
#include "features/landing/landing_plans.h"
#include "features/landing/landing_scaffold.h"
#include "platform/bundled_image.h"
#include "platform/navigator.h"
#include "routes/app_routes.h"
#include "shared/ui/tillora_label.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <QtConcurrent>

#include <algorithm>

namespace mirvanto {

namespace lp = landing_palette;

namespace {

// One row of the feature or module table. The pointers refer to string literals, so rows own
// nothing, and q() turns them into QString when a card is built.
struct SectionItem
{
    const char *icon;
    const char *title;
    const char *description;
};

// Rows become cards through featureCard() in this order, and the grid section receives them in the
// same order.
const SectionItem kFeatures[] = {
    {"account_balance_outlined", "Clean accounting ledger",
     "Track receivables, payables, expenses and transfers with branch level accuracy."},
    {"point_of_sale_outlined", "Sales invoice workflow",
     "Create invoices, record payments, approve sales and monitor balances without duplicate "
     "work."},
    {"inventory_2_outlined", "Inventory and purchasing",
     "Connect stock movement, purchase invoices, supplier balances and product costs."},
    {"payments_outlined", "Cash sessions",
     "Open sessions, count cash, review expected amounts and close daily operations cleanly."},
    {"currency_exchange_outlined", "Multi-currency control",
     "Use USD, SLSH, ETB, ILS and other enabled currencies with consistent FX handling."},
    {"admin_panel_settings_outlined", "Roles and approvals",
     "Give owners, managers and cashiers the access they need for each module."},
};

// Uses the same row type as kFeatures but goes through moduleTile(), which sets the icon beside
// the text and not above it.
const SectionItem kModules[] = {
    {"receipt_long_outlined", "Sales", "Invoices, quotations, payments and returns."},
    {"shopping_cart_checkout_outlined", "Purchases",
     "Purchase invoices, supplier payments and landed costs."},
    {"shelves", "Inventory", "Stock counts, warehouse movement and product history."},
    {"people_alt_outlined", "Customers", "Statements, balances and payment allocations."},
    {"account_balance_wallet_outlined", "Money accounts",
     "Cash, bank, wallet and branch accounts."},
    {"assessment_outlined", "Reports", "Profit, cashflow, balances and export ready reports."},
    {"work_outline", "Employees", "Access control, role permissions and branch scope."},
    {"settings_outlined", "Business settings",
     "Currencies, branches, warehouses and approval rules."},
};

struct Testimonial
{
    const char *quote;
    const char *person;
    const char *role;
};

const Testimonial kTestimonials[] = {
    {"The daily cash session gives us a clear close at the end of every shift. We find mistakes "
     "before they turn into accounting problems.",
     "Amina Warsame", "Retail finance lead"},
    {"Sales, purchases and inventory finally agree with each other, and we review customer "
     "balances without switching between several tools.",
     "Daniel Otieno", "Operations manager"},
    {"Invoices in several currencies are easier to control: staff see each document's own amounts "
     "while we see the totals in our base currency.",
     "Hodan Ismail", "Business owner"},
};

// The home page's preview of the plans shows no badge and words one line of the Starter plan
// as it always has.
QString previewWording(const char *feature)
{
    // The comparison is exact and case-sensitive, so a change to this line's wording in the plan
    // data would end the substitution without any error. pricingCard() sends the included lines
    // through here, while the excluded ones go straight through q().
    return qstrcmp(feature, "Basic Reports") == 0 ? QStringLiteral("Basic reports")
                                                  : QString::fromUtf8(feature);
}

const std::pair<const char *, const char *> kFaq[] = {
    {"Can Mirvanto handle multiple currencies?",
     "Yes. Businesses can enable the currencies they use, set base currency reporting and keep "
     "native amounts visible on invoices and payments."},
    {"Does it support inventory and accounting together?",
     "Yes. Sales, purchases and stock movement are connected so finance and operations can "
     "review the same source of truth."},
    {"Can employees have limited access?",
     "Yes. Permissions can be scoped by role and branch so each user sees the modules they are "
     "allowed to use."},
    {"Is the system suitable for daily cash closing?",
     "Yes. Cash sessions, expected amounts, counts and closing workflows are part of the "
     "operating model."},
    {"Can existing data be migrated?",
     "Customer, supplier and product data can be prepared for import during onboarding "
     "depending on the data quality."},
};

// Decodes as UTF-8, so a table entry may hold characters outside ASCII.
QString q(const char *text)
{
    return QString::fromUtf8(text);
}

// Does nothing when no Navigator is found from the given widget, so a click is then simply without
// effect.
void push(QWidget *from, const QString &route)
{
    if (auto *nav = Navigator::of(from)) nav->push(route);
}

// Items side by side and centred, wrapping onto further lines when they do not fit.
class CentredFlow : public QLayout
{
public:
    CentredFlow(int hGap, int vGap)
        : m_h(hGap)
        , m_v(vGap)
    {
        // arrange() fills the rectangle it is given without looking at margins, so they have to
        // stay zero for the layout to keep its sums right.
        setContentsMargins(0, 0, 0, 0);
    }
    // A layout owns its items, and QLayout leaves deleting them to the subclass. takeAt(0) returns
    // null once the list is empty, which ends the loop. The widgets themselves belong to their
    // parent widget and are not deleted here.
    ~CentredFlow() override
    {
        while (QLayoutItem *item = takeAt(0))
            delete item;
    }
    void addItem(QLayoutItem *item) override { m_items.append(item); }
    int count() const override { return int(m_items.size()); }
    // QLayout expects null for an index out of range, and value() supplies it.
    QLayoutItem *itemAt(int i) const override { return m_items.value(i); }
    QLayoutItem *takeAt(int i) override
    {
        // The range check is needed because QList::takeAt() requires a valid index, while Qt and
        // the destructor rely on null to mark the end.
        return i >= 0 && i < m_items.size() ? m_items.takeAt(i) : nullptr;
    }
    // The preferred size puts all items on one line. With a gap of 28, widths of 100, 120 and 90
    // give 100, then 248, then 366; the first item adds no gap because w is still 0.
    QSize sizeHint() const override
    {
        int w = 0, h = 0;
        for (auto *item : m_items) {
            w += item->sizeHint().width() + (w ? m_h : 0);
            h = std::max(h, item->sizeHint().height());
        }
        return {w, h};
    }
    // The narrowest useful width is that of the widest single item, and the height is then what
    // wrapping at this width needs.
    QSize minimumSize() const override
    {
        int w = 0;
        for (auto *item : m_items)
            w = std::max(w, item->minimumSize().width());
        return {w, heightForWidth(w)};
    }
    bool hasHeightForWidth() const override { return true; }
    // Runs the same pass as setGeometry() without moving anything, so the height promised to the
    // parent layout matches the lines that are later laid out.
    int heightForWidth(int width) const override { return arrange(QRect(0, 0, width, 0), false); }
    void setGeometry(const QRect &rect) override
    {
        // The base class records the rectangle that geometry() reports, so this call must stay
        // beside the actual placing.
        QLayout::setGeometry(rect);
        arrange(rect, true);
    }

private:
    // Fills lines greedily: the inner loop finds the items i to j-1 that fit, then the second loop
    // places them. With a gap of 12, items of 160 and 140 need 312, so they share a line at width
    // 320, starting 4 from the left, but take two lines at width 300. Returns the total height
    // used, which is 0 without items.
    int arrange(const QRect &rect, bool apply) const
    {
        int y = rect.top();
        int i = 0;
        while (i < m_items.size()) {
            int lineWidth = 0, lineHeight = 0, j = i;
            while (j < m_items.size()) {
                const QSize s = m_items[j]->sizeHint();
                const int next = lineWidth + (j > i ? m_h : 0) + s.width();
                // The first item of a line is accepted whatever its width. Without the j > i test,
                // an item wider than the rectangle would leave j equal to i and the outer loop
                // would never end.
                if (j > i && next > rect.width()) break;
                lineWidth = next;
                lineHeight = std::max(lineHeight, s.height());
                ++j;
            }
            // The lower limit of 0 keeps a line that is too wide at the left edge and does not let
            // it start outside the rectangle.
            int x = rect.left() + std::max(0, (rect.width() - lineWidth) / 2);
            for (int k = i; k < j; ++k) {
                const QSize s = m_items[k]->sizeHint();
                // Each item is centred vertically within its line and keeps its preferred height.
                // Its width is cut to the rectangle, which matters for an item that is too wide
                // even on its own line.
                if (apply)
                    m_items[k]->setGeometry(QRect(x, y + (lineHeight - s.height()) / 2,
                                                  std::min(s.width(), rect.width()), s.height()));
                x += s.width() + m_h;
            }
            // The vertical gap goes between lines only. Adding it after the last line would make
            // heightForWidth() ask for empty space at the bottom.
            y += lineHeight + (j < m_items.size() ? m_v : 0);
            i = j;
        }
        return y - rect.top();
    }
    int m_h, m_v;
    QList<QLayoutItem *> m_items;
};

// Returns the centring wrapper and not the inner box, so callers add the result to their layout as
// it is. The header text is kept within 760 even in a wider section.
QWidget *sectionHeader(const QString &eyebrow, const QString &title, const QString &intro,
                       QWidget *parent)
{
    auto *box = new QWidget(parent);
    auto *column = landingColumn(box, 0);
    column->addWidget(
        landingText(eyebrow.toUpper(), 12, 900, lp::brand(), box, 0, Qt::AlignHCenter));
    column->addSpacing(12);
    column->addWidget(landingText(title, 38, 900, lp::headingInk(), box, 1.12, Qt::AlignHCenter));
    column->addSpacing(14);
    column->addWidget(landingText(intro, 16, 500, lp::bodyGrey(), box, 1.55, Qt::AlignHCenter));
    return landingCentred(box, 760, parent);
}

// The card always gets a QVBoxLayout with no spacing. columnOf() depends on that type, and callers
// set every gap themselves with addSpacing().
LandingFrame *surfaceCard(QWidget *parent, int padding)
{
    auto *card = new LandingFrame(
        {Qt::white, lp::cardBorder(), 1, 8, LandingShadow{QColor(0, 0, 0, 9), 10, 18}}, parent);
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(padding, padding, padding, padding);
    column->setSpacing(0);
    return card;
}

// The cast is unchecked, so pass only widgets whose layout is a QVBoxLayout, such as those from
// surfaceCard().
QVBoxLayout *columnOf(QWidget *w)
{
    return static_cast<QVBoxLayout *>(w->layout());
}

QWidget *featureCard(const SectionItem &item, QWidget *parent)
{
    auto *card = surfaceCard(parent, 24);
    auto *c = columnOf(card);
    c->addWidget(new LandingIconBox(q(item.icon), 48, 25, lp::brand(0.10), lp::brand(), 8, card));
    c->addSpacing(18);
    c->addWidget(landingText(q(item.title), 19, 900, lp::headingInk(), card));
    c->addSpacing(10);
    c->addWidget(landingText(q(item.description), 14.5, 500, lp::bodyGrey(), card, 1.5));
    // Spare height collects below the text, so icon and title stay at the top when the card is
    // made taller than its contents.
    c->addStretch(1);
    return card;
}

// The icon keeps its place at the top while the text column takes the remaining width, so a
// description that wraps grows downwards beside it.
QWidget *moduleTile(const SectionItem &item, QWidget *parent)
{
    auto *card = surfaceCard(parent, 18);
    auto *row = new QHBoxLayout;
    row->setSpacing(14);
    row->addWidget(new LandingIconBox(q(item.icon), 40, 21, lp::brand(0.10), lp::brand(), 8, card),
                   0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(7);
    texts->addWidget(landingText(q(item.title), 16, 900, lp::headingInk(), card));
    texts->addWidget(landingText(q(item.description), 13.5, 500, lp::bodyGrey(), card, 1.45));
    row->addLayout(texts, 1);
    columnOf(card)->addLayout(row);
    return card;
}

QWidget *testimonialCard(const Testimonial &t, QWidget *parent)
{
    auto *card = surfaceCard(parent, 24);
    auto *c = columnOf(card);
    c->addWidget(new LandingIconBox(QStringLiteral("format_quote_rounded"), 32, 32, Qt::transparent,
                                    lp::brand(), 0, card));
    c->addSpacing(14);
    c->addWidget(landingText(q(t.quote), 15, 600, lp::bodyGrey(), card, 1.55));
    c->addSpacing(22);
    c->addWidget(landingText(q(t.person), 15, 900, lp::headingInk(), card));
    c->addSpacing(4);
    c->addWidget(landingText(q(t.role), 13, 600, lp::mutedGrey(), card));
    // Takes up spare height so that a short quote keeps its text together at the top of a taller
    // card.
    c->addStretch(1);
    return card;
}

// Used for both included and excluded plan lines, which differ in icon and colours. The icon is
// aligned to the top so that it stays level with the first line when the text wraps.
QWidget *featureRow(const QString &icon, const QString &text, const QColor &iconColor,
                    const QColor &textColor, QWidget *parent)
{
    auto *row = new QWidget(parent);
    auto *h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(10);
    h->addWidget(new LandingIconBox(icon, 18, 18, Qt::transparent, iconColor, 0, row), 0,
                 Qt::AlignTop);
    h->addWidget(landingText(text, 14, 600, textColor, row, 1.35), 1);
    return row;
}

// Builds one plan's card, with a highlighted plan getting the tinted frame, the pill and a
// different button text. The page is passed separately from the parent because the button needs it
// as the starting point for push(), while the parent only holds the card for the moment and
// gridSection() moves it later.
QWidget *pricingCard(const LandingPlan &plan, QWidget *page, QWidget *parent)
{
    LandingFrame::Look look;
    if (plan.highlighted) {
        look = {lp::palePurple(), lp::brand(), 1.5, 8, LandingShadow{lp::brand(0.12), 14, 24}};
    } else {
        look = {Qt::white, lp::cardBorder(), 1, 8, std::nullopt};
    }
    auto *card = new LandingFrame(look, parent);
    // The plan's name is part of the object name, so each card can be found separately as long as
    // plan names differ.
    card->setObjectName(QStringLiteral("landingHomePlan-") + q(plan.name));
    auto *c = new QVBoxLayout(card);
    c->setContentsMargins(24, 24, 24, 24);
    c->setSpacing(0);
    if (plan.highlighted) {
        auto *pill = landingPill(QStringLiteral("star_border_rounded"),
                                 QStringLiteral("Best for growing teams"), card);
        pill->setObjectName(QStringLiteral("landingBestPill"));
        c->addWidget(pill, 0, Qt::AlignLeft);
        c->addSpacing(12);
    }
    c->addWidget(landingText(q(plan.name), 22, 900, lp::headingInk(), card));
    c->addSpacing(10);
    c->addWidget(landingText(q(plan.price), 28, 900, lp::brand(), card));
    c->addSpacing(3);
    c->addWidget(landingText(QStringLiteral("Monthly"), 13, 800, lp::mutedGrey(), card));
    c->addSpacing(12);
    c->addWidget(landingText(q(plan.audience), 14.5, 500, lp::bodyGrey(), card, 1.5));
    c->addSpacing(20);
    for (const char *f : plan.included) {
        c->addWidget(featureRow(QStringLiteral("check_circle_rounded"), previewWording(f),
                                lp::brand(), lp::bodyGrey(), card));
        c->addSpacing(12);
    }
    if (!plan.excluded.isEmpty()) {
        // The last included line already leaves 12 below it, so the two groups end up 16 apart.
        c->addSpacing(4);
        for (const char *f : plan.excluded) {
            auto *row = featureRow(QStringLiteral("remove_circle_outline_rounded"), q(f),
                                   lp::mutedGrey(), lp::mutedGrey(), card);
            row->setObjectName(QStringLiteral("landingExcluded"));
            c->addWidget(row);
            c->addSpacing(12);
        }
    }
    // Together with the 12 left by the last line above, this keeps at least 24 between the list
    // and the button.
    c->addSpacing(12);
    // Pushes the button to the bottom edge, so the buttons of cards with equal height line up
    // however many lines each plan lists.
    c->addStretch(1);
    LandingButton::Look buttonLook =
        LandingButton::primary(QStringLiteral("arrow_forward_rounded"));
    buttonLook.fullWidth = true;
    auto *button = new LandingButton(
        plan.highlighted ? QStringLiteral("Talk to sales") : QStringLiteral("Request pricing"),
        buttonLook, [page] { push(page, QStringLiteral("/contact")); }, card);
    button->setObjectName(QStringLiteral("landingPlanAction"));
    c->addWidget(button);
    return card;
}

// The column of a section under `parent`: its header, then `gap` before what the caller adds.
QVBoxLayout *headedSection(const QString &eyebrow, const QString &title, const QString &intro,
                           int gap, QWidget *parent)
{
    // The caller receives only the column, and gets this section widget back through the column's
    // parentWidget().
    auto *section = new QWidget(parent);
    auto *column = landingColumn(section, 0);
    column->addWidget(sectionHeader(eyebrow, title, intro, section));
    column->addSpacing(gap);
    return column;
}

// A grid of tiles in a column under a section header.
QWidget *gridSection(const QString &eyebrow, const QString &title, const QString &intro,
                     int minTile, const QList<QWidget *> &tiles, const QString &name,
                     QWidget *parent)
{
    QVBoxLayout *column = headedSection(eyebrow, title, intro, 34, parent);
    QWidget *content = column->parentWidget();
    auto *gridBox = new QWidget(content);
    gridBox->setObjectName(name);
    auto *grid = new LandingGridLayout(LandingGridLayout::Mode::MinimumWidth, minTile, gridBox);
    for (QWidget *tile : tiles) {
        // The tiles were created under another widget because the grid box did not exist yet. From
        // here on gridBox owns them.
        tile->setParent(gridBox);
        grid->addWidget(tile);
    }
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Tells the layouts above that the height depends on the width, since a change in width can
    // change how the tiles are arranged.
    policy.setHeightForWidth(true);
    gridBox->setSizePolicy(policy);
    column->addWidget(gridBox);
    return content;
}

// The screenshot at its fixed aspect ratio, decoded at 1200 px wide whatever the file's size.
// It lies below the first screen and takes 3 MB decoded: it is decoded on a worker once the page
// is scrolled to within half a screen of it (or shows it at once), and at the latest when it is
// first painted, which then waits for that decoding.
class Screenshot : public QWidget
{
public:
    explicit Screenshot(QWidget *parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("landingScreenshot"));
        QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    bool hasHeightForWidth() const override { return true; }
    // Multiplies before dividing, as 811 / 1536 alone would be 0 in whole numbers. A width of 956
    // gives 504, with the fraction dropped.
    int heightForWidth(int w) const override { return w * 811 / 1536; }
    QSize sizeHint() const override { return {956, heightForWidth(956)}; }
    // Whether the decoding has begun (or is done).
    bool decodingStarted() const { return m_decodingStarted; }

protected:
    void showEvent(QShowEvent *event) override
    {
        QWidget::showEvent(event);
        // A widget can be shown many times. Once a scroll area is found or decoding has begun,
        // there is nothing left to set up, and connecting again would make each scroll step call
        // decodeWhenNear() twice.
        if (m_decodingStarted || m_area) return;
        // Climbs the parents to the nearest scroll area. This is done on showing and not in the
        // constructor because the page is put into its scroll area after the picture is created.
        for (QWidget *w = parentWidget(); w && !m_area; w = w->parentWidget())
            m_area = qobject_cast<QAbstractScrollArea *>(w);
        // Without a scroll area there is no scrolling to wait for, so decoding begins at once.
        if (!m_area) {
            startDecoding();
            return;
        }
        // Scrolling moves the picture; a new layout or size of the page changes the range.
        QScrollBar *bar = m_area->verticalScrollBar();
        connect(bar, &QScrollBar::valueChanged, this, &Screenshot::decodeWhenNear);
        connect(bar, &QScrollBar::rangeChanged, this, &Screenshot::decodeWhenNear);
        // Covers a picture that is already near when shown, where no scroll signal may follow. The
        // check waits for the event loop because positions may not be settled during the show
        // event, and it is dropped if this widget is destroyed first.
        QTimer::singleShot(0, this, &Screenshot::decodeWhenNear);
    }

    void paintEvent(QPaintEvent *) override
    {
        // Runs on the first paint alone. startDecoding() must come before result(), since a future
        // that was never started has no result to give; if a worker is already busy, the call does
        // nothing and result() waits for it.
        if (!m_decoded) {
            startDecoding();
            m_image = m_decoding.result();
            // Lets go of the future, which would otherwise keep its own reference to the image
            // data.
            m_decoding = {};
            m_decoded = true;
        }
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        QPainterPath clip;
        clip.addRoundedRect(QRectF(rect()), 8, 8);
        p.setClipPath(clip);
        // A null image leaves a plain rounded area in the band's colour, so the layout keeps its
        // shape without the picture.
        if (m_image.isNull())
            p.fillRect(rect(), lp::alternateBand());
        else
            p.drawImage(rect(), m_image);
    }

private:
    void startDecoding()
    {
        // showEvent(), decodeWhenNear() and paintEvent() can all arrive here, and this check lets
        // just the first of them start a worker.
        if (m_decodingStarted) return;
        m_decodingStarted = true;
        // Removes both scroll bar connections at once, because position no longer matters after
        // decoding has begun.
        if (m_area) m_area->verticalScrollBar()->disconnect(this);
        // The function captures nothing, so the worker never touches this widget, which may be
        // destroyed while it runs. The requested size works out as 1200 by 633.
        m_decoding = QtConcurrent::run([] {
            return readBundledImage(QStringLiteral(":/assets/landing/mirvanto_screenshot.png"),
                                    QSize(1200, 1200 * 811 / 1536));
        });
    }

    void decodeWhenNear()
    {
        // A hidden picture is not worth decoding, and showEvent() connected the signals for good,
        // so a later scroll can still bring the check back.
        if (m_decodingStarted || !m_area || !isVisible()) return;
        QWidget *viewport = m_area->viewport();
        // The picture's rectangle in viewport coordinates, which already include the scroll
        // position. mapTo() requires the viewport to be an ancestor of this widget.
        const QRect here(mapTo(viewport, QPoint(0, 0)), size());
        const int reach = viewport->height() / 2;
        // The viewport is extended by half its height above and below. At a height of 800 the
        // range runs from -400 to about 1200, so a picture whose top is at 1250 waits and one at
        // 1150 starts decoding.
        if (here.intersects(viewport->rect().adjusted(0, -reach, 0, reach))) startDecoding();
    }

    // Null until showEvent() finds a scroll area, and null again by itself if that area is
    // destroyed.
    QPointer<QAbstractScrollArea> m_area;
    // Holds the worker's result from startDecoding() until the first paint moves it to m_image.
    QFuture<QImage> m_decoding;
    QImage m_image;
    bool m_decodingStarted = false;
    // Set once m_image has been taken over, even if the image is null, so a failed decoding is not
    // tried again on every paint.
    bool m_decoded = false;
};

// Builds one form of the opening band; the constructor calls it once for each form. The compact
// flag affects measures and names, while texts and buttons are the same in both, so a change to
// the content here reaches both forms.
QWidget *hero(bool compact, QWidget *page, QWidget *parent)
{
    auto *band = new LandingLedgerGrid(compact, parent);
    // Both forms live in the page at the same time, so the band's name tells them apart. The names
    // inside, such as landingHeadline, occur once in each form, and a search by name from the page
    // finds two.
    band->setObjectName(compact ? QStringLiteral("landingHeroCompact")
                                : QStringLiteral("landingHeroWide"));
    band->setMinimumHeight(compact ? 570 : 640);
    auto *outer = new QVBoxLayout(band);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *block = new QWidget(band);
    auto *blockLayout = new QVBoxLayout(block);
    blockLayout->setContentsMargins(compact ? 20 : 36, compact ? 54 : 82, compact ? 20 : 36,
                                    compact ? 46 : 74);
    auto *column = new QWidget(block);
    auto *c = landingColumn(column, 0);
    c->addWidget(landingPill(QStringLiteral("verified_outlined"),
                             QStringLiteral("Accounting, POS and cash control"), column),
                 0, Qt::AlignHCenter);
    c->addSpacing(22);
    auto *headline =
        landingText(QStringLiteral("Manage Your Entire Business in One Platform"),
                    compact ? 42 : 66, 800, lp::headingInk(), column, 1.02, Qt::AlignHCenter);
    headline->setObjectName(QStringLiteral("landingHeadline"));
    c->addWidget(headline);
    c->addSpacing(20);
    c->addWidget(landingText(
        QStringLiteral("Mirvanto connects sales invoices, purchases, inventory, cash sessions, "
                       "customer balances and financial reports in one clean workflow."),
        compact ? 16 : 19, 500, lp::bodyGrey(), column, 1.55, Qt::AlignHCenter));
    c->addSpacing(30);
    auto *buttons = new QWidget(column);
    auto *flow = new CentredFlow(12, 12);
    buttons->setLayout(flow);
    auto *start = new LandingButton(
        QStringLiteral("Start using Mirvanto"),
        LandingButton::primary(QStringLiteral("arrow_forward_rounded")),
        [page] { push(page, AppRoutes::kLogin); }, buttons);
    start->setObjectName(QStringLiteral("landingStart"));
    flow->addWidget(start);
    auto *pricing = new LandingButton(
        QStringLiteral("View pricing"),
        LandingButton::secondary(QStringLiteral("receipt_long_outlined")),
        [page] { push(page, QStringLiteral("/pricing")); }, buttons);
    pricing->setObjectName(QStringLiteral("landingViewPricing"));
    flow->addWidget(pricing);
    // CentredFlow grows taller as it gets narrower, and this policy marks the widget's height as
    // depending on its width. The same policy serves the figures further down.
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    buttons->setSizePolicy(policy);
    c->addWidget(buttons);
    c->addSpacing(34);
    auto *metrics = new QWidget(column);
    auto *metricFlow = new CentredFlow(28, 18);
    metrics->setLayout(metricFlow);
    // The three pairs deduce to the same type of two const char pointers, which the braced list
    // needs in order to be looped over.
    for (const auto &[value, caption] :
         {std::pair{"24/7", "Web access"}, std::pair{"Multi", "Currency ready"},
          std::pair{"Live", "Cash visibility"}}) {
        auto *m = new QWidget(metrics);
        auto *mc = landingColumn(m, 4);
        auto *v = landingText(q(value), 24, 900, lp::headingInk(), m, 0, Qt::AlignHCenter);
        // Without wrapping, the label asks for the full width of its text, and CentredFlow places
        // the figures by the width they ask for.
        v->setWordWrap(false);
        auto *cap = landingText(q(caption), 13, 700, lp::mutedGrey(), m, 0, Qt::AlignHCenter);
        cap->setWordWrap(false);
        mc->addWidget(v);
        mc->addWidget(cap);
        metricFlow->addWidget(m);
    }
    metrics->setSizePolicy(policy);
    c->addWidget(metrics);
    blockLayout->addWidget(landingCentred(column, compact ? 0 : 820, block));
    outer->addWidget(landingCentred(block, 1200, band));
    outer->addStretch(1);
    return band;
}

// Like hero(), called once for each form. In the wide form the brand text has the stretch and
// takes the spare width, which moves the login button to the far side; in the compact form neither
// part stretches and the button aligns left.
QWidget *footer(bool compact, QWidget *page, QWidget *parent)
{
    auto *content = new QWidget(parent);
    QBoxLayout *layout = landingFlow(content, compact);
    layout->setSpacing(0);
    auto *brand = new QWidget(content);
    auto *b = landingColumn(brand, 10);
    b->addWidget(landingText(QStringLiteral("Mirvanto"), 26, 900, Qt::white, brand));
    b->addWidget(landingText(
        QStringLiteral("Professional accounting, POS and cash control for modern businesses."), 14,
        500, lp::footerText(), brand, 1.5));
    layout->addWidget(brand, compact ? 0 : 1);
    layout->addSpacing(compact ? 24 : 28);
    auto *login = new LandingButton(
        QStringLiteral("Login to Mirvanto"),
        LandingButton::primary(QStringLiteral("login_rounded")),
        [page] { push(page, AppRoutes::kLogin); }, content);
    login->setObjectName(QStringLiteral("landingFooterLogin"));
    layout->addWidget(login, 0, compact ? Qt::AlignLeft : Qt::AlignVCenter);
    // The side margins of 24 and the limit of 1180 are repeated in footerInnerWidth(), and both
    // places must change together.
    auto *band = landingBand(lp::footer(), content, QMargins(24, 44, 24, 44), 1180, parent);
    band->setObjectName(compact ? QStringLiteral("landingFooterCompact")
                                : QStringLiteral("landingFooterWide"));
    return band;
}

} // namespace

// ---- LandingLedgerGrid -------------------------------------------------------------------------

LandingLedgerGrid::LandingLedgerGrid(bool compact, QWidget *parent)
    : QWidget(parent)
    , m_compact(compact)
{}

void LandingLedgerGrid::setCompact(bool compact)
{
    // The flag affects nothing but the strength of the lines, so a repaint is enough and an
    // unchanged value needs none.
    if (compact == m_compact) return;
    m_compact = compact;
    update();
}

// Positions are the multiples of 54 below the length: 200 gives 0, 54, 108 and 162, while 54 gives
// just 0. A length of 0 or less gives an empty list.
QList<int> LandingLedgerGrid::linePositions(int length)
{
    QList<int> positions;
    for (int x = 0; x < length; x += 54)
        positions.append(x);
    return positions;
}

// The order matters: the background covers the whole widget, the lines go on top, and the faint
// brand tint comes last so that it colours the lines as well. Child widgets are painted
// afterwards, above all of this.
void LandingLedgerGrid::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), lp::heroBackground());
    QColor line = lp::ledgerLine();
    line.setAlphaF(m_compact ? 0.55f : 0.72f);
    p.setPen(QPen(line, 1));
    for (int x : linePositions(width()))
        p.drawLine(x, 0, x, height());
    for (int y : linePositions(height()))
        p.drawLine(0, y, width(), y);
    p.fillRect(rect(), lp::brand(0.035));
}

// ---- LandingHomePage ---------------------------------------------------------------------------

int LandingHomePage::footerInnerWidth(int windowWidth)
{
    // Takes off the footer band's 24 on each side and applies its limit: a window of 1000 leaves
    // 952, and from 1228 upwards the result stays at 1180.
    return std::min(windowWidth - 48, 1180);
}

LandingHomePage::LandingHomePage(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("landingHomePage"));
    auto *content = new QWidget;
    auto *column = landingColumn(content, 0);

    // Both forms are built once and kept, so crossing the width limit just changes visibility and
    // rebuilds nothing.
    m_heroWide = hero(false, this, content);
    m_heroCompact_ = hero(true, this, content);
    column->addWidget(m_heroWide);
    column->addWidget(m_heroCompact_);

    // Each section on a band of its colour, centred at most 1180 wide.
    const auto addBand = [column, content](const QColor &color, QWidget *section) {
        // Bands are stacked in the order of the calls, so the order of the sections below is their
        // order on the page.
        column->addWidget(landingBand(color, section, QMargins(24, 82, 24, 82), 1180, content));
    };

    QList<QWidget *> features;
    for (const SectionItem &item : kFeatures)
        features.append(featureCard(item, content));
    addBand(Qt::white,
            gridSection(QStringLiteral("Features"),
                        QStringLiteral("The control layer behind every transaction."),
                        QStringLiteral("Mirvanto keeps operational work close to accounting, so "
                                       "every sale, purchase and cash movement can be reviewed "
                                       "from one source."),
                        300, features, QStringLiteral("landingFeaturesGrid"), content));

    QVBoxLayout *sc = headedSection(
        QStringLiteral("Screenshots"), QStringLiteral("Designed for finance teams that scan fast."),
        QStringLiteral("Dense tables, clear summaries and predictable actions help teams work "
                       "through busy days without losing context."),
        34, content);
    // headedSection() returned the column, and its widget is needed both as parent for the
    // showcase and as the section given to addBand().
    QWidget *shots = sc->parentWidget();
    auto *showcase = surfaceCard(shots, 12);
    m_screenshot = new Screenshot(showcase);
    columnOf(showcase)->addWidget(m_screenshot);
    sc->addWidget(landingCentred(showcase, 980, shots));
    addBand(lp::alternateBand(), shots);

    QList<QWidget *> modules;
    for (const SectionItem &item : kModules)
        modules.append(moduleTile(item, content));
    addBand(Qt::white, gridSection(QStringLiteral("Modules"),
                                   QStringLiteral("One system for operations and accounting."),
                                   QStringLiteral("Each module is built around daily business "
                                                  "work, then connected back to the ledger and "
                                                  "reporting layer."),
                                   260, modules, QStringLiteral("landingModulesGrid"), content));

    QList<QWidget *> testimonials;
    for (const Testimonial &t : kTestimonials)
        testimonials.append(testimonialCard(t, content));
    addBand(lp::brand(0.035),
            gridSection(QStringLiteral("Testimonials"),
                        QStringLiteral("Built for teams that need accountability."),
                        QStringLiteral("Mirvanto helps owners and finance teams see the numbers "
                                       "behind day to day operations."),
                        320, testimonials, QStringLiteral("landingTestimonialsGrid"), content));

    QList<QWidget *> plans;
    // The page itself is passed along for the pricing buttons, which start their Navigator lookup
    // from it.
    for (const LandingPlan &plan : landingPlans())
        plans.append(pricingCard(plan, this, content));
    addBand(Qt::white,
            gridSection(QStringLiteral("Pricing"),
                        QStringLiteral("Choose the setup that matches your operation."),
                        QStringLiteral("Plans can be tailored by branch count, users, modules and "
                                       "onboarding needs."),
                        310, plans, QStringLiteral("landingPricingGrid"), content));

    QVBoxLayout *fc = headedSection(QStringLiteral("FAQ"),
                                    QStringLiteral("Questions before you move your books."),
                                    QStringLiteral("A quick look at how Mirvanto fits accounting, "
                                                   "POS and operations work."),
                                    30, content);
    QWidget *faq = fc->parentWidget();
    auto *tiles = new QWidget(faq);
    auto *tc = landingColumn(tiles, 12);
    LandingFaqTile::Look faqLook;
    faqLook.questionColor = lp::headingInk();
    faqLook.answerColor = lp::bodyGrey();
    faqLook.arrowColor = lp::bodyGrey();
    // Each tile sits in its own frame and is not linked to the others here. This list is separate
    // from the one on the page of frequently asked questions.
    for (const auto &[question, answer] : kFaq) {
        auto *frame = new LandingFrame({Qt::white, lp::cardBorder(), 1, 8, std::nullopt}, tiles);
        auto *inner = new QVBoxLayout(frame);
        inner->setContentsMargins(0, 0, 0, 0);
        inner->addWidget(new LandingFaqTile(q(question), q(answer), faqLook, frame));
        tc->addWidget(frame);
    }
    fc->addWidget(landingCentred(tiles, 880, faq));
    addBand(lp::alternateBand(), faq);

    m_footerWide = footer(false, this, content);
    m_footerCompactForm = footer(true, this, content);
    column->addWidget(m_footerWide);
    column->addWidget(m_footerCompactForm);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_scaffold = new LandingScaffold(landingScroll(content), 0, this);
    layout->addWidget(m_scaffold);
    // Chooses the forms before the first resize event; otherwise both heroes and both footers
    // would count as visible until then. It needs all four widgets, so it comes last.
    applyWidth(width());
}

bool LandingHomePage::screenshotDecodingStarted() const
{
    // Screenshot is known only inside this source file, so the member is cast back to it. The
    // constructor stores nothing else there, which the unchecked cast relies on.
    return static_cast<const Screenshot *>(m_screenshot)->decodingStarted();
}

void LandingHomePage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Uses the width from the event, which is the page's new size.
    applyWidth(event->size().width());
}

// Hero and footer are judged by different widths: the hero by the full width, the footer by what
// its margins leave. For the 48 widths from kCompactBelow upwards, the hero is therefore wide
// while the footer is still compact. Mind the similar names: m_heroCompact is the flag and
// m_heroCompact_ the widget, while for the footer they are m_footerCompact and
// m_footerCompactForm.
void LandingHomePage::applyWidth(int width)
{
    m_heroCompact = width < kCompactBelow;
    m_footerCompact = footerInnerWidth(width) < kCompactBelow;
    m_heroWide->setVisible(!m_heroCompact);
    m_heroCompact_->setVisible(m_heroCompact);
    m_footerWide->setVisible(!m_footerCompact);
    m_footerCompactForm->setVisible(m_footerCompact);
}

} // namespace mirvanto
