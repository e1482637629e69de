/*
 * Checks currency handling from the built-in table and reply parsing up to the widget scope that
 * turns amounts into text. Table-driven tests feed JSON or hand-built display data straight to the
 * parsers and the formatter. The others put replies on a local fake server, start a fetch or a
 * scope, and wait for it to settle. Every test has its own server, while preferences and the
 * currency, business and user state are reached through static calls, so seeds must be in place
 * before a scope is made.
 */
#include "core/business/tillora_business_settings_state.h"
#include "core/currency/tillora_currency_state.h"
#include "core/currency/tillora_fx_rates.h"
#include "core/network/api_client.h"
#include "core/user/tillora_user_settings_state.h"
#include "platform/preferences_store.h"
#include "shared/data/tillora_currencies.h"
#include "shared/data/tillora_currency_display_data.h"
#include "shared/widgets/tillora_currency_display_scope.h"

#include "support/fake_server.h"
#include "support/task_wait.h"
#include "support/test_main.h"

#include <QCoroTask>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QSet>

#include <algorithm>

using namespace mirvanto;
using mirvanto::test::FakeReply;
using mirvanto::test::FakeServer;

namespace {

// Display data in the shape the scope builds it: base, display, rates, compact, exchange.
TilloraCurrencyDisplayData displayData(const QString &base, const QString &display,
                                       const QHash<QString, double> &extraRates, bool compact,
                                       bool autoExchange = true)
{
    TilloraCurrencyDisplayData d;
    // Until this is set the formatter answers "..." in place of an amount.
    d.loaded = true;
    d.autoExchange = autoExchange;
    d.compact = compact;
    d.baseCurrency = base;
    d.displayCurrency = display;
    // The tables below write rates as number literals: each is read as its shortest decimal.
    for (auto it = extraRates.cbegin(); it != extraRates.cend(); ++it)
        d.rates.insert(it.key(), *Decimal::fromDouble(it.value()));
    // Inserted last so that the base has rate 1 even if the table passed in names it too.
    d.rates.insert(base, Decimal::fromInt(1));
    return d;
}

} // namespace

// QTest runs a slot ending in _data before the slot of the same name and calls that slot once per
// row, so the names must stay paired.
class CurrencyTest : public mirvanto::test::TestCase
{
    Q_OBJECT

protected:
    void setUp() override;
    void tearDown() override;

private Q_SLOTS:
    // The built-in table and its lookups.
    void builtInTable();
    void builtInRows_data();
    void builtInRows();
    void lookups();
    void optionFromMap_data();
    void optionFromMap();
    void normalize_data();
    void normalize();

    // Business settings and the bundle.
    void settingsFromMap_data();
    void settingsFromMap();
    void settingsWithoutABaseTakeTheDevicesBase();
    void enabledOptions();
    void fetchReplyShapes_data();
    void fetchReplyShapes();
    void bundleHidesSettingsFailureOnly();
    void settingsFallBackToProductsConfig();
    void settingsReadOnceForReadersWaitingTogether();

    // The money formatter.
    void money_data();
    void money();
    void valueInCurrency_data();
    void valueInCurrency();
    void labelsAndSymbols();
    void fxRateFromReply_data();
    void fxRateFromReply();

    // The scope.
    void scopeLoadsSettingsAndRates();
    void scopeWithoutExchangeIgnoresStoredChoice();
    void scopeReplacesDisabledChoice();
    void scopeFailureFallsBack();
    void scopeKeepsTheBaseAcrossARestartOffline();
    void scopeAsksLastRatesBesideSettings();
    void displayCurrencyChangeRedrawsWidgetInScope();
    void noScopeGivesPlaceholder();

private:
    void serveBusiness(const char *settingsJson, bool userAutoExchange = true);

    // Made in setUp and released in tearDown, so tests can replace replies without touching one
    // another's routes.
    std::unique_ptr<FakeServer> m_server;
};

void CurrencyTest::setUp()
{
    m_server = std::make_unique<FakeServer>();
    QVERIFY(m_server->start());
    // Requests go to this test's server from here on; a scope or fetch started earlier would ask
    // another address.
    ApiClient::setServerAddress(m_server->url());
}

void CurrencyTest::tearDown()
{
    // Stopped before it is released. A test may have stopped it already, as the offline restart
    // does.
    m_server->stop();
    m_server.reset();
}

// Serves the three reads a scope test relies on: business settings, as given; the user's profile;
// and exchange rates. Replies can be replaced afterwards by registering the same path again.
void CurrencyTest::serveBusiness(const char *settingsJson, bool userAutoExchange)
{
    m_server->on("GET", "business-settings/me/", FakeReply::json(200, QByteArray(settingsJson)));
    QJsonObject profile;
    profile.insert(QStringLiteral("auto_exchange_money_display"), userAutoExchange);
    // Keeps amounts in full, so scope tests expect 12,345,000SLSH and not 12.3MSLSH.
    profile.insert(QStringLiteral("compact_money_display"), false);
    m_server->on("GET", "accounts/profile/", FakeReply::json(200, profile));
    // The answer depends on the quote alone, whatever the base. One rate comes as text under
    // "rate" and the other as a number under "fx_rate", so both reply shapes are read; other
    // quotes get a 404.
    m_server->on("GET", "payments/fxrates/latest/", [](const test::FakeRequest &r) {
        const QString quote = r.queryValue(QStringLiteral("quote"));
        if (quote == u"SLSH") return FakeReply::json(200, "{\"rate\": \"10000\"}");
        if (quote == u"KES") return FakeReply::json(200, "{\"fx_rate\": 130}");
        return FakeReply::json(404, "{\"detail\": \"Not found.\"}");
    });
}

// ---- Built-in table ---------------------------------------------------------------------

void CurrencyTest::builtInTable()
{
    const auto &rows = TilloraCurrencies::builtIn();
    // Adding or removing a currency means changing this count and the one for distinct codes
    // below.
    QCOMPARE(rows.size(), 70);
    QCOMPARE(rows.first().code, QStringLiteral("USD"));
    QCOMPARE(rows.last().code, QStringLiteral("BWP"));
    QSet<QString> codes;
    for (const auto &row : rows) {
        codes.insert(row.code);
        QVERIFY2(row.countryCode.size() == 2, qPrintable(row.code));
        QVERIFY(!row.name.isEmpty() && !row.country.isEmpty() && !row.symbol.isEmpty());
    }
    // A code listed twice would leave the set smaller than the table.
    QCOMPARE(codes.size(), 70);
    // Pins the order of the search text, code, name, symbol, country and country code, and that it
    // is lower-cased.
    QCOMPARE(rows.first().searchText(), QStringLiteral("usd us dollar $ united states us"));
}

