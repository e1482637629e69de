#include "support/test_main.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QTcpServer>

#include <memory>

// The demo backend as a user runs it: its own process on a free port.
class TestDemoBackend : public QObject
{
    Q_OBJECT

private:
    QProcess m_backend;
    QString m_url;
    QNetworkAccessManager m_network;

    std::unique_ptr<QNetworkReply> get(const QString &path)
    {
        std::unique_ptr<QNetworkReply> reply(m_network.get(QNetworkRequest(QUrl(m_url + path))));
        QDeadlineTimer deadline(5000);
        while (!reply->isFinished() && !deadline.hasExpired())
            QTest::qWait(5);
        return reply;
    }

private Q_SLOTS:
    void initTestCase()
    {
        const QString binary = qEnvironmentVariable("MIRVANTO_DEMO_BACKEND");
        QVERIFY2(!binary.isEmpty(), "MIRVANTO_DEMO_BACKEND is not set");
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
        const quint16 port = probe.serverPort();
        probe.close();

        m_backend.setProcessChannelMode(QProcess::MergedChannels);
        m_backend.start(binary, {QStringLiteral("--port"), QString::number(port)});
        QVERIFY2(m_backend.waitForStarted(5000), qPrintable(m_backend.errorString()));
        m_url = QStringLiteral("http://127.0.0.1:%1").arg(port);
        const QByteArray banner = "demo backend listening on " + m_url.toUtf8();
        QByteArray output;
        QTRY_VERIFY_WITH_TIMEOUT((output += m_backend.readAll()).contains(banner), 5000);
    }

    void cleanupTestCase()
    {
        if (m_backend.state() == QProcess::NotRunning) return;
        m_network.clearConnectionCache(); // idle keep-alive connections would delay its stop
        m_backend.terminate();            // SIGTERM: the backend stops cleanly
        QVERIFY(m_backend.waitForFinished(5000));
        QCOMPARE(m_backend.exitStatus(), QProcess::NormalExit);
        QCOMPARE(m_backend.exitCode(), 0);
    }

    void healthAnswersOk()
    {
        auto reply = get(QStringLiteral("/api/health/"));
        QVERIFY(reply->isFinished());
        QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
        QCOMPARE(QJsonDocument::fromJson(reply->readAll()).object().value("status").toString(),
                 QStringLiteral("ok"));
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
