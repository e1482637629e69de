// The picker dialog and the register-product dialog against a fake server: tabs, the local and
// server search, display currency, picking, scanning, the customise sheet, registering a product,
// and screenshots.

#include "core/currency/tillora_currency_state.h"
#include "core/theme/theme_controller.h"
#include "features/admin/sales/data/sales_offline_store.h"
#include "features/admin/sales/picker/pick_items_dialog.h"
#include "features/admin/sales/picker/picker_catalogue.h"
#include "features/admin/sales/picker/picker_customize_sheet.h"
#include "features/admin/sales/picker/picker_table_model.h"
#include "features/admin/sales/picker/register_product_dialog.h"
#include "platform/dialogs.h"
#include "platform/preferences_store.h"
#include "sales/sales_test_support.h"
#include "shared/ui/tillora_button.h"
#include "shared/ui/tillora_load_failure_panel.h"
#include "shared/ui/tillora_text_field.h"
#include "shared/widgets/tillora_barcode_scan_field.h"
#include "shared/widgets/tillora_keyboard_wedge.h"
#include "support/fake_server.h"
#include "support/fit_check.h"
#include "support/task_wait.h"
#include "support/test_main.h"
#include "support/theme_follow.h"
#include "support/widget_helpers.h"

#include <QApplication>
#include <QFontMetrics>
#include <QHeaderView>
#include <QJsonArray>
#include <QLineEdit>
#include <QSlider>
#include <QTabBar>
#include <QTableView>
#include <QTest>

#include <chrono>
#include <future>
#include <memory>

using namespace mirvanto;
using namespace mirvanto::test;

namespace {

// A product as the server lists it. Prices are strings, as the picker must read them, and the SKU
// comes from the id: product(2, "Bread") has "SKU-2" and an empty barcode.
QJsonObject product(qint64 id, const QString &name, const QString &barcode = {})
{
    return QJsonObject{{"id", id},
                       {"name", name},
                       {"sku", QStringLiteral("SKU-%1").arg(id)},
                       {"barcode", barcode},
                       {"is_active", true},
                       {"selling_price", "2.00"},
                       {"last_purchase_cost", "1.20"},
                       {"category", QJsonObject{{"id", 3}, {"name", "Drinks"}}}};
}

// Wraps rows in a paged answer. The null "next" says that no page follows, so one reply is the
// whole list.
QJsonObject page(const QJsonArray &rows)
{
    return QJsonObject{{"results", rows}, {"next", QJsonValue()}};
}

// The server's answer to a registration. "base_unit" is blank on purpose of the check in
// registerSendsTheBody: the base unit "pcs" can then come only from the entry in "units" marked
// "is_base".
QJsonObject createdProduct()
{
    return QJsonObject{{"id", 77},
                       {"name", "Ginger Ale"},
                       {"category", 3},
                       {"sku", QJsonValue()},
                       {"barcode", "GA-1000"},
                       {"base_unit", ""},
                       {"selling_price", "1250.5"},
                       {"last_purchase_cost", "900"},
                       {"units", QJsonArray{QJsonObject{{"unit_code", "pcs"},
                                                        {"unit_name", "PCS"},
                                                        {"factor_to_base", 1},
                                                        {"is_base", true}}}}};
}

} // namespace

// Every test starts with the routes of setUp and replaces those it needs by registering the same
// method and path again. The dialogs load from the server when they open, so a route that the
// first load should meet has to be registered before open().
class TestSalesPickerDialog : public mirvanto::test::TestCase
{
    Q_OBJECT

protected:
    // Starts the server first because resetSales needs its address. The routes describe a small
    // dollar business with three products, one service and one category, enough for both tabs and
    // the register dialog to load.
    void setUp() override
    {
        QVERIFY(m_server.start());
        resetSales(m_server.url());
        m_server.on("GET", "products/products/",
                    FakeReply::json(200, page({product(1, "Apple Juice", "ABC-100"),
                                               product(2, "Bread"), product(3, "Cola")})));
        m_server.on("GET", "service-items/",
                    FakeReply::json(200, QJsonArray{QJsonObject{{"id", 9},
                                                                {"name", "Delivery"},
                                                                {"code", "DLV"},
                                                                {"category", "Logistics"},
                                                                {"base_price", "5"}}}));
        m_server.on("GET", "business-settings/me/",
                    FakeReply::json(200, QJsonObject{{"business", 1},
                                                     {"base_currency", "USD"},
                                                     {"enabled_currencies", QJsonArray{"USD"}}}));
        m_server.on("GET", "accounts/profile/", FakeReply::json(200, QJsonObject{}));
        m_server.on("GET", "products/categories/",
                    FakeReply::json(200, QJsonArray{QJsonObject{{"id", 3}, {"name", "Drinks"}}}));
        // At 1280 px the picker has its wide layout; tests of the compact one resize this host
        // before they open the dialog.
        m_host = std::make_unique<QWidget>();
        m_host->resize(1280, 820);
        m_host->show();
    }
    // The host goes before the server stops, and takes with it the dialogs still parented to it,
    // so none is left waiting for an answer. Clearing the requests lets the next test count from
    // zero.
    void tearDown() override
    {
        DialogResponder::clear();
        m_host.reset();
        m_server.stop();
        m_server.clearRoutes();
        m_server.clearRequests();
    }

    // The picker of a dollar business (every caller names its base).
    PickItemsDialog *open(PickItemsOptions options = {})
    {
        // Only blanks are filled in. A test that names SLSH keeps it and still gets USD as the
        // base its prices are converted from.
        if (options.backendPriceBase.isEmpty()) options.backendPriceBase = QStringLiteral("USD");
        if (options.currency.isEmpty()) options.currency = QStringLiteral("USD");
        // The host is the parent and so owns the dialog; tests use the returned pointer without
        // deleting it.
        auto *dialog = new PickItemsDialog(m_host.get(), std::move(options));
        dialog->show();
        return dialog;
    }

private Q_SLOTS:
    void tabs_data()
    {
        QTest::addColumn<bool>("productsOnly");
        QTest::addColumn<QString>("extraLabel");
        QTest::addColumn<QStringList>("tabs");
        QTest::newRow("products and services")
            << false << QString() << QStringList{"Products", "Service Items"};
        QTest::newRow("products only") << true << QString() << QStringList{"Products"};
        // A label of blanks counts as no label, so no second tab appears.
        QTest::newRow("blank extra label") << true << QString("  ") << QStringList{"Products"};
        // The blanks around the label are trimmed: " Assets " becomes "Assets".
        QTest::newRow("extra tab")
            << true << QString(" Assets ") << QStringList{"Products", "Assets"};
        QTest::newRow("extra ignored beside services")
            << false << QString("Assets") << QStringList{"Products", "Service Items"};
    }
    void tabs()
    {
        QFETCH(bool, productsOnly);
        QFETCH(QString, extraLabel);
        QFETCH(QStringList, tabs);
        PickItemsOptions options;
        options.productsOnly = productsOnly;
        options.extraTabLabel = extraLabel;
        // Stands in for a caller's own tab. Renaming the widget fires objectNameChanged, which
        // gives the test a simple way to make the tab finish the picker. The name "extraContent"
        // is set before the connect; the other way round, that first naming would already close
        // the picker.
        options.extraTabBuilder = [](ProductPickerHost *host) {
            auto *w = new QWidget;
            w->setObjectName("extraContent");
            QObject::connect(w, &QObject::objectNameChanged, w, [host] {
                host->finishWith(QJsonObject{{"line_type", "FIXED_ASSET_REQUEST"}});
            });
            return w;
        };
        auto *dialog = open(options);
        auto *bar = findByName<QTabBar>(dialog, "pickerTabs");
        QStringList labels;
        for (int i = 0; i < bar->count(); ++i)
            labels << bar->tabText(i);
        QCOMPARE(labels, tabs);
        // Of the rows above, "extra tab" is the one that comes in here. Search, refresh and "Add"
        // belong to the picker's own lists, so they are hidden or disabled while the caller's tab
        // is shown.
        if (dialog->hasExtraTab()) {
            dialog->setCurrentTab(1);
            QVERIFY(!findByName<QWidget>(dialog, "pickerSearch")->isVisibleTo(dialog));
            QVERIFY(!findByName<QWidget>(dialog, "pickerRefresh")->isEnabled());
            QVERIFY(!findByName<QWidget>(dialog, "pickerAdd")->isEnabled());
            // The caller's tab closes the picker with its own map.
            findByName<QWidget>(dialog, "extraContent")->setObjectName("done");
            // The map arrives as the tab gave it, without passing through the product pick.
            QCOMPARE(dialog->result()->value("line_type"), QJsonValue("FIXED_ASSET_REQUEST"));
        }
    }

