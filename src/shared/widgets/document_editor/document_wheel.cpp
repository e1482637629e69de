/*
 * Passes a wheel event from a widget to the viewport of the nearest scroll area among its
 * ancestors, and reports back on the original event whether the copy was accepted.
 */
#include "shared/widgets/document_editor/document_wheel.h"

#include <QAbstractScrollArea>
#include <QCoreApplication>
#include <QWheelEvent>

namespace mirvanto {

void forwardWheelToPage(QWidget *view, QWheelEvent *event)
{
    // The search starts at the parent, so a view that is itself a scroll area is not picked.
    QWidget *w = view ? view->parentWidget() : nullptr;
    while (w && !qobject_cast<QAbstractScrollArea *>(w))
        w = w->parentWidget();
    auto *area = qobject_cast<QAbstractScrollArea *>(w);
    if (!area) {
        event->ignore();
        return;
    }
    QWidget *target = area->viewport();
    const QPointF pos = target->mapFromGlobal(event->globalPosition());
    QWheelEvent forwarded(pos, event->globalPosition(), event->pixelDelta(), event->angleDelta(),
                          event->buttons(), event->modifiers(), event->phase(), event->inverted(),
                          event->source());
    QCoreApplication::sendEvent(target, &forwarded);
    event->setAccepted(forwarded.isAccepted());
}

} // namespace mirvanto
