#include "core/network/api_client.h"
#include "core/theme/theme_controller.h"
#include "features/admin/products/quality/products_data_quality_page.h"
#include "platform/preferences_store.h"
#include "platform/secret_store.h"
#include "products/products_test_support.h"
#include "shared/ui/tillora_button.h"
#include "support/fake_server.h"
#include "support/test_main.h"
#include "support/widget_helpers.h"

#include <QComboBox>
#include <QDialog>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>

#include <atomic>
#include <memory>

using namespace mirvanto;
using mirvanto::test::FakeReply;
using mirvanto::test::FakeServer;
using mirvanto::test::waitForTask;

namespace {

QJsonValue j(const char *text)
{
    return mirvanto::test::quotedJson(text);
}

} // namespace

// The data-quality page against the fake server: the rows it lists and a quick fix that takes
// its row off the list without a reload.
class TestProductsQualityPage : public mirvanto::test::TestCase
{
    Q_OBJECT

private:
    FakeServer m_server;
    QTemporaryDir m_secrets;

private Q_SLOTS:
    void initTestCase() { QVERIFY(m_server.start()); }

protected:
    void setUp() override { mirvanto::test::signInAgainst(m_server, m_secrets); }

private Q_SLOTS:
    void quickFixClearsItsRowWithoutReload()
    {
        m_server.on("GET", "products/categories/",
                    FakeReply::json(200, j("[{'id':3,'name':'Drinks'}]")));
        m_server.on(
            "GET", "products/products/",
            FakeReply::json(
                200,
                j("[{'id':1,'name':'Tea','category':3,'selling_price':10,'sku':'T','barcode':'B1'},"
                  "{'id':2,'name':'Coffee','category':3,'selling_price':0,'sku':'C','barcode':'B2',"
                  "'avg_cost':2},"
                  "{'id':3,'name':'Milk','category':3,'selling_price':4,'sku':'M','barcode':null,"
                  "'min_level':5,'reorder_point':3}]")));
        m_server.on(
            "GET", "products/products/2/",
            FakeReply::json(
                200,
                j("{'id':2,'name':'Coffee','category':3,'selling_price':0,'sku':'C','barcode':'B2',"
                  "'avg_cost':2}")));
        const auto fixed = j("{'id':2,'name':'Coffee','category':3,'selling_price':6,'sku':'C',"
                             "'barcode':'B2','avg_cost':2}");
        m_server.on("PATCH", "products/products/2/", FakeReply::json(200, fixed));
        m_server.on("PUT", "products/products/2/", FakeReply::json(200, fixed));

        ProductsDataQualityPage page;
        page.resize(1100, 600);
        page.show();
        QTRY_VERIFY(!page.isLoading());
        QCOMPARE(page.qualityRows().size(), 2);
        QCOMPARE(page.qualityRows().first().product.id, 2); // errors first
        page.grab().save(mirvanto::test::screenshotFolder() + "/products_data_quality.png");
        const int getsBefore = m_server.requestsTo("GET", "products/products/").size();

        auto task = page.openEditor(page.qualityRows().first().product);
        QDialog *dialog = nullptr;
        QTRY_VERIFY((dialog = page.findChild<QDialog *>("qualityFixDialog")));
        QCOMPARE(dialog->findChild<QLineEdit *>("fixCost")->text(), QStringLiteral("2"));
        dialog->findChild<QLineEdit *>("fixSelling")->setText("0");
        dialog->findChild<TilloraButton *>("fixSave")->click();
        QVERIFY(m_server.requestsTo("PATCH", "products/products/2/").isEmpty());
        dialog->findChild<QLineEdit *>("fixSelling")->setText("6");
        dialog->findChild<TilloraButton *>("fixSave")->click();
        waitForTask(std::move(task));

        auto writes = m_server.requestsTo("PATCH", "products/products/2/");
        writes += m_server.requestsTo("PUT", "products/products/2/");
        QCOMPARE(writes.size(), 1);
        const QJsonObject body = writes.first().jsonObject();
        QCOMPARE(body.value("selling_price").toDouble(), 6.0);
        QVERIFY(!body.contains("last_purchase_cost")); // the average cost is not sent back
        QCOMPARE(page.qualityRows().size(), 1);
        QCOMPARE(page.model()->rowCount(), 1);
        QCOMPARE(m_server.requestsTo("GET", "products/products/").size(), getsBefore);
    }
    // Loads that overlap: the newest one's lists stay, whatever order the replies come in.
    void latestLoadWins()
    {
        m_server.on("GET", "products/categories/",
                    FakeReply::json(200, j("[{'id':3,'name':'Drinks'}]")));
        auto calls = std::make_shared<std::atomic<int>>(0);
        m_server.on("GET", "products/products/", [calls](const mirvanto::test::FakeRequest &) {
            const int call = ++*calls;
            const auto name = call == 2 ? "Old" : "New";
            const QJsonArray rows{
                QJsonObject{{"id", call}, {"name", name}, {"category", 3}, {"selling_price", 0}}};
            // The second load answers last.
            return call == 2 ? FakeReply::json(200, rows).delayed(800) : FakeReply::json(200, rows);
        });
        ProductsDataQualityPage page;
        page.resize(1100, 600);
        page.show();
        QTRY_VERIFY(!page.isLoading());
        QCOMPARE(calls->load(), 1);

        auto older = page.load();
        QTRY_COMPARE(calls->load(), 2);
        auto newer = page.load();
        waitForTask(std::move(newer));
        QCOMPARE(page.products().first().name, QStringLiteral("New"));
        waitForTask(std::move(older));
        QCOMPARE(page.products().size(), 1);
        QCOMPARE(page.products().first().id, 3);
        QVERIFY(!page.isLoading());
    }

