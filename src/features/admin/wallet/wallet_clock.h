#pragma once

// The wallet tabs' periodic refreshes run on a clock that tests can replace.

#include <QObject>

#include <functional>

namespace mirvanto {

class WalletClock
{
public:
    virtual ~WalletClock() = default;

    // Calls `tick` every `intervalMs`, the first time `intervalMs` from now, for as long as the
    // returned object lives; it is a child of `owner`, so the ticks end with the owner.
    virtual QObject *every(QObject *owner, int intervalMs, std::function<void()> tick) = 0;

    // Qt's timers.
    static WalletClock &system();
};

} // namespace mirvanto
