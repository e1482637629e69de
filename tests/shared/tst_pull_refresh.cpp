// Pulling a list down past its top asks for a reload once: a wheel step turned up at the top,
// one whole touch-pad gesture, never a turn down, never below the top and never while a load
// still runs.

#include "shared/ui/tillora_pull_refresh.h"

#include "support/pull_down.h"
#include "support/test_main.h"

#include <QListWidget>
#include <QScrollBar>

using namespace mirvanto;
using namespace mirvanto::test;

class TestPullRefresh : public TestCase
{
    Q_OBJECT

private Q_SLOTS:
    // Each row sets the state of the list and the wheel input; `asked` is the number of reloads
    // the first pull must bring, 1 or 0.
    void asksOncePerPull_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<bool>("scrolled");
        QTest::addColumn<bool>("busy");
        QTest::addColumn<int>("dy");
        QTest::addColumn<bool>("gesture");
        QTest::addColumn<int>("asked");
        QTest::newRow("short list, wheel up") << 3 << false << false << 120 << false << 1;
        QTest::newRow("long list at its top") << 200 << false << false << 120 << false << 1;
        QTest::newRow("wheel down") << 200 << false << false << -120 << false << 0;
        QTest::newRow("below the top") << 200 << true << false << 120 << false << 0;
        QTest::newRow("while a load runs") << 3 << false << true << 120 << false << 0;
        QTest::newRow("one touch-pad gesture") << 3 << false << false << 40 << true << 1;
    }
    void asksOncePerPull()
    {
        QFETCH(int, rows);
        QFETCH(bool, scrolled);
        QFETCH(bool, busy);
        QFETCH(int, dy);
        QFETCH(bool, gesture);
        QFETCH(int, asked);
        QListWidget list;
        for (int i = 0; i < rows; ++i)
            list.addItem(QStringLiteral("Row %1").arg(i));
        list.resize(240, 200);
        list.show();
        // The wait lets the list be laid out, so 200 rows have a scroll range before the next line
        // moves the bar to its maximum.
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        if (scrolled) list.verticalScrollBar()->setValue(list.verticalScrollBar()->maximum());
        int count = 0;
        // `count` is captured by reference so the test sees the calls, while `busy` is copied and
        // stays the same for the whole row.
        TilloraPullRefresh::install(
            &list, [&] { ++count; }, [busy] { return busy; });
        if (gesture) {
            // Begin and end carry no turn. Between them come five updates of 40 and one momentum
            // step of 40, 240 upward in total, and together they must count as one pull.
            wheelOver(&list, 0, Qt::ScrollBegin);
            for (int i = 0; i < 5; ++i)
                wheelOver(&list, dy, Qt::ScrollUpdate);
            wheelOver(&list, dy, Qt::ScrollMomentum);
            wheelOver(&list, 0, Qt::ScrollEnd);
        } else {
            wheelOver(&list, dy);
        }
        QCOMPARE(count, asked);
        // The next pull asks again.
        if (asked == 1) {
            // The second gesture starts with its own ScrollBegin, while a plain wheel step has no
            // phase and stands alone. `count` is not reset, so the total must reach 2.
            if (gesture) wheelOver(&list, 0, Qt::ScrollBegin);
            wheelOver(&list, dy, gesture ? Qt::ScrollUpdate : Qt::NoScrollPhase);
            QCOMPARE(count, 2);
        }
    }
};

MIRVANTO_TEST_MAIN(TestPullRefresh)
#include "tst_pull_refresh.moc"
