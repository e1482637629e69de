#pragma once

#include <QAbstractScrollArea>
#include <QApplication>
#include <QWheelEvent>

namespace mirvanto::test {

// One step of a wheel turned up (a pull down) over `area`'s viewport, or by `dx` sideways; a
// touch pad's gesture sends its phases (begin, updates, end) one event each.
inline void wheelOver(QAbstractScrollArea *area, int dy = 120,
                      Qt::ScrollPhase phase = Qt::NoScrollPhase, int dx = 0)
{
    QWidget *viewport = area->viewport();
    const QPointF at(viewport->width() / 2.0, 10);
    const QPoint angle(dx, dy);
    QWheelEvent wheel(at, viewport->mapToGlobal(at), phase == Qt::NoScrollPhase ? QPoint() : angle,
                      angle, Qt::NoButton, Qt::NoModifier, phase, false);
    QApplication::sendEvent(viewport, &wheel);
}

} // namespace mirvanto::test
