// The sale editor's rates where lines are made and moved: a picked or scanned line in a
// currency whose rate the editor does not hold yet, the invoice currency that follows it, a
// line moved to another currency, and the amounts the line bodies carry.
#include "core/theme/app_text_styles.h"
#include "features/admin/sales/data/sales_offline_store.h"
#include "features/admin/sales/editor/combined_row.h"
#include "features/admin/sales/editor/sale_editor_line_payments.h"
#include "features/admin/sales/editor/sale_editor_line_saver.h"
#include "features/admin/sales/editor/sale_editor_screen.h"
#include "features/admin/sales/editor/sale_editor_state.h"
#include "features/admin/sales/editor/sale_line_editor_dialog.h"
#include "features/admin/sales/sales_access.h"
#include "sales/sales_fake_backend.h"
#include "sales/sales_test_support.h"
#include "shared/ui/tillora_toasts.h"
#include "support/fake_server.h"
#include "support/task_wait.h"
#include "support/test_main.h"
#include "support/widget_helpers.h"

#include <QApplication>
#include <QClipboard>
#include <QJsonArray>
#include <QLineEdit>
#include <QTest>

#include <memory>

using namespace mirvanto;
using namespace mirvanto::test;

namespace {

// A literal that does not parse gives the invalid Decimal instead of dereferencing an empty
// optional, so a mistyped number shows up as a failed comparison and not as a crash.
Decimal dec(const char *text)
{
    return Decimal::parse(QString::fromLatin1(text)).value_or(Decimal::invalid());
}

// Builds the record a picker or a barcode lookup hands to the saver. The price in selling_raw is
// in the base currency and ui_currency names the currency the line should be sold in, so the
// default 2.5 still has to be multiplied by a rate: 2.5 at 129.5 is 323.75. The single unit has
// factor 1, which keeps unit conversion out of these numbers.
QJsonObject picked(qint64 product, const QString &currency, double priceUsd = 2.5)
{
    return QJsonObject{
        {"line_type", "PRODUCT"},
        {"product_id", product},
        {"name", QStringLiteral("Product %1").arg(product)},
        {"base_unit", "pcs"},
        {"selling_raw", priceUsd},
        {"units", QJsonArray{QJsonObject{
                      {"unit_code", "pcs"}, {"unit_name", "Pieces"}, {"factor_to_base", 1}}}},
        {"ui_currency", currency}};
}

// setUp serves one account for each currency it enables, so a line moved to KES, KWD or SLSH finds
// an account in its own currency.
QJsonObject account(qint64 id, const QString &currency)
{
    return QJsonObject{{"id", id},
                       {"name", currency + QStringLiteral(" till")},
                       {"currency", currency},
                       {"branch", 1},
                       {"is_active", true}};
}

// What open() returns. The unique_ptr holds the scope, while the screen is a plain pointer that
// nothing here deletes by itself. saver() and state() go through the screen at every call, so a
// Shown must stay alive as long as anything taken from it is used.
struct Shown
{
    std::unique_ptr<SalesAccessScope> scope;
    SaleEditorScreen *screen = nullptr;
    SaleEditorLineSaver *saver() const { return screen->lineSaver(); }
    SaleEditorState *state() const { return screen->state(); }
};

// With no toast on screen this gives an empty string, the same text currencyChange_data uses for
// "no warning". That is why currencyChange compares it only when a warning is expected.
QString toastText()
{
    QWidget *toast = TilloraToasts::activeToast();
    return toast ? toast->property("message").toString() : QString();
}

} // namespace

// Drives the real editor screen against a fake HTTP server. setUp starts the server with its
// routes and a seeded sale, and open() shows the editor on that sale or on a pending offline
// invoice. The tests then call the line saver and read the result from the shared state. m_rates
// is the knob for rates: the route reads it at each request, so a test can add or remove a rate
// after setUp.
class TestSaleEditorRates : public mirvanto::test::TestCase
{
    Q_OBJECT

