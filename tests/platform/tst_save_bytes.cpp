/*
 * Checks that saveBytes and saveBytesNow put bytes in the downloads folder, or in documents when
 * downloads can't be used, and return the path written. Each test works in a temporary root that
 * setUp hands to AppFolders as overrides and tearDown takes away again. The tests call save, which
 * turns the awaited result or the thrown error into plain values, then look at the disk through
 * readAll and entries. Covered are replacing a file, reducing a name to a safe last part, falling
 * back between folders, failed writes and links that lead outside.
 */
#include "core/network/http_failure.h"
#include "platform/app_folders.h"
#include "platform/save_bytes.h"
#include "support/test_main.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <QCoroTask>

#include <memory>

using namespace mirvanto;

namespace {

QByteArray readAll(const QString &path)
{
    QFile file(path);
    // A marker rather than an empty array, so a file that can't be opened is not mistaken for an
    // empty one.
    if (!file.open(QIODevice::ReadOnly)) return "<unreadable>";
    return file.readAll();
}

QStringList entries(const QString &folder)
{
    // Hidden and System make dot-files and broken links show up too, so a leftover temporary file
    // can't go unnoticed. Sorting by name keeps the comparison stable.
    return QDir(folder).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// Runs saveBytes to the end; the text of its UserFacingError when it fails.
struct Saved
{
    QString path;
    QString error;
};

Saved save(const QByteArray &bytes, const QString &name)
{
    Saved saved;
    try {
        // When the task throws, this assignment never happens, so path stays empty beside a filled
        // error. Exceptions of other types pass through to the test.
        saved.path = test::waitForTask(saveBytes(bytes, name));
    } catch (const UserFacingError &e) {
        saved.error = e.message();
    }
    return saved;
}

} // namespace

class TestSaveBytes : public mirvanto::test::TestCase
{
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> m_root;
    QString m_downloads;
    QString m_documents;

protected:
    void setUp() override
    {
        m_root = std::make_unique<QTemporaryDir>();
        QVERIFY(m_root->isValid());
        // Neither folder exists yet: the lookup makes them.
        m_downloads = m_root->filePath(QStringLiteral("Downloads"));
        m_documents = m_root->filePath(QStringLiteral("Documents"));
        AppFolders::setOverridesForTests(m_downloads, m_documents);
    }
    void tearDown() override
    {
        // The overrides are shared state outside this object, so they are dropped before the
        // folders they name are deleted.
        AppFolders::resetForTests();
        m_root.reset();
    }

private Q_SLOTS:
    void sameNameTwiceKeepsTheSecondContent()
    {
        const Saved first = save("first version", QStringLiteral("products.xlsx"));
        QCOMPARE(first.error, QString());
        QCOMPARE(first.path, QDir(m_downloads).filePath(QStringLiteral("products.xlsx")));

        const Saved second = save("second", QStringLiteral("products.xlsx"));
        QCOMPARE(second.path, first.path);
        // The second content is shorter on purpose: writing over the old bytes without truncating
        // would leave "secondversion".
        QCOMPARE(readAll(second.path), QByteArray("second"));
        // Replaced in place: no temporary or backup file is left beside it.
        QCOMPARE(entries(m_downloads), QStringList{QStringLiteral("products.xlsx")});
    }

    void namesLandInsideTheFolder_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("savedAs");

        QTest::newRow("folder parts")
            << QStringLiteral("exports/2024/report.xlsx") << QStringLiteral("report.xlsx");
        // Backslashes count as separators on every platform, so only the part after the last one
        // remains.
        QTest::newRow("windows folders") << QStringLiteral("C:\\Users\\me\\backup.mirvanto")
                                         << QStringLiteral("backup.mirvanto");
        QTest::newRow("backslash climb")
            << QStringLiteral("..\\..\\evil") << QStringLiteral("evil");
        QTest::newRow("slash climb") << QStringLiteral("../x") << QStringLiteral("x");
        QTest::newRow("absolute") << QStringLiteral("/etc/passwd") << QStringLiteral("passwd");
        // A last part that is empty, blank or only a dot name can't be a file name, so the fixed
        // name "download" takes its place.
        QTest::newRow("dot dot") << QStringLiteral("..") << QStringLiteral("download");
        QTest::newRow("dot") << QStringLiteral("a/.") << QStringLiteral("download");
        QTest::newRow("empty") << QString() << QStringLiteral("download");
        QTest::newRow("ends with slash")
            << QStringLiteral("reports/") << QStringLiteral("download");
        QTest::newRow("blanks") << QStringLiteral("   ") << QStringLiteral("download");
        // The newline, the NUL and the tab are removed and the pieces around them join up.
        QTest::newRow("control characters")
            << QStringLiteral("bad\nna") + QChar(0) + QStringLiteral("me\t.pdf")
            << QStringLiteral("badname.pdf");
        // Dropping the NUL turns this into "..", so the check for dot names has to come after
        // control characters are removed.
        QTest::newRow("dots around nul")
            << QStringLiteral(".") + QChar(0) + QStringLiteral(".") << QStringLiteral("download");
        // U+202E shows the text after it right to left, so this name would be displayed as
        // "invoiceexe.pdf" although it ends in .exe.
        QTest::newRow("bidi override")
            << QStringLiteral("invoice\u202Efdp.exe") << QStringLiteral("invoicefdp.exe");
        QTest::newRow("plain") << QStringLiteral("Sales report (May).pdf")
                               << QStringLiteral("Sales report (May).pdf");
    }

