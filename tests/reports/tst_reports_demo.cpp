// The reports walkthrough against the demo backend: the owner changes report, period and branch
// and saves both exports; the manager sees the exports locked.

#include "core/network/api_client.h"
#include "features/admin/reports/reports_page.h"
#include "platform/app_folders.h"
#include "shared/ui/tillora_button.h"
#include "support/demo_backend_process.h"
#include "support/task_wait.h"
#include "support/test_main.h"
#include "support/widget_helpers.h"

#include <QComboBox>
#include <QDir>
#include <QTemporaryDir>
#include <QVBoxLayout>

using namespace mirvanto;
using namespace mirvanto::test;

// Each test starts its own backend through signInAndOpen, so the two sign-ins share no process or
// page. The three pointers hold what one test needs and tearDown releases them in a fixed order.
class TestReportsDemo : public TestCase
{
    Q_OBJECT

    std::unique_ptr<DemoBackendProcess> m_backend;
    std::unique_ptr<QTemporaryDir> m_folders;
    std::unique_ptr<QWidget> m_host;

protected:
    void setUp() override
    {
        // The folder overrides point into this temporary directory, so exports land where the test
        // can list them and vanish with it.
        m_folders = std::make_unique<QTemporaryDir>();
        AppFolders::setOverridesForTests(m_folders->filePath("Downloads"),
                                         m_folders->filePath("Documents"));
    }
    void tearDown() override
    {
        // The page goes before the backend it talks to, and the overrides are cleared before the
        // directory they name is deleted. m_backend is still null when a test was skipped before
        // signing in.
        m_host.reset();
        if (m_backend) QVERIFY(m_backend->stop());
        m_backend.reset();
        AppFolders::resetForTests();
        m_folders.reset();
    }

    // Returns a page owned by m_host, valid until tearDown, or null when the backend did not start
    // signed in. Callers check for null before using it.
    ReportsPage *signInAndOpen(const QString &user)
    {
        m_backend = std::make_unique<DemoBackendProcess>();
        QString error;
        if (!m_backend->startSignedIn(user, &error)) {
            // QVERIFY expands to a plain return and cannot be used in a function that returns a
            // value, so the reason is logged and null reports the failure.
            qWarning("%s", qPrintable(error));
            return nullptr;
        }
        m_host = std::make_unique<QWidget>();
        m_host->resize(1400, 950);
        auto *layout = new QVBoxLayout(m_host.get());
        layout->setContentsMargins(0, 0, 0, 0);
        auto *page = new ReportsPage(m_host.get());
        layout->addWidget(page);
        m_host->show();
        return page;
    }

    // Three loads can run separately, and the page counts as ready when none is pending. Exports
    // are not covered, which is why they are awaited through isExporting.
    static bool settled(ReportsPage *page)
    {
        return !page->isLoading() && !page->isLoadingReport() &&
               page->permissionsState() != ReportsPage::Permissions::Loading;
    }

private Q_SLOTS:
    void ownerBrowsesAndExports()
    {
        if (!DemoBackendProcess::available()) QSKIP("no demo backend");
        ReportsPage *page = signInAndOpen(QStringLiteral("owner"));
        QVERIFY(page);
        QTRY_VERIFY_WITH_TIMEOUT(settled(page), 15000);
        QVERIFY2(!page->error(), qPrintable(page->error().value_or(QString())));
        QCOMPARE(page->reports().size(), 10);
        QCOMPARE(page->selectedKey(), QStringLiteral("profit-loss"));
        QVERIFY(page->summaryRows().size() >= 4);

        page->selectReport(QStringLiteral("financial-position"));
        QTRY_VERIFY(settled(page));
        QVERIFY(page->sections().size() > 1);
        QVERIFY(!page->error());

        const QDate today = QDate::currentDate();
        waitForTask(page->setDateRange(today.addDays(-3), today));
        QVERIFY(!page->error());
        auto *branch = findByName<QComboBox>(page, "reportsBranchFilter");
        QVERIFY(branch);
        QVERIFY(branch->count() >= 3);
        // Qt emits activated for a user's choice and not for setCurrentIndex, so the signal is
        // sent by hand. Index 2 is the third entry, hence the count check above.
        branch->setCurrentIndex(2);
        Q_EMIT branch->activated(2);
        QTRY_VERIFY(settled(page));
        QVERIFY(page->branchName() != QStringLiteral("All allowed branches"));

        page->selectReport(QStringLiteral("sales"));
        QTRY_VERIFY(settled(page));
        click(findByName(page, "reportsExportExcel"));
        // The argument picks the export, false for Excel and true for PDF. The wait only shows
        // that the export ended; the files listed below show that it saved something.
        QTRY_VERIFY(!page->isExporting(false));
        click(findByName(page, "reportsExportPdf"));
        QTRY_VERIFY_WITH_TIMEOUT(!page->isExporting(true), 15000);
        const QStringList saved = QDir(m_folders->filePath("Downloads")).entryList(QDir::Files);
        QCOMPARE(saved.size(), 2);
        for (const QString &name : saved) {
            QFile file(QDir(m_folders->filePath("Downloads")).filePath(name));
            QVERIFY(file.open(QIODevice::ReadOnly));
            const QByteArray head = file.read(4);
            // An Excel workbook is a ZIP archive and starts with PK, 3, 4, while a PDF starts with
            // %PDF, so four bytes tell a real export from an empty or wrong file.
            QVERIFY2(head == QByteArray("PK\x03\x04", 4) || head == QByteArray("%PDF"),
                     qPrintable(name));
        }
        QVERIFY(saved.join(' ').contains(QStringLiteral("sales ")));
    }

    void managerSeesExportsLocked()
    {
        if (!DemoBackendProcess::available()) QSKIP("no demo backend");
        ReportsPage *page = signInAndOpen(QStringLiteral("manager"));
        QVERIFY(page);
        QTRY_VERIFY_WITH_TIMEOUT(settled(page), 15000);
        // The manager still gets a report, so the lock concerns the exports and not the page.
        QVERIFY(page->report());
        QCOMPARE(findByName<TilloraButton>(page, "reportsExportExcel")->label(),
                 QStringLiteral("Export Locked"));
        QCOMPARE(findByName<TilloraButton>(page, "reportsExportPdf")->label(),
                 QStringLiteral("PDF Locked"));
        QVERIFY(!findByName(page, "reportsExportExcel")->isEnabled());
    }
};

MIRVANTO_TEST_MAIN(TestReportsDemo)
#include "tst_reports_demo.moc"
