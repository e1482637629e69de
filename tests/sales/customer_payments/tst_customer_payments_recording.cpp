/*
 * Drives the customer payments page against a fake HTTP server and checks what it sends, what it
 * tells the user and what it keeps for a retry. A test sets the server's replies, opens the page
 * through the shared fixture, and then saves either by calling savePaymentNoteEntries() directly
 * or through the payment dialog, which a DialogResponder operates. The results are read back from
 * the recorded requests, the toast and the page's state. Replies set in a test replace those from
 * setUp() for the same route, and those the page needs while loading have to be set before it is
 * opened. The id counter starts again at 31 in setUp(), because the approve routes and the
 * expected ids are fixed at 31 and 32.
 */
#include "customer_payments_fixture.h"

#include "features/admin/sales/customer_payments/costumer_pick_sheet.h"
#include "platform/dialogs.h"
#include "shared/ui/tillora_toasts.h"
#include "support/task_wait.h"
#include "support/test_main.h"

#include <QApplication>
#include <QFocusEvent>
#include <QLineEdit>
#include <QTest>

#include <atomic>

using namespace mirvanto;
using namespace mirvanto::test;

namespace {

// Gives an empty string when no toast is up, so a missing toast fails the comparison with the
// expected message instead of dereferencing null.
QString toast()
{
    QWidget *t = TilloraToasts::activeToast();
    return t ? t->property("message").toString() : QString();
}

// Any id other than 2 gives the USD account, so a new data row with a third id would silently test
// dollars.
QJsonObject accountById(int id)
{
    return id == 2 ? slshAccount() : usdAccount();
}

} // namespace

class TestCustomerPaymentsRecording : public TestCase
{
    Q_OBJECT

    CustomerPaymentsFixture m_f;
    // Written by setUp() and by the POST handler; being atomic, it stays well defined even if the
    // two run on different threads.
    std::atomic<int> m_nextId{31};

    // Customer 7 is the one amina() describes; the posted bodies are checked against this id.
    CostumerPaymentsPageArgs forAmina()
    {
        CostumerPaymentsPageArgs a;
        a.customerId = 7;
        return a;
    }

