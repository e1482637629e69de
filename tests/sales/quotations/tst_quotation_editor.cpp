/*
 * Tests quotation editing on two levels. The data tests build a QuotationEditorState by hand and
 * check its parsing, totals, currencies, payload and conversion rules with no widget shown. The
 * screen tests register replies on a fake server, show a QuotationEditorScreen inside an access
 * scope, and compare its state, its toasts and the requests the server recorded. Dialogs are
 * answered by a responder callback, which has to be installed before the step that opens the
 * dialog. Routes likewise have to be registered before the screen that calls them is shown.
 */
#include "core/theme/app_text_styles.h"
#include "features/admin/sales/quotations/quotation_editor_screen.h"
#include "features/admin/sales/quotations/quotation_header_dialog.h"
#include "features/admin/sales/quotations/quotation_line_dialog.h"
#include "features/admin/sales/sales_access.h"
#include "platform/dialogs.h"
#include "platform/navigator.h"
#include "sales/sales_test_support.h"
#include "shared/data/tillora_currencies.h"
#include "shared/ui/tillora_text_field.h"
#include "shared/ui/tillora_toasts.h"
#include "shared/widgets/document_editor/tillora_document_editor.h"
#include "support/fake_server.h"
#include "support/fit_check.h"
#include "support/task_wait.h"
#include "support/test_main.h"
#include "support/theme_follow.h"
#include "support/widget_helpers.h"

#include <QJsonArray>
#include <QLabel>
#include <QLayout>
#include <QTest>

#include <memory>

using namespace mirvanto;
using namespace mirvanto::test;

namespace {

// What the toast on screen says; empty when none shows.
QString toastText()
{
    // The text is read through the Qt property "message", so a toast without that property also
    // gives an empty string here, just as no toast does.
    const QWidget *toast = TilloraToasts::activeToast();
    return toast ? toast->property("message").toString() : QString();
}

// The two lines are deliberately unlike: one in USD with padded decimals, one in SLSH with a plain
// "3", no SKU and a grouped "85,000". Tests that expect two lines or a subtotal of 55 depend on
// these values. The same object also serves as the PATCH reply, so that reply does not reflect
// what a test has just saved.
QJsonObject savedQuotation(qint64 id, const QString &status = QStringLiteral("DRAFT"))
{
    return QJsonObject{{"id", id},
                       {"quote_no", QStringLiteral("QT-%1").arg(id)},
                       {"status", status},
                       {"warehouse", 1},
                       {"warehouse_name", "Main Store"},
                       {"customer", 2},
                       {"customer_name", "Amina Hassan"},
                       {"issue_date", "2026-12-01"},
                       {"note", "Deliver Friday"},
                       {"items", QJsonArray{QJsonObject{{"source", "PRODUCT"},
                                                        {"product", 11},
                                                        {"product_name", "Steel nails"},
                                                        {"product_sku", "NL-3"},
                                                        {"qty", "2.000"},
                                                        {"unit_currency", "USD"},
                                                        {"unit_price", "12.5000"}},
                                            QJsonObject{{"source", "PRODUCT"},
                                                        {"product", 12},
                                                        {"product_name", "Roof sheet"},
                                                        {"qty", "3"},
                                                        {"unit_currency", "SLSH"},
                                                        {"unit_price", "85,000"}}}}};
}

// The price is in the base currency, while the currency argument is the one the item is shown in.
// The rate of 8500 is present even for USD, where it must not be applied: 4.75 in USD is expected
// to stay 4.75.
QJsonObject picked(double price, const QString &currency = QStringLiteral("USD"))
{
    return QJsonObject{{"line_type", "PRODUCT"}, {"product_id", 21},     {"name", "Cement"},
                       {"sku", "CM-50"},         {"selling_raw", price}, {"ui_currency", currency},
                       {"ui_fx_rate", 8500}};
}

} // namespace

// Qt Test runs the private slots as tests, and a slot ending in _data supplies the rows for the
// slot of the same name. QFETCH finds a column by its variable's name, so renaming one means
// renaming the other. setUp and tearDown are protected and not slots, so they are not picked up as
// tests themselves.
class TestQuotationEditor : public TestCase
{
    Q_OBJECT

private:
    // One server object is shared by all the tests, so recorded requests and routes must be
    // cleared between them, or request counts and replies would carry over.
    FakeServer m_server;

    // Keeps the access scope and the screen shown in it together. The screen is a plain pointer
    // that nothing here deletes; once the scope is reset, treat it as gone.
    struct Shown
    {
        std::unique_ptr<SalesAccessScope> scope;
        QuotationEditorScreen *screen = nullptr;
    };