    void searchesLocallyThenOnTheServer()
    {
        // Stored before the dialog opens, and with two products where the server has three, so the
        // count tells which source is being shown.
        SalesOfflineStore::cacheProducts(
            false, true,
            {PickerCatalogue::normalizeProduct(product(1, "Apple Juice", "ABC-100")),
             PickerCatalogue::normalizeProduct(product(2, "Bread"))});
        // The catalogue's refresh is answered once the test has seen the cache.
        auto cacheSeen = std::make_shared<std::promise<void>>();
        // The handler keeps the reply back until the promise is set. A shared future can be copied
        // along with the handler, which a plain one could not. If a check fails first, the promise
        // is destroyed, which also makes the future ready; the 30 seconds are only an upper limit.
        m_server.on("GET", "products/products/",
                    [answer = FakeReply::json(200, page({product(1, "Apple Juice", "ABC-100"),
                                                         product(2, "Bread"), product(3, "Cola")})),
                     held = cacheSeen->get_future().share()](const FakeRequest &) {
                        held.wait_for(std::chrono::seconds(30));
                        return answer;
                    });
        // The search has its own answer: product 1 under a new name and product 4, which the
        // picker has not seen. That separates updating a known product from adding one.
        m_server.on("GET", "products/products/?search=juice",
                    FakeReply::json(200, page({product(1, "Apple Juice 1L", "ABC-100"),
                                               product(4, "Orange Juice")})));
        PickItemsOptions options;
        options.productsOnly = true;
        auto *dialog = open(options);
        // The cache shows at once.
        QVERIFY(!dialog->isLoadingProducts());
        // Two rows mean the cache; the server's list, still held back, would make three.
        QCOMPARE(dialog->products().size(), 2);
        cacheSeen->set_value();
        // The opening refresh must be over before the requests are cleared, otherwise it could be
        // counted as a search.
        QTRY_VERIFY(!dialog->isRefreshing());
        m_server.clearRequests();

        typeText(findByName<TilloraTextField>(dialog, "pickerSearch")->lineEdit(), "juice");
        // The local filter answers within the keystroke: of the products loaded, "Apple Juice"
        // alone contains "juice".
        QCOMPARE(dialog->products().size(), 1);
        // Nothing has reached the server at this point; the local result does not wait for it.
        QCOMPARE(m_server.requestsTo("GET", "products/products/").size(), 0);
        // Five letters lead to one request, and the next check shows that it carries the whole
        // word rather than "j" or "ju".
        QTRY_COMPARE(m_server.requestsTo("GET", "products/products/").size(), 1);
        QCOMPARE(m_server.requestsTo("GET", "products/products/").first().queryValue("search"),
                 QStringLiteral("juice"));
        // Updated in place, the new one after.
        QTRY_COMPARE(dialog->products().size(), 2);
        QCOMPARE(dialog->products().at(0).value("name"), QJsonValue("Apple Juice 1L"));
        QCOMPARE(dialog->products().at(1).value("name"), QJsonValue("Orange Juice"));
        dialog->close();
    }

    void loadFailureOffersRetry_data()
    {
        QTest::addColumn<bool>("services");
        QTest::newRow("products") << false;
        QTest::newRow("services") << true;
    }
    void loadFailureOffersRetry()
    {
        QFETCH(bool, services);
        const QString route = services ? "service-items/" : "products/products/";
        // Replaces the good answer from setUp before the dialog opens, so the very first load
        // fails.
        m_server.on("GET", route,
                    FakeReply::json(500, QJsonObject{{"detail", "Catalogue is down."}}));
        PickItemsOptions options;
        options.productsOnly = !services;
        // With the business given, the services can be asked for directly and the failure is the
        // one of the list itself.
        options.businessId = 1;
        auto *dialog = open(options);
        QTRY_VERIFY(!dialog->isLoadingProducts() && !dialog->isLoadingServices());
        // The error panel sits on its own tab and counts as visible only when that tab is in
        // front. Products need no switch, being the first tab.
        if (services) dialog->setCurrentTab(1);
        auto *failure = findByName<TilloraLoadFailurePanel>(
            dialog, services ? "pickerServicesError" : "pickerProductsError");
        QVERIFY(failure->isVisibleTo(dialog));
        QCOMPARE(failure->title(), services ? QString("Could not load services")
                                            : QString("Could not load products"));
        QVERIFY(failure->message().contains("Catalogue is down."));
        saveScreenshot(dialog,
                       services ? "picker_services_load_failure" : "picker_products_load_failure");

        // Retry asks again and shows what the server now has.
        m_server.clearRequests();
        // The two lists differ in shape: services come as a plain array, products as a page with
        // "results". Both new answers hold one row, so the same count serves both cases.
        if (services)
            m_server.on(
                "GET", route,
                FakeReply::json(200, QJsonArray{QJsonObject{{"id", 9}, {"name", "Delivery"}}}));
        else
            m_server.on("GET", route, FakeReply::json(200, page({product(2, "Bread")})));
        click(failure->retryButton());
        // Going from an error to one row proves that the retry both asked again and cleared the
        // failure.
        QTRY_COMPARE(services ? dialog->services().size() : dialog->products().size(), 1);
        QVERIFY(!failure->isVisibleTo(dialog));
        // (Opening the tab may have refreshed it from the server as well.)
        QVERIFY(!m_server.requestsTo("GET", route).isEmpty());
        dialog->close();
    }

    void latestServiceSearchWins()
    {
        // The answer for "a" is held for 600 ms while "ab" is answered at once, so the older
        // search comes back last. Taking answers in order of arrival would leave "Old" on the
        // screen.
        m_server.on(
            "GET", "service-items/?search=a",
            FakeReply::json(200, QJsonArray{QJsonObject{{"id", 1}, {"name", "Old"}}}).delayed(600));
        m_server.on("GET", "service-items/?search=ab",
                    FakeReply::json(200, QJsonArray{QJsonObject{{"id", 2}, {"name", "New ab"}}}));
        PickItemsOptions options;
        options.businessId = 1;
        auto *dialog = open(options);
        QTRY_VERIFY(!dialog->isLoadingServices());
        dialog->setCurrentTab(1);
        auto *search = findByName<TilloraTextField>(dialog, "pickerSearch");
        search->setText("a");
        // Called directly, so that both searches are on their way without waiting for the typing
        // to pause.
        dialog->serverRefreshServices();
        search->setText("ab");
        dialog->serverRefreshServices();
        QTRY_VERIFY(!dialog->isRefreshing());
        QCOMPARE(dialog->services().size(), 1);
        // The row must belong to the text now in the field, "ab", whatever else was asked before
        // it.
        QCOMPARE(dialog->services().first().value("name"), QJsonValue("New ab"));
        dialog->close();
    }

