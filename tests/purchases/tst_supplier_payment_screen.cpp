// The supplier payment screen: its load, the supplier switch (a slower reply for the supplier
// before never shows), paying over the payables with the payment-note dialog, a run that fails
// half-way, and a walk through it against the demo backend from the supplier directory's hook.

#include "core/network/api_client.h"
#include "features/admin/purchases/supplier_payment_screen.h"
#include "features/admin/suppliers/purchase_screen_hooks.h"
#include "platform/dialogs.h"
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

#include <QJsonArray>
#include <QJsonDocument>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableWidget>
#include <QWheelEvent>
#include <QtTest/qtestspontaneevent.h>

#include <memory>

using namespace mirvanto;
using namespace mirvanto::test;

namespace {

// Lets the replies below be written as JSON with single quotes, so no quote has to be escaped
// inside a C++ literal. Each apostrophe is turned into a double quote, so a text value written
// here must not contain one.
QByteArray j(const char *text)
{
    return QByteArray(text).replace('\'', '"');
}

// Reads the "message" property of the toast now showing. Without a toast it gives an empty string,
// so a comparison fails with a plain mismatch instead of a crash on a null widget.
QString toastText()
{
    QWidget *toast = TilloraToasts::activeToast();
    return toast ? toast->property("message").toString() : QString();
}

} // namespace

// Drives the real payment screen against a fake HTTP server. setUp() starts the server with the
// replies of serveBasics(), a test may replace some of them, and open() then builds the screen,
// which starts its own load. The tests wait for that load, act through the screen's coroutines or
// its dialog, and check three things: the screen's state, the requests the server recorded and the
// number of saved callbacks in m_saved.
class TestSupplierPaymentScreen : public TestCase
{
    Q_OBJECT

    FakeServer m_server;
    // Owns the panel under test. A second open() destroys the panel before it, so screen and child
    // pointers taken from the earlier one must not be used afterwards.
    std::unique_ptr<QWidget> m_window;
    // Counts the runs of the saved callback. It goes back to zero in setUp(), so a test can
    // compare it with an exact number.
    int m_saved = 0;

    // Builds and shows the panel, then returns the screen found inside it by object name. It does
    // not wait for the load, so callers wait with QTRY_ macros before they read payables or
    // accounts.
    SupplierPaymentScreen *open(std::optional<qint64> supplier = 1, int width = 980)
    {
        // reset() gets the finished new panel before it deletes the old one, so for a moment both
        // exist when a test opens a second screen.
        m_window.reset(createSupplierPaymentPanel(
            [this]() -> QCoro::Task<> {
                ++m_saved;
                co_return;
            },
            supplier));
        m_window->resize(width, 640);
        m_window->show();
        auto *screen = findByName<SupplierPaymentScreen>(m_window.get(), "supplierPaymentScreen");
        return screen;
    }

