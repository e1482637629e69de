// The business settings page: who opens what, the wizard, reading the stored settings (the
// currency and document-theme rules), each panel's body, the shared save, the appearance save,
// the failure texts and option lists that failed to load; screenshots of the panels.

#include "app/module_seams.h"
#include "core/network/api_client.h"
#include "core/network/http_failure.h"
#include "core/theme/theme_controller.h"
#include "features/admin/payments/tab_accounts.h"
#include "features/admin/settings/business_settings_page.h"
#include "features/admin/settings/models/settings_values.h"
#include "features/admin/settings/settings_access.h"
#include "features/admin/settings/settings_api.h"
#include "features/admin/settings/theme_pickers.h"
#include "features/auth/auth_notifier.h"
#include "features/employee/employee_permission_snapshot.h"
#include "platform/dialogs.h"
#include "platform/navigator.h"
#include "platform/preferences_store.h"
#include "platform/user_facing_error.h"
#include "shared/ui/tillora_button.h"
#include "shared/ui/tillora_dialog_shell.h"
#include "shared/ui/tillora_load_failure_panel.h"
#include "shared/ui/tillora_text_field.h"
#include "shared/ui/tillora_toasts.h"
#include "shared/widgets/tillora_module_header.h"
#include "support/appearance.h"
#include "support/fake_server.h"
#include "support/fit_check.h"
#include "support/task_wait.h"
#include "support/test_main.h"
#include "support/theme_follow.h"
#include "support/widget_helpers.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QPointer>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <algorithm>

#include <atomic>
#include <cstdlib>
#include <memory>

using namespace mirvanto;
using namespace mirvanto::test;

namespace {

// Builds currency options without a server, for the tests that work on the values object alone.
// The name repeats the code and so does the symbol, except that USD gets "$": options({"EUR",
// "USD"}) holds the symbols "EUR" and "$".
QList<TilloraCurrencyOption> options(const QStringList &codes)
{
    QList<TilloraCurrencyOption> out;
    for (const QString &code : codes) {
        TilloraCurrencyOption o;
        o.code = code;
        o.name = code;
        o.symbol = code == "USD" ? "$" : code;
        out.append(o);
    }
    return out;
}

// The list behind "currencies/". The settings that the tests store name USD and SLSH, and stored
// codes are checked against this list, so both must stay in it. EUR is offered here but not
// enabled in the fair settings, so it should not turn up among the enabled currencies of a loaded
// page.
QJsonArray currencyRows()
{
    return QJsonArray{
        QJsonObject{{"code", "USD"}, {"name", "US Dollar"}, {"symbol", "$"}},
        QJsonObject{{"code", "SLSH"}, {"name", "Somaliland Shilling"}, {"symbol", "Sl"}},
        QJsonObject{{"code", "EUR"}, {"name", "Euro"}, {"symbol", "€"}}};
}

// Reads the text from the toast's "message" property. With no toast on screen the result is an
// empty string, so a comparison with an expected text fails in the normal way and no null pointer
// is followed.
QString toastText()
{
    QWidget *toast = TilloraToasts::activeToast();
    return toast ? toast->property("message").toString() : QString();
}

// The visible descendant of that name: a redrawn view leaves its old, hidden widgets behind
// until they are deleted.
template <typename T = QWidget> T *shown(const QWidget *parent, const QString &name)
{
    // isVisible() is true only when the widget and all its ancestors are shown, so the page must
    // be on screen before this helper finds anything in it. The first match wins, and the caller
    // gets null when there is none.
    for (T *w : parent->findChildren<T *>(name))
        if (w->isVisible()) return w;
    return nullptr;
}

// Answers `rows`, or a 500 with a detail while `failNext` is set (which the answer clears).
FakeServer::Handler failingOnce(std::shared_ptr<std::atomic<bool>> failNext, QJsonArray rows)
{
    // The handler and the test share one flag through the shared pointer, so a test can set it
    // again later to make one more request fail. exchange() reads and clears in a single step, so
    // two requests arriving together cannot both take the 500.
    return [failNext, rows](const FakeRequest &) {
        if (failNext->exchange(false))
            return FakeReply::json(500, QJsonObject{{"detail", "List unavailable."}});
        return FakeReply::json(200, rows);
    };
}

} // namespace

// Runs the settings page against a fake server held in the same object. A typical test signs in
// with a role, replaces the replies it cares about, opens the page and then reads its state, its
// widgets or the requests the server recorded. The order matters: the page loads as soon as it is
// opened, so the role and the replies must be in place before open(). Tests of the values, the
// access rules and the pickers need neither page nor sign-in and build their objects directly.
class TestSettingsPage : public TestCase
{
    Q_OBJECT

    FakeServer m_server;
    // Owns the page of the running test. open() replaces it, so a pointer returned by an earlier
    // open() is dangling after the next one. Declared after the server, it is also destroyed
    // before it.
    std::unique_ptr<BusinessSettingsPage> m_page;

protected:
    void setUp() override
    {
        QVERIFY(m_server.start());
        // The server is a member and lives as long as the test object, so its routes and recorded
        // requests are cleared here. The checks that count requests, such as exactly one PATCH,
        // rely on starting from none.
        m_server.clearRoutes();
        m_server.clearRequests();
        ApiClient::resetForTests();
        ApiClient::setServerAddress(m_server.url());
        ApiClient::setAuthToken(QStringLiteral("token"));
        TilloraToasts::setTimeScaleForTests(100);
        serveFairReplies();
    }
    // Registers the replies an owner's page loads with. It also serves as the way back to a
    // working server in the middle of a test: registering a method and path again replaces the
    // reply given before, which the retry test depends on.
    void serveFairReplies()
    {
        // A bare array is one accepted form of this list. An object with a "results" array is read
        // as a list too, while a plain object such as a single company makes the load fail; other
        // tests cover both cases.
        m_server.on("GET", "businesses/",
                    FakeReply::json(200, QJsonArray{QJsonObject{{"id", 1}, {"name", "Demo"}}}));
        // SLSH is enabled beside the base USD, so the pages opened on these settings have a second
        // currency row to work with. Tests that need other stored values replace this reply before
        // they open the page.
        m_server.on(
            "GET", "business-settings/me/",
            FakeReply::json(200, QJsonObject{{"base_currency", "USD"},
                                             {"enabled_currencies", QJsonArray{"USD", "SLSH"}},
                                             {"services_enabled", true}}));
        m_server.on("GET", "currencies/", FakeReply::json(200, currencyRows()));
        m_server.on("GET", "inventory/warehouses/",
                    FakeReply::json(200, QJsonArray{QJsonObject{{"id", 3}, {"name", "Main"}}}));
        m_server.on("GET", "payments/accounts/",
                    FakeReply::json(200, QJsonArray{QJsonObject{{"id", 9}, {"name", "Cash"}}}));
    }
    void tearDown() override
    {
        // The page goes first, while the server and the toast scale it ran with are still in
        // place. After that the scale, which is global to the process, is put back to 1.
        m_page.reset();
        TilloraToasts::setTimeScaleForTests(1);
    }

    // Makes the signed-in user without any login request: the present state is copied, only the
    // two fields below change, and the copy is stored again. Access follows the role, so call it
    // before open().
    void signIn(const QString &role)
    {
        AuthState state = authProvider()->state();
        state.isAuthenticated = true;
        state.role = role;
        authProvider()->setStateForTests(state);
    }

    // Creates and shows the page, then waits up to ten seconds for its first load to end. Running
    // out of time only prints a warning and still returns the page, so the failure shows up in the
    // caller's own checks. `setup` opens it as the wizard. The returned pointer stays owned by
    // m_page.
    BusinessSettingsPage *open(int section, bool setup = false, int width = 1280)
    {
        // The new page is constructed before the assignment destroys the one held until now. A
        // test that needs the old page gone first has to reset m_page itself, as the permission
        // snapshot test does.
        m_page = std::make_unique<BusinessSettingsPage>(section, QStringLiteral("/admin"), setup);
        m_page->resize(width, 860);
        m_page->show();
        BusinessSettingsPage *page = m_page.get();
        if (!waitFor([page] { return !page->isLoading(); }, 10000))
            qWarning("the settings page is still loading");
        return page;
    }

