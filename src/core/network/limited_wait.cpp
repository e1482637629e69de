/*
 * Lets a caller wait for a request only up to a limit. within() owns a Settlement that the request
 * and a timer both try to settle; the first fixes the result and a later call does nothing. Both
 * hold only a QPointer to it, so a request that outlives the wait finds it null and its outcome is
 * dropped.
 */
#include "core/network/limited_wait.h"

#include "core/network/http_failure.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <QCoroSignal>

#include <memory>

namespace mirvanto {

namespace {

class Settlement : public QObject
{
    Q_OBJECT
public:
    bool settledYet = false;
    LimitedWait result;

    void settle(LimitedWait::Outcome outcome, std::exception_ptr error = {})
    {
        if (settledYet) return;
        settledYet = true;
        result.outcome = outcome;
        result.error = error;
        Q_EMIT settled();
    }

Q_SIGNALS:
    void settled();
};

// Outlives the wait when the limit runs out first: the guard is then null.
QCoro::Task<> awaitRequest(QCoro::Task<> request, QPointer<Settlement> settlement)
{
    try {
        co_await request;
        if (settlement) settlement->settle(LimitedWait::Outcome::Done);
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        if (settlement)
            settlement->settle(HttpFailure::isTimeout(error) ? LimitedWait::Outcome::TimedOut
                                                             : LimitedWait::Outcome::Failed,
                               error);
    }
}

} // namespace

QCoro::Task<LimitedWait> LimitedWait::within(QCoro::Task<> request, int limitMs)
{
    auto settlement = std::make_shared<Settlement>();
    QPointer<Settlement> guard(settlement.get());
    QTimer::singleShot(limitMs, settlement.get(), [guard] {
        if (guard) guard->settle(Outcome::TimedOut);
    });
    awaitRequest(std::move(request), guard);
    // The request may have ended inside the call above; its signal had no listener then, and
    // waiting for it now would never end.
    if (!settlement->settledYet) {
        auto settled = qCoro(settlement.get(), &Settlement::settled);
        co_await settled;
    }
    co_return settlement->result;
}

} // namespace mirvanto

#include "limited_wait.moc"
