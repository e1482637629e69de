/*
 * Checks the payments screens against a local fake HTTP server: the texts they show, the JSON
 * bodies they send and how they recover from failed replies. A widget test registers routes on
 * m_server, builds a tab or dialog under m_window, waits for loading to end, then compares widget
 * state or recorded requests; the text tests call the display helpers directly. QtTest runs a test
 * once per row of the function that has its name plus _data. setUp points ApiClient at the fake
 * server before the window exists, and tearDown clears routes and requests so that one test's
 * replies do not reach the next. The walkthrough near the end talks to a demo backend process
 * instead, and is skipped when there is none.
 */
#include "core/network/api_client.h"
#include "core/network/http_failure.h"
#include "core/theme/operations_theme_colors.h"
#include "features/admin/payments/approve_dialog.h"
#include "features/admin/payments/models/payments_format.h"
#include "features/admin/payments/models/txn_display.h"
#include "features/admin/payments/payments_api.h"
#include "features/admin/payments/tab_fx.h"
#include "features/admin/payments/tab_transactions.h"
#include "features/admin/payments/txn_dialog.h"
#include "platform/dialogs.h"
#include "shared/ui/tillora_button.h"
#include "shared/ui/tillora_load_failure_panel.h"
#include "shared/ui/tillora_text_field.h"
#include "shared/ui/tillora_toasts.h"
#include "support/appearance.h"
#include "support/demo_backend_process.h"
#include "support/fake_server.h"
#include "support/fit_check.h"
#include "support/pull_down.h"
#include "support/task_wait.h"
#include "support/test_main.h"
#include "support/widget_helpers.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QTableView>

#include <atomic>

using namespace mirvanto;
using namespace mirvanto::test;

namespace {

// Lets the JSON below be written without escaped quotes. Every single quote is turned into a
// double one, so a fixture text cannot contain an apostrophe.
QByteArray j(const char *text)
{
    return QByteArray(text).replace('\'', '"');
}

// Text that does not parse, or whose top level is an array, gives an empty object without an
// error, so a typo in a fixture shows up later as missing fields.
QJsonObject obj(const char *text)
{
    return QJsonDocument::fromJson(j(text)).object();
}

// Builds the envelope of a list reply. Without a second argument "next" is a JSON null, which
// marks the last page; the paging tests pass a text instead.
QJsonObject page(const QJsonArray &rows, QJsonValue next = QJsonValue())
{
    return QJsonObject{{"results", rows}, {"next", next}};
}

// The ids run from 1 in list order, and tests pick pairs by currency: 1 and 3 are both USD, 1 and
// 2 are USD and SLSH, 4 is EUR and 5 has no currency at all. Changing a currency here changes
// which transfer path those tests take. The branch comes as a number in some rows and as an object
// in another, and the balance under two different keys.
const QList<QJsonObject> kAccounts{
    obj("{'id':1,'name':'Main Safe','currency':'USD','is_shared':true,'balance':'1250'}"),
    obj("{'id':2,'name':'Shilling drawer','currency':'SLSH','branch':5,'branch_name':'East',"
        "'balance_slsh':'8500000'}"),
    obj("{'id':3,'name':'Second USD','currency':'USD','branch':{'id':6,'display_name':'West'}}"),
    obj("{'id':4,'name':'Euro','currency':'EUR','branch':6}"),
    obj("{'id':5,'name':'No currency','branch':6}")};

} // namespace

// The transactions tab, the transaction and approval dialogs, the FX tab and its dialog.
class TestPaymentsTransactions : public TestCase
{
    Q_OBJECT

    FakeServer m_server;
    // Host of the tabs and parent handed to the dialogs. The tests resize it to move a tab between
    // its wide and narrow layouts.
    std::unique_ptr<QWidget> m_window;

protected:
    // The server has to be started before its address is read and handed to the client, and both
    // come before a test can build a widget that sends requests.
    void setUp() override
    {
        QVERIFY(m_server.start());
        ApiClient::setServerAddress(m_server.url());
        ApiClient::setAuthToken(QStringLiteral("token"));
        m_window = std::make_unique<QWidget>();
        // A layout constructed with a widget as its parent installs itself on that widget. place()
        // depends on it, since it adds to m_window->layout().
        new QVBoxLayout(m_window.get());
        m_window->resize(1100, 760);
        m_window->show();
    }
    // The window goes first, while the server is still running, so tabs with requests in flight
    // are destroyed before the other end disappears. The light appearance is restored because
    // several tests end in the dark one.
    void tearDown() override
    {
        DialogResponder::clear();
        m_window.reset();
        useAppearance(false);
        m_server.stop();
        m_server.clearRoutes();
        m_server.clearRequests();
    }

    // Adding the widget to the layout makes m_window its parent, so tabs placed here are deleted
    // with the window and the tests do not delete them.
    template <typename T> T *place(T *widget)
    {
        m_window->layout()->addWidget(widget);
        return widget;
    }

    // The transactions list: one draft payment of 5 USD from account 1.
    void serveOneDraftPayment()
    {
        // The route names no page, yet it also answers requests that carry a page query.
        // Registering it again over an earlier reply for the same method and path replaces that
        // reply, which the Retry test uses.
        m_server.on("GET", "payments/transactions/",
                    FakeReply::json(200, page({obj("{'id':7,'txn_type':'PAYMENT','status':'DRAFT',"
                                                   "'from_account':1,'amount_from':'5',"
                                                   "'currency_from':'USD'}")})));
    }

    // The accounts are passed in directly, so no account route is needed. The dialog is shown
    // rather than awaited, which leaves the test free to fill in fields and read the state; the
    // tests delete it when they are done.
    TxnDialog *openDialog()
    {
        auto *dialog = new TxnDialog(m_window.get(), kAccounts, TxnApi());
        dialog->show();
        return dialog;
    }

private Q_SLOTS:
    // ---- Row texts ------------------------------------------------------------------------

    void originLabels_data()
    {
        QTest::addColumn<QByteArray>("row");
        QTest::addColumn<QString>("label");
        // The type wins over the reference here: a TRANSFER stays "Transfer" even though its
        // reference looks like a purchase order.
        QTest::newRow("transfer") << j("{'txn_type':'TRANSFER','reference':'PO#1'}") << "Transfer";
        QTest::newRow("service") << j("{'txn_type':'PAYMENT','reference':'SVCE#4'}")
                                 << "Service Expense";
        // The "PO:" mark counts in the note but not in the reference. The next row has the same
        // text as its reference and falls back to "Expense", the label of a plain PAYMENT.
        QTest::newRow("po in note")
            << j("{'txn_type':'PAYMENT','note':'PO: 12'}") << "Purchase Order";
        QTest::newRow("po in reference")
            << j("{'txn_type':'PAYMENT','reference':'PO: 12'}") << "Expense";
        // The mark is found in lower case too, and it outranks the "Customer Payment" that a plain
        // RECEIPT would get.
        QTest::newRow("po#") << j("{'txn_type':'RECEIPT','note':'po#12'}") << "Purchase Order";
        QTest::newRow("expense") << j("{'txn_type':'RECEIPT','reference':'Exp:rent'}") << "Expense";
        QTest::newRow("receipt") << j("{'txn_type':'RECEIPT'}") << "Customer Payment";
        QTest::newRow("payment") << j("{'txn_type':'PAYMENT'}") << "Expense";
        // Type names are matched by exact case, so 'receipt' is an unknown type and gets the
        // general label.
        QTest::newRow("other") << j("{'txn_type':'receipt'}") << "Transaction";
    }
    void originLabels()
    {
        QFETCH(QByteArray, row);
        QFETCH(QString, label);
        QCOMPARE(txn_display::originLabel(QJsonDocument::fromJson(row).object()), label);
    }

