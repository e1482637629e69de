// The inventory money display: how amounts are written (conversion, symbols, decimals,
// compact form) and how the scope works the display currency out from the business settings,
// the user's settings and the latest rate, newest load winning.

#include "core/currency/tillora_currency_state.h"
#include "core/network/api_client.h"
#include "features/admin/inventory/inventory_currency_scope.h"
#include "platform/preferences_store.h"
#include "support/fake_server.h"
#include "support/network_watch.h"
#include "support/task_wait.h"
#include "support/test_main.h"

#include <QAtomicInt>
#include <QJsonArray>
#include <QTest>

#include <memory>

using namespace mirvanto;
using namespace mirvanto::test;

namespace {

// Builds a loaded display value without a scope or server, for the amount and label tests. A null
// `rate` leaves the field as it was default-constructed, which is not the same case as the text
// "0", a rate that is present but unusable. Every call allocates its own symbol map, even an empty
// one, so two calls with equal arguments still differ by pointer; readersAreToldOfRealChanges
// relies on this.
InventoryCurrencyData data(bool conversion, const QString &base, const QString &view,
                           const char *rate, QHash<QString, QString> symbols = {},
                           bool compact = false)
{
    InventoryCurrencyData d;
    d.loaded = true;
    d.conversionEnabled = conversion;
    d.compact = compact;
    d.baseCurrency = base;
    d.viewCurrency = view;
    if (rate) d.rate = Decimal::parse(QString::fromLatin1(rate));
    d.symbols = std::make_shared<const QHash<QString, QString>>(std::move(symbols));
    return d;
}

// The settings body served both by business-settings/me/ and by the product config it falls back
// to. Only SLSH gets a business symbol here, so a "$" in an expected text comes from the built-in
// symbols.
QJsonObject settings(const QString &base, const QJsonArray &enabled, bool autoExchange = true)
{
    return QJsonObject{{"base_currency", base},
                       {"enabled_currencies", enabled},
                       {"auto_currency_exchange_enabled", autoExchange},
                       {"currency_symbols", QJsonObject{{"SLSH", "Sh"}}}};
}

} // namespace

// QTest::addColumn and QFETCH carry the value through the meta-type system, and the macro has to
// stand at global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(InventoryCurrencyData)

class TestInventoryCurrency : public mirvanto::test::TestCase
{
    Q_OBJECT

private:
    FakeServer m_server;
    // Declared after the server, so it is destroyed first and does not outlive the server it asks.
    std::unique_ptr<InventoryCurrencyScope> m_scope;

protected:
    // Registers only the profile and the rate. There is no settings route here, so a test that
    // loads a scope has to add its own before calling loadScope; registering a path again replaces
    // the reply given here.
    void setUp() override
    {
        QVERIFY(m_server.start());
        ApiClient::setServerAddress(m_server.url());
        ApiClient::setAuthToken(QStringLiteral("t"));
        m_server.on("GET", "accounts/profile/",
                    FakeReply::json(200, QJsonObject{{"auto_exchange_money_display", true},
                                                     {"compact_money_display", false}}));
        m_server.on("GET", "payments/fxrates/latest/",
                    FakeReply::json(200, QJsonObject{{"rate", "8500"}}));
    }
    void tearDown() override
    {
        // A scope's second load (its first load changes the settings) may still be asking: let
        // it end here, or its request lands in the next case's record.
        QTRY_VERIFY_WITH_TIMEOUT(NetworkWatch::idle(), 10000);
        // The scope goes before the server stops, so nothing is left to send a request to a closed
        // address. For tests that built no scope the pointer is already null and this does
        // nothing.
        m_scope.reset();
        m_server.stop();
        m_server.clearRoutes();
        m_server.clearRequests();
    }

