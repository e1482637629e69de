#pragma once

#include <QObject>
#include <QPointer>

#include <coroutine>
#include <functional>

namespace mirvanto::gui_turns {

// Work that would hold the window up if done in one go, cut into jobs that each get a turn of
// the event loop of their own: the jobs queued here run one a turn, in the order queued, with
// the window's events, its paints and its timers served between two. Events posted together
// (the shows of widgets added to a visible page, the wake-ups of several coroutines waiting for
// one result) are otherwise served in one go. A job waits until the one before it has returned
// and what it posted has been served. GUI thread only.

// Runs `job` on a later turn, unless `context` is gone by then.
void queue(QObject *context, std::function<void()> job);

// Jobs queued and not run yet.
int pending();

// `co_await gui_turns::ownTurn()` resumes the coroutine on a later turn, alone.
class OwnTurn
{
public:
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> waiting)
    {
        queue(nullptr, [waiting] { waiting.resume(); });
    }
    void await_resume() const noexcept {}
};

inline OwnTurn ownTurn()
{
    return {};
}

} // namespace mirvanto::gui_turns