    // Without an id the screen starts a new quotation and opens the header dialog by itself, so a
    // responder must already be in place. With an id it loads that quotation from the server. The
    // returned struct must be kept in a local, because the window closes when its scope is
    // destroyed.
    Shown show(std::optional<qint64> id, int width = 1600)
    {
        Shown s;
        s.screen = new QuotationEditorScreen(id);
        s.scope = std::make_unique<SalesAccessScope>(SalesAccess::admin(), s.screen);
        s.scope->resize(width, 900);
        s.scope->show();
        return s;
    }

protected:
    // The server has to be started before resetSales is given its address. The two routes make USD
    // the base with 8,500 SLSH to the dollar, and the screen tests' arithmetic rests on that rate.
    // Only USD gets a symbol, so SLSH amounts are shown with their code.
    void setUp() override
    {
        AppTextStyles::ensureFontsLoaded();
        QVERIFY(m_server.start());
        // Starts the counts from zero, since several tests compare the exact number of requests
        // sent.
        m_server.clearRequests();
        resetSales(m_server.url());
        m_server.on(
            "GET", "business-settings/me/",
            FakeReply::json(200, QJsonObject{{"base_currency", "USD"},
                                             {"enabled_currencies", QJsonArray{"USD", "SLSH"}},
                                             {"currency_symbols", QJsonObject{{"USD", "$"}}}}));
        m_server.on("GET", "payments/fxrates/latest/",
                    FakeReply::json(
                        200, QJsonObject{{"base", "USD"}, {"quote", "SLSH"}, {"rate", "8500"}}));
    }
    void tearDown() override
    {
        // A responder installed with set has no scope object in the test to end it, and it may
        // hold references to locals of a test that has returned, so it is dropped here. Clearing
        // the routes matters for the same reason, as a route handler can capture locals too.
        DialogResponder::clear();
        m_server.stop();
        m_server.clearRoutes();
    }

private Q_SLOTS:
    // ---- Data ---------------------------------------------------------------------------

    void savedItemsBecomeLines_data()
    {
        QTest::addColumn<QJsonObject>("item");
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("currency");
        QTest::addColumn<bool>("hasProduct");
        // A missing source counts as PRODUCT, and the currency " slsh " is trimmed and upper-cased
        // to "SLSH".
        QTest::newRow("no source is a product")
            << QJsonObject{{"product", 4}, {"product_name", "Nails"}, {"unit_currency", " slsh "}}
            << "PRODUCT"
            << "Nails"
            << "SLSH" << true;
        // A source that is neither product nor manual, here SERVICE, becomes MANUAL. Its product
        // id 4 is dropped, and the name comes from item_name.
        QTest::newRow("service is manual")
            << QJsonObject{{"source", "SERVICE"}, {"product", 4}, {"item_name", "Fitting"}}
            << "MANUAL"
            << "Fitting"
            << "KES" << false;
        // The source is matched without regard to case, and a manual line with no name gets "Item"
        // rather than an empty text.
        QTest::newRow("manual without names") << QJsonObject{{"source", "manual"}} << "MANUAL"
                                              << "Item"
                                              << "KES" << false;
        // A JSON null name is treated like a missing one and falls back to "Product". The line
        // stays a product line even though it has no product id.
        QTest::newRow("product without names")
            << QJsonObject{{"source", "product"}, {"product_name", QJsonValue::Null}} << "PRODUCT"
            << "Product"
            << "KES" << false;
    }
    void savedItemsBecomeLines()
    {
        QFETCH(QJsonObject, item);
        QuotationEditorState state;
        state.baseCurrency = QStringLiteral("KES"); // a line without a currency is in the base
        const QuotationLine line = state.lineFromSavedItem(item);
        QFETCH(QString, source);
        QFETCH(QString, name);
        QFETCH(QString, currency);
        QFETCH(bool, hasProduct);
        QCOMPARE(line.source, source);
        QCOMPARE(line.name, name);
        QCOMPARE(line.currency, currency);
        QCOMPARE(line.productId.has_value(), hasProduct);
    }

    // Pins the format sent to the server: quantities as text with three decimals, prices as text
    // with four, and codes trimmed and upper-cased. Unset values are left out altogether, except
    // the customer name, which is sent as an empty text when no customer is given.
    void payloadSendsExactTextsAndWalkInCustomer()
    {
        QuotationEditorState state(QDate(2026, 12, 15));
        state.warehouseId = 3;
        // A name of spaces only has to be trimmed to empty, which stands for the walk-in customer.
        state.customerName = QStringLiteral("  ");
        QuotationLine line;
        line.source = QStringLiteral("MANUAL");
        line.name = QStringLiteral("Fitting");
        // The parse result is dereferenced without a check, which holds only because the literal
        // is a valid number.
        line.quantity = *Decimal::parse(u"1.5");
        line.unitPrice = Decimal::fromInt(10);
        line.currency = QStringLiteral(" slsh ");
        state.lines << line;
        const QJsonObject body = state.payload();
        QCOMPARE(body.value("customer_name").toString(), QString());
        QVERIFY(!body.contains("customer"));
        QVERIFY(!body.contains("valid_until"));
        QCOMPARE(body.value("issue_date").toString(), QStringLiteral("2026-12-15"));
        const QJsonObject item = body.value("items").toArray().first().toObject();
        QCOMPARE(item.value("qty").toString(), QStringLiteral("1.500"));
        QCOMPARE(item.value("unit_price").toString(), QStringLiteral("10.0000"));
        QCOMPARE(item.value("unit_currency").toString(), QStringLiteral("SLSH"));
        // A manual line sends its name under manual_name and has no product key at all.
        QCOMPARE(item.value("manual_name").toString(), QStringLiteral("Fitting"));
        QVERIFY(!item.contains("product"));
        QVERIFY(!item.contains("note"));
        // With false the body carries the header alone, which is the form used when a quotation is
        // first created.
        QVERIFY(!state.payload(false).contains("items"));
    }

