// Two copies of the client, each its own process, pushing one offline queue against a server
// whose replies come late; one of them may be killed (SIGKILL) in the middle of a push. However
// it goes, every invoice ends as one sale holding exactly its lines, and the queue is empty.

#include "core/network/api_client.h"
#include "features/admin/sales/data/sales_offline_store.h"
#include "features/admin/sales/data/sales_offline_sync.h"
#include "features/admin/sales/sales_service_api.h"
#include "platform/preferences_store.h"
#include "sales/sales_fake_backend.h"
#include "sales/sales_test_support.h"
#include "support/fake_server.h"
#include "support/test_main.h"

#include <QDeadlineTimer>
#include <QJsonArray>
#include <QProcess>

#include <array>
#include <cstdio>

using namespace mirvanto;
using namespace mirvanto::test;

namespace {

// Set in a pusher process: the bearer token it pushes with, and where the queue lives.
constexpr char kPusherToken[] = "MIRVANTO_PUSHER_TOKEN";
constexpr char kPusherHome[] = "MIRVANTO_PUSHER_HOME";
constexpr char kPusherApp[] = "MIRVANTO_PUSHER_APP";
constexpr char kPusherServer[] = "MIRVANTO_PUSHER_SERVER";
constexpr qint64 kBusiness = 1;

int pendingOfBusiness()
{
    int n = 0;
    for (const QJsonObject &invoice : SalesOfflineStore::pendingInvoices()) {
        if (invoice.value(QStringLiteral("offline_business_id")).toInteger() == kBusiness) ++n;
    }
    return n;
}

// A pusher: the client of one window, sending the shared queue round after round until it is
// empty. A round the other copy holds the queue for sends nothing.
bool runPusher()
{
    qputenv("HOME", qgetenv(kPusherHome));
    QCoreApplication::setApplicationName(qEnvironmentVariable(kPusherApp));
    // The parent's files, as they are: a reset would remove the queue.
    PreferencesStore::reopenForTests();
    SalesOfflineStore::resetForTests();
    SalesOfflineSync::resetForTests();
    ApiClient::resetForTests();
    ApiClient::setServerAddress(qEnvironmentVariable(kPusherServer));
    ApiClient::setAuthToken(qEnvironmentVariable(kPusherToken));
    SalesServiceApi::setTimeoutForTests(8000);
    std::printf("ready\n");
    std::fflush(stdout);

    const QDeadlineTimer deadline(120000);
    while (pendingOfBusiness() > 0) {
        if (deadline.hasExpired()) return false;
        const SalesOfflineSyncResult result =
            waitForTask(SalesOfflineSync::syncPendingInvoices(kBusiness), 110000);
        if (result.total > 0) {
            std::printf("pushed %d of %d, %d failed\n", result.synced, result.total, result.failed);
            std::fflush(stdout);
        } else {
            QTest::qWait(20);
        }
    }
    return true;
}

QStringList lineKeys(const QJsonArray &items)
{
    QStringList out;
    for (const QJsonValue &v : items) {
        const QJsonObject item = v.toObject();
        out << QStringLiteral("%1x%2")
                   .arg(item.value(QStringLiteral("product")).toInteger())
                   .arg(item.value(QStringLiteral("qty")).toString());
    }
    out.sort();
    return out;
}

// waitForFinished() is false for a process that has ended already.
bool finished(QProcess &process, int timeoutMs)
{
    return process.state() == QProcess::NotRunning || process.waitForFinished(timeoutMs);
}

int requestsWithToken(const FakeServer &server, const QString &token)
{
    int n = 0;
    for (const FakeRequest &r : server.requests()) {
        if (r.header("Authorization") == QStringLiteral("Bearer ") + token) ++n;
    }
    return n;
}

} // namespace

class TestSalesTwoPushers : public mirvanto::test::TestCase
{
    Q_OBJECT

private:
    FakeServer m_server;

private Q_SLOTS:
    void initTestCase()
    {
        if (qEnvironmentVariableIsEmpty(kPusherToken)) QVERIFY(m_server.start());
    }
    void cleanupTestCase() { m_server.stop(); }

