/*
 * Drives the sale editor screen against a fake HTTP server and checks what the user sees and what
 * the server receives. Each scenario registers canned replies, opens the editor through show(),
 * lets a DialogResponder answer the dialogs that pop up, and then compares the editor's state, the
 * toast and the recorded requests. Replies have to be registered before the step that triggers the
 * request, and many tests swap a route once the editor has loaded, to play a change on the server.
 * The fake server and the dialog counter are shared by the test functions, so setUp and tearDown
 * reset them.
 */
#include "core/theme/app_text_styles.h"
#include "core/theme/theme_controller.h"
#include "features/admin/sales/data/sales_offline_store.h"
#include "features/admin/sales/editor/sale_editor_approval.h"
#include "features/admin/sales/editor/sale_editor_loader.h"
#include "features/admin/sales/editor/sale_editor_new_invoice_flow.h"
#include "features/admin/sales/editor/sale_editor_screen.h"
#include "features/admin/sales/editor/sale_editor_session_gate.h"
#include "features/admin/sales/editor/sale_editor_state.h"
#include "features/admin/sales/sales_access.h"
#include "features/admin/sales/sales_invoice_create_dialog.h"
#include "features/admin/sales/sales_service_api.h"
#include "platform/dialogs.h"
#include "platform/user_facing_error.h"
#include "sales/sales_test_support.h"
#include "shared/ui/tillora_toasts.h"
#include "shared/widgets/document_editor/tillora_document_editor.h"
#include "support/fake_server.h"
#include "support/fit_check.h"
#include "support/task_wait.h"
#include "support/test_main.h"
#include "support/theme_follow.h"
#include "support/widget_helpers.h"

#include <QJsonArray>
#include <QPointer>
#include <QTest>

#include <QCoroTimer>

#include <chrono>
#include <memory>

using namespace mirvanto;
using namespace mirvanto::test;

namespace {

// Builds a sale as the server would send it. Line i gets id 100 + i, product 10 + i and the name
// "Product i+1", so lines = 2 gives ids 100 and 101 for products 10 and 11. With lines = 0 the
// items array is present but empty. The invoice number follows the id: 5 becomes "INV-5", which
// later tests expect in their texts.
QJsonObject invoice(qint64 id, const QString &status = QStringLiteral("DRAFT"), int lines = 1)
{
    QJsonArray items;
    for (int i = 0; i < lines; ++i)
        items.append(QJsonObject{{"id", 100 + i},
                                 {"line_type", "PRODUCT"},
                                 {"product", 10 + i},
                                 {"product_name", QStringLiteral("Product %1").arg(i + 1)},
                                 {"qty", "2"},
                                 {"unit_code", "pcs"},
                                 {"unit_currency", "USD"},
                                 {"unit_price_usd", "5"}});
    return QJsonObject{{"id", id},
                       {"status", status},
                       {"invoice_no", QStringLiteral("INV-%1").arg(id)},
                       {"currency", "USD"},
                       {"issue_date", "2026-12-01"},
                       {"due_date", "2026-12-08"},
                       {"warehouse", 7},
                       {"warehouse_name", "Main Store"},
                       {"business", 1},
                       {"customer", 3},
                       {"customer_name", "Amina Yusuf"},
                       {"paid_usd", "0"},
                       {"items", items}};
}

// The id and name match the warehouse fields of invoice(). createsInvoice relies on the 7 when it
// checks the create request and the stock request that follows.
QJsonObject warehouse()
{
    return QJsonObject{{"id", 7}, {"name", "Main Store"}, {"business", 1}, {"is_active", true}};
}

// Keeps the opened editor alive for a test. Only the scope is held by an owning pointer, and the
// screen was handed to it, so use the screen pointer only while this object lives. Store the
// result of show() in a local variable, because a temporary would destroy the scope at the end of
// the statement.
struct Shown
{
    std::unique_ptr<SalesAccessScope> scope;
    SaleEditorScreen *screen = nullptr;
};

// A reply that comes well after the limit of the requests that follow, which it shortens to two
// seconds: ample for the prompt answers among them (the header's save), short of this one.
FakeReply lateAnswer(const FakeReply &reply)
{
    // The shorter limit applies as soon as this function is called, which is while the route is
    // being registered and not when its request arrives. The callers therefore use it after the
    // editor has loaded. With a limit of 2000 ms and an answer after 5000 ms, the client gives up
    // about three seconds before the reply would come.
    SalesServiceApi::setTimeoutForTests(2000);
    return reply.delayed(5000);
}

// Default parameters start the new invoice path with its session check, while server(id) opens an
// existing sale. Loading goes on after this returns, so callers wait on the screen's state before
// they act.
Shown show(SaleEditorScreen::Params params, SalesAccessPtr access = SalesAccess::admin())
{
    Shown s;
    s.screen = new SaleEditorScreen(std::move(params));
    s.scope = std::make_unique<SalesAccessScope>(access, s.screen);
    s.scope->resize(1500, 900);
    s.scope->show();
    return s;
}

// Sets just the sale id and leaves the other parameters at their defaults, which makes the editor
// load that sale with GET.
SaleEditorScreen::Params server(qint64 id)
{
    SaleEditorScreen::Params p;
    p.saleId = id;
    return p;
}

// Gives an empty string when no toast is up, so a comparison fails with a readable difference
// instead of dereferencing a null pointer.
QString toastMessage()
{
    QWidget *toast = TilloraToasts::activeToast();
    return toast ? toast->property("message").toString() : QString();
}

// The card is looked up only once the gate itself is visible, because && stops at the first false.
// That makes the function fit for polling with QTRY_VERIFY while the session check is still
// running.
bool gateCardShown(const SaleEditorScreen *screen)
{
    return screen->sessionGate()->isVisible() &&
           findByName<QWidget>(screen, "saleEditorSessionGateCard")->isVisible();
}

} // namespace

