// The services module's shell: its access object and route table, the first stack and titles,
// the disabled message, the currency data and its scope.

#include "core/business/tillora_business_settings_state.h"
#include "core/currency/tillora_fx_rates.h"
#include "core/network/api_client.h"
#include "features/admin/services/create_service_dialog.h"
#include "features/admin/services/services_access.h"
#include "features/admin/services/services_currency.h"
#include "features/admin/services/services_nav.h"
#include "features/admin/services/services_screen.h"
#include "platform/navigator.h"
#include "platform/preferences_store.h"
#include "shared/data/tillora_currencies.h"
#include "shared/widgets/tillora_module_frame.h"
#include "shared/widgets/tillora_module_header.h"
#include "support/appearance.h"
#include "support/fake_server.h"
#include "support/fit_check.h"
#include "support/task_wait.h"
#include "support/test_main.h"
#include "support/theme_follow.h"
#include "support/widget_helpers.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QScopeGuard>
#include <QVBoxLayout>

#include <atomic>

using namespace mirvanto;
using namespace mirvanto::test;

namespace {

// Lets the JSON below be written with single quotes: each ' becomes a double quote, so
// {'rate':'11000'} turns into valid JSON. An apostrophe inside a value would be turned as well and
// cut the string short.
QByteArray j(const char *text)
{
    return QByteArray(text).replace('\'', '"');
}

// Turns a data row's list into the set that fromPermissionCodes takes; a code listed twice counts
// once.
QSet<QString> codes(const QStringList &list)
{
    return QSet<QString>(list.begin(), list.end());
}

// The text must be a valid decimal, because the parsed result is dereferenced directly; meant for
// literals, not for input that may fail to parse.
Decimal d(const char *text)
{
    return *Decimal::parse(QString::fromLatin1(text));
}

// Builds currency data as it stands after a load, with USD as the base. Rates count units per one
// dollar, so SLSH at 11000 means 11000 SLSH to the dollar. The map is taken by value because an
// entry is added before it is moved into the result.
ServicesCurrencyData data(bool autoExchange, const QString &display, QHash<QString, Decimal> rates,
                          bool compact = false)
{
    ServicesCurrencyData data;
    data.loaded = true;
    data.autoExchange = autoExchange;
    data.compactDisplay = compact;
    data.baseCurrency = QStringLiteral("USD");
    data.displayCurrency = display;
    data.symbols = {{QStringLiteral("USD"), QStringLiteral("$")},
                    {QStringLiteral("SLSH"), QStringLiteral("SLSH")}};
    // The base trades against itself at 1. The insert replaces a USD rate the caller may have
    // passed, so every rate stays relative to the dollar.
    rates.insert(QStringLiteral("USD"), Decimal::fromInt(1));
    data.rates = std::move(rates);
    return data;
}

} // namespace

// Runs the shell against a local fake server. setUp registers a default reply for each address the
// screen needs, and a test that wants other data registers the same address again before it opens
// a screen or scope. openScreen builds the screen inside m_host and waits until it is ready. The
// API client and the preferences store are shared by the whole process, so tests that change the
// branch, or stored ids and headers row by row, put them back through scope guards.
class TestServicesShell : public TestCase
{
    Q_OBJECT

    FakeServer m_server;
    // Owns the window, and through its layout the screen inside. Opening another screen or
    // resetting this destroys the earlier one, so a pointer from openScreen is good only until
    // then.
    std::unique_ptr<QWidget> m_host;
    // Read by the settings route each time a request arrives, so a test must change it before it
    // opens the screen.
    bool m_servicesEnabled = true;

protected:
    void setUp() override
    {
        // The server has to be running before its address is handed to the client on the next
        // line.
        QVERIFY(m_server.start());
        ApiClient::setServerAddress(m_server.url());
        ApiClient::setAuthToken(QStringLiteral("token"));
        // Set back for each test, so the test that disables the services does not affect the ones
        // after it.
        m_servicesEnabled = true;
        // A handler rather than a fixed reply, so the flag's value at the time of the request
        // decides the answer.
        m_server.on("GET", "business-settings/me/", [this](const FakeRequest &) {
            return FakeReply::json(200,
                                   QJsonObject{{"services_enabled", m_servicesEnabled},
                                               {"base_currency", "USD"},
                                               {"enabled_currencies", QJsonArray{"USD", "SLSH"}}});
        });
        // An empty profile carries no "auto_exchange_money_display"; the test that needs automatic
        // exchange replaces this reply.
        m_server.on("GET", "accounts/profile/", FakeReply::json(200, j("{}")));
        m_server.on("GET", "service-items/", FakeReply::json(200, j("[]")));
        m_server.on("GET", "currencies/", FakeReply::json(200, j("[]")));
    }
    void tearDown() override
    {
        // The window goes first, so no page is left that could still ask a server that has
        // stopped.
        m_host.reset();
        m_server.stop();
        // Routes and recorded requests are dropped too, because tests look at the first request to
        // an address or wait until one appears; a leftover would satisfy them too early.
        m_server.clearRoutes();
        m_server.clearRequests();
    }

