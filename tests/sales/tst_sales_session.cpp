// The sales sync as the session drives it: the hooks installed at start-up, a real sign-in,
// restore and sign-out through AuthNotifier, and the pending queue across the local wipe.

#include "auth/session_fixture.h"
#include "features/admin/sales/data/sales_offline_store.h"
#include "features/admin/sales/data/sales_offline_sync.h"
#include "features/admin/sales/sales_service_api.h"
#include "sales/sales_fake_backend.h"
#include "sales/sales_test_support.h"
#include "support/test_main.h"

#include <QSignalSpy>

using namespace mirvanto;
using namespace mirvanto::test;

class TestSalesSession : public mirvanto::test::TestCase
{
    Q_OBJECT

private:
    FakeServer m_server;
    QString m_token;

    AuthNotifier *notifier() { return authProvider(); }

    // The state of a fresh start of the program; with `keepStoredState` the stored session and
    // queue stay, as after a restart.
    void freshStart(bool keepStoredState)
    {
        SalesOfflineSync::resetForTests();
        resetSession(m_server, keepStoredState);
        SalesOfflineStore::resetForTests();
        SalesServiceApi::setTimeoutForTests(600);
        SalesOfflineSync::Timing timing;
        timing.startDelayMs = 1;
        timing.pauseMs = 1;
        timing.retryIntervalMs = 50;
        SalesOfflineSync::setTiming(timing);
        SalesOfflineSync::setCatalogueWarmer(
            [](std::optional<qint64>, bool) -> QCoro::Task<> { co_return; });
        serveBranches(m_server);
        SalesOfflineSync::installSessionHooks();
    }

    void signIn()
    {
        m_server.on("POST", "accounts/login/",
                    FakeReply::json(200, signInReply("business_owner", m_token)));
        waitForTask(notifier()->login(QStringLiteral("olivia"), QStringLiteral("secret-1")));
        QVERIFY(notifier()->state().isAuthenticated);
    }

private Q_SLOTS:
    void initTestCase()
    {
        usePrivateStorage();
        QVERIFY(m_server.start());
        m_token = makeJwt(900);
    }

protected:
    void setUp() override
    {
        m_server.clearRoutes();
        m_server.clearRequests();
        freshStart(false);
    }
    void tearDown() override
    {
        QTRY_VERIFY(!SalesOfflineSync::isRunInProgress());
        QTRY_VERIFY(!SalesOfflineSync::isPushRunning());
        SalesOfflineSync::resetForTests();
        AuthNotifier::resetForTests();
        SessionHooks::resetForTests();
    }

private Q_SLOTS:
    void cleanupTestCase() { m_server.stop(); }

    // The sign-in wipe keeps the queue; the sync then starts and pushes only the invoices of
    // the signed-in business; sign-out stops it and keeps what was not pushed.
    void signInPushesAndSignOutStops()
    {
        SalesFakeBackend backend(m_server);
        backend.install();
        backend.setTokenBusiness(m_token, 3);
        SalesOfflineStore::upsertPendingInvoice(
            pendingInvoice("offline-mine", {productItem(-1, 7, "2")}, {}, 3));
        SalesOfflineStore::upsertPendingInvoice(
            pendingInvoice("offline-other", {productItem(-1, 7, "1")}, {}, 9));

        QSignalSpy finished(SalesOfflineSync::events(), &SalesOfflineSyncEvents::runFinished);
        signIn();
        QVERIFY(SalesOfflineSync::isRunInProgress());
        QVERIFY(SalesOfflineSync::isRetryTimerActive());
        QCOMPARE(SalesOfflineSync::rememberedBusinessId(), std::optional<qint64>(3));
        QVERIFY(finished.wait(10000));

        QVERIFY(!SalesOfflineStore::pendingInvoice("offline-mine"));
        QCOMPARE(backend.salesWithClientId("offline-mine").size(), 1);
        QVERIFY(backend.salesWithClientId("offline-other").isEmpty());
        QVERIFY2(backend.violations().isEmpty(), qPrintable(backend.violations().join('\n')));

        waitForTask(notifier()->logout());
        QVERIFY(!SalesOfflineSync::isRetryTimerActive());
        QVERIFY(!SalesOfflineSync::rememberedBusinessId());
        QVERIFY(SalesOfflineStore::pendingInvoice("offline-other"));
    }

    // A sign-out while a create is on its way: nothing more is sent, and the next sign-in of
    // the same business finishes that invoice without a second draft.
    void signOutMidPushThenSignInAgain()
    {
        SalesFakeBackend backend(m_server);
        backend.install();
        backend.setLateReplyMs(900);
        std::atomic<bool> slowCreate{true};
        backend.setFaultPlan([&slowCreate](const FakeRequest &r) {
            if (r.method == "POST" && r.path == "/api/sales/" && slowCreate.exchange(false))
                return SalesFakeBackend::Fault::TimeoutAfter;
            return SalesFakeBackend::Fault::None;
        });
        SalesOfflineStore::upsertPendingInvoice(
            pendingInvoice("offline-late", {productItem(-1, 7, "3")}, {}, 3));

        signIn();
        QTRY_COMPARE(backend.createdDrafts(), 1);
        waitForTask(notifier()->logout());
        QTRY_VERIFY_WITH_TIMEOUT(!SalesOfflineSync::isRunInProgress(), 5000);
        QTest::qWait(200);
        QCOMPARE(backend.addedLines(), 0);
        QVERIFY(SalesOfflineStore::pendingInvoice("offline-late"));

        signIn();
        QTRY_VERIFY_WITH_TIMEOUT(!SalesOfflineStore::pendingInvoice("offline-late"), 10000);
        QCOMPARE(backend.createdDrafts(), 1);
        const auto sales = backend.salesWithClientId("offline-late");
        QCOMPARE(sales.size(), 1);
        QCOMPARE(sales.first().value("items").toArray().size(), 1);
    }

    // A session restored at start-up starts the sync as a sign-in does.
    void restoredSessionStartsTheSync()
    {
        signIn();
        QTRY_VERIFY_WITH_TIMEOUT(!SalesOfflineSync::isRunInProgress(), 10000);

        freshStart(true);
        QVERIFY(!SalesOfflineSync::isRetryTimerActive());
        QSignalSpy finished(SalesOfflineSync::events(), &SalesOfflineSyncEvents::runFinished);
        waitForTask(notifier()->init());
        QVERIFY(notifier()->state().isAuthenticated);
        QVERIFY(SalesOfflineSync::isRetryTimerActive());
        QCOMPARE(SalesOfflineSync::rememberedBusinessId(), std::optional<qint64>(3));
        QVERIFY(finished.wait(10000));
    }
};

MIRVANTO_TEST_MAIN(TestSalesSession)
#include "tst_sales_session.moc"
