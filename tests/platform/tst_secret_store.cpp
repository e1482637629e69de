#include "support/test_main.h"

#include "platform/secret_store.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <QCoroTask>

#include <sys/stat.h>

using namespace mirvanto;

namespace {

std::optional<QString> readNow(const QString &key)
{
    return test::waitForTask(SecretStore::read(key));
}

void writeNow(const QString &key, const QString &value)
{
    test::waitForTask(SecretStore::write(key, value));
}

constexpr char kNoBusChild[] = "MIRVANTO_SECRET_STORE_NO_BUS";

mode_t fileMode(const QString &path)
{
    struct stat st
    {
    };
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) return 0;
    return st.st_mode & 07777;
}

QJsonObject fileContents(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QJsonDocument::fromJson(f.readAll()).object();
}

} // namespace

class SecretStoreTest : public mirvanto::test::TestCase
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QString m_path;

    void restart()
    {
        SecretStore::resetForTests();
        SecretStore::useFileBackendForTests(m_path);
    }

    // scripts/test starts a Secret Service on the tests' private bus and sets
    // MIRVANTO_TEST_KEYRING=1: there a missing keyring fails the test; elsewhere it skips.
    static bool requireKeyring()
    {
        const bool required = qEnvironmentVariable("MIRVANTO_TEST_KEYRING") == "1";
        QDBusConnection bus = QDBusConnection::sessionBus();
        const bool present = bus.isConnected() && bus.interface() &&
                             bus.interface()->isServiceRegistered("org.freedesktop.secrets");
        if (present) return true;
        if (required) {
            QTest::qFail("MIRVANTO_TEST_KEYRING=1 but no Secret Service is on the session bus",
                         __FILE__, __LINE__);
        } else {
            QTest::qSkip("no Secret Service on the session bus (scripts/test starts one)", __FILE__,
                         __LINE__);
        }
        return false;
    }

    static bool inChildWithoutBus() { return qEnvironmentVariableIsSet(kNoBusChild); }

    // Runs `function` of this executable in a child whose session bus does not exist.
    static void runInChildWithoutBus(const QString &function)
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(kNoBusChild), QStringLiteral("1"));
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                   QStringLiteral("unix:path=") + dir.filePath(QStringLiteral("no-bus")));
        QProcess child;
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(), test::selfArguments({function}));
        QVERIFY(child.waitForFinished(60000));
        const QByteArray output = child.readAll();
        QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0,
                 output.constData());
        QVERIFY2(!output.contains("SKIP"), output.constData());
    }

protected:
    void setUp() override
    {
        QVERIFY(m_dir.isValid());
        m_path = m_dir.filePath(QStringLiteral("nested/secrets.json"));
        QFile::remove(m_path);
        restart();
    }
    void tearDown() override { SecretStore::resetForTests(); }

