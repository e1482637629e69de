// One copy of the program per user's stored files: the lock beside the preferences and the
// local socket through which a later copy asks the first to come forward.

#include "platform/instance_channel.h"
#include "platform/single_instance.h"
#include "support/test_main.h"

#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QThread>

#include <atomic>

using namespace mirvanto;

class TestSingleInstance : public mirvanto::test::TestCase
{
    Q_OBJECT

private Q_SLOTS:
    // The first claim holds the lock; another, while it is held, finds the copy running; once
    // the holder ends, the next copy is the first again.
    void claimIsHeldWhileTheFirstCopyRuns()
    {
        std::unique_ptr<ProcessLock> first;
        QCOMPARE(SingleInstance::claim(first), SingleInstance::Claim::First);
        QVERIFY(first);
        std::unique_ptr<ProcessLock> second;
        QCOMPARE(SingleInstance::claim(second), SingleInstance::Claim::Running);
        QVERIFY(!second);
        first.reset();
        QCOMPARE(SingleInstance::claim(second), SingleInstance::Claim::First);
    }

    // A later copy's command line reaches the listening copy, which says it heard; the later
    // copy learns it was heard. A socket file a killed copy left behind is taken over.
    void laterCopyIsHeard()
    {
        const QString name = SingleInstance::channelName();
        QVERIFY2(name.size() < 100, qPrintable(name));
        // What a copy killed while listening leaves: a socket file nobody answers.
        {
            QFile stale(name);
            QVERIFY(stale.open(QIODevice::WriteOnly));
        }
        InstanceChannel channel;
        QVERIFY(channel.listen(name));
        QSignalSpy started(&channel, &InstanceChannel::anotherCopyStarted);

        std::atomic<int> heard{-1};
        QThread *later = QThread::create([&] {
            heard = InstanceChannel::tellRunning(name, {QStringLiteral("#/sales")}, 10000);
        });
        later->start();
        QTRY_COMPARE_WITH_TIMEOUT(heard.load(), 1, 15000);
        QVERIFY(later->wait(5000));
        delete later;
        QCOMPARE(started.count(), 1);
        QCOMPARE(started.first().first().toStringList(), QStringList{"#/sales"});
    }

    // A copy that listens but is still building its window answers once its event loop runs,
    // which on a busy machine can be many seconds later: the later copy waits for it rather
    // than report that the first one cannot be reached.
    void aCopyStillStartingIsWaitedFor()
    {
        const QString name = SingleInstance::channelName();
        InstanceChannel channel;
        QVERIFY(channel.listen(name));
        QSignalSpy started(&channel, &InstanceChannel::anotherCopyStarted);

        std::atomic<int> heard{-1};
        QThread *later = QThread::create(
            [&] { heard = InstanceChannel::tellRunning(name, {QStringLiteral("#/sales")}); });
        later->start();
        // The first copy's main thread is busy starting: nothing answers the socket meanwhile.
        QThread::sleep(12);
        QTRY_COMPARE_WITH_TIMEOUT(heard.load(), 1, 30000);
        QVERIFY(later->wait(5000));
        delete later;
        QCOMPARE(started.count(), 1);
    }

    // No copy listening: the later copy gives up after its wait, without hanging.
    void nobodyListening()
    {
        QElapsedTimer waited;
        waited.start();
        QVERIFY(!InstanceChannel::tellRunning(SingleInstance::channelName() + "-none", {}, 400));
        QVERIFY(waited.elapsed() < 5000);
    }
};

MIRVANTO_TEST_MAIN(TestSingleInstance)
#include "tst_single_instance.moc"