    FakeServer m_server;
    // Built on a reference to m_server and declared after it. Members are destroyed in reverse
    // order, so the backend goes before the server it refers to.
    std::unique_ptr<SalesFakeBackend> m_backend;
    qint64 m_saleId = 0;
    // The rate the server gives per quote; a quote without one answers 404.
    QHash<QString, QString> m_rates;

private Q_SLOTS:
    // Qt Test calls this once, before the first test function, so the fonts are there before a
    // screen is built.
    void initTestCase() { AppTextStyles::ensureFontsLoaded(); }

protected:
    void setUp() override
    {
        // The server has to run before the next line, because resetSales is given its address.
        QVERIFY(m_server.start());
        resetSales(m_server.url(), 1, 1000);
        // Assigned whole, not merged, so a rate that an earlier row removed or inserted is undone.
        // KWD is enabled below but has no rate here; the test that needs one inserts it.
        m_rates = {{"SLSH", "8600"}, {"KES", "129.5"}};
        const QJsonObject settings{{"base_currency", "USD"},
                                   {"secondary_currency", "SLSH"},
                                   {"enabled_currencies", QJsonArray{"USD", "SLSH", "KES", "KWD"}},
                                   {"default_sales_receipt_account", 1}};
        // The device has read them before: an offline invoice knows its base at once.
        SalesOfflineStore::cacheBusinessSettings(settings);
        m_server.on("GET", "business-settings/me/", FakeReply::json(200, settings));
        // The lambda looks the quote up when the request comes in, not when the route is
        // registered. Removing "KES" later in a test therefore turns the next answer into a 404.
        m_server.on("GET", "payments/fxrates/latest/", [this](const FakeRequest &r) {
            const QString quote = r.queryValue("quote");
            if (!m_rates.contains(quote)) return FakeReply::json(404, QJsonObject{});
            return FakeReply::json(
                200, QJsonObject{{"base", "USD"}, {"quote", quote}, {"rate", m_rates[quote]}});
        });
        m_server.on("GET", "payments/accounts/",
                    FakeReply::json(200, QJsonArray{account(1, "USD"), account(2, "KES"),
                                                    account(3, "KWD"), account(4, "SLSH")}));
        m_backend = std::make_unique<SalesFakeBackend>(m_server);
        m_backend->install();
        // The warehouse id 7 is used again in open(), both for the pending invoice and for the
        // state, so server and offline invoices are worked on in the same warehouse.
        m_saleId = m_backend->seedSale(QJsonObject{
            {"invoice_no", "INV-1"}, {"currency", "USD"}, {"warehouse", 7}, {"business", 1}});
    }
    // The order matters: the server stops first, then its routes and recorded requests go, and the
    // backend is destroyed last. No request can then reach a handler whose backend is already
    // gone.
    void tearDown() override
    {
        m_server.stop();
        m_server.clearRoutes();
        m_server.clearRequests();
        m_backend.reset();
    }

