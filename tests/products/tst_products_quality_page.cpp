/*
 * Runs the products data-quality page against a fake HTTP server and checks what it lists, what
 * its quick fix writes back and how it fits and looks at several widths. A test registers replies
 * by method and path, builds and shows the page, waits until it stops loading, then reads the
 * page's rows, its model and widgets, or the requests the server recorded. Replies have to be
 * registered before the page is built, since it loads its lists without being asked. The quick-fix
 * tests also hold the task that openEditor returns, and wait for it only after the dialog has been
 * saved or rejected.
 */
#include "core/money/decimal.h"
#include "core/network/api_client.h"
#include "core/theme/theme_controller.h"
#include "features/admin/products/quality/products_data_quality_page.h"
#include "features/admin/products/quality/quality_rows_model.h"
#include "features/admin/products/quality/quality_rows_views.h"
#include "platform/preferences_store.h"
#include "platform/secret_store.h"
#include "products/products_test_support.h"
#include "shared/ui/tillora_button.h"
#include "shared/ui/tillora_load_failure_panel.h"
#include "support/appearance.h"
#include "support/fake_server.h"
#include "support/fit_check.h"
#include "support/test_main.h"
#include "support/theme_follow.h"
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

// Lets the replies be written with single quotes. It gives a QJsonValue, so a caller that needs to
// insert keys calls toObject() on the result first.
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
    // One server is shared by the whole class, so a test registers the replies it depends on
    // itself, directly or through serveCoffeeAndMilk.
    FakeServer m_server;
    QTemporaryDir m_secrets;

private Q_SLOTS:
    void initTestCase() { QVERIFY(m_server.start()); }

protected:
    void setUp() override { mirvanto::test::signInAgainst(m_server, m_secrets); }

    // Two drinks the page lists: coffee (named `coffeeName`) without a price, and milk without
    // a barcode; and coffee's own record.
    void serveCoffeeAndMilk(const QString &coffeeName)
    {
        m_server.on("GET", "products/categories/",
                    FakeReply::json(200, j("[{'id':3,'name':'Drinks'}]")));
        // Coffee is built without a name so that the caller's text goes in as a value and needs no
        // quoting. The finished object serves both the list and the single record, which keeps the
        // two replies in agreement.
        QJsonObject coffee = j("{'id':2,'category':3,'selling_price':0,"
                               "'sku':'C','barcode':'B2','avg_cost':2}")
                                 .toObject();
        coffee.insert("name", coffeeName);
        // Milk has a price and a SKU, so the null barcode is what the texts and searches below can
        // rely on. In quickFixClearsItsRowWithoutReload the same product is listed after Coffee.
        const QJsonObject milk = j("{'id':3,'name':'Milk','category':3,'selling_price':4,"
                                   "'sku':'M','barcode':null,'min_level':5,'reorder_point':3}")
                                     .toObject();
        m_server.on("GET", "products/products/", FakeReply::json(200, QJsonArray{coffee, milk}));
        m_server.on("GET", "products/products/2/", FakeReply::json(200, coffee));
    }

    // Opens the quick fix of the page's first row, lets `check` see it and closes it; false when
    // it does not open.
    static bool checkQuickFix(ProductsDataQualityPage &page,
                              const std::function<void(QDialog *)> &check)
    {
        // The page must list at least one row, because first() on an empty list is not allowed.
        // The task is kept in a local so that it lives as long as the dialog is being looked at.
        auto task = page.openEditor(page.qualityRows().first().product);
        QDialog *dialog = nullptr;
        // The dialog is looked up by object name until it appears, as it need not exist when
        // openEditor returns. The assignment inside the lambda doubles as the condition: a null
        // pointer means keep waiting.
        if (!mirvanto::test::waitFor(
                [&] { return (dialog = page.findChild<QDialog *>("qualityFixDialog")); }))
            return false;
        check(dialog);
        // Rejecting comes before the wait because the task ends with the dialog. Nothing is saved
        // on this path, so callers need no PATCH or PUT reply.
        dialog->reject();
        waitForTask(std::move(task));
        return true;
    }