// Holds the server and the counter that the tests share. Request counts such as "one PATCH" are
// exact, so they depend on tearDown having dropped the requests recorded earlier. Data functions
// supply rows through QFETCH columns, and the column names there must match those in the test.
class TestSaleEditorInvoice : public mirvanto::test::TestCase
{
    Q_OBJECT

    FakeServer m_server;
    // Raised by cancelCreate() and by the tests that bring a responder of their own. setUp puts it
    // back to zero, so the expected counts are per test run and not running totals.
    int m_createDialogs = 0;

private Q_SLOTS:
    // QTest calls this once, before the first test function, so it is the place for setup that
    // does not vary by test.
    void initTestCase()
    {
        AppTextStyles::ensureFontsLoaded();
        ThemeController::resetForTests();
    }

protected:
    // Runs the fake server and registers the replies that the tests have in common. Routes for
    // sales and sessions are left to each test, since those are what the tests vary.
    void setUp() override
    {
        // QVERIFY returns from setUp when the server fails to start, so the routes below are then
        // not registered.
        QVERIFY(m_server.start());
        // A limit no prompt answer meets, even on a loaded machine; the rows about a late answer
        // shorten it (lateAnswer).
        resetSales(m_server.url(), 1, 10000);
        // One enabled currency, equal to the base currency and to the one invoice() uses, keeps
        // exchange rates out of these tests.
        m_server.on("GET", "business-settings/me/",
                    FakeReply::json(200, QJsonObject{{"base_currency", "USD"},
                                                     {"enabled_currencies", QJsonArray{"USD"}}}));
        // A single active account in the invoice's own currency, so there is one till to choose
        // from.
        m_server.on("GET", "payments/accounts/",
                    FakeReply::json(200, QJsonArray{QJsonObject{{"id", 1},
                                                                {"name", "Main till"},
                                                                {"currency", "USD"},
                                                                {"is_active", true}}}));
        m_createDialogs = 0;
    }
    // Undoes what a test leaves behind on shared objects: the routes, the recorded requests and
    // the replaced downloader.
    void tearDown() override
    {
        m_server.stop();
        m_server.clearRoutes();
        m_server.clearRequests();
        // The downloaders set by the tests capture local variables by reference. One left in place
        // would write to variables that no longer exist as soon as a later test started a
        // download.
        SaleEditorApproval::setDownloaderForTests({});
    }

    // Cancels every create dialog, counting them.
    DialogResponder::Respond cancelCreate()
    {
        // Dialogs of other types are left alone, so a test that meets an unexpected one does not
        // have it silently closed here. The returned function captures this, which is valid for as
        // long as the test object exists.
        return [this](QDialog *dialog) {
            if (qobject_cast<SalesInvoiceCreateDialog *>(dialog)) {
                // Counted before the dialog is rejected, so code that continues as the dialog
                // closes already sees the new number.
                ++m_createDialogs;
                dialog->reject();
            }
        };
    }

