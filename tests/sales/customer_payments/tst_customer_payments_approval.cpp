/*
 * Checks how the payments page approves draft receipts: the confirmation, one request per draft
 * row, the stop at the first failure, the toast and the fresh read of the history. setUp() only
 * starts the server; openWith() then lists one receipt of drafts, adds an approve route for each
 * and opens the page. A test can override one of those routes afterwards to make a row fail or
 * answer slowly. Outcomes are read from the request log, the active toast and the page's approving
 * state.
 */
#include "customer_payments_fixture.h"

#include "platform/dialogs.h"
#include "shared/ui/tillora_toasts.h"
#include "support/task_wait.h"
#include "support/test_main.h"

#include <QTest>

using namespace mirvanto;
using namespace mirvanto::test;

namespace {

// Gives empty text when no toast is showing, so a comparison with a message fails instead of
// reading a null widget.
QString toast()
{
    QWidget *t = TilloraToasts::activeToast();
    return t ? t->property("message").toString() : QString();
}

// `count` draft rows of customer 7 in one receipt: ids 11, 12, ...
QJsonArray draftReceipt(int count)
{
    // The rows differ only in their id. The same customer, date, note and creation time let the
    // page put them into one receipt, which openWith() requires.
    QJsonArray rows;
    for (int i = 0; i < count; ++i)
        rows.append(QJsonObject{{"id", 11 + i},
                                {"customer", 7},
                                {"customer_name", "Amina Hassan"},
                                {"status", "DRAFT"},
                                {"payment_date", "2024-05-02"},
                                {"note", "Counter"},
                                {"currency", "USD"},
                                {"amount", "10.00"},
                                {"amount_usd", "10.00"},
                                {"created_at", "2024-05-02T10:05:00Z"}});
    return rows;
}

} // namespace

class TestCustomerPaymentsApproval : public TestCase
{
    Q_OBJECT

    CustomerPaymentsFixture m_f;

    CostumerPaymentsPage *openWith(int drafts, SalesAccessPtr access = SalesAccess::admin())
    {
        // Replaces the empty history from start() before the page opens, so that its first load
        // already brings the drafts.
        m_f.server.on("GET", "customer-payments/", FakeReply::json(200, draftReceipt(drafts)));
        for (int id = 11; id < 11 + drafts; ++id)
            m_f.server.on("POST", QStringLiteral("customer-payments/%1/approve/").arg(id),
                          FakeReply::json(200, QJsonObject{}));
        CostumerPaymentsPage *page = m_f.open({}, std::move(access));
        // Tests take historyGroups().first(), so anything but exactly one receipt is reported as a
        // failed opening.
        if (page && page->historyGroups().size() != 1) return nullptr;
        return page;
    }

protected:
    void setUp() override { QVERIFY(m_f.start()); }
    void tearDown() override
    {
        DialogResponder::clear();
        m_f.stop();
    }

private Q_SLOTS:
    // The confirmation counts the draft rows; "Approve" sends one approval per row, in order.
    void approvesAGroup_data()
    {
        QTest::addColumn<int>("drafts");
        QTest::addColumn<QString>("message");
        QTest::newRow("one row") << 1 << "Payment approved.";
        QTest::newRow("three rows") << 3 << "Payments approved.";
    }
    void approvesAGroup()
    {
        QFETCH(int, drafts);
        QFETCH(QString, message);
        CostumerPaymentsPage *page = openWith(drafts);
        QVERIFY(page);
        QString rows;
        // `rows` stays empty if the confirmation never opens, so the later comparison with "3
        // payment row(s)" also proves that it was shown.
        DialogResponder::set([&rows](QDialog *d) {
            if (d->objectName() != QStringLiteral("confirmApprovalDialog")) return;
            rows = widgetText(findByName<QWidget>(d, QStringLiteral("confirmValueRows")));
            click(findByName<QWidget>(d, QStringLiteral("confirmApprovalApprove")));
        });
        // Opening the page has already read the history, so the count is taken now and only a read
        // made after the approval can raise it.
        const int reads = m_f.server.requestsTo("GET", "customer-payments/").size();
        waitForTask(page->confirmApprovePaymentGroup(page->historyGroups().first()));
        QCOMPARE(rows, QString::number(drafts) + QStringLiteral(" payment row(s)"));
        QList<int> expected;
        // Three drafts give 11, 12, 13; comparing lists checks the order as well as the number of
        // requests.
        for (int id = 11; id < 11 + drafts; ++id)
            expected << id;
        QCOMPARE(m_f.approvedIds(), expected);
        QCOMPARE(toast(), message);
        QVERIFY(m_f.server.requestsTo("GET", "customer-payments/").size() > reads);
        QVERIFY(!page->approvingPaymentId());
    }

