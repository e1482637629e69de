#include "core/network/http_client.h"
#include "support/build_speed.h"
#include "support/fake_server.h"
#include "support/task_wait.h"
#include "support/test_main.h"

#include <QCoroTask>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QScopeGuard>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <thread>

#include <httplib.h>

#if MIRVANTO_ADDRESS_SANITIZER
#include <sanitizer/allocator_interface.h>
#endif

using namespace mirvanto;
using mirvanto::test::FakeReply;
using mirvanto::test::FakeServer;

Q_DECLARE_METATYPE(mirvanto::HttpFailure::Kind)

namespace {
// Runs a request and gives the failure it ended with; fails the test when it succeeded.
std::optional<HttpFailure> failureOf(QCoro::Task<HttpResponse> task, bool readJson = false)
{
    try {
        auto response = test::waitForTask(std::move(task));
        if (readJson) (void)response.json();
    } catch (const HttpFailure &failure) {
        return failure;
    }
    return std::nullopt;
}

// The client's bounds on a reply's body: an answer, and a file a transfer brings back.
constexpr qint64 kMaxReplyBytes = 32LL * 1024 * 1024;
constexpr qint64 kMaxTransferBytes = 512LL * 1024 * 1024;

// A line of /proc/self/status ("VmRSS", "VmHWM") in MB; -1 when it cannot be read.
double statusMb(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    const QByteArray prefix = QByteArray(field) + ':';
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').first().toDouble() / 1024.0;
    }
    return -1;
}

// What the process holds now, in MB: its resident size. The address sanitizer's allocator keeps
// freed blocks aside a while instead of using them again, so there every block the network
// passes through adds to the resident size: what is allocated and not yet freed is counted.
double heldMb()
{
#if MIRVANTO_ADDRESS_SANITIZER
    return double(__sanitizer_get_current_allocated_bytes()) / (1024 * 1024);
#else
    return statusMb("VmRSS");
#endif
}

// Starts the peak (VmHWM) again from the present size.
void resetPeakMemory()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly)) clear.write("5");
}

int freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const int port = probe.serverPort();
    probe.close();
    return port;
}
} // namespace

class TestHttpClient : public mirvanto::test::TestCase
{
    Q_OBJECT

private:
    FakeServer m_server;
    // The limits are a plain build's; a slower build's client waits as much longer.
    HttpClient client(int connectMs = 2000, int receiveMs = 2000) const
    {
        return HttpClient(QUrl(m_server.apiUrl()), test::scaledMs(connectMs),
                          test::scaledMs(receiveMs));
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY(m_server.start()); }

protected:
    void setUp() override
    {
        m_server.clearRoutes();
        m_server.clearRequests();
    }

private Q_SLOTS:
    void sendsMethodPathQueryHeadersAndBody()
    {
        m_server.on("POST", "sales/", FakeReply::json(201, QJsonObject{{"id", 5}}));
        HttpClient c = client();
        c.headers().insert("Accept", "application/json");
        HttpOptions options;
        options.query.addQueryItem("branch", "2");
        options.query.addQueryItem("q", "a b&c");
        options.headers.insert("X-Expense-Context", "1");
        const auto response =
            test::waitForTask(c.post("/sales/", QJsonObject{{"total", "12.50"}}, options));
        QCOMPARE(response.status(), 201);
        QCOMPARE(response.object().value("id").toInt(), 5);

        const auto req = m_server.lastRequest();
        QCOMPARE(req.method, QByteArray("POST"));
        QCOMPARE(req.path, QString("/api/sales/"));
        QCOMPARE(req.queryValue("branch"), QString("2"));
        QCOMPARE(req.queryValue("q"), QString("a b&c"));
        QCOMPARE(req.header("Accept"), QString("application/json"));
        QCOMPARE(req.header("X-Expense-Context"), QString("1"));
        QCOMPARE(req.jsonObject().value("total").toString(), QString("12.50"));
    }