    // Returns null when the screen is not ready in time, so callers check the result before using
    // it. The default size is wide enough for the docked sidebar.
    ServicesScreen *openScreen(const QString &route, ServicesAccess access,
                               QSize size = {1280, 760})
    {
        m_host = std::make_unique<QWidget>();
        auto *layout = new QVBoxLayout(m_host.get());
        // Without margins the screen is exactly as wide as the window, which the 999 and 1000 px
        // checks depend on.
        layout->setContentsMargins(0, 0, 0, 0);
        // Created without a parent; addWidget on the next line hands it to the host, which then
        // deletes it.
        auto *screen = new ServicesScreen(route, std::move(access));
        layout->addWidget(screen);
        m_host->resize(size);
        m_host->show();
        if (!waitFor([&] { return screen->isReady(); })) return nullptr;
        return screen;
    }

    // A service of each state, usages, an expense and what the forms choose from.
    void servePages()
    {
        // The same id that the tests pass to CreateServiceDialog, so pages and dialog work for one
        // business.
        PreferencesStore::setInt(QStringLiteral("business_id"), 1);
        // Takes the place of the empty list from setUp. The two services differ in currency as
        // well as state, and the prices are sent as text.
        m_server.on("GET", "service-items/",
                    FakeReply::json(200, j("[{'id':1,'name':'Oil change and full engine check',"
                                           "'base_price':'25','price_currency':'USD',"
                                           "'is_active':true},{'id':2,'name':'Wash',"
                                           "'base_price':'12500','price_currency':'SLSH',"
                                           "'is_active':false}]")));
        // The draft holds 2 units at 3 dollars, the approved usage 1 unit at 8. The second line
        // has no "warehouse_name", so the list also meets a line without one.
        m_server.on("GET", "service-usages/",
                    FakeReply::json(200, j("[{'id':5,'status':'DRAFT','performed_at':"
                                           "'2026-12-15T10:00:00','lines':[{'product_name':"
                                           "'Engine oil 5W-30','warehouse_name':'Main store',"
                                           "'qty':'2','unit_cost_usd':'3'}]},{'id':6,'status':"
                                           "'APPROVED','performed_at':'2026-12-14T10:00:00',"
                                           "'lines':[{'product_name':'Filter','qty':'1',"
                                           "'unit_cost_usd':'8'}]}]")));
        // 'usage':5 points at the draft usage above; the two ids have to stay in step.
        m_server.on("GET", "service-expenses/",
                    FakeReply::json(200, j("[{'id':8,'status':'DRAFT','created_at':"
                                           "'2026-12-13T10:00:00','amount':'12.5','currency':"
                                           "'USD','description':'Fuel for the generator',"
                                           "'usage':5}]")));
        m_server.on("GET", "payments/accounts/",
                    FakeReply::json(200, j("[{'id':1,'name':'Cash USD','currency':'USD'}]")));
        m_server.on("GET", "inventory/warehouses/",
                    FakeReply::json(200, j("[{'id':4,'name':'Main store'}]")));
        m_server.on("GET", "expense-categories/",
                    FakeReply::json(200, j("[{'id':3,'name':'Repairs'}]")));
        m_server.on("GET", "payments/fxrates/latest/", FakeReply::json(200, j("{'rate':'11000'}")));
    }

private Q_SLOTS:
    // Each row gives the granted codes, the full-access flag and the route asked for, then the
    // route and title expected. A route that is unknown or not granted ends at "/product-expense".
    void accessResolvesRoutes_data()
    {
        QTest::addColumn<QStringList>("granted");
        QTest::addColumn<bool>("full");
        QTest::addColumn<QString>("route");
        QTest::addColumn<QString>("resolved");
        QTest::addColumn<QString>("title");
        // With no codes "/dashboard" is refused and the answer is "/product-expense", although
        // that page is not granted either. A resolved route is therefore no proof of access;
        // hasModuleAccess() answers that question.
        QTest::newRow("nothing: the fallback is not tested again")
            << QStringList{} << false << "/dashboard"
            << "/product-expense"
            << "Service Usage";
        // The flag alone is enough: the editor opens although the code set is empty.
        QTest::newRow("full access, empty codes") << QStringList{} << true << "/money-expense/new"
                                                  << "/money-expense/new"
                                                  << "Create Money Expense";
        // "/" is not returned as it is: for someone who may see reports it resolves to the
        // dashboard's own route.
        QTest::newRow("reports: dashboard first") << QStringList{"services.reports"} << false << "/"
                                                  << "/dashboard"
                                                  << "Services Dashboard";
        // The reports code is not limited to the dashboard; it opens the catalogue list as well.
        QTest::newRow("reports opens the lists")
            << QStringList{"services.reports"} << false << "/services"
            << "/services"
            << "List Services";
        // titleForRoute gives "Product Expense" here, while the open screen titles the same route
        // "Create Product Expense", as widthsAndBranchChange checks.
        QTest::newRow("usage create: its editor")
            << QStringList{"services.usage.create"} << false << "/product-expense/new"
            << "/product-expense/new"
            << "Product Expense";
        // The right to create usages does not reach the money editor. The user lands on the usage
        // list, not on the list of money expenses.
        QTest::newRow("usage create: no money editor")
            << QStringList{"services.usage.create"} << false << "/money-expense/new"
            << "/product-expense"
            << "Service Usage";
        QTest::newRow("unknown route") << QStringList{"services.view"} << false << "/nowhere"
                                       << "/product-expense"
                                       << "Service Usage";
        QTest::newRow("expenses list") << QStringList{"services.view"} << false << "/expenses"
                                       << "/expenses"
                                       << "Expenses List";
        // Codes are compared exactly, without folding case or trimming blanks, so neither of these
        // counts as "services.view".
        QTest::newRow("letter case grants nothing")
            << QStringList{"Services.view", " services.view"} << false << "/services"
            << "/product-expense"
            << "Service Usage";
    }
    void accessResolvesRoutes()
    {
        QFETCH(QStringList, granted);
        QFETCH(bool, full);
        QFETCH(QString, route);
        QFETCH(QString, resolved);
        QFETCH(QString, title);
        const auto access =
            ServicesAccess::fromPermissionCodes(codes(granted), full, QStringLiteral("/employee"));
        QCOMPARE(access.resolveRoute(route), resolved);
        QCOMPARE(access.titleForRoute(route), title);
        // Asking for no route at all must give the same page as preferredInitialRoute(), whatever
        // this row grants.
        QCOMPARE(access.resolveRoute(std::nullopt), access.preferredInitialRoute());
    }

