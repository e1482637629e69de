/*
 * Exercises the payment notes of a draft invoice: how saved payment lines become editable entries,
 * how their total is measured against the balance, and how they are written back. The smaller
 * tests fill a SaleEditorState through openInvoice, change its entries, then compare the figures
 * of SaleEditorPaymentNotes with those of the state. The tests that write or open the editor
 * register routes on a fake server first, because loading and saving run as tasks that send real
 * requests to it. After the task has been waited for, both the state and the requests the server
 * recorded are checked. The fake server is shared by all tests, so it is started before and
 * emptied after them.
 */
#include "core/theme/app_text_styles.h"
#include "core/theme/theme_controller.h"
#include "features/admin/sales/editor/combined_row.h"
#include "features/admin/sales/editor/sale_editor_approval.h"
#include "features/admin/sales/editor/sale_editor_header_pickers.h"
#include "features/admin/sales/editor/sale_editor_payment_notes.h"
#include "features/admin/sales/editor/sale_editor_screen.h"
#include "features/admin/sales/editor/sale_editor_state.h"
#include "features/admin/sales/sales_access.h"
#include "platform/dialogs.h"
#include "sales/sales_test_support.h"
#include "shared/ui/tillora_toasts.h"
#include "shared/widgets/payment_note_editor_dialog.h"
#include "support/fake_server.h"
#include "support/task_wait.h"
#include "support/test_main.h"
#include "support/widget_helpers.h"

#include <QJsonArray>
#include <QPushButton>
#include <QTest>

#include <atomic>
#include <memory>

using namespace mirvanto;
using namespace mirvanto::test;

namespace {

// An amount or a rate as the server sends it, a JSON number.
Decimal dec(double v)
{
    // A double that cannot be converted turns into the invalid Decimal instead of throwing, so a
    // bad test figure shows up as a failed comparison.
    return Decimal::fromDouble(v).value_or(Decimal::invalid());
}

// The base currency account. Its id 1 is what the tests expect wherever an entry gets an account
// that nobody chose, as with the legacy single figure.
const QJsonObject kTill{
    {"id", 1}, {"name", "Main till"}, {"currency", "USD"}, {"branch", 1}, {"is_active", true}};
// The foreign account. No rate comes with it, so amounts in SOS stay unconvertible until a test
// remembers a rate or gives one on the payment line.
const QJsonObject kShillings{
    {"id", 2}, {"name", "Shilling till"}, {"currency", "SOS"}, {"branch", 1}, {"is_active", true}};

// Builds a saved payment line that belongs to the invoice as a whole. The null sale_item is what
// makes it a note; a line with an item id there is a payment of that item and must not become an
// entry. amount_usd repeats the native amount, which holds for USD lines only, so the shilling
// line further down is written out by hand.
QJsonObject draftLine(qint64 id, const QString &currency, const QString &amount,
                      const QString &note = {}, const QJsonValue &rate = {})
{
    QJsonObject line{{"id", id},
                     {"status", "DRAFT"},
                     {"sale_item", QJsonValue::Null},
                     {"account", 1},
                     {"currency", currency},
                     {"amount_native", amount},
                     {"amount_usd", amount},
                     {"note", note}};
    // A default QJsonValue is null, so a line built without a rate has no fx_rate_used key at all,
    // rather than a key with a null value.
    if (!rate.isNull()) line.insert("fx_rate_used", rate);
    return line;
}

// A draft invoice of one line worth `grand` in the base currency.
void openInvoice(SaleEditorState &s, double grand, QJsonArray paymentLines = {},
                 QJsonObject extra = {})
{
    QJsonObject item{{"id", 100},
                     {"line_type", "PRODUCT"},
                     {"product", 10},
                     {"product_name", "Rice"},
                     {"qty", "1"},
                     {"unit_currency", "USD"},
                     {"unit_price_usd", QString::number(grand, 'f', 2)}};
    // payment_lines is put in even when empty, and paid_usd starts at "0". A test that needs a
    // sale without one of these keys has to remove it after this call.
    QJsonObject sale{{"id", 5},
                     {"status", "DRAFT"},
                     {"paid_usd", "0"},
                     {"items", QJsonArray{item}},
                     {"payment_lines", paymentLines}};
    // Insert replaces a key that exists already, so a test can override the defaults above, for
    // example the status or paid_usd.
    for (auto it = extra.begin(); it != extra.end(); ++it)
        sale.insert(it.key(), it.value());
    s.sale = sale;
    // The base currency and the accounts are set before the sync at the end, because an entry made
    // from the legacy figure takes its currency and account from them.
    s.currencies.applyBusinessSettings({{"base_currency", "USD"}});
    s.payments.apply({kTill, kShillings}, QStringLiteral("USD"), QStringLiteral("USD"));
    s.rows = {CombinedRow::fromSaved(item, QStringLiteral("USD"), Decimal::fromInt(1))};
    // Turns the payment lines into entries, reference and full-paid flag. Tests that want other
    // entries change them after openInvoice, since a sync reads them from the sale.
    SaleEditorPaymentNotes::syncFromSale(s);
}

// Makes an entry as if just typed in: it has no id, unlike one read from a saved line. Both the
// account id and the whole account object are filled, so a test that wants an entry without an
// account must clear the two of them.
DraftPaymentEntry entry(const QJsonObject &bucket, const QString &currency, double amount)
{
    DraftPaymentEntry e;
    e.bucket = bucket.value("id");
    e.bucketMap = bucket;
    e.currency = currency;
    e.amountNative = dec(amount);
    return e;
}

} // namespace

