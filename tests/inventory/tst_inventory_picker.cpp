// The inventory product picker: what it asks of the shared picker, and the line it hands back
// (the inventory keys added, cost keys stripped without cost view, services refused), once
// through the real dialog against the fake server.

#include "core/utils/lenient.h"
#include "features/admin/inventory/widgets/inventory_product_picker.h"
#include "features/admin/sales/picker/pick_items_dialog.h"
#include "sales/sales_test_support.h"
#include "support/fake_server.h"
#include "support/task_wait.h"
#include "support/test_main.h"

#include <QApplication>
#include <QJsonArray>
#include <QTest>

#include <memory>

using namespace mirvanto;
using namespace mirvanto::test;

namespace {

// A product line as the shared picker returns it, with every cost key the tests look for. Each
// call builds a new object, so a data row can change its copy without touching the others. The
// balance is what the inventory line later carries as qty.
QJsonObject pickedProduct()
{
    return QJsonObject{{"line_type", "PRODUCT"},
                       {"product_id", 12},
                       {"service_item_id", QJsonValue()},
                       {"name", "Tea 500g"},
                       {"sku", "TEA-5"},
                       {"balance", 7.5},
                       {"selling_raw", "3.00"},
                       {"standing_raw", "1.80"},
                       {"product_last_purchase_cost", "1.75"},
                       {"product_avg_cost", "1.70"},
                       {"avg_cost", "1.70"},
                       {"ui_currency", "USD"}};
}

// showInventoryProductPicker() hands back a task and not the dialog, so the dialog is looked up
// among the application's windows. Hidden ones are skipped, and null means that none is open yet,
// which lets the caller poll.
PickItemsDialog *openPicker()
{
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (auto *dialog = qobject_cast<PickItemsDialog *>(w); dialog && dialog->isVisible())
            return dialog;
    }
    return nullptr;
}

} // namespace

// Test columns are stored in QVariant, which needs this type declared to it. The macro has to
// stand outside any namespace.
Q_DECLARE_METATYPE(std::optional<QJsonObject>)

class TestInventoryPicker : public mirvanto::test::TestCase
{
    Q_OBJECT

private Q_SLOTS:
    void lines_data()
    {
        QTest::addColumn<std::optional<QJsonObject>>("picked");
        QTest::addColumn<bool>("costView");
        QTest::addColumn<bool>("returned");
        QTest::addColumn<QJsonValue>("qty");
        QTest::addColumn<QStringList>("costKeysKept");

        // Without a balance the line still has to come back, with a null qty.
        QJsonObject withoutBalance = pickedProduct();
        withoutBalance.remove("balance");
        QJsonObject service = pickedProduct();
        service.insert("line_type", "SERVICE");
        // A map with nothing but a line type, as another tab might return it: it has to be refused
        // because it is not a product, before any product key is read.
        QJsonObject fixedAsset{{"line_type", "FIXED_ASSET_REQUEST"}};

        // An empty optional stands for a dialog closed without a choice. In the refused rows the
        // qty and cost columns are fillers that lines() never reaches.
        QTest::newRow("closed") << std::optional<QJsonObject>() << true << false << QJsonValue()
                                << QStringList();
        QTest::newRow("a service line")
            << std::optional(service) << true << false << QJsonValue() << QStringList();
        QTest::newRow("another tab's map")
            << std::optional(fixedAsset) << true << false << QJsonValue() << QStringList();
        // The expected keys follow the order of costKeys(), because lines() gathers them by
        // walking that list; the same keys in another order would fail.
        QTest::newRow("with cost view")
            << std::optional(pickedProduct()) << true << true << QJsonValue(7.5)
            << QStringList{"standing_raw", "product_last_purchase_cost", "product_avg_cost",
                           "avg_cost"};
        QTest::newRow("without cost view")
            << std::optional(pickedProduct()) << false << true << QJsonValue(7.5) << QStringList();
        // An explicit JSON null is expected here. A qty key left out would read as undefined,
        // which does not equal null, so this row also proves that the key is present.
        QTest::newRow("no balance in the warehouse")
            << std::optional(withoutBalance) << false << true << QJsonValue(QJsonValue::Null)
            << QStringList();
    }
    void lines()
    {
        QFETCH(std::optional<QJsonObject>, picked);
        QFETCH(bool, costView);
        QFETCH(bool, returned);
        QFETCH(QJsonValue, qty);
        QFETCH(QStringList, costKeysKept);

        // The copy is taken before the call so that the comparison afterwards can show whether
        // lineFrom() changed its input instead of working on its own object.
        const QJsonObject before = picked.value_or(QJsonObject());
        const auto line = InventoryProductPicker::lineFrom(picked, costView);
        QCOMPARE(line.has_value(), returned);
        // The picker's own map is left as it was.
        QCOMPARE(picked.value_or(QJsonObject()), before);
        // Refused rows end here; the checks below read through the optional and need a line.
        if (!line) return;
        // The id is carried twice: under the picker's own key and under the inventory key
        // "product".
        QCOMPARE(line->value("product"), QJsonValue(12));
        QCOMPARE(line->value("product_id"), QJsonValue(12));
        QCOMPARE(line->value("product_name"), QJsonValue("Tea 500g"));
        QCOMPARE(line->value("qty"), qty);
        QStringList kept;
        for (const QString &key : InventoryProductPicker::costKeys()) {
            if (line->contains(key)) kept << key;
        }
        QCOMPARE(kept, costKeysKept);
        // Everything else of the picker's line stays.
        for (const QString &key : before.keys()) {
            // Cost keys are skipped, as the list above has already settled which of them stay.
            // Every other key has to keep its value, including the JSON null of service_item_id.
            if (!InventoryProductPicker::costKeys().contains(key))
                QCOMPARE(line->value(key), before.value(key));
        }
    }

