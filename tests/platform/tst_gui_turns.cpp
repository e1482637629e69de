// Jobs of the GUI turn queue: each runs on a turn of its own, after what the one before posted
// was served, in the order queued; a job whose context went is dropped; coroutines woken
// together take their turns one after another.

#include "platform/gui_turns.h"

#include "support/test_main.h"

#include <QCoroTask>

#include <memory>

using namespace mirvanto;

namespace {

// Awaits its own turn, then notes in `log` whether what the coroutine before it posted was
// served, and posts its own note.
QCoro::Task<> takeTurn(std::shared_ptr<QStringList> log, QString name)
{
    co_await gui_turns::ownTurn();
    log->append(name);
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [log, name] { log->append(name + " served"); },
        Qt::QueuedConnection);
}

} // namespace

class GuiTurnsTest : public mirvanto::test::TestCase
{
    Q_OBJECT

private Q_SLOTS:
    void jobsRunOneATurnInOrder()
    {
        auto log = std::make_shared<QStringList>();
        for (const QString name : {"a", "b", "c"}) {
            gui_turns::queue(QCoreApplication::instance(), [log, name] {
                log->append(name);
                QMetaObject::invokeMethod(
                    QCoreApplication::instance(), [log, name] { log->append(name + " served"); },
                    Qt::QueuedConnection);
            });
        }
        QCOMPARE(gui_turns::pending(), 3);
        QVERIFY(log->isEmpty());
        QTRY_COMPARE(log->size(), 6);
        QCOMPARE(*log, (QStringList{"a", "a served", "b", "b served", "c", "c served"}));
        QCOMPARE(gui_turns::pending(), 0);
    }

    void jobOfAGoneContextIsDropped()
    {
        auto context = std::make_unique<QObject>();
        bool droppedRan = false;
        bool laterRan = false;
        gui_turns::queue(context.get(), [&droppedRan] { droppedRan = true; });
        gui_turns::queue(QCoreApplication::instance(), [&laterRan] { laterRan = true; });
        context.reset();
        QTRY_VERIFY(laterRan);
        QVERIFY(!droppedRan);
    }

    void coroutinesWokenTogetherTakeTurns()
    {
        auto log = std::make_shared<QStringList>();
        // Started in one go, as the waiters of one result are woken.
        QCoro::Task<> first = takeTurn(log, QStringLiteral("first"));
        QCoro::Task<> second = takeTurn(log, QStringLiteral("second"));
        QTRY_COMPARE(log->size(), 4);
        QCOMPARE(*log, (QStringList{"first", "first served", "second", "second served"}));
    }
};

MIRVANTO_TEST_MAIN(GuiTurnsTest)

#include "tst_gui_turns.moc"
