/*
 * Checks that LimitedWait::within settles on whichever comes first, the task it is given or the
 * limit of 100 ms. Each data row sets how long a fake request runs and how it ends; the test then
 * compares the outcome and whether an error came with it. Request and test share one bool through
 * a shared_ptr, so the test can still see an ending that falls after the wait is over.
 */
#include "core/network/http_failure.h"
#include "core/network/limited_wait.h"
#include "support/task_wait.h"
#include "support/test_main.h"

#include <QTimer>

#include <QCoroTimer>

#include <chrono>
#include <memory>
#include <stdexcept>

using namespace mirvanto;
using namespace std::chrono_literals;

namespace {

enum class Ending { Succeeds, Throws, ClientTimeout };

// A request that ends after `ms` and records that it ran to its end.
QCoro::Task<> request(int ms, Ending ending, std::shared_ptr<bool> ended)
{
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(std::chrono::milliseconds(ms));
    co_await timer;
    *ended = true;
    // The flag is set before either throw, so a request that fails also counts as ended.
    if (ending == Ending::Throws) throw std::runtime_error("refused");
    if (ending == Ending::ClientTimeout)
        throw HttpFailure(HttpFailure::Kind::Timeout, QStringLiteral("timed out"));
}

} // namespace

class TestLimitedWait : public mirvanto::test::TestCase
{
    Q_OBJECT

private Q_SLOTS:
    void settlesOnWhicheverComesFirst_data()
    {
        QTest::addColumn<int>("requestMs");
        QTest::addColumn<int>("ending");
        QTest::addColumn<int>("outcome");
        QTest::addColumn<bool>("hasError");
        const auto row = [](const char *name, int ms, Ending ending, LimitedWait::Outcome outcome,
                            bool hasError) {
            QTest::newRow(name) << ms << int(ending) << int(outcome) << hasError;
        };
        row("answered in time", 5, Ending::Succeeds, LimitedWait::Outcome::Done, false);
        row("failed in time", 5, Ending::Throws, LimitedWait::Outcome::Failed, true);
        // The outcome is TimedOut here and in the rows below, but this one carries the thrown
        // HttpFailure as its error, while the plain limit leaves the error empty.
        row("client's own time-out", 5, Ending::ClientTimeout, LimitedWait::Outcome::TimedOut,
            true);
        row("limit first", 400, Ending::Succeeds, LimitedWait::Outcome::TimedOut, false);
        row("limit first, fails later", 400, Ending::Throws, LimitedWait::Outcome::TimedOut, false);
    }
    void settlesOnWhicheverComesFirst()
    {
        QFETCH(int, requestMs);
        QFETCH(int, ending);
        QFETCH(int, outcome);
        QFETCH(bool, hasError);
        auto ended = std::make_shared<bool>(false);
        auto running = request(requestMs, Ending(ending), ended);
        // The limit lies between the two durations in the table: 5 ms ends well before 100, 400 ms
        // well after it.
        const LimitedWait wait =
            mirvanto::test::waitForTask(LimitedWait::within(std::move(running), 100));
        QCOMPARE(int(wait.outcome), outcome);
        QCOMPARE(bool(wait.error), hasError);
        // A request past the limit is not cancelled: it still runs to its end, and its late
        // answer touches nothing that is gone.
        QTRY_VERIFY(*ended);
    }
};

MIRVANTO_TEST_MAIN(TestLimitedWait)
#include "tst_limited_wait.moc"
