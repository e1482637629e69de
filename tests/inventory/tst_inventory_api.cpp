// The inventory REST clients against the fake server: the page walk (other hosts, bare lists,
// long lists, repeated links), the request shapes, bad replies, and the one session renewal
// on 401.

#include "core/network/api_client.h"
#include "core/network/http_failure.h"
#include "features/admin/inventory/api/adjustments_api.h"
#include "features/admin/inventory/api/inventory_api.h"
#include "features/admin/inventory/api/inventory_requests.h"
#include "features/admin/inventory/api/movements_api.h"
#include "features/admin/inventory/api/transfers_api.h"
#include "platform/secret_store.h"
#include "support/fake_server.h"
#include "support/task_wait.h"
#include "support/test_main.h"

#include <QAtomicInt>
#include <QJsonArray>
#include <QTest>

#include <functional>

using namespace mirvanto;
using namespace mirvanto::test;

namespace {

// Drives the inventory clients against a local FakeServer and checks both what they return or
// throw and what the server recorded. Each test registers routes, runs a call to its end with
// waitForTask, then counts and inspects the requests. Calls that differ in client and arguments
// are wrapped as Call values, so that one test body can run a whole table of them. The tests share
// the server, the ApiClient token and the stored refresh token, which setUp puts into a known
// state. The renewal tests depend on that state: the token "old" is the one their routes refuse.
const QString kRefresh = QStringLiteral("accounts/auth/token/refresh/");

QJsonObject warehouse(int id)
{
    // The name follows from the id, so warehouse(3) is "W3" and a test can read the order of the
    // walked pages from the names alone.
    return QJsonObject{{"id", id}, {"name", QStringLiteral("W%1").arg(id)}};
}

// A page whose "next" names another host, as a server behind a proxy writes it.
QJsonObject pageWithNext(const QJsonArray &rows, const QString &nextQuery)
{
    // An empty query gives a null "next", which ends the walk. Otherwise the link names a host the
    // fake server does not answer for, so a client that followed it literally would never reach
    // the next page here.
    return QJsonObject{{"results", rows},
                       {"next", nextQuery.isEmpty()
                                    ? QJsonValue()
                                    : QJsonValue("https://internal.example:9000/api/inventory/"
                                                 "warehouses/?" +
                                                 nextQuery)}};
}

// A call and its wait, outside any coroutine.
using Call = std::function<QJsonValue()>;

// Turns a list result into one JSON value, so that list calls and single-record calls fit the same
// Call signature.
QJsonValue rowsValue(const QList<QJsonObject> &rows)
{
    QJsonArray out;
    for (const QJsonObject &row : rows)
        out.append(row);
    return out;
}

QJsonArray transferItems()
{
    // The quantity is a string, not a number, and the request rows expect it to reach the server
    // in that form.
    return QJsonArray{QJsonObject{{"product", 3}, {"qty", "2.5"}}};
}

QJsonArray oneEmptyItem()
{
    return QJsonArray{QJsonObject{}};
}

} // namespace

// QTest stores column values by metatype, and this lets a Call be put into a table and fetched
// again. The macro has to stand outside every namespace, hence its place after the anonymous one.
Q_DECLARE_METATYPE(Call)

class TestInventoryApi : public mirvanto::test::TestCase
{
    Q_OBJECT

private:
    // One server object serves all tests of the class, so its routes and its request log must not
    // carry over from one test to the next.
    FakeServer m_server;

protected:
    // The address is read only after start(), once the server is listening. The token and the
    // refresh token are written anew because tests replace the first and one test removes the
    // second. Storing the refresh token is a task, so it is waited for; otherwise a renewal could
    // run before there is anything to read.
    void setUp() override
    {
        QVERIFY(m_server.start());
        ApiClient::setServerAddress(m_server.url());
        ApiClient::setAuthToken(QStringLiteral("old"));
        waitForTask(SecretStore::write(QStringLiteral("refresh_token"), QStringLiteral("r-1")));
    }
    // The request log is cleared along with the routes because the tests compare exact request
    // counts; one request left over would break the next test.
    void tearDown() override
    {
        m_server.stop();
        m_server.clearRoutes();
        m_server.clearRequests();
    }

    // GET `path` answers 401 to the old token and `ok` to any other.
    void unauthorizedForOldToken(const QByteArray &method, const QString &path,
                                 const QJsonValue &ok)
    {
        // The method is a parameter, and the upload test registers a POST this way. The reply
        // value is captured by copy because the handler runs long after this function has
        // returned. A request with no Authorization header also gets the good reply, so tests that
        // care about the token check the header themselves.
        m_server.on(method, path, [ok](const FakeRequest &r) {
            if (r.header("Authorization") == QStringLiteral("Bearer old"))
                return FakeReply::json(401, QJsonObject{{"detail", "Token expired."}});
            return FakeReply::json(200, ok);
        });
    }

private Q_SLOTS:
    // ---- The page walk ---------------------------------------------------------------------