    // The scope starts its first load on construction, so routes and the stored currency choice
    // must be in place before this call. The returned reference belongs to m_scope and ends with
    // it.
    const InventoryCurrencyData &loadScope()
    {
        m_scope = std::make_unique<InventoryCurrencyScope>();
        // On a timeout QTRY_VERIFY runs a bare `return;`, which would not compile in a function
        // returning a reference. The lambda absorbs it: the failure is recorded, and loadScope
        // still returns whatever data there is.
        [&] { QTRY_VERIFY(m_scope->data().loaded); }();
        return m_scope->data();
    }

private Q_SLOTS:
    // ---- Writing amounts -----------------------------------------------------------------

    void money_data()
    {
        QTest::addColumn<InventoryCurrencyData>("currency");
        QTest::addColumn<QJsonValue>("value");
        // What the caller asks for, separate from the user's setting held in the currency value.
        // The short form needs both, so the rows below cover each one switched on without the
        // other.
        QTest::addColumn<bool>("compact");
        QTest::addColumn<QString>("text");

        const auto usd = data(false, "USD", "USD", nullptr);
        // The user's compact setting is on here, so this value serves both the full and the short
        // form: 12.5 * 8500 = 106250, written "106,250Sh" when compact is not asked and "106KSh"
        // when it is.
        const auto slsh = data(true, "USD", "SLSH", "8500", {{"SLSH", "Sh"}}, true);
        QTest::newRow("base, no conversion") << usd << QJsonValue(1234.5) << false << "1,234.50$";
        QTest::newRow("converted, no decimals") << slsh << QJsonValue(12.5) << false << "106,250Sh";
        QTest::newRow("converted, compact") << slsh << QJsonValue(12.5) << true << "106KSh";
        QTest::newRow("a numeric text") << usd << QJsonValue("12.5") << false << "12.50$";
        // Unreadable and null values are written as zero in the currency's usual form, so a table
        // cell does not end up empty.
        QTest::newRow("a text without a number") << usd << QJsonValue("n/a") << false << "0.00$";
        QTest::newRow("null") << usd << QJsonValue() << false << "0.00$";
        // The sign stays in front and the size decides: -2500 / 1000 = -2.5, which keeps its one
        // decimal, while 106.25 thousand above is cut to 106.
        QTest::newRow("negative compact") << data(false, "USD", "USD", nullptr, {}, true)
                                          << QJsonValue(-2500) << true << "-2.5K$";
        QTest::newRow("below a thousand is not compacted")
            << data(false, "USD", "USD", nullptr, {}, true) << QJsonValue(999.5) << true
            << "999.50$";
        QTest::newRow("compact asked, user setting off")
            << usd << QJsonValue(2500) << true << "2,500.00$";
        QTest::newRow("an unknown code: itself as symbol, two decimals")
            << data(false, "ABC", "ABC", nullptr) << QJsonValue(10) << false << "10.00ABC";
        // 100000 * 0.000117 = 11.7, written with the two decimals of USD. The symbol map does have
        // a USD entry, but one of blanks only, and that must count as missing.
        QTest::newRow("a blank business symbol falls back to the built-in one")
            << data(true, "SLSH", "USD", "0.000117", {{"USD", "  "}}) << QJsonValue(100000) << false
            << "11.70$";
        // Multiplying by this rate would show every amount as 0. It is treated like a missing rate
        // instead, so the 3 stays in USD with the USD symbol.
        QTest::newRow("a rate of 0 keeps the base")
            << data(true, "USD", "SLSH", "0", {{"SLSH", "Sh"}}) << QJsonValue(3) << false
            << "3.00$";
        QTest::newRow("conversion off ignores the rate")
            << data(false, "USD", "SLSH", "8500", {{"SLSH", "Sh"}}) << QJsonValue(3) << false
            << "3.00$";
        // No base known (no settings read, none on the device): the amount alone.
        QTest::newRow("blank codes name no currency")
            << data(false, " ", " ", nullptr) << QJsonValue(1) << false << "1.00";
        // Converted exactly, rounded once: 0.145 * 100 is 14.5 (14.499999999999998 in doubles).
        QTest::newRow("converted exactly, then rounded")
            << data(true, "USD", "SLSH", "100", {{"SLSH", "Sh"}}) << QJsonValue("0.145") << false
            << "15Sh";
    }
    // Runs once for each row of money_data. QFETCH finds a column by its name and type, so a
    // column changed there has to change here too.
    void money()
    {
        QFETCH(InventoryCurrencyData, currency);
        QFETCH(QJsonValue, value);
        QFETCH(bool, compact);
        QFETCH(QString, text);
        QCOMPARE(currency.money(value, compact), text);
    }

