/*
 * Tests how a sale editor settles its base, secondary and enabled currencies, the exchange rates
 * it remembers, and the totals it shows from them. Settings come from the server, an invoice or
 * the device's cached copy, are applied to the currency state, and then decide how rows, symbols
 * and totals read. Rates follow a similar path: the loader asks a fake server, the state remembers
 * usable answers, and an offline cache serves later lookups. The fake server and the cached
 * preferences are shared state, so setup resets the sales data before a test relies on what is or
 * is not cached.
 */
#include "features/admin/sales/data/sales_offline_store.h"
#include "features/admin/sales/editor/sale_editor_layout.h"
#include "features/admin/sales/editor/sale_editor_loader.h"
#include "features/admin/sales/editor/sale_editor_state.h"
#include "platform/preferences_store.h"
#include "sales/sales_test_support.h"
#include "support/fake_server.h"
#include "support/task_wait.h"
#include "support/test_main.h"

#include <QJsonArray>
#include <QTest>

using namespace mirvanto;
using namespace mirvanto::test;

namespace {

// An amount or a rate as the server sends it, a JSON number.
Decimal dec(double v)
{
    // A double that cannot be converted becomes the invalid Decimal, so the helper never reads an
    // empty optional.
    return Decimal::fromDouble(v).value_or(Decimal::invalid());
}

// Flattens the rows to "label: value" strings, so a single list comparison checks labels, values
// and order together.
QStringList detailTexts(const QList<TilloraDocumentDetail> &rows)
{
    QStringList out;
    for (const auto &r : rows)
        out << r.label + QStringLiteral(": ") + r.value;
    return out;
}

} // namespace

// Rates and settings pass through one fake server member, so each test registers the routes it
// needs before it starts a load.
class TestSaleEditorCurrencies : public mirvanto::test::TestCase
{
    Q_OBJECT

protected:
    void setUp() override
    {
        // The server must be listening before its URL is read. QVERIFY returns from this function
        // on failure, so the reset is then skipped.
        QVERIFY(m_server.start());
        resetSales(m_server.url());
    }
    void tearDown() override
    {
        // The server object outlives a single test, so its routes are cleared as well; a leftover
        // reply could otherwise answer the next test.
        m_server.stop();
        m_server.clearRoutes();
    }

private Q_SLOTS:
    void businessSettings_data()
    {
        // An empty cachedBase means that no cached settings are written for that row. The
        // remaining columns are the settings to apply and the values expected afterwards.
        QTest::addColumn<QString>("cachedBase");
        QTest::addColumn<QJsonObject>("settings");
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("secondary");
        QTest::addColumn<QStringList>("lineCurrencies");
        QTest::addColumn<bool>("allowDiscount");
        QTest::addColumn<QString>("baseSymbol");

        // Nothing known of the business: no currency at all, never a dollar.
        QTest::newRow("empty, nothing cached") << "" << QJsonObject{} << ""
                                               << "" << QStringList{} << true << "";
        // Codes are trimmed and upper-cased before they are compared, so " kes " and "Kes" are
        // both KES. A secondary equal to the base counts as none, and KES is listed once.
        QTest::newRow("normalised base, secondary equal to base")
            << "" << QJsonObject{{"base_currency", " kes "}, {"secondary_currency", "Kes"}} << "KES"
            << "" << QStringList{"KES"} << true << "KSh";
        // The discount flag arrives here as the string "false" and discounts stay allowed; the
        // JSON boolean false in the next row does turn them off.
        QTest::newRow("blank base: the device's last read")
            << "kes" << QJsonObject{{"base_currency", "  "}, {"sales_allow_discount", "false"}}
            << "KES"
            << "" << QStringList{"KES"} << true << "KSh";
        // The list reduces to SLSH and SOS once the blank and the repeat are dropped. Line
        // currencies then run base, secondary, rest: USD, SOS, SLSH. The symbol key "usd" matches
        // in any case and its value is trimmed to "US$".
        QTest::newRow("enabled list: repeats, blanks, base missing")
            << ""
            << QJsonObject{{"base_currency", "USD"},
                           {"secondary_currency", "sos"},
                           {"enabled_currencies", QJsonArray{"slsh", " ", "SLSH", "SOS"}},
                           {"sales_allow_discount", false},
                           {"currency_symbols", QJsonObject{{"usd", " US$ "}, {"SOS", ""}}}}
            << "USD"
            << "SOS" << QStringList{"USD", "SOS", "SLSH"} << false << "US$";
        // An empty symbol that is sent explicitly is respected, while a missing key gives the
        // known symbol, as "KSh" in the first KES row.
        QTest::newRow("blank base symbol kept")
            << "" << QJsonObject{{"base_currency", "KES"}, {"base_currency_symbol", ""}} << "KES"
            << "" << QStringList{"KES"} << true << "";
    }
    void businessSettings()
    {
        QFETCH(QString, cachedBase);
        QFETCH(QJsonObject, settings);
        // The cache is filled before the object below is built, because a newly built one already
        // takes its base from there.
        if (!cachedBase.isEmpty())
            PreferencesStore::setString(
                QStringLiteral("business_currency_settings_cache"),
                QStringLiteral(R"({"settings":{"base_currency":"%1"}})").arg(cachedBase));
        SaleEditorCurrencies c;
        // Rates are planted for both possible bases so that the later check proves that applying
        // settings removes the one for the base, which has no use for a stored rate.
        c.fxRates.insert("USD", dec(1.0));
        c.fxRates.insert("KES", dec(1.0));
        c.applyBusinessSettings(settings);
        QTEST(c.baseCurrency, "base");
        QTEST(c.effectiveSecondaryCurrency(), "secondary");
        QTEST(c.lineCurrencies(), "lineCurrencies");
        QTEST(c.allowDiscount, "allowDiscount");
        QTEST(c.baseCurrencySymbol, "baseSymbol");
        QVERIFY(!c.fxRates.contains(c.baseCurrency));
        // value(0) gives an empty string for an empty list, so this also holds in the row where no
        // base is known.
        QCOMPARE(c.enabledCurrencies.value(0), c.baseCurrency);
        QCOMPARE(c.normalizeUiCurrency(QString()), c.baseCurrency);
    }