    void servicesNeedABusiness()
    {
        // Drops what resetSales set up in the client. The server address goes with it and has to
        // be given again before the dialog opens.
        ApiClient::resetForTests();
        ApiClient::setServerAddress(m_server.url());
        // The business could still be found in the stored preference or in the settings answer, so
        // the one is removed and the other made empty.
        PreferencesStore::remove("business_id");
        m_server.on("GET", "business-settings/me/", FakeReply::json(200, QJsonObject{}));
        auto *dialog = open();
        QTRY_VERIFY(!dialog->isLoadingServices());
        QVERIFY(!dialog->businessId());
        // Without a business the service list is not requested at all; the tab explains itself
        // instead of showing an error from the server.
        QCOMPARE(m_server.requestsTo("GET", "service-items/").size(), 0);
        dialog->setCurrentTab(1);
        QVERIFY(showsText(dialog, "Service items need a Business before they can be loaded."));
        dialog->close();
    }

    // The business of the caller's warehouse: the older address only where the newer one does
    // not exist; any other failure is shown on the services tab.
    void warehouseBusiness_data()
    {
        // The newer address answers with business 5 and the older with 6, so the id found tells
        // which one was used. A business of 0 means that none was found.
        QTest::addColumn<int>("newStatus");
        QTest::addColumn<int>("oldStatus");
        QTest::addColumn<qint64>("business");
        QTest::addColumn<int>("oldAsked");
        // The old status of 0 is a filler: this row expects no request to the older address.
        QTest::newRow("newer address") << 200 << 0 << qint64(5) << 0;
        QTest::newRow("older address after a 404") << 404 << 200 << qint64(6) << 1;
        QTest::newRow("older address after a 405") << 405 << 200 << qint64(6) << 1;
        // The older address would answer with 200 here, and still must not be asked: a failing
        // server is not a missing address.
        QTest::newRow("server error is said") << 500 << 200 << qint64(0) << 0;
        QTest::newRow("refused is said") << 403 << 200 << qint64(0) << 0;
    }
    void warehouseBusiness()
    {
        QFETCH(int, newStatus);
        QFETCH(int, oldStatus);
        QFETCH(qint64, business);
        QFETCH(int, oldAsked);
        m_server.on("GET", "inventory/warehouses/4/",
                    FakeReply::json(newStatus, QJsonObject{{"id", 4}, {"business", 5}}));
        // Kept ready in every row, so that a wrong fallback shows up as business 6 and as a
        // counted request rather than as one more failure.
        m_server.on("GET", "warehouses/4/",
                    FakeReply::json(oldStatus, QJsonObject{{"id", 4}, {"business", 6}}));
        m_server.on("GET", "service-items/", FakeReply::json(200, QJsonArray{}));
        PickItemsOptions options;
        // Only the warehouse is given, which makes the picker work out the business from it.
        options.warehouseId = 4;
        auto *dialog = open(options);
        QTRY_VERIFY(!dialog->isLoadingServices());
        QCOMPARE(dialog->businessId().value_or(0), business);
        QCOMPARE(m_server.requestsTo("GET", "warehouses/4/").size(), qsizetype(oldAsked));
        // Runs for the 500 and 403 rows. No services may have been requested, since there is no
        // business to ask them for.
        if (!business) {
            dialog->setCurrentTab(1);
            auto *failure = dialog->findChild<QWidget *>(QStringLiteral("pickerServicesError"));
            QVERIFY(failure && failure->isVisible());
            QVERIFY(m_server.requestsTo("GET", "service-items/").isEmpty());
            // Retry asks for the warehouse again, and goes on to the services.
            m_server.on("GET", "inventory/warehouses/4/",
                        FakeReply::json(200, QJsonObject{{"id", 4}, {"business", 5}}));
            auto *retry = failure->findChild<QWidget *>(QStringLiteral("loadFailureRetry"));
            QVERIFY(retry);
            click(retry);
            QTRY_COMPARE(dialog->businessId().value_or(0), qint64(5));
            // The request for services follows from the business just found; nothing else in the
            // test asks for it.
            QTRY_COMPARE(m_server.requestsTo("GET", "service-items/").size(), qsizetype(1));
        }
        dialog->close();
    }

    void displayCurrencyOfTheCaller()
    {
        PickItemsOptions options;
        options.productsOnly = true;
        // Lower case with a trailing blank, to show that the code is tidied to "SLSH" before use.
        options.currency = "slsh ";
        options.fxRate = Decimal::fromInt(8500);
        // With the automatic display currency off, the caller's currency and rate stand, and no
        // rate is requested from the server.
        options.allowAutoDisplayCurrency = false;
        auto *dialog = open(options);
        QCOMPARE(dialog->viewCurrency(), QStringLiteral("SLSH"));
        QCOMPARE(dialog->currencyCodes(), (QStringList{"USD", "SLSH"}));
        QCOMPARE(dialog->fxRate(), std::optional<Decimal>(Decimal::fromInt(8500)));
        // 2 dollars at 8,500 make 17,000 shillings. A price that is not a number becomes a dash,
        // not a zero that would look like a real price.
        QCOMPARE(dialog->priceView(QJsonValue("2")), QStringLiteral("SLSH 17,000"));
        QCOMPARE(dialog->priceView(QJsonValue("n/a")), QStringLiteral("—"));
        // The list starts with the base and the caller's currency, and narrows to the caller's
        // once the opening has run on, hence the waiting compare.
        QTRY_COMPARE(dialog->currencyCodes(), (QStringList{"SLSH"}));
        QCOMPARE(m_server.requestsTo("GET", "payments/fxrates/latest/").size(), 0);

        // Picking a row returns the currency the user saw, with the detail's fields.
        m_server.on("GET", "products/products/2/",
                    FakeReply::json(
                        200, QJsonObject{{"id", 2}, {"name", "Bread (detail)"}, {"avg_cost", 4.5}})
                        .delayed(300));
        // Rows are picked by index, so all three products have to be there: row 1 is then Bread,
        // id 2.
        QTRY_VERIFY(!dialog->isLoadingProducts() && dialog->products().size() == 3);
        dialog->pickProductRow(1);
        QVERIFY(dialog->isAdding());
        dialog->pickProductRow(2); // ignored while the first pick waits
        QTRY_VERIFY(dialog->result().has_value());
        const QJsonObject line = *dialog->result();
        // Id 2 shows that the first pick won; the second, on row 2, would have given 3.
        QCOMPARE(line.value("product_id"), QJsonValue(2));
        QCOMPARE(line.value("name"), QJsonValue("Bread (detail)"));
        QCOMPARE(line.value("ui_currency"), QJsonValue("SLSH"));
        // The rate travels as text, so it does not pass through a floating-point number on its way
        // to the caller.
        QCOMPARE(line.value("fx_rate"), QJsonValue("8500"));
        QCOMPARE(line.value("ui_fx_rate"), QJsonValue("8500"));
        QCOMPARE(line.value("backend_price_base"), QJsonValue("USD"));
    }

    // A caller that knows no currency: prices name none, and no rate is asked for.
    void noCurrencyKnownNamesNone()
    {
        PickItemsOptions options;
        options.productsOnly = true;
        options.allowAutoDisplayCurrency = false;
        // Built here and not through open(), which would fill in dollars for both missing
        // currencies.
        auto *dialog = new PickItemsDialog(m_host.get(), std::move(options));
        dialog->show();
        QCOMPARE(dialog->viewCurrency(), QString());
        // The amount keeps its two decimals and has no code or symbol in front, since a guessed
        // one would state a wrong price.
        QCOMPARE(dialog->priceView(QJsonValue("2")), QStringLiteral("2.00"));
        QTRY_VERIFY(!dialog->isLoadingProducts() && dialog->products().size() == 3);
        QCOMPARE(dialog->fxChipText(), QString());
        QCOMPARE(m_server.requestsTo("GET", "payments/fxrates/latest/").size(), 0);
        dialog->close();
    }