void CurrencyTest::builtInRows_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<QString>("symbol");
    QTest::addColumn<QString>("countryCode");
    QTest::newRow("USD") << "USD" << 2 << "$"
                         << "US";
    QTest::newRow("SLSH") << "SLSH" << 0 << "SLSH"
                          << "SL";
    QTest::newRow("SOS") << "SOS" << 0 << "SOS"
                         << "SO";
    QTest::newRow("ETB") << "ETB" << 2 << "Br"
                         << "ET";
    QTest::newRow("KES") << "KES" << 2 << "KSh"
                         << "KE";
    QTest::newRow("DJF") << "DJF" << 0 << "Fdj"
                         << "DJ";
    QTest::newRow("EUR") << "EUR" << 2 << "EUR"
                         << "EU";
    // An empty country code tells the test not to check the country of these rows.
    for (const char *code : {"JPY", "ISK", "VND", "KRW", "CLP", "UGX", "RWF", "BIF"})
        QTest::newRow(code) << code << 0 << code << QString();
    QTest::newRow("XOF") << "XOF" << 0 << "XOF"
                         << "SN";
    QTest::newRow("XAF") << "XAF" << 0 << "XAF"
                         << "CM";
    for (const char *code : {"KWD", "BHD", "OMR", "JOD", "TND"})
        QTest::newRow(code) << code << 3 << code << QString();
    QTest::newRow("GBP") << "GBP" << 2 << "GBP"
                         << "GB";
}

void CurrencyTest::builtInRows()
{
    QFETCH(QString, code);
    QFETCH(int, decimals);
    QFETCH(QString, symbol);
    QFETCH(QString, countryCode);
    const TilloraCurrencyOption *row = TilloraCurrencies::findBuiltIn(code);
    QVERIFY(row);
    QCOMPARE(row->decimalPlaces, decimals);
    QCOMPARE(row->symbol, symbol);
    if (!countryCode.isEmpty()) QCOMPARE(row->countryCode, countryCode);
    QCOMPARE(TilloraCurrencies::decimalPlacesFor(code), decimals);
    // Asked in lower case on purpose: the symbol lookup must not depend on the case of the code.
    QCOMPARE(TilloraCurrencies::defaultSymbolFor(code.toLower()), symbol);
}

void CurrencyTest::lookups()
{
    QCOMPARE(TilloraCurrencies::decimalPlacesFor(u" slsh "_qs), 0);
    // An unknown code, like an empty one, gets two decimals.
    QCOMPARE(TilloraCurrencies::decimalPlacesFor(u"XYZ"_qs), 2);
    QCOMPARE(TilloraCurrencies::decimalPlacesFor(QString()), 2);
    // With no symbol known, the code itself stands in, in upper case.
    QCOMPARE(TilloraCurrencies::defaultSymbolFor(u"xyz"_qs), u"XYZ"_qs);
    QCOMPARE(TilloraCurrencies::defaultSymbolFor(QString()), QString()); // no code, no symbol
    QCOMPARE(TilloraCurrencies::labelFor(u"SLSH"_qs), u"SLSH - Somaliland Shilling"_qs);
    QCOMPARE(TilloraCurrencies::labelFor(u"XYZ"_qs), u"XYZ"_qs);
    // Labels match the code as written: lower-case "slsh" isn't found and comes back unchanged,
    // unlike in the decimals and symbol lookups.
    QCOMPARE(TilloraCurrencies::labelFor(u"slsh"_qs), u"slsh"_qs);
}

void CurrencyTest::optionFromMap_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("country");
    QTest::addColumn<int>("decimals");
    // The code is trimmed and upper-cased. The missing name is filled from the code as sent,
    // trimmed but still lower-case, so the label shows both forms.
    QTest::newRow("code only, lower") << QByteArray(R"({"code":" ksh "})") << "KSH"
                                      << "ksh"
                                      << "KSH - ksh"
                                      << "" << 2;
    // A name equal to the code is left out of the label, which would otherwise read "USD - USD".
    QTest::newRow("name equals code") << QByteArray(R"({"code":"usd","name":"USD"})") << "USD"
                                      << "USD"
                                      << "USD"
                                      << "" << 2;
    QTest::newRow("country_name wins")
        << QByteArray(R"({"code":"EUR","name":"Euro","country_name":"Euro Area","country":"x"})")
        << "EUR"
        << "Euro"
        << "EUR - Euro"
        << "Euro Area" << 2;
    // A code sent as a number becomes text, and decimals sent as text are read when they are
    // whole.
    QTest::newRow("numeric code") << QByteArray(R"({"code":840,"decimal_places":"3"})") << "840"
                                  << "840"
                                  << "840"
                                  << "" << 3;
    // "3.5" is not a whole number, so the default of 2 applies; it is neither cut to 3 nor rounded
    // to 4.
    QTest::newRow("fractional decimals")
        << QByteArray(R"({"code":"X","decimal_places":"3.5"})") << "X"
        << "X"
        << "X"
        << "" << 2;
    // Zero is a real value here and must not be taken for a missing one.
    QTest::newRow("decimals as number") << QByteArray(R"({"code":"X","decimal_places":0})") << "X"
                                        << "X"
                                        << "X"
                                        << "" << 0;
    QTest::newRow("empty") << QByteArray("{}") << ""
                           << ""
                           << ""
                           << "" << 2;
}

void CurrencyTest::optionFromMap()
{
    QFETCH(QByteArray, json);
    const auto option = TilloraCurrencyOption::fromMap(QJsonDocument::fromJson(json).object());
    QTEST(option.code, "code");
    QTEST(option.name, "name");
    QTEST(option.label(), "label");
    QTEST(option.country, "country");
    QTEST(option.decimalPlaces, "decimals");
}

