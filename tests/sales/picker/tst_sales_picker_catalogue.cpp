// The picker's catalogue against a fake server: row shapes, merging, the offline cache (filled
// online, answering offline, kept when a refresh fails), the barcode lookup and the table
// preferences.

#include "features/admin/sales/data/sales_offline_store.h"
#include "features/admin/sales/picker/barcode_lookup.h"
#include "features/admin/sales/picker/picked_line.h"
#include "features/admin/sales/picker/picker_catalogue.h"
#include "features/admin/sales/picker/picker_table_prefs.h"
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

// Tests the sales picker's product rows, offline cache, barcode lookup and table preferences, with
// a fake server in place of the real one. Where the network matters, a test registers replies on
// the shared server, runs the asynchronous call through waitForTask, then checks the returned
// rows, the recorded requests or what SalesOfflineStore holds. The two helpers here build
// server-shaped JSON, which normalizeProduct turns into the row shape that the merge, cache and
// picked-line checks work on. Order matters in the offline checks: the cache has to be filled
// while the server runs, and only then is the server stopped.
QJsonObject product(qint64 id, const QString &name, const QString &barcode = {},
                    QJsonArray units = {})
{
    QJsonObject row{{"id", id},
                    {"name", name},
                    {"sku", QStringLiteral("SKU-%1").arg(id)},
                    {"barcode", barcode},
                    {"is_active", true},
                    {"selling_price", "2.50"},
                    {"category", QJsonObject{{"id", 3}, {"name", "Drinks"}}}};
    // The key is left out when there are no units, so such a row reads as one without unit data
    // instead of one with an empty list.
    if (!units.isEmpty()) row.insert("units", units);
    return row;
}

// A default-constructed QJsonValue is JSON null, so a page built without a next link is the last
// one.
QJsonObject page(const QJsonArray &rows, const QJsonValue &next = QJsonValue())
{
    return QJsonObject{{"results", rows}, {"next", next}};
}

} // namespace

// Qt Test runs the private slots as tests; a slot ending in _data fills the table for the slot of
// the same name, which then runs once per row.
class TestSalesPickerCatalogue : public mirvanto::test::TestCase
{
    Q_OBJECT

protected:
    void setUp() override
    {
        // The server has to be up before its address is handed to resetSales. A failed QVERIFY
        // returns from here, so the reset is then skipped.
        QVERIFY(m_server.start());
        resetSales(m_server.url());
    }
    void tearDown() override
    {
        // Some tests have already stopped the server, so this may be a second stop. Routes and
        // recorded requests are cleared because one server object serves the whole run: a leftover
        // request would break the zero-request check in barcodeLookup.
        m_server.stop();
        m_server.clearRoutes();
        m_server.clearRequests();
    }

private Q_SLOTS:
    void normalizesServerRows_data()
    {
        // Each row gives an input object, one key of the normalized result and the value expected
        // there.
        QTest::addColumn<QJsonObject>("row");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QJsonValue>("expected");
        // Zero is a real quantity, not a missing one: qty 0 wins over balance 5. Only null, as in
        // the next row, passes the choice on to another key.
        QTest::newRow("qty 0 beats balance")
            << QJsonObject{{"qty", 0}, {"balance", 5}} << "balance" << QJsonValue(0);
        QTest::newRow("null onhand falls to qty")
            << QJsonObject{{"onhand", QJsonValue()}, {"qty", 4}} << "balance" << QJsonValue(4);
        // The price stays the text "3.10" and is not turned into a number, unlike the cost two
        // rows below.
        QTest::newRow("price when no selling_price")
            << QJsonObject{{"id", 1}, {"price", "3.10"}} << "selling_raw" << QJsonValue("3.10");
        QTest::newRow("balance rows never read selling")
            << QJsonObject{{"product_name", "Tea"}, {"selling", 9}} << "selling_raw"
            << QJsonValue(QJsonValue::Null);
        // The text "0.00" counts as no cost, so the average cost is used; "1,250.50" loses its
        // comma and becomes the number 1250.5.
        QTest::newRow("cost skips zero text and reads commas")
            << QJsonObject{{"last_purchase_cost", "0.00"}, {"avg_cost", "1,250.50"}}
            << "standing_raw" << QJsonValue(1250.5);
        QTest::newRow("category text id")
            << QJsonObject{{"category", "12"}} << "category_id" << QJsonValue(12);
        // A bare "12" is an id only. The label stays empty so that the id is never shown as if it
        // were a category name.
        QTest::newRow("category text id has no label")
            << QJsonObject{{"category", "12"}} << "category" << QJsonValue("");
        QTest::newRow("category map")
            << QJsonObject{{"category", QJsonObject{{"id", 3}, {"name", "Tea"}}}} << "category_name"
            << QJsonValue("Tea");
        // In a balance row "id" belongs to the balance record itself, so product 7 is taken and 99
        // is ignored.
        QTest::newRow("balance row product id")
            << QJsonObject{{"product", 7}, {"id", 99}, {"product_name", "Tea"}} << "product_id"
            << QJsonValue(7);
    }
    void normalizesServerRows()
    {
        QFETCH(QJsonObject, row);
        QFETCH(QString, key);
        QFETCH(QJsonValue, expected);
        // QJsonValue compares type as well as value, so the text "12" does not equal the number
        // 12, and a missing key (undefined) does not equal null.
        QCOMPARE(PickerCatalogue::normalizeProduct(row).value(key), expected);
    }

