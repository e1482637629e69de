#include "core/network/api_client.h"
#include "core/network/error_message.h"
#include "core/network/http_client.h"
#include "core/network/image_cache.h"
#include "support/fake_server.h"
#include "support/test_main.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QImage>

using namespace mirvanto;
using mirvanto::test::FakeReply;
using mirvanto::test::FakeServer;
using mirvanto::test::waitForTask;

namespace {

std::optional<HttpFailure> failureOf(QCoro::Task<HttpResponse> task, bool readJson = false)
{
    try {
        auto response = waitForTask(std::move(task));
        if (readJson) (void)response.json();
    } catch (const HttpFailure &failure) {
        return failure;
    }
    return std::nullopt;
}

QByteArray pngBytes()
{
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

} // namespace

// What the client does with replies that try to lead it astray: redirects to another origin,
// replies that never quite end, and pages where a message should be.
class TestHttpSafety : public mirvanto::test::TestCase
{
    Q_OBJECT

private:
    FakeServer m_api;
    FakeServer m_other; // another port: another origin

    HttpClient client() const
    {
        HttpClient c(QUrl(m_api.apiUrl()), 2000, 2000);
        setHeader(c.headers(), QStringLiteral("Authorization"), QStringLiteral("Bearer secret"));
        setHeader(c.headers(), QStringLiteral("X-Branch-ID"), QStringLiteral("7"));
        return c;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_api.start());
        QVERIFY(m_other.start());
    }

protected:
    void setUp() override
    {
        for (FakeServer *server : {&m_api, &m_other}) {
            server->clearRoutes();
            server->clearRequests();
        }
    }

private Q_SLOTS:
    // Within the API's origin a redirect is followed with the session; to another origin an
    // API call fails and nothing reaches the other host.
    void apiRedirects()
    {
        m_api.on("GET", "old/",
                 FakeReply::empty(302).withHeader("Location", m_api.apiUrl().toUtf8() + "new/"));
        m_api.on("GET", "new/", FakeReply::json(200, QJsonObject{{"ok", true}}));
        const HttpResponse moved = waitForTask(client().get("old/"));
        QCOMPARE(moved.object().value("ok").toBool(), true);
        QCOMPARE(m_api.requestsTo("GET", "new/").value(0).header("Authorization"),
                 QStringLiteral("Bearer secret"));

        for (const int status : {302, 307}) {
            m_api.on("GET", "away/",
                     FakeReply::empty(status).withHeader("Location",
                                                         m_other.url().toUtf8() + "/steal/"));
            m_other.on("GET", "/steal/", FakeReply::json(200, QJsonObject{}));
            const auto failure = failureOf(client().get("away/"));
            QVERIFY(failure);
            QCOMPARE(failure->kind(), HttpFailure::Kind::BadResponse);
            QCOMPARE(failure->status(), status);
        }
        QCOMPARE(m_other.requestCount(), 0);

        HttpOptions none;
        none.redirects = HttpRedirects::None;
        QVERIFY(failureOf(client().get("old/", none)));
    }