    // Opens draft invoice 5 and presses Approve: `check` sees the summary, which is then
    // cancelled. Fails the test when the summary does not come or `check` is false.
    void checkApproveSummary(const std::function<bool(QDialog *)> &check)
    {
        // The reply registered here must be ready before show(), which starts the load. A failed
        // check inside this helper returns only from the helper, so callers should not put further
        // steps after it that depend on success.
        m_server.on("GET", "sales/5/", FakeReply::json(200, invoice(5)));
        m_server.on("PATCH", "sales/5/", FakeReply::json(200, invoice(5)));
        auto shown = show(server(5));
        QTRY_VERIFY(shown.screen->state()->sale && !shown.screen->state()->busy);
        // Stays false when the summary does not appear, so the final QVERIFY covers both a missing
        // dialog and a check that returned false.
        bool checked = false;
        DialogResponder::Scope responder([&](QDialog *dialog) {
            if (dialog->objectName() != "saleEditorApproveSummary") return;
            // The result is stored rather than tested on the spot, so Cancel is clicked even after
            // a failed check. Without that click the dialog would stay open and approve() would
            // keep waiting for an answer.
            checked = check(dialog);
            click(findByName<QWidget>(dialog, "approveSummaryCancel"));
        });
        waitForTask(shown.screen->approval()->approve());
        QVERIFY(checked);
    }

private Q_SLOTS:
    // Only a clear open session lets a new invoice start; a failed check keeps its own error.
    void sessionGate_data()
    {
        // Each row is one server answer: status and body go in, and the expected gate state and
        // toast come out. The closed rows split into two texts, one for "there is no session" and
        // one for "the check itself failed".
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("open");
        QTest::addColumn<QString>("message");
        const QString none =
            "No Cash Session is open. Open a session before creating a new invoice.";
        const QString failed = "We could not verify the Cash Session. Please try again.";
        QTest::newRow("empty list") << 200 << QByteArray("[]") << false << none;
        QTest::newRow("empty results") << 200 << QByteArray(R"({"results":[]})") << false << none;
        // A 404 is read as "no session" while a 500 is a failed check, although both carry the
        // same kind of body.
        QTest::newRow("404") << 404 << QByteArray(R"({"detail":"x"})") << false << none;
        QTest::newRow("500") << 500 << QByteArray(R"({"detail":"boom"})") << false << failed;
        // A 200 is not enough by itself. An empty map and a bare string show neither a session nor
        // a message, so they end in the "could not verify" text and do not open the gate.
        QTest::newRow("odd 200: empty map") << 200 << QByteArray("{}") << false << failed;
        QTest::newRow("odd 200: text") << 200 << QByteArray(R"("ok")") << false << failed;
        QTest::newRow("a session")
            << 200 << QByteArray(R"([{"id":1,"status":"OPEN"}])") << true << QString();
        QTest::newRow("status map")
            << 200 << QByteArray(R"({"status":"OPEN","id":4})") << true << QString();
        QTest::newRow("closed session")
            << 200 << QByteArray(R"({"status":"CLOSED","id":4})") << false << none;
        // Compare this with the empty map above: a map holding just a message counts as a clear
        // answer that no session is open.
        QTest::newRow("bare message")
            << 200 << QByteArray(R"({"detail":"No open session"})") << false << none;
        // A session that has an id but no status still counts as open, even with the id sent as a
        // string. The bare {"id": 1} session used by other tests depends on this.
        QTest::newRow("session without status")
            << 200 << QByteArray(R"({"id":"4","opened_at":"2026-01-01"})") << true << QString();
    }
    // Opens the editor for a new invoice and checks both ends: an open session leads to the create
    // dialog, anything else to the gate card and a toast.
    void sessionGate()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, open);
        QFETCH(QString, message);
        m_server.on("GET", "sessions/", FakeReply::json(status, body));
        DialogResponder::Scope responder(cancelCreate());
        auto shown = show({});
        SaleEditorState *state = shown.screen->state();
        // Tested before any event loop wait, so the check has to be marked as running by the time
        // the screen is shown.
        QVERIFY(state->checkingSession);
        QTRY_VERIFY(!state->checkingSession);
        QCOMPARE(state->sessionReady, open);
        if (open) {
            QTRY_COMPARE(m_createDialogs, 1);
            QVERIFY(!shown.screen->sessionGate()->isVisible());
        } else {
            QTRY_VERIFY(gateCardShown(shown.screen));
            QVERIFY(!shown.screen->editor()->isVisible());
            QCOMPARE(toastMessage(), message);
            // A dialog that should not come cannot be waited for, so the event loop runs for 50 ms
            // to give a wrong one the chance to appear before the count is compared with zero.
            QTest::qWait(50);
            QCOMPARE(m_createDialogs, 0);
        }
        // The request itself has to ask for open sessions; the fake replies here ignore the query,
        // so a missing filter would otherwise go unnoticed.
        QCOMPARE(m_server.requestsTo("GET", "sessions/").at(0).queryValue("status"),
                 QStringLiteral("OPEN"));
    }

    // A draft without a number is given one and it is saved, once: the server's next number,
    // else "INV-" and the id in six digits.
    void missingNumberIsSuggestedOnce_data()
    {
        // When preview is false the next-number request answers 404, which forces the fallback.
        // The id 42 is then padded with zeros to six digits, giving "INV-000042".
        QTest::addColumn<bool>("preview");
        QTest::addColumn<QString>("number");
        QTest::newRow("server's next number") << true << "INV-0107";
        QTest::newRow("from the id") << false << "INV-000042";
    }
    void missingNumberIsSuggestedOnce()
    {
        QFETCH(bool, preview);
        QFETCH(QString, number);
        QJsonObject sale = invoice(42);
        sale.insert("invoice_no", "");
        m_server.on("GET", "sales/42/", FakeReply::json(200, sale));
        m_server.on("GET", "sales/next-invoice-number/",
                    preview ? FakeReply::json(200, QJsonObject{{"invoice_no", number}})
                            : FakeReply::json(404, QJsonObject{}));
        // Repeats the invoice as it was loaded, without the suggested number. The later check on
        // invoiceNo therefore shows that the editor keeps its own suggestion and is not
        // overwritten by this reply.
        m_server.on("PATCH", "sales/42/", FakeReply::json(200, sale));
        auto shown = show(server(42));
        SaleEditorState *state = shown.screen->state();
        QTRY_VERIFY(state->sale && !state->busy);
        QTRY_COMPARE(m_server.requestsTo("PATCH", "sales/42/").size(), 1);
        // The whole body is compared, so saving the suggestion must not carry other header fields
        // along with it.
        QCOMPARE(m_server.requestsTo("PATCH", "sales/42/").first().jsonObject(),
                 (QJsonObject{{"invoice_no", number}}));
        QCOMPARE(state->invoiceNo, number);
        // The reload gets the same unnumbered invoice again, which is the situation that triggered
        // the suggestion. The count staying at 1 shows that it is not saved a second time.
        waitForTask(SaleEditorLoader::loadSale(state));
        QCOMPARE(m_server.requestsTo("PATCH", "sales/42/").size(), 1);
    }

    // Without a connection the session counts as open and the invoice is made offline.
    void offlineCheckContinues()
    {
        // Points the client away from the fake server to an address that refuses connections.
        // setUp hands the fake server's address to resetSales again before the next test.
        ApiClient::setServerAddress(refusingAddress());
        bool sawWarning = false;
        DialogResponder::Scope responder([&](QDialog *dialog) {
            if (qobject_cast<SalesInvoiceCreateDialog *>(dialog)) {
                // The toast is read while the dialog is up, because the warning has to be there
                // before the user fills anything in, and it may be gone by the time the test
                // continues.
                sawWarning = toastMessage() ==
                             "Offline mode: invoice will be saved locally and synced later.";
                ++m_createDialogs;
                dialog->reject();
            }
        });
        auto shown = show({});
        QTRY_COMPARE(m_createDialogs, 1);
        QVERIFY(sawWarning);
        QVERIFY(shown.screen->state()->sessionReady);
    }

    // Opening a session and checking again opens the dialog by itself; once cancelled, it only
    // opens again from the footer.
    void dialogOpensOnceByItself()
    {
        // Starts with no session, so the gate is shown and no dialog has opened yet. The first
        // count of 1 below then belongs to the second check.
        m_server.on("GET", "sessions/", FakeReply::json(200, QJsonArray{}));
        DialogResponder::Scope responder(cancelCreate());
        auto shown = show({});
        QTRY_VERIFY(gateCardShown(shown.screen));
        // Replaces the earlier reply for the same path. The editor learns of it only when
        // guardSession() asks again.
        m_server.on("GET", "sessions/", FakeReply::json(200, QJsonArray{QJsonObject{{"id", 1}}}));
        waitForTask(shown.screen->newInvoiceFlow()->guardSession());
        QTRY_COMPARE(m_createDialogs, 1);
        QTRY_VERIFY(shown.screen->editor()->isVisible());
        QVERIFY(!shown.screen->state()->hasInvoice());
        // The session is still open and there is still no invoice, so this repeat has the same
        // reasons to open the dialog as the one before. It must not do so, because the user has
        // already cancelled once.
        waitForTask(shown.screen->newInvoiceFlow()->guardSession());
        QTest::qWait(50);
        QCOMPARE(m_createDialogs, 1);
        // The footer's "Create Invoice".
        bool created = true;
        // Calling the footer's action opens the dialog regardless of the earlier cancel. The
        // responder cancels it again, which is reported as false and raises the count to 2.
        created = waitForTask(shown.screen->newInvoiceFlow()->openCreateDialog());
        QVERIFY(!created);
        QCOMPARE(m_createDialogs, 2);
    }

    // The create dialog's invoice opens in the same editor: a server draft, or the pending
    // offline invoice when the server drops the create.
    void createsInvoice_data()
    {
        // The rows differ in one reply: the create request is answered with id 42, or the
        // connection is dropped.
        QTest::addColumn<bool>("offline");
        QTest::newRow("online") << false;
        QTest::newRow("offline") << true;
    }
    // Follows one creation from the open dialog to the loaded editor. The online row continues
    // with GET sales/42/, while the offline row has to find its invoice in the local store.
    void createsInvoice()
    {
        QFETCH(bool, offline);
        m_server.on("GET", "sessions/", FakeReply::json(200, QJsonArray{QJsonObject{{"id", 1}}}));
        if (offline)
            m_server.on("POST", "sales/", FakeReply::dropped());
        else
            m_server.on("POST", "sales/", FakeReply::json(201, QJsonObject{{"id", 42}}));
        m_server.on("GET", "sales/42/", FakeReply::json(200, invoice(42, "DRAFT", 0)));
        DialogResponder::Scope responder([](QDialog *dialog) {
            if (auto *create = qobject_cast<SalesInvoiceCreateDialog *>(dialog)) {
                // The warehouse is set and the creation started through the dialog's methods, not
                // through clicks, so the test does not depend on how the warehouse list loads.
                create->setWarehouse(warehouse());
                create->createInvoice();
            }
        });
        auto shown = show({});
        SaleEditorState *state = shown.screen->state();
        // Three conditions are needed, because an offline invoice has its own loading flag beside
        // busy. The limit is 8 seconds, above the 5 that QTRY_VERIFY allows by default.
        QTRY_VERIFY_WITH_TIMEOUT(state->sale && !state->busy && !state->loadingOffline, 8000);
        // Holds for the offline row too: the dropped request is tried once and the invoice is then
        // stored, not sent again at once.
        QCOMPARE(m_server.requestsTo("POST", "sales/").size(), 1);
        QCOMPARE(
            m_server.requestsTo("POST", "sales/").at(0).jsonObject().value("warehouse").toInt(), 7);
        if (offline) {
            QCOMPARE(state->mode, SaleEditorState::Mode::offline);
            QVERIFY(state->isOfflineDraft());
            // Exactly one stored invoice, so the fallback neither loses the invoice nor queues it
            // twice.
            QCOMPARE(SalesOfflineStore::pendingCount(), 1);
            QVERIFY(state->sale->value("offline_client_id").toString().startsWith("offline-"));
        } else {
            QCOMPARE(state->mode, SaleEditorState::Mode::server);
            QCOMPARE(state->saleId, std::optional<qint64>(42));
            QCOMPARE(state->invoiceNo, QStringLiteral("INV-42"));
        }
        QTRY_VERIFY(shown.screen->editor()->isVisible());
        QVERIFY(!shown.screen->sessionGate()->isVisible());
        // The session is asked when the dialog opens and again at "Create Invoice".
        QCOMPARE(m_server.requestsTo("GET", "sessions/").size(), 2);
        if (!offline) {
            // The new invoice's warehouse scans on if the connection drops.
            QTRY_VERIFY(!m_server.requestsTo("GET", "inventory/balances/").isEmpty());
            QCOMPARE(
                m_server.requestsTo("GET", "inventory/balances/").first().queryValue("warehouse"),
                QStringLiteral("7"));
        }
    }

    // A session closed while the dialog was open: "Create Invoice" sends nothing, says why and
    // leaves the dialog open with what was chosen.
    void sessionClosedWhileTheDialogIsOpen()
    {
        // Counts the session requests: the first is answered with a session, which lets the dialog
        // open, and every later one with an empty list, as if the session had been closed in
        // between.
        int checks = 0;
        m_server.on("GET", "sessions/", [&checks](const FakeRequest &) {
            return ++checks == 1 ? FakeReply::json(200, QJsonArray{QJsonObject{{"id", 1}}})
                                 : FakeReply::json(200, QJsonArray{});
        });
        // QPointer turns null if the dialog is destroyed, so the checks below can tell a dialog
        // that went away from one still open without touching freed memory.
        QPointer<SalesInvoiceCreateDialog> open;
        DialogResponder::Scope responder([&open](QDialog *dialog) {
            if (auto *create = qobject_cast<SalesInvoiceCreateDialog *>(dialog)) {
                open = create;
                create->setWarehouse(warehouse());
                create->createInvoice();
            }
        });
        auto shown = show({});
        // Waiting for the second check comes first. Looking at isCreating() alone could pass too
        // early, before the creation had reached its session request.
        QTRY_COMPARE(checks, 2);
        QTRY_VERIFY(open && !open->isCreating());
        QVERIFY(open->isVisible());
        // A result of 0 is QDialog::Rejected, which is also the value before any answer, so this
        // shows that the dialog was not accepted.
        QVERIFY(!open->result());
        QCOMPARE(m_server.requestsTo("POST", "sales/").size(), 0);
        QVERIFY(TilloraToasts::activeToast());
        QCOMPARE(TilloraToasts::activeToast()->property("message").toString(),
                 QStringLiteral("No Cash Session is open. Open a session before creating a new "
                                "invoice."));
        QVERIFY(!shown.screen->state()->sessionReady);
        // The dialog is still open at this point, as the test demands, so it has to be closed by
        // hand before the screen goes out of scope.
        open->reject();
    }

    // Approval: the final summary, then one request; a failure says so; a time-out reloads the
    // invoice and its status tells the outcome.
    void approve_data()
    {
        // statusAfter is what a reread of the invoice reports once the approval was sent. The two
        // time-out rows send the same thing and differ only there, so the reread alone decides
        // between success and "still a draft".
        QTest::addColumn<QString>("reply"); // "ok", "refused", "timeout"
        QTest::addColumn<QString>("statusAfter");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("approved");
        QTest::newRow("approved") << "ok"
                                  << "APPROVED"
                                  << "Invoice approved." << true;
        QTest::newRow("refused") << "refused"
                                 << "DRAFT"
                                 << "Approve error: Stock is short." << false;
        QTest::newRow("time-out, went through") << "timeout"
                                                << "APPROVED"
                                                << "Invoice approved." << true;
        QTest::newRow("time-out, did not")
            << "timeout"
            << "DRAFT"
            << "The server did not answer in time. The invoice is still a draft." << false;
    }
    void approveSummaryFits_data() { addFitRows(FitRows::widthsInOne); }
    // The summary is measured while it is open, inside the check that checkApproveSummary runs
    // before it cancels.
    void approveSummaryFits()
    {
        QFETCH(bool, dark);
        // Held in a named variable so that the chosen appearance lasts to the end of the function,
        // including the time the dialog is open.
        const InAppearance appearance(dark);
        checkApproveSummary([&](QDialog *dialog) {
            // The value returned below only tells the helper that the summary came; the outcome of
            // the width check is not passed through it.
            checkFitsAtEveryWidth(dialog, QStringLiteral("fit_sale_approve_summary"), 800, dark);
            return true;
        });
    }

    // Opened in light, the approval's summary follows a switch to dark and back.
    void approveSummaryFollowsThemeSwitch()
    {
        checkApproveSummary([](QDialog *dialog) {
            return checkFollowsTheme(dialog, QStringLiteral("sale_approve_summary"));
        });
    }

    // Loads a draft, swaps in replies that depend on whether the approval was sent, presses
    // Approve twice and then checks requests, toast and state. The approval rereads the invoice
    // before it shows the summary, so the GET has to go on saying DRAFT until the POST arrives.
    void approve()
    {
        QFETCH(QString, reply);
        QFETCH(QString, statusAfter);
        QFETCH(QString, message);
        QFETCH(bool, approved);
        m_server.on("GET", "sales/5/", FakeReply::json(200, invoice(5)));
        m_server.on("PATCH", "sales/5/", FakeReply::json(200, invoice(5)));
        auto shown = show(server(5));
        SaleEditorState *state = shown.screen->state();
        QTRY_VERIFY(state->sale && !state->busy);
        // The invoice reads as a draft until the approval reaches the server.
        m_server.on("GET", "sales/5/", [this, statusAfter](const FakeRequest &) {
            // Looks at the server's own request record, so the answer changes with the arrival of
            // the approval and not with a count of reads. For a timed-out approval, the next read
            // gives statusAfter.
            const bool sent = !m_server.requestsTo("POST", "sales/5/approve/").isEmpty();
            return FakeReply::json(200, invoice(5, sent ? statusAfter : QStringLiteral("DRAFT")));
        });
        if (reply == "ok")
            m_server.on("POST", "sales/5/approve/", FakeReply::json(200, invoice(5, "APPROVED")));
        else if (reply == "refused")
            m_server.on("POST", "sales/5/approve/",
                        FakeReply::json(400, QJsonObject{{"detail", "Stock is short."}}));
        else
            m_server.on("POST", "sales/5/approve/",
                        lateAnswer(FakeReply::json(200, invoice(5, "APPROVED"))));
        QString subtitle;
        DialogResponder::Scope responder([&](QDialog *dialog) {
            if (dialog->objectName() == "saleEditorApproveSummary") {
                // The subtitle is copied before the click, since the dialog closes after it.
                subtitle = widgetText(findByName<QWidget>(dialog, "approveSummarySubtitle"));
                click(findByName<QWidget>(dialog, "approveSummaryApprove"));
            }
        });
        // A second press while the first runs sends nothing more.
        auto first = shown.screen->approval()->approve();
        auto second = shown.screen->approval()->approve();
        // The second call is waited for first. The event loop runs meanwhile, so the first can go
        // on through the dialog and its requests, and the second must end without sending an
        // approval.
        waitForTask(std::move(second));
        waitForTask(std::move(first));
        QCOMPARE(m_server.requestsTo("POST", "sales/5/approve/").size(), 1);
        QCOMPARE(subtitle, QStringLiteral("INV-5  •  Amina Yusuf  •  1 item"));
        // The draft's header went first, with no paid amount of its own.
        const auto patches = m_server.requestsTo("PATCH", "sales/5/");
        QCOMPARE(patches.size(), 1);
        QCOMPARE(patches[0].jsonObject().value("draft_amount_paid_usd").toString(), "0.00");
        QCOMPARE(toastMessage(), message);
        QCOMPARE(state->isApprovedInvoice(), approved);
        QVERIFY(!state->busy);
        QVERIFY(!shown.screen->approval()->running());
    }

    // The invoice was approved while the editor still showed the draft (on another till, or by
    // an approval whose answer never came): Approve writes nothing of the draft onto it, sends
    // no second approval, and shows it approved.
    void approveOfAnInvoiceApprovedMeanwhile()
    {
        m_server.on("GET", "sales/5/", FakeReply::json(200, invoice(5)));
        m_server.on("PATCH", "sales/5/", FakeReply::json(200, invoice(5)));
        m_server.on("POST", "sales/5/approve/",
                    FakeReply::json(400, QJsonObject{{"detail", "Invoice is already approved."}}));
        auto shown = show(server(5));
        SaleEditorState *state = shown.screen->state();
        QTRY_VERIFY(state->sale && !state->busy);
        QVERIFY(!state->isApprovedInvoice());
        // Swapped after the editor has loaded, so the state still holds the draft while the server
        // already reports the invoice approved.
        m_server.on("GET", "sales/5/", FakeReply::json(200, invoice(5, "APPROVED")));
        bool summaryShown = false;
        DialogResponder::Scope responder([&](QDialog *dialog) {
            if (dialog->objectName() != "saleEditorApproveSummary") return;
            summaryShown = true;
            // Approves rather than cancels. If the summary did come up, the approval would go on
            // and the request counts below would show it as well.
            click(findByName<QWidget>(dialog, "approveSummaryApprove"));
        });
        waitForTask(shown.screen->approval()->approve());
        QVERIFY(!summaryShown);
        QCOMPARE(m_server.requestsTo("PATCH", "sales/5/").size(), 0);
        QCOMPARE(m_server.requestsTo("POST", "sales/5/approve/").size(), 0);
        QCOMPARE(toastMessage(), QStringLiteral("Invoice approved."));
        QVERIFY(state->isApprovedInvoice());
        QVERIFY(!state->busy);
    }

    // The last row starts from a draft and expects no request at all, only the message. The others
    // expect exactly one, whether it succeeds, is refused or times out.
    void unapprove_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("requests");
        QTest::newRow("returned") << "APPROVED"
                                  << "ok"
                                  << "Invoice returned to Draft." << 1;
        QTest::newRow("refused") << "APPROVED"
                                 << "refused"
                                 << R"(Unapprove failed: {"detail":"Period closed"})" << 1;
        QTest::newRow("time-out, went through") << "APPROVED"
                                                << "timeout"
                                                << "Invoice returned to Draft." << 1;
        QTest::newRow("a draft") << "DRAFT"
                                 << "ok"
                                 << "Only approved invoices can be unapproved." << 0;
    }
    // The loaded status comes from the row, after which reads report a draft. That is what lets
    // the time-out row end as a success: the answer is late, but the reread shows the invoice
    // returned.
    void unapprove()
    {
        QFETCH(QString, status);
        QFETCH(QString, reply);
        QFETCH(QString, message);
        QFETCH(int, requests);
        QJsonObject sale = invoice(5, status);
        sale.insert("invoice_no", "");
        m_server.on("GET", "sales/5/", FakeReply::json(200, sale));
        auto shown = show(server(5));
        SaleEditorState *state = shown.screen->state();
        QTRY_VERIFY(state->sale && !state->busy);
        QJsonObject draft = sale;
        draft.insert("status", "DRAFT");
        m_server.on("GET", "sales/5/", FakeReply::json(200, draft));
        if (reply == "ok")
            m_server.on("POST", "sales/5/return-to-draft/", FakeReply::json(200, draft));
        else if (reply == "refused")
            m_server.on("POST", "sales/5/return-to-draft/",
                        FakeReply::json(409, QJsonObject{{"detail", "Period closed"}}));
        else
            m_server.on("POST", "sales/5/return-to-draft/",
                        lateAnswer(FakeReply::json(200, draft)));
        QString question;
        DialogResponder::Scope responder([&](QDialog *dialog) {
            if (dialog->objectName() == "tilloraConfirmDialog") {
                question = widgetText(findByName<QWidget>(dialog, "confirmMessage"));
                click(findByName<QWidget>(dialog, "confirmButton"));
            }
        });
        waitForTask(shown.screen->approval()->unapprove());
        QCOMPARE(m_server.requestsTo("POST", "sales/5/return-to-draft/").size(), requests);
        QCOMPARE(toastMessage(), message);
        // The draft row is turned away before any question is asked, so the question and the final
        // state are checked only where a request was expected.
        if (requests) {
            QVERIFY(question.contains("return INV-5 to Draft?"));
            // After a refusal the editor must still show the invoice approved, even though a read
            // would now return the draft. Taking over the state without a successful answer would
            // fail here.
            QCOMPARE(state->isApprovedInvoice(), reply == "refused");
        }
    }

    void convertToQuotation_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message");
        QTest::newRow("made") << 201 << "Quotation created.";
        QTest::newRow("refused") << 400 << R"(Convert failed: {"detail":"No lines"})";
    }
    // Confirms the question, then checks that the editor moves on to the quotation only when the
    // server made one.
    void convertToQuotation()
    {
        QFETCH(int, status);
        QFETCH(QString, message);
        m_server.on("GET", "sales/5/", FakeReply::json(200, invoice(5)));
        m_server.on("PATCH", "sales/5/", FakeReply::json(200, invoice(5)));
        m_server.on("POST", "sales/5/to-quotation/",
                    status == 201 ? FakeReply::json(201, QJsonObject{{"id", 9}})
                                  : FakeReply::json(400, QJsonObject{{"detail", "No lines"}}));
        auto shown = show(server(5));
        QTRY_VERIFY(shown.screen->state()->sale && !shown.screen->state()->busy);
        QString route;
        QVariantMap args;
        // Records the navigation instead of performing it, so the test needs no router. The lambda
        // writes to the two locals above through references.
        shown.screen->approval()->replaceRoute = [&](QString r, QVariantMap a) {
            route = r;
            args = a;
        };
        DialogResponder::Scope responder([](QDialog *dialog) {
            if (dialog->objectName() == "tilloraConfirmDialog")
                click(findByName<QWidget>(dialog, "confirmButton"));
        });
        waitForTask(shown.screen->approval()->convertToQuotation());
        QCOMPARE(toastMessage(), message);
        QCOMPARE(m_server.requestsTo("POST", "sales/5/to-quotation/").size(), 1);
        if (status == 201) {
            QCOMPARE(route, QStringLiteral("/quotation-editor"));
            // The 9 is the id from the server's 201 reply, passed on as the argument for the
            // quotation editor.
            QCOMPARE(args.value("quotationId").toLongLong(), 9);
        } else {
            QVERIFY(route.isEmpty());
        }
    }

    // The header body: an empty due date is sent empty, an empty number not at all.
    void headerBody()
    {
        // Works on a state filled by hand, with no screen or request, because headerBody() needs
        // nothing else.
        SaleEditorState state;
        // The id is given as a string here but must leave as a JSON number: toInteger() on a JSON
        // string would return its default of 0, not 12.
        state.customer = QJsonObject{{"id", "12"}, {"name", "Hodan"}};
        state.issueDate = " 2026-12-01 ";
        state.dueDate.clear();
        state.invoiceNo = "  ";
        const QJsonObject body = SaleEditorApproval::headerBody(state);
        // QJsonObject::keys() is sorted, so the expected list is alphabetical. It also proves that
        // due_date is present, which the value check below cannot, since a missing key reads as an
        // empty string too.
        QCOMPARE(body.keys(),
                 (QStringList{"customer", "draft_amount_paid_usd", "draft_payment_note", "due_date",
                              "issue_date", "note"}));
        QCOMPARE(body.value("customer").toInteger(), 12);
        QCOMPARE(body.value("due_date").toString(), QString());
        QCOMPARE(body.value("issue_date").toString(), QStringLiteral("2026-12-01"));
        QCOMPARE(body.value("draft_amount_paid_usd").toString(), QStringLiteral("0.00"));
    }

    // "png_images" is one menu choice that has to be split into two arguments, the kind "png" and
    // the images flag.
    void download_data()
    {
        QTest::addColumn<QString>("choice");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("images");
        QTest::newRow("pdf") << "pdf"
                             << "pdf" << false;
        QTest::newRow("png_images") << "png_images"
                                    << "png" << true;
    }
    void download()
    {
        QFETCH(QString, choice);
        QFETCH(QString, kind);
        QFETCH(bool, images);
        m_server.on("GET", "sales/5/", FakeReply::json(200, invoice(5)));
        auto shown = show(server(5));
        QTRY_VERIFY(shown.screen->state()->sale && !shown.screen->state()->busy);
        QString seenKind;
        // Starts as the opposite of the expected value. If the downloader were not called, the
        // comparison below would fail instead of passing by accident.
        bool seenImages = !images;
        qint64 seenId = 0;
        SaleEditorApproval::setDownloaderForTests(
            [&](QWidget *, QString k, bool i, qint64 id) -> QCoro::Task<> {
                seenKind = k;
                seenImages = i;
                seenId = id;
                // Makes the lambda a coroutine, as its QCoro::Task return type needs; it finishes
                // at once without a file.
                co_return;
            });
        waitForTask(shown.screen->approval()->download(choice));
        QCOMPARE(seenKind, kind);
        QCOMPARE(seenImages, images);
        QCOMPARE(seenId, 5);
    }

    // The editor's own create dialog: its title, line and field labels, and "Back", which
    // closes it without an invoice.
    void editorCreateDialogTexts()
    {
        // One open session, so the create dialog comes up by itself and no button has to be
        // pressed first.
        m_server.on("GET", "sessions/", FakeReply::json(200, QJsonArray{QJsonObject{{"id", 1}}}));
        QStringList seen;
        QString back;
        QString create;
        DialogResponder::Scope responder([&](QDialog *dialog) {
            auto *d = qobject_cast<SalesInvoiceCreateDialog *>(dialog);
            if (!d) return;
            ++m_createDialogs;
            for (const char *text :
                 {"Create Sale Invoice", "Choose the invoice header before adding items.",
                  "Invoice No"})
                if (showsText(d, QString::fromLatin1(text))) seen << QString::fromLatin1(text);
            back = widgetText(findByName<QWidget>(d, "salesCreateCancel"));
            create = widgetText(findByName<QWidget>(d, "salesCreateSubmit"));
            // Clicked last, after the texts have been read, because it closes the dialog.
            click(findByName<QWidget>(d, "salesCreateCancel"));
        });
        auto shown = show({});
        QTRY_COMPARE(m_createDialogs, 1);
        QCOMPARE(seen,
                 (QStringList{"Create Sale Invoice",
                              "Choose the invoice header before adding items.", "Invoice No"}));
        QCOMPARE(back, QStringLiteral("Back"));
        QCOMPARE(create, QStringLiteral("Create Invoice"));
        QTRY_VERIFY(shown.screen->editor()->isVisible());
        QVERIFY(!shown.screen->state()->hasInvoice());
        // Leaving through "Back" must not create anything on the server.
        QVERIFY(m_server.requestsTo("POST", "sales/").isEmpty());
    }

    // While a download runs the editor is marked downloading: a second download does nothing,
    // and the mark goes when it ends, also when it fails.
    void downloadBusyFlag()
    {
        m_server.on("GET", "sales/5/", FakeReply::json(200, invoice(5)));
        auto shown = show(server(5));
        SaleEditorState *state = shown.screen->state();
        QTRY_VERIFY(state->sale && !state->busy);
        // The downloader below reads and writes these through references, so they have to outlive
        // both downloads.
        int downloads = 0;
        bool markedWhileRunning = false;
        bool fail = false;
        SaleEditorApproval::setDownloaderForTests(
            [&](QWidget *, QString, bool, qint64) -> QCoro::Task<> {
                ++downloads;
                markedWhileRunning = state->downloading;
                // A download takes a while: the second one asks in the meantime.
                co_await QCoro::sleepFor(std::chrono::milliseconds(100));
                if (fail) throw UserFacingError(QStringLiteral("No printer."));
            });
        auto first = shown.screen->approval()->download(QStringLiteral("pdf"));
        // Checked right after the call, before any waiting. The flag has to be set before the
        // download first suspends, or a quick second press could slip through.
        QVERIFY(state->downloading);
        // Finishes while the first is still in its 100 ms sleep, and downloads staying at 1 shows
        // that it did not reach the downloader.
        waitForTask(shown.screen->approval()->download(QStringLiteral("pdf")));
        waitForTask(std::move(first));
        QCOMPARE(downloads, 1);
        QVERIFY(markedWhileRunning);
        QVERIFY(!state->downloading);
        fail = true;
        bool failed = false;
        try {
            // The downloader's exception passes through download() and is rethrown by
            // waitForTask(), so the caller can show it. The flag must be cleared on that path too,
            // otherwise every later download would be ignored.
            waitForTask(shown.screen->approval()->download(QStringLiteral("pdf")));
        } catch (const UserFacingError &) {
            failed = true;
        }
        QVERIFY(failed);
        QVERIFY(!state->downloading);
    }

    // The online draft save sends the payment reference, trimmed, as "draft_payment_note".
    void draftSaveSendsThePaymentNote()
    {
        m_server.on("GET", "sales/5/", FakeReply::json(200, invoice(5)));
        m_server.on("PATCH", "sales/5/", FakeReply::json(200, invoice(5)));
        auto shown = show(server(5));
        SaleEditorState *state = shown.screen->state();
        QTRY_VERIFY(state->sale && !state->busy);
        // The spaces at both ends are deliberate: the state keeps the text as typed, and the
        // trimming is expected when the request body is built.
        state->draftPaymentReference = QStringLiteral("  EVC 4471  ");
        QVERIFY(waitForTask(shown.screen->approval()->saveDraftChanges()));
        // The last request is checked rather than the number of them, because this test is about
        // what the save sends, not how often.
        const auto patches = m_server.requestsTo("PATCH", "sales/5/");
        QVERIFY(!patches.isEmpty());
        QCOMPARE(patches.last().jsonObject().value("draft_payment_note").toString(),
                 QStringLiteral("EVC 4471"));
    }

    // Takes a picture of the gate card with no session open; an empty result from saveScreenshot()
    // fails the test.
    void screenshotGate()
    {
        m_server.on("GET", "sessions/", FakeReply::json(200, QJsonArray{}));
        auto shown = show({});
        QTRY_VERIFY(gateCardShown(shown.screen));
        QTest::qWait(50);
        QVERIFY(!saveScreenshot(shown.scope.get(), "sale_editor_session_gate").isEmpty());
    }
};

// Supplies the program's entry point for this class. Since the Q_OBJECT class is defined in a
// .cpp, the moc output has to be included after it, as on the next line.
MIRVANTO_TEST_MAIN(TestSaleEditorInvoice)
#include "tst_sale_editor_invoice.moc"