    // Every POST creates a payment with the next id.
    void acceptPosts()
    {
        // The post-increment hands out the old value: the first payment of a test gets 31, the
        // second 32. A third would get 33, for which setUp() has no approve route.
        m_f.server.on("POST", "customer-payments/", [this](const FakeRequest &) {
            return FakeReply::json(201, QJsonObject{{"id", m_nextId++}, {"status", "DRAFT"}});
        });
    }

protected:
    // Runs before each data row as well, which the rows of recordsEntries() rely on: the first and
    // the last row both expect their first payment to be 31.
    void setUp() override
    {
        m_nextId = 31;
        QVERIFY(m_f.start());
        acceptPosts();
        m_f.server.on("POST", "customer-payments/31/approve/", FakeReply::json(200, QJsonObject{}));
        m_f.server.on("POST", "customer-payments/32/approve/", FakeReply::json(200, QJsonObject{}));
    }
    // The responders capture locals of the test by reference, so one left installed would write to
    // variables that no longer exist when a later test opens a dialog. It is therefore cleared
    // even if the test returned early on a failed check.
    void tearDown() override
    {
        DialogResponder::clear();
        m_f.stop();
    }

private Q_SLOTS:
    // One payment per entry, in the account's currency; "Save & Approve" approves each after all
    // were posted.
    void recordsEntries_data()
    {
        // The list columns run in parallel: index i of accounts, amounts, postedAmounts and
        // postedRates describes one entry. An empty posted rate means that the key must be absent
        // from the body, not that it is sent empty.
        QTest::addColumn<bool>("approve");
        QTest::addColumn<QList<int>>("accounts");
        QTest::addColumn<QStringList>("amounts");
        QTest::addColumn<QStringList>("postedAmounts");
        QTest::addColumn<QStringList>("postedRates");
        QTest::addColumn<QList<int>>("approvals");
        QTest::addColumn<QString>("message");
        QTest::newRow("whole balance, approved")
            << true << QList<int>{1} << QStringList{"120"} << QStringList{"120.00"}
            << QStringList{""} << QList<int>{31} << "Payment approved.";
        // The amount is padded to the currency's two decimals, 12.5 to "12.50", and a draft must
        // cause no approve request at all.
        QTest::newRow("part of it, draft")
            << false << QList<int>{1} << QStringList{"12.5"} << QStringList{"12.50"}
            << QStringList{""} << QList<int>{} << "Draft payment saved.";
        // SLSH has no decimals, so 85000 goes out without a point, while the rate keeps one:
        // "8500.0".
        QTest::newRow("another currency")
            << false << QList<int>{2} << QStringList{"85000"} << QStringList{"85000"}
            << QStringList{"8500.0"} << QList<int>{} << "Draft payment saved.";
        // The rate belongs to the single entry, not to the save: the dollar line carries none
        // although the SLSH line beside it does. The two posts get the ids 31 and 32 and are
        // approved in that order.
        QTest::newRow("several lines, approved")
            << true << QList<int>{1, 2} << QStringList{"10", "20000"}
            << QStringList{"10.00", "20000"} << QStringList{"", "8500.0"} << QList<int>{31, 32}
            << "Payment approved.";
    }
    void recordsEntries()
    {
        QFETCH(bool, approve);
        QFETCH(QList<int>, accounts);
        QFETCH(QStringList, amounts);
        QFETCH(QStringList, postedAmounts);
        QFETCH(QStringList, postedRates);
        QFETCH(QList<int>, approvals);
        QFETCH(QString, message);
        CostumerPaymentsPage *page = m_f.open(forAmina());
        QVERIFY(page);
        QList<PaymentNoteDraftEntry> entries;
        for (int i = 0; i < accounts.size(); ++i)
            entries << entry(accountById(accounts[i]), amounts[i]);
        // Opening the page may already have read the history, so the reads so far are counted here
        // and the check after the save asks for more than that.
        const int historyReads = m_f.server.requestsTo("GET", "customer-payments/").size();

        // The blanks around the reference are deliberate: the bodies must carry "Till 1" without
        // them.
        QVERIFY(waitForTask(
            page->savePaymentNoteEntries(approve, entries, QStringLiteral(" Till 1 "))));

        const QList<QJsonObject> bodies = m_f.posted();
        // A wrong count returns from the test here, which keeps the indexes into accounts and the
        // other lists in range in the loop below.
        QCOMPARE(bodies.size(), accounts.size());
        for (int i = 0; i < bodies.size(); ++i) {
            const QJsonObject &b = bodies[i];
            QCOMPARE(b.value("customer").toInt(), 7);
            // The drawer session is not part of the entries; the page has to add the id of the
            // open session by itself.
            QCOMPARE(b.value("drawer_session").toInt(), 5);
            QCOMPARE(b.value("account").toInt(), accounts[i]);
            QCOMPARE(b.value("currency").toString(), accounts[i] == 2 ? "SLSH" : "USD");
            QCOMPARE(b.value("amount").toString(), postedAmounts[i]);
            QCOMPARE(b.value("note").toString(), QStringLiteral("Till 1"));
            // Checks that the key is present or absent before its value is compared, since a
            // missing key would also read as an empty string.
            QCOMPARE(b.contains("fx_rate_used"), !postedRates[i].isEmpty());
            if (!postedRates[i].isEmpty())
                QCOMPARE(b.value("fx_rate_used").toString(), postedRates[i]);
        }
        // Compares order as well as content, so approvals sent as 32, 31 would fail.
        QCOMPARE(m_f.approvedIds(), approvals);
        QCOMPARE(toast(), message);
        // A higher count shows that the history was read again after the save, so that the new
        // payments can appear in it.
        QVERIFY(m_f.server.requestsTo("GET", "customer-payments/").size() > historyReads);
        // Both flags must be down again once the task is done; a save flag left up would make the
        // page refuse the next save.
        QVERIFY(!page->isSaving() && !page->isApproving());
    }