    // The caller's rate reaches the picked record with every digit the server gave, and the
    // prices shown are converted from it exactly.
    void callersRateKeepsEveryDigit()
    {
        // Twelve decimals, far more than the dialog displays, so rounding the stored rate to the
        // displayed one would be noticed.
        const Decimal rate = *Decimal::parse(u"8600.123456789012");
        PickItemsOptions options;
        options.productsOnly = true;
        options.currency = "SLSH";
        options.fxRate = rate;
        options.allowAutoDisplayCurrency = false;
        auto *dialog = open(options);
        QCOMPARE(dialog->fxRate(), std::optional<Decimal>(rate));
        // 1,000,000 x 8600.123456789012 is 8,600,123,456.789012, shown as 8,600,123,457. Using the
        // rate as the chip shows it, 8,600.1235, would give 8,600,123,500.
        QCOMPARE(dialog->priceView(QJsonValue("1000000")), QStringLiteral("SLSH 8,600,123,457"));
        QCOMPARE(dialog->fxChipText(), QStringLiteral("FX 1 USD = 8,600.1235 SLSH"));
        QTRY_VERIFY(!dialog->isLoadingProducts() && dialog->products().size() == 3);
        // This test sets no detail route for product 1; the pick has to yield a record all the
        // same.
        dialog->pickProductRow(0);
        QTRY_VERIFY(dialog->result().has_value());
        // Both keys are read back as decimals, so the comparison is about the value and not about
        // how it is written.
        for (const char *key : {"fx_rate", "ui_fx_rate"})
            QCOMPARE(Decimal::fromJson(dialog->result()->value(QLatin1String(key))),
                     std::optional<Decimal>(rate));
    }

    void displayCurrencyFollowsTheApp()
    {
        // The symbol for SLSH is made of blanks, which the picker must treat as not given.
        m_server.on(
            "GET", "business-settings/me/",
            FakeReply::json(200, QJsonObject{{"business", 1},
                                             {"base_currency", "USD"},
                                             {"enabled_currencies", QJsonArray{"USD", "SLSH"}},
                                             {"currency_symbols", QJsonObject{{"SLSH", "  "}}}}));
        m_server.on("GET", "accounts/profile/",
                    FakeReply::json(200, QJsonObject{{"auto_exchange_money_display", true}}));
        // There is no quote from dollars to shillings, so the rate has to come from the opposite
        // quote: 1 / 0.0001 = 10,000.
        m_server.on("GET", "payments/fxrates/latest/?base=USD",
                    FakeReply::json(404, QJsonObject{}));
        m_server.on("GET", "payments/fxrates/latest/?base=SLSH",
                    FakeReply::json(
                        200, QJsonObject{{"rate", "0.0001"}, {"as_of", "2025-01-31T08:00:00Z"}}));
        // The app-wide choice has to be made before the dialog opens, because the options name
        // dollars and the picker should take the app's currency over them.
        waitForTask(TilloraCurrencyState::selectCurrency(QString("SLSH")));
        PickItemsOptions options;
        options.productsOnly = true;
        auto *dialog = open(options);
        QTRY_COMPARE(dialog->viewCurrency(), QStringLiteral("SLSH"));
        QTRY_VERIFY(dialog->fxRate().has_value());
        QCOMPARE(dialog->fxRate(), std::optional<Decimal>(Decimal::fromInt(10000)));
        QCOMPARE(dialog->currencyCodes(), (QStringList{"USD", "SLSH"}));
        // The chip shows the day of "as_of" without its time.
        QCOMPARE(dialog->fxChipText(), QStringLiteral("FX 1 USD = 10,000 SLSH • 2025-01-31"));
        // A blank business symbol falls back to the built-in one.
        QCOMPARE(dialog->formatMoney("SLSH", Decimal::fromInt(2)),
                 dialog->formatMoney("slsh", Decimal::fromInt(2)));

        // Back to the base: no rate, and the app-wide currency follows.
        dialog->setViewCurrency("USD");
        QVERIFY(!dialog->fxRate());
        QTRY_COMPARE(TilloraCurrencyState::selectedCode(), std::optional<QString>("USD"));
        QCOMPARE(dialog->priceView(QJsonValue(1234.5)), QStringLiteral("$ 1,234.50"));
        dialog->close();
    }

    void texts_data()
    {
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<QString>("expected");
        QTest::newRow("whole") << QJsonValue(3) << "3";
        QTest::newRow("half") << QJsonValue("2.5") << "2.5";
        QTest::newRow("rounded") << QJsonValue(1234.567) << "1,234.57";
        // Eighteen digits. The nearest double ends in .671875 and would be shown as .67; reading
        // the text as a decimal keeps .675, which rounds to .68.
        QTest::newRow("past a double's digits")
            << QJsonValue("123456789012345.675") << "123,456,789,012,345.68";
        // No value and no number both give an empty text. A zero here would claim a quantity
        // nobody recorded.
        QTest::newRow("missing") << QJsonValue() << "";
        QTest::newRow("not a number") << QJsonValue("abc") << "";
    }
    void texts()
    {
        QFETCH(QJsonValue, value);
        QFETCH(QString, expected);
        QCOMPARE(PickItemsDialog::formatQuantity(value), expected);
    }

    void imageAddressesAndPreviewPlacement()
    {
        const QString origin = m_server.url();
        // The address is joined with exactly one slash, whether or not the path already starts
        // with one, and the picture may be under "image_url" or "image".
        QCOMPARE(PickItemsDialog::productImageUrl({{"image_url", "media/a.png"}}),
                 origin + "/media/a.png");
        QCOMPARE(PickItemsDialog::productImageUrl({{"image", "/media/a.png"}}),
                 origin + "/media/a.png");
        // A blank path must give an empty address and not the bare server origin, which would be
        // requested as a picture.
        QCOMPARE(PickItemsDialog::productImageUrl({{"photo", "  "}}), QString());
        // The position is held between 12 and the given maximum: 500 falls to 300, and 5 rises to
        // 12. When the maximum itself is below the margin, as 8 is, the margin of 12 wins.
        QCOMPARE(PickItemsDialog::clampPreviewPosition(500, 300), 300.0);
        QCOMPARE(PickItemsDialog::clampPreviewPosition(5, 300), 12.0);
        QCOMPARE(PickItemsDialog::clampPreviewPosition(50, 8), 12.0);
    }

