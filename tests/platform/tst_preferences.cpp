#include "platform/owner_only_files.h"
#include "platform/preferences_store.h"
#include "support/test_main.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>

#include <sys/stat.h>

using namespace mirvanto;

class TestPreferences : public mirvanto::test::TestCase
{
    Q_OBJECT

private:
    static QString longText(QChar fill, int size = 5000) { return QString(size, fill); }
    static QDir blobFolder()
    {
        return QDir(QFileInfo(PreferencesStore::filePath()).absolutePath() +
                    QStringLiteral("/preferences.d"));
    }

protected:
    void setUp() override { PreferencesStore::resetForTests(); }

private Q_SLOTS:
    // Short and long texts read back the same, also after a restart, and a value that changes
    // size moves between the INI file and its own file without a trace of the old place.
    void valuesSurviveARestart_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::newRow("short") << "a"
                               << "b";
        QTest::newRow("long") << longText('x') << longText('y');
        QTest::newRow("long then short") << longText('x') << "small";
        QTest::newRow("short then long") << "small" << longText('z');
        QTest::newRow("unicode, long")
            << QString(3000, QChar(0x0628)) << QString(2500, QChar(0x20AC));
    }
    void valuesSurviveARestart()
    {
        QFETCH(QString, first);
        QFETCH(QString, second);
        const QString key = QStringLiteral("sales:offline:pending_invoice:c-1");
        PreferencesStore::setString(key, first);
        PreferencesStore::reopenForTests();
        QCOMPARE(PreferencesStore::getString(key), first);
        PreferencesStore::setString(key, second);
        PreferencesStore::reopenForTests();
        QCOMPARE(PreferencesStore::getString(key), second);
        QVERIFY(PreferencesStore::contains(key));
        QCOMPARE(PreferencesStore::keys().count(key), 1);
        QCOMPARE(blobFolder().entryList(QDir::Files | QDir::Hidden).size(),
                 second.size() >= 2048 ? 1 : 0);

        PreferencesStore::remove(key);
        PreferencesStore::reopenForTests();
        QVERIFY(!PreferencesStore::contains(key));
        QVERIFY(!PreferencesStore::getString(key));
        QCOMPARE(blobFolder().entryList(QDir::Files | QDir::Hidden).size(), 0);
    }

    // Keys are ours, but some carry ids from elsewhere: whatever they hold, the file stays a
    // plain name inside the folder.
    void oddKeysStayInsideTheFolder()
    {
        const QStringList keys = {"../../escape", "a/b\\c", "..", "key with spaces:ü"};
        for (const QString &key : keys)
            PreferencesStore::setString(key, longText('k'));
        PreferencesStore::reopenForTests();
        for (const QString &key : keys)
            QCOMPARE(PreferencesStore::getString(key), longText('k'));
        QCOMPARE(blobFolder().entryList(QDir::Files | QDir::Hidden).size(), keys.size());
        QVERIFY(!QFileInfo::exists(blobFolder().absoluteFilePath("../../escape.txt")));
    }

    // A file of today's format (it names no format) is read as it is, long values in their
    // own files too, and says its format from then on.
    void olderFormatIsRead()
    {
        PreferencesStore::reopenForTests();
        const QString ini = PreferencesStore::filePath();
        const QString longValue = longText('q');
        {
            QFile file(ini);
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write("[General]\nuser_role=business_owner\nbusiness_id=3\n"
                       "business_name=Demo Traders\ncompact_money=true\n");
        }
        QVERIFY(blobFolder().mkpath(QStringLiteral(".")));
        {
            QFile blob(blobFolder().filePath(QStringLiteral("sales%3Aoffline%3Ac-1.txt")));
            QVERIFY(blob.open(QIODevice::WriteOnly));
            blob.write(longValue.toUtf8());
        }
        QCOMPARE(PreferencesStore::getString("user_role"),
                 std::optional(QString("business_owner")));
        QCOMPARE(PreferencesStore::getInt("business_id"), std::optional<qint64>(3));
        QCOMPARE(PreferencesStore::getBool("compact_money"), std::optional(true));
        QCOMPARE(PreferencesStore::getString("sales:offline:c-1"), std::optional(longValue));
        QVERIFY(!PreferencesStore::newerFormatFile());
        QVERIFY(!PreferencesStore::keys().contains(PreferencesStore::formatKey()));
        PreferencesStore::sync();
        const QSettings written(ini, QSettings::IniFormat);
        QCOMPARE(written.value(PreferencesStore::formatKey()).toInt(), PreferencesStore::kFormat);
        QCOMPARE(written.value("business_name").toString(), QStringLiteral("Demo Traders"));
    }

    // A file of a newer format is kept byte for byte, with its long values, and named; this
    // build keeps its values in a file of its own, which a restart reads again.
    void newerFormatIsKeptUntouched()
    {
        PreferencesStore::reopenForTests();
        const QString ini = PreferencesStore::filePath();
        const QByteArray newer = "[General]\npreferences_format=99\nuser_role=viewer\n"
                                 "layout=%40Variant(\\0\\0\\0\\x7f)\n";
        {
            QFile file(ini);
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(newer);
        }
        QVERIFY(blobFolder().mkpath(QStringLiteral(".")));
        const QStringList newerBlobs = blobFolder().entryList(QDir::Files | QDir::Hidden);

        QCOMPARE(PreferencesStore::newerFormatFile(), std::optional(ini));
        QVERIFY(!PreferencesStore::getString("user_role"));
        PreferencesStore::setString("user_role", "business_owner");
        PreferencesStore::setString("sales:offline:c-2", longText('n'));
        PreferencesStore::remove("layout");
        PreferencesStore::wipeExcept({});
        PreferencesStore::setString("user_role", "business_owner");
        PreferencesStore::sync();
        PreferencesStore::reopenForTests();
        QCOMPARE(PreferencesStore::getString("user_role"),
                 std::optional(QString("business_owner")));
        QCOMPARE(PreferencesStore::newerFormatFile(), std::optional(ini));

        QFile file(ini);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), newer);
        QCOMPARE(blobFolder().entryList(QDir::Files | QDir::Hidden), newerBlobs);
    }

    void wipeKeepsOnlyWhatIsKept()
    {
        PreferencesStore::setString("kept:long", longText('a'));
        PreferencesStore::setString("gone:long", longText('b'));
        PreferencesStore::setString("kept:short", "1");
        PreferencesStore::setString("gone:short", "2");
        PreferencesStore::wipeExcept({"kept:long", "kept:short"});
        PreferencesStore::reopenForTests();
        QCOMPARE(PreferencesStore::getString("kept:long"), longText('a'));
        QCOMPARE(PreferencesStore::getString("kept:short"), QString("1"));
        QVERIFY(!PreferencesStore::contains("gone:long"));
        QVERIFY(!PreferencesStore::contains("gone:short"));
        QCOMPARE(blobFolder().entryList(QDir::Files | QDir::Hidden).size(), 1);
    }

    // A key's revision moves with each write of it, of any type, its removal and a change of
    // every key, and stays put through reads and writes of other keys.
    void aKeysRevisionMovesWithItsWrites()
    {
        const QString key = QStringLiteral("kept:long");
        PreferencesStore::setString(key, longText('a'));
        quint64 last = PreferencesStore::revision(key);
        const auto moved = [&last, &key] {
            const quint64 now = PreferencesStore::revision(key);
            const bool changed = now != last;
            last = now;
            return changed;
        };
        QCOMPARE(PreferencesStore::getString(key), longText('a'));
        PreferencesStore::setString("other", longText('b'));
        PreferencesStore::remove("other");
        QVERIFY(!moved());
        PreferencesStore::setString(key, longText('a'));
        QVERIFY(moved());
        PreferencesStore::setString(key, "short");
        QVERIFY(moved());
        PreferencesStore::setInt(key, 3);
        QVERIFY(moved());
        PreferencesStore::setBool(key, true);
        QVERIFY(moved());
        PreferencesStore::setDouble(key, 1.5);
        QVERIFY(moved());
        PreferencesStore::setStringList(key, {"a"});
        QVERIFY(moved());
        PreferencesStore::remove(key);
        QVERIFY(moved());
        PreferencesStore::wipeExcept({key});
        QVERIFY(moved());
        PreferencesStore::reopenForTests();
        QVERIFY(moved());
        PreferencesStore::resetForTests();
        QVERIFY(moved());
    }

    // A queue of long records keeps the INI file small, so writing one small value does not
    // rewrite them all.
    void longValuesStayOutOfTheIniFile()
    {
        for (int i = 0; i < 200; ++i)
            PreferencesStore::setString(QString("record:%1").arg(i), longText('r', 3000));
        PreferencesStore::setString("theme_name", "ocean_blue");
        PreferencesStore::sync();
        QVERIFY2(QFileInfo(PreferencesStore::filePath()).size() < 4096,
                 qPrintable(QString::number(QFileInfo(PreferencesStore::filePath()).size())));
        QCOMPARE(PreferencesStore::getString("record:199")->size(), 3000);
    }

    // Non-text setters replace a long text that was there before.
    void otherTypesReplaceALongText()
    {
        PreferencesStore::setString("n", longText('9'));
        PreferencesStore::setInt("n", 42);
        PreferencesStore::reopenForTests();
        QCOMPARE(PreferencesStore::getInt("n"), qint64(42));
        QCOMPARE(blobFolder().entryList(QDir::Files | QDir::Hidden).size(), 0);
    }

    // The settings, the long values (the offline queue among them) and their folders are the
    // owner's alone, and a folder an older version left open is mended when the store opens.
    void filesAreOwnerOnly()
    {
        const auto mode = [](const QString &path) {
            struct stat info
            {
            };
            return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? (info.st_mode & 0777)
                                                                           : mode_t(0);
        };
        const QString config = QFileInfo(PreferencesStore::filePath()).absolutePath();
        PreferencesStore::setString("short", "a");
        PreferencesStore::setString("sales_offline_queue", longText('q'));
        PreferencesStore::sync();
        QCOMPARE(mode(config), mode_t(0700));
        QCOMPARE(mode(PreferencesStore::filePath()), mode_t(0600));
        QCOMPARE(mode(blobFolder().path()), mode_t(0700));
        const QStringList blobs = blobFolder().entryList(QDir::Files);
        QCOMPARE(blobs.size(), 1);
        QCOMPARE(mode(blobFolder().filePath(blobs.first())), mode_t(0600));

        // Widened by an older version: narrowed on the next start.
        PreferencesStore::reopenForTests();
        for (const QString &path : {config, blobFolder().path()})
            QVERIFY(QFile::setPermissions(path, QFileDevice::Permissions(0x7755)));
        for (const QString &path :
             {PreferencesStore::filePath(), blobFolder().filePath(blobs.first())})
            QVERIFY(QFile::setPermissions(path, QFileDevice::Permissions(0x6644)));
        QCOMPARE(mode(PreferencesStore::filePath()), mode_t(0644));
        QCOMPARE(PreferencesStore::getString("short"), std::optional<QString>("a"));
        QCOMPARE(mode(config), mode_t(0700));
        QCOMPARE(mode(blobFolder().path()), mode_t(0700));
        QCOMPARE(mode(PreferencesStore::filePath()), mode_t(0600));
        QCOMPARE(mode(blobFolder().filePath(blobs.first())), mode_t(0600));
    }

    // Under an umask of 000 every folder the client makes, the missing ones above its own
    // among them, is its owner's alone; a folder that was already there keeps its mode.
    void foldersAreOwnerOnlyWhateverTheUmask()
    {
        const auto mode = [](const QString &path) {
            struct stat info
            {
            };
            return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? (info.st_mode & 0777)
                                                                           : mode_t(0);
        };
        QTemporaryDir home;
        QVERIFY(home.isValid());
        QVERIFY(QFile::setPermissions(home.path(), QFileDevice::Permissions(0x7755)));
        const mode_t before = ::umask(0);
        const QString config = home.filePath(".config/Mirvanto");
        const QString data = home.filePath(".local/share/Mirvanto/offline");
        const bool made = OwnerOnlyFiles::prepareFolder(config) && OwnerOnlyFiles::makeFolder(data);
        ::umask(before);
        QVERIFY(made);
        for (const QString &folder :
             {home.filePath(".config"), config, home.filePath(".local"),
              home.filePath(".local/share"), home.filePath(".local/share/Mirvanto"), data})
            QCOMPARE(mode(folder), mode_t(0700));
        QCOMPARE(mode(home.path()), mode_t(0755));
    }
};

MIRVANTO_TEST_MAIN(TestPreferences)
#include "tst_preferences.moc"
