/*
 * Runs the whole offline sync against a fake server and checks what it fetches, what it caches and
 * when it starts again. Most tests set the server's answers with routes(), start a run through
 * runOnce() or the session hooks, and then read the requests and SalesOfflineStore. Time comes
 * from m_now, which moves only when a test changes it, so spacing and retry waits need no real
 * waiting. The catalogue warmer is replaced by one that just records its calls.
 */
#include "features/admin/sales/data/sales_offline_store.h"
#include "features/admin/sales/data/sales_offline_sync.h"
#include "features/auth/auth_service.h"
#include "features/auth/session_hooks.h"
#include "platform/preferences_store.h"
#include "sales/sales_fake_backend.h"
#include "sales/sales_test_support.h"
#include "support/fake_server.h"
#include "support/test_main.h"

#include <QJsonArray>
#include <QSignalSpy>

using namespace mirvanto;
using namespace mirvanto::test;

namespace {

// One page of a paged list. The default next is JSON null, which marks the last page.
QJsonObject page(const QJsonArray &rows, const QJsonValue &next = QJsonValue())
{
    return QJsonObject{{"results", rows}, {"next", next}};
}

} // namespace

class TestSalesSyncRun : public mirvanto::test::TestCase
{
    Q_OBJECT

private:
    FakeServer m_server;
    QDateTime m_now;
    // The warehouse and the "whole catalogue" flag of each warmer call, in order.
    QList<QPair<std::optional<qint64>, bool>> m_warmed;

    // Sets the answers shared by the tests. A test that needs another answer for one path
    // registers it after this call.
    void routes(const QJsonObject &settings, const QJsonValue &sessions)
    {
        m_server.on("GET", "business-settings/me/", FakeReply::json(200, settings));
        m_server.on("GET", "sessions/", FakeReply::json(200, sessions));
        // The first row has id 0, which is no usable warehouse. It is still cached, but the warmer
        // must pass over it and take 6.
        m_server.on("GET", "inventory/warehouses/",
                    FakeReply::json(200, page({QJsonObject{{"id", 0}},
                                               QJsonObject{{"id", 6}, {"name", "Main"}}})));
        // The spaces around the name must be gone once the customer is cached.
        m_server.on("GET", "customers/mini/",
                    FakeReply::json(200, page({QJsonObject{{"id", 1}, {"full_name", " Amina "}}})));
        m_server.on(
            "GET", "service-items/",
            FakeReply::json(
                200, page({QJsonObject{{"id", 3}, {"name", "Repair"}, {"base_price", "4"}}})));
    }

    // Starts a run and waits for its end. The spy exists before the start so that the signal
    // cannot be missed. The start is refused within the spacing of an earlier run, and then the
    // first check fails.
    void runOnce(std::optional<qint64> business = 1)
    {
        QSignalSpy finished(SalesOfflineSync::events(), &SalesOfflineSyncEvents::runFinished);
        SalesOfflineSync::startAfterLogin(business);
        QVERIFY(SalesOfflineSync::isRunInProgress());
        QVERIFY(finished.wait(10000));
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY(m_server.start()); }

protected:
    void setUp() override
    {
        m_server.clearRoutes();
        m_server.clearRequests();
        resetSales(m_server.url());
        m_now = QDateTime(QDate(2024, 5, 1), QTime(9, 0));
        // Reads m_now at each call, so a test moves the sync's time by assigning to it.
        SalesOfflineSync::setClock([this] { return m_now; });
        m_warmed.clear();
        SalesOfflineSync::setCatalogueWarmer(
            [this](std::optional<qint64> w, bool all) -> QCoro::Task<> {
                m_warmed.push_back({w, all});
                co_return;
            });
    }
    void tearDown() override
    {
        // A test may end with a run still going, as oneRunAtATimeAndSpacing() does; it has to
        // finish before the state under it is reset.
        QTRY_VERIFY(!SalesOfflineSync::isRunInProgress());
        SalesOfflineSync::resetForTests();
    }

private Q_SLOTS:
    void cleanupTestCase() { m_server.stop(); }

