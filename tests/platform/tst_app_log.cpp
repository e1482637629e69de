/*
 * Checks how the application log hides secrets, writes to disk and rotates. The scrub tests hand
 * strings straight to the filter, while the others go through Qt logging: install, then open on a
 * temporary folder, then log through one test category and read mirvanto.log back. The log is
 * shared static state, so tearDown resets it and setUp makes a fresh folder for the next test.
 */
#include "platform/app_log.h"
#include "support/test_main.h"

#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QTemporaryDir>

using namespace mirvanto;

namespace {

// No minimum level is given, so Qt leaves debug messages on for this category by default; holding
// them back is up to the log.
Q_LOGGING_CATEGORY(lcLogTest, "mirvanto.logtest")

QByteArray readAll(const QString &path)
{
    // A file that can't be opened reads as empty, which would satisfy a "does not contain" check,
    // so pair such checks with one for text that must be there.
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestAppLog : public mirvanto::test::TestCase
{
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> m_dir;

protected:
    void setUp() override { m_dir = std::make_unique<QTemporaryDir>(); }
    void tearDown() override { AppLog::resetForTests(); }

private Q_SLOTS:
    void scrubsSecrets_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("secret");
        QTest::newRow("bearer header") << "GET /api/sales/ {Authorization: Bearer abc.def-123}"
                                       << "abc.def-123";
        QTest::newRow("jwt anywhere")
            << "token was eyJhbGciOiJIUzI1NiJ9.eyJ1c2VyX2lkIjoxfQ.c2ln seen"
            << "eyJhbGciOiJIUzI1NiJ9";
        // The space inside the password matters: hiding must run to the closing quote, not stop at
        // the first word.
        QTest::newRow("json password") << R"({"username":"olivia","password":"Pa55 word!"})"
                                       << "Pa55 word!";
        QTest::newRow("json refresh token") << R"({"refresh_token": "r-9f2c"})"
                                            << "r-9f2c";
        QTest::newRow("query token") << "wss://pos.example.com/ws/?token=t-77&x=1"
                                     << "t-77";
        QTest::newRow("two-step code") << R"({"challenge_token":"c-1","code":"123456"})"
                                       << "123456";
        // The secret is the second word of the value, so hiding just "Token" would fail this row.
        QTest::newRow("authorization as key=value") << "Authorization=Token 5e5e5e"
                                                    << "5e5e5e";
        QTest::newRow("secret header") << "X-Api-Key: k-secret-1"
                                       << "k-secret-1";
    }
    void scrubsSecrets()
    {
        QFETCH(QString, line);
        QFETCH(QString, secret);
        const QString scrubbed = AppLog::scrub(line);
        QVERIFY2(!scrubbed.contains(secret), qPrintable(scrubbed));
        // Without this check, a filter that dropped the whole line would pass too.
        QVERIFY2(scrubbed.contains("[hidden]"), qPrintable(scrubbed));
    }

    // Lines that name no secret keep every word (a currency code is not a sign-in code).
    void keepsOrdinaryLines()
    {
        const QString line =
            R"(GET http://127.0.0.1:8765/api/sales/?page=2 {"currency_code":"KES","barcode":"590123"})";
        QCOMPARE(AppLog::scrub(line), line);
    }

    // Each line is in the file as soon as it is logged (a crash loses nothing logged), the file
    // is its owner's only, and debug lines wait for --verbose.
    void writesThroughOwnerOnly()
    {
        AppLog::install(false);
        // Logged between install and open, when no file is open yet; the check below expects open
        // to carry it into the file.
        qCWarning(lcLogTest) << "before the file";
        QVERIFY(AppLog::open(m_dir->path()));
        const QString path = m_dir->filePath("mirvanto.log");
        QCOMPARE(AppLog::filePath(), path);
        qCWarning(lcLogTest).noquote() << R"(sign-in {"password":"hunter2"})";
        qCDebug(lcLogTest) << "a debug line";
        const QByteArray text = readAll(path);
        QVERIFY(text.contains("warning mirvanto.logtest: before the file"));
        QVERIFY(text.contains("sign-in"));
        QVERIFY(!text.contains("hunter2"));
        QVERIFY(!text.contains("a debug line"));
        const auto mode = QFileInfo(path).permissions();
        QVERIFY(mode.testFlags(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        QCOMPARE(mode & (QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther |
                         QFileDevice::WriteOther),
                 QFileDevice::Permissions());
    }

    void verboseWritesDebugLines()
    {
        AppLog::install(true);
        QVERIFY(AppLog::open(m_dir->path()));
        qCDebug(lcLogTest) << "a debug line";
        QVERIFY(readAll(m_dir->filePath("mirvanto.log")).contains("a debug line"));
    }

    // Past a megabyte the file moves aside; the oldest beyond the kept ones goes.
    void rotates()
    {
        AppLog::install(false, false);
        QVERIFY(AppLog::open(m_dir->path()));
        const QString chunk(1000, QLatin1Char('x'));
        // Enough lines to fill the live file, the kept ones and one more, so the oldest has to go.
        // With a limit of 1,000,000 bytes and 3 kept files, for example, this gives 1000 * 5 =
        // 5000 lines, each a little over 1000 bytes because of the number and prefix.
        const int lines = int(AppLog::kRotateBytes / 1000) * (AppLog::kKeptFiles + 2);
        for (int i = 0; i < lines; ++i)
            qCWarning(lcLogTest).noquote() << i << chunk;
        const QString path = m_dir->filePath("mirvanto.log");
        for (int i = 1; i <= AppLog::kKeptFiles; ++i) {
            const QFileInfo old(path + QStringLiteral(".%1").arg(i));
            QVERIFY(old.exists());
            // The upper bound means a file moves aside before a line would take it past the limit;
            // the lower one means it doesn't move while still half empty.
            QVERIFY(old.size() <= AppLog::kRotateBytes);
            QVERIFY(old.size() > AppLog::kRotateBytes / 2);
        }
        QVERIFY(!QFileInfo::exists(path + QStringLiteral(".%1").arg(AppLog::kKeptFiles + 1)));
        QVERIFY(readAll(path).contains(QByteArray::number(lines - 1) + ' '));
    }
};

MIRVANTO_TEST_MAIN(TestAppLog)
#include "tst_app_log.moc"