    // Checks what one code implies and what it does not, so that widening a single permission by
    // accident shows up here.
    void accessGetters()
    {
        const auto none = ServicesAccess::fromPermissionCodes({}, false, QStringLiteral("/admin"));
        QVERIFY(!none.hasModuleAccess());
        QVERIFY(!none.canCreateAnyExpense());
        // Managing the catalogue brings the right to view services, but neither usage creation nor
        // the dashboard.
        const auto manage = ServicesAccess::fromPermissionCodes({ServicesAccess::kManage}, false,
                                                                QStringLiteral("/admin"));
        QVERIFY(manage.canManageCatalog());
        QVERIFY(manage.canViewServices());
        QVERIFY(!manage.canCreateUsage());
        QVERIFY(!manage.canViewDashboard());
        // One of the create rights is enough for canCreateAnyExpense(); the usage right is not
        // needed as well.
        const auto money = ServicesAccess::fromPermissionCodes({ServicesAccess::kExpensesCreate},
                                                               false, QStringLiteral("/admin"));
        QVERIFY(money.canCreateAnyExpense());
        QVERIFY(ServicesAccess::admin().fullAccess());
        QCOMPARE(ServicesAccess::admin().homeRoute(), QStringLiteral("/admin"));
    }

    void routeArguments()
    {
        // Without an argument the module starts at the dashboard. Otherwise the route may come as
        // plain text or under "initialRoute" in a map, and both forms must keep working.
        QCOMPARE(ServicesScreen::initialRouteOf(QVariant()), QStringLiteral("/dashboard"));
        QCOMPARE(ServicesScreen::initialRouteOf(QStringLiteral("/money-expense/new")),
                 QStringLiteral("/money-expense/new"));
        QCOMPARE(ServicesScreen::initialRouteOf(
                     QVariantMap{{"initialRoute", QStringLiteral("/services")}}),
                 QStringLiteral("/services"));
        // The id is accepted as a number or as numeric text. Text that is no number, or a missing
        // key, gives no id rather than 0.
        QCOMPARE(ServicesScreen::usageIdOf({{"usageId", 12}}), std::optional<qint64>(12));
        QCOMPARE(ServicesScreen::usageIdOf({{"usageId", QStringLiteral("12")}}),
                 std::optional<qint64>(12));
        QCOMPARE(ServicesScreen::usageIdOf({{"usageId", QStringLiteral("x")}}), std::nullopt);
        QCOMPARE(ServicesScreen::usageIdOf({}), std::nullopt);
        // The first stack holds the parents too, so going back from the editor leads to its list
        // and then to the root. The parentheses around the list keep its commas from splitting the
        // macro's arguments.
        QCOMPARE(ServicesScreen::initialStack(QStringLiteral("/money-expense/new")),
                 (QStringList{"/", "/money-expense", "/money-expense/new"}));
        // The sidebar is hidden for the editor but not for the list whose route is its prefix, so
        // the test must not be a prefix match.
        QVERIFY(ServicesScreen::routeHidesSidebar(QStringLiteral("/product-expense/new")));
        QVERIFY(!ServicesScreen::routeHidesSidebar(QStringLiteral("/product-expense")));
    }

