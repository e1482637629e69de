/*
 * Exercises the sales service calls against a local fake HTTP server and checks three things: the
 * requests that go out, the values that come back and what stays in the offline store. A test
 * registers replies by method and path, waits for the returned task, then reads the server's
 * request log or the store. Registering the same method and path again replaces the earlier reply,
 * which is how a test turns a working server into a failing one halfway through. The client
 * address, the offline store, the preferences and the stalled-link mark are shared by the tests,
 * so each test relies on the reset done in setUp.
 */
#include "core/network/api_client.h"
#include "core/network/http_failure.h"
#include "features/admin/sales/data/sales_link.h"
#include "features/admin/sales/data/sales_offline_store.h"
#include "features/admin/sales/sales_invoice_session_guard.h"
#include "features/admin/sales/sales_service_api.h"
#include "platform/preferences_store.h"
#include "sales/sales_test_support.h"
#include "support/fake_server.h"
#include "support/test_main.h"

#include <QElapsedTimer>
#include <QJsonArray>

using namespace mirvanto;
using namespace mirvanto::test;

namespace {

// An empty QJsonValue is written as JSON null, so the reply names no further page.
QJsonObject page(const QJsonArray &rows)
{
    return QJsonObject{{"results", rows}, {"next", QJsonValue()}};
}

// Keeps the order of the rows, so comparisons also check ordering. A row without a name gives an
// empty string and is not dropped, so it still shows up as a mismatch.
QStringList names(const QList<QJsonObject> &rows)
{
    QStringList out;
    for (const auto &row : rows)
        out << row.value("name").toString();
    return out;
}

} // namespace

// Tests leave the client pointing at the refusing address when they end offline; nothing here
// undoes that except setUp, which hands the server's URL to resetSales again.
class TestSalesServiceApi : public mirvanto::test::TestCase
{
    Q_OBJECT

private:
    FakeServer m_server;

    // Only the client's address changes. The fake server keeps running with its routes and request
    // log, so a test can come back online by setting m_server.url() again.
    void goOffline() { ApiClient::setServerAddress(refusingAddress()); }

private Q_SLOTS:
    // Qt Test runs this slot once before the first test, so the server is already listening when
    // setUp asks for its URL.
    void initTestCase() { QVERIFY(m_server.start()); }

protected:
    // Clearing has to happen per data row and not just per test: writeFallback expects exactly one
    // request to one/things/ in each of its rows, and a log carried over from the row before would
    // make that count two.
    void setUp() override
    {
        m_server.clearRoutes();
        m_server.clearRequests();
        resetSales(m_server.url());
        // The business look-up of customer searches answers with the business.
        m_server.on("GET", "business-settings/me/",
                    FakeReply::json(200, QJsonObject{{"business", QJsonObject{{"id", 1}}},
                                                     {"base_currency", "USD"}}));
    }

private Q_SLOTS:
    void cleanupTestCase() { m_server.stop(); }

    void requestsCarryTokenAndBranch()
    {
        ApiClient::setBranchId(4);
        m_server.on("GET", "sales/9/", FakeReply::json(200, QJsonObject{{"id", 9}}));
        QCOMPARE(waitForTask(SalesServiceApi::getSale(9)).value("id").toInt(), 9);
        const auto request = m_server.lastRequest();
        // The token is not set in this test, so it must already be in the client when setUp
        // returns.
        QCOMPARE(request.header("Authorization"), QStringLiteral("Bearer token-b1"));
        QCOMPARE(request.header("X-Branch-ID"), QStringLiteral("4"));
    }