void CurrencyTest::normalize_data()
{
    QTest::addColumn<QString>("value"); // "<none>" for no value
    QTest::addColumn<QStringList>("codes");
    QTest::addColumn<QString>("fallback");
    QTest::addColumn<QString>("expected");
    const QStringList usdEur{"USD", "EUR"};
    QTest::newRow("allowed after trim") << " eur " << usdEur << "USD"
                                        << "EUR";
    QTest::newRow("not allowed") << "GBP" << usdEur << "USD"
                                 << "USD";
    // Neither the value nor the fallback is among the options, so the first option wins.
    QTest::newRow("first option") << "GBP" << QStringList{"SLSH"} << "USD"
                                  << "SLSH";
    // With nothing to choose from, the fallback is returned even though no option backs it.
    QTest::newRow("no options") << "GBP" << QStringList{} << "USD"
                                << "USD";
    // The fallback is trimmed and upper-cased like a value before it is matched.
    QTest::newRow("none uses fallback") << "<none>" << usdEur << " eur"
                                        << "EUR";
}

void CurrencyTest::normalize()
{
    QFETCH(QString, value);
    QFETCH(QStringList, codes);
    QFETCH(QString, fallback);
    QList<TilloraCurrencyOption> options;
    for (const QString &code : codes)
        options.push_back({code, code, {}, {}, code, 2});
    // The marker becomes an empty optional, which is how a missing choice differs from an empty
    // string.
    const std::optional<QString> v =
        value == u"<none>" ? std::nullopt : std::optional<QString>(value);
    QTEST(TilloraCurrencies::normalize(v, options, fallback), "expected");
}

// ---- Business settings ------------------------------------------------------------------

void CurrencyTest::settingsFromMap_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("base");
    QTest::addColumn<QStringList>("enabled");
    QTest::addColumn<QString>("baseSymbol");
    QTest::addColumn<QString>("secondary");
    QTest::addColumn<bool>("services");
    QTest::addColumn<bool>("autoExchange");

    // No base named and none on the device: none at all, never a dollar.
    QTest::newRow("empty map is defaults") << QByteArray("{}") << "" << QStringList{} << ""
                                           << "" << false << true;
    // The base goes first even though it was listed second; codes are upper-cased, and the
    // repeated "usd" and the empty entry drop out.
    QTest::newRow("enabled normalised")
        << QByteArray(R"({"base_currency":"slsh","enabled_currencies":["usd","SLSH","usd",""]})")
        << "SLSH" << QStringList{"SLSH", "USD"} << "SLSH"
        << "" << false << true;
    // Symbol keys match whatever their case, and the symbol is trimmed.
    QTest::newRow("symbol from currency_symbols")
        << QByteArray(R"({"base_currency":"USD","currency_symbols":{"usd":" US$ "}})") << "USD"
        << QStringList{"USD"} << "US$"
        << "" << false << true;
    // A base symbol that is present wins even when empty, so "US$" from the symbol table isn't
    // used.
    QTest::newRow("empty base symbol kept")
        << QByteArray(
               R"({"base_currency":"USD","currency_symbols":{"usd":"US$"},"base_currency_symbol":""})")
        << "USD" << QStringList{"USD"} << ""
        << "" << false << true;
    // Blanks count as no base. The enabled list is still kept, but none of its codes is promoted
    // to base.
    QTest::newRow("blank base") << QByteArray(
                                       R"({"base_currency":"  ","enabled_currencies":["SLSH"]})")
                                << "" << QStringList{"SLSH"} << ""
                                << "" << false << true;
    // Flags count only as JSON booleans: the text "true" leaves services off, and the number 0
    // leaves exchange on.
    QTest::newRow("strict flags")
        << QByteArray(
               R"({"base_currency":"USD","services_enabled":"true","auto_currency_exchange_enabled":0})")
        << "USD" << QStringList{"USD"} << "$"
        << "" << false << true;
    QTest::newRow("real flags")
        << QByteArray(
               R"({"base_currency":"USD","services_enabled":true,"auto_currency_exchange_enabled":false})")
        << "USD" << QStringList{"USD"} << "$"
        << "" << true << false;
    // A list sent as text and a symbol table sent as a list are ignored, not treated as errors.
    // The secondary currency is read but not added to the enabled ones.
    QTest::newRow("secondary and wrong shapes")
        << QByteArray(
               R"({"base_currency":"KES","secondary_currency":" usd ","enabled_currencies":"USD","currency_symbols":[1]})")
        << "KES" << QStringList{"KES"} << "KSh"
        << "USD" << false << true;
}

void CurrencyTest::settingsFromMap()
{
    QFETCH(QByteArray, json);
    const auto s = TilloraBusinessCurrencySettings::fromMap(QJsonDocument::fromJson(json).object());
    QTEST(s.baseCurrency, "base");
    QTEST(s.enabledCurrencies, "enabled");
    QTEST(s.baseCurrencySymbol, "baseSymbol");
    // An absent secondary currency shows up as empty text, which the rows use to mean none.
    QTEST(s.secondaryCurrency.value_or(QString()), "secondary");
    QTEST(s.servicesEnabled, "services");
    QTEST(s.autoCurrencyExchangeEnabled, "autoExchange");
}

// A reply that names no base (the products config, say) reads the base the device last read.
void CurrencyTest::settingsWithoutABaseTakeTheDevicesBase()
{
    // Seeds the device's copy before parsing, since the parser looks there when the reply has no
    // base.
    PreferencesStore::setString(u"business_currency_settings_cache"_qs,
                                uR"({"settings":{"base_currency":"kes"}})"_qs);
    const auto s = TilloraBusinessCurrencySettings::fromMap(
        QJsonObject{{u"enabled_currencies"_qs, QJsonArray{u"USD"_qs}}});
    QCOMPARE(s.baseCurrency, u"KES"_qs);
    // The base taken from the device is placed ahead of the codes the reply lists, just as a base
    // in the reply would be.
    QCOMPARE(s.enabledCurrencies, (QStringList{u"KES"_qs, u"USD"_qs}));
    QCOMPARE(s.baseCurrencySymbol, u"KSh"_qs);
    QCOMPARE(TilloraCurrencies::cachedBaseCurrency(), u"KES"_qs);
    // Takes the seeded copy away so that its KES base isn't left for code that expects a device
    // without one.
    PreferencesStore::remove(u"business_currency_settings_cache"_qs);
}

