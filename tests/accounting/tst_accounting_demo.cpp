// The accounting walkthrough against the demo backend: the owner reviews the open period, posts
// the depreciation, recalculates the sale totals, closes it with the stock correction, reopens
// it, closes it again and locks it; reads a report and its workbook; installs the default chart
// and adds and edits an account.

#include "core/network/api_client.h"
#include "features/admin/accounting/accounting_ledger_service.h"
#include "features/admin/accounting/accounting_page.h"
#include "features/admin/accounting/accounting_periods_service.h"
#include "platform/user_facing_error.h"
#include "support/demo_backend_process.h"
#include "support/task_wait.h"
#include "support/test_main.h"
#include "support/widget_helpers.h"

#include <QJsonObject>
#include <QVBoxLayout>

using namespace mirvanto;
using namespace mirvanto::test;

// The cases run in the order they are declared and share one backend, so a case sees the changes
// made before it: the period locked by reviewsClosesReopensAndLocks is still there when
// reportsAndExports looks for a locked one. Mind this when moving or dropping a case.
class TestAccountingDemo : public TestCase
{
    Q_OBJECT

public:
    TestAccountingDemo()
        : TestCase(Reset::OncePerCase)
    {}

private:
    DemoBackendProcess m_backend;
    AccountingPeriodsService m_periods;
    AccountingLedgerService m_ledger;

    // Reads the list anew at each call and returns the first period with the status, or a default
    // one when there is none, which the id check in the first case catches.
    AccountingPeriod periodWithStatus(const QString &status)
    {
        for (const AccountingPeriod &p : waitForTask(m_periods.list()))
            if (p.status == status) return p;
        return {};
    }

private Q_SLOTS:
    void initTestCase()
    {
        // A skip here skips the other cases too, rather than failing them on a machine without the
        // backend.
        if (!DemoBackendProcess::available()) QSKIP("no demo backend");
        QString error;
        QVERIFY2(m_backend.startSignedIn(QStringLiteral("owner"), &error), qPrintable(error));
    }

    void cleanupTestCase()
    {
        // Asked again because the cleanup also runs after a skipped start, when there is nothing
        // to stop.
        if (DemoBackendProcess::available()) QVERIFY(m_backend.stop());
    }

    void reviewsClosesReopensAndLocks()
    {
        const QList<AccountingPeriod> periods = waitForTask(m_periods.list());
        QCOMPARE(periods.size(), 4);
        const AccountingPeriod open = periodWithStatus(AccountingPeriod::kOpen);
        QVERIFY(open.id > 0);
        QVERIFY(open.showClosingNotice());

        // The checklist starts with 3 blockers. Posting the depreciation leaves 2, repairing the
        // sale totals leaves 1, and that last one, negative stock, is dealt with by the close
        // itself.
        AccountingPreCloseChecklist review = waitForTask(m_periods.preClose(open.id));
        QVERIFY(!review.canClose);
        QCOMPARE(review.blockers().size(), 3);
        QVERIFY(!review.previewReport.activity.salesTrend.isEmpty());
        review = waitForTask(m_periods.postFixedAssetDepreciation(open.id));
        QCOMPARE(review.blockers().size(), 2);
        // A reason of blanks is refused, and the refusal does not spoil a second try: the same
        // call with a real reason brings the count from 2 to 1.
        QVERIFY_THROWS_EXCEPTION(UserFacingError,
                                 waitForTask(m_periods.repairSaleTotals(open.id, "  ")));
        review = waitForTask(m_periods.repairSaleTotals(open.id, QStringLiteral("Totals fixed")));
        QCOMPARE(review.blockers().size(), 1);
        QCOMPARE(review.blockers().first().code, AccountingCloseCheck::kNegativeStockBalances);

        // Without the correction the close must fail. QFAIL returns from the case, so an accepted
        // close cannot slip past, and the message is compared to make sure the stock was the
        // cause.
        try {
            waitForTask(m_periods.close(open.id, false, {}));
            QFAIL("closed with negative stock");
        } catch (const std::exception &e) {
            QCOMPARE(QString::fromUtf8(e.what()),
                     QStringLiteral("Negative stock balances block closing."));
        }
        QCOMPARE(waitForTask(m_periods.close(open.id, true, QStringLiteral("Recounted"))).status,
                 AccountingPeriod::kClosed);
        QCOMPARE(waitForTask(m_periods.reopen(open.id, QStringLiteral("Late invoice"))).status,
                 AccountingPeriod::kOpen);
        // The correction made by the first close outlasts the reopening, so the second close needs
        // neither the flag nor a reason.
        QVERIFY(waitForTask(m_periods.preClose(open.id)).canClose);
        waitForTask(m_periods.close(open.id, false, {}));
        QCOMPARE(waitForTask(m_periods.lock(open.id)).status, AccountingPeriod::kLocked);
    }