    // A read moves on to the next prefix after a 500 as well as a 404, because asking again
    // changes nothing on the server. Writes are stricter, see writeFallback.
    void prefixFallback_data()
    {
        QTest::addColumn<int>("status");
        QTest::newRow("404") << 404;
        QTest::newRow("500") << 500;
    }
    void prefixFallback()
    {
        QFETCH(int, status);
        m_server.on("GET", "customers/mini/", FakeReply::json(status, QJsonObject{}));
        // The row has a full_name but no name, avatar_url or code, so the checks below show what
        // the service adds by itself: name is filled from full_name, avatar_url is present, and a
        // missing code stays missing.
        m_server.on("GET", "customers/customers/mini/",
                    FakeReply::json(200, page({QJsonObject{{"id", 1}, {"full_name", "Amina"}}})));
        const auto rows = waitForTask(SalesServiceApi::searchCustomers());
        QCOMPARE(names(rows), QStringList{"Amina"});
        QCOMPARE(rows.first().value("full_name").toString(), QStringLiteral("Amina"));
        QVERIFY(rows.first().contains("avatar_url"));
        QVERIFY(!rows.first().contains("code"));
        // The parameters are read from the first, failed request. The limit of 20 is the default,
        // business 1 comes from the settings reply in setUp, and no search parameter is sent when
        // there is no term.
        const auto request = m_server.requestsTo("GET", "customers/mini/").first();
        QCOMPARE(request.queryValue("limit"), QStringLiteral("20"));
        QCOMPARE(request.queryValue("business"), QStringLiteral("1"));
        QVERIFY(!request.hasQuery("search"));

        // With one prefix, its own failure reaches the caller.
        m_server.on("PATCH", "sales/3/", FakeReply::json(status, QJsonObject{{"detail", "no"}}));
        try {
            waitForTask(SalesServiceApi::updateSaleHeader({}, 3));
            // Ends the test as failed if the call returns normally; without it a swallowed error
            // would pass unnoticed.
            QFAIL("no failure");
        } catch (const HttpFailure &failure) {
            QCOMPARE(failure.status(), status);
        }
    }

    // A write moves on to the next address only when the first says it has none (404, 405):
    // after a time-out, a dropped connection or a server error the first may have applied it.
    void writeFallback_data()
    {
        // The loop gives twelve rows, six failures for each of the two methods. The failure is
        // kept as text because two of the six have no HTTP status.
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("failure");
        QTest::addColumn<bool>("movesOn");
        for (const char *method : {"POST", "PATCH"}) {
            const QString m = QString::fromLatin1(method);
            QTest::addRow("%s time-out", method) << m << "timeout" << false;
            QTest::addRow("%s dropped", method) << m << "dropped" << false;
            QTest::addRow("%s 500", method) << m << "500" << false;
            QTest::addRow("%s 400", method) << m << "400" << false;
            QTest::addRow("%s 404", method) << m << "404" << true;
            QTest::addRow("%s 405", method) << m << "405" << true;
        }
    }
    void writeFallback()
    {
        QFETCH(QString, method);
        QFETCH(QString, failure);
        QFETCH(bool, movesOn);
        // "404" becomes status 404, while "timeout" and "dropped" convert to 0. Those two replies
        // are replaced below before the route is registered, so status 0 is never served.
        FakeReply first = FakeReply::json(failure.toInt(), QJsonObject{{"detail", "no"}});
        if (failure == "timeout") {
            // The client gives up after 300 ms while the server would answer 201 after 3000 ms.
            // That is the dangerous case for a write: it may succeed although the caller saw a
            // failure.
            SalesServiceApi::setTimeoutForTests(300);
            first = FakeReply::json(201, QJsonObject{{"id", 1}}).delayed(3000);
        } else if (failure == "dropped") {
            first = FakeReply::dropped();
        }
        m_server.on(method.toLatin1(), "one/things/", first);
        // The id shows which address answered: 2 can only come from the second prefix, since the
        // late reply of the first carries 1.
        m_server.on(method.toLatin1(), "two/things/", FakeReply::json(201, QJsonObject{{"id", 2}}));

        const QStringList prefixes{"one/", "two/"};
        const QJsonObject body{{"name", "x"}};
        // Each call of the lambda sends a new write. Only one of the branches below calls it, so a
        // row sends once and the final count of 1 stays meaningful.
        auto send = [&] {
            return method == "POST" ? SalesServiceApi::tryPost(prefixes, "things/", body)
                                    : SalesServiceApi::tryPatch(prefixes, "things/", body);
        };
        if (movesOn) {
            QCOMPARE(waitForTask(send()).json().toObject().value("id").toInt(), 2);
        } else {
            QVERIFY_THROWS_EXCEPTION(HttpFailure, waitForTask(send()));
            QVERIFY(m_server.requestsTo(method.toLatin1(), "two/things/").isEmpty());
        }
        // Holds for both outcomes: the first address is asked once and a failed write is not
        // repeated there.
        QCOMPARE(m_server.requestsTo(method.toLatin1(), "one/things/").size(), 1);
    }