    // A receipt shows its "to" side with a plus, a payment its "from" side with a minus, and a
    // transfer both. The amounts come as JSON texts and as a JSON number, and both forms must be
    // readable.
    void amountsAndPaths_data()
    {
        QTest::addColumn<QByteArray>("row");
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QString>("path");
        QTest::newRow("receipt")
            << j("{'txn_type':'RECEIPT','from_account':null,'to_account':1,'amount_to':'1234.5',"
                 "'currency_to':'USD'}")
            << "+ 1,234.50 USD"
            << "Source: Customer/External  •  To: Main Safe";
        // SLSH is shown without decimals and a half rounds up: 2500.5 becomes 2,501, where
        // rounding halves to the even digit would give 2,500.
        QTest::newRow("payment, SLSH rounds")
            << j("{'txn_type':'PAYMENT','from_account':2,'to_account':null,'amount_from':2500.5,"
                 "'currency_from':'SLSH'}")
            << "- 2,501 SLSH"
            << "From: Shilling drawer  •  Destination: -";
        // Account 12 is not in kAccounts, so the path falls back to its id as "#12" instead of
        // leaving the side empty.
        QTest::newRow("transfer, unknown account")
            << j("{'txn_type':'TRANSFER','from_account':1,'to_account':12,'amount_from':'100',"
                 "'currency_from':'USD','amount_to':'850000','currency_to':'SLSH'}")
            << "- 100.00 USD   ->   + 850,000 SLSH"
            << "From: Main Safe  →  To: #12";
        // SOS drops its decimals just as SLSH does, so 7.5 becomes 8. Both account keys are
        // absent, and each side shows "-".
        QTest::newRow("other codes")
            << j("{'txn_type':'PAYMENT','amount_from':'7.5','currency_from':'SOS'}") << "- 8 SOS"
            << "From: -  •  Destination: -";
        // An amount that cannot be read counts as zero rather than hiding the line, and the
        // currency code is shown in the case it came in.
        QTest::newRow("lower case and unreadable")
            << j("{'txn_type':'RECEIPT','amount_to':'x','currency_to':'usd'}") << "+ 0.00 usd"
            << "Source: Customer/External  •  To: -";
    }
    void amountsAndPaths()
    {
        QFETCH(QByteArray, row);
        QFETCH(QString, amount);
        QFETCH(QString, path);
        const QJsonObject r = QJsonDocument::fromJson(row).object();
        QCOMPARE(txn_display::amountText(r), amount);
        QCOMPARE(txn_display::pathLine(kAccounts, r), path);
    }

    // A transfer's line keeps both amounts in a narrow row: its type gets smaller, down to 9 px,
    // where 12 px would leave the received amount out.
    void transferLineFitsANarrowRow()
    {
        const auto runs = txn_display::amountRuns(
            QJsonDocument::fromJson(
                j("{'txn_type':'TRANSFER','amount_from':'1250','currency_from':'USD',"
                  "'amount_to':'850000','currency_to':'SLSH'}"))
                .object());
        // Measures the whole line at one pixel size, giving each run its own weight, since bold
        // digits are wider than regular ones. The checks below derive their room from this, so
        // they hold whatever font the machine has.
        const auto widthAt = [&runs](int px) {
            int total = 0;
            for (const txn_display::Run &run : runs) {
                QFont font;
                font.setPixelSize(px);
                font.setWeight(QFont::Weight(run.weight));
                total += QFontMetrics(font).horizontalAdvance(run.text);
            }
            return total;
        };
        // Room of exactly the 12 px width must not shrink the type; this pins the boundary of the
        // comparison.
        QCOMPARE(txn_display::runsPixelSize(runs, widthAt(12)), 12);
        // Taking 30 px away forces a smaller size, while leaving enough room for the text to fit
        // at 9 px or more.
        const int narrow = widthAt(12) - 30;
        const int px = txn_display::runsPixelSize(runs, narrow);
        QVERIFY(px < 12 && px >= 9);
        QVERIFY(widthAt(px) <= narrow);
        // No size fits in 20 px, so the result stops at the lower limit of 9 instead of shrinking
        // further.
        QCOMPARE(txn_display::runsPixelSize(runs, 20), 9);
        // Painted in that room, the received amount reaches the row's end.
        QImage line(narrow, 18, QImage::Format_ARGB32);
        // A new QImage holds uninitialised pixels. Without the fill the colour scan could match
        // leftovers.
        line.fill(Qt::white);
        {
            // The inner block ends the painter before the pixels are read.
            QPainter p(&line);
            txn_display::paintRuns(&p, runs, 0, 0, narrow);
        }
        // The received amount is the last run, so its colour tells its pixels apart from the rest
        // of the line.
        const QColor in = runs.last().color;
        int rightmost = -1;
        for (int x = 0; x < line.width(); ++x)
            for (int y = 0; y < line.height(); ++y) {
                const QColor c = line.pixelColor(x, y);
                // The differences of the three channels are added up, and a sum below 60 counts as
                // a match. That accepts slightly blended glyph edges but not the white ground.
                if (qAbs(c.red() - in.red()) + qAbs(c.green() - in.green()) +
                        qAbs(c.blue() - in.blue()) <
                    60)
                    rightmost = x;
            }
        // The last matching column must lie beyond 85 percent of the width. If the received amount
        // were cut off or left out, its colour would end earlier or be missing, which leaves -1.
        QVERIFY2(rightmost > narrow * 0.85, qPrintable(QString::number(rightmost)));
    }

    // ---- Tab ------------------------------------------------------------------------------

