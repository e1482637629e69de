// The purchase editor's workflow: approval with and without receiving, fixed-asset invoices,
// the conversion of an order, receiving with a failure and its retry, payments (accounts,
// references, the full-paid flag, the balance check), the return to draft with its refund plan
// and typed confirmation, the invoice PDF and PNG, and a walk against the demo backend.

#include "core/network/api_client.h"
#include "features/admin/purchases/purchase_filters_sheet.h"
#include "features/admin/purchases/purchase_invoice_create_screen.h"
#include "features/admin/purchases/purchase_invoice_pdf.h"
#include "features/admin/purchases/purchase_new_dialog.h"
#include "features/admin/purchases/purchase_workflow_dialogs.h"
#include "platform/desktop.h"
#include "platform/dialogs.h"
#include "shared/ui/tillora_button.h"
#include "shared/ui/tillora_text_field.h"
#include "shared/ui/tillora_toasts.h"
#include "shared/widgets/payment_note_editor_dialog.h"
#include "shared/widgets/tillora_currency_display_scope.h"
#include "support/appearance.h"
#include "support/demo_backend_process.h"
#include "support/fake_server.h"
#include "support/fit_check.h"
#include "support/test_main.h"
#include "support/theme_follow.h"
#include "support/widget_helpers.h"

#include <QCheckBox>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>

#include <memory>

using namespace mirvanto;
using namespace mirvanto::test;

namespace {

// Swaps every single quote for a double quote, so that JSON fits in a C++ literal without escapes:
// "{'id':7}" becomes {"id":7}. No value in such a text can therefore hold an apostrophe, as it
// would end the string early.
QByteArray j(const char *text)
{
    return QByteArray(text).replace('\'', '"');
}

// Parses a fixture written for j(). Text that is malformed, or whose top level is not an object,
// gives an empty object and no error, so a typo in a fixture shows up later as missing fields.
QJsonObject obj(const char *text)
{
    return QJsonDocument::fromJson(j(text)).object();
}

// The parse result is dereferenced without a check, so the text must be a valid decimal literal.
Decimal dec(const char *text)
{
    return *Decimal::parse(QString::fromLatin1(text));
}

// Gives an empty string when no toast is up, so a comparison with an expected message fails
// cleanly instead of reaching through a null pointer.
QString toastText()
{
    QWidget *toast = TilloraToasts::activeToast();
    return toast ? toast->property("message").toString() : QString();
}

// Builds one row as the payment dialog hands it back: the account travels as its JSON form inside
// a QVariant, and payment() reads a row's account back through fromJson in the same way. Just the
// id and the currency are set, and the amount is in that currency, so entry(3, "SLSH", "425000")
// means shillings.
PaymentNoteDraftEntry entry(qint64 accountId, const char *currency, const char *amount)
{
    PurchaseMoneyAccount a;
    a.id = accountId;
    a.currency = QString::fromLatin1(currency);
    return PaymentNoteDraftEntry{QVariant(a.toJson()), a.currency,
                                 *Decimal::parse(QString::fromLatin1(amount))};
}

// Position of the first matching request in the order of arrival, or -1 when there is none. The
// path is given without its "/api/" prefix. Comparing two positions proves that one call went out
// before the other.
int indexOf(const QList<FakeRequest> &all, const QByteArray &method, const QString &path)
{
    for (int i = 0; i < all.size(); ++i)
        if (all.at(i).method == method && all.at(i).path == QStringLiteral("/api/") + path)
            return i;
    return -1;
}

} // namespace

// Drives the real editor screen against a fake server that holds one purchase, number 7: a USD
// invoice of 100 with a single saved line. Each test first registers the routes it needs on top of
// the common ones, then opens the screen, because the screen reads them while loading. Registering
// the same method and path again replaces the answer, which is how a test changes the server's
// state half-way. Dialogs are answered by a DialogResponder handler, which has to be set before
// the call that opens them.
class TestPurchaseWorkflow : public TestCase
{
    Q_OBJECT

    FakeServer m_server;
    // Owns the currency scope made in open(), and through it the screen. The screen pointers that
    // open() and openLoaded() return dangle once this is reset or given another window.
    std::unique_ptr<QWidget> m_window;
    // Number of onChanged calls since setUp. The tests expect one for an action that changed the
    // purchase, even if a later step failed, and none for an action stopped before that.
    int m_changes = 0;
    // The id handed to onOrderConverted, empty until that callback runs, so a conversion that
    // failed can be told from one that reported an id.
    std::optional<qint64> m_converted;

    // The common answers. The account balances are chosen for the tests: the till (500) covers the
    // 100 owed, the bank (100) covers 100 but not 120, and the shilling drawer (9,000,000) covers
    // an invoice of 850,000 shillings.
    void serveLookups()
    {
        m_server.on("GET", "currencies/",
                    FakeReply::json(200, j("[{'code':'USD'},{'code':'SLSH'}]")));
        m_server.on("GET", "business-settings/me/",
                    FakeReply::json(200, j("{'base_currency':'USD','enabled_currencies':"
                                           "['USD','SLSH']}")));
        m_server.on("GET", "suppliers/",
                    FakeReply::json(200, j("[{'id':1,'company_name':'Acacia Wholesale'}]")));
        m_server.on("GET", "inventory/warehouses/",
                    FakeReply::json(200, j("[{'id':1,'name':'Main Store'}]")));
        m_server.on("GET", "payments/accounts/",
                    FakeReply::json(200, j("[{'id':1,'name':'Till','currency':'USD',"
                                           "'balance':'500'},"
                                           "{'id':2,'name':'Bank','currency':'USD',"
                                           "'balance':'100'},"
                                           "{'id':3,'name':'Shilling drawer','currency':'SLSH',"
                                           "'balance':'9000000'}]")));
        m_server.on("GET", "asset-categories/", FakeReply::json(200, j("[]")));
        // The plain path answers 404, and the question for dollars to shillings has a rate of its
        // own below. At 8500, a row of 425,000 shillings counts as 50 dollars and one of 850,000
        // as 100, which the payment and refund tests rely on.
        m_server.on("GET", "payments/fxrates/latest/", FakeReply::json(404, j("{}")));
        m_server.on("GET", "payments/fxrates/latest/?base=USD&quote=SLSH",
                    FakeReply::json(200, j("{'rate':'8500'}")));
        m_server.on("GET", "purchase-payables/", FakeReply::json(200, j("[{'id':70}]")));
        serveDocument("DRAFT", "0");
        // One unit at 100 matches the grand total of 100 in serveDocument(). A test that changes
        // the quantity or the cost here changes the total the screen works out from its lines.
        m_server.on("GET", "purchase-items/",
                    FakeReply::json(200, j("[{'id':1,'product':101,'product_name':'Rice',"
                                           "'qty_ordered':'1','unit_code':'pcs',"
                                           "'currency':'USD','unit_cost_native':'100'}]")));
    }

    // Sets what the next read of purchase 7 returns. Called again, even from inside a dialog
    // handler, it replaces the answer, so a test can load the screen in one state and let it read
    // another after an action. The grand total stays 100 whatever the status, type or currency.
    void serveDocument(const char *status, const char *paid, const char *type = "INVOICE",
                       const char *currency = "USD")
    {
        QJsonObject doc = obj("{'id':7,'supplier':1,'warehouse':1,'supplier_invoice_no':'SUP-9',"
                              "'grand_total':'100','draft_amount_paid':'0'}");
        doc.insert("status", QString::fromLatin1(status));
        doc.insert("paid_amount", QString::fromLatin1(paid));
        doc.insert("document_type", QString::fromLatin1(type));
        doc.insert("currency", QString::fromLatin1(currency));
        m_server.on("GET", "purchases/7/", FakeReply::json(200, doc));
    }