    // The whole body is compared, so an extra key fails the test too. Fields of the request that
    // were left unset must not appear in the JSON.
    void draftBody()
    {
        m_server.on("POST", "sales/", FakeReply::json(201, QJsonObject{{"id", 5}}));
        SalesDraftRequest request;
        request.currency = "USD";
        request.warehouse = 3;
        request.note = "n";
        QCOMPARE(waitForTask(SalesServiceApi::createDraft(request)).value("id").toInt(), 5);
        QCOMPARE(m_server.lastRequest().jsonObject(),
                 (QJsonObject{{"warehouse", 3}, {"currency", "USD"}, {"note", "n"}}));
    }

    void fxRate()
    {
        // A live reply is passed on as it came, so fx_rate is still the text "8,600" with its
        // separator.
        m_server.on(
            "GET", "payments/fxrates/latest/",
            FakeReply::json(200,
                            QJsonObject{{"base", "USD"}, {"quote", "SLSH"}, {"fx_rate", "8,600"}}));
        QCOMPARE(
            waitForTask(SalesServiceApi::latestFxRate("USD", "SLSH"))->value("fx_rate").toString(),
            QStringLiteral("8,600"));
        // With the server failing, the rate is found as a number under "rate" instead: 8600.0.
        m_server.on("GET", "payments/fxrates/latest/", FakeReply::json(500, QJsonObject{}));
        QCOMPARE(
            waitForTask(SalesServiceApi::latestFxRate("USD", "SLSH"))->value("rate").toDouble(),
            8600.0);
        // USD to EUR has no such substitute and gives no value, whereas a currency against itself
        // needs no server: " usd" is trimmed and matched without regard to case, which gives 1.0.
        QVERIFY(!waitForTask(SalesServiceApi::latestFxRate("USD", "EUR")));
        QCOMPARE(
            waitForTask(SalesServiceApi::latestFxRate(" usd", "USD"))->value("rate").toDouble(),
            1.0);
    }

    void warehouseById()
    {
        SalesOfflineStore::cacheWarehouses({QJsonObject{{"id", 4}, {"name", "Cached"}}});
        // No route is registered for this warehouse, so both addresses are tried once and the
        // result is empty. The cached copy is not used, because the server did answer; it serves
        // only the unreachable case below.
        QVERIFY(!waitForTask(SalesServiceApi::getWarehouse(4)));
        QCOMPARE(m_server.requestsTo("GET", "inventory/warehouses/4/").size(), 1);
        QCOMPARE(m_server.requestsTo("GET", "warehouses/4/").size(), 1);
        goOffline();
        QCOMPARE(waitForTask(SalesServiceApi::getWarehouse(4))->value("name").toString(),
                 QStringLiteral("Cached"));
    }

    void moneyAccounts()
    {
        // The currency is lower case on purpose: listing the accounts also stores them, and the
        // stored copy must read "USD".
        const QJsonObject account{{"id", 8}, {"name", "Till"}, {"currency", "usd"}, {"branch", 2}};
        m_server.on("GET", "payments/accounts/", FakeReply::json(200, QJsonArray{account}));
        QCOMPARE(waitForTask(SalesServiceApi::listInvoiceMoneyAccounts()).size(), 1);
        QCOMPARE(SalesOfflineStore::loadPaymentAccounts().first().value("currency").toString(),
                 QStringLiteral("USD"));

        m_server.on("GET", "payments/accounts/", FakeReply::json(404, QJsonObject{}));
        // Empties the log so that the count of 2 below covers the failing call alone and not the
        // successful one before it.
        m_server.clearRequests();
        QVERIFY_THROWS_EXCEPTION(HttpFailure,
                                 waitForTask(SalesServiceApi::listInvoiceMoneyAccounts()));
        // The address is asked twice before the 404 reaches the caller. The account cached earlier
        // does not hide that failure; it is returned only once the server cannot be reached.
        QCOMPARE(m_server.requestsTo("GET", "payments/accounts/").size(), 2);
        goOffline();
        QCOMPARE(waitForTask(SalesServiceApi::listInvoiceMoneyAccounts()).size(), 1);
    }