    // Opens the editor and returns once the invoice is loaded and the state is no longer busy.
    // Rates that a test wants missing or cached must be arranged before this call, since the
    // screen may ask for rates while it loads.
    Shown open(bool offline)
    {
        SaleEditorScreen::Params p;
        if (offline) {
            // The screen gets nothing but the client id, so the pending invoice has to be in the
            // store before the screen is built.
            SalesOfflineStore::upsertPendingInvoice(pendingInvoice("offline-1", {}, {}, 1, 7));
            p.offlineClientId = "offline-1";
        } else {
            p.saleId = m_saleId;
        }
        Shown s;
        s.screen = new SaleEditorScreen(std::move(p));
        s.scope = std::make_unique<SalesAccessScope>(SalesAccess::admin(), s.screen);
        s.scope->resize(1500, 900);
        s.scope->show();
        // QTRY_VERIFY returns without a value when it fails, which would not compile in a function
        // that returns a Shown. The void lambda absorbs that return; a timeout is still recorded
        // as a failure, but open() goes on and returns the screen as it is.
        [&] { QTRY_VERIFY(s.state()->hasInvoice() && !s.state()->busy); }();
        // Set after the wait, so that loading the invoice cannot overwrite it.
        s.state()->warehouse = QJsonObject{{"id", 7}};
        return s;
    }
    // Counts the rate requests for one quote. Other currencies may be asked for while the screen
    // loads, so the total number of rate requests would say nothing about a single currency.
    int rateRequests(const QString &quote) const
    {
        int n = 0;
        for (const FakeRequest &r : m_server.requestsTo("GET", "payments/fxrates/latest/"))
            if (r.queryValue("quote") == quote) ++n;
        return n;
    }

private Q_SLOTS:
    // A line picked or scanned in a currency whose rate the editor does not hold is priced
    // with the server's rate (the cached one for an offline invoice), and makes that currency
    // the invoice's and the secondary one.
    void pickedLineLoadsItsRate_data()
    {
        QTest::addColumn<bool>("offline");
        QTest::addColumn<bool>("scan");
        QTest::newRow("picked, server invoice") << false << false;
        QTest::newRow("scanned, server invoice") << false << true;
        QTest::newRow("picked, offline invoice") << true << false;
        QTest::newRow("scanned, offline invoice") << true << true;
    }
    // Both ways in, picking and scanning, must end in the same row and the same currency state, so
    // all four data rows share one set of checks.
    void pickedLineLoadsItsRate()
    {
        QFETCH(bool, offline);
        QFETCH(bool, scan);
        if (offline) {
            // The cached rate and the server's rate are the same number. Taking KES away from the
            // server makes sure that an offline line priced at 129.5 got it from the cache.
            SalesOfflineStore::cacheFxRate("USD", "KES", dec("129.5"));
            m_rates.remove("KES");
        }
        Shown s = open(offline);
        // Guards the premise of the test: if the editor already held the KES rate, the checks
        // below would pass without any loading.
        QVERIFY(!s.state()->currencies.fxRateForCurrency("KES"));
        const QJsonObject record = picked(10, "KES");
        if (scan) {
            s.saver()->setBarcodeLookup(
                [record](QString) -> QCoro::Task<std::optional<QJsonObject>> { co_return record; });
            waitForTask(s.saver()->handleBarcodeScan("SKU-10"));
        } else {
            waitForTask(s.saver()->addPickedLineWithRate(record, false));
        }
        QCOMPARE(s.state()->rows.size(), 1);
        const CombinedRow &row = s.state()->rows.first();
        QCOMPARE(row.currency, QStringLiteral("KES"));
        // 2.5 × 129.5 = 323.75. Despite its name, slshText holds the price text of whatever
        // currency is not the base, here KES.
        QCOMPARE(row.slshText, QStringLiteral("323.75"));
        const auto &c = s.state()->currencies;
        QCOMPARE(c.uiCurrency, QStringLiteral("KES"));
        QCOMPARE(c.effectiveSecondaryCurrency(), QStringLiteral("KES"));
        QCOMPARE(c.secondaryFxRate, std::optional<Decimal>(dec("129.5")));
        // The base currency comes first and the new secondary one second, so KES has taken the
        // place the settings gave to SLSH.
        QCOMPARE(c.lineCurrencies().mid(0, 2), (QStringList{"USD", "KES"}));
        // Compares two truths, not a count: a server invoice must have asked for KES at least
        // once, an offline one must not have asked at all.
        QCOMPARE(rateRequests("KES") > 0, !offline);
    }

