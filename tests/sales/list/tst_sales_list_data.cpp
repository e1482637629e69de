// The invoices of the selected session: the merge with pending offline invoices, the prefixes
// and the offline fallback, order and paging, draft payments, visibility, latest-wins loads.

#include "features/admin/sales/data/sales_offline_store.h"
#include "features/admin/sales/list/sales_list_rows.h"
#include "sales/list/sales_list_test_support.h"
#include "support/task_wait.h"
#include "support/test_main.h"

#include <QTest>

using namespace mirvanto;
using namespace mirvanto::test;

namespace {

// Reduces rows to their invoice numbers in list order, so one comparison checks both which rows
// are there and how they are sorted. A row without "invoice_no" gives an empty text instead of
// being skipped, so the count still matches the rows.
QStringList numbers(const QList<QJsonObject> &rows)
{
    QStringList out;
    for (const QJsonObject &r : rows)
        out << r.value("invoice_no").toString();
    return out;
}

} // namespace

// The loading tests share one pattern: register replies on m_server, build a ListHarness, set
// selectedSessionId, then wait for fetch() to end before reading the state. The session must be
// set before fetch(), because the load asks for the rows of the session selected at that moment.
class TestSalesListData : public TestCase
{
    Q_OBJECT

    FakeServer m_server;

protected:
    void setUp() override { startServer(m_server); }
    void tearDown() override
    {
        // m_server is one object for the whole class, so replies and recorded requests are dropped
        // here. Otherwise a route of one test could answer the next, and old requests would add to
        // its request counts.
        m_server.stop();
        m_server.clearRoutes();
        m_server.clearRequests();
    }

private slots:
    void noSessionMakesNoRequest()
    {
        ListHarness list;
        // A row placed by hand, so that the empty list below proves that fetch() cleared it and
        // did not merely find nothing.
        list.state->rows = {invoiceRow(1, 5)};
        waitForTask(list.state->fetch());
        QVERIFY(list.state->rows.isEmpty());
        // Zero rows still make one page, which keeps page 1 a valid page.
        QCOMPARE(list.state->totalPages(), 1);
        // Clearing the list for want of a session counts as a completed load: the time is set
        // although no request went out.
        QVERIFY(list.state->lastUpdatedAt.has_value());
        QCOMPARE(m_server.requestsTo("GET", "/api/sales/").size(), 0);
    }

    // A pending invoice that the server already lists (same client id) shows once, as the
    // server's row; one it does not list yet shows as pending.
    void pendingInvoicesMergeWithoutDuplicates()
    {
        QJsonObject listedPending = pendingInvoice(QStringLiteral("offline-a"));
        QJsonObject waitingPending = pendingInvoice(QStringLiteral("offline-b"));
        SalesOfflineStore::upsertPendingInvoice(listedPending);
        SalesOfflineStore::upsertPendingInvoice(waitingPending);
        SalesOfflineStore::cacheOpenSession(sessionRow(5, QStringLiteral("2024-05-01")));
        QJsonObject server = invoiceRow(40, 5, QStringLiteral("2024-05-01T09:00:00Z"));
        // This id ties the server's row to the first pending invoice. INV-40 therefore stands for
        // it, and the pending copy is dropped from the merge.
        server.insert("offline_client_id", "offline-a");
        m_server.on(
            "GET", "sales/?session=5",
            FakeReply::json(
                200, QJsonObject{{"results",
                                  QJsonArray{server, invoiceRow(41, 5, "2024-05-01T08:00:00Z")}}}));
        ListHarness list;
        list.state->selectedSessionId = 5;
        waitForTask(list.state->fetch());
        // The reply lists 40 before 41, but 41 was created at 08:00 and 40 at 09:00, so the merged
        // list turns them round. The invoice still waiting comes last, and the number of the
        // listed one does not appear a second time.
        QCOMPARE(numbers(list.state->rows),
                 (QStringList{"INV-41", "INV-40", waitingPending.value("invoice_no").toString()}));
        // The cache holds the two server rows alone. The pending invoice is merged in for display
        // and not written there, so it has one home, the pending store.
        QCOMPARE(SalesOfflineStore::loadSalesRows(5).size(), 2);
    }

