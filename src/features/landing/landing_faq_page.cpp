/*
 * Shows the public list of questions from a fixed table, one framed card with an expandable tile
 * for each question. build() makes the whole list anew, so it first copies the open state of the
 * existing tiles into m_open and then hands it to the new ones. Entries of m_open and rows of
 * kQuestions are matched by position alone. The size class chooses between compact and roomier
 * measures, and maxContentWidth() sets how wide the list may grow.
 */
#include "features/landing/landing_faq_page.h"

#include "features/landing/landing_kit.h"
#include "features/landing/landing_palette.h"
#include "features/landing/landing_scaffold.h"
#include "shared/ui/tillora_label.h"

#include <QResizeEvent>
#include <QScrollArea>
#include <QVBoxLayout>

namespace mirvanto {

namespace lp = landing_palette;

namespace {

// The cards appear in this order. The constructor and build() both take the row count from the
// table, so a question can be added or removed here alone.
const std::pair<const char *, const char *> kQuestions[] = {
    {"What does Mirvanto do?",
     "Mirvanto is a modern POS and business management system that brings sales, inventory, "
     "payments, and services together in one place."},
    {"How do I get started?",
     "Create your business, set up products, and start selling in a few simple steps."},
    {"Do I need internet to use Mirvanto?",
     "Yes. Mirvanto works online and can be accessed from mobile, tablet, or desktop."},
    {"Does Mirvanto support multiple currencies?",
     "Yes. Mirvanto supports multi-currency workflows and exchange rate handling."},
    {"Does Mirvanto include POS cash sessions?",
     "Yes. It includes opening and closing cash session controls for better cash tracking."},
    {"Can I use Mirvanto on mobile?",
     "Yes. Mirvanto is designed to work smoothly across mobile, tablet, and desktop devices."},
    {"What do I need to start?",
     "You need basic business details, currency setup, and internet access."},
    {"Can Mirvanto work for different businesses?",
     "Yes. Mirvanto is flexible and can be used for different business types."},
};

} // namespace

int LandingFaqPage::maxContentWidth(int sizeClass)
{
    // Class 1 gives 980, and a value other than 0 or 1 falls through to 1240.
    return sizeClass == 0 ? 0 : (sizeClass == 1 ? 980 : 1240);
}

LandingFaqPage::LandingFaqPage(QWidget *parent)
    : LandingSubpage(QStringLiteral("landingFaqPage"), 9, parent)
{
    // One closed entry per question must exist before start(), because build() saves open states
    // only as far as m_open reaches.
    for (int i = 0; i < int(std::size(kQuestions)); ++i)
        m_open.append(false);
    // Called from this constructor because a virtual call made while the base class is being
    // constructed would not reach this build().
    start();
}

void LandingFaqPage::build()
{
    // Keep which cards are open across the rebuild for a new width class.
    const auto tiles = m_holder->findChildren<LandingFaqTile *>();
    // Tile i belongs to question i because the tiles are created in table order. When no tiles are
    // found, the loop does nothing and m_open keeps its values.
    for (int i = 0; i < tiles.size() && i < m_open.size(); ++i)
        m_open[i] = tiles[i]->isOpen();
    QVBoxLayout *c = newList();
    QWidget *list = c->parentWidget();
    const bool compact = sizeClass() == 0;
    auto *heading = new QWidget(list);
    auto *h = new QVBoxLayout(heading);
    h->setContentsMargins(compact ? 4 : 2, compact ? 2 : 4, compact ? 4 : 2, compact ? 2 : 4);
    h->setSpacing(8);
    h->addWidget(landingText(QStringLiteral("FAQ"), 12, 700, lp::brand(), heading));
    auto *title = landingText(QStringLiteral("Frequently asked questions"), compact ? 24 : 32, 700,
                              lp::gray900(), heading, 1.15);
    title->setObjectName(QStringLiteral("landingFaqTitle"));
    h->addWidget(title);
    c->addWidget(heading);
    c->addSpacing(18);
    LandingFaqTile::Look look;
    look.questionColor = lp::gray900();
    look.questionSize = compact ? 14 : 15;
    look.questionWeight = 600;
    look.answerColor = lp::gray600();
    look.answerSize = compact ? 13 : 14;
    look.answerLineHeight = 1.6;
    look.answerCentred = true;
    look.arrowColor = lp::ink(179);
    look.questionPadding = compact ? QMargins(16, 2, 16, 2) : QMargins(18, 4, 18, 4);
    look.answerPadding = compact ? QMargins(16, 0, 16, 16) : QMargins(18, 0, 18, 18);
    int i = 0;
    for (const auto &[question, answer] : kQuestions) {
        auto *card = new LandingFrame(
            {Qt::white, lp::brand(0.08), 1, 22, LandingShadow{QColor(0, 0, 0, 8), 8, 18}}, list);
        card->setObjectName(QStringLiteral("landingFaqCard"));
        auto *inner = new QVBoxLayout(card);
        inner->setContentsMargins(0, 0, 0, 0);
        auto *tile =
            new LandingFaqTile(QString::fromUtf8(question), QString::fromUtf8(answer), look, card);
        // value() gives false for an index past the end, so a card without a saved state starts
        // closed.
        tile->setOpen(m_open.value(i));
        inner->addWidget(tile);
        c->addWidget(card);
        c->addSpacing(12);
        ++i;
    }
    c->addStretch(1);
    showList(list, maxContentWidth(sizeClass()));
}

} // namespace mirvanto
