// The picker against the demo backend as a cashier tries it: the warehouse's stock warms the
// cache, and a scanned box barcode finds its product in that unit.

#include "core/network/api_client.h"
#include "features/admin/sales/data/sales_offline_store.h"
#include "features/admin/sales/picker/barcode_lookup.h"
#include "features/admin/sales/picker/picker_catalogue.h"
#include "sales/sales_test_support.h"
#include "support/demo_backend_process.h"
#include "support/task_wait.h"
#include "support/test_main.h"

using namespace mirvanto;
using namespace mirvanto::test;

// Qt Test runs initTestCase first and cleanupTestCase last, so one backend process serves the
// whole class. The address and token set at the start have to last into the test slot.
class TestSalesPickerDemo : public mirvanto::test::TestCase
{
    Q_OBJECT

public:
    TestSalesPickerDemo()
        : TestCase(Reset::OncePerCase)
    {}

private:
    DemoBackendProcess m_backend;

private Q_SLOTS:
    void initTestCase()
    {
        QString error;
        QVERIFY2(m_backend.start(&error), qPrintable(error));
        // The login path below is relative, so the backend's address has to be in place before the
        // post.
        resetSales(m_backend.url(), 1, 10000);
        const auto reply = waitForTask(ApiClient::client().post(
            QStringLiteral("accounts/login/"),
            QJsonObject{{"identity", "cashier"}, {"password", "demo-cashier"}}));
        ApiClient::setAuthToken(reply.object().value("access").toString());
    }

    void cleanupTestCase() { QVERIFY(m_backend.stop()); }

    void warmsTheCatalogueAndFindsAScan()
    {
        // Waiting here matters: loadProducts reads what the warming has stored.
        waitForTask(warmSalesProductOfflineCache(1, true));
        const auto cached = SalesOfflineStore::loadProducts(true, QString(), 1);
        QVERIFY2(cached.size() > 2500, qPrintable(QString::number(cached.size())));

        // A product whose box unit carries a barcode of its own.
        QString boxBarcode;
        qint64 productId = 0;
        // A row whose box unit has no barcode still sets productId, but boxBarcode stays empty, so
        // the loop goes on and a later row overwrites it. The break therefore leaves both values
        // from the same row.
        for (const QJsonObject &row : cached) {
            for (const QJsonValue &unit : row.value("units").toArray()) {
                if (unit.toObject().value("unit_code") == QJsonValue("box")) {
                    boxBarcode = unit.toObject().value("barcode").toString();
                    productId = row.value("product_id").toInteger();
                }
            }
            if (!boxBarcode.isEmpty()) break;
        }
        // Without this, a catalogue lacking box barcodes would send an empty code to the lookup.
        QVERIFY(!boxBarcode.isEmpty());
        BarcodeLookup lookup;
        lookup.code = boxBarcode;
        lookup.warehouseId = 1;
        const auto record = waitForTask(lookupProductForBarcodeScan(lookup));
        QVERIFY(record.has_value());
        QCOMPARE(record->value("product_id").toInteger(), productId);
        // The product alone is not enough: the scanned unit must come back as well.
        QCOMPARE(record->value("preferred_unit_code"), QJsonValue("box"));
    }
};

MIRVANTO_TEST_MAIN(TestSalesPickerDemo)
#include "tst_sales_picker_demo.moc"