    // An editor that knows no base (no settings read, none on the device) names no currency,
    // never USD: not before the settings come, not after a failed load, not on a saved line.
    void unknownBaseIsNoDollar()
    {
        SaleEditorState state;
        QCOMPARE(state.currencies.baseCurrency, QString());
        QCOMPARE(state.currencies.lineCurrencies(), QStringList{});
        state.currencies.applyBusinessSettings({{"base_currency", "KES"}});
        // Applying settings changed this object but not the device's cache, so the reset finds
        // nothing cached and KES is gone again.
        state.currencies.resetSettings();
        QCOMPARE(state.currencies.baseCurrency, QString());
        QCOMPARE(state.currencies.uiCurrency, QString());
        QCOMPARE(state.currencies.currencySymbol(state.currencies.baseCurrency), QString());
        // Neither a base nor a rate is passed in and the JSON names no currency. The row keeps an
        // empty code yet still counts as a base line, so its amount goes into the totals.
        const CombinedRow row =
            CombinedRow::fromSaved({{"id", 1}, {"qty", "2"}, {"unit_price_usd", "5"}}, {}, {});
        QCOMPARE(row.currency, QString());
        QVERIFY(row.isBaseLine());
        state.sale = QJsonObject{{"id", 1}, {"status", "DRAFT"}, {"paid_usd", "1"}};
        state.rows = {row};
        const QString shown =
            detailTexts(SaleEditorLayout(state, SalesAccess::admin(), 1600, Qt::blue).totalsRows())
                .join(QStringLiteral("; "));
        QVERIFY2(!shown.contains(u'$') && !shown.contains(QStringLiteral("USD")),
                 qPrintable(shown));
        // 2 at 5 makes 10, less the 1 already paid, leaves 9.00, so the sums work even without a
        // currency name.
        QVERIFY2(shown.contains(QStringLiteral("Balance: 9.00")), qPrintable(shown));
        // No rate is kept or asked for against a base nobody named.
        QVERIFY(!state.currencies.rememberFxRate(QStringLiteral("SLSH"), dec(8600)));
        QCOMPARE(waitForTask(SaleEditorLoader::loadFxRateForCurrency(QPointer(&state), "SLSH")),
                 std::nullopt);
        QCOMPARE(m_server.requestCount(), 0);

        // Once the device has read the business's settings, that base stands in.
        PreferencesStore::setString(QStringLiteral("business_currency_settings_cache"),
                                    R"({"settings":{"base_currency":"KES"}})");
        // The reset reads the cache again, which is how the base written above reaches a state
        // that already exists.
        state.currencies.resetSettings();
        QCOMPARE(state.currencies.baseCurrency, QStringLiteral("KES"));
        QCOMPARE(state.currencies.lineCurrencies(), QStringList{QStringLiteral("KES")});
        // A new object picks up the cached base in its construction, with no settings applied.
        QCOMPARE(SaleEditorCurrencies().uiCurrency, QStringLiteral("KES"));
        // With an empty base argument, fromSaved falls back to the cached base too; the same kind
        // of call earlier gave an empty code because nothing was cached.
        QCOMPARE(CombinedRow::fromSaved({{"id", 2}}, {}, {}).currency, QStringLiteral("KES"));
    }

