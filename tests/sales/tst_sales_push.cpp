#include "core/network/api_client.h"
#include "features/admin/sales/data/row_view_store.h"
#include "features/admin/sales/data/sales_offline_store.h"
#include "features/admin/sales/data/sales_offline_sync.h"
#include "platform/preferences_store.h"
#include "platform/process_lock.h"
#include "platform/secret_store.h"
#include "platform/user_facing_error.h"
#include "sales/sales_fake_backend.h"
#include "sales/sales_test_support.h"
#include "support/fake_server.h"
#include "support/test_main.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

using namespace mirvanto;
using namespace mirvanto::test;
using Fault = SalesFakeBackend::Fault;

namespace {

// Gives the logged requests as "METHOD path" strings in the order they arrived, so one comparison
// covers the number of requests, their order and their targets.
QStringList requestLine(const FakeServer &server)
{
    QStringList out;
    for (const FakeRequest &r : server.requests())
        out << QString::fromLatin1(r.method) + QLatin1Char(' ') + r.path;
    return out;
}

// A sale without an "items" array counts as 0, because toArray() on a missing value gives an empty
// array. The cast to int lets QCOMPARE take plain literals, as it needs the same type on both
// sides.
int countItems(const QJsonObject &sale)
{
    return int(sale.value(QStringLiteral("items")).toArray().size());
}

} // namespace

// Holds the server for the whole run and a backend that setUp replaces. The slots are independent
// of each other, so each must queue its own invoices and may not count on what an earlier one left
// behind.
class TestSalesPush : public mirvanto::test::TestCase
{
    Q_OBJECT

private:
    // Declared before the backend, which is built on it: members are destroyed in reverse order,
    // so the backend goes first and never outlives its server.
    FakeServer m_server;
    std::unique_ptr<SalesFakeBackend> m_backend;

    // Runs one push of the queue and waits for its result. The three numbers of the result read as
    // invoices taken up, synced and failed, so {1, 0, 1} is one invoice tried that failed. An
    // invoice that is passed over raises only the first number.
    SalesOfflineSyncResult pushAll()
    {
        return waitForTask(SalesOfflineSync::syncPendingInvoices());
    }

private Q_SLOTS:
    // Qt Test runs no test function when initTestCase fails, so a server that does not start ends
    // the run here and not in a string of misleading failures.
    void initTestCase() { QVERIFY(m_server.start()); }

protected:
    void setUp() override
    {
        // Routes are cleared before install() registers the new backend's; the other way round the
        // server would be left with none. The request log is emptied as well, since the tests
        // compare exact request counts.
        m_server.clearRoutes();
        m_server.clearRequests();
        m_backend = std::make_unique<SalesFakeBackend>(m_server);
        m_backend->install();
        m_backend->setLateReplyMs(1500);
        resetSales(m_server.url(), 1, 600);
        // A dollar business whose settings the device has read.
        SalesOfflineStore::cacheBusinessSettings(QJsonObject{{"base_currency", "USD"}});
    }
    // QTRY_VERIFY keeps the event loop turning until the push is over. A push still running here
    // would go on writing to the store and the server that the next test has just reset.
    void tearDown() override { QTRY_VERIFY(!SalesOfflineSync::isPushRunning()); }

private Q_SLOTS:
    void cleanupTestCase() { m_server.stop(); }

    // The whole road of an invoice made offline, in the order the server sees it.
    void pushesAnOfflineInvoiceInOrder()
    {
        // Negative ids are local ones: the server has not yet seen these lines. The payment is 5.0
        // on account 40.
        QJsonObject invoice = pendingInvoice(QStringLiteral("offline-1"),
                                             {productItem(-11, 7, QStringLiteral("2.000")),
                                              productItem(-12, 8, QStringLiteral("1.000"))},
                                             {paymentEntry(40, 5.0)});
        invoice.insert(QStringLiteral("draft_payment_note"), QStringLiteral("R-9"));
        SalesOfflineStore::upsertPendingInvoice(invoice);

        const auto result = pushAll();
        QCOMPARE(result, (SalesOfflineSyncResult{1, 1, 0}));
        // The draft has to come first, because the id 101 from its reply is part of the later
        // paths. Then come one add for each line, the header, and the payment last, with the sale
        // read back after the lines, after the header and after the payment.
        QCOMPARE(requestLine(m_server),
                 (QStringList{"POST /api/sales/", "POST /api/sales/101/add_item/",
                              "POST /api/sales/101/add_item/", "GET /api/sales/101/",
                              "PATCH /api/sales/101/", "GET /api/sales/101/",
                              "POST /api/sale-payment-lines/", "GET /api/sales/101/"}));

        const QJsonObject create = m_server.requestsTo("POST", "sales/").first().jsonObject();
        QCOMPARE(create.value("warehouse").toInt(), 3);
        QCOMPARE(create.value("offline_client_id").toString(), QStringLiteral("offline-1"));
        QVERIFY(!create.contains("customer"));
        const QJsonObject header = m_server.requestsTo("PATCH", "sales/101/").first().jsonObject();
        QCOMPARE(header.value("invoice_no").toString(), invoice.value("invoice_no").toString());
        // The header says 0.00 although 5.00 was paid offline: the money travels as a payment line
        // of its own, checked below.
        QCOMPARE(header.value("draft_amount_paid_usd").toString(), QStringLiteral("0.00"));
        QVERIFY(!header.contains("customer"));
        const QJsonObject payment =
            m_server.requestsTo("POST", "sale-payment-lines/").first().jsonObject();
        // QJsonValue() is null while a missing key reads as undefined, and the two are not equal.
        // So the body must hold "sale_item" with an explicit null, which marks a payment on the
        // sale as a whole.
        QCOMPARE(payment.value("sale_item"), QJsonValue());
        QCOMPARE(payment.value("note").toString(), QStringLiteral("Reference: R-9"));
        QCOMPARE(payment.value("amount_native").toString(), QStringLiteral("5.00"));
        const QJsonObject line =
            m_server.requestsTo("POST", "sales/101/add_item/").first().jsonObject();
        QCOMPARE(line.value("unit_price_usd").toString(), QStringLiteral("2.5000"));
        QCOMPARE(line.value("note").toString(), QStringLiteral("Cash sale (USD)"));

        // Once pushed, the invoice leaves the queue and is found among the cached sales rows
        // instead, with both of its lines.
        QCOMPARE(SalesOfflineStore::pendingCount(), 0);
        const auto cached = SalesOfflineStore::loadSalesRows(0);
        QCOMPARE(cached.size(), 1);
        QCOMPARE(countItems(cached.first()), 2);
    }