    void allPagesFollowNextOnTheConfiguredServer()
    {
        // The first request matches neither page test and falls through to W1 and W2 with a link
        // to page 2. Page 2 gives W3 and a link to page 3, which gives W4 and a null link. That
        // all three requests arrive here shows that the client keeps its own server address and
        // takes only the query from the link.
        m_server.on("GET", "inventory/warehouses/", [](const FakeRequest &r) {
            const QString page = r.queryValue("page");
            if (page == "2") return FakeReply::json(200, pageWithNext({warehouse(3)}, "page=3"));
            if (page == "3") return FakeReply::json(200, pageWithNext({warehouse(4)}, {}));
            return FakeReply::json(200, pageWithNext({warehouse(1), warehouse(2)}, "page=2"));
        });
        const auto rows = waitForTask(InventoryApi().listWarehousesAll());
        QStringList names;
        for (const QJsonObject &row : rows)
            names << row.value("name").toString();
        QCOMPARE(names, (QStringList{"W1", "W2", "W3", "W4"}));

        const auto requests = m_server.requestsTo("GET", "inventory/warehouses/");
        QCOMPARE(requests.size(), 3);
        // The page size and the order are set on the first request only; later ones rely on the
        // server having put them into its link.
        QCOMPARE(requests.at(0).queryValue("page_size"), QString("100"));
        QCOMPARE(requests.at(0).queryValue("ordering"), QString("name"));
        // The link carries page and filters; nothing is added to it.
        QCOMPARE(requests.at(1).query.toString(), QString("page=2"));
        QCOMPARE(requests.at(2).query.toString(), QString("page=3"));
    }

    void allPagesOfABareListSendOneRequest()
    {
        // A bare array has no "next" to follow, so the walk must take it as the complete list and
        // stop after one request.
        m_server.on("GET", "inventory/balances/",
                    FakeReply::json(200, QJsonArray{QJsonObject{{"product", 7}}}));
        const auto rows = waitForTask(InventoryApi().getWarehouseBalances());
        QCOMPARE(rows.size(), 1);
        QCOMPARE(m_server.requestCount(), 1);
        const FakeRequest sent = m_server.lastRequest();
        // Balances are asked for in pages of 200, while the warehouse walk above uses 100.
        QCOMPARE(sent.queryValue("page_size"), QString("200"));
        QCOMPARE(sent.queryValue("ordering"), QString("product__name"));
    }

    // The walk reads on past a hundred pages to the last one.
    void allPagesReadToTheLastPage()
    {
        m_server.on("GET", "inventory/warehouses/", [](const FakeRequest &r) {
            // A missing "page" reads as 0 and is raised to 1, so the first request is page 1
            // whether or not it names a page. Pages 1 to 149 link to their successor and page 150
            // has no link, which gives 150 requests of one row each.
            const int page = qMax(1, r.queryValue("page").toInt());
            return FakeReply::json(
                200,
                pageWithNext({warehouse(page)},
                             page < 150 ? QStringLiteral("page=%1").arg(page + 1) : QString()));
        });
        // The pages are fetched one after another, so this wait gets a larger limit than the other
        // calls here.
        const auto rows = waitForTask(AdjustmentsApi().listWarehouses(), 60000);
        QCOMPARE(rows.size(), 150);
        QCOMPARE(rows.last().value("name").toString(), QString("W150"));
        QCOMPARE(m_server.requestCount(), 150);
    }

    // A link that was already followed would loop: the walk fails saying the list is cut.
    void allPagesFailAtARepeatedLink()
    {
        // The first reply links to page 2, and page 2 links to itself. The link is new once and
        // repeated the second time, so the walk must stop after two requests. Page 2 is never
        // fetched again.
        m_server.on("GET", "inventory/warehouses/", [](const FakeRequest &r) {
            if (r.queryValue("page") == "2")
                return FakeReply::json(200, pageWithNext({warehouse(2)}, "page=2"));
            return FakeReply::json(200, pageWithNext({warehouse(1)}, "page=2"));
        });
        try {
            waitForTask(TransfersApi().listWarehousesAll());
            QFAIL("a looping list was taken as whole");
        } catch (const HttpFailure &failure) {
            // The rows read so far are not returned: a partial list would look like a full one to
            // the caller. The kind is the same as for an unreadable reply, so the message is what
            // tells the two apart.
            QCOMPARE(failure.kind(), HttpFailure::Kind::BadData);
            QVERIFY2(failure.message().contains("cut"), qPrintable(failure.message()));
        }
        QCOMPARE(m_server.requestCount(), 2);
    }

