// The row actions of the sales list: which the menu offers, and what approving draft payments,
// returning to draft, deleting and pushing pending invoices do, failures included.

#include "features/admin/sales/data/sales_offline_store.h"
#include "features/admin/sales/data/sales_offline_sync.h"
#include "sales/list/sales_list_test_support.h"
#include "sales/sales_fake_backend.h"
#include "support/task_wait.h"
#include "support/test_main.h"

#include <QTest>

#include <algorithm>

using namespace mirvanto;
using namespace mirvanto::test;

namespace {

// Keeps the second half of each pair, the text shown in the menu, in menu order.
QStringList labels(const QList<std::pair<QString, QString>> &actions)
{
    QStringList out;
    for (const auto &a : actions)
        out << a.second;
    return out;
}

// Counts the GET requests for the sales collection, which the tests read as the number of times
// the list was loaded from the server since the requests were last cleared.
int fetches(const FakeServer &server)
{
    return int(server.requestsTo("GET", "/api/sales/").size());
}

} // namespace

// Drives SalesListState directly, without the list's own widgets: a test prepares server routes,
// stored offline invoices or figures, waits for one action's task, then checks the toast, the
// requests the server recorded and the state's rows and busy flags. The server is a member, so its
// routes and recorded requests have to be cleared between tests.
class TestSalesListActions : public TestCase
{
    Q_OBJECT

    FakeServer m_server;

protected:
    void setUp() override
    {
        startServer(m_server);
        // The list holds one row by default: draft invoice 7 of session 5. Tests that expect a row
        // count build on this.
        m_server.on("GET", "sales/", FakeReply::json(200, QJsonArray{invoiceRow(7, 5)}));
    }
    void tearDown() override
    {
        // A handler left in place would answer the next test's dialogs, and the one in
        // deleteAnEmptyDraft refers to a local variable of that test.
        DialogResponder::clear();
        m_server.stop();
        m_server.clearRoutes();
        m_server.clearRequests();
    }

private slots:
    void menuEntries_data()
    {
        QTest::addColumn<QByteArray>("row");
        QTest::addColumn<QStringList>("codes");
        QTest::addColumn<bool>("draftPayment");
        QTest::addColumn<QStringList>("extra"); // the entries besides Open and the downloads
        // Has no "sales.return", which is why the approved row that uses this list expects no
        // Sales Return entry while the row with that code does.
        const QStringList all = {"sales.approve", "sales.create", "sales.approved.edit",
                                 "sales.approved.view", "sales.payments"};
        QTest::newRow("pending") << QByteArray(R"({"id":-5,"status":"PENDING_SYNC","items":[{}]})")
                                 << all << false
                                 << QStringList{"Sync Pending", "Print receipt",
                                                "Save receipt as PDF"};
        // Names no status and is still treated as a draft. Its two items make the menu offer
        // Approve and not Delete.
        QTest::newRow("draft with items")
            << QByteArray(R"({"id":5,"items_count":2})") << all << false << QStringList{"Approve"};
        // The reverse case: with no items there is nothing to approve, so Delete is offered. The
        // status is in lower case and still counts as a draft here.
        QTest::newRow("empty draft")
            << QByteArray(R"({"id":5,"status":"draft"})") << all << false << QStringList{"Delete"};
        QTest::newRow("approved with a draft payment")
            << QByteArray(R"({"id":5,"status":"APPROVED","items_count":1})") << all << true
            << QStringList{"Approve Payment", "Return to Draft", "Print receipt",
                           "Save receipt as PDF"};
        QTest::newRow("approved, return right")
            << QByteArray(R"({"id":5,"status":"APPROVED","items_count":1})")
            << QStringList{"sales.return"} << false
            << QStringList{"Sales Return", "Print receipt", "Save receipt as PDF"};
        // Has the same draft payment as the "approved with a draft payment" row, but the view
        // right alone brings neither Approve Payment nor Return to Draft.
        QTest::newRow("approved, no edit right")
            << QByteArray(R"({"id":5,"status":"APPROVED","items_count":1})")
            << QStringList{"sales.approved.view"} << true
            << QStringList{"Print receipt", "Save receipt as PDF"};
        // Without a single permission code the menu still has Open Invoice and the four downloads.
        QTest::newRow("draft, no rights")
            << QByteArray(R"({"id":5,"items_count":1})") << QStringList{} << false << QStringList{};
    }
    void menuEntries()
    {
        QFETCH(QByteArray, row);
        QFETCH(QStringList, codes);
        QFETCH(bool, draftPayment);
        QFETCH(QStringList, extra);
        ListHarness list(
            SalesAccess::fromPermissionCodes(false, QSet<QString>(codes.begin(), codes.end())));
        // Filed under sale 5, the id of the approved rows, and before rowActions is called, since
        // the menu is built from these figures.
        if (draftPayment) list.state->figures.draftPaymentIdsBySale.insert(5, {31});
        const QStringList shown =
            labels(list.state->rowActions(QJsonDocument::fromJson(row).object()));
        QStringList expected{"Open Invoice"};
        expected << extra;
        // The menu's order: Approve Payment and Return to Draft come before the downloads,
        // Delete after them.
        const bool deleteLast = expected.removeAll("Delete") > 0;
        // For the "empty draft" row the list is now Open Invoice alone, as Delete was taken out
        // above. The four downloads follow and Delete goes back on the end, six entries in all.
        expected << "Download PDF"
                 << "Download PNG"
                 << "Download PDF + Images"
                 << "Download PNG + Images";
        if (deleteLast) expected << "Delete";
        // Compares the order as well as the entries.
        QCOMPARE(shown, expected);
    }