    void totalsAreExactAndSkipLinesWithoutRate()
    {
        QuotationEditorState state;
        state.baseCurrency = QStringLiteral("USD");
        // None of these prices has an exact binary form, so comparing the sum for equality with 3
        // shows that the totals are kept in decimals. The prices are parsed from text for the same
        // reason, never passing through a double.
        for (const char *price : {"0.1", "0.2", "0.7"}) {
            QuotationLine l;
            l.quantity = Decimal::fromInt(3);
            l.unitPrice = *Decimal::parse(QString::fromLatin1(price));
            l.currency = QStringLiteral("USD");
            state.lines << l;
        }
        // This line counts in its own currency straight away, 2 x 8,500 = 17,000, but can join the
        // base subtotal only when a rate is known.
        QuotationLine foreign;
        foreign.quantity = Decimal::fromInt(2);
        foreign.unitPrice = Decimal::fromInt(8500);
        foreign.currency = QStringLiteral("SOS");
        state.lines << foreign;
        // 3 x (0.1 + 0.2 + 0.7) is exactly 3; SOS has no rate and adds nothing.
        QCOMPARE(state.subtotalBase(), Decimal::fromInt(3));
        // A total in the line's own currency needs no rate, and the code is matched without regard
        // to case.
        QCOMPARE(state.totalForCurrency(QStringLiteral("sos")), Decimal::fromInt(17000));
        QCOMPARE(state.rateSentence(QStringLiteral("SOS")), QStringLiteral("Not available"));
        // A rate is the number of foreign units for one base unit, so amounts are divided by it:
        // 17,000 / 8,500 = 2, which with the 3 from the USD lines gives 5. Remembering a rate also
        // makes that currency the working one, as the check below shows.
        state.rememberFxRate(QStringLiteral("SOS"), Decimal::fromInt(8500));
        QCOMPARE(state.subtotalBase(), Decimal::fromInt(5));
        QCOMPARE(state.workingCurrency, QStringLiteral("SOS"));
        // The base currency and an empty code are always 1; remembering the base changes nothing.
        state.rememberFxRate(QStringLiteral("usd"), Decimal::fromInt(2));
        QCOMPARE(state.fxRateForCurrency(QStringLiteral(" usd")), Decimal::fromInt(1));
        QCOMPARE(state.fxRateForCurrency(QString()), Decimal::fromInt(1));
        QCOMPARE(state.workingCurrency, QStringLiteral("SOS"));
    }