    // A redirect the client does not follow reads the same whatever its status and method; a
    // server that keeps redirecting says so, never a status it did not send.
    void redirectTexts_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("sameOrigin");
        for (const int status : {301, 302, 307, 308}) {
            for (const char *method : {"GET", "POST"}) {
                QTest::addRow("%s %d elsewhere", method, status)
                    << QByteArray(method) << status << false;
                QTest::addRow("%s %d on the same origin", method, status)
                    << QByteArray(method) << status << true;
            }
        }
    }
    void redirectTexts()
    {
        QFETCH(QByteArray, method);
        QFETCH(int, status);
        QFETCH(bool, sameOrigin);
        const QByteArray target =
            (sameOrigin ? m_api.apiUrl().toUtf8() : m_other.url().toUtf8() + "/") + "there/";
        m_api.on(method, "moved/", FakeReply::empty(status).withHeader("Location", target));
        m_api.on(method, "there/", FakeReply::json(200, QJsonObject{{"ok", true}}));
        m_other.on(method, "/there/", FakeReply::json(200, QJsonObject{}));
        // Elsewhere, the usual options refuse it; on the same origin, a request that follows none.
        HttpOptions refuse;
        if (sameOrigin) refuse.redirects = HttpRedirects::None;
        const auto failure =
            failureOf(method == "GET" ? client().get("moved/", refuse)
                                      : client().post("moved/", QJsonObject{{"u", 1}}, refuse));
        QVERIFY(failure);
        QCOMPARE(failure->kind(), HttpFailure::Kind::BadResponse);
        QCOMPARE(failure->message(),
                 QStringLiteral("The server sent the request to another address."));
        QCOMPARE(m_other.requestCount(), 0);
    }

    // A server that sends a request back to its own address keeps redirecting it, whatever the
    // method, the status and the redirects the request follows.
    void redirectLoop_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("follows");
        for (const int status : {301, 302, 303, 307, 308}) {
            QTest::addRow("GET %d", status) << QByteArray("GET") << status << true;
            QTest::addRow("GET %d, redirects not followed", status)
                << QByteArray("GET") << status << false;
        }
        // These keep their method and body, which cannot be sent again: never followed.
        for (const int status : {307, 308}) {
            for (const char *method : {"POST", "PATCH"})
                QTest::addRow("%s %d", method, status) << QByteArray(method) << status << true;
        }
    }
    void redirectLoop()
    {
        QFETCH(QByteArray, method);
        QFETCH(int, status);
        QFETCH(bool, follows);
        m_api.on(
            method, "loop/",
            FakeReply::empty(status).withHeader("Location", m_api.apiUrl().toUtf8() + "loop/"));
        HttpOptions options;
        if (!follows) options.redirects = HttpRedirects::None;
        const auto failure = failureOf(
            method == "GET" ? client().get("loop/", options)
                            : client().sendJson(method, "loop/", QJsonObject{{"u", 1}}, options));
        QVERIFY(failure);
        QCOMPARE(failure->kind(), HttpFailure::Kind::BadResponse);
        QCOMPARE(failure->message(), QStringLiteral("The server kept redirecting the request."));
    }

    // Pictures may follow a redirect to storage elsewhere, but without any credential.
    void imageRedirectDropsCredentials()
    {
        ApiClient::setServerAddress(m_api.url());
        ApiClient::setAuthToken(QStringLiteral("secret"));
        ApiClient::setBranchId(7);
        m_api.on(
            "GET", "/media/p.png",
            FakeReply::empty(302).withHeader("Location", m_other.url().toUtf8() + "/bucket/p.png"));
        m_other.on("GET", "/bucket/p.png", FakeReply::bytes(200, pngBytes(), "image/png"));
        const QImage image =
            waitForTask(ImageCache::instance().load(QUrl(m_api.url() + "/media/p.png"), {}));
        QVERIFY(!image.isNull());
        QCOMPARE(m_api.requestsTo("GET", "/media/p.png").value(0).header("Authorization"),
                 QStringLiteral("Bearer secret"));
        const auto fetched = m_other.requestsTo("GET", "/bucket/p.png");
        QCOMPARE(fetched.size(), 1);
        QVERIFY(!fetched.first().hasHeader("Authorization"));
        QVERIFY(!fetched.first().hasHeader("X-Branch-ID"));
    }

    // A reply that sends a byte now and then never trips the idle limit; the overall deadline
    // ends it all the same.
    void tricklingReplyMeetsTheDeadline()
    {
        m_api.on(
            "GET", "slow/",
            FakeReply::json(200, QByteArray(R"({"items":[1,2,3,4,5,6,7,8,9,10]})")).trickled(100));
        HttpClient c = client();
        c.setDeadlineMs(800);
        QElapsedTimer clock;
        clock.start();
        const auto failure = failureOf(c.get("slow/"));
        QVERIFY(failure);
        QCOMPARE(failure->kind(), HttpFailure::Kind::Timeout);
        QVERIFY2(clock.elapsed() < 2500, qPrintable(QString::number(clock.elapsed())));

        // Per request, an upload or download may take longer.
        HttpOptions longer;
        longer.deadlineMs = 20000;
        m_api.on("GET", "slowish/", FakeReply::json(200, QByteArray("[1]")).trickled(300));
        QCOMPARE(waitForTask(c.get("slowish/", longer)).array().size(), 1);
    }

    // A page or junk where a message should be reads as the status and a plain sentence; a
    // short plain text and structured bodies read as before.
    void pagesAreNotMessages_data()
    {
        QTest::addColumn<FakeReply>("reply");
        QTest::addColumn<bool>("readJson");
        QTest::addColumn<QString>("expected");
        QTest::newRow("html 500")
            << FakeReply::html(
                   500,
                   "<html><body><h1>500 Internal Server Error</h1><pre>Traceback (most recent call "
                   "last):\n  File \"x.py\"</pre></body></html>")
            << false << QStringLiteral("The server answered 500");
        QTest::newRow("doctype 502")
            << FakeReply::htmlErrorPage(502) << false << QStringLiteral("The server answered 502");
        QTest::newRow("html 200 where JSON was due")
            << FakeReply::html(200, "<!DOCTYPE html><html><body>Login</body></html>") << true
            << QStringLiteral("The server sent a reply that is not valid JSON.");
        QTest::newRow("junk bytes")
            << FakeReply::bytes(500, QByteArray("\x89PNG\r\n\x1a\n\x00\x00\x00\x0dIHDR", 16))
            << false << QStringLiteral("The server answered 500");
        QTest::newRow("plain text") << FakeReply::text(503, "Service is down for maintenance")
                                    << false << QStringLiteral("Service is down for maintenance");
        QTest::newRow("detail") << FakeReply::json(400, QJsonObject{{"detail", "Bad branch."}})
                                << false << QStringLiteral("Bad branch.");
    }
    void pagesAreNotMessages()
    {
        QFETCH(FakeReply, reply);
        QFETCH(bool, readJson);
        QFETCH(QString, expected);
        m_api.on("GET", "x/", reply);
        const auto failure = failureOf(client().get("x/"), readJson);
        QVERIFY(failure);
        const QString text = tilloraErrorMessage(*failure, QStringLiteral("fallback"));
        QVERIFY2(text.startsWith(expected), qPrintable(text));
        QVERIFY2(!text.contains(QLatin1Char('<')), qPrintable(text));
        QVERIFY2(!text.contains(QStringLiteral("Traceback")), qPrintable(text));
    }
};

MIRVANTO_TEST_MAIN(TestHttpSafety)
#include "tst_http_safety.moc"
