/*
 * Drives the fixed-assets client through real calls and checks both what the server recorded and
 * what the caller gets back. Each test registers canned replies by method and path, waits for a
 * task to finish, then inspects the last recorded request. Such a check must therefore come before
 * the next call replaces that request. The server address and token are set statically on
 * ApiClient, so setUp() sets them again before a test body runs, and tearDown() drops routes and
 * recorded requests.
 */
#include "core/network/api_client.h"
#include "features/admin/fixed_assets/fixed_assets_api.h"
#include "support/fake_server.h"
#include "support/task_wait.h"
#include "support/test_main.h"

#include <QJsonArray>
#include <QJsonDocument>

using namespace mirvanto;
using namespace mirvanto::test;

namespace {

// Lets JSON be written without escapes: {'id':1} becomes {"id":1}. Every apostrophe is replaced,
// so a value cannot contain one. Body checks compare the resulting bytes, so key order and spacing
// in the literal matter.
QByteArray j(const char *text)
{
    return QByteArray(text).replace('\'', '"');
}

// Text that does not parse yields Decimal::invalid() instead of stopping the test.
Decimal dec(const char *text)
{
    return Decimal::parse(QString::fromLatin1(text)).value_or(Decimal::invalid());
}

} // namespace

// The fixed-assets REST client against the fake server: paths, queries in their order, bodies,
// two-decimal amounts, reply shapes and failures.
class TestFixedAssetsApi : public TestCase
{
    Q_OBJECT