    void mergesStockAndRows()
    {
        const QList<QJsonObject> catalogue{PickerCatalogue::normalizeProduct(product(1, "Apple")),
                                           PickerCatalogue::normalizeProduct(product(2, "Bread"))};
        // Two stock rows of product 1: the later wins; "0" identity falls to "product".
        const QList<QJsonObject> stock{
            PickerCatalogue::normalizeProduct({{"product", 1}, {"qty", 3}, {"product_name", "A"}}),
            PickerCatalogue::normalizeProduct(
                {{"product_id", "0"}, {"product", 1}, {"qty", 8}, {"product_name", "A"}}),
            PickerCatalogue::normalizeProduct({{"product", 9}, {"qty", 1}, {"product_name", "X"}})};
        // The catalogue decides which rows exist and stock only fills in balances. Product 9 is
        // not in the catalogue and is dropped, leaving 2 rows; Apple gets 8, not the sum 3 + 8 =
        // 11.
        const auto merged = PickerCatalogue::mergeWarehouseBalances(catalogue, stock);
        QCOMPARE(merged.size(), 2);
        QCOMPARE(merged.at(0).value("balance"), QJsonValue(8));
        // Bread has no stock row, so its balance is null, which stays distinct from a known stock
        // of 0.
        QCOMPARE(merged.at(1).value("balance"), QJsonValue(QJsonValue::Null));

        // A search's rows update shown rows in place and append new ones.
        QJsonObject updated = catalogue.at(1);
        // Only the name changes, so the match with the shown row has to be made by product id and
        // not by name.
        updated.insert("name", "Brown Bread");
        const auto rows = PickerCatalogue::mergeProductRows(
            catalogue, {updated, PickerCatalogue::normalizeProduct(product(3, "Cheese"))});
        // Two shown rows plus two found rows give 3, because Bread is replaced at its own position
        // and Cheese goes to the end.
        QCOMPARE(rows.size(), 3);
        QCOMPARE(rows.at(1).value("name"), QJsonValue("Brown Bread"));
        QCOMPARE(rows.at(2).value("name"), QJsonValue("Cheese"));
    }