    // A single-page list takes a bare reply whole, however long: nothing is cut to the page
    // size.
    void firstPageKeepsALongBareList_data()
    {
        // The three clients are of different types, so each row carries the ready call together
        // with the path it will ask for.
        QTest::addColumn<Call>("call");
        QTest::addColumn<QString>("path");
        QTest::newRow("adjustments") << Call([]() -> QJsonValue {
            return rowsValue(waitForTask(AdjustmentsApi().listAdjustments()));
        }) << "inventory/adjustments/";
        QTest::newRow("transfers") << Call([]() -> QJsonValue {
            return rowsValue(waitForTask(TransfersApi().listTransfers()));
        }) << "inventory/transfers/";
        QTest::newRow("moves") << Call([]() -> QJsonValue {
            return rowsValue(waitForTask(MovementsApi().listMovements()));
        }) << "inventory/moves/";
    }
    void firstPageKeepsALongBareList()
    {
        QFETCH(Call, call);
        QFETCH(QString, path);
        QJsonArray rows;
        // These calls ask for 100 rows per page, and 130 is more than that. A client that cut the
        // reply to its page size would return 100 rows, the last with id 100.
        for (int i = 1; i <= 130; ++i)
            rows.append(QJsonObject{{"id", i}});
        m_server.on("GET", path, FakeReply::json(200, rows));
        const QJsonArray got = call().toArray();
        QCOMPARE(got.size(), 130);
        QCOMPARE(got.last().toObject().value("id").toInt(), 130);
        QCOMPARE(m_server.requestCount(), 1);
    }

    // ---- Request shapes --------------------------------------------------------------------