    // The quick fix keeps a category that is not among the loaded (active) ones unless the user
    // picks another, and labels its money fields with the business's base currency.
    void quickFixKeepsACategoryItCannotShow()
    {
        m_server.on("GET", "products/categories/",
                    FakeReply::json(200, j("[{'id':3,'name':'Drinks'}]")));
        m_server.on("GET", "business-settings/me/",
                    FakeReply::json(200, j("{'base_currency':'slsh','currency_symbols':{}}")));
        const auto row = j("{'id':8,'name':'Old stock','category':99,'selling_price':5,"
                           "'sku':'OS','barcode':'B8'}");
        m_server.on("GET", "products/products/", FakeReply::json(200, QJsonArray{row}));
        m_server.on("GET", "products/products/8/", FakeReply::json(200, row));
        m_server.on("PATCH", "products/products/8/", FakeReply::json(200, row));

        ProductsDataQualityPage page;
        page.resize(1100, 600);
        page.show();
        QTRY_VERIFY(!page.isLoading());
        QCOMPARE(page.qualityRows().size(), 1);
        QCOMPARE(page.qualityRows().first().issues.first().code,
                 QStringLiteral("invalid_category"));
        QCOMPARE(page.model()->headerData(page.model()->columnCount() - 2, Qt::Horizontal),
                 QVariant(QStringLiteral("Selling (SLSH)")));
        QCOMPARE(page.money(8500), QStringLiteral("SLSH8,500.00"));

        auto task = page.openEditor(page.qualityRows().first().product);
        QDialog *dialog = nullptr;
        QTRY_VERIFY((dialog = page.findChild<QDialog *>("qualityFixDialog")));
        QCOMPARE(dialog->findChild<QComboBox *>("fixCategory")->currentIndex(), -1);
        QVERIFY(dialog->findChild<QLabel *>("fixError_fixName")->isHidden());
        dialog->findChild<QLineEdit *>("fixName")->setText("  ");
        dialog->findChild<TilloraButton *>("fixSave")->click();
        QCOMPARE(dialog->findChild<QLabel *>("fixError_fixName")->text(),
                 QStringLiteral("Required"));
        QVERIFY(m_server.requestsTo("PATCH", "products/products/8/").isEmpty());
        dialog->findChild<QLineEdit *>("fixName")->setText("Old stock");
        dialog->findChild<TilloraButton *>("fixSave")->click();
        waitForTask(std::move(task));
        const auto writes = m_server.requestsTo("PATCH", "products/products/8/");
        QCOMPARE(writes.size(), 1);
        QCOMPARE(writes.first().jsonObject().value("category").toInteger(), 99);
    }

    // Narrow windows list cards under a header with a drawer; the image column follows the
    // server's switch. Both looks are saved for review, the narrow one in dark.
    void layoutsFollowTheWidth()
    {
        m_server.on("GET", "products/categories/",
                    FakeReply::json(200, j("[{'id':3,'name':'Drinks'}]")));
        m_server.on("GET", "products/products/config/",
                    FakeReply::json(200, j("{'product_images_enabled':true}")));
        m_server.on(
            "GET", "products/products/",
            FakeReply::json(
                200,
                j("[{'id':1,'name':'Tea','category':3,'selling_price':0,'sku':'T','barcode':'B',"
                  "'last_purchase_cost':-2,'min_level':-1},"
                  "{'id':2,'name':'Milk','category':3,'selling_price':4,'sku':'T',"
                  "'barcode':null}]")));
        waitForTask(ThemeController::instance()->setAppearanceMode(TilloraAppearanceMode::dark));
        ProductsDataQualityPage page;
        page.resize(1200, 600);
        page.show();
        QTRY_VERIFY(!page.isLoading());
        QVERIFY(page.imagesEnabled());
        // The search waits for a pause in typing, and finds issues by their wording.
        auto *search = page.findChild<QLineEdit *>("qualitySearch");
        search->setText("MISSING barcode");
        QCOMPARE(page.model()->rowCount(), 2);
        QTRY_COMPARE(page.model()->rowCount(), 1);
        QCOMPARE(page.model()->rowAt(0).product.name, QStringLiteral("Milk"));
        search->clear();
        QTRY_COMPARE(page.model()->rowCount(), 2);
        QCOMPARE(page.model()->headerData(1, Qt::Horizontal), QVariant(QStringLiteral("Image")));
        QVERIFY(page.table()->isVisible());
        QVERIFY(page.findChild<QWidget *>("quality-refresh")->isVisible());
        const QString base = mirvanto::test::screenshotFolder();
        page.grab().save(base + "/products_data_quality_wide_dark.png");
        // A new size switches the form only: the rows are not built again.
        QSignalSpy resets(page.model(), &QAbstractItemModel::modelReset);
        page.resize(700, 700);
        QTRY_VERIFY(page.cards()->isVisible());
        QVERIFY(!page.table()->isVisible());
        QVERIFY(!page.findChild<QWidget *>("quality-refresh")->isVisible());
        QTest::qWait(50);
        QCOMPARE(resets.count(), 0);
        QCOMPARE(page.model()->rowCount(), 2);
        page.grab().save(base + "/products_data_quality_narrow_dark.png");
        waitForTask(ThemeController::instance()->setAppearanceMode(TilloraAppearanceMode::light));
    }
};

MIRVANTO_TEST_MAIN(TestProductsQualityPage)
#include "tst_products_quality_page.moc"
