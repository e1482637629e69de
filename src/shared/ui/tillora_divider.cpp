/*
 * A thin line widget: the constructor fixes its thickness and lets it stretch along its length,
 * and painting leaves the inset free at both ends.
 */
#include "shared/ui/tillora_divider.h"

#include "shared/ui/tillora_kit_style.h"

#include <QPainter>

namespace mirvanto {

TilloraDivider::TilloraDivider(Qt::Orientation orientation, int inset, QWidget *parent)
    : QWidget(parent)
    , m_orientation(orientation)
    , m_inset(inset)
{
    if (orientation == Qt::Horizontal) {
        setFixedHeight(1);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    } else {
        setFixedWidth(1);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    }
    setAttribute(Qt::WA_TransparentForMouseEvents);
    followTheme(this);
}

void TilloraDivider::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // With a width of 200 and an inset of 16, the line covers x 16 to 183, 168 px.
    const QRect r = m_orientation == Qt::Horizontal ? rect().adjusted(m_inset, 0, -m_inset, 0)
                                                    : rect().adjusted(0, m_inset, 0, -m_inset);
    p.fillRect(r, TilloraKitColors::current().divider);
}

} // namespace mirvanto
