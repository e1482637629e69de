#include "shared/ui/tillora_fit_label.h"

#include "shared/ui/tillora_kit_style.h"

#include <QFontMetrics>
#include <QResizeEvent>

namespace mirvanto {

TilloraFitLabel::TilloraFitLabel(QString text, int largest, int smallest, int weight,
                                 QWidget *parent)
    : QLabel(parent)
    , m_text(std::move(text))
    , m_largest(largest)
    , m_smallest(smallest)
    , m_weight(weight)
{
    setTextFormat(Qt::PlainText);
    setFont(tilloraFont(largest, weight));
    setText(m_text);
}

QSize TilloraFitLabel::sizeHint() const
{
    const QFontMetrics fm(tilloraFont(m_largest, m_weight));
    const QMargins m = contentsMargins();
    return {fm.horizontalAdvance(m_text) + 2 + m.left() + m.right(),
            fm.height() + m.top() + m.bottom()};
}

QSize TilloraFitLabel::minimumSizeHint() const
{
    return {16, sizeHint().height()};
}

void TilloraFitLabel::resizeEvent(QResizeEvent *event)
{
    QLabel::resizeEvent(event);
    const int room = contentsRect().width();
    int px = m_largest;
    while (px > m_smallest &&
           QFontMetrics(tilloraFont(px, m_weight)).horizontalAdvance(m_text) > room - 2)
        --px;
    const QFont fitting = tilloraFont(px, m_weight);
    if (font() != fitting) setFont(fitting);
    const QFontMetrics fm(fitting);
    const QString shown =
        fm.horizontalAdvance(m_text) <= room ? m_text : fm.elidedText(m_text, Qt::ElideRight, room);
    if (text() != shown) setText(shown);
    setToolTip(shown == m_text ? QString() : m_text);
}

} // namespace mirvanto