    void requestShapes_data()
    {
        QTest::addColumn<Call>("call");
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("query");
        QTest::addColumn<QJsonValue>("body");

        // Undefined is no JSON value a body could hold, so it can mark the rows whose body is not
        // compared. A null would not do, as null is a value of its own.
        const QJsonValue none(QJsonValue::Undefined);
        // Three spaces trim to nothing and the status is a null string; both filters must vanish
        // from the query instead of being sent as empty keys.
        QTest::newRow("adjustments, blank search and empty status")
            << Call([]() -> QJsonValue {
                   const AdjustmentsApi api;
                   return rowsValue(waitForTask(api.listAdjustments(QString("   "), QString())));
               })
            << QByteArray("GET") << "inventory/adjustments/"
            << "page=1&page_size=100&ordering=-created_at" << none;
        // Optional filters follow the fixed keys in the order search, status, warehouse. The test
        // compares the query as one string, so a change of order fails the row as well.
        QTest::newRow("adjustments, search trimmed, warehouse")
            << Call([]() -> QJsonValue {
                   const AdjustmentsApi api;
                   return rowsValue(waitForTask(
                       api.listAdjustments(QString(" ab "), QString("DRAFT"), qint64(4))));
               })
            << QByteArray("GET") << "inventory/adjustments/"
            << "page=1&page_size=100&ordering=-created_at&search=ab&status=DRAFT&warehouse=4"
            << none;
        // A note of blanks counts as no note, and its key is left out of the body. "items" is sent
        // even though it is empty, so a new adjustment starts with an explicit empty list.
        QTest::newRow("create adjustment, no note")
            << Call([]() -> QJsonValue {
                   const AdjustmentsApi api;
                   const QDate day(2025, 3, 1);
                   return QJsonValue(waitForTask(api.createAdjustment(day, QString("  "), 2)));
               })
            << QByteArray("POST") << "inventory/adjustments/" << QString()
            << QJsonValue(QJsonObject{
                   {"warehouse", 2}, {"effective_date", "2025-03-01"}, {"items", QJsonArray()}});
        // The two numbers after the note are the source and then the target warehouse. Both have
        // the same type, so swapping them would compile; the different values 1 and 2 make this
        // row notice it.
        QTest::newRow("create transfer, note trimmed")
            << Call([]() -> QJsonValue {
                   const TransfersApi api;
                   return QJsonValue(waitForTask(api.createTransfer(QString(" x "), 1, 2)));
               })
            << QByteArray("POST") << "inventory/transfers/" << QString()
            << QJsonValue(QJsonObject{{"warehouse_from", 1},
                                      {"warehouse_to", 2},
                                      {"items", QJsonArray()},
                                      {"note", "x"}});
        QTest::newRow("create transfer, no note")
            << Call([]() -> QJsonValue {
                   const TransfersApi api;
                   return QJsonValue(waitForTask(api.createTransfer(std::nullopt, 1, 2)));
               })
            << QByteArray("POST") << "inventory/transfers/" << QString()
            << QJsonValue(QJsonObject{
                   {"warehouse_from", 1}, {"warehouse_to", 2}, {"items", QJsonArray()}});
        // Only "items" is sent. Header fields that the caller does not pass must stay out of a
        // PATCH body.
        QTest::newRow("transfer items replace the list")
            << Call([]() -> QJsonValue {
                   const TransfersApi api;
                   const QJsonArray items = transferItems();
                   return QJsonValue(waitForTask(api.patchTransferHeader(9, items)));
               })
            << QByteArray("PATCH") << "inventory/transfers/9/" << QString()
            << QJsonValue(
                   QJsonObject{{"items", QJsonArray{QJsonObject{{"product", 3}, {"qty", "2.5"}}}}});
        // The third argument becomes "warehouse_from" and the fourth "warehouse_to", with
        // different values so that a swap would show.
        QTest::newRow("transfers, every filter")
            << Call([]() -> QJsonValue {
                   const TransfersApi api;
                   return rowsValue(waitForTask(
                       api.listTransfers(QString(" tea "), QString("APPROVED"), qint64(1), 2)));
               })
            << QByteArray("GET") << "inventory/transfers/"
            << "page=1&page_size=100&ordering=-created_at&search=tea&status=APPROVED"
               "&warehouse_from=1&warehouse_to=2"
            << none;
        QTest::newRow("transfers, no filter") << Call([]() -> QJsonValue {
            const TransfersApi api;
            return rowsValue(waitForTask(api.listTransfers()));
        }) << QByteArray("GET") << "inventory/transfers/"
                                              << "page=1&page_size=100&ordering=-created_at"
                                              << none;
        QTest::newRow("approve transfer, no body") << Call([]() -> QJsonValue {
            const TransfersApi api;
            return QJsonValue(waitForTask(api.approveTransfer(7)));
        }) << QByteArray("POST") << "inventory/transfers/7/approve/"
                                                   << QString() << none;
        // Together with the next row this shows that the date and the items can be patched
        // separately: whichever is not given is absent from the body, not null or empty.
        QTest::newRow("adjustment posting date only")
            << Call([]() -> QJsonValue {
                   const AdjustmentsApi api;
                   return QJsonValue(waitForTask(api.patchAdjustment(3, QDate(2025, 3, 7))));
               })
            << QByteArray("PATCH") << "inventory/adjustments/3/" << QString()
            << QJsonValue(QJsonObject{{"effective_date", "2025-03-07"}});
        QTest::newRow("adjustment items only")
            << Call([]() -> QJsonValue {
                   const AdjustmentsApi api;
                   const QJsonArray items = transferItems();
                   return QJsonValue(waitForTask(api.patchAdjustment(3, std::nullopt, items)));
               })
            << QByteArray("PATCH") << "inventory/adjustments/3/" << QString()
            << QJsonValue(
                   QJsonObject{{"items", QJsonArray{QJsonObject{{"product", 3}, {"qty", "2.5"}}}}});
        QTest::newRow("approve adjustment") << Call([]() -> QJsonValue {
            const AdjustmentsApi api;
            return QJsonValue(waitForTask(api.approveAdjustment(3)));
        }) << QByteArray("POST") << "inventory/adjustments/3/approve/"
                                            << QString() << none;
        QTest::newRow("get adjustment") << Call([]() -> QJsonValue {
            const AdjustmentsApi api;
            return QJsonValue(waitForTask(api.getAdjustment(3)));
        }) << QByteArray("GET") << "inventory/adjustments/3/"
                                        << QString() << none;
        QTest::newRow("create count, note")
            << Call([]() -> QJsonValue {
                   const InventoryApi api;
                   return QJsonValue(waitForTask(api.createCount(QString("Shelf A"), 2)));
               })
            << QByteArray("POST") << "inventory/counts/" << QString()
            << QJsonValue(QJsonObject{{"warehouse", 2}, {"note", "Shelf A"}});
        QTest::newRow("apply count") << Call([]() -> QJsonValue {
            const InventoryApi api;
            return QJsonValue(waitForTask(api.applyCount(4)));
        }) << QByteArray("POST") << "inventory/counts/4/apply/"
                                     << QString() << none;
        // The empty code is dropped from the body, while the active flag and the name are sent.
        QTest::newRow("create warehouse, empty code")
            << Call([]() -> QJsonValue {
                   const InventoryApi api;
                   return QJsonValue(waitForTask(api.createWarehouse(QString(), true, "Depot")));
               })
            << QByteArray("POST") << "inventory/warehouses/" << QString()
            << QJsonValue(QJsonObject{{"name", "Depot"}, {"is_active", true}});
        QTest::newRow("warehouse active switch") << Call([]() -> QJsonValue {
            const InventoryApi api;
            return QJsonValue(waitForTask(api.patchWarehouseActive(5, false)));
        }) << QByteArray("PATCH") << "inventory/warehouses/5/"
                                                 << QString()
                                                 << QJsonValue(QJsonObject{{"is_active", false}});
        // "negative_only" is always part of the query, also when false, unlike the blank search
        // and the missing warehouse, which are left out.
        QTest::newRow("historical, negative only off, no search")
            << Call([]() -> QJsonValue {
                   const InventoryApi api;
                   const QDate day(2025, 3, 5);
                   return QJsonValue(waitForTask(
                       api.getHistoricalBalances(day, false, QString("  "), std::nullopt)));
               })
            << QByteArray("GET") << "inventory/balances/historical/"
            << "as_of=2025-03-05&negative_only=false" << none;
        // Here the warehouse comes before the search, the other way round than in the adjustment
        // list. The order of the keys belongs to each call.
        QTest::newRow("historical, warehouse and search")
            << Call([]() -> QJsonValue {
                   const InventoryApi api;
                   const QDate day(2025, 3, 5);
                   return QJsonValue(waitForTask(
                       api.getHistoricalBalances(day, true, QString(" tea "), qint64(2))));
               })
            << QByteArray("GET") << "inventory/balances/historical/"
            << "as_of=2025-03-05&negative_only=true&warehouse=2&search=tea" << none;
        QTest::newRow("count status only") << Call([]() -> QJsonValue {
            const InventoryApi api;
            return QJsonValue(waitForTask(api.patchCount(4, QString("COUNTING"))));
        }) << QByteArray("PATCH") << "inventory/counts/4/"
                                           << QString()
                                           << QJsonValue(QJsonObject{{"status", "COUNTING"}});
        QTest::newRow("count items only") << Call([]() -> QJsonValue {
            const InventoryApi api;
            const QJsonArray items = oneEmptyItem();
            return QJsonValue(waitForTask(api.patchCount(4, std::nullopt, std::nullopt, items)));
        }) << QByteArray("PATCH") << "inventory/counts/4/"
                                          << QString()
                                          << QJsonValue(
                                                 QJsonObject{{"items", QJsonArray{QJsonObject{}}}});
        // The null status string counts as not given, just like std::nullopt in the row above, so
        // only the start time is sent. The expected text is computed from the same local time,
        // which keeps the row valid in any time zone: at two hours ahead of UTC it is
        // "2025-03-01T00:00:00.000+02:00".
        QTest::newRow("count started at")
            << Call([]() -> QJsonValue {
                   const InventoryApi api;
                   const QDateTime start(QDate(2025, 3, 1), QTime(0, 0));
                   return QJsonValue(waitForTask(api.patchCount(4, QString(), start)));
               })
            << QByteArray("PATCH") << "inventory/counts/4/" << QString()
            << QJsonValue(QJsonObject{{"started_at", [] {
                                           // The local moment with its offset from UTC.
                                           const QDateTime start(QDate(2025, 3, 1), QTime(0, 0));
                                           return start.toOffsetFromUtc(start.offsetFromUtc())
                                               .toString(Qt::ISODateWithMs);
                                       }()}});
        // The quantity stays a string all the way, so "12.500" keeps its trailing zeros; as a JSON
        // number it would arrive as 12.5. The empty string argument adds no key to the body.
        QTest::newRow("count item keeps the typed quantity")
            << Call([]() -> QJsonValue {
                   const InventoryApi api;
                   const QJsonValue qty(QStringLiteral("12.500"));
                   return QJsonValue(waitForTask(api.addItemToCount(4, QString(), 11, qty)));
               })
            << QByteArray("POST") << "inventory/counts/4/add_item/" << QString()
            << QJsonValue(QJsonObject{{"product", 11}, {"qty_counted", "12.500"}});
        // This call sends neither "page" nor "page_size", unlike the adjustment, transfer and move
        // lists.
        QTest::newRow("counts, newest first, no page keys") << Call([]() -> QJsonValue {
            const InventoryApi api;
            return rowsValue(waitForTask(api.listCounts()));
        }) << QByteArray("GET") << "inventory/counts/"
                                                            << "ordering=-started_at" << none;
        // The query order is fixed by the client, not by the order in which the filter is filled.
        // The dates go out as local times with milliseconds and without an offset, unlike the
        // start time of a count. The 23:59:59.999 must survive whole, or moves in the last second
        // of the day could drop out.
        QTest::newRow("moves with every filter")
            << Call([]() -> QJsonValue {
                   MovementsApi::Filter filter;
                   filter.dateFrom = QDateTime(QDate(2025, 3, 1), QTime(0, 0));
                   filter.dateTo = QDateTime(QDate(2025, 3, 31), QTime(23, 59, 59, 999));
                   filter.moveType = QString("SALE");
                   filter.productId = 8;
                   filter.search = QString(" inv ");
                   filter.warehouseId = 1;
                   const MovementsApi api;
                   return rowsValue(waitForTask(api.listMovements(filter)));
               })
            << QByteArray("GET") << "inventory/moves/"
            << "page=1&page_size=100&ordering=-effective_at&warehouse=1&product=8&move_type=SALE"
               "&date_from=2025-03-01T00:00:00.000&date_to=2025-03-31T23:59:59.999&search=inv"
            << none;
    }
    void requestShapes()
    {
        QFETCH(Call, call);
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        QFETCH(QString, query);
        QFETCH(QJsonValue, body);
        // One object reply serves every row. It is a valid record for the single-record calls, and
        // the method and path are registered exactly as the row expects them.
        m_server.on(method, path, FakeReply::json(200, QJsonObject{{"id", 1}}));

        // A list call fails on this object reply (it holds no list); only the request counts.
        try {
            // The result is dropped and an HttpFailure is swallowed, so the row is judged by the
            // recorded request alone. Any other exception still fails the test.
            call();
        } catch (const HttpFailure &) {
        }
        QCOMPARE(m_server.requestCount(), 1);
        const FakeRequest sent = m_server.lastRequest();
        QCOMPARE(sent.method, method);
        // Routes are registered without the "/api/" prefix, but the recorded path contains it.
        QCOMPARE(sent.path, "/api/" + path);
        // The query is decoded and then compared as a whole, so a missing key, an additional key
        // or another order all fail.
        QCOMPARE(sent.query.toString(QUrl::FullyDecoded), query);
        // Bodies are compared as JSON values: the order of the keys does not matter, but a
        // superfluous key or a number in place of a string does.
        if (!body.isUndefined()) QCOMPARE(sent.json, body);
    }

