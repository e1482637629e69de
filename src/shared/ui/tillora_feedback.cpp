/*
 * Plays two feedback sounds through players built on first use and holds back the notification
 * sound by a time gap. The clock override and the last play time sit in one function-local state
 * that the play call and the test hooks share without a lock.
 */
#include "shared/ui/tillora_feedback.h"

#include "platform/tillora_sound_player.h"

#include <QCoreApplication>

#include <chrono>
#include <optional>

namespace mirvanto {

namespace {

struct FeedbackState
{
    std::function<qint64()> clock;
    std::optional<qint64> lastNotificationMs;
};

FeedbackState &state()
{
    static FeedbackState s;
    return s;
}

qint64 nowMs()
{
    if (state().clock) return state().clock();
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Made on first use, kept for the run (children of the application object).
TilloraSoundPlayer &pickPlayer()
{
    static auto *player =
        new TilloraSoundPlayer(QStringLiteral(":/sounds/PickProduct.mp3"),
                               TilloraFeedback::kPickVolume, QCoreApplication::instance());
    return *player;
}

TilloraSoundPlayer &notificationPlayer()
{
    static auto *player =
        new TilloraSoundPlayer(QStringLiteral(":/sounds/MirvantoNotification.mp3"),
                               TilloraFeedback::kNotificationVolume, QCoreApplication::instance());
    return *player;
}

} // namespace

void TilloraFeedback::playPickProduct()
{
    pickPlayer().play();
}

bool TilloraFeedback::playNotification()
{
    auto &s = state();
    const qint64 now = nowMs();
    // With a gap of 3000, a play at 10000 refuses 12999 and allows 13000. A refused call leaves
    // the stored time alone, so repeated requests can't push the next play further away.
    if (s.lastNotificationMs && now - *s.lastNotificationMs < kNotificationGapMs) return false;
    s.lastNotificationMs = now;
    notificationPlayer().play();
    return true;
}

void TilloraFeedback::setClockForTests(std::function<qint64()> clock)
{
    // The last play time stays as it was, so resetForTests() is needed for a play that doesn't
    // depend on the earlier clock.
    state().clock = std::move(clock);
}

void TilloraFeedback::resetForTests()
{
    state().lastNotificationMs.reset();
}

} // namespace mirvanto