    void fetchesPagesMergesStockAndCaches()
    {
        // The next link names another host, yet page 2 is still asked of the fake server, so the
        // link's host is not followed.
        m_server.on("GET", "products/products/?page=1",
                    FakeReply::json(200, page({product(2, "banana"), product(1, "Apple")},
                                              "http://x/?page=2")));
        // This row differs in kind from the others only by being inactive; three rows are sent and
        // two are expected back.
        QJsonObject inactive = product(3, "Cherry");
        inactive.insert("is_active", false);
        // Here next is the text "null" instead of JSON null. It has to end the paging too: exactly
        // two product requests are expected below.
        m_server.on("GET", "products/products/?page=2",
                    FakeReply::json(200, page({inactive}, "null")));
        m_server.on(
            "GET", "inventory/balances/",
            FakeReply::json(
                200, QJsonArray{QJsonObject{{"product", 2}, {"qty", "5"}, {"product_name", "b"}}}));
        const auto rows = waitForTask(PickerCatalogue::fetchProducts(true, 4, true));
        QCOMPARE(rows.size(), 2);
        // The server sent banana first, so the rows are put in order before they are returned.
        QCOMPARE(rows.at(0).value("name"), QJsonValue("Apple"));
        QCOMPARE(rows.at(1).value("balance"), QJsonValue("5"));
        const auto productPages = m_server.requestsTo("GET", "products/products/");
        QCOMPARE(productPages.size(), 2);
        QCOMPARE(productPages.first().queryValue("page_size"), QStringLiteral("500"));
        QCOMPARE(productPages.first().queryValue("include_units"), QStringLiteral("1"));
        QCOMPARE(m_server.requestsTo("GET", "inventory/balances/").first().queryValue("warehouse"),
                 QStringLiteral("4"));

        // The complete fetch replaced the cache; the cache answers when the server is gone.
        m_server.stop();
        // The lower-case "appl" finds Apple and leaves out banana, so cached rows are filtered by
        // the search text, ignoring case, without the server.
        const auto offline = waitForTask(PickerCatalogue::fetchProducts(true, 4, false, "appl"));
        QCOMPARE(offline.size(), 1);
        QCOMPARE(offline.first().value("name"), QJsonValue("Apple"));
    }