    // Invoice keys replace the enabled currencies of the business but leave the base alone. The
    // second half checks which rates can be stored and how codes are matched when they are read
    // back.
    void invoiceKeysAndReaders()
    {
        SaleEditorCurrencies c;
        c.applyBusinessSettings({{"base_currency", "USD"},
                                 {"secondary_currency", "SLSH"},
                                 {"enabled_currencies", QJsonArray{"USD", "SLSH", "SOS"}}});
        c.uiCurrency = QStringLiteral("SOS");
        // An invoice without currency keys leaves only the base.
        c.applyFromInvoice({{"id", 3}});
        // SLSH goes as well as SOS: the secondary currency from the business settings does not
        // survive an invoice that names none.
        QCOMPARE(c.lineCurrencies(), QStringList{"USD"});
        // SOS was the chosen currency a moment ago, but it is no longer enabled, so asking for it
        // yields the base.
        QCOMPARE(c.normalizeUiCurrency(QStringLiteral("sos")), QStringLiteral("USD"));
        c.applyFromInvoice({{"enabled_currencies", QJsonArray{"etb"}}});
        QCOMPARE(c.normalizeUiCurrency(QStringLiteral(" etb ")), QStringLiteral("ETB"));
        QCOMPARE(c.currencySymbol(QStringLiteral("usd")), QStringLiteral("$"));

        // Rates: 1 for the base and an empty code; a rate only once learnt; bad rates ignored.
        QCOMPARE(c.fxRateForCurrency(QString()), std::optional<Decimal>(dec(1.0)));
        QCOMPARE(c.fxRateForCurrency(QStringLiteral(" usd")), std::optional<Decimal>(dec(1.0)));
        QCOMPARE(c.fxRateForCurrency(QStringLiteral("ETB")), std::nullopt);
        // The base is worth 1 of itself, so a stored rate for it is refused, whatever the figure.
        QVERIFY(!c.rememberFxRate(QStringLiteral("USD"), dec(2)));
        // Zero and negative rates are refused with a false return, and the lookup after them
        // confirms that nothing was stored.
        QVERIFY(!c.rememberFxRate(QStringLiteral("ETB"), dec(0)));
        QVERIFY(!c.rememberFxRate(QStringLiteral("ETB"), dec(-3)));
        QCOMPARE(c.fxRateForCurrency(QStringLiteral("ETB")), std::nullopt);
        // The rate is stored under the normalised code, so "etb", "ETB" and a code padded with
        // blanks or a tab all find the same 57.25.
        QVERIFY(c.rememberFxRate(QStringLiteral("etb"), dec(57.25)));
        QCOMPARE(c.fxRateForCurrency(QStringLiteral("ETB")), std::optional<Decimal>(dec(57.25)));
        QCOMPARE(c.fxRateForCurrency(QStringLiteral(" etb\t")), std::optional<Decimal>(dec(57.25)));
        // The base is told in any case and blanks, and no other code passes for it.
        QVERIFY(c.isBaseCurrency(QStringLiteral("USD")));
        QVERIFY(c.isBaseCurrency(QStringLiteral(" usd ")));
        QVERIFY(c.isBaseCurrency(QStringLiteral("Usd")));
        QVERIFY(!c.isBaseCurrency(QStringLiteral("ETB")));
        // Blanks are trimmed at the ends but not removed from the middle, so "US D" is a different
        // code.
        QVERIFY(!c.isBaseCurrency(QStringLiteral("US D")));
        // An empty code is not the base, although fxRateForCurrency gives it the rate 1; the two
        // answers must not be used in place of each other.
        QVERIFY(!c.isBaseCurrency(QString()));
        // ... and written to the offline cache for later offline lookups.
        QVERIFY(SalesOfflineStore::loadFxRate("USD", "ETB"));
    }

