// The sales sync against the demo backend as a user runs it: a cashier's offline invoice is
// pushed and the caches are warmed from the demo data.

#include "core/network/api_client.h"
#include "core/network/http_failure.h"
#include "features/admin/sales/data/sales_offline_store.h"
#include "features/admin/sales/data/sales_offline_sync.h"
#include "features/admin/sales/sales_service_api.h"
#include "platform/preferences_store.h"
#include "sales/sales_test_support.h"
#include "support/demo_backend_process.h"
#include "support/test_main.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUrl>

using namespace mirvanto;
using namespace mirvanto::test;

// Qt Test runs the slots in the order they are declared, and they share one backend, one client
// and one local store. A case that moves the client elsewhere must therefore bring it back, as the
// restart case does at its end, or the later cases talk to the wrong server.
class TestSalesDemoBackend : public mirvanto::test::TestCase
{
    Q_OBJECT

public:
    // One signed-in session with the demo backend for every function.
    TestSalesDemoBackend()
        : TestCase(Reset::OncePerCase)
    {}

private:
    DemoBackendProcess m_backend;
    // Kept so that the restart case, which points the client at a backend of its own, can return
    // it to the shared one.
    QString m_url;

private Q_SLOTS:
    void initTestCase()
    {
        QString error;
        QVERIFY2(m_backend.start(&error), qPrintable(error));
        m_url = m_backend.url();

        // Comes before the login because the login goes through ApiClient, and this is the first
        // call here that is given the backend's address.
        resetSales(m_url, 1, 5000);
        const auto reply = waitForTask(ApiClient::client().post(
            QStringLiteral("accounts/login/"),
            QJsonObject{{"identity", "cashier"}, {"password", "demo-cashier"}}));
        const QString token = reply.object().value("access").toString();
        // A missing "access" value reads as an empty string, so a refused login ends the set-up
        // here, and Qt Test then skips the cases instead of failing them one by one.
        QVERIFY(!token.isEmpty());
        ApiClient::setAuthToken(token);
        // The demo business is a dollar one, and the device has read its settings.
        SalesOfflineStore::cacheBusinessSettings(QJsonObject{{"base_currency", "USD"}});
    }

    void cleanupTestCase()
    {
        SalesOfflineSync::resetForTests();
        QVERIFY(m_backend.stop());
    }

    void offlineInvoiceReachesTheServer()
    {
        // The figures are chosen to balance: 2 x 1.50 + 1 x 3.00 = 6.00, paid by one payment of
        // 6.00, so the server must answer with a total of 6.00 and nothing due.
        QJsonObject invoice =
            pendingInvoice(SalesOfflineStore::newClientId(),
                           {productItem(-1, 4, "2.000", 1.5), productItem(-2, 5, "1.000", 3)},
                           {paymentEntry(1, 6.0)}, 1, 1);
        invoice.insert("draft_payment_note", "cash");
        const QString clientId = invoice.value("offline_client_id").toString();
        SalesOfflineStore::upsertPendingInvoice(invoice);

        const QJsonObject sale =
            waitForTask(SalesOfflineSync::syncPendingInvoiceByClientId(clientId));
        QCOMPARE(sale.value("items").toArray().size(), 2);
        QCOMPARE(sale.value("grand_total_usd").toString(), QStringLiteral("6.00"));
        QCOMPARE(sale.value("amount_due_usd").toString(), QStringLiteral("0.00"));
        // The number given to the invoice offline has to survive the push, since the customer may
        // already hold a document that carries it.
        QCOMPARE(sale.value("invoice_no").toString(), invoice.value("invoice_no").toString());
        QCOMPARE(SalesOfflineStore::pendingCount(), 0);

        // Written again by an editor that still held it: the same sale is updated.
        invoice.insert("items", QJsonArray{productItem(-1, 4, "3.000", 1.5)});
        // The object still holds the offline_client_id of the first push, and that ties the second
        // push to the same sale. The check reads the sale by its first id and finds one line
        // instead of two, then looks it up by client id and gets that same id.
        SalesOfflineStore::upsertPendingInvoice(invoice);
        QCOMPARE(waitForTask(SalesOfflineSync::syncPendingInvoices(1)).synced, 1);
        const auto same = waitForTask(SalesServiceApi::getSale(sale.value("id").toInteger()));
        QCOMPARE(same.value("items").toArray().size(), 1);
        const auto found = waitForTask(SalesServiceApi::findSaleByClientId(clientId));
        QCOMPARE(found->value("id"), sale.value("id"));
    }