void CurrencyTest::enabledOptions()
{
    TilloraCurrencyBundle bundle;
    bundle.currencies = {*TilloraCurrencies::findBuiltIn(u"SLSH"_qs),
                         *TilloraCurrencies::findBuiltIn(u"USD"_qs)};
    // EUR is enabled but isn't among the bundle's currencies, so it gives no option.
    bundle.settings.enabledCurrencies = {u"SLSH"_qs, u"EUR"_qs};
    QCOMPARE(bundle.enabledOptions().size(), 1);
    QCOMPARE(bundle.enabledOptions().first().code, u"SLSH"_qs);
    bundle.settings.enabledCurrencies = {u"GBP"_qs};
    // When no enabled code matches, the whole list is offered instead of an empty choice.
    QCOMPARE(bundle.enabledOptions(), bundle.currencies);
}

void CurrencyTest::fetchReplyShapes_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QStringList>("codes");
    const QByteArray rows =
        R"([{"code":"sos"},{"code":"SLSH"},"x",{"name":"no code"},{"code":"SOS"}])";
    // Entries that aren't objects or have no code are skipped, the rest sorted by code. The two
    // SOS rows both stay, so the fetch doesn't remove duplicates.
    QTest::newRow("bare list") << rows << QStringList{"SLSH", "SOS", "SOS"};
    QTest::newRow("results page") << QByteArray("{\"results\":" + rows + "}")
                                  << QStringList{"SLSH", "SOS", "SOS"};
    // A list under "data" isn't unwrapped, unlike one under "results", so it gives no rows.
    QTest::newRow("data page") << QByteArray("{\"data\":" + rows + "}") << QStringList{};
    // A 200 reply that can't be parsed gives an empty list and doesn't throw.
    QTest::newRow("not json") << QByteArray("<html>oops</html>") << QStringList{};
}

void CurrencyTest::fetchReplyShapes()
{
    QFETCH(QByteArray, reply);
    m_server->on("GET", "currencies/", FakeReply::json(200, reply));
    const auto options = test::waitForTask(TilloraCurrencies::fetch());
    QStringList codes;
    for (const auto &o : options)
        codes << o.code;
    QTEST(codes, "codes");
}

void CurrencyTest::bundleHidesSettingsFailureOnly()
{
    m_server->on("GET", "currencies/", FakeReply::json(200, "[{\"code\":\"USD\"}]"));
    m_server->on("GET", "business-settings/me/", FakeReply::htmlErrorPage(502));
    const auto bundle = test::waitForTask(TilloraCurrencies::businessBundle());
    QCOMPARE(bundle.currencies.size(), 1);
    // A failed settings read is replaced by the defaults, so the currency list stays usable.
    QCOMPARE(bundle.settings, TilloraBusinessCurrencySettings::defaults());

    m_server->on("GET", "currencies/", FakeReply::json(500, "{\"detail\":\"boom\"}"));
    bool failed = false;
    try {
        test::waitForTask(TilloraCurrencies::businessBundle());
    } catch (const HttpFailure &f) {
        failed = f.status() == 500;
    }
    QVERIFY(failed);
}

void CurrencyTest::settingsFallBackToProductsConfig()
{
    // The failed settings read sends the reader on to the products config, which names the base in
    // lower case and no symbol; the code is normalised and the symbol looked up.
    m_server->on("GET", "business-settings/me/", FakeReply::json(500, "{}"));
    m_server->on("GET", "products/products/config/",
                 FakeReply::json(200, "{\"base_currency\":\"kes\"}"));
    const auto s = test::waitForTask(TilloraCurrencies::businessSettingsOrConfig());
    QCOMPARE(s.baseCurrency, u"KES"_qs);
    QCOMPARE(s.baseCurrencySymbol, u"KSh"_qs);

    // With both sources refused and no copy on the device, the failure is thrown, not hidden
    // behind defaults.
    m_server->on("GET", "products/products/config/", FakeReply::json(503, "{}"));
    QVERIFY_THROWS_EXCEPTION(HttpFailure,
                             test::waitForTask(TilloraCurrencies::businessSettingsOrConfig()));
}

// A reader just made takes the reply of the read running (or its failure) instead of asking
// again; asked after the settings changed, or asked anew on purpose, it reads.
void CurrencyTest::settingsReadOnceForReadersWaitingTogether()
{
    m_server->on("GET", "business-settings/me/",
                 FakeReply::json(200, "{\"base_currency\":\"kes\"}"));
    // Both tasks are started before either is waited for, so the second begins while the first
    // request is still open. Waiting in between would leave nothing to join.
    auto running = TilloraCurrencies::businessSettingsOrConfig();
    auto joining = TilloraCurrencies::runningOrNewBusinessSettings();
    const TilloraBusinessCurrencySettings first = test::waitForTask(std::move(running));
    QCOMPARE(first.baseCurrency, u"KES"_qs);
    // The task is moved in because a QCoro task can't be copied.
    QCOMPARE(test::waitForTask(std::move(joining)), first);
    QCOMPARE(m_server->requestsTo("GET", "business-settings/me/").size(), 1);

    // Nothing running: a read of its own.
    QCOMPARE(test::waitForTask(TilloraCurrencies::runningOrNewBusinessSettings()), first);
    QCOMPARE(m_server->requestsTo("GET", "business-settings/me/").size(), 2);

    m_server->on("GET", "business-settings/me/",
                 FakeReply::json(200, "{\"base_currency\":\"eur\"}"));
    // Three reads overlap here. The first starts before the change, the second may not join it
    // because of the bump, and the third asks anew by design, which takes the count from 2 to 5.
    auto before = TilloraCurrencies::businessSettingsOrConfig();
    TilloraBusinessSettingsState::changes().bump();
    auto afterChange = TilloraCurrencies::runningOrNewBusinessSettings();
    auto anew = TilloraCurrencies::businessSettingsOrConfig();
    QCOMPARE(test::waitForTask(std::move(before)).baseCurrency, u"EUR"_qs);
    QCOMPARE(test::waitForTask(std::move(afterChange)).baseCurrency, u"EUR"_qs);
    QCOMPARE(test::waitForTask(std::move(anew)).baseCurrency, u"EUR"_qs);
    QCOMPARE(m_server->requestsTo("GET", "business-settings/me/").size(), 5);

    // Refused (not merely unanswered: the device's copy would stand in then).
    m_server->on("GET", "business-settings/me/", FakeReply::json(500, "{}"));
    m_server->on("GET", "products/products/config/", FakeReply::json(403, "{}"));
    auto failing = TilloraCurrencies::businessSettingsOrConfig();
    auto sharing = TilloraCurrencies::runningOrNewBusinessSettings();
    QVERIFY_THROWS_EXCEPTION(HttpFailure, test::waitForTask(std::move(failing)));
    QVERIFY_THROWS_EXCEPTION(HttpFailure, test::waitForTask(std::move(sharing)));
    // One config request for two failures shows that the joining reader was handed the failure and
    // did not ask on its own.
    QCOMPARE(m_server->requestsTo("GET", "products/products/config/").size(), 1);
}