    void firstStackAndTitles_data()
    {
        QTest::addColumn<QString>("route");
        QTest::addColumn<QStringList>("stack");
        QTest::addColumn<QString>("title");
        // The dashboard is the root itself: "/dashboard" gives the single entry "/" and is not
        // pushed on top of it.
        QTest::newRow("dashboard") << "/dashboard" << QStringList{"/"} << "Services Dashboard";
        QTest::newRow("money editor")
            << "/money-expense/new" << QStringList{"/", "/money-expense", "/money-expense/new"}
            << "Create Money Expense";
        QTest::newRow("catalogue")
            << "/services" << QStringList{"/", "/services"} << "List Services";
    }
    void firstStackAndTitles()
    {
        QFETCH(QString, route);
        QFETCH(QStringList, stack);
        QFETCH(QString, title);
        ServicesScreen *screen = openScreen(route, ServicesAccess::admin());
        QVERIFY(screen && screen->servicesEnabled());
        QVERIFY(screen->navigator());
        // The stack and the title are polled, as they may settle only after the screen reports
        // that it is ready.
        QTRY_COMPARE(screen->navigator()->routeNames(), stack);
        QTRY_COMPARE(screen->title(), title);
    }

    void headersAndSidebarFollowTheBusiness()
    {
        // Stored before the screen is opened, because opening it is what finds the business.
        PreferencesStore::setInt(QStringLiteral("business_id"), 7);
        ServicesScreen *screen = openScreen(QStringLiteral("/services"), ServicesAccess::admin());
        QVERIFY(screen);
        QCOMPARE(screen->businessId(), std::optional<qint64>(7));
        // Opening the screen also puts the id on the shared client, so later requests carry it.
        QCOMPARE(findHeader(ApiClient::client().headers(), QStringLiteral("X-Business-Id")),
                 std::optional<QString>(QStringLiteral("7")));
        QStringList titles;
        for (const auto &entry : screen->frame()->entries())
            titles << entry.title;
        QCOMPARE(titles, (QStringList{"Dashboard", "Service Usage", "Money Expenses",
                                      "List Services", "Back Home"}));
        // Waits for the page's own request first; first() on the next line needs a list that is
        // not empty.
        QTRY_VERIFY(!m_server.requestsTo("GET", "service-items/").isEmpty());
        QCOMPARE(m_server.requestsTo("GET", "service-items/").first().queryValue("business"),
                 QStringLiteral("7"));
        saveScreenshot(m_host.get(), QStringLiteral("services_shell_wide"));

        const auto viewOnly = ServicesAccess::fromPermissionCodes({ServicesAccess::kView}, false,
                                                                  QStringLiteral("/employee"));
        // This destroys the first screen, and the pointer is replaced in the same statement. At
        // 900 px the frame is below the docking width.
        screen = openScreen(QStringLiteral("/services"), viewOnly, {900, 700});
        QVERIFY(screen);
        titles.clear();
        for (const auto &entry : screen->frame()->entries())
            titles << entry.title;
        // The view code alone leaves out the dashboard entry; the others keep their order.
        QCOMPARE(titles,
                 (QStringList{"Service Usage", "Money Expenses", "List Services", "Back Home"}));
        QVERIFY(!screen->frame()->isWide());
        saveScreenshot(m_host.get(), QStringLiteral("services_shell_narrow"));
    }

    // The business comes from the client's "X-Business-Id" header when it holds an id above 0,
    // else the stored "business_id", else the "id" of the stored "business_json".
    void businessIdSources_data()
    {
        // An empty header, a stored 0 and an empty json each mean that the source is absent. An
        // expected id of 0 means that no business is found.
        QTest::addColumn<QString>("header");
        QTest::addColumn<int>("stored");
        QTest::addColumn<QString>("json");
        QTest::addColumn<int>("id");
        // The blanks around 7 are ignored, and the header wins over the stored 3.
        QTest::newRow("header with blanks") << " 7 " << 3 << "" << 7;
        // A header of 0 is no id, so the stored 3 is used, and it comes before the 15 in the json.
        QTest::newRow("header 0, the stored id") << "0" << 3 << "{\"id\":15}" << 3;
        QTest::newRow("json id as text") << "" << 0 << "{\"id\":\"15\"}" << 15;
        // Text that does not parse gives no business; the 15 in it is not picked out.
        QTest::newRow("json that is no JSON") << "" << 0 << "business 15" << 0;
    }
    void businessIdSources()
    {
        QFETCH(QString, header);
        QFETCH(int, stored);
        QFETCH(QString, json);
        QFETCH(int, id);
        // Both headers live on the shared client and outlast a screen, so a row has to remove what
        // an earlier row or test left behind.
        const auto dropHeaders = [] {
            removeHeader(ApiClient::client().headers(), QStringLiteral("X-Business"));
            removeHeader(ApiClient::client().headers(), QStringLiteral("X-Business-Id"));
        };
        // A guard, because a failing check returns from the test at once and would skip a cleanup
        // written at the end.
        const auto restore = qScopeGuard([dropHeaders] {
            PreferencesStore::remove(QStringLiteral("business_id"));
            PreferencesStore::remove(QStringLiteral("business_json"));
            dropHeaders();
        });
        dropHeaders();
        if (!header.isEmpty())
            setHeader(ApiClient::client().headers(), QStringLiteral("X-Business-Id"), header);
        // A 0 in the row removes the key instead of storing 0, so the row really runs without a
        // stored id.
        if (stored > 0)
            PreferencesStore::setInt(QStringLiteral("business_id"), stored);
        else
            PreferencesStore::remove(QStringLiteral("business_id"));
        PreferencesStore::setString(QStringLiteral("business_json"), json);
        ServicesScreen *screen = openScreen(QStringLiteral("/services"), ServicesAccess::admin());
        QVERIFY(screen);
        QCOMPARE(screen->businessId(), id > 0 ? std::optional<qint64>(id) : std::nullopt);
        // "X-Business" was removed above, so finding it here shows that opening the screen wrote
        // the id it found, whichever source that came from.
        if (id > 0)
            QCOMPARE(findHeader(ApiClient::client().headers(), QStringLiteral("X-Business")),
                     std::optional<QString>(QString::number(id)));
    }

