#pragma once

#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <QCoroTask>

#include <exception>
#include <functional>

namespace mirvanto {

// A method call of the native channel that no platform side answered (no session bus, no
// notification service, an unknown method) or that the platform side failed.
class NativeChannelError : public std::exception
{
public:
    explicit NativeChannelError(QString message)
        : m_message(std::move(message))
        , m_what(m_message.toUtf8())
    {}
    const QString &message() const { return m_message; }
    const char *what() const noexcept override { return m_what.constData(); }

private:
    QString m_message;
    QByteArray m_what;
};

// The platform side of the native channel "com.mirvanto.app/notifications": desktop
// notifications through the freedesktop Notifications service on the session bus
// (org.freedesktop.Notifications: GetCapabilities, Notify).
//
// Methods:
//  - "ensurePermission" {"request": flag} answers true when a notification service answers on
//    the session bus (a desktop has no per-program permission to ask for), false otherwise;
//  - "showNotification" {"id", "title", "body"} raises one notification; a second one with the
//    same id replaces the first while the service still shows it.
// Without a session bus, or without a service behind the name, "ensurePermission" answers false
// and "showNotification" fails with NativeChannelError. Every bus call has a short time limit.
class NativeNotificationChannel
{
public:
    NativeNotificationChannel() = delete;

    static inline const QString kName = QStringLiteral("com.mirvanto.app/notifications");
    static inline const QString kService = QStringLiteral("org.freedesktop.Notifications");
    static inline const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
    static inline const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
    static constexpr int kCallTimeoutMs = 3000;

    // Runs a method of the channel; throws NativeChannelError when nothing answers it.
    static QCoro::Task<QVariant> invokeMethod(QString method, QVariantMap arguments = {});

    struct Call
    {
        QString method;
        QVariantMap arguments;
    };
    using Answer = std::function<QVariant(const Call &)>;

    // The test seam: while a recorder lives, every call is recorded and answered by `answer`
    // (by default "ensurePermission" true and "showNotification" nothing) instead of the bus.
    // An answer may throw NativeChannelError to play a missing platform side.
    class Recorder
    {
    public:
        explicit Recorder(Answer answer = {});
        ~Recorder();
        Recorder(const Recorder &) = delete;
        Recorder &operator=(const Recorder &) = delete;

        const QList<Call> &calls() const { return m_calls; }
        // The calls of one method, in order.
        QList<Call> callsOf(const QString &method) const;
        void clear() { m_calls.clear(); }

    private:
        friend class NativeNotificationChannel;
        QList<Call> m_calls;
        Answer m_answer;
        Recorder *m_previous = nullptr;
    };

    // Tests: forgets which server ids map to shown notifications.
    static void resetForTests();

private:
    static QCoro::Task<bool> serviceAnswers();
    static QCoro::Task<> notify(qint64 id, QString title, QString body);
    static Recorder *&activeRecorder();
};

} // namespace mirvanto