private Q_SLOTS:
    void fits_data() { mirvanto::test::addFitRows(mirvanto::test::FitRows::widthsInOne); }
    void fits()
    {
        QFETCH(bool, dark);
        // Declared before the page, so it is destroyed after it and covers the page's whole life.
        const mirvanto::test::InAppearance appearance(dark);
        // A name this long puts pressure on the narrow widths, where a short one like "Coffee"
        // would fit without testing anything.
        serveCoffeeAndMilk(QStringLiteral("Coffee beans, dark roast, single origin 1 kg bag"));
        ProductsDataQualityPage page;
        page.resize(mirvanto::test::fitWidths().first(), 900);
        page.show();
        QTRY_VERIFY(!page.isLoading());
        // Stops at the first failure, so the quick fix is not opened on a page that has already
        // failed the check.
        if (!mirvanto::test::checkFitsAtEveryWidth(&page, QStringLiteral("fit_products_quality"),
                                                   900, dark))
            return;
        // The check above has taken the page through the widths, so it is put back to the first
        // one before the dialog opens over it.
        page.resize(mirvanto::test::fitWidths().first(), 900);
        QVERIFY(checkQuickFix(page, [&](QDialog *dialog) {
            mirvanto::test::checkFitsAtEveryWidth(
                dialog, QStringLiteral("fit_products_quality_fix"), 800, dark);
        }));
    }

    // Opened in light, the page and a product's quick fix follow a switch to dark and back.
    void followsThemeSwitch()
    {
        // The appearance is set before the page is constructed, so what the page builds first is
        // built for light and the later switch has something to change.
        mirvanto::test::useAppearance(false);
        serveCoffeeAndMilk(QStringLiteral("Coffee"));
        ProductsDataQualityPage page;
        page.resize(1280, 800);
        page.show();
        QTRY_VERIFY(!page.isLoading());
        if (!mirvanto::test::checkFollowsTheme(&page, QStringLiteral("products_quality"))) return;
        QVERIFY(checkQuickFix(page, [](QDialog *dialog) {
            mirvanto::test::checkFollowsTheme(dialog, QStringLiteral("products_quality_fix"));
        }));
    }

    void quickFixClearsItsRowWithoutReload()
    {
        m_server.on("GET", "products/categories/",
                    FakeReply::json(200, j("[{'id':3,'name':'Drinks'}]")));
        // Tea has a price, a SKU, a barcode and a known category, so it raises no issue: three
        // products are served and two rows are expected.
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
        // The record after the fix differs from the one before only in selling_price, 6 instead of
        // 0. It answers both PATCH and PUT, so the test does not depend on which of the two the
        // page uses.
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
        // The baseline for the last check: the number of list requests must be the same after the
        // save.
        const int getsBefore = m_server.requestsTo("GET", "products/products/").size();

        auto task = page.openEditor(page.qualityRows().first().product);
        QDialog *dialog = nullptr;
        QTRY_VERIFY((dialog = page.findChild<QDialog *>("qualityFixDialog")));
        // Coffee has an avg_cost of 2 and no last_purchase_cost, so the cost field is filled from
        // the average.
        QCOMPARE(dialog->findChild<QLineEdit *>("fixCost")->text(), QStringLiteral("2"));
        // A selling price of 0 is the very problem being fixed, so saving it must be refused. The
        // dialog stays open, which is why the same widgets can be used again for the second
        // attempt.
        dialog->findChild<QLineEdit *>("fixSelling")->setText("0");
        dialog->findChild<TilloraButton *>("fixSave")->click();
        QVERIFY(m_server.requestsTo("PATCH", "products/products/2/").isEmpty());
        dialog->findChild<QLineEdit *>("fixSelling")->setText("6");
        dialog->findChild<TilloraButton *>("fixSave")->click();
        waitForTask(std::move(task));

        // Both methods are added up before counting. A total of one also shows that the refused
        // save with price 0 sent nothing by either method.
        auto writes = m_server.requestsTo("PATCH", "products/products/2/");
        writes += m_server.requestsTo("PUT", "products/products/2/");
        QCOMPARE(writes.size(), 1);
        const QJsonObject body = writes.first().jsonObject();
        QCOMPARE(body.value("selling_price").toDouble(), 6.0);
        QVERIFY(!body.contains("last_purchase_cost")); // the average cost is not sent back
        // Coffee leaves and Milk stays, so two rows become one, in the page's own list and in the
        // model behind the table alike.
        QCOMPARE(page.qualityRows().size(), 1);
        QCOMPARE(page.model()->rowCount(), 1);
        QCOMPARE(m_server.requestsTo("GET", "products/products/").size(), getsBefore);
    }
    // An unpaged catalogue past the page size is checked whole, products with odd figures or
    // ids included: they are what the page is for.
    void checksEveryProductOfAnUnpagedList()
    {
        m_server.on("GET", "products/categories/",
                    FakeReply::json(200, j("[{'id':3,'name':'Drinks'}]")));
        QJsonArray rows;
        for (int id = 1; id <= 300; ++id)
            rows.append(QJsonObject{{"id", id},
                                    {"name", QStringLiteral("P%1").arg(id)},
                                    {"category", 3},
                                    {"selling_price", 10},
                                    {"sku", QStringLiteral("S%1").arg(id)},
                                    {"barcode", QStringLiteral("B%1").arg(id)}});
        // QJsonArray::at gives a copy, so the changed row has to be put back with replace. The
        // index counts from 0 while ids count from 1: index 4 is P5 and index 289 is P290.
        auto change = [&rows](int index, const char *key, const QJsonValue &value) {
            QJsonObject row = rows.at(index).toObject();
            row.insert(QLatin1String(key), value);
            rows.replace(index, row);
        };
        change(4, "selling_price", "abc");
        // A flag as the average cost reads as no cost, and that alone is no issue, so P6 is absent
        // from the expected list.
        change(5, "avg_cost", true);
        // This row loses both its id and its name. It must still be counted among the 300 products
        // and be reported for the blank name.
        change(6, "id", "x");
        change(6, "name", "  ");
        change(289, "barcode", QJsonValue());
        m_server.on("GET", "products/products/", FakeReply::json(200, rows));

        ProductsDataQualityPage page;
        page.resize(1100, 600);
        page.show();
        QTRY_VERIFY(!page.isLoading());
        QVERIFY(!page.loadFailure());
        QCOMPARE(page.products().size(), 300);
        // Each issue is noted as "name:code". Sorting makes the check independent of the page's
        // own order: the blank name comes first, and "P290" precedes "P5" because texts compare
        // character by character.
        QStringList found;
        for (const auto &row : page.qualityRows())
            for (const auto &issue : row.issues)
                found << row.product.name + QLatin1Char(':') + issue.code;
        found.sort();
        QCOMPARE(found, (QStringList{"  :missing_name", "P290:missing_barcode", "P5:bad_selling"}));
    }

    // A reply of the wrong shape is a failure with Retry, never "No products found".
    void wrongShapedReplyFailsWithRetry_data()
    {
        // Two ways to get no list: valid JSON of the wrong shape with status 200, and an HTML page
        // with status 500. Both must end in the same failure panel.
        QTest::addColumn<FakeReply>("reply");
        QTest::newRow("object for list") << FakeReply::json(200, j("{'detail':'x'}"));
        QTest::newRow("html 500") << FakeReply::htmlErrorPage(500);
    }
    void wrongShapedReplyFailsWithRetry()
    {
        QFETCH(FakeReply, reply);
        m_server.on("GET", "products/categories/", FakeReply::json(200, QJsonArray{}));
        m_server.on("GET", "products/products/", reply);
        ProductsDataQualityPage page;
        page.resize(1100, 600);
        page.show();
        QTRY_VERIFY(!page.isLoading());
        QVERIFY(page.loadFailure());
        auto *panel = page.findChild<TilloraLoadFailurePanel *>("qualityFailure");
        QVERIFY(panel && panel->isVisible());
        // No "<" in the message means that markup from the HTML error page does not reach the
        // user.
        QVERIFY(!panel->message().contains(QLatin1Char('<')));
        // The failure panel and the page's state widget exclude each other: with the failure
        // shown, the other must be hidden.
        QVERIFY(!page.findChild<QWidget *>("qualityState")->isVisible());

        // Registering the same path again replaces the bad reply, so the retry gets a proper list.
        // Its one product has no category or price and still counts in products().
        m_server.on("GET", "products/products/", FakeReply::json(200, j("[{'id':1,'name':'A'}]")));
        panel->retryButton()->click();
        QTRY_VERIFY(!page.isLoading());
        QVERIFY(!page.loadFailure());
        QCOMPARE(page.products().size(), 1);
    }

    // Loads that overlap: the newest one's lists stay, whatever order the replies come in.
    void latestLoadWins()
    {
        m_server.on("GET", "products/categories/",
                    FakeReply::json(200, j("[{'id':3,'name':'Drinks'}]")));
        // The counter is shared with the handler, which keeps its own reference to it, and is
        // atomic so that the handler and the test may use it from different threads.
        auto calls = std::make_shared<std::atomic<int>>(0);
        m_server.on("GET", "products/products/", [calls](const mirvanto::test::FakeRequest &) {
            // Calls are numbered from 1: the page's own load, then the older and the newer one
            // started below. The number becomes the product's id, so the rows tell which load they
            // came from.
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
        // The third load starts only after the server has seen the second request. Otherwise the
        // two could arrive in the other order and the delay would fall on the wrong one.
        QTRY_COMPARE(calls->load(), 2);
        auto newer = page.load();
        waitForTask(std::move(newer));
        QCOMPARE(page.products().first().name, QStringLiteral("New"));
        // The delayed reply is now in as well. The id of 3 is the deciding check, because the
        // first load also answered with the name "New".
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
        // The code is given in lower case and without a symbol. The page shows it in upper case
        // and puts the code itself before amounts, so 8500 reads "SLSH8,500.00".
        m_server.on("GET", "business-settings/me/",
                    FakeReply::json(200, j("{'base_currency':'slsh','currency_symbols':{}}")));
        // The only category served is 3, so 99 is unknown to the page and raises invalid_category.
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
        // The selling column is counted from the end, so an image column near the front does not
        // change which one is read.
        QCOMPARE(page.model()->headerData(page.model()->columnCount() - 2, Qt::Horizontal),
                 QVariant(QStringLiteral("Selling (SLSH)")));
        QCOMPARE(page.money(Decimal::fromInt(8500)), QStringLiteral("SLSH8,500.00"));

        auto task = page.openEditor(page.qualityRows().first().product);
        QDialog *dialog = nullptr;
        QTRY_VERIFY((dialog = page.findChild<QDialog *>("qualityFixDialog")));
        // Index -1 means that nothing is chosen. The dialog must not fall back to the first entry,
        // or saving would move the product to Drinks.
        QCOMPARE(dialog->findChild<QComboBox *>("fixCategory")->currentIndex(), -1);
        QVERIFY(dialog->findChild<QLabel *>("fixError_fixName")->isHidden());
        // A name of spaces counts as missing: the error label, hidden until now, says "Required"
        // and no PATCH goes out.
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
        // The combo box was never touched, so the write has to carry the product's own 99 and not
        // a value taken from the empty choice.
        QCOMPARE(writes.first().jsonObject().value("category").toInteger(), 99);
    }

    // Narrow windows list cards under a header with a drawer; the image column follows the
    // server's switch. Both looks are saved for review, the narrow one in dark.
    // A card names its product and shows its category and SKU, with product pictures on or off
    // (off, the table has no image column).
    void cardTexts_data()
    {
        QTest::addColumn<bool>("images");
        QTest::newRow("pictures off") << false;
        QTest::newRow("pictures on") << true;
    }
    void cardTexts()
    {
        QFETCH(bool, images);
        serveCoffeeAndMilk(QStringLiteral("Coffee"));
        m_server.on("GET", "products/products/config/",
                    FakeReply::json(200, QJsonObject{{"product_images_enabled", images}}));
        ProductsDataQualityPage page;
        page.resize(420, 700);
        page.show();
        QTRY_VERIFY(!page.isLoading() && page.model()->rowCount() == 2);
        // The switch comes from its own request, which may be answered after the product list, so
        // it is waited for separately.
        QTRY_COMPARE(page.imagesEnabled(), images);
        QStringList shown;
        for (int row = 0; row < 2; ++row) {
            // With pictures on, the model has an extra column at index 1 and the columns after it
            // move by one. The expected texts are the same in both cases, so the card must find
            // its fields wherever they stand.
            const QualityCardTexts texts =
                qualityCardTexts(page.model(), page.cards()->model()->index(row, 0));
            shown << texts.name + u'/' + texts.line;
        }
        QCOMPARE(shown, (QStringList{"Coffee/Drinks  |  C", "Milk/Drinks  |  M"}));
    }

    // The narrow cards follow the window: shown at their widest width, narrowed to a phone's and
    // widened back, each card and its edit pencil at the right stand inside the list.
    void cardsFollowTheWindow()
    {
        serveCoffeeAndMilk(QStringLiteral("Coffee"));
        ProductsDataQualityPage page;
        page.resize(1200, 700);
        page.show();
        QTRY_VERIFY(!page.isLoading() && page.model()->rowCount() > 0);
        QListView *cards = page.cards();
        // Just below the desktop width, which is the largest size tried here at which the page
        // still shows cards.
        const int widest = ProductsDataQualityPage::kDesktopWidth - 20;
        for (const int width : {widest, 420, widest}) {
            page.resize(width, 700);
            // The two waits bracket the list's width, so the cards are measured only once the
            // layout has caught up. At 420 the viewport must lie between 301 and 419; after
            // widening again, a viewport still at its old size fails the lower bound.
            QTRY_VERIFY(cards->isVisible() && cards->viewport()->width() < width);
            QTRY_VERIFY(cards->viewport()->width() > width - 120);
            QTRY_VERIFY2(mirvanto::test::rowsPastViewport(cards).isEmpty(),
                         qPrintable(QStringLiteral("%1 px: ").arg(width) +
                                    mirvanto::test::rowsPastViewport(cards).join(u'\n')));
            if (width == 420)
                mirvanto::test::saveScreenshot(&page,
                                               QStringLiteral("products_quality_narrowed_420"));
        }
    }

    void layoutsFollowTheWidth()
    {
        m_server.on("GET", "products/categories/",
                    FakeReply::json(200, j("[{'id':3,'name':'Drinks'}]")));
        m_server.on("GET", "products/products/config/",
                    FakeReply::json(200, j("{'product_images_enabled':true}")));
        // Tea has no price, a negative cost and a negative level, and shares SKU "T" with Milk, so
        // both rows carry issues. Only Milk lacks a barcode, which is what the search below tells
        // them apart by.
        m_server.on(
            "GET", "products/products/",
            FakeReply::json(
                200,
                j("[{'id':1,'name':'Tea','category':3,'selling_price':0,'sku':'T','barcode':'B',"
                  "'last_purchase_cost':-2,'min_level':-1},"
                  "{'id':2,'name':'Milk','category':3,'selling_price':4,'sku':'T',"
                  "'barcode':null}]")));
        // Set and waited for before the page is built, so both pictures are taken in dark.
        waitForTask(ThemeController::instance()->setAppearanceMode(TilloraAppearanceMode::dark));
        ProductsDataQualityPage page;
        page.resize(1200, 600);
        page.show();
        QTRY_VERIFY(!page.isLoading());
        QVERIFY(page.imagesEnabled());
        // The search waits for a pause in typing, and finds issues by their wording.
        auto *search = page.findChild<QLineEdit *>("qualitySearch");
        search->setText("MISSING barcode");
        // Checked straight after setText: both rows are still there because the filter has not run
        // yet. The capitals in the search text show that case does not matter.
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
        // Gives a reset that was merely queued by the resize time to arrive, so that the count of
        // 0 means something.
        QTest::qWait(50);
        QCOMPARE(resets.count(), 0);
        QCOMPARE(page.model()->rowCount(), 2);
        page.grab().save(base + "/products_data_quality_narrow_dark.png");
        // The theme controller is a single shared instance, so the dark mode set above would carry
        // over to whatever runs next.
        waitForTask(ThemeController::instance()->setAppearanceMode(TilloraAppearanceMode::light));
    }
};

// The test class is declared with Q_OBJECT in a source file, so the matching .moc has to be
// included after it.
MIRVANTO_TEST_MAIN(TestProductsQualityPage)
#include "tst_products_quality_page.moc"
