#pragma once

#include <QMetaObject>
#include <QObject>

#include <coroutine>
#include <memory>

namespace mirvanto {

// `co_await nextEmission(obj, &T::signal)` resumes once, on the event loop, after the next
// emission of `signal` (or when `obj` is destroyed). Use it for a signal that can fire several
// times in one pass of the event loop: the library's signal awaiter posts one wake-up per
// emission, and a second wake-up reaches a coroutine that has already moved on (a crash). Here
// every emission after the first is ignored, and a wake-up still queued when the wait goes away
// goes with it.
template <typename T, typename Signal> class NextEmission
{
public:
    NextEmission(T *obj, Signal signal)
        : m_obj(obj)
        , m_signal(signal)
    {}
    // Moved only before it is awaited (the connections are made when it suspends).
    NextEmission(NextEmission &&) noexcept = default;
    NextEmission &operator=(NextEmission &&) = delete;

    bool await_ready() const noexcept { return m_obj == nullptr; }

    void await_suspend(std::coroutine_handle<> waiting)
    {
        m_waiting = waiting;
        m_context = std::make_unique<QObject>();
        QObject *context = m_context.get();
        auto wake = [this, context] {
            if (m_woken) return;
            m_woken = true;
            QMetaObject::invokeMethod(
                context, [this] { m_waiting.resume(); }, Qt::QueuedConnection);
        };
        QObject::connect(m_obj, m_signal, context, wake, Qt::DirectConnection);
        QObject::connect(m_obj, &QObject::destroyed, context, wake, Qt::DirectConnection);
    }

    void await_resume() const noexcept {}

private:
    T *m_obj;
    Signal m_signal;
    std::coroutine_handle<> m_waiting;
    // Receives the wake-up; deleting it (with the awaiter) drops the connections and any
    // wake-up not yet delivered.
    std::unique_ptr<QObject> m_context;
    bool m_woken = false;
};

template <typename T, typename Signal> NextEmission<T, Signal> nextEmission(T *obj, Signal signal)
{
    return NextEmission<T, Signal>(obj, signal);
}

} // namespace mirvanto