    // In a business whose base is another currency, a payment in the base currency needs no
    // rate, a dollar payment is converted at the rate asked against that base.
    void anotherBaseCurrency()
    {
        // Set before the page is opened, because the page takes its base currency from this reply
        // while loading.
        m_f.server.on("GET", "business-settings/me/",
                      FakeReply::json(200, QJsonObject{{"base_currency", "KES"},
                                                       {"secondary_currency", "USD"}}));
        const QJsonObject kes{{"id", 1}, {"name", "Till"}, {"currency", "KES"}};
        const QJsonObject usd{{"id", 2}, {"name", "Dollar box"}, {"currency", "USD"}};
        m_f.server.on("GET", "payments/accounts/", FakeReply::json(200, QJsonArray{kes, usd}));
        // The rate is in dollars per shilling, so the 10 dollars posted below are worth 10 /
        // 0.0077, about 1298.70 KES.
        m_f.server.on("GET", "payments/fxrates/latest/?quote=USD",
                      FakeReply::json(200, QJsonObject{{"rate", "0.0077"}}));
        CostumerPaymentsPage *page = m_f.open(forAmina());
        QVERIFY(page);
        // The base currency has the fixed rate 1, which needs no request to the rates route.
        QCOMPARE(page->fxRateForCurrency("KES"), std::optional<Decimal>(Decimal::fromInt(1)));
        // The dollar rate comes from the server, so the check is repeated until the reply is in or
        // the time runs out.
        QTRY_COMPARE(page->fxRateForCurrency("USD"), Decimal::parse(u"0.0077"));
        // Without the check for an empty list the loop below would pass even if no rate had been
        // asked for.
        const auto asked = m_f.server.requestsTo("GET", "payments/fxrates/latest/");
        QVERIFY(!asked.isEmpty());
        for (const FakeRequest &r : asked)
            QCOMPARE(r.queryValue("base"), QStringLiteral("KES"));
        QVERIFY(waitForTask(page->savePaymentNoteEntries(
            false, {entry(kes, "1500"), entry(usd, "10")}, QString())));
        const QList<QJsonObject> bodies = m_f.posted();
        // The bodies are compared by position, so this also holds the page to posting in the order
        // of the entries.
        QCOMPARE(bodies.size(), 2);
        QCOMPARE(bodies[0].value("currency").toString(), QStringLiteral("KES"));
        QVERIFY(!bodies[0].contains("fx_rate_used"));
        QCOMPARE(bodies[1].value("fx_rate_used").toString(), QStringLiteral("0.0077"));
    }

    // The page's own account follows the business's base even when the accounts arrive before
    // the settings and a dollar account is listed first.
    void pageAccountFollowsLateBaseCurrency()
    {
        // The delay of 300 ms lets the accounts arrive first, when the page does not yet know that
        // its base is KES.
        m_f.server.on("GET", "business-settings/me/",
                      FakeReply::json(200, QJsonObject{{"base_currency", "KES"}}).delayed(300));
        const QJsonObject usd{{"id", 2}, {"name", "Dollar box"}, {"currency", "USD"}};
        const QJsonObject kes{{"id", 1}, {"name", "Till"}, {"currency", "KES"}};
        // The dollar account comes first on purpose: a page that simply took the first account
        // would end on id 2.
        m_f.server.on("GET", "payments/accounts/", FakeReply::json(200, QJsonArray{usd, kes}));
        CostumerPaymentsPage *page = m_f.open(forAmina());
        QVERIFY(page);
        // Waits for the late settings. The checks after it need no waiting of their own, as they
        // follow from the same change.
        QTRY_COMPARE(page->currency(), QStringLiteral("KES"));
        // Currency and account must move together; a page in KES that still pointed at the dollar
        // box would post to the wrong account.
        QCOMPARE(page->selectedBucketId(), std::optional<qint64>(1));
        QCOMPARE(page->fxRateForCurrency("KES"), std::optional<Decimal>(Decimal::fromInt(1)));
    }

