#include "core/network/http_client.h"
#include "support/build_speed.h"
#include "support/fake_server.h"
#include "support/network_watch.h"
#include "support/test_main.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QJsonObject>
#include <QUrl>

#include <QCoroTask>

using namespace mirvanto;
using namespace mirvanto::test;

// A test waits on the watch and then acts on what the client did with the reply: the count
// must not run ahead of the code that awaits the reply.
class TestNetworkWatch : public mirvanto::test::TestCase
{
    Q_OBJECT

private Q_SLOTS:
    void countsAReplyOnlyOnceItsAwaiterHasIt()
    {
        FakeServer server;
        QVERIFY(server.start());
        server.on("GET", "items/", FakeReply::json(200, QJsonObject{{"id", 1}}));
        const HttpClient client{QUrl(server.apiUrl())};
        NetworkWatch watch;
        bool taken = false;
        const auto fetch = [](HttpClient client, bool *taken) -> QCoro::Task<> {
            QCoro::Task<HttpResponse> getting = client.get(QStringLiteral("items/"));
            co_await std::move(getting);
            *taken = true;
        };
        QCoro::Task<> running = fetch(client, &taken);
        // One pass of the event loop at a time, as a loaded machine may leave a test's wait
        // between the reply's end and the resumption it queues.
        QDeadlineTimer deadline(scaledMs(10000));
        while (watch.finished(QStringLiteral("/items/")) == 0 && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents);
        QCOMPARE(watch.finished(QStringLiteral("/items/")), 1);
        QVERIFY(taken);
    }
};

MIRVANTO_TEST_MAIN(TestNetworkWatch)
#include "tst_network_watch.moc"