    // Cancelling stops the run before its first request, so neither of the two drafts is approved.
    void cancelSendsNothing()
    {
        CostumerPaymentsPage *page = openWith(2);
        QVERIFY(page);
        DialogResponder::set([](QDialog *d) {
            click(findByName<QWidget>(d, QStringLiteral("confirmApprovalCancel")));
        });
        waitForTask(page->confirmApprovePaymentGroup(page->historyGroups().first()));
        QVERIFY(m_f.approvedIds().isEmpty());
    }

    // The second of three fails: the first stays approved, the third is not sent, and the
    // message says how far it went; the history is read again so the approved row shows.
    void failureStopsTheRun()
    {
        CostumerPaymentsPage *page = openWith(3);
        QVERIFY(page);
        // Has to follow openWith(), which gave this same address a 200; the later route replaces
        // it.
        m_f.server.on("POST", "customer-payments/12/approve/",
                      FakeReply::json(400, QJsonObject{{"detail", "Account inactive"}}));
        const int reads = m_f.server.requestsTo("GET", "customer-payments/").size();
        // Calls the run with ids directly, so no confirmation has to be answered. Id 12 appears
        // among the requests because it was sent and refused; 13 is missing because the run ended
        // there.
        waitForTask(page->approveDraftPaymentIds({11, 12, 13}));
        QCOMPARE(m_f.approvedIds(), (QList<int>{11, 12}));
        QCOMPARE(toast(),
                 QStringLiteral("Approved 1 of 3 payments. Approval failed: Account inactive"));
        QVERIFY(m_f.server.requestsTo("GET", "customer-payments/").size() > reads);
        QVERIFY(!page->isApproving());
    }

    // Without the payments right nothing opens and nothing is sent; the action is disabled.
    void needsTheRight()
    {
        // With "sales.view" alone the receipt is still listed, so its approve button can be found
        // and seen to be disabled.
        CostumerPaymentsPage *page =
            openWith(2, SalesAccess::fromPermissionCodes(false, {"sales.view"}));
        QVERIFY(page);
        bool asked = false;
        DialogResponder::set([&asked](QDialog *) { asked = true; });
        auto *approve = findByName<QWidget>(page, QStringLiteral("approveGroup11"));
        QVERIFY(approve && !approve->isEnabled());
        // Both methods are called directly, because a disabled button alone would not show that
        // they check the right themselves.
        waitForTask(page->confirmApprovePaymentGroup(page->historyGroups().first()));
        waitForTask(page->approveDraftPaymentIds({11}));
        QVERIFY(!asked);
        QVERIFY(m_f.approvedIds().isEmpty());
        QCOMPARE(toast(),
                 QStringLiteral("You do not have permission to approve customer payments."));
    }

    // While a run goes on, a second one does nothing and every approve control is disabled.
    void oneRunAtATime()
    {
        CostumerPaymentsPage *page = openWith(1);
        QVERIFY(page);
        // Holding the reply back for 300 ms leaves time to look at the page while the first run is
        // still waiting.
        m_f.server.on("POST", "customer-payments/11/approve/",
                      FakeReply::json(200, QJsonObject{}).delayed(300));
        // Not waited for yet; the task is kept so that it can be finished after the second call.
        auto first = page->approveDraftPaymentIds({11});
        // Waits until the page has marked id 11, so that the second call is sure to meet a run in
        // progress.
        QTRY_COMPARE(page->approvingPaymentId().value_or(0), 11);
        auto *approve = findByName<QWidget>(page, QStringLiteral("approveGroup11"));
        QVERIFY(approve && !approve->isEnabled());
        waitForTask(page->approveDraftPaymentIds({11}));
        waitForTask(std::move(first));
        // Two calls for the same id leave a single request in the log.
        QCOMPARE(m_f.approvedIds(), (QList<int>{11}));
    }
};

MIRVANTO_TEST_MAIN(TestCustomerPaymentsApproval)
#include "tst_customer_payments_approval.moc"