    // From 1000 px the sidebar stands docked and the header has no menu button, unless the
    // page hides the sidebar (the product-expense editor); at 999 the sidebar is a drawer.
    // A branch change sends the module back to its preferred page, the editor discarded.
    void widthsAndBranchChange()
    {
        PreferencesStore::setInt(QStringLiteral("business_id"), 1);
        // Gives null both when the header is of another type and when it has no menu button.
        const auto menuOf = [](ServicesScreen *screen) {
            auto *header = qobject_cast<TilloraModuleHeader *>(screen->frame()->header());
            return header ? header->menuButton() : nullptr;
        };
        ServicesScreen *screen =
            openScreen(QStringLiteral("/money-expense/new"), ServicesAccess::admin(), {1000, 700});
        QVERIFY(screen);
        QTRY_VERIFY(screen->frame()->isWide());
        QTRY_COMPARE(screen->title(), QStringLiteral("Create Money Expense"));
        QVERIFY(!menuOf(screen));
        // One pixel below the limit; the same screen must change its layout while it is open, not
        // just when it is built.
        m_host->resize(999, 700);
        QTRY_VERIFY(!screen->frame()->isWide());
        QTRY_VERIFY(menuOf(screen));
        saveScreenshot(m_host.get(), QStringLiteral("services_shell_999"));

        // Set up before the branch is changed, so a failing check below cannot leave branch 5 on
        // the shared client.
        const auto restore = qScopeGuard([] { ApiClient::setBranchId(std::nullopt); });
        ApiClient::setBranchId(5);
        // The whole stack is replaced by one page: the editor and the list beneath it are both
        // gone.
        QTRY_COMPARE(screen->navigator()->routeNames(),
                     QStringList{ServicesAccess::admin().preferredInitialRoute()});
        QTRY_COMPARE(screen->title(), QStringLiteral("Services Dashboard"));

        screen = openScreen(QStringLiteral("/product-expense/new"), ServicesAccess::admin(),
                            {1000, 700});
        QVERIFY(screen);
        QTRY_VERIFY(screen->sidebarHidden());
        // Hiding the sidebar does not make the frame narrow. At 1000 px isWide() stays true, and
        // the menu button is there because the sidebar is hidden, so the two states must be asked
        // for separately.
        QVERIFY(screen->frame()->isWide());
        QTRY_VERIFY(menuOf(screen));
        QTRY_COMPARE(screen->title(), QStringLiteral("Create Product Expense"));
    }

    void disabledServicesShowTheMessage()
    {
        // Has to come before openScreen, since the settings are read while the screen opens.
        m_servicesEnabled = false;
        ServicesScreen *screen = openScreen(QStringLiteral("/services"), ServicesAccess::admin());
        QVERIFY(screen);
        QVERIFY(!screen->servicesEnabled());
        // A disabled module still becomes ready but builds no navigator, so code that uses
        // navigator() must allow for null.
        QVERIFY(!screen->navigator());
        QVERIFY(showsText(screen, QStringLiteral("Services are disabled")));
        QVERIFY(showsText(
            screen, QStringLiteral("Turn on Services in Business Settings to use this module.")));
        QVERIFY(findByName<QWidget>(screen, QStringLiteral("servicesDisabledBackHome")));
        saveScreenshot(m_host.get(), QStringLiteral("services_disabled"));
    }