// A slot whose name ends in _data supplies the rows for the slot of the same name, which Qt Test
// runs once per row; QFETCH reads the columns by name, so names and types must match in both.
class TestSaleEditorPaymentNotes : public mirvanto::test::TestCase
{
    Q_OBJECT

    FakeServer m_server;

protected:
    void setUp() override
    {
        // The server has to run before resetSales, which is given its address.
        QVERIFY(m_server.start());
        resetSales(m_server.url(), 1, 400);
    }
    void tearDown() override
    {
        // Routes and recorded requests are dropped because the same server object serves the next
        // test. Requests left behind would be counted there and break checks such as exactly one
        // DELETE.
        m_server.stop();
        m_server.clearRoutes();
        m_server.clearRequests();
    }

private Q_SLOTS:
    // Qt Test calls this once before the first test, so fonts and theme are in place before a
    // widget is built.
    void initTestCase()
    {
        AppTextStyles::ensureFontsLoaded();
        ThemeController::resetForTests();
    }

    // What a line note says about the reference the user typed.
    void referenceFromNote_data()
    {
        // Notes are stored as plain text, so the reference has to be read back from them. The
        // prefix is cut and the rest trimmed, and the standard note written when there is no
        // reference must read as none, or it would come back as a typed reference on reopening.
        QTest::addColumn<QString>("note");
        QTest::addColumn<QString>("reference");
        QTest::newRow("prefixed") << "Reference: ABC "
                                  << "ABC";
        QTest::newRow("default note") << "Invoice payment note"
                                      << "";
        QTest::newRow("free text") << "cash"
                                   << "cash";
        QTest::newRow("blank") << "  "
                               << "";
    }
    void referenceFromNote()
    {
        QFETCH(QString, note);
        QTEST(SaleEditorPaymentNotes::referenceFromNote(note), "reference");
    }

    // The invoice's own draft lines become the entries; the legacy single figure only seeds an
    // invoice without them; the full-paid flag follows the balance.
    void entriesFromInvoice()
    {
        SaleEditorState s;
        // No payment line exists here, so the legacy 12.5 seeds one entry. It is far from the
        // balance of 40, so the full-paid flag stays off, and seeding alone does not count as an
        // unsaved change.
        openInvoice(s, 40, {}, {{"draft_amount_paid_usd", "12.5"}});
        QCOMPARE(s.draftPaymentEntries.size(), 1);
        QCOMPARE(s.draftPaymentEntries[0].amountNative.toDouble(), 12.5);
        QCOMPARE(s.draftPaymentEntries[0].currency, QStringLiteral("USD"));
        QCOMPARE(SaleEditorPaymentNotes::entryAccountId(s.draftPaymentEntries[0]),
                 std::optional<qint64>(1));
        QVERIFY(!s.draftPaymentFullPaid);
        QVERIFY(!SaleEditorPaymentNotes::hasUnsavedChanges(s));

        SaleEditorState lines;
        openInvoice(
            lines, 40,
            {draftLine(8, "USD", "36.97", "Reference: R-1"),
             QJsonObject{
                 {"id", 9}, {"status", "DRAFT"}, {"sale_item", 100}, {"amount_native", "3"}}},
            {{"draft_amount_paid_usd", "12.5"}});
        QCOMPARE(lines.draftPaymentEntries.size(), 1); // the line payment is not a note
        QCOMPARE(lines.draftPaymentEntries[0].id, std::optional<qint64>(8));
        QCOMPARE(lines.draftPaymentReference, QStringLiteral("R-1"));
        // The line's payment is held already: the balance is 37, and the note within 0.05 of it.
        QVERIFY(lines.draftPaymentFullPaid);
        QCOMPARE(SaleEditorPaymentNotes::amountPaidUsdForSave(lines),
                 std::optional<Decimal>(dec(37)));
    }