    // ---- Bad replies -------------------------------------------------------------------------

    // A list reply that holds no list is a failure to read it, never an empty list.
    void aDetailReplyFailsAListButIsAnObjectForOneRecord()
    {
        // Both routes give the same object with status 200. The list call must throw because it
        // finds no rows in it, while the single-record call hands the object on unchanged, since
        // any object is acceptable there.
        m_server.on("GET", "inventory/transfers/",
                    FakeReply::json(200, QJsonObject{{"detail", "Nothing here."}}));
        m_server.on("GET", "inventory/transfers/3/",
                    FakeReply::json(200, QJsonObject{{"detail", "Nothing here."}}));
        QVERIFY_THROWS_EXCEPTION(HttpFailure, waitForTask(TransfersApi().listTransfers()));
        QCOMPARE(waitForTask(TransfersApi().getTransfer(3)).value("detail"),
                 QJsonValue("Nothing here."));
    }

    void badReplies_data()
    {
        QTest::addColumn<Call>("call");
        QTest::addColumn<QString>("path");
        QTest::addColumn<FakeReply>("reply");
        QTest::addColumn<int>("kind");

        // The rows share two calls: one that accepts only a JSON object and one that needs a list
        // of objects. Each bad reply is aimed at what its call requires.
        const Call getAdjustment = []() -> QJsonValue {
            const AdjustmentsApi api;
            return QJsonValue(waitForTask(api.getAdjustment(5)));
        };
        const Call listMoves = []() -> QJsonValue {
            const MovementsApi api;
            return rowsValue(waitForTask(api.listMovements()));
        };
        const int badData = int(HttpFailure::Kind::BadData);
        const int badResponse = int(HttpFailure::Kind::BadResponse);
        // This row and the next two arrive with status 200, so the failure has to come from
        // reading the body: valid JSON of the wrong type, no body at all, and text that is not
        // JSON.
        QTest::newRow("object call, list reply")
            << getAdjustment << "inventory/adjustments/5/"
            << FakeReply::json(200, QJsonArray{QJsonObject{}}) << badData;
        QTest::newRow("object call, empty body")
            << getAdjustment << "inventory/adjustments/5/" << FakeReply::empty(200) << badData;
        QTest::newRow("object call, HTML page") << getAdjustment << "inventory/adjustments/5/"
                                                << FakeReply::html(200, "<html></html>") << badData;
        // The text breaks off inside the array, as a connection cut short might leave it. The rows
        // are not salvaged; the reply fails as a whole.
        QTest::newRow("list call, malformed JSON")
            << listMoves << "inventory/moves/" << FakeReply::json(200, "{\"results\": [")
            << badData;
        // One unusable row spoils the list: the good object before the 3 must not be returned
        // alone, because the caller could not tell that a row is missing.
        QTest::newRow("list call, a row that is no object")
            << listMoves << "inventory/moves/"
            << FakeReply::json(200, QJsonObject{{"results", QJsonArray{QJsonObject{}, 3}}})
            << badData;
        // The error status separates this row from the others: an HTML page with 502 is a
        // BadResponse, while an unreadable body with 200 is BadData.
        QTest::newRow("list call, proxy error page")
            << listMoves << "inventory/moves/" << FakeReply::htmlErrorPage(502) << badResponse;
    }
    void badReplies()
    {
        QFETCH(Call, call);
        QFETCH(QString, path);
        QFETCH(FakeReply, reply);
        QFETCH(int, kind);
        m_server.on("GET", path, reply);
        try {
            call();
            QFAIL("the call should fail");
        } catch (const HttpFailure &failure) {
            QCOMPARE(int(failure.kind()), kind);
        }
    }