// ---- Money formatter --------------------------------------------------------------------

void CurrencyTest::money_data()
{
    QTest::addColumn<TilloraCurrencyDisplayData>("data");
    QTest::addColumn<QVariant>("amount");
    QTest::addColumn<QString>("source"); // "<base>": moneyFromBase
    QTest::addColumn<bool>("compact");
    QTest::addColumn<QString>("expected");

    // A marker rather than an empty source, so the test can tell moneyFromBase from money with a
    // named currency.
    const QString base = QStringLiteral("<base>");
    const auto usd = displayData("USD", "USD", {}, false);
    const auto usdCompact = displayData("USD", "USD", {}, true);
    const auto slsh = displayData("USD", "SLSH", {{"SLSH", 10000}}, false);
    const auto slshCompact = displayData("USD", "SLSH", {{"SLSH", 10000}}, true);
    const auto slshNoRate = displayData("USD", "SLSH", {}, false);
    // Holds a usable SLSH rate and display currency but has exchange off, so amounts must come out
    // in the base.
    const auto usdNoExchange = displayData("USD", "SLSH", {{"SLSH", 10000}}, false, false);
    const auto slshBase = displayData("SLSH", "SLSH", {}, true);
    auto notLoaded = usd;
    notLoaded.loaded = false;

    QTest::newRow("not loaded") << notLoaded << QVariant(1234.5) << base << false << "...";
    QTest::newRow("plain") << usd << QVariant(1234.5) << base << false << "1,234.50$";
    QTest::newRow("negative") << usd << QVariant(-1234.5) << base << false << "-1,234.50$";
    // The double nearest 2.675 lies just below it, so binary rounding would give 2.67; reading it
    // as the decimal 2.675 gives 2.68.
    QTest::newRow("half away from zero") << usd << QVariant(2.675) << base << false << "2.68$";
    QTest::newRow("negative half") << usd << QVariant(-1.005) << base << false << "-1.01$";
    // The minus sign goes when the rounded amount is zero.
    QTest::newRow("tiny negative") << usd << QVariant(-0.001) << base << false << "0.00$";
    QTest::newRow("grouped text") << usd << QVariant("2,500") << base << false << "2,500.00$";
    // Text that isn't a number is shown as zero.
    QTest::newRow("bad text") << usd << QVariant("abc") << base << false << "0.00$";
    QTest::newRow("source lower-case blank")
        << usd << QVariant(1234.5) << "usd " << false << "1,234.50$";
    QTest::newRow("compact K") << usdCompact << QVariant(1234.5) << base << true << "1.2K$";
    QTest::newRow("compact below 1000") << usdCompact << QVariant(999) << base << true << "999.00$";
    // The threshold is tested on the amount itself: 999.5 is under 1,000 and is written in full.
    QTest::newRow("compact 999.5") << usdCompact << QVariant(999.5) << base << true << "999.50$";
    // The unit is picked before rounding: 999,999 is 999.999 thousand, which rounds to 1,000K and
    // doesn't move up to 1M.
    QTest::newRow("compact rounds to 1,000K")
        << usdCompact << QVariant(999999) << base << true << "1,000K$";
    // 99.95 thousand rounds to 100, written without a trailing ".0".
    QTest::newRow("compact 100K") << usdCompact << QVariant(99950) << base << true << "100K$";
    QTest::newRow("compact M") << usdCompact << QVariant(250000000) << base << true << "250M$";
    QTest::newRow("compact B") << usdCompact << QVariant(1.25e9) << base << true << "1.3B$";
    QTest::newRow("compact negative") << usdCompact << QVariant(-2500) << base << true << "-2.5K$";
    // Compact form needs both the caller's request and the user's setting; here the setting is
    // off.
    QTest::newRow("compact not wanted by user")
        << usd << QVariant(1500000) << base << true << "1,500,000.00$";
    QTest::newRow("converted, zero decimals")
        << slsh << QVariant(1234.5) << base << false << "12,345,000SLSH";
    // 1234.5 at 10,000 is 12,345,000, so the unit is chosen after conversion and 12.345M shortens
    // to 12.3M.
    QTest::newRow("converted compact")
        << slshCompact << QVariant(1234.5) << base << true << "12.3MSLSH";
    // 999.5 is below the compact threshold, then rounds to 1,000 because SLSH has no decimals. It
    // is therefore written in full, not as 1K.
    QTest::newRow("zero-decimal base half")
        << slshBase << QVariant(999.5) << base << true << "1,000SLSH";
    QTest::newRow("zero-decimal base")
        << slshBase << QVariant(1234.5) << base << false << "1,235SLSH";
    // 1234.5 SLSH divided by 10,000 is 0.12345 dollars, shown as 0.12$.
    QTest::newRow("exchange off converts into base")
        << usdNoExchange << QVariant(1234.5) << "SLSH" << false << "0.12$";
    // A missing rate never puts another currency's symbol on the number.
    QTest::newRow("no display rate keeps base currency")
        << slshNoRate << QVariant(1234.5) << base << false << "1,234.50$";
    // The amount can't be converted, so it keeps KES along with that currency's own symbol and
    // decimals.
    QTest::newRow("no source rate keeps own currency")
        << slsh << QVariant(5000) << "KES" << false << "5,000.00KSh";
    QTest::newRow("no source rate, zero decimals")
        << usd << QVariant(1234.5) << "SLSH" << false << "1,235SLSH";
    QTest::newRow("no source rate, three decimals")
        << usd << QVariant(1.2345) << "KWD" << false << "1.235KWD";
    // Too large for a 64-bit integer, yet still written in full with its grouping and two
    // decimals.
    QTest::newRow("past the exact range") << usd << QVariant(1e30) << base << false
                                          << "1,000,000,000,000,000,000,000,000,000,000.00$";
}

