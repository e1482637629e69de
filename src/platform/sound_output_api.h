#pragma once

#include <QObject>
#include <QUrl>

namespace mirvanto {

// What the audio module (libmirvanto_sound_output.so, loaded on first use) offers
// TilloraSoundPlayer.
struct SoundOutputApi
{
    // Whether the system has an audio output now.
    bool (*hasAudioOutput)();
    // A player of `source` owned by `parent`; its failures (missing file, no decoder) are
    // swallowed.
    QObject *(*createPlayer)(const QUrl &source, QObject *parent);
    // Stops the player's sound and starts it again at `volume`.
    void (*restart)(QObject *player, float volume);
};

inline constexpr char kSoundOutputModule[] = "mirvanto_sound_output";
inline constexpr char kSoundOutputEntry[] = "mirvanto_sound_output_api";

} // namespace mirvanto
