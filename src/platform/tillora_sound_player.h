#pragma once

#include <QList>
#include <QObject>
#include <QString>

#include <functional>

namespace mirvanto {

// One short sound shipped with the client (a ":/sounds/..." resource) at a fixed volume. The
// player is made on the first play and kept; each play stops the sound and starts it again, so
// the latest request is heard. Without an audio output device, or when the platform fails,
// playing does nothing and reports nothing.
class TilloraSoundPlayer : public QObject
{
    Q_OBJECT
public:
    struct Play
    {
        QString source;
        float volume = 1.0f;
    };

    TilloraSoundPlayer(QString source, float volume, QObject *parent = nullptr);
    ~TilloraSoundPlayer() override;

    const QString &source() const { return m_source; }
    float volume() const { return m_volume; }

    void play();

    // Whether the system has an audio output now.
    static bool hasAudioOutput();

    // Tests: while set, every play is reported here (also without an audio device).
    static void setRecorderForTests(std::function<void(const Play &)> recorder);

    // Records the plays of every sound player for its lifetime.
    class Recorder
    {
    public:
        Recorder();
        ~Recorder();
        Recorder(const Recorder &) = delete;
        Recorder &operator=(const Recorder &) = delete;
        const QList<Play> &plays() const { return m_plays; }

    private:
        QList<Play> m_plays;
    };

private:
    bool ensurePlayer();

    QString m_source;
    float m_volume;
    bool m_configured = false;
    // The audio module's player (Qt Multimedia is loaded with the first sound).
    QObject *m_player = nullptr;
};

} // namespace mirvanto