    // Labels follow the currency actually shown, not the one chosen. A default-constructed value
    // names none and leaves the title alone; codes are trimmed and upper-cased; and with
    // conversion on but no rate the label stays on USD, so a heading cannot say SLSH above amounts
    // in USD.
    void labelsFollowTheDisplayCurrency()
    {
        QCOMPARE(InventoryCurrencyData().columnLabel("Value"), QString("Value"));
        const auto converted = data(true, "usd", " slsh ", "8500");
        QCOMPARE(converted.columnLabel("Value"), QString("Value (SLSH)"));
        QCOMPARE(data(true, "USD", "SLSH", nullptr).displayCurrencyLabel(), QString("USD"));
    }

    // Readers are told of every load (a new symbol map), never of an identical value.
    void readersAreToldOfRealChanges()
    {
        InventoryCurrency carrier(data(false, "USD", "USD", nullptr));
        int told = 0;
        connect(&carrier, &InventoryCurrency::changed, this, [&told] { ++told; });
        // The same value with the same symbol map pointer, so no signal goes out.
        carrier.setData(carrier.data());
        QCOMPARE(told, 0);
        // Equal in content to the value before, but `data` made a new map, and that alone counts
        // as a new load.
        carrier.setData(data(false, "USD", "USD", nullptr));
        QCOMPARE(told, 1);
        InventoryCurrencyData other = carrier.data();
        // The copy shares the carrier's symbol map, so the rate is the only difference and must be
        // enough to raise the signal.
        other.rate = Decimal::fromInt(2);
        carrier.setData(other);
        QCOMPARE(told, 2);

        auto *page = new QWidget;
        carrier.setContent(page);
        int pageTold = 0;
        // Registering does not call the reader by itself: the count is 1 after the single setData
        // below. The present value has to be read with `of`, which here finds the rate set before
        // the page was added.
        InventoryCurrency::watch(page, [&pageTold] { ++pageTold; });
        QCOMPARE(InventoryCurrency::of(page).rate, std::optional<Decimal>(Decimal::fromInt(2)));
        carrier.setData(data(true, "USD", "SLSH", "8500"));
        QCOMPARE(pageTold, 1);
        // A null widget is allowed and gives a value that is not loaded.
        QVERIFY(!InventoryCurrency::of(nullptr).loaded);
    }

    // ---- The scope -------------------------------------------------------------------------