    void summaryText_data()
    {
        // The text is built from parts that appear only when they have something to say: the count
        // from two payments on, the total when there are payments, the reference when it is not
        // empty. With none of them the link invites the user to add a payment.
        QTest::addColumn<QList<double>>("amounts");
        QTest::addColumn<QString>("reference");
        QTest::addColumn<QString>("text");
        QTest::newRow("nothing") << QList<double>{} << ""
                                 << "Add payment";
        QTest::newRow("reference only") << QList<double>{} << "R-9"
                                        << "Payment: Ref: R-9";
        QTest::newRow("one") << QList<double>{10} << ""
                             << "Payment: 10.00$";
        QTest::newRow("two, one currency") << QList<double>{10, 5} << "ABC"
                                           << "Payment: 2 payments  |  15.00$  |  Ref: ABC";
    }
    void summaryText()
    {
        QFETCH(QList<double>, amounts);
        QFETCH(QString, reference);
        SaleEditorState s;
        // The invoice holds no payments, so no "Paid:" part comes before the text, and the entries
        // appended next are the only amounts in it.
        openInvoice(s, 100);
        for (double a : amounts)
            s.draftPaymentEntries.append(entry(kTill, "USD", a));
        s.draftPaymentReference = reference;
        QTEST(SaleEditorPaymentNotes::summaryText(s), "text");
    }

    // The dialog's balance counts every payment the invoice holds: its lines' own payments (in
    // any currency, at their rate) and payments made, beside a stale paid figure; the notes
    // being edited are left out. The footer link then says what is paid.
    void balanceCountsEveryHeldPayment()
    {
        // A payment of item 100 rather than of the invoice, so it lowers the balance and does not
        // appear among the entries.
        QJsonObject onLine = draftLine(21, "USD", "12.60");
        onLine.insert("sale_item", 100);
        // The amount carries a thousands separator, which the reading of it must cope with, and
        // there is no amount_usd, so its worth has to come from the line's own rate: 3000 / 500 =
        // 6.00.
        QJsonObject onLineShillings{
            {"id", 22},          {"status", "DRAFT"},        {"sale_item", 100},     {"account", 2},
            {"currency", "SOS"}, {"amount_native", "3,000"}, {"fx_rate_used", "500"}};
        SaleEditorState s;
        openInvoice(s, 24.60,
                    QJsonArray{onLine, onLineShillings, draftLine(23, "USD", "4.00", "R-1")},
                    QJsonObject{{"paid_usd", "2.40"}});
        // 24.60 less 12.60 and 3,000 SOS at 500 (6.00); the 4.00 note is the dialog's own.
        QCOMPARE(SaleEditorPaymentNotes::availableUsd(s).toDouble(), 6.0);
        // The note of 4.00 is 2.00 below the 6.00 available, well outside the 0.05 that counts as
        // paid in full.
        QVERIFY(SaleEditorPaymentNotes::isFull(s) == false);

        SaleEditorState fresh;
        // Without a note line there is nothing to edit, so the link shows the two held payments,
        // 12.60 + 6.00 = 18.60, and still offers to add one.
        openInvoice(fresh, 24.60, QJsonArray{onLine, onLineShillings});
        QCOMPARE(SaleEditorPaymentNotes::summaryText(fresh),
                 QStringLiteral("Paid: 18.60$  |  Add payment"));
        // Without a list of payment lines the sale's own paid figure stands.
        SaleEditorState bare;
        openInvoice(bare, 24.60, {}, QJsonObject{{"paid_usd", "2.40"}});
        // openInvoice puts the list in, so the key is taken out afterwards. Only then does
        // paid_usd count: 24.60 - 2.40 = 22.20.
        bare.sale->remove("payment_lines");
        QCOMPARE(SaleEditorPaymentNotes::availableUsd(bare).toDouble(), 22.2);
    }

    // A draft reopened with a saved 10.00 note: the server's paid figure (67.12) counts the note
    // already, beside a line's own payment of 57.12. The footer, the approval summary and the
    // note dialog count the note once, and agree with the server.
    void reopenedNoteCountsOnce()
    {
        QJsonObject onLine{
            {"id", 31},          {"status", "DRAFT"},        {"sale_item", 100},     {"account", 1},
            {"currency", "USD"}, {"amount_native", "57.12"}, {"amount_usd", "57.12"}};
        SaleEditorState s;
        openInvoice(s, 88.17, QJsonArray{onLine, draftLine(32, "USD", "10.00", "Reference: R-9")},
                    QJsonObject{{"amount_paid_usd", "67.12"}, {"amount_due_usd", "21.05"}});
        // openInvoice wrote a paid_usd of "0". With it gone, amount_paid_usd is the sale's paid
        // figure, and that one already contains the note.
        s.sale->remove("paid_usd");
        // The server's 67.12 is split in two: 57.12 paid on the item and 10 in the note. The
        // balance takes both off, 88.17 - 67.12 = 21.05, while the dialog leaves out the note it
        // edits, 88.17 - 57.12 = 31.05. Counting the note twice would give a balance of 11.05.
        const SaleEditorState::Figures f = s.figures();
        QCOMPARE(f.paid, dec(57.12));
        QCOMPARE(f.draftPaid, dec(10));
        QCOMPARE(f.paid + f.draftPaid, dec(67.12));
        QCOMPARE(f.balance, dec(21.05));
        QCOMPARE(SaleEditorPaymentNotes::availableUsd(s), dec(31.05));
        QCOMPARE(SaleEditorPaymentNotes::amountPaidUsdForSave(s), std::optional(dec(10)));
        QVERIFY(!SaleEditorPaymentNotes::hasUnsavedChanges(s));
    }

