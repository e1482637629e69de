/*
 * Sends real HTTP requests to a server on the local machine, through QNetworkAccessManager or a
 * bare socket, and compares what the client got back with what the server recorded. A test starts
 * a server, registers its routes, sends, and lets the event loop run until the reply has finished;
 * only then are status, body and errors read. Each test makes its own server, so routes and
 * recorded requests do not carry over, while the network manager is shared. Besides plain routing,
 * the tests cover delayed replies, stopping and restarting, dropped connections and multipart
 * bodies.
 */
#include "support/fake_server.h"
#include "support/test_main.h"

#include <QElapsedTimer>
#include <QHttpMultiPart>
#include <QJsonArray>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTcpSocket>

#include <memory>

using namespace mirvanto::test;

// The fake server is a test tool: these prove it records and answers as the tests rely on.
class TestFakeServer : public mirvanto::test::TestCase
{
    Q_OBJECT

private:
    QNetworkAccessManager m_network;

    // The target goes straight after the server's address, so it needs the leading "/api/" that a
    // route given to on() leaves out. Nothing is waited for: the request proceeds once finish()
    // runs the event loop. The caller owns the reply.
    std::unique_ptr<QNetworkReply> send(FakeServer &server, const QByteArray &method,
                                        const QString &target, const QByteArray &body = {},
                                        const QByteArray &contentType = {})
    {
        QNetworkRequest request(QUrl(server.url() + target));
        if (!contentType.isEmpty()) request.setRawHeader("Content-Type", contentType);
        std::unique_ptr<QNetworkReply> reply(m_network.sendCustomRequest(request, method, body));
        return reply;
    }

    // Polls in steps of 5 ms, because qWait() runs the event loop the network manager needs to
    // make progress. True means only that the reply has ended, be it with 200, 404 or a broken
    // connection; false means the time ran out.
    static bool finish(QNetworkReply *reply, int timeoutMs = 5000)
    {
        QDeadlineTimer deadline(timeoutMs);
        while (!reply->isFinished() && !deadline.hasExpired())
            QTest::qWait(5);
        return reply->isFinished();
    }

    // A reply that never got a status line has no such attribute, and the result is then 0.
    static int statusOf(QNetworkReply *reply)
    {
        return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    }

private Q_SLOTS:
    void recordsMethodPathQueryHeadersAndBody()
    {
        FakeServer server;
        QVERIFY(server.start());
        QVERIFY(server.apiUrl().startsWith(QStringLiteral("http://127.0.0.1:")));
        QVERIFY(server.apiUrl().endsWith(QStringLiteral("/api/")));

        // The escaped blanks tell the two forms of the path apart: `path` must come out decoded as
        // "a b", while `rawPath` keeps the "%20" as sent. Query values are decoded as well.
        QNetworkRequest request(QUrl(server.apiUrl() + "items/a%20b/?page=2&search=tea%20cup"));
        request.setRawHeader("Content-Type", "application/json");
        request.setRawHeader("X-Branch-ID", "7");
        std::unique_ptr<QNetworkReply> reply(
            m_network.sendCustomRequest(request, "PATCH", R"({"name":"Tea","qty":3})"));
        QVERIFY(finish(reply.get()));

        QCOMPARE(server.requestCount(), 1);
        const FakeRequest got = server.lastRequest();
        QCOMPARE(got.method, QByteArray("PATCH"));
        QCOMPARE(got.path, QStringLiteral("/api/items/a b/"));
        QCOMPARE(got.rawPath, QByteArray("/api/items/a%20b/"));
        QCOMPARE(got.queryValue("page"), QStringLiteral("2"));
        QCOMPARE(got.queryValue("search"), QStringLiteral("tea cup"));
        QVERIFY(!got.hasQuery("missing"));
        // Sent as "X-Branch-ID" and asked for in lower case: header names are matched whatever
        // their case.
        QCOMPARE(got.header("x-branch-id"), QStringLiteral("7"));
        // httplib can add an entry of this name to a request by itself. The client did not send
        // it, so the record must not show it.
        QVERIFY(!got.hasHeader("REMOTE_ADDR"));
        QCOMPARE(got.body, QByteArray(R"({"name":"Tea","qty":3})"));
        QCOMPARE(got.jsonObject().value("qty").toInt(), 3);
        // A request is found by its decoded path below the API root or by its full raw path. The
        // method has to match too, so asking for GET finds nothing.
        QCOMPARE(server.requestsTo("PATCH", "items/a b/").size(), 1);
        QCOMPARE(server.requestsTo("PATCH", "/api/items/a%20b/").size(), 1);
        QCOMPARE(server.requestsTo("GET", "items/a b/").size(), 0);

        // Unmatched: the server's own not-found reply.
        QCOMPARE(statusOf(reply.get()), 404);
        QCOMPARE(QJsonDocument::fromJson(reply->readAll()).object().value("detail").toString(),
                 QStringLiteral("Not found."));
    }