    // Returns while the screen is still loading; openLoaded() waits for the end. The rights to pay
    // and to edit an approved purchase are always given, so just the right to receive and the
    // document type vary between tests.
    PurchaseInvoiceCreateScreen *open(bool canReceive = true, const char *type = "INVOICE")
    {
        PurchaseInvoiceCreateScreen::Args args;
        args.purchaseId = 7;
        args.canReceive = canReceive;
        args.canPay = true;
        args.canEditApproved = true;
        args.documentType = QString::fromLatin1(type);
        // A QCoro task starts running when it is called, so the count has already gone up when the
        // screen awaits the result.
        args.onChanged = [this]() -> QCoro::Task<> {
            ++m_changes;
            co_return;
        };
        args.onOrderConverted = [this](qint64 id) { m_converted = id; };
        // The screen is created with the scope as its parent and is then set as its child, so
        // deleting the scope through m_window deletes both. Neither is deleted by hand.
        auto *scope = new TilloraCurrencyDisplayScope;
        auto *screen = new PurchaseInvoiceCreateScreen(args, scope);
        scope->setChild(screen);
        m_window.reset(scope);
        m_window->resize(1600, 900);
        m_window->show();
        return screen;
    }

    PurchaseInvoiceCreateScreen *openLoaded(bool canReceive = true, const char *type = "INVOICE")
    {
        PurchaseInvoiceCreateScreen *screen = open(canReceive, type);
        // QTRY_VERIFY leaves the enclosing function with a plain return on failure, which does not
        // compile in a function that returns a pointer, hence the lambda. After a timeout the test
        // is marked failed, but the screen is still handed out, so the caller runs on with a
        // screen that is loading.
        [&] { QTRY_VERIFY(!screen->isLoading()); }();
        return screen;
    }

    // The server's side of a receipt that succeeds. The new receipt gets the id 40, which is why
    // the apply route has 40 in its path. The last route is the other way to receive, used for
    // purchases made up of fixed assets alone.
    void serveReceiving()
    {
        m_server.on("POST", "goods-receipts/", FakeReply::json(201, j("{'id':40}")));
        m_server.on("POST", "goods-receipt-items/", FakeReply::json(201, j("{}")));
        m_server.on("POST", "goods-receipts/40/apply/", FakeReply::json(200, j("{}")));
        m_server.on("POST", "purchases/7/mark_received/", FakeReply::json(200, j("{}")));
    }

protected:
    void setUp() override
    {
        // The server starts first because ApiClient is given the address of the running server.
        // The address and the token are shared by the whole process, so they are set again for
        // each test.
        QVERIFY(m_server.start());
        ApiClient::setServerAddress(m_server.url());
        ApiClient::setAuthToken(QStringLiteral("token"));
        m_changes = 0;
        m_converted.reset();
        serveLookups();
    }
    void tearDown() override
    {
        // The handler goes first, since it often captures local variables of the test that has
        // just ended. The window follows while the server still runs, so no screen is left to send
        // requests to a stopped one. The light appearance is restored last because a failed check
        // can leave a test while dark is on.
        DialogResponder::clear();
        m_window.reset();
        m_server.stop();
        m_server.clearRoutes();
        m_server.clearRequests();
        useAppearance(false);
    }

private slots:
    // ---- Approval -------------------------------------------------------------------------

    // The approval and the payment of an invoice fit at every width in both appearances.
    void dialogsFit_data() { addFitRows(FitRows::widthsInOne); }
    // A dialog is added to the list only if it was opened and passed the fit check, so the final
    // comparison covers three things at once: both dialogs came up, in this order, and both
    // fitted.
    void dialogsFit()
    {
        QFETCH(bool, dark);
        const InAppearance appearance(dark);
        PurchaseInvoiceCreateScreen *screen = openLoaded();
        m_window->resize(fitWidths().first(), 900);
        QStringList checked;
        DialogResponder::set([&](QDialog *d) {
            if (qobject_cast<PurchaseApproveDialog *>(d) &&
                checkFitsAtEveryWidth(d, QStringLiteral("fit_purchase_approve"), 800, dark))
                checked << QStringLiteral("approve");
            if (qobject_cast<PaymentNoteEditorDialog *>(d) &&
                checkFitsAtEveryWidth(d, QStringLiteral("fit_purchase_payment"), 800, dark))
                checked << QStringLiteral("payment");
            // Both dialogs are rejected after the check, so neither an approval nor a payment is
            // posted; no route for them is registered here.
            d->reject();
        });
        waitForTask(screen->openApproveDialog());
        // The window is put back to the first width, so the payment dialog opens under the same
        // conditions as the approval did.
        m_window->resize(fitWidths().first(), 900);
        waitForTask(screen->openPaidDialog());
        QCOMPARE(checked, (QStringList{QStringLiteral("approve"), QStringLiteral("payment")}));
    }

    // Without the right to receive the dialog has no receive box at all, so the tick column has no
    // effect in that row; it is false there so that the request counts at the end of approval()
    // come out as none.
    void approval_data()
    {
        QTest::addColumn<bool>("canReceive");
        QTest::addColumn<bool>("tick");
        QTest::addColumn<bool>("assetsOnly");
        QTest::addColumn<QString>("toast");
        QTest::newRow("approve and receive")
            << true << true << false << "Purchase approved and received.";
        QTest::newRow("approve only") << true << false << false << "Purchase approved.";
        QTest::newRow("no receive right") << false << false << false << "Purchase approved.";
        QTest::newRow("fixed assets received")
            << true << true << true << "Purchase approved and received.";
    }
    // Edited saved lines are saved before the approval; receiving follows when ticked (assets
    // only: marked received, no goods receipt).
    void approval()
    {
        QFETCH(bool, canReceive);
        QFETCH(bool, tick);
        QFETCH(bool, assetsOnly);
        QFETCH(QString, toast);
        // Replaces the product line before the screen loads. An asset line names no product, so
        // there is nothing to put on a goods receipt and receiving has to go through mark_received
        // instead.
        if (assetsOnly)
            m_server.on("GET", "purchase-items/",
                        FakeReply::json(200, j("[{'id':1,'item_kind':'FIXED_ASSET',"
                                               "'asset_name':'Van','asset_category':1,"
                                               "'qty_ordered':'1','currency':'USD',"
                                               "'unit_cost_native':'100'}]")));
        m_server.on("PATCH", "purchase-items/1/", FakeReply::json(200, j("{'id':1}")));
        m_server.on("POST", "purchases/7/approve/",
                    FakeReply::json(200, j("{'status':'APPROVED'}")));
        serveReceiving();
        PurchaseInvoiceCreateScreen *screen = openLoaded(canReceive);
        // Raises the quantity from 1 to 2, which gives the saved line an unsaved edit. The dialog
        // must then show 2 x 100 = 200, although the server's grand total is still 100, and the
        // PATCH of the line must go out before the approval.
        screen->lineAt(0)->setQtyText(QStringLiteral("2"));
        bool shown = false;
        // Other dialogs are passed over silently, so the shown flag is needed to prove that the
        // approval dialog came up. A failed check returns from this handler only, before accept(),
        // and the test body goes on after it.
        DialogResponder::set([&](QDialog *d) {
            auto *dialog = qobject_cast<PurchaseApproveDialog *>(d);
            if (!dialog) return;
            shown = true;
            QCOMPARE(dialog->receiveBox() != nullptr, canReceive);
            if (dialog->receiveBox()) {
                // The box starts ticked, so receiving is what happens unless the user takes the
                // tick away.
                QVERIFY(dialog->receiveBox()->isChecked());
                QCOMPARE(dialog->receiveBox()->text(),
                         assetsOnly ? QStringLiteral("Mark fixed asset purchase received after "
                                                     "approval")
                                    : QStringLiteral("Receive inventory items after approval"));
                dialog->receiveBox()->setChecked(tick);
            }
            QVERIFY(showsText(dialog, QStringLiteral("USD 200.00"))); // the edited total
            dialog->accept();
        });
        waitForTask(screen->openApproveDialog());
        QVERIFY(shown);
        QCOMPARE(toastText(), toast);
        const QList<FakeRequest> all = m_server.requests();
        const int patch = indexOf(all, "PATCH", "purchase-items/1/");
        const int approve = indexOf(all, "POST", "purchases/7/approve/");
        // The first half rules out a save that never went out. Given that, the second half also
        // rules out a missing approval, whose index would be -1.
        QVERIFY(patch >= 0 && approve > patch);
        QCOMPARE(all.at(approve).jsonObject().value("note").toString(),
                 QStringLiteral("Purchase approved"));
        // The two ways of receiving exclude each other: a ticked product purchase makes one goods
        // receipt and is not marked received directly, a ticked asset purchase does the reverse,
        // and without the tick neither call is made.
        QCOMPARE(m_server.requestsTo("POST", "goods-receipts/").size(),
                 tick && !assetsOnly ? 1 : 0);
        QCOMPARE(m_server.requestsTo("POST", "purchases/7/mark_received/").size(),
                 tick && assetsOnly ? 1 : 0);
        QCOMPARE(m_changes, 1);
        QVERIFY(!screen->isPosting());
    }

