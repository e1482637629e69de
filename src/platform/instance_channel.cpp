/*
 * Hands the command line of a newly started copy to the copy already running, over a local socket.
 * The sending side is one static, blocking call that needs no event loop and keeps retrying until
 * its deadline. The receiving side is driven by signals: listen() opens the server, accept() takes
 * each connection, and a complete line is answered before anotherCopyStarted() is emitted. Each
 * accepted socket looks after its own end, through a timer and its disconnected signal.
 */
#include "platform/instance_channel.h"

#include <QDeadlineTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLoggingCategory>
#include <QThread>
#include <QTimer>

#include <algorithm>

namespace mirvanto {

Q_LOGGING_CATEGORY(lcInstance, "mirvanto.instance")

namespace {

// One message each way: the command line as a JSON list and a newline; "ok" and a newline.
constexpr qint64 kMaxMessageBytes = 64 * 1024;
const QByteArray kHeard = QByteArrayLiteral("ok\n");

} // namespace

InstanceChannel::InstanceChannel(QObject *parent)
    : QObject(parent)
    , m_server(new QLocalServer(this))
{
    // Socket options take effect only when set before listen(); this one limits connecting to the
    // same user.
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, &InstanceChannel::accept);
}

InstanceChannel::~InstanceChannel() = default;

bool InstanceChannel::listen(const QString &name)
{
    // Only the copy holding the instance lock listens: a socket already there is a dead copy's.
    QLocalServer::removeServer(name);
    if (!m_server->listen(name)) {
        qCWarning(lcInstance) << "cannot listen for other copies:" << m_server->errorString();
        return false;
    }
    return true;
}

QString InstanceChannel::name() const
{
    return m_server->fullServerName();
}

void InstanceChannel::accept()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        // A pending socket belongs to the server; from here the channel owns it until it
        // disconnects.
        socket->setParent(this);
        auto *timer = new QTimer(socket);
        timer->setSingleShot(true);
        // A peer that connects but stays silent is dropped; the timer is the socket's child and
        // goes with it.
        connect(timer, &QTimer::timeout, socket, &QLocalSocket::abort);
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            if (socket->bytesAvailable() > kMaxMessageBytes) {
                socket->abort();
                return;
            }
            // A message can arrive in pieces, so nothing is read until its newline is there.
            if (!socket->canReadLine()) return;
            const QJsonArray list = QJsonDocument::fromJson(socket->readLine()).array();
            QStringList arguments;
            for (const QJsonValue &v : list) {
                if (v.isString()) arguments << v.toString();
            }
            // The reply goes out before the signal, so slow handlers do not keep the other copy
            // waiting.
            socket->write(kHeard);
            socket->flush();
            socket->disconnectFromServer();
            qCInfo(lcInstance) << "another copy was started: this one comes forward";
            Q_EMIT anotherCopyStarted(arguments);
        });
        timer->start(5000);
    }
}

bool InstanceChannel::tellRunning(const QString &name, const QStringList &arguments, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    QByteArray message =
        QJsonDocument(QJsonArray::fromStringList(arguments)).toJson(QJsonDocument::Compact);
    message += '\n';
    while (!deadline.hasExpired()) {
        QLocalSocket socket;
        socket.connectToServer(name);
        // The floor of 1 ms covers a deadline that passes between the loop's test and this call.
        if (!socket.waitForConnected(int(std::max<qint64>(1, deadline.remainingTime())))) {
            // The first copy holds the lock but may not listen yet: it is still starting.
            QThread::msleep(100);
            continue;
        }
        socket.write(message);
        if (!socket.waitForBytesWritten(int(std::max<qint64>(1, deadline.remainingTime()))))
            continue;
        QByteArray reply;
        while (!reply.contains('\n') && !deadline.hasExpired()) {
            if (!socket.waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime())))) break;
            reply += socket.readAll();
        }
        if (reply.startsWith(kHeard)) return true;
    }
    return false;
}

} // namespace mirvanto
