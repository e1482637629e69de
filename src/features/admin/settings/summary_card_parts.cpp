/*
 * Builds the pieces of a summary card, namely pressable panels, icon tiles, a painted score ring
 * and a thin rule, and lays them out. A ring goes through scoreColumn, which puts a heading over
 * it, and the result goes with the texts to layScoreCard, which creates the large icon and, in the
 * wide form, the rule. ScoreRing leaves its colours to a subclass and asks for them during each
 * paint, so it keeps no colour of its own.
 */
#include "features/admin/settings/summary_card_parts.h"

#include "features/admin/settings/settings_colors.h"
#include "shared/ui/tillora_icon.h"
#include "shared/ui/tillora_kit_style.h"
#include "shared/ui/tillora_label.h"

#include <QFont>
#include <QHBoxLayout>
#include <QLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>
#include <QPen>
#include <QRectF>
#include <QVBoxLayout>

#include <utility>

namespace mirvanto::settings_ui {

PressablePanel::PressablePanel(std::function<void()> onPress, QWidget *parent)
    : Panel(parent, 14)
    , m_onPress(std::move(onPress))
{
    // Without a callback the cursor stays as it is, and the same test in mouseReleaseEvent makes a
    // click do nothing.
    if (m_onPress) setCursor(Qt::PointingHandCursor);
}

void PressablePanel::mouseReleaseEvent(QMouseEvent *event)
{
    // Qt delivers the release to the pressed widget even when the pointer has moved away, so the
    // rect test lets a user back out by dragging off the panel.
    if (event->button() == Qt::LeftButton && m_onPress && rect().contains(event->pos()))
        m_onPress();
}

QWidget *iconTile(const QString &icon, int size, int glyph, const QColor &fill,
                  const QColor &border, QWidget *parent)
{
    auto *tile = new Panel(parent, 0);
    tile->setFixedSize(size, size);
    tile->setFill(fill);
    tile->setBorderColor(border);
    auto *mark = new TilloraIcon(icon, glyph, false, tile);
    tile->layout()->addWidget(mark);
    tile->layout()->setAlignment(mark, Qt::AlignCenter);
    return tile;
}

// The score is clamped, so 130 shows a full ring and "100%".
ScoreRing::ScoreRing(int score, const QString &caption, QWidget *parent)
    : QWidget(parent)
    , m_score(qBound(0, score, 100))
    , m_caption(caption)
{
    setProperty("caption", m_caption);
    setFixedSize(132, 132);
}

void ScoreRing::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor colour = arcColour();
    // The 10 px pen is centred on its path, so a 5 px inset keeps the outer half of the stroke
    // inside the widget.
    const QRectF ring = QRectF(rect()).adjusted(5, 5, -5, -5);
    p.setPen(QPen(trackColour(), 10, Qt::SolidLine, Qt::RoundCap));
    p.drawEllipse(ring);
    if (m_score > 0) {
        p.setPen(QPen(colour, 10, Qt::SolidLine, Qt::RoundCap));
        // drawArc counts sixteenths of a degree, counter-clockwise from three o'clock. Starting at
        // 90 * 16 puts the arc at the top and the negative span runs it clockwise: a score of 25
        // gives -1440, a quarter turn.
        p.drawArc(ring, 90 * 16, -int(360.0 * 16 * m_score / 100.0));
    }
    QFont big = font();
    big.setPixelSize(28);
    big.setWeight(QFont::ExtraBold);
    p.setFont(big);
    p.setPen(figureColour());
    p.drawText(QRectF(0, 30, width(), 40), Qt::AlignCenter, QStringLiteral("%1%").arg(m_score));
    QFont small = font();
    small.setPixelSize(12);
    small.setWeight(QFont::Bold);
    p.setFont(small);
    p.setPen(colour);
    p.drawText(QRectF(0, 72, width(), 20), Qt::AlignCenter, m_caption);
}

QWidget *scoreColumn(const QString &title, QWidget *ring, QWidget *card, int gap)
{
    auto *block = new QWidget(card);
    ring->setParent(block);
    auto *column = new QVBoxLayout(block);
    column->setContentsMargins(0, 0, 0, 0);
    auto *heading = text(title, 13, 600, false, block);
    heading->setAlignment(Qt::AlignHCenter);
    column->addWidget(heading);
    if (gap > 0) column->addSpacing(gap);
    column->addWidget(ring, 0, Qt::AlignHCenter);
    return block;
}

QWidget *scoreRule(int height, QWidget *card)
{
    auto *rule = new QWidget(card);
    rule->setFixedSize(1, height);
    // The rule has no paint code: its colour is the palette's Window colour, which is filled in
    // only with this flag on.
    rule->setAutoFillBackground(true);
    const auto paint = [rule] {
        QPalette palette = rule->palette();
        palette.setColor(QPalette::Window, settings_colors::scoreRule());
        rule->setPalette(palette);
    };
    paint();
    followTheme(rule, paint);
    return rule;
}

void layScoreCard(QWidget *card, QWidget *score, QWidget *texts, const QString &icon,
                  int dividerHeight, bool wide)
{
    // The cast is unchecked, so the card must already have a QVBoxLayout.
    auto *cardLayout = static_cast<QVBoxLayout *>(card->layout());
    if (wide) {
        auto *row = new QHBoxLayout;
        score->setFixedWidth(210);
        row->addWidget(score);
        row->addWidget(scoreRule(dividerHeight, card));
        row->addSpacing(40);
        row->addWidget(texts, 1);
        row->addWidget(new TilloraIcon(icon, 108, false, card));
        cardLayout->addLayout(row);
    } else {
        cardLayout->addWidget(score, 0, Qt::AlignHCenter);
        cardLayout->addWidget(texts);
        cardLayout->addWidget(new TilloraIcon(icon, 82, false, card), 0, Qt::AlignHCenter);
    }
}

} // namespace mirvanto::settings_ui
