// The audio module: short sounds through Qt Multimedia, behind SoundOutputApi.

#include "platform/sound_output_api.h"

#include <QAudioDevice>
#include <QAudioOutput>
#include <QMediaDevices>
#include <QMediaPlayer>

namespace mirvanto {

namespace {

// Looks the outputs up at each call, so a device plugged in or removed since the last call counts.
bool hasAudioOutput()
{
    return !QMediaDevices::audioOutputs().isEmpty();
}

QObject *createPlayer(const QUrl &source, QObject *parent)
{
    auto *player = new QMediaPlayer(parent);
    // The output is a child of the player and is deleted with it.
    player->setAudioOutput(new QAudioOutput(player));
    QObject::connect(player, &QMediaPlayer::errorOccurred, player,
                     [](QMediaPlayer::Error, const QString &) {});
    player->setSource(source);
    return player;
}

void restart(QObject *object, float volume)
{
    // The cast is unchecked: only objects made by createPlayer may come in here.
    auto *player = static_cast<QMediaPlayer *>(object);
    player->audioOutput()->setVolume(volume);
    // Stopping goes back to the start; play alone would leave a sound that is still playing to run
    // on.
    player->stop();
    player->play();
}

const SoundOutputApi kApi{&hasAudioOutput, &createPlayer, &restart};

} // namespace

} // namespace mirvanto

extern "C" __attribute__((visibility("default"))) const void *mirvanto_sound_output_api()
{
    return &mirvanto::kApi;
}