    void customerCache()
    {
        m_server.on("GET", "customers/mini/",
                    FakeReply::json(200, QJsonArray{QJsonObject{{"id", 1}, {"name", "Amina"}},
                                                    QJsonObject{{"id", 2}, {"name", "Bile"}}}));
        // Without a term the reply is the full list and fills the cache for business 1. The search
        // for "bil" afterwards only adds Bilan at the end, so Amina and Bile survive.
        waitForTask(SalesServiceApi::searchCustomers());
        m_server.on("GET", "customers/mini/",
                    FakeReply::json(200, QJsonArray{QJsonObject{{"id", 3}, {"name", "Bilan"}}}));
        waitForTask(SalesServiceApi::searchCustomers("bil"));
        QCOMPARE(names(SalesOfflineStore::loadCustomers(1)),
                 (QStringList{"Amina", "Bile", "Bilan"}));

        goOffline();
        // Offline, the term is applied to the cached rows without regard to case: "bil" matches
        // Bile and Bilan but not Amina.
        QCOMPARE(names(waitForTask(SalesServiceApi::searchCustomers("bil"))),
                 (QStringList{"Bile", "Bilan"}));

        ApiClient::setServerAddress(m_server.url());
        m_server.on("GET", "customers/mini/", FakeReply::json(200, QJsonArray{}));
        // A term of blanks counts as no term. The empty reply is therefore taken as the full list
        // and clears the cache, where a filtered search would have left the three customers in
        // place.
        waitForTask(SalesServiceApi::searchCustomers("  "));
        QVERIFY(SalesOfflineStore::loadCustomers(1).isEmpty());
    }

    // A filtered search adds to the cached warehouses; only a full list replaces them.
    void warehouseCache()
    {
        m_server.on("GET", "inventory/warehouses/",
                    FakeReply::json(200, page({QJsonObject{{"id", 1}, {"name", "Main"}},
                                               QJsonObject{{"id", 2}, {"name", "Annex"}}})));
        waitForTask(SalesServiceApi::searchWarehouses());
        // Warehouse 2 comes back under a new name. Rows are merged by id, so Annex becomes Annex B
        // in its old position instead of appearing twice.
        m_server.on("GET", "inventory/warehouses/",
                    FakeReply::json(200, page({QJsonObject{{"id", 2}, {"name", "Annex B"}}})));
        QCOMPARE(names(waitForTask(SalesServiceApi::searchWarehouses("annex"))),
                 QStringList{"Annex B"});
        QCOMPARE(m_server.lastRequest().queryValue("search"), QStringLiteral("annex"));
        QCOMPARE(names(SalesOfflineStore::loadWarehouses()), (QStringList{"Main", "Annex B"}));
        goOffline();
        QCOMPARE(names(waitForTask(SalesServiceApi::searchWarehouses("mai"))), QStringList{"Main"});
    }

