/*
 * Picks the largest type size at which the text fits the label's width and shortens the text only
 * when the smallest size is still too wide. The choice is made on each resize, while the size
 * hints use the largest size alone, so shrinking the type doesn't change what the label asks of
 * its layout.
 */
#include "shared/ui/tillora_fit_label.h"

#include "shared/ui/tillora_kit_style.h"

#include <QFontMetrics>
#include <QResizeEvent>

#include <algorithm>

namespace mirvanto {

// The smallest size is capped at the largest, so the width table has at least one slot: 18 down to
// 12 gives 7 slots, and 18 with a smallest of 20 gives 1. The table's length is computed from both
// members, so they must stay declared before it.
TilloraFitLabel::TilloraFitLabel(QString text, int largest, int smallest, int weight,
                                 QWidget *parent)
    : TilloraPlainLabel({}, parent)
    , m_text(std::move(text))
    , m_largest(largest)
    , m_smallest(std::min(smallest, largest))
    , m_weight(weight)
    , m_advances(size_t(m_largest - m_smallest + 1), -1)
{
    setTextFormat(Qt::PlainText);
    const QFont font = tilloraFont(largest, weight);
    m_lineHeight = QFontMetrics(font).height();
    setFont(font);
    setText(m_text);
}

int TilloraFitLabel::advanceAt(int px) const
{
    int &advance = m_advances[size_t(px - m_smallest)];
    if (advance < 0) advance = advanceOf(m_text, tilloraFont(px, m_weight));
    return advance;
}

QSize TilloraFitLabel::sizeHint() const
{
    const QMargins m = contentsMargins();
    return {advanceAt(m_largest) + 2 + m.left() + m.right(), m_lineHeight + m.top() + m.bottom()};
}

QSize TilloraFitLabel::minimumSizeHint() const
{
    return {16, sizeHint().height()};
}

void TilloraFitLabel::resizeEvent(QResizeEvent *event)
{
    TilloraPlainLabel::resizeEvent(event);
    const int room = contentsRect().width();
    int px = m_largest;
    // Shrinking stops with 2 px to spare: a room of 100 needs a text of at most 98. At the
    // smallest size the text may use the full 100 before it is cut.
    while (px > m_smallest && advanceAt(px) > room - 2)
        --px;
    const QFont fitting = tilloraFont(px, m_weight);
    if (font() != fitting) setFont(fitting);
    // Cut only at the smallest size: any larger one fits.
    if (advanceAt(px) > room && room != m_elidedRoom) {
        m_elided = QFontMetrics(fitting).elidedText(m_text, Qt::ElideRight, room);
        m_elidedRoom = room;
    }
    const QString &shown = advanceAt(px) <= room ? m_text : m_elided;
    if (text() != shown) setText(shown);
    setToolTip(shown == m_text ? QString() : m_text);
}

} // namespace mirvanto