    void refreshSnapshotsIgnoresTheReply()
    {
        // The same kind of HTML reply is BadData for a call that reads a record. Here the status
        // is enough, so the check is that waitForTask does not throw.
        m_server.on("POST", "inventory/counts/2/refresh_snapshots/",
                    FakeReply::html(200, "<p>done</p>"));
        waitForTask(InventoryApi().refreshCountSnapshots(2));
        QCOMPARE(m_server.requestCount(), 1);
    }

    void uploadSendsTheWorkbookAsOneFileField()
    {
        m_server.on("POST", "inventory/counts/6/upload-excel/",
                    FakeReply::json(200, QJsonObject{{"added", 2}, {"updated", 1}}));
        QList<QPair<qint64, qint64>> progress;
        // The callback writes into the local list by reference. That holds because waitForTask
        // returns only when the upload has ended, before the list goes out of scope.
        const QJsonObject reply = waitForTask(InventoryApi().uploadCountExcel(
            6, InventoryApi::multipartFromBytes("PK-bytes", "count.xlsx"),
            [&progress](qint64 sent, qint64 total) {
                progress.push_back({sent, total});
            }));
        QCOMPARE(reply.value("added"), QJsonValue(2));
        const FakeRequest sent = m_server.lastRequest();
        QCOMPARE(sent.parts.size(), 1);
        const FakePart *file = sent.part("file");
        // part() returns a pointer, so it is checked before the lines below read through it.
        QVERIFY(file);
        QCOMPARE(file->fileName, QString("count.xlsx"));
        QCOMPARE(file->data, QByteArray("PK-bytes"));
        QCOMPARE(file->contentType,
                 QByteArray("application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"));
        QCOMPARE(sent.header("Accept"), QString("application/json"));
        // "PK-bytes" is 8 bytes long, so the last report is 8 of 8. Progress therefore counts the
        // file alone, without the boundaries and headers of the multipart body around it.
        QCOMPARE(progress.last(), (QPair<qint64, qint64>(8, 8)));
    }