    void tabPagesAndReadsEveryAccount()
    {
        // "more" is not an address, yet page 2 is still requested: what counts is that "next"
        // holds a text, and the page number is counted by the tab. The null "next" of page 2 ends
        // the account paging.
        m_server.on("GET", "payments/accounts/?page=1",
                    FakeReply::json(200, page({kAccounts.at(0)}, "more")));
        m_server.on("GET", "payments/accounts/?page=2",
                    FakeReply::json(200, page({kAccounts.at(1)})));
        // Even rows carry "approved" and odd rows "APPROVED", so rows 0 and 1 are enough to check
        // the case rule below. Twenty rows also make the list long enough to scroll.
        QJsonArray first;
        for (int i = 0; i < 20; ++i)
            first.append(QJsonObject{{"id", 100 + i},
                                     {"txn_type", "RECEIPT"},
                                     {"status", i % 2 ? "APPROVED" : "approved"},
                                     {"to_account", 2},
                                     {"amount_to", "1000"},
                                     {"currency_to", "SLSH"},
                                     {"reference", "R"},
                                     {"created_at", "2026-01-05T10:00:00Z"}});
        m_server.on("GET", "payments/transactions/?page=1", FakeReply::json(200, page(first, "")));
        m_server.on("GET", "payments/transactions/?page=2",
                    FakeReply::json(503, j("{'detail':'Busy'}")));
        auto *tab = place(new TransactionsTab);
        QTRY_VERIFY(!tab->isLoading());
        // Both account pages were read, one account from each. The rows point at account 2, which
        // comes from the second page, so its name in the detail text proves that page was used.
        QCOMPARE(tab->accounts().size(), 2);
        QCOMPARE(tab->rows().size(), 20);
        // Only the exact "APPROVED" is verified.
        QCOMPARE(tab->model()->index(0).data(TransactionsModel::ApprovedRole).toBool(), false);
        QCOMPARE(tab->model()->index(1).data(TransactionsModel::ApprovedRole).toBool(), true);
        QVERIFY(tab->model()
                    ->index(0)
                    .data(TransactionsModel::DetailRole)
                    .toString()
                    .contains("To: Shilling drawer"));
        // An empty "next" text still offers a page; its failure stops paging with a toast.
        QCOMPARE(tab->nextPage(), std::optional<int>(2));
        // Reaching the end of the list is what asks for page 2; the test makes no direct fetch
        // call.
        tab->list()->scrollToBottom();
        // The failed page clears nextPage, so further scrolling does not repeat the request that
        // has just failed.
        QTRY_VERIFY(!tab->nextPage());
        QTRY_VERIFY(TilloraToasts::activeToast());
        QCOMPARE(TilloraToasts::activeToast()->property("message").toString(),
                 QStringLiteral("Busy"));
        // The rows of page 1 stay on screen when a later page fails.
        QCOMPARE(tab->rows().size(), 20);
        saveScreenshot(m_window.get(), "payments_transactions_wide_light");
        useAppearance(true);
        saveScreenshot(m_window.get(), "payments_transactions_wide_dark");
        // At 420 px the tab takes its narrow layout, in which the add button named here becomes
        // visible.
        m_window->resize(420, 760);
        QTRY_VERIFY(findByName<QWidget>(tab, "transactionsFabAdd")->isVisible());
        saveScreenshot(m_window.get(), "payments_transactions_narrow_dark");
    }

