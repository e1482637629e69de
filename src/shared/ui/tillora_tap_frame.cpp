/*
 * Runs a replaceable action on a left click and matches the cursor to whether there is one.
 */
#include "shared/ui/tillora_tap_frame.h"

#include <QMouseEvent>

namespace mirvanto {

TilloraTapFrame::TilloraTapFrame(std::function<void()> onTap, QWidget *parent)
    : QFrame(parent)
{
    setOnTap(std::move(onTap));
}

void TilloraTapFrame::setOnTap(std::function<void()> onTap)
{
    m_onTap = std::move(onTap);
    if (m_onTap)
        setCursor(Qt::PointingHandCursor);
    else
        unsetCursor();
}

void TilloraTapFrame::mouseReleaseEvent(QMouseEvent *event)
{
    // Qt sends the release to the pressed widget even outside it, so dragging out cancels.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) &&
        m_onTap)
        m_onTap();
}

} // namespace mirvanto