    // The older warehouse address is asked only when the newer one does not exist: a time-out
    // there answers from the cache, without a second wait on the old address.
    void warehouseFallbackOnlyOn404_data()
    {
        QTest::addColumn<int>("status"); // 0: the new address times out
        // Serves both as the expected number of requests to the old address and as the choice of
        // the expected rows: 1 means "Old" from the server, 0 means "Cached".
        QTest::addColumn<int>("oldAsked");
        QTest::newRow("404") << 404 << 1;
        QTest::newRow("500") << 500 << 0;
        QTest::newRow("time-out") << 0 << 0;
    }
    void warehouseFallbackOnlyOn404()
    {
        QFETCH(int, status);
        QFETCH(int, oldAsked);
        SalesServiceApi::setTimeoutForTests(scaledMs(300));
        SalesOfflineStore::cacheWarehouses({QJsonObject{{"id", 4}, {"name", "Cached"}}});
        m_server.on("GET", "inventory/warehouses/",
                    status ? FakeReply::json(status, QJsonObject{})
                           : FakeReply::json(200, page({})).delayed(scaledMs(3000)));
        m_server.on("GET", "warehouses/",
                    FakeReply::json(200, page({QJsonObject{{"id", 5}, {"name", "Old"}}})));
        // The 404 and time-out rows must return a list. The 500 row may either return the cached
        // row or throw, so the handler accepts a failure for status 500 alone.
        try {
            const QStringList found = names(waitForTask(SalesServiceApi::searchWarehouses()));
            QCOMPARE(found, oldAsked ? QStringList{"Old"} : QStringList{"Cached"});
        } catch (const HttpFailure &failure) {
            QCOMPARE(status, 500);
            QCOMPARE(failure.status(), 500);
        }
        // Paths are matched in full: the request to inventory/warehouses/ is not counted as one to
        // warehouses/, otherwise the rows expecting 0 could not pass.
        QCOMPARE(m_server.requestsTo("GET", "warehouses/").size(), oldAsked);
    }

