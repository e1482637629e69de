/*
 * Exercises AuthService directly, without the controller, and checks the requests it sends and
 * what it leaves in the secret store, the preferences and the shared ApiClient. Most session tests
 * begin with storeSession(), which signs in for real and then clears the routes and the request
 * log, so later routes must be registered after it and counts start from zero. Failed sign-ins
 * surface as UserFacingError thrown out of waitForTask(), while refreshes report an outcome
 * instead. The data-driven tests pair a `_data` table with the function of the same name.
 */
#include "platform/process_lock.h"
#include "platform/secret_store.h"
#include "session_fixture.h"
#include "support/test_main.h"

#include <QCoroTask>
#include <QFile>

using namespace mirvanto;
using namespace mirvanto::test;

namespace {

const QString kLogin = QStringLiteral("accounts/login/");
const QString kVerify = QStringLiteral("accounts/login/verify-2fa/");
const QString kRefresh = QStringLiteral("accounts/auth/token/refresh/");

} // namespace

class TestAuthService : public mirvanto::test::TestCase
{
    Q_OBJECT

private:
    FakeServer m_server;
    AuthService m_auth;

    // Returns the reply as the service hands it on, and lets a UserFacingError pass through to the
    // caller, which the failure tests catch.
    QJsonObject login(const QString &identity = QStringLiteral("olivia"))
    {
        return waitForTask(m_auth.login(identity, QStringLiteral("secret-1")));
    }
    // A stored session whose access token expires `secondsAhead` from now.
    void storeSession(std::optional<qint64> secondsAhead, bool withRefresh = true)
    {
        // Goes through an actual sign-in, so that tokens, role, business and expiry are stored in
        // the same form the service will later read. A negative `secondsAhead` gives a token that
        // has already expired.
        m_server.on("POST", kLogin,
                    FakeReply::json(200, signInReply("business_owner", makeJwt(secondsAhead))));
        login();
        // The refresh token is removed afterwards, because the sign-in stores one from the reply.
        if (!withRefresh) waitForTask(SecretStore::remove(QStringLiteral("refresh_token")));
        // The login route goes as well, so a test that signs in again has to register its own.
        m_server.clearRoutes();
        m_server.clearRequests();
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY(m_server.start()); }

protected:
    // Keeps tests independent although they share one server and process-wide stores. Routes and
    // the log go first, then the session is reset against the running server.
    void setUp() override
    {
        m_server.clearRoutes();
        m_server.clearRequests();
        resetSession(m_server);
    }

private Q_SLOTS:
    // Tokens live in the secret store only; the other session keys in the preferences store.
    void signInStoresTokensAsSecrets()
    {
        const QString access = makeJwt(900);
        // The padded, upper-case role shows that the service returns and stores the canonical
        // name: "  MANAGER " becomes "business_owner" in both places.
        QJsonObject reply = signInReply("  MANAGER ", access);
        reply.insert("trusted_device_token", "device-1");
        m_server.on("POST", kLogin, FakeReply::json(200, reply));

        const QJsonObject result = login();
        QCOMPARE(result.value("role").toString(), QString("business_owner"));
        QCOMPARE(storedSecret("jwt_token"), std::optional(access));
        QCOMPARE(storedSecret("refresh_token"), std::optional(QString("refresh-1")));
        QCOMPARE(ApiClient::authToken(), std::optional(access));
        // The device token is checked along with the other two, since it also stands in for a
        // credential. The key is passed as the message so that a failure tells which one leaked.
        for (const char *key : {"jwt_token", "refresh_token", "trusted_device_token"})
            QVERIFY2(!PreferencesStore::contains(QLatin1String(key)), key);
        QFile prefs(PreferencesStore::filePath());
        // Writes pending values out first; otherwise the file might not yet hold what the search
        // below is meant to find.
        PreferencesStore::sync();
        // Searches the raw text as well, which would also catch a token saved under some other
        // key. With no file to open at that path, only the key checks above count.
        if (prefs.open(QIODevice::ReadOnly)) {
            const QByteArray text = prefs.readAll();
            QVERIFY(!text.contains(access.toLatin1()));
            QVERIFY(!text.contains("device-1"));
        }
        QCOMPARE(PreferencesStore::getString("user_role"),
                 std::optional(QString("business_owner")));
        QCOMPARE(PreferencesStore::getInt("business_id"), std::optional<qint64>(3));
        QCOMPARE(PreferencesStore::getString("theme_name"),
                 std::optional(QString("tillora_purple")));
        // The expiry decoded from the token is kept beside the role, so a later start can judge
        // the token's age.
        QVERIFY(PreferencesStore::getInt("token_exp_epoch").has_value());

        const FakeRequest sent = m_server.lastRequest();
        QCOMPARE(sent.jsonObject().value("identity").toString(), QString("olivia"));
        // This sign-in only received a device token. There was none to send yet, and the field
        // must then be absent rather than empty.
        QVERIFY(!sent.jsonObject().contains("trusted_device_token"));
    }