    // A failure after the server approved: the message says so and the document is read again,
    // so the screen shows it approved.
    void approvalFailingAfterTheApproval()
    {
        // The reply carries no status, so the APPROVED checked at the end can only come from the
        // document being read again.
        m_server.on("POST", "purchases/7/approve/", FakeReply::json(200, j("{}")));
        m_server.on("POST", "goods-receipts/", FakeReply::json(500, j("{'detail':'Disk full'}")));
        PurchaseInvoiceCreateScreen *screen = openLoaded();
        DialogResponder::set([this](QDialog *d) {
            if (qobject_cast<PurchaseApproveDialog *>(d)) {
                // Switched here, after the screen has loaded a draft and before the approval is
                // posted. Set any earlier, the screen would open already approved and the check on
                // the second read would prove nothing.
                serveDocument("APPROVED", "0");
                d->accept();
            }
        });
        waitForTask(screen->openApproveDialog());
        QVERIFY2(toastText().startsWith(
                     QStringLiteral("Purchase approved, but receiving the items failed: ")),
                 qPrintable(toastText()));
        QCOMPARE(screen->status(), QStringLiteral("APPROVED"));
        // The change is reported even though receiving failed, because the approval itself stands
        // on the server.
        QCOMPARE(m_changes, 1);
        QVERIFY(!screen->isPosting());
    }

    // A refused pending line stops the approval before the server is asked.
    void approvalStopsAtARefusedLine()
    {
        m_server.on("POST", "purchase-items/",
                    FakeReply::json(400, j("{'qty_ordered':['Too many.']}")));
        PurchaseInvoiceCreateScreen *screen = openLoaded();
        // A pending line exists only in the editor until it is posted to purchase-items/, and
        // approving posts it first. The refusal above therefore strikes before the approval is
        // sent.
        auto line = std::make_shared<PurchaseDraftLine>(
            QStringLiteral("Oil"), 102, QStringLiteral("USD"), dec("4"), std::nullopt, dec("3"));
        screen->appendPendingLine(line);
        // Called directly rather than through the dialog, since only the order of saving and
        // approving matters here.
        waitForTask(screen->approvePurchase(true));
        QVERIFY2(toastText().startsWith(QStringLiteral("Approve failed: ")),
                 qPrintable(toastText()));
        QCOMPARE(m_server.requestsTo("POST", "purchases/7/approve/").size(), 0);
        QCOMPARE(screen->status(), QStringLiteral("DRAFT"));
        QCOMPARE(m_changes, 0);
    }

    // ---- Conversion -----------------------------------------------------------------------

    void conversion_data()
    {
        QTest::addColumn<bool>("lineRefused");
        QTest::newRow("converted") << false;
        QTest::newRow("line refused") << true;
    }
    // Converts twice. The first try has no line and ends at a toast without posting anything. The
    // second has one pending line, which must be saved before the conversion is asked for. If the
    // server refuses the line, the document stays an order and the conversion is not requested.
    void conversion()
    {
        QFETCH(bool, lineRefused);
        serveDocument("DRAFT", "0", "ORDER");
        m_server.on("GET", "purchase-items/", FakeReply::json(200, j("[]")));
        m_server.on("POST", "purchase-items/",
                    lineRefused ? FakeReply::json(400, j("{'product':['Unknown.']}"))
                                : FakeReply::json(201, j("{'id':5,'product':102}")));
        // The status in this reply is in lower case, while the screen has to report DRAFT
        // afterwards.
        m_server.on("POST", "purchases/7/convert-to-invoice/",
                    FakeReply::json(200, j("{'id':7,'status':'draft','document_type':'INVOICE'}")));
        PurchaseInvoiceCreateScreen *screen = openLoaded(true, "ORDER");
        waitForTask(screen->convertOrderToInvoice()); // no line yet
        QCOMPARE(toastText(),
                 QStringLiteral("Add at least one item before converting to invoice."));
        screen->appendPendingLine(std::make_shared<PurchaseDraftLine>(
            QStringLiteral("Oil"), 102, QStringLiteral("USD"), dec("4"), std::nullopt, dec("3")));
        if (!lineRefused) {
            serveDocument("DRAFT", "0", "INVOICE");
            m_server.on("GET", "purchase-items/",
                        FakeReply::json(200, j("[{'id':5,'product':102,'qty_ordered':'3',"
                                               "'currency':'USD','unit_cost_native':'4'}]")));
        }
        waitForTask(screen->convertOrderToInvoice());
        // Counted over both tries: the empty one posts no line, and the second posts the pending
        // line exactly once.
        QCOMPARE(m_server.requestsTo("POST", "purchase-items/").size(), 1);
        if (lineRefused) {
            QVERIFY(toastText().startsWith(QStringLiteral("Convert to invoice failed: ")));
            QCOMPARE(m_server.requestsTo("POST", "purchases/7/convert-to-invoice/").size(), 0);
            QVERIFY(screen->isOrder());
            QVERIFY(!m_converted);
        } else {
            QCOMPARE(toastText(), QStringLiteral("Purchase order converted to invoice."));
            QVERIFY(!screen->isOrder());
            QCOMPARE(screen->status(), QStringLiteral("DRAFT"));
            QCOMPARE(m_converted.value_or(0), qint64(7));
            QCOMPARE(m_changes, 1);
        }
        QVERIFY(!screen->isConverting());
    }

    // ---- Receiving ------------------------------------------------------------------------

    // The apply fails: the toast says so; the retry continues the receipt made the first time
    // instead of making a second one.
    void receiveFailsThenRetries()
    {
        serveDocument("APPROVED", "0");
        serveReceiving();
        // Must come after serveReceiving(), whose successful answer for the same path it replaces.
        m_server.on("POST", "goods-receipts/40/apply/", FakeReply::json(500, j("{}")));
        PurchaseInvoiceCreateScreen *screen = openLoaded();
        QVERIFY(screen->canReceiveItemsOnly());
        int dialogs = 0;
        DialogResponder::set([&dialogs](QDialog *d) {
            if (d->objectName() != QStringLiteral("purchaseReceiveDialog")) return;
            ++dialogs;
            QVERIFY(showsText(d, QStringLiteral("Receive all remaining items into inventory?")));
            d->accept();
        });
        waitForTask(screen->openReceiveItemsDialog());
        QVERIFY(toastText().startsWith(QStringLiteral("Receive items failed: ")));
        // The receipt and its item were created, but nothing has reached the stock, so no change
        // is reported.
        QCOMPARE(m_changes, 0);
        m_server.on("GET", "goods-receipts/",
                    FakeReply::json(200, j("[{'id':40,'purchase':7,'status':'DRAFT'}]")));
        m_server.on("GET", "goods-receipt-items/",
                    FakeReply::json(200, j("[{'receipt':40,'purchase_item':1,'qty':'1.0'}]")));
        m_server.on("POST", "goods-receipts/40/apply/", FakeReply::json(200, j("{}")));
        waitForTask(screen->openReceiveItemsDialog());
        QCOMPARE(dialogs, 2);
        QCOMPARE(toastText(), QStringLiteral("Items received."));
        // The request log is not cleared between the tries, so one receipt and one receipt item
        // cover both of them. A retry that started afresh would make it two.
        QCOMPARE(m_server.requestsTo("POST", "goods-receipts/").size(), 1);
        QCOMPARE(m_server.requestsTo("POST", "goods-receipt-items/").size(), 1);
        QCOMPARE(m_changes, 1);
    }

    // ---- Payments -------------------------------------------------------------------------