    void scopeCases_data()
    {
        QTest::addColumn<QJsonObject>("business");
        QTest::addColumn<bool>("userAutoExchange");
        QTest::addColumn<QString>("storedChoice");
        QTest::addColumn<QString>("label");
        // Compared only as zero or not zero, since a second load may ask for the rate again.
        QTest::addColumn<int>("rateRequests");
        QTest::addColumn<QString>("ten");

        const QJsonArray both{"USD", "SLSH"};
        // 10 * 8500 = 85000, written without decimals. This is the one row where both switches are
        // on and the choice is offered, so the only one that may ask for a rate.
        QTest::newRow("converted into the user's choice") << settings("USD", both) << true << "SLSH"
                                                          << "SLSH" << 1 << "85,000Sh";
        QTest::newRow("business exchange off") << settings("USD", both, false) << true << "SLSH"
                                               << "USD" << 0 << "10.00$";
        QTest::newRow("user exchange off") << settings("USD", both) << false << "SLSH"
                                           << "USD" << 0 << "10.00$";
        QTest::newRow("choice not offered by the business")
            << settings("USD", QJsonArray{"USD"}) << true << "EUR"
            << "USD" << 0 << "10.00$";
    }
    void scopeCases()
    {
        QFETCH(QJsonObject, business);
        QFETCH(bool, userAutoExchange);
        QFETCH(QString, storedChoice);
        QFETCH(QString, label);
        QFETCH(int, rateRequests);
        QFETCH(QString, ten);
        // Stored before loadScope, because the scope's first load already works with this choice.
        PreferencesStore::setString(TilloraCurrencyState::kStorageKey, storedChoice);
        m_server.on("GET", "business-settings/me/", FakeReply::json(200, business));
        m_server.on(
            "GET", "accounts/profile/",
            FakeReply::json(200, QJsonObject{{"auto_exchange_money_display", userAutoExchange}}));

        const InventoryCurrencyData &d = loadScope();
        // Waits for a possible second load as well, so that the label, the amount and the recorded
        // requests are read once things have settled.
        QTRY_VERIFY_WITH_TIMEOUT(NetworkWatch::idle(), 10000);
        QCOMPARE(d.displayCurrencyLabel(), label);
        QCOMPARE(d.money(10), ten);
        const auto rates = m_server.requestsTo("GET", "payments/fxrates/latest/");
        // The first load's settings changes start a second one, which asks again.
        QCOMPARE(rates.isEmpty(), rateRequests == 0);
        if (rateRequests) {
            QCOMPARE(rates.first().queryValue("base"), QString("USD"));
            QCOMPARE(rates.first().queryValue("quote"), QString("SLSH"));
        }
        // A choice the business does not offer is also replaced on the device, by USD, not just
        // ignored for this display.
        if (storedChoice == "EUR")
            QCOMPARE(PreferencesStore::getString(TilloraCurrencyState::kStorageKey),
                     std::optional<QString>("USD"));
    }

    void aFailedOrZeroRateKeepsTheBase_data()
    {
        QTest::addColumn<FakeReply>("reply");
        QTest::newRow("500") << FakeReply::json(500, QJsonObject{{"detail", "down"}});
        QTest::newRow("zero") << FakeReply::json(200, QJsonObject{{"rate", "0"}});
        QTest::newRow("not a number") << FakeReply::json(200, QJsonObject{{"fx_rate", "abc"}});
        // The number is the right one but sits in a list instead of an object, so it must not be
        // picked up as a rate.
        QTest::newRow("a list") << FakeReply::json(200, QJsonArray{8500});
    }
    void aFailedOrZeroRateKeepsTheBase()
    {
        QFETCH(FakeReply, reply);
        PreferencesStore::setString(TilloraCurrencyState::kStorageKey, "SLSH");
        m_server.on("GET", "business-settings/me/",
                    FakeReply::json(200, settings("USD", QJsonArray{"USD", "SLSH"})));
        m_server.on("GET", "payments/fxrates/latest/", reply);
        const InventoryCurrencyData &d = loadScope();
        // The two flags differ on purpose: the settings still allow conversion, but without a
        // usable rate canConvert is false, and label and amount both fall back to USD.
        QVERIFY(d.conversionEnabled);
        QVERIFY(!d.canConvert());
        QCOMPARE(d.columnLabel("Value"), QString("Value (USD)"));
        QCOMPARE(d.money(10), QString("10.00$"));
    }

    void settingsFallBackToTheProductConfig()
    {
        m_server.on("GET", "business-settings/me/", FakeReply::htmlErrorPage(502));
        // The same body shape as the business settings, here with SLSH as base and only currency,
        // so 1500 is written as it is, without conversion or decimals.
        m_server.on("GET", "products/products/config/",
                    FakeReply::json(200, settings("SLSH", QJsonArray{"SLSH"})));
        const InventoryCurrencyData &d = loadScope();
        QCOMPARE(d.baseCurrencyLabel(), QString("SLSH"));
        QCOMPARE(d.money(1500), QString("1,500Sh"));
    }