    // What the dialog posts, through "Pay full balance" or a typed amount, in currencies of 0,
    // 2 and 3 decimals, at direct and reverse rates and up to 10^12: exact, rounded once half
    // away from zero to the currency's decimals, with the rate as the server gave it.
    void dialogPostsExactAmounts_data()
    {
        QTest::addColumn<QString>("currency");
        QTest::addColumn<QString>("rate");    // units of the currency per USD; none for USD
        QTest::addColumn<QString>("balance"); // the customer's, in USD
        QTest::addColumn<QString>("typed");   // none: "Pay full balance"
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QString>("shown"); // the row's amount in the dialog
        // 1.13 * 2.5 = 2.825, exactly half a cent, which goes up to 2.83. The full balance is
        // rounded before it is shown, so both texts agree.
        QTest::newRow("full 1.13 at 2.5") << "EUR"
                                          << "2.5"
                                          << "1.13"
                                          << ""
                                          << "2.83"
                                          << "2.83";
        // 1.13 * 8500 = 9605 exactly; an amount cut to whole units after an inexact product could
        // come out as 9604.
        QTest::newRow("full 1.13 at 8500, no decimals") << "SLSH"
                                                        << "8500"
                                                        << "1.13"
                                                        << ""
                                                        << "9605"
                                                        << "9,605";
        // 100 * 0.0077 = 0.77: a rate below 1 is multiplied like any other, not turned round.
        QTest::newRow("full at a reverse rate") << "EUR"
                                                << "0.0077"
                                                << "100"
                                                << ""
                                                << "0.77"
                                                << "0.77";
        // 100.5 * 0.307 = 30.8535, half a unit at the third decimal, so it becomes 30.854.
        QTest::newRow("full, three decimals") << "KWD"
                                              << "0.307"
                                              << "100.5"
                                              << ""
                                              << "30.854"
                                              << "30.854";
        // A typed amount stays in the row as entered and is rounded for the post. The nearest
        // double to 1.005 lies a little below it, so rounding through a double would give 1.00.
        QTest::newRow("typed half cent") << "USD"
                                         << ""
                                         << "120"
                                         << "1.005"
                                         << "1.01"
                                         << "1.005";
        QTest::newRow("typed 2.825") << "EUR"
                                     << "2.5"
                                     << "120"
                                     << "2.825"
                                     << "2.83"
                                     << "2.825";
        // BHD keeps three decimals, so 1.0005 is a half at the third one and is posted as 1.001;
        // with two decimals it would be 1.00.
        QTest::newRow("typed, three decimals") << "BHD"
                                               << "0.376"
                                               << "120"
                                               << "1.0005"
                                               << "1.001"
                                               << "1.0005";
        QTest::newRow("full 10^12") << "USD"
                                    << ""
                                    << "1000000000000"
                                    << ""
                                    << "1000000000000.00"
                                    << "1,000,000,000,000.00";
        // 400000000000 * 2.5 = 10^12; the conversion must not lose digits or switch to an exponent
        // form.
        QTest::newRow("full 10^12 at 2.5") << "EUR"
                                           << "2.5"
                                           << "400000000000"
                                           << ""
                                           << "1000000000000.00"
                                           << "1,000,000,000,000.00";
    }
    void dialogPostsExactAmounts()
    {
        QFETCH(QString, currency);
        QFETCH(QString, rate);
        QFETCH(QString, balance);
        QFETCH(QString, typed);
        QFETCH(QString, amount);
        QFETCH(QString, shown);
        const QJsonObject account{{"id", 4}, {"name", "Box"}, {"currency", currency}};
        // This is the one account on offer, so the dialog's first row has to be in the currency
        // under test.
        m_f.server.on("GET", "payments/accounts/", FakeReply::json(200, QJsonArray{account}));
        QJsonObject customer = amina();
        // Replaces the balance from amina(), which is the figure that "Pay full balance" converts.
        customer.insert("balance_usd", balance);
        m_f.server.on("GET", "customers/mini/",
                      FakeReply::json(200, QJsonObject{{"results", QJsonArray{customer}}}));
        // A dollar row has no rate to set up, and its body must then come without fx_rate_used.
        if (!rate.isEmpty())
            m_f.server.on("GET", "payments/fxrates/latest/?quote=" + currency,
                          FakeReply::json(200, QJsonObject{{"rate", rate}}));
        CostumerPaymentsPage *page = m_f.open(forAmina());
        QVERIFY(page);
        QString rowText;
        // The responder may be handed dialogs of other kinds, hence the cast and the early return.
        // It must close the payment dialog itself, as openPaymentPopup() is waited for until it
        // ends.
        DialogResponder::set([&](QDialog *d) {
            auto *dialog = qobject_cast<PaymentNoteEditorDialog *>(d);
            if (!dialog) return;
            if (typed.isEmpty())
                dialog->setFullPaid(true);
            else
                dialog->editAmount(0, typed);
            // Read before finish(), while the dialog still shows the row.
            rowText = dialog->amountText(0);
            // Finishing with the secondary action makes the page post the rows, whereas reject()
            // in the later tests closes the form without a save.
            dialog->finish(PaymentNoteEditorAction::secondary);
        });
        QVERIFY(waitForTask(page->openPaymentPopup()));
        // If the dialog had never been opened, rowText would still be empty and fail here, before
        // the bodies are looked at.
        QCOMPARE(rowText, shown);
        const QList<QJsonObject> bodies = m_f.posted();
        QCOMPARE(bodies.size(), 1);
        QCOMPARE(bodies.first().value("currency").toString(), currency);
        QCOMPARE(bodies.first().value("amount").toString(), amount);
        QCOMPARE(bodies.first().contains("fx_rate_used"), !rate.isEmpty());
        // The rate as the server gave it; a whole one with ".0" (8500.0).
        if (!rate.isEmpty())
            QCOMPARE(bodies.first().value("fx_rate_used").toString(),
                     rate.contains(QLatin1Char('.')) ? rate : rate + QStringLiteral(".0"));
    }

