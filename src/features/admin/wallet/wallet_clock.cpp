/*
 * Provides the real clock as one shared instance whose every() starts a repeating QTimer for each
 * caller.
 */
#include "features/admin/wallet/wallet_clock.h"

#include <QTimer>

namespace mirvanto {

namespace {

class SystemClock final : public WalletClock
{
public:
    QObject *every(QObject *owner, int intervalMs, std::function<void()> tick) override
    {
        auto *timer = new QTimer(owner);
        timer->setInterval(intervalMs);
        // The owner is also the context, so the connection ends with it.
        QObject::connect(timer, &QTimer::timeout, owner, std::move(tick));
        timer->start();
        return timer;
    }
};

} // namespace

WalletClock &WalletClock::system()
{
    static SystemClock clock;
    return clock;
}

} // namespace mirvanto