    // The fixed world of these tests. Supplier 1 owes USD 120.50 on invoice 11 and SLSH 850,000 on
    // invoice 12; at 8500 shillings to the dollar the second is USD 100, so the whole debt is USD
    // 220.50. Supplier 2 owes nothing. Many expected texts below come from these numbers, so
    // changing one here changes them too. Calling this again puts the good replies back over those
    // a test has replaced.
    void serveBasics()
    {
        m_server.on("GET", "currencies/", FakeReply::json(200, j("[]")));
        m_server.on("GET", "business-settings/me/",
                    FakeReply::json(200, j("{'base_currency':'USD','enabled_currencies':"
                                           "['USD','SLSH']}")));
        m_server.on("GET", "payments/fxrates/", FakeReply::json(200, j("[]")));
        m_server.on("GET", "suppliers/",
                    FakeReply::json(200, j("{'results':[{'id':1,'company_name':'Acacia'},"
                                           "{'id':2,'company_name':'Berbera'}]}")));
        // The dollar till comes first and is the account the screen is expected to choose by
        // itself. Its 500 is also the limit that the payment of 600 runs into later.
        m_server.on("GET", "payments/accounts/",
                    FakeReply::json(200, j("[{'id':1,'name':'Till','currency':'USD',"
                                           "'balance':'500'},{'id':2,'name':'Shilling drawer',"
                                           "'currency':'SLSH','balance':'10000000'}]")));
        m_server.on("GET", "payments/fxrates/latest/",
                    FakeReply::json(200, j("{'rate':'8500.000000'}")));
        // One amount is plain and the other has a grouping comma. The balance of 220.5 comes out
        // only if "850,000" is read as a number.
        m_server.on("GET", "purchase-payables/?supplier=1",
                    FakeReply::json(200, j("{'results':[{'purchase':11,'remaining_amount':'120.50',"
                                           "'currency':'USD','supplier_name':'Acacia'},"
                                           "{'purchase':12,'remaining_amount':'850,000',"
                                           "'currency':'SLSH','supplier_name':'Acacia'}]}")));
        // A bare list here and a "results" object for supplier 1: the screen has to take both
        // shapes of reply.
        m_server.on("GET", "purchase-payables/?supplier=2", FakeReply::json(200, j("[]")));
        m_server.on("POST", "purchases/11/cash_payment/", FakeReply::json(201, j("{'id':1}")));
        m_server.on("POST", "purchases/12/cash_payment/", FakeReply::json(201, j("{'id':2}")));
    }

protected:
    // The server is started first because its address is handed to ApiClient on the next line. The
    // default routes are in place before a test body runs, so a test only registers what differs.
    void setUp() override
    {
        QVERIFY(m_server.start());
        ApiClient::setServerAddress(m_server.url());
        ApiClient::setAuthToken(QStringLiteral("token"));
        m_saved = 0;
        serveBasics();
    }
    // The window goes before the server, so no screen is left running while its replies are taken
    // away. Routes and recorded requests are cleared because the same server object serves the
    // next test, whose request counts start from zero.
    void tearDown() override
    {
        // Responders set by the tests hold references to local variables of the test function.
        // Left in place, one would write to a dead variable when a later test opens a dialog.
        DialogResponder::clear();
        m_window.reset();
        m_server.stop();
        m_server.clearRoutes();
        m_server.clearRequests();
        // Puts the light theme back, as some tests switch to dark and do not undo it themselves.
        useAppearance(false);
    }

private Q_SLOTS:
    // Nine open invoices: the table shows every row (it has no scroll of its own), the screen
    // asks for their height so a dialog grows with them, and in a short window the body scrolls,
    // also with the wheel over the table.
    void manyPayablesAllReachable()
    {
        // Builds a list of invoices 20 to 28 at USD 10 each, with a comma before each row but the
        // first. The closing bracket is added where the route is registered.
        QByteArray rows = "[";
        for (int i = 0; i < 9; ++i)
            rows += QByteArray(i ? "," : "") + "{'purchase':" + QByteArray::number(20 + i) +
                    ",'remaining_amount':'10','currency':'USD','supplier_name':'Acacia'}";
        // Must be registered before open(), since the screen asks for its payables as soon as it
        // is shown.
        m_server.on("GET", "purchase-payables/?supplier=1", FakeReply::json(200, j(rows + "]")));
        SupplierPaymentScreen *screen = open(1, 900);
        m_window->resize(900, 420);
        QTRY_COMPARE(screen->payables().size(), 9);
        // Gives the layout a moment to place the new rows; the geometry read below would otherwise
        // be that of a table still being laid out.
        QTest::qWait(50);
        auto *table = findByName<QTableWidget>(screen, "supplierPaymentTable");
        QCOMPARE(table->rowCount(), 9);
        // Row 8 is the ninth. Its top within the viewport plus its height is where the table's
        // content ends, and that must not lie below the viewport's edge.
        const int lastBottom = table->rowViewportPosition(8) + table->rowHeight(8);
        QVERIFY2(lastBottom <= table->viewport()->height(),
                 qPrintable(QStringLiteral("last row ends at %1 of %2")
                                .arg(lastBottom)
                                .arg(table->viewport()->height())));
        // Asks for room for nine rows plus 200 px for the rest of the screen. With rows of 40 px
        // that would be at least 560, more than the 420 px the window has here.
        QVERIFY(screen->sizeHint().height() >= 9 * table->rowHeight(0) + 200);
        auto *scroll = findByName<QScrollArea>(screen, "supplierPaymentScroll");
        QScrollBar *bar = scroll->verticalScrollBar();
        QVERIFY(bar->maximum() > 0);
        QCOMPARE(bar->value(), 0);
        // Nothing left for the table itself to scroll, once its geometry has settled.
        QTRY_COMPARE(table->verticalScrollBar()->maximum(), 0);
        const QPoint at = table->viewport()->rect().center();
        // One notch of a wheel turned down: an angle delta of -120 and no pixel delta.
        QWheelEvent wheel(at, table->viewport()->mapToGlobal(at), QPoint(), QPoint(0, -120),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        // As the window system delivers it: only a spontaneous wheel goes on to the parents.
        QSpontaneKeyEvent::setSpontaneous(&wheel);
        // notify() delivers the event before it returns, so the bar can be read on the next line.
        // The table has nothing to scroll, so the wheel has to reach the scroll area around it.
        qApp->notify(table->viewport(), &wheel);
        QVERIFY(bar->value() > 0);
        saveScreenshot(m_window.get(), QStringLiteral("supplier_payment_nine_payables"));
    }

    // The rows used here leave the width out: the test fetches the theme alone and walks the
    // widths itself within one run.
    void fits_data() { addFitRows(FitRows::widthsInOne); }
    void fits()
    {
        QFETCH(bool, dark);
        // Set before open(), so the screen is built in the theme under test and not switched to it
        // later.
        const InAppearance appearance(dark);
        QByteArray rows = "[";
        for (int i = 0; i < 9; ++i)
            rows += QByteArray(i ? "," : "") + "{'purchase':" + QByteArray::number(20 + i) +
                    ",'remaining_amount':'10','currency':'USD','supplier_name':'Acacia'}";
        m_server.on("GET", "purchase-payables/?supplier=1", FakeReply::json(200, j(rows + "]")));
        SupplierPaymentScreen *screen = open(1, fitWidths().first());
        QTRY_COMPARE(screen->payables().size(), 9);
        // Until the currency data has loaded, money texts may still be "..." and shorter than the
        // final ones, which would make the fit check pass on the wrong texts.
        QTRY_VERIFY(TilloraCurrencyDisplayScope::of(screen).loaded);
        checkFitsAtEveryWidth(m_window.get(), QStringLiteral("fit_supplier_payment"), 900, dark);
    }

    // Opened in light, the screen with its payables, wide and narrow, follows a switch to dark
    // and back.
    void followsThemeSwitch_data()
    {
        QTest::addColumn<int>("width");
        QTest::newRow("wide") << 980;
        QTest::newRow("narrow") << 560;
    }
    void followsThemeSwitch()
    {
        QFETCH(int, width);
        // States the starting theme openly, because the check that follows is about a change away
        // from light and back.
        useAppearance(false);
        SupplierPaymentScreen *screen = open(1, width);
        QTRY_COMPARE(screen->payables().size(), 2);
        QTRY_VERIFY(TilloraCurrencyDisplayScope::of(screen).loaded);
        checkFollowsTheme(m_window.get(), QStringLiteral("supplier_payment_%1").arg(width));
    }

    // Two pairs instead of all four combinations: each theme and each width is still seen once.
    void loadsAndShows_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<int>("width");
        QTest::newRow("light wide") << false << 980;
        QTest::newRow("dark narrow") << true << 560;
    }
    void loadsAndShows()
    {
        QFETCH(bool, dark);
        QFETCH(int, width);
        useAppearance(dark);
        SupplierPaymentScreen *screen = open(1, width);
        QTRY_COMPARE(screen->payables().size(), 2);
        QVERIFY(!screen->isLoading());
        // The rate of SLSH (an account's and a payable's currency) is asked once and kept.
        QTRY_VERIFY(TilloraCurrencyDisplayScope::of(screen).loaded);
        // Taken after the first load has settled. Loading the payables again must leave this count
        // as it is, which shows that the rate was kept.
        const int asked = m_server.requestsTo("GET", "payments/fxrates/latest/").size();
        waitForTask(screen->loadPayables());
        QCOMPARE(m_server.requestsTo("GET", "payments/fxrates/latest/").size(), asked);
        // 120.50 dollars plus 850,000 / 8500 = 100 dollars.
        QCOMPARE(screen->supplierBalance().toText(), QStringLiteral("220.5"));
        QCOMPARE(screen->paymentAccountId(), std::optional<qint64>(1));
        QVERIFY(screen->canPay());
        auto *table = findByName<QTableWidget>(screen, "supplierPaymentTable");
        QCOMPARE(table->rowCount(), 2);
        // Column 4 shows what each payable costs in the currency of the paying account, here the
        // dollar till. The second row is SLSH 850,000, so USD 100.00, and the heading names the
        // same currency.
        QCOMPARE(table->item(1, 4)->text(), QStringLiteral("USD 100.00"));
        QCOMPARE(table->horizontalHeaderItem(4)->text(), QStringLiteral("Pay As USD"));
        QTRY_VERIFY(TilloraCurrencyDisplayScope::of(screen).loaded);
        // The balance shows "..." while its conversion is pending; the screenshot below should
        // have the final figure.
        QTRY_VERIFY(!widgetText(findByName<QWidget>(screen, "supplierPaymentBalance"))
                         .contains(QStringLiteral("...")));
        saveScreenshot(m_window.get(), QStringLiteral("purchases_supplier_payment_%1_%2")
                                           .arg(dark ? "dark" : "light")
                                           .arg(width < 700 ? "narrow" : "wide"));
    }

