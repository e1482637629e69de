/*
 * Watches the wheel events of a scroll area's viewport and calls the refresh callback when an
 * upward turn arrives with the bar at its minimum. Events are only observed: they go on to the
 * base filter, so the area still scrolls as usual.
 */
#include "shared/ui/tillora_pull_refresh.h"

#include <QAbstractScrollArea>
#include <QScrollBar>
#include <QWheelEvent>

namespace mirvanto {

TilloraPullRefresh::TilloraPullRefresh(QAbstractScrollArea *area, std::function<void()> refresh,
                                       std::function<bool()> busy)
    : QObject(area)
    , m_area(area)
    , m_viewport(area->viewport())
    , m_refresh(std::move(refresh))
    , m_busy(std::move(busy))
{
    setObjectName(QStringLiteral("tilloraPullRefresh"));
    m_viewport->installEventFilter(this);
}

TilloraPullRefresh *TilloraPullRefresh::install(QAbstractScrollArea *area,
                                                std::function<void()> refresh,
                                                std::function<bool()> busy)
{
    if (!area || !refresh) return nullptr;
    return new TilloraPullRefresh(area, std::move(refresh), std::move(busy));
}

bool TilloraPullRefresh::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::Wheel || watched != m_viewport)
        return QObject::eventFilter(watched, event);
    const auto *wheel = static_cast<QWheelEvent *>(event);
    const Qt::ScrollPhase phase = wheel->phase();
    if (phase == Qt::ScrollBegin) m_gestureUsed = false;
    const bool inGesture = phase == Qt::ScrollUpdate || phase == Qt::ScrollMomentum;
    const QScrollBar *bar = m_area->verticalScrollBar();
    const bool atTop = !bar || bar->value() <= bar->minimum();
    const bool pullsDown = wheel->angleDelta().y() > 0 || wheel->pixelDelta().y() > 0;
    if (phase == Qt::ScrollEnd) m_gestureUsed = false;
    // m_busy is asked last, only for a pull that would otherwise refresh; an empty m_busy counts
    // as not busy.
    if (!atTop || !pullsDown || (inGesture && m_gestureUsed) || (m_busy && m_busy()))
        return QObject::eventFilter(watched, event);
    // A plain mouse wheel reports no phase and never sets this flag, so for it only m_busy holds
    // back repeated steps.
    if (inGesture) m_gestureUsed = true;
    m_refresh();
    return QObject::eventFilter(watched, event);
}

} // namespace mirvanto