private Q_SLOTS:
    void writeReadRemove()
    {
        QCOMPARE(readNow("jwt_token"), std::nullopt);

        writeNow("jwt_token", "header.payload.sig");
        writeNow("refresh_token", "r-1");
        QCOMPARE(readNow("jwt_token"), QString("header.payload.sig"));
        QCOMPARE(readNow("refresh_token"), QString("r-1"));

        writeNow("jwt_token", "second");
        QCOMPARE(readNow("jwt_token"), QString("second"));

        // An empty value is a value, not a missing key.
        writeNow("trusted_device_token", "");
        QCOMPARE(readNow("trusted_device_token"), QString(""));

        test::waitForTask(SecretStore::remove("jwt_token"));
        QCOMPARE(readNow("jwt_token"), std::nullopt);
        QCOMPARE(readNow("refresh_token"), QString("r-1"));
        // Removing what is not there is fine.
        test::waitForTask(SecretStore::remove("jwt_token"));
        test::waitForTask(SecretStore::remove("never_written"));
        QCOMPARE(SecretStore::backend(), SecretStore::Backend::File);
    }

    void fileIsOwnerOnly()
    {
        writeNow("jwt_token", "t");
        QVERIFY(QFile::exists(m_path));
        QCOMPARE(fileMode(m_path), mode_t(0600));
        // Still owner-only after it was rewritten.
        writeNow("refresh_token", "r");
        QCOMPARE(fileMode(m_path), mode_t(0600));
        QCOMPARE(fileContents(m_path).value("refresh_token").toString(), QString("r"));

        // A file whose mode was widened behind our back is narrowed on the next use.
        QVERIFY(QFile::setPermissions(m_path, QFile::ReadOwner | QFile::WriteOwner |
                                                  QFile::ReadGroup | QFile::ReadOther));
        QCOMPARE(readNow("jwt_token"), QString("t"));
        QCOMPARE(fileMode(m_path), mode_t(0600));
        // Its folder is the owner's alone too.
        QCOMPARE(fileMode(QFileInfo(m_path).absolutePath()), mode_t(0700));
    }

    void removeAllExceptKeepsOnlyNamedKeys()
    {
        writeNow("jwt_token", "a");
        writeNow("refresh_token", "b");
        writeNow("trusted_device_token", "c");
        writeNow("module:extra", "d");

        test::waitForTask(SecretStore::removeAllExcept({QStringLiteral("trusted_device_token")}));

        QCOMPARE(readNow("jwt_token"), std::nullopt);
        QCOMPARE(readNow("refresh_token"), std::nullopt);
        QCOMPARE(readNow("module:extra"), std::nullopt);
        QCOMPARE(readNow("trusted_device_token"), QString("c"));
        QCOMPARE(fileContents(m_path).keys(), QStringList{"trusted_device_token"});
    }

    void survivesRestart()
    {
        writeNow("jwt_token", "persisted");
        writeNow("refresh_token", "r");
        test::waitForTask(SecretStore::remove("refresh_token"));

        restart();
        QCOMPARE(readNow("jwt_token"), QString("persisted"));
        QCOMPARE(readNow("refresh_token"), std::nullopt);
    }

    void corruptFileReadsAsEmptyAndIsReplaced()
    {
        QDir().mkpath(QFileInfo(m_path).absolutePath());
        QFile f(m_path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("{not json");
        f.close();

        QCOMPARE(readNow("jwt_token"), std::nullopt);
        writeNow("jwt_token", "fresh");
        restart();
        QCOMPARE(readNow("jwt_token"), QString("fresh"));
    }

    // Without a credential store (here: a bus that does not exist) the first call fails at
    // once and the store keeps to the owner-only file. Run in a child process, since the bus
    // of this one may hold a keyring.
    void noCredentialStoreFallsBackToFile()
    {
        if (!inChildWithoutBus()) return runInChildWithoutBus(QTest::currentTestFunction());
        SecretStore::resetForTests();
        QCOMPARE(SecretStore::backend(), SecretStore::Backend::Undecided);
        const QString defaultPath = SecretStore::fallbackFilePath();
        QVERIFY(defaultPath.endsWith("/secrets.json"));
        QFile::remove(defaultPath);

        writeNow("jwt_token", "via-fallback");
        QCOMPARE(SecretStore::backend(), SecretStore::Backend::File);
        QCOMPARE(fileMode(defaultPath), mode_t(0600));
        QCOMPARE(readNow("jwt_token"), QString("via-fallback"));

        test::waitForTask(SecretStore::removeAllExcept({}));
        QCOMPARE(readNow("jwt_token"), std::nullopt);
        QFile::remove(defaultPath);
    }

    // While the credential store is still being asked, later calls wait their turn: with a
    // keyring that answers, and with none.
    void callsStartedTogetherRunInOrder_data()
    {
        QTest::addColumn<bool>("keyring");
        QTest::newRow("keyring") << true;
        QTest::newRow("no credential store") << false;
    }
    void callsStartedTogetherRunInOrder()
    {
        QFETCH(bool, keyring);
        if (!keyring && !inChildWithoutBus())
            return runInChildWithoutBus("callsStartedTogetherRunInOrder:no credential store");
        if (keyring && !requireKeyring()) return;
        SecretStore::resetForTests();
        const QString defaultPath = SecretStore::fallbackFilePath();
        QFile::remove(defaultPath);

        auto first = SecretStore::write("jwt_token", "old");
        auto wipe = SecretStore::removeAllExcept({});
        auto second = SecretStore::write("jwt_token", "new");
        auto other = SecretStore::write("refresh_token", "r");
        auto read = SecretStore::read("jwt_token");
        test::waitForTask(std::move(first));
        test::waitForTask(std::move(wipe));
        test::waitForTask(std::move(second));
        test::waitForTask(std::move(other));
        QCOMPARE(test::waitForTask(std::move(read)), QString("new"));
        QCOMPARE(readNow("refresh_token"), QString("r"));
        QCOMPARE(SecretStore::backend(),
                 keyring ? SecretStore::Backend::Keychain : SecretStore::Backend::File);
        test::waitForTask(SecretStore::removeAllExcept({}));
        QFile::remove(defaultPath);
    }

    // With a Secret Service on the bus, secrets live there and not in any file; the names
    // index finds them again after a restart, and a copy left in the fallback file by an
    // earlier run without a keyring does not outlive the new value.
    void keyringHoldsTheSecrets()
    {
        if (!requireKeyring()) return;
        SecretStore::resetForTests();
        const QString defaultPath = SecretStore::fallbackFilePath();
        QDir().mkpath(QFileInfo(defaultPath).absolutePath());
        {
            QFile stale(defaultPath);
            QVERIFY(stale.open(QIODevice::WriteOnly));
            stale.write(R"({"jwt_token":"stale","refresh_token":"kept-in-file"})");
        }

        writeNow("jwt_token", "in-the-keyring");
        QCOMPARE(SecretStore::backend(), SecretStore::Backend::Keychain);
        writeNow("trusted_device_token", "device");
        QCOMPARE(readNow("jwt_token"), QString("in-the-keyring"));
        QVERIFY(!fileContents(defaultPath).contains("jwt_token"));
        QVERIFY(!fileContents(defaultPath).contains("trusted_device_token"));

        SecretStore::resetForTests(); // a restart
        QCOMPARE(readNow("jwt_token"), QString("in-the-keyring"));
        QCOMPARE(SecretStore::backend(), SecretStore::Backend::Keychain);

        test::waitForTask(SecretStore::removeAllExcept({QStringLiteral("trusted_device_token")}));
        QCOMPARE(readNow("jwt_token"), std::nullopt);
        QCOMPARE(readNow("trusted_device_token"), QString("device"));
        // What an earlier run left in the file goes with the wipe too.
        QVERIFY(!fileContents(defaultPath).contains("refresh_token"));

        test::waitForTask(SecretStore::remove("trusted_device_token"));
        QCOMPARE(readNow("trusted_device_token"), std::nullopt);
        QFile::remove(defaultPath);
    }
};

MIRVANTO_TEST_MAIN(SecretStoreTest)
#include "tst_secret_store.moc"