    // The editor's "Amount Paid" is the figure the draft save writes: snapped to the balance
    // within 0.05, never above it.
    void amountPaidIsTheSavedFigure_data()
    {
        // Against a balance of 100, an amount of 99.97 is 0.03 off and becomes 100, 40 stays as it
        // is, and 120 is cut to 100. The cut belongs to this figure only: save() refuses a total
        // that far above the balance instead of lowering it.
        QTest::addColumn<double>("entered");
        QTest::addColumn<double>("paid");
        QTest::newRow("part") << 40.0 << 40.0;
        QTest::newRow("a cent short") << 99.97 << 100.0;
        QTest::newRow("above the balance") << 120.0 << 100.0;
    }
    void amountPaidIsTheSavedFigure()
    {
        QFETCH(double, entered);
        QFETCH(double, paid);
        SaleEditorState s;
        openInvoice(s, 100);
        s.draftPaymentEntries = {entry(kTill, "USD", entered)};
        QCOMPARE(SaleEditorPaymentNotes::amountPaidUsdForSave(s), std::optional(dec(paid)));
        // The figures must use the same snapped amount as the save. With the raw 99.97 the editor
        // would show 0.03 still due on an invoice that is saved as fully paid.
        QCOMPARE(s.figures().draftPaid, dec(paid));
        QCOMPARE(s.figures().balance, dec(100 - paid));
    }

    // A payment in a currency without any known rate cannot be converted: nothing can be
    // saved, the invoice counts as unsaved, and the paid figure keeps the other payments.
    void unconvertiblePayment()
    {
        SaleEditorState s;
        openInvoice(s, 100);
        s.draftPaymentEntries = {entry(kTill, "USD", 30), entry(kShillings, "SOS", 5000)};
        // One unknown amount makes the whole total unknown, since leaving it out silently would
        // save too small a payment. An empty optional says so, which differs from a total of zero.
        QCOMPARE(SaleEditorPaymentNotes::entriesUsd(s), std::nullopt);
        QCOMPARE(SaleEditorPaymentNotes::amountPaidUsdForSave(s), std::nullopt);
        QVERIFY(s.hasUnsavedItems());
        // The shown figure is more lenient than the one for saving: it adds up what can be
        // converted, here 30, which leaves 70 of the 100 due.
        QCOMPARE(SaleEditorPaymentNotes::invoiceDraftAmountPaidUsd(s).toDouble(), 30.0);
        QCOMPARE(s.figures().balance.toDouble(), 70.0);

        // Rates are units of the currency for one unit of base, so 5000 SOS at 500 is 10, and with
        // the 30 USD the total is now known to be 40.
        s.currencies.rememberFxRate("SOS", dec(500));
        QCOMPARE(SaleEditorPaymentNotes::entriesUsd(s), std::optional<Decimal>(dec(40)));
    }

    void previousBalance_data()
    {
        // The customer owes 30 in all. A draft is not part of that yet, so 30 is shown. An
        // approved invoice is, so its own 50 is taken off, and the -20 that results is shown as 0.
        QTest::addColumn<QString>("status");
        QTest::addColumn<double>("shown");
        QTest::newRow("draft") << "DRAFT" << 30.0;
        QTest::newRow("approved, never below 0") << "APPROVED" << 0.0;
    }
    void previousBalance()
    {
        QFETCH(QString, status);
        SaleEditorState s;
        openInvoice(s, 50, {}, {{"status", status}, {"balance_usd", "50"}});
        s.customer = QJsonObject{{"id", 3}, {"name", "Amina"}, {"balance_usd", "30"}};
        QFETCH(double, shown);
        QCOMPARE(SaleEditorPaymentNotes::customerPreviousBalanceUsd(s).toDouble(), shown);
    }