    // ---- 401 and the session's renewal -----------------------------------------------------

    void a401IsRepeatedOnceWithTheRenewedToken()
    {
        // The expected path is a GET with "old" answered by 401, a POST of the refresh token "r-1"
        // that returns "new", and a second GET with "new" that succeeds. The caller sees only the
        // final record, and the checks below follow each step in the log.
        unauthorizedForOldToken("GET", "inventory/counts/1/", QJsonObject{{"id", 1}});
        m_server.on("POST", kRefresh, FakeReply::json(200, QJsonObject{{"access", "new"}}));
        const QJsonObject count = waitForTask(InventoryApi().getCount(1));
        QCOMPARE(count.value("id"), QJsonValue(1));
        const auto gets = m_server.requestsTo("GET", "inventory/counts/1/");
        QCOMPARE(gets.size(), 2);
        QCOMPARE(gets.at(1).header("Authorization"), QString("Bearer new"));
        QCOMPARE(m_server.requestsTo("POST", kRefresh).size(), 1);
        QCOMPARE(m_server.requestsTo("POST", kRefresh).first().jsonObject().value("refresh"),
                 QJsonValue("r-1"));
    }

    void a401OnTheRepeatPropagates()
    {
        // This route refuses every token, also the renewed one. After GET, renewal and GET the
        // second 401 must reach the caller; without that limit the client would renew and repeat
        // endlessly.
        m_server.on("GET", "inventory/counts/1/",
                    FakeReply::json(401, QJsonObject{{"detail", "No."}}));
        m_server.on("POST", kRefresh, FakeReply::json(200, QJsonObject{{"access", "new"}}));
        try {
            waitForTask(InventoryApi().getCount(1));
            QFAIL("the repeat's 401 should propagate");
        } catch (const HttpFailure &failure) {
            QCOMPARE(failure.status(), 401);
        }
        QCOMPARE(m_server.requestsTo("GET", "inventory/counts/1/").size(), 2);
        QCOMPARE(m_server.requestsTo("POST", kRefresh).size(), 1);
    }

    void a401WithoutARefreshTokenPropagatesTheFirstFailure()
    {
        // With nothing to renew with, there is no point in repeating the call. The caller gets the
        // original 401 with its body, and the approval is sent once. The next setUp stores the
        // token again.
        waitForTask(SecretStore::remove(QStringLiteral("refresh_token")));
        m_server.on("POST", "inventory/adjustments/3/approve/",
                    FakeReply::json(401, QJsonObject{{"detail", "first"}}));
        try {
            waitForTask(AdjustmentsApi().approveAdjustment(3));
            QFAIL("the 401 should propagate");
        } catch (const HttpFailure &failure) {
            QCOMPARE(failure.status(), 401);
            QCOMPARE(failure.body().toObject().value("detail"), QJsonValue("first"));
        }
        QCOMPARE(m_server.requestsTo("POST", "inventory/adjustments/3/approve/").size(), 1);
    }

