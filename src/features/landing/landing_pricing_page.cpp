/*
 * Builds the pricing page: a hero card, one card for each entry of landingPlans() and a closing
 * note. build() asks for the size class and creates only the form that fits it, a single column
 * for class 0 and a grid of fixed-width tiles otherwise. planCard does most of the work and
 * returns the widget to place, which for a highlighted plan is a holder with a Ribbon laid over
 * the card. The plan buttons all lead to the contact route.
 */
#include "features/landing/landing_pricing_page.h"

#include "core/theme/app_text_styles.h"
#include "core/theme/theme_controller.h"
#include "features/landing/landing_kit.h"
#include "features/landing/landing_palette.h"
#include "features/landing/landing_plans.h"
#include "features/landing/landing_scaffold.h"
#include "platform/navigator.h"
#include "shared/ui/tillora_label.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QScrollArea>
#include <QVBoxLayout>

namespace mirvanto {

namespace lp = landing_palette;

namespace {

QString q(const char *t)
{
    return QString::fromUtf8(t);
}

// Makes a small tinted tag around one line of text, used for the hero's tag and for the badge of
// plans that are not highlighted.
QWidget *chip(const QString &text, QWidget *parent)
{
    auto *frame = new LandingFrame({lp::brand(0.08), QColor(), 0, 14, std::nullopt}, parent);
    auto *row = new QHBoxLayout(frame);
    row->setContentsMargins(12, 7, 12, 7);
    auto *label = landingText(text, 11, 700, lp::brand(), frame);
    label->setWordWrap(false);
    row->addWidget(label);
    // Maximum stops the tag from growing wider than its text and margins need, and Fixed does the
    // same for its height.
    frame->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    return frame;
}

// Builds the introductory card; compact reduces its padding from 28 to 18 and its text sizes.
QWidget *heroCard(bool compact, QWidget *parent)
{
    auto *card = new LandingHeroCard(compact, QPoint(15, 35), parent);
    auto *c = new QVBoxLayout(card);
    const int pad = compact ? 18 : 28;
    c->setContentsMargins(pad, pad, pad, pad);
    c->setSpacing(0);
    c->addWidget(chip(QStringLiteral("PRICING"), card), 0, Qt::AlignLeft);
    c->addSpacing(14);
    c->addWidget(landingText(QStringLiteral("Simple pricing for every business"), compact ? 26 : 34,
                             700, lp::gray900(), card, 1.15));
    c->addSpacing(10);
    auto *text = landingText(
        QStringLiteral("Choose the Mirvanto plan that fits your business. Start small, grow "
                       "smoothly, and upgrade whenever you are ready."),
        compact ? 14 : 15, 400, lp::gray600(), card, 1.65);
    text->setMaximumWidth(760);
    // In a row of its own with room beside it: the card then asks the text for its height at
    // the width it is given (at most 760), not at the card's whole width.
    auto *line = new QHBoxLayout;
    line->setContentsMargins(0, 0, 0, 0);
    // The text holds all the stretch, so the empty space after it gets width only once the text
    // has reached its limit of 760.
    line->addWidget(text, 1);
    line->addStretch(0);
    c->addLayout(line);
    return card;
}

// The badge of the highlighted plan: square but for the card's corner and the one facing it.
class Ribbon : public QWidget
{
public:
    // Measures the text in the font that paintEvent draws with and fixes the size from it. The
    // extra 24 and 14 leave 12 at each side and 7 above and below the centred text.
    Ribbon(const QString &text, QWidget *parent)
        : QWidget(parent)
        , m_text(text)
    {
        setObjectName(QStringLiteral("landingPlanRibbon"));
        TilloraTextStyle style = AppTextStyles::body();
        style.size = 11;
        style.weight = 700;
        m_font = style.font();
        const QFontMetrics fm(m_font);
        setFixedSize(fm.horizontalAdvance(text) + 24, fm.height() + 14);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // A QRectF gives the true right and bottom edges, where those of a QRect lie one pixel
        // short and would leave a gap in the fill.
        const QRectF r = rect();
        QPainterPath path;
        path.moveTo(r.topLeft());
        path.lineTo(r.right() - 24, r.top());
        // The corner itself is the control point of the curve, which begins 24 before it and ends
        // 24 below it. The 24 repeats the one in planCard's look, so change them together.
        path.quadTo(r.topRight(), QPointF(r.right(), r.top() + 24));
        path.lineTo(r.bottomRight());
        path.lineTo(r.left() + 18, r.bottom());
        path.quadTo(r.bottomLeft(), QPointF(r.left(), r.bottom() - 18));
        path.closeSubpath();
        p.fillPath(path, lp::brand());
        p.setFont(m_font);
        p.setPen(Qt::white);
        p.drawText(rect(), Qt::AlignCenter, m_text);
    }

private:
    QString m_text;
    QFont m_font;
};

// Builds the card of one plan. The caller must place the returned widget and not look for the card
// itself, since a highlighted plan comes back wrapped in a holder. The button's handler keeps page
// as a bare pointer, so page has to outlive the card.
QWidget *planCard(const LandingPlan &plan, bool compact, QWidget *page, QWidget *parent)
{
    LandingFrame::Look look;
    if (plan.highlighted)
        look = {Qt::white, lp::brand(0.18), 1.4, 24, LandingShadow{QColor(0, 0, 0, 15), 10, 24}};
    else
        look = {Qt::white, lp::gray200(), 1, 24, LandingShadow{QColor(0, 0, 0, 9), 10, 16}};
    auto *card = new LandingFrame(look, parent);
    card->setObjectName(QStringLiteral("landingPlan-") + q(plan.name));
    auto *c = new QVBoxLayout(card);
    c->setContentsMargins(20, 20, 20, compact ? 18 : 20);
    c->setSpacing(0);
    const double size = compact ? 13 : 14;
    // A highlighted plan shows its badge in the ribbon instead, so the tag and the gap below it
    // are left out.
    if (!plan.highlighted) {
        auto *badge = chip(q(plan.badge), card);
        badge->setObjectName(QStringLiteral("landingPlanChip"));
        c->addWidget(badge, 0, Qt::AlignLeft);
        c->addSpacing(14);
    }
    c->addWidget(landingText(q(plan.name), compact ? 20 : 22, 700, lp::gray900(), card, 1.15));
    c->addSpacing(6);
    c->addWidget(landingText(q(plan.audience), size, 600, lp::gray500(), card, 1.35));
    c->addSpacing(10);
    auto *price = new QWidget(card);
    auto *pr = new QHBoxLayout(price);
    pr->setContentsMargins(0, 0, 0, 0);
    pr->setSpacing(0);
    auto *amount = landingText(q(plan.price), compact ? 28 : 34, 800, lp::brand(), price, 1.05);
    amount->setWordWrap(false);
    // Amount and period differ in text size; aligning both to the bottom keeps the smaller one low
    // beside the larger.
    pr->addWidget(amount, 0, Qt::AlignBottom);
    // The leading space is the gap between amount and period, because the row's own spacing is
    // zero.
    auto *period =
        landingText(QStringLiteral(" Monthly"), compact ? 13 : 15, 600, lp::brand(), price);
    period->setWordWrap(false);
    period->setObjectName(QStringLiteral("landingPlanPeriod"));
    pr->addWidget(period, 0, Qt::AlignBottom);
    pr->addStretch(1);
    c->addWidget(price);
    c->addSpacing(14);
    c->addWidget(landingText(QStringLiteral("Included"), size, 600, lp::gray500(), card));
    c->addSpacing(12);
    // Adds one feature line and a gap of 10 after it, the last line included. The gap before the
    // excluded lines is therefore 10 + 4 = 14, and the one after the final line is at least 10 + 8
    // = 18.
    auto addRow = [&](const char *text, bool included) {
        auto *row = new QWidget(card);
        if (!included) row->setObjectName(QStringLiteral("landingPlanExcluded"));
        auto *h = new QHBoxLayout(row);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(10);
        h->addWidget(new LandingIconBox(included ? QStringLiteral("check_circle")
                                                 : QStringLiteral("remove_circle_outline"),
                                        18, 18, Qt::transparent,
                                        included ? lp::brand() : lp::gray400(), 0, row),
                     0, Qt::AlignTop);
        h->addWidget(
            landingText(q(text), size, 400, included ? lp::gray600() : lp::gray500(), row, 1.45),
            1);
        c->addWidget(row);
        c->addSpacing(10);
    };
    for (const char *f : plan.included)
        addRow(f, true);
    // A plan with nothing excluded, such as Enterprise, skips the extra gap as well as the lines.
    if (!plan.excluded.isEmpty()) {
        c->addSpacing(4);
        for (const char *f : plan.excluded)
            addRow(f, false);
    }
    c->addSpacing(8);
    // Pushes the button to the bottom edge, so cards of equal height have their buttons level
    // however many features they list.
    c->addStretch(1);
    // The button takes its colours from the app's current theme, unlike the rest of the card,
    // which uses the fixed landing palette. They are read when the card is built.
    const TilloraThemePalette &palette = ThemeController::palette();
    LandingButton::Look buttonLook;
    buttonLook.fill = palette.buttonBackground;
    buttonLook.foreground = palette.buttonForeground;
    buttonLook.radius = 16;
    buttonLook.textSize = 14;
    buttonLook.weight = 600;
    buttonLook.fullWidth = true;
    buttonLook.padding = compact ? QMargins(16, 14, 16, 14) : QMargins(16, 16, 16, 16);
    // Compares the characters, since == on two const char pointers would compare addresses. The
    // name decides only the wording; the route is the same, and renaming the plan in the table
    // would bring back "Choose Plan".
    const bool enterprise = QLatin1String(plan.name) == QLatin1String("Enterprise");
    auto *button = new LandingButton(
        enterprise ? QStringLiteral("Contact Sales") : QStringLiteral("Choose Plan"), buttonLook,
        [page] {
            if (auto *nav = Navigator::of(page)) nav->push(QStringLiteral("/contact"));
        },
        card);
    button->setObjectName(QStringLiteral("landingPlanButton"));
    c->addWidget(button);
    if (!plan.highlighted) return card;
    // The ribbon lies over the card's top right corner.
    auto *holder = new QWidget(parent);
    holder->setObjectName(card->objectName() + QStringLiteral("-holder"));
    auto *stack = new QGridLayout(holder);
    stack->setContentsMargins(0, 0, 0, 0);
    // Card and ribbon share cell 0, 0 of the grid. The card moves into the holder before the
    // ribbon is created, because later siblings are drawn on top and the ribbon must not end up
    // behind the card.
    card->setParent(holder);
    stack->addWidget(card, 0, 0);
    stack->addWidget(new Ribbon(q(plan.badge), holder), 0, 0, Qt::AlignTop | Qt::AlignRight);
    return holder;
}

} // namespace

// Calls start() in the body, after the base class is complete: during the base constructor a
// virtual call would not yet reach this class.
LandingPricingPage::LandingPricingPage(QWidget *parent)
    : LandingSubpage(QStringLiteral("landingPricingPage"), 2, parent)
{
    start();
}

// Fills a fresh list from top to bottom for the current size class and hands it over at the end.
void LandingPricingPage::build()
{
    QVBoxLayout *c = newList();
    // The layout from newList() already sits on a widget; that widget is the parent for everything
    // added below.
    QWidget *list = c->parentWidget();
    const bool compact = sizeClass() == 0;
    c->addWidget(heroCard(compact, list));
    c->addSpacing(20);
    auto *grid = new QWidget(list);
    grid->setObjectName(QStringLiteral("landingPlanGrid"));
    if (compact) {
        auto *column = landingColumn(grid, 14);
        for (const LandingPlan &plan : landingPlans())
            column->addWidget(planCard(plan, true, this, grid));
    } else {
        // The tiles are 300 wide in size class 1 and 310 in the larger ones. Both use the roomier
        // card form, so compact is false here.
        auto *flow = new LandingGridLayout(LandingGridLayout::Mode::FixedWidth,
                                           sizeClass() == 1 ? 300 : 310, grid);
        for (const LandingPlan &plan : landingPlans())
            flow->addWidget(planCard(plan, false, this, grid));
        // As tiles wrap, a narrower grid needs more rows; the policy tells the list that the
        // height depends on the width.
        QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        grid->setSizePolicy(policy);
    }
    c->addWidget(grid);
    c->addSpacing(18);
    QColor note = lp::gray600();
    note.setAlphaF(0.72f);
    c->addWidget(landingText(QStringLiteral("Note: Pricing may vary based on business needs, "
                                            "taxes, and additional services."),
                             compact ? 12 : 13, 400, note, list, 1.5));
    c->addStretch(1);
    // Comes last, when the list holds all its content.
    showList(list, contentWidth(1320));
}

} // namespace mirvanto