    // One time-out marks the link stalled: the next sales reads answer from the cache at once
    // and reach no server, and a new invoice is not sent; the probe's answer ends the stall.
    void stalledLinkCostsOneTimeOut()
    {
        SalesServiceApi::setTimeoutForTests(scaledMs(400));
        SalesOfflineStore::cacheWarehouses({QJsonObject{{"id", 4}, {"name", "Cached"}}});
        SalesOfflineStore::cacheNextInvoiceNumber(1, QStringLiteral("INV-9"));
        // One hung reply is shared by the four routes, so any call that really goes out during the
        // stall would run into the time-out.
        const FakeReply hung = FakeReply::json(200, QJsonObject{}).delayed(scaledMs(10000));
        m_server.on("GET", "inventory/warehouses/", hung);
        m_server.on("GET", "sales/next-invoice-number/", hung);
        m_server.on("GET", "business-settings/me/", hung);
        m_server.on("POST", "sales/", hung);
        // This is the one call that pays for the time-out. It still answers from the cache, and it
        // leaves the link marked as stalled for the calls that follow.
        QCOMPARE(names(waitForTask(SalesServiceApi::searchWarehouses())), QStringList{"Cached"});
        QVERIFY(SalesLink::isStalled());
        // Taken after the time-out and compared again at the end of the stalled phase, so a single
        // request from the reads or writes in between would show.
        const int asked = m_server.requestCount();

        QElapsedTimer clock;
        // Started after the first wait, so it measures only the two reads and two writes made
        // during the stall. Four waits of 400 ms would add up to 1600 ms, beyond the limit of 1000
        // ms.
        clock.start();
        QCOMPARE(names(waitForTask(SalesServiceApi::searchWarehouses())), QStringList{"Cached"});
        QCOMPARE(waitForTask(SalesServiceApi::nextInvoiceNumberPreview(1)).value(),
                 QStringLiteral("INV-9"));
        SalesDraftRequest draft;
        draft.warehouse = 4;
        draft.currency = QStringLiteral("USD");
        try {
            waitForTask(SalesServiceApi::createDraft(draft));
            QFAIL("a draft was sent over a stalled link");
        } catch (const HttpFailure &failure) {
            // The failure counts as a network error, so it can be handled like being offline. It
            // must not be of kind Timeout, since after a time-out the server may already hold the
            // draft.
            QVERIFY(SalesOfflineStore::isNetworkError(failure));
            QVERIFY(failure.kind() != HttpFailure::Kind::Timeout); // not sent: nothing to find
            QVERIFY(SalesLink::isUnsent(std::make_exception_ptr(failure)));
        }
        // A save to an invoice on the server is not sent either: the caller keeps it.
        try {
            waitForTask(SalesServiceApi::updateSaleHeader(QJsonObject{{"note", "x"}}, 5));
            QFAIL("a save was sent over a stalled link");
        } catch (const HttpFailure &failure) {
            QVERIFY(SalesLink::isUnsent(std::make_exception_ptr(failure)));
        }
        QVERIFY2(clock.elapsed() < 1000, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(m_server.requestCount(), asked);

        // The server answers again: the probe says so, and the reads go to it.
        m_server.on("GET", "business-settings/me/", FakeReply::json(200, QJsonObject{}));
        // Both routes are replaced before the probe runs, because the read after it goes straight
        // to the server. "Live" exists only there, so that name proves the cache was not used.
        m_server.on("GET", "inventory/warehouses/",
                    FakeReply::json(200, page({QJsonObject{{"id", 6}, {"name", "Live"}}})));
        QVERIFY(waitForTask(SalesLink::probe()));
        QVERIFY(!SalesLink::isStalled());
        QCOMPARE(names(waitForTask(SalesServiceApi::searchWarehouses())), QStringList{"Live"});
    }

    // The new-invoice guard's session check is one of the sales requests: at a hung server it
    // costs the sales time-out once, then takes the offline road without asking.
    void sessionCheckFollowsTheStalledLink()
    {
        SalesServiceApi::setTimeoutForTests(scaledMs(400));
        m_server.on("GET", "sessions/",
                    FakeReply::json(200, QJsonArray{QJsonObject{{"id", 1}, {"status", "OPEN"}}})
                        .delayed(scaledMs(10000)));
        QElapsedTimer clock;
        clock.start();
        // The delayed reply also says OPEN, so the value true does not tell where the answer came
        // from. The offline flag and the elapsed time do: the limit of 3000 lies between the
        // time-out of 400 and the delay of 10000.
        QCOMPARE(waitForTask(SalesInvoiceSessionGuard::hasOpenSession(nullptr)),
                 std::optional<bool>(true));
        QVERIFY(SalesInvoiceSessionGuard::lastCheckOffline());
        QVERIFY2(clock.elapsed() < scaledMs(3000), qPrintable(QString::number(clock.elapsed())));
        QVERIFY(SalesLink::isStalled());

        const int asked = m_server.requestCount();
        clock.restart();
        QCOMPARE(waitForTask(SalesInvoiceSessionGuard::hasOpenSession(nullptr)),
                 std::optional<bool>(true));
        // The limit of 300 ms is shorter than the 400 ms time-out, so a second wait would fail
        // here even if the request count were not checked.
        QVERIFY2(clock.elapsed() < 300, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(m_server.requestCount(), asked);
    }

    void nextNumber()
    {
        m_server.on("GET", "sales/next-invoice-number/",
                    FakeReply::json(200, QJsonObject{{"invoice_no", " INV-7 "}}));
        // The number is trimmed before it is returned, and it is also remembered for offline use.
        QCOMPARE(waitForTask(SalesServiceApi::nextInvoiceNumberPreview(1)).value(),
                 QStringLiteral("INV-7"));
        QCOMPARE(m_server.lastRequest().queryValue("business"), QStringLiteral("1"));
        m_server.on("GET", "sales/next-invoice-number/",
                    FakeReply::json(200, QJsonObject{{"invoice_no", " "}}));
        // A blank number gives no value, and so does the 500 below, even though INV-7 is
        // remembered. Neither overwrites it, as the offline call at the end still finds INV-7.
        QVERIFY(!waitForTask(SalesServiceApi::nextInvoiceNumberPreview(1)));
        m_server.on("GET", "sales/next-invoice-number/", FakeReply::json(500, QJsonObject{}));
        QVERIFY(!waitForTask(SalesServiceApi::nextInvoiceNumberPreview(1)));
        goOffline();
        QCOMPARE(waitForTask(SalesServiceApi::nextInvoiceNumberPreview(1)).value(),
                 QStringLiteral("INV-7"));
    }

    void settingsOffline()
    {
        // Called only for its side effect: it stores the settings that the offline call below has
        // to return.
        waitForTask(SalesServiceApi::currentBusinessSettings());
        goOffline();
        QCOMPARE(waitForTask(SalesServiceApi::currentBusinessSettings())
                     ->value("base_currency")
                     .toString(),
                 QStringLiteral("USD"));
        ApiClient::setServerAddress(m_server.url());
        // A 403 is an answer from the server, so the stored settings are not used to cover it and
        // the result is empty.
        m_server.on("GET", "business-settings/me/", FakeReply::json(403, QJsonObject{}));
        QVERIFY(!waitForTask(SalesServiceApi::currentBusinessSettings()));
    }

    void businessIdOffline()
    {
        // Offline, the settings route cannot supply business 1, which leaves the local sources to
        // decide.
        goOffline();
        PreferencesStore::setInt("business_id", 7);
        QCOMPARE(waitForTask(SalesServiceApi::currentBusinessId()).value(), 7);
        // The preference still holds 7 at this point, so getting 12 shows that the header takes
        // precedence over it.
        setHeader(ApiClient::client().headers(), "X-Business", "12");
        QCOMPARE(waitForTask(SalesServiceApi::currentBusinessId()).value(), 12);
        // Both stronger sources have to go before the stored business JSON is consulted. Its id is
        // the text "5", which must be read as the number 5.
        removeHeader(ApiClient::client().headers(), "X-Business");
        PreferencesStore::remove("business_id");
        PreferencesStore::setString("business_json", "{\"id\":\"5\"}");
        QCOMPARE(waitForTask(SalesServiceApi::currentBusinessId()).value(), 5);
    }

    void products()
    {
        // The rows sit under "data" and use other field names: product_name is returned as name,
        // barcode as sku and usd_price as price_usd, with the price kept as the text "2.00" and
        // not turned into a number.
        m_server.on(
            "GET", "products/products/",
            FakeReply::json(200,
                            QJsonObject{{"data", QJsonArray{QJsonObject{{"id", 1},
                                                                        {"product_name", "Tea"},
                                                                        {"barcode", "77"},
                                                                        {"usd_price", "2.00"}}}}}));
        const auto rows = waitForTask(SalesServiceApi::searchProducts("te"));
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.first().value("name").toString(), QStringLiteral("Tea"));
        QCOMPARE(rows.first().value("sku").toString(), QStringLiteral("77"));
        QCOMPARE(rows.first().value("price_usd").toString(), QStringLiteral("2.00"));
        // Valid JSON, but the rows are numbers and not objects. That must raise an error meant for
        // the user instead of looking like an empty product list.
        m_server.on("GET", "products/products/", FakeReply::json(200, QJsonArray{1, 2}));
        QVERIFY_THROWS_EXCEPTION(UserFacingError, waitForTask(SalesServiceApi::searchProducts({})));
    }

    void quotationsList()
    {
        m_server.on(
            "GET", "sales/quotations/",
            FakeReply::json(200, QJsonObject{{"data", QJsonArray{QJsonObject{{"id", 4}}}}}));
        // The blanks around the term are removed before it is sent, so the server sees "q".
        QCOMPARE(waitForTask(SalesServiceApi::listQuotations(" q ")).size(), 1);
        QCOMPARE(m_server.lastRequest().queryValue("search"), QStringLiteral("q"));
        // The status is 200 but the JSON is cut off. An unreadable body is reported as an
        // HttpFailure, not as an empty list.
        m_server.on("GET", "sales/quotations/", FakeReply::json(200, "[1"));
        QVERIFY_THROWS_EXCEPTION(HttpFailure, waitForTask(SalesServiceApi::listQuotations()));
    }
};

// The class uses Q_OBJECT inside a .cpp file, so the generated moc file has to be included after
// it; without that include its meta-object code would be missing from the build.
MIRVANTO_TEST_MAIN(TestSalesServiceApi)
#include "tst_sales_service_api.moc"
