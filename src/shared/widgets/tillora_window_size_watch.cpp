/*
 * Listens to the owner from construction on, but looks up the enclosing window at each Show of the
 * owner, since a widget can be given a new parent before it is shown.
 */
#include "shared/widgets/tillora_window_size_watch.h"

#include <QEvent>

namespace mirvanto {

TilloraWindowSizeWatch::TilloraWindowSizeWatch(QWidget *owner, std::function<void()> changed)
    : QObject(owner)
    , m_owner(owner)
    , m_changed(std::move(changed))
{
    owner->installEventFilter(this);
}

int TilloraWindowSizeWatch::windowWidth() const
{
    const QWidget *top = m_owner->window();
    return top ? top->width() : m_owner->width();
}

bool TilloraWindowSizeWatch::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_owner && event->type() == QEvent::Show) {
        QWidget *top = m_owner->window();
        if (top != m_window) {
            if (m_window) m_window->removeEventFilter(this);
            m_window = top;
            if (top && top != m_owner) top->installEventFilter(this);
        }
        // Called even when the window is the same, because its size may differ from what the owner
        // last laid out by.
        if (m_changed) m_changed();
    } else if (event->type() == QEvent::Resize &&
               ((watched == m_window && m_window != m_owner) ||
                (watched == m_owner && m_owner->window() == m_owner))) {
        if (m_changed) m_changed();
    }
    // The base result is returned, so the watched widgets still get their events.
    return QObject::eventFilter(watched, event);
}

} // namespace mirvanto
