#include "core/network/api_client.h"
#include "features/admin/products/products_import_template.h"
#include "features/admin/products/products_import_validator.h"
#include "features/admin/products/products_service.h"
#include "features/auth/auth_service.h"
#include "platform/xlsx/xlsx_reader.h"
#include "support/demo_backend_process.h"
#include "support/test_main.h"

#include <QJsonArray>
#include <QProcess>

using namespace mirvanto;
using mirvanto::test::waitForTask;

// The products road end to end against the demo backend in its own process: sign in, list,
// search and page, categories, the export as a real workbook, and an import of the template.
class TestProductsDemo : public mirvanto::test::TestCase
{
    Q_OBJECT

public:
    // One signed-in session with the demo backend for every function.
    TestProductsDemo()
        : TestCase(Reset::OncePerCase)
    {}

private:
    mirvanto::test::DemoBackendProcess m_backend;
    ProductsService m_service;

private Q_SLOTS:
    void initTestCase()
    {
        if (!mirvanto::test::DemoBackendProcess::available())
            QSKIP("MIRVANTO_DEMO_BACKEND is not set");
        QString error;
        QVERIFY2(m_backend.start(&error), qPrintable(error));
        const QString url = m_backend.url();

        ApiClient::setServerAddress(url);
        const QJsonObject session = waitForTask(AuthService().login("owner", "demo-owner"));
        QVERIFY(!session.value("two_step_required").toBool());
    }

    void cleanupTestCase() { QVERIFY(m_backend.stop()); }

    void listsSearchesAndPages()
    {
        ProductFilters filters;
        filters.isActive = true;
        filters.ordering = "-created_at";
        filters.page = 2;
        filters.pageSize = 50;
        const ProductPage page = waitForTask(m_service.listProductsPage(filters));
        QCOMPARE(page.results.size(), 50);
        QVERIFY(page.count > 250);
        QVERIFY(page.next.has_value());
        QVERIFY(page.results.first().createdAt >= page.results.last().createdAt);
        for (const Product &p : page.results)
            QVERIFY(p.isActive && p.units.isEmpty());

        ProductFilters search;
        search.search = "green tea";
        const ProductPage found = waitForTask(m_service.listProductsPage(search));
        QVERIFY(found.count >= 1);
        for (const Product &p : found.results)
            QVERIFY(p.name.contains("Green Tea", Qt::CaseInsensitive));

        const QList<Category> categories = waitForTask(m_service.listCategories());
        QCOMPARE(categories.size(), 8);
        QCOMPARE(categories.first().name, QStringLiteral("Beverages"));
        const Product one = waitForTask(m_service.getProduct(page.results.first().id));
        QCOMPARE(one.units.size(), 1);
    }

    void exportIsAWorkbook()
    {
        ProductFilters filters;
        filters.search = "tea";
        const QByteArray bytes = waitForTask(m_service.exportProductsExcel(filters));
        const XlsxReader reader(bytes);
        const QList<XlsxRow> rows = reader.readSheet(0);
        QVERIFY(rows.size() > 1);
        QCOMPARE(XlsxReader::textOf(rows.first().at(1)), QStringLiteral("name"));
        // The export reads back through the import check without a problem.
        QCOMPARE(ProductsImportValidator::validate(rows, true).totalErrors, 0);
    }

    void importsTheTemplate()
    {
        const QByteArray bytes = ProductsImportTemplate::buildBytes(true);
        const QJsonObject first =
            waitForTask(m_service.importProductsExcel(bytes, "template.xlsx"));
        // New SKUs are created; the seed already holds two of them (GR-0041, GR-0042).
        QCOMPARE(first.value("created").toInt() + first.value("updated").toInt(), 50);
        QVERIFY(first.value("created").toInt() >= 48);
        QCOMPARE(first.value("errors").toArray().size(), 0);
        // The same SKUs again update.
        const QJsonObject second =
            waitForTask(m_service.importProductsExcel(bytes, "template.xlsx"));
        QCOMPARE(second.value("updated").toInt(), 50);
        ProductFilters filters;
        filters.search = "HH-0050";
        const ProductPage page = waitForTask(m_service.listProductsPage(filters));
        QCOMPARE(page.results.size(), 1);
        QCOMPARE(page.results.first().name, QStringLiteral("LED Bulb 9W"));
        // A file that is no workbook is refused by the server too.
        bool refused = false;
        try {
            waitForTask(m_service.importProductsExcel("not a workbook", "x.xlsx"));
        } catch (const UserFacingError &e) {
            refused = e.message().startsWith("Import failed (400)");
        }
        QVERIFY(refused);
    }
};

MIRVANTO_TEST_MAIN(TestProductsDemo)
#include "tst_products_demo.moc"