    void payment_data()
    {
        // The posted payment is the same for both states; only the message differs, since a draft
        // keeps the payment as a note while an approved purchase sends it on for approval.
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("toast");
        QTest::newRow("draft") << "DRAFT"
                               << "Payment note saved on invoice.";
        QTest::newRow("approved") << "APPROVED"
                                  << "Payment transaction saved for approval.";
    }
    // 100 owed, nothing paid, a USD account holding 500: the dialog starts with it and 100,
    // "Pay remaining" ticked; one payment of 100 with the full-paid flag.
    void payment()
    {
        QFETCH(QString, status);
        QFETCH(QString, toast);
        // The temporary byte array lives until the end of this statement, which is long enough
        // because serveDocument() copies the text into a QString before it returns.
        serveDocument(status.toLatin1().constData(), "0");
        m_server.on("POST", "purchases/7/cash_payment/", FakeReply::json(201, j("{'id':3}")));
        m_server.on("PATCH", "purchase-items/1/", FakeReply::json(200, j("{'id':1}")));
        PurchaseInvoiceCreateScreen *screen = openLoaded();
        QVERIFY(screen->canAddPaymentFromFooter());
        DialogResponder::set([&status](QDialog *d) {
            auto *dialog = qobject_cast<PaymentNoteEditorDialog *>(d);
            if (!dialog) return;
            QCOMPARE(dialog->rowCount(), 1);
            QCOMPARE(dialog->amountText(0), QStringLiteral("100.00"));
            // Account 1 is expected because it is the first in the list with the invoice's
            // currency and enough money, 500 against 100.
            QCOMPARE(PurchaseMoneyAccount::fromJson(dialog->rowAccount(0).toJsonObject())->id,
                     qint64(1));
            QVERIFY(dialog->fullPaid());
            // The pictures are taken for one row only, as both rows would write the same file
            // names. The light appearance is restored before the dialog finishes, so the rest of
            // the flow runs in it.
            if (status == QStringLiteral("DRAFT")) {
                saveScreenshot(dialog, QStringLiteral("purchases_payment_dialog"));
                useAppearance(true);
                saveScreenshot(dialog, QStringLiteral("purchases_payment_dialog_dark"));
                useAppearance(false);
            }
            dialog->finish(PaymentNoteEditorAction::primary);
        });
        waitForTask(screen->openPaidDialog());
        QCOMPARE(toastText(), toast);
        const auto posts = m_server.requestsTo("POST", "purchases/7/cash_payment/");
        QCOMPARE(posts.size(), 1);
        const QJsonObject body = posts.first().jsonObject();
        QCOMPARE(body.value("money_account").toInt(), 1);
        // Amounts are sent as text and keep one decimal even when whole, so the comparison is with
        // "100.0" and not with a number.
        QCOMPARE(body.value("amount").toString(), QStringLiteral("100.0"));
        QCOMPARE(body.value("full_paid").toBool(), true);
        // The default of true makes an absent key fail as well: the field must be sent, and it
        // must be false.
        QCOMPARE(body.value("approve_now").toBool(true), false);
        QVERIFY(!body.contains("reference"));
        QCOMPARE(m_changes, 1);
    }

    // The flags column holds the full-paid flag expected for each payment. Only the last payment
    // can carry it, either because "Pay remaining" was ticked or because the sum reaches what is
    // owed: 425,000 shillings at 8500 are 50 dollars, and with 50 more that makes 100. A sum of
    // 99.97 is near enough to count, 60 is not. A row with a zero amount gives no payment, so the
    // last case has one flag for two rows.
    void paymentInputs_data()
    {
        QTest::addColumn<QList<PaymentNoteDraftEntry>>("entries");
        QTest::addColumn<bool>("fullPaid");
        QTest::addColumn<QList<bool>>("flags");
        QTest::newRow("60 of 100")
            << QList<PaymentNoteDraftEntry>{entry(1, "USD", "60")} << false << QList<bool>{false};
        QTest::newRow("99.97 of 100 counts as all")
            << QList<PaymentNoteDraftEntry>{entry(1, "USD", "99.97")} << false << QList<bool>{true};
        QTest::newRow("two accounts, pay remaining")
            << QList<PaymentNoteDraftEntry>{entry(1, "USD", "60"), entry(2, "USD", "40")} << true
            << QList<bool>{false, true};
        QTest::newRow("shillings and dollars")
            << QList<PaymentNoteDraftEntry>{entry(3, "SLSH", "425000"), entry(1, "USD", "50")}
            << false << QList<bool>{false, true};
        QTest::newRow("rows without an amount are left out")
            << QList<PaymentNoteDraftEntry>{entry(1, "USD", "0"), entry(2, "USD", "30")} << false
            << QList<bool>{false};
    }
    void paymentInputs()
    {
        QFETCH(QList<PaymentNoteDraftEntry>, entries);
        QFETCH(bool, fullPaid);
        QFETCH(QList<bool>, flags);
        PurchaseInvoiceCreateScreen *screen = openLoaded();
        // The conversion to inputs below is a plain call that cannot wait for the server, so the
        // shilling rate has to be in the screen's cache before it.
        waitForTask(screen->ensureFxRateForCurrency(QStringLiteral("SLSH")));
        PaymentNoteEditorResult result;
        result.entries = entries;
        result.fullPaid = fullPaid;
        // The second argument is the amount still owed, against which the entries are added up.
        const auto inputs = screen->paymentInputsFromResult(result, dec("100"));
        QVERIFY(inputs);
        QList<bool> got;
        for (const PurchasePaymentInput &in : *inputs)
            got << in.fullPaid;
        QCOMPARE(got, flags);
        // With nothing but zero rows there is no payment to make, and the result is empty rather
        // than an empty list, with a toast giving the reason.
        result.entries = {entry(1, "USD", "0")};
        QVERIFY(!screen->paymentInputsFromResult(result, dec("100")));
        QCOMPARE(toastText(), QStringLiteral("Add a payment amount."));
    }

    // Two rows of one account add up for the balance check; numbered references go out one
    // after the other; a failure half-way still reloads and says how many were posted.
    void paymentChecksAndReferences()
    {
        serveDocument("APPROVED", "0");
        PurchaseInvoiceCreateScreen *screen = openLoaded();
        // Either payment of 60 would fit the bank's 100 alone; together they need 120. The result
        // is the message to show, or empty when every account can pay its share, as with 60 from
        // the till and 40 from the bank below.
        QCOMPARE(screen->validatePaymentBalances({{2, dec("60"), false}, {2, dec("60"), true}})
                     .value_or(QString()),
                 QStringLiteral("Insufficient balance: USD 100.00 / required 120.00"));
        QVERIFY(!screen->validatePaymentBalances({{1, dec("60"), false}, {2, dec("40"), true}}));
        m_server.on("POST", "purchases/7/cash_payment/", FakeReply::json(201, j("{}")));
        // The blanks around the reference are trimmed before the numbers are added, so " R-17 "
        // becomes "R-17 #1" and "R-17 #2".
        waitForTask(screen->savePurchasePayments({{1, dec("60"), false}, {2, dec("40"), true}},
                                                 QStringLiteral(" R-17 ")));
        auto posts = m_server.requestsTo("POST", "purchases/7/cash_payment/");
        QCOMPARE(posts.size(), 2);
        QCOMPARE(posts.at(0).jsonObject().value("reference").toString(), QStringLiteral("R-17 #1"));
        QCOMPARE(posts.at(1).jsonObject().value("reference").toString(), QStringLiteral("R-17 #2"));
        // A flag that is false is left out of the body altogether instead of being sent as false.
        QVERIFY(!posts.at(0).jsonObject().contains("full_paid"));
        QVERIFY(posts.at(1).jsonObject().value("full_paid").toBool());
        QCOMPARE(posts.at(1).jsonObject().value("note").toString(),
                 QStringLiteral("Purchase payment"));

        // Clears the log so that the counts below belong to the second save alone. The read of the
        // document expected at the end would otherwise be mixed up with those made on loading and
        // after the first save.
        m_server.clearRequests();
        int calls = 0;
        // Accepts the first payment and refuses the second, which leaves the server with 60 of the
        // 100.
        m_server.on("POST", "purchases/7/cash_payment/", [&calls](const FakeRequest &) {
            return ++calls == 1 ? FakeReply::json(201, j("{}"))
                                : FakeReply::json(400, j("{'detail':'Account closed.'}"));
        });
        waitForTask(
            screen->savePurchasePayments({{1, dec("60"), false}, {2, dec("40"), true}}, QString()));
        QVERIFY2(toastText().startsWith(QStringLiteral("Payment failed: ")) &&
                     toastText().contains(QStringLiteral("1 of 2 payments were posted")),
                 qPrintable(toastText()));
        // The first payment cannot be taken back by the failure of the second, so the screen has
        // to fetch the new paid amount even on the error path.
        QCOMPARE(m_server.requestsTo("GET", "purchases/7/").size(), 1); // read again
        QVERIFY(!screen->isPosting());
    }