    // The page's own amount input takes the payment currency's form when it loses the focus;
    // text that is not a number stays as typed.
    void amountInputReformatsOnFocusLoss_data()
    {
        QTest::addColumn<QString>("currency");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        QTest::newRow("two decimals") << "USD"
                                      << "1234.5"
                                      << "1,234.50";
        QTest::newRow("half cent") << "USD"
                                   << "1.005"
                                   << "1.01";
        // 1234.5 is a half with no decimals to hold it, so it goes up to 1,235.
        QTest::newRow("no decimals") << "SLSH"
                                     << "1234.5"
                                     << "1,235";
        // The comma is read as a group separator: 12,345 is twelve thousand, not 12.345.
        QTest::newRow("grouped already") << "USD"
                                         << "12,345"
                                         << "12,345.00";
        // The digit after the third decimal is a 5, so 1234.5675 becomes 1,234.568.
        QTest::newRow("three decimals") << "KWD"
                                        << "1234.5675"
                                        << "1,234.568";
        QTest::newRow("letters stay") << "USD"
                                      << "12abc"
                                      << "12abc";
        // Blank text must not turn into 0.00, which would look like an amount somebody had
        // entered.
        QTest::newRow("blank stays") << "USD"
                                     << "  "
                                     << "  ";
    }
    void amountInputReformatsOnFocusLoss()
    {
        QFETCH(QString, currency);
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        const QJsonObject account{{"id", 4}, {"name", "Box"}, {"currency", currency}};
        m_f.server.on("GET", "payments/accounts/", FakeReply::json(200, QJsonArray{account}));
        CostumerPaymentsPage *page = m_f.open(forAmina());
        QVERIFY(page);
        // The number of decimals depends on the currency, so the text may be entered only after
        // the account has arrived.
        QTRY_COMPARE(page->currency(), currency);
        QLineEdit *input = page->amountInput();
        QVERIFY(input && page->fxRateInput() && page->referenceInput());
        input->setText(typed);
        // The event is made by hand, so the test does not depend on the window really having the
        // focus. sendEvent() returns after the event was handled, so the new text can be read at
        // once.
        QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
        QApplication::sendEvent(input, &out);
        QCOMPARE(input->text(), shown);
        // Rewritten text leaves the cursor at its end, for example at 8 in "1,234.50". Text left
        // as typed was not rewritten and is not checked.
        if (shown != typed) QCOMPARE(input->cursorPosition(), int(shown.size()));
    }