    // Writing the notes: old draft lines go, one line per entry comes, and the saved figure
    // snaps to the balance within 0.05; beyond that, or without an account, nothing is touched.
    void save_data()
    {
        // Each row adds 5000 SOS, worth 10 at 500, to the USD amount. 40.04 makes 50.04, which is
        // 0.04 over the balance of 50 and snaps to it; 40.06 makes 50.06 and is refused.
        QTest::addColumn<double>("usd");
        QTest::addColumn<bool>("withAccount");
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QString>("saved");
        QTest::newRow("0.04 over snaps") << 40.04 << true << ""
                                         << "50.00";
        QTest::newRow("0.06 over refused")
            << 40.06 << true << "Payment note cannot exceed the invoice balance."
            << "";
        QTest::newRow("no account") << 10.0 << false << "Select a payment account."
                                    << "";
    }
    void save()
    {
        QFETCH(double, usd);
        QFETCH(bool, withAccount);
        QFETCH(QString, failure);
        m_server.on("DELETE", "sale-payment-lines/8/", FakeReply::empty(204));
        m_server.on("DELETE", "sale-payment-lines/9/", FakeReply::empty(204));
        // Echoes the posted line as the server would store it. The id comes from the account, 21
        // for the main till and 22 for shillings, so the two lines get different ids in whichever
        // order they arrive.
        m_server.on("POST", "sale-payment-lines/", [](const FakeRequest &r) {
            QJsonObject line = r.jsonObject();
            line.insert("id", 20 + line.value("account").toInt());
            line.insert("status", "DRAFT");
            return FakeReply::json(201, line);
        });
        // Gives the same 500 as the remembered rate, so the shilling payment is worth 10 whether
        // the rate is fetched or taken from the state.
        m_server.on("GET", "payments/fxrates/latest/",
                    FakeReply::json(200, QJsonObject{{"rate", "500"}}));
        // The save task is handed a bare pointer, so the state has to stay alive until waitForTask
        // has returned.
        auto s = std::make_unique<SaleEditorState>();
        openInvoice(*s, 50, {draftLine(8, "USD", "5"), draftLine(9, "USD", "0", "x")});
        s->currencies.rememberFxRate("SOS", dec(500));
        DraftPaymentEntry usdEntry = entry(kTill, "USD", usd);
        // The account is held twice, as an object and as an id. Clearing only one would leave the
        // other to identify it.
        if (!withAccount) {
            usdEntry.bucketMap.reset();
            usdEntry.bucket = QJsonValue();
        }
        s->draftPaymentEntries = {usdEntry, entry(kShillings, "SOS", 5000)};
        // The spaces around the reference are deliberate: the note that is posted must carry the
        // trimmed text.
        s->draftPaymentReference = QStringLiteral(" ABC ");
        QString error;
        // A refused save arrives as an exception that waitForTask passes on. Its text is kept so
        // that both outcomes can be checked below, and a failure in a row that should succeed is
        // reported with its message.
        try {
            waitForTask(SaleEditorPaymentNotes::save(s.get(), dec(50)));
        } catch (const std::exception &e) {
            error = QString::fromUtf8(e.what());
        }
        if (!failure.isEmpty()) {
            QVERIFY2(error.contains(failure), qPrintable(error));
            // The checks on amount and account come before the first request. If old lines were
            // deleted first, a refused save would lose the payments the invoice already had.
            QVERIFY(m_server.requestsTo("DELETE", "sale-payment-lines/8/").isEmpty());
            QVERIFY(m_server.requestsTo("POST", "sale-payment-lines/").isEmpty());
            return;
        }
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QCOMPARE(m_server.requestsTo("DELETE", "sale-payment-lines/8/").size(), 1);
        const auto posts = m_server.requestsTo("POST", "sale-payment-lines/");
        QCOMPARE(posts.size(), 2);
        // The lines are posted together: the server may see them in either order.
        const bool usdFirst = posts[0].jsonObject().value("currency").toString() == "USD";
        const QJsonObject usdBody = posts[usdFirst ? 0 : 1].jsonObject();
        const QJsonObject otherBody = posts[usdFirst ? 1 : 0].jsonObject();
        // Only the invoice's total snaps to 50.00; the line keeps the 40.04 the user entered. A
        // null sale_item marks it as a note again, and a base currency line carries no rate.
        QCOMPARE(usdBody.value("amount_native").toString(), QStringLiteral("40.04"));
        QVERIFY(usdBody.value("sale_item").isNull());
        QVERIFY(!usdBody.contains("fx_rate_used"));
        // The prefix written here is the one referenceFromNote strips, so the reference survives
        // saving and reopening.
        QCOMPARE(usdBody.value("note").toString(), QStringLiteral("Reference: ABC"));
        QCOMPARE(otherBody.value("fx_rate_used").toString(), QStringLiteral("500.000000"));
        // The state is brought up to date along with the server: the new total, the clean figure
        // and the two new lines in place of the old ones. Without this the invoice would still
        // look changed right after a save.
        QCOMPARE(s->sale->value("draft_amount_paid_usd").toString(), QStringLiteral("50.00"));
        QCOMPARE(s->cleanDraftPaymentUsd.toDouble(), 50.0);
        QCOMPARE(s->sale->value("payment_lines").toArray().size(), 2);
        QVERIFY(!SaleEditorPaymentNotes::hasUnsavedChanges(*s));
    }