    void secondPrefixOnlyForAnUnknownAddress()
    {
        // A 404 is the one answer here that makes the load try the second prefix, "sales/sales/".
        m_server.on("GET", "sales/", FakeReply::json(404, QJsonObject{{"detail", "Not found."}}));
        m_server.on("GET", "sales/sales/",
                    FakeReply::json(200, QJsonArray{invoiceRow(3, 5, "2024-05-01T08:00:00Z")}));
        ListHarness list;
        list.state->selectedSessionId = 5;
        waitForTask(list.state->fetch());
        QCOMPARE(numbers(list.state->rows), QStringList{"INV-3"});
        // Rows that came through the second prefix are cached for the session like those from the
        // first.
        QCOMPARE(SalesOfflineStore::loadSalesRows(5).size(), 1);

        // A server error is not a missing address: the rows stay and the toast says why.
        m_server.on("GET", "sales/",
                    FakeReply::json(500, QJsonObject{{"detail", "Database is down."}}));
        // Forgets the requests of the first load, which did use the second prefix, so the zero
        // below speaks of the second load alone.
        m_server.clearRequests();
        waitForTask(list.state->fetch());
        QCOMPARE(m_server.requestsTo("GET", "/api/sales/sales/").size(), 0);
        QCOMPARE(numbers(list.state->rows), QStringList{"INV-3"});
        QVERIFY(!list.state->loading);
        QCOMPARE(toastText(), QStringLiteral("Fetch error: Database is down."));
    }

    // A load that fails shows as a failure and keeps the time of the last one that did not; a
    // reply without a list, or rows that cannot be read as invoices, are failures too.
    void failuresShowAsFailures()
    {
        m_server.on("GET", "sales/", FakeReply::json(200, QJsonArray{invoiceRow(3, 5)}));
        ListHarness list;
        list.state->selectedSessionId = 5;
        waitForTask(list.state->fetch());
        QVERIFY(!list.state->loadError);
        // A copy of the time, not a reference, so the loop below compares with the moment of the
        // good load even if the state's own value changes.
        const auto good = list.state->lastUpdatedAt;
        QVERIFY(good);

        // Three ways to fail: an error status, a status of 200 whose "results" is an object
        // instead of a list, and a page of HTML sent with 200. The status alone therefore does not
        // make a load good.
        for (const FakeReply &reply :
             {FakeReply::json(500, QJsonObject{{"detail", "Database is down."}}),
              FakeReply::json(200, QJsonObject{{"results", QJsonObject{{"id", 3}}}}),
              FakeReply::html(200, "<html>Maintenance</html>")}) {
            m_server.on("GET", "sales/", reply);
            waitForTask(list.state->fetch());
            QVERIFY(list.state->loadError);
            QCOMPARE(list.state->lastUpdatedAt, good);
            // The row of the last good load stays on show beside the error.
            QCOMPARE(numbers(list.state->rows), QStringList{"INV-3"});
        }

        QJsonObject huge = invoiceRow(4, 5);
        // Far beyond what the exact amount type can hold, so this row counts as unreadable instead
        // of showing a wrong total.
        huge.insert("grand_total_usd", 1e308);
        QJsonObject noId = invoiceRow(5, 5);
        // A negative id is no invoice id, so this is the second unreadable row.
        noId.insert("id", -7);
        m_server.on("GET", "sales/",
                    FakeReply::json(200, QJsonArray{invoiceRow(3, 5), huge, noId}));
        waitForTask(list.state->fetch());
        // One bad row does not cost the others: INV-3 is kept and the two unreadable rows are
        // counted in the error text.
        QCOMPARE(numbers(list.state->rows), QStringList{"INV-3"});
        QVERIFY(list.state->loadError &&
                list.state->loadError->startsWith(QStringLiteral("2 invoice(s)")));
    }

    void offlineFallsBackToTheCachesSilently()
    {
        // Two sessions go into the cache in one call. The offline list must pick out session 5 and
        // leave INV-8 of session 6 aside.
        SalesOfflineStore::cacheSalesRows(
            {invoiceRow(7, 5, "2024-05-01T10:00:00Z"), invoiceRow(8, 6)});
        SalesOfflineStore::cacheFxRate("USD", "SLSH", Decimal::fromInt(9000));
        SalesOfflineStore::cacheBusinessSettings(
            QJsonObject{{"base_currency", "USD"}, {"secondary_currency", "SLSH"}});
        // Nothing answers at this address, so the connection itself fails. That is the offline
        // case, unlike an error status from a server that was reached.
        ApiClient::setServerAddress(refusingAddress());
        ListHarness list;
        list.state->selectedSessionId = 5;
        waitForTask(list.state->fetch());
        QCOMPARE(numbers(list.state->rows), QStringList{"INV-7"});
        QCOMPARE(list.state->figures.latestRate, std::optional<Decimal>(Decimal::fromInt(9000)));
        // Draft payments have no part in this fallback: their map is simply empty, while the rate
        // above comes from the device.
        QVERIFY(list.state->figures.draftPaymentIdsBySale.isEmpty());
        // Being offline is no error to report, so no toast appears, in contrast to the 500 in
        // secondPrefixOnlyForAnUnknownAddress.
        QCOMPARE(toastText(), QString());
    }

