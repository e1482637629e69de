// A change of server: the old server's session, tokens and cached records are gone before the
// client talks to the new one, whether the user changes it on the sign-in screen or the
// program starts with another address.

#include "core/network/server_address.h"
#include "features/admin/sales/data/sales_offline_store.h"
#include "features/auth/login_screen.h"
#include "features/auth/server_dialog.h"
#include "features/auth/server_switch.h"
#include "session_fixture.h"
#include "shared/ui/tillora_button.h"
#include "shared/ui/tillora_text_field.h"
#include "support/widget_helpers.h"

#include <QComboBox>
#include <QLineEdit>
#include <QTcpServer>

using namespace mirvanto;
using namespace mirvanto::test;

namespace {

const QString kLogin = QStringLiteral("accounts/login/");
const QString kRefresh = QStringLiteral("accounts/auth/token/refresh/");
const QString kOldRefresh = QStringLiteral("old-refresh-4f1d");
const QString kOldDevice = QStringLiteral("old-device-77aa");
const QString kCachedRow = QStringLiteral("INV-OLD-SERVER-0042");

// Everything a request carried, as one text to search.
QString wholeRequest(const FakeRequest &r)
{
    QString text = QString::fromLatin1(r.method + ' ' + r.rawPath + '\n');
    for (const auto &[name, value] : r.headers)
        text += QString::fromLatin1(name + ": " + value + '\n');
    return text + QString::fromUtf8(r.body);
}

// A port on this computer where nothing listens.
QString silentAddress()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return QStringLiteral("%1").arg(probe.serverPort());
}

} // namespace

class TestServerSwitch : public mirvanto::test::TestCase
{
    Q_OBJECT

private:
    FakeServer m_old;
    FakeServer m_new;
    QString m_oldToken;

    void serve(FakeServer &server)
    {
        server.clearRoutes();
        server.clearRequests();
        serveBranches(server);
        server.on("GET", "accounts/profile/", FakeReply::json(200, QJsonObject{{"id", 7}}));
        server.on("GET", "health/", FakeReply::json(200, QJsonObject{{"status", "ok"}}));
    }

    // Signed in on the old server, with a trusted device and a cached invoice of it.
    void signInOnOld()
    {
        m_old.on("POST", kLogin,
                 FakeReply::json(200, signInReply("admin", m_oldToken, kOldRefresh)));
        waitForTask(authProvider()->login("olivia", "Secret-pass-1"));
        QVERIFY(authProvider()->state().isAuthenticated);
        waitForTask(SecretStore::write(
            "trusted_device_token",
            QJsonDocument(QJsonArray{QJsonObject{{"identity", "olivia"}, {"token", kOldDevice}}})
                .toJson(QJsonDocument::Compact)));
        SalesOfflineStore::cacheSalesRows({QJsonObject{{"id", 42}, {"invoice_no", kCachedRow}}},
                                          true);
        QCOMPARE(SalesOfflineStore::loadSalesRows(0).size(), 1);
    }

    // The new server saw nothing of the old one, and the old one saw nothing more.
    void verifyNothingOfOldSent(qsizetype oldRequestsBefore)
    {
        for (const FakeRequest &r : m_new.requests()) {
            const QString text = wholeRequest(r);
            for (const QString &secret : {m_oldToken, kOldRefresh, kOldDevice, kCachedRow})
                QVERIFY2(!text.contains(secret), qPrintable(text));
        }
        QCOMPARE(m_old.requests().size(), oldRequestsBefore);
    }

    void signInOnNew()
    {
        m_new.on("POST", kLogin,
                 FakeReply::json(200, signInReply("admin", makeJwt(3600, "new"), "new-refresh")));
        waitForTask(authProvider()->login("olivia", "Other-pass-2"));
        QVERIFY(authProvider()->state().isAuthenticated);
        QVERIFY(!m_new.lastRequest().jsonObject().contains("trusted_device_token"));
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_old.start());
        QVERIFY(m_new.start());
    }

protected:
    void setUp() override
    {
        serve(m_old);
        serve(m_new);
        resetSession(m_old);
        ServerAddress::setRunOptions(ServerAddress::Source::Build, false);
        m_oldToken = makeJwt(3600, "old");
        waitForTask(ServerSwitch::adoptAtStart());
    }