    // The dialog edits the entries as a whole: add a payment, change one, remove one; a
    // dismissed dialog changes nothing. Done writes the payments at once, in place of the ones
    // the invoice held.
    void dialogEditsEntries()
    {
        QJsonObject sale{{"id", 5},
                         {"status", "DRAFT"},
                         {"invoice_no", "INV-5"},
                         {"currency", "USD"},
                         {"paid_usd", "0"},
                         {"items", QJsonArray{QJsonObject{{"id", 100},
                                                          {"line_type", "PRODUCT"},
                                                          {"product", 10},
                                                          {"qty", "2"},
                                                          {"unit_currency", "USD"},
                                                          {"unit_price_usd", "25"}}}},
                         {"payment_lines", QJsonArray{draftLine(8, "USD", "10", "cash")}}};
        m_server.on("GET", "sales/5/", FakeReply::json(200, sale));
        m_server.on("GET", "business-settings/me/",
                    FakeReply::json(200, QJsonObject{{"base_currency", "USD"},
                                                     {"enabled_currencies", QJsonArray{"USD"}}}));
        m_server.on("GET", "payments/accounts/", FakeReply::json(200, QJsonArray{kTill}));
        // Two lines are posted together, so the counter hands out each id in one atomic step. It
        // is shared because the route keeps its own copy of the handler's captures.
        auto nextId = std::make_shared<std::atomic<int>>(30);
        m_server.on("POST", "sale-payment-lines/", [nextId](const FakeRequest &r) {
            QJsonObject line = r.jsonObject();
            line.insert("id", nextId->fetch_add(1));
            line.insert("status", "DRAFT");
            return FakeReply::json(201, line);
        });
        for (const int id : {8, 30, 31, 32, 33})
            m_server.on("DELETE", QStringLiteral("sale-payment-lines/%1/").arg(id),
                        FakeReply::empty(204));
        SaleEditorScreen::Params p;
        p.saleId = 5;
        auto *screen = new SaleEditorScreen(p);
        SalesAccessScope scope(SalesAccess::admin(), screen);
        scope.resize(1500, 900);
        scope.show();
        SaleEditorState *state = screen->state();
        // Opening the screen starts the load, which finishes later through the event loop. The
        // state is compared only when the sale and its rows are in and nothing is running.
        QTRY_VERIFY(state->sale && !state->busy && !state->rows.isEmpty());
        QCOMPARE(SaleEditorPaymentNotes::summaryText(*state),
                 QStringLiteral("Payment: 10.00$  |  Ref: cash"));
        // Collects the amounts of all payments posted so far in this test, so the list grows from
        // one Done to the next. It is sorted as text, which is why "20.00" stands before "5.00".
        const auto amountsPosted = [this] {
            QStringList out;
            for (const FakeRequest &r : m_server.requestsTo("POST", "sale-payment-lines/"))
                out << r.jsonObject().value("amount_native").toString();
            // The payments of one Done are sent together and may arrive in any order.
            out.sort();
            return out;
        };

        // Holds what to do with the next note dialog. The responder captures it by reference, so
        // assigning a new step changes its answer without registering again; it has to be set
        // before the dialog opens.
        std::function<void(PaymentNoteEditorDialog *)> act;
        DialogResponder::Scope responder([&](QDialog *dialog) {
            if (auto *d = qobject_cast<PaymentNoteEditorDialog *>(dialog)) act(d);
        });
        // The saved note "cash" has no prefix and still comes back as the reference. The held 10
        // is changed to 20 and a second row of 5 is added, 25 in all and within the invoice's 2 x
        // 25 = 50.
        act = [](PaymentNoteEditorDialog *d) {
            QCOMPARE(d->rowCount(), 1);
            QCOMPARE(d->reference(), QStringLiteral("cash"));
            d->editAmount(0, "20");
            d->addRow();
            d->editAmount(1, "5");
            d->finish(PaymentNoteEditorAction::primary);
        };
        waitForTask(screen->openPaymentNotes());
        QCOMPARE(state->draftPaymentEntries.size(), 2);
        QCOMPARE(state->draftPaymentEntries[0].amountNative.toDouble(), 20.0);
        // No account was picked for the added row, so it took the only one there is.
        QCOMPARE(SaleEditorPaymentNotes::entryAccountId(state->draftPaymentEntries[1]),
                 std::optional<qint64>(1));
        QCOMPARE(amountsPosted(), (QStringList{"20.00", "5.00"}));
        QCOMPARE(m_server.requestsTo("DELETE", "sale-payment-lines/8/").size(), 1);
        QVERIFY(!state->hasUnsavedItems());

        // After a dismissal the entries are unchanged, and the posted amounts are still the two
        // from the first Done, so nothing was sent.
        act = [](PaymentNoteEditorDialog *d) { d->reject(); };
        waitForTask(screen->openPaymentNotes());
        QCOMPARE(state->draftPaymentEntries.size(), 2);
        QCOMPARE(amountsPosted().size(), 2);

        // With the 20 removed, the remaining 5 is written afresh rather than left alone, which is
        // why "5.00" appears a second time in the posted amounts.
        act = [](PaymentNoteEditorDialog *d) {
            QCOMPARE(d->rowCount(), 2);
            d->removeRow(0);
            d->finish(PaymentNoteEditorAction::primary);
        };
        waitForTask(screen->openPaymentNotes());
        QCOMPARE(state->draftPaymentEntries.size(), 1);
        QCOMPARE(state->draftPaymentEntries[0].amountNative.toDouble(), 5.0);
        QCOMPARE(amountsPosted(), (QStringList{"20.00", "5.00", "5.00"}));
        QVERIFY(!state->hasUnsavedItems());
        // Deleted here while the scope, the responder and the server are still in place, as the
        // locals go away only after this statement.
        delete screen;
    }