    void orderAndPaging()
    {
        QList<QJsonObject> rows;
        // Built from the latest to the earliest, 08:41 down to 08:01, so the expected order can
        // come only from the sort and not from the reply.
        for (int i = 41; i >= 1; --i)
            rows << invoiceRow(
                i, 5, QStringLiteral("2024-05-01T08:%1:00Z").arg(i % 60, 2, 10, QLatin1Char('0')));
        // Same time: by id; same id: by number; undated last.
        rows << invoiceRow(100, 5) << invoiceRow(99, 5);
        // Shares 08:01 with INV-1. The tie goes by id, 1 before 50, so this row comes second
        // although its number INV-0 would sort first.
        QJsonObject twin = invoiceRow(50, 5, "2024-05-01T08:01:00Z");
        twin.insert("invoice_no", "INV-0");
        rows << twin;
        m_server.on("GET", "sales/?session=5", FakeReply::json(200, arrayOf(rows)));
        ListHarness list;
        list.state->selectedSessionId = 5;
        waitForTask(list.state->fetch());
        // 41 timed rows, 2 undated ones and the twin.
        QCOMPARE(list.state->rows.size(), 44);
        QCOMPARE(numbers(list.state->rows.mid(0, 3)), (QStringList{"INV-1", "INV-0", "INV-2"}));
        // Rows without a time follow the timed ones and are ordered by id, 99 before 100, although
        // the reply had them the other way round.
        QCOMPARE(numbers(list.state->rows.mid(42)), (QStringList{"INV-99", "INV-100"}));
        QCOMPARE(list.state->totalPages(), 3);
        // A page past the end is brought back to the last one. 44 rows at 20 a page make 3 pages,
        // so 9 becomes 3, which holds the 4 rows left after 40.
        list.state->goToPage(9);
        QCOMPARE(list.state->page, 3);
        QCOMPARE(list.state->pagedRows().size(), 4);
        // The index counts from 0: two full pages of 20 come before page 3.
        QCOMPARE(list.state->pageStartIndex(), 40);

        // A reload with fewer pages moves to the last one; 20 rows are one page, 21 two.
        m_server.on("GET", "sales/?session=5", FakeReply::json(200, arrayOf(rows.mid(0, 21))));
        waitForTask(list.state->fetch());
        // The page was 3, but 21 rows make only 2 pages. Without the move the list would stand on
        // a page that no longer exists.
        QCOMPARE(list.state->page, 2);
        QCOMPARE(list.state->pagedRows().size(), 1);
        QCOMPARE(SalesListRows::totalPages(20), 1);
    }

    void draftPaymentsBySale()
    {
        m_server.on(
            "GET", "customer-payments/",
            FakeReply::json(
                200,
                QJsonArray{QJsonObject{{"id", 31},
                                       {"allocations",
                                        QJsonArray{QJsonObject{{"sale", 7}, {"amount_usd", "2.50"}},
                                                   QJsonObject{{"sale", "7"}, {"amount_usd", 1.25}},
                                                   QJsonObject{{"sale", 0}, {"amount_usd", 9}},
                                                   QJsonObject{{"amount_usd", 9}}}}},
                           QJsonObject{{"id", 32},
                                       {"allocations",
                                        QJsonArray{QJsonObject{{"sale", 7}, {"amount_usd", "x"}}}}},
                           QJsonObject{{"id", 33}, {"allocations", "none"}}}));
        m_server.on("GET", "sales/?session=5", FakeReply::json(200, QJsonArray{invoiceRow(7, 5)}));
        ListHarness list;
        list.state->selectedSessionId = 5;
        waitForTask(list.state->fetch());
        // The sale id is read as a number or as text, and so is the amount: "2.50" and 1.25 add up
        // to 3.75. The two amounts of 9 belong to no sale, one with id 0 and one with none, and
        // are left out.
        QCOMPARE(list.state->figures.draftPaymentUsdBySale.value(7).toText(),
                 QStringLiteral("3.75"));
        // Payment 32 has an amount that cannot be read: it adds nothing to the sum, but its id is
        // still listed, so the sale is known to have it.
        QCOMPARE(list.state->figures.draftPaymentIdsBySale.value(7), (QList<qint64>{31, 32}));
        // Sale 7 is the sole key. Sale 0 makes no entry, nor does payment 33, whose "allocations"
        // is not a list.
        QCOMPARE(list.state->figures.draftPaymentIdsBySale.size(), 1);
        // The server is asked for drafts; the replies above carry no status that the client could
        // filter by.
        QCOMPARE(m_server.requestsTo("GET", "/api/customer-payments/").first().queryValue("status"),
                 QStringLiteral("DRAFT"));
    }