private Q_SLOTS:
    // The sign-in screen's change: signed out, the old tokens, trusted device and cached rows
    // gone; the next sign-in on the new server carries none of them.
    void changeOnTheSignInScreen()
    {
        signInOnOld();
        const qsizetype oldRequests = m_old.requests().size();

        waitForTask(ServerSwitch::switchTo(m_new.url() + "/"));
        QVERIFY(!authProvider()->state().isAuthenticated);
        QCOMPARE(ApiClient::serverAddress(), m_new.url());
        QVERIFY(!ApiClient::authToken());
        for (const char *key : {"jwt_token", "refresh_token", "trusted_device_token"})
            QVERIFY2(!storedSecret(key), key);
        QVERIFY(SalesOfflineStore::loadSalesRows(0).isEmpty());
        QCOMPARE(PreferencesStore::getString(ServerAddress::kChosenKey).value_or(""), m_new.url());

        // A later start restores nothing, and the sign-in there is a fresh one.
        waitForTask(authProvider()->init());
        QVERIFY(!authProvider()->state().isAuthenticated);
        signInOnNew();
        verifyNothingOfOldSent(oldRequests);

        // The chosen address and whose data the files hold outlive a sign-out.
        waitForTask(authProvider()->logout());
        QCOMPARE(PreferencesStore::getString(ServerAddress::kChosenKey).value_or(""), m_new.url());
        QCOMPARE(PreferencesStore::getString(ServerAddress::kDataServerKey).value_or(""),
                 m_new.url());
    }

    // A start with another address (--server, the environment): the stored session of the old
    // server is dropped before it could be restored there. The same address keeps it.
    void startWithAnotherServer_data()
    {
        QTest::addColumn<bool>("sameServer");
        QTest::newRow("another server") << false;
        QTest::newRow("the same server") << true;
    }
    void startWithAnotherServer()
    {
        QFETCH(bool, sameServer);
        signInOnOld();
        const qsizetype oldRequests = m_old.requests().size();
        m_new.on("POST", kRefresh,
                 FakeReply::json(200, QJsonObject{{"access", makeJwt(3600, "n")}}));
        m_old.on("POST", kRefresh,
                 FakeReply::json(200, QJsonObject{{"access", makeJwt(3600, "o")}}));

        resetSession(sameServer ? m_old.url() : m_new.url(), true);
        waitForTask(ServerSwitch::adoptAtStart());
        waitForTask(authProvider()->init());

        QCOMPARE(authProvider()->state().isAuthenticated, sameServer);
        QCOMPARE(SalesOfflineStore::loadSalesRows(0).size(), sameServer ? 1 : 0);
        if (!sameServer) {
            QVERIFY(!storedSecret("trusted_device_token"));
            verifyNothingOfOldSent(oldRequests);
        }
    }

    // The dialog refuses plain http to another computer, says so when nothing answers, and
    // keeps the address once a server answers there.
    void serverDialog_data()
    {
        QTest::addColumn<int>("width");
        QTest::newRow("wide") << 900;
        QTest::newRow("narrow") << 420;
    }
    void serverDialog()
    {
        QFETCH(int, width);
        LoginScreen screen;
        screen.resize(width, 760);
        screen.show();
        QVERIFY(QTest::qWaitForWindowExposed(&screen));
        QVERIFY(screen.serverText().contains(m_old.url()));
        screen.changeServer();
        ServerDialog *dialog = nullptr;
        QTRY_VERIFY((dialog = screen.serverDialog()) && dialog->isVisible());
        auto *scheme = findByName<QComboBox>(dialog, "serverSchemeChoice");
        auto *host = findByName<TilloraTextField>(dialog, "serverHostField");
        auto *port = findByName<TilloraTextField>(dialog, "serverPortField");
        QCOMPARE(scheme->currentText(), QStringLiteral("http"));
        QCOMPARE(host->text(), QStringLiteral("127.0.0.1"));

        const auto tryAddress = [&](const QString &h, const QString &p) {
            host->setText(h);
            port->setText(p);
            findByName<TilloraButton>(dialog, "serverDialogConnect")->click();
        };

        tryAddress("pos.example.com", "8000");
        QTRY_VERIFY(dialog->errorText().contains("--allow-insecure-server"));
        QVERIFY(dialog->isVisible());
        QCOMPARE(host->text(), QStringLiteral("pos.example.com"));
        // The card has grown to hold the whole text.
        auto *error = findByName<QWidget>(dialog, "serverDialogError");
        QTRY_VERIFY(error->height() >= error->heightForWidth(error->width()));
        saveScreenshot(dialog, QStringLiteral("server_dialog_refused_%1").arg(width));

        tryAddress("127.0.0.1", silentAddress());
        QTRY_VERIFY(!dialog->isChecking());
        QTRY_VERIFY2(dialog->errorText().startsWith("Nothing answers at http://127.0.0.1:"),
                     qPrintable(dialog->errorText()));
        QVERIFY(dialog->isVisible());
        QCOMPARE(ApiClient::serverAddress(), m_old.url());

        tryAddress("127.0.0.1", QString::number(m_new.port()));
        QTRY_VERIFY(!screen.serverDialog());
        QCOMPARE(ApiClient::serverAddress(), m_new.url());
        QVERIFY(screen.serverText().contains(m_new.url()));
        QCOMPARE(m_new.requestsTo("GET", "health/").size(), 1);
        QVERIFY(!m_new.requestsTo("GET", "health/").first().hasHeader("Authorization"));
        saveScreenshot(&screen, QStringLiteral("login_server_changed_%1").arg(width));
    }
};

MIRVANTO_TEST_MAIN(TestServerSwitch)
#include "tst_server_switch.moc"