    // The business's currencies replace the assumed ones: the base first among the enabled, the
    // working currency following the base unless lines were written in it, and the first other
    // enabled currency named for its rate.
    void businessContext_data()
    {
        QTest::addColumn<QString>("assumedBase");
        QTest::addColumn<QString>("working");
        QTest::addColumn<bool>("withLine");
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("expectedBase");
        QTest::addColumn<QString>("expectedWorking");
        QTest::addColumn<QString>("rateFor");
        // The working currency equals the assumed base, so it is taken as an untouched default and
        // moves along to KES. With KES put first among the enabled currencies, USD is the first
        // other one and needs a rate.
        QTest::newRow("default follows base") << "USD"
                                              << "USD" << false << "KES"
                                              << "KES"
                                              << "KES"
                                              << "USD";
        // The same currencies as the row before, but an existing line holds the working currency
        // at USD, so that a written price does not change its meaning.
        QTest::newRow("lines keep it") << "USD"
                                       << "USD" << true << "KES"
                                       << "KES"
                                       << "USD"
                                       << "USD";
        // SOS differs from the assumed base, so it counts as a choice and stays even with no
        // lines.
        QTest::newRow("picked other stays") << "USD"
                                            << "SOS" << false << "KES"
                                            << "KES"
                                            << "SOS"
                                            << "USD";
        QTest::newRow("quotation base follows") << "SOS"
                                                << "SOS" << false << "KES"
                                                << "KES"
                                                << "KES"
                                                << "USD";
        // A base of spaces only is ignored. SOS remains the base, goes first among the enabled,
        // and leaves USD as the one that needs a rate.
        QTest::newRow("blank base keeps") << "SOS"
                                          << "SOS" << false << " "
                                          << "SOS"
                                          << "SOS"
                                          << "USD";
    }
    void businessContext()
    {
        QFETCH(QString, assumedBase);
        QFETCH(QString, working);
        QFETCH(bool, withLine);
        QFETCH(QString, base);
        QFETCH(QString, expectedBase);
        QFETCH(QString, expectedWorking);
        QFETCH(QString, rateFor);
        QuotationEditorState state;
        state.baseCurrency = assumedBase;
        state.workingCurrency = working;
        // A default-built line is enough: having any line at all is what sets this row apart from
        // the first.
        if (withLine) state.lines << QuotationLine();
        TilloraBusinessCurrencySettings settings;
        settings.baseCurrency = base;
        // The list is untidy on purpose. "usd" must come out upper-cased, and the blank entry must
        // disappear instead of becoming an empty code.
        settings.enabledCurrencies = {QStringLiteral("usd"), QStringLiteral(" "),
                                      QStringLiteral("SOS")};
        const auto ask = state.applyBusinessContext(7, settings);
        QCOMPARE(state.businessId, std::optional<qint64>(7));
        QCOMPARE(state.baseCurrency, expectedBase);
        QCOMPARE(state.workingCurrency, expectedWorking);
        QVERIFY(state.enabledCurrencies.contains(expectedBase));
        QVERIFY(!state.enabledCurrencies.contains(QString()));
        QVERIFY(!state.enabledCurrencies.contains(QStringLiteral("usd")));
        QCOMPARE(ask, std::optional<QString>(rateFor));
    }

    void moneyTexts_data()
    {
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("compact");
        QTest::addColumn<QString>("expected");
        QTest::newRow("two decimals") << "1250"
                                      << "USD" << false << "1,250.00$";
        QTest::newRow("no decimals") << "85000"
                                     << "SLSH" << false << "85,000Sh";
        // Compact form starts at 1,000, so 999 keeps its two decimals.
        QTest::newRow("compact below 1000") << "999"
                                            << "USD" << true << "999.00$";
        // 12,345 / 1,000 = 12.345, shown with one decimal as 12.3K. The symbol follows the K.
        QTest::newRow("compact thousands") << "12345"
                                           << "USD" << true << "12.3K$";
    }
    void moneyTexts()
    {
        QFETCH(QString, amount);
        QFETCH(QString, code);
        QFETCH(bool, compact);
        QFETCH(QString, expected);
        QuotationEditorState state;
        // Only the SLSH symbol is added here; the "$" expected for USD is one the state already
        // has.
        state.currencySymbols.insert(QStringLiteral("SLSH"), QStringLiteral("Sh"));
        QCOMPARE(state.money(*Decimal::parse(amount), code, compact), expected);
        QCOMPARE(QuotationEditorState::moneyPattern(0), QStringLiteral("#,##0"));
        // The pattern stops at four decimals, so asking for six gives the four-decimal one.
        QCOMPARE(QuotationEditorState::moneyPattern(6), QStringLiteral("#,##0.0000"));
    }