void CurrencyTest::money()
{
    QFETCH(TilloraCurrencyDisplayData, data);
    QFETCH(QVariant, amount);
    QFETCH(QString, source);
    QFETCH(bool, compact);
    const QString text = source == u"<base>" ? data.moneyFromBase(amount, compact)
                                             : data.money(amount, source, compact);
    QTEST(text, "expected");
    // The same through the currency's form, worked out once for many amounts.
    const auto form = data.moneyForm(source == u"<base>" ? QString() : source, compact);
    QTEST(data.money(amount, form), "expected");
}

void CurrencyTest::valueInCurrency_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("expected"); // exact, to six decimals
    QTest::addColumn<bool>("convertible");
    // base USD, SLSH 10,000, KES 130, EUR 0 (unusable)
    QTest::newRow("same") << "KES"
                          << "kes"
                          << "100" << true;
    QTest::newRow("base to quote") << "USD"
                                   << "SLSH"
                                   << "1000000" << true;
    QTest::newRow("quote to base") << "SLSH"
                                   << "USD"
                                   << "0.01" << true;
    // Goes through the base: 100 / 130 * 10,000 is 7692.307692 to six decimals.
    QTest::newRow("cross through base") << "KES"
                                        << "SLSH"
                                        << "7692.307692" << true;
    QTest::newRow("empty source is base") << ""
                                          << "KES"
                                          << "13000" << true;
    QTest::newRow("no source rate: unchanged") << "GBP"
                                               << "SLSH"
                                               << "100" << false;
    // A zero rate is treated as no rate, which also avoids dividing by it.
    QTest::newRow("zero rate: unchanged") << "EUR"
                                          << "USD"
                                          << "100" << false;
    // The first step succeeds, 100 / 10,000 = 0.01 USD, but there is no rate onwards to GBP. The
    // value stays in the base and the pair counts as not convertible.
    QTest::newRow("no target rate: left in base") << "SLSH"
                                                  << "GBP"
                                                  << "0.01" << false;
}

void CurrencyTest::valueInCurrency()
{
    QFETCH(QString, source);
    QFETCH(QString, target);
    QFETCH(QString, expected);
    QFETCH(bool, convertible);
    const auto d = displayData("USD", "SLSH", {{"SLSH", 10000}, {"KES", 130}, {"EUR", 0}}, false);
    QCOMPARE(d.valueInCurrency(100, source, target).rounded(6).toText(), expected);
    // Where valueInCurrency hands back an unconverted or half-converted amount, convert gives no
    // value, so callers that must not mix currencies can tell.
    QCOMPARE(d.convert(100, source, target).has_value(), convertible);
    QCOMPARE(d.canConvert(source, target), convertible);
}

void CurrencyTest::labelsAndSymbols()
{
    // Default data has no currency to name, so the heading is left as it is.
    TilloraCurrencyDisplayData none;
    QCOMPARE(none.columnLabel(u"Total"_qs), u"Total"_qs);

    auto kes = displayData("USD", "KES", {{"KES", 130}}, false);
    QCOMPARE(kes.columnLabel(u"Balance"_qs), u"Balance (KES)"_qs);
    QCOMPARE(kes.valueInDisplayCurrency(1), Decimal::fromInt(130));
    // The display currency is still KES, but with exchange off the label and amounts follow the
    // base.
    kes.autoExchange = false;
    QCOMPARE(kes.columnLabel(u"Balance"_qs), u"Balance (USD)"_qs);
    QCOMPARE(kes.displayCurrencyLabel(), u"USD"_qs);

    QCOMPARE(kes.symbolFor(u" kes "_qs), u"KSh"_qs);
    kes.symbols.insert(u"KES"_qs, u"   "_qs);
    // A blank symbol from the settings doesn't count, so the built-in one is used; the next
    // override has text and is trimmed.
    QCOMPARE(kes.symbolFor(u"kes"_qs), u"KSh"_qs);
    kes.symbols.insert(u"KES"_qs, u" Ksh. "_qs);
    QCOMPARE(kes.symbolFor(u"kes"_qs), u"Ksh."_qs);
    // Exchange is still off: 10 KES / 130 is 0.0769, shown in the base as 0.08$.
    QCOMPARE(kes.money(10, u"KES"_qs), u"0.08$"_qs);

    // An empty code means the business's base, not the literal USD.
    const auto slshBase = displayData("SLSH", "SLSH", {}, false);
    QCOMPARE(slshBase.symbolFor(QString()), u"SLSH"_qs);
    QCOMPARE(slshBase.money(1234.5, QString()), u"1,235SLSH"_qs);
}

void CurrencyTest::fxRateFromReply_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("rate"); // empty: no rate
    QTest::newRow("rate number") << QByteArray(R"({"rate": 8500})") << "8500";
    QTest::newRow("fx_rate text") << QByteArray(R"({"fx_rate": "8500"})") << "8500";
    QTest::newRow("rate wins") << QByteArray(R"({"rate": "2", "fx_rate": 3})") << "2";
    // Null counts as missing, so the second key is read; when both hold a value, "rate" wins.
    QTest::newRow("null rate falls through")
        << QByteArray(R"({"rate": null, "fx_rate": 3})") << "3";
    QTest::newRow("every digit kept")
        << QByteArray(R"({"rate": "129.400000000001"})") << "129.400000000001";
    // Zero and negative numbers give no rate, as do text that isn't a number, a boolean and a
    // reply that is a list.
    QTest::newRow("zero") << QByteArray(R"({"rate": 0})") << "";
    QTest::newRow("negative") << QByteArray(R"({"rate": -4})") << "";
    QTest::newRow("text") << QByteArray(R"({"rate": "abc"})") << "";
    QTest::newRow("flag") << QByteArray(R"({"rate": true})") << "";
    QTest::newRow("list reply") << QByteArray(R"([{"rate": 5}])") << "";
}

void CurrencyTest::fxRateFromReply()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, rate);
    const QJsonDocument doc = QJsonDocument::fromJson(json);
    const QJsonValue reply = doc.isArray() ? QJsonValue(doc.array()) : QJsonValue(doc.object());
    // Having no rate is mapped to an invalid decimal, whose text is empty, to match the rows.
    QCOMPARE(TilloraFxRates::exactRateFromReply(reply).value_or(Decimal::invalid()).toText(), rate);
}

// ---- Scope ------------------------------------------------------------------------------

