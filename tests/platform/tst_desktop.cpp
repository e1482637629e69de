/*
 * Checks which web addresses and local files the desktop helpers agree to open. A
 * DesktopLaunchRecorder alive in the test notes what would have been launched, so both the
 * returned value and the recorded list can be compared; its launchResult sets how the pretend
 * launch ends.
 */
#include "support/test_main.h"

#include "platform/desktop.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QUrl>

using namespace mirvanto;

class DesktopTest : public mirvanto::test::TestCase
{
    Q_OBJECT

private Q_SLOTS:
    void browserOpensOnlyHttps_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("opened");
        QTest::newRow("https") << "https://example.com/pay?x=1" << true;
        QTest::newRow("HTTPS upper case") << "HTTPS://example.com/" << true;
        QTest::newRow("http") << "http://example.com/" << false;
        QTest::newRow("file") << "file:///etc/passwd" << false;
        QTest::newRow("javascript") << "javascript:alert(1)" << false;
        // The scheme is right here, so this row fails unless the host is checked as well.
        QTest::newRow("no host") << "https:///path" << false;
        QTest::newRow("relative") << "/admin" << false;
        QTest::newRow("empty") << "" << false;
    }
    void browserOpensOnlyHttps()
    {
        QFETCH(QString, url);
        QFETCH(bool, opened);
        // Created for each row, so the list starts empty and its size counts this call alone.
        DesktopLaunchRecorder recorder;
        QCOMPARE(openUrlInBrowser(QUrl(url)), opened);
        QCOMPARE(recorder.openedUrls.size(), opened ? 1 : 0);
        if (opened) QCOMPARE(recorder.openedUrls.first(), QUrl(url));
    }

    void localFileOpensOnlyExistingFiles()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("invoice.pdf");
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("%PDF-1.4");
        f.close();

        DesktopLaunchRecorder recorder;
        QVERIFY(openLocalFile(path));
        QVERIFY(!openLocalFile(dir.filePath("missing.pdf")));
        QVERIFY(!openLocalFile(dir.path())); // a folder
        QVERIFY(!openLocalFile(QString()));
        // One entry after four calls: the missing file, the folder and the empty path were refused
        // before any launch was attempted.
        QCOMPARE(recorder.openedFiles, QStringList{QFileInfo(path).absoluteFilePath()});

        recorder.launchResult = false; // as when no application opens it
        QVERIFY(!openLocalFile(path));
    }

    // The same kind of address returns true while a recorder exists.
    void testModeNeverLaunches()
    {
        // No recorder: the test-mode guard still keeps anything from launching.
        QVERIFY(!openUrlInBrowser(QUrl("https://example.com/")));
    }
};

MIRVANTO_TEST_MAIN(DesktopTest)
#include "tst_desktop.moc"