    // An inactive account is neither offered nor taken as the default.
    void inactiveAccountIsNotOffered()
    {
        // The inactive account is listed first, is in dollars and has the largest dollar balance,
        // so a screen that ignored the flag would choose it. The shilling drawer has no
        // "is_active" key at all and must still be offered.
        m_server.on("GET", "payments/accounts/",
                    FakeReply::json(200, j("[{'id':3,'name':'Old EUR float','currency':'USD',"
                                           "'balance':'900','is_active':false},{'id':1,"
                                           "'name':'Till','currency':'USD','balance':'500',"
                                           "'is_active':true},{'id':2,'name':'Shilling drawer',"
                                           "'currency':'SLSH','balance':'10000000'}]")));
        SupplierPaymentScreen *screen = open();
        QTRY_VERIFY(screen->canPay());
        QStringList names;
        for (const PurchaseMoneyAccount &a : screen->accounts())
            names << a.name;
        // Compares names and order at once: the accounts stay in the order of the reply with the
        // inactive one taken out.
        QCOMPARE(names, QStringList({"Till", "Shilling drawer"}));
        QCOMPARE(screen->paymentAccountId(), std::optional<qint64>(1));
    }

    // Paid in full from the till: the two payables get their shares, oldest first.
    void paysOverThePayables()
    {
        useAppearance(true);
        SupplierPaymentScreen *screen = open();
        QTRY_VERIFY(screen->canPay());
        bool shown = false;
        // Runs for any dialog that opens, so others are let through untouched. The "shown" flag
        // proves that the checks inside really ran; without it a dialog that never opened would
        // pass unnoticed.
        DialogResponder::set([&shown](QDialog *d) {
            auto *dialog = qobject_cast<PaymentNoteEditorDialog *>(d);
            if (!dialog) return;
            shown = true;
            // The dialog starts with the whole debt filled in, 120.50 + 100 = 220.50, and marked
            // as paid in full.
            QCOMPARE(dialog->amountText(0), QStringLiteral("220.50"));
            QVERIFY(dialog->fullPaid());
            saveScreenshot(dialog, QStringLiteral("purchases_supplier_payment_dialog_dark"));
            // Presses the main button from inside the responder. openPaymentDialog() waits for the
            // payment to end, so without this the test would hang on the next line.
            dialog->finish(PaymentNoteEditorAction::primary);
        });
        waitForTask(screen->openPaymentDialog());
        QVERIFY(shown);
        QTRY_COMPARE(m_saved, 1);
        const auto first = m_server.requestsTo("POST", "purchases/11/cash_payment/");
        const auto second = m_server.requestsTo("POST", "purchases/12/cash_payment/");
        // The 220.50 is spread in list order: 120.50 settles invoice 11 and the 100 left goes to
        // invoice 12. Both posts are in dollars, the till's currency, and written as "120.5" and
        // "100.0".
        QCOMPARE(first.size(), 1);
        QCOMPARE(first.first().jsonObject().value("amount").toString(), QStringLiteral("120.5"));
        QCOMPARE(second.first().jsonObject().value("amount").toString(), QStringLiteral("100.0"));
        // No note is typed in this test, so this is the text the screen fills in by itself.
        QCOMPARE(second.first().jsonObject().value("note").toString(),
                 QStringLiteral("Supplier payment"));
        QCOMPARE(toastText(),
                 QStringLiteral("Supplier payment saved for approval on 2 invoice(s)."));
        // The payables were read again after the run.
        QCOMPARE(m_server.requestsTo("GET", "purchase-payables/").size(), 2);
    }