    void twoStepChallengeStoresNothing_data()
    {
        QTest::addColumn<QJsonValue>("flag");
        QTest::addColumn<bool>("challenge");
        QTest::newRow("true") << QJsonValue(true) << true;
        QTest::newRow("the text true is no challenge") << QJsonValue("true") << false;
    }
    // The reply contains a complete sign-in next to the flag. When the flag is the JSON value true
    // those tokens must be ignored and only the challenge passed back; anything else, such as the
    // text "true", signs in as usual and stores them.
    void twoStepChallengeStoresNothing()
    {
        QFETCH(QJsonValue, flag);
        QFETCH(bool, challenge);
        QJsonObject reply = signInReply("cashier", makeJwt(900));
        reply.insert("two_step_required", flag);
        reply.insert("challenge_token", "ch-1");
        m_server.on("POST", kLogin, FakeReply::json(200, reply));
        const QJsonObject result = login();
        QCOMPARE(result.value("challenge_token").toString(), QString("ch-1"));
        // Token and role go together: either both are stored or neither is.
        QCOMPARE(storedSecret("jwt_token").has_value(), !challenge);
        QCOMPARE(PreferencesStore::contains("user_role"), !challenge);
    }

    void replyWithoutUsableToken_data()
    {
        QTest::addColumn<QJsonObject>("reply");
        // The error expected; an empty text marks the row where the sign-in succeeds.
        QTest::addColumn<QString>("message");
        // A number is no token even under the right name, so the sign-in fails and the server's
        // "detail" becomes the message. With no detail either, as in the next row, a fixed text is
        // used.
        QTest::newRow("number under access")
            << QJsonObject{{"access", 5}, {"detail", "Nope"}} << "Nope";
        QTest::newRow("nothing") << QJsonObject{} << "Access token not found";
        // A token under "key" is accepted when "access" is missing, and "abc" is stored although
        // it is not shaped like a JWT.
        QTest::newRow("token under key") << QJsonObject{{"key", "abc"}} << "";
    }
    void replyWithoutUsableToken()
    {
        QFETCH(QJsonObject, reply);
        QFETCH(QString, message);
        m_server.on("POST", kLogin, FakeReply::json(200, reply));
        try {
            login();
            // Reaching this line means login() did not throw, which only the row without a message
            // may do.
            QVERIFY2(message.isEmpty(), "sign-in should have failed");
            QCOMPARE(storedSecret("jwt_token"), std::optional(QString("abc")));
        } catch (const UserFacingError &error) {
            QCOMPARE(error.message(), message);
        }
    }

