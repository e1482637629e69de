/*
 * Carries out the calls of the notification channel, either through a test recorder or over the
 * session bus. A call goes to the active recorder first and, if there is one, never reaches the
 * bus. Otherwise the method name picks between probing the service and raising a notification, and
 * both wait for the reply without blocking the thread. The ids the service hands back are kept in
 * a process-wide table, so a later notification can replace an earlier one.
 */
#include "platform/native_notification_channel.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingReply>
#include <QHash>
#include <QStringList>

#include <QCoroDBus>

namespace mirvanto {

namespace {

const QString &methodEnsurePermission()
{
    static const QString name = QStringLiteral("ensurePermission");
    return name;
}

const QString &methodShowNotification()
{
    static const QString name = QStringLiteral("showNotification");
    return name;
}

// Server notification id -> the id the notification service gave the shown notification.
QHash<qint64, uint> &shownIds()
{
    static QHash<qint64, uint> ids;
    return ids;
}

QDBusMessage capabilitiesCall()
{
    return QDBusMessage::createMethodCall(
        NativeNotificationChannel::kService, NativeNotificationChannel::kPath,
        NativeNotificationChannel::kInterface, QStringLiteral("GetCapabilities"));
}

// An unset or blank program name falls back to a fixed one.
QString applicationName()
{
    const QString name = QCoreApplication::applicationName().trimmed();
    return name.isEmpty() ? QStringLiteral("Mirvanto") : name;
}

// The argument types make up the D-Bus signature of Notify, so the uint and the qint32 must stay
// as they are. A replacesId of 0 asks for a new notification; the last argument, -1, leaves the
// display time to the service.
QDBusMessage notifyCall(uint replacesId, const QString &title, const QString &body)
{
    QDBusMessage message = QDBusMessage::createMethodCall(
        NativeNotificationChannel::kService, NativeNotificationChannel::kPath,
        NativeNotificationChannel::kInterface, QStringLiteral("Notify"));
    message << applicationName() << replacesId << QString() << title << body << QStringList()
            << QVariantMap() << qint32(-1);
    return message;
}

QVariant defaultAnswer(const NativeNotificationChannel::Call &call)
{
    if (call.method == methodEnsurePermission()) return true;
    return {};
}

[[noreturn]] void throwNoService()
{
    throw NativeChannelError(QStringLiteral("No notification service answers on the session bus."));
}

[[noreturn]] void throwUnknownMethod(const QString &method)
{
    throw NativeChannelError(
        QStringLiteral("Unknown method %1 on %2").arg(method, NativeNotificationChannel::kName));
}

// A missing or non-numeric id becomes 0, which notify treats as no id: such a notification
// replaces nothing and is not remembered.
qint64 idArgument(const QVariantMap &arguments)
{
    bool ok = false;
    const qint64 id = arguments.value(QStringLiteral("id")).toLongLong(&ok);
    return ok ? id : 0;
}

QString textArgument(const QVariantMap &arguments, const char *key)
{
    return arguments.value(QString::fromLatin1(key)).toString();
}

} // namespace

// Returns the pointer by reference, so that recorders can set and restore it.
NativeNotificationChannel::Recorder *&NativeNotificationChannel::activeRecorder()
{
    static Recorder *recorder = nullptr;
    return recorder;
}

NativeNotificationChannel::Recorder::Recorder(Answer answer)
    : m_answer(std::move(answer))
{
    // Recorders nest: the newest gets the calls and puts the previous one back when it goes. They
    // must therefore be destroyed in the reverse order of their making.
    m_previous = activeRecorder();
    activeRecorder() = this;
}

NativeNotificationChannel::Recorder::~Recorder()
{
    activeRecorder() = m_previous;
}

QList<NativeNotificationChannel::Call>
NativeNotificationChannel::Recorder::callsOf(const QString &method) const
{
    QList<Call> out;
    for (const Call &call : m_calls) {
        if (call.method == method) out.push_back(call);
    }
    return out;
}

void NativeNotificationChannel::resetForTests()
{
    shownIds().clear();
}

QCoro::Task<QVariant> NativeNotificationChannel::invokeMethod(QString method, QVariantMap arguments)
{
    if (Recorder *recorder = activeRecorder()) {
        Call call{method, arguments};
        // Recorded before the answer runs, so a call whose answer throws is in the list too.
        recorder->m_calls.push_back(call);
        co_return recorder->m_answer ? recorder->m_answer(call) : defaultAnswer(call);
    }
    if (method == methodEnsurePermission()) {
        const bool answers = co_await serviceAnswers();
        co_return QVariant(answers);
    }
    if (method == methodShowNotification()) {
        co_await notify(idArgument(arguments), textArgument(arguments, "title"),
                        textArgument(arguments, "body"));
        co_return QVariant();
    }
    // Thrown inside the coroutine, so the error reaches the caller when the task is awaited.
    throwUnknownMethod(method);
}

// Any reply without an error counts as an answer; the capabilities themselves are not read.
QCoro::Task<bool> NativeNotificationChannel::serviceAnswers()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) co_return false;
    QDBusPendingCall pending = bus.asyncCall(capabilitiesCall(), kCallTimeoutMs);
    co_await pending;
    co_return !pending.isError();
}

QCoro::Task<> NativeNotificationChannel::notify(qint64 id, QString title, QString body)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) throwNoService();
    // An id not shown before gives 0, a new notification.
    const uint replaces = shownIds().value(id, 0);
    QDBusPendingCall pending = bus.asyncCall(notifyCall(replaces, title, body), kCallTimeoutMs);
    co_await pending;
    // The typed reply is also an error when the service returns something other than one uint.
    QDBusPendingReply<uint> reply(pending);
    if (reply.isError()) throwNoService();
    // If the service answers 42 for server id 7, the next call with id 7 sends 42 as the
    // notification to replace.
    if (id != 0) shownIds().insert(id, reply.value());
}

} // namespace mirvanto