    // Each draft payment is tried; the refused one is named and the list reloads.
    void approvingPaymentsNamesFailuresAndReloads()
    {
        // The refusal sits between two successes, so the test also shows that payment 33 is still
        // tried after 32 has failed.
        m_server.on("POST", "customer-payments/31/approve/", FakeReply::json(200, QJsonObject{}));
        m_server.on("POST", "customer-payments/32/approve/",
                    FakeReply::json(400, QJsonObject{{"detail", "Payment account is closed."}}));
        m_server.on("POST", "customer-payments/33/approve/", FakeReply::json(200, QJsonObject{}));
        ListHarness list;
        // The reload needs a chosen session: without one the server's rows are not listed, as the
        // end of syncAllSaysWhatHoldsTheQueue shows.
        list.state->selectedSessionId = 5;
        list.state->figures.draftPaymentIdsBySale.insert(7, {31, 32, 33});
        confirmDialogs();
        waitForTask(list.state->approveDraftPaymentForSale(invoiceRow(7, 5)));
        // Takes the requests of every path and keeps the POSTs, so an approval sent twice, out of
        // order or to another address would show up in the comparison.
        const auto posts = m_server.requests();
        QStringList approved;
        for (const FakeRequest &r : posts)
            if (r.method == "POST") approved << r.path;
        QCOMPARE(approved, (QStringList{"/api/customer-payments/31/approve/",
                                        "/api/customer-payments/32/approve/",
                                        "/api/customer-payments/33/approve/"}));
        // Of the three payments 32 is named, which leaves 31 and 33 as the "2 other".
        QCOMPARE(
            toastText(),
            QStringLiteral("Approve payment failed: payment #32 (Payment account is closed.). 2 "
                           "other payment(s) approved."));
        // One reload serves the whole batch, not one for each payment.
        QCOMPARE(fetches(m_server), 1);
        // The busy flag has to drop after a partial failure too, or the action would stay blocked.
        QVERIFY(!list.state->approvingPayment);

        // Declined: nothing is sent.
        m_server.clearRequests();
        confirmDialogs(false);
        waitForTask(list.state->approveDraftPaymentForSale(invoiceRow(7, 5)));
        // Counts requests of every method, so this rules out a reload as well as an approval.
        QCOMPARE(m_server.requestCount(), 0);
    }