    FakeServer m_server;
    // Constructed before setUp() runs, so the tests rely on the address and token taking effect
    // after construction.
    FixedAssetsApi m_api;

protected:
    void setUp() override
    {
        // A failed QVERIFY returns from setUp() at once, leaving the address and token unset.
        QVERIFY(m_server.start());
        ApiClient::setServerAddress(m_server.url());
        ApiClient::setAuthToken(QStringLiteral("token"));
    }
    void tearDown() override
    {
        m_server.stop();
        m_server.clearRoutes();
        m_server.clearRequests();
    }

private Q_SLOTS:
    void readsListShapes_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<int>("count");
        // Two entries are expected although the reply claims 9 and names a next page: the list
        // comes from results alone.
        QTest::newRow("page") << j("{'results':[{'id':1},{'id':2}],'next':'x','count':9}") << 2;
        // The number and the string are skipped, leaving the two objects.
        QTest::newRow("bare list with junk") << j("[{'id':1},3,'x',{'id':2}]") << 2;
        // A reply that holds no list is a failure to read it (-1), never an empty list.
        QTest::newRow("object without results") << j("{'id':1}") << -1;
        QTest::newRow("text") << j("'hello'") << -1;
        QTest::newRow("empty body") << QByteArray() << -1;
    }
    void readsListShapes()
    {
        QFETCH(QByteArray, reply);
        QFETCH(int, count);
        m_server.on("GET", "asset-counts/",
                    reply.isEmpty() ? FakeReply::empty(200) : FakeReply::json(200, reply));
        // A negative count marks a row whose call must throw; other rows compare the list size.
        if (count < 0)
            QVERIFY_THROWS_EXCEPTION(std::exception, waitForTask(m_api.counts()));
        else
            QCOMPARE(waitForTask(m_api.counts()).size(), count);
        // One request even when next is set or reading fails, so no further page is fetched and
        // nothing is retried.
        QCOMPARE(m_server.requestCount(), 1);
        QCOMPARE(m_server.lastRequest().queryValue("page_size"), QStringLiteral("100"));
    }

    void sendsListQueries()
    {
        m_server.on("GET", "fixed-assets/", FakeReply::json(200, j("[]")));
        m_server.on("GET", "asset-categories/", FakeReply::json(200, j("[]")));
        m_server.on("GET", "payments/accounts/", FakeReply::json(200, j("[]")));
        m_server.on("GET", "asset-documents/", FakeReply::json(200, j("[]")));
        // A blank search and a null status add no parameters, so the raw path ends without a
        // question mark.
        waitForTask(m_api.assets(QStringLiteral("   "), QString()));
        QCOMPARE(m_server.lastRequest().rawPath, QByteArray("/api/fixed-assets/"));
        // The search text is trimmed before it is sent, giving q=drill.
        waitForTask(m_api.assets(QStringLiteral("  drill "), QStringLiteral("ACTIVE")));
        QCOMPARE(m_server.lastRequest().query.toString(), QStringLiteral("q=drill&status=ACTIVE"));
        waitForTask(m_api.categories());
        QCOMPARE(m_server.lastRequest().query.toString(), QStringLiteral("page_size=200"));
        waitForTask(m_api.categories(true));
        QCOMPARE(m_server.lastRequest().query.toString(),
                 QStringLiteral("active=true&page_size=200"));
        waitForTask(m_api.moneyAccounts());
        QCOMPARE(m_server.lastRequest().query.toString(),
                 QStringLiteral("page_size=200&is_active=true"));
        waitForTask(m_api.documents(7));
        QCOMPARE(m_server.lastRequest().query.toString(), QStringLiteral("asset=7&page_size=100"));
    }

    void writesActionBodies()
    {
        for (const char *path :
             {"fixed-assets/5/activate/", "fixed-assets/5/transfer/", "fixed-assets/5/impair/",
              "fixed-assets/5/dispose/", "fixed-assets/5/write-off/", "asset-depreciation-runs/"})
            m_server.on("POST", QString::fromLatin1(path), FakeReply::json(200, j("{'id':5}")));
        m_server.on("DELETE", "fixed-assets/5/", FakeReply::empty(204));

        // A blank note is left out of this body, whereas the transfer below sends an empty note as
        // ''.
        waitForTask(m_api.activate(5, QStringLiteral("2026-06-01"), QStringLiteral("   ")));
        QCOMPARE(m_server.lastRequest().body, j("{'available_for_use_date':'2026-06-01'}"));
        // A missing custodian is sent as an explicit null, not omitted.
        waitForTask(m_api.transfer(5, 2, std::nullopt, QStringLiteral("2026-06-02"),
                                   QStringLiteral("Store"), QString()));
        QCOMPARE(m_server.lastRequest().body,
                 j("{'branch':2,'effective_date':'2026-06-02','location':'Store','custodian':null,"
                   "'note':''}"));
        // Amounts travel as strings padded to two decimals: 10 becomes '10.00'.
        waitForTask(m_api.impair(5, QStringLiteral("2026-06-03"), QStringLiteral("n"), dec("10")));
        QCOMPARE(m_server.lastRequest().body,
                 j("{'effective_date':'2026-06-03','amount':'10.00','note':'n'}"));
        // With no money account the key is absent rather than null, while zero proceeds are still
        // sent as '0.00'.
        waitForTask(m_api.dispose(5, QStringLiteral("2026-06-04"), std::nullopt, QString(), false,
                                  dec("0")));
        QCOMPARE(m_server.lastRequest().body,
                 j("{'effective_date':'2026-06-04','proceeds':'0.00','note':''}"));
        // The true flag selects the write-off path. The account now appears between proceeds and
        // note, and 1234.5 is sent as '1234.50'.
        waitForTask(m_api.dispose(5, QStringLiteral("2026-06-04"), 3, QStringLiteral("sold"), true,
                                  dec("1234.5")));
        QCOMPARE(m_server.lastRequest().path, QStringLiteral("/api/fixed-assets/5/write-off/"));
        QCOMPARE(m_server.lastRequest().body,
                 j("{'effective_date':'2026-06-04','proceeds':'1234.50','money_account':3,"
                   "'note':'sold'}"));
        waitForTask(m_api.createDepreciationRun(QStringLiteral("2026-06-30")));
        QCOMPARE(m_server.lastRequest().body, j("{'through_date':'2026-06-30','note':''}"));
        // The confirming asset number goes in the body of the DELETE, and the query must stay
        // empty.
        waitForTask(m_api.deleteAsset(5, QStringLiteral("FA-0005")));
        QCOMPARE(m_server.lastRequest().method, QByteArray("DELETE"));
        QCOMPARE(m_server.lastRequest().jsonObject().value("confirm_asset_number").toString(),
                 QStringLiteral("FA-0005"));
        QVERIFY(m_server.lastRequest().query.isEmpty());
    }

    void uploadsFiles()
    {
        m_server.on("POST", "fixed-assets/5/image/", FakeReply::json(200, j("{'id':5}")));
        m_server.on("POST", "asset-documents/", FakeReply::json(201, j("[1]")));
        QCOMPARE(waitForTask(m_api.uploadAssetImage(5, "jpeg", QStringLiteral("a.jpg")))
                     .value("id")
                     .toInt(),
                 5);
        const FakePart *image = m_server.lastRequest().part("image");
        // Stops the test before a null part is dereferenced below.
        QVERIFY(image);
        QCOMPARE(image->fileName, QStringLiteral("a.jpg"));
        QCOMPARE(image->data, QByteArray("jpeg"));
        // A single-object reply that is a list reads as an empty map.
        QVERIFY(waitForTask(m_api.uploadDocument(5, "pdf", QStringLiteral("d.pdf"),
                                                 QStringLiteral("Invoice")))
                    .isEmpty());
        // The numeric asset id is sent as a text form part.
        QCOMPARE(m_server.lastRequest().part("asset")->text(), QStringLiteral("5"));
        QCOMPARE(m_server.lastRequest().part("title")->text(), QStringLiteral("Invoice"));
        QCOMPARE(m_server.lastRequest().part("file")->fileName, QStringLiteral("d.pdf"));
    }

    void failuresReachTheCaller()
    {
        // The canned 400 decides the outcome, so an empty object is enough as input.
        m_server.on("POST", "fixed-assets/", FakeReply::json(400, j("{'name':['Required.']}")));
        QVERIFY_THROWS_EXCEPTION(HttpFailure, waitForTask(m_api.createAsset(QJsonObject())));
    }
};

// Q_OBJECT is used inside a .cpp file, so the generated .moc has to be included after the class.
MIRVANTO_TEST_MAIN(TestFixedAssetsApi)
#include "tst_fixed_assets_api.moc"