    // The server's reply must carry "rate"; the offline cache also accepts "fx_rate". A rate
    // that is nowhere stays missing.
    void rateLookups()
    {
        SaleEditorState state;
        state.currencies.applyBusinessSettings({{"base_currency", "USD"}});
        QPointer<SaleEditorState> guard(&state);
        // This reply carries "fx_rate" and no "rate", so the online lookups below yield nothing
        // although a figure did arrive.
        m_server.on("GET", "payments/fxrates/latest/?quote=SLSH",
                    FakeReply::json(200, QJsonObject{{"base", "USD"}, {"fx_rate", "8500"}}));
        m_server.on("GET", "payments/fxrates/latest/?quote=SOS",
                    FakeReply::json(200, QJsonObject{{"rate", "571"}}));
        m_server.on("GET", "payments/fxrates/latest/?quote=ETB", FakeReply::json(500, "{}"));

        QCOMPARE(waitForTask(SaleEditorLoader::loadFxRateForCurrency(guard, "SLSH")), std::nullopt);
        QCOMPARE(waitForTask(SaleEditorLoader::reloadFxRateForCurrency(guard, "SLSH")),
                 std::nullopt);
        // The service cached the reply's figure, which the offline lookup accepts.
        QCOMPARE(SaleEditorLoader::loadCachedFxRateForCurrency(guard, "slsh"),
                 std::optional<Decimal>(dec(8500)));
        // After the cached lookup the rate is also in the state, so editor code that reads it from
        // there sees 8500.
        QCOMPARE(state.currencies.fxRateForCurrency("SLSH"), std::optional<Decimal>(dec(8500)));

        QCOMPARE(waitForTask(SaleEditorLoader::loadFxRateForCurrency(guard, "sos")),
                 std::optional<Decimal>(dec(571)));
        // The count starts again here, so the checks below cover just the lookups that follow.
        m_server.clearRequests();
        // Known now: no second request.
        QCOMPARE(waitForTask(SaleEditorLoader::loadFxRateForCurrency(guard, "SOS")),
                 std::optional<Decimal>(dec(571)));
        QCOMPARE(m_server.requestCount(), 0);

        // The failed reply gives no rate, and the cached lookup after it finds none either, so a
        // failure leaves no substitute such as 1 behind.
        QCOMPARE(waitForTask(SaleEditorLoader::loadFxRateForCurrency(guard, "ETB")), std::nullopt);
        QCOMPARE(SaleEditorLoader::loadCachedFxRateForCurrency(guard, "ETB"), std::nullopt);
        QCOMPARE(waitForTask(SaleEditorLoader::loadFxRateForCurrency(guard, "USD")),
                 std::optional<Decimal>(dec(1.0)));
        // The one request is the failed ETB lookup. SOS was already remembered, the cached lookup
        // stays offline, and the base is answered as 1 without asking.
        QCOMPARE(m_server.requestCount(), 1);
    }

    // One settings load must reach several parts of the state: the rows on screen, the line
    // currencies, the rate of the secondary currency and the receipt account.
    void settingsLoad()
    {
        SaleEditorState state;
        m_server.on("GET", "business-settings/me/",
                    FakeReply::json(200, QJsonObject{{"base_currency", "USD"},
                                                     {"secondary_currency", "SLSH"},
                                                     {"enabled_currencies", QJsonArray{"SLSH"}},
                                                     {"default_sales_receipt_account", "4"}}));
        m_server.on("GET", "payments/fxrates/latest/",
                    FakeReply::json(200, QJsonObject{{"rate", "8,500"}}));
        // A line shown before any base was known takes the one that arrives.
        state.rows = {CombinedRow::fromSaved({{"id", 1}, {"unit_price_usd", "5"}}, {}, {})};
        QCOMPARE(state.rows.first().currency, QString());
        waitForTask(SaleEditorLoader::loadBusinessSettings(QPointer(&state)));
        QCOMPARE(state.rows.first().currency, QStringLiteral("USD"));
        QVERIFY(state.rows.first().isBaseLine());
        // The enabled list named just SLSH, yet the base is added and comes first.
        QCOMPARE(state.currencies.lineCurrencies(), (QStringList{"USD", "SLSH"}));
        // The load also fetches the secondary's rate, and the thousands separator in "8,500" is
        // accepted.
        QCOMPARE(state.currencies.secondaryFxRate, std::optional<Decimal>(dec(8500)));
        // The account id arrives as the string "4" and is read as a number.
        QCOMPARE(state.payments.settingsReceiptAccountId, std::optional<qint64>(4));

        // No reply and no cache: nothing changes.
        m_server.on("GET", "business-settings/me/", FakeReply::json(500, "{}"));
        waitForTask(SaleEditorLoader::loadBusinessSettings(QPointer(&state)));
        QCOMPARE(state.currencies.effectiveSecondaryCurrency(), QStringLiteral("SLSH"));
    }