    void compactLayoutDropsColumns_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("compact");
        // The two rows sit on either side of the limit: compact means below 700 px, so 700 itself
        // is already wide.
        QTest::newRow("699") << 699 << true;
        QTest::newRow("700") << 700 << false;
    }
    void compactLayoutDropsColumns()
    {
        QFETCH(int, width);
        QFETCH(bool, compact);
        m_host->resize(width, 800);
        PickItemsOptions options;
        options.productsOnly = true;
        // Leaves the cost column out, so the lists below hold without it.
        options.allowCostView = false;
        auto *dialog = open(options);
        QTRY_VERIFY(!dialog->isLoadingProducts());
        QCOMPARE(dialog->isCompact(), compact);
        using C = PickerTableModel::Column;
        // The order is compared too. Compact drops SKU, barcode and category and puts the price
        // before the stock, while the wide layout has the stock right after the name.
        const QList<C> expected =
            compact ? QList<C>{C::Name, C::Selling, C::OnHand}
                    : QList<C>{C::Name, C::OnHand, C::Sku, C::Barcode, C::Category, C::Selling};
        QCOMPARE(dialog->productModel()->columns(), expected);
        dialog->close();
    }

    // The picker opens ready to search: what the cashier types goes to the search field, never
    // to the currency drop-down (where an "S" would switch the prices to shillings).
    void typingAtOnceSearches()
    {
        auto *dialog = open();
        // Qt has a focus widget only while the application has an active window, so the focus
        // check below would be meaningless earlier.
        QVERIFY(QTest::qWaitForWindowActive(dialog));
        QTRY_VERIFY(!dialog->isLoadingProducts());
        QLineEdit *edit = findByName<TilloraTextField>(dialog, "pickerSearch")->lineEdit();
        QTRY_COMPARE(QApplication::focusWidget(), edit);
        // The key goes to whichever widget has the focus, not to the search field by name.
        // Otherwise a drop-down holding the focus would go unnoticed.
        QTest::keyClicks(QApplication::focusWidget(), "S");
        QCOMPARE(edit->text(), QStringLiteral("S"));
        QCOMPARE(dialog->viewCurrency(), QStringLiteral("USD"));
        dialog->close();
    }

    // On a narrow till the names take the room the prices leave: two products that differ
    // only at the end of their names read apart.
    void compactNamesTakeTheRoomLeft()
    {
        m_server.on("GET", "products/products/",
                    FakeReply::json(200, page({product(1, "Battery Pack Family"),
                                               product(2, "Battery Pack Value")})));
        m_host->resize(420, 800);
        PickItemsOptions options;
        options.productsOnly = true;
        // Cost and stock are switched off to keep the row to what the test measures, the name and
        // the price.
        options.allowCostView = false;
        options.allowInventoryView = false;
        auto *dialog = open(options);
        QTRY_VERIFY(!dialog->isLoadingProducts());
        QVERIFY(dialog->isCompact());
        auto *table = findByName<QTableView>(dialog, "pickerProductTable");
        QTRY_COMPARE(table->model()->rowCount(), 2);
        using C = PickerTableModel::Column;
        const QList<C> columns = dialog->productModel()->columns();
        // The columns are looked up by kind, since their places depend on the layout and the
        // options. A missing one gives -1 and fails the check below.
        const int name = int(columns.indexOf(C::Name));
        const int price = int(columns.indexOf(C::Selling));
        QVERIFY(name >= 0 && price >= 0);
        // The widths are settled after the rows arrive, so the test waits until the price column
        // has one.
        QTRY_VERIFY(table->columnWidth(price) > 0);
        // The price is as wide as it needs, the name has the rest of the row.
        QCOMPARE(table->columnWidth(price), table->horizontalHeader()->sectionSizeHint(price));
        // The sum equals the viewport's width exactly: less would leave an unused strip, more
        // would push the table into sideways scrolling.
        int used = 0;
        for (int i = 0; i < columns.size(); ++i)
            used += table->columnWidth(i);
        QCOMPARE(used, table->viewport()->width());
        // The names are measured in the font that the model hands to the table, because a width
        // taken in another font would say nothing about whether they are cut off.
        const QFont font =
            table->model()->data(table->model()->index(0, name), Qt::FontRole).value<QFont>();
        QVERIFY(table->columnWidth(name) >
                QFontMetrics(font).horizontalAdvance(QStringLiteral("Battery Pack Family")));
        dialog->close();
    }

    void scannerPicksTheProduct()
    {
        // A scan ends in a pick, which reads the product's detail, so the detail has its own
        // answer.
        m_server.on("GET", "products/products/1/",
                    FakeReply::json(200, product(1, "Apple Juice", "ABC-100")));
        PickItemsOptions options;
        options.productsOnly = true;
        options.includeAllProducts = true;
        auto *dialog = open(options);
        QTRY_VERIFY(!dialog->isLoadingProducts());
        QLineEdit *edit = findByName<TilloraTextField>(dialog, "pickerSearch")->lineEdit();
        edit->setFocus();
        // The keys come without a pause and end with Return, as a scanner sends them. The same
        // field takes ordinary typing, so it is the pace that marks this as a code.
        QTest::keyClicks(edit, "ABC-100");
        QTest::keyClick(edit, Qt::Key_Return);
        QTRY_VERIFY(dialog->result().has_value());
        QCOMPARE(dialog->result()->value("product_id"), QJsonValue(1));
        // A scanned record also says which unit the code belongs to; the key has to be there
        // whatever its value.
        QVERIFY(dialog->result()->contains("preferred_unit_code"));
    }

    // A scan being looked up is no pick: "Add" keeps its label and stays usable, and a second
    // scan waits for the first.
    void scanIsNotAnAdd()
    {
        // Delayed by 400 ms so that the lookup is still running when the button is examined.
        m_server.on("GET", "products/products/1/",
                    FakeReply::json(200, product(1, "Apple Juice", "ABC-100")).delayed(400));
        PickItemsOptions options;
        options.productsOnly = true;
        options.includeAllProducts = true;
        auto *dialog = open(options);
        QTRY_VERIFY(!dialog->isLoadingProducts());
        QLineEdit *edit = findByName<TilloraTextField>(dialog, "pickerSearch")->lineEdit();
        edit->setFocus();
        QTest::keyClicks(edit, "ABC-100");
        QTest::keyClick(edit, Qt::Key_Return);
        QTRY_VERIFY(dialog->isScanning());
        auto *add = findByName<TilloraButton>(dialog, "pickerAdd");
        // The two states are separate: isScanning covers the lookup, isAdding a pick by hand, and
        // the button's label follows the second.
        QVERIFY(!dialog->isAdding());
        QCOMPARE(add->label(), QStringLiteral("Add"));
        QTRY_VERIFY(dialog->result().has_value());
        QCOMPARE(dialog->result()->value("product_id"), QJsonValue(1));
    }

    // Words typed at a quick but ordinary pace are a search: the spaces stay, nothing is taken
    // for a code, and the product they name is found.
    void quickWordsStayASearch()
    {
        m_server.on("GET", "products/products/",
                    FakeReply::json(
                        200, page({product(1, "Apple Juice"), product(4, "Battery Pack Family")})));
        // The clock is in microseconds and moves only when the test moves it, so the typing pace
        // does not depend on how fast the machine is.
        qint64 nowUs = 0;
        TilloraKeyboardWedge::setClockForTests([&nowUs] { return nowUs; });
        PickItemsOptions options;
        options.productsOnly = true;
        auto *dialog = open(options);
        QTRY_VERIFY(!dialog->isLoadingProducts() && dialog->products().size() == 2);
        QLineEdit *edit = findByName<TilloraTextField>(dialog, "pickerSearch")->lineEdit();
        edit->setFocus();
        const QString words = QStringLiteral("Battery Pack Family");
        for (const QChar c : words) {
            // 30 ms between keys, or 570 ms for the 19 characters: quick for a person and still
            // slower than a scan.
            nowUs += 30'000;
            QTest::keyClick(edit, c.toLatin1());
        }
        auto *wedge = dialog->findChild<TilloraKeyboardWedge *>();
        QVERIFY(wedge);
        QTRY_VERIFY(!wedge->isCollecting()); // the quiet spell has passed
        // The clock refers to the local nowUs, so it has to be put back before this function ends.
        // It is done after the wedge has stopped collecting, so that one clock times the whole
        // sequence.
        TilloraKeyboardWedge::setClockForTests({});
        // Equal text means that no character was taken out as part of a code, including the two
        // spaces.
        QCOMPARE(edit->text(), words);
        QVERIFY(!dialog->isScanning());
        // The filter leaves one of the two products, which shows that the words went on to work as
        // a search.
        QTRY_COMPARE(dialog->productModel()->rowCount(), 1);
        QCOMPARE(dialog->productModel()->index(0, 0).data().toString(), words);
    }

    // A rate from the other way's quote converts prices by dividing by that quote, and the
    // record names the quote so that an editor need not take the rounded inverse.
    void reverseQuoteIsKeptAsGiven()
    {
        m_server.on(
            "GET", "business-settings/me/",
            FakeReply::json(200, QJsonObject{{"business", 1},
                                             {"base_currency", "USD"},
                                             {"enabled_currencies", QJsonArray{"USD", "SLSH"}}}));
        m_server.on("GET", "accounts/profile/",
                    FakeReply::json(200, QJsonObject{{"auto_exchange_money_display", true}}));
        // Refusing the direct quote forces the picker to use the one from shillings to dollars.
        m_server.on("GET", "payments/fxrates/latest/?base=USD",
                    FakeReply::json(404, QJsonObject{}));
        m_server.on("GET", "payments/fxrates/latest/?base=SLSH",
                    FakeReply::json(200, QJsonObject{{"rate", "0.000116279"}}));
        m_server.on("GET", "products/products/2/",
                    FakeReply::json(200, QJsonObject{{"id", 2}, {"name", "Bread"}}));
        waitForTask(TilloraCurrencyState::selectCurrency(QString("SLSH")));
        PickItemsOptions options;
        options.productsOnly = true;
        auto *dialog = open(options);
        QTRY_COMPARE(dialog->viewCurrency(), QStringLiteral("SLSH"));
        QTRY_VERIFY(dialog->fxQuote().has_value());
        QCOMPARE(*dialog->fxQuote(), *Decimal::parse(u"0.000116279"));
        // The quote is kept as given together with the direction to apply it. A price in dollars
        // is divided by it, where a direct quote would be multiplied.
        QCOMPARE(dialog->fxDirection(), Decimal::RateDirection::Divide);
        // 100 / 0.000116279 = 860,000.69.
        QCOMPARE(dialog->priceView(QJsonValue(100)), QStringLiteral("SLSH 860,001"));
        QTRY_VERIFY(!dialog->isLoadingProducts() && dialog->products().size() == 3);
        // Row 1 is Bread, id 2, the product whose detail has a route above.
        dialog->pickProductRow(1);
        QTRY_VERIFY(dialog->result().has_value());
        // The text is the server's own, digit for digit, so that an editor can divide by the same
        // number as the picker did.
        QCOMPARE(dialog->result()->value("fx_rate_inverse"), QJsonValue("0.000116279"));
        QCOMPARE(dialog->result()->value("ui_currency"), QJsonValue("SLSH"));
    }

    void customizeSheet()
    {
        PickItemsOptions options;
        options.productsOnly = true;
        options.allowCostView = false;
        // The user once switched the cost column on, but this picker may not show it. The stored
        // wish must neither bring the column into the sheet nor be lost when the sheet is saved.
        PreferencesStore::setBool("pick_products_col_cost", true);
        auto *dialog = open(options);
        // Cancel after moving a slider changes nothing.
        {
            // The responder has to be in place before openCustomize: waitForTask returns only when
            // the sheet is closed, and the responder closes it. Its block ends before the next one
            // starts, so the two sheets get different answers.
            DialogResponder::Scope answer([](QDialog *sheet) {
                QVERIFY(!sheet->findChild<QWidget *>("pickerChipCost"));
                findByName<QSlider>(sheet, "pickerFontSlider")->setValue(19);
                click(findByName<QWidget>(sheet, "pickerCustomizeCancel"));
            });
            waitForTask(dialog->openCustomize());
        }
        // 16 is the size in use before the slider was moved to 19; the sheet works on values of
        // its own until it is saved.
        QCOMPARE(dialog->prefs().fontSize, 16.0);
        {
            DialogResponder::Scope answer([](QDialog *sheet) {
                findByName<QSlider>(sheet, "pickerRowHeightSlider")->setValue(70);
                // The SKU column starts switched on, so one click on its chip switches it off.
                click(findByName<QWidget>(sheet, "pickerChipSku"));
                click(findByName<QWidget>(sheet, "pickerCustomizeSave"));
            });
            waitForTask(dialog->openCustomize());
        }
        QCOMPARE(dialog->prefs().rowHeight, 70.0);
        QVERIFY(!dialog->prefs().showSku);
        // The saved values must be in the dialog and in the preferences: the first changes the
        // table now, the second brings the same layout back at the next opening.
        QCOMPARE(PreferencesStore::getDouble("pick_products_row_h"), std::optional<double>(70));
        QCOMPARE(PreferencesStore::getBool("pick_products_col_sku"), std::optional<bool>(false));
        // Saving wrote the SKU's choice but left the cost's as it was, although the sheet had no
        // chip for it.
        QCOMPARE(PreferencesStore::getBool("pick_products_col_cost"), std::optional<bool>(true));
        QVERIFY(!dialog->productModel()->columns().contains(PickerTableModel::Column::Sku));
        dialog->close();
    }

    // The picker with its products, its customize sheet and the product registration fit
    // windows of 420, 800 and 1400 px in both themes.
    void fits_data() { addFitRows(FitRows::widthsInOne); }
    void fits()
    {
        QFETCH(bool, dark);
        // Held for the whole function, so the picker and both sheets are checked in the same
        // theme.
        const InAppearance appearance(dark);
        m_host->resize(fitWidths().first(), 820);
        PickItemsOptions options;
        options.allowCreateProduct = true;
        auto *dialog = open(options);
        QTRY_VERIFY(!dialog->isLoadingProducts());
        if (!checkFitsAtEveryWidth(dialog, QStringLiteral("fit_sales_picker"), 820, dark)) return;
        QStringList checked;
        // One responder serves both dialogs opened below. Rejecting each lets the awaited task
        // end, and the class name in the file name keeps their pictures apart.
        DialogResponder::Scope answer([&](QDialog *d) {
            const QString name = QStringLiteral("fit_sales_picker_") + d->metaObject()->className();
            if (checkFitsAtEveryWidth(d, name, 820, dark)) checked << name;
            d->reject();
        });
        // The width check moves through several widths, so the host is put back to the first
        // before the next dialog opens.
        m_host->resize(fitWidths().first(), 820);
        waitForTask(dialog->openCustomize());
        m_host->resize(fitWidths().first(), 820);
        waitForTask(dialog->openRegisterProduct());
        // A failed check inside the responder cannot return from this function, so the count shows
        // it, as it would show a dialog that never opened.
        QCOMPARE(checked.size(), 2);
        dialog->close();
    }

    void registerPrefillFromSearch_data()
    {
        QTest::addColumn<QString>("search");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("barcode");
        // Text that looks like a code, long enough and without a blank, goes to the barcode field
        // and leaves the name empty.
        QTest::newRow("code") << "GA1000"
                              << ""
                              << "GA1000";
        // Three characters are too short for a code, so they are taken as the beginning of a name.
        QTest::newRow("three characters") << "Gin"
                                          << "Gin"
                                          << "";
        QTest::newRow("blank inside") << "Ginger Ale"
                                      << "Ginger Ale"
                                      << "";
        QTest::newRow("empty") << ""
                               << ""
                               << "";
    }
    void registerPrefillFromSearch()
    {
        QFETCH(QString, search);
        QFETCH(QString, name);
        QFETCH(QString, barcode);
        PickItemsOptions options;
        options.productsOnly = true;
        options.allowCreateProduct = true;
        auto *dialog = open(options);
        QTRY_VERIFY(!dialog->isLoadingProducts());
        findByName<TilloraTextField>(dialog, "pickerSearch")->setText(search);
        // The texts are copied out while the dialog is open, because its fields may be gone once
        // the awaited call returns.
        QString seenName, seenBarcode;
        {
            DialogResponder::Scope answer([&](QDialog *d) {
                seenName = findByName<TilloraTextField>(d, "registerName")->text();
                seenBarcode = findByName<TilloraBarcodeScanField>(d, "registerBarcode")->text();
                d->reject();
            });
            // Returns after the responder has rejected the dialog, so both texts are filled in by
            // then.
            waitForTask(dialog->openRegisterProduct());
        }
        QCOMPARE(seenName, name);
        QCOMPARE(seenBarcode, barcode);
        QVERIFY(dialog->isVisible()); // closing it without saving leaves the picker open
        dialog->close();
    }

    void registerSendsTheBody_data()
    {
        QTest::addColumn<bool>("showCost");
        QTest::newRow("with the cost right") << true;
        QTest::newRow("without it") << false;
    }
    void registerSendsTheBody()
    {
        QFETCH(bool, showCost);
        m_server.on("POST", "products/products/", FakeReply::json(201, createdProduct()));
        // The product can be read again under its new id, with the same answer as the registration
        // gave.
        m_server.on("GET", "products/products/77/", FakeReply::json(200, createdProduct()));
        // The barcode comes with blanks around it and has to be sent without them, both on the
        // product and on its unit.
        auto *dialog = new RegisterProductDialog(m_host.get(), showCost, QString(" GA-1000 "));
        dialog->show();
        // The test never picks a category: the only one, id 3, is taken by itself once the list
        // has arrived, and the body below relies on that.
        QTRY_VERIFY(!dialog->isLoadingCategories());
        // Without the right to see costs, the field is not created at all, rather than hidden.
        QCOMPARE(bool(dialog->findChild<QWidget *>("registerCost")), showCost);
        findByName<TilloraTextField>(dialog, "registerName")->setText("  Ginger Ale ");
        findByName<TilloraTextField>(dialog, "registerSelling")->setText("1,250.50");
        if (showCost) findByName<TilloraTextField>(dialog, "registerCost")->setText("900");
        // Tells whether the dialog has been deleted during the save; reading the result through
        // the plain pointer would then be undefined.
        QPointer<RegisterProductDialog> alive(dialog);
        waitForTask(dialog->save());
        const QJsonObject body =
            m_server.requestsTo("POST", "products/products/").first().jsonObject();
        QCOMPARE(body.value("name"), QJsonValue("Ginger Ale"));
        QCOMPARE(body.value("category"), QJsonValue(3));
        // An empty SKU is sent as null and not as an empty text, which would be a value of its
        // own.
        QCOMPARE(body.value("sku"), QJsonValue(QJsonValue::Null));
        QCOMPARE(body.value("barcode"), QJsonValue("GA-1000"));
        QCOMPARE(body.value("selling_price"), QJsonValue(1250.5));
        // The cost could leave by two keys, on the product and on its unit. Both are missing
        // without the right, so the server is not sent a cost that the user never saw.
        QCOMPARE(body.contains("last_purchase_cost"), showCost);
        const QJsonObject unit = body.value("units").toArray().first().toObject();
        QCOMPARE(unit.value("barcode"), QJsonValue("GA-1000"));
        QCOMPARE(unit.contains("cost_price"), showCost);
        QVERIFY(alive);
        const QJsonObject result = *alive->result();
        // The server left "base_unit" blank, so "pcs" was taken from the unit marked as the base.
        QCOMPARE(result.value("base_unit"), QJsonValue("pcs"));
        QCOMPARE(result.value("uom"), QJsonValue("pcs"));
        QCOMPARE(result.value("preferred_unit_code"), QJsonValue("pcs"));
        // Without the cost right the result carries no cost either.
        QCOMPARE(result.contains("product_last_purchase_cost"), showCost);
        QCOMPARE(result.value("standing_raw"),
                 showCost ? QJsonValue(900) : QJsonValue(QJsonValue::Null));
    }

    // Prices are read exactly, and only in the form the price fields let a person type.
    void registerReadsPricesExactly_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected"); // toText(), or "none"
        // The comma only groups and is dropped, and the last zero carries no value: "1,250.50"
        // reads as 1250.5.
        QTest::newRow("thousands comma") << "1,250.50"
                                         << "1250.5";
        QTest::newRow("blanks around") << " 900 "
                                       << "900";
        QTest::newRow("many decimals") << "0.1234"
                                       << "0.1234";
        // Many number parsers would read this as 1000. The price fields cannot hold an "e", so it
        // is refused here too.
        QTest::newRow("exponent") << "1e3"
                                  << "none";
        QTest::newRow("signed") << "-5"
                                << "none";
        QTest::newRow("letters") << "12abc"
                                 << "none";
        // An empty field gives no value rather than zero, which would be a price.
        QTest::newRow("empty") << ""
                               << "none";
    }
    void registerReadsPricesExactly()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        const auto v = RegisterProductDialog::parseMoneyInput(text);
        // The function returns an optional. "none" stands for the missing value, so that one text
        // column covers both outcomes.
        QCOMPARE(v ? v->toText() : QStringLiteral("none"), expected);
    }

    // The price fields take digits and one point, grouped as they are typed.
    void registerPriceFieldsTakeAmountsOnly()
    {
        // Opened with the cost right, because otherwise the second field would not exist.
        auto *dialog = new RegisterProductDialog(m_host.get(), true, QString());
        dialog->show();
        QTRY_VERIFY(!dialog->isLoadingCategories());
        for (const char *name : {"registerSelling", "registerCost"}) {
            QLineEdit *edit = findByName<TilloraTextField>(dialog, name)->lineEdit();
            // The "e" and the minus are skipped and the digits around them stay, which leaves 134.
            typeText(edit, "1e3-4");
            QCOMPARE(edit->text(), QStringLiteral("134"));
            typeText(edit, "12500.5");
            QCOMPARE(edit->text(), QStringLiteral("12,500.5"));
        }
        dialog->close();
    }

    void registerFailuresStayInTheDialog()
    {
        // An empty list takes away the choice of an existing category, so the user must name a new
        // one.
        m_server.on("GET", "products/categories/", FakeReply::json(200, QJsonArray{}));
        // The new category gets id 12, which the product's body must then carry.
        m_server.on("POST", "products/categories/",
                    FakeReply::json(201, QJsonObject{{"id", 12}, {"name", "Snacks"}}));
        m_server.on("POST", "products/products/",
                    FakeReply::json(400, QJsonObject{{"detail", "SKU already used."}}));
        auto *dialog = new RegisterProductDialog(m_host.get(), true, {}, QString("Chips"));
        dialog->show();
        QTRY_VERIFY(!dialog->isLoadingCategories());
        // No categories: straight to a new one, without "Use existing category".
        QVERIFY(dialog->isNewCategoryMode());
        QVERIFY(!findByName<QWidget>(dialog, "registerUseExisting")->isVisibleTo(dialog));
        waitForTask(dialog->save());
        // The name is filled in but the new category is blank, so the save stops at the form and
        // the server hears nothing.
        QCOMPARE(m_server.requestsTo("POST", "products/products/").size(), 0); // "Required"
        findByName<TilloraTextField>(dialog, "registerCategoryName")->setText("Snacks");
        // This save has two steps: the category is created first, because the product needs its
        // id, and then the product is refused.
        waitForTask(dialog->save());
        QVERIFY(dialog->errorText().has_value());
        QVERIFY(dialog->errorText()->startsWith("Register product failed: "));
        QVERIFY(dialog->errorText()->contains("SKU already used."));
        QVERIFY(dialog->isVisible());
        // The user's entries outlive the refusal, so that the SKU can be corrected and the form
        // saved again.
        QCOMPARE(findByName<TilloraTextField>(dialog, "registerName")->text(),
                 QStringLiteral("Chips"));
        QCOMPARE(m_server.requestsTo("POST", "products/products/")
                     .first()
                     .jsonObject()
                     .value("category"),
                 QJsonValue(12));
        mirvanto::test::saveScreenshot(dialog, "sales_picker_register_error");
        dialog->close();
    }

    void registerWithoutCategoryYet()
    {
        // The 800 ms leave the list of categories unanswered when save is called.
        m_server.on("GET", "products/categories/",
                    FakeReply::json(200, QJsonArray{QJsonObject{{"id", 3}, {"name", "Drinks"}}})
                        .delayed(800));
        auto *dialog = new RegisterProductDialog(m_host.get(), true, {}, QString("Chips"));
        dialog->show();
        // Deliberately no wait for the categories. With none known and no new one typed, the save
        // must refuse with a message instead of sending a product without a category.
        waitForTask(dialog->save());
        QCOMPARE(dialog->errorText(),
                 std::optional<QString>("Choose a category or enter a new one."));
        QCOMPARE(m_server.requestsTo("POST", "products/products/").size(), 0);
        dialog->close();
    }

    // Opened in light, the picker (wide and compact), its customize sheet and the product
    // registration follow a switch to dark and back.
    void followsThemeSwitch()
    {
        m_host->resize(1280, 820);
        PickItemsOptions options;
        options.allowCreateProduct = true;
        auto *dialog = open(options);
        // Waiting for the refresh as well keeps the rows from changing between the pictures that
        // the theme check compares.
        QTRY_VERIFY(!dialog->isLoadingProducts() && !dialog->isRefreshing());
        // An empty table would not show whether the rows' colours follow the theme.
        QCOMPARE(dialog->products().size(), 3);
        if (!checkFollowsTheme(dialog, QStringLiteral("sales_picker"))) return;
        // The open dialog changes over to the compact layout by itself when the host narrows, so
        // no second picker is needed.
        m_host->resize(420, 820);
        QTRY_VERIFY(dialog->isCompact());
        if (!checkFollowsTheme(dialog, QStringLiteral("sales_picker_compact"))) return;
        dialog->close();
        auto *reg = new RegisterProductDialog(m_host.get(), true, QString());
        reg->show();
        QTRY_VERIFY(!reg->isLoadingCategories());
        checkFollowsTheme(reg, QStringLiteral("sales_picker_register"));
        reg->close();
    }

    // Opened in light, the picker's customize sheet and its picture preview (showing "No image"
    // for a picture the server does not have) follow a switch to dark and back.
    void sheetsFollowThemeSwitch_data()
    {
        QTest::addColumn<QString>("sheet");
        QTest::newRow("customize") << "customize";
        QTest::newRow("picture preview") << "preview";
    }
    void sheetsFollowThemeSwitch()
    {
        QFETCH(QString, sheet);
        QWidget *shown = nullptr;
        if (sheet == "customize") {
            // The sheet needs no picker behind it: it is built on the host from default
            // preferences.
            shown = new PickerCustomizeSheet(m_host.get(), PickerTablePrefs{}, true);
            shown->show();
        } else {
            // Pictures are a setting of the business. It has to be switched on before the picker
            // opens, or the table has no picture column to click.
            m_server.on("GET", "business-settings/me/",
                        FakeReply::json(200, QJsonObject{{"business", 1},
                                                         {"base_currency", "USD"},
                                                         {"enabled_currencies", QJsonArray{"USD"}},
                                                         {"product_images_enabled", true}}));
            QJsonObject pictured = product(1, "Apple Juice");
            // The server has no route for this path, so loading the picture fails and the preview
            // falls back to its text.
            pictured.insert("image_url", "media/missing.png");
            m_server.on("GET", "products/products/", FakeReply::json(200, page({pictured})));
            PickItemsOptions options;
            options.productsOnly = true;
            auto *dialog = open(options);
            QTRY_VERIFY(dialog->showImages() && !dialog->isLoadingProducts());
            auto *table = findByName<QTableView>(dialog, "pickerProductTable");
            // Looked up by kind, because the column's place depends on the options; -1 would mean
            // that pictures are still off.
            const int column =
                int(dialog->productModel()->columns().indexOf(PickerTableModel::Column::Image));
            QVERIFY(column >= 0);
            // visualRect gives viewport coordinates, so the click is sent to the viewport and not
            // to the table around it.
            QTest::mouseClick(table->viewport(), Qt::LeftButton, {},
                              table->visualRect(table->model()->index(0, column)).center());
            // The assignment inside the check is intended: the preview is looked up again on every
            // try until it exists, and the pointer is kept for the theme check.
            QTRY_VERIFY((shown = dialog->findChild<QWidget *>("pickerImagePreview")));
            QTRY_VERIFY(showsText(shown, "No image"));
        }
        checkFollowsTheme(shown, QStringLiteral("sales_picker_%1").arg(sheet));
        shown->close();
    }

    void screenshots_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("dark");
        QTest::newRow("wide light") << 1280 << false;
        QTest::newRow("wide dark") << 1280 << true;
        QTest::newRow("narrow light") << 420 << false;
        QTest::newRow("narrow dark") << 420 << true;
    }
    void screenshots()
    {
        QFETCH(int, width);
        QFETCH(bool, dark);
        // Awaited before the picker is built, so the picture is not taken halfway through the
        // change.
        if (dark)
            waitForTask(
                ThemeController::instance()->setAppearanceMode(TilloraAppearanceMode::dark));
        m_host->resize(width, 820);
        PickItemsOptions options;
        // With a warehouse named, the products come from its stock, so the rows below are served
        // from the balances and not from the product list.
        options.warehouseId = 4;
        options.allowCreateProduct = true;
        options.currency = "SLSH";
        options.fxRate = Decimal::fromInt(8500);
        options.allowAutoDisplayCurrency = false;
        QJsonArray rows;
        for (int i = 1; i <= 30; ++i) {
            // Numbers are padded with zeros, "Product 01" and barcode "6001000001", which keeps
            // the rows equally long and in order.
            QJsonObject row = product(i, QStringLiteral("Product %1").arg(i, 2, 10, QChar('0')),
                                      QStringLiteral("6001000%1").arg(i, 3, 10, QChar('0')));
            // A balance row names its product under "product" and "product_name", so these are
            // added to what product() gives.
            row.insert("product", i);
            row.insert("product_name", row.value("name"));
            // Every seventh row has 2.5 on hand and the others three times their number, such as
            // 15 in row 5, so the picture shows both fractions and whole quantities.
            row.insert("qty", i % 7 == 0 ? 2.5 : i * 3);
            rows.append(row);
        }
        m_server.on("GET", "inventory/balances/", FakeReply::json(200, page(rows)));
        auto *dialog = open(options);
        QTRY_VERIFY(!dialog->isLoadingProducts() && !dialog->isRefreshing());
        QCOMPARE(dialog->isCompact(), width < 700);
        QCOMPARE(dialog->products().size(), 30);
        // Gives the last layout and paint events time to run before the picture is taken.
        QTest::qWait(50);
        saveScreenshot(dialog, QStringLiteral("sales_picker_%1_%2")
                                   .arg(width < 700 ? "narrow" : "wide", dark ? "dark" : "light"));
        // The register dialog is pictured once, in the wide light row; the other rows would write
        // to the same file name.
        if (!dark && width >= 700) {
            auto *reg = new RegisterProductDialog(m_host.get(), true, QString("6001000999"));
            reg->show();
            QTRY_VERIFY(!reg->isLoadingCategories());
            QTest::qWait(50);
            saveScreenshot(reg, "sales_picker_register");
            reg->close();
        }
        dialog->close();
    }

private:
    // Declared before the host, so it is destroyed after it: members go in reverse order, and the
    // widgets never outlive the server they ask.
    FakeServer m_server;
    std::unique_ptr<QWidget> m_host;
};

// The class has Q_OBJECT in a .cpp file, so its moc output has to be included after the class, as
// is done below.
MIRVANTO_TEST_MAIN(TestSalesPickerDialog)
#include "tst_sales_picker_dialog.moc"