    // A payment that reaches nothing keeps the dialog open with its rows as typed; paid, it
    // closes.
    void failedPaymentKeepsTheDialog_data()
    {
        // Two ways for a post to fail: the server answers with an error, or the connection ends
        // without a reply. The dialog must treat them alike.
        QTest::addColumn<bool>("dropped");
        QTest::newRow("500") << false;
        QTest::newRow("dropped") << true;
    }
    void failedPaymentKeepsTheDialog()
    {
        QFETCH(bool, dropped);
        m_server.on("POST", "purchases/11/cash_payment/",
                    dropped ? FakeReply::dropped() : FakeReply::json(500, j("{'detail':'Down'}")));
        SupplierPaymentScreen *screen = open();
        QTRY_VERIFY(screen->canPay());
        // A QPointer turns null when the dialog is deleted, so the test can go on asking about it
        // after it has closed.
        QPointer<PaymentNoteEditorDialog> shown;
        DialogResponder::set([&shown](QDialog *d) {
            auto *dialog = qobject_cast<PaymentNoteEditorDialog *>(d);
            if (!dialog) return;
            shown = dialog;
            dialog->setFullPaid(false);
            // Less than the 120.50 of invoice 11, so the whole payment is one post, and that post
            // is the one that fails. Nothing has been paid at that point.
            dialog->editAmount(0, QStringLiteral("100.25"));
            dialog->finish(PaymentNoteEditorAction::primary);
        });
        // The task is kept and not waited for, because it ends only when the dialog closes and the
        // dialog is expected to stay open after the failure.
        auto task = screen->openPaymentDialog();
        // First the post has to arrive, then the saving state has to end. With the second wait
        // alone, the test could go on before the payment had begun.
        QTRY_VERIFY(shown && m_server.requestsTo("POST", "purchases/11/cash_payment/").size() == 1);
        QTRY_VERIFY(shown && !shown->isSaving() && !screen->isPaying());
        QVERIFY(shown->isVisible());
        QCOMPARE(shown->amountText(0), QStringLiteral("100.25"));
        QVERIFY(toastText().startsWith(QStringLiteral("Payment failed")));
        // No invoice was paid, so whoever opened the screen must not be told of a change.
        QCOMPARE(m_saved, 0);
        m_server.on("POST", "purchases/11/cash_payment/", FakeReply::json(201, j("{'id':1}")));
        // Sends the same rows again with nothing typed in between; the last post's 100.25 shows
        // that the amount survived the failure.
        shown->finish(PaymentNoteEditorAction::primary);
        // Now that the payment goes through, the task that has been open since the first attempt
        // can end.
        waitForTask(std::move(task));
        // After closing, the dialog may already be deleted or merely hidden; both are accepted.
        QVERIFY(!shown || !shown->isVisible());
        const auto posts = m_server.requestsTo("POST", "purchases/11/cash_payment/");
        QCOMPARE(posts.size(), 2);
        QCOMPARE(posts.last().jsonObject().value("amount").toString(), QStringLiteral("100.25"));
        QCOMPARE(m_saved, 1);
    }