    // Gives the accounts manager one complete account, with the currency and type that the short
    // fair reply leaves out. It uses the paged form of the list, where a null "next" means there
    // is no further page. Call it before open().
    void serveOneCashAccount()
    {
        m_server.on(
            "GET", "payments/accounts/",
            FakeReply::json(
                200, QJsonObject{{"results", QJsonArray{QJsonObject{{"id", 9},
                                                                    {"name", "Cash"},
                                                                    {"currency", "USD"},
                                                                    {"account_type", "CASH"}}}},
                                 {"next", QJsonValue()}}));
    }

private Q_SLOTS:
    // Sections per access: owner-like roles all nine, the rest what the snapshot holds.
    void sectionsPerAccess_data()
    {
        // Section numbers count from 0. Sections 0 and 8 are open in each row, even with no
        // permission at all, and a code adds its own: "dailycash.settings" adds 5, while
        // "employees.manage" and "inventory.warehouses" both add 2. "settings.manage" opens the
        // same nine as full access. A new section has to be added to the rows that should see it.
        QTest::addColumn<bool>("full");
        QTest::addColumn<QStringList>("codes");
        QTest::addColumn<QList<int>>("sections");
        QTest::newRow("full") << true << QStringList{} << QList<int>{0, 1, 2, 3, 4, 5, 6, 7, 8};
        QTest::newRow("nothing") << false << QStringList{} << QList<int>{0, 8};
        QTest::newRow("dailycash.settings")
            << false << QStringList{"dailycash.settings"} << QList<int>{0, 5, 8};
        QTest::newRow("employees.manage")
            << false << QStringList{"employees.manage"} << QList<int>{0, 2, 8};
        QTest::newRow("inventory.warehouses")
            << false << QStringList{"inventory.warehouses"} << QList<int>{0, 2, 8};
        QTest::newRow("settings.manage")
            << false << QStringList{"settings.manage"} << QList<int>{0, 1, 2, 3, 4, 5, 6, 7, 8};
    }
    // Docked (1000 px and wider) the sidebar is on screen and the header has no menu button;
    // narrower, the menu button opens the drawer.
    void menuButtonOnlyWithTheDrawer_data()
    {
        QTest::addColumn<int>("width");
        QTest::newRow("800") << 800;
        QTest::newRow("1280") << 1280;
        QTest::newRow("1400") << 1400;
    }
    void menuButtonOnlyWithTheDrawer()
    {
        QFETCH(int, width);
        BusinessSettingsPage *page = open(0, false, width);
        // Gives the page a short run of the event loop to settle its layout for this width before
        // the buttons are read.
        QTest::qWait(20);
        // There may be several menu buttons on the page, so one visible button is enough to count
        // as shown. isVisibleTo(page) asks about visibility relative to the page only, whatever
        // the state of the window around it.
        bool menuShown = false;
        for (auto *menu : page->findChildren<TilloraModuleMenuButton *>())
            menuShown = menuShown || menu->isVisibleTo(page);
        QCOMPARE(menuShown, width < 1000);
    }

    void sectionsPerAccess()
    {
        QFETCH(bool, full);
        QFETCH(QStringList, codes);
        QFETCH(QList<int>, sections);
        SettingsAccess access;
        access.fullAccess = full;
        access.codes = QSet<QString>(codes.begin(), codes.end());
        QCOMPARE(access.openSections(), sections);
        // A section the user may open is kept and a closed one becomes 0: with
        // "dailycash.settings" alone, coerce(3) gives 0. A number outside the list also gives 0,
        // even with full access, as the check with 12 shows.
        QCOMPARE(access.coerce(3), sections.contains(3) ? 3 : 0);
        QCOMPARE(access.coerce(12), 0);
    }

    void ownerLikeRoles_data()
    {
        QTest::addColumn<QString>("role");
        QTest::addColumn<bool>("full");
        // " Admin " stands for untidy input: capitals and spaces around the role must not cost an
        // owner-like user the access.
        for (const char *r :
             {"business_owner", " Admin ", "staff", "branch_manager", "platform_operator"})
            QTest::newRow(r) << QString::fromLatin1(r) << true;
        for (const char *r : {"employee", "cashier", "inventory_manager", ""})
            QTest::newRow(r[0] ? r : "empty") << QString::fromLatin1(r) << false;
    }
    void ownerLikeRoles()
    {
        QFETCH(QString, role);
        QFETCH(bool, full);
        QCOMPARE(SettingsAccess::roleHasFullAccess(role), full);
    }

    // The stored currencies as the page reads them. A reply that names no base takes the one
    // the device last read, else none: never a guessed dollar, and no base is then sent.
    void currencyHydrate_data()
    {
        QTest::addColumn<QJsonObject>("stored");
        QTest::addColumn<QString>("cached");
        QTest::addColumn<QStringList>("enabled");
        QTest::addColumn<QString>("base");
        QTest::addColumn<QJsonValue>("secondary");
        // An undefined value is what QJsonObject::value() returns for a missing key, so it stands
        // for "this key is not in the body". It differs from QJsonValue(), which is JSON null and
        // means the key is sent with null in it.
        const QJsonValue unsent(QJsonValue::Undefined);
        // With EUR, SLSH and USD on offer, " slsh " is trimmed and put in capitals, XXX is dropped
        // as unknown and the second SLSH as a duplicate, which leaves SLSH and USD. The stored
        // secondary EUR is not enabled, so SLSH, the enabled one that is not the base, is sent.
        // The cached EUR plays no part, because the reply names a base itself.
        QTest::newRow("cleaned list")
            << QJsonObject{{"base_currency", "usd"},
                           {"enabled_currencies", QJsonArray{" slsh ", "XXX", "USD", "SLSH"}},
                           {"secondary_currency", "EUR"}}
            << "EUR" << QStringList{"SLSH", "USD"} << "USD" << QJsonValue("SLSH");
        // The base must be among the enabled currencies. EUR is missing from the stored list, so
        // it goes in at the front, and USD, the only other one, becomes the secondary.
        QTest::newRow("base put first")
            << QJsonObject{{"base_currency", "EUR"}, {"enabled_currencies", QJsonArray{"USD"}}}
            << "" << QStringList{"EUR", "USD"} << "EUR" << QJsonValue("USD");
        // The text "null" counts as no secondary currency. As the base is the only enabled
        // currency there is none to fall back to, so the key is sent with a real JSON null.
        QTest::newRow("null text secondary")
            << QJsonObject{{"base_currency", "SLSH"}, {"secondary_currency", "null"}} << ""
            << QStringList{"SLSH"} << "SLSH" << QJsonValue();
        // The enabled list stays as stored even without a base. Both the base and the secondary
        // are then left out of the body, so a save cannot write a base the user has not chosen.
        QTest::newRow("no base, none read before")
            << QJsonObject{{"enabled_currencies", QJsonArray{"SLSH", "USD"}}} << ""
            << QStringList{"SLSH", "USD"} << "" << unsent;
        QTest::newRow("no base at all") << QJsonObject{} << "" << QStringList{} << "" << unsent;
        // The cached code is cleaned like a stored one, so "slsh" becomes SLSH. It is then treated
        // as the base: it joins the list at the front, and USD is left as the secondary.
        QTest::newRow("no base, the one read before")
            << QJsonObject{{"base_currency", QJsonValue()},
                           {"enabled_currencies", QJsonArray{"USD"}}}
            << "slsh" << QStringList{"SLSH", "USD"} << "SLSH" << QJsonValue("USD");
        // A base that is not among the options counts as no base. XYZ is not added to the enabled
        // list, and USD is not promoted in its place.
        QTest::newRow("unknown base")
            << QJsonObject{{"base_currency", "XYZ"}, {"enabled_currencies", QJsonArray{"USD"}}}
            << "" << QStringList{"USD"} << "" << unsent;
    }
    void currencyHydrate()
    {
        QFETCH(QJsonObject, stored);
        QFETCH(QString, cached);
        QFETCH(QStringList, enabled);
        QFETCH(QString, base);
        QFETCH(QJsonValue, secondary);
        const QString cacheKey = QStringLiteral("business_currency_settings_cache");
        // The cache entry must be written before hydrate(), which reads it when the reply names no
        // base. The code sits under a "settings" object, and the entry is compact JSON stored as
        // text.
        if (!cached.isEmpty())
            PreferencesStore::setString(
                cacheKey,
                QString::fromUtf8(
                    QJsonDocument(QJsonObject{{"settings", QJsonObject{{"base_currency", cached}}}})
                        .toJson(QJsonDocument::Compact)));
        // QCOMPARE leaves the method at once when it fails, so the entry is removed by a guard and
        // not by a last statement. An entry left behind would give a base to the later rows that
        // expect none.
        const auto forget = qScopeGuard([&] { PreferencesStore::remove(cacheKey); });
        BusinessSettingsValues v;
        // The options come before hydrate(), because hydrate() drops each stored code that is not
        // among them.
        v.currencyOptions = options({"EUR", "SLSH", "USD"});
        v.hydrate(stored);
        QCOMPARE(v.enabledCurrencies, enabled);
        QCOMPARE(v.baseCurrency, base);
        const QJsonObject body = v.currenciesBody();
        QCOMPARE(body.value("secondary_currency"), secondary);
        // Looks at the key itself, since an empty text under "base_currency" would not be the same
        // as leaving the key out.
        QCOMPARE(body.contains("base_currency"), !base.isEmpty());
        if (!base.isEmpty()) QCOMPARE(body.value("base_currency").toString(), base);
    }