    void approvedRowsFollowThePermission()
    {
        m_server.on(
            "GET", "sales/?session=5",
            FakeReply::json(200, QJsonArray{invoiceRow(1, 5, {}, "approved"), invoiceRow(2, 5)}));
        // This access may create sales but lacks the right to see approved ones. The status
        // arrives as "approved" in lower case and the row is hidden all the same.
        ListHarness list(SalesAccess::fromPermissionCodes(false, {QStringLiteral("sales.create")}));
        list.state->selectedSessionId = 5;
        waitForTask(list.state->fetch());
        QCOMPARE(numbers(list.state->rows), QStringList{"INV-2"});

        // Losing the right while shown hides approved rows without a request.
        list.scope->setAccess(SalesAccess::admin());
        waitForTask(list.state->fetch());
        QCOMPARE(list.state->rows.size(), 2);
        // Called once while the right is held and again after its loss. The second call is the one
        // that must drop the approved row, working on the rows already loaded.
        list.state->recheckApprovedVisibility();
        list.scope->setAccess(SalesAccess::fromPermissionCodes(false, {}));
        m_server.clearRequests();
        list.state->recheckApprovedVisibility();
        QCOMPARE(numbers(list.state->rows), QStringList{"INV-2"});
        QCOMPARE(m_server.requestCount(), 0);
    }

    // A slow load for a session no longer selected never replaces the rows of the new one.
    void latestLoadWins()
    {
        m_server.on("GET", "sales/?session=5",
                    FakeReply::json(200, QJsonArray{invoiceRow(1, 5)}).delayed(600));
        m_server.on("GET", "sales/?session=6", FakeReply::json(200, QJsonArray{invoiceRow(2, 6)}));
        ListHarness list;
        list.state->selectedSessionId = 5;
        // Started but not awaited: the task is kept, so the test can wait for its end once the
        // newer load is done.
        auto slow = list.state->fetch();
        // Makes sure the first load has reached the server before the selection changes. Otherwise
        // the test could pass without two loads overlapping.
        QVERIFY(m_server.waitForRequests(1));
        list.state->selectedSessionId = 6;
        waitForTask(list.state->fetch());
        QCOMPARE(numbers(list.state->rows), QStringList{"INV-2"});
        // Lets the late reply for session 5 arrive. Without this wait the check below would run
        // before the outdated rows had any chance to replace the new ones.
        waitForTask(std::move(slow));
        QCOMPARE(numbers(list.state->rows), QStringList{"INV-2"});
        // The outdated load must not leave the loading mark behind either.
        QVERIFY(!list.state->loading);
    }

    void sessionOfARow_data()
    {
        QTest::addColumn<QByteArray>("row");
        QTest::addColumn<qint64>("session"); // 0: none
        // "drawer_session" wins over "session", and an id given as text is read: "4" is chosen,
        // not 9.
        QTest::newRow("drawer first")
            << QByteArray(R"({"drawer_session":"4","session":9})") << qint64(4);
        QTest::newRow("truncated number") << QByteArray(R"({"session":4.7})") << qint64(4);
        // A "session" of 0 counts as none, so the search goes on to "cash_session", where the id
        // sits inside an object.
        QTest::newRow("object id")
            << QByteArray(R"({"session":0,"cash_session":{"id":"12"}})") << qint64(12);
        QTest::newRow("none") << QByteArray(R"({"session":null})") << qint64(0);
    }
    void sessionOfARow()
    {
        QFETCH(QByteArray, row);
        QFETCH(qint64, session);
        const auto id = SalesListRows::saleSessionId(QJsonDocument::fromJson(row).object());
        // No id is written as 0 here, which is free for that use because 0 is not accepted as a
        // session id.
        QCOMPARE(id.value_or(0), session);
    }
};

MIRVANTO_TEST_MAIN(TestSalesListData)
#include "tst_sales_list_data.moc"