    // A slower reply for the supplier chosen before never replaces the new supplier's table.
    void supplierSwitchRace()
    {
        SupplierPaymentScreen *screen = open();
        QTRY_COMPARE(screen->payables().size(), 2);
        // The late reply differs from the first one, a single row of 5 instead of two. If it were
        // applied after the switch, the table would no longer be empty.
        m_server.on(
            "GET", "purchase-payables/?supplier=1",
            FakeReply::json(200, j("[{'purchase':11,'remaining_amount':'5'}]")).delayed(400));
        // Started and left running on purpose: this is the request that the switch overtakes.
        screen->loadPayables();
        // Kept as a task so that the table can be checked before the new supplier's reply is in.
        QCoro::Task<> switching = screen->selectSupplier(2);
        QVERIFY(screen->payables().isEmpty()); // cleared at once
        waitForTask(std::move(switching));
        // Longer than the 400 ms delay, so the old supplier's reply has arrived by the time the
        // checks below run.
        QTest::qWait(600);
        QCOMPARE(screen->supplierId(), std::optional<qint64>(2));
        QVERIFY(screen->payables().isEmpty());
        QVERIFY(!screen->canPay());
        QVERIFY(showsText(screen, QStringLiteral("This supplier has no open balance.")));

        // A failed load shows why and keeps paying off.
        m_server.on("GET", "purchase-payables/?supplier=1",
                    FakeReply::json(500, j("{'detail':'Down'}")));
        // The reason is the "detail" text of the error reply, put behind the screen's own words.
        waitForTask(screen->selectSupplier(1));
        QCOMPARE(screen->payablesFailure(),
                 QStringLiteral("Open invoices could not be loaded: Down"));
        QVERIFY(!screen->canPay());
    }