void CurrencyTest::scopeLoadsSettingsAndRates()
{
    serveBusiness(R"({"base_currency":"USD","secondary_currency":"SLSH",
                      "enabled_currencies":["USD","SLSH","KES","EUR"],
                      "currency_symbols":{"KES":"Ksh"},"auto_currency_exchange_enabled":true})");
    // Stored before the scope is made, and in lower case, so the scope has to normalise it.
    PreferencesStore::setString(TilloraCurrencyState::kStorageKey, u"slsh"_qs);

    TilloraCurrencyDisplayScope scope(new QLabel);
    // Loading runs on the event loop, so the data has to be waited for.
    QTRY_VERIFY(scope.data().loaded);
    const auto &d = scope.data();
    QVERIFY(d.autoExchange);
    QCOMPARE(d.baseCurrency, u"USD"_qs);
    QCOMPARE(d.displayCurrency, u"SLSH"_qs);
    QCOMPARE(d.rates.value(u"USD"_qs), Decimal::fromInt(1));
    QCOMPARE(d.rates.value(u"SLSH"_qs), Decimal::fromInt(10000));
    QCOMPARE(d.rates.value(u"KES"_qs), Decimal::fromInt(130));
    QVERIFY(!d.rates.contains(u"EUR"_qs)); // 404: no rate
    QCOMPARE(d.symbolFor(u"KES"_qs), u"Ksh"_qs);
    // The child finds its data through the scope it sits in, as widgets in the program's pages
    // would.
    QCOMPARE(TilloraCurrencyDisplayScope::of(scope.child()).moneyFromBase(1234.5),
             u"12,345,000SLSH"_qs);
    // Amounts of a currency without a rate stay in their own currency.
    QCOMPARE(d.money(10, u"EUR"_qs), u"10.00EUR"_qs);

    // Every load asks each non-base code once, all with the business's base.
    QTRY_VERIFY(!scope.isLoading());
    // Collected in a set, since more than one load may run; what matters is which codes were asked
    // for, not how often.
    QSet<QString> quotes;
    for (const auto &r : m_server->requestsTo("GET", "payments/fxrates/latest/")) {
        QCOMPARE(r.queryValue(u"base"_qs), u"USD"_qs);
        quotes.insert(r.queryValue(u"quote"_qs));
    }
    QCOMPARE(quotes, (QSet<QString>{u"SLSH"_qs, u"KES"_qs, u"EUR"_qs}));
}

void CurrencyTest::scopeWithoutExchangeIgnoresStoredChoice()
{
    serveBusiness(R"({"base_currency":"SLSH","auto_currency_exchange_enabled":false})");
    PreferencesStore::setString(TilloraCurrencyState::kStorageKey, u"USD"_qs);
    TilloraCurrencyDisplayScope scope;
    QTRY_VERIFY(scope.data().loaded);
    QVERIFY(!scope.data().autoExchange);
    QCOMPARE(scope.data().displayCurrencyLabel(), u"SLSH"_qs);
    QCOMPARE(scope.data().moneyFromBase(1234.5), u"1,235SLSH"_qs);
    // The stored choice is ignored but not erased, so it is still there if exchange is turned on
    // again.
    QCOMPARE(PreferencesStore::getString(TilloraCurrencyState::kStorageKey), u"USD"_qs);
    // With exchange off there is nothing to convert, so no rate is asked for.
    QCOMPARE(m_server->requestsTo("GET", "payments/fxrates/latest/").size(), 0);
    // Loading the scope also updates the shared business state, which is read here without going
    // through the scope.
    QVERIFY(!TilloraBusinessSettingsState::autoCurrencyExchangeEnabled());
}

void CurrencyTest::scopeReplacesDisabledChoice()
{
    serveBusiness(R"({"base_currency":"USD","enabled_currencies":["USD","SLSH"]})");
    // EUR isn't enabled in the settings served above, so the scope must fall back to the base,
    // both in memory and in the store.
    PreferencesStore::setString(TilloraCurrencyState::kStorageKey, u"EUR"_qs);
    TilloraCurrencyDisplayScope scope;
    QTRY_VERIFY(scope.data().loaded);
    // Waited for separately, because the replacement may land after the data is marked loaded.
    QTRY_COMPARE(TilloraCurrencyState::selectedCode(), std::optional<QString>(u"USD"_qs));
    QCOMPARE(scope.data().displayCurrency, u"USD"_qs);
    QCOMPARE(PreferencesStore::getString(TilloraCurrencyState::kStorageKey), u"USD"_qs);
}

void CurrencyTest::scopeFailureFallsBack()
{
    m_server->on("GET", "business-settings/me/", FakeReply::json(500, "{}"));
    // Drops the connection on the fallback read as well, so no source names a base.
    m_server->on("GET", "products/products/config/", FakeReply::dropped());
    TilloraCurrencyDisplayScope scope;
    // Read straight after construction, before the event loop has run, so the placeholder is
    // expected.
    QCOMPARE(scope.data().money(1), u"..."_qs);
    QTRY_VERIFY(scope.data().loaded);
    QVERIFY(!scope.data().autoExchange);
    // No settings and none on the device: an amount names no currency rather than a wrong one.
    QCOMPARE(scope.data().baseCurrencyLabel(), QString());
    // No base means no symbol, but the amount is still grouped and given two decimals. An amount
    // with its own currency keeps that symbol and its decimals.
    QCOMPARE(scope.data().moneyFromBase(1234.5), u"1,234.50"_qs);
    QCOMPARE(scope.data().money(1234.5, u"SLSH"_qs), u"1,235SLSH"_qs);
    QCOMPARE(scope.data().columnLabel(u"Total"_qs), u"Total"_qs);
}