    // Rows with an empty rate have no SLSH entry at all, which is the case where no conversion is
    // possible.
    void currencyTexts_data()
    {
        QTest::addColumn<bool>("autoExchange");
        QTest::addColumn<QString>("display");
        QTest::addColumn<QString>("slshRate");
        QTest::addColumn<bool>("compact");
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("text");
        // 10000 / 11000 = 0.909..., shown with two decimals as 0.91$.
        QTest::newRow("exchange off, SLSH converted to dollars") << false << "USD"
                                                                 << "11000" << false << "10000"
                                                                 << "SLSH"
                                                                 << "0.91$";
        // Without a rate the amount keeps its own currency instead of being labelled as dollars.
        // SLSH is shown without decimals.
        QTest::newRow("exchange off, no rate: its own currency") << false << "USD"
                                                                 << "" << false << "10000"
                                                                 << "SLSH"
                                                                 << "10,000SLSH";
        // 1234.5 * 11000 = 13,579,500, already whole, with thousands separators.
        QTest::newRow("exchange on, dollars into SLSH") << true << "SLSH"
                                                        << "11000" << false << "1234.5"
                                                        << "USD"
                                                        << "13,579,500SLSH";
        // The display currency cannot be reached, so the amount stays 1,234.50 and keeps the
        // dollar sign; showing 1,234 with the SLSH label would be wrong by a factor of 11000.
        QTest::newRow("exchange on, no rate: dollars stay dollars") << true << "SLSH"
                                                                    << "" << false << "1234.5"
                                                                    << "USD"
                                                                    << "1,234.50$";
        // 1234567 / 1000000 = 1.23..., cut to one decimal.
        QTest::newRow("compact millions") << false << "USD"
                                          << "" << true << "1234567"
                                          << "USD"
                                          << "1.2M$";
        // 150000 / 1000 is exactly 150, so no ".0" is shown.
        QTest::newRow("compact thousands") << false << "USD"
                                           << "" << true << "150000"
                                           << "USD"
                                           << "150K$";
        // The size is judged without the sign: -2500 becomes -2.5K, with the minus kept in front.
        QTest::newRow("compact negative") << false << "USD"
                                          << "" << true << "-2500"
                                          << "USD"
                                          << "-2.5K$";
        // Below 1000 the compact setting changes nothing, and the usual two decimals return.
        QTest::newRow("compact below a thousand") << false << "USD"
                                                  << "" << true << "999"
                                                  << "USD"
                                                  << "999.00$";
    }
    void currencyTexts()
    {
        QFETCH(bool, autoExchange);
        QFETCH(QString, display);
        QFETCH(QString, slshRate);
        QFETCH(bool, compact);
        QFETCH(QString, amount);
        QFETCH(QString, source);
        QFETCH(QString, text);
        QHash<QString, Decimal> rates;
        // The entry is left out when the row has no rate; a rate of 0 would be a different case.
        if (!slshRate.isEmpty()) rates.insert(QStringLiteral("SLSH"), *Decimal::parse(slshRate));
        const ServicesCurrencyData currency = data(autoExchange, display, rates, compact);
        QCOMPARE(currency.money(*Decimal::parse(amount), source, true), text);
    }

    void currencyDefaultsAndLabels()
    {
        // Data that was never loaded shows "..." for an amount, so no figure appears under a
        // guessed currency.
        const ServicesCurrencyData none;
        QCOMPARE(none.money(d("12")), QStringLiteral("..."));
        // No base known: the caption names no currency.
        QCOMPARE(none.columnLabel(QStringLiteral("AMOUNT")), QStringLiteral("AMOUNT"));
        // Asking without a widget gives unloaded data, so a caller need not check for null first.
        QCOMPARE(ServicesCurrency::of(nullptr).loaded, false);
        // The display code is given in small letters and the label still reads "SLSH". A symbol
        // made only of blanks counts as missing and gives way to the default symbol.
        ServicesCurrencyData blank = data(true, QStringLiteral("slsh"), {});
        blank.symbols.insert(QStringLiteral("SLSH"), QStringLiteral("  "));
        QCOMPARE(blank.displayCurrencyLabel(), QStringLiteral("SLSH"));
        QCOMPARE(blank.symbolFor(QStringLiteral("SLSH")),
                 TilloraCurrencies::defaultSymbolFor(QStringLiteral("SLSH")));
        // A rate must be a number above 0. Converting back to the base divides by it, as in 10000
        // / 11000, so a 0 must never get in.
        QCOMPARE(TilloraFxRates::exactRateFromReply(QJsonObject{{"rate", "0"}}), std::nullopt);
        QCOMPARE(TilloraFxRates::exactRateFromReply(QJsonObject{{"rate", "-3"}}), std::nullopt);
        QCOMPARE(TilloraFxRates::exactRateFromReply(QJsonObject{{"rate", "abc"}}), std::nullopt);
        // The rate is also accepted under "fx_rate" when "rate" is absent.
        QCOMPARE(TilloraFxRates::exactRateFromReply(QJsonObject{{"fx_rate", "11000"}}),
                 std::optional<Decimal>(d("11000")));
    }

