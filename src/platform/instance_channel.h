#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

class QLocalServer;

namespace mirvanto {

// The local socket between copies of the program (see platform/single_instance.h). The first
// copy listens; a second copy sends its command line and is told it was heard, then ends; the
// first copy comes forward.
class InstanceChannel : public QObject
{
    Q_OBJECT
public:
    explicit InstanceChannel(QObject *parent = nullptr);
    ~InstanceChannel() override;

    // Listens on `name`; a socket left there by a copy that died is replaced. False when it
    // cannot listen.
    bool listen(const QString &name);
    QString name() const;

    // Asks the copy listening on `name` to come forward: true once it said it heard, false when
    // none answers within `timeoutMs` (it may still be starting: connecting is tried again). A
    // copy that listens answers only once its event loop runs, which on a busy machine can be
    // long after it started to listen, hence the wide default.
    static bool tellRunning(const QString &name, const QStringList &arguments,
                            int timeoutMs = 30000);

Q_SIGNALS:
    // Another copy was started with `arguments` (its command line without the program).
    void anotherCopyStarted(const QStringList &arguments);

private:
    void accept();

    QLocalServer *m_server = nullptr;
};

} // namespace mirvanto