    // Another copy of the client under the same user is pushing this queue (it holds the push
    // lock beside the queue's file): this copy sends nothing, the invoice stays queued and
    // "Sync Draft" says why. Once the lock is free the invoice goes, once.
    void anotherCopyPushingHoldsThisOneBack()
    {
        SalesOfflineStore::upsertPendingInvoice(
            pendingInvoice(QStringLiteral("offline-2"), {productItem(-1, 7, "1.000")}));
        {
            // The lock lives as long as this variable, so the closing brace of the block is what
            // frees it for the push further down.
            const auto other =
                ProcessLock::tryTake(SalesOfflineStore::queueFilePath() + ".push.lock");
            QVERIFY(other);
            // A second take fails even inside the same process. That is why holding the lock here
            // can stand in for another copy of the client.
            QVERIFY(!ProcessLock::tryTake(other->path()));
            // All zeros, not {1, 0, 1}: the lock is checked before an invoice is taken up, so
            // being held back is not counted as a failure and leaves no error on the invoice.
            QCOMPARE(pushAll(), (SalesOfflineSyncResult{0, 0, 0}));
            QVERIFY_THROWS_EXCEPTION(UserFacingError,
                                     waitForTask(SalesOfflineSync::syncPendingInvoiceByClientId(
                                         QStringLiteral("offline-2"))));
            QVERIFY(m_server.requests().isEmpty());
            QCOMPARE(SalesOfflineStore::pendingCount(), 1);
        }
        QCOMPARE(pushAll(), (SalesOfflineSyncResult{1, 1, 0}));
        QCOMPARE(m_server.requestsTo("POST", "sales/").size(), 1);
        QCOMPARE(m_server.requestsTo("POST", "sales/101/add_item/").size(), 1);
        QCOMPARE(SalesOfflineStore::pendingCount(), 0);
    }

    // Three entries give {3, 1, 1}: "offline-ok" is synced, "offline-bad" fails for want of a
    // warehouse, and the one without a client id is passed over. It is counted in the total but in
    // neither of the other numbers.
    void countsSyncedFailedAndSkipped()
    {
        SalesOfflineStore::upsertPendingInvoice(
            pendingInvoice("offline-ok", {productItem(-1, 7, "1.000")}));
        // Without a client id the store keeps nothing, so write the list as an older build did.
        QJsonArray legacy;
        for (const QJsonObject &invoice : SalesOfflineStore::pendingInvoices())
            legacy << invoice;
        QJsonObject noId = pendingInvoice(QString());
        legacy << noId;
        legacy << pendingInvoice("offline-bad", {productItem(-2, 7, "1.000")}, {}, 1, 0);
        PreferencesStore::setString("sales:offline:pending_invoices:v1",
                                    QString::fromUtf8(QJsonDocument(legacy).toJson()));
        // Makes the store forget what it holds in memory, so that the push works from the list
        // just written to the preferences.
        SalesOfflineStore::resetForTests();

        const auto result = pushAll();
        QCOMPARE(result, (SalesOfflineSyncResult{3, 1, 1}));
        const auto bad = SalesOfflineStore::pendingInvoice("offline-bad");
        QVERIFY(bad);
        // The reason of a failed push is saved on the queued invoice itself, which is how it can
        // still be shown later.
        QCOMPARE(bad->value("offline_sync_error").toString(),
                 QStringLiteral("Exception: Warehouse is required before syncing."));
        QVERIFY(!SalesOfflineStore::pendingInvoice("offline-ok"));
    }