    // In a business whose base is not the dollar the records' "_usd" figures are amounts in the
    // base: they are shown as they stand, and no dollar rate is asked for or used.
    void usdFiguresInAShillingBusiness()
    {
        m_server.on("GET", "business-settings/me/",
                    FakeReply::json(200, j("{'services_enabled': true, 'base_currency': 'KES',"
                                           " 'enabled_currencies': ['KES']}")));
        // A dollar rate is on offer, so using it would show: 3079.62 * 0.0078125 is about 24.06,
        // not 3,079.62.
        m_server.on("GET", "payments/fxrates/latest/?base=KES&quote=USD",
                    FakeReply::json(200, j("{'rate':'0.0078125'}")));
        ServicesCurrencyScope scope;
        // Showing the scope starts its load; the test does not call reload() itself.
        scope.show();
        QTRY_VERIFY(scope.data().loaded);
        const ServicesCurrencyData data = scope.data();
        QCOMPARE(data.baseCurrency, QStringLiteral("KES"));
        QCOMPARE(data.displayCurrencyLabel(), QStringLiteral("KES"));
        QCOMPARE(data.columnLabel(QStringLiteral("TOTAL")), QStringLiteral("TOTAL (KES)"));
        // moneyFromUsd() must agree with money() in the base currency, whatever its name suggests
        // about dollars.
        QCOMPARE(data.moneyFromUsd(d("3079.62")), data.money(d("3079.62"), QStringLiteral("KES")));
        QCOMPARE(data.moneyFromUsd(d("3079.62")), QStringLiteral("3,079.62KSh"));
        QCOMPARE(data.chartValueFromUsd(d("10")), 10.0);
        QVERIFY(!data.rates.contains(QStringLiteral("USD")));
        // Checks the requests as well as the result, since a rate that was fetched and then
        // ignored would not show in the data.
        for (const FakeRequest &r : m_server.requestsTo("GET", "payments/fxrates/latest/"))
            QVERIFY(r.queryValue(QStringLiteral("quote")) != QStringLiteral("USD"));
    }

    // With automatic exchange into another enabled currency a "_usd" figure is converted from
    // the base like any base amount.
    void usdFiguresFollowTheDisplayCurrency()
    {
        // Filled in by hand because the data() helper fixes the base to USD. Here KES is the base
        // at 1, and the dollar is the converted currency.
        ServicesCurrencyData data;
        data.loaded = true;
        data.autoExchange = true;
        data.baseCurrency = QStringLiteral("KES");
        data.displayCurrency = QStringLiteral("USD");
        data.rates.insert(QStringLiteral("KES"), d("1"));
        data.rates.insert(QStringLiteral("USD"), d("0.0078125"));
        // 1280 * 0.0078125 = 10 exactly, so the comparison needs no rounding.
        QCOMPARE(data.valueInCurrency(d("1280")), d("10"));
        // The 1280 is read as KES and comes out as 10 dollars; read as dollars it would have
        // stayed 1280.
        QCOMPARE(data.moneyFromUsd(d("1280")), data.money(d("10"), QStringLiteral("USD")));
    }

    // Settings that neither address gives leave the amounts unconverted in the base the device
    // last read for the business; without one they stay "...", never dollars.
    void unreadableSettingsKeepTheKnownBase_data()
    {
        QTest::addColumn<bool>("readBefore");
        QTest::newRow("the device read the business before") << true;
        QTest::newRow("never read") << false;
    }
    void unreadableSettingsKeepTheKnownBase()
    {
        QFETCH(bool, readBefore);
        // This read must finish before the failing replies are registered below, as it is what
        // leaves KES known on the device.
        if (readBefore) {
            m_server.on("GET", "business-settings/me/",
                        FakeReply::json(200, j("{'services_enabled': true, 'base_currency': 'KES',"
                                               " 'enabled_currencies': ['KES']}")));
            waitForTask(TilloraCurrencies::businessSettings());
        }
        m_server.on("GET", "business-settings/me/", FakeReply::json(500, j("{'detail':'down'}")));
        // The second address fails too; if it answered, the settings would come from there and the
        // remembered base would not be needed.
        m_server.on("GET", "products/products/config/",
                    FakeReply::json(500, j("{'detail':'down'}")));
        ServicesCurrencyScope scope;
        scope.show();
        if (readBefore) {
            // Checked without waiting: the remembered base has to be there as soon as the scope is
            // shown, before the failed requests return.
            QCOMPARE(scope.data().columnLabel(QStringLiteral("TOTAL")),
                     QStringLiteral("TOTAL (KES)"));
            QTRY_VERIFY(scope.data().loaded);
            // The scope counts as loaded despite the errors, and 12 is shown unconverted in the
            // base.
            QCOMPARE(scope.data().moneyFromUsd(d("12")), QStringLiteral("12.00KSh"));
            return;
        }
        // A state that must not change cannot be waited for. The test waits until the second
        // address has been asked, gives its reply 100 ms to be handled, and then checks that
        // nothing was loaded.
        QTRY_VERIFY(!m_server.requestsTo("GET", "products/products/config/").isEmpty());
        QTest::qWait(100);
        QVERIFY(!scope.data().loaded);
        QCOMPARE(scope.data().moneyFromUsd(d("12")), QStringLiteral("..."));
    }

