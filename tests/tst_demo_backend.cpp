#include "support/demo_backend_process.h"
#include "support/test_main.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <memory>

// The demo backend as a user runs it: its own process on a free port.
class TestDemoBackend : public mirvanto::test::TestCase
{
    Q_OBJECT

private:
    mirvanto::test::DemoBackendProcess m_backend;
    QString m_url;
    QNetworkAccessManager m_network;

    std::unique_ptr<QNetworkReply> get(const QString &path, const QByteArray &acceptEncoding = {})
    {
        QNetworkRequest request(QUrl(m_url + path));
        // Set by hand, the header leaves the reply's body as it came.
        if (!acceptEncoding.isEmpty()) request.setRawHeader("Accept-Encoding", acceptEncoding);
        std::unique_ptr<QNetworkReply> reply(m_network.get(request));
        QDeadlineTimer deadline(5000);
        while (!reply->isFinished() && !deadline.hasExpired())
            QTest::qWait(5);
        return reply;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QString error;
        QVERIFY2(m_backend.start(&error), qPrintable(error));
        m_url = m_backend.url();
    }

    void cleanupTestCase()
    {
        m_network.clearConnectionCache(); // idle keep-alive connections would delay its stop
        QVERIFY(m_backend.stop());        // SIGTERM: the backend stops cleanly, exit code 0
    }

    void healthAnswersOk()
    {
        auto reply = get(QStringLiteral("/api/health/"));
        QVERIFY(reply->isFinished());
        QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
        QCOMPARE(QJsonDocument::fromJson(reply->readAll()).object().value("status").toString(),
                 QStringLiteral("ok"));
    }

    // A development stand-in on 127.0.0.1: compressing would only make the client wait.
    void repliesAreNotCompressed_data()
    {
        QTest::addColumn<QByteArray>("accepted");
        QTest::newRow("br") << QByteArray("br");
        QTest::newRow("gzip") << QByteArray("gzip");
        QTest::newRow("what a client sends") << QByteArray("gzip, deflate, br");
    }
    void repliesAreNotCompressed()
    {
        QFETCH(QByteArray, accepted);
        auto reply = get(QStringLiteral("/api/health/"), accepted);
        QVERIFY(reply->isFinished());
        QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
        QVERIFY2(!reply->hasRawHeader("Content-Encoding"), reply->rawHeader("Content-Encoding"));
        QCOMPARE(reply->readAll(), QByteArray(R"({"status":"ok"})"));
    }

    void unknownPathIsJsonNotFound()
    {
        auto reply = get(QStringLiteral("/api/no-such-thing/"));
        QVERIFY(reply->isFinished());
        QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 404);
        QCOMPARE(QJsonDocument::fromJson(reply->readAll()).object().value("detail").toString(),
                 QStringLiteral("Not found."));
    }
};

MIRVANTO_TEST_MAIN(TestDemoBackend)
#include "tst_demo_backend.moc"