    void routesByQueryAndNewestRouteWins()
    {
        FakeServer server;
        QVERIFY(server.start());
        server.on("GET", "items/", FakeReply::json(200, QJsonArray{1, 2}));
        // A route's query need only be part of the request's. "?search=x" fits just the plain
        // route and gets [1,2]; "?search=x&page=2" fits both, and the one added later answers [3].
        server.on("GET", "items/?page=2", FakeReply::json(200, QJsonArray{3}));

        auto first = send(server, "GET", "/api/items/?search=x");
        auto second = send(server, "GET", "/api/items/?search=x&page=2");
        QVERIFY(finish(first.get()) && finish(second.get()));
        QCOMPARE(statusOf(first.get()), 200);
        QCOMPARE(first->header(QNetworkRequest::ContentTypeHeader).toString(),
                 QStringLiteral("application/json"));
        QCOMPARE(first->readAll(), QByteArray("[1,2]"));
        QCOMPARE(second->readAll(), QByteArray("[3]"));

        // A later route overrides, here with a stateful handler.
        std::atomic<int> calls = 0;
        // The handler runs on the server's side while the test runs its event loop, which is why
        // the count is atomic. The header it sends back shows that it was handed the full path,
        // with "/api/" in front.
        server.on("GET", "items/", [&calls](const FakeRequest &request) {
            ++calls;
            return FakeReply::htmlErrorPage(502).withHeader("X-Seen", request.path.toUtf8());
        });
        auto third = send(server, "GET", "/api/items/");
        QVERIFY(finish(third.get()));
        QCOMPARE(calls.load(), 1);
        QCOMPARE(statusOf(third.get()), 502);
        QCOMPARE(third->rawHeader("X-Seen"), QByteArray("/api/items/"));
        QVERIFY(third->readAll().contains("<title>502 Bad Gateway</title>"));
    }

    void delayedReplyIsRecordedFirst()
    {
        FakeServer server;
        QVERIFY(server.start());
        server.on("POST", "slow/", FakeReply::json(201, QJsonObject{{"id", 9}}).delayed(300));

        QElapsedTimer clock;
        clock.start();
        auto reply = send(server, "POST", "/api/slow/", "{}", "application/json");
        // The request has to be recorded on arrival, not when it is answered. Otherwise this wait
        // would last as long as the delay, and the reply could already be finished at the next
        // check.
        QVERIFY(server.waitForRequests(1));
        QVERIFY(!reply->isFinished());
        QVERIFY(finish(reply.get()));
        // The clock started before the request was sent, so the whole delay of 300 ms lies within
        // it; 10 ms are left for timers that do not agree exactly.
        QVERIFY(clock.elapsed() >= 290);
        QCOMPARE(statusOf(reply.get()), 201);
        QCOMPARE(QJsonDocument::fromJson(reply->readAll()).object().value("id").toInt(), 9);
    }

    void stopEndsAPendingDelay()
    {
        // Held by pointer so that the test can destroy the server while a reply is still pending.
        auto server = std::make_unique<FakeServer>();
        QVERIFY(server->start());
        // A minute is far beyond the 3 seconds allowed below, so the test cannot pass by the delay
        // simply running out.
        server->on("GET", "hang/", FakeReply::json(200, QJsonObject{}).delayed(60000));
        auto reply = send(*server, "GET", "/api/hang/");
        // Makes sure the request is already waiting in its delay. Without this the server might be
        // destroyed before it had anything to interrupt.
        QVERIFY(server->waitForRequests(1));

        QElapsedTimer clock;
        clock.start();
        server.reset();
        QVERIFY2(clock.elapsed() < 3000, "stop() waited for the delayed reply");
        // The client must not be left hanging either: its request ends, and with an error instead
        // of the 200 that was prepared.
        QVERIFY(finish(reply.get()));
        QVERIFY(reply->error() != QNetworkReply::NoError);
    }