    // A transactions reply that is no list, a 500 or a page of HTML shows the failure with
    // Retry, never an empty list; Retry asks again and the rows show.
    void unreadableListShowsAFailure_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        // Status 200 alone does not make a reply usable: here "results" is an object where an
        // array is expected.
        QTest::newRow("object for the list") << 200 << QByteArray(R"({"results":{"id":1}})");
        QTest::newRow("server error") << 500 << QByteArray(R"({"detail":"boom"})");
        QTest::newRow("html") << 200 << QByteArray("<html><body>proxy</body></html>");
    }
    void unreadableListShowsAFailure()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        // The accounts load normally, so the error can only come from the transactions reply.
        m_server.on("GET", "payments/accounts/", FakeReply::json(200, page({kAccounts.at(0)})));
        m_server.on("GET", "payments/transactions/", FakeReply::json(status, body));
        auto *tab = place(new TransactionsTab);
        QTRY_VERIFY(!tab->isLoading());
        QVERIFY(!tab->errorText().isEmpty());
        auto *failure = findByName<TilloraLoadFailurePanel>(tab, "transactionsError");
        QTRY_VERIFY(failure->isVisible());
        QCOMPARE(failure->message(), tab->errorText());
        // The good reply has to be in place before Retry is clicked, because the click sends the
        // request straight away.
        serveOneDraftPayment();
        click(failure->retryButton());
        QTRY_COMPARE(tab->rows().size(), 1);
        QVERIFY(tab->errorText().isEmpty());
        // The panel must go away once rows arrive, or it would stay beside a loaded list.
        QTRY_VERIFY(!failure->isVisible());
    }

    void createGoesOnTopAndApprovalReplacesTheRow()
    {
        m_server.on("GET", "payments/accounts/", FakeReply::json(200, page({kAccounts.at(0)})));
        serveOneDraftPayment();
        // The list and the create call share one path and differ only in their method, so both
        // routes stand side by side.
        m_server.on("POST", "payments/transactions/",
                    FakeReply::json(201, j("{'id':9,'txn_type':'RECEIPT','status':'DRAFT'}")));
        m_server.on("POST", "payments/transactions/7/approve/",
                    FakeReply::json(200, j("{'id':7,'txn_type':'PAYMENT','status':'APPROVED'}")));
        auto *tab = place(new TransactionsTab);
        QTRY_VERIFY(!tab->isLoading());
        // One responder serves both steps, because it is called with whichever dialog the tab
        // opens and tells them apart by type. It must be set before openCreate(), which waits for
        // its dialog to finish.
        DialogResponder::set([](QDialog *d) {
            if (auto *txn = qobject_cast<TxnDialog *>(d)) {
                txn->chooseType("RECEIPT");
                waitForTask(txn->setToAccount(1));
                txn->amountTo()->setText("12");
                txn->submit();
            } else if (auto *approve = qobject_cast<ApproveDialog *>(d)) {
                approve->submit();
            }
        });
        waitForTask(tab->openCreate());
        // The new row is put in front from the reply of the create call, while the list route
        // still serves only row 7. That moves row 7 to index 1, where the approval below picks it
        // up.
        QCOMPARE(tab->rows().first().value("id").toInt(), 9);
        waitForTask(tab->approve(tab->rows().at(1)));
        // The row keeps its place and takes its new status from the approve reply.
        QCOMPARE(tab->rows().at(1).value("status").toString(), QStringLiteral("APPROVED"));
        QCOMPARE(TilloraToasts::activeToast()->property("message").toString(),
                 QStringLiteral("Transaction approved."));
    }

    // ---- Transaction dialog -----------------------------------------------------------------

    void validation_data()
    {
        // An account of 0 means that none is chosen; other numbers are ids from kAccounts. An
        // empty message means the input must pass.
        QTest::addColumn<QString>("type");
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::addColumn<QString>("amountFrom");
        QTest::addColumn<QString>("amountTo");
        QTest::addColumn<QString>("message");
        QTest::newRow("receipt account") << "RECEIPT" << 0 << 0 << ""
                                         << "5"
                                         << "For RECEIPT: To Account is required.";
        // An amount made of one space counts as missing.
        QTest::newRow("receipt amount") << "RECEIPT" << 0 << 1 << ""
                                        << " "
                                        << "For RECEIPT: Amount To is required.";
        QTest::newRow("payment account") << "PAYMENT" << 0 << 0 << "5"
                                         << ""
                                         << "For PAYMENT: From Account is required.";
        QTest::newRow("payment amount") << "PAYMENT" << 1 << 0 << ""
                                        << ""
                                        << "For PAYMENT: Amount From is required.";
        QTest::newRow("transfer sides") << "TRANSFER" << 1 << 0 << "5"
                                        << ""
                                        << "For TRANSFER: From & To are required.";
        // Both amounts are empty here as well, so the message also fixes the order of the checks:
        // equal accounts are reported before a missing amount.
        QTest::newRow("transfer same") << "TRANSFER" << 1 << 1 << ""
                                       << ""
                                       << "From and To account cannot be the same.";
        // Accounts 1 and 3 are both USD, so no rate is asked for and the missing amount is the
        // first thing to report.
        QTest::newRow("transfer amount") << "TRANSFER" << 1 << 3 << ""
                                         << ""
                                         << "For TRANSFER: Amount From is required.";
        // Account 5 has no currency, so the pair cannot be taken as equal and is handled as a
        // cross-currency transfer without a rate.
        QTest::newRow("missing currency") << "TRANSFER" << 1 << 5 << "5"
                                          << ""
                                          << "Cross-currency TRANSFER requires Exchange Rate.";
        QTest::newRow("fine") << "TRANSFER" << 1 << 3 << "5"
                              << ""
                              << "";
    }
    void validation()
    {
        QFETCH(QString, type);
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(QString, amountFrom);
        QFETCH(QString, amountTo);
        QFETCH(QString, message);
        auto *dialog = openDialog();
        // The type comes first because it decides which side the accounts and amounts belong to.
        // The account setters return tasks and are awaited, so a rate lookup they start is over
        // before validate() is called.
        dialog->chooseType(type);
        if (from) waitForTask(dialog->setFromAccount(from));
        if (to) waitForTask(dialog->setToAccount(to));
        dialog->amountFrom()->setText(amountFrom);
        // Amount To is set only when the row gives a value; the single space of "receipt amount"
        // is not an empty text, so it does get typed.
        if (!amountTo.isEmpty()) dialog->amountTo()->setText(amountTo);
        // validate() returns nothing when the input is fine, which value_or turns into the empty
        // message of the "fine" row.
        QCOMPARE(dialog->validate().value_or(QString()), message);
        delete dialog;
    }

    // The transfer dialog between two currencies (with its "Exchange Rate"), the new-rate
    // dialog (Base and Quote) and Approve Transaction fit the window at 420, 800 and 1400 px in
    // both appearances.
    void dialogsFit_data() { addFitRows(); }
    void dialogsFit()
    {
        QFETCH(int, width);
        QFETCH(bool, dark);
        const InAppearance appearance(dark);
        // These two routes feed the new-rate dialog further down, which loads its currencies when
        // it opens.
        m_server.on("GET", "currencies/",
                    FakeReply::json(200, j("[{'code':'USD'},{'code':'SLSH','decimal_places':0}]")));
        m_server.on(
            "GET", "business-settings/me/",
            FakeReply::json(200, j("{'base_currency':'USD','enabled_currencies':['USD','SLSH']}")));
        auto *transfer = openDialog();
        transfer->chooseType("TRANSFER");
        waitForTask(transfer->setFromAccount(1));
        waitForTask(transfer->setToAccount(2));
        const bool transferFits =
            checkFits(transfer, QStringLiteral("payments_transfer_dialog"), width, 800, dark);
        // The dialog is deleted before the result is looked at, so it goes away whether or not it
        // fitted. The explicit return is needed because a failure recorded inside a helper does
        // not leave the calling test function.
        delete transfer;
        if (!transferFits) return;
        auto *fx = new NewFxDialog(m_window.get(), FxApi());
        fx->show();
        // Measuring before the currencies have arrived would check a dialog whose Base and Quote
        // are still unfilled.
        QTRY_VERIFY(!fx->isLoadingCurrencies());
        const bool fxFits =
            checkFits(fx, QStringLiteral("payments_new_fx_dialog"), width, 800, dark);
        delete fx;
        if (!fxFits) return;
        auto *approve = new ApproveDialog(
            m_window.get(),
            obj("{'id':7,'txn_type':'TRANSFER','reference':'Till to bank','from_account':1,"
                "'to_account':2}"),
            TxnApi());
        approve->show();
        checkFits(approve, QStringLiteral("payments_approve_dialog"), width, 800, dark);
        delete approve;
    }

    // A chosen account shows, as in the open list, its balance in a pill at the right of the
    // field: "1,250.00 USD" beside "Main Safe (USD) - Shared".
    void chosenAccountShowsItsBalance()
    {
        // A wider window than in the narrow tests gives the field more than 300 px, room for both
        // the name and the pill.
        m_window->resize(800, 760);
        auto *dialog = openDialog();
        dialog->chooseType("PAYMENT");
        waitForTask(dialog->setFromAccount(1));
        auto *box = findByName<QComboBox>(dialog, "txnFromAccount");
        QTRY_VERIFY(box->isVisible() && box->width() > 300);
        QCOMPARE(box->currentText(), QStringLiteral("Main Safe (USD) - Shared"));
        // The model keeps the finished balance text under this role, apart from the name, so that
        // it can be drawn on its own. The '1250' of account 1 becomes "1,250.00 USD".
        QCOMPARE(box->currentData(Qt::UserRole + 2).toString(), QStringLiteral("1,250.00 USD"));
        QTest::qWait(20);
        const QImage shot = box->grab().toImage();
        const QColor ink = OperationsThemeColors::operationsText();
        // On a scaled screen the grabbed image has more pixels than the widget has units, so
        // widget positions are multiplied by this ratio before they index the image.
        const qreal ratio = shot.devicePixelRatio();
        // The scan runs from 70 percent of the width to 40 px before the right edge; in a 400 px
        // field that is 280 to 360. Pixels close to the text colour are counted, and more than 20
        // of them show that figures were really drawn there.
        int inked = 0;
        // Between the end of the name and the arrow only the pill's figures are drawn.
        for (int x = int(box->width() * 0.7 * ratio); x < int((box->width() - 40) * ratio); ++x)
            for (int y = 0; y < shot.height(); ++y) {
                const QColor c = shot.pixelColor(x, y);
                if (qAbs(c.red() - ink.red()) + qAbs(c.green() - ink.green()) +
                        qAbs(c.blue() - ink.blue()) <
                    90)
                    ++inked;
            }
        QVERIFY2(inked > 20, qPrintable(QString::number(inked)));
        // The card must be just as high as its layout needs at its current width, so choosing an
        // account neither squeezes nor stretches it.
        QTRY_COMPARE(dialog->card()->height(),
                     dialog->card()->layout()->totalHeightForWidth(dialog->card()->width()));
        saveScreenshot(dialog, QStringLiteral("payments_payment_dialog_chosen_account"));
        delete dialog;
    }

    void bodiesByType()
    {
        auto *dialog = openDialog();
        dialog->chooseType("RECEIPT");
        waitForTask(dialog->setToAccount(1));
        // Amounts and notes are trimmed on their way into the body, and a reference of blanks is
        // left out instead of being sent as an empty text.
        dialog->amountTo()->setText(" 12.5 ");
        dialog->reference()->setText("   ");
        dialog->note()->setText(" paid ");
        QCOMPARE(dialog->body(), obj("{'txn_type':'RECEIPT','to_account':1,'amount_to':'12.5',"
                                     "'note':'paid'}"));
        // Going back to the choice of type clears what was typed, so nothing from the receipt
        // leaks into the payment body checked next.
        dialog->changeType();
        QVERIFY(dialog->note()->text().isEmpty());
        dialog->chooseType("PAYMENT");
        waitForTask(dialog->setFromAccount(2));
        dialog->amountFrom()->setText("5000");
        // Comparing the whole object also proves what is absent: no receiving account, no second
        // amount and no empty note.
        QCOMPARE(dialog->body(),
                 obj("{'txn_type':'PAYMENT','from_account':2,'amount_from':'5000'}"));
        dialog->changeType();
        // Same currency: Amount To follows with two decimals; the typed amount is sent.
        dialog->chooseType("TRANSFER");
        waitForTask(dialog->setFromAccount(1));
        waitForTask(dialog->setToAccount(3));
        // The field shows the second amount as 100.50, while the body carries 100.5 for both
        // sides. The display rounding is not what gets sent.
        typeText(dialog->amountFrom()->lineEdit(), "100.5");
        QCOMPARE(dialog->amountTo()->text(), QStringLiteral("100.50"));
        QCOMPARE(dialog->body(), obj("{'txn_type':'TRANSFER','from_account':1,'to_account':3,"
                                     "'amount_from':'100.5','amount_to':'100.5'}"));
        // A missing currency needs a typed rate, sent as typed; Amount To is only a preview.
        waitForTask(dialog->setToAccount(5));
        // isVisibleTo asks whether the field would show inside the dialog, without depending on
        // the windows above it.
        QVERIFY(dialog->exchangeRate()->isVisibleTo(dialog));
        QVERIFY(dialog->amountTo()->lineEdit()->isReadOnly());
        typeText(dialog->exchangeRate()->lineEdit(), "2");
        // The 100.5 typed earlier survives the change of account, so the preview is 100.5 times 2,
        // or 201.00.
        QCOMPARE(dialog->amountTo()->text(), QStringLiteral("201.00"));
        QCOMPARE(dialog->body().value("exchange_rate").toString(), QStringLiteral("2"));
        QVERIFY(!dialog->body().contains("amount_to"));
        delete dialog;
    }

    void crossCurrencyRateAsTheServerGaveIt()
    {
        // The rate is a text with ten decimals, so a pass through a rounded display value would
        // show up as lost digits in the body.
        m_server.on("POST", "payments/fxrates/convert/",
                    FakeReply::json(200, j("{'rate':'8500.0000001234','rate_at':'2026-01-05',"
                                           "'via_currency':'EUR'}")));
        auto *dialog = openDialog();
        dialog->chooseType("TRANSFER");
        waitForTask(dialog->setFromAccount(1));
        waitForTask(dialog->setToAccount(2));
        QVERIFY(dialog->hasRate());
        // The lookup asks for an amount of 1 and not for the amount typed, so the answer is a rate
        // per unit and can be reused when the amount changes.
        QCOMPARE(m_server.lastRequest().jsonObject(),
                 obj("{'amount':'1','base':'USD','quote':'SLSH','allow_inverse':true}"));
        // The line shortens the rate for reading, 8500.0000001234 to 8500. The body further down
        // must still hold all its digits.
        QCOMPARE(dialog->fxLine(),
                 QStringLiteral("FX auto: 1 USD = 8500 SLSH  (via EUR)  (as of 2026-01-05)"));
        typeText(dialog->amountFrom()->lineEdit(), "1000");
        // 1000 times 8500.0000001234 is 8500000.0001234, shown with two decimals. The product is a
        // preview, which is why amount_to is absent from the body.
        QCOMPARE(dialog->amountTo()->text(), QStringLiteral("8500000.00"));
        const QJsonObject body = dialog->body();
        QCOMPARE(body.value("exchange_rate").toString(), QStringLiteral("8500.0000001234"));
        QCOMPARE(body.value("rate_at").toString(), QStringLiteral("2026-01-05"));
        QVERIFY(!body.contains("amount_to"));
        saveScreenshot(dialog, "payments_txn_dialog_transfer");
        delete dialog;
    }

    void aLateRateCountsOnlyForItsPair()
    {
        // The answers come back in the opposite order to the questions: SLSH waits 400 ms and EUR
        // is answered at once.
        m_server.on("POST", "payments/fxrates/convert/", [](const FakeRequest &r) {
            if (r.jsonObject().value("quote") == "SLSH")
                return FakeReply::json(200, j("{'rate':'8500'}")).delayed(400);
            return FakeReply::json(200, j("{'rate':'0.92'}"));
        });
        auto *dialog = openDialog();
        dialog->chooseType("TRANSFER");
        waitForTask(dialog->setFromAccount(1));
        // The task is kept and not awaited, so that the second account is chosen while the first
        // lookup is still open.
        auto slow = dialog->setToAccount(2);  // USD → SLSH, answers late
        waitForTask(dialog->setToAccount(4)); // USD → EUR
        // The slow answer must have been handled before the check; otherwise the test would pass
        // simply because nothing had arrived to overwrite 0.92.
        waitForTask(std::move(slow));
        QCOMPARE(dialog->rate(), Decimal::parse(QStringLiteral("0.92")));
        QCOMPARE(dialog->body().value("exchange_rate").toString(), QStringLiteral("0.92"));
        delete dialog;
    }

    void saveFailsWithTheServersWords()
    {
        m_server.on("POST", "payments/transactions/",
                    FakeReply::json(400, j("{'amount_from':['Enter an amount above zero.']}")));
        auto *dialog = openDialog();
        dialog->chooseType("PAYMENT");
        waitForTask(dialog->setFromAccount(1));
        // Zero passes the dialog's own check, so the request goes out and the server's refusal is
        // what gets shown.
        dialog->amountFrom()->setText("0");
        waitForTask(dialog->submit());
        // The key of the error object becomes a readable label, amount_from turning into "Amount
        // from", followed by the server's text.
        QCOMPARE(dialog->errorText(), QStringLiteral("Amount from: Enter an amount above zero."));
        QVERIFY(dialog->isVisible());
        // The saving state must end after a failure, or the still open dialog could not be
        // submitted again.
        QVERIFY(!dialog->isSaving());
        useAppearance(true);
        saveScreenshot(dialog, "payments_txn_dialog_error_dark");
        delete dialog;
    }

    // ---- Approval ---------------------------------------------------------------------------

    void approvalRefusedThenRetriedWithOverdraft()
    {
        // The counter is atomic, so it holds even if the server calls the handler on another
        // thread than the test's.
        std::atomic<int> calls{0};
        m_server.on("POST", "payments/transactions/12/approve/", [&calls](const FakeRequest &r) {
            ++calls;
            // toBool() gives false for an absent key too, so the first request is refused whether
            // it sends false or leaves the flag out.
            if (!r.jsonObject().value("allow_overdraft").toBool())
                return FakeReply::json(400,
                                       j("{'detail':'Insufficient balance.','code':'overdraft'}"));
            return FakeReply::json(200, j("{'id':12,'status':'APPROVED'}"));
        });
        auto *dialog = new ApproveDialog(
            m_window.get(), obj("{'id':12,'txn_type':'PAYMENT','reference':'','from_account':3}"),
            TxnApi());
        dialog->show();
        // The dialog gets no account list, so it shows the raw id 3. An absent account becomes
        // "-", while an empty reference leaves its line blank after the label.
        QCOMPARE(dialog->detailLines(),
                 (QStringList{"Type: PAYMENT", "Ref: ", "From: 3", "To: -"}));
        waitForTask(dialog->submit());
        QCOMPARE(dialog->errorLine(),
                 QStringLiteral("Error: {detail: Insufficient balance., code: overdraft}"));
        saveScreenshot(dialog, "payments_approve_dialog_refused");
        findByName<QCheckBox>(dialog, "approveAllowOverdraft")->setChecked(true);
        waitForTask(dialog->submit());
        // Exactly two calls: the refusal is not followed by a retry of its own, and the overdraft
        // is allowed only after the box is ticked.
        QCOMPARE(calls.load(), 2);
        // result() gives the approved row as JSON here, not the integer code that a plain QDialog
        // returns.
        QCOMPARE(dialog->result().value("status").toString(), QStringLiteral("APPROVED"));
        delete dialog;
    }

    // ---- FX -------------------------------------------------------------------------------

    void fxRateLabels_data()
    {
        QTest::addColumn<QByteArray>("row");
        QTest::addColumn<QString>("label");
        QTest::newRow("12.5") << j("{'base_currency':'USD','quote_currency':'SLSH','rate':'12.5'}")
                              << "1 USD = 12.5 SLSH";
        // A rate given as a JSON number is accepted, and the zeros of a whole number must stay:
        // 3000 may not be cut to 3 when trailing zeros are dropped.
        QTest::newRow("3000") << j("{'base_currency':'USD','quote_currency':'SLSH','rate':3000}")
                              << "1 USD = 3000 SLSH";
        // Small rates stay in plain decimals; an exponent form such as 1.25e-4 would fail here.
        QTest::newRow("small")
            << j("{'base_currency':'SLSH','quote_currency':'USD','rate':'0.000125'}")
            << "1 SLSH = 0.000125 USD";
        // The first digit of this rate that is not zero is at the seventh decimal, and the label
        // shortens it to 0, while the six decimals of the row above are kept.
        QTest::newRow("tiny") << j("{'base_currency':'A','quote_currency':'B','rate':'0.0000004'}")
                              << "1 A = 0 B";
        // A rate that is not a number is shown as it came, unlike an unreadable transaction
        // amount, which becomes zero.
        QTest::newRow("text") << j("{'base_currency':'USD','quote_currency':'SLSH','rate':'abc'}")
                              << "1 USD = abc SLSH";
    }
    void fxRateLabels()
    {
        QFETCH(QByteArray, row);
        QFETCH(QString, label);
        QCOMPARE(fx_display::rateLabel(QJsonDocument::fromJson(row).object()), label);
    }

    void fxCells()
    {
        // A missing date gives "-" for both day and time, whereas a text that is no date is kept
        // as the day.
        QCOMPARE(fx_display::dateParts(QJsonValue()), qMakePair(QString("-"), QString("-")));
        QCOMPARE(fx_display::dateParts(QJsonValue("soon")),
                 qMakePair(QString("soon"), QString("-")));
        QCOMPARE(fx_display::dateParts(QJsonValue("2025-03-05T14:07:00")).first,
                 QStringLiteral("Mar 5, 2025"));
        // A name made of blanks counts as missing, so the cell falls back to the numeric user id
        // and, without one, to "-".
        QCOMPARE(fx_display::createdBy(obj("{'created_by_name':'  ','created_by':7}")),
                 QStringLiteral("7"));
        QCOMPARE(fx_display::createdBy(obj("{}")), QStringLiteral("-"));
    }

    void fxTabLatestFetchWins()
    {
        m_server.on("GET", "payments/fxrates/", [](const FakeRequest &) {
            // The static counter lives on between requests and sets the script: call 1 is the
            // opening load and offers a next page, call 2 is held back 400 ms, call 3 answers at
            // once.
            static int n = 0;
            ++n;
            const QJsonObject row{{"base_currency", "USD"},
                                  {"quote_currency", "SLSH"},
                                  {"rate", QString::number(8000 + n)},
                                  {"as_of", "2026-01-05T10:00:00Z"},
                                  {"source", "manual"},
                                  {"created_by_name", "Olivia"}};
            return FakeReply::json(200, page({row}, n == 1 ? QJsonValue("x") : QJsonValue()))
                .delayed(n == 2 ? 400 : 0);
        });
        auto *tab = place(new FxTab);
        QTRY_VERIFY(!tab->isLoading());
        QCOMPARE(tab->rows().size(), 1);
        QVERIFY(tab->nextPage());
        // The first reload is left open while the second runs to its end. Awaiting both afterwards
        // makes sure the late reply has arrived before the rows are counted.
        auto slow = tab->fetch(true);
        waitForTask(tab->fetch(true));
        waitForTask(std::move(slow));
        // One row and not two: the reply that was overtaken must not be added to the list.
        QCOMPARE(tab->rows().size(), 1);
        QCOMPARE(tab->table()->model()->columnCount(), 6);
        QCOMPARE(tab->table()->model()->headerData(2, Qt::Horizontal).toString(),
                 QStringLiteral("FX RATE"));
        saveScreenshot(m_window.get(), "payments_fx_wide_light");
        m_window->resize(699, 700);
        // At 699 px the table is in its narrow form and folds its six columns into two.
        QTRY_COMPARE(tab->table()->model()->columnCount(), 2);
        useAppearance(true);
        saveScreenshot(m_window.get(), "payments_fx_narrow_dark");
    }

    // Pulling either list down past its top loads it again from the first page.
    void pullingDownReloads_data()
    {
        QTest::addColumn<bool>("fx");
        QTest::newRow("transactions") << false;
        QTest::newRow("fx rates") << true;
    }
    void pullingDownReloads()
    {
        QFETCH(bool, fx);
        m_server.on("GET", "payments/accounts/", FakeReply::json(200, page({kAccounts.at(0)})));
        serveOneDraftPayment();
        m_server.on("GET", "payments/fxrates/",
                    FakeReply::json(200, j("{'results':[{'id':1,'base_currency':'USD',"
                                           "'quote_currency':'EUR','rate':'0.9'}]}")));
        const QString path = fx ? "payments/fxrates/" : "payments/transactions/";
        // The two tabs have different list classes; this common base and the small loading
        // function let one test body serve both.
        QAbstractScrollArea *list = nullptr;
        std::function<bool()> loading;
        if (fx) {
            auto *tab = place(new FxTab);
            list = tab->table();
            loading = [tab] { return tab->isLoading(); };
        } else {
            auto *tab = place(new TransactionsTab);
            list = tab->list();
            loading = [tab] { return tab->isLoading(); };
        }
        QTRY_VERIFY(!loading());
        // Counted after the opening load, so the check below measures only what the wheel turns
        // add.
        const qsizetype asked = m_server.requestsTo("GET", path).size();
        wheelOver(list);
        // A second step of the same flick while the first load runs asks nothing more.
        wheelOver(list);
        QTRY_VERIFY(!loading());
        // One request more and not two, so the second turn was dropped while the first load was
        // running.
        QCOMPARE(m_server.requestsTo("GET", path).size(), asked + 1);
        QCOMPARE(m_server.lastRequest().queryValue("page"), QStringLiteral("1"));
        // A turn down only scrolls.
        wheelOver(list, -120);
        // Minus 120 is one wheel notch towards the user in Qt's units. A load started by it would
        // show as loading straight away.
        QVERIFY(!loading());
    }

    void fxTabErrorAndEmpty()
    {
        // An empty array is a proper answer and brings up the "no rates" label, in contrast to the
        // reply without "results" that follows.
        m_server.on("GET", "payments/fxrates/", FakeReply::json(200, j("{'results':[]}")));
        auto *tab = place(new FxTab);
        QTRY_VERIFY(!tab->isLoading());
        QVERIFY(findByName<QLabel>(tab, "fxEmpty")->isVisible());
        // A page without its list is a failure, never "no rates".
        m_server.on("GET", "payments/fxrates/", FakeReply::json(200, j("{}")));
        waitForTask(tab->fetch(true));
        QVERIFY(!tab->errorText().isEmpty());
        QVERIFY(!findByName<QLabel>(tab, "fxEmpty")->isVisible());
        m_server.on("GET", "payments/fxrates/",
                    FakeReply::json(403, j("{'detail':'Not allowed'}")));
        // The refusal comes after a successful load and another failure, so the panel has to show
        // the newest cause rather than an older one.
        waitForTask(tab->fetch(true));
        // The failure shows what failed and why, with Retry that asks again.
        auto *failure = findByName<TilloraLoadFailurePanel>(tab, "fxError");
        QVERIFY(failure->isVisible());
        QCOMPARE(failure->title(), QStringLiteral("Could not load FX rates"));
        // The panel prints the whole error body as a map, unlike the toast of the transactions
        // tab, which shows just the text of "detail".
        QCOMPARE(failure->message(), QStringLiteral("{detail: Not allowed}"));
        m_server.on("GET", "payments/fxrates/",
                    FakeReply::json(200, j("{'results':[{'id':1,'base_currency':'USD',"
                                           "'quote_currency':'EUR','rate':'0.9'}]}")));
        click(failure->retryButton());
        QTRY_COMPARE(tab->rows().size(), 1);
        QVERIFY(tab->errorText().isEmpty());
        QVERIFY(!failure->isVisible());
    }

    void newRateChecksAndBody_data()
    {
        QTest::addColumn<QString>("rate");
        QTest::addColumn<QString>("message");
        QTest::newRow("zero") << "0"
                              << "Enter a valid rate greater than zero.";
        QTest::newRow("negative") << "-3"
                                  << "Enter a valid rate greater than zero.";
        // A comma is not taken as a decimal point, so "1,5" is refused rather than read as 1.5 or
        // 15.
        QTest::newRow("comma") << "1,5"
                               << "Enter a valid rate greater than zero.";
        // Blanks around the number are allowed, and the body then carries the trimmed "2500".
        QTest::newRow("fine") << " 2500 "
                              << "";
    }
    void newRateChecksAndBody()
    {
        QFETCH(QString, rate);
        QFETCH(QString, message);
        m_server.on("GET", "currencies/",
                    FakeReply::json(200, j("[{'code':'USD'},{'code':'SLSH','decimal_places':0}]")));
        m_server.on(
            "GET", "business-settings/me/",
            FakeReply::json(200, j("{'base_currency':'USD','enabled_currencies':['USD','SLSH']}")));
        auto *dialog = new NewFxDialog(m_window.get(), FxApi());
        dialog->show();
        QTRY_VERIFY(!dialog->isLoadingCurrencies());
        // USD is the business's base, so SLSH, its other enabled currency, is proposed as the
        // quote without any choice by the test.
        QCOMPARE(dialog->quoteCode(), QStringLiteral("SLSH"));
        dialog->rateField()->setText(rate);
        // A source of blanks is replaced by "manual" in the body, and the note is composed from
        // the pair and the rate.
        dialog->sourceField()->setText("  ");
        QCOMPARE(dialog->check().value_or(QString()), message);
        // The body is compared only for input that passed, since for the other rows check()
        // reports a message first.
        if (message.isEmpty())
            QCOMPARE(dialog->body(),
                     obj("{'base_currency':'USD','quote_currency':'SLSH','rate':'2500',"
                         "'source':'manual','note':'1 USD = 2500 SLSH'}"));
        if (message.isEmpty()) saveScreenshot(dialog, "payments_new_fx_dialog");
        delete dialog;
    }

    // The demo backend's road: accounts, a receipt, a USD to SLSH transfer with the server's rate,
    // an approval refused for an overdraft and then allowed, a new rate on top.
    void demoBackendWalkthrough()
    {
        if (!DemoBackendProcess::available()) QSKIP("no demo backend");
        DemoBackendProcess backend;
        QString error;
        QVERIFY2(backend.startSignedIn(QStringLiteral("owner"), &error), qPrintable(error));
        const TxnApi txns;
        const auto accounts = payments::readListPage(waitForTask(txns.listAccounts(1)));
        QVERIFY(!accounts.rows.isEmpty());
        std::optional<qint64> usd;
        std::optional<qint64> slsh;
        // Takes the first account of each currency in the first page of the list; the test on an
        // id already found keeps later accounts from replacing it.
        for (const QJsonObject &row : accounts.rows) {
            const QString currency = row.value("currency").toString();
            if (!usd && currency == "USD") usd = row.value("id").toInteger();
            if (!slsh && currency == "SLSH") slsh = row.value("id").toInteger();
        }
        QVERIFY(usd && slsh);
        const QJsonObject receipt = payments::readObject(waitForTask(txns.create(QJsonObject{
            {"txn_type", "RECEIPT"}, {"to_account", double(*usd)}, {"amount_to", "25"}})));
        QCOMPARE(receipt.value("status").toString(), QStringLiteral("DRAFT"));

        const QJsonObject rate = payments::readObject(
            waitForTask(txns.convertFx(QStringLiteral("USD"), QStringLiteral("SLSH"))));
        // An unreadable rate becomes a default Decimal through value_or and fails as not positive,
        // so it needs no check of its own.
        QVERIFY(payments::amountOf(rate.value("rate")).value_or(Decimal()).isPositive());
        // The amount is far above what the account is expected to hold, which is what makes the
        // first approval fail. No amount_to is sent, so the positive value checked below was
        // worked out by the backend from the rate.
        const QJsonObject transfer = payments::readObject(
            waitForTask(txns.create(QJsonObject{{"txn_type", "TRANSFER"},
                                                {"from_account", double(*usd)},
                                                {"to_account", double(*slsh)},
                                                {"amount_from", "999999"},
                                                {"exchange_rate", rate.value("rate")}})));
        QVERIFY(payments::amountOf(transfer.value("amount_to")).value_or(Decimal()).isPositive());
        const qint64 id = transfer.value("id").toInteger();
        // Stays false when the approval goes through or fails with another status, so only a
        // refusal with 400 lets the test go on.
        bool refused = false;
        try {
            waitForTask(txns.approve(id, false));
        } catch (const HttpFailure &failure) {
            refused = failure.status() == 400;
        }
        QVERIFY(refused);
        // The same id is approved after the refusal, which shows that the refused attempt left the
        // transaction open for approval.
        const QJsonObject approved = payments::readObject(waitForTask(txns.approve(id, true)));
        QCOMPARE(approved.value("status").toString(), QStringLiteral("APPROVED"));

        const FxApi fx;
        waitForTask(fx.create(QJsonObject{{"base_currency", "USD"},
                                          {"quote_currency", "KES"},
                                          {"rate", "130.5"},
                                          {"source", "manual"},
                                          {"note", ""}}));
        const auto rates = payments::readListPage(waitForTask(fx.list(1)));
        // The rate just made is expected first, so this checks the newest-first order as well as
        // the creation.
        QCOMPARE(rates.rows.first().value("quote_currency").toString(), QStringLiteral("KES"));
        QVERIFY(backend.stop());
    }

    // A create that times out and then arrives is not made twice: Save while it is on its way
    // sends nothing, and Save after it landed reads the rates back and finds it.
    void newRateThatTimedOutIsNotMadeTwice()
    {
        m_server.on("GET", "currencies/",
                    FakeReply::json(200, j("[{'code':'USD'},{'code':'SLSH','decimal_places':0}]")));
        m_server.on(
            "GET", "business-settings/me/",
            FakeReply::json(200, j("{'base_currency':'USD','enabled_currencies':['USD','SLSH']}")));
        m_server.on("GET", "payments/fxrates/",
                    FakeReply::json(200, j("{'results':[],'next':null}")));
        // The reply takes 1200 ms while the dialog waits 200 ms, so the dialog gives up about a
        // second before the create lands. Bringing the two figures closer together would make the
        // middle part of the test depend on timing.
        FakeReply late = FakeReply::json(201, j("{'id':31}"));
        late.delayMs = 1200;
        m_server.on("POST", "payments/fxrates/", late);
        // A static setting that outlives this dialog, so the end of the test sets it to 15000 for
        // the dialogs opened after it.
        NewFxDialog::setCreateWaitMsForTests(200);
        auto *dialog = new NewFxDialog(m_window.get(), FxApi());
        // Started here and awaited at the end: the task finishes when the dialog closes and then
        // gives its result code.
        QCoro::Task<int> closing = awaitDialog(dialog);
        QTRY_VERIFY(!dialog->isLoadingCurrencies());
        dialog->rateField()->setText("8600.123456789");
        waitForTask(dialog->save());
        QVERIFY(dialog->isVisible());
        QVERIFY(dialog->errorLine().contains(QStringLiteral("did not answer in time")));
        QVERIFY(dialog->isCreateUnanswered());
        // The first create is still on its way, so this second save may only report that; the
        // request count below must stay at 1.
        waitForTask(dialog->save());
        QVERIFY(dialog->errorLine().contains(QStringLiteral("has not answered yet")));
        saveScreenshot(dialog, "payments_new_fx_dialog_unanswered");
        QCOMPARE(m_server.requestsTo("POST", "payments/fxrates/").size(), 1);
        // The rate as typed, every digit.
        QCOMPARE(
            m_server.requestsTo("POST", "payments/fxrates/").first().jsonObject().value("rate"),
            QJsonValue(QStringLiteral("8600.123456789")));
        // Waits until the delayed reply has really come in. Until then a save is turned away, and
        // the path that reads the rates back would not be reached.
        QTRY_VERIFY_WITH_TIMEOUT(!dialog->isCreateUnanswered(), 10000);
        // The list now holds the row the late create made. Its pair, rate, source and note are the
        // same as those the dialog sent, which lets the dialog recognise it as its own.
        m_server.on("GET", "payments/fxrates/",
                    FakeReply::json(200, j("{'results':[{'id':31,'base_currency':'USD',"
                                           "'quote_currency':'SLSH','rate':'8600.123456789',"
                                           "'source':'manual','note':'1 USD = 8600.123456789 "
                                           "SLSH'}],'next':null}")));
        // This save finds the matching row and closes the dialog as accepted, and the number of
        // POST requests stays at 1.
        waitForTask(dialog->save());
        QCOMPARE(waitForTask(std::move(closing)), int(QDialog::Accepted));
        QCOMPARE(m_server.requestsTo("POST", "payments/fxrates/").size(), 1);
        NewFxDialog::setCreateWaitMsForTests(15000);
    }

    // The proposed pair is the business's: its base (even when the currency list lacks it) and
    // the other currency it uses.
    void newRateProposesTheBusinessPair()
    {
        // KES, the business's base, is absent from this list on purpose, while TZS and USD are
        // offered but not enabled. Taking the first listed currencies would propose TZS and fail.
        m_server.on("GET", "currencies/",
                    FakeReply::json(200, j("[{'code':'TZS'},{'code':'UGX'},{'code':'USD'}]")));
        m_server.on("GET", "business-settings/me/",
                    FakeReply::json(200, j("{'base_currency':'KES','enabled_currencies':['KES',"
                                           "'UGX']}")));
        auto *dialog = new NewFxDialog(m_window.get(), FxApi());
        dialog->show();
        QTRY_VERIFY(!dialog->isLoadingCurrencies());
        QCOMPARE(dialog->baseCode(), QStringLiteral("KES"));
        QCOMPARE(dialog->quoteCode(), QStringLiteral("UGX"));
        dialog->rateField()->setText("27.5");
        // The missing list entry must not make the proposed pair invalid: check() returns nothing,
        // and the body carries KES.
        QVERIFY(!dialog->check());
        QCOMPARE(dialog->body().value("base_currency").toString(), QStringLiteral("KES"));
        delete dialog;
    }

    void newRateWithOnlyTheBaseCurrency()
    {
        m_server.on("GET", "currencies/", FakeReply::json(200, j("[{'code':'USD'}]")));
        m_server.on(
            "GET", "business-settings/me/",
            FakeReply::json(200, j("{'base_currency':'USD','enabled_currencies':['USD']}")));
        auto *dialog = new NewFxDialog(m_window.get(), FxApi());
        dialog->show();
        QTRY_VERIFY(!dialog->isLoadingCurrencies());
        // With no second currency to propose, the quote falls back to the base itself.
        QCOMPARE(dialog->quoteCode(), QStringLiteral("USD"));
        // The rate must be a valid one, so that the message checked next can only be about the
        // equal pair.
        dialog->rateField()->setText("5");
        QCOMPARE(*dialog->check(), QStringLiteral("Base and quote currencies must differ."));
        delete dialog;
        // Replaces the currency list with a failure, while the settings route from above still
        // answers.
        m_server.on("GET", "currencies/", FakeReply::json(500, j("{'detail':'down'}")));
        dialog = new NewFxDialog(m_window.get(), FxApi());
        dialog->show();
        // Loading must also end when the list fails; a dialog stuck in that state would time out
        // here.
        QTRY_VERIFY(!dialog->isLoadingCurrencies());
        // check() blocks saving because there is no currency list, while errorLine() keeps the
        // server's own reason.
        QCOMPARE(*dialog->check(), QStringLiteral("Currency list is not loaded."));
        QCOMPARE(dialog->errorLine(), QStringLiteral("Error: {detail: down}"));
        delete dialog;
    }
};

// The test class has Q_OBJECT inside a .cpp file, so the generated moc source has to be included
// after it; without that the class would lack its meta-object code and fail to link.
MIRVANTO_TEST_MAIN(TestPaymentsTransactions)
#include "tst_payments_transactions.moc"
