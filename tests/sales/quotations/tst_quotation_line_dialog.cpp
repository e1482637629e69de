/*
 * Drives the quotation line dialog the way a user would, by typing into its fields, and checks the
 * texts shown, the layout and the line handed back. A fresh editor inside an access scope is built
 * for each test, and its currency state is filled by hand because the dialog works from that
 * state. Exchange rates come either from the editor's state, put there before the currency
 * changes, or from a route on the fake server. Currency changes run as tasks, so the tests wait
 * for them before reading a field.
 */
#include "core/theme/app_text_styles.h"
#include "features/admin/sales/quotations/quotation_editor_screen.h"
#include "features/admin/sales/quotations/quotation_line_dialog.h"
#include "features/admin/sales/sales_access.h"
#include "platform/dialogs.h"
#include "sales/sales_test_support.h"
#include "shared/ui/tillora_text_field.h"
#include "shared/ui/tillora_toasts.h"
#include "support/fake_server.h"
#include "support/fit_check.h"
#include "support/task_wait.h"
#include "support/test_main.h"
#include "support/theme_follow.h"
#include "support/widget_helpers.h"

#include <QComboBox>
#include <QJsonArray>
#include <QLabel>
#include <QTest>

#include <memory>

using namespace mirvanto;
using namespace mirvanto::test;

namespace {

// What the toast on screen says; empty when none shows.
QString toastText()
{
    // The message is read by property name, so a toast without that property would also read as
    // empty.
    const QWidget *toast = TilloraToasts::activeToast();
    return toast ? toast->property("message").toString() : QString();
}

} // namespace

class TestQuotationLineDialog : public TestCase
{
    Q_OBJECT

private:
    // One server object serves all tests of the class, so requests and routes left by one test
    // have to be cleared before the next.
    FakeServer m_server;
    std::unique_ptr<SalesAccessScope> m_scope;
    // Set anew by each setUp and handed to m_scope there. The tests pass it to the dialog and
    // reach the currency state through it.
    QuotationEditorScreen *m_editor = nullptr;

    // Two at 10 USD, so a dialog opened on this line starts with a total of 20.00. The expected
    // figures in the tests below build on these two numbers.
    QuotationLine baseLine() const
    {
        QuotationLine line;
        line.key = QuotationLine::nextKey();
        line.productId = 5;
        line.sku = QStringLiteral("CM-50");
        line.name = QStringLiteral("Cement 50 kg");
        line.quantity = Decimal::fromInt(2);
        line.unitPrice = Decimal::fromInt(10);
        line.currency = QStringLiteral("USD");
        return line;
    }

    // Uses show() and not exec(), so the call returns at once and the test can go on typing into
    // the open dialog.
    QuotationLineDialog *open(const QuotationLine &line, bool addMode = false)
    {
        auto *dialog = new QuotationLineDialog(m_editor, line, addMode);
        // Closing the dialog also deletes it once the event loop runs, so the returned pointer
        // must not be used after that. A test that waits past the close holds a QPointer instead.
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->show();
        return dialog;
    }

protected:
    // The order matters: the server has to run before its URL is handed to resetSales(), and the
    // responder has to be set before the scope is shown.
    void setUp() override
    {
        AppTextStyles::ensureFontsLoaded();
        QVERIFY(m_server.start());
        m_server.clearRequests();
        resetSales(m_server.url());
        // No settings come from this reply, so the currencies the tests rely on are the ones
        // assigned to the editor's state below.
        m_server.on("GET", "business-settings/me/", FakeReply::json(500, QJsonObject()));
        m_editor = new QuotationEditorScreen(std::nullopt);
        m_scope = std::make_unique<SalesAccessScope>(SalesAccess::admin(), m_editor);
        m_scope->resize(1200, 900);
        // The header dialog of a new quotation is not wanted here.
        DialogResponder::set([](QDialog *d) {
            // Matched by object name, so the line dialog under test is left open.
            if (d->objectName() == QStringLiteral("quotationHeaderDialog")) d->reject();
        });
        m_scope->show();
        QuotationEditorState &s = m_editor->state();
        // Working and base currency start out equal, so a line in USD needs no rate until a test
        // changes the currency.
        s.baseCurrency = s.workingCurrency = QStringLiteral("USD");
        s.enabledCurrencies = {QStringLiteral("USD"), QStringLiteral("SLSH"),
                               QStringLiteral("KES")};
        s.currencySymbols.insert(QStringLiteral("SLSH"), QStringLiteral("Sh"));
    }
    // The scope goes while the server is still running, then the routes are dropped so that no
    // reply set by one test answers the next.
    void tearDown() override
    {
        DialogResponder::clear();
        m_scope.reset();
        m_server.stop();
        m_server.clearRoutes();
    }

private Q_SLOTS:
    // 100 over a quantity of 4 gives 25.00. With a quantity of 0 there is nothing to divide by, so
    // the price stays at the 10.00 it had.
    void typingKeepsInputsConsistent_data()
    {
        QTest::addColumn<QString>("qty");
        QTest::addColumn<QString>("total");
        QTest::addColumn<QString>("price");
        QTest::newRow("total over quantity") << "4"
                                             << "100"
                                             << "25.00";
        QTest::newRow("quantity 0 keeps price") << "0"
                                                << "100"
                                                << "10.00";
    }
    void typingKeepsInputsConsistent()
    {
        QFETCH(QString, qty);
        QFETCH(QString, total);
        QFETCH(QString, price);
        QuotationLineDialog *d = open(baseLine());
        QCOMPARE(d->totalField()->text(), QStringLiteral("20.00"));
        // Quantity first, then total: the price is worked out from the total and the quantity
        // standing at that moment.
        typeText(d->quantityField()->editor(), qty);
        typeText(d->totalField()->editor(), total);
        QCOMPARE(d->priceField()->text(), price);
        d->reject();
    }