// A shilling till restarted while the server is down: the base currency comes back from the
// device's copy of the settings, before the first load ends and after it fails.
void CurrencyTest::scopeKeepsTheBaseAcrossARestartOffline()
{
    serveBusiness(R"({"base_currency":"KES","enabled_currencies":["KES"],)"
                  R"("currency_symbols":{"KES":"KSh"},"base_currency_symbol":"KSh"})");
    {
        // This scope's successful load leaves the copy on the device. The braces destroy it before
        // the restart, so nothing of it answers later.
        TilloraCurrencyDisplayScope online;
        QTRY_VERIFY(online.data().loaded && !online.isLoading());
        QCOMPARE(online.data().moneyFromBase(5), u"5.00KSh"_qs);
    }
    // The restart: the store read again from its file, nothing held in memory, no server.
    PreferencesStore::reopenForTests();
    TilloraCurrencyState::resetForTests();
    TilloraBusinessSettingsState::resetForTests();
    TilloraUserSettingsState::resetForTests();
    m_server->stop();
    TilloraCurrencyDisplayScope offline;
    // Checked at once, with no waiting, to show that the base comes from the device and not from a
    // reply.
    QCOMPARE(offline.data().baseCurrencyLabel(), u"KES"_qs);
    // Waits for the failed load to end; the checks after it repeat the base to show that the
    // failure didn't wipe it.
    QTRY_VERIFY(offline.data().loaded && !offline.isLoading());
    QCOMPARE(offline.data().baseCurrencyLabel(), u"KES"_qs);
    QCOMPARE(offline.data().moneyFromBase(5), u"5.00KSh"_qs);
    QCOMPARE(offline.data().columnLabel(u"Total"_qs), u"Total (KES)"_qs);
    QCOMPARE(TilloraCurrencies::cachedBusinessSettings()->baseCurrency, u"KES"_qs);
}

// A scope asks for the rates the session's last load needed while it still reads the settings;
// the settings decide: when they name other codes, those codes' rates are asked and used.
void CurrencyTest::scopeAsksLastRatesBesideSettings()
{
    const char *settings = R"({"base_currency":"USD","enabled_currencies":["USD","SLSH","KES"]})";
    serveBusiness(settings);
    const auto rateRequests = [this] {
        return m_server->requestsTo("GET", "payments/fxrates/latest/").size();
    };
    {
        TilloraCurrencyDisplayScope first;
        QTRY_VERIFY(first.data().loaded && !first.isLoading());
    }
    // Kept as a count to compare against, since the first scope may have loaded more than once.
    const qsizetype asked = rateRequests(); // each load asks SLSH and KES
    QVERIFY(asked >= 2);

    // Holding the settings back for 400 ms makes room to see the rate requests go out before the
    // settings arrive.
    m_server->on("GET", "business-settings/me/",
                 FakeReply::json(200, QByteArray(settings)).delayed(400));
    TilloraCurrencyDisplayScope second;
    // Two more requests, for SLSH and KES, while the settings are still outstanding: the codes can
    // only come from the earlier load.
    QTRY_COMPARE(rateRequests(), asked + 2);
    QVERIFY(!second.data().loaded); // the settings are not in yet
    QTRY_VERIFY(second.data().loaded && !second.isLoading());
    QCOMPARE(second.data().rates.value(u"SLSH"_qs), Decimal::fromInt(10000));
    QCOMPARE(second.data().rates.value(u"KES"_qs), Decimal::fromInt(130));
    // The settings named the same codes, so the rates asked for early were used as they stood.
    QCOMPARE(rateRequests(), asked + 2); // not asked again

    // Now the base itself changes, so rates guessed from the last load, quoted against USD, are of
    // no use.
    m_server->on("GET", "business-settings/me/",
                 FakeReply::json(200, R"({"base_currency":"KES","enabled_currencies":["KES"],
                                          "secondary_currency":"SLSH"})"));
    TilloraCurrencyDisplayScope third;
    QTRY_VERIFY(third.data().loaded && !third.isLoading());
    QCOMPARE(third.data().baseCurrency, u"KES"_qs);
    QList<QString> codes = third.data().rates.keys();
    std::sort(codes.begin(), codes.end());
    // SLSH comes from the secondary currency, as it isn't in the enabled list. USD, left from the
    // earlier base, must be gone.
    QCOMPARE(codes, (QList<QString>{u"KES"_qs, u"SLSH"_qs}));
    QCOMPARE(third.data().rates.value(u"KES"_qs), Decimal::fromInt(1));
    const auto kesRates = m_server->requestsTo("GET", "payments/fxrates/latest/");
    // Searches the whole record, because it also holds the earlier requests made with base USD.
    QVERIFY(std::any_of(kesRates.cbegin(), kesRates.cend(), [](const test::FakeRequest &r) {
        return r.queryValue(u"base"_qs) == u"KES" && r.queryValue(u"quote"_qs) == u"SLSH";
    }));
}

void CurrencyTest::displayCurrencyChangeRedrawsWidgetInScope()
{
    serveBusiness(R"({"base_currency":"USD","secondary_currency":"SLSH"})");
    TilloraCurrencyDisplayScope scope;
    auto *holder = new QWidget;
    auto *label = new QLabel(holder);
    int redraws = 0;
    // Registered while the label has no scope above it, so the watch must notice the scope when
    // the holder is moved under it.
    TilloraCurrencyDisplayScope::watch(label, [&] {
        ++redraws;
        label->setText(TilloraCurrencyDisplay::of(label).moneyFromBase(1234.5));
    });
    scope.setChild(holder); // the label moves under the scope later
    scope.show();
    // With no choice stored the base is displayed; the secondary currency isn't picked by itself.
    QTRY_COMPARE(label->text(), u"1,234.50$"_qs);

    // Taken just before the change, since loading has already caused redraws of its own.
    const int before = redraws;
    test::waitForTask(TilloraCurrencyState::selectCurrency(u"slsh"_qs));
    QTRY_COMPARE(label->text(), u"12,345,000SLSH"_qs);
    QVERIFY(redraws > before);

    // A branch change reloads the rates too.
    const int rateRequests = m_server->requestsTo("GET", "payments/fxrates/latest/").size();
    // Counted again after the bump because the text alone would prove nothing: the rates, and so
    // the amount, are the same for the new branch.
    ApiClient::branchChanges().bump();
    QTRY_VERIFY(m_server->requestsTo("GET", "payments/fxrates/latest/").size() > rateRequests);
    QTRY_VERIFY(!scope.isLoading());
    QCOMPARE(label->text(), u"12,345,000SLSH"_qs);
}

void CurrencyTest::noScopeGivesPlaceholder()
{
    // The label has no parent, so the search upwards finds no scope and ends with data that isn't
    // loaded.
    QLabel alone;
    const auto d = TilloraCurrencyDisplay::of(&alone);
    QVERIFY(!d.loaded);
    QCOMPARE(d.money(1234.5), u"..."_qs);
    QCOMPARE(d.columnLabel(u"Total"_qs), u"Total"_qs);
}

MIRVANTO_TEST_MAIN(CurrencyTest)
#include "tst_currency.moc"
