#pragma once

// What the GUI-thread benchmarks share: running the event loop until something holds (polled, or
// checked on a signal), and a probe timer that measures the longest time the GUI thread went
// without serving its events.

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>

namespace mirvanto::bench {

// Runs the event loop, sleeping between events as the app's own loop does, until `done` holds
// or `timeoutMs` passes. Returns whether it holds. `done` is checked whenever the loop has served
// its events and is about to wait for more, so a figure ends with the events that made it hold,
// not at the next tick of a poll; and every 2 ms besides, for what another thread makes hold.
inline bool waitUntil(const std::function<bool()> &done, int timeoutMs = 30000)
{
    if (done()) return true;
    QEventLoop loop;
    QTimer check;
    check.setInterval(2);
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (done()) loop.quit();
    });
    check.start();
    if (QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance())
        QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, &loop, [&] {
            if (done()) loop.quit();
        });
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    loop.exec();
    return done();
}

// Runs the event loop until `done` holds, checked whenever `sender` emits `signal` (10 s at
// most). The thread sleeps between events as the app's own loop does: a loop of
// processEvents() calls never sleeps, so it spins a core that a busy machine takes from the
// client's network thread, and counts the spinning as the client's CPU time.
template <typename Sender, typename Signal>
bool runUntil(const std::function<bool()> &done, const Sender *sender, Signal signal)
{
    if (done()) return true;
    QEventLoop loop;
    QObject::connect(sender, signal, &loop, [&] {
        if (done()) loop.quit();
    });
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    loop.exec();
    return done();
}

// A timer on the GUI thread that fires every millisecond while it lives; longestGapMs() is the
// longest time between two of its firings (or since its start), that is the longest the window
// would have stayed frozen.
class GapProbe : public QObject
{
public:
    GapProbe()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(1);
        connect(&m_timer, &QTimer::timeout, this, [this] { tick(); });
        m_logAboveNs = qEnvironmentVariableIntValue("MIRVANTO_BENCH_GAP_LOG") * qint64(1000000);
        m_clock.start();
        m_last = 0;
        m_timer.start();
    }
    double longestGapMs()
    {
        tick();
        return m_longest / 1e6;
    }

private:
    void tick()
    {
        const qint64 now = m_clock.nsecsElapsed();
        if (m_logAboveNs > 0 && now - m_last > m_logAboveNs) {
            const auto at = std::chrono::steady_clock::now().time_since_epoch();
            std::fprintf(stderr, "gap %.1f ms ending at %.6f\n", double(now - m_last) / 1e6,
                         std::chrono::duration<double>(at).count());
        }
        m_longest = std::max(m_longest, now - m_last);
        m_last = now;
    }

    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_longest = 0;
    qint64 m_logAboveNs = 0;
};

} // namespace mirvanto::bench
