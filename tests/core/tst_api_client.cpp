/*
 * Exercises the static ApiClient against a local FakeServer: how addresses are normalised and
 * rebased, which headers go out, and how the branch id is restored, changed and counted. ApiClient
 * state is shared by the whole process, so setUp resets it and points it at the server, and the
 * tests count on that fresh start. Where headers matter, a test sends a real request and inspects
 * what the server received, not only what the client reports.
 */
#include "core/network/api_client.h"
#include "platform/preferences_store.h"
#include "support/fake_server.h"
#include "support/test_main.h"

#include <QCoroTask>
#include <QSignalSpy>

using namespace mirvanto;
using mirvanto::test::FakeReply;
using mirvanto::test::FakeServer;

class TestApiClient : public mirvanto::test::TestCase
{
    Q_OBJECT

private:
    // Started once in initTestCase. setUp clears its recorded requests, so lastRequest() speaks of
    // the running test's traffic.
    FakeServer m_server;

    void pointAtServer()
    {
        // The reset comes before the address, so that a token or branch left by an earlier test
        // does not reach this one's requests.
        ApiClient::resetForTests();
        ApiClient::setServerAddress(m_server.url());
    }

private Q_SLOTS:
    void initTestCase() { m_server.start(); }

protected:
    void setUp() override
    {
        m_server.clearRequests();
        pointAtServer();
    }

private Q_SLOTS:
    void baseUrlEndsWithApiSlash_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("base");
        QTest::newRow("plain") << "http://h:1"
                               << "http://h:1/api/";
        QTest::newRow("trailing slash") << "http://h:1/"
                                        << "http://h:1/api/";
        // An address that already ends in api must not grow into /api/api/.
        QTest::newRow("already api") << "http://h:1/api"
                                     << "http://h:1/api/";
    }
    void baseUrlEndsWithApiSlash()
    {
        QFETCH(QString, address);
        QFETCH(QString, base);
        ApiClient::setServerAddress(address);
        QCOMPARE(ApiClient::baseUrl().toString(), base);
    }

    void scopedPrefixes_data()
    {
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<QString>("suffix");
        QTest::newRow("bare") << "payments"
                              << "api/payments/";
        QTest::newRow("leading slash") << "/payments"
                                       << "api/payments/";
        QTest::newRow("trailing slash") << "payments/"
                                        << "api/payments/";
        QTest::newRow("nested") << "/hr/employees/"
                                << "api/hr/employees/";
        // An empty prefix gives the plain base, "api/", with no doubled slash where the prefix
        // would be.
        QTest::newRow("empty") << ""
                               << "api/";
    }
    void scopedPrefixes()
    {
        QFETCH(QString, prefix);
        QFETCH(QString, suffix);
        QCOMPARE(ApiClient::scoped(prefix).baseUrl().toString(), m_server.url() + "/" + suffix);
        // The repeat checks that asking again for the same prefix gives the same address, not one
        // with the prefix added twice.
        QCOMPARE(ApiClient::scoped(prefix).baseUrl().toString(), m_server.url() + "/" + suffix);
        // Once the server moved, the same prefix scopes the new address.
        ApiClient::setServerAddress(QStringLiteral("http://elsewhere:9"));
        QCOMPARE(ApiClient::scoped(prefix).baseUrl().toString(), "http://elsewhere:9/" + suffix);
    }

    void rebase_data()
    {
        QTest::addColumn<QString>("given");
        QTest::addColumn<QString>("expected"); // relative to the server address
        // Scheme, host and port give way to the server's, while path and query are kept. The %20
        // has to stay encoded, which is why the test compares the FullyEncoded form.
        QTest::newRow("foreign absolute next link")
            << "http://internal:8000/api/products/products/?page=2&q=a%20b"
            << "/api/products/products/?page=2&q=a%20b";
        // Without a leading slash the path is placed below /api/; with one, as in the media row,
        // it starts at the server root.
        QTest::newRow("relative path lands under api") << "products/?page=2"
                                                       << "/api/products/?page=2";
        QTest::newRow("rooted media path replaces api") << "/media/p/1.jpg"
                                                        << "/media/p/1.jpg";
    }
    void rebase()
    {
        QFETCH(QString, given);
        QFETCH(QString, expected);
        QCOMPARE(ApiClient::rebaseApiUri(given).toString(QUrl::FullyEncoded),
                 m_server.url() + expected);
    }

    void httpHeadersWithNothingStored()
    {
        const auto headers = ApiClient::httpHeaders();
        QCOMPARE(headers.size(), 2);
        QCOMPARE(headers.value("Accept"), QString("application/json"));
        QCOMPARE(headers.value("Content-Type"), QString("application/json"));
        ApiClient::setAuthToken(QString("tok"));
        ApiClient::setBranchId(7);
        ApiClient::client().headers().insert("X-Business-Id", "3");
        const auto full = ApiClient::httpHeaders();
        // Accept, Content-Type, Authorization and X-Branch-ID make four, so the X-Business-Id put
        // on the shared client is not part of httpHeaders().
        QCOMPARE(full.size(), 4);
        QCOMPARE(full.value("Authorization"), QString("Bearer tok"));
        QCOMPARE(full.value("X-Branch-ID"), QString("7"));
    }

    void branchCounterMovesOnRealChangesOnly()
    {
        // Held by reference, so value() follows later changes. The checks compare with the value
        // at the start and don't assume zero.
        auto &counter = ApiClient::branchChanges();
        const int start = counter.value();
        ApiClient::setBranchId(std::nullopt); // none -> none
        // Zero and negative ids mean no branch, so none -> 0 is no change. Setting 5 twice counts
        // once, giving start + 1, and -3 clears the branch, giving start + 2.
        ApiClient::setBranchId(0);
        QCOMPARE(counter.value(), start);
        ApiClient::setBranchId(5);
        ApiClient::setBranchId(5);
        QCOMPARE(counter.value(), start + 1);
        ApiClient::setBranchId(-3); // 5 -> none
        QCOMPARE(counter.value(), start + 2);
        QVERIFY(!ApiClient::branchId());
        QVERIFY(!findHeader(ApiClient::client().headers(), "X-Branch-ID"));
    }

    void restoreReadsStoreOnceWithoutCounting_data()
    {
        QTest::addColumn<int>("stored");
        QTest::addColumn<int>("expected"); // 0 = none
        QTest::newRow("zero means unset") << 0 << 0;
        QTest::newRow("negative ignored") << -2 << 0;
        QTest::newRow("twelve restored") << 12 << 12;
    }
    void restoreReadsStoreOnceWithoutCounting()
    {
        QFETCH(int, stored);
        QFETCH(int, expected);
        PreferencesStore::setInt("selected_branch_id", stored);
        const int before = ApiClient::branchChanges().value();
        // Restoring fills in the id and its header but leaves the change counter alone, so
        // start-up does not look like a switch of branch.
        test::waitForTask(ApiClient::ensureInitialized());
        // value_or folds "no branch" into 0, so the 0 and -2 rows both expect 0 here and an empty
        // header below, while 12 expects "12".
        QCOMPARE(ApiClient::branchId().value_or(0), qint64(expected));
        QCOMPARE(ApiClient::branchChanges().value(), before);
        const auto header = findHeader(ApiClient::client().headers(), "X-Branch-ID");
        QCOMPARE(header.value_or(QString()), expected ? QString::number(expected) : QString());
        // Once per run: a later stored value is not read again.
        PreferencesStore::setInt("selected_branch_id", 99);
        test::waitForTask(ApiClient::ensureInitialized());
        QCOMPARE(ApiClient::branchId().value_or(0), qint64(expected));
    }

    void branchSetBeforeRestoreWins()
    {
        PreferencesStore::setInt("selected_branch_id", 12);
        // An id set before the first initialisation takes precedence: the stored 12 must not
        // overwrite the 4.
        ApiClient::setBranchId(4);
        test::waitForTask(ApiClient::ensureInitialized());
        QCOMPARE(ApiClient::branchId().value_or(0), qint64(4));
    }

    // The stored token and branch are written over whatever a request carries, on the shared
    // client and on scoped clients made before the change.
    void headersReappliedOnEveryRequest()
    {
        m_server.on("GET", "/api/payments/x/", FakeReply::json(200, QJsonObject{{"ok", true}}));
        m_server.on("GET", "/api/ping/", FakeReply::json(200, QJsonObject{}));

        ApiClient::setAuthToken(QString("first"));
        ApiClient::setBranchId(3);
        // Made while the token is "first" and the branch 3. Its request below must carry "second"
        // and 8, so the values are taken when a request is sent, not when the client is scoped.
        const HttpClient scopedEarly = ApiClient::scoped("payments");

        ApiClient::setAuthToken(QString("second"));
        ApiClient::setBranchId(8);
        HttpOptions own;
        // The caller's own values, one empty and one under a lower-case name, must not win over
        // the stored ones.
        own.headers.insert("Authorization", "");
        own.headers.insert("x-branch-id", "1");
        test::waitForTask(scopedEarly.get("x/", own));
        auto req = m_server.lastRequest();
        QCOMPARE(req.header("Authorization"), QString("Bearer second"));
        QCOMPARE(req.header("X-Branch-ID"), QString("8"));

        ApiClient::setAuthToken(QString());
        ApiClient::setBranchId(std::nullopt);
        // With nothing stored any more, the same options must produce neither header: the caller's
        // "" and "1" are removed, not let through.
        test::waitForTask(scopedEarly.get("x/", own));
        req = m_server.lastRequest();
        QVERIFY(!req.hasHeader("Authorization"));
        QVERIFY(!req.hasHeader("X-Branch-ID"));

        test::waitForTask(ApiClient::client().get("ping/"));
        req = m_server.lastRequest();
        QVERIFY(!req.hasHeader("Authorization"));
        QCOMPARE(req.header("Accept"), QString("application/json"));
    }

    // A module keeps the shared client it was handed; a new address or a test reset must not
    // leave it holding a destroyed one.
    void keptClientSurvivesRebuild_data()
    {
        QTest::addColumn<bool>("reset");
        QTest::newRow("setServerAddress") << false;
        QTest::newRow("resetForTests") << true;
    }
    void keptClientSurvivesRebuild()
    {
        QFETCH(bool, reset);
        FakeServer other;
        QVERIFY(other.start());
        other.on("GET", "/api/ping/", FakeReply::json(200, QJsonObject{{"server", 2}}));
        // A reference, not a copy, because the test is about the very object that callers hold on
        // to.
        HttpClient &kept = ApiClient::client();
        kept.headers().insert("X-Business-Id", "42");
        ApiClient::setAuthToken(QString("tok"));

        // A new address alone keeps the token, while a reset drops it; the Authorization check
        // below expects exactly that through !reset.
        if (reset) ApiClient::resetForTests();
        ApiClient::setServerAddress(other.url());

        const HttpResponse reply = test::waitForTask(kept.get("ping/"));
        QCOMPARE(reply.json().toObject().value("server").toInt(), 2);
        // Equal addresses show that the shared client is renewed in place, which is what keeps
        // references to it usable.
        QCOMPARE(&kept, &ApiClient::client());
        const auto request = other.lastRequest();
        QVERIFY(!request.hasHeader("X-Business-Id")); // the rebuilt client starts afresh
        QCOMPARE(request.hasHeader("Authorization"), !reset);
        QCOMPARE(request.header("Accept"), QString("application/json"));
        other.stop();
    }

    void moduleHeadersGoWithLaterRequests()
    {
        m_server.on("GET", "/api/ping/", FakeReply::json(200, QJsonObject{}));
        // One header serves two purposes: currentBusinessId() reads its number from it, and a
        // client scoped afterwards sends it along.
        ApiClient::client().headers().insert("X-Business-Id", "42");
        QCOMPARE(ApiClient::currentBusinessId().value_or(0), qint64(42));
        test::waitForTask(ApiClient::scoped("").get("ping/"));
        QCOMPARE(m_server.lastRequest().header("X-Business-Id"), QString("42"));
    }

    void businessIdFallsBackToStore()
    {
        QVERIFY(!ApiClient::currentBusinessId());
        // The id is a string inside the JSON and must still read as 9. Once business_id is stored
        // as well it takes precedence over the JSON, giving 5.
        PreferencesStore::setString("business_json", R"({"id": "9", "name": "B"})");
        QCOMPARE(ApiClient::currentBusinessId().value_or(0), qint64(9));
        PreferencesStore::setInt("business_id", 5);
        QCOMPARE(ApiClient::currentBusinessId().value_or(0), qint64(5));
    }
};

MIRVANTO_TEST_MAIN(TestApiClient)
#include "tst_api_client.moc"