    void optionsForThePicker()
    {
        // The first argument is the cost view and the second the warehouse. The braces switch on
        // both creating a product and listing all products; empty braces, as further down, leave
        // both off.
        const PickItemsOptions count =
            InventoryProductPicker::pickerOptions(false, 4, {true, true});
        QCOMPARE(count.warehouseId, std::optional<qint64>(4));
        QVERIFY(count.productsOnly);
        QVERIFY(!count.allowCostView);
        QVERIFY(count.allowCreateProduct);
        QVERIFY(count.includeAllProducts);
        // The rest keeps the picker's defaults.
        const PickItemsOptions defaults;
        // Compared with a default-made object and not with fixed values, so a changed default in
        // the shared picker does not break this test.
        QCOMPARE(count.allowInventoryView, defaults.allowInventoryView);
        QCOMPARE(count.allowAutoDisplayCurrency, defaults.allowAutoDisplayCurrency);
        QCOMPARE(count.currency, defaults.currency);
        QCOMPARE(count.backendPriceBase, defaults.backendPriceBase);
        QVERIFY(!count.businessId && !count.fxRate && count.extraTabLabel.isEmpty());

        const PickItemsOptions movements = InventoryProductPicker::pickerOptions(true, 2, {});
        QVERIFY(movements.allowCostView);
        QVERIFY(!movements.allowCreateProduct);
        QVERIFY(!movements.includeAllProducts);
    }

    // Through the real picker: the warehouse's stock rows, one tab, and a line without costs.
    void picksAProductOfTheWarehouse()
    {
        FakeServer server;
        QVERIFY(server.start());
        // The address comes from the running server, so start() has to come first.
        resetSales(server.url());
        // The quantity is sent as text, "7.500", and the row holds an average cost, which gives
        // the stripping at the end something to remove. The null "next" marks the only page.
        server.on(
            "GET", "inventory/balances/",
            FakeReply::json(
                200, QJsonObject{{"results", QJsonArray{QJsonObject{{"product", 12},
                                                                    {"product_name", "Tea 500g"},
                                                                    {"sku", "TEA-5"},
                                                                    {"warehouse", 3},
                                                                    {"qty", "7.500"},
                                                                    {"avg_cost", "1.70"},
                                                                    {"selling_price", "3.00"}}}},
                                 {"next", QJsonValue()}}));
        server.on("GET", "business-settings/me/",
                  FakeReply::json(200, QJsonObject{{"base_currency", "USD"},
                                                   {"enabled_currencies", QJsonArray{"USD"}}}));
        server.on("GET", "accounts/profile/", FakeReply::json(200, QJsonObject{}));
        server.on("GET", "inventory/warehouses/3/",
                  FakeReply::json(200, QJsonObject{{"id", 3}, {"business", 1}}));

        // The host is declared after the server and so goes first at the end, while the server
        // object still exists.
        auto host = std::make_unique<QWidget>();
        host->resize(1200, 800);
        host->show();
        // The task is kept and not awaited yet: it stays pending while the dialog is open, and the
        // test has to work the dialog in the meantime.
        auto task = showInventoryProductPicker(host.get(), false, 3);
        PickItemsDialog *dialog = nullptr;
        // QTRY_VERIFY evaluates its expression again on each try, so the assignment inside it
        // leaves the pointer set by the try that found the dialog.
        QTRY_VERIFY((dialog = openPicker()) != nullptr);
        QCOMPARE(dialog->tabCount(), 1);
        QTRY_COMPARE(dialog->products().size(), 1);
        const auto balances = server.requestsTo("GET", "inventory/balances/");
        QVERIFY(!balances.isEmpty());
        // The warehouse id given to the picker, 3, has to arrive as a query value of the first
        // balance request; otherwise stock of other places could be listed.
        QCOMPARE(balances.first().queryValue("warehouse"), QString("3"));

        // Choosing a row ends the dialog with that line, which lets the pending task finish. A
        // task can only be moved, so it is handed over to the wait and not used again.
        dialog->pickProductRow(0);
        const auto line = waitForTask(std::move(task));
        QVERIFY(line);
        QCOMPARE(line->value("product"), QJsonValue(12));
        QCOMPARE(line->value("product_name"), QJsonValue("Tea 500g"));
        // Read leniently because the server sent text: "7.500" and the number 7.5 both pass.
        QCOMPARE(lenient::toDouble(line->value("qty")), 7.5);
        // The picker was opened without cost view, so not even the average cost the server sent
        // may reach the caller. The key is printed to show which one slipped through.
        for (const QString &key : InventoryProductPicker::costKeys())
            QVERIFY2(!line->contains(key), qPrintable(key));
        server.stop();
    }
};

// As the class is defined in this source file, its meta-object code is included after it.
MIRVANTO_TEST_MAIN(TestInventoryPicker)
#include "tst_inventory_picker.moc"