    // A new editor while the server hangs: the settings the device last read give the base
    // currency at once, so nothing is shown in dollars before the answer comes.
    void cachedSettingsStandWhileTheServerHangs()
    {
        SalesOfflineStore::cacheBusinessSettings(
            QJsonObject{{"base_currency", "KES"},
                        {"enabled_currencies", QJsonArray{"KES", "USD"}},
                        {"currency_symbols", QJsonObject{{"KES", "KSh"}}}});
        // The delay keeps the reply outstanding while the checks below run, so what they see
        // cannot come from the server.
        m_server.on("GET", "business-settings/me/",
                    FakeReply::json(200, QJsonObject{{"base_currency", "KES"}}).delayed(1500));
        SaleEditorState state;
        // A QCoro task starts at once and runs to its first suspension, so the checks can run
        // while the request is pending. The task is kept in a variable so that it can be awaited
        // later.
        QCoro::Task<> loading = SaleEditorLoader::loadBusinessSettings(QPointer(&state));
        QCOMPARE(state.currencies.baseCurrency, QStringLiteral("KES"));
        QCOMPARE(state.moneyText(Decimal(), state.currencies.baseCurrency),
                 state.moneyText(Decimal(), QStringLiteral("KES")));
        QVERIFY(!state.moneyText(Decimal(), state.currencies.baseCurrency).contains(u'$'));
        // The task can be moved but not copied. Waiting here lets the late reply be applied while
        // the state still exists, and shows that the base does not change.
        waitForTask(std::move(loading));
        QCOMPARE(state.currencies.baseCurrency, QStringLiteral("KES"));
    }

    // The totals list shows each used currency and its rate; a missing rate reads "Not
    // available" and adds nothing to the base totals (never converted at 1).
    void totalsWithMissingRate()
    {
        SaleEditorState state;
        state.currencies.applyBusinessSettings(
            {{"base_currency", "USD"},
             {"enabled_currencies", QJsonArray{"USD", "SLSH", "SOS", "ETB"}}});
        // SLSH gets a rate, while SOS and ETB stay without one. SOS is used by a row below; ETB is
        // enabled but unused.
        state.currencies.rememberFxRate("SLSH", dec(8000));
        state.sale = QJsonObject{{"id", 1}, {"status", "DRAFT"}, {"paid_usd", "1"}};
        // The second and third rows have no quantity and count as one unit, which is why their
        // totals equal their unit prices.
        state.rows = {
            CombinedRow::fromSaved(
                {{"id", 1}, {"product", 1}, {"qty", "2"}, {"unit_price_usd", "5"}}, "USD", {}),
            CombinedRow::fromSaved(
                {{"id", 2}, {"product", 2}, {"unit_currency", "SLSH"}, {"unit_price", "16000"}},
                "USD", dec(8000.0)),
            CombinedRow::fromSaved(
                {{"id", 3}, {"product", 3}, {"unit_currency", "SOS"}, {"unit_price", "5700"}},
                "USD", std::nullopt)};
        // USD gives 2 × 5 = 10 and SLSH gives 16,000 / 8,000 = 2. SOS has no rate and adds
        // nothing, so the total is 12; converting it at 1 would give 5,712.
        QCOMPARE(state.editorGrandUsd().toDouble(), 12.0);
        const SaleEditorLayout layout(state, SalesAccess::admin(), 1600, Qt::blue);
        // The order of the rows is part of the check. SOS still shows its own total although it is
        // left out of the subtotal, ETB has no row because no line uses it, and the balance is 12
        // less the 1 paid.
        QCOMPARE(detailTexts(layout.totalsRows()),
                 (QStringList{"Total USD: 10.00$", "Total SLSH: 16,000SLSH", "Total SOS: 5,700SOS",
                              "Subtotal: 12.00$", "Discount: 0%", "Amount Paid: 1.00$",
                              "Balance: 11.00$", "FX SLSH: 1 USD = SLSH 8,000",
                              "FX SOS: Not available"}));
    }

private:
    FakeServer m_server;
};

// The class uses Q_OBJECT inside a .cpp file, so the generated .moc has to be included after its
// definition.
MIRVANTO_TEST_MAIN(TestSaleEditorCurrencies)
#include "tst_sale_editor_currencies.moc"