    // A currency without any rate leaves the line in the base currency, and the invoice's
    // currency as it was.
    void pickedLineWithoutRateStaysInTheBase()
    {
        // TZS is neither among the enabled currencies nor in m_rates, so the server answers 404.
        // The line keeps 2.5 as a base price, shown as "2.50", and SLSH stays the secondary
        // currency.
        Shown s = open(false);
        waitForTask(s.saver()->addPickedLineWithRate(picked(10, "TZS"), false));
        QCOMPARE(s.state()->rows.first().currency, QStringLiteral("USD"));
        QCOMPARE(s.state()->rows.first().usdText, QStringLiteral("2.50"));
        QCOMPARE(s.state()->currencies.uiCurrency, QStringLiteral("USD"));
        QCOMPARE(s.state()->currencies.effectiveSecondaryCurrency(), QStringLiteral("SLSH"));
    }

    // A rate the picker worked out from the other way's quote is not a rate the server gave:
    // the line takes it only when it is that quote's exact inverse.
    void pickerRateFromTheOtherWay_data()
    {
        // 1 / 0.0001 is exactly 10000, so the line becomes 2.5 × 10000 = 25,000.00 KES. 1 /
        // 0.000116279 never ends as a decimal, so whatever rate is shown for it is rounded, and
        // the line has to stay at 2.50 USD.
        QTest::addColumn<QString>("inverse");
        QTest::addColumn<QString>("currency");
        QTest::addColumn<QString>("price");
        QTest::newRow("exact inverse") << "0.0001"
                                       << "KES"
                                       << "25,000.00";
        QTest::newRow("rounded inverse") << "0.000116279"
                                         << "USD"
                                         << "2.50";
    }
    void pickerRateFromTheOtherWay()
    {
        QFETCH(QString, inverse);
        QFETCH(QString, currency);
        QFETCH(QString, price);
        // With no server rate for KES, the fields in the record are the one place a rate could
        // come from.
        m_rates.remove("KES");
        Shown s = open(false);
        QJsonObject record = picked(10, "KES");
        // Dividing 1 by the inverse gives the rate as a picker would show it. It is put into the
        // record as a double, while the inverse goes along as text with its digits intact, which
        // is what allows an exact check.
        const Decimal shown = Decimal::convert(Decimal::fromInt(1), *Decimal::parse(inverse),
                                               Decimal::RateDirection::Divide);
        record.insert("fx_rate", shown.toDouble());
        record.insert("ui_fx_rate", shown.toDouble());
        record.insert("fx_rate_inverse", inverse);
        waitForTask(s.saver()->addPickedLineWithRate(record, false));
        const CombinedRow &row = s.state()->rows.first();
        QCOMPARE(row.currency, currency);
        QCOMPARE(currency == "USD" ? row.usdText : row.slshText, price);
        // A refused rate must not linger in the editor either, or the next KES line would be
        // priced with it.
        if (currency == "USD") QVERIFY(!s.state()->currencies.fxRateForCurrency("KES"));
    }

