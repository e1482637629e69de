// The employee's permission snapshot: reading the reply, the provider's fetch loop, and the
// snapshot's end with the session.

#include "core/network/api_client.h"
#include "features/auth/auth_notifier.h"
#include "features/employee/employee_permission_snapshot.h"
#include "support/fake_server.h"
#include "support/task_wait.h"
#include "support/test_main.h"
#include "support/widget_helpers.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>

#include <atomic>

using namespace mirvanto;
using namespace mirvanto::test;

namespace {

// Comparing as sets ignores order and repeats, so an expected list may name its codes in any
// order.
QSet<QString> codes(const QStringList &list)
{
    return QSet<QString>(list.begin(), list.end());
}

// Sets the session state directly, without a request to the server. Both arms of the choice are
// spelled as optionals because a conditional expression needs a common type.
void signIn(bool yes)
{
    AuthState state;
    state.isAuthenticated = yes;
    state.role = yes ? std::optional<QString>(QStringLiteral("cashier")) : std::nullopt;
    authProvider()->setStateForTests(state);
}

} // namespace

// The tests go from the inside out: reading a reply, asking the snapshot, the single fetch of the
// service, then the provider that repeats this fetch and drops its result when the session ends.
// The provider is one shared instance, so its state is not tied to a single test object.
class TestEmployeePermissions : public mirvanto::test::TestCase
{
    Q_OBJECT

    FakeServer m_server;

