/*
 * Checks the notification bridge twice over: against a recorder that captures channel calls, and
 * against a fake service object on the session bus. With a recorder in place, the tests look at
 * method names and arguments, or make the handler throw or give an answer of the wrong type. The
 * bus test uses no recorder, so a call travels over D-Bus to the fake service, which stores what
 * it received and hands out ids. The channel is reset before the tests run, and the bus test skips
 * itself when it has no bus or cannot own the service name.
 */
#include "features/admin/notifications/tillora_system_notifications.h"
#include "platform/native_notification_channel.h"
#include "support/test_main.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>

using namespace mirvanto;
using mirvanto::test::waitForTask;

namespace {

// A stand-in for the desktop's notification service.
class FakeNotificationService : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    struct Shown
    {
        uint replacesId;
        QString summary;
        QString body;
    };
    QList<Shown> shown;
    // Incremented before use, so the first fresh notification gets 41, the number the bus test
    // expects back as replacesId.
    uint nextId = 40;

public Q_SLOTS:
    QStringList GetCapabilities() { return {QStringLiteral("body")}; }
    uint Notify(const QString &, uint replacesId, const QString &, const QString &summary,
                const QString &body, const QStringList &, const QVariantMap &, int)
    {
        shown.push_back({replacesId, summary, body});
        // A replacement keeps its number and a fresh one takes the next: 0 gives 41, then 41 gives
        // 41, then 0 gives 42.
        return replacesId ? replacesId : ++nextId;
    }
};

// A name of its own lets the test open and drop this connection without touching the shared
// sessionBus() one.
const QString kConnection = QStringLiteral("mirvanto-fake-notifications");

} // namespace

class TestNativeNotifications : public mirvanto::test::TestCase
{
    Q_OBJECT

protected:
    void setUp() override { NativeNotificationChannel::resetForTests(); }

private Q_SLOTS:
    void bridgeSpeaksToTheChannel()
    {
        NativeNotificationChannel::Recorder channel;
        QVERIFY(waitForTask(TilloraSystemNotifications::ensurePermission()));
        waitForTask(TilloraSystemNotifications::show(6, QStringLiteral("T"), QStringLiteral("B")));
        // Exactly two calls: show does not ask for permission by itself.
        QCOMPARE(channel.calls().size(), 2);
        QCOMPARE(channel.calls().at(0).method, QStringLiteral("ensurePermission"));
        QCOMPARE(channel.calls().at(0).arguments.value(QStringLiteral("request")), QVariant(true));
        QCOMPARE(channel.calls().at(1).method, QStringLiteral("showNotification"));
        QCOMPARE(channel.calls().at(1).arguments,
                 QVariantMap({{QStringLiteral("id"), qint64(6)},
                              {QStringLiteral("title"), QStringLiteral("T")},
                              {QStringLiteral("body"), QStringLiteral("B")}}));
    }

    void missingPlatformSideReadsFalse()
    {
        NativeNotificationChannel::Recorder channel(
            [](const NativeNotificationChannel::Call &) -> QVariant {
                throw NativeChannelError(QStringLiteral("no platform side"));
            });
        QVERIFY(!waitForTask(TilloraSystemNotifications::ensurePermission(false)));
        // There is no result to compare; the point is that show runs to its end although the
        // channel throws.
        waitForTask(TilloraSystemNotifications::show(1, QStringLiteral("T"), QStringLiteral("B")));
        // An answer that is not the boolean true is no permission either.
        NativeNotificationChannel::Recorder text([](const NativeNotificationChannel::Call &) {
            // QVariant would convert this text to true, so only a check of the type itself gives
            // false here.
            return QVariant(QStringLiteral("true"));
        });
        QVERIFY(!waitForTask(TilloraSystemNotifications::ensurePermission()));
    }

    // Against a notification service on the (private) session bus of the test run.
    void raisesDesktopNotificationsOverDBus()
    {
        if (!QDBusConnection::sessionBus().isConnected()) QSKIP("no session bus");
        QDBusConnection bus =
            QDBusConnection::connectToBus(QDBusConnection::SessionBus, kConnection);
        if (!bus.isConnected()) QSKIP("no session bus");
        FakeNotificationService service;
        // Registration fails when another program owns the name; skipping then keeps the test's
        // messages off a real desktop.
        if (!bus.registerService(NativeNotificationChannel::kService))
            QSKIP("a notification service already runs on this bus");
        QVERIFY(bus.registerObject(NativeNotificationChannel::kPath, &service,
                                   QDBusConnection::ExportAllSlots));

        QVERIFY(waitForTask(TilloraSystemNotifications::ensurePermission()));
        // The first show of id 6 sends 0 and is given 41; the second sends that 41; id 7 has
        // nothing to replace and sends 0 again.
        waitForTask(TilloraSystemNotifications::show(6, QStringLiteral("Invoice overdue"),
                                                     QStringLiteral("Pay INV-1042")));
        waitForTask(TilloraSystemNotifications::show(6, QStringLiteral("Invoice overdue"),
                                                     QStringLiteral("Still due")));
        waitForTask(TilloraSystemNotifications::show(7, QStringLiteral("Low stock"), QString()));
        QCOMPARE(service.shown.size(), 3);
        QCOMPARE(service.shown.at(0).summary, QStringLiteral("Invoice overdue"));
        QCOMPARE(service.shown.at(0).body, QStringLiteral("Pay INV-1042"));
        QCOMPARE(service.shown.at(0).replacesId, 0u);
        QCOMPARE(service.shown.at(1).replacesId, 41u); // the same id replaces the shown one
        QCOMPARE(service.shown.at(2).replacesId, 0u);

        // Once the service is gone: no permission, and showing fails quietly.
        bus.unregisterObject(NativeNotificationChannel::kPath);
        bus.unregisterService(NativeNotificationChannel::kService);
        QVERIFY(!waitForTask(TilloraSystemNotifications::ensurePermission()));
        waitForTask(TilloraSystemNotifications::show(8, QStringLiteral("T"), QStringLiteral("B")));
        // Still three, so the last show did not reach the fake service.
        QCOMPARE(service.shown.size(), 3);
        QDBusConnection::disconnectFromBus(kConnection);
    }
};

MIRVANTO_TEST_MAIN(TestNativeNotifications)
#include "tst_native_notifications.moc"
