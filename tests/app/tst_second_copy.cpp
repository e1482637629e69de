// A second copy started while the first runs: it asks the first to come forward, and says
// "Mirvanto is already open" within two seconds when the first is too busy to answer.

#include "app/second_copy_notice.h"
#include "support/test_main.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <memory>

using namespace mirvanto;

namespace {

QMessageBox *shownNotice()
{
    for (QWidget *w : QApplication::topLevelWidgets()) {
        auto *box = qobject_cast<QMessageBox *>(w);
        if (box && box->objectName() == QLatin1String(SecondCopyNotice::objectName()) &&
            box->isVisible())
            return box;
    }
    return nullptr;
}

} // namespace

class TestSecondCopy : public mirvanto::test::TestCase
{
    Q_OBJECT

private Q_SLOTS:
    // A first copy that answers at once brings itself forward: no notice, exit code 0.
    void answeredAtOnce()
    {
        bool shown = false;
        QTimer probe;
        QObject::connect(&probe, &QTimer::timeout, [&] { shown = shown || shownNotice(); });
        probe.start(10);
        bool stillAsking = true;
        QCOMPARE(SecondCopyNotice::handOver([] { return true; }, 1000, &stillAsking), 0);
        QVERIFY(!shown);
        QVERIFY(!stillAsking);
    }

    // A frozen first copy: the notice shows within 2 s while the wait goes on behind it, and
    // closes by itself once the first copy hears.
    void frozenFirstCopyGetsTheNoticeAtOnce()
    {
        auto release = std::make_shared<std::atomic<bool>>(false);
        QElapsedTimer since;
        qint64 shownAfter = -1;
        QTimer probe;
        QObject::connect(&probe, &QTimer::timeout, [&] {
            QMessageBox *box = shownNotice();
            if (!box || shownAfter >= 0) return;
            shownAfter = since.elapsed();
            QCOMPARE(box->text(), QString::fromUtf8(SecondCopyNotice::text()));
            QVERIFY(box->text().startsWith("Mirvanto is already open"));
            // The first copy thaws and hears.
            *release = true;
        });
        probe.start(10);
        since.start();
        bool stillAsking = true;
        const int code = SecondCopyNotice::handOver(
            [release] {
                while (!*release)
                    QThread::msleep(5);
                return true;
            },
            1000, &stillAsking);
        QCOMPARE(code, 0);
        QVERIFY(shownAfter >= 0);
        QVERIFY2(shownAfter < 2000, qPrintable(QString::number(shownAfter)));
        QVERIFY(!shownNotice());
        QVERIFY(!stillAsking);
    }

    // Nobody answers: the notice stays until it is closed, and the copy ends with 1; closed
    // while the wait still runs, the copy ends without waiting for it.
    void unheard_data()
    {
        QTest::addColumn<bool>("waitEnds");
        QTest::newRow("the wait ended unheard") << true;
        QTest::newRow("closed while still waiting") << false;
    }
    void unheard()
    {
        QFETCH(bool, waitEnds);
        auto release = std::make_shared<std::atomic<bool>>(false);
        QTimer probe;
        QObject::connect(&probe, &QTimer::timeout, [&] {
            if (QMessageBox *box = shownNotice()) box->done(QMessageBox::Ok);
        });
        probe.start(10);
        bool stillAsking = false;
        const int code = SecondCopyNotice::handOver(
            [release, waitEnds] {
                while (!waitEnds && !*release)
                    QThread::msleep(5);
                return false;
            },
            waitEnds ? 5000 : 50, &stillAsking);
        QCOMPARE(code, 1);
        QCOMPARE(stillAsking, !waitEnds);
        *release = true; // the thread left behind ends too
    }
};

MIRVANTO_TEST_MAIN(TestSecondCopy)
#include "tst_second_copy.moc"