    // A shilling invoice: the first shilling account that holds the whole total, else the first
    // shilling account, else any account that holds the total in its own currency.
    void defaultAccounts()
    {
        // The line costs 850,000 shillings and the drawer holds 9,000,000, so account 3 meets the
        // first rule. The till and the bank stand earlier in the list but hold dollars, which
        // shows that the currency counts before the position. The other two rules are not
        // exercised here.
        serveDocument("DRAFT", "0", "INVOICE", "SLSH");
        m_server.on("GET", "purchase-items/",
                    FakeReply::json(200, j("[{'id':1,'product':101,'qty_ordered':'1',"
                                           "'currency':'SLSH','unit_cost_native':'850000',"
                                           "'fx_rate_used':'8500'}]")));
        PurchaseInvoiceCreateScreen *screen = openLoaded();
        QCOMPARE(screen->defaultPaymentAccountId().value_or(0), qint64(3));
        QCOMPARE(screen->defaultRefundAccountId().value_or(0), qint64(3));
        // Shilling amounts are shown with grouped thousands and without decimals.
        QCOMPARE(screen->paymentAccountLabel(screen->accountById(3)),
                 QStringLiteral("Shilling drawer (SLSH 9,000,000)"));
    }

    // ---- Return to draft ------------------------------------------------------------------

    void refundPlan_data()
    {
        // Every row is measured against 100 of approved payments, and a difference of up to 0.05
        // either way is accepted. So 99.97 (0.03 short) and 100.04 (0.04 over) give a plan, while
        // 99.90 and 100.10, both 0.10 off, are refused. The 850,000 shillings are divided by 8500
        // and make exactly 100.
        QTest::addColumn<QList<PaymentNoteDraftEntry>>("entries");
        QTest::addColumn<QString>("warning"); // empty: a plan
        QTest::addColumn<int>("refunds");
        QTest::newRow("all back") << QList<PaymentNoteDraftEntry>{entry(1, "USD", "100")} << ""
                                  << 1;
        QTest::newRow("60 and 40")
            << QList<PaymentNoteDraftEntry>{entry(1, "USD", "60"), entry(2, "USD", "40")} << ""
            << 2;
        QTest::newRow("99.97 within 0.05")
            << QList<PaymentNoteDraftEntry>{entry(1, "USD", "99.97")} << "" << 1;
        QTest::newRow("100.04 within 0.05")
            << QList<PaymentNoteDraftEntry>{entry(1, "USD", "100.04")} << "" << 1;
        QTest::newRow("99.90 short")
            << QList<PaymentNoteDraftEntry>{entry(1, "USD", "99.90")}
            << "Refund total must equal approved payments: USD 100.00." << 0;
        QTest::newRow("100.10 over")
            << QList<PaymentNoteDraftEntry>{entry(1, "USD", "100.10")}
            << "Refund total must equal approved payments: USD 100.00." << 0;
        QTest::newRow("shillings at the cached rate")
            << QList<PaymentNoteDraftEntry>{entry(3, "SLSH", "850000")} << "" << 1;
        QTest::newRow("nothing") << QList<PaymentNoteDraftEntry>{entry(1, "USD", "0")}
                                 << "Add at least one refund account." << 0;
    }
    // A refused result gives no plan and a toast with the reason; an accepted one gives the
    // refunds, their total in the base currency and the reference. As with payments, the plan is
    // made without waiting, so the shilling rate is fetched first.
    void refundPlan()
    {
        QFETCH(QList<PaymentNoteDraftEntry>, entries);
        QFETCH(QString, warning);
        QFETCH(int, refunds);
        serveDocument("APPROVED", "100");
        PurchaseInvoiceCreateScreen *screen = openLoaded();
        waitForTask(screen->ensureFxRateForCurrency(QStringLiteral("SLSH")));
        PaymentNoteEditorResult result;
        result.entries = entries;
        result.reference = QStringLiteral("RF-1");
        const auto plan = screen->refundPlanFromResult(result, screen->paidBaseAmount());
        if (!warning.isEmpty()) {
            QVERIFY(!plan);
            QCOMPARE(toastText(), warning);
            return;
        }
        QVERIFY(plan);
        QCOMPARE(plan->refunds.size(), refunds);
        QVERIFY((plan->total - dec("100")).abs() <= dec("0.05"));
        QCOMPARE(plan->reference, QStringLiteral("RF-1"));
        // The full-paid flag belongs to payments and must not slip into a refund, even when the
        // refund covers everything.
        for (const PurchasePaymentInput &r : plan->refunds)
            QVERIFY(!r.fullPaid);
    }