    // delayMs: how late every reply comes. killAt: the pusher that sends the queue is killed
    // once this many of its requests reached the server (0: neither is killed).
    void twoPushersOneQueue_data()
    {
        QTest::addColumn<int>("delayMs");
        QTest::addColumn<int>("killAt");
        QTest::newRow("prompt replies") << 0 << 0;
        QTest::newRow("replies 0.4 s late") << 400 << 0;
        QTest::newRow("killed sending the first draft") << 400 << 1;
        QTest::newRow("killed adding a line") << 150 << 3;
        QTest::newRow("killed with a line's reply on its way") << 400 << 4;
        QTest::newRow("killed at the payment lines") << 150 << 7;
        QTest::newRow("killed on the second invoice") << 100 << 11;
    }
    void twoPushersOneQueue()
    {
        if (!qEnvironmentVariableIsEmpty(kPusherToken)) {
            QVERIFY(runPusher());
            return;
        }
        QFETCH(int, delayMs);
        QFETCH(int, killAt);

        m_server.clearRoutes();
        m_server.clearRequests();
        SalesFakeBackend backend(m_server);
        backend.install();
        backend.setReplyDelayMs(delayMs);
        const std::array<QString, 2> tokens{QStringLiteral("token-one"),
                                            QStringLiteral("token-two")};
        for (const QString &token : tokens)
            backend.setTokenBusiness(token, kBusiness);
        resetSales(m_server.url(), kBusiness);

        const QMap<QString, QJsonArray> invoices{
            {QStringLiteral("two-pushers-a"),
             QJsonArray{productItem(-11, 7, QStringLiteral("2.000")),
                        productItem(-12, 8, QStringLiteral("1.000")),
                        productItem(-13, 9, QStringLiteral("4.000"))}},
            {QStringLiteral("two-pushers-b"),
             QJsonArray{productItem(-21, 7, QStringLiteral("1.000")),
                        productItem(-22, 5, QStringLiteral("3.000"))}},
        };
        for (auto it = invoices.cbegin(); it != invoices.cend(); ++it)
            QVERIFY(SalesOfflineStore::upsertPendingInvoice(
                pendingInvoice(it.key(), it.value(), {paymentEntry(40, 5.0)}, kBusiness)));
        QCOMPARE(pendingOfBusiness(), 2);

        std::array<std::unique_ptr<QProcess>, 2> pushers;
        const QString row = QString::fromLatin1(QTest::currentDataTag());
        for (size_t i = 0; i < pushers.size(); ++i) {
            auto &p = pushers[i];
            p = std::make_unique<QProcess>();
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QString::fromLatin1(kPusherToken), tokens[i]);
            env.insert(QString::fromLatin1(kPusherHome), QDir::homePath());
            env.insert(QString::fromLatin1(kPusherApp), QCoreApplication::applicationName());
            env.insert(QString::fromLatin1(kPusherServer), m_server.url());
            // The pusher's own temporary folders go inside this test's home, which is removed
            // even when the pusher is killed before it cleans up.
            const QString temp = QDir::home().filePath(QStringLiteral("pusher-tmp-%1").arg(i));
            QVERIFY(QDir().mkpath(temp));
            env.insert(QStringLiteral("TMPDIR"), temp);
            p->setProcessEnvironment(env);
            p->setProcessChannelMode(QProcess::MergedChannels);
            p->start(QCoreApplication::applicationFilePath(),
                     test::selfArguments({QStringLiteral("twoPushersOneQueue:") + row}));
            QVERIFY(p->waitForStarted());
        }
        QByteArray said[2];
        auto output = [&](size_t i) { return said[i] += pushers[i]->readAll(); };
        QTRY_VERIFY_WITH_TIMEOUT(output(0).contains("ready") && output(1).contains("ready"), 30000);

        size_t survivor = 0;
        if (killAt > 0) {
            // The one that holds the queue is the one whose requests reach the server.
            size_t pushing = 0;
            QTRY_VERIFY_WITH_TIMEOUT(
                [&] {
                    for (size_t i = 0; i < tokens.size(); ++i) {
                        if (requestsWithToken(m_server, tokens[i]) >= killAt) {
                            pushing = i;
                            return true;
                        }
                    }
                    return false;
                }(),
                60000);
            pushers[pushing]->kill();
            QVERIFY(finished(*pushers[pushing], 10000));
            survivor = 1 - pushing;
        }
        for (size_t i = 0; i < pushers.size(); ++i) {
            if (killAt > 0 && i != survivor) continue;
            QVERIFY2(finished(*pushers[i], 150000), output(i).constData());
            QVERIFY2(pushers[i]->exitStatus() == QProcess::NormalExit &&
                         pushers[i]->exitCode() == 0,
                     output(i).constData());
        }

        QVERIFY2(backend.violations().isEmpty(), qPrintable(backend.violations().join('\n')));
        for (auto it = invoices.cbegin(); it != invoices.cend(); ++it) {
            const QList<QJsonObject> sales = backend.salesWithClientId(it.key());
            QCOMPARE(sales.size(), qsizetype(1));
            QCOMPARE(lineKeys(sales.first().value(QStringLiteral("items")).toArray()),
                     lineKeys(it.value()));
            int drafts = 0;
            for (const QJsonValue &v :
                 sales.first().value(QStringLiteral("payment_lines")).toArray())
                drafts += v.toObject().value(QStringLiteral("status")).toString() == "DRAFT";
            QCOMPARE(drafts, 1);
        }
        QCOMPARE(pendingOfBusiness(), 0);

        // While one pushed the other sent nothing: their requests never interleave.
        QStringList order;
        for (const FakeRequest &r : m_server.requests()) {
            const QString who = r.header("Authorization");
            if (order.isEmpty() || order.last() != who) order << who;
        }
        QVERIFY2(order.size() <= 2, qPrintable(order.join(QStringLiteral(", "))));
        if (killAt == 0) QCOMPARE(order.size(), qsizetype(1));
    }
};

MIRVANTO_TEST_MAIN(TestSalesTwoPushers)
#include "tst_sales_two_pushers.moc"