    // A line moved to another currency is converted with that currency's rate, loaded first;
    // without a rate the move is refused and says why, so the old number never goes out in
    // the new currency.
    void currencyChange_data()
    {
        // At 129.5 a price of 2 becomes 259.00. An empty warning marks the rows where the move
        // must succeed; in the others both the currency and the price stay as they were. The two
        // refusals differ in wording because an offline invoice can get a rate by syncing.
        QTest::addColumn<bool>("offline");
        QTest::addColumn<bool>("rateKnown");
        QTest::addColumn<QString>("currency");
        QTest::addColumn<QString>("price");
        QTest::addColumn<QString>("warning");
        QTest::newRow("server invoice, server rate") << false << true << "KES"
                                                     << "259.00"
                                                     << "";
        QTest::newRow("server invoice, no rate")
            << false << false << "USD"
            << "2.00"
            << "FX rate for KES is not available, so the price cannot be converted. The line "
               "stays in USD.";
        QTest::newRow("offline invoice, cached rate") << true << true << "KES"
                                                      << "259.00"
                                                      << "";
        QTest::newRow("offline invoice, no rate")
            << true << false << "USD"
            << "2.00"
            << "FX rate for KES is not available offline. Sync once online.";
    }
    void currencyChange()
    {
        QFETCH(bool, offline);
        QFETCH(bool, rateKnown);
        QFETCH(QString, currency);
        QFETCH(QString, price);
        QFETCH(QString, warning);
        if (!rateKnown) m_rates.remove("KES");
        if (offline && rateKnown) SalesOfflineStore::cacheFxRate("USD", "KES", dec("129.5"));
        // Removed for every offline row, even when the rate is known, so that a successful offline
        // move can only have used the cached rate.
        if (offline) m_rates.remove("KES");
        Shown s = open(offline);
        const quint64 key =
            waitForTask(s.saver()->addPickedLineWithRate(picked(10, "USD", 2), false));
        // Creating the line sends requests of its own. They have to be finished before the next
        // line clears the log, or they would be mixed with those of the currency change.
        QTRY_VERIFY(!s.state()->hasUnsavedItems());
        m_server.clearRequests();

        // The code is passed in lower case on purpose; the row and the sent body must still say
        // "KES".
        const bool changed = waitForTask(s.saver()->changeRowCurrencyWithRate(key, "kes"));
        QCOMPARE(changed, warning.isEmpty());
        const CombinedRow *row = s.state()->rowByKey(key);
        QCOMPARE(row->currency, currency);
        QCOMPARE(currency == "USD" ? row->usdText : row->slshText, price);
        if (!warning.isEmpty()) QCOMPARE(toastText(), warning);
        // Changing the currency is followed by an explicit save with no delay. After a refusal
        // nothing is scheduled, and the line must still count as saved.
        if (changed) s.saver()->scheduleRowAutoSave(key, 0);
        QTRY_VERIFY(!s.state()->hasUnsavedItems());
        if (!offline) {
            // What goes out is the converted price, or nothing.
            const auto patches = [this] {
                QList<QJsonObject> out;
                for (const FakeRequest &r : m_server.requests())
                    if (r.method == "PATCH" && r.path.contains("sale-items/"))
                        out << r.jsonObject();
                return out;
            };
            if (changed) {
                QTRY_COMPARE(patches().size(), 1);
                const QJsonObject body = patches().first();
                QCOMPARE(body.value("unit_currency").toString(), QStringLiteral("KES"));
                QCOMPARE(body.value("unit_price").toString(), QStringLiteral("259.00"));
            } else {
                // A refused move must leave the server untouched: a PATCH here could carry the old
                // 2.00 under the new currency.
                QVERIFY(patches().isEmpty());
            }
        }
    }