    // The payment dialog opens on the USD account with the customer's balance and posts what
    // was typed there.
    void throughTheDialog()
    {
        CostumerPaymentsPage *page = m_f.open(forAmina());
        QVERIFY(page);
        QString header;
        DialogResponder::set([&header](QDialog *d) {
            auto *dialog = qobject_cast<PaymentNoteEditorDialog *>(d);
            if (!dialog) return;
            // The name is looked up by object name, so renaming that widget breaks this test
            // though nothing visible changes.
            header = widgetText(findByName<QWidget>(dialog, QStringLiteral("popupCustomerName")));
            // Edits the amount alone; the account of row 0 is the one the dialog chose, which is
            // checked as id 1 below.
            dialog->editAmount(0, QStringLiteral("25"));
            dialog->finish(PaymentNoteEditorAction::secondary);
        });
        QVERIFY(waitForTask(page->openPaymentPopup()));
        QCOMPARE(header, QStringLiteral("Amina Hassan"));
        QCOMPARE(m_f.posted().size(), 1);
        QCOMPARE(m_f.posted().first().value("account").toInt(), 1);
        QCOMPARE(m_f.posted().first().value("amount").toString(), QStringLiteral("25.00"));
    }

    // The second of two posts fails: the first stays a draft and is said so, and the next
    // payment form starts with the unsaved line alone, so the saved part is never sent again.
    void failureInTheMiddle()
    {
        CostumerPaymentsPage *page = m_f.open(forAmina());
        QVERIFY(page);
        // Counts the posts seen by the handler: the first gets 201, any later one 400. The handler
        // holds it by reference until acceptPosts() replaces the handler further down.
        std::atomic<int> calls{0};
        m_f.server.on("POST", "customer-payments/", [&calls](const FakeRequest &) {
            if (calls++ == 0) return FakeReply::json(201, QJsonObject{{"id", 31}});
            return FakeReply::json(400, QJsonObject{{"detail", "Account is closed"}});
        });
        const QList<PaymentNoteDraftEntry> entries{entry(usdAccount(), "10"),
                                                   entry(slshAccount(), "85000")};
        // Approval is asked for, but one entry could not be posted, so not even the payment that
        // was saved may be approved.
        QVERIFY(!waitForTask(page->savePaymentNoteEntries(true, entries, QStringLiteral("r"))));
        QCOMPARE(m_f.posted().size(), 2);
        QVERIFY(m_f.approvedIds().isEmpty());
        const QString error = page->errorText().value_or(QString());
        // The message names the saved part with its amount, so that the user does not enter those
        // 10 dollars again.
        QVERIFY2(error.contains(QStringLiteral("Saved 1 of 2 payments as drafts (10.00USD)")),
                 qPrintable(error));
        QVERIFY2(error.contains(QStringLiteral("85,000SLSH: Account is closed")),
                 qPrintable(error));
        QCOMPARE(toast(), error);
        // The entry that was saved leaves the list as soon as the server has it; keeping it would
        // charge the customer twice on a retry.
        QCOMPARE(page->unpostedEntries().size(), 1);

        // Another customer's form starts empty; back on Amina, the unsaved payment is offered.
        QJsonObject other{{"id", 8}, {"full_name", "Omar Ali"}, {"balance_usd", "5"}};
        m_f.server.on("GET", "customers/mini/",
                      FakeReply::json(200, QJsonObject{{"results", QJsonArray{amina(), other}}}));
        // The page still holds the customers read at opening, so they are loaded again to get Omar
        // into the picker.
        waitForTask(page->loadCustomers());
        // Picks through the real sheet, by id. The responder copies the id because it stays
        // installed after this helper has returned, when the parameter no longer exists.
        const auto pickCustomer = [&](int id) {
            DialogResponder::set([id](QDialog *d) {
                auto *sheet = qobject_cast<CostumerPickSheet *>(d);
                if (!sheet) return;
                for (const QJsonObject &c : sheet->shownCustomers())
                    if (c.value("id").toInt() == id) sheet->pick(c);
            });
            waitForTask(page->openCustomerPicker());
        };
        pickCustomer(8);
        QCOMPARE(page->selectedCustomerId(), std::optional<qint64>(8));
        // Stays at -1 if the dialog never opens, becomes 1 if its first row is in SLSH, that is
        // Amina's unsaved line, and 0 otherwise. The row count alone would not tell, as a fresh
        // form may have a row of its own.
        int otherRows = -1;
        DialogResponder::set([&](QDialog *d) {
            auto *dialog = qobject_cast<PaymentNoteEditorDialog *>(d);
            if (!dialog) return;
            otherRows = dialog->rowCount() > 0 && dialog->rowAccount(0).value<QJsonObject>().value(
                                                      "currency") == QStringLiteral("SLSH")
                            ? 1
                            : 0;
            dialog->reject();
        });
        waitForTask(page->openPaymentPopup());
        QCOMPARE(otherRows, 0);
        pickCustomer(7);

        // Lets the posts succeed again. The failing handler did not touch m_nextId, so the retry
        // gets id 31.
        acceptPosts();
        // Forgets the two earlier posts, so that the count after the retry covers the retry alone.
        m_f.server.clearRequests();
        int rows = -1;
        QString account;
        DialogResponder::set([&](QDialog *d) {
            auto *dialog = qobject_cast<PaymentNoteEditorDialog *>(d);
            if (!dialog) return;
            rows = dialog->rowCount();
            account = dialog->rowAccount(0).value<QJsonObject>().value("currency").toString();
            // Nothing is edited before finishing: the amount posted must be the one carried over,
            // 85000.
            dialog->finish(PaymentNoteEditorAction::secondary);
        });
        QVERIFY(waitForTask(page->openPaymentPopup()));
        QCOMPARE(rows, 1);
        QCOMPARE(account, QStringLiteral("SLSH"));
        QCOMPARE(m_f.posted().size(), 1);
        QCOMPARE(m_f.posted().first().value("amount").toString(), QStringLiteral("85000"));
        // Once the retry has gone through, nothing may be left to offer a second time.
        QVERIFY(page->unpostedEntries().isEmpty());
    }