    // A server killed and started again on its database keeps the cashier signed in and the
    // till open: the token the client holds still answers, and an invoice queued offline before
    // the restart is pushed after it into the cash session it was made in.
    void aRestartKeepsTheSessionAndTheTill()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // Both starts are given this same database path, which is what carries the login and the
        // cash session over. The folder is declared before the backend, so it is destroyed after
        // it and outlives the process object.
        const QStringList data{QStringLiteral("--data"), dir.filePath(QStringLiteral("demo.db"))};
        DemoBackendProcess backend;
        QString error;
        QVERIFY2(backend.start(&error, data), qPrintable(error));
        // The second start asks for this port again, so the address already set in the client
        // stays right and the client needs no change between the kill and the next request.
        const QString port = QString::number(QUrl(backend.url()).port());
        const auto shared = ApiClient::authToken();
        ApiClient::setServerAddress(backend.url());
        const auto reply = waitForTask(ApiClient::client().post(
            QStringLiteral("accounts/login/"),
            QJsonObject{{"identity", "cashier"}, {"password", "demo-cashier"}}));
        const QString token = reply.object().value("access").toString();
        QVERIFY(!token.isEmpty());
        ApiClient::setAuthToken(token);
        ApiClient::setBranchId(2); // the cashier's Harbour branch
        const qint64 session =
            waitForTask(
                ApiClient::client().post(
                    QStringLiteral("sessions/open/"),
                    QJsonObject{{"opening_expected_usd", "0.00"}, {"note", ""}, {"shift", 1}}))
                .object()
                .value("id")
                .toInteger();
        // An id that is missing or not a number reads as 0, so this stops the case before 0 could
        // be compared with the session of the pushed sale.
        QVERIFY(session > 0);
        // Queued while the first process is up but not pushed until the second one runs. One piece
        // at 2.00 is paid in full by 2.00.
        QJsonObject invoice =
            pendingInvoice(SalesOfflineStore::newClientId(), {productItem(-1, 4, "1.000", 2)},
                           {paymentEntry(1, 2.0)}, 1, 1);
        const QString clientId = invoice.value("offline_client_id").toString();
        SalesOfflineStore::upsertPendingInvoice(invoice);

        // Killed rather than stopped, so the process gets no chance to save on the way out: what
        // the second start finds must already have been in the database.
        backend.kill();
        QVERIFY2(backend.start(&error, data + QStringList{QStringLiteral("--port"), port}),
                 qPrintable(error));
        // Sent with the token from before the kill and with no new login. An answer shows that the
        // token still holds, and the count of one shows that the restart neither lost nor doubled
        // the session.
        const auto sessions =
            waitForTask(ApiClient::client().get(QStringLiteral("accounts/security/sessions/")));
        QCOMPARE(sessions.object().value("sessions").toArray().size(), 1);
        const QJsonObject sale =
            waitForTask(SalesOfflineSync::syncPendingInvoiceByClientId(clientId));
        QCOMPARE(sale.value("session").toInteger(), session);
        QCOMPARE(SalesOfflineStore::pendingCount(), 0);
        QCOMPARE(ApiClient::authToken(), std::optional<QString>(token));

        // The cases that follow use the shared backend through this same client, so its address
        // and token are put back before this case's own backend is stopped.
        ApiClient::setBranchId(std::nullopt);
        ApiClient::setServerAddress(m_url);
        ApiClient::setAuthToken(shared);
        QVERIFY(backend.stop());
    }

    // The cash-session calls of the new-invoice flow: the shifts, and one open session at a time.
    void shiftsAndSessionOpening()
    {
        const auto shifts = waitForTask(ApiClient::client().get(QStringLiteral("shifts/")));
        QCOMPARE(shifts.json().toArray().size(), 3);
        // The session opened in the restart case lives in that case's own database, so the one
        // that blocks this request belongs to the shared backend. QFAIL is reached only if the
        // post succeeds; a refusal leaves waitForTask as an HttpFailure.
        try {
            waitForTask(ApiClient::client().post(
                QStringLiteral("sessions/open/"),
                QJsonObject{{"opening_expected_usd", "0.00"}, {"note", "x"}, {"shift", 1}}));
            QFAIL("a second open session was accepted");
        } catch (const HttpFailure &failure) {
            QCOMPARE(failure.status(), 400);
            QCOMPARE(failure.body().toObject().value("detail").toString(),
                     QStringLiteral("A cash session is already open."));
        }
    }

    void fullRunWarmsFromTheDemoData()
    {
        QSignalSpy finished(SalesOfflineSync::events(), &SalesOfflineSyncEvents::runFinished);
        // The run goes on in the background, so the spy's wait keeps the event loop turning for up
        // to 15 seconds. The checks after it read the local store and make no requests, so they
        // mean something only once the run has finished.
        SalesOfflineSync::startAfterLogin(1);
        QVERIFY(finished.wait(15000));
        QCOMPARE(SalesOfflineStore::loadOpenSession()->value("id").toInt(), 1);
        QCOMPARE(SalesOfflineStore::loadWarehouses().size(), 6);  // fixtures/warehouses.json
        QCOMPARE(SalesOfflineStore::loadCustomers(1).size(), 25); // fixtures/customers.json
        QVERIFY(SalesOfflineStore::loadServices(1).size() >= 8);
        QVERIFY(SalesOfflineStore::loadNextInvoiceNumber(1).has_value());
        QVERIFY(!SalesOfflineStore::loadSalesRows(1).isEmpty());
        QVERIFY(SalesOfflineStore::loadBusinessSettings().has_value());
    }
};

MIRVANTO_TEST_MAIN(TestSalesDemoBackend)
#include "tst_sales_demo_backend.moc"