    void setUp() override
    {
        QVERIFY(m_server.start());
        m_server.clearRoutes();
        m_server.clearRequests();
        ApiClient::setServerAddress(m_server.url());
        ApiClient::setAuthToken(QStringLiteral("token"));
        // A short pause between fetches, so that several rounds of the loop fit into the waits
        // below.
        EmployeePermissionsProvider::setIntervalForTests(60);
    }
    void tearDown() override { m_server.stop(); }

private Q_SLOTS:
    void readsTheReply_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<bool>("fullAccess");
        // The repeated code counts once; the reply is accepted rather than refused.
        QTest::newRow("duplicates collapse")
            << QByteArray(R"({"permissions":["sales.view","sales.view","cost.view"],)"
                          R"("is_full_access":false})")
            << QStringList{"sales.view", "cost.view"} << false;
        QTest::newRow("full access without codes")
            << QByteArray(R"({"is_full_access":true})") << QStringList{} << true;
        // Only the JSON boolean true grants full access. This row and the next make sure that
        // neither a text nor a number can widen an employee's rights.
        QTest::newRow("a text flag is no flag")
            << QByteArray(R"({"permissions":["a.b"],"is_full_access":"true"})")
            << QStringList{"a.b"} << false;
        QTest::newRow("the number 1 is no flag")
            << QByteArray(R"({"is_full_access":1})") << QStringList{} << false;
        // A value of the wrong type gives no codes instead of an error, here and for the object in
        // the next row, whose key must not be taken for a code.
        QTest::newRow("a text instead of a list")
            << QByteArray(R"({"permissions":"sales.view"})") << QStringList{} << false;
        QTest::newRow("an object instead of a list")
            << QByteArray(R"({"permissions":{"sales.view":true}})") << QStringList{} << false;
        // Entries that are not text are kept under their written form: 7 becomes "7" and null
        // becomes "null".
        QTest::newRow("numbers and null by their text")
            << QByteArray(R"({"permissions":[7,null,"x"]})") << QStringList{"7", "null", "x"}
            << false;
        QTest::newRow("other keys ignored")
            << QByteArray(R"({"codes":["sales.view"],"role":"admin"})") << QStringList{} << false;
    }
    void readsTheReply()
    {
        QFETCH(QByteArray, json);
        QFETCH(QStringList, expected);
        QFETCH(bool, fullAccess);
        const auto s = EmployeePermissionSnapshot::fromJson(QJsonDocument::fromJson(json).object());
        QCOMPARE(s.permissions, codes(expected));
        QCOMPARE(s.isFullAccess, fullAccess);
    }

    void canIsExactOrFullAccess()
    {
        EmployeePermissionSnapshot s;
        s.permissions = codes({"sales.view"});
        QVERIFY(s.can("sales.view"));
        QVERIFY(!s.can("sales.approve"));
        // Neither another spelling in capitals nor the part before the dot grants a code; the
        // match is on the whole text.
        QVERIFY(!s.can("Sales.View"));
        QVERIFY(!s.can("sales"));
        s.isFullAccess = true;
        // With full access the code is not looked at, so even a null string passes.
        QVERIFY(s.can(QString()));
        QVERIFY(s.can("anything.at.all"));
    }

    // A body that is not an object fails the fetch; a 403 does too.
    void serviceFailsOnBadReplies_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        // The status is 200 here, so it is the shape of the body alone that has to fail the fetch.
        QTest::newRow("a list") << 200 << QByteArray(R"(["sales.view"])");
        QTest::newRow("forbidden") << 403 << QByteArray(R"({"detail":"no"})");
        QTest::newRow("not json") << 200 << QByteArray("<html>");
    }
    void serviceFailsOnBadReplies()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        m_server.on("GET", "hr/permissions/me/", FakeReply::json(status, body));
        bool threw = false;
        try {
            // The failure comes out of the wait as an exception. One not derived from
            // std::exception would pass the handler below and leave the test.
            waitForTask(EmployeePermissionsService::current());
        } catch (const std::exception &) {
            threw = true;
        }
        QVERIFY(threw);
    }

    // The first fetch fails: error, and the loop stops; "Retry" starts a new loop. A later
    // failure keeps the last snapshot; the next success replaces it; equal replies still
    // publish new snapshots.
    void providerLoop()
    {
        // The route reads the phase on each request while the test moves it on: 0 and 2 answer
        // with a 500, 1 with sales.view and 3 with products.view.
        std::atomic<int> phase{0};
        m_server.on("GET", "hr/permissions/me/", [&phase](const FakeRequest &) {
            switch (phase.load()) {
            case 0:
            case 2:
                return FakeReply::json(500, QJsonObject{{"detail", "down"}});
            case 1:
                return FakeReply::json(200, QJsonObject{{"permissions", QJsonArray{"sales.view"}}});
            default:
                return FakeReply::json(200,
                                       QJsonObject{{"permissions", QJsonArray{"products.view"}}});
            }
        });
        auto *provider = EmployeePermissionsProvider::instance();
        provider->start();
        QTRY_COMPARE(provider->status(), EmployeePermissionsProvider::Status::Error);
        QVERIFY(!provider->snapshot());
        const int afterError = m_server.requestCount();
        // 200 ms are more than three intervals of 60 ms, so a loop still running would have asked
        // again.
        QTest::qWait(200); // no fetch of its own after the error
        QCOMPARE(m_server.requestCount(), afterError);

        phase = 1;
        // The status has to be back at Loading as soon as discard() returns; the fetch that
        // follows then brings the data.
        provider->discard();
        QCOMPARE(provider->status(), EmployeePermissionsProvider::Status::Loading);
        QTRY_COMPARE(provider->status(), EmployeePermissionsProvider::Status::Data);
        QVERIFY(provider->snapshot()->can("sales.view"));

        // Equal replies: a new instance each time.
        const auto first = provider->snapshot();
        QTRY_VERIFY(provider->snapshot() != first);
        QCOMPARE(provider->snapshot()->permissions, first->permissions);

        phase = 2;
        const int before = m_server.requestCount();
        // Two further requests show that the loop went on after a 500. This differs from the first
        // phase, where there was no snapshot to keep and the loop stopped.
        QTRY_VERIFY(m_server.requestCount() >= before + 2);
        QCOMPARE(provider->status(), EmployeePermissionsProvider::Status::Data);
        QVERIFY(provider->snapshot()->can("sales.view"));

        phase = 3;
        QTRY_VERIFY(provider->snapshot()->can("products.view"));
        QVERIFY(!provider->snapshot()->can("sales.view"));
    }

    // The session's end drops the snapshot at once, and an answer still on its way for the
    // last user is not published.
    void signOutForgetsTheSnapshot()
    {
        // Starts at 0 for a quick first snapshot, and is raised later to hold an answer back while
        // the user signs out.
        std::atomic<int> delay{0};
        m_server.on("GET", "hr/permissions/me/", [&delay](const FakeRequest &) {
            return FakeReply::json(200, QJsonObject{{"permissions", QJsonArray{"sales.view"}}})
                .delayed(delay.load());
        });
        signIn(true);
        auto *provider = EmployeePermissionsProvider::instance();
        provider->start();
        QTRY_VERIFY(provider->snapshot());
        delay = 300;
        const int before = m_server.requestCount();
        QTRY_VERIFY(m_server.requestCount() > before); // a fetch is on its way
        // Attached only now, so that it counts the signals from the sign-out on and none from the
        // fetches before.
        QSignalSpy changed(provider, &EmployeePermissionsProvider::changed);
        signIn(false);
        // Checked without running the event loop in between: the snapshot must be gone by the time
        // the state change returns, with a single signal for it.
        QVERIFY(!provider->snapshot());
        QCOMPARE(provider->status(), EmployeePermissionsProvider::Status::Loading);
        QCOMPARE(changed.count(), 1);
        // Longer than the 300 ms delay, so the held answer has had time to arrive. The unchanged
        // count shows that it was dropped and not published under the signed-out session.
        QTest::qWait(500);
        QVERIFY(!provider->snapshot());
        QCOMPARE(changed.count(), 1);
    }
};

MIRVANTO_TEST_MAIN(TestEmployeePermissions)
#include "tst_employee_permissions.moc"