    void fullRunWarmsTheCaches()
    {
        // The list names the base in lower case and the secondary currency a second time. Neither
        // may cause a request of its own, so two pairs are left: USD:SLSH and USD:EUR.
        routes(QJsonObject{{"business", 1},
                           {"base_currency", "USD"},
                           {"secondary_currency", "SLSH"},
                           {"enabled_currencies", QJsonArray{"usd", "SLSH", "EUR"}}},
               QJsonArray{QJsonObject{{"id", 9}, {"warehouse", 4}}});
        m_server.on("GET", "sales/",
                    FakeReply::json(200, page({QJsonObject{{"id", 70}, {"session", 9}}})));
        runOnce();

        QStringList pairs;
        for (const auto &r : m_server.requestsTo("GET", "payments/fxrates/latest/"))
            pairs << r.queryValue("base") + ":" + r.queryValue("quote");
        QCOMPARE(pairs, (QStringList{"USD:SLSH", "USD:EUR"}));
        QCOMPARE(SalesOfflineStore::loadOpenSession()->value("id").toInt(), 9);
        QCOMPARE(SalesOfflineStore::loadSalesRows(9).size(), 1);
        const auto sessionInvoices = m_server.requestsTo("GET", "sales/").first();
        // The page size goes out under both parameter names.
        QCOMPARE(sessionInvoices.queryValue("page_size"), QStringLiteral("200"));
        QCOMPARE(sessionInvoices.queryValue("limit"), QStringLiteral("200"));
        QCOMPARE(SalesOfflineStore::loadCustomers(1).first().value("name").toString(),
                 QStringLiteral("Amina"));
        QCOMPARE(SalesOfflineStore::loadServices(1).first().value("service_item_id").toInt(), 3);
        QCOMPARE(SalesOfflineStore::loadServices(1).first().value("base_price_raw").toString(),
                 QStringLiteral("4"));
        QCOMPARE(SalesOfflineStore::loadWarehouses().size(), 2);
        // The whole catalogue comes first, then one warehouse. The open session's 4 wins over the
        // 6 from the warehouse list.
        QCOMPARE(m_warmed,
                 (QList<QPair<std::optional<qint64>, bool>>{{std::nullopt, true}, {4, false}}));
        QVERIFY(SalesOfflineSync::isRetryTimerActive());
    }

    // Also: settings that name no base currency give no rates to fetch (no guessed base).
    void noOpenSession()
    {
        routes(QJsonObject{{"business", 1}, {"secondary_currency", "SLSH"}}, QJsonArray{});
        // The first customers path answers 404, so the sync must turn to the second one.
        m_server.on("GET", "customers/mini/", FakeReply::json(404, QJsonObject{}));
        m_server.on("GET", "customers/customers/mini/", FakeReply::json(200, page({})));
        runOnce();
        // An empty object is stored, not nothing: the server was asked and has no open session.
        QCOMPARE(PreferencesStore::getString("sales:offline:open_session:v1").value(),
                 QStringLiteral("{}"));
        QCOMPARE(m_server.requestsTo("GET", "sales/").size(), 0);
        QCOMPARE(m_server.requestsTo("GET", "customers/customers/mini/").size(), 1);
        // Without a session the warehouse comes from the list, where 6 is the first usable id.
        QCOMPARE(m_warmed.last(), (QPair<std::optional<qint64>, bool>{6, false}));
        QCOMPARE(m_server.requestsTo("GET", "payments/fxrates/latest/").size(), 0);
    }