    // The account chooser of a payment note loads the accounts when none is held: with none it
    // says so, and an account without a name is listed by its currency.
    void accountChooserLoadsAndNamesAccounts()
    {
        QJsonObject sale{{"id", 5},
                         {"status", "DRAFT"},
                         {"invoice_no", "INV-5"},
                         {"currency", "USD"},
                         {"paid_usd", "0"},
                         {"items", QJsonArray{QJsonObject{{"id", 100},
                                                          {"line_type", "PRODUCT"},
                                                          {"product", 10},
                                                          {"qty", "2"},
                                                          {"unit_currency", "USD"},
                                                          {"unit_price_usd", "25"}}}},
                         {"payment_lines", QJsonArray{}}};
        m_server.on("GET", "sales/5/", FakeReply::json(200, sale));
        m_server.on("GET", "business-settings/me/",
                    FakeReply::json(200, QJsonObject{{"base_currency", "USD"},
                                                     {"enabled_currencies", QJsonArray{"USD"}}}));
        // Stays empty during the whole test, so each load of accounts succeeds and still brings
        // none. The counter tells a new load from the one made when the screen opened.
        QJsonArray accounts;
        int loads = 0;
        m_server.on("GET", "payments/accounts/", [&](const FakeRequest &) {
            ++loads;
            return FakeReply::json(200, accounts);
        });
        SaleEditorScreen::Params p;
        p.saleId = 5;
        auto *screen = new SaleEditorScreen(p);
        SalesAccessScope scope(SalesAccess::admin(), screen);
        scope.resize(1500, 900);
        scope.show();
        SaleEditorState *state = screen->state();
        // Waiting for loads > 0 as well makes sure that the opening load has reached the server
        // before the count is taken below.
        QTRY_VERIFY(state->sale && !state->busy && !state->rows.isEmpty() && loads > 0);
        QVERIFY(state->payments.buckets.isEmpty());

        QStringList titles;
        QStringList codes;
        // Answers two kinds of dialog. In the note dialog it asks for an account and waits, during
        // which the chooser may open and come back to this same responder; the note dialog is then
        // dismissed. In the chooser it reads the rows and picks one.
        DialogResponder::Scope responder([&](QDialog *dialog) {
            if (auto *d = qobject_cast<PaymentNoteEditorDialog *>(dialog)) {
                waitForTask(d->pickAccount(0));
                d->reject();
            } else if (dialog->objectName() == QStringLiteral("saleEditorAccountChooser")) {
                for (QWidget *row : dialog->findChildren<QPushButton *>()) {
                    // The chooser may have other buttons, so only those named as account rows are
                    // read.
                    if (!row->objectName().startsWith("saleEditorAccountRow_")) continue;
                    titles << widgetText(findByName<QWidget>(row, "accountRowTitle"));
                    codes << widgetText(findByName<QWidget>(row, "accountRowCurrency"));
                }
                // The number in the name is the row's position from 0, not the account's id: row 1
                // is the second account, whose id is 3.
                click(findByName<QWidget>(dialog, "saleEditorAccountRow_1"));
            }
        });
        const int before = loads;
        waitForTask(screen->openPaymentNotes());
        // Holding no accounts, the picker asked the server again before giving up. The empty
        // titles below show that it reported this with a toast and opened no chooser.
        QVERIFY(loads > before);
        QVERIFY(TilloraToasts::activeToast());
        QCOMPARE(TilloraToasts::activeToast()->property("message").toString(),
                 QStringLiteral("No active payment account is available."));
        QVERIFY(titles.isEmpty());

        // A bucket without a name (one kept from before) is listed by its currency.
        state->payments.buckets = {kTill, QJsonObject{{"id", 3}, {"currency", "slsh"}}};
        // The server would still answer with an empty list, so these rows can only come from the
        // accounts held in the state. The lower case code "slsh" is shown in capitals, both in the
        // made-up title and in the currency column.
        const auto chosen =
            waitForTask(SaleEditorHeaderPickers::chooseAnyPaymentBucket(screen, state));
        QCOMPARE(titles, (QStringList{"Main till", "SLSH Account"}));
        QCOMPARE(codes, (QStringList{"USD", "SLSH"}));
        QVERIFY(chosen);
        QCOMPARE(chosen->value("id").toInt(), 3);
        delete screen;
    }

