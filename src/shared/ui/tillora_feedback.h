#pragma once

#include <QtGlobal>

#include <functional>

namespace mirvanto {

// The client's feedback sounds.
//  - the pick sound (":/sounds/PickProduct.mp3", volume 0.16) when a product is picked into a
//    document; quick picks restart it;
//  - the notification sound (":/sounds/MirvantoNotification.mp3", volume 0.65) that the
//    notification bells share: at most one play in any 3 s for the whole program;
//  - the hook after money approvals, which makes no sound.
// Nothing here fails: without an audio device nothing is played and nothing is reported.
class TilloraFeedback
{
public:
    TilloraFeedback() = delete;

    static constexpr float kPickVolume = 0.16f;
    static constexpr float kNotificationVolume = 0.65f;
    static constexpr qint64 kNotificationGapMs = 3000;

    static void playPickProduct();
    static void playMoneyApproved() {}
    // Plays the notification sound unless it played less than 3 s ago; true when it played.
    static bool playNotification();

    // Tests: the clock of the 3-second rule (milliseconds); none restores the steady clock.
    static void setClockForTests(std::function<qint64()> clock);
    // Tests: forgets the last notification play.
    static void resetForTests();
};

} // namespace mirvanto