    // What the cashier types into the line editor is grouped and cut to the field's decimals
    // as it is typed, and the line holds what the field shows.
    void lineEditorShapesTyping_data()
    {
        // Extra decimals are cut, not rounded: 12.34567 in the base gives 12.3456, where rounding
        // would give 12.3457. A trailing point stays so that the decimals can still be typed, and
        // a second point is dropped while the digit after it is kept, so 1.2.3 becomes 1.23.
        QTest::addColumn<QString>("currency");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<bool>("pasted");
        const auto row = [](const char *name, const char *currency, const char *field,
                            const char *typed, const char *shown, bool pasted = false) {
            QTest::newRow(name) << QString(currency) << QString(field) << QString(typed)
                                << QString(shown) << pasted;
        };
        row("grouping", "USD", "linePrice", "1234567", "1,234,567");
        row("base, four decimals", "USD", "linePrice", "12.34567", "12.3456");
        row("two decimals", "KES", "linePrice", "12.345", "12.34");
        row("three decimals", "KWD", "linePrice", "1.23456", "1.234");
        row("no decimals, pasted", "SLSH", "linePrice", "12.75", "12", true);
        row("no decimals, grouped", "SLSH", "linePrice", "17250", "17,250");
        row("two decimals, pasted", "KES", "linePrice", "1,234.5678", "1,234.56", true);
        row("trailing point", "KES", "linePrice", "1234.", "1,234.");
        row("second point refused", "KES", "linePrice", "1.2.3", "1.23");
        row("quantity", "KES", "lineQty", "1.23456", "1.2345");
    }
    void lineEditorShapesTyping()
    {
        QFETCH(QString, currency);
        QFETCH(QString, field);
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        QFETCH(bool, pasted);
        // setUp gives KWD no rate. Without this one the KWD line would fall back to USD and the
        // currency check below would fail.
        m_rates.insert("KWD", "0.307");
        Shown s = open(false);
        const quint64 key =
            waitForTask(s.saver()->addPickedLineWithRate(picked(10, currency), false));
        QCOMPARE(s.state()->rowByKey(key)->currency, currency);
        // Waits until the line has its server id, so the answer to the first save does not arrive
        // in the middle of the typing.
        QTRY_VERIFY(s.state()->rowByKey(key)->itemId.has_value());
        // The dialog has the screen as parent but is owned here. It is declared after s, so it is
        // destroyed first, while the screen, state and saver it was given still exist.
        std::unique_ptr<SaleLineEditorDialog> editor(
            new SaleLineEditorDialog(s.screen, s.state(), s.saver(), key));
        editor->show();
        QVERIFY(QTest::qWaitForWindowExposed(editor.get()));
        auto *edit = findByName<QWidget>(editor.get(), field)->findChild<QLineEdit *>();
        if (pasted) {
            QApplication::clipboard()->setText(typed);
            edit->setFocus();
            // Pasting replaces the selection; without this the clipboard text would be added to
            // the price already in the field.
            edit->selectAll();
            edit->paste();
        } else {
            typeText(edit, typed);
        }
        QCOMPARE(edit->text(), shown);
        const CombinedRow *row = s.state()->rowByKey(key);
        // Picks the text the field writes to: the quantity, the base price, or the price in
        // another currency. The row keeps the grouped text, so "1,234,567" is expected with its
        // commas and not as a bare number.
        const QString held = field == "lineQty"  ? row->qtyText
                             : currency == "USD" ? row->usdText
                                                 : row->slshText;
        QCOMPARE(held, shown);
    }

    // A currency chosen in the line editor shows the converted price in its field.
    void lineEditorCurrencyButtons()
    {
        Shown s = open(false);
        const quint64 key =
            waitForTask(s.saver()->addPickedLineWithRate(picked(10, "USD", 2), false));
        QTRY_VERIFY(s.state()->rowByKey(key)->itemId.has_value());
        std::unique_ptr<SaleLineEditorDialog> editor(
            new SaleLineEditorDialog(s.screen, s.state(), s.saver(), key));
        editor->show();
        QVERIFY(QTest::qWaitForWindowExposed(editor.get()));
        click(findByName<QWidget>(editor.get(), "lineCurrency_SLSH"));
        // The click may have to wait for a rate before the line changes, so the currency is
        // polled. The price field is read after that.
        QTRY_COMPARE(s.state()->rowByKey(key)->currency, QStringLiteral("SLSH"));
        auto *price = findByName<QWidget>(editor.get(), "linePrice")->findChild<QLineEdit *>();
        // 2 × 8600 = 17,200. The typed 17,250 below is kept as it is, so a hand-typed SLSH price
        // is not rounded to hundreds the way a picked one is.
        QCOMPARE(price->text(), QStringLiteral("17,200"));
        typeText(price, "17250");
        QCOMPARE(price->text(), QStringLiteral("17,250"));
        QCOMPARE(s.state()->rowByKey(key)->slshText, QStringLiteral("17,250"));
    }