    void failureMessages_data()
    {
        // Raw bytes instead of a QJsonObject, which sorts its keys: "email" would move ahead of
        // "username" and the row about the server's order would test nothing.
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message");
        QTest::newRow("detail") << QByteArray(R"({"detail":"Bad credentials"})") << 401
                                << "Bad credentials";
        // One line per field, with the texts of a list joined by a comma and a space. The two
        // e-mail complaints therefore share a line.
        QTest::newRow("fields in the server's order")
            << QByteArray(R"({"username":["Taken."],"email":["Invalid.","Too long."]})") << 400
            << "username: Taken.\nemail: Invalid., Too long.";
        // Traced through: 7 is no text, so "detail" is passed over and the fields are read; "code"
        // holds a number and is dropped; "zone" is a single text; "after" is a list whose null is
        // written out as "null".
        QTest::newRow("a detail that is no text reads the fields")
            << QByteArray(R"({"detail":7,"code":3,"zone":"Closed.","after":["x",null]})") << 400
            << "zone: Closed.\nafter: x, null";
        // With "detail" unusable and no other field left, the message falls back to the status
        // code and its reason phrase.
        QTest::newRow("nothing to read: the client's message")
            << QByteArray(R"({"detail":7})") << 400 << "The server answered 400 Bad Request.";
    }
    void failureMessages()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        QFETCH(QString, message);
        m_server.on("POST", kLogin, FakeReply::json(status, body));
        try {
            login();
            // QFAIL returns from the test, so a sign-in that wrongly succeeds cannot slip past the
            // catch block unnoticed.
            QFAIL("sign-in should have failed");
        } catch (const UserFacingError &error) {
            QCOMPARE(error.message(), message);
        }
    }

    void decodeExp_data()
    {
        // Encodes a payload the way a JWT does: the URL-safe alphabet with no "=" at the end. The
        // "h" and "s" around it are no real header or signature, so these rows also show that
        // decoding reads the middle part alone.
        auto part = [](const QByteArray &json) {
            return QString::fromLatin1(
                json.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
        };
        QTest::addColumn<QString>("token");
        QTest::addColumn<qint64>("expected"); // -1: none
        QTest::newRow("integer") << "h." + part(R"({"exp":1700000000})") + ".s"
                                 << qint64(1700000000);
        // Digits in quotes count as a number, while a fraction in the next row is refused outright
        // instead of being rounded down.
        QTest::newRow("text of digits")
            << "h." + part(R"({"exp":"1700000000"})") + ".s" << qint64(1700000000);
        QTest::newRow("fraction") << "h." + part(R"({"exp":1700000000.5})") + ".s" << qint64(-1);
        // Exactly three parts are required. The payload here is a good one, so only the count can
        // cause the refusal; the same goes for the row with four.
        QTest::newRow("two parts") << "h." + part(R"({"exp":1700000000})") << qint64(-1);
        QTest::newRow("four parts") << "h." + part(R"({"exp":1700000000})") + ".s.x" << qint64(-1);
        // Decodes from base64 without trouble but is not JSON, which has to read as no expiry
        // rather than as an error.
        QTest::newRow("not JSON") << "h." + part("nope") + ".s" << qint64(-1);
    }
    void decodeExp()
    {
        QFETCH(QString, token);
        QFETCH(qint64, expected);
        const auto exp = AuthService::decodeExpFromJwt(token);
        // Turns a missing expiry into -1, so both outcomes fit the one integer column.
        QCOMPARE(exp ? exp->toSecsSinceEpoch() : qint64(-1), expected);
    }

    void canonRole_data()
    {
        QTest::addColumn<QString>("role");
        QTest::addColumn<QString>("canonical");
        // Case and outer spaces are ignored. A plain "manager" means the owner here, whereas
        // longer names that contain "branch_manager" or "inventory" keep their own roles.
        QTest::newRow("manager in capitals") << " MANAGER "
                                             << "business_owner";
        QTest::newRow("owner") << "owner"
                               << "business_owner";
        QTest::newRow("staff") << "staff"
                               << "business_admin";
        // Matched inside a longer name, not only as the whole text.
        QTest::newRow("contains branch_manager") << "x_branch_manager"
                                                 << "branch_manager";
        QTest::newRow("contains inventory") << "inventory_clerk"
                                            << "inventory_manager";
        // Both names occur in this role, so the result depends on which is looked for first:
        // "platform_operator" must win although it stands last.
        QTest::newRow("contains platform_operator first") << "branch_manager_platform_operator"
                                                          << "platform_operator";
        QTest::newRow("superuser") << "superuser"
                                   << "platform_operator";
        QTest::newRow("finance") << "finance"
                                 << "accountant";
        QTest::newRow("auditor") << "auditor"
                                 << "viewer";
        QTest::newRow("salesperson") << "salesperson"
                                     << "cashier";
        // An empty role falls back to "cashier" instead of staying empty, so callers get a role
        // they can act on.
        QTest::newRow("empty") << ""
                               << "cashier";
    }
    void canonRole()
    {
        QFETCH(QString, role);
        QFETCH(QString, canonical);
        QCOMPARE(AuthService::canonRole(role), canonical);
        QCOMPARE(AuthService::canonRole(canonical), canonical); // canonical roles stay put
    }

    // A public call goes out without the bearer token and leaves it for everyone else.
    void publicCallKeepsTheSharedToken()
    {
        // Set on the shared client, where a public call could pick it up by mistake or clear it
        // for others.
        ApiClient::setAuthToken(QStringLiteral("live-token"));
        m_server.on("POST", "accounts/password-reset/options/",
                    FakeReply::json(200, QJsonObject{{"methods", QJsonArray{"email_code"}}}));
        m_server.on("GET", "probe/", FakeReply::json(200, QJsonObject{}));
        // The spaces check that the identity is trimmed before it is sent.
        waitForTask(m_auth.passwordResetOptions(QStringLiteral("  olivia ")));
        const FakeRequest reset = m_server.lastRequest();
        QVERIFY(!reset.hasHeader("Authorization"));
        QCOMPARE(reset.jsonObject().value("identity").toString(), QString("olivia"));
        // An ordinary request straight afterwards shows that the token was left out for that one
        // call only, not removed and lost.
        waitForTask(ApiClient::client().get(QStringLiteral("probe/")));
        QCOMPARE(m_server.lastRequest().header("Authorization"), QString("Bearer live-token"));
    }

    void refreshIsSingleFlight()
    {
        storeSession(-10);
        const QString fresh = makeJwt(900, "fresh");
        // The 300 ms keep the first refresh in flight while the second call is made; an instant
        // reply might be finished by then and leave nothing to join.
        m_server.on("POST", kRefresh,
                    FakeReply::json(200, QJsonObject{{"access", fresh}}).delayed(300));
        // Both tasks are started before either is awaited. The second has to join the first, since
        // sending the same refresh token twice could get the second one refused.
        auto first = m_auth.refreshToken();
        auto second = m_auth.refreshToken();
        const RefreshResult a = waitForTask(std::move(first));
        const RefreshResult b = waitForTask(std::move(second));
        QVERIFY(a.refreshed() && b.refreshed());
        QCOMPARE(a.token, fresh);
        QCOMPARE(b.token, fresh);
        QCOMPARE(m_server.requestsTo("POST", kRefresh).size(), 1);
        // The expired bearer token stays off this request; the refresh token in the body is what
        // identifies the session.
        QVERIFY(!m_server.lastRequest().hasHeader("Authorization"));
        QCOMPARE(m_server.lastRequest().jsonObject().value("refresh").toString(),
                 QString("refresh-1"));
        QCOMPARE(storedSecret("jwt_token"), std::optional(fresh));
    }

    // A second copy of the client shares the stored session: while another copy refreshes it,
    // this one waits, then takes the token that copy stored instead of spending the refresh
    // token again.
    void refreshWaitsForAnotherCopy()
    {
        storeSession(-10);
        const QString fresh = makeJwt(900, "other-copy");
        // A refusal, so that a request sent in spite of the lock would spoil the result and not
        // only the count at the end.
        m_server.on("POST", kRefresh, FakeReply::json(401, QJsonObject{{"detail", "spent"}}));
        // Plays the other copy by holding the lock file beside the secret store's fallback file.
        // The path must match the one the service locks, or the refresh below would not wait at
        // all.
        auto other =
            ProcessLock::tryTake(SecretStore::fallbackFilePath() + QStringLiteral(".refresh.lock"));
        QVERIFY(other);
        auto refreshing = m_auth.refreshToken();
        // Runs the event loop long enough for the refresh to reach the lock and wait there.
        QTest::qWait(150);
        // Both tokens are in the store before the lock is let go. In the other order the waiting
        // refresh could wake, find the old token and send its own request.
        waitForTask(SecretStore::write(QStringLiteral("jwt_token"), fresh));
        waitForTask(
            SecretStore::write(QStringLiteral("refresh_token"), QStringLiteral("refresh-2")));
        other.reset();
        const RefreshResult result = waitForTask(std::move(refreshing));
        QVERIFY(result.refreshed());
        QCOMPARE(result.token, fresh);
        // The token taken from the store must also reach the shared client, or later requests
        // would still go out with the expired one.
        QCOMPARE(ApiClient::authToken(), std::optional(fresh));
        QCOMPARE(m_server.requestsTo("POST", kRefresh).size(), 0);
    }

    // A copy that refreshed without waiting spent the token this one sent: the refusal is not
    // the end of the session when that copy stored a good token meanwhile.
    void refusalAfterAnotherCopyRefreshedKeepsTheSession()
    {
        storeSession(-10);
        const QString fresh = makeJwt(900, "other-copy");
        m_server.on("POST", kRefresh,
                    FakeReply::json(401, QJsonObject{{"detail", "spent"}}).delayed(300));
        auto refreshing = m_auth.refreshToken();
        // Waits until the refresh has really been sent. The tokens written next then land inside
        // the 300 ms before the 401 arrives, which is the overlap being tested.
        QTRY_COMPARE(m_server.requestsTo("POST", kRefresh).size(), 1);
        waitForTask(SecretStore::write(QStringLiteral("jwt_token"), fresh));
        waitForTask(
            SecretStore::write(QStringLiteral("refresh_token"), QStringLiteral("refresh-2")));
        // On a refusal the service looks into the store again: a token other than the one it
        // started from turns the refusal into a success.
        const RefreshResult result = waitForTask(std::move(refreshing));
        QVERIFY(result.refreshed());
        QCOMPARE(result.token, fresh);

        // Without a new token stored the refusal stands.
        storeSession(-10);
        // Registered again because storeSession() has just cleared the routes. Nobody writes a
        // token this time.
        m_server.on("POST", kRefresh, FakeReply::json(401, QJsonObject{{"detail", "expired"}}));
        QCOMPARE(int(waitForTask(m_auth.refreshToken()).outcome),
                 int(RefreshResult::Outcome::Rejected));
    }

    void refreshOutcomes_data()
    {
        QTest::addColumn<FakeReply>("reply");
        QTest::addColumn<int>("outcome");
        const int refreshed = int(RefreshResult::Outcome::Refreshed);
        const int rejected = int(RefreshResult::Outcome::Rejected);
        const int transient = int(RefreshResult::Outcome::Transient);
        QTest::newRow("new token")
            << FakeReply::json(200, QJsonObject{{"access", "a.b.c"}}) << refreshed;
        QTest::newRow("401") << FakeReply::json(401, QJsonObject{{"detail", "expired"}})
                             << rejected;
        // A well-formed reply without a token counts as a refusal, while the malformed one further
        // down is transient: the first is a clear answer, the second may be a damaged transfer.
        QTest::newRow("reply without token") << FakeReply::json(200, QJsonObject{}) << rejected;
        QTest::newRow("dropped connection") << FakeReply::dropped() << transient;
        // A gateway's error page says nothing about the refresh token, so the session must not be
        // judged by it.
        QTest::newRow("bad gateway page") << FakeReply::htmlErrorPage(502) << transient;
        QTest::newRow("malformed JSON") << FakeReply::json(200, "{nope") << transient;
    }
    void refreshOutcomes()
    {
        QFETCH(FakeReply, reply);
        QFETCH(int, outcome);
        storeSession(-10);
        // Read after storeSession() and before the refresh, to prove that a failed refresh leaves
        // both the store and the shared client as they were.
        const auto before = storedSecret("jwt_token");
        m_server.on("POST", kRefresh, reply);
        const RefreshResult result = waitForTask(m_auth.refreshToken());
        QCOMPARE(int(result.outcome), outcome);
        if (!result.refreshed()) {
            // Nothing is thrown away here: the controller decides what a rejection means.
            QCOMPARE(storedSecret("jwt_token"), before);
            QCOMPARE(ApiClient::authToken(), before);
        }
    }

    void refreshWithoutRefreshTokenIsRejected()
    {
        // The missing refresh token is noticed before anything is sent, hence the request count of
        // zero.
        storeSession(-10, false);
        QCOMPARE(int(waitForTask(m_auth.refreshToken()).outcome),
                 int(RefreshResult::Outcome::Rejected));
        QCOMPARE(m_server.requestCount(), 0);
    }

    // A refreshed token without "exp" leaves no older epoch behind.
    void refreshWithoutExpDropsTheStaleEpoch()
    {
        storeSession(-10);
        // Checks the starting point: without a stored epoch the last line would pass whatever the
        // refresh did.
        QVERIFY(PreferencesStore::contains("token_exp_epoch"));
        // "a.b" has two parts, so no expiry can be read from it, yet the refresh itself still
        // counts as successful.
        m_server.on("POST", kRefresh, FakeReply::json(200, QJsonObject{{"access", "a.b"}}));
        QVERIFY(waitForTask(m_auth.refreshToken()).refreshed());
        QVERIFY(!PreferencesStore::contains("token_exp_epoch"));
    }

    void restore_data()
    {
        QTest::addColumn<qint64>("expiresIn");
        QTest::addColumn<QVariant>("refreshReply"); // none: no refresh route
        QTest::addColumn<bool>("authenticated");
        QTest::addColumn<bool>("refreshPending");
        QTest::addColumn<int>("refreshRequests");
        // A token with 900 s left is used as it is, so no refresh request may be made.
        QTest::newRow("valid token") << qint64(900) << QVariant() << true << false << 0;
        QTest::newRow("expired, refreshed")
            << qint64(-10)
            << QVariant::fromValue(
                   FakeReply::json(200, QJsonObject{{"access", makeJwt(900, "fresh")}}))
            << true << false << 1;
        // A token without an expiry must be taken as usable. If it were seen as expired, each
        // restore would ask for another one.
        QTest::newRow("expired, refreshed token has no exp: no loop")
            << qint64(-10)
            << QVariant::fromValue(
                   FakeReply::json(200, QJsonObject{{"access", makeJwt(std::nullopt)}}))
            << true << false << 1;
        QTest::newRow("expired, refused")
            << qint64(-10)
            << QVariant::fromValue(FakeReply::json(401, QJsonObject{{"detail", "no"}})) << false
            << false << 1;
        // An outage at start-up does not sign the user out: the session counts as authenticated
        // although its token has expired, and `refreshPending` tells the caller that a refresh is
        // still owed.
        QTest::newRow("expired, server unreachable")
            << qint64(-10) << QVariant::fromValue(FakeReply::dropped()) << true << true << 1;
    }
    void restore()
    {
        QFETCH(qint64, expiresIn);
        QFETCH(QVariant, refreshReply);
        QFETCH(bool, authenticated);
        QFETCH(bool, refreshPending);
        QFETCH(int, refreshRequests);
        storeSession(expiresIn);
        // Imitates a fresh start, where the token exists only in the secret store. The check for a
        // token further down then proves that restoring put it back.
        ApiClient::setAuthToken(std::nullopt);
        // An invalid QVariant means that no refresh is expected, so no route is offered for one.
        if (refreshReply.isValid()) m_server.on("POST", kRefresh, refreshReply.value<FakeReply>());

        const AuthSession session = waitForTask(m_auth.restoreSession());
        QCOMPARE(session.authenticated, authenticated);
        QCOMPARE(session.refreshPending, refreshPending);
        // A dropped connection may be tried a second time by the network layer.
        const int refreshes = m_server.requestsTo("POST", kRefresh).size();
        // One extra request is tolerated only in the unreachable case; with an answer from the
        // server the count must match exactly.
        QVERIFY2(refreshes == refreshRequests || (refreshPending && refreshes == 2),
                 qPrintable(QString::number(refreshes)));
        if (authenticated) {
            QCOMPARE(session.role, std::optional(QString("business_owner")));
            QCOMPARE(session.businessId, std::optional<qint64>(3));
            QVERIFY(ApiClient::authToken().has_value());
        } else {
            // A refused session is cleared from all three places, so the next start finds nothing
            // to try again.
            QVERIFY(!storedSecret("jwt_token"));
            QVERIFY(!PreferencesStore::contains("user_role"));
            QVERIFY(!ApiClient::authToken());
        }
    }

    // A preferences file that cannot be read (emptied, overwritten with noise) leaves the
    // tokens in the secret store: the restored session reads the role and the business again
    // from the server's profile, never the cashier's home under "Business Name".
    void damagedPreferencesAreReadAgain_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::newRow("empty") << QByteArray();
        QByteArray noise(4096, '\0');
        // A fixed formula gives the same bytes on each run, so a failure can be repeated: 17, then
        // 131 + 17 = 148, and so on. As 131 is odd, every stretch of 256 bytes contains each byte
        // value once.
        for (int i = 0; i < noise.size(); ++i)
            noise[i] = char((i * 131 + 17) % 256);
        QTest::newRow("noise") << noise;
        QTest::newRow("another file's text") << QByteArray("\x89PNG\r\n\x1a\n[[[=\n");
    }
    void damagedPreferencesAreReadAgain()
    {
        QFETCH(QByteArray, file);
        storeSession(900);
        // Done before the file is overwritten, since values still held in memory would hide the
        // damage.
        PreferencesStore::reopenForTests();
        {
            QFile ini(PreferencesStore::filePath());
            // Truncating makes the new bytes the whole file, and the inner block closes it before
            // the restore reads it. For the "empty" row nothing is left at all.
            QVERIFY(ini.open(QIODevice::WriteOnly | QIODevice::Truncate));
            ini.write(file);
        }
        ApiClient::setAuthToken(std::nullopt);
        // The access token is still good for 900 s, so no refresh is involved and the profile is
        // the only thing the restore has to ask for.
        m_server.on("GET", "accounts/profile/",
                    FakeReply::json(200, QJsonObject{{"id", 7},
                                                     {"username", "olivia"},
                                                     {"full_name", "Olivia Owner"},
                                                     {"role", "business_owner"},
                                                     {"business", 3},
                                                     {"business_name", "Demo Traders"}}));
        const AuthSession session = waitForTask(m_auth.restoreSession());
        QVERIFY(session.authenticated);
        QCOMPARE(session.role, std::optional(QString("business_owner")));
        QCOMPARE(session.businessId, std::optional<qint64>(3));
        QCOMPARE(PreferencesStore::getString("business_name"),
                 std::optional(QString("Demo Traders")));
        // One read is enough to recover role, business and business name together.
        QCOMPARE(m_server.requestsTo("GET", "accounts/profile/").size(), 1);

        // Read back, the next start asks nothing more.
        PreferencesStore::reopenForTests();
        const AuthSession again = waitForTask(m_auth.restoreSession());
        QCOMPARE(again.role, std::optional(QString("business_owner")));
        QCOMPARE(m_server.requestsTo("GET", "accounts/profile/").size(), 1);
    }

    // With nothing stored, restoring has to end without contacting the server, which also lets a
    // first start work offline.
    void restoreWithoutTokenIsEmpty()
    {
        const AuthSession session = waitForTask(m_auth.restoreSession());
        QVERIFY(!session.authenticated);
        QCOMPARE(m_server.requestCount(), 0);
    }

    void wipeKeepsOnlyWhatMustSurvive()
    {
        storeSession(900);
        // The device token belongs to the machine's trust, not to the session, and is the one
        // secret expected to remain.
        waitForTask(SecretStore::write("trusted_device_token", "{}"));
        PreferencesStore::setString("theme_name", "ocean_blue");
        PreferencesStore::setString("appearance_mode", "dark");
        PreferencesStore::setInt("selected_branch_id", 2);
        // Branch, currency and product cache belong to the business that signs out, so none of
        // them may be there for the next user.
        PreferencesStore::setString("selected_display_currency_code", "SLSH");
        PreferencesStore::setString("sales_offline_queue", "[1]");
        PreferencesStore::setString("sales_pending_7", "{}");
        PreferencesStore::setString("sales_cache_products", "[]");
        // Features name what must outlive a sign-out: a single key here, or a prefix as on the
        // next line, which covers "sales_pending_7". "sales_cache_products" matches neither and
        // goes.
        AuthService::registerKeptKey("sales_offline_queue");
        AuthService::registerKeptPrefix("sales_pending_");
        ApiClient::client().headers().insert("X-Business", "3");
        // Entered in lower case but looked up below as "X-Business-Id": the clean-up must not
        // depend on how a header was spelled.
        ApiClient::client().headers().insert("x-business-id", "3");
        ApiClient::setBranchId(2);
        int wipeListeners = 0;
        SessionHooks::addWipeListener([&wipeListeners] { ++wipeListeners; });

        waitForTask(m_auth.logout());

        QSet<QString> left;
        for (const QString &key : PreferencesStore::keys())
            left.insert(key);
        // Compares the full set, so a key that wrongly survives fails the test just like one that
        // is lost. "session_signed_out" was not set above; the sign-out itself leaves it.
        QCOMPARE(left, (QSet<QString>{"theme_name", "appearance_mode", "sales_offline_queue",
                                      "sales_pending_7", "session_signed_out"}));
        QVERIFY(!storedSecret("jwt_token"));
        QVERIFY(!storedSecret("refresh_token"));
        QVERIFY(storedSecret("trusted_device_token"));
        QVERIFY(!findHeader(ApiClient::client().headers(), "X-Business"));
        QVERIFY(!findHeader(ApiClient::client().headers(), "X-Business-Id"));
        QVERIFY(!ApiClient::authToken());
        QVERIFY(!ApiClient::branchId());
        // Listeners hear of the wipe once, so whatever they clear is not cleared twice for one
        // sign-out.
        QCOMPARE(wipeListeners, 1);
    }

    // A sign-out ends the session on this machine whatever the credential store does: a token
    // it kept (a refused delete) is never restored or refreshed with; the next sign-in lifts
    // that, and its session restores as usual.
    void signOutOutlivesARefusingStore()
    {
        m_server.on("POST", kLogin, FakeReply::json(200, signInReply("owner", makeJwt(900))));
        login();
        QVERIFY(waitForTask(m_auth.logout()));
        // What a credential store that refused the delete would still hold.
        waitForTask(SecretStore::write("jwt_token", makeJwt(900)));
        waitForTask(SecretStore::write("refresh_token", "refresh-1"));
        // The server would gladly renew the session. The refusals below can therefore only come
        // from the client, as the request count confirms.
        m_server.on("POST", kRefresh,
                    FakeReply::json(200, QJsonObject{{"access", makeJwt(900, "fresh")}}));
        // Tries the three ways back into a session: restoring it, asking for its access token and
        // refreshing it. Each one has to respect the sign-out although both tokens are in the
        // store.
        QVERIFY(!waitForTask(m_auth.restoreSession()).authenticated);
        QVERIFY(!waitForTask(m_auth.currentAccessToken()));
        QVERIFY(!waitForTask(m_auth.refreshToken()).refreshed());
        QCOMPARE(m_server.requestsTo("POST", kRefresh).size(), 0);

        // The login route from the start of the test is still registered. A new sign-in is the
        // user's own act and must make the stored tokens count again.
        login();
        QVERIFY(waitForTask(m_auth.restoreSession()).authenticated);
    }

    // The profile read mirrors what it got; an update whose success reply carries no JSON
    // object (empty, a bare "OK") took effect and reads as an empty object, never a failure.
    void profileUpdateReplies_data()
    {
        QTest::addColumn<QVariant>("reply");
        QTest::addColumn<QString>("username");
        QTest::newRow("object") << QVariant::fromValue(FakeReply::json(
                                       200, QJsonObject{{"id", 7}, {"username", "amina"}}))
                                << "amina";
        // No user name can be read from an empty object, so the expected text is empty. A reply
        // treated as a failure would throw and end the test instead.
        QTest::newRow("empty 200") << QVariant::fromValue(FakeReply::empty(200)) << QString();
        QTest::newRow("204") << QVariant::fromValue(FakeReply::empty(204)) << QString();
        QTest::newRow("bare text") << QVariant::fromValue(FakeReply::text(200, "OK")) << QString();
    }
    void profileUpdateReplies()
    {
        QFETCH(QVariant, reply);
        QFETCH(QString, username);
        storeSession(900);
        m_server.on("PATCH", "accounts/profile/", reply.value<FakeReply>());
        const QJsonObject got =
            waitForTask(m_auth.updateCurrentUserProfile(QJsonObject{{"first_name", "Amina"}}));
        QCOMPARE(got.value("username").toString(), username);
        // value(0) gives a default request when none was sent, so a missing PATCH fails the
        // comparison rather than reading past the end of the list.
        QCOMPARE(m_server.requestsTo("PATCH", "accounts/profile/")
                     .value(0)
                     .jsonObject()
                     .value("first_name")
                     .toString(),
                 QStringLiteral("Amina"));
    }

    // Sign-up sends JSON, or a multipart form when a logo comes with it (the file named as
    // given, else "business-logo.png"); a reply with a token starts the session.
    void signupSendsJsonOrForm_data()
    {
        QTest::addColumn<QByteArray>("logo");
        QTest::addColumn<QVariant>("logoName");
        QTest::addColumn<QString>("sentName");
        QTest::addColumn<QString>("sentType");
        QTest::newRow("no logo") << QByteArray() << QVariant() << QString() << QString();
        // The name is trimmed before it is used, and the part must carry the JPEG type along with
        // it.
        QTest::newRow("named logo")
            << QByteArray("\xff\xd8\xff jpeg") << QVariant(" shop.jpg ") << "shop.jpg"
            << "image/jpeg";
        // Without a name both defaults apply together: the stock file name and the PNG type.
        QTest::newRow("unnamed logo") << QByteArray("\x89PNG") << QVariant() << "business-logo.png"
                                      << "image/png";
    }
    void signupSendsJsonOrForm()
    {
        QFETCH(QByteArray, logo);
        QFETCH(QVariant, logoName);
        QFETCH(QString, sentName);
        QFETCH(QString, sentType);
        const QString access = makeJwt(900);
        m_server.on("POST", "accounts/auth/signup-with-business/",
                    FakeReply::json(201, signInReply("business_owner", access)));
        QVariantMap payload{{"email", "olivia@example.com"},
                            {"password", "s3cret-Pass"},
                            {"business_name", "Demo Traders"},
                            {"phone", QVariant()}};
        // The key is added only when there is a logo, and its presence is what switches the
        // request from JSON to a form.
        if (!logo.isEmpty()) payload.insert("business_logo_bytes", logo);
        if (logoName.isValid()) payload.insert("business_logo_name", logoName);
        const QJsonObject reply = waitForTask(m_auth.signupWithBusiness(payload));
        QCOMPARE(reply.value("access").toString(), access);

        const FakeRequest sent =
            m_server.requestsTo("POST", "accounts/auth/signup-with-business/").value(0);
        // No bearer token goes with the sign-up.
        QVERIFY(!sent.hasHeader("Authorization"));
        if (logo.isEmpty()) {
            QCOMPARE(sent.jsonObject().value("business_name").toString(), "Demo Traders");
            QVERIFY(!sent.jsonObject().contains("business_logo_bytes"));
            QVERIFY(sent.parts.isEmpty());
        } else {
            // The two logo entries of the payload are not fields of the form: the bytes become the
            // file part "business_logo" and the name becomes its file name. That is why
            // "business_logo_name" must not appear as a part below.
            const FakePart *file = sent.part("business_logo");
            QVERIFY(file);
            QCOMPARE(file->fileName, sentName);
            QCOMPARE(QString::fromLatin1(file->contentType), sentType);
            QCOMPARE(file->data, logo);
            QCOMPARE(sent.part("email")->text(), "olivia@example.com");
            // A null value is left out of the form, not sent as an empty field.
            QVERIFY(!sent.part("phone"));
            QVERIFY(!sent.part("business_logo_name"));
        }
        QCOMPARE(waitForTask(m_auth.currentAccessToken()).value_or(QString()), access);
    }

    // The profile is read with the stored token; any failure or a body that is no object
    // reads as none, and without a token nothing is asked.
    void profileRead_data()
    {
        QTest::addColumn<QVariant>("reply");
        QTest::addColumn<bool>("got");
        QTest::newRow("object") << QVariant::fromValue(FakeReply::json(
                                       200, QJsonObject{{"id", 7}, {"username", "olivia"}}))
                                << true;
        QTest::newRow("500") << QVariant::fromValue(
                                    FakeReply::json(500, QJsonObject{{"detail", "down"}}))
                             << false;
        // Valid JSON with a success status, but not an object, so it must not be passed on as an
        // empty profile.
        QTest::newRow("list") << QVariant::fromValue(FakeReply::json(200, QJsonArray{1, 2}))
                              << false;
        QTest::newRow("html") << QVariant::fromValue(FakeReply::text(200, "<html>proxy</html>"))
                              << false;
    }
    void profileRead()
    {
        QFETCH(QVariant, reply);
        QFETCH(bool, got);
        // Has to run before storeSession(): this is the case without a token, where the answer is
        // none and the request log stays empty.
        QVERIFY(!waitForTask(m_auth.currentUserProfile()));
        QCOMPARE(m_server.requestsTo("GET", "accounts/profile/").size(), 0);
        storeSession(900);
        m_server.on("GET", "accounts/profile/", reply.value<FakeReply>());
        const auto profile = waitForTask(m_auth.currentUserProfile());
        QCOMPARE(profile.has_value(), got);
        if (got) QCOMPARE(profile->value("username").toString(), "olivia");
        // Checked for the failing rows as well, so a result of none there comes from the reply and
        // not from a request that was never sent.
        const FakeRequest sent = m_server.requestsTo("GET", "accounts/profile/").value(0);
        QVERIFY(sent.header("Authorization").startsWith("Bearer "));
    }

    // A trusted-device token is sent only when its own identity signs in.
    void trustedDeviceTokenPerIdentity()
    {
        QJsonObject verified = signInReply("business_owner", makeJwt(900));
        verified.insert("trusted_device_token", "device-olivia");
        m_server.on("POST", kVerify, FakeReply::json(200, verified));
        // The device token is remembered for the identity given here, because `remember_device` is
        // true. The code is padded to show that it is trimmed before sending.
        waitForTask(m_auth.verifyTwoStepLogin("ch-1", " 123456 ", std::nullopt, true,
                                              QStringLiteral("Olivia")));
        const QJsonObject sent = m_server.lastRequest().jsonObject();
        QCOMPARE(sent.value("code").toString(), QString("123456"));
        QCOMPARE(sent.value("remember_device").toBool(), true);
        QVERIFY(!sent.contains("recovery_code"));
        // Signs out first, so the sign-ins below also prove that the device token outlives the
        // session.
        waitForTask(m_auth.logout());

        m_server.on("POST", kLogin,
                    FakeReply::json(200, signInReply("business_owner", makeJwt(900))));
        // Another person on the same machine: sending Olivia's token here would lend her device
        // trust to Bob's account.
        login(QStringLiteral("bob"));
        QVERIFY(!m_server.lastRequest().jsonObject().contains("trusted_device_token"));
        // The test never hands the e-mail address to the service before this loop, so it must have
        // been learned from a server reply and tied to the same token.
        for (const QString &identity : {QStringLiteral(" olivia "), // as typed, any case
                                        QStringLiteral("OLIVIA@example.com")}) { // her e-mail
            waitForTask(m_auth.logout());
            login(identity);
            QCOMPARE(m_server.lastRequest().jsonObject().value("trusted_device_token").toString(),
                     QString("device-olivia"));
        }
    }

    void changePasswordEndsDeviceTrust()
    {
        QJsonObject verified = signInReply("business_owner", makeJwt(900));
        verified.insert("trusted_device_token", "device-olivia");
        m_server.on("POST", kVerify, FakeReply::json(200, verified));
        waitForTask(m_auth.verifyTwoStepLogin("ch-1", "123456", std::nullopt, true, "olivia"));
        // Checks the starting point, so that the last line shows a removal and not a token that
        // was never stored.
        QVERIFY(waitForTask(AuthService::trustedDeviceTokenFor("olivia")));

        m_server.on("PUT", "accounts/change-password/",
                    FakeReply::json(400, QJsonObject{{"detail", "Wrong"}}));
        // The last argument is the second-step code. One made only of spaces counts as none, and
        // the field is then left out of the body.
        QVERIFY_THROWS_EXCEPTION(UserFacingError, waitForTask(m_auth.changePassword(
                                                      "old-pass", "new-pass", "new-pass", "  ")));
        QVERIFY(!m_server.lastRequest().jsonObject().contains("code"));
        QVERIFY(waitForTask(AuthService::trustedDeviceTokenFor("olivia"))); // kept on failure

        m_server.on("PUT", "accounts/change-password/", FakeReply::json(200, QJsonObject{}));
        // With a real code the field is sent, trimmed. This call succeeds, and only then is the
        // device token dropped; the refused attempt above left it alone.
        waitForTask(m_auth.changePassword("old-pass", "new-pass", "new-pass", " 654321 "));
        QCOMPARE(m_server.lastRequest().jsonObject().value("code").toString(), QString("654321"));
        // Unlike the sign-in and reset calls, changing the password needs the session's bearer
        // token.
        QVERIFY(m_server.lastRequest().hasHeader("Authorization"));
        QVERIFY(!waitForTask(AuthService::trustedDeviceTokenFor("olivia")));
    }

    void activeSessionsKeepsObjectsOnly()
    {
        // The stray 5 between two objects is skipped without losing the one after it, so two
        // entries remain.
        m_server.on(
            "GET", "accounts/security/sessions/",
            FakeReply::json(200, QJsonObject{{"sessions", QJsonArray{QJsonObject{{"id", 1}}, 5,
                                                                     QJsonObject{{"id", 2}}}}}));
        QCOMPARE(waitForTask(m_auth.activeSessions()).size(), 2);
        // A reply without "sessions" reads as an empty list, not as an error.
        m_server.on("GET", "accounts/security/sessions/", FakeReply::json(200, QJsonObject{}));
        QCOMPARE(waitForTask(m_auth.activeSessions()).size(), 0);
    }

    // The authenticator set-up and the e-mail code go out with no body at all, not "null".
    void bodylessCallsSendNothing()
    {
        m_server.on("POST", "accounts/security/totp/setup/",
                    FakeReply::json(200, QJsonObject{{"secret", "ABCD"}}));
        m_server.on("POST", "accounts/security/email/send-code/",
                    FakeReply::json(200, QJsonObject{}));
        waitForTask(m_auth.setupTotp());
        // The body must have no bytes at all; an empty JSON object or "null" would both fail this
        // comparison.
        QCOMPARE(m_server.lastRequest().body, QByteArray());
        waitForTask(m_auth.sendEmailVerificationCode());
        QCOMPARE(m_server.lastRequest().body, QByteArray());
    }
};

// Supplies this test program's entry point, so the file cannot be linked together with another
// that uses the same macro.
MIRVANTO_TEST_MAIN(TestAuthService)
#include "tst_auth_service.moc"