    // A request is under way as soon as it is made: one made before a long piece of work on
    // the caller's thread (a redraw) has its connection opened while that work still goes on.
    void requestStartsBeforeTheCallerReturnsToTheEventLoop()
    {
        std::promise<quint16> port;
        std::atomic<bool> connected = false;
        std::thread server([&port, &connected] {
            QTcpServer listener;
            listener.listen(QHostAddress::LocalHost, 0);
            port.set_value(listener.serverPort());
            if (!listener.waitForNewConnection(5000)) return;
            connected = true;
            QTcpSocket *socket = listener.nextPendingConnection();
            QByteArray seen;
            while (!seen.endsWith("}") && socket->waitForReadyRead(5000))
                seen += socket->readAll();
            socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n"
                          "Content-Length: 2\r\nConnection: close\r\n\r\n{}");
            socket->waitForBytesWritten(5000);
            socket->disconnectFromHost();
            if (socket->state() != QAbstractSocket::UnconnectedState)
                socket->waitForDisconnected(5000);
        });
        HttpClient c(QUrl(QStringLiteral("http://127.0.0.1:%1/api/").arg(port.get_future().get())),
                     2000, 2000);
        QCoro::Task<HttpResponse> pending = c.post("ping/", QJsonObject{{"n", 1}});
        QElapsedTimer busy;
        busy.start();
        while (!connected && busy.elapsed() < 3000)
            QThread::msleep(5);
        const bool startedAtOnce = connected;
        int status = 0;
        try {
            status = test::waitForTask(std::move(pending)).status();
        } catch (...) {
        }
        server.join();
        QVERIFY(startedAtOnce);
        QCOMPARE(status, 200);
    }

    // However fast the answer, it reaches the caller from the event loop, never inside the call
    // that asked: a page asking from its constructor is not yet where the answer must find it.
    void anAnswerNeverArrivesInsideTheCall()
    {
        m_server.on("GET", "ping/", FakeReply::json(200, QJsonObject{}));
        // A manager that, once it has handed the request on, waits for the answer to be in:
        // the slowest a caller's thread can be between asking and returning.
        class SlowCaller : public QNetworkAccessManager
        {
        public:
            explicit SlowCaller(FakeServer &server)
                : m_server(server)
            {}

        protected:
            QNetworkReply *createRequest(Operation op, const QNetworkRequest &request,
                                         QIODevice *data) override
            {
                QNetworkReply *reply = QNetworkAccessManager::createRequest(op, request, data);
                waitForTheAnswer();
                return reply;
            }

        private:
            void waitForTheAnswer()
            {
                QElapsedTimer waited;
                waited.start();
                while (m_server.requestCount() == 0 && waited.elapsed() < 3000)
                    QThread::msleep(2);
                QThread::msleep(test::scaledMs(150));
            }
            FakeServer &m_server;
        };
        SlowCaller manager(m_server);
        manager.setAutoDeleteReplies(false);
        HttpClient::setNetworkManagerForTests(&manager);
        const auto restore = qScopeGuard([] { HttpClient::setNetworkManagerForTests(nullptr); });
        HttpClient c = client();
        bool answered = false;
        auto ask = [&]() -> QCoro::Task<> {
            co_await c.get("ping/");
            answered = true;
        };
        QCoro::Task<> pending = ask();
        const bool answeredInside = answered;
        test::waitForTask(std::move(pending));
        QVERIFY(!answeredInside);
        QVERIFY(answered);
    }

    void interceptorSeesFinalRequest()
    {
        m_server.on("GET", "ping/", FakeReply::json(200, QJsonObject{}));
        HttpClient c = client();
        c.headers().insert("X-Trace", "default");
        c.addInterceptor([](HttpRequest &r) { setHeader(r.headers, "x-trace", "stamped"); });
        test::waitForTask(c.get("ping/"));
        QCOMPARE(m_server.lastRequest().header("X-Trace"), QString("stamped"));
    }

    void multipartFieldsAndFiles()
    {
        m_server.on("POST", "products/products/1/image/", FakeReply::json(200, QJsonObject{}));
        HttpMultipart form;
        form.addField("name", "Tea \"green\"");
        form.addFile("image", "p.jpg", QByteArray("\xff\xd8\x00jpeg", 7), "image/jpeg");
        test::waitForTask(client().sendMultipart("products/products/1/image/", form));
        const auto req = m_server.lastRequest();
        QVERIFY(req.header("Content-Type").startsWith("multipart/form-data; boundary="));
        QVERIFY(req.part("name"));
        QCOMPARE(req.part("name")->text(), QString("Tea \"green\""));
        QVERIFY(req.part("image"));
        QCOMPARE(req.part("image")->fileName, QString("p.jpg"));
        QCOMPARE(req.part("image")->data, QByteArray("\xff\xd8\x00jpeg", 7));
    }

    // A body going out tells its progress to the caller, ending with every byte sent.
    void uploadProgressReachesTheCaller()
    {
        m_server.on("POST", "inventory/counts/1/upload-excel/",
                    FakeReply::json(200, QJsonObject{}));
        HttpMultipart form;
        form.addFile("file", "count.xlsx", QByteArray(2 * 1024 * 1024, 'x'),
                     "application/octet-stream");
        QList<QPair<qint64, qint64>> reports;
        HttpOptions options;
        options.uploadProgress = [&reports](qint64 sent, qint64 total) {
            reports.append({sent, total});
        };
        test::waitForTask(
            client().sendMultipart("inventory/counts/1/upload-excel/", form, options));
        QVERIFY(!reports.isEmpty());
        const qint64 total = reports.last().second;
        QVERIFY(total > 2 * 1024 * 1024);
        QCOMPARE(reports.last().first, total);
        for (int i = 1; i < reports.size(); ++i)
            QVERIFY(reports.at(i).first >= reports.at(i - 1).first);
    }

    void failuresByKind_data()
    {
        QTest::addColumn<FakeReply>("reply");
        QTest::addColumn<bool>("readJson");
        QTest::addColumn<HttpFailure::Kind>("kind");
        QTest::addColumn<int>("status");
        QTest::newRow("500 html page")
            << FakeReply::htmlErrorPage(500) << false << HttpFailure::Kind::BadResponse << 500;
        QTest::newRow("400 field errors")
            << FakeReply::json(400, QJsonObject{{"email", QJsonArray{"Enter a valid email."}}})
            << false << HttpFailure::Kind::BadResponse << 400;
        QTest::newRow("401") << FakeReply::json(401, QJsonObject{{"detail", "No."}}) << false
                             << HttpFailure::Kind::BadResponse << 401;
        QTest::newRow("404 empty")
            << FakeReply::empty(404) << false << HttpFailure::Kind::BadResponse << 404;
        QTest::newRow("malformed json in 200")
            << FakeReply::json(200, "{\"id\": 1,") << true << HttpFailure::Kind::BadData << 200;
        QTest::newRow("dropped connection")
            << FakeReply::dropped() << false << HttpFailure::Kind::Connection << 0;
        QTest::newRow("slow reply") << FakeReply::json(200, QJsonObject{}).delayed(1500) << false
                                    << HttpFailure::Kind::Timeout << 0;
    }
    void failuresByKind()
    {
        QFETCH(FakeReply, reply);
        QFETCH(bool, readJson);
        QFETCH(HttpFailure::Kind, kind);
        QFETCH(int, status);
        m_server.on("GET", "thing/", reply);
        const auto failure = failureOf(client(300, 300).get("thing/"), readJson);
        QVERIFY(failure);
        QCOMPARE(failure->kind(), kind);
        QCOMPARE(failure->status(), status);
        QVERIFY(QString::fromUtf8(failure->what()).startsWith("HttpFailure ["));
    }

    // A reply past the bound is dropped while it streams and fails with a clear text; a
    // transfer (a file the user downloads) takes a larger one, and what was read is let go.
    void replyBodiesAreBounded()
    {
        QByteArray big(40 * 1024 * 1024, 'x');
        m_server.on("GET", "big/", FakeReply::bytes(200, big));
        big.clear();
        // Limits that a loaded machine serving 40 MB still meets: the bound on size is tried here,
        // not the time limits.
        auto failure = failureOf(client(15000, 15000).get("big/"));
        QVERIFY(failure);
        QCOMPARE(failure->kind(), HttpFailure::Kind::BadResponse);
        QVERIFY2(failure->message().contains("too large"), qPrintable(failure->message()));
        QVERIFY(failure->rawText().isEmpty());

        HttpOptions transfer;
        transfer.deadlineMs = HttpClient::kTransferDeadlineMs;
        const HttpResponse file =
            mirvanto::test::waitForTask(client(15000, 15000).get("big/", transfer), 60000);
        QCOMPARE(file.bytes().size(), 40 * 1024 * 1024);
    }

    // A reply that streams far past the bound, with no length said (or with it), is refused
    // with a clear text while it comes, and what was read of it is freed: the process stays
    // near its size before the request, at its peak too. A download takes a larger bound and
    // streams through. While the GUI thread is busy elsewhere the network holds back, whatever
    // the speed of the server, and the reply goes on once the GUI thread is free again.
    void streamedRepliesAreBoundedInMemory_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<bool>("sayLength");
        QTest::addColumn<bool>("transfer");
        QTest::addColumn<bool>("refused");
        QTest::addColumn<int>("stallMs");
        constexpr qint64 mb = 1024 * 1024;
        QTest::newRow("200 MB answer, chunked")
            << QByteArray("GET") << 200 * mb << false << false << true << 0;
        QTest::newRow("200 MB answer, length said")
            << QByteArray("GET") << 200 * mb << true << false << true << 0;
        QTest::newRow("answer just past the bound")
            << QByteArray("GET") << kMaxReplyBytes + 1 << false << false << true << 0;
        QTest::newRow("answer at the bound")
            << QByteArray("GET") << kMaxReplyBytes << false << false << false << 0;
        QTest::newRow("48 MB download, chunked")
            << QByteArray("GET") << 48 * mb << false << true << false << 0;
        QTest::newRow("200 MB answer, GUI thread busy")
            << QByteArray("GET") << 200 * mb << false << false << true << 1500;
        QTest::newRow("48 MB download, GUI thread busy")
            << QByteArray("GET") << 48 * mb << false << true << false << 1500;
        // A request with a body starts from the event loop, not as it is made.
        QTest::newRow("200 MB answer to a POST, GUI thread busy")
            << QByteArray("POST") << 200 * mb << false << false << true << 1500;
    }
    void streamedRepliesAreBoundedInMemory()
    {
        QFETCH(QByteArray, method);
        QFETCH(qint64, bytes);
        QFETCH(bool, sayLength);
        QFETCH(bool, transfer);
        QFETCH(bool, refused);
        QFETCH(int, stallMs);
        // The server answers once the GUI thread is back in its event loop: Qt's network thread
        // takes the read buffer's size from a queued call after the request has started, and a
        // loaded machine may pause the GUI thread before the client has made that call while an
        // in-process server already streams, faster than any remote one could. With a stall, the
        // GUI thread is then held (a report rendering, say) while the reply streams, and how
        // much the process grew meanwhile is kept.
        auto stallGrowth = std::make_shared<double>(-1);
        QObject *gui = QCoreApplication::instance();
        const int backWaitMs = test::scaledMs(10000);
        m_server.on(method, "huge/", [=](const test::FakeRequest &) {
            auto back = std::make_shared<std::promise<void>>();
            std::future<void> backInLoop = back->get_future();
            QMetaObject::invokeMethod(gui, [stallMs, stallGrowth, back] {
                const double start = stallMs > 0 ? heldMb() : 0;
                back->set_value();
                if (stallMs <= 0) return;
                QThread::msleep(stallMs);
                *stallGrowth = heldMb() - start;
            });
            backInLoop.wait_for(std::chrono::milliseconds(backWaitMs));
            return FakeReply::streamed(bytes, sayLength);
        });
        HttpOptions options;
        if (transfer) options.deadlineMs = HttpClient::kTransferDeadlineMs;
        const HttpClient http = client(5000, 10000);
        const auto send = [&] {
            if (method == "GET") return http.get("huge/", options);
            return http.post("huge/", QJsonObject{}, options);
        };
        const double before = statusMb("VmRSS");
        QVERIFY(before > 0);
        resetPeakMemory();
        const double bound = double(transfer ? kMaxTransferBytes : kMaxReplyBytes) / (1024 * 1024);
        // What the client may hold at once: the bound, a copy of it, and the buffers on the way.
        const double allowed = before + 2 * std::min(bound, double(bytes) / (1024 * 1024)) + 96;
        if (refused) {
            const auto failure = failureOf(send());
            QVERIFY(failure);
            QCOMPARE(failure->kind(), HttpFailure::Kind::BadResponse);
            QCOMPARE(failure->message(),
                     QStringLiteral("The server's answer is too large (more than %1 MB).")
                         .arg(qint64(bound)));
            QVERIFY(failure->rawText().isEmpty());
        } else {
            const HttpResponse reply = test::waitForTask(send(), 60000);
            QCOMPARE(qint64(reply.bytes().size()), bytes);
            QVERIFY(reply.bytes().startsWith("[0,0,"));
        }
        const double peak = statusMb("VmHWM");
        if (stallMs > 0) {
            QTRY_VERIFY(*stallGrowth >= 0);
            QVERIFY2(
                *stallGrowth < 16,
                qPrintable(
                    QStringLiteral("%1 MB more while the GUI thread was busy").arg(*stallGrowth)));
        }
        QVERIFY2(peak < allowed, qPrintable(QStringLiteral("peak %1 MB, before %2 MB, allowed %3")
                                                .arg(peak)
                                                .arg(before)
                                                .arg(allowed)));
        // The reply and what was read of it are freed once the request is over.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QTRY_VERIFY2_WITH_TIMEOUT(
            statusMb("VmRSS") < before + 64,
            qPrintable(
                QStringLiteral("%1 MB after, %2 MB before").arg(statusMb("VmRSS")).arg(before)),
            10000);
    }

    void failureBodyIsParsedOrRaw()
    {
        m_server.on("GET", "a/", FakeReply::json(400, QJsonObject{{"detail", "Bad."}}));
        m_server.on("GET", "b/", FakeReply::html(502, "<html><h1>Bad Gateway</h1></html>"));
        auto a = failureOf(client().get("a/"));
        QVERIFY(a);
        QCOMPARE(a->body().toObject().value("detail").toString(), QString("Bad."));
        auto b = failureOf(client().get("b/"));
        QVERIFY(b);
        // A page is no message: the body stays raw for the log, body() has none.
        QVERIFY(!b->body().isString() && !b->body().isObject());
        QVERIFY(b->rawText().contains("Bad Gateway"));
    }

    // A POST the server took and then hung up on must reach the caller as a failure, never be
    // sent again behind its back: the server may have created the record already.
    void droppedPostIsNotResent_data()
    {
        QTest::addColumn<bool>("reusedConnection");
        QTest::newRow("fresh connection") << false;
        QTest::newRow("after another request") << true;
    }
    void droppedPostIsNotResent()
    {
        QFETCH(bool, reusedConnection);
        m_server.on("GET", "warm/", FakeReply::json(200, QJsonObject{}));
        m_server.on("POST", "sales/", FakeReply::dropped());
        HttpClient c = client(2000, 2000);
        if (reusedConnection) test::waitForTask(c.get("warm/"));
        const auto failure = failureOf(c.post("sales/", QJsonObject{{"total", 5}}));
        QVERIFY(failure);
        QCOMPARE(failure->kind(), HttpFailure::Kind::Connection);
        QTest::qWait(200);
        QCOMPARE(m_server.requestsTo("POST", "sales/").size(), 1);
    }

    void connectionRefused()
    {
        HttpClient c(QUrl(QString("http://127.0.0.1:%1/api/").arg(freePort())));
        const auto failure = failureOf(c.get("x/"));
        QVERIFY(failure);
        QCOMPARE(failure->kind(), HttpFailure::Kind::ConnectionRefused);
        QVERIFY(failure->isNetworkError());
    }

    // Something at the server's address that fails the TLS handshake is not "offline": the
    // caller must not queue work to retry against it.
    void failedHandshakeIsNotANetworkError()
    {
        if (!QSslSocket::supportsSsl()) QSKIP("no TLS backend");
        QTcpServer plain;
        QVERIFY(plain.listen(QHostAddress::LocalHost, 0));
        QObject::connect(&plain, &QTcpServer::newConnection, &plain, [&plain] {
            while (QTcpSocket *socket = plain.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket] {
                    socket->readAll();
                    socket->write("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n");
                });
            }
        });
        HttpClient c(QUrl(QString("https://127.0.0.1:%1/api/").arg(plain.serverPort())));
        const auto failure = failureOf(c.get("x/"));
        QVERIFY(failure);
        QCOMPARE(failure->kind(), HttpFailure::Kind::BadCertificate);
        QVERIFY(!failure->isNetworkError());
        QVERIFY(!failure->hasResponse());
    }

    void cancelledByCaller()
    {
        m_server.on("GET", "slow/", FakeReply::json(200, QJsonObject{}).delayed(3000));
        HttpOptions options;
        options.cancel = std::make_shared<HttpCancelToken>();
        auto token = options.cancel;
        QTimer::singleShot(100, [token] { token->cancel(); });
        const auto failure = failureOf(client().get("slow/", options));
        QVERIFY(failure);
        QCOMPARE(failure->kind(), HttpFailure::Kind::Cancelled);
        QVERIFY(!failure->isNetworkError());
    }

    // A server may compress its replies in any encoding the client accepts; the client reads
    // them as they were.
    void readsCompressedReplies_data()
    {
        QTest::addColumn<QByteArray>("encoding");
        QTest::newRow("br") << QByteArray("br");
        QTest::newRow("gzip") << QByteArray("gzip");
    }
    void readsCompressedReplies()
    {
        QFETCH(QByteArray, encoding);
        QJsonArray rows;
        for (int i = 1; i <= 200; ++i)
            rows.append(QJsonObject{{"id", i}, {"name", QStringLiteral("Customer %1").arg(i)}});
        const QByteArray plain = QJsonDocument(QJsonObject{{"count", 200}, {"results", rows}})
                                     .toJson(QJsonDocument::Compact);
        std::unique_ptr<httplib::detail::compressor> compressor;
        if (encoding == "br")
            compressor = std::make_unique<httplib::detail::brotli_compressor>();
        else
            compressor = std::make_unique<httplib::detail::gzip_compressor>();
        QByteArray packed;
        QVERIFY(compressor->compress(plain.constData(), size_t(plain.size()), true,
                                     [&packed](const char *data, size_t size) {
                                         packed.append(data, qsizetype(size));
                                         return true;
                                     }));
        QVERIFY(packed.size() < plain.size() / 4);
        // As bytes, which the fake server sends as they are, with their encoding said.
        m_server.on("GET", "customers/",
                    FakeReply::bytes(200, packed).withHeader("Content-Encoding", encoding));

        const HttpResponse response = test::waitForTask(client().get("customers/"));
        QVERIFY2(m_server.lastRequest().header("Accept-Encoding").contains(encoding),
                 qPrintable(m_server.lastRequest().header("Accept-Encoding")));
        QCOMPARE(response.bytes(), plain);
        QCOMPARE(response.object().value("results").toArray().size(), 200);
    }

    void bytesAndScalarJson()
    {
        m_server.on("GET", "file/", FakeReply::bytes(200, QByteArray("\x00\x01PK", 4)));
        m_server.on("GET", "n/", FakeReply::json(200, "42"));
        m_server.on("GET", "none/", FakeReply::empty(204));
        QCOMPARE(test::waitForTask(client().get("file/")).bytes(), QByteArray("\x00\x01PK", 4));
        QCOMPARE(test::waitForTask(client().get("n/")).json().toInt(), 42);
        QVERIFY(test::waitForTask(client().get("none/")).json().isNull());
    }
};

MIRVANTO_TEST_MAIN(TestHttpClient)
#include "tst_http_client.moc"