    // Two loads in quick succession: the later one's data stays, even when its reply comes
    // first.
    void theLatestScopeLoadWins()
    {
        m_server.on("GET", "accounts/profile/",
                    FakeReply::json(200, j("{'auto_exchange_money_display': true}")));
        // Atomic because the handler counts up while the test reads the value.
        std::atomic<int> calls{0};
        // The first request gets 9000 after 600 ms and later ones get 11000 at once, so the older
        // load's reply arrives last.
        m_server.on("GET", "payments/fxrates/latest/", [&calls](const FakeRequest &) {
            const int n = ++calls;
            if (n == 1) return FakeReply::json(200, j("{'rate':'9000'}")).delayed(600);
            return FakeReply::json(200, j("{'rate':'11000'}"));
        });
        ServicesCurrencyScope scope;
        scope.show();
        // The first load must have reached the server before the second starts; otherwise the
        // reload could take the slow reply and the order would be reversed.
        QTRY_VERIFY(calls.load() >= 1);
        scope.reload();
        QTRY_VERIFY(scope.data().loaded);
        QCOMPARE(scope.data().rates.value(QStringLiteral("SLSH")), d("11000"));
        // Waits longer than the 600 ms delay, so the old 9000 has had time to arrive; the rate
        // must still be 11000 afterwards.
        QTest::qWait(800);
        QCOMPARE(scope.data().rates.value(QStringLiteral("SLSH")), d("11000"));
        QVERIFY(scope.loadCount() >= 2);
    }

    // Every page of the module, in the module's frame with its sidebar, and the Create Service
    // dialog fit the window at 420, 800 and 1400 px in both appearances: the product expense
    // list's APPROVE column shows "Approve" and "Delete" whole.
    void pagesFit_data() { addFitRows(FitRows::widthsInOne); }
    void pagesFit()
    {
        QFETCH(bool, dark);
        const InAppearance appearance(dark);
        // Registered before any screen opens, because the pages load their data on opening.
        servePages();
        for (const QString &route :
             {ServicesNav::kServices, ServicesNav::kProductExpense, ServicesNav::kExpenses,
              ServicesNav::kMoneyExpenseNew, ServicesNav::kProductExpenseNew}) {
            // Each pass replaces the window of the pass before, so a page starts fresh at 1400 px
            // and is not left at the last width checked.
            ServicesScreen *screen = openScreen(route, ServicesAccess::admin(), {1400, 860});
            QVERIFY(screen);
            QTest::qWait(200); // the page's loads
            // The route is copied because replace() edits in place: "/money-expense/new" gives
            // "services_page_money-expense_new".
            const QString name =
                QStringLiteral("services_page") + QString(route).replace(QLatin1Char('/'), '_');
            // A failure inside a helper only returns from the helper, so its result is passed on
            // here to stop the test.
            if (!checkFitsAtEveryWidth(m_host.get(), name, 860, dark)) return;
            // A laptop's window, the sidebar docked beside the product expense list.
            if (route == ServicesNav::kProductExpense &&
                !checkFits(m_host.get(), name, 1280, 860, dark))
                return;
        }
        // The host is the parent and deletes the dialog if a check returns early; otherwise it is
        // deleted at the end, before the host.
        auto *dialog = new CreateServiceDialog(m_host.get(), 1);
        dialog->open();
        QTRY_VERIFY(dialog->isVisible());
        if (checkFitsAtEveryWidth(dialog, QStringLiteral("services_create_service_dialog"), 860,
                                  dark))
            QCOMPARE(scrollRangeLeft(dialog, QStringLiteral("createServiceScroll")), 0);
        delete dialog;
    }

    // Opened in light, each page and the create dialog follow a switch to dark and back.
    void followsThemeSwitch_data()
    {
        // One row for each route, so a page that fails does not keep the others from being
        // checked.
        QTest::addColumn<QString>("route");
        for (const QString &route :
             {ServicesNav::kServices, ServicesNav::kProductExpense, ServicesNav::kExpenses,
              ServicesNav::kMoneyExpenseNew, ServicesNav::kProductExpenseNew})
            QTest::newRow(qPrintable(route)) << route;
    }
    void followsThemeSwitch()
    {
        QFETCH(QString, route);
        // Light has to be set before the page is built, as the check starts from there.
        useAppearance(false);
        servePages();
        QVERIFY(openScreen(route, ServicesAccess::admin(), {1400, 860}));
        QTest::qWait(200); // the page's loads
        if (!checkFollowsTheme(m_host.get(), QStringLiteral("services_page") +
                                                 QString(route).replace(QLatin1Char('/'), '_')))
            return;
        // The dialog does not depend on the route, so one row is enough to check it.
        if (route != ServicesNav::kServices) return;
        // On the stack although it has a parent: it is destroyed when the test returns, before
        // tearDown deletes the host, so it is not deleted twice.
        CreateServiceDialog dialog(m_host.get(), 1);
        dialog.open();
        QTRY_VERIFY(dialog.isVisible());
        checkFollowsTheme(&dialog, QStringLiteral("services_create_service_dialog"));
    }
};

// The .moc include that follows is needed because the Q_OBJECT class is defined in a .cpp file;
// without it the class's meta-object code would be missing at link time.
MIRVANTO_TEST_MAIN(TestServicesShell)
#include "tst_services_shell.moc"