    // Table operations: remove the base, change the base row, symbols left out when blank.
    void currencyOperations()
    {
        // One long sequence on a single object, in which each step starts from the list the step
        // before left. Inserting or reordering steps changes the numbers expected further down.
        BusinessSettingsValues v;
        v.currencyOptions = options({"EUR", "KES", "SLSH", "SOS", "USD"});
        v.hydrate(QJsonObject{{"base_currency", "SLSH"},
                              {"enabled_currencies", QJsonArray{"SLSH", "USD"}},
                              {"currency_symbols", QJsonObject{{"usd", " $ "}, {"SLSH", "Sl"}}}});
        // Removing the base hands that role to the remaining currency, USD. Only one is enabled
        // now, so there is no secondary to save.
        v.removeCurrency("SLSH");
        QCOMPARE(v.baseCurrency, QStringLiteral("USD"));
        QVERIFY(!v.secondaryForSave());
        // The last currency cannot be removed: the call leaves the list as it was, so it does not
        // become empty.
        v.removeCurrency("USD");
        QCOMPARE(v.enabledCurrencies, QStringList{"USD"});
        // Changing a row's currency cleans the new code, so "eur" becomes EUR. The row was the
        // base, so the base moves along with it, and the symbol kept for USD is dropped with the
        // old code.
        v.changeCurrency("USD", "eur");
        QCOMPARE(v.enabledCurrencies, QStringList{"EUR"});
        QCOMPARE(v.baseCurrency, QStringLiteral("EUR"));
        QVERIFY(!v.currencySymbols.contains("USD"));
        // EUR was alone, so the first currency added beside it, KES, becomes the secondary. Adding
        // SOS afterwards does not displace it.
        v.addCurrency("KES");
        v.addCurrency("SOS");
        QCOMPARE(v.secondaryCurrency, std::optional<QString>("KES"));
        // KES already has a row, so the change is ignored and SOS stays. Otherwise the list would
        // hold KES twice.
        v.changeCurrency("SOS", "KES");
        QCOMPARE(v.enabledCurrencies, (QStringList{"EUR", "KES", "SOS"}));
        v.symbolTexts["KES"] = QStringLiteral("  KSh ");
        v.symbolTexts["SOS"] = QStringLiteral("   ");
        // Once SOS is the base, the secondary sent is EUR and no longer KES, although KES is still
        // enabled.
        v.setBaseCurrency("SOS");
        const QJsonObject body = v.currenciesBody();
        // QJsonObject::keys() returns the keys in sorted order, so the expected lists here and in
        // the other body checks are written alphabetically.
        QCOMPARE(body.keys(), (QStringList{"base_currency", "currency_symbols",
                                           "enabled_currencies", "secondary_currency"}));
        // The typed symbol is trimmed to "KSh", and the blank one for SOS is left out altogether.
        // Nothing remains of SLSH or USD either, since their rows are gone.
        QCOMPARE(body.value("currency_symbols").toObject(), (QJsonObject{{"KES", "KSh"}}));
        QCOMPARE(body.value("secondary_currency").toString(), QStringLiteral("EUR"));
        // A row may choose from the currencies not used by other rows, plus its own. Five are on
        // offer and EUR and SOS are taken by other rows, which leaves three.
        QCOMPARE(v.availableFor(std::optional<QString>("KES")).size(),
                 3); // SLSH, USD and KES itself
    }

    // Document themes fall back to the invoice's, then the accent; unknown keys read purple.
    void documentThemes_data()
    {
        QTest::addColumn<QJsonObject>("stored");
        QTest::addColumn<QString>("quotation");
        QTest::addColumn<QString>("invoice");
        // In this row only the invoice has a theme, and the quotation takes it over. In the next
        // one neither has, so both use the accent. In the last an unknown key gives purple instead
        // of an error.
        QTest::newRow("invoice fallback")
            << QJsonObject{{"sales_invoice_theme_name", "ocean_blue"}} << "ocean_blue"
            << "ocean_blue";
        QTest::newRow("accent fallback") << QJsonObject{{"theme_name", "soft_red"}} << "soft_red"
                                         << "soft_red";
        QTest::newRow("unknown") << QJsonObject{{"quotation_theme_name", "nope"}}
                                 << "tillora_purple"
                                 << "tillora_purple";
    }
    void documentThemes()
    {
        QFETCH(QJsonObject, stored);
        QFETCH(QString, quotation);
        QFETCH(QString, invoice);
        BusinessSettingsValues v;
        v.hydrate(stored);
        QCOMPARE(storageKey(v.quotationTheme), quotation);
        QCOMPARE(storageKey(v.salesInvoiceTheme), invoice);
        // The body sends the resolved theme, also where it came from a fallback. Saving the
        // documents panel therefore stores ocean_blue for the quotation even if only the invoice
        // had it before.
        QCOMPARE(v.documentsBody().value("quotation_theme_name").toString(), quotation);
    }

    // Each panel's body holds exactly its keys; defaults send only the three languages.
    void panelBodies()
    {
        BusinessSettingsValues v;
        // Both switches arrive as the text "true" and not as a boolean. Neither value is the one
        // that moves its switch, so each stays at its default, and the two defaults are opposite.
        v.hydrate(QJsonObject{{"dailycash_mode", "WEEKLY"},
                              {"sales_allow_discount", "true"},
                              {"services_enabled", "true"}});
        QCOMPARE(v.salesRulesBody().value("dailycash_mode").toString(), QStringLiteral("WEEKLY"));
        QVERIFY(v.salesAllowDiscount); // only the boolean false turns it off
        QVERIFY(!v.servicesEnabled);   // only the boolean true turns it on
        QCOMPARE(v.modulesBody().keys(),
                 (QStringList{"auto_currency_exchange_enabled", "services_enabled"}));
        QCOMPARE(v.inventoryBody().keys(),
                 (QStringList{"inventory_allow_negative", "inventory_consumption_mode",
                              "product_images_enabled"}));
        // The rate is trimmed but not parsed: it goes out as text, and "5.00" keeps its zeros.
        v.salesDefaultTaxRate = QStringLiteral(" 5.00 ");
        QCOMPARE(v.salesRulesBody().value("sales_default_tax_rate").toString(),
                 QStringLiteral("5.00"));
        QCOMPARE(v.appearanceBody().keys(), (QStringList{"appearance_mode", "theme_name"}));
        // Counts the keys of the documents body, so a document setting added to it or taken out
        // has to be changed here as well.
        QCOMPARE(v.documentsBody().size(), 13);
        BranchDefaultsValue d;
        // An unknown language is replaced differently in the two directions: sending "german"
        // gives "english", while reading "french" from the server, further down, gives "somali".
        d.language = QStringLiteral("german");
        const QJsonObject defaults = BusinessSettingsValues::branchDefaultsBody(d);
        QCOMPARE(defaults.value("default_language").toString(), QStringLiteral("english"));
        // A default that is not chosen is still sent, as an explicit null. That is how a save
        // clears a warehouse stored earlier. isNull() would be false for a missing key, because
        // such a value is undefined.
        QVERIFY(defaults.value("default_sales_warehouse").isNull());
        QCOMPARE(defaults.size(), 6);
        v.hydrate(QJsonObject{{"default_language", "french"}});
        QCOMPARE(v.defaults.language, QStringLiteral("somali"));
    }