    // From 380 px of room the currency, quantity, price and total go two to a row; a narrower
    // dialog stacks them, each the full width.
    void inputsByWidth_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("twoToARow");
        QTest::newRow("420") << 420 << false;
        QTest::newRow("800") << 800 << true;
        QTest::newRow("1400") << 1400 << true;
    }
    void inputsByWidth()
    {
        QFETCH(int, width);
        QFETCH(bool, twoToARow);
        // The width is set on the scope around the editor, before the dialog opens, so the dialog
        // takes its size from the room it finds.
        m_scope->resize(width, 900);
        QuotationLineDialog *d = open(baseLine());
        QWidget *qty = d->quantityField();
        QWidget *total = d->totalField();
        QWidget *price = d->priceField();
        QTRY_VERIFY(qty->isVisible() && total->isVisible());
        // In pairs, currency and quantity share the first row, price and total the second.
        // Quantity then starts right of price, and total has the same top as price. Stacked, both
        // comparisons turn false, so one flag serves for the two checks. The wait gives the layout
        // time to settle.
        QTRY_COMPARE(qty->mapTo(d, QPoint()).x() > price->mapTo(d, QPoint()).x(), twoToARow);
        QCOMPARE(total->mapTo(d, QPoint()).y() == price->mapTo(d, QPoint()).y(), twoToARow);
        // The right edge of the total field has to end inside the dialog, in either arrangement.
        QVERIFY(total->mapTo(d, QPoint(total->width(), 0)).x() <= d->width());
        saveScreenshot(d, QStringLiteral("quotation_line_dialog_%1").arg(width));
        d->reject();
    }

    void fits_data() { addFitRows(FitRows::widthsInOne); }
    void fits()
    {
        QFETCH(bool, dark);
        const InAppearance appearance(dark);
        QuotationLine line = baseLine();
        // A long name with a comma and a decimal point puts more strain on the item card than the
        // short one of the base line.
        line.name = QStringLiteral("Portland cement, 50 kg bag, grade 42.5 R");
        QuotationLineDialog *d = open(line);
        checkFitsAtEveryWidth(d, QStringLiteral("fit_quotation_line_dialog"), 800, dark);
        d->reject();
    }

    // Opened in light, the dialog with its item card and totals follows a switch to dark and
    // back.
    void followsThemeSwitch()
    {
        QuotationLineDialog *d = open(baseLine());
        QTRY_VERIFY(d->isVisible());
        checkFollowsTheme(d, QStringLiteral("quotation_line_dialog"));
        d->reject();
    }

    // 10 USD at 8500 is 85,000 a piece and 170,000 for two; divided by the rate again, the base
    // total is still 20.00. The rate is already in the editor's state, so the change needs no
    // reply from the server.
    void switchingCurrencyCarriesPriceThroughBase()
    {
        m_editor->state().rememberFxRate(QStringLiteral("SLSH"), Decimal::fromInt(8500));
        QuotationLineDialog *d = open(baseLine());
        waitForTask(d->changeCurrency(QStringLiteral("SLSH")));
        QCOMPARE(d->priceField()->text(), QStringLiteral("85,000"));
        QCOMPARE(d->totalField()->text(), QStringLiteral("170,000"));
        QCOMPARE(d->fxText(), QStringLiteral("FX: 1 $ = Sh 8,500"));
        QCOMPARE(d->baseTotalText(), QStringLiteral("20.00$"));
        // And back: the same 10.00, not a rounded copy of it.
        waitForTask(d->changeCurrency(QStringLiteral("USD")));
        QCOMPARE(d->priceField()->text(), QStringLiteral("10.00"));
        QVERIFY(!saveScreenshot(d, QStringLiteral("quotation_line_dialog")).isEmpty());
        d->reject();
    }

    // The unit price takes what the dialog's currency has: in the base currency an edit with one
    // decimal too many is refused and the rest kept as typed; in another one the whole part is
    // grouped and the decimals cut; a currency without decimals keeps no digit after a point.
    void priceFollowsTheCurrency_data()
    {
        QTest::addColumn<QString>("currency");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        QTest::newRow("base, a third decimal") << "USD"
                                               << "12.345"
                                               << "12.34";
        QTest::newRow("base, as typed") << "USD"
                                        << "1,234.5"
                                        << "1,234.5";
        QTest::newRow("two decimals") << "KES"
                                      << "1234.567"
                                      << "1,234.56";
        // The point itself stays in the field; the 5 after it is dropped.
        QTest::newRow("no decimals") << "SLSH"
                                     << "12.5"
                                     << "12.";
    }
    void priceFollowsTheCurrency()
    {
        QFETCH(QString, currency);
        QFETCH(QString, typed);
        // Both rates have to be known before the currency changes, as a currency without a rate is
        // refused on apply().
        m_editor->state().rememberFxRate(QStringLiteral("SLSH"), Decimal::fromInt(8500));
        m_editor->state().rememberFxRate(QStringLiteral("KES"), Decimal::fromInt(129));
        QuotationLineDialog *d = open(baseLine());
        // The dialog opens in USD already, so the base rows skip the change.
        if (currency != QLatin1String("USD")) waitForTask(d->changeCurrency(currency));
        typeText(d->priceField()->editor(), typed);
        QTEST(d->priceField()->text(), "shown");
        d->reject();
    }

    // A failed rate lookup leaves the price at 10.00 instead of converting it, and apply() then
    // keeps the dialog open without a result.
    void currencyWithoutRateIsRefused()
    {
        m_server.on("GET", "payments/fxrates/latest/", FakeReply::json(404, QJsonObject()));
        bool resultSeen = false;
        QuotationLineDialog *d = open(baseLine());
        waitForTask(d->changeCurrency(QStringLiteral("KES")));
        QCOMPARE(d->priceField()->text(), QStringLiteral("10.00"));
        QCOMPARE(d->fxText(), QStringLiteral("FX: Not available"));
        d->apply();
        QVERIFY(d->isVisible());
        QCOMPARE(toastText(), QStringLiteral("FX rate is required for KES KSh."));
        QVERIFY(!d->result());
        Q_UNUSED(resultSeen);
        // The rate is still missing here, yet the message is about the quantity: that check comes
        // before the one for the rate.
        typeText(d->quantityField()->editor(), QStringLiteral("0"));
        d->apply();
        QCOMPARE(toastText(), QStringLiteral("Qty and unit price must be greater than zero."));
        d->reject();
    }

    void closedDuringRateLookupIsLeftAlone()
    {
        // The delay leaves time to close the dialog while the lookup is still under way.
        m_server.on("GET", "payments/fxrates/latest/",
                    FakeReply::json(200, QJsonObject{{"rate", "8500"}}).delayed(300));
        QPointer<QuotationLineDialog> d = open(baseLine());
        // The task is kept and not waited for yet, so that the loading state can be seen and the
        // dialog closed in the middle of it.
        auto switching = d->changeCurrency(QStringLiteral("SLSH"));
        QVERIFY(d->isFxLoading());
        QCOMPARE(d->fxText(), QStringLiteral("FX: Loading..."));
        d->reject();
        // Deletion waits for the event loop, so the pointer turns null a little after reject().
        QTRY_VERIFY(!d);
        // The lookup has to run to its end although the dialog that began it is gone.
        waitForTask(std::move(switching));
        // The rate that came in stays with the editor.
        QCOMPARE(m_editor->state()
                     .fxRateForCurrency(QStringLiteral("SLSH"))
                     .value_or(Decimal())
                     .toDouble(),
                 8500.0);
    }

    // The price was not touched and comes back as 10, the note loses its outer spaces, and in add
    // mode the line gets a key other than the one it was opened with.
    void resultIsNewLineWithEditedValues()
    {
        const QuotationLine line = baseLine();
        QuotationLineDialog *d = open(line, true);
        typeText(d->quantityField()->editor(), QStringLiteral("1.25"));
        typeText(d->noteField()->editor(), QStringLiteral("  fragile "));
        d->apply();
        // Read straight after apply(), before the event loop runs again and can delete a closed
        // dialog.
        QVERIFY(d->result());
        QCOMPARE(d->result()->quantity, *Decimal::parse(u"1.25"));
        QCOMPARE(d->result()->unitPrice, Decimal::fromInt(10));
        QCOMPARE(d->result()->note, QStringLiteral("fragile"));
        QCOMPARE(d->result()->productId.value_or(0), 5);
        QVERIFY(d->result()->key != line.key);
    }

    // The quantity field takes no more decimals than a line keeps: what is typed is applied.
    void quantityTakesOnlyWhatTheLineKeeps()
    {
        QuotationLineDialog *d = open(baseLine(), true);
        // Three decimals are kept. The fourth digit is refused as it is typed, not rounded, so the
        // field ends at 1.234 and not 1.235.
        typeText(d->quantityField()->editor(), QStringLiteral("1.2345"));
        QCOMPARE(d->quantityField()->text(), QStringLiteral("1.234"));
        d->apply();
        QVERIFY(d->result());
        QCOMPARE(d->result()->quantity, *Decimal::parse(u"1.234"));
    }
};

// The moc output is included below because the Q_OBJECT class is declared in this source file and
// not in a header.
MIRVANTO_TEST_MAIN(TestQuotationLineDialog)
#include "tst_quotation_line_dialog.moc"