    // The second post fails: the first stays paid, the payables are read again and the saved
    // callback runs, so a retry does not pay invoice 11 a second time.
    void failureHalfWay()
    {
        SupplierPaymentScreen *screen = open();
        QTRY_VERIFY(screen->canPay());
        // Registered after the load, so only the payment of invoice 12 is refused.
        m_server.on("POST", "purchases/12/cash_payment/",
                    FakeReply::json(400, j("{'detail':'Closed period'}")));
        const int reads = m_server.requestsTo("GET", "purchase-payables/").size();
        // Of the 200 dollars, 120.50 goes to invoice 11 and is accepted; the remaining 79.50 goes
        // to invoice 12 and is refused with "Closed period".
        waitForTask(screen->paySupplier({{1, "USD", *Decimal::parse(u"200")}}, "R-1"));
        QCOMPARE(m_server.requestsTo("POST", "purchases/11/cash_payment/").size(), 1);
        // Exactly one more read than before the payment: the failed run still refreshes the list,
        // and does so once.
        QCOMPARE(m_server.requestsTo("GET", "purchase-payables/").size(), reads + 1);
        QCOMPARE(m_saved, 1);
        QVERIFY(toastText().startsWith(QStringLiteral("Payment failed: Closed period")));
        // The toast says how far the run got, so the user knows that one of the two invoices is
        // already paid.
        QVERIFY(toastText().contains(QStringLiteral("1 of 2")));
        QVERIFY(!screen->isPaying());
    }

