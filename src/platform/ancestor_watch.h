#pragma once

#include <QEvent>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <utility>

namespace mirvanto {

// The nearest widget of type T at or above `widget`, or null.
template <class T> T *nearestAncestor(const QWidget *widget)
{
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        if (auto *found = qobject_cast<const T *>(w)) return const_cast<T *>(found);
    }
    return nullptr;
}

namespace detail {

// Follows the nearest T above one widget and calls back when it emits `changed`, and when the
// widget comes under another T (after a reparent, or when it is shown).
template <class T> class AncestorWatcher : public QObject
{
public:
    AncestorWatcher(QWidget *widget, std::function<void()> onChanged)
        : QObject(widget)
        , m_widget(widget)
        , m_onChanged(std::move(onChanged))
    {
        widget->installEventFilter(this);
        attach(false);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_widget &&
            (event->type() == QEvent::ParentChange || event->type() == QEvent::Show))
            attach(true);
        return false;
    }

private:
    void attach(bool notifyOnMove)
    {
        T *found = nearestAncestor<T>(m_widget);
        if (found == m_found) return;
        disconnect(m_connection);
        m_found = found;
        if (found) m_connection = connect(found, &T::changed, this, [this] { m_onChanged(); });
        if (notifyOnMove) m_onChanged();
    }

    QWidget *m_widget;
    std::function<void()> m_onChanged;
    QPointer<T> m_found;
    QMetaObject::Connection m_connection;
};

} // namespace detail

// Calls `onChanged` whenever the nearest T above `widget` signals `changed`, or the widget comes
// under another T; for as long as the widget lives.
template <class T> void watchNearestAncestor(QWidget *widget, std::function<void()> onChanged)
{
    if (!widget || !onChanged) return;
    new detail::AncestorWatcher<T>(widget, std::move(onChanged));
}

} // namespace mirvanto