    void conversionRefusals_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("exists");
        QTest::addColumn<bool>("manualLine");
        QTest::addColumn<QString>("expected");
        QTest::newRow("no id") << "DRAFT" << false << false << "Create the quotation first.";
        QTest::newRow("sent") << "SENT" << true << false
                              << "Only draft quotations can be converted.";
        // The lower-case status passes the draft check, so the refusal comes from the manual line.
        // One such line is enough to refuse the whole quotation, although a product line stands
        // beside it.
        QTest::newRow("manual line") << "draft" << true << true
                                     << "Only product quotation items can be converted to invoice.";
        // The status is trimmed and compared without regard to case. An empty expected text stands
        // for no refusal, through the value_or in the test.
        QTest::newRow("fine") << " draft " << true << false << "";
    }
    void conversionRefusals()
    {
        QFETCH(QString, status);
        QFETCH(bool, exists);
        QFETCH(bool, manualLine);
        QFETCH(QString, expected);
        QuotationEditorState state;
        if (exists) state.quotationId = 5;
        state.status = status;
        QuotationLine product;
        // The line needs a product id, so that the manual line, where there is one, is the only
        // unsuitable item.
        product.productId = 9;
        state.lines << product;
        if (manualLine) {
            QuotationLine manual;
            manual.source = QStringLiteral("MANUAL");
            state.lines << manual;
        }
        QCOMPARE(state.conversionRefusal().value_or(QString()), expected);
    }

    // ---- Screen -------------------------------------------------------------------------

    void newQuotationCreatesHeaderThenOpensEditor()
    {
        // The reply holds just the id, number and status; the id is what makes the state exist on
        // the server and turns the screen into the editor.
        m_server.on("POST", "sales/quotations/",
                    FakeReply::json(
                        201, QJsonObject{{"id", 41}, {"quote_no", "QT-41"}, {"status", "DRAFT"}}));
        int opened = 0;
        DialogResponder::Scope responder([&](QDialog *dialog) {
            auto *header = qobject_cast<QuotationHeaderDialog *>(dialog);
            if (!header) return;
            ++opened;
            // Only the first opening is answered. Should the dialog open again by itself, the
            // counter would reach 2 and the comparison after the wait would fail.
            if (opened == 1) {
                // A first try without a warehouse is refused and sends nothing.
                waitForTask(header->submit());
                QCOMPARE(m_server.requestsTo("POST", "sales/quotations/").size(), 0);
                dialog->reject();
            }
        });
        Shown s = show(std::nullopt);
        QTRY_COMPARE(opened, 1);
        QTRY_VERIFY(!s.screen->isHeaderDialogOpen());
        // Closing it leaves the "New Quotation" screen; it does not open again by itself.
        QTest::qWait(50);
        QCOMPARE(opened, 1);
        QCOMPARE(s.screen->editor()->inputs().title, QStringLiteral("New Quotation"));
        // Items cannot be added while the quotation has no header on the server, so the action is
        // left empty.
        QVERIFY(!s.screen->editor()->inputs().onAddItem);

        // Fills in the state directly, so the next dialog starts with the warehouse whose absence
        // made the first submit fail.
        s.screen->state().setWarehouse(QJsonObject{{"id", 1}, {"warehouse_name", "Main"}});
        s.screen->state().validUntil = QStringLiteral("2027-01-31");
        // Takes over from the first responder, which would submit nothing on a second opening.
        DialogResponder::set([&](QDialog *dialog) {
            if (auto *header = qobject_cast<QuotationHeaderDialog *>(dialog)) {
                ++opened;
                saveScreenshot(header, QStringLiteral("quotation_header_dialog"));
                header->submit();
            }
        });
        // The action is found by position, so its label is checked before it is pressed. It is
        // held as a copy and does not depend on the editor keeping the same inputs after the
        // press.
        const auto create = s.screen->editor()->inputs().footerActions.at(1);
        QCOMPARE(create.label, QStringLiteral("Create Header"));
        create.onPressed();
        // The submit in the responder is not waited for, so the test polls until the id from the
        // reply has reached the state.
        QTRY_VERIFY(s.screen->state().exists());
        QTRY_VERIFY(!s.screen->isHeaderDialogOpen());
        QCOMPARE(opened, 2);
        const QJsonObject body =
            m_server.requestsTo("POST", "sales/quotations/").first().jsonObject();
        QCOMPARE(body.value("warehouse").toInt(), 1);
        QCOMPARE(body.value("customer_name").toString(), QString());
        QCOMPARE(body.value("valid_until").toString(), QStringLiteral("2027-01-31"));
        QVERIFY(!body.contains("items"));
        // The editor's inputs are rebuilt by a redraw. Without forcing one, the title read next
        // could still be that of the new quotation.
        s.screen->redrawNow();
        QCOMPARE(s.screen->editor()->inputs().title, QStringLiteral("Quotation Editor"));
        QCOMPARE(s.screen->state().quoteNumber, QStringLiteral("QT-41"));
    }

    void fits_data() { addFitRows(FitRows::widthsInOne); }
    void fits()
    {
        QFETCH(bool, dark);
        // Set before a widget is built and kept as a named local, because a temporary would be
        // gone at the end of this statement.
        const InAppearance appearance(dark);
        bool headerChecked = false;
        DialogResponder::Scope responder([&](QDialog *dialog) {
            auto *header = qobject_cast<QuotationHeaderDialog *>(dialog);
            if (!header) return;
            // The flag goes up before the widths are checked, so it only proves that the dialog
            // came up. The later wait for the dialog to close is what ensures the check has
            // finished before the window is destroyed.
            headerChecked = true;
            checkFitsAtEveryWidth(header, QStringLiteral("fit_quotation_header"), 800, dark);
            dialog->reject();
        });
        Shown fresh = show(std::nullopt, fitWidths().first());
        QTRY_VERIFY(headerChecked);
        QTRY_VERIFY(!fresh.screen->isHeaderDialogOpen());
        // Ends the first window before the second opens. fresh.screen must not be used after this.
        fresh.scope.reset();
        m_server.on("GET", "sales/quotations/7/", FakeReply::json(200, savedQuotation(7)));
        Shown s = show(7, fitWidths().first());
        QTRY_VERIFY(!s.screen->isLoading());
        // Both lines must be there before the fit is measured, or an editor without its rows would
        // be measured instead.
        QTRY_COMPARE(s.screen->state().lines.size(), 2);
        s.screen->redrawNow();
        checkFitsAtEveryWidth(s.scope.get(), QStringLiteral("fit_quotation_editor"), 900, dark);
    }

    // Opened in light, the header dialog of a new quotation and the editor of a saved one
    // follow a switch to dark and back.
    void followsThemeSwitch()
    {
        bool headerFollowed = false;
        DialogResponder::Scope responder([&](QDialog *dialog) {
            auto *header = qobject_cast<QuotationHeaderDialog *>(dialog);
            if (!header) return;
            // The flag takes the result of the check, so a header that does not follow the theme
            // makes the wait below time out and fail.
            headerFollowed = checkFollowsTheme(header, QStringLiteral("quotation_header"));
            dialog->reject();
        });
        Shown fresh = show(std::nullopt, 1200);
        QTRY_VERIFY(headerFollowed);
        QTRY_VERIFY(!fresh.screen->isHeaderDialogOpen());
        fresh.scope.reset();
        m_server.on("GET", "sales/quotations/7/", FakeReply::json(200, savedQuotation(7)));
        Shown s = show(7, 1400);
        QTRY_VERIFY(!s.screen->isLoading());
        QTRY_COMPARE(s.screen->state().lines.size(), 2);
        s.screen->redrawNow();
        checkFollowsTheme(s.scope.get(), QStringLiteral("quotation_editor"));
    }

    void linesAddEditRemoveAndSaveAcrossCurrencies()
    {
        m_server.on("GET", "sales/quotations/7/", FakeReply::json(200, savedQuotation(7)));
        m_server.on("PATCH", "sales/quotations/7/", FakeReply::json(200, savedQuotation(7)));
        Shown s = show(7);
        QTRY_VERIFY(!s.screen->isLoading());
        // The rate comes from a request of its own, so the end of loading does not guarantee it.
        // Until it arrives value_or gives zero; checking the subtotal earlier could miss the SLSH
        // line.
        QTRY_COMPARE(s.screen->state()
                         .fxRateForCurrency(QStringLiteral("SLSH"))
                         .value_or(Decimal())
                         .toDouble(),
                     8500.0);
        QCOMPARE(s.screen->state().lines.size(), 2);
        s.screen->redrawNow();
        // 2 x 12.50 + 3 x 85,000 / 8,500 = 55.00 in the base currency.
        QCOMPARE(s.screen->state().subtotalBase(), Decimal::fromInt(55));
        // The second row's total stays in its own currency, 3 x 85,000 = 255,000, and ends in the
        // code because the settings hold no symbol for SLSH.
        QCOMPARE(s.screen->lineTexts().at(1).at(5), QStringLiteral("255,000SLSH"));

        // Add: a picked base-priced product, accepted in the line dialog.
        DialogResponder::set([](QDialog *dialog) {
            if (auto *line = qobject_cast<QuotationLineDialog *>(dialog)) line->apply();
        });
        waitForTask(s.screen->addPickedItem(picked(4.75)));
        QCOMPARE(s.screen->state().lines.size(), 3);
        // The picked price starts as a double but must end up as exactly 4.75 in decimals.
        QCOMPARE(s.screen->state().lines.last().unitPrice, *Decimal::parse(u"4.75"));
        QCOMPARE(s.screen->state().lines.last().productId.value_or(0), 21);
        s.screen->redrawNow();
        QTRY_VERIFY(s.screen->editor()->showsSideRail());
        // Lets the event loop run so that pending layout and painting are done before the picture
        // is taken.
        QTest::qWait(50);
        QVERIFY(!saveScreenshot(s.scope.get(), QStringLiteral("quotation_editor")).isEmpty());

        // Edit: the first line's quantity becomes 4; it keeps its place.
        const quint64 first = s.screen->state().lines.first().key;
        DialogResponder::set([](QDialog *dialog) {
            if (auto *line = qobject_cast<QuotationLineDialog *>(dialog)) {
                // The typed text replaces the old quantity of 2; were it appended, the result
                // would not be 4.
                typeText(line->quantityField()->editor(), QStringLiteral("4"));
                line->apply();
            }
        });
        waitForTask(s.screen->openLineDialog(first));
        QCOMPARE(s.screen->state().lines.first().key, first);
        QCOMPARE(s.screen->state().lines.first().quantity, Decimal::fromInt(4));

        // Remove the SLSH line, then save.
        s.screen->removeLine(s.screen->state().lines.at(1).key);
        QCOMPARE(s.screen->state().lines.size(), 2);
        // The task's result tells whether the save went through, so it is checked before the
        // request is looked up.
        QVERIFY(waitForTask(s.screen->saveQuotation(false)));
        const QJsonArray items = m_server.requestsTo("PATCH", "sales/quotations/7/")
                                     .last()
                                     .jsonObject()
                                     .value("items")
                                     .toArray();
        QCOMPARE(items.size(), 2);
        // The edited quantity goes out with three decimals, and the price, which was not touched,
        // keeps its four. With the SLSH line removed, the added product has moved up to second
        // place.
        QCOMPARE(items.at(0).toObject().value("qty").toString(), QStringLiteral("4.000"));
        QCOMPARE(items.at(0).toObject().value("unit_price").toString(), QStringLiteral("12.5000"));
        QCOMPARE(items.at(1).toObject().value("unit_price").toString(), QStringLiteral("4.7500"));
        QCOMPARE(items.at(1).toObject().value("product").toInt(), 21);
    }

    void pickedForeignPriceIsConvertedOnce()
    {
        m_server.on("GET", "sales/quotations/7/", FakeReply::json(200, savedQuotation(7)));
        Shown s = show(7);
        QTRY_VERIFY(!s.screen->isLoading());
        DialogResponder::Scope responder([](QDialog *dialog) {
            if (auto *line = qobject_cast<QuotationLineDialog *>(dialog)) line->apply();
        });
        // A base price of 2.00 shown in SLSH at 8,500 is 17,000 SLSH: converted once.
        waitForTask(s.screen->addPickedItem(picked(2.0, QStringLiteral("SLSH"))));
        // Converting twice would give 2 x 8,500 x 8,500 = 144,500,000, so the exact 17,000 catches
        // a rate applied both on picking and in the dialog.
        QCOMPARE(s.screen->state().lines.last().currency, QStringLiteral("SLSH"));
        QCOMPARE(s.screen->state().lines.last().unitPrice, Decimal::fromInt(17000));
    }

    void pickingNeedsWarehouseAndPrice()
    {
        m_server.on("GET", "sales/quotations/7/", FakeReply::json(200, savedQuotation(7)));
        Shown s = show(7);
        QTRY_VERIFY(!s.screen->isLoading());
        // No responder is installed, because a zero price has to be refused before a line dialog
        // is needed. The list stays at the two loaded lines.
        waitForTask(s.screen->addPickedItem(picked(0)));
        QCOMPARE(s.screen->state().lines.size(), 2);
        QCOMPARE(toastText(), QStringLiteral("Please select a priced item."));
        // The loaded quotation has warehouse 1, so it is cleared here to reach the refusal that
        // comes before any picking.
        s.screen->state().warehouseId.reset();
        waitForTask(s.screen->pickLineItem());
        QCOMPARE(toastText(), QStringLiteral("Select a warehouse first."));
    }

    // Checks that a save started while another runs ends with false and sends nothing, rather than
    // queueing or overlapping.
    void savesAreSingleFlight()
    {
        m_server.on("GET", "sales/quotations/7/", FakeReply::json(200, savedQuotation(7)));
        // The delay of 300 ms keeps the first save under way while the second one and the button
        // are checked.
        m_server.on("PATCH", "sales/quotations/7/",
                    FakeReply::json(200, savedQuotation(7)).delayed(300));
        Shown s = show(7);
        QTRY_VERIFY(!s.screen->isLoading());
        // The save starts with the call, not when it is waited for, which is why the screen is
        // already busy on the next line.
        auto first = s.screen->saveQuotation(false);
        QVERIFY(s.screen->isBusy());
        QVERIFY(!waitForTask(s.screen->saveQuotation(false)));
        s.screen->redrawNow();
        QVERIFY(!s.screen->editor()->inputs().footerActions.at(1).isEnabled());
        // The task is moved into the wait, so first must not be used again.
        QVERIFY(waitForTask(std::move(first)));
        QCOMPARE(m_server.requestsTo("PATCH", "sales/quotations/7/").size(), 1);
        QVERIFY(!s.screen->isBusy());
    }

    void conversionSavesThenOpensInvoice()
    {
        m_server.on("GET", "sales/quotations/7/", FakeReply::json(200, savedQuotation(7)));
        m_server.on("PATCH", "sales/quotations/7/", FakeReply::json(200, savedQuotation(7)));
        m_server.on("POST", "sales/quotations/7/to-invoice/",
                    FakeReply::json(201, QJsonObject{{"id", 90}}));
        SalesAccessScope scope(SalesAccess::admin());
        auto *navigator = new Navigator;
        Navigator &nav = *navigator;
        // Adding the navigator to the layout gives it the scope as parent, and with that its
        // owner, so it is not deleted by hand.
        scope.layout()->addWidget(navigator);
        QVariantMap openedArgs;
        // Stays null until the route builder runs on push, which is why the wait below tests the
        // pointer before asking whether it is loading.
        QuotationEditorScreen *screen = nullptr;
        nav.registerRoute(QStringLiteral("/quotation-editor"), [&screen](const RouteArgs &) {
            screen = new QuotationEditorScreen(7);
            return screen;
        });
        nav.registerRoute(QStringLiteral("/sale-editor"), [&openedArgs](const RouteArgs &r) {
            openedArgs = r.arguments;
            return new QLabel(QStringLiteral("invoice"));
        });
        scope.resize(1600, 900);
        scope.show();
        nav.push(QStringLiteral("/quotation-editor"));
        QTRY_VERIFY(screen && !screen->isLoading());
        DialogResponder::Scope responder([](QDialog *dialog) {
            // Conversion asks for confirmation first. A dialog without this button is left alone,
            // so an unexpected one would not be accepted by mistake.
            if (auto *yes = dialog->findChild<QWidget *>(QStringLiteral("confirmButton")))
                click(yes);
        });
        auto first = screen->convertToInvoice();
        // A second press while the first runs does nothing.
        waitForTask(screen->convertToInvoice());
        // A conversion also blocks plain saves, so this one returns false and adds no second
        // PATCH.
        QVERIFY(!waitForTask(screen->saveQuotation(false)));
        waitForTask(std::move(first));
        // The single PATCH is the conversion's own save, which comes before the POST so that the
        // invoice is made from what is on the screen.
        QCOMPARE(m_server.requestsTo("PATCH", "sales/quotations/7/").size(), 1);
        QCOMPARE(m_server.requestsTo("POST", "sales/quotations/7/to-invoice/").size(), 1);
        QTRY_COMPARE(nav.currentRouteName(), QStringLiteral("/sale-editor"));
        // The id 90 comes from the conversion reply and is handed to the invoice route as saleId.
        QCOMPARE(openedArgs.value(QStringLiteral("saleId")).toLongLong(), 90);
    }

    void conversionFailureKeepsEditor_data()
    {
        QTest::addColumn<QString>("failing");
        QTest::newRow("save fails") << "PATCH";
        QTest::newRow("conversion fails") << "POST";
    }
    // Whichever step fails, the editor must stay usable: not busy, both lines still there, and a
    // toast naming the failed step followed by the server's detail text.
    void conversionFailureKeepsEditor()
    {
        QFETCH(QString, failing);
        m_server.on("GET", "sales/quotations/7/", FakeReply::json(200, savedQuotation(7)));
        const QJsonObject refused{{"detail", "Warehouse is closed."}};
        m_server.on("PATCH", "sales/quotations/7/",
                    failing == "PATCH" ? FakeReply::json(400, refused)
                                       : FakeReply::json(200, savedQuotation(7)));
        // This route refuses in both rows. When the save fails the count below must be 0, since a
        // quotation that was not saved must not be converted.
        m_server.on("POST", "sales/quotations/7/to-invoice/", FakeReply::json(400, refused));
        Shown s = show(7);
        QTRY_VERIFY(!s.screen->isLoading());
        DialogResponder::Scope responder([](QDialog *dialog) {
            if (auto *yes = dialog->findChild<QWidget *>(QStringLiteral("confirmButton")))
                click(yes);
        });
        waitForTask(s.screen->convertToInvoice());
        QVERIFY(!s.screen->isBusy());
        QCOMPARE(s.screen->state().lines.size(), 2);
        const QString message = toastText();
        QCOMPARE(message, (failing == "PATCH" ? QStringLiteral("Quotation save failed: ")
                                              : QStringLiteral("Convert failed: ")) +
                              QStringLiteral("Warehouse is closed."));
        QCOMPARE(m_server.requestsTo("POST", "sales/quotations/7/to-invoice/").size(),
                 failing == "PATCH" ? 0 : 1);
    }

    // When two loads overlap, the one started last wins, whatever order the replies come in.
    void overtakenLoadChangesNothing()
    {
        QJsonObject older = savedQuotation(7);
        older.insert("note", "old");
        QJsonObject newer = savedQuotation(7);
        newer.insert("note", "new");
        int calls = 0;
        // The first call gets the old note after 300 ms and later calls get the new one at once,
        // so the replies arrive in reverse order. The counter and both objects are captured by
        // reference and have to live as long as the route is used.
        m_server.on("GET", "sales/quotations/7/", [&](const FakeRequest &) {
            return ++calls == 1 ? FakeReply::json(200, older).delayed(300)
                                : FakeReply::json(200, newer);
        });
        Shown s = show(7);
        // The first load has reached the server before the second one starts.
        QTRY_COMPARE(m_server.requestsTo("GET", "sales/quotations/7/").size(), 1);
        auto second = s.screen->loadQuotation(7);
        waitForTask(std::move(second));
        QCOMPARE(s.screen->state().note, QStringLiteral("new"));
        // Waits longer than the 300 ms delay, so the old reply has had time to arrive and be
        // ignored before the note is checked again.
        QTest::qWait(400);
        QCOMPARE(s.screen->state().note, QStringLiteral("new"));
        // The overtaken load must not leave the loading flag set either.
        QVERIFY(!s.screen->isLoading());
    }
};

// The class with Q_OBJECT is defined in a .cpp file, so its generated moc code has to be included
// after the definition, as the next line does; without it the test would not link.
MIRVANTO_TEST_MAIN(TestQuotationEditor)
#include "tst_quotation_editor.moc"