    // Two payments that must send no post at all. The count of zero at the end covers both of
    // them.
    void refusesWhatCannotBePaid()
    {
        SupplierPaymentScreen *screen = open();
        QTRY_VERIFY(screen->canPay());
        // The till holds 500, so 600 is refused before any request, and the toast names what is
        // available.
        waitForTask(screen->paySupplier({{1, "USD", *Decimal::parse(u"600")}}, {}));
        QCOMPARE(toastText(), QStringLiteral("Insufficient balance: USD 500.00"));
        // An account in a currency without a rate pays nothing: a warning, not a success.
        m_server.on("GET", "purchase-payables/?supplier=1",
                    FakeReply::json(200, j("[{'purchase':11,'remaining_amount':'5',"
                                           "'currency':'KES'}]")));
        // With no rate to be had for KES, the till's dollars cannot be set against the open
        // invoice.
        m_server.on("GET", "payments/fxrates/latest/", FakeReply::json(404, j("{}")));
        // The list is read again so that the KES invoice replaces the two loaded by open().
        waitForTask(screen->loadPayables());
        waitForTask(screen->paySupplier({{1, "USD", *Decimal::parse(u"5")}}, {}));
        QVERIFY(toastText().startsWith(QStringLiteral("Nothing was paid")));
        QCOMPARE(m_server.requestsTo("POST", "purchases/11/cash_payment/").size(), 0);
        QCOMPARE(m_saved, 0);
    }

    // A reply that cannot be read (an error page, no list, a cut reply, nothing, invoices of
    // nulls) is a failed load: its text with Retry, nothing to pay; Retry after fair replies
    // shows what a first load shows.
    void loadFailureShowsRetry_data()
    {
        // Each row breaks one route in one way; the other routes keep the good replies from
        // setUp(). Several rows answer with status 200, so the screen has to judge the body and
        // not only the status.
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("accounts: proxy page")
            << "payments/accounts/" << 502 << QByteArray("<html><body>Bad Gateway</body></html>");
        QTest::newRow("payables: rows of nulls")
            << "purchase-payables/?supplier=1" << 200
            << j("{'results':[{'id':null,'purchase':null,'remaining_amount':null,"
                 "'currency':null,'supplier_name':null}]}");
        QTest::newRow("payables: object for the list")
            << "purchase-payables/?supplier=1" << 200 << j("{'results':{'purchase':11}}");
        QTest::newRow("payables: truncated json")
            << "purchase-payables/?supplier=1" << 200 << j("{'results':[{'purchase':1");
        QTest::newRow("payables: html 500")
            << "purchase-payables/?supplier=1" << 500
            << QByteArray("<html><body>Internal Server Error</body></html>");
        QTest::newRow("payables: empty 200")
            << "purchase-payables/?supplier=1" << 200 << QByteArray();
    }
    void loadFailureShowsRetry()
    {
        QFETCH(QString, path);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        // The test body decides the kind of reply: text starting with "<" is sent as a page of
        // HTML, anything else as JSON, even when it is cut off or empty.
        m_server.on("GET", path,
                    body.startsWith('<') ? FakeReply::html(status, body)
                                         : FakeReply::json(status, body));
        SupplierPaymentScreen *screen = open();
        QTRY_VERIFY(screen->hasLoadFailure());
        auto *retry = findByName<QWidget>(screen, "supplierPaymentRetry");
        QTRY_VERIFY(retry->isVisible());
        auto *text = findByName<QWidget>(screen, "supplierPaymentFailure");
        QVERIFY(text);
        QVERIFY(text->isVisible());
        QVERIFY(!widgetText(text).trimmed().isEmpty());
        // The failure text must be the screen's own words, with no markup of the error page in it.
        QVERIFY(!widgetText(text).contains(QLatin1Char('<')));
        QVERIFY(!screen->canPay());
        QVERIFY(!findByName<QWidget>(screen, "supplierPaymentPay")->isVisible());

        // Puts all the good replies back before the click, since the retry asks the server at
        // once.
        serveBasics();
        click(retry);
        QTRY_COMPARE(screen->payables().size(), 2);
        QTRY_VERIFY(screen->canPay());
        QTRY_VERIFY(TilloraCurrencyDisplayScope::of(screen).loaded);
        // Delivers the events still queued, so the texts are read from a screen that is fully
        // shown.
        QCoreApplication::sendPostedEvents();
        // Copied now, because the next open() destroys this screen together with its Retry button.
        const QStringList retried = shownTexts(screen);
        SupplierPaymentScreen *first = open();
        QTRY_VERIFY(first->canPay() && TilloraCurrencyDisplayScope::of(first).loaded);
        QTRY_COMPARE(shownTexts(first), retried);
    }