    // Two statuses other than 401 and a connection dropped without a reply. The call is an
    // approval, which may already have taken effect when the reply is lost, so sending it again by
    // itself could act twice.
    void otherFailuresAreNotRepeated_data()
    {
        QTest::addColumn<FakeReply>("reply");
        QTest::newRow("500") << FakeReply::json(500, QJsonObject{{"detail", "Boom"}});
        QTest::newRow("403") << FakeReply::json(403, QJsonObject{{"detail", "Forbidden"}});
        QTest::newRow("dropped") << FakeReply::dropped();
    }
    void otherFailuresAreNotRepeated()
    {
        QFETCH(FakeReply, reply);
        m_server.on("POST", "inventory/transfers/2/approve/", reply);
        QVERIFY_THROWS_EXCEPTION(HttpFailure, waitForTask(TransfersApi().approveTransfer(2)));
        QCOMPARE(m_server.requestsTo("POST", "inventory/transfers/2/approve/").size(), 1);
        // Only a 401 may lead to a renewal; a 403 also concerns rights, but a new token would not
        // change it.
        QCOMPARE(m_server.requestsTo("POST", kRefresh).size(), 0);
    }

    // Calls that fail together wait for one renewal instead of each starting its own.
    void concurrent401sShareOneRenewal()
    {
        unauthorizedForOldToken("GET", "inventory/counts/1/", QJsonObject{{"id", 1}});
        unauthorizedForOldToken("GET", "inventory/counts/2/", QJsonObject{{"id", 2}});
        // The delay keeps the renewal open long enough for the second 401 to come in while it is
        // still running. With an instant reply the two calls might not overlap.
        m_server.on("POST", kRefresh,
                    FakeReply::json(200, QJsonObject{{"access", "new"}}).delayed(150));
        const InventoryApi api;
        // Both tasks are created before either is waited for, so both requests go out with "old".
        // Waiting for the first before creating the second would let the second start with the new
        // token and test nothing.
        auto first = api.getCount(1);
        auto second = api.getCount(2);
        QCOMPARE(waitForTask(std::move(first)).value("id"), QJsonValue(1));
        QCOMPARE(waitForTask(std::move(second)).value("id"), QJsonValue(2));
        QCOMPARE(m_server.requestsTo("POST", kRefresh).size(), 1);
    }

    // A 401 to a request sent before another caller renewed the token is repeated with that
    // token, without a second renewal.
    void a401AfterSomeoneElseRenewedRepeatsWithoutRefreshing()
    {
        // The 401 is held back so that the token can be replaced while the request is still
        // waiting for its answer.
        m_server.on("GET", "inventory/counts/1/", [](const FakeRequest &r) {
            if (r.header("Authorization") == QStringLiteral("Bearer old"))
                return FakeReply::json(401, QJsonObject{{"detail", "expired"}}).delayed(200);
            return FakeReply::json(200, QJsonObject{{"id", 1}});
        });
        auto task = InventoryApi().getCount(1);
        // The order matters: the request must have reached the server with "old" before the token
        // changes. Set earlier, "renewed" would go out with the first request and there would be
        // no 401 to handle.
        QVERIFY(m_server.waitForRequests(1));
        ApiClient::setAuthToken(QStringLiteral("renewed"));
        QCOMPARE(waitForTask(std::move(task)).value("id"), QJsonValue(1));
        const auto gets = m_server.requestsTo("GET", "inventory/counts/1/");
        QCOMPARE(gets.size(), 2);
        QCOMPARE(gets.at(1).header("Authorization"), QString("Bearer renewed"));
        // The client has to notice that the current token is no longer the one it sent, and repeat
        // with that instead of spending the refresh token.
        QCOMPARE(m_server.requestsTo("POST", kRefresh).size(), 0);
    }

    // The upload is sent again whole after a renewal.
    void theUploadIsRepeatedWithTheSameFile()
    {
        unauthorizedForOldToken("POST", "inventory/counts/6/upload-excel/",
                                QJsonObject{{"added", 1}, {"updated", 0}});
        m_server.on("POST", kRefresh, FakeReply::json(200, QJsonObject{{"access", "new"}}));
        // No progress callback is passed here; the argument is optional.
        waitForTask(
            InventoryApi().uploadCountExcel(6, InventoryApi::multipartFromBytes("xlsx", "c.xlsx")));
        const auto posts = m_server.requestsTo("POST", "inventory/counts/6/upload-excel/");
        QCOMPARE(posts.size(), 2);
        // Index 1 is the repeat. A file body used up by the first sending would show here as a
        // missing or shortened part.
        QCOMPARE(posts.at(1).part("file")->data, QByteArray("xlsx"));
    }
};

// The moc include after this line has to stay: the class with Q_OBJECT is declared in a .cpp file,
// so its meta-object code is compiled in here.
MIRVANTO_TEST_MAIN(TestInventoryApi)
#include "tst_inventory_api.moc"