    // A paid-in-full draft save pays the fresh balance on the default base account.
    void fullPaidSave()
    {
        const QJsonObject item{{"id", 100},  {"line_type", "PRODUCT"}, {"product", 10},
                               {"qty", "2"}, {"unit_currency", "USD"}, {"unit_price_usd", "25"}};
        // The sale has no payment lines and nothing paid, so the whole 2 x 25 = 50 is due.
        QJsonObject sale{{"id", 5},         {"status", "DRAFT"},       {"invoice_no", "INV-5"},
                         {"paid_usd", "0"}, {"grand_total_usd", "50"}, {"items", QJsonArray{item}}};
        m_server.on("GET", "sales/5/", FakeReply::json(200, sale));
        m_server.on("PATCH", "sales/5/", FakeReply::json(200, sale));
        m_server.on("PATCH", "sale-items/100/", FakeReply::json(200, item));
        m_server.on("GET", "business-settings/me/",
                    FakeReply::json(200, QJsonObject{{"base_currency", "USD"}}));
        m_server.on("GET", "payments/accounts/", FakeReply::json(200, QJsonArray{kTill}));
        m_server.on("POST", "sale-payment-lines/", [](const FakeRequest &r) {
            QJsonObject line = r.jsonObject();
            line.insert("id", 30);
            line.insert("status", "DRAFT");
            return FakeReply::json(201, line);
        });
        SaleEditorScreen::Params p;
        p.saleId = 5;
        auto *screen = new SaleEditorScreen(p);
        SalesAccessScope scope(SalesAccess::admin(), screen);
        scope.resize(1500, 900);
        scope.show();
        SaleEditorState *state = screen->state();
        // Waits for the accounts too, as the payment made by the save needs one to go to.
        QTRY_VERIFY(state->sale && !state->busy && !state->payments.buckets.isEmpty());
        // Only the flag is set and no entry is added: the save itself must work out the amount,
        // 50.00, and create the payment line.
        state->draftPaymentFullPaid = true;
        QVERIFY(waitForTask(screen->approval()->saveDraftChanges()));
        const auto posts = m_server.requestsTo("POST", "sale-payment-lines/");
        QCOMPARE(posts.size(), 1);
        QCOMPARE(posts[0].jsonObject().value("amount_native").toString(), QStringLiteral("50.00"));
        // No reference was typed, so the line gets the standard note, the one referenceFromNote
        // reads as no reference.
        QCOMPARE(posts[0].jsonObject().value("note").toString(),
                 QStringLiteral("Invoice payment note"));
        QVERIFY(!state->hasUnsavedItems());
        delete screen;
    }

    // Shows the dialog without the editor screen, so all that the screen would supply is filled in
    // here by hand.
    void screenshotDialog()
    {
        m_server.on("GET", "payments/fxrates/latest/",
                    FakeReply::json(200, QJsonObject{{"rate", "500"}}));
        QWidget host;
        host.resize(900, 700);
        host.show();
        auto s = std::make_unique<SaleEditorState>();
        openInvoice(*s, 120);
        PaymentNoteEditorOptions o;
        // The dialog handles accounts as opaque QVariants and learns about them through these
        // callbacks. They must hold a QJsonObject, as that is the type the callbacks unpack.
        o.accountCurrency = [](const QVariant &a) {
            return a.value<QJsonObject>().value("currency").toString();
        };
        o.accountId = [](const QVariant &a) {
            return a.value<QJsonObject>().value("id").toVariant();
        };
        o.accountLabel = [](const QVariant &a) {
            return a.value<QJsonObject>().value("name").toString();
        };
        o.amountInputText = [](const Decimal &v, const QString &) { return v.fixed(2); };
        o.baseCurrency = "USD";
        o.availableBase = dec(120);
        const Decimal sos = dec(500);
        // The two conversions have to be inverses of each other: 500 SOS make 1 USD, so base to
        // native multiplies and native to base divides. Other currencies pass through unchanged.
        o.baseToNative = [sos](const Decimal &v, const QString &c) -> std::optional<Decimal> {
            return c == "SOS" ? v * sos : v;
        };
        o.nativeToBase = [sos](const Decimal &v, const QString &c) -> std::optional<Decimal> {
            return c == "SOS" ? v / sos : v;
        };
        o.moneyText = [&s](const Decimal &v, const QString &c) { return s->moneyText(v, c); };
        o.fallbackAccount = QVariant::fromValue(kTill);
        // 80 USD and 10000 SOS, worth 20, come to 100 of the 120 available, so the picture shows
        // mixed currencies on a partly paid invoice.
        o.initialEntries = {{QVariant::fromValue(kTill), "USD", dec(80)},
                            {QVariant::fromValue(kShillings), "SOS", dec(10000)}};
        o.initialReference = "MM-4471";
        o.zeroDecimalCurrency = [](const QString &) { return false; };
        auto *dialog = new PaymentNoteEditorDialog(&host, o);
        dialog->show();
        // Runs the event loop for a moment so that the dialog is laid out and painted before it is
        // captured.
        QTest::qWait(80);
        QVERIFY(!saveScreenshot(dialog, "sale_editor_payment_note_dialog").isEmpty());
        dialog->reject();
    }
};

// The class has Q_OBJECT and is declared in a .cpp, so the code moc generates for it must be
// included here, after the declaration, or its meta-object would be missing at link time.
MIRVANTO_TEST_MAIN(TestSaleEditorPaymentNotes)
#include "tst_sale_editor_payment_notes.moc"