    // A stored invoice that cannot be read stays queued as it was: shown as damaged, never
    // sent, never written over, gone only when removed.
    void damagedInvoiceIsKeptAndNotSent()
    {
        SalesOfflineStore::upsertPendingInvoice(
            pendingInvoice("offline-ok", {productItem(-1, 7, "1.000")}));
        // Left so by an earlier version: its queue lists an invoice whose text is cut short.
        const QString raw = QStringLiteral("{\"offline_client_id\": \"offline-broken\", \"ite");
        // The text breaks off inside a key and cannot be parsed, so the client id is known only
        // from the index and from the name of the preference. The count of 2 below shows that
        // these entries join "offline-ok" in the queue and do not replace it.
        PreferencesStore::setString("sales:offline:pending_index:v1", "[\"offline-broken\"]");
        PreferencesStore::setString("sales:offline:pending_invoice:offline-broken:v1", raw);
        SalesOfflineStore::resetForTests();
        // Reads the queue file itself, past the store's own view of it. A file that cannot be
        // opened gives empty bytes, which makes the check below fail.
        const auto storedBytes = [] {
            QFile file(SalesOfflineStore::queueFilePath());
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        };

        QCOMPARE(SalesOfflineStore::pendingCount(), 2);
        const auto shown = SalesOfflineStore::pendingInvoice("offline-broken");
        QVERIFY(shown && SalesOfflineStore::isDamaged(*shown));
        QCOMPARE(shown->value("offline_sync_error").toString(),
                 SalesOfflineStore::damagedInvoiceText());

        // The damaged invoice counts as one of the two taken up and as the one failure, yet causes
        // no request: the single draft created is that of "offline-ok".
        QCOMPARE(pushAll(), (SalesOfflineSyncResult{2, 1, 1}));
        QCOMPARE(m_backend->createdDrafts(), 1);
        try {
            waitForTask(SalesOfflineSync::syncPendingInvoiceByClientId("offline-broken"));
            QFAIL("a damaged invoice was pushed");
        } catch (const UserFacingError &e) {
            QCOMPARE(e.message(), SalesOfflineStore::damagedInvoiceText());
        }
        // Three ways to write to the entry: noting an error, replacing it, and a patch that
        // changes nothing. None may touch the stored text, because writing back a parsed form
        // would lose the part that could not be read. The file must still hold the raw text as it
        // was.
        SalesOfflineStore::markSyncError("offline-broken", QStringLiteral("later"));
        QVERIFY(!SalesOfflineStore::upsertPendingInvoice(pendingInvoice("offline-broken")));
        QVERIFY(!SalesOfflineStore::patchPendingInvoice("offline-broken", [](QJsonObject &) {}));
        QVERIFY(storedBytes().contains(raw.toUtf8()));

        // Read again from storage, it is still there.
        SalesOfflineStore::resetForTests();
        QCOMPARE(SalesOfflineStore::pendingCount(), 1);
        QVERIFY(SalesOfflineStore::isDamaged(SalesOfflineStore::pendingInvoices().first()));
        // Counted once from memory and once after a reload, which shows that the removal reached
        // storage and that the entry does not come back from there.
        SalesOfflineStore::removePendingInvoice("offline-broken");
        QCOMPARE(SalesOfflineStore::pendingCount(), 0);
        SalesOfflineStore::resetForTests();
        QCOMPARE(SalesOfflineStore::pendingCount(), 0);
    }

    // A 500 after the draft and two lines: the next push goes on from there.
    void resumesAfterAStopHalfWay()
    {
        SalesOfflineStore::upsertPendingInvoice(pendingInvoice(
            "offline-half", {productItem(-1, 7, "1.000"), productItem(-2, 8, "2.000"),
                             productItem(-3, 9, "3.000")}));
        int adds = 0;
        m_backend->setFaultPlan([&adds](const FakeRequest &r) {
            // Faults the third add alone. A silent resend would arrive with adds at 4 and succeed,
            // so the failure expected below also shows that a 500 is not retried within the same
            // push.
            if (r.path.endsWith("/add_item/") && ++adds == 3) return Fault::Error500;
            return Fault::None;
        });
        QCOMPARE(pushAll(), (SalesOfflineSyncResult{1, 0, 1}));
        const auto stored = SalesOfflineStore::pendingInvoice("offline-half");
        QVERIFY(stored);
        // The server's id for the sale is saved with the invoice although the push failed. Without
        // it the next push would create a second draft.
        QCOMPARE(stored->value("offline_server_sale_id").toInt(), 101);
        QVERIFY(stored->value("offline_sync_error").toString().contains("500"));

        m_backend->setFaultPlan({});
        m_server.clearRequests();
        QCOMPARE(pushAll(), (SalesOfflineSyncResult{1, 1, 0}));
        QCOMPARE(m_backend->createdDrafts(), 1);
        QCOMPARE(m_server.requestsTo("POST", "sales/101/add_item/").size(), 1);
        QCOMPARE(m_server.requestsTo("PATCH", "sale-items/1001/").size(), 1);
        QCOMPARE(m_server.requestsTo("PATCH", "sale-items/1002/").size(), 1);
        const auto sales = m_backend->sales();
        QCOMPARE(sales.size(), 1);
        QCOMPARE(countItems(sales.first()), 3);
    }