    // From the supplier directory's hook against the demo backend: a supplier with payables in
    // dollars and shillings is paid from the dollar till and the shilling drawer.
    void demoWalkthrough()
    {
        if (!DemoBackendProcess::available()) QSKIP("no demo backend");
        // The demo backend takes the fake server's place from here on, so requests must no longer
        // end up at the fake one.
        m_server.stop();
        DemoBackendProcess backend;
        QString error;
        QVERIFY2(backend.startSignedIn(QStringLiteral("owner"), &error), qPrintable(error));
        SupplierPaymentArgs args;
        args.supplierId = 2;
        args.onSaved = [this]() -> QCoro::Task<> {
            ++m_saved;
            co_return;
        };
        // Goes through the hook the supplier directory uses and not through open(), so this also
        // checks that the hook passes on the supplier and the callback.
        m_window.reset(PurchaseScreenHooks::payment(args, nullptr));
        m_window->resize(980, 640);
        m_window->show();
        auto *screen = findByName<SupplierPaymentScreen>(m_window.get(), "supplierPaymentScreen");
        // A longer limit than usual, as a real backend process answers here.
        QTRY_VERIFY_WITH_TIMEOUT(!screen->payables().isEmpty(), 10000);
        QStringList currencies;
        for (const QJsonObject &p : screen->payables())
            currencies << p.value("currency").toString();
        QVERIFY(currencies.contains("USD") && currencies.contains("SLSH"));
        const Decimal before = screen->supplierBalance();
        // Takes the first account of each currency, whatever ids the demo data gives them.
        std::optional<qint64> usd, slsh;
        for (const PurchaseMoneyAccount &a : screen->accounts()) {
            if (a.currency == "USD" && !usd) usd = a.id;
            if (a.currency == "SLSH" && !slsh) slsh = a.id;
        }
        QVERIFY(usd && slsh);
        // One payment from two accounts: 100 dollars from the till and 850,000 shillings, worth
        // another 100 dollars, from the drawer.
        waitForTask(screen->paySupplier(
            {{*usd, "USD", *Decimal::parse(u"100")}, {*slsh, "SLSH", *Decimal::parse(u"850000")}},
            QStringLiteral("DEMO-1")));
        QVERIFY2(toastText().startsWith(QStringLiteral("Supplier payment saved for approval on")),
                 qPrintable(toastText()));
        QCOMPARE(m_saved, 1);
        // 100 dollars and 850,000 shillings (100 dollars) came off what is owed.
        QCOMPARE((before - screen->supplierBalance()).rounded(2).toText(), QStringLiteral("200"));
        saveScreenshot(m_window.get(), QStringLiteral("purchases_supplier_payment_demo"));
        // The screen goes before the backend stops, so it is not left asking a process that has
        // ended.
        m_window.reset();
        QVERIFY(backend.stop());
    }
};

// Supplies main() for this test class. The .moc file is included after it because a Q_OBJECT class
// declared in a .cpp file needs its generated code in the same translation unit.
MIRVANTO_TEST_MAIN(TestSupplierPaymentScreen)
#include "tst_supplier_payment_screen.moc"
