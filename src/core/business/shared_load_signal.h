#pragma once

// One running asynchronous operation that several callers await together: the first caller
// starts it, later callers wait for the same outcome (value or failure).

#include <QObject>

#include <QCoroSignal>
#include <QCoroTask>

#include <exception>
#include <memory>
#include <optional>

namespace mirvanto {

class SharedLoadSignal : public QObject
{
    Q_OBJECT
Q_SIGNALS:
    void finished();
};

template <typename T> class SharedLoad
{
public:
    struct Pending
    {
        SharedLoadSignal signal;
        bool done = false;
        std::optional<T> value;
        std::exception_ptr error;
    };

    bool isRunning() const { return m_pending != nullptr; }

    // Starts a new run that becomes the running one. `make` returns the task to run.
    template <typename Make> QCoro::Task<T> start(Make make)
    {
        auto pending = std::make_shared<Pending>();
        m_pending = pending;
        runDetached(pending, make());
        co_return co_await wait(pending);
    }

    // Awaits the running run (precondition: isRunning()).
    QCoro::Task<T> join()
    {
        auto pending = m_pending;
        co_return co_await wait(pending);
    }

    // Forgets the running run; its waiters still get its outcome.
    void clear() { m_pending.reset(); }

private:
    static QCoro::Task<T> wait(std::shared_ptr<Pending> pending)
    {
        if (!pending->done) co_await qCoro(&pending->signal, &SharedLoadSignal::finished);
        if (pending->error) std::rethrow_exception(pending->error);
        // A copy for each waiter: QCoro 0.8 moves out of a non-const lvalue given to co_return.
        co_return T(*pending->value);
    }

    QCoro::Task<> runDetached(std::shared_ptr<Pending> pending, QCoro::Task<T> task)
    {
        try {
            pending->value = co_await std::move(task);
        } catch (...) {
            pending->error = std::current_exception();
        }
        if (m_pending == pending) m_pending.reset();
        pending->done = true;
        Q_EMIT pending->signal.finished();
    }

    std::shared_ptr<Pending> m_pending;
};

} // namespace mirvanto