    void mediaUrls_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("url");
        QTest::newRow("relative") << "media/logo.png"
                                  << "http://10.0.0.1:8000/media/logo.png";
        QTest::newRow("leading slash") << "/media/logo.png"
                                       << "http://10.0.0.1:8000/media/logo.png";
        QTest::newRow("absolute") << "https://cdn.example/logo.png"
                                  << "https://cdn.example/logo.png";
        QTest::newRow("empty") << "  "
                               << "";
    }
    // Relative paths are joined to the root of the server, not to its "/api/" path, with or
    // without a leading slash. A full address passes through unchanged, and a text of spaces gives
    // an empty result and not the bare server address.
    void mediaUrls()
    {
        QFETCH(QString, stored);
        QFETCH(QString, url);
        QCOMPARE(settings_readers::absoluteMediaUrl(stored, QUrl("http://10.0.0.1:8000/api/")),
                 url);
    }

    // The failure texts.
    void messages_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("text");
        QTest::newRow("detail") << 400 << QByteArray("{\"detail\":\"Nope.\"}") << "Nope.";
        // With no "detail", each field becomes "key: value" and the parts are joined by " | ". A
        // list keeps its brackets, so the first field reads "base_currency: [Invalid.]", and the
        // number 1 is printed plainly.
        QTest::newRow("fields") << 400 << QByteArray("{\"base_currency\":[\"Invalid.\"],\"x\":1}")
                                << "base_currency: [Invalid.] | x: 1";
        // Status 0 stands for a request that got no reply. There is no body to read, so the text
        // falls back to the failure's own message.
        QTest::newRow("no body") << 0 << QByteArray() << "boom";
    }
    void messages()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, text);
        const HttpFailure failure(status ? HttpFailure::Kind::BadResponse
                                         : HttpFailure::Kind::Connection,
                                  QStringLiteral("boom"), status, body);
        QCOMPARE(SettingsApi::message(std::make_exception_ptr(failure)), text);
        // An error that already carries a text for the user is shown word for word, without any
        // reading of a reply.
        QCOMPARE(SettingsApi::message(std::make_exception_ptr(
                     UserFacingError("No business is assigned to this account."))),
                 QStringLiteral("No business is assigned to this account."));
    }

    // The owner's page loads everything; an empty company list fails the load with its text.
    void ownerLoadsAndEmptyCompanyFails()
    {
        signIn(QStringLiteral("business_owner"));
        // Section 12 does not exist and the page lands on 8, the last one.
        // SettingsAccess::coerce(12) alone would give 0, so the page limits the number itself
        // before access is applied.
        auto *page = open(12);
        QCOMPARE(page->section(), 8);
        QCOMPARE(page->values().enabledCurrencies, (QStringList{"USD", "SLSH"}));
        QCOMPARE(page->warehouseOptions().size(), 1);
        QCOMPARE(page->accountOptions().size(), 1);
        // The page has already loaded once; the new reply only counts for the load() that follows.
        // An empty list is a valid answer from the server, so the page has to raise this failure
        // by itself.
        m_server.on("GET", "businesses/",
                    FakeReply::json(200, QJsonObject{{"results", QJsonArray{}}}));
        waitForTask(page->load());
        QCOMPARE(page->loadError(), std::optional<QString>(QStringLiteral(
                                        "No business is assigned to this account.")));
        QVERIFY(findByName<QWidget>(page, "settingsRetry"));
    }

    // A snapshot user: the section coerced; a failed first snapshot fails the load.
    void snapshotUser()
    {
        signIn(QStringLiteral("employee"));
        // An employee has no full access, so the open sections come from this snapshot.
        // "dailycash.settings" does not open section 3, and the page falls back to 0.
        m_server.on(
            "GET", "hr/permissions/me/",
            FakeReply::json(200, QJsonObject{{"permissions", QJsonArray{"dailycash.settings"}}}));
        auto *page = open(3);
        QCOMPARE(page->section(), 0);
        QCOMPARE(page->access().openSections(), (QList<int>{0, 5, 8}));
        // This user has no right to manage the settings, so the page must not even ask for them.
        QVERIFY(m_server.requestsTo("GET", "business-settings/me/").isEmpty());
        // The first page goes and the stored snapshot is cleared before the second try. With the
        // snapshot of the first load still held, the 500 would not be a failed first snapshot.
        m_page.reset();
        EmployeePermissionsProvider::resetForTests();
        m_server.on("GET", "hr/permissions/me/", FakeReply::json(500, QJsonObject{}));
        auto *failed = open(0);
        QVERIFY(failed->loadError());
    }

    // The wizard: steps, labels, Next to the end and home.
    void wizardSteps()
    {
        signIn(QStringLiteral("business_owner"));
        auto *page = open(2, true);
        // The label counts from 1 while sections count from 0, so section 2 is step 3. The
        // progress is 3 / 9, compared with a small tolerance because a third has no exact binary
        // value.
        QCOMPARE(page->wizardProgressLabel(), QStringLiteral("Step 3 of 9"));
        QVERIFY(qAbs(page->wizardProgress() - 3.0 / 9) < 1e-9);
        page->wizardBack();
        QCOMPARE(page->section(), 1);
        // Jumps straight to the last step. There the Next button reads "Finish Setup" and the Skip
        // button does not exist at all, so the plain findChild() must return null.
        page->selectSection(8);
        QCOMPARE(page->wizardProgressLabel(), QStringLiteral("Step 9 of 9"));
        QVERIFY(findByName<QWidget>(page, "wizardNext"));
        QCOMPARE(widgetText(findByName<QWidget>(page, "wizardNext")),
                 QStringLiteral("Finish Setup"));
        QVERIFY(!page->findChild<QWidget *>("wizardSkip"));
        // The docked sidebar shows the step progress too.
        QWidget *sidebar = findByName<QWidget>(page, "settingsSidebar");
        QVERIFY(sidebar);
        // The label is looked up again on each try, so the check still works if the sidebar swaps
        // its widgets while it catches up with the new step.
        QTRY_COMPARE(widgetText(findByName<QWidget>(sidebar, "settingsSidebarProgressLabel")),
                     QStringLiteral("Step 9 of 9"));
        page->selectSection(1);
        QTRY_COMPARE(widgetText(findByName<QWidget>(sidebar, "settingsSidebarProgressLabel")),
                     QStringLiteral("Step 2 of 9"));
        // The function is called on the spot, once for each try. It waits until the sidebar has at
        // least one visible entry, so that the picture below is not taken of an empty sidebar.
        QTRY_VERIFY([sidebar] {
            for (auto *entry : sidebar->findChildren<QAbstractButton *>())
                if (entry->isVisible()) return true;
            return false;
        }());
        saveScreenshot(sidebar, QStringLiteral("settings_wizard_sidebar_progress"));
    }

    // The wizard's footer follows the window across 560 px: one row of Back, Skip and Next
    // when wide, the buttons stacked full width (Next first, Back last) when narrow.
    void wizardFooterRestacks()
    {
        signIn(QStringLiteral("business_owner"));
        auto *page = open(2, true, 800);
        // Both helpers look the buttons up afresh on each call, because the footer may build them
        // again when it restacks. Positions are compared in global coordinates, so it does not
        // matter which parent holds each button. Stacked means Next lies above Back.
        const auto stacked = [page] {
            QWidget *next = findByName<QWidget>(page, "wizardNext");
            QWidget *back = findByName<QWidget>(page, "wizardBack");
            return next && back && next->isVisible() && back->isVisible() &&
                   next->mapToGlobal(QPoint()).y() < back->mapToGlobal(QPoint()).y();
        };
        const auto inRow = [page] {
            QWidget *next = findByName<QWidget>(page, "wizardNext");
            QWidget *back = findByName<QWidget>(page, "wizardBack");
            return next && back && next->isVisible() && back->isVisible() &&
                   next->mapToGlobal(QPoint()).y() == back->mapToGlobal(QPoint()).y() &&
                   back->mapToGlobal(QPoint()).x() < next->mapToGlobal(QPoint()).x();
        };
        QTRY_VERIFY(inRow());
        // The same page is resized across the limit and back, from 800 to 420 to 800, so this
        // covers the live change and not only the layout chosen when the page opens.
        page->resize(420, 860);
        QTRY_VERIFY(stacked());
        saveScreenshot(page, QStringLiteral("settings_wizard_footer_420"));
        page->resize(800, 860);
        QTRY_VERIFY(inRow());
    }

    // One save at a time; the body is the panel's; a failed save keeps the edits.
    void sharedSave()
    {
        signIn(QStringLiteral("business_owner"));
        // The delay keeps the first save running while the second one is asked for. With an
        // immediate reply the two could simply follow each other, and the check for a single
        // request would prove nothing.
        m_server.on("PATCH", "business-settings/me/",
                    FakeReply::json(200, QJsonObject{{"services_enabled", false}}).delayed(300));
        auto *page = open(4);
        page->values().servicesEnabled = false;
        // The first task is held and not awaited, so its request is under way when the second save
        // is called. The second ends without sending: one PATCH is recorded, and its keys are
        // those of the modules panel.
        auto first = page->saveSettings(page->values().modulesBody());
        waitForTask(page->saveSettings(page->values().inventoryBody()));
        waitForTask(std::move(first));
        QCOMPARE(m_server.requestsTo("PATCH", "business-settings/me/").size(), 1);
        QCOMPARE(m_server.lastRequest().jsonObject().keys(),
                 (QStringList{"auto_currency_exchange_enabled", "services_enabled"}));
        QCOMPARE(toastText(), QStringLiteral("Settings saved."));
        m_server.on("PATCH", "business-settings/me/",
                    FakeReply::json(400, QJsonObject{{"detail", "Locked."}}));
        // The edit is made before a save that the server refuses. Afterwards the server's detail
        // is the toast text and "7.5" is still in the values, so the user can try again without
        // typing it once more.
        page->values().salesDefaultTaxRate = QStringLiteral("7.5");
        waitForTask(page->saveSettings(page->values().salesRulesBody()));
        QCOMPARE(toastText(), QStringLiteral("Locked."));
        QCOMPARE(page->values().salesDefaultTaxRate, QStringLiteral("7.5"));
    }

    // "Back Home" with a symbol typed and not saved asks first: "Cancel" stays with the edit
    // (after a trip to another section), "Discard" goes home; with nothing edited it goes at once.
    void leavingWithUnsavedEditsAsks()
    {
        signIn(QStringLiteral("business_owner"));
        // The page has to live inside a real navigator here, because leaving it means changing the
        // route. The navigator's route creates it, not open(), and the QPointer turns null when
        // the navigator deletes it.
        Navigator nav;
        nav.registerRoute(QStringLiteral("/admin"), [](const RouteArgs &) { return new QWidget; });
        QPointer<BusinessSettingsPage> page;
        nav.registerRoute(QStringLiteral("/settings"), [&page](const RouteArgs &) {
            page = new BusinessSettingsPage(3, QStringLiteral("/admin"), false);
            return page.data();
        });
        nav.resize(1280, 860);
        nav.show();
        nav.replaceAll(QStringLiteral("/settings"));
        QTRY_VERIFY(page && !page->isLoading());
        QVERIFY(!page->hasUnsavedEdits());
        auto *symbol = findByName<TilloraTextField>(page, "currencySymbol_USD");
        const QString before = symbol->text();
        // Real key presses are used, so the edit passes through the field's own signals. The other
        // tests that write to values() directly would not show whether typing is noticed.
        QTest::keyClicks(symbol->lineEdit(), QStringLiteral("X"));
        QVERIFY(page->hasUnsavedEdits());
        // Leaving section 3 takes the typed field off the screen. The edit must therefore be kept
        // by the page and not only by the text field.
        page->selectSection(4);
        QTRY_VERIFY(!page->isSectionFading());

        int asked = 0;
        QString answer = QStringLiteral("cancelButton");
        // Both `answer` and `asked` are captured by reference, so the same responder can press
        // another button later and counts each confirmation over the whole test. Dialogs with
        // another name are left alone.
        DialogResponder::Scope responder([&](QDialog *dialog) {
            if (dialog->objectName() != QStringLiteral("tilloraConfirmDialog")) return;
            ++asked;
            if (auto *button = dialog->findChild<QAbstractButton *>(answer)) button->click();
        });
        page->goHome();
        QTRY_COMPARE(asked, 1);
        // Waits a moment before checking that nothing moved. A wrong change of route could come a
        // little after the dialog closes, and an immediate check would miss it.
        QTest::qWait(50);
        QCOMPARE(nav.currentRouteName(), QStringLiteral("/settings"));
        page->selectSection(3);
        QTRY_VERIFY(!page->isSectionFading());
        // Looks for the visible field, because the hidden one from before the trip may still exist
        // under the same name. Its text must be the old symbol followed by the typed X.
        QCOMPARE(shown<TilloraTextField>(page, "currencySymbol_USD")->text(),
                 before + QStringLiteral("X"));

        answer = QStringLiteral("confirmButton");
        page->goHome();
        QTRY_COMPARE(nav.currentRouteName(), QStringLiteral("/admin"));
        QCOMPARE(asked, 2);

        // A third visit with a fresh page and no edit. The count stays at 2, so going home opened
        // no dialog this time.
        nav.replaceAll(QStringLiteral("/settings"));
        QTRY_VERIFY(page && !page->isLoading());
        page->goHome();
        QTRY_COMPARE(nav.currentRouteName(), QStringLiteral("/admin"));
        QCOMPARE(asked, 2);
    }

    // "Save Changes" low on a long section: the page stays where it was and says it saved.
    void saveKeepsThePlaceAndSaysSo_data()
    {
        QTest::addColumn<int>("section");
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("saved");
        // Each section is tried docked, at 1280 px, and with the drawer, at 800 px, which gives
        // four rows. addRow() formats its name like printf, so the width becomes part of it.
        for (const int width : {1280, 800}) {
            QTest::addRow("operations %d", width)
                << 4 << "saveSalesRules" << width << "Settings saved.";
            QTest::addRow("money %d", width) << 3 << "saveCurrencies" << width << "Settings saved.";
        }
    }
    void saveKeepsThePlaceAndSaysSo()
    {
        QFETCH(int, section);
        QFETCH(QString, button);
        QFETCH(int, width);
        QFETCH(QString, saved);
        signIn(QStringLiteral("business_owner"));
        // The reply repeats the currencies of the first load, so the save does not change the
        // number of currency rows. The position could not be compared if the section became
        // shorter or longer.
        m_server.on(
            "PATCH", "business-settings/me/",
            FakeReply::json(200, QJsonObject{{"base_currency", "USD"},
                                             {"enabled_currencies", QJsonArray{"USD", "SLSH"}},
                                             {"services_enabled", true},
                                             {"sales_default_tax_rate", "7.5"}}));
        auto *page = open(section, false, width);
        // A height of 420 px makes the section longer than its view. The next check waits until
        // the layout has caught up and there are more than 150 px to scroll.
        page->resize(width, 420);
        auto *scroll = findByName<QScrollArea>(page, "settingsContent");
        QTRY_VERIFY(scroll->verticalScrollBar()->maximum() > 150);
        QWidget *save = shown(page, button);
        QVERIFY(save);
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
        // The lowest position is remembered. It must be over 100, or a jump to the top would
        // hardly differ from staying in place.
        const int place = scroll->verticalScrollBar()->value();
        QVERIFY(place > 100);
        click(save);
        QTRY_COMPARE(toastText(), saved);
        QTRY_VERIFY(!page->isSaving());
        // The save has ended, but a redraw or a scroll that follows it may come later. The short
        // wait gives it time to move the bar before the position is compared.
        QTest::qWait(100);
        QCOMPARE(scroll->verticalScrollBar()->value(), place);
        QWidget *toast = TilloraToasts::activeToast();
        QVERIFY(toast && toast->isVisible());
        // The toast's rectangle is moved into the coordinates of its window and must lie wholly
        // inside it. The message has to be readable at the place where the user pressed the
        // button, without scrolling.
        const QRect onScreen(toast->mapTo(toast->window(), QPoint(0, 0)), toast->size());
        QVERIFY(toast->window()->rect().contains(onScreen));
        saveScreenshot(page,
                       QStringLiteral("settings_saved_in_place_%1_%2").arg(section).arg(width));
    }

    // The currency list failing: a failure with Retry and no save until it loads.
    void currenciesFailedBlocksSave()
    {
        signIn(QStringLiteral("business_owner"));
        m_server.on("GET", "currencies/", FakeReply::json(500, QJsonObject{}));
        auto *page = open(3);
        QVERIFY(page->currenciesFailed());
        QVERIFY(findByName<QWidget>(page, "currenciesFailure"));
        // The button exists, but pressing it must send nothing while the list is missing. The wait
        // leaves time for a wrong request to reach the server before the recorded ones are
        // checked.
        click(findByName<QWidget>(page, "saveCurrencies"));
        QTest::qWait(50);
        QVERIFY(m_server.requestsTo("PATCH", "business-settings/me/").isEmpty());
        m_server.on("GET", "currencies/", FakeReply::json(200, currencyRows()));
        waitForTask(page->reloadCurrencies());
        QVERIFY(!page->currenciesFailed());
        // The stored currencies are back after the list alone was read again, in their stored
        // order. A failed list must not cost the user the enabled currencies.
        QCOMPARE(page->values().enabledCurrencies, (QStringList{"USD", "SLSH"}));
    }

    // Settings that name no base: no row reads as the base and the save leaves the base alone.
    void noBaseIsShownAsNone()
    {
        signIn(QStringLiteral("business_owner"));
        // The reply to the load and the reply to the save both lack a base, so the page gets none
        // from the server at any point in this test.
        m_server.on(
            "GET", "business-settings/me/",
            FakeReply::json(200, QJsonObject{{"enabled_currencies", QJsonArray{"USD", "SLSH"}}}));
        m_server.on(
            "PATCH", "business-settings/me/",
            FakeReply::json(200, QJsonObject{{"enabled_currencies", QJsonArray{"USD", "SLSH"}}}));
        auto *page = open(3);
        QVERIFY(!page->findChild<QWidget *>("baseBadge_USD"));
        QVERIFY(!page->findChild<QWidget *>("baseBadge_SLSH"));
        // With no base yet, each row has to offer the way to choose one; the button on the USD row
        // stands for them.
        QVERIFY(findByName<QWidget>(page, "makeBase_USD"));
        saveScreenshot(page, QStringLiteral("settings_money_no_base"));
        click(findByName<QWidget>(page, "saveCurrencies"));
        QTRY_COMPARE(m_server.requestsTo("PATCH", "business-settings/me/").size(), 1);
        const QJsonObject body =
            m_server.requestsTo("PATCH", "business-settings/me/").first().jsonObject();
        // Neither the base nor the secondary key is in the body, so the server keeps what it has.
        // The enabled currencies are still sent in full and in order.
        QCOMPARE(body.keys(), (QStringList{"currency_symbols", "enabled_currencies"}));
        QCOMPARE(body.value("enabled_currencies").toArray(), (QJsonArray{"USD", "SLSH"}));
    }

    // The appearance save switches the running theme and stores it.
    void appearanceSaveSwitches()
    {
        signIn(QStringLiteral("business_owner"));
        m_server.on("PATCH", "business-settings/me/",
                    FakeReply::json(200, QJsonObject{{"theme_name", "ocean_blue"},
                                                     {"appearance_mode", "dark"}}));
        auto *page = open(6);
        page->values().themeName = TilloraThemeName::oceanBlue;
        page->values().appearanceMode = TilloraAppearanceMode::dark;
        // Changing the values alone must not touch the running theme; it is still light here, and
        // only the save makes it dark.
        QVERIFY(!ThemeController::isDark());
        waitForTask(page->saveAppearance());
        QCOMPARE(toastText(), QStringLiteral("Appearance saved."));
        QCOMPARE(m_server.lastRequest().jsonObject(),
                 (QJsonObject{{"theme_name", "ocean_blue"}, {"appearance_mode", "dark"}}));
        QVERIFY(ThemeController::isDark());
        QCOMPARE(PreferencesStore::getString("theme_name"), std::optional<QString>("ocean_blue"));
        // The theme belongs to the whole process and not to the page, so light is put back for the
        // tests that follow.
        useAppearance(false);
    }

    // A picker drawn again after a pick moves the selection: the swatch left and the one
    // chosen animate over 160 ms, the others stand still; a picker built afresh just shows it.
    void swatchSelectionMoves()
    {
        // No settings page is needed: both pickers share a bare host, which is where the second
        // one finds the selection of the first.
        QWidget host;
        QWidget *first = makeThemePicker(
            TilloraThemeName::oceanBlue, [](TilloraThemeName) {}, QStringLiteral("accentTheme_"),
            &host);
        for (auto *swatch : first->findChildren<ThemeSwatch *>()) {
            QVERIFY(!swatch->isAnimating());
            QCOMPARE(swatch->selection(), swatch->theme() == TilloraThemeName::oceanBlue ? 1. : 0.);
        }
        // Built while the first picker still exists, with the same host and the same name prefix,
        // which makes it a redraw of that picker. The first is deleted straight after, so the new
        // swatches must already have taken over what they need for the movement.
        QWidget *second = makeThemePicker(
            TilloraThemeName::softRed, [](TilloraThemeName) {}, QStringLiteral("accentTheme_"),
            &host);
        delete first;
        ThemeSwatch *left = nullptr;
        ThemeSwatch *chosen = nullptr;
        for (auto *swatch : second->findChildren<ThemeSwatch *>()) {
            if (swatch->theme() == TilloraThemeName::oceanBlue)
                left = swatch;
            else if (swatch->theme() == TilloraThemeName::softRed)
                chosen = swatch;
            else
                QVERIFY(!swatch->isAnimating());
        }
        QVERIFY(left && chosen);
        QVERIFY(left->isAnimating() && chosen->isAnimating());
        // Read before the event loop runs again, so the animation has barely begun: the swatch
        // left is still nearer to 1 and the chosen one nearer to 0. A wait placed above this line
        // would break the check.
        QVERIFY(left->selection() > 0.5 && chosen->selection() < 0.5);
        QCOMPARE(ThemeSwatch::kSelectionMs, 160);
        // The limit is far above the 160 ms the animation takes, so a slow machine does not fail
        // here. The end values must then be exactly 1 and 0.
        QTRY_VERIFY_WITH_TIMEOUT(!chosen->isAnimating() && !left->isAnimating(), 2000);
        QCOMPARE(chosen->selection(), 1.);
        QCOMPARE(left->selection(), 0.);
        // Only the circle takes a press: a click in a corner picks nothing.
        int picks = 0;
        QObject::connect(chosen, &QAbstractButton::clicked, chosen, [&picks] { ++picks; });
        QTest::mouseClick(chosen, Qt::LeftButton, {}, QPoint(2, 2));
        QCOMPARE(picks, 0);
        QTest::mouseClick(chosen, Qt::LeftButton, {}, QPoint(20, 20));
        QCOMPARE(picks, 1);
        // Another prefix (the document pickers) is its own picker.
        QWidget *other = makeThemePicker(
            TilloraThemeName::emeraldGreen, [](TilloraThemeName) {}, QStringLiteral("otherTheme_"),
            &host);
        for (auto *swatch : other->findChildren<ThemeSwatch *>())
            QVERIFY(!swatch->isAnimating());
    }

    // The preview's halo holds the mode's icon (sun, moon, eye) in the accent colour, whatever
    // the accent theme.
    void previewModeIcon_data()
    {
        QTest::addColumn<TilloraAppearanceMode>("mode");
        QTest::addColumn<TilloraThemeName>("theme");
        QTest::addColumn<QString>("icon");
        QTest::newRow("light") << TilloraAppearanceMode::light << TilloraThemeName::oceanBlue
                               << QStringLiteral("light_mode");
        QTest::newRow("dark") << TilloraAppearanceMode::dark << TilloraThemeName::emeraldGreen
                              << QStringLiteral("dark_mode");
        QTest::newRow("eye comfort") << TilloraAppearanceMode::eyeComfort
                                     << TilloraThemeName::softRed << QStringLiteral("visibility");
    }
    void previewModeIcon()
    {
        QFETCH(TilloraAppearanceMode, mode);
        QFETCH(TilloraThemeName, theme);
        QFETCH(QString, icon);
        QCOMPARE(ThemePreview::modeIconName(mode), icon);
        ThemePreview preview(theme, mode, false);
        // The pixel positions below depend on this width: 360 - 12 - 34 puts the left edge of the
        // halo at x = 314, and its top is at y = 12.
        preview.resize(360, 132);
        const QImage image = preview.grab().toImage();
        const QColor primary = AppColors::palette(theme).primary;
        // The halo is the 34 px circle 12 px in from the top right corner; the halo itself is
        // the accent at 14 %, so a pixel near the opaque accent is the icon.
        int inked = 0;
        // On a scaled screen the picture has more pixels than the widget. With a ratio of 2, the
        // point (314, 12) of the widget is the pixel (628, 24) of the picture.
        const qreal ratio = image.devicePixelRatio();
        for (int y = 12; y < 46; ++y)
            for (int x = 360 - 12 - 34; x < 360 - 12; ++x) {
                const QColor c = image.pixelColor(QPoint(x, y) * ratio);
                // Adds the differences of the three colour channels. Differences of 10, 10 and 9
                // make 29 and still count as the accent; 10, 10 and 10 make 30 and do not. This
                // leaves room for slightly blended edges of the icon.
                if (std::abs(c.red() - primary.red()) + std::abs(c.green() - primary.green()) +
                        std::abs(c.blue() - primary.blue()) <
                    30)
                    ++inked;
            }
        // 34 by 34 points are sampled, 1156 in all, and more than 20 of them must have the icon's
        // colour. The low limit suits thin icons. The count is printed when the check fails.
        QVERIFY2(inked > 20, qPrintable(QString::number(inked)));
        saveScreenshot(&preview, QStringLiteral("settings_appearance_preview_%1")
                                     .arg(QString(QTest::currentDataTag()).replace(' ', '_')));
    }

    // A change of section cross-fades from the old section's picture; the same section again
    // does not.
    void sectionChangeCrossFades()
    {
        signIn(QStringLiteral("business_owner"));
        auto *page = open(6);
        QVERIFY(!page->isSectionFading());
        page->selectSection(7);
        // The section number changes at once; only the picture takes time. Code that reads
        // section() during the fade already gets the new one.
        QCOMPARE(page->section(), 7);
        QVERIFY(page->isSectionFading());
        QTRY_VERIFY_WITH_TIMEOUT(!page->isSectionFading(),
                                 BusinessSettingsPage::kSectionFadeMs * 20);
        page->selectSection(7);
        QVERIFY(!page->isSectionFading());

        // A section scrolled down: the next one opens at its top, gliding there.
        page->resize(900, 420);
        page->selectSection(6);
        auto *scroll = findByName<QScrollArea>(page, "settingsContent");
        QScrollBar *bar = scroll->verticalScrollBar();
        QTRY_VERIFY(bar->maximum() > 200);
        bar->setValue(200);
        page->selectSection(4);
        // Straight after the change the bar must still be above 0. That is what tells a glide from
        // a jump, before the wait below sees it arrive at the top.
        QVERIFY(bar->value() > 0);
        QTRY_COMPARE_WITH_TIMEOUT(bar->value(), 0, BusinessSettingsPage::kScrollTopMs * 20);
    }

    // The document colour dialog: Cancel keeps, Apply gives the tile.
    void documentDialog()
    {
        QWidget host;
        host.resize(800, 600);
        host.show();
        {
            // The responder acts while waitForTask() runs the event loop. Cancel is pressed by a
            // zero timer, after the click on the tile has been handled. The result is then empty
            // although a tile was picked. The braces end this responder before the next one is set
            // up.
            DialogResponder::Scope scope([](QDialog *d) {
                click(findByName<QWidget>(d, "documentThemeTile_teal_clean"));
                QTimer::singleShot(0, d,
                                   [d] { click(findByName<QWidget>(d, "documentThemeCancel")); });
            });
            QVERIFY(!waitForTask(
                showDocumentThemeDialog(&host, "Service Receipt", TilloraThemeName::softRed)));
        }
        {
            DialogResponder::Scope scope([](QDialog *d) {
                QCOMPARE(static_cast<DocumentThemeDialog *>(d)->title(),
                         QStringLiteral("Choose Service Receipt Color"));
                // Twelve tiles, each with the compact "INV" sample and no title line; the
                // selected one marked, its name under them; the full sample above.
                const QList<ThemeChoiceTile *> tiles = d->findChildren<ThemeChoiceTile *>();
                QCOMPARE(tiles.size(), 12);
                for (const ThemeChoiceTile *tile : tiles) {
                    QCOMPARE(tile->sample()->heading(), QStringLiteral("INV"));
                    QVERIFY(tile->sample()->titleLine().isEmpty());
                    // Exactly one tile may be marked, the one for the theme handed to the dialog.
                    QCOMPARE(tile->isSelected(), tile->theme() == TilloraThemeName::softRed);
                    QVERIFY(tile->width() <= 170);
                }
                auto *full = findByName<InvoiceThemeSample>(d, "invoiceThemeSample");
                QCOMPARE(full->heading(), QStringLiteral("INVOICE"));
                QCOMPARE(full->titleLine(), QStringLiteral("Service Receipt"));
                QCOMPARE(widgetText(findByName(d, "documentThemeLabel")),
                         QStringLiteral("Soft Red"));
                click(findByName<QWidget>(d, "documentThemeTile_teal_clean"));
                // The fade must be running right after the click, while the name and the sample's
                // theme have already changed. Only the picture lags behind, not the choice.
                QVERIFY(static_cast<DocumentThemeDialog *>(d)->isFading());
                QCOMPARE(widgetText(findByName(d, "documentThemeLabel")),
                         QStringLiteral("Teal Clean"));
                // The sample is looked up again and `full` is not reused, since a change of theme
                // may put a new sample in its place.
                QCOMPARE(findByName<InvoiceThemeSample>(d, "invoiceThemeSample")->theme(),
                         TilloraThemeName::tealClean);
                static_cast<DocumentThemeDialog *>(d)->select(TilloraThemeName::tealClean);
                saveScreenshot(d, QStringLiteral("settings_document_color_dialog"));
                click(findByName<QWidget>(d, "documentThemeApply"));
            });
            QCOMPARE(waitForTask(showDocumentThemeDialog(&host, "Service Receipt",
                                                         TilloraThemeName::softRed)),
                     std::optional<TilloraThemeName>(TilloraThemeName::tealClean));
        }
    }

    // Settings > Money holds the payments module's accounts manager: every account, made and
    // edited there; a change reads the page's account choices again; a failed load of the
    // list shows the failure with Retry.
    void moneyAccountsAreManagedHere()
    {
        signIn(QStringLiteral("business_owner"));
        serveOneCashAccount();
        auto *page = open(3);
        // The widget is found by name and then cast. The cast gives null if something other than
        // the payments module's own tab sits there, so the check below covers the type too.
        auto *tab = qobject_cast<AccountsTab *>(
            page->findChild<QWidget *>(QStringLiteral("settingsMoneyAccounts")));
        QVERIFY(tab);
        QVERIFY(page->moneyAccountsWidget()->isAncestorOf(tab));
        QVERIFY(tab->config().manageMode && tab->config().embedded && !tab->config().showHeader);
        QTRY_VERIFY(!tab->isLoading());
        QCOMPARE(tab->rows().size(), 1);
        // The list stays the same widget across a redraw of the section.
        page->render();
        // The same pointer means the redraw kept the widget and did not build a new one, so the
        // accounts it has loaded stay with it.
        QCOMPARE(page->findChild<QWidget *>(QStringLiteral("settingsMoneyAccounts")), tab);

        m_server.on("GET", "payments/accounts/",
                    FakeReply::json(200, QJsonArray{QJsonObject{{"id", 9}, {"name", "Cash"}},
                                                    QJsonObject{{"id", 10}, {"name", "Bank"}}}));
        // Calls the callback handed to the tab, as the tab would after an account was made or
        // edited. The page's choices grow from one to two only if the callback really reads the
        // list again.
        waitForTask(tab->config().onAccountsChanged());
        QCOMPARE(page->accountOptions().size(), 2);

        m_server.on("GET", "payments/accounts/",
                    FakeReply::json(500, QJsonObject{{"detail", "x"}}));
        // Only the tab is refreshed here, so the failure belongs to the list and shows inside it,
        // while the rest of the section stays usable.
        waitForTask(tab->refresh());
        QVERIFY(!tab->errorText().isEmpty());
        auto *failure = tab->findChild<TilloraLoadFailurePanel *>();
        QVERIFY(failure && failure->isVisible());
        saveScreenshot(page, QStringLiteral("settings_money_accounts_failure"));
    }

    // A warehouse or money-account list that fails to load: each branch's defaults say so with
    // Retry, the list's selects keep the stored choice, disabled, and "Save Defaults" sends it;
    // a Retry that fails again keeps the failure, one that loads offers the list.
    void failedOptionListKeepsStoredDefaults_data()
    {
        // One row for each of the two lists. `prefix` starts the names of the failure and Retry
        // widgets, and the "_1" at the end of the names is the id of the only branch. `stored` is
        // the id in the settings and `loaded` the name it gets once the list is there.
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("select");
        QTest::addColumn<int>("stored");
        QTest::addColumn<QString>("loaded");
        QTest::newRow("warehouses") << "inventory/warehouses/"
                                    << "defaultsWarehouses"
                                    << "Unable to load warehouses."
                                    << "defaultSalesWarehouse_1" << 3 << "Main";
        QTest::newRow("accounts") << "payments/accounts/"
                                  << "defaultsAccounts"
                                  << "Unable to load money accounts."
                                  << "defaultSalesAccount_1" << 9 << "Cash";
    }
    void failedOptionListKeepsStoredDefaults()
    {
        QFETCH(QString, path);
        QFETCH(QString, prefix);
        QFETCH(QString, title);
        QFETCH(QString, select);
        QFETCH(int, stored);
        QFETCH(QString, loaded);
        signIn(QStringLiteral("business_owner"));
        // The load and the save get the same settings in reply, so saving changes nothing on the
        // page. The stored ids 3 and 9 match the single warehouse and the single account.
        const QJsonObject settings{{"base_currency", "USD"},
                                   {"enabled_currencies", QJsonArray{"USD"}},
                                   {"default_language", "english"},
                                   {"default_sales_warehouse", 3},
                                   {"default_sales_receipt_account", 9}};
        m_server.on("GET", "business-settings/me/", FakeReply::json(200, settings));
        m_server.on("PATCH", "business-settings/me/", FakeReply::json(200, settings));
        m_server.on("GET", "branches/",
                    FakeReply::json(200, QJsonArray{QJsonObject{{"id", 1},
                                                                {"name", "Head Office"},
                                                                {"is_head_office", true},
                                                                {"is_active", true}}}));
        m_server.on("GET", "hr/employees/", FakeReply::json(200, QJsonArray{}));
        // Needed for the accounts row, where the warehouses load normally. In the warehouses row,
        // the reply registered below for the tested path takes its place.
        m_server.on("GET", "inventory/warehouses/",
                    FakeReply::json(
                        200, QJsonArray{QJsonObject{{"id", 3}, {"name", "Main"}, {"branch", 1}}}));
        // The page's own request of the list fails; the branches section's list loads.
        auto failNext = std::make_shared<std::atomic<bool>>(true);
        m_server.on("GET", path,
                    failingOnce(failNext, path == "payments/accounts/"
                                              ? QJsonArray{QJsonObject{{"id", 9}, {"name", "Cash"}}}
                                              : QJsonArray{QJsonObject{
                                                    {"id", 3}, {"name", "Main"}, {"branch", 1}}}));
        auto *page = open(2);
        QVERIFY(!page->loadError());
        QWidget *section = page->branchesSectionWidget();
        QVERIFY(section);
        const QString failureName = prefix + QStringLiteral("Failure_1");
        const QString retryName = prefix + QStringLiteral("Retry_1");
        // The branches section loads its own data after the page has finished, so its widgets are
        // waited for.
        QTRY_VERIFY(shown(section, failureName));
        QWidget *failure = shown(section, failureName);
        QVERIFY(showsText(failure, title));
        QVERIFY(showsText(failure, QStringLiteral("List unavailable.")));
        // A list that failed must not be described as an empty one; the user would take it to mean
        // that the branch has no warehouses.
        QVERIFY(!showsText(section, QStringLiteral("No warehouses assigned to this branch.")));
        auto *combo = shown<QComboBox>(section, select);
        QVERIFY(combo);
        QVERIFY(!combo->isEnabled());
        // The combo box still carries the stored id although there is no name for it. It must not
        // read "None" either, which would look as if the default had been cleared.
        QCOMPARE(combo->currentData().toInt(), stored);
        QVERIFY(combo->currentText() != QStringLiteral("None"));
        saveScreenshot(shown(section, QStringLiteral("branchCard_1")),
                       QStringLiteral("settings_branch_defaults_%1_failed")
                           .arg(QString::fromLatin1(QTest::currentDataTag())));

        // Nothing the user did not clear is sent cleared.
        click(shown(section, QStringLiteral("saveDefaults_1")));
        QTRY_COMPARE(m_server.requestsTo("PATCH", "business-settings/me/").size(), 1);
        const QJsonObject sent =
            m_server.requestsTo("PATCH", "business-settings/me/").first().jsonObject();
        QCOMPARE(sent.value("default_sales_warehouse").toInt(), 3);
        QCOMPARE(sent.value("default_sales_receipt_account").toInt(), 9);
        QTRY_VERIFY(!page->isSaving());

        const int before = int(m_server.requestsTo("GET", path).size());
        // The flag was used up by the first request. Setting it again makes the Retry fail as
        // well, and the request count shows that one press sends one request.
        failNext->store(true);
        QTRY_VERIFY(shown(section, retryName));
        click(shown(section, retryName));
        QTRY_COMPARE(int(m_server.requestsTo("GET", path).size()), before + 1);
        // The button is looked up again on each try because a redraw may replace it. When it has
        // stopped loading, the failed answer has been dealt with and the select can be checked.
        QTRY_VERIFY(shown<TilloraButton>(section, retryName) &&
                    !shown<TilloraButton>(section, retryName)->isLoading());
        QVERIFY(!shown<QComboBox>(section, select)->isEnabled());
        QCOMPARE(shown<QComboBox>(section, select)->currentData().toInt(), stored);

        // The second failure cleared the flag, so this press gets the list. The select is enabled
        // again and shows the name that belongs to the stored id.
        click(shown(section, retryName));
        QTRY_VERIFY(shown<QComboBox>(section, select) &&
                    shown<QComboBox>(section, select)->isEnabled());
        QVERIFY(!shown(section, failureName));
        combo = shown<QComboBox>(section, select);
        QCOMPARE(combo->currentText(), loaded);
        QCOMPARE(combo->currentData().toInt(), stored);
        // "None" is the first entry as soon as the list is there, so a default can be cleared
        // again, on purpose this time.
        QCOMPARE(combo->findText(QStringLiteral("None")), 0);
        QVERIFY(!page->loadError());
    }

    // Without the payments module's list the Money section names the accounts; a failed list
    // says so with Retry, never "No money accounts yet.".
    void moneyAccountNamesWhenTheListFailed()
    {
        // The factory is set for the whole class and not for one page. The guard installs the
        // modules' own again however the test ends, since other tests expect the accounts manager
        // in this section.
        const auto restore = qScopeGuard([] { installModuleSeams(); });
        BusinessSettingsPage::setMoneyAccountsFactory({});
        signIn(QStringLiteral("business_owner"));
        auto failNext = std::make_shared<std::atomic<bool>>(true);
        m_server.on("GET", "payments/accounts/",
                    failingOnce(failNext, QJsonArray{QJsonObject{{"id", 9}, {"name", "Cash"}}}));
        auto *page = open(3);
        QTRY_VERIFY(shown(page, QStringLiteral("moneyAccountsFailure")));
        QVERIFY(showsText(page, QStringLiteral("Unable to load money accounts.")));
        QVERIFY(!showsText(page, QStringLiteral("No money accounts yet.")));
        // The first request used up the failure, so Retry gets the account. Its name must appear,
        // and the failure must be gone from view.
        click(shown(page, QStringLiteral("moneyAccountsRetry")));
        QTRY_VERIFY(showsText(page, QStringLiteral("Cash")));
        QVERIFY(!shown(page, QStringLiteral("moneyAccountsFailure")));
    }

    // A settings reply of the wrong shape is a failed load with Retry, never the defaults.
    void wrongShapedRepliesFailTheLoad_data()
    {
        // The bodies are raw bytes, since a broken reply cannot be written as a JSON object. The
        // first row holds valid JSON with a currency in it that must not be picked up, because the
        // outer shape is wrong.
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("settings: list for the object")
            << "business-settings/me/" << 200 << QByteArray(R"([{"base_currency":"KES"}])");
        QTest::newRow("settings: html 500")
            << "business-settings/me/" << 500 << QByteArray("<html><body>oops</body></html>");
        QTest::newRow("businesses: object for the list")
            << "businesses/" << 200 << QByteArray(R"({"id":1,"name":"Demo"})");
        QTest::newRow("settings: truncated json")
            << "business-settings/me/" << 200 << QByteArray("{\"base_currency\":\"KE");
    }
    void wrongShapedRepliesFailTheLoad()
    {
        QFETCH(QString, path);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        signIn(QStringLiteral("business_owner"));
        // A body that starts with "<" is sent as HTML. The others go out as JSON, even the
        // truncated one, so that case fails while the content is parsed and not because of its
        // declared type.
        m_server.on("GET", path,
                    body.startsWith('<') ? FakeReply::html(status, body)
                                         : FakeReply::json(status, body));
        auto *page = open(3);
        QVERIFY(page->loadError().has_value());
        QTRY_VERIFY(findByName<QWidget>(page, "settingsRetry")->isVisible());

        // Retry after a fair reply shows what a first load shows: the same section.
        serveFairReplies();
        click(findByName<QWidget>(page, "settingsRetry"));
        QTRY_VERIFY(!page->isLoading() && !page->loadError());
        QCOMPARE(page->section(), 3);
        // Widgets a rebuild laid out are shown by a queued call: deliver it before reading.
        QCoreApplication::sendPostedEvents();
        // The texts are collected before the next open(), which destroys this page. A retried page
        // that still showed a leftover of the failure would differ from the freshly opened one.
        const QStringList retried = shownTexts(page);
        auto *first = open(3);
        QTRY_VERIFY(!first->isLoading() && !first->loadError());
        QTRY_COMPARE(shownTexts(first), retried);
    }

    // Money, Appearance & Documents and Backup & Restore at phone and desktop widths, and the
    // document colour dialog: every control inside the window.
    void screensAtTwoWidths_data()
    {
        QTest::addColumn<int>("width");
        QTest::newRow("420") << 420;
        QTest::newRow("1280") << 1280;
    }
    void screensAtTwoWidths()
    {
        QFETCH(int, width);
        signIn(QStringLiteral("business_owner"));
        serveOneCashAccount();
        auto *page = open(3, false, width);
        // The redraw replaces the section (the old one is deleted later) and lays it out.
        const auto settle = [] {
            for (int i = 0; i < 3; ++i) {
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                QCoreApplication::processEvents();
            }
        };
        for (int section : {3, 6, 7}) {
            page->selectSection(section);
            QTRY_VERIFY(!page->isLoading());
            settle();
            if (section == 3) {
                auto *tab = qobject_cast<AccountsTab *>(
                    page->findChild<QWidget *>(QStringLiteral("settingsMoneyAccounts")));
                // The accounts list loads by itself after the section is shown, so the picture and
                // the measurement wait for its rows.
                QTRY_VERIFY(tab && !tab->isLoading());
            }
            settle();
            // Nothing sticks out past the window's right edge.
            auto *body = findByName<QWidget>(page, "settingsBody");
            // The right edge of the body is turned into page coordinates and compared with the
            // window's width. On failure the key of the section is printed, as one row covers
            // three sections.
            QVERIFY2(body->mapTo(page, QPoint(body->width(), 0)).x() <= width,
                     qPrintable(settingsSections().at(section).key));
            saveScreenshot(page, QStringLiteral("settings_%1_%2")
                                     .arg(settingsSections().at(section).key)
                                     .arg(width));
        }
        page->selectSection(6);
        settle();
        auto *sample = findByName<InvoiceThemeSample>(page, "documentSalesInvoiceSample");
        QVERIFY(sample);
        QCOMPARE(sample->heading(), QStringLiteral("INVOICE"));
        QCOMPARE(sample->titleLine(), QStringLiteral("Sales Invoice"));
        auto *card = findByName<QWidget>(page, "documentSalesInvoice");
        QVERIFY(card->mapTo(page, QPoint(card->width(), 0)).x() <= width);
        // The sample keeps its height and "Choose Color" stands clear of it.
        auto *choose = findByName<QWidget>(card, "documentSalesInvoiceChoose");
        // The layout may still be settling, so the condition is tried until it holds. Both
        // rectangles are in the card's coordinates, which makes the overlap test meaningful, and
        // the sample may miss its wanted height by one pixel.
        QVERIFY(waitFor([&] {
            const QRect s(sample->mapTo(card, QPoint(0, 0)), sample->size());
            const QRect b(choose->mapTo(card, QPoint(0, 0)), choose->size());
            return sample->height() >= sample->heightForWidth(sample->width()) - 1 &&
                   !s.intersects(b);
        }));
        saveScreenshot(card->parentWidget(),
                       QStringLiteral("settings_document_pickers_%1").arg(width));
        // Set by the responder and checked at the end, because a task that ended without opening a
        // dialog would otherwise pass. From here on the name hides the shown() helper in this
        // method.
        bool shown = false;
        DialogResponder::Scope scope([&](QDialog *d) {
            QVERIFY(static_cast<TilloraDialogShell *>(d)->card()->width() <= width);
            saveScreenshot(d, QStringLiteral("settings_document_color_dialog_%1").arg(width));
            shown = true;
            d->reject();
        });
        waitForTask(showDocumentThemeDialog(page, "Quotation", TilloraThemeName::oceanBlue));
        QVERIFY(shown);
    }

    // The company summary's name reads after a switch to dark: light letters on the dark card,
    // not the light theme's near black.
    void companySummaryReadsAfterASwitch()
    {
        signIn(QStringLiteral("business_owner"));
        serveOneCashAccount();
        useAppearance(false);
        // The section is looked up by its key, so the test still finds it if the order of the
        // sections changes.
        int business = -1;
        for (int i = 0; i < int(settingsSections().size()); ++i)
            if (settingsSections().at(i).key == QStringLiteral("business")) business = i;
        QVERIFY(business >= 0);
        auto *page = open(business, false, 1280);
        QWidget *name = nullptr;
        // The widget is assigned inside the condition, so each try searches again until the name
        // exists and is visible.
        QTRY_VERIFY((name = page->findChild<QWidget *>(QStringLiteral("summaryName"))) &&
                    name->isVisible());
        useAppearance(true);
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
        QWidget *window = name->window();
        // Grabs that part of the whole window and not the label alone, so the card behind the
        // letters is in the picture as the user sees it.
        const QImage shot =
            window->grab(QRect(name->mapTo(window, QPoint(0, 0)), name->size())).toImage();
        // Light is put back before the check, so a failure below does not leave the dark theme on
        // for the tests that follow.
        useAppearance(false);
        int brightest = 0;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x)
                brightest = std::max(brightest, shot.pixelColor(x, y).lightness());
        // Lightness runs from 0 to 255. Light letters reach well over 180, while a dark card with
        // near black text on it has no pixel that bright.
        QVERIFY2(brightest > 180, qPrintable(QString::number(brightest)));
    }

    // Opened in light, each section follows a switch to dark and back.
    void followsThemeSwitch()
    {
        signIn(QStringLiteral("business_owner"));
        serveOneCashAccount();
        auto *page = open(0, false, 1280);
        for (int section = 0; section < int(settingsSections().size()); ++section) {
            page->selectSection(section);
            QTRY_VERIFY(!page->isLoading());
            for (int i = 0; i < 3; ++i) {
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                QCoreApplication::processEvents();
            }
            QTest::qWait(80);
            // Stops at the first section that does not follow the switch; the later ones are then
            // not visited.
            if (!checkFollowsTheme(
                    page, QStringLiteral("settings_%1").arg(settingsSections().at(section).key)))
                return;
        }
    }

    void screenshots_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void screenshots()
    {
        QFETCH(bool, dark);
        // Chosen before the page is opened, so the page is built in this appearance and does not
        // have to switch to it.
        useAppearance(dark);
        signIn(QStringLiteral("business_owner"));
        const QString suffix = dark ? QStringLiteral("_dark") : QStringLiteral("_light");
        for (int width : {1280, 760}) {
            auto *page = open(3, false, width);
            for (int section : {3, 4, 6}) {
                page->selectSection(section);
                QTest::qWait(80);
                saveScreenshot(page, QStringLiteral("settings_%1_%2%3")
                                         .arg(settingsSections().at(section).key)
                                         .arg(width == 1280 ? "wide" : "narrow")
                                         .arg(suffix));
            }
            // Destroys the page before the next width, so `page` must not be used after this. Each
            // width starts from a page opened at that size and not from a resized one.
            m_page.reset();
        }
        auto *wizard = open(2, true, 1280);
        QTest::qWait(80);
        saveScreenshot(wizard, QStringLiteral("settings_wizard_step3%1").arg(suffix));
        useAppearance(false);
    }

    // Every section the owner sees fits the window at 420, 800 and 1400 px in both
    // appearances.
    void sectionsFit_data() { addFitRows(FitRows::widthsInOne); }
    void sectionsFit()
    {
        QFETCH(bool, dark);
        // Held in a named variable so that the object lives until the method ends; a nameless
        // temporary would be destroyed at once.
        const InAppearance appearance(dark);
        signIn(QStringLiteral("business_owner"));
        serveOneCashAccount();
        // One shift is served so that the list has a row whose width can be measured. An empty
        // list would fit at any width.
        m_server.on("GET", "shifts/",
                    FakeReply::json(200, QJsonArray{QJsonObject{{"id", 1},
                                                                {"name", "Morning"},
                                                                {"order", 1},
                                                                {"start_time", "08:00"},
                                                                {"end_time", "14:00"}}}));
        auto *page = open(0, false, 1400);
        // Each section goes through all the widths on the same page, so the next section is first
        // built at the last width of the one before. The first section that does not fit ends the
        // test.
        for (int section = 0; section < int(settingsSections().size()); ++section) {
            page->selectSection(section);
            QTRY_VERIFY(!page->isLoading());
            QTest::qWait(150); // the section's own loads
            for (const int width : fitWidths()) {
                // A section builds itself again for a new width a moment after the resize.
                page->resize(width, 860);
                QTest::qWait(150);
                if (!checkFits(
                        page, QStringLiteral("settings_%1").arg(settingsSections().at(section).key),
                        width, 860, dark))
                    return;
            }
        }
    }
};

// The class with Q_OBJECT is defined in a .cpp file, so its moc output has to be included here,
// after the class it refers to. Without it the test slots would have no meta-object code to link
// against.
MIRVANTO_TEST_MAIN(TestSettingsPage)
#include "tst_settings_page.moc"