    // The amounts a line's body and its payment line carry: exact, rounded once, half away
    // from zero, to the decimals of the line's currency.
    void postedAmounts_data()
    {
        // Three pieces at 0.335 make 1.005, which rounds to 1.01; rounding the price first would
        // give 3 × 0.34 = 1.02. For KWD the same 1.005 fits in three decimals and stays. An empty
        // rateUsed means a base line, whose payment carries no rate.
        QTest::addColumn<QString>("currency");
        QTest::addColumn<QString>("rate");
        QTest::addColumn<QString>("qty");
        QTest::addColumn<QString>("price");
        QTest::addColumn<QString>("unitPrice");
        QTest::addColumn<QString>("amountNative");
        QTest::addColumn<QString>("rateUsed");
        const auto row = [](const char *name, const char *currency, const char *rate,
                            const char *qty, const char *price, const char *unitPrice,
                            const char *amountNative, const char *rateUsed) {
            QTest::newRow(name) << QString(currency) << QString(rate) << QString(qty)
                                << QString(price) << QString(unitPrice) << QString(amountNative)
                                << QString(rateUsed);
        };
        // name, currency, rate, qty, price, "unit_price", "amount_native", "fx_rate_used"
        row("base, half cent", "USD", "1", "1", "1.005", "1.005", "1.01", "");
        row("base, 2.825", "USD", "1", "1", "2.825", "2.825", "2.83", "");
        row("base, three of 0.335", "USD", "1", "3", "0.335", "0.335", "1.01", "");
        // A price in another currency keeps up to six places (a converted price holds its value
        // in the base); the line's payment is its total, rounded once.
        row("two decimals, half", "KES", "129.5", "1", "1.005", "1.005", "1.01", "129.500000");
        row("three decimals", "KWD", "0.307", "1", "1.0005", "1.0005", "1.001", "0.307000");
        row("three decimals, qty 3", "KWD", "0.307", "3", "0.335", "0.335", "1.005", "0.307000");
        row("no decimals", "SLSH", "8600", "2", "8600", "8600.00", "17200.00", "8600.000000");
        row("rate of an exact reverse quote", "KES", "10000", "1", "25000", "25000.00", "25000.00",
            "10000.000000");
        row("10^12", "USD", "1", "1", "1000000000000.005", "1000000000000.005", "1000000000000.01",
            "");
        row("10^12 native", "KES", "129.5", "1", "1000000000000.005", "1000000000000.005",
            "1000000000000.01", "129.500000");
    }
    void postedAmounts()
    {
        QFETCH(QString, currency);
        QFETCH(QString, rate);
        QFETCH(QString, qty);
        QFETCH(QString, price);
        QFETCH(QString, unitPrice);
        QFETCH(QString, amountNative);
        QFETCH(QString, rateUsed);
        Shown s = open(false);
        const Decimal fx = *Decimal::parse(rate);
        CombinedRow row = s.saver()->rowFromPicked(picked(10, "USD"));
        // Priced by hand: no registered price, so no automatic discount.
        row.registeredUsd = Decimal();
        // The fields are set directly, without the saver's conversion, so the price text is taken
        // as already being in the row's currency.
        row.currency = currency;
        row.qtyText = qty;
        if (currency == "USD")
            row.usdText = price;
        else
            row.slshText = price;
        // Stands for a line that is already saved. The bodies are built but not sent, so 77 need
        // not exist on the fake server.
        row.itemId = 77;
        const QJsonObject add = row.buildAddPayload(fx);
        // A base line sends its price under unit_price_usd and other lines under unit_price.
        // Reading the wrong key would give an empty string.
        QCOMPARE(add.value(currency == "USD" ? "unit_price_usd" : "unit_price").toString(),
                 unitPrice);
        const auto payment = SaleEditorLinePayments::paymentBody(*s.state(), row, fx);
        QVERIFY(payment);
        QCOMPARE(payment->value("amount_native").toString(), amountNative);
        QCOMPARE(payment->value("fx_rate_used").toString(), rateUsed);
    }
};

// The Q_OBJECT class lives in a .cpp, so its .moc file has to be included after the class, or the
// program would not link.
MIRVANTO_TEST_MAIN(TestSaleEditorRates)
#include "tst_sale_editor_rates.moc"