    // Both posted, the second approval fails: nothing is posted again and the message says how
    // far the approvals went.
    void approvalFailsAfterPosting()
    {
        CostumerPaymentsPage *page = m_f.open(forAmina());
        QVERIFY(page);
        // Overrides the reply for the second payment alone; 31 is still approved with the reply
        // from setUp().
        m_f.server.on("POST", "customer-payments/32/approve/",
                      FakeReply::json(400, QJsonObject{{"detail", "Period locked"}}));
        const QList<PaymentNoteDraftEntry> entries{entry(usdAccount(), "10"),
                                                   entry(usdAccount(), "5")};
        QVERIFY(!waitForTask(page->savePaymentNoteEntries(true, entries, QString())));
        QCOMPARE(m_f.posted().size(), 2);
        // The list holds the approvals asked for, not those granted: 32 is in it although the
        // server refused it.
        QCOMPARE(m_f.approvedIds(), (QList<int>{31, 32}));
        // Both payments exist on the server as soon as they are posted, so a failed approval must
        // not bring them back as unsaved lines.
        QVERIFY(page->unpostedEntries().isEmpty());
        QVERIFY(page->errorText()->contains(QStringLiteral("approved 1 of them")));
        QVERIFY(page->errorText()->contains(QStringLiteral("Period locked")));
    }

