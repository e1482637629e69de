/*
 * Plays one sound through an audio module that is looked up on demand. play() reports to the test
 * recorder first, then lets ensurePlayer() build the player once, and restarts it. The recorder is
 * a single slot shared by every player in the process.
 */
#include "platform/tillora_sound_player.h"

#include "platform/app_fonts.h"
#include "platform/loadable_module.h"
#include "platform/sound_output_api.h"

#include <QUrl>

namespace mirvanto {

namespace {

std::function<void(const TilloraSoundPlayer::Play &)> &recorder()
{
    static std::function<void(const TilloraSoundPlayer::Play &)> r;
    return r;
}

const SoundOutputApi *soundOutput()
{
    return loadableModule<SoundOutputApi>(kSoundOutputModule, kSoundOutputEntry);
}

} // namespace

TilloraSoundPlayer::TilloraSoundPlayer(QString source, float volume, QObject *parent)
    : QObject(parent)
    , m_source(std::move(source))
    , m_volume(volume)
{}

TilloraSoundPlayer::~TilloraSoundPlayer() = default;

bool TilloraSoundPlayer::hasAudioOutput()
{
    const SoundOutputApi *api = soundOutput();
    return api && api->hasAudioOutput();
}

void TilloraSoundPlayer::setRecorderForTests(std::function<void(const Play &)> r)
{
    recorder() = std::move(r);
}

TilloraSoundPlayer::Recorder::Recorder()
{
    setRecorderForTests([this](const Play &play) { m_plays.push_back(play); });
}

TilloraSoundPlayer::Recorder::~Recorder()
{
    // The stored lambda captures this object, so the slot must be emptied before the list of plays
    // goes away.
    setRecorderForTests({});
}

bool TilloraSoundPlayer::ensurePlayer()
{
    if (m_player) return true;
    // Configured once per run: a failure is not retried.
    if (m_configured) return false;
    // Set before the checks, so a missing module or audio output at the first play also counts as
    // the one attempt.
    m_configured = true;
    const SoundOutputApi *api = soundOutput();
    if (!api || !api->hasAudioOutput()) return false;
    initAssetResources();
    // The resource path ":/sounds/a.wav" becomes the URL "qrc:/sounds/a.wav".
    const QString path = m_source.startsWith(u':') ? m_source.mid(1) : m_source;
    m_player = api->createPlayer(QUrl(QStringLiteral("qrc:") + path), this);
    return m_player != nullptr;
}

void TilloraSoundPlayer::play()
{
    if (const auto &record = recorder()) record(Play{m_source, m_volume});
    if (!ensurePlayer()) return;
    soundOutput()->restart(m_player, m_volume);
}

} // namespace mirvanto
