#include "support/test_main.h"

#include "platform/secret_store.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <QCoroTask>

#include <sys/stat.h>

using namespace mirvanto;

namespace {

std::optional<QString> readNow(const QString &key)
{
    return QCoro::waitFor(SecretStore::read(key));
}

void writeNow(const QString &key, const QString &value)
{
    QCoro::waitFor(SecretStore::write(key, value));
}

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

class SecretStoreTest : public QObject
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

private Q_SLOTS:
    void init()
    {
        QVERIFY(m_dir.isValid());
        m_path = m_dir.filePath(QStringLiteral("nested/secrets.json"));
        QFile::remove(m_path);
        restart();
    }

    void cleanup() { SecretStore::resetForTests(); }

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

        QCoro::waitFor(SecretStore::remove("jwt_token"));
        QCOMPARE(readNow("jwt_token"), std::nullopt);
        QCOMPARE(readNow("refresh_token"), QString("r-1"));
        // Removing what is not there is fine.
        QCoro::waitFor(SecretStore::remove("jwt_token"));
        QCoro::waitFor(SecretStore::remove("never_written"));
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
    }

    void removeAllExceptKeepsOnlyNamedKeys()
    {
        writeNow("jwt_token", "a");
        writeNow("refresh_token", "b");
        writeNow("trusted_device_token", "c");
        writeNow("module:extra", "d");

        QCoro::waitFor(SecretStore::removeAllExcept({QStringLiteral("trusted_device_token")}));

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
        QCoro::waitFor(SecretStore::remove("refresh_token"));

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

    void noCredentialStoreFallsBackToFile()
    {
        // Without a session bus no credential store can answer: the first call fails at
        // once and the store keeps to the file. With a bus this could reach a real keyring.
        if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
            QSKIP("a session bus is present; not touching a real credential store");
        SecretStore::resetForTests();
        QCOMPARE(SecretStore::backend(), SecretStore::Backend::Undecided);
        const QString defaultPath = SecretStore::fallbackFilePath();
        QVERIFY(defaultPath.endsWith("/secrets.json"));
        QFile::remove(defaultPath);

        writeNow("jwt_token", "via-fallback");
        QCOMPARE(SecretStore::backend(), SecretStore::Backend::File);
        QCOMPARE(fileMode(defaultPath), mode_t(0600));
        QCOMPARE(readNow("jwt_token"), QString("via-fallback"));

        QCoro::waitFor(SecretStore::removeAllExcept({}));
        QCOMPARE(readNow("jwt_token"), std::nullopt);
        QFile::remove(defaultPath);
    }

    void callsStartedTogetherRunInOrder()
    {
        if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
            QSKIP("a session bus is present; not touching a real credential store");
        // While the credential store is still being asked, later calls wait their turn.
        SecretStore::resetForTests();
        const QString defaultPath = SecretStore::fallbackFilePath();
        QFile::remove(defaultPath);

        auto first = SecretStore::write("jwt_token", "old");
        auto wipe = SecretStore::removeAllExcept({});
        auto second = SecretStore::write("jwt_token", "new");
        auto other = SecretStore::write("refresh_token", "r");
        auto read = SecretStore::read("jwt_token");
        QCoro::waitFor(first);
        QCoro::waitFor(wipe);
        QCoro::waitFor(second);
        QCoro::waitFor(other);
        QCOMPARE(QCoro::waitFor(read), QString("new"));
        QCOMPARE(readNow("refresh_token"), QString("r"));
        QFile::remove(defaultPath);
    }
};

MIRVANTO_TEST_MAIN(SecretStoreTest)
#include "tst_secret_store.moc"