    // The word counts in either case and with blanks around it, but it has to be the whole text:
    // RETURNS begins with it and is still refused.
    void confirmation_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("counts");
        QTest::newRow("upper") << "RETURN" << true;
        QTest::newRow("lower") << "return" << true;
        QTest::newRow("blanks around") << "  RETURN " << true;
        QTest::newRow("longer") << "RETURNS" << false;
        QTest::newRow("empty") << "" << false;
    }
    // Checks the rule twice, as a bare function and through the dialog, where it decides whether
    // the button is enabled.
    void confirmation()
    {
        QFETCH(QString, typed);
        QFETCH(bool, counts);
        QCOMPARE(PurchaseReturnConfirmDialog::confirmationCounts(typed), counts);
        PurchaseReturnConfirmDialog dialog(nullptr, QStringLiteral("SUP-9"), std::nullopt);
        typeText(dialog.confirmation(), typed);
        QCOMPARE(dialog.confirmButton()->isEnabled(), counts);
        // Typing turns the text into capitals but keeps the blanks, so "  RETURN " stays in the
        // field as typed; the rule ignores the blanks only when it compares.
        QCOMPARE(dialog.confirmation()->text(), typed.toUpper());
    }

    // In the first row the refund dialog is not opened, so its reference is never typed. The other
    // two differ only in the reference: one has to be trimmed, and one is nothing but blanks and
    // must not be sent.
    void returnToDraft_data()
    {
        QTest::addColumn<QString>("paid");
        QTest::addColumn<QString>("reference");
        QTest::newRow("nothing paid") << "0"
                                      << "";
        QTest::newRow("paid, refunded") << "100"
                                        << "  RF-9 ";
        QTest::newRow("paid, blank reference") << "100"
                                               << "   ";
    }
    // The guard, the refund dialog when something was paid, the typed confirmation, the call.
    void returnToDraft()
    {
        QFETCH(QString, paid);
        QFETCH(QString, reference);
        serveDocument("RECEIVED", paid.toLatin1().constData());
        m_server.on("POST", "purchases/7/return-to-draft/", FakeReply::json(200, j("{}")));
        PurchaseInvoiceCreateScreen *screen = openLoaded();
        QVERIFY(screen->canReturnToDraft());
        QStringList seen;
        // One row is enough for the pictures, since the other rows would overwrite the same files.
        const bool shoot = paid == QStringLiteral("100") && !reference.trimmed().isEmpty();
        // One handler answers the whole chain of dialogs and records their names in order, so the
        // test can tell afterwards whether the refund step was there or left out.
        DialogResponder::set([&, this](QDialog *d) {
            seen << d->objectName();
            if (shoot) {
                saveScreenshot(d, QStringLiteral("purchases_") + d->objectName());
                useAppearance(true);
                saveScreenshot(d, QStringLiteral("purchases_") + d->objectName() +
                                      QStringLiteral("_dark"));
                useAppearance(false);
            }
            if (d->objectName() == QStringLiteral("purchaseReturnGuard")) {
                d->accept();
            } else if (auto *refund = qobject_cast<PaymentNoteEditorDialog *>(d)) {
                QCOMPARE(refund->amountText(0), QStringLiteral("100.00"));
                QVERIFY(showsText(refund, QStringLiteral("Approved Payments")));
                findByName<TilloraTextField>(refund, QStringLiteral("paymentNoteReference"))
                    ->setText(reference);
                refund->finish(PaymentNoteEditorAction::primary);
            } else if (auto *confirm = qobject_cast<PurchaseReturnConfirmDialog *>(d)) {
                // The dialog cannot be dismissed casually, it names the refund amount only when
                // something was paid, and its button stays disabled until the word has been typed.
                QVERIFY(!confirm->isDismissible());
                QCOMPARE(showsText(confirm, QStringLiteral("USD 100.00")), paid != "0");
                QVERIFY(!confirm->confirmButton()->isEnabled());
                typeText(confirm->confirmation(), QStringLiteral("return"));
                // The server's document becomes a draft just before the click, so the read that
                // follows the return finds the new state. Any earlier switch could be picked up
                // before the return was posted.
                serveDocument("DRAFT", "0");
                click(confirm->confirmButton());
            }
        });
        waitForTask(screen->openInvoiceSettingsDialog());
        // Waits by polling, because the return is started by the click on the confirm button and
        // may still be running when the awaited task is over.
        QTRY_COMPARE(m_server.requestsTo("POST", "purchases/7/return-to-draft/").size(), 1);
        QTRY_VERIFY(!screen->isReturningToDraft());
        const QJsonObject body =
            m_server.requestsTo("POST", "purchases/7/return-to-draft/").first().jsonObject();
        if (paid == QStringLiteral("0")) {
            QCOMPARE(seen, (QStringList{"purchaseReturnGuard", "purchaseReturnConfirmDialog"}));
            QVERIFY(!body.contains("refunds"));
            QCOMPARE(toastText(), QStringLiteral("Purchase invoice returned to Draft."));
        } else {
            // The guard, the refund and the confirmation. The refund amount was not typed: it is
            // the 100 the dialog started with, from account 1.
            QCOMPARE(seen.size(), 3);
            const QJsonArray refunds = body.value("refunds").toArray();
            QCOMPARE(refunds.size(), 1);
            QCOMPARE(refunds.at(0).toObject().value("money_account").toInt(), 1);
            QCOMPARE(refunds.at(0).toObject().value("amount").toString(), QStringLiteral("100.0"));
            QCOMPARE(toastText(),
                     QStringLiteral("Purchase invoice returned to Draft and refund posted."));
        }
        // A blank reference leaves the key out of the body, and so does a return without a refund;
        // otherwise the trimmed text is sent.
        QCOMPARE(body.contains("refund_reference"), !reference.trimmed().isEmpty());
        if (!reference.trimmed().isEmpty())
            QCOMPARE(body.value("refund_reference").toString(), QStringLiteral("RF-9"));
        QCOMPARE(screen->status(), QStringLiteral("DRAFT"));
        QCOMPARE(m_changes, 1);
    }

    // ---- Dialog screens -------------------------------------------------------------------

    void dialogScreens_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    // Takes pictures of the dialogs on their own, filled with made-up values, without an editor
    // screen or any request.
    void dialogScreens()
    {
        QFETCH(bool, dark);
        useAppearance(dark);
        const QString suffix = dark ? QStringLiteral("_dark") : QString();
        // The host is the parent of the dialogs and is declared before them on purpose. Locals are
        // destroyed in reverse order, so each dialog is gone before its parent, which would
        // otherwise try to delete an object that lives on the stack.
        QWidget host;
        host.resize(900, 700);
        host.show();
        PurchaseApproveDialog approve(&host,
                                      {{"Invoice Total", "USD 1,250.00", {}},
                                       {"Already Paid", "USD 250.00", {}},
                                       {"Balance", "USD 1,000.00", QColor(0x3D8BFF)}},
                                      true, true);
        approve.show();
        saveScreenshot(&approve, QStringLiteral("purchases_approve_dialog") + suffix);
        PurchaseChoiceDialog::Options o;
        o.title = QStringLiteral("Receive Items");
        o.icon = QStringLiteral("inventory_2");
        o.text = QStringLiteral("Receive all remaining items into inventory?");
        o.confirmLabel = o.title;
        o.confirmIcon = QStringLiteral("inventory_2");
        PurchaseChoiceDialog receive(&host, o);
        receive.show();
        saveScreenshot(&receive, QStringLiteral("purchases_receive_dialog") + suffix);
        PurchaseMoneyAccount a;
        a.id = 1;
        a.name = QStringLiteral("Main cash");
        a.currency = QStringLiteral("USD");
        PurchaseMoneyAccount b = a;
        b.id = 2;
        b.name = QStringLiteral("Shilling drawer");
        b.currency = QStringLiteral("SLSH");
        // The chooser gets the accounts plus three functions for the name, the currency and the
        // balance text of a row, so it works without the screen that normally supplies them.
        PurchaseAccountChooserDialog chooser(
            &host, {a, b}, [](const PurchaseMoneyAccount &x) { return x.name; },
            [](const PurchaseMoneyAccount &x) { return x.currency; },
            [](const PurchaseMoneyAccount &) { return QStringLiteral("320.00"); });
        chooser.show();
        saveScreenshot(&chooser, QStringLiteral("purchases_account_chooser") + suffix);
        // The argument is a position counted from 0, not an account id: position 1 is the second
        // account, whose id is 2.
        chooser.choose(1);
        QCOMPARE(chooser.chosen()->id, qint64(2));
    }

    // Opened in light, the approval, a question, the return confirmation and the account
    // chooser follow a switch to dark and back, their cards with them.
    void dialogsFollowThemeSwitch_data()
    {
        QTest::addColumn<QString>("dialog");
        for (const char *d :
             {"approve", "receive", "return_confirm", "account_chooser", "new_order", "filters"})
            QTest::newRow(d) << QString::fromLatin1(d);
    }
    void dialogsFollowThemeSwitch()
    {
        QFETCH(QString, dialog);
        useAppearance(false);
        QWidget host;
        host.resize(900, 700);
        host.show();
        // Declared after the host, so the dialog is destroyed before its parent. The base type
        // lets the six kinds of dialog share the checks at the end.
        std::unique_ptr<TilloraDialogShell> shown;
        if (dialog == QStringLiteral("approve")) {
            shown = std::make_unique<PurchaseApproveDialog>(
                &host,
                QList<PurchaseSummaryLine>{{"Invoice Total", "USD 1,250.00", {}},
                                           {"Balance", "USD 1,000.00", QColor(0x3D8BFF)}},
                true, true);
        } else if (dialog == QStringLiteral("receive")) {
            // This row builds the question in its danger form; dialogScreens() shows the plain
            // one.
            PurchaseChoiceDialog::Options o;
            o.title = QStringLiteral("Return to Draft");
            o.icon = QStringLiteral("undo");
            o.text = QStringLiteral("Return this invoice to draft?");
            o.confirmLabel = o.title;
            o.danger = true;
            shown = std::make_unique<PurchaseChoiceDialog>(&host, o);
        } else if (dialog == QStringLiteral("return_confirm")) {
            shown = std::make_unique<PurchaseReturnConfirmDialog>(&host, QStringLiteral("SUP-9"),
                                                                  QStringLiteral("USD 40.00"));
        } else if (dialog == QStringLiteral("new_order")) {
            shown = std::make_unique<PurchaseNewDialog>(
                &host, true, QList<PurchaseIdLabel>{{1, QStringLiteral("Acacia Wholesale")}},
                QList<PurchaseIdLabel>{{1, QStringLiteral("Main Store")}},
                QStringList{"USD", "SLSH"}, QStringLiteral("USD"),
                []() -> QCoro::Task<std::optional<PurchaseIdLabel>> { co_return std::nullopt; });
        } else if (dialog == QStringLiteral("filters")) {
            shown = std::make_unique<PurchaseFiltersSheet>(
                &host, QDate(2026, 1, 1), QDate(2026, 1, 31), 1,
                QList<PurchaseIdLabel>{{1, QStringLiteral("Acacia Wholesale")}});
        } else {
            // This last branch serves the account chooser, but it also catches any name without a
            // branch of its own. A row added to the data needs its branch here too, or it would
            // test the chooser again.
            PurchaseMoneyAccount a;
            a.id = 1;
            a.name = QStringLiteral("Main cash");
            a.currency = QStringLiteral("USD");
            shown = std::make_unique<PurchaseAccountChooserDialog>(
                &host, QList<PurchaseMoneyAccount>{a},
                [](const PurchaseMoneyAccount &x) { return x.name; },
                [](const PurchaseMoneyAccount &x) { return x.currency; },
                [](const PurchaseMoneyAccount &) { return QStringLiteral("320.00"); });
        }
        shown->show();
        // The window must really be on screen before its colours are compared. The card is checked
        // only if the dialog itself followed the switch, which keeps one fault from being reported
        // twice.
        QVERIFY(QTest::qWaitForWindowExposed(shown.get()));
        if (checkFollowsTheme(shown.get(), QStringLiteral("purchases_switch_") + dialog))
            checkCardFollowsTheme(shown.get());
    }

    // ---- PDF and PNG ----------------------------------------------------------------------

    void pdfNames_data()
    {
        // The supplier's invoice number comes first, then the PO number, then "PO#" with the id. A
        // null number passes on to the PO number, while a blank one leads to the id. In file names
        // a run of unsafe characters becomes one underscore, so "INV 2024/007" gives INV_2024_007
        // and "///" gives a single "_", but the "#" of the id form is dropped: PO#17 gives PO17.
        QTest::addColumn<QString>("purchase");
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("file");
        QTest::newRow("supplier invoice") << "{'id':3,'supplier_invoice_no':'INV 2024/007'}"
                                          << "INV 2024/007"
                                          << "INV_2024_007";
        QTest::newRow("po number") << "{'id':3,'supplier_invoice_no':null,'po_number':'PO-0042'}"
                                   << "PO-0042"
                                   << "PO-0042";
        QTest::newRow("neither") << "{'id':17}"
                                 << "PO#17"
                                 << "PO17";
        QTest::newRow("blank invoice number")
            << "{'id':17,'supplier_invoice_no':'  ','po_number':'PO-1'}"
            << "PO#17"
            << "PO17";
        QTest::newRow("nothing safe") << "{'id':1,'supplier_invoice_no':'///'}"
                                      << "///"
                                      << "_";
    }
    void pdfNames()
    {
        QFETCH(QString, purchase);
        QFETCH(QString, number);
        QFETCH(QString, file);
        const QJsonObject p = obj(purchase.toLatin1().constData());
        QCOMPARE(purchase_pdf::documentNumber(p), number);
        QCOMPARE(purchase_pdf::safeFileName(p), file);
    }

    void pdfTexts()
    {
        // Only the date part of a timestamp is kept, and a missing value is printed as a dash.
        QCOMPARE(purchase_pdf::dateText(QJsonValue("2025-03-04T10:11:12Z")),
                 QStringLiteral("2025-03-04"));
        QCOMPARE(purchase_pdf::dateText(QJsonValue()), QStringLiteral("-"));
        // Shillings are printed without decimals and the other currencies here with two, even an
        // unknown code such as XYZ. The code is put in capitals, and a text amount may already
        // contain grouping commas: "1,234.5" is read as 1234.5.
        QCOMPARE(purchase_pdf::money("SLSH", QJsonValue(1500)), QStringLiteral("1,500 SLSH"));
        QCOMPARE(purchase_pdf::money("usd", QJsonValue("1,234.5")), QStringLiteral("1,234.50 USD"));
        QCOMPARE(purchase_pdf::money("XYZ", QJsonValue(2)), QStringLiteral("2.00 XYZ"));
        // The cells are the row number, the name, the quantity with its unit, the unit cost and
        // the line total, here 2.5 x 4 = 10.00. A line without a unit shows the bare quantity, and
        // an asset line takes the asset's name and the unit "asset", with its kind recognised in
        // lower case too.
        QCOMPARE(purchase_pdf::itemCells(obj("{'qty_ordered':'2.5','unit_name':'kg',"
                                             "'product_name':'Flour','unit_cost':'4'}"),
                                         1, "USD"),
                 (QStringList{"1", "Flour", "2.5 kg", "4.00 USD", "10.00 USD"}));
        QCOMPARE(purchase_pdf::itemCells(obj("{'qty_ordered':3,'unit_cost_native':'2'}"), 2, "USD")
                     .at(2),
                 QStringLiteral("3"));
        QCOMPARE(purchase_pdf::itemCells(obj("{'item_kind':'fixed_asset','asset_name':'Van',"
                                             "'qty_ordered':1,'unit_cost':'9000'}"),
                                         3, "USD")
                     .mid(1, 2),
                 (QStringList{"Van", "1 asset"}));
        // The document's own rate of 8500 wins over the 8600 stored on the line, and it is found
        // although its key is in lower case. The KES line has no rate anywhere and the USD line
        // needs none, so the text names shillings alone.
        const QList<QJsonObject> items{obj("{'currency':'SLSH','fx_rate_used':'8600'}"),
                                       obj("{'currency':'KES'}"), obj("{'currency':'USD'}")};
        QCOMPARE(purchase_pdf::fxLine(obj("{'currency':'USD','fx_rates':{'slsh':'8500'}}"), items),
                 QStringLiteral("1 USD = 8,500 SLSH"));
        // Without a table of rates the document's single fx_rate_used serves the foreign currency
        // found among the lines. When no line is in a foreign currency the text is empty.
        QCOMPARE(purchase_pdf::fxLine(obj("{'currency':'USD','fx_rate_used':'130.5'}"),
                                      {obj("{'currency':'KES'}")}),
                 QStringLiteral("1 USD = 130.5 KES"));
        QCOMPARE(purchase_pdf::fxLine(obj("{'currency':'USD'}"), {obj("{'currency':'USD'}")}),
                 QString());
        // Payments without a reference are skipped, but equal references are not merged, so R1
        // appears twice. The note is set apart by a wider separator than the references have
        // between them.
        QCOMPARE(purchase_pdf::referenceLine(obj("{'po_number':'PO-1','note':'Rush'}"),
                                             {obj("{'reference':'R1'}"), obj("{'reference':''}"),
                                              obj("{'reference':'R1'}")}),
                 QStringLiteral("Reference: PO: PO-1 | Payment ref: R1 | Payment ref: R1   |   "
                                "Note: Rush"));
        QCOMPARE(purchase_pdf::referenceLine(obj("{}"), {}), QString());
    }

    // Fifty lines flow over several pages; the PNG is the first page at 144 dots per inch.
    void pdfPages()
    {
        // Every fourth line is in shillings, 25,500 at a rate of 8500, which makes 3 dollars, so
        // the table mixes currencies. The quantities run from 1 to 5 and start again.
        QList<QJsonObject> items;
        for (int i = 0; i < 50; ++i)
            items << QJsonObject{{"product_name", QStringLiteral("Product line %1").arg(i + 1)},
                                 {"qty_ordered", QString::number(1 + i % 5)},
                                 {"unit_name", "pcs"},
                                 {"currency", i % 4 == 0 ? "SLSH" : "USD"},
                                 {"unit_cost_native", i % 4 == 0 ? "25500" : "12.5"},
                                 {"fx_rate_used", i % 4 == 0 ? "8500" : "0"}};
        const QJsonObject purchase =
            obj("{'id':7,'supplier_invoice_no':'SUP-9','po_number':'PO-3001',"
                "'supplier_name':'Acacia Wholesale','warehouse_name':'Main Store',"
                "'currency':'USD','status':'approved','payment_status':'partial',"
                "'created_at':'2026-12-01T09:30:00Z','subtotal':'1234.5','grand_total':'1234.5',"
                "'paid_amount':'500','balance_amount':'734.5','note':'Deliver to the back door'}");
        const QList<QJsonObject> payments{obj("{'reference':'R-17 #1'}")};
        // Fifty lines need more than one page and three lines fit on one, which shows that the
        // count follows the content.
        QVERIFY(purchase_pdf::pageCountNow(items, payments, purchase) > 1);
        QVERIFY(purchase_pdf::pageCountNow(items.mid(0, 3), payments, purchase) == 1);
        const QByteArray bytes = purchase_pdf::buildNow(items, payments, purchase, std::nullopt);
        QVERIFY(bytes.startsWith("%PDF"));
        const QImage page =
            purchase_pdf::firstPageNow(items.mid(0, 8), payments, purchase, std::nullopt);
        // An A5 page is 148 by 210 mm; at 144 dots per inch that is 148 / 25.4 x 144 = 839 by 210
        // / 25.4 x 144 = 1191 after rounding. One dot either way is allowed for the rounding.
        QVERIFY(qAbs(page.width() - 839) <= 1 && qAbs(page.height() - 1191) <= 1);
        page.save(screenshotFolder() + QStringLiteral("/purchases_invoice_pdf_page1.png"));
        // The same page with all fifty lines, saved for a look at how it ends when the table runs
        // on to the next one. Neither picture is compared with anything.
        const QImage full = purchase_pdf::firstPageNow(items, payments, purchase, std::nullopt);
        full.save(screenshotFolder() + QStringLiteral("/purchases_invoice_pdf_50_page1.png"));
    }

    // ---- Against the demo backend ---------------------------------------------------------

    // A new invoice with one line: approved and received, paid from two accounts, returned to
    // draft with the refund, exported as PDF and PNG.
    void demoWalkthrough()
    {
        if (!DemoBackendProcess::available()) QSKIP("no demo backend");
        // The requests of this test go to the backend process, so the fake server that setUp()
        // started is not needed.
        m_server.stop();
        DemoBackendProcess backend;
        QString error;
        QVERIFY2(backend.startSignedIn(QStringLiteral("owner"), &error), qPrintable(error));
        const QJsonObject created = waitForTask(PurchasesApi::saveHeader(
            obj("{'supplier':1,'warehouse':1,'document_type':'INVOICE','currency':'USD',"
                "'supplier_invoice_no':'WALK-55'}"),
            std::nullopt));
        // Qt reads a JSON number as a double, hence the cast. A reply without an id gives 0, which
        // the next check catches.
        const qint64 id = qint64(created.value("id").toDouble());
        QVERIFY(id > 0);
        const QList<QJsonObject> products =
            waitForTask(PurchasesApi::products(QString(), std::nullopt));
        QVERIFY(!products.isEmpty());
        PurchaseLineBody line;
        // Four units at 25 make the 100 on which the later steps depend. Both cost fields hold the
        // same figure because the line is in the base currency.
        line.purchaseId = id;
        line.productId = qint64(products.first().value("id").toDouble());
        line.qty = dec("4");
        line.unitCost = dec("25");
        line.unitCostNative = dec("25");
        line.currency = QStringLiteral("USD");
        waitForTask(PurchasesApi::addItem(line));

        PurchaseInvoiceCreateScreen::Args args;
        args.purchaseId = id;
        args.canReceive = args.canPay = args.canEditApproved = true;
        args.onChanged = [this]() -> QCoro::Task<> {
            ++m_changes;
            co_return;
        };
        auto *scope = new TilloraCurrencyDisplayScope;
        auto *screen = new PurchaseInvoiceCreateScreen(args, scope);
        scope->setChild(screen);
        m_window.reset(scope);
        m_window->resize(1600, 900);
        m_window->show();
        // A real process answers here, so the wait is longer than the default of QTRY_VERIFY.
        QTRY_VERIFY_WITH_TIMEOUT(!screen->isLoading(), 10000);
        QCOMPARE(screen->invoiceTotalUsd(), dec("100"));

        DialogResponder::set([](QDialog *d) {
            // The receive box is left as the dialog presents it, which is ticked, so accepting
            // alone leads to a received purchase.
            if (auto *approve = qobject_cast<PurchaseApproveDialog *>(d)) approve->accept();
        });
        waitForTask(screen->openApproveDialog());
        QCOMPARE(toastText(), QStringLiteral("Purchase approved and received."));
        QCOMPARE(screen->status(), QStringLiteral("RECEIVED"));

        // 60 from the till, the rest from the bank.
        DialogResponder::set([](QDialog *d) {
            // Picking an account opens the chooser while the payment branch below is still waiting
            // for it, so this handler is entered a second time from within itself. The chooser has
            // to be answered here, or pickAccount() would not finish.
            if (auto *chooser = qobject_cast<PurchaseAccountChooserDialog *>(d)) {
                chooser->choose(2); // "Zaad merchant"
                return;
            }
            auto *pay = qobject_cast<PaymentNoteEditorDialog *>(d);
            if (!pay) return;
            // The dialog starts with "Pay remaining" ticked for the whole 100, so the tick is
            // removed before the first amount is lowered to 60. The new row gets its account
            // before its 40 is typed.
            pay->setFullPaid(false);
            pay->editAmount(0, QStringLiteral("60"));
            pay->addRow();
            waitForTask(pay->pickAccount(1));
            pay->editAmount(1, QStringLiteral("40"));
            pay->finish(PaymentNoteEditorAction::primary);
        });
        waitForTask(screen->openPaidDialog());
        QCOMPARE(toastText(), QStringLiteral("Payment transaction saved for approval."));
        const QList<QJsonObject> payments = waitForTask(PurchasesApi::payments(id));
        QCOMPARE(payments.size(), 2);
        // 60 and 40 make up the total of 100, so nothing is left to pay and the footer no longer
        // offers a payment.
        QCOMPARE(screen->paidBaseAmount(), dec("100"));
        QVERIFY(!screen->canAddPaymentFromFooter());
        saveScreenshot(m_window.get(), QStringLiteral("purchases_workflow_demo_paid"));

        {
            // Records the files the program asks the desktop to open. It lives only for this
            // block, as the PDF is opened after the export, while the PNG export below names its
            // path in a toast.
            DesktopLaunchRecorder launches;
            waitForTask(screen->exportDocument(false));
            QCOMPARE(launches.openedFiles.size(), 1);
            QVERIFY(launches.openedFiles.first().endsWith(QStringLiteral("WALK-55.pdf")));
            QFile pdf(launches.openedFiles.first());
            QVERIFY(pdf.open(QIODevice::ReadOnly) && pdf.read(4) == "%PDF");
        }
        waitForTask(screen->exportDocument(true));
        QVERIFY2(toastText().startsWith(QStringLiteral("PNG saved to ")) &&
                     toastText().endsWith(QStringLiteral("WALK-55.png")),
                 qPrintable(toastText()));

        DialogResponder::set([](QDialog *d) {
            if (d->objectName() == QStringLiteral("purchaseReturnGuard")) {
                d->accept();
            } else if (auto *refund = qobject_cast<PaymentNoteEditorDialog *>(d)) {
                // The refund is accepted as the dialog proposes it, without any edit.
                refund->finish(PaymentNoteEditorAction::primary);
            } else if (auto *confirm = qobject_cast<PurchaseReturnConfirmDialog *>(d)) {
                typeText(confirm->confirmation(), QStringLiteral("RETURN"));
                click(confirm->confirmButton());
            }
        });
        waitForTask(screen->openInvoiceSettingsDialog());
        QTRY_VERIFY_WITH_TIMEOUT(!screen->isReturningToDraft(), 10000);
        QCOMPARE(toastText(),
                 QStringLiteral("Purchase invoice returned to Draft and refund posted."));
        QCOMPARE(screen->status(), QStringLiteral("DRAFT"));
        QVERIFY(screen->paidBaseAmount().isZero());
        // The screen goes before the backend stops, so it cannot send a request to a process that
        // has ended. The reset in tearDown() then finds nothing left to delete.
        m_window.reset();
        QVERIFY(backend.stop());
    }
};

// The class has Q_OBJECT and is defined in a .cpp, so its moc code is included below, where the
// whole class is already known.
MIRVANTO_TEST_MAIN(TestPurchaseWorkflow)
#include "tst_purchase_workflow.moc"