    // The server applied a write but its reply never came back.
    void lostRepliesAreNotRepeated_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("fault");
        // A lost reply to an add leaves the sale's id known but the line's unknown; a lost reply
        // to the draft leaves even the sale's id unknown. Both cases are run with a dropped
        // connection and with a reply that comes too late.
        QTest::newRow("line, dropped") << "/api/sales/101/add_item/" << int(Fault::DropAfter);
        QTest::newRow("line, time-out") << "/api/sales/101/add_item/" << int(Fault::TimeoutAfter);
        QTest::newRow("draft, dropped") << "/api/sales/" << int(Fault::DropAfter);
        QTest::newRow("draft, time-out") << "/api/sales/" << int(Fault::TimeoutAfter);
    }
    void lostRepliesAreNotRepeated()
    {
        QFETCH(QString, path);
        QFETCH(int, fault);
        // Both lines have the same product and differ only in quantity, so a push that recognised
        // server lines by product alone could take one for the other. The quantities 1.000 and
        // 4.000 are checked at the end for that reason.
        const QJsonObject invoice = pendingInvoice(
            "offline-lost", {productItem(-1, 7, "1.000"), productItem(-2, 7, "4.000")});
        // Stored under the invoice's local id. The push has to carry it over to the server's id,
        // which is checked at the end.
        RowViewStore::setInvoiceDefault(invoice.value("id").toInteger(), 40, "SOS");
        SalesOfflineStore::upsertPendingInvoice(invoice);
        // Three times in a row: the network stack's own resends of the request are lost too.
        int faults = 0;
        m_backend->setFaultPlan([&](const FakeRequest &r) {
            if (faults < 3 && r.method == "POST" && r.path == path) {
                ++faults;
                return Fault(fault);
            }
            return Fault::None;
        });
        // With at most three faults, five pushes leave room to recover. The bound makes a push
        // that never gets through fail the test and not hang it.
        for (int attempt = 0; attempt < 5 && SalesOfflineStore::pendingCount() > 0; ++attempt)
            pushAll();
        QCOMPARE(SalesOfflineStore::pendingCount(), 0);
        // Guards the test itself: if the path never matched, no reply would be lost and the other
        // checks would pass without proving anything.
        QVERIFY(faults >= 1);
        QCOMPARE(m_backend->salesWithClientId("offline-lost").size(), 1);
        const auto sales = m_backend->sales();
        QCOMPARE(sales.size(), 1);
        QCOMPARE(countItems(sales.first()), 2);
        QStringList qtys;
        for (const QJsonValue &item : sales.first().value("items").toArray())
            qtys << item.toObject().value("qty").toString();
        // Sorted because which line the server lists first is not part of what is tested.
        qtys.sort();
        QCOMPARE(qtys, (QStringList{"1.000", "4.000"}));
        // The one server invoice has the account and currency chosen offline.
        const qint64 saleId = sales.first().value("id").toInteger();
        // The expected value is spelled out as a std::optional because QCOMPARE wants both sides
        // to have the same type.
        QCOMPARE(RowViewStore::getInvoiceDefaultAccountId(saleId), std::optional<qint64>(40));
        QCOMPARE(RowViewStore::getInvoiceDefaultCurrency(saleId), std::optional<QString>("SOS"));
    }

    // Changed while being pushed: the change is not lost and the invoice is pushed again.
    void editDuringPushIsPushedToo()
    {
        SalesOfflineStore::upsertPendingInvoice(
            pendingInvoice("offline-edit", {productItem(-1, 7, "1.000")}));
        bool edited = false;
        m_backend->setFaultPlan([&](const FakeRequest &r) {
            if (!edited && r.method == "PATCH" && r.path == "/api/sales/101/") {
                edited = true;
                // The editor writes a copy it read before the push saved any id.
                QMetaObject::invokeMethod(qApp, [] {
                    // This copy has only the local ids -1 and -2 and none of the server's. Storing
                    // it must not make the push forget sale 101 or its first line, or the repeat
                    // would create a second draft and add product 7 twice.
                    QJsonObject stale = pendingInvoice(
                        "offline-edit", {productItem(-1, 7, "5.000"), productItem(-2, 9, "1.000")});
                    SalesOfflineStore::upsertPendingInvoice(stale);
                });
                return Fault::None;
            }
            return Fault::None;
        });
        const auto result = pushAll();
        QCOMPARE(result.failed, 0);
        QCOMPARE(SalesOfflineStore::pendingCount(), 0);
        QCOMPARE(m_backend->createdDrafts(), 1);
        const auto sale = m_backend->sales().first();
        // Two lines, with the first now at 5.000: the line already on the server was changed in
        // place, and only product 9 was added.
        QCOMPARE(countItems(sale), 2);
        QCOMPARE(sale.value("items").toArray().at(0).toObject().value("qty").toString(),
                 QStringLiteral("5.000"));
    }

    void removedLineIsRemovedOnTheServer()
    {
        SalesOfflineStore::upsertPendingInvoice(pendingInvoice(
            "offline-rm", {productItem(-1, 7, "1.000"), productItem(-2, 8, "1.000")}));
        // Failing the PATCH stops the push at the header, when both lines are already on the
        // server as 1001 and 1002 but the invoice is still queued.
        m_backend->setFaultPlan([](const FakeRequest &r) {
            return r.method == "PATCH" ? Fault::Error500 : Fault::None;
        });
        QCOMPARE(pushAll().failed, 1);
        // Starts from the stored copy, which keeps what the first push saved on the invoice, and
        // then drops line -2. The remaining item is built anew without a server id, so the push
        // must know from elsewhere that 1001 belongs to -1 and that 1002 has no local line any
        // more.
        QJsonObject edited = *SalesOfflineStore::pendingInvoice("offline-rm");
        edited.insert("items", QJsonArray{productItem(-1, 7, "1.000")});
        SalesOfflineStore::upsertPendingInvoice(edited);
        m_backend->setFaultPlan({});
        QCOMPARE(pushAll().synced, 1);
        QCOMPARE(m_server.requestsTo("DELETE", "sale-items/1002/").size(), 1);
        QCOMPARE(countItems(m_backend->sales().first()), 1);
    }

    // Adds the editor sent before the invoice went offline, whose replies never came: each
    // local line finds the server line its add made, and only the line new offline is added,
    // even when that one comes first.
    void editorsLostAddsAreAdopted()
    {
        const qint64 saleId = m_backend->seedSale(QJsonObject{{"warehouse", 3}, {"business", 1}});
        for (const int product : {7, 8})
            waitForTask(SalesServiceApi::addItemFull(
                QJsonObject{{"line_type", "PRODUCT"}, {"product", product}, {"qty", "1.000"}},
                saleId));
        // The line new offline (-3) stands first, so pairing by position would give it a server
        // line that belongs to another. Line -1 was raised from 1.000 to 2.000 after its add was
        // sent; line -2 is unchanged.
        QJsonObject invoice = pendingInvoice("offline-lost", {productItem(-3, 9, "1.000"),
                                                              productItem(-1, 7, "2.000"),
                                                              productItem(-2, 8, "1.000")});
        invoice.insert("offline_server_sale_id", saleId);
        for (const auto &[local, product] : {std::pair{-1, 7}, std::pair{-2, 8}}) {
            SalesOfflineStore::PendingItemAdd marker;
            // A marker notes an add that was sent but not confirmed: the local line, its product
            // and the quantity as sent. For line -1 that is 1.000, the quantity the server line
            // has, and not the 2.000 the invoice holds now.
            marker.key = QString::number(local);
            marker.targetKey = "product";
            marker.target = product;
            marker.qty = "1.000";
            SalesOfflineStore::putPendingItemAdd(invoice, marker);
        }
        QVERIFY(invoice.value("offline_pending_item_add").isArray());
        SalesOfflineStore::upsertPendingInvoice(invoice);
        QCOMPARE(pushAll(), (SalesOfflineSyncResult{1, 1, 0}));
        // Two of these are the adds sent above, so the push itself added one line only, for
        // product 9.
        QCOMPARE(m_backend->addedLines(), 3);
        QStringList lines;
        for (const QJsonValue &v : m_backend->sales().first().value("items").toArray())
            lines << QStringLiteral("%1x%2").arg(v["product"].toInteger()).arg(v["qty"].toString());
        lines.sort();
        // "7x2.000" shows that an adopted line is also brought up to date with the quantity set
        // offline.
        QCOMPARE(lines, (QStringList{"7x2.000", "8x1.000", "9x1.000"}));
    }

    // A line whose saved server id the server no longer has is added again.
    void vanishedServerLineIsAddedAgain()
    {
        const qint64 saleId = m_backend->seedSale(QJsonObject{{"warehouse", 3}, {"business", 1}});
        QJsonObject item = productItem(-1, 7, "2.000");
        item.insert("offline_server_item_id", 999);
        QJsonObject invoice = pendingInvoice("offline-gone", {item});
        invoice.insert("offline_server_sale_id", saleId);
        SalesOfflineStore::upsertPendingInvoice(invoice);
        QCOMPARE(pushAll(), (SalesOfflineSyncResult{1, 1, 0}));
        // The saved id is tried once. When that fails, the line is added as new and the invoice
        // still counts as synced, so a line deleted on the server does not block the queue.
        QCOMPARE(m_server.requestsTo("PATCH", "sale-items/999/").size(), 1);
        QCOMPARE(countItems(m_backend->sales().first()), 1);
    }

    // The line is refused on this side, before an add is sent for it, and the invoice stays queued
    // so that it can be corrected.
    void lineWithoutProductFailsThePush()
    {
        QJsonObject item = productItem(-1, 7, "1.000");
        item.remove("product");
        SalesOfflineStore::upsertPendingInvoice(pendingInvoice("offline-x", {item}));
        QCOMPARE(pushAll(), (SalesOfflineSyncResult{1, 0, 1}));
        QVERIFY(SalesOfflineStore::pendingInvoice("offline-x"));
        QCOMPARE(m_server.requestsTo("POST", "sales/101/add_item/").size(), 0);
    }

    void knownServerInvoiceIsFetchedNotCreated()
    {
        const qint64 saleId = m_backend->seedSale(QJsonObject{{"warehouse", 3}, {"business", 1}});
        QJsonObject invoice = pendingInvoice("offline-srv", {productItem(-1, 7, "1.000")});
        // The server's id stands in the plain "id" here, not in "offline_server_sale_id". It must
        // be enough to find the sale: no draft is created and the line goes onto the seeded one.
        invoice.insert("id", saleId);
        SalesOfflineStore::upsertPendingInvoice(invoice);
        QCOMPARE(pushAll().synced, 1);
        QCOMPARE(m_backend->createdDrafts(), 0);
        QCOMPARE(countItems(m_backend->sales().first()), 1);
    }

    void paymentLines_data()
    {
        QTest::addColumn<QJsonValue>("amount");
        QTest::addColumn<double>("rate");
        QTest::addColumn<qint64>("account");
        QTest::addColumn<QString>("sent");
        QTest::addColumn<bool>("hasRate");
        // An empty "sent" means that no payment line goes out. The last two rows belong together:
        // an amount of 0 without an account is skipped quietly, while 50 without an account fails
        // the push, so the amount is looked at before the account.
        QTest::addColumn<bool>("fails");
        QTest::newRow("thousands separator")
            << QJsonValue("1,250.5") << 0.0 << qint64(40) << "1250.50" << false << false;
        QTest::newRow("with a rate")
            << QJsonValue(10) << 11000.0 << qint64(40) << "10.00" << true << false;
        QTest::newRow("zero is skipped")
            << QJsonValue(0) << 0.0 << qint64(0) << "" << false << false;
        QTest::newRow("no account") << QJsonValue(50) << 0.0 << qint64(0) << "" << false << true;
    }
    void paymentLines()
    {
        QFETCH(QJsonValue, amount);
        QFETCH(double, rate);
        QFETCH(qint64, account);
        QFETCH(QString, sent);
        QFETCH(bool, hasRate);
        QFETCH(bool, fails);
        const qint64 saleId = m_backend->seedSale(QJsonObject{{"warehouse", 3}, {"business", 1}});
        // Two draft payment lines are already on the server: 5001 for the sale as a whole and 5002
        // tied to sale item 77. The push replaces payments of the first kind, so 5001 is deleted
        // while 5002 has to stay.
        m_backend->seedPaymentLine(saleId, {{"status", "DRAFT"}, {"sale_item", QJsonValue()}});
        m_backend->seedPaymentLine(saleId, {{"status", "DRAFT"}, {"sale_item", 77}});
        QJsonObject invoice = pendingInvoice("offline-pay", {productItem(-1, 7, "1.000")},
                                             {paymentEntry(account, amount, "SLSH", rate)});
        invoice.insert("offline_server_sale_id", saleId);
        SalesOfflineStore::upsertPendingInvoice(invoice);

        const auto result = pushAll();
        QCOMPARE(result.failed, fails ? 1 : 0);
        // Holds for the failing row too: the old line is deleted even when the new payment is then
        // refused for its missing account.
        QCOMPARE(m_server.requestsTo("DELETE", "sale-payment-lines/5001/").size(), 1);
        QCOMPARE(m_server.requestsTo("DELETE", "sale-payment-lines/5002/").size(), 0);
        const auto posts = m_server.requestsTo("POST", "sale-payment-lines/");
        if (fails) {
            QCOMPARE(SalesOfflineStore::pendingInvoice("offline-pay")
                         ->value("offline_sync_error")
                         .toString(),
                     QStringLiteral("Exception: Select a payment account before syncing."));
            QCOMPARE(m_server.requestsTo("PATCH", QStringLiteral("sales/%1/").arg(saleId)).size(),
                     1);
            return;
        }
        QCOMPARE(posts.size(), sent.isEmpty() ? 0 : 1);
        if (sent.isEmpty()) return;
        const QJsonObject body = posts.first().jsonObject();
        QCOMPARE(body.value("amount_native").toString(), sent);
        QCOMPARE(body.value("currency").toString(), QStringLiteral("SLSH"));
        // A rate of 0.0 means none was given, and then the key is left out altogether. A given
        // rate goes out as text with six decimals.
        QCOMPARE(body.contains("fx_rate_used"), hasRate);
        if (hasRate)
            QCOMPARE(body.value("fx_rate_used").toString(), QStringLiteral("11000.000000"));
    }

    // The amounts go out rounded once, half away from zero, as the editor sends them online
    // (Decimal::fixed): never through a binary double, which turns 1.005 into 1.00.
    void paymentAmountsRoundOnce_data()
    {
        QTest::addColumn<QJsonValue>("amount");
        QTest::addColumn<QString>("currency");
        QTest::addColumn<QJsonValue>("rate");
        QTest::addColumn<QString>("sentAmount");
        QTest::addColumn<QString>("sentRate");
        // The double nearest to 1.005 lies just below it, so rounding its exact value would give
        // 1.00. Getting 1.01 takes the number by its decimal digits, and the next row expects the
        // same from text.
        QTest::newRow("1.005 as a number") << QJsonValue(1.005) << "USD" << QJsonValue() << "1.01"
                                           << "";
        QTest::newRow("1.005 as text") << QJsonValue("1.005") << "USD" << QJsonValue() << "1.01"
                                       << "";
        QTest::newRow("2.825") << QJsonValue(2.825) << "USD" << QJsonValue() << "2.83"
                               << "";
        // The amount keeps all three decimals, since this currency has three. The rate has seven
        // and is cut to six: the final 5 of 0.3074565 rounds up to 0.307457.
        QTest::newRow("3-decimal currency, half of the rate's last digit")
            << QJsonValue("12.345") << "KWD" << QJsonValue("0.3074565") << "12.345"
            << "0.307457";
        // The half cent carries through all the digits, from 999999999999.995 to 1000000000000.00,
        // and the rate goes from 8600.0000005 to 8600.000001.
        QTest::newRow("10^12") << QJsonValue("999999999999.995") << "SLSH"
                               << QJsonValue("8600.0000005") << "1000000000000.00"
                               << "8600.000001";
    }
    void paymentAmountsRoundOnce()
    {
        QFETCH(QJsonValue, amount);
        QFETCH(QString, currency);
        QFETCH(QJsonValue, rate);
        QFETCH(QString, sentAmount);
        QFETCH(QString, sentRate);
        const qint64 saleId = m_backend->seedSale(QJsonObject{{"warehouse", 3}, {"business", 1}});
        QJsonObject entry = paymentEntry(40, amount, currency);
        if (!rate.isUndefined()) entry.insert("fx_rate_used", rate);
        QJsonObject invoice =
            pendingInvoice("offline-round", {productItem(-1, 7, "1.000")}, {entry});
        invoice.insert("offline_server_sale_id", saleId);
        SalesOfflineStore::upsertPendingInvoice(invoice);

        QCOMPARE(pushAll().synced, 1);
        const auto posts = m_server.requestsTo("POST", "sale-payment-lines/");
        QCOMPARE(posts.size(), 1);
        const QJsonObject body = posts.first().jsonObject();
        QCOMPARE(body.value("amount_native").toString(), sentAmount);
        // A body without a rate reads as an empty string here, which is what the rows with an
        // empty "sentRate" expect.
        QCOMPARE(body.value("fx_rate_used").toString(), sentRate);
    }

    // A stored line without its body is rebuilt in the business's base currency, not in USD.
    void lineWithoutItsBodyTakesTheBaseCurrency()
    {
        // Replaces the USD that setUp cached. It is in lower case on purpose: the line must go out
        // with "KES".
        SalesOfflineStore::cacheBusinessSettings(QJsonObject{{"base_currency", "kes"}});
        const qint64 saleId = m_backend->seedSale(QJsonObject{{"warehouse", 3}, {"business", 1}});
        QJsonObject item = productItem(-1, 7, "1.000", 2.5);
        item.remove("unit_currency");
        QJsonObject invoice = pendingInvoice("offline-kes", {item});
        invoice.insert("offline_server_sale_id", saleId);
        SalesOfflineStore::upsertPendingInvoice(invoice);

        QCOMPARE(pushAll().synced, 1);
        const auto adds =
            m_server.requestsTo("POST", QStringLiteral("sales/%1/add_item/").arg(saleId));
        QCOMPARE(adds.size(), 1);
        const QJsonObject body = adds.first().jsonObject();
        QCOMPARE(body.value("unit_currency").toString(), QStringLiteral("KES"));
        QCOMPARE(body.value("unit_price_usd").toString(), QStringLiteral("2.5000"));
        QVERIFY(!body.contains("unit_price"));
    }

    // Each invoice is pushed only in the business it was made in.
    void otherBusinessStaysQueued()
    {
        SalesOfflineStore::upsertPendingInvoice(
            pendingInvoice("offline-b1", {productItem(-1, 7, "1")}));
        // Switches the client to business 2. The invoice made before keeps business 1, which it
        // was given when it was stored.
        PreferencesStore::setInt("business_id", 2);
        SalesOfflineStore::upsertPendingInvoice(
            pendingInvoice("offline-b2", {productItem(-1, 7, "1")}, {}, 2));
        QCOMPARE(
            SalesOfflineStore::pendingInvoice("offline-b1")->value("offline_business_id").toInt(),
            1);

        // The total is 1 although two invoices are queued: those of another business are left out
        // of the count, not reported as failed.
        QCOMPARE(waitForTask(SalesOfflineSync::syncPendingInvoices(2)),
                 (SalesOfflineSyncResult{1, 1, 0}));
        QVERIFY(SalesOfflineStore::pendingInvoice("offline-b1"));
        // No business name was stored in this test, so the notice falls back to the number.
        QCOMPARE(SalesOfflineStore::waitingElsewhereNotices(2),
                 QStringList{"1 invoice waits for business 1 at " +
                             SalesOfflineStore::serverIdentity() + "."});
        // A push by client id goes by the business the client is in, still 2, and refuses this
        // invoice. The next call names business 1 itself and gets it through.
        QVERIFY_THROWS_EXCEPTION(
            UserFacingError,
            waitForTask(SalesOfflineSync::syncPendingInvoiceByClientId("offline-b1")));
        QCOMPARE(waitForTask(SalesOfflineSync::syncPendingInvoices(1)),
                 (SalesOfflineSyncResult{1, 1, 0}));
        QCOMPARE(SalesOfflineStore::pendingCount(), 0);
    }

    // A queue made at one server stays there: another server, even one answering for a
    // business of the same id, is sent nothing of it, and the queue is named by its business
    // and address. Back at its own server, it goes.
    void aQueueForAnotherServerIsNotPushed()
    {
        PreferencesStore::setString("business_name", "Harbour Traders");
        SalesOfflineStore::upsertPendingInvoice(
            pendingInvoice("offline-a", {productItem(-1, 7, "1")}));
        const QString home = SalesOfflineStore::serverIdentity();
        QCOMPARE(home, m_server.url());
        FakeServer other;
        QVERIFY(other.start());
        SalesFakeBackend otherBackend(other);
        // The second server has a full backend, so a request sent there by mistake would succeed
        // and be counted, not just fail unseen.
        otherBackend.install();
        ApiClient::setServerAddress(other.url());

        QCOMPARE(pushAll(), (SalesOfflineSyncResult{0, 0, 0}));
        QVERIFY_THROWS_EXCEPTION(
            UserFacingError,
            waitForTask(SalesOfflineSync::syncPendingInvoiceByClientId("offline-a")));
        QCOMPARE(other.requestCount(), 0);
        QCOMPARE(SalesOfflineStore::pendingCount(), 1);
        QCOMPARE(SalesOfflineStore::waitingElsewhereNotices(1),
                 QStringList{"1 invoice waits for Harbour Traders at " + home + "."});

        // Back at the first address the same queue is no longer "elsewhere": its notice goes and
        // the invoice is pushed without having been changed in between.
        ApiClient::setServerAddress(m_server.url());
        QVERIFY(SalesOfflineStore::waitingElsewhereNotices(1).isEmpty());
        QCOMPARE(pushAll(), (SalesOfflineSyncResult{1, 1, 0}));
        QCOMPARE(m_backend->createdDrafts(), 1);
        other.stop();
    }

    // A sign-out stops the push at its next step: nothing more is sent or written.
    void signOutStopsThePush()
    {
        SalesOfflineStore::upsertPendingInvoice(
            pendingInvoice("offline-stop", {productItem(-1, 7, "1"), productItem(-2, 8, "1"),
                                            productItem(-3, 9, "1")}));
        m_backend->setFaultPlan([](const FakeRequest &r) {
            // The sign-out is set off while the first add is being handled, and that add is still
            // answered as usual. So the server has one line that the client has not saved an id
            // for.
            if (r.path.endsWith("/add_item/"))
                QMetaObject::invokeMethod(qApp, [] { SalesOfflineSync::stopAfterLogout(); });
            return Fault::None;
        });
        const auto result = pushAll();
        // Being stopped counts neither as synced nor as failed, and no error is written on the
        // invoice, as nothing was wrong with it.
        QCOMPARE(result.synced, 0);
        QCOMPARE(result.failed, 0);
        QCOMPARE(m_server.requestsTo("POST", "sales/101/add_item/").size(), 1);
        const auto stored = SalesOfflineStore::pendingInvoice("offline-stop");
        QVERIFY(stored);
        QVERIFY(!stored->contains("offline_sync_error"));
        // The line's reply came after the sign-out: its id was not saved, but the marker was.
        QVERIFY(stored->contains("offline_pending_item_add"));

        m_backend->setFaultPlan({});
        QCOMPARE(pushAll().synced, 1);
        // The first line is recognised by its marker and only the other two are added; without the
        // marker it would be added again and make four. The sign-out stopped only the push that
        // was running, not later ones.
        QCOMPARE(countItems(m_backend->sales().first()), 3);
    }

    // The token runs out half-way through a push: the server refuses it, the session's
    // refresh brings a new one, and the push goes on in the same run from where it stopped.
    void aTokenRunOutDuringThePushIsRenewed()
    {
        waitForTask(SecretStore::write("refresh_token", "refresh-1"));
        m_server.on("POST", "accounts/auth/token/refresh/",
                    FakeReply::json(200, QJsonObject{{"access", "token-fresh"}}));
        SalesOfflineStore::upsertPendingInvoice(pendingInvoice(
            "offline-late", {productItem(-1, 7, "1.000"), productItem(-2, 8, "1.000")}));
        int added = 0;
        m_backend->setFaultPlan([&added](const FakeRequest &r) {
            // Requests with the new token are let through before anything is counted. With the old
            // one the first add passes and the second gets a 401, so the token fails when the
            // draft and one line are already on the server.
            if (r.header("Authorization") == "Bearer token-fresh") return Fault::None;
            if (r.path.endsWith("/add_item/") && ++added > 1) return Fault::Unauthorized;
            return Fault::None;
        });

        QCOMPARE(pushAll(), (SalesOfflineSyncResult{1, 1, 0}));
        // One refresh and one draft: the refused add is sent again with the new token, and the
        // push does not start over.
        QCOMPARE(m_server.requestsTo("POST", "accounts/auth/token/refresh/").size(), 1);
        QCOMPARE(m_backend->createdDrafts(), 1);
        QCOMPARE(countItems(m_backend->sales().first()), 2);
        QCOMPARE(SalesOfflineStore::pendingCount(), 0);
        QCOMPARE(ApiClient::authToken(), std::optional<QString>("token-fresh"));
    }

    void oneAtATime()
    {
        SalesOfflineStore::upsertPendingInvoice(
            pendingInvoice("offline-a", {productItem(-1, 7, "1")}));
        // The push starts with the call, not when it is waited for, so it counts as running on the
        // next line already.
        auto running = SalesOfflineSync::syncPendingInvoices();
        QVERIFY(SalesOfflineSync::isPushRunning());
        // A second push of the queue gives an empty result, as the running one is already at work.
        // A push by client id must return a sale and has none to give, so it throws instead.
        QCOMPARE(waitForTask(SalesOfflineSync::syncPendingInvoices()), SalesOfflineSyncResult{});
        QVERIFY_THROWS_EXCEPTION(
            UserFacingError,
            waitForTask(SalesOfflineSync::syncPendingInvoiceByClientId("offline-a")));
        QCOMPARE(waitForTask(std::move(running)).synced, 1);
    }

    // A push by client id that joins a running push takes the copy that push sent; a sign-out
    // while it waits ends it without a push of its own.
    void joiningWaitsForTheRunningPush()
    {
        SalesOfflineStore::upsertPendingInvoice(
            pendingInvoice("offline-a", {productItem(-1, 7, "1")}));
        auto running = SalesOfflineSync::syncPendingInvoices();
        QVERIFY(SalesOfflineSync::isPushRunning());
        const QJsonObject sale =
            waitForTask(SalesOfflineSync::joinOrSyncPendingInvoice("offline-a"));
        QCOMPARE(sale.value("id").toInt(), 101);
        QCOMPARE(waitForTask(std::move(running)).synced, 1);
        QCOMPARE(m_backend->createdDrafts(), 1);
        // A single header patch shows that the joined call took the running push's copy and did
        // not push the invoice once more.
        QCOMPARE(m_server.requestsTo("PATCH", "sales/101/").size(), 1);

        SalesOfflineStore::upsertPendingInvoice(
            pendingInvoice("offline-b", {productItem(-1, 7, "1")}));
        running = SalesOfflineSync::syncPendingInvoices();
        auto joined = SalesOfflineSync::joinOrSyncPendingInvoice("offline-b");
        SalesOfflineSync::stopAfterLogout();
        try {
            waitForTask(std::move(joined));
            QFAIL("no failure");
        } catch (const UserFacingError &e) {
            QCOMPARE(e.message(), QStringLiteral("Offline sync stopped: the session ended."));
        }
        waitForTask(std::move(running));
        // One draft for each of the two invoices, both from the pushes of the whole queue. A third
        // would mean that the joined call had gone on to push by itself after the sign-out.
        QCOMPARE(m_server.requestsTo("POST", "sales/").size(), 2);
        QVERIFY(SalesOfflineStore::pendingInvoice("offline-b"));
    }

    void byClientIdErrors_data()
    {
        QTest::addColumn<QString>("clientId");
        QTest::addColumn<QString>("message");
        // A client id of spaces alone counts as missing, not as unknown, so ids are trimmed before
        // they are looked up.
        QTest::newRow("blank") << "  "
                               << "Offline invoice client id is missing.";
        QTest::newRow("unknown") << "offline-none"
                                 << "Offline invoice was not found.";
    }
    void byClientIdErrors()
    {
        QFETCH(QString, clientId);
        QFETCH(QString, message);
        try {
            waitForTask(SalesOfflineSync::syncPendingInvoiceByClientId(clientId));
            QFAIL("no failure");
        } catch (const UserFacingError &e) {
            QCOMPARE(e.message(), message);
        }
    }

    // The account and currency chosen for the offline invoice are the server invoice's once
    // it is pushed, whoever pushes it.
    void byClientIdGivesTheServerCopy()
    {
        const QJsonObject invoice = pendingInvoice("offline-one", {productItem(-1, 7, "1")});
        const qint64 localId = invoice.value("id").toInteger();
        RowViewStore::setInvoiceDefault(localId, 40, QStringLiteral("SOS"));
        SalesOfflineStore::upsertPendingInvoice(invoice);
        // The spaces around the id are meant: the lookup must find the invoice all the same.
        const QJsonObject sale =
            waitForTask(SalesOfflineSync::syncPendingInvoiceByClientId(" offline-one "));
        QCOMPARE(sale.value("id").toInt(), 101);
        QCOMPARE(countItems(sale), 1);
        QCOMPARE(SalesOfflineStore::pendingCount(), 0);
        QCOMPARE(RowViewStore::getInvoiceDefaultAccountId(101), std::optional<qint64>(40));
        QCOMPARE(RowViewStore::getInvoiceDefaultCurrency(101), std::optional<QString>("SOS"));

        // Pushed by the sync, with a currency and no account.
        const QJsonObject second = pendingInvoice("offline-two", {productItem(-1, 7, "1")});
        // No account is a choice of its own and must arrive as none on sale 102, not as the 40
        // that belongs to the first invoice.
        RowViewStore::setInvoiceDefault(second.value("id").toInteger(), std::nullopt, "KES");
        SalesOfflineStore::upsertPendingInvoice(second);
        QCOMPARE(pushAll().synced, 1);
        QCOMPARE(RowViewStore::getInvoiceDefaultCurrency(102), std::optional<QString>("KES"));
        QCOMPARE(RowViewStore::getInvoiceDefaultAccountId(102), std::nullopt);
    }
};

// The class is defined in a .cpp file and uses Q_OBJECT, so the code moc generates for it has to
// be included below, where the full class is known.
MIRVANTO_TEST_MAIN(TestSalesPush)
#include "tst_sales_push.moc"