    // A connection the client opened and never used holds the server's threads for httplib's
    // five seconds: stop() leaves them to end by themselves, and what still comes on such a
    // connection after a restart is answered 503 and kept out of the new run's requests.
    void stopDoesNotWaitForAnUnusedConnection()
    {
        FakeServer server;
        // A connection still in the listening socket's queue when the server stops is reset,
        // not taken: the next try gives the server's thread longer to take it.
        QByteArray late;
        // The waits double from 50 to 3200 ms, at most seven tries, and end with the first one
        // that brings an answer.
        for (int wait = 50; wait <= 3200 && late.isEmpty(); wait *= 2) {
            QVERIFY(server.start());
            QTcpSocket idle;
            idle.connectToHost(QHostAddress::LocalHost, quint16(server.port()));
            // The system can complete a connection before the server's thread has taken it, so
            // being connected is not enough and the wait below is needed.
            QVERIFY(idle.waitForConnected(5000));
            QTest::qWait(wait);

            QElapsedTimer clock;
            clock.start();
            server.stop();
            // The limit lies well under httplib's five seconds, so a stop that waits for the idle
            // connection fails here.
            QVERIFY2(clock.elapsed() < 2000, "stop() waited for the unused connection");

            QVERIFY(server.start());
            // The late request asks for a route that exists in the new run. If it were let through
            // it would get 200 and be counted, instead of 503 and a count of 0.
            server.on("GET", "ping/", FakeReply::json(200, QJsonObject{}));
            idle.write("GET /api/ping/ HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
            idle.waitForBytesWritten(1000);
            // Either outcome ends the wait: an answer, or a reset that leaves `late` empty and
            // leads to the next try.
            QTRY_VERIFY(idle.bytesAvailable() > 0 ||
                        idle.state() != QAbstractSocket::ConnectedState);
            late = idle.readAll();
            QCOMPARE(server.requestCount(), 0);
            server.stop();
        }
        // Should every try have ended in a reset, `late` is still empty and the test fails here.
        QVERIFY2(late.startsWith("HTTP/1.1 503"), late.constData());

        // A fresh connection after all these restarts is served normally, and the count of 1 holds
        // this request alone.
        QVERIFY(server.start());
        server.on("GET", "ping/", FakeReply::json(200, QJsonObject{}));
        auto reply = send(server, "GET", "/api/ping/");
        QVERIFY(finish(reply.get()));
        QCOMPARE(statusOf(reply.get()), 200);
        QCOMPARE(server.requestCount(), 1);
    }

    void droppedConnectionIsANetworkError()
    {
        FakeServer server;
        QVERIFY(server.start());
        server.on("GET", "gone/", FakeReply::dropped());
        auto reply = send(server, "GET", "/api/gone/");
        QVERIFY(finish(reply.get()));
        QCOMPARE(reply->error(), QNetworkReply::RemoteHostClosedError);
        // No status line came, so the attribute is missing altogether. That tells a dropped
        // connection from an error status such as 502.
        QVERIFY(!reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid());
        // QNetworkAccessManager sends a GET once more when the connection closes unanswered.
        QVERIFY(server.requestCount() >= 1);
    }

    void parsesMultipartParts()
    {
        FakeServer server;
        QVERIFY(server.start());
        server.on("POST", "upload/", FakeReply::empty(204));

        auto *form = new QHttpMultiPart(QHttpMultiPart::FormDataType);
        QHttpPart field;
        field.setHeader(QNetworkRequest::ContentDispositionHeader, R"(form-data; name="note")");
        field.setBody("two; words");
        QHttpPart file;
        file.setHeader(QNetworkRequest::ContentDispositionHeader,
                       R"(form-data; name="image"; filename="shelf photo.png")");
        file.setHeader(QNetworkRequest::ContentTypeHeader, "image/png");
        // The length is given because the zero byte would otherwise end the string after 8 of its
        // 14 bytes. The line break followed by two dashes looks like the start of a boundary, so a
        // parser that does not compare the whole boundary would cut the file there.
        const QByteArray bytes("\x89PNG\r\n\x1a\n\0\r\n--x", 14);
        file.setBody(bytes);
        form->append(field);
        form->append(file);
        std::unique_ptr<QNetworkReply> reply(
            m_network.post(QNetworkRequest(QUrl(server.apiUrl() + "upload/")), form));
        // The form must live until it has been sent. As a child of the reply it is deleted
        // together with it.
        form->setParent(reply.get());
        QVERIFY(finish(reply.get()));
        QCOMPARE(statusOf(reply.get()), 204);

        const FakeRequest got = server.lastRequest();
        QVERIFY(got.header("content-type").startsWith("multipart/form-data; boundary="));
        QVERIFY(got.body.contains(bytes));
        QCOMPARE(got.parts.size(), 2);
        QCOMPARE(got.parts[0].name, QStringLiteral("note"));
        QCOMPARE(got.parts[0].text(), QStringLiteral("two; words"));
        QVERIFY(got.parts[0].fileName.isEmpty());
        // Looking a part up by name gives a pointer, which is checked before the lines below read
        // through it.
        const FakePart *image = got.part("image");
        QVERIFY(image);
        QCOMPARE(image->fileName, QStringLiteral("shelf photo.png"));
        QCOMPARE(image->contentType, QByteArray("image/png"));
        QCOMPARE(image->data, bytes);
    }
};

MIRVANTO_TEST_MAIN(TestFakeServer)
#include "tst_fake_server.moc"
