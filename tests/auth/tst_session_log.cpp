// The log of a working session holds none of its secrets: a sign-in, a token refresh and a push
// of the offline queue are logged at the most verbose level, and the file is searched for the
// password, the tokens and every "Authorization" value.

#include "features/admin/sales/data/sales_offline_store.h"
#include "features/admin/sales/data/sales_offline_sync.h"
#include "platform/app_log.h"
#include "sales/sales_fake_backend.h"
#include "sales/sales_test_support.h"
#include "session_fixture.h"

#include <QFile>
#include <QTemporaryDir>

using namespace mirvanto;
using namespace mirvanto::test;

class TestSessionLog : public mirvanto::test::TestCase
{
    Q_OBJECT

private:
    FakeServer m_server;
    QTemporaryDir m_dir;

private Q_SLOTS:
    void initTestCase() { QVERIFY(m_server.start()); }
    void cleanupTestCase() { AppLog::resetForTests(); }

    void holdsNoSecret()
    {
        AppLog::install(true, false);
        QVERIFY(AppLog::open(m_dir.path()));

        const QString password = QStringLiteral("Pa55-word-never-logged");
        const QString access = makeJwt(3600, "first");
        const QString refreshed = makeJwt(3600, "second");
        const QString refresh = QStringLiteral("refresh-never-logged-1");
        const QString nextRefresh = QStringLiteral("refresh-never-logged-2");

        resetSales(m_server.url(), 3, 2000);
        resetSession(m_server);
        serveBranches(m_server);
        SalesFakeBackend backend(m_server);
        backend.install();
        m_server.on("GET", "accounts/profile/", FakeReply::json(200, QJsonObject{{"id", 7}}));
        m_server.on("POST", "accounts/login/",
                    FakeReply::json(200, signInReply("admin", access, refresh)));
        m_server.on(
            "POST", "accounts/auth/token/refresh/",
            FakeReply::json(200, QJsonObject{{"access", refreshed}, {"refresh", nextRefresh}}));

        waitForTask(authProvider()->login("olivia", password));
        QVERIFY(authProvider()->state().isAuthenticated);
        waitForTask(authProvider()->refreshNow());
        QCOMPARE(ApiClient::authToken().value_or(""), refreshed);

        SalesOfflineStore::cacheBusinessSettings(QJsonObject{{"base_currency", "USD"}});
        SalesOfflineStore::upsertPendingInvoice(pendingInvoice(
            "offline-log-1", {productItem(-1, 7, "1.000")}, {paymentEntry(40, 2.5)}, 3));
        QTRY_VERIFY(!SalesOfflineSync::isPushRunning());
        const auto pushed = waitForTask(SalesOfflineSync::syncPendingInvoices());
        QCOMPARE(pushed.synced, 1);
        // The requests went with the token: each had one to leak.
        QVERIFY(m_server.lastRequest().header("Authorization").contains(refreshed));

        QFile file(AppLog::filePath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString log = QString::fromUtf8(file.readAll());
        // Verbose enough to have logged the requests themselves.
        QVERIFY2(log.contains("accounts/login/") && log.contains("/api/sales/"), qPrintable(log));
        for (const QString &secret : {password, access, refreshed, refresh, nextRefresh,
                                      QStringLiteral("Bearer ey"), QStringLiteral("eyJ")})
            QVERIFY2(!log.contains(secret), qPrintable(secret));
        // Every "Authorization" the log names has its value taken out.
        for (const QString &line : log.split('\n')) {
            if (line.contains("Authorization", Qt::CaseInsensitive))
                QVERIFY2(line.contains("[redacted]") || line.contains("[hidden]"),
                         qPrintable(line));
        }
    }
};

MIRVANTO_TEST_MAIN(TestSessionLog)
#include "tst_session_log.moc"