    // Nothing read and nothing on the device: amounts name no currency, never a dollar.
    void bothSettingsFailingNamesNoCurrency()
    {
        m_server.on("GET", "business-settings/me/", FakeReply::json(500, QJsonObject{}));
        m_server.on("GET", "products/products/config/", FakeReply::dropped());
        // loadScope waits for `loaded`, so a load whose two settings requests both fail must still
        // finish and publish a value. With no currencies known there is no pair to ask a rate for,
        // hence no rate request below.
        const InventoryCurrencyData &d = loadScope();
        QVERIFY(!d.conversionEnabled);
        QCOMPARE(d.displayCurrencyLabel(), QString());
        QCOMPARE(d.columnLabel("Value"), QString("Value"));
        QCOMPARE(d.money(10), QString("10.00"));
        QCOMPARE(m_server.requestsTo("GET", "payments/fxrates/latest/").size(), 0);
    }

    // A load that started earlier but answers later is dropped.
    void theNewestLoadWins()
    {
        m_server.on("GET", "business-settings/me/",
                    FakeReply::json(200, settings("USD", QJsonArray{"USD"})));
        loadScope();
        // A second load started by the first one must end before the count is taken. Otherwise its
        // request could raise `before + 1` too early or use up the slow reply meant for the first
        // reload.
        QTRY_VERIFY(NetworkWatch::idle());
        const int before = m_server.requestsTo("GET", "business-settings/me/").size();

        // Shared with the route handler, which the server keeps after this scope's local variables
        // are gone.
        auto served = std::make_shared<QAtomicInt>(0);
        m_server.on("GET", "business-settings/me/", [served](const FakeRequest &) {
            QJsonObject reply = settings("USD", QJsonArray{"USD"});
            // fetchAndAddOrdered returns the count before adding, so the first request sees 0 and
            // gets the delayed OLD$ reply; later ones get NEW$ at once.
            if (served->fetchAndAddOrdered(1) == 0) {
                reply.insert("base_currency_symbol", "OLD$");
                return FakeReply::json(200, reply).delayed(300);
            }
            reply.insert("base_currency_symbol", "NEW$");
            return FakeReply::json(200, reply);
        });
        NetworkWatch watch;
        m_scope->reload();
        // The first reload's request must have reached the server before the second reload starts,
        // or the two could swap and the delay would fall on the newer load.
        QTRY_COMPARE(m_server.requestsTo("GET", "business-settings/me/").size(), before + 1);
        m_scope->reload();
        QTRY_COMPARE(m_scope->data().money(1), QString("1.00NEW$"));
        // The older reply arrives afterwards and changes nothing.
        QTRY_COMPARE(watch.finished("business-settings/me/"), 2);
        QTRY_VERIFY(NetworkWatch::idle());
        // Lets queued work from the late reply run before the last comparison, which would
        // otherwise pass too early.
        QCoreApplication::processEvents();
        QCOMPARE(m_scope->data().money(1), QString("1.00NEW$"));
    }

    // A change of the display currency loads again; a branch change does not.
    void reloadsOnCurrencyChangesOnly()
    {
        PreferencesStore::setString(TilloraCurrencyState::kStorageKey, "USD");
        m_server.on("GET", "business-settings/me/",
                    FakeReply::json(200, settings("USD", QJsonArray{"USD", "SLSH"})));
        loadScope();
        QCOMPARE(m_scope->data().displayCurrencyLabel(), QString("USD"));
        const int loads = m_scope->loadCount();
        ApiClient::setBranchId(4);
        QCOMPARE(m_scope->loadCount(), loads);
        // waitForTask ends with the selection itself; the reload it sets off finishes later, so
        // the label is polled. The amount is then 2 * 8500 = 17000.
        waitForTask(TilloraCurrencyState::selectCurrency(QStringLiteral("SLSH")));
        QTRY_COMPARE(m_scope->data().displayCurrencyLabel(), QString("SLSH"));
        QCOMPARE(m_scope->data().money(2), QString("17,000Sh"));
    }
};

// The .moc include below has to follow the class, because a Q_OBJECT class declared in a source
// file needs its meta-object code compiled in the same unit.
MIRVANTO_TEST_MAIN(TestInventoryCurrency)
#include "tst_inventory_currency.moc"