    void unknownBusinessSkipsServices()
    {
        routes(QJsonObject{}, QJsonArray{});
        // With the stored id gone, empty settings and no id passed to the run, no source is left
        // that names the business.
        PreferencesStore::remove("business_id");
        m_server.on("GET", "inventory/warehouses/", FakeReply::json(500, QJsonObject{}));
        // Both warehouse paths fail, so the fallback path cannot supply a list either.
        m_server.on("GET", "warehouses/", FakeReply::json(500, QJsonObject{}));
        runOnce(std::nullopt);
        QCOMPARE(m_server.requestsTo("GET", "service-items/").size(), 0);
        // Customers are still fetched, but without a business filter, and are cached under no
        // business.
        QVERIFY(!m_server.requestsTo("GET", "customers/mini/").first().hasQuery("business"));
        QCOMPARE(SalesOfflineStore::loadCustomers(std::nullopt).size(), 1);
        // No warehouse from the session or the list: only the whole catalogue is warmed.
        QCOMPARE(m_warmed.size(), 1);
    }

    void pagingStops_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("requests");
        // Page 1 links to 2, 2 to 3, and 3 back to 2, which was already fetched, so paging stops
        // after three requests.
        QTest::newRow("repeated link") << "repeat" << 3;
        // The text "null" in place of a JSON null ends the list too.
        QTest::newRow("null text") << "null" << 1;
        // The link is new each time, so only the limit of ten pages ends the loop.
        QTest::newRow("endless") << "endless" << 10;
    }
    void pagingStops()
    {
        QFETCH(QString, kind);
        QFETCH(int, requests);
        routes(QJsonObject{{"business", 1}}, QJsonArray{});
        const QString base = m_server.apiUrl() + "customers/mini/";
        std::atomic<int> served{0};
        m_server.on("GET", "customers/mini/", [&, base](const FakeRequest &) {
            const int n = ++served;
            QJsonValue next;
            if (kind == "null")
                next = "null";
            else if (kind == "repeat")
                next = base + (n < 2 ? "?page=2" : "?page=3");
            else
                next = base + QStringLiteral("?page=%1").arg(n + 1);
            // Replaces the link chosen above for the third page and closes the circle.
            if (kind == "repeat" && n == 3) next = base + "?page=2";
            return FakeReply::json(200, page({QJsonObject{{"id", n}}}, next));
        });
        runOnce();
        QCOMPARE(served.load(), requests);
        // Each page holds a customer with its own id, so the count shows that the pages read
        // before the stop are kept.
        QCOMPARE(SalesOfflineStore::loadCustomers(1).size(), requests);
    }

    void oneRunAtATimeAndSpacing()
    {
        routes(QJsonObject{{"business", 1}}, QJsonArray{});
        QSignalSpy finished(SalesOfflineSync::events(), &SalesOfflineSyncEvents::runFinished);
        SalesOfflineSync::startAfterLogin(1);
        m_now = m_now.addSecs(5);
        // A start during a run begins no second one, but the business it names is remembered.
        SalesOfflineSync::startAfterLogin(2);
        QCOMPARE(SalesOfflineSync::rememberedBusinessId().value(), 2);
        QVERIFY(finished.wait(10000));
        // Leaves time for a wrongly queued second run to show up before the count.
        QTest::qWait(50);
        QCOMPARE(finished.size(), 1);

        // Within the spacing nothing starts; the retry timer still runs.
        SalesOfflineSync::stopAfterLogout();
        QVERIFY(!SalesOfflineSync::isRetryTimerActive());
        QVERIFY(!SalesOfflineSync::rememberedBusinessId());
        // The run began at 9:00:00 and the clock now says 9:01:05, which is still too soon. The
        // next step to 9:02:05 is enough. Stopping after a sign-out does not shorten this wait.
        m_now = m_now.addSecs(60);
        SalesOfflineSync::startAfterLogin(1);
        QVERIFY(!SalesOfflineSync::isRunInProgress());
        QVERIFY(SalesOfflineSync::isRetryTimerActive());
        m_now = m_now.addSecs(60);
        SalesOfflineSync::startAfterLogin(1);
        QVERIFY(SalesOfflineSync::isRunInProgress());
    }

    // The session wipe keeps the queue, drops the warmed caches and lets the next sign-in warm
    // them again at once.
    void sessionHooks()
    {
        AuthService::resetForTests();
        SessionHooks::resetForTests();
        SalesOfflineSync::installSessionHooks();
        // A second install must change nothing in what follows.
        SalesOfflineSync::installSessionHooks();
        routes(QJsonObject{{"business", 1}}, QJsonArray{});
        SalesOfflineStore::upsertPendingInvoice(pendingInvoice("offline-keep"));
        SalesOfflineStore::cacheWarehouses({QJsonObject{{"id", 1}}});

        QSignalSpy finished(SalesOfflineSync::events(), &SalesOfflineSyncEvents::runFinished);
        SessionHooks::notifySignedIn(1);
        QVERIFY(SalesOfflineSync::isRunInProgress());
        QVERIFY(finished.wait(10000));

        SessionHooks::notifySignedOut();
        // Signing out alone stops the timer; the wipe is what clears the cached warehouses and the
        // spacing.
        waitForTask(AuthService::wipe());
        QVERIFY(!SalesOfflineSync::isRetryTimerActive());
        QVERIFY(SalesOfflineStore::pendingInvoice("offline-keep"));
        QVERIFY(SalesOfflineStore::loadWarehouses().isEmpty());

        // Ten seconds are far inside the spacing that oneRunAtATimeAndSpacing() checks, so this
        // run can start only because the wipe has cleared it.
        m_now = m_now.addSecs(10);
        SessionHooks::notifySignedIn(2);
        QVERIFY(SalesOfflineSync::isRunInProgress());
        QVERIFY(finished.wait(10000));
        // The hooks are shared by the whole process and tearDown() resets only the sync, so they
        // are removed here.
        SessionHooks::resetForTests();
        AuthService::resetForTests();
    }

    void retryTimerPushesPending()
    {
        SalesFakeBackend backend(m_server);
        backend.install();
        // Starts from the current timing, so only the retry interval changes.
        SalesOfflineSync::Timing timing = SalesOfflineSync::timing();
        timing.retryIntervalMs = 20;
        SalesOfflineSync::setTiming(timing);
        // A run that started a moment ago: only the timer works.
        routes(QJsonObject{{"business", 1}}, QJsonArray{});
        runOnce();
        SalesOfflineStore::upsertPendingInvoice(
            pendingInvoice("offline-t", {productItem(-1, 7, "1")}));
        QTRY_COMPARE_WITH_TIMEOUT(SalesOfflineStore::pendingCount(), 0, 5000);
        // Ticks come every 20 ms and may fall into a running push; the invoice must still be
        // created once.
        QCOMPARE(backend.createdDrafts(), 1);
    }

    // A server that refuses an invoice is asked again only after a growing wait.
    void retriesBackOffOnRefusals()
    {
        SalesOfflineSync::Timing timing = SalesOfflineSync::timing();
        timing.retryIntervalMs = 20;
        SalesOfflineSync::setTiming(timing);
        std::atomic<int> creates{0};
        m_server.on("POST", "sales/", [&](const FakeRequest &) {
            // Counts the requests that arrive, so a retry shows even though the server refuses it.
            ++creates;
            return FakeReply::json(400, QJsonObject{{"warehouse", QJsonArray{"Invalid."}}});
        });
        routes(QJsonObject{{"business", 1}}, QJsonArray{});
        runOnce();
        SalesOfflineStore::upsertPendingInvoice(
            pendingInvoice("offline-r", {productItem(-1, 7, "1")}));
        QTRY_COMPARE(creates.load(), 1);
        QTest::qWait(200); // ten ticks; the clock stands still
        QCOMPARE(creates.load(), 1);
        // One second on the sync's clock is enough to pass the first wait.
        m_now = m_now.addSecs(1);
        // Waits for the stored attempt count and not for creates, which rises before the refusal
        // has been recorded. Reading it also relies on the refused invoice staying in the queue.
        QTRY_COMPARE(
            SalesOfflineStore::pendingInvoice("offline-r")->value("offline_sync_attempts").toInt(),
            2);
        // The clock stands still again, so a third request must not follow the second.
        QCOMPARE(creates.load(), 2);
    }
};

MIRVANTO_TEST_MAIN(TestSalesSyncRun)
#include "tst_sales_sync_run.moc"
