#include "platform/tillora_sound_player.h"

#include "platform/app_fonts.h"

#include <QAudioDevice>
#include <QAudioOutput>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QUrl>

namespace mirvanto {

namespace {

std::function<void(const TilloraSoundPlayer::Play &)> &recorder()
{
    static std::function<void(const TilloraSoundPlayer::Play &)> r;
    return r;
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
    return !QMediaDevices::audioOutputs().isEmpty();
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
    setRecorderForTests({});
}

bool TilloraSoundPlayer::ensurePlayer()
{
    if (m_player) return true;
    // Configured once per run: a failure is not retried.
    if (m_configured) return false;
    m_configured = true;
    if (!hasAudioOutput()) return false;
    initAssetResources();
    m_player = new QMediaPlayer(this);
    m_output = new QAudioOutput(this);
    m_output->setVolume(m_volume);
    m_player->setAudioOutput(m_output);
    // Failures (missing file, no decoder) are not the caller's business.
    connect(m_player, &QMediaPlayer::errorOccurred, this,
            [](QMediaPlayer::Error, const QString &) {});
    const QString path = m_source.startsWith(u':') ? m_source.mid(1) : m_source;
    m_player->setSource(QUrl(QStringLiteral("qrc:") + path));
    return true;
}

void TilloraSoundPlayer::play()
{
    if (const auto &record = recorder()) record(Play{m_source, m_volume});
    if (!ensurePlayer()) return;
    m_output->setVolume(m_volume);
    m_player->stop();
    m_player->play();
}

} // namespace mirvanto