    void namesLandInsideTheFolder()
    {
        QFETCH(QString, name);
        QFETCH(QString, savedAs);

        const Saved saved = save("bytes", name);
        QCOMPARE(saved.error, QString());
        QCOMPARE(saved.path, QDir(m_downloads).filePath(savedAs));
        QCOMPARE(readAll(saved.path), QByteArray("bytes"));
        // Holds only if the folder was empty before this row, which the new root from setUp
        // provides.
        QCOMPARE(entries(m_downloads), QStringList{savedAs});
        // Nothing was written beside the folder.
        QCOMPARE(entries(m_root->path()), QStringList{QStringLiteral("Downloads")});
    }

    void withoutDownloadsFolderUsesDocuments()
    {
        // An empty override stands for a folder the system doesn't offer.
        AppFolders::setOverridesForTests(QString(), m_documents);
        const Saved saved = save("template", QStringLiteral("import_template.xlsx"));
        QCOMPARE(saved.error, QString());
        QCOMPARE(saved.path, QDir(m_documents).filePath(QStringLiteral("import_template.xlsx")));
        QCOMPARE(readAll(saved.path), QByteArray("template"));
    }

    void downloadsThatCannotBeMadeUsesDocuments()
    {
        // A file stands where the downloads folder would be.
        QFile blocker(m_downloads);
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        const Saved saved = save("x", QStringLiteral("a.csv"));
        QCOMPARE(saved.path, QDir(m_documents).filePath(QStringLiteral("a.csv")));
    }

    void withoutAnyFolderFails()
    {
        AppFolders::setOverridesForTests(QString(), QString());
        const Saved saved = save("x", QStringLiteral("a.csv"));
        QCOMPARE(saved.path, QString());
        QCOMPARE(saved.error,
                 QStringLiteral("No downloads or documents folder is available to save the file."));
    }

    void writeFailureReachesTheCaller()
    {
        // A directory already has the target's name, so the file can't be put there.
        QVERIFY(QDir().mkpath(QDir(m_downloads).filePath(QStringLiteral("report.pdf"))));
        const Saved saved = save("x", QStringLiteral("report.pdf"));
        QCOMPARE(saved.path, QString());
        QVERIFY2(saved.error.startsWith(QStringLiteral("Unable to save \"report.pdf\":")),
                 qPrintable(saved.error));
        // The folder part is dropped, so this meets the same directory; the synchronous form
        // throws straight to its caller.
        QVERIFY_THROWS_EXCEPTION(UserFacingError,
                                 saveBytesNow("x", QStringLiteral("reports/report.pdf")));
    }

    void linkPointingOutsideIsRefused()
    {
        QVERIFY(QDir().mkpath(m_downloads));
        const QString outside = m_root->filePath(QStringLiteral("outside.txt"));
        {
            // The inner block closes the file, so its text is on disk before the save is tried.
            QFile file(outside);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("keep me");
        }
        const QString link = QDir(m_downloads).filePath(QStringLiteral("report.pdf"));
        QVERIFY(QFile::link(outside, link));

        const Saved saved = save("overwritten", QStringLiteral("report.pdf"));
        QCOMPARE(saved.path, QString());
        QVERIFY(!saved.error.isEmpty());
        QCOMPARE(readAll(outside), QByteArray("keep me"));

        // A dangling link to outside is refused too.
        const QString dangling = QDir(m_downloads).filePath(QStringLiteral("late.pdf"));
        // The link is made although its target doesn't exist; writing through it would create
        // not-yet.txt outside the folder.
        QVERIFY(QFile::link(m_root->filePath(QStringLiteral("not-yet.txt")), dangling));
        QVERIFY(!save("x", QStringLiteral("late.pdf")).error.isEmpty());
        QVERIFY(!QFile::exists(m_root->filePath(QStringLiteral("not-yet.txt"))));
    }

    void synchronousFormWritesTheSame()
    {
        const QString path = saveBytesNow("now", QStringLiteral("x/now.txt"));
        QCOMPARE(path, QDir(m_downloads).filePath(QStringLiteral("now.txt")));
        QCOMPARE(readAll(path), QByteArray("now"));
    }
};

MIRVANTO_TEST_MAIN(TestSaveBytes)
#include "tst_save_bytes.moc"