    void returnToDraftTexts_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("text");
        QTest::newRow("detail") << QByteArray(R"({"detail":"Invoice is locked."})")
                                << "Invoice is locked.";
        // When the error is a list, its first entry is shown and "Other" is dropped.
        QTest::newRow("first of a list")
            << QByteArray(R"({"non_field_errors":["Period closed.","Other"]})") << "Period closed.";
        QTest::newRow("no body") << QByteArray() << "Return to Draft failed.";
    }
    void returnToDraftTexts()
    {
        QFETCH(QByteArray, body);
        // An empty body column stands for a 409 that carries nothing; the other rows are sent as
        // the JSON of a 400.
        m_server.on("POST", "sales/7/return-to-draft/",
                    body.isEmpty() ? FakeReply::empty(409) : FakeReply::json(400, body));
        ListHarness list;
        confirmDialogs();
        waitForTask(list.state->returnApprovedInvoiceToDraft(invoiceRow(7, 5, {}, "APPROVED")));
        const QString shown = toastText();
        QFETCH(QString, text);
        // The text column is compared for the rows that have a body; for the bare 409 any text in
        // the toast will do.
        if (body.isEmpty())
            QVERIFY2(!shown.isEmpty(), "a failure without a body still says something");
        else
            QCOMPARE(shown, text);
        // A refused return sends no request for the list.
        QCOMPARE(fetches(m_server), 0);
    }

    void deleteAnEmptyDraft()
    {
        m_server.on("DELETE", "sales/9/", FakeReply::empty(204));
        ListHarness list;
        list.state->selectedSessionId = 5;
        QString message;
        // Replaces confirmDialogs because the question has to be read as well as answered. The
        // text is taken before the click, which may close the dialog.
        DialogResponder::set([&message](QDialog *dialog) {
            message = widgetText(dialog->findChild<QWidget *>("confirmMessage"));
            dialog->findChild<QAbstractButton *>("confirmButton")->click();
        });
        QJsonObject row = invoiceRow(9, 5);
        // With no invoice number the question falls back to "INV#" and the id, here INV#9.
        row.remove("invoice_no");
        waitForTask(list.state->confirmDelete(row));
        QCOMPARE(message, QStringLiteral("Are you sure you want to delete INV#9?"));
        QCOMPARE(m_server.requestsTo("DELETE", "/api/sales/9/").size(), 1);
        QCOMPARE(fetches(m_server), 1);

        // A draft with items is not deleted, whatever the menu said.
        row.insert("items_count", 1);
        // The handler would still press confirm, so it is the check in confirmDelete that keeps
        // the count at the one request from the first deletion.
        waitForTask(list.state->confirmDelete(row));
        QCOMPARE(m_server.requestsTo("DELETE", "/api/sales/9/").size(), 1);
    }

    // The row has an id and a status but no client id, the key under which the offline store finds
    // an invoice. The action must stop before any request and leave its busy flag down.
    void syncOneNeedsAClientId()
    {
        ListHarness list;
        waitForTask(list.state->syncSinglePendingOfflineInvoice(
            QJsonObject{{"id", -3}, {"status", "PENDING_SYNC"}}));
        QCOMPARE(toastText(), QStringLiteral("Offline invoice client id is missing."));
        QCOMPARE(m_server.requestCount(), 0);
        QVERIFY(!list.state->syncingPending);
    }

    // A row's Sync pressed while the background push runs waits for that push: the invoice
    // goes to the server once and the list says what became of it, never "already running".
    void syncOneJoinsARunningPush_data()
    {
        QTest::addColumn<int>("fault"); // on every create of the invoice
        QTest::addColumn<bool>("synced");
        using F = SalesFakeBackend::Fault;
        QTest::newRow("sent by the running push") << int(F::None) << true;
        QTest::newRow("refused") << int(F::Error500) << false;
    }
    void syncOneJoinsARunningPush()
    {
        QFETCH(int, fault);
        QFETCH(bool, synced);
        const QString clientId = QStringLiteral("offline-r");
        const QJsonObject invoice = pendingInvoice(clientId, QJsonArray{productItem(-5, 20, "1")});
        // Stored before the push starts, so the running push finds it in the queue.
        SalesOfflineStore::upsertPendingInvoice(invoice);
        SalesFakeBackend backend(m_server);
        backend.install();
        // The fault applies to creating the sale and to nothing else, so the other calls of the
        // push and the list's reload still succeed.
        backend.setFaultPlan([fault](const FakeRequest &r) {
            return r.method == "POST" && r.path == "/api/sales/" ? SalesFakeBackend::Fault(fault)
                                                                 : SalesFakeBackend::Fault::None;
        });
        ListHarness list;
        list.state->selectedSessionId = 5;
        // The push is already under way when the call returns. The check that follows runs before
        // anything waits, so the row's Sync is sure to meet a running push.
        auto running = SalesOfflineSync::syncPendingInvoices();
        QVERIFY(SalesOfflineSync::isPushRunning());
        waitForTask(list.state->syncSinglePendingOfflineInvoice(invoice));
        // Both tasks must be finished before the store and the backend are looked at; otherwise
        // the push could still change them.
        waitForTask(std::move(running));
        QVERIFY(!list.state->syncingPending);
        QVERIFY2(!toastText().contains("already running"), qPrintable(toastText()));
        if (synced) {
            QCOMPARE(toastText(), QStringLiteral("Offline invoice synced."));
            // A synced invoice leaves the offline store, so the lookup comes back empty.
            QVERIFY(!SalesOfflineStore::pendingInvoice(clientId));
            // Counts by client id and by drafts created: one of each means the second Sync did not
            // send the invoice again.
            QCOMPARE(backend.salesWithClientId(clientId).size(), 1);
            QCOMPARE(backend.createdDrafts(), 1);
            // Reloaded: the row is the server's invoice now.
            const qint64 id = backend.salesWithClientId(clientId).first().value("id").toInteger();
            QVERIFY(std::any_of(
                list.state->rows.cbegin(), list.state->rows.cend(),
                [id](const QJsonObject &row) { return row.value("id").toInteger() == id; }));
            return;
        }
        QVERIFY2(toastText().startsWith("Sync failed: ") && toastText().contains("500"),
                 qPrintable(toastText()));
        QVERIFY(backend.salesWithClientId(clientId).isEmpty());
        // A refused invoice stays in the store with its item, so it can be sent later, and carries
        // the server's error.
        const auto record = SalesOfflineStore::pendingInvoice(clientId);
        QVERIFY(record);
        QCOMPARE(record->value("items").toArray().size(), 1);
        const QString error = record->value("offline_sync_error").toString();
        QVERIFY2(error.contains("500") && !error.contains("already running"), qPrintable(error));
        // The running push asked, then this one: neither left anything behind.
        QCOMPARE(m_server.requestsTo("POST", "/api/sales/").size(), 2);
    }

    // Even with an empty queue the action reloads the list once and drops its busy flag.
    void syncAllWithNothingPending()
    {
        ListHarness list;
        list.state->selectedSessionId = 5;
        waitForTask(list.state->syncPendingOfflineInvoices());
        QCOMPARE(toastText(), QStringLiteral("No offline invoices are pending sync."));
        QCOMPARE(fetches(m_server), 1);
        QVERIFY(!list.state->syncingPending);
    }

    // "Sync Pending" says what holds the queue: a server that refused an invoice is named with
    // its error, and that invoice is listed even in another session's list (its own may be
    // gone); only a queue the server never answered is "waiting for connection".
    void syncAllSaysWhatHoldsTheQueue_data()
    {
        QTest::addColumn<bool>("refused");
        QTest::newRow("server refused it") << true;
        QTest::newRow("server unreachable") << false;
    }
    void syncAllSaysWhatHoldsTheQueue()
    {
        QFETCH(bool, refused);
        QJsonObject invoice = pendingInvoice(QStringLiteral("offline-h"));
        // With a server sale id already recorded, the sync asks for sales/77/, so the reply to
        // that one route decides whether the invoice counts as refused or unanswered.
        invoice.insert("offline_server_sale_id", 77);
        // Session 99 is not the one shown below, so this invoice cannot get into the list by
        // belonging to the chosen session.
        invoice.insert("session", 99);
        SalesOfflineStore::upsertPendingInvoice(invoice);
        if (refused)
            m_server.on("GET", "sales/77/",
                        FakeReply::json(404, QJsonObject{{"detail", "No Sale matches the given "
                                                                    "query."}}));
        else
            m_server.on("GET", "sales/77/", FakeReply::dropped());
        ListHarness list;
        list.state->selectedSessionId = 5;
        waitForTask(list.state->syncPendingOfflineInvoices());
        const QString number = invoice.value("invoice_no").toString();
        if (!refused) {
            QCOMPARE(toastText(),
                     QStringLiteral("Pending invoices are still waiting for connection."));
            QCOMPARE(list.state->rows.size(), 1); // the server's own row of session 5
            return;
        }
        QVERIFY2(toastText().startsWith(QStringLiteral("1 pending invoice could not be synced. ") +
                                        number + QStringLiteral(": ")),
                 qPrintable(toastText()));
        QVERIFY2(toastText().contains("404"), qPrintable(toastText()));
        // The server's invoice 7 and the refused offline invoice.
        QCOMPARE(list.state->rows.size(), 2);
        QVERIFY(std::any_of(
            list.state->rows.cbegin(), list.state->rows.cend(),
            [](const QJsonObject &row) { return row.value("offline_client_id") == "offline-h"; }));
        // With no session to show, it is still listed.
        list.state->selectedSessionId.reset();
        waitForTask(list.state->fetch());
        // With no session the server's invoice 7 drops out and the refused one remains, so the
        // count goes from 2 to 1.
        QCOMPARE(list.state->rows.size(), 1);
    }

    // While the background push holds the queue the list says it is syncing (not that nothing
    // is pending) and reloads once that push is done.
    void syncAllWhileABackgroundPushRuns()
    {
        SalesOfflineStore::upsertPendingInvoice(pendingInvoice(QStringLiteral("offline-z")));
        // The delay keeps the push in flight while the list's own Sync is pressed and answered.
        m_server.on("POST", "sales/",
                    FakeReply::json(500, QJsonObject{{"detail", "Busy."}}).delayed(700));
        auto background = SalesOfflineSync::syncPendingInvoices();
        QTRY_VERIFY(SalesOfflineSync::isPushRunning());
        ListHarness list;
        list.state->selectedSessionId = 5;
        waitForTask(list.state->syncPendingOfflineInvoices());
        QCOMPARE(
            toastText(),
            QStringLiteral(
                "Pending invoices are syncing now. The list will refresh when they are done."));
        // The list has loaded once for the press itself; the second load belongs to the end of the
        // background push.
        QCOMPARE(fetches(m_server), 1);
        waitForTask(std::move(background));
        // Polled, because the reload follows the push and is not part of the task awaited above.
        QTRY_COMPARE(fetches(m_server), 2);
    }
};

MIRVANTO_TEST_MAIN(TestSalesListActions)
#include "tst_sales_list_actions.moc"