    void reportsAndExports()
    {
        const AccountingPeriod closed = periodWithStatus(AccountingPeriod::kLocked);
        const AccountingClosingReport report = waitForTask(m_periods.report(closed.id));
        QVERIFY(report.activity.salesCount > 0);
        QVERIFY(!report.details.accountMovements.isEmpty());
        const AccountingReportExport file = waitForTask(m_periods.exportExcel(closed.id));
        // An .xlsx workbook is a ZIP archive, and those begin with the bytes PK.
        QVERIFY(file.bytes.startsWith("PK"));
        QVERIFY(file.fileName.endsWith(QStringLiteral(".xlsx")));
    }

    void maintainsTheChart()
    {
        QCOMPARE(waitForTask(m_ledger.list()).size(), 57);
        // Blanks around the search text do not keep it from matching.
        QCOMPARE(waitForTask(m_ledger.list(QStringLiteral("  depreciation "))).size(), 2);
        const QList<LedgerAccount> chart = waitForTask(m_ledger.ensureDefaults());
        // The defaults bring the chart from 57 to 60 accounts. The account created below needs the
        // id of 6900 as its parent, so it is looked up in the returned chart.
        QCOMPARE(chart.size(), 60);
        qint64 header = 0;
        for (const LedgerAccount &a : chart)
            if (a.code == QStringLiteral("6900")) header = a.id;
        QVERIFY(header > 0);
        QJsonObject body{{"parent", header},          {"code", "6990"},
                         {"name", "Bank Fees"},       {"account_type", "EXPENSE"},
                         {"normal_balance", "DEBIT"}, {"description", ""},
                         {"is_posting", true},        {"is_active", true}};
        const LedgerAccount created = waitForTask(m_ledger.create(body));
        QCOMPARE(created.parentCode, QStringLiteral("6900"));
        // The body keeps its code 6990, so it serves for the rename and then as the repeated code
        // that the server refuses.
        body.insert("name", "Bank and Card Fees");
        QCOMPARE(waitForTask(m_ledger.update(created.id, body)).name,
                 QStringLiteral("Bank and Card Fees"));
        try {
            waitForTask(m_ledger.create(body));
            QFAIL("a repeated code was taken");
        } catch (...) {
            QCOMPARE(ledgerErrorMessage(std::current_exception()),
                     QStringLiteral("code: An account with this code already exists."));
        }
    }

    void thePageShowsThePeriods()
    {
        // The signed-in owner's business, as the sign-in stores it.
        if (!ApiClient::currentBusinessId())
            ApiClient::client().headers().insert(QStringLiteral("X-Business-Id"),
                                                 QStringLiteral("1"));
        QWidget host;
        auto *layout = new QVBoxLayout(&host);
        auto *page = static_cast<AccountingPage *>(createAccountingPage());
        layout->addWidget(page);
        host.resize(1400, 900);
        host.show();
        QTRY_VERIFY(!page->isLoading());
        QVERIFY2(!page->error(), qPrintable(page->error().value_or(QString())));
        // Closing and locking changed a status but not the number of periods, so the 4 of the
        // first case are still listed.
        QCOMPARE(page->periods().size(), 4);
        saveScreenshot(&host, QStringLiteral("accounting_demo_periods"));
    }
};

MIRVANTO_TEST_MAIN(TestAccountingDemo)
#include "tst_accounting_demo.moc"