    // Refusals post nothing, not even the entries that would have passed, and keep what was
    // typed for the next payment form. A session that could not be read says so.
    void refusals_data()
    {
        // The fault is a key that refusals() switches on to break one condition, leaving the
        // others fulfilled.
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("message");
        QTest::newRow("no customer") << "customer"
                                     << "Please select a customer.";
        // A 404 counts as "there is no session", while the 503 of the next row means that nobody
        // knows, and the two must not share a message.
        QTest::newRow("no open session") << "session"
                                         << "No open cash session was found.";
        QTest::newRow("session unreadable") << "session read"
                                            << "Could not load the current cash session.";
        QTest::newRow("no amount") << "amount"
                                   << "Please add at least one payment amount.";
        QTest::newRow("no account") << "account"
                                    << "Please select an account for each payment.";
        QTest::newRow("no rate") << "rate"
                                 << "A valid FX rate is required for SLSH payments.";
        QTest::newRow("no approval right")
            << "right"
            << "You do not have permission to approve customer payments.";
    }
    void refusals()
    {
        QFETCH(QString, fault);
        QFETCH(QString, message);
        // An access with just "sales.view" lacks the right to approve. The save below always asks
        // for approval, so this one row is refused for it.
        const SalesAccessPtr access = fault == "right"
                                          ? SalesAccess::fromPermissionCodes(false, {"sales.view"})
                                          : SalesAccess::admin();
        CostumerPaymentsPage *page =
            m_f.open(fault == "customer" ? CostumerPaymentsPageArgs{} : forAmina(), access);
        QVERIFY(page);
        // Changed after the page has opened, so a save relying on a session remembered from then
        // would wrongly go through.
        if (fault == "session")
            m_f.server.on("GET", "sessions/", FakeReply::json(404, QJsonObject{}));
        if (fault == "session read")
            m_f.server.on("GET", "sessions/", FakeReply::json(503, QJsonObject{}));
        // The server does answer, but with a rate of 0, which cannot convert anything and must be
        // treated like a missing one.
        if (fault == "rate")
            m_f.server.on("GET", "payments/fxrates/latest/?quote=SLSH",
                          FakeReply::json(200, QJsonObject{{"rate", 0}}));
        // Except in the amount row this first entry is valid by itself, which shows that a bad
        // second line holds back the good one too.
        QList<PaymentNoteDraftEntry> entries{entry(usdAccount(), fault == "amount" ? "0" : "10")};
        // An invalid QVariant stands for a row in which no account was chosen.
        if (fault == "account")
            entries << PaymentNoteDraftEntry{QVariant(), "USD", Decimal::fromInt(5)};
        if (fault == "rate") entries << entry(slshAccount(), "20000");
        QVERIFY(!waitForTask(page->savePaymentNoteEntries(true, entries, QStringLiteral("r7"))));
        QCOMPARE(toast(), message);
        QCOMPARE(page->errorText().value_or(QString()), message);
        QVERIFY(m_f.posted().isEmpty());
        QVERIFY(!page->isSaving());
        // The next payment form starts with what was typed.
        m_f.server.on("GET", "sessions/", FakeReply::json(200, QJsonArray{QJsonObject{{"id", 5}}}));
        int rows = -1;
        QString amount;
        QString reference;
        // Reads the form and rejects it, so nothing is sent by this second look.
        DialogResponder::set([&](QDialog *d) {
            auto *dialog = qobject_cast<PaymentNoteEditorDialog *>(d);
            if (!dialog) return;
            rows = dialog->rowCount();
            amount = dialog->amountText(0);
            reference = dialog->reference();
            dialog->reject();
        });
        waitForTask(page->openPaymentPopup());
        // Two rows for the account and rate faults, one for the others: the faulty line has to
        // come back as well, so that it can be corrected.
        QCOMPARE(rows, int(entries.size()));
        // A zero amount comes back as an empty field, while 10 is shown with the currency's
        // decimals.
        QCOMPARE(amount, fault == "amount" ? QString() : QStringLiteral("10.00"));
        QCOMPARE(reference, QStringLiteral("r7"));
    }

    // A second save while one runs is refused; the form cannot be opened meanwhile either.
    void singleFlight()
    {
        CostumerPaymentsPage *page = m_f.open(forAmina());
        QVERIFY(page);
        // The slow reply keeps the first save running while the second one and the form are tried.
        m_f.server.on("POST", "customer-payments/",
                      FakeReply::json(201, QJsonObject{{"id", 31}}).delayed(300));
        // The task is kept and not waited for; awaiting it here would end the save before the
        // overlap can be tested.
        auto first = page->savePaymentNoteEntries(false, {entry(usdAccount(), "10")}, QString());
        // The flag may rise a little after the call, and trying the second save earlier would test
        // nothing.
        QTRY_VERIFY(page->isSaving());
        QVERIFY(!waitForTask(
            page->savePaymentNoteEntries(false, {entry(usdAccount(), "10")}, QString())));
        QVERIFY(!waitForTask(page->openPaymentPopup()));
        auto *button = findByName<QWidget>(page, QStringLiteral("customerPaymentButton"));
        QVERIFY(button && !button->isEnabled());
        // The task is moved into waitForTask() and must not be used after this line.
        QVERIFY(waitForTask(std::move(first)));
        // Shows that the second save was dropped and not queued until the first had finished.
        QCOMPARE(m_f.posted().size(), 1);
        QVERIFY(button->isEnabled());
    }
};

// The class with Q_OBJECT lives in a .cpp, so the moc output has to be included at the end of this
// same file, after the class is complete.
MIRVANTO_TEST_MAIN(TestCustomerPaymentsRecording)
#include "tst_customer_payments_recording.moc"