    void stockFailureFallsBackToCatalogue()
    {
        // A failed stock request must not empty the picker: the error is absorbed and the plain
        // catalogue rows are returned. A failed product request does raise, as the next test
        // shows.
        m_server.on("GET", "inventory/balances/", FakeReply::json(500, QJsonObject{}));
        m_server.on("GET", "products/products/", FakeReply::json(200, page({product(1, "Apple")})));
        const auto rows = waitForTask(PickerCatalogue::fetchProducts(false, 4));
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.first().value("product_id"), QJsonValue(1));
    }

    void failedRefreshKeepsTheCache()
    {
        // The cache is seeded directly, so anything that changes it afterwards comes from the
        // refresh under test.
        SalesOfflineStore::cacheProducts(
            false, true, {PickerCatalogue::normalizeProduct(product(1, "Apple"))}, std::nullopt);
        m_server.on("GET", "products/products/", FakeReply::htmlErrorPage(502));
        // An error status such as 502 raises even though cached rows exist; the cache answers when
        // the server cannot be reached, as in the test that stops it.
        QVERIFY_THROWS_EXCEPTION(std::exception,
                                 waitForTask(PickerCatalogue::fetchProducts(false, std::nullopt)));
        QCOMPARE(SalesOfflineStore::loadProducts(false).size(), 1);
        // The warm-up swallows it.
        waitForTask(warmSalesProductOfflineCache(std::nullopt));
        // waitForTask lets a task's exception through, as shown above, so getting here already
        // proves that the warm-up kept the failure to itself.
        QCOMPARE(SalesOfflineStore::loadProducts(false).size(), 1);
    }

    // A reply of rows that are not products (a junk list of 10 MB, say) never replaces the
    // cache, and only rows that read as products are kept from a mixed one.
    void junkNeverReplacesTheCache()
    {
        SalesOfflineStore::cacheProducts(
            false, true, {PickerCatalogue::normalizeProduct(product(1, "Apple"))}, std::nullopt);
        QJsonArray junk;
        // 500 characters in each of 20,000 rows make about 10,000,000 characters of filler.
        const QString filler(500, QLatin1Char('x'));
        // The rows are marked active so that they cannot be dropped merely as inactive; what they
        // lack is an id and a name.
        for (int i = 0; i < 20000; ++i)
            junk.append(QJsonObject{{"junk", filler}, {"is_active", true}});
        m_server.on("GET", "products/products/", FakeReply::json(200, junk));
        (void)waitForTask(PickerCatalogue::fetchProducts(false, std::nullopt, true));
        QCOMPARE(SalesOfflineStore::loadProducts(false).size(), 1);

        // An id of 0 does not count as a product, just like a row with no id, so only Bread is
        // left of the three rows.
        QJsonObject zero = product(0, "Zero");
        m_server.on("GET", "products/products/",
                    FakeReply::json(200, QJsonArray{product(2, "Bread"), zero,
                                                    QJsonObject{{"name", "No id"}}}));
        (void)waitForTask(PickerCatalogue::fetchProducts(false, std::nullopt, true));
        const auto cached = SalesOfflineStore::loadProducts(false);
        QCOMPARE(cached.size(), 1);
        // The count is 1 both before and after, so only the name shows that Bread replaced the
        // seeded Apple.
        QCOMPARE(cached.first().value("name"), QJsonValue("Bread"));
    }

    void servicesAndDetailsOfflineAndOnline()
    {
        m_server.on(
            "GET", "service-items/",
            FakeReply::json(
                200, QJsonArray{QJsonObject{{"id", 5}, {"name", "Repair"}, {"base_price", "10"}}}));
        m_server.on("GET", "products/products/7/", FakeReply::json(200, QJsonObject{{"id", 7}}));
        // The blanks around the search are trimmed before sending. The request is checked before
        // the next fetch, because lastRequest would then refer to the detail call.
        const auto services = waitForTask(PickerCatalogue::fetchServices(1, QString(" rep ")));
        QCOMPARE(services.size(), 1);
        QCOMPARE(services.first().value("service_item_id"), QJsonValue(5));
        QCOMPARE(m_server.lastRequest().queryValue("search"), QStringLiteral("rep"));
        // This success also stores the detail that the offline check at the end of the test
        // depends on.
        QVERIFY(waitForTask(PickerCatalogue::fetchProductDetail(7)).has_value());

        // An error status gives none even with a cached detail; offline gives the cached one.
        m_server.on("GET", "products/products/7/", FakeReply::json(500, QJsonObject{}));
        m_server.on("GET", "products/products/7/", FakeReply::json(500, QJsonObject{}));
        QVERIFY(!waitForTask(PickerCatalogue::fetchProductDetail(7)).has_value());
        m_server.stop();
        QVERIFY(waitForTask(PickerCatalogue::fetchProductDetail(7)).has_value());
        QCOMPARE(waitForTask(PickerCatalogue::fetchServices(1, QString("repair"))).size(), 1);
    }

    void pickedLineRespectsRights()
    {
        const QJsonObject row = PickerCatalogue::normalizeProduct({{"id", "12"},
                                                                   {"name", "Tea"},
                                                                   {"image_url", "row.png"},
                                                                   {"qty", 4},
                                                                   {"product_name", "Tea"},
                                                                   {"avg_cost", 2}});
        // The null last cost is passed over, so the detail's average of 4.5 is used instead of the
        // row's 2. The detail's image also beats the row's, while the balance comes from the row
        // because the detail has none.
        const QJsonObject detail{
            {"last_purchase_cost", QJsonValue()}, {"avg_cost", 4.5}, {"image", "detail.png"}};
        // The default context grants both the cost and the inventory right, so the first line
        // shows everything.
        PickedLine::Context context;
        QJsonObject line = PickedLine::product(row, detail, context);
        QCOMPARE(line.value("product_id"), QJsonValue("12"));
        QCOMPARE(line.value("standing_raw"), QJsonValue(4.5));
        QCOMPARE(line.value("image_url"), QJsonValue("detail.png"));
        QCOMPARE(line.value("balance"), QJsonValue(4));
        // With the rights removed, standing_raw and balance remain as keys holding null, while
        // product_avg_cost disappears altogether.
        context.allowCostView = false;
        context.allowInventoryView = false;
        line = PickedLine::product(row, detail, context);
        QCOMPARE(line.value("standing_raw"), QJsonValue(QJsonValue::Null));
        QVERIFY(!line.contains("product_avg_cost"));
        QVERIFY(line.contains("balance"));
        QCOMPARE(line.value("balance"), QJsonValue(QJsonValue::Null));
    }

    // What a scan may look up: 4 or more of A-Z, a-z, 0-9, ".", "_" and "-" once trimmed.
    void lookupCodeShape_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("four") << "ABCD" << true;
        // After trimming, nine characters remain, covering both ends of each range and all three
        // punctuation marks.
        QTest::newRow("every kind, blanks around") << " az.AZ_09- " << true;
        QTest::newRow("three") << "abc" << false;
        // This is four characters long before trimming and three after, so the length has to be
        // measured on the trimmed text.
        QTest::newRow("three and a newline") << "abc\n" << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("blank inside") << "AB CD" << false;
        QTest::newRow("newline inside") << "ABCD\nE" << false;
        QTest::newRow("slash") << "AB/CD" << false;
        // Unicode classes É as a letter and U+0661 as a digit, so a check built on Unicode classes
        // would wrongly accept this row and the next.
        QTest::newRow("letter past ASCII") << QStringLiteral("ABC\u00C9") << false;
        QTest::newRow("digit past ASCII") << QStringLiteral("ABC\u0661") << false;
    }
    void lookupCodeShape()
    {
        QFETCH(QString, code);
        QFETCH(bool, accepted);
        QCOMPARE(looksLikeProductLookupCode(code), accepted);
    }

    void barcodeLookup_data()
    {
        // An invalid QVariant stands for nothing expected: no product found, or no preferred unit.
        QTest::addColumn<QString>("code");
        QTest::addColumn<QVariant>("productId");
        QTest::addColumn<QVariant>("unitCode");
        // Offline: the catalogue the device keeps answers, a box by its own barcode too.
        QTest::addColumn<bool>("offline");
        QTest::newRow("own barcode, other case, blanks")
            << " abc-100 " << QVariant(1) << QVariant() << false;
        QTest::newRow("box unit barcode") << "BOX-200" << QVariant(2) << QVariant("box") << false;
        // A unit that matches but has no code gives an empty text, while a match on the product's
        // own barcode gives null, so the two cases stay apart.
        QTest::newRow("unit without code") << "PACK-200" << QVariant(2) << QVariant("") << false;
        QTest::newRow("no match anywhere") << "NOPE-999" << QVariant() << QVariant() << false;
        QTest::newRow("three characters") << "ABC" << QVariant() << QVariant() << false;
        QTest::newRow("slash inside") << "AB/CD" << QVariant() << QVariant() << false;
        QTest::newRow("own barcode, offline") << "abc-100" << QVariant(1) << QVariant() << true;
        QTest::newRow("box unit barcode, offline")
            << "BOX-200" << QVariant(2) << QVariant("box") << true;
        QTest::newRow("no match, offline") << "NOPE-999" << QVariant() << QVariant() << true;
    }
    void barcodeLookup()
    {
        QFETCH(QString, code);
        QFETCH(QVariant, productId);
        QFETCH(QVariant, unitCode);
        QFETCH(bool, offline);
        // The box barcode is stored in lower case and scanned as "BOX-200", so matching a unit
        // also has to ignore case.
        const QJsonArray units{QJsonObject{{"unit_code", "box"}, {"barcode", "box-200"}},
                               QJsonObject{{"barcode", "PACK-200"}}};
        // The warehouse holds no stock rows, so a match can only come from the product catalogue.
        m_server.on("GET", "inventory/balances/", FakeReply::json(200, page({})));
        m_server.on("GET", "products/products/",
                    FakeReply::json(200, page({product(1, "Apple", "ABC-100"),
                                               product(2, "Bread", "", units)})));
        m_server.on("GET", "products/products/1/",
                    FakeReply::json(200, product(1, "Apple", "ABC-100")));
        m_server.on("GET", "products/products/2/",
                    FakeReply::json(200, product(2, "Bread", "", units)));
        // The warm-up has to finish while the server still runs; after the stop the lookup has
        // only the cache to answer from.
        if (offline) {
            waitForTask(warmSalesProductOfflineCache(4, true));
            m_server.stop();
        }
        BarcodeLookup lookup;
        lookup.code = code;
        lookup.warehouseId = 4;
        lookup.includeAllProducts = true;
        lookup.uiCurrency = "SLSH";
        lookup.fxRate = Decimal::fromInt(8500);
        const auto record = waitForTask(lookupProductForBarcodeScan(lookup));
        // No match comes back as an empty optional, not as an exception.
        QCOMPARE(record.has_value(), productId.isValid());
        // Codes that fail the shape check are turned away before any request is sent. This holds
        // only while the offline rows use well-formed codes, since their warm-up does send
        // requests.
        if (!looksLikeProductLookupCode(code)) QCOMPARE(m_server.requestCount(), 0);
        if (!record) return;
        QCOMPARE(record->value("product_id").toInteger(), productId.toLongLong());
        QCOMPARE(record->value("ui_currency"), QJsonValue("SLSH"));
        // The rate 8500 is carried in the record as text, not as a number.
        QCOMPARE(record->value("fx_rate"), QJsonValue("8500"));
        QCOMPARE(record->value("preferred_unit_code"), unitCode.isValid()
                                                           ? QJsonValue(unitCode.toString())
                                                           : QJsonValue(QJsonValue::Null));
    }

    void barcodeLookupTriesTheCatalogueOnceAndWorksOffline()
    {
        // The warehouse has rows but none match: the whole catalogue is searched once.
        m_server.on(
            "GET", "inventory/balances/",
            FakeReply::json(
                200, page({QJsonObject{{"product", 5}, {"qty", 1}, {"product_name", "Pear"}}})));
        m_server.on("GET", "products/products/",
                    FakeReply::json(200, page({product(1, "Apple", "ABC-100")})));
        BarcodeLookup lookup;
        lookup.code = "ABC-100";
        lookup.warehouseId = 4;
        // This online lookup also fills the cache that the offline half reads, so the two halves
        // cannot be swapped.
        const auto found = waitForTask(lookupProductForBarcodeScan(lookup));
        QVERIFY(found.has_value());
        QCOMPARE(found->value("name"), QJsonValue("Apple"));

        // Offline: the cached catalogue rows for the code answer.
        m_server.stop();
        lookup.includeAllProducts = true;
        const auto offline = waitForTask(lookupProductForBarcodeScan(lookup));
        QVERIFY(offline.has_value());
        QCOMPARE(offline->value("product_id"), QJsonValue(1));
    }

    void barcodeLookupReportsOtherFailures()
    {
        m_server.on("GET", "products/products/",
                    FakeReply::json(403, QJsonObject{{"detail", "No."}}));
        BarcodeLookup lookup;
        // The code has to pass the shape check, otherwise the lookup would end before reaching the
        // 403 reply. A refusal must raise, so that it is not mistaken for an unknown barcode.
        lookup.code = "ABC-100";
        QVERIFY_THROWS_EXCEPTION(std::exception, waitForTask(lookupProductForBarcodeScan(lookup)));
    }

    void preferencesRoundTrip()
    {
        // Both stored sizes are out of range on purpose: loading brings the font down from 30 to
        // 20 and the row height up from 40 to 58.
        PreferencesStore::setDouble("pick_products_font", 30);
        PreferencesStore::setDouble("pick_products_row_h", 40);
        PreferencesStore::setBool("pick_products_col_cost", true);
        PickerTablePrefs prefs = PickerTablePrefs::load(true);
        QCOMPARE(prefs.fontSize, 20.0);
        QCOMPARE(prefs.rowHeight, 58.0);
        prefs.showSku = false;
        prefs.showCost = false;
        // 17 lies within the limits, so loading returns it unchanged and the saved and loaded
        // preferences can be compared whole.
        prefs.fontSize = 17;
        prefs.save(true);
        QCOMPARE(PickerTablePrefs::load(true), prefs);

        // Without the cost right the cost key is neither read nor written.
        PreferencesStore::setBool("pick_products_col_cost", true);
        // The save above wrote false, so the key was set to true again. Loading without the right
        // reports false, and saving that leaves the stored true in place for a user who has the
        // right.
        PickerTablePrefs noCost = PickerTablePrefs::load(false);
        QVERIFY(!noCost.showCost);
        noCost.save(false);
        QCOMPARE(PreferencesStore::getBool("pick_products_col_cost"), std::optional<bool>(true));
    }

private:
    FakeServer m_server;
};

// The Q_OBJECT class is defined in this source file, so its generated moc code is included below,
// after the class.
MIRVANTO_TEST_MAIN(TestSalesPickerCatalogue)
#include "tst_sales_picker_catalogue.moc"
