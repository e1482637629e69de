/*
 * Drives the admin products page and its dialogs, display helpers and currency view in real
 * widgets against a local fake HTTP server. A typical test opens the page, waits for its first
 * load, acts on widgets found by object name, then checks both the request the server received and
 * what the page shows. One server and one downloads folder are shared by the whole class, so
 * setUp() restores the default replies and empties the request log, and a test that needs other
 * replies registers its own routes over them. Modal dialogs are answered by a scoped responder,
 * which has to exist before the action that opens the dialog. Negative checks, that nothing was
 * requested, wait a fixed time first, because there is no event to wait for.
 */
#include "core/business/tillora_business_settings_state.h"
#include "core/currency/tillora_currency_state.h"
#include "core/money/decimal.h"
#include "core/network/api_client.h"
#include "core/theme/theme_controller.h"
#include "core/user/tillora_user_settings_state.h"
#include "features/admin/products/admin_products_page.h"
#include "features/admin/products/editor/product_editor_hook.h"
#include "features/admin/products/new_category_dialog.h"
#include "features/admin/products/product_details_dialog.h"
#include "features/admin/products/product_display.h"
#include "features/admin/products/product_image_preview.h"
#include "features/admin/products/products_currency_view.h"
#include "features/admin/products/products_mobile_list.h"
#include "features/admin/products/products_table_model.h"
#include "features/admin/products/products_table_view.h"
#include "features/admin/products/products_theme_colors.h"
#include "platform/app_folders.h"
#include "platform/desktop.h"
#include "platform/dialogs.h"
#include "platform/preferences_store.h"
#include "shared/ui/tillora_button.h"
#include "shared/ui/tillora_icon_button.h"
#include "shared/ui/tillora_label.h"
#include "shared/ui/tillora_load_failure_panel.h"
#include "shared/ui/tillora_text_field.h"
#include "shared/ui/tillora_titled_dialog.h"
#include "shared/ui/tillora_toasts.h"
#include "shared/widgets/tillora_module_frame.h"
#include "support/appearance.h"
#include "support/fake_server.h"
#include "support/fit_check.h"
#include "support/network_watch.h"
#include "support/test_main.h"
#include "support/theme_follow.h"
#include "support/widget_helpers.h"

#include <QApplication>
#include <QBuffer>
#include <QComboBox>
#include <QFile>
#include <QFontMetrics>
#include <QHeaderView>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QMutex>
#include <QTemporaryDir>

using namespace mirvanto;
using mirvanto::test::FakeReply;
using mirvanto::test::FakeRequest;
using mirvanto::test::FakeServer;
using mirvanto::test::findByName;
using mirvanto::test::waitForTask;

namespace {

// Builds a product whose fields all follow from its id, so a test can work out what a row must
// show. Product 3, for example, has no barcode (3 % 3 is 0), category 1, unit "pcs", selling price
// 5.5, cost 4.0, minimum level 3 and reorder point 6. Several tests hold such numbers as literals,
// so a change to a formula here changes their expected results.
QJsonObject product(int id)
{
    // The id picks the name modulo 8 and is also appended to it, so names stay distinct when the
    // list wraps around: 1 gives "Black Coffee 1" and 9 gives "Black Coffee 9".
    const QStringList names{"Green Tea",   "Black Coffee", "Sugar 1kg",   "Rice 5kg",
                            "Milk Powder", "Dates Box",    "Cooking Oil", "Soap Pack"};
    return QJsonObject{
        {"id", id},
        {"name", names.at(id % names.size()) + QStringLiteral(" %1").arg(id)},
        {"sku", QStringLiteral("SKU-%1").arg(id, 4, 10, QChar('0'))},
        {"barcode",
         id % 3 ? QJsonValue(QStringLiteral("9505%1").arg(id, 4, 10, QChar('0'))) : QJsonValue()},
        {"category", 1 + id % 3},
        {"base_unit", id % 4 ? "pcs" : "box"},
        {"selling_price", 2.5 + id},
        {"last_purchase_cost", id % 5 ? QJsonValue(1.0 + id) : QJsonValue(4.0 + id)},
        {"min_level", id % 7},
        {"reorder_point", 2 * (id % 7)},
        {"created_at", "2025-05-03T14:07:00Z"},
        {"is_active", true}};
}

// The fake catalogue: `total` products, paged by "page" and "page_size".
FakeReply pageOf(const FakeRequest &r, int total)
{
    // Text that is no number converts to 0 and is raised to 1, which keeps the start index from
    // going negative and the page size from being 0.
    const int page = std::max(1, r.queryValue("page").toInt());
    const int size = std::max(1, r.queryValue("page_size").toInt());
    QJsonArray results;
    // The index counts from 0 and the ids from 1. With 101 products, page 3 at size 50 runs from
    // index 100 up to but not including min(101, 150), which is the single product 101; a page
    // past the end has no rows.
    for (int i = (page - 1) * size; i < std::min(total, page * size); ++i)
        results.append(product(i + 1));
    // A "next" value is sent only while products remain after this page: for 100 products, page 1
    // has one (50 < 100) and page 2 has null (100 < 100 is false). Its text is just "x", so a page
    // that tried to follow it as a link would get nowhere; the tests rely on page numbers being
    // used.
    return FakeReply::json(
        200, QJsonObject{{"count", total},
                         {"results", results},
                         {"next", page * size < total ? QJsonValue("x") : QJsonValue()}});
}

// The ids cover exactly the range that product() produces with 1 + id % 3, so each generated
// product has a category name. Tests that need an unknown category use 9.
const QJsonArray kCategories{QJsonObject{{"id", 1}, {"name", "Beverages"}},
                             QJsonObject{{"id", 2}, {"name", "Groceries"}},
                             QJsonObject{{"id", 3}, {"name", "Household"}}};

} // namespace

// The products page against the fake server: what it asks for on opening, filtering,
// searching, sorting and paging; stale replies; the footer, pager and columns; categories;
// the export; and screenshots of both layouts in light and dark.
class TestProductsPage : public mirvanto::test::TestCase
{
    Q_OBJECT

private:
    // One server for the whole class, started once. Its routes and request log carry over from
    // test to test unless they are cleared.
    FakeServer m_server;
    // Receives the exported files. Qt deletes the folder and its contents when the test object is
    // destroyed.
    QTemporaryDir m_downloads;

    // Returns the logged requests for the product list, oldest first, which leaves out those for
    // categories, settings and exports. Tests count these to prove that an action caused exactly
    // one reload or none.
    QList<FakeRequest> listRequests() const
    {
        return m_server.requestsTo("GET", "products/products/");
    }

    // Opens a page and returns it once its first load has settled. It needs a category reply with
    // at least one entry, since it waits for the categories too. The caller owns the page, and
    // destroying it closes the window.
    std::unique_ptr<AdminProductsPage> openPage(int width = 1440, int height = 860,
                                                AdminProductsPageOptions options = {})
    {
        auto page = std::make_unique<AdminProductsPage>(options);
        page->resize(width, height);
        page->show();
        // The Qt Test macros leave the enclosing function with a plain return, which does not
        // compile in a function that returns a pointer, so they sit in a lambda called on the
        // spot. A failed wait therefore ends only the lambda: the failure is recorded, but the
        // page is still returned and the calling test goes on.
        [&] {
            QVERIFY(QTest::qWaitForWindowExposed(page.get()));
            // The request comes first because isLoading() can also be false before loading has
            // begun; waiting for that alone could pass too early.
            QTRY_VERIFY(!listRequests().isEmpty());
            QTRY_VERIFY(!page->isLoading());
            QTRY_VERIFY(!page->categories().isEmpty());
        }();
        return page;
    }

private Q_SLOTS:
    // Qt Test runs this once before the first test. The server must be listening by then, because
    // setUp() hands its address to the API client.
    void initTestCase() { QVERIFY(m_server.start()); }

protected:
    // Brings the shared state back to a known start. It stands outside the slot sections, so Qt
    // Test does not take it for a test of its own.
    void setUp() override
    {
        AppFolders::setOverridesForTests(m_downloads.path(), m_downloads.path());
        TilloraToasts::setTimeScaleForTests(0.05);
        // This has to be set again each time and not just once, because figures() points the
        // client at a different server.
        ApiClient::setServerAddress(m_server.url());
        m_server.clearRoutes();
        m_server.clearRequests();
        // The default catalogue is 120 products, which makes three pages at the page size of 50. A
        // test that calls on() again for the same path gets its own reply from then on.
        m_server.on("GET", "products/products/",
                    [](const FakeRequest &r) { return pageOf(r, 120); });
        m_server.on("GET", "products/categories/", FakeReply::json(200, kCategories));
        // Product pictures are off by default, so the image column is absent unless a test turns
        // it on, as picturesShowAndPreviewOnHover() does.
        m_server.on("GET", "products/products/config/",
                    FakeReply::json(200, R"({"product_images_enabled":false})"));
    }

private Q_SLOTS:
    void opensOnActiveProductsNewestFirst()
    {
        auto page = openPage();
        // The first list request is taken, not the last, since the question is what the page asks
        // for before anyone has touched a filter.
        const FakeRequest first = listRequests().first();
        QCOMPARE(first.queryValue("is_active"), QStringLiteral("true"));
        QCOMPARE(first.queryValue("ordering"), QStringLiteral("-created_at"));
        QCOMPARE(first.queryValue("page"), QStringLiteral("1"));
        QCOMPARE(first.queryValue("page_size"), QStringLiteral("50"));
        QCOMPARE(first.queryValue("include_units"), QStringLiteral("false"));
        QVERIFY(!first.hasQuery("search"));
        QVERIFY(!first.hasQuery("category"));
        QCOMPARE(page->tableModel()->rowCount(), 50);
        QCOMPARE(page->totalCount(), 120);
        // Showing only active products is the starting state and does not count as a filter, so
        // there is nothing to clear yet.
        QVERIFY(!findByName<TilloraButton>(page.get(), "productsClearButton")->isEnabled());
        QCOMPARE(findByName<QLabel>(page.get(), "productsShowing")->text(),
                 QStringLiteral("Showing 1 to 50 of 120 products"));
        QCOMPARE(findByName<QLabel>(page.get(), "productsPageLabel")->text(),
                 QStringLiteral("Page 1 of 3"));
        QCOMPARE(page->tableModel()->categoryName(2), QStringLiteral("Groceries"));
        QCOMPARE(page->tableModel()->categoryName(9), QStringLiteral("Category #9"));
        QCOMPARE(page->tableModel()->categoryName(std::nullopt), QStringLiteral("-"));
    }

    void filtersGoToTheServer()
    {
        auto page = openPage();
        auto *category = findByName<QComboBox>(page.get(), "productsCategoryFilter");
        // The three categories and the "All Categories" entry in front of them, so an index in
        // this list is one more than the index in kCategories.
        QCOMPARE(category->count(), 4);
        QCOMPARE(category->itemText(0), QStringLiteral("All Categories"));
        m_server.clearRequests();
        // Moving to page 2 first makes the return to page 1 visible; from page 1 the later check
        // would pass even if the filter left the page number alone.
        page->goToNextPage();
        QTRY_VERIFY(!page->isLoading());
        QCOMPARE(page->page(), 2);

        // A category keeps the status and goes back to page 1.
        category->setCurrentIndex(2);
        // QComboBox sends activated() only when a user picks an entry, not on setCurrentIndex(),
        // so the test sends it by hand. Index 2 is "Groceries", whose id is also 2.
        Q_EMIT category->activated(2);
        // Waiting on isLoading() alone is enough only because the page enters its loading state
        // within the signal call. If the start of a load were deferred, this wait would pass at
        // once and lastRequest() would still return the earlier request.
        QTRY_VERIFY(!page->isLoading());
        FakeRequest last = m_server.lastRequest();
        QCOMPARE(last.queryValue("category"), QStringLiteral("2"));
        QCOMPARE(last.queryValue("is_active"), QStringLiteral("true"));
        QCOMPARE(last.queryValue("page"), QStringLiteral("1"));
        QVERIFY(findByName<TilloraButton>(page.get(), "productsClearButton")->isEnabled());

        // "Inactive" clears the category.
        auto *status = findByName<QComboBox>(page.get(), "productsStatusFilter");
        Q_EMIT status->activated(2);
        QTRY_VERIFY(!page->isLoading());
        last = m_server.lastRequest();
        QVERIFY(!last.hasQuery("category"));
        QCOMPARE(last.queryValue("is_active"), QStringLiteral("false"));
        QVERIFY(!page->selectedCategoryId());

        // "All Status" alone is a filter; "Clear" puts everything back.
        Q_EMIT status->activated(0);
        QTRY_VERIFY(!page->isLoading());
        // "All Status" leaves the parameter out altogether instead of sending an empty value.
        QVERIFY(!m_server.lastRequest().hasQuery("is_active"));
        QVERIFY(page->hasProductFilters());
        mirvanto::test::click(findByName<TilloraButton>(page.get(), "productsClearButton"));
        // Both conditions are awaited together, so the request read next is the one made after the
        // filters were reset.
        QTRY_VERIFY(!page->isLoading() && !page->hasProductFilters());
        QCOMPARE(m_server.lastRequest().queryValue("is_active"), QStringLiteral("true"));
    }

    void searchAppliesOnSubmitOnly()
    {
        auto page = openPage();
        auto *edit = findByName<QLineEdit>(page.get(), "productsSearchFieldEdit");
        // Emptying the log after the page has opened lets the counts below start from 0: one for
        // the first submit, two after the scan, three after the scan is dropped.
        m_server.clearRequests();
        // The blanks around the text must be gone from the request, while the field itself keeps
        // what was typed.
        mirvanto::test::typeText(edit, "  green tea ");
        // Long enough for a search started by a short typing delay to show up in the log, which an
        // immediate check would miss.
        QTest::qWait(300);
        QCOMPARE(listRequests().size(), 0); // typing alone searches nothing
        QTest::keyClick(edit, Qt::Key_Return);
        QTRY_COMPARE(listRequests().size(), 1);
        QCOMPARE(listRequests().last().queryValue("search"), QStringLiteral("green tea"));
        QTRY_VERIFY(!page->isLoading());
        // The same text again does nothing; the narrow layout's field holds the same text.
        QTest::keyClick(edit, Qt::Key_Return);
        QTest::qWait(200);
        QCOMPARE(listRequests().size(), 1);
        QCOMPARE(findByName<TilloraTextField>(page.get(), "mobileSearchField")->text(),
                 edit->text());
        // Submitting it while a scanned search is set drops the scan and reloads.
        page->applyScannedProductSearch("4006381333931");
        // A scanned code is searched for at once, without a submit, and takes the place of the
        // typed text in the request, though the typed text stays in the field.
        QTRY_COMPARE(listRequests().size(), 2);
        QCOMPARE(listRequests().last().queryValue("search"), QStringLiteral("4006381333931"));
        QTRY_VERIFY(!page->isLoading());
        // The field's text is the same as in the last submit, which alone would be ignored. It
        // counts as a change here because the search in force is the scanned code.
        QTest::keyClick(edit, Qt::Key_Return);
        QTRY_COMPARE(listRequests().size(), 3);
        QCOMPARE(listRequests().last().queryValue("search"), QStringLiteral("green tea"));
        QVERIFY(!page->scannedSearch());
        // A code of 3 characters, or with a blank, is no scan.
        QTRY_VERIFY(!page->isLoading());
        page->applyScannedProductSearch("123");
        page->applyScannedProductSearch("12 34");
        QTest::qWait(200);
        QCOMPARE(listRequests().size(), 3);
    }

    void sortableHeadersSetTheOrdering()
    {
        // The window is this wide because the "Updated" column appears only in wide tables, as
        // columnsFollowTheWidth() shows.
        auto page = openPage(1900);
        ProductsTableView *table = page->tableView();
        QVERIFY(table->shownColumns().contains(ProductsColumn::Updated));
        QHeaderView *header = table->horizontalHeader();
        // Clicks a header the way a user does. The column's enum value serves as the logical
        // section index, and the point lies 10 pixels inside the section, clear of the border
        // where a drag would resize it.
        auto clickHeader = [&](ProductsColumn column) {
            const int x = header->sectionViewportPosition(int(column)) + 10;
            QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(x, 20));
        };
        m_server.clearRequests();
        // The list starts out sorted on this column, newest first, so the first click reverses it
        // instead of choosing it. Note that the "Updated" header sorts on the creation date.
        clickHeader(ProductsColumn::Updated); // "-created_at" -> "created_at"
        QTRY_VERIFY(!listRequests().isEmpty());
        QCOMPARE(listRequests().last().queryValue("ordering"), QStringLiteral("created_at"));
        QTRY_VERIFY(!page->isLoading());
        // A column that was not the sort column starts ascending, and a second click on it
        // reverses the order. The wait for each load to end keeps the clicks from overlapping with
        // a reply still on its way.
        clickHeader(ProductsColumn::Product);
        QTRY_COMPARE(listRequests().size(), 2);
        QCOMPARE(listRequests().last().queryValue("ordering"), QStringLiteral("name"));
        QTRY_VERIFY(!page->isLoading());
        clickHeader(ProductsColumn::Product);
        QTRY_COMPARE(listRequests().size(), 3);
        QCOMPARE(listRequests().last().queryValue("ordering"), QStringLiteral("-name"));
        QCOMPARE(page->ordering(), QStringLiteral("-name"));
        // Columns without a sort field ask for nothing.
        QTRY_VERIFY(!page->isLoading());
        clickHeader(ProductsColumn::Category);
        QTest::qWait(200);
        QCOMPARE(listRequests().size(), 3);
    }

    // The rows cover a last page with a single product, a count that divides evenly, a partly
    // filled last page and an empty catalogue. 100 products at 50 a page must give two pages and
    // not a third, empty one.
    void pagerAndFooter_data()
    {
        QTest::addColumn<int>("total");
        QTest::addColumn<int>("page");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("showing");
        QTest::addColumn<bool>("next");
        QTest::newRow("101 products, page 3") << 101 << 3 << "Page 3 of 3"
                                              << "Showing 101 to 101 of 101 products" << false;
        QTest::newRow("100 products") << 100 << 1 << "Page 1 of 2"
                                      << "Showing 1 to 50 of 100 products" << true;
        QTest::newRow("107 products, page 3") << 107 << 3 << "Page 3 of 3"
                                              << "Showing 101 to 107 of 107 products" << false;
        // With no products the label drops the "of" part, so it never reads "Page 1 of 0", and the
        // range starts at 0 instead of 1.
        QTest::newRow("nothing") << 0 << 1 << "Page 1"
                                 << "Showing 0 to 0 of 0 products" << false;
    }
    void pagerAndFooter()
    {
        QFETCH(int, total);
        QFETCH(int, page);
        QFETCH(QString, label);
        QFETCH(QString, showing);
        QFETCH(bool, next);
        m_server.on("GET", "products/products/",
                    [total](const FakeRequest &r) { return pageOf(r, total); });
        // The total is set before the page opens, so its first load already sees it.
        auto p = openPage();
        // Walks forward one page at a time as a user would. Each load has to end before the next
        // step, so that the page after it is known to be reachable.
        while (p->page() < page) {
            p->goToNextPage();
            QTRY_VERIFY(!p->isLoading());
        }
        QCOMPARE(findByName<QLabel>(p.get(), "productsPageLabel")->text(), label);
        QCOMPARE(findByName<QLabel>(p.get(), "productsShowing")->text(), showing);
        QCOMPARE(p->canGoToNextPage(), next);
        QCOMPARE(p->canGoToPreviousPage(), page > 1);
        QCOMPARE(findByName<TilloraIconButton>(p.get(), "productsNextPage")->isEnabled(), next);
        if (total == 0) QVERIFY(mirvanto::test::showsText(p.get(), "No products found"));
    }

    // The reply has a count but no "next" entry at all. The page must then work out from 120
    // products at 50 a page that more follow, instead of taking the absent link as the end of the
    // list.
    void nextFollowsTheCountWhenThereIsNoLink()
    {
        m_server.on(
            "GET", "products/products/",
            FakeReply::json(200, QJsonObject{{"count", 120}, {"results", QJsonArray{product(1)}}}));
        auto page = openPage();
        QVERIFY(page->hasNext());
        QVERIFY(page->canGoToNextPage());
    }

    // Three quick changes: only the newest reply fills the table and ends the loading,
    // whatever order the replies come in.
    void onlyTheNewestReplyCounts()
    {
        auto page = openPage();
        m_server.on("GET", "products/products/", [](const FakeRequest &r) {
            const int category = r.queryValue("category").toInt();
            // The product's id shows which reply filled the table: category 1 gives product 100,
            // category 2 gives 200 and category 3 gives 300.
            QJsonArray results{product(category * 100)};
            // The delays run against the order of the requests: the newest reply comes first,
            // after 50 ms, and the outdated ones at about 300 and 600 ms, when they could
            // overwrite it.
            const int delay = category == 1 ? 600 : category == 2 ? 300 : 50;
            return FakeReply::json(200, QJsonObject{{"count", 1}, {"results", results}})
                .delayed(delay);
        });
        // Created after the page has opened, so the count awaited below is that of the three
        // category requests alone.
        mirvanto::test::NetworkWatch watch;
        page->selectCategory(1);
        page->selectCategory(2);
        page->selectCategory(3);
        // Loading must end with the newest reply, although two older requests may still be open at
        // this moment.
        QTRY_VERIFY(!page->isLoading());
        QCOMPARE(page->tableModel()->productAt(0).id, 300);
        // The older replies arrive and change nothing.
        QTRY_COMPARE(watch.finished(QStringLiteral("products/products/")), 3);
        QCOMPARE(page->tableModel()->rowCount(), 1);
        QCOMPARE(page->tableModel()->productAt(0).id, 300);
        QVERIFY(!page->isLoading());
    }

    // When a list is already on screen and a later load fails, the rows and the total stay, and
    // the server's "detail" text appears as a toast. A failure with no list to keep is the case of
    // failedLoadOffersARetry().
    void failedLoadKeepsWhatWasShown()
    {
        auto page = openPage();
        m_server.on("GET", "products/products/",
                    FakeReply::json(500, R"({"detail":"Database down"})"));
        page->goToNextPage();
        QTRY_VERIFY(!page->isLoading());
        QCOMPARE(page->tableModel()->rowCount(), 50);
        QCOMPARE(page->totalCount(), 120);
        QTRY_VERIFY(TilloraToasts::activeToast());
        QCOMPARE(TilloraToasts::activeToast()->property("message").toString(),
                 QStringLiteral("Database down"));
    }

    void closingWhileLoadingChangesNothing()
    {
        auto page = openPage();
        m_server.on("GET", "products/products/", FakeReply::json(500, "{}").delayed(200));
        page->goToNextPage();
        // Destroys the page while the reply is still held back by its 200 ms delay, so whatever
        // runs when the reply arrives must not touch the page any more.
        page.reset();
        // The failure comes in after the page has gone (or the request was cancelled with it).
        QTRY_VERIFY(mirvanto::test::NetworkWatch::idle());
        // No toast, or a toast of another kind, is accepted. Only an error toast would show that
        // the failure was still reported on behalf of a page that has closed.
        QVERIFY(!TilloraToasts::activeToast() ||
                TilloraToasts::activeToast()->property("kind").toInt() !=
                    int(TilloraMessageType::error));
    }

    void categoriesThatLoseTheSelectionClearIt()
    {
        auto page = openPage();
        page->selectCategory(3);
        QTRY_VERIFY(!page->isLoading());
        // The new list lacks the selected category 3 and has id 1 twice. The selection must be
        // dropped, since the filter could no longer show it, and the duplicate must be merged,
        // which leaves two categories.
        m_server.on("GET", "products/categories/",
                    FakeReply::json(
                        200, R"([{"id":1,"name":"A"},{"id":2,"name":"B"},{"id":1,"name":"A2"}])"));
        waitForTask(page->refreshProducts());
        QVERIFY(!page->selectedCategoryId());
        QCOMPARE(page->categories().size(), 2);
        QCOMPARE(page->categories().first().name, QStringLiteral("A2")); // first place, last record
        QVERIFY(!m_server.lastRequest().hasQuery("category"));
    }

    void createsACategory()
    {
        auto page = openPage();
        m_server.on("POST", "products/categories/",
                    FakeReply::json(201, R"({"id":4,"name":"Toys"})"));
        QString firstError;
        // The responder gets each dialog as it opens and plays the user. It stays in force to the
        // end of the test, so it also answers the second dialog further down. The error text is
        // declared before it because the handler writes to it by reference.
        DialogResponder::Scope answer([&firstError](QDialog *dialog) {
            auto *d = qobject_cast<NewCategoryDialog *>(dialog);
            if (!d) return;
            // A single letter is refused inside the dialog, which stays open with an error on the
            // field. The second submit then succeeds in the same dialog.
            d->nameField()->setText("x");
            d->submit();
            firstError = d->nameField()->errorText().value_or(QString());
            d->nameField()->setText("  Toys ");
            d->submit();
        });
        QVERIFY(waitForTask(page->createCategoryDialog()));
        QCOMPARE(firstError, QStringLiteral("Enter a valid name"));
        // Looking at the first request, not the last, also proves that the refused "x" was never
        // sent. The name arrives without the blanks typed around it.
        QCOMPARE(m_server.requestsTo("POST", "products/categories/")
                     .first()
                     .jsonObject()
                     .value("name")
                     .toString(),
                 QStringLiteral("Toys"));
        QCOMPARE(TilloraToasts::activeToast()->property("message").toString(),
                 QStringLiteral("Category created."));

        // This time the server refuses the name. The task then yields false, and the toast puts a
        // fixed text in front of the reason.
        m_server.on("POST", "products/categories/", FakeReply::json(400, R"({"detail":"Exists"})"));
        QVERIFY(!waitForTask(page->createCategoryDialog()));
        QVERIFY(TilloraToasts::activeToast()->property("message").toString().startsWith(
            "Category create failed: "));
    }

    void exportIsSavedAndOpened()
    {
        auto page = openPage();
        m_server.on("GET", "products/products/export-excel/", FakeReply::bytes(200, "PK-XLSX"));
        // The file name contains the time down to the minute, so the clock is fixed to make the
        // name predictable: 3 May 2025, 14:07 becomes 20250503_1407.
        AdminProductsPage::setClockForTests(
            [] { return QDateTime(QDate(2025, 5, 3), QTime(14, 7)); });
        // Records the files that the page asks the desktop to open, so the test can check that the
        // saved export was opened once.
        DesktopLaunchRecorder launches;
        // A search is set first to show that the export follows it: the export request must carry
        // the same search text, but no page number, since it covers all matches and not just the
        // visible page.
        page->applyScannedProductSearch("4006381333931");
        QTRY_VERIFY(!page->isLoading());
        // A double press exports once.
        auto *exportButton = findByName<TilloraButton>(page.get(), "productsExportExcelButton");
        mirvanto::test::click(exportButton);
        mirvanto::test::click(exportButton);
        const QString path = m_downloads.filePath("products_20250503_1407.xlsx");
        // The file appears some time after the click, because the download has to finish first, so
        // its existence is awaited before it is read.
        QTRY_VERIFY(QFile::exists(path));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("PK-XLSX"));
        QTRY_COMPARE(launches.openedFiles.size(), 1);
        QCOMPARE(TilloraToasts::activeToast()->property("message").toString(), "Saved: " + path);
        QCOMPARE(m_server.requestsTo("GET", "products/products/export-excel/").size(), 1);
        const FakeRequest request = m_server.lastRequest();
        QCOMPARE(request.queryValue("search"), QStringLiteral("4006381333931"));
        QVERIFY(!request.hasQuery("page"));
        // The clock is set on the class and not on this page, so it would stay fixed for later
        // tests if it were not put back.
        AdminProductsPage::setClockForTests({});
    }

    void rightsHideButtons()
    {
        AdminProductsPageOptions options =
            AdminProductsPageOptions::employee({"products.view"}, false);
        auto page = openPage(1440, 860, options);
        // findChild() also finds hidden widgets, so a null result means the button was never built
        // for this user, not merely made invisible.
        QVERIFY(!page->findChild<QWidget *>("productsExportExcelButton"));
        QVERIFY(!page->findChild<QWidget *>("productsUploadExcelButton"));
        QVERIFY(!page->findChild<QWidget *>("productsNewProductFab"));
        QVERIFY(!page->findChild<QWidget *>("sidebarItem_Data Quality"));
        QVERIFY(!page->findChild<QWidget *>("sidebarItem_New Category"));
        QVERIFY(!page->tableView()->shownColumns().contains(ProductsColumn::Actions));
        QVERIFY(!page->tableView()->shownColumns().contains(ProductsColumn::Cost));
        QCOMPARE(page->options().homeRoute, QStringLiteral("/employee"));
        // The admin page has the data-quality entry.
        auto admin = openPage();
        QVERIFY(admin->findChild<QWidget *>("sidebarItem_Data Quality"));
    }

    // The expected columns at four widths. Having a right is not enough to see a column: at 716
    // pixels cost and profit are both allowed, yet neither is listed, while at 1700 both appear.
    void columnsFollowTheWidth_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("cost");
        QTest::addColumn<bool>("profit");
        QTest::addColumn<bool>("images");
        QTest::addColumn<QString>("columns");
        QTest::newRow("716, all rights")
            << 716 << true << true << false << "# Product Selling Category actions";
        QTest::newRow("1000, images")
            << 1000 << true << true << true << "# Image SKU Product Selling Category actions";
        QTest::newRow("1400, cost without profit")
            << 1400 << true << false << false
            << "# SKU Barcode Product Cost Selling Category Base actions";
        QTest::newRow("1700, all rights")
            << 1700 << true << true << false
            << "# SKU Barcode Product Cost Selling Category Base Min Reorder Profit Margin Updated "
               "actions";
    }
    void columnsFollowTheWidth()
    {
        QFETCH(int, width);
        QFETCH(bool, cost);
        QFETCH(bool, profit);
        QFETCH(bool, images);
        QFETCH(QString, columns);
        ProductsTableModel model;
        QStringList names;
        // The column choice is a plain function of width, rights and the picture setting, so it is
        // tested without a page or a server.
        for (ProductsColumn c :
             ProductsTableView::columnsForWidth(width, {true, cost, profit}, images, false)) {
            // Only the first word of each header is compared, which keeps the expected lists short
            // and without blanks inside an entry. The column with an empty header is written as
            // "actions".
            const QString header = model.headerData(int(c), Qt::Horizontal).toString();
            names << (header.isEmpty() ? QStringLiteral("actions") : header.section(' ', 0, 0));
        }
        QCOMPARE(names.join(' '), columns);
    }

    void figures()
    {
        // A last purchase cost of 0 is a known cost and not an absent one. Falling back to the
        // average cost of 5 would give a profit of 5 instead of 10.
        Product p = Product::fromJson(QJsonObject{{"name", "green tea"},
                                                  {"selling_price", 10},
                                                  {"last_purchase_cost", 0},
                                                  {"avg_cost", 5}});
        QCOMPARE(ProductDisplay::profitOf(p), Decimal::fromInt(10)); // a cost of 0 counts
        QCOMPARE(ProductDisplay::marginLabel(p), QStringLiteral("100.00%"));
        // A price of 0 would mean dividing by zero, so the margin is defined as 0.00% in that
        // case.
        p.sellingPrice = Decimal();
        QCOMPARE(ProductDisplay::marginLabel(p), QStringLiteral("0.00%"));
        // Profit and margin are exact: 8 - 7.9996 is 0.0004, a margin of exactly 0.005%.
        const Product close = Product::fromJson(
            QJsonObject{{"selling_price", "8"}, {"last_purchase_cost", "7.9996"}});
        // The exact 0.005% lies right on the rounding boundary and goes up to 0.01%. A result that
        // was only a hair too small would show as 0.00%.
        QCOMPARE(ProductDisplay::marginLabel(close), QStringLiteral("0.01%"));
        QCOMPARE(ProductDisplay::levelLabel(Decimal::fromInt(12)), QStringLiteral("12"));
        QCOMPARE(ProductDisplay::levelLabel(Decimal::parse(u"2.5")), QStringLiteral("2.5"));
        // Levels have at most two decimals, thousands separators and no trailing zeros, which is
        // why 12 stays "12" while 1234.567 is rounded up.
        QCOMPARE(ProductDisplay::levelLabel(Decimal::parse(u"1234.567")),
                 QStringLiteral("1,234.57"));
        QCOMPARE(ProductDisplay::levelLabel(std::nullopt), QStringLiteral("-"));
        // Two words give their first letters, a single word its first two, and a blank name falls
        // back to "P". The accented example checks that capitals are also formed outside ASCII.
        QCOMPARE(ProductDisplay::initialsOf("green tea"), QStringLiteral("GT"));
        QCOMPARE(ProductDisplay::initialsOf("  "), QStringLiteral("P"));
        QCOMPARE(ProductDisplay::initialsOf(QString::fromUtf8("\u00e9clair")),
                 QString::fromUtf8("\u00c9C"));
        QCOMPARE(ProductDisplay::avatarColor(""), QColor(0xFF2563EB));
        QCOMPARE(ProductDisplay::dateLabel(QDateTime(QDate(2025, 5, 3), QTime(14, 7))),
                 QStringLiteral("May 3, 2025"));
        // Image addresses land on the configured server.
        ApiClient::setServerAddress("http://shop.test:9000");
        QCOMPARE(ProductDisplay::resolveImageUrl(QString("/media/p/1.jpg"))->toString(),
                 QStringLiteral("http://shop.test:9000/media/p/1.jpg"));
        QCOMPARE(ProductDisplay::resolveImageUrl(QString("media/p/1.jpg"))->toString(),
                 QStringLiteral("http://shop.test:9000/media/p/1.jpg"));
        // An absolute address keeps only its path: scheme, host and port are replaced by those of
        // the configured server.
        QCOMPARE(ProductDisplay::resolveImageUrl(QString("https://cdn.other/x/1.jpg"))->toString(),
                 QStringLiteral("http://shop.test:9000/x/1.jpg"));
        QVERIFY(!ProductDisplay::resolveImageUrl(QString("  ")));
        // The preview normally sits 16 pixels to the right of and below the given point: 100
        // becomes 116 and 10 becomes 26. Where it would cross the edge of the area, it moves to
        // the other side on that axis alone, 296 pixels back: 1900 becomes 1604 and 990 becomes
        // 694.
        QCOMPARE(ProductImagePreview::placement({1900, 100}, {2000, 1000}), QPoint(1604, 116));
        QCOMPARE(ProductImagePreview::placement({10, 990}, {2000, 1000}), QPoint(26, 694));
    }

    void currencyView()
    {
        // The symbols are keyed in lower case while the currencies are in upper case, so the
        // lookup must ignore case. The symbol for SLSH is blank and must count as absent, which
        // makes the code itself stand in front of the amount.
        m_server.on("GET", "business-settings/me/",
                    FakeReply::json(
                        200, R"({"base_currency":"USD","enabled_currencies":["USD","SLSH","SOS"],
                                            "currency_symbols":{"usd":"$","slsh":" "},
                                            "auto_currency_exchange_enabled":true})"));
        m_server.on("GET", "accounts/profile/",
                    FakeReply::json(200, R"({"auto_exchange_money_display":true})"));
        m_server.on("GET", "payments/fxrates/latest/",
                    FakeReply::json(200, R"({"fx_rate":"8600","as_of":"2024-05-02T00:00:00Z"})"));
        // The constructor's flag makes the difference between the two views in this test: with
        // true the selling price is also offered in the local currency, with false that price is
        // just a dash.
        ProductsCurrencyView employee(true);
        waitForTask(employee.loadSettings());
        QCOMPARE(employee.viewCurrencyLabel(), QStringLiteral("USD"));
        QCOMPARE(employee.nativeSellingCurrency(), std::optional<QString>("SLSH"));
        // The parser returns an optional, which is unwrapped without a check, so the text passed
        // in has to be a valid number.
        const auto d = [](const char *text) { return *Decimal::parse(QString::fromLatin1(text)); };
        QCOMPARE(employee.viewMoney(d("1234.5")), QStringLiteral("$ 1,234.50"));
        // One dollar at a rate of 8600 is 8,600 shillings. Shillings are shown without decimals,
        // while dollars and an unknown currency such as XYZ get two.
        QCOMPARE(employee.nativeSellingMoney(d("1")), QStringLiteral("SLSH 8,600"));
        QCOMPARE(employee.subtitle(), QStringLiteral("Base USD | View USD"));
        QCOMPARE(employee.moneyForCurrency("XYZ", d("5")), QStringLiteral("XYZ 5.00"));
        // The exchange rate is the last thing the view asks for, so the last request tells for
        // which currency it wanted the rate.
        QCOMPARE(m_server.lastRequest().queryValue("quote"), QStringLiteral("SLSH"));

        ProductsCurrencyView admin(false);
        admin.setViewCurrency("slsh");
        waitForTask(admin.loadSettings());
        QVERIFY(!admin.nativeSellingCurrency());
        QCOMPARE(admin.nativeSellingMoney(d("1")), QStringLiteral("-"));
    }

    // A view that converts rounds the exact product once: 0.145 at 100 is 15 shillings (14 in
    // doubles, 14.499999999999998).
    void currencyViewConvertsExactly()
    {
        m_server.on(
            "GET", "business-settings/me/",
            FakeReply::json(200, R"({"base_currency":"USD","enabled_currencies":["USD","SLSH"],
                                            "auto_currency_exchange_enabled":true})"));
        m_server.on("GET", "accounts/profile/",
                    FakeReply::json(200, R"({"auto_exchange_money_display":true})"));
        // Here the rate arrives under "rate" and in currencyView() under "fx_rate"; the two tests
        // together hold the view to accepting both names.
        m_server.on("GET", "payments/fxrates/latest/", FakeReply::json(200, R"({"rate":"100"})"));
        // The view currency is read from the stored preferences, so it must be saved before the
        // view loads. 0.145 times 100 is exactly 14.5, which rounds up to 15.
        PreferencesStore::setString(TilloraCurrencyState::kStorageKey, "SLSH");
        ProductsCurrencyView view(false);
        waitForTask(view.loadSettings());
        QCOMPARE(view.viewCurrencyLabel(), QStringLiteral("SLSH"));
        QCOMPARE(view.viewMoney(*Decimal::parse(u"0.145")), QStringLiteral("SLSH 15"));
    }

    // Settings that cannot be read leave the base the device last read, or none: never "USD".
    void currencyViewWithoutSettingsNamesNoDollar()
    {
        // The server drops the connection instead of answering, so the view learns nothing about
        // the currency. This case expects no currency at all, and so depends on no base currency
        // having been kept on the device beforehand.
        m_server.on("GET", "business-settings/me/", FakeReply::dropped());
        m_server.on("GET", "products/products/config/", FakeReply::dropped());
        ProductsCurrencyView view(false);
        waitForTask(view.loadSettings());
        QCOMPARE(view.priceCurrencyLabel(), QString());
        // An amount without a known currency is shown as a bare number with two decimals, not
        // labelled with a guess.
        QCOMPARE(view.viewMoney(*Decimal::parse(u"12.5")), QStringLiteral("12.50"));
        QCOMPARE(view.subtitle(), QString());
    }

    // The editor opened from the page labels money in the business's base currency and keeps a
    // product's category that is not among the loaded (active) ones.
    void editorUsesTheBaseCurrencyAndKeepsTheCategory()
    {
        m_server.on(
            "GET", "business-settings/me/",
            FakeReply::json(200, R"({"base_currency":"slsh","enabled_currencies":["SLSH"]})"));
        auto page = openPage();
        // The page itself only signals that a product is to be edited; installing the hook is what
        // makes that signal open the editor.
        installProductEditor(page.get());
        // The business currency arrives separately from the product list, and opening the editor
        // before it is there could give its labels the wrong currency. The lower-case code from
        // the server appears in upper case.
        QTRY_COMPARE(page->currencyView()->priceCurrencyLabel(), QStringLiteral("SLSH"));
        QJsonObject json = product(5);
        // Category 9 is not among the loaded ones. A list without it could make the editor fall
        // back to another entry and change the product's category on saving.
        json.insert("category", 9);
        m_server.on("GET", "products/products/5/", FakeReply::json(200, json));
        // Both ways of saving are answered, and the checks accept either, so the test holds the
        // editor to the saved content and not to the HTTP method.
        m_server.on("PATCH", "products/products/5/", FakeReply::json(200, json));
        m_server.on("PUT", "products/products/5/", FakeReply::json(200, json));
        bool sawSales = false;
        QString category;
        QString shot;
        // The handler only gathers what it sees, and the checks follow after the dialog has
        // closed. A failing check macro in here would leave just this lambda, with the dialog
        // still open.
        DialogResponder::Scope answer([&](QDialog *dialog) {
            if (dialog->objectName() != "productEditorDialog") return;
            sawSales = mirvanto::test::showsText(dialog, "Sales (SLSH)") &&
                       !mirvanto::test::showsText(dialog, "Sales (USD)");
            category = dialog->findChild<QComboBox *>("editorCategory")->currentText();
            shot = mirvanto::test::saveScreenshot(dialog, "products_editor_own_category");
            mirvanto::test::click(dialog->findChild<QWidget *>("editorSave"));
        });
        Q_EMIT page->editProductRequested(Product::fromJson(json));
        QTRY_VERIFY(!m_server.requestsTo("PATCH", "products/products/5/").isEmpty() ||
                    !m_server.requestsTo("PUT", "products/products/5/").isEmpty());
        QVERIFY(sawSales);
        QCOMPARE(category, QStringLiteral("Category #9"));
        QVERIFY(!shot.isEmpty());
        auto writes = m_server.requestsTo("PATCH", "products/products/5/");
        writes += m_server.requestsTo("PUT", "products/products/5/");
        // The category must come back in the saved data as the same id, not merely appear in the
        // list.
        QCOMPARE(writes.first().jsonObject().value("category").toInt(), 9);
    }

    // The round buttons never sit on the content: scrolled to the end, the last row's menu (wide)
    // and the last card and the pager's arrows (narrow) stay clear of them.
    void floatingButtonsLeaveTheContentClear_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::newRow("wide") << QSize(1440, 860);
        QTest::newRow("narrow") << QSize(720, 860);
        QTest::newRow("narrow and small") << QSize(380, 700);
    }
    void floatingButtonsLeaveTheContentClear()
    {
        QFETCH(QSize, size);
        auto page = openPage(size.width(), size.height());
        QList<QWidget *> fabs;
        for (const char *name : {"productsRefreshFab", "productsNewProductFab"}) {
            auto *fab = findByName<QWidget>(page.get(), name);
            // A button that is absent or hidden in the current layout is skipped; the check after
            // the loop makes sure that at least one remains to be tested.
            if (fab && fab->isVisible()) fabs << fab;
        }
        QVERIFY(!fabs.isEmpty());
        QList<QPair<QString, QRect>> content;
        // Translates a rectangle from a widget's own coordinates into the page's. The buttons are
        // compared by their geometry(), which is relative to their parent, so the comparison holds
        // only while they are placed directly on the page.
        auto onPage = [&](QWidget *w, const QRect &r) {
            return QRect(w->mapTo(page.get(), r.topLeft()), r.size());
        };
        if (page->isDesktop()) {
            ProductsTableView *table = page->tableView();
            QTRY_COMPARE(table->model()->rowCount(), 50);
            table->scrollToBottom();
            // Lets the scrolling and the layout take effect, since the rectangles read next depend
            // on the scroll position.
            QApplication::processEvents();
            // Row 49 is the last of the 50 on a page, and the last column holds the row's menu.
            const QModelIndex menu = table->model()->index(49, table->model()->columnCount() - 1);
            content.append({"last row's menu", onPage(table->viewport(), table->visualRect(menu))});
        } else {
            ProductsMobileList *list = page->mobileList();
            QTRY_COMPARE(list->model()->rowCount(), 50);
            list->scrollToBottom();
            QApplication::processEvents();
            const QModelIndex last = list->model()->index(49, int(ProductsColumn::Product));
            content.append({"last card", onPage(list->viewport(), list->visualRect(last))});
            for (const char *name : {"mobileProductsNextPage", "mobileProductsPrevPage"}) {
                auto *arrow = findByName<QWidget>(page.get(), name);
                content.append({name, onPage(arrow, arrow->rect())});
            }
        }
        // Taken before the checks, so that a picture of the overlap exists even when one of them
        // fails.
        mirvanto::test::saveScreenshot(
            page.get(), QStringLiteral("products_page_fabs_clear_%1").arg(size.width()));
        for (QWidget *fab : fabs) {
            for (const auto &[what, rect] : content)
                QVERIFY2(!fab->geometry().intersects(rect),
                         qPrintable(fab->objectName() + " covers the " + what));
        }
    }

    void narrowCardsOpenTheirDetails()
    {
        auto page = openPage(720, 860);
        QVERIFY(!page->isDesktop());
        ProductsMobileList *list = page->mobileList();
        QTRY_VERIFY(list->isVisible() && list->model()->rowCount() == 50);
        QList<Product> edited;
        // No editor is installed in this test, so the signal is just recorded and no editor opens.
        connect(page.get(), &AdminProductsPage::editProductRequested, this,
                [&edited](const Product &p) { edited << p; });
        QStringList values;
        // Plays the user in the details dialog: reads four values in the order of the names
        // listed, then presses Edit, which must close the loop by sending the same signal as the
        // card's own glyph.
        DialogResponder::Scope answer([&values](QDialog *dialog) {
            if (dialog->objectName() != "productDetailsDialog") return;
            for (const char *name : {"detailsValue_Category", "detailsValue_Barcode",
                                     "detailsValue_Status", "detailsValue_Margin"})
                if (auto *label = dialog->findChild<QLabel *>(name)) values << label->text();
            mirvanto::test::click(dialog->findChild<QWidget *>("detailsEditButton"));
        });
        const QRect card = list->visualRect(list->model()->index(2, int(ProductsColumn::Product)));
        // The click lands 100 pixels left of the card's middle, away from the edit glyph at its
        // right, so it opens the details and not the editor. Index 2 is product 3.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, card.center() - QPoint(100, 0));
        QTRY_COMPARE(edited.size(), 1);
        QCOMPARE(edited.first().id, 3);
        // Product 3: category 1, no barcode (every third), margin (5.5 - 4) / 5.5.
        QCOMPARE(values, (QStringList{"Beverages", "-", "Active", "27.27%"}));
        // The card's glyph goes to the editor straight away.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->editRect(0).center());
        QTRY_COMPARE(edited.size(), 2);
        QCOMPARE(edited.last().id, 1);
    }

    // The cards follow the window: opened wide, narrowed to the cards' widest width and on to a
    // phone's, then widened back, each card and its edit button at the right stand inside the
    // list.
    void narrowCardsFollowTheWindow()
    {
        auto page = openPage(1440, 860);
        ProductsMobileList *list = page->mobileList();
        const auto edit = [list](const QModelIndex &index, const QRect &) {
            return list->editRect(index.row());
        };
        const int widest = AdminProductsPage::kDesktopWidth - 20;
        // Returning to the first width at the end shows that the cards also grow again and do not
        // keep the width they had at 420 pixels.
        for (const int width : {widest, 420, widest}) {
            page->resize(width, 860);
            QTRY_VERIFY(list->isVisible() && list->model()->rowCount() == 50);
            // The list must have taken on the new window width, less at most 120 pixels for
            // margins, before the positions of the cards mean anything.
            QTRY_VERIFY(list->viewport()->width() < width &&
                        list->viewport()->width() > width - 120);
            QTRY_VERIFY2(mirvanto::test::rowsPastViewport(list, edit).isEmpty(),
                         qPrintable(QStringLiteral("%1 px: ").arg(width) +
                                    mirvanto::test::rowsPastViewport(list, edit).join(u'\n')));
            QCOMPARE(
                list->visualRect(list->model()->index(0, int(ProductsColumn::Product))).width(),
                list->viewport()->width());
            if (width == 420)
                mirvanto::test::saveScreenshot(page.get(),
                                               QStringLiteral("products_cards_narrowed_420"));
        }
    }

    void picturesShowAndPreviewOnHover()
    {
        // A real PNG is made in memory, because the preview has to decode what the server sends
        // before it can report a picture.
        QImage picture(64, 48, QImage::Format_RGB32);
        picture.fill(Qt::darkCyan);
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        picture.save(&buffer, "PNG");
        m_server.on("GET", "products/products/config/",
                    FakeReply::json(200, R"({"product_images_enabled":true})"));
        m_server.on("GET", "products/products/", [](const FakeRequest &) {
            QJsonObject withPicture = product(1);
            withPicture.insert("image_url", "/media/p/1.png");
            QJsonObject blank = product(2);
            // An address made only of blanks must be treated like no address at all.
            blank.insert("image_url", "  ");
            return FakeReply::json(
                200, QJsonObject{{"count", 2}, {"results", QJsonArray{withPicture, blank}}});
        });
        m_server.on("GET", "/media/p/1.png", FakeReply::bytes(200, png, "image/png"));
        auto page = openPage();
        QTRY_VERIFY(page->productImagesEnabled());
        ProductsTableView *table = page->tableView();
        QTRY_VERIFY(table->shownColumns().contains(ProductsColumn::Image));
        // Rows have to be taller than usual text rows to make room for the pictures.
        QCOMPARE(table->verticalHeader()->defaultSectionSize(), 68);
        const QRect cell = table->cellRect(0, ProductsColumn::Image);
        QTest::mouseMove(table->viewport(), cell.center());
        // The preview exists as soon as the pointer is over the picture, while its image is still
        // being fetched; that is why the window and the picture are awaited separately.
        QTRY_VERIFY(table->imagePreview());
        QCOMPARE(table->imagePreview()->url().path(), QStringLiteral("/media/p/1.png"));
        QTRY_VERIFY(table->imagePreview()->hasPicture());
        QVERIFY(table->imagePreview()->isVisible());
        mirvanto::test::saveScreenshot(page.get(), "products_page_picture_preview");
        // A blank address has no preview.
        QTest::mouseMove(table->viewport(), table->cellRect(1, ProductsColumn::Image).center());
        QTRY_VERIFY(!table->imagePreview());
        mirvanto::test::saveScreenshot(page.get(), "products_page_pictures");
    }

    // A new size only lays the page out again: no reload, the category filters keep their
    // items and choice, and crossing the breakpoint switches between the table and the cards.
    void aResizeOnlyLaysOut()
    {
        auto page = openPage();
        page->selectCategory(2);
        QTRY_VERIFY(!page->isLoading());
        auto *wideCombo = findByName<QComboBox>(page.get(), "productsCategoryFilter");
        auto *narrowCombo = findByName<QComboBox>(page.get(), "mobileCategoryFilter");
        int refills = 0;
        // Refilling a combo box either resets its model or removes its rows. Both signals are
        // counted, so that neither way of refilling goes unnoticed.
        for (QComboBox *combo : {wideCombo, narrowCombo})
            connect(combo->model(), &QAbstractItemModel::modelReset, this,
                    [&refills] { ++refills; });
        for (QComboBox *combo : {wideCombo, narrowCombo})
            connect(combo->model(), &QAbstractItemModel::rowsRemoved, this,
                    [&refills] { ++refills; });
        const int chosen = wideCombo->currentIndex();
        m_server.clearRequests();
        // The widths stay on the wide side, cross the breakpoint of 1000, stay on the narrow side
        // and cross back, so both kinds of step are covered in each layout.
        for (const int width : {1200, 720, 600, 1440}) {
            page->resize(width, 860);
            // The page must know its layout as soon as resize() returns, whereas the visibility of
            // the wide layout may follow a little later and is awaited.
            QCOMPARE(page->isDesktop(), width >= 1000);
            QCOMPARE(page->frame()->isWide(), width >= 1000);
            QTRY_COMPARE(findByName<QWidget>(page.get(), "productsWideLayout")->isVisible(),
                         width >= 1000);
        }
        // Gives a delayed reload or refill the time to show up before the counts are checked.
        QTest::qWait(50);
        QCOMPARE(refills, 0);
        QCOMPARE(wideCombo->currentIndex(), chosen);
        QCOMPARE(narrowCombo->currentIndex(), chosen);
        QCOMPARE(m_server.requests().size(), 0);
        QCOMPARE(page->selectedCategoryId(), std::optional<qint64>(2));
    }

    // A failed load shows the failure with a retry in place of the list, in both layouts,
    // never "No products found" with a total of 0; the retry brings the list back.
    void failedLoadOffersARetry_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<FakeReply>("reply");
        QTest::newRow("wide") << 1440 << FakeReply::htmlErrorPage(502);
        QTest::newRow("narrow") << 720 << FakeReply::htmlErrorPage(502);
        QTest::newRow("wide, object for the list")
            << 1440 << FakeReply::json(200, QJsonObject{{"id", 1}, {"name", "Tea"}});
        QTest::newRow("narrow, html 500") << 720 << FakeReply::htmlErrorPage(500);
        QTest::newRow("wide, rows of nulls")
            << 1440
            << FakeReply::json(200,
                               QByteArray(R"({"count":1,"next":null,"results":[{"id":null,)"
                                          R"("name":null,"uom":null,"selling_price":null}]})"));
        QTest::newRow("narrow, truncated json")
            << 720 << FakeReply::json(200, QByteArray("{\"count\":1,\"results\":[{\"id\":3,\"na"));
    }
    void failedLoadOffersARetry()
    {
        QFETCH(int, width);
        QFETCH(FakeReply, reply);
        m_server.on("GET", "products/products/", reply);
        // The page is created directly here, because openPage() waits for an ordinary first load,
        // while this test waits for the failure to be recorded. No earlier list exists that could
        // stay on screen.
        auto page = std::make_unique<AdminProductsPage>();
        page->resize(width, 860);
        page->show();
        QTRY_VERIFY(page->loadFailure().has_value());
        QTRY_VERIFY(!page->isLoading());
        const bool wide = width >= 1000;
        auto *panel = findByName<TilloraLoadFailurePanel>(
            page.get(), wide ? "productsTableFailure" : "mobileProductsFailure");
        QTRY_VERIFY(panel->isVisible());
        // An HTML error page must be turned into a readable message, so no markup may reach the
        // panel.
        QVERIFY(!panel->message().contains(QLatin1Char('<')));
        QVERIFY(
            !findByName<QWidget>(page.get(), wide ? "productsTableEmpty" : "mobileProductsEmpty")
                 ->isVisible());
        if (wide)
            QCOMPARE(findByName<TilloraLabel>(page.get(), "productsTotal")->plainText(), QString());
        // Only the rows tagged "wide" and "narrow" save a picture; the others would write to the
        // same file names.
        if (QTest::currentDataTag() == QByteArray(wide ? "wide" : "narrow"))
            mirvanto::test::saveScreenshot(page.get(), wide ? "products_page_load_failed"
                                                            : "products_page_load_failed_narrow");

        // The server has to be working again before the click, because the retry sends its request
        // straight away.
        m_server.on("GET", "products/products/",
                    [](const FakeRequest &r) { return pageOf(r, 120); });
        QTest::mouseClick(panel->retryButton(), Qt::LeftButton);
        QTRY_VERIFY(!page->loadFailure());
        QTRY_VERIFY(!page->isLoading());
        QTRY_VERIFY(!panel->isVisible());
        QCOMPARE(page->tableModel()->rowCount(), 50);
        // Retry shows what a first load of the same reply shows.
        const QStringList retried = mirvanto::test::shownTexts(page.get());
        // A fresh page loads the same reply, and all visible texts are compared. This catches
        // anything the failure left behind, such as an old message or a total that was not filled
        // in again.
        auto first = std::make_unique<AdminProductsPage>();
        first->resize(width, 860);
        first->show();
        QTRY_VERIFY(!first->isLoading() && first->tableModel()->rowCount() == 50);
        QTRY_COMPARE(mirvanto::test::shownTexts(first.get()), retried);
    }

    // An unpaged reply longer than the page shows every row the server gave, and products with
    // odd figures or ids list with those fields empty, never failing the page.
    void unpagedListShowsEveryRowOddOnesIncluded()
    {
        QJsonArray rows;
        for (int id = 1; id <= 120; ++id)
            rows.append(product(id));
        // QJsonArray hands out copies, so each changed row has to be put back with replace(). The
        // index counts from 0: row 3 is product 4.
        QJsonObject text = rows.at(3).toObject();
        text.insert("selling_price", "abc");
        rows.replace(3, text);
        QJsonObject flag = rows.at(4).toObject();
        flag.insert("avg_cost", true);
        rows.replace(4, flag);
        QJsonObject noId = rows.at(5).toObject();
        noId.insert("id", "x");
        rows.replace(5, noId);
        // The reply is a bare array without count or paging. The total must then come from the
        // number of rows, and all 120 form one page, even though the page size is 50.
        m_server.on("GET", "products/products/", FakeReply::json(200, rows));
        auto page = openPage();
        QVERIFY(!page->loadFailure());
        QCOMPARE(page->tableModel()->rowCount(), 120);
        QCOMPARE(page->totalCount(), 120);
        QCOMPARE(findByName<QLabel>(page.get(), "productsShowing")->text(),
                 QStringLiteral("Showing 1 to 120 of 120 products"));
        QCOMPARE(findByName<QLabel>(page.get(), "productsPageLabel")->text(),
                 QStringLiteral("Page 1 of 1"));
        QVERIFY(!findByName<QWidget>(page.get(), "productsNextPage")->isEnabled());
        QVERIFY(!page->canGoToNextPage());
        // Unreadable figures become empty, not 0, so they cannot be mistaken for real prices. An
        // unreadable id does become 0.
        QVERIFY(!page->tableModel()->productAt(3).sellingPrice);
        QVERIFY(!page->tableModel()->productAt(4).avgCost);
        QCOMPARE(page->tableModel()->productAt(5).id, qint64(0));
    }

    // A long title wraps onto a second line and is cut there with an ellipsis, in the product
    // details and in the dialog frame alike; the whole text stays the label's own.
    void longDialogTitlesStopAtTwoLines_data()
    {
        QTest::addColumn<bool>("details");
        QTest::newRow("product details") << true;
        QTest::newRow("dialog frame") << false;
    }
    void longDialogTitlesStopAtTwoLines()
    {
        QFETCH(bool, details);
        auto page = openPage(480, 860);
        const QString name =
            QStringLiteral("Premium roasted Arabica coffee beans from the southern highlands, "
                           "family pack of twelve resealable bags with a free grinder");
        QWidget *dialog = nullptr;
        if (details) {
            Product p = Product::fromJson(product(3));
            p.name = name;
            dialog = new ProductDetailsDialog(page.get(), p, page->tableModel(), {});
        } else {
            TilloraTitledDialog::Options options;
            options.title = name;
            options.icon = QStringLiteral("category");
            options.content = new QLabel(QStringLiteral("Content"));
            dialog = new TilloraTitledDialog(page.get(), options);
        }
        dialog->show();
        auto *title =
            findByName<TilloraLabel>(dialog, details ? "detailsTitle" : "tilloraDialogTitle");
        QTRY_VERIFY(title->isVisible());
        // The text is cut to the label's width only once the layout is known, so this has to be
        // awaited.
        QTRY_VERIFY(title->text().endsWith(QChar(0x2026)));
        // One line break means exactly two lines. text() holds the wrapped and shortened form,
        // while plainText() still gives the full name.
        QCOMPARE(title->text().count(QLatin1Char('\n')), 1);
        QCOMPARE(title->plainText(), name);
        const QFontMetrics metrics(title->font());
        // Each line is measured with the label's own font, so a line that was broken too late and
        // runs out of the label is found too.
        for (const QString &line : title->text().split(QLatin1Char('\n')))
            QVERIFY(metrics.horizontalAdvance(line) <= title->contentsRect().width());
        QTRY_VERIFY2(title->height() < 3 * metrics.lineSpacing(),
                     qPrintable(QStringLiteral("%1 px for lines of %2")
                                    .arg(title->height())
                                    .arg(metrics.lineSpacing())));
        mirvanto::test::saveScreenshot(dialog->window(), details ? "products_long_title_details"
                                                                 : "products_long_title_frame");
        delete dialog;
    }

    // The page, a product's details and the product editor (new and edit) fit at every width
    // in both appearances.
    void fits_data() { mirvanto::test::addFitRows(mirvanto::test::FitRows::widthsInOne); }
    void fits()
    {
        using namespace mirvanto::test;
        QFETCH(bool, dark);
        // Declared before the page, so that the page is destroyed first and lives entirely within
        // the chosen appearance.
        const InAppearance appearance(dark);
        auto page = openPage(fitWidths().first(), 900);
        installProductEditor(page.get());
        // The checking helper reports a failure itself, but it can leave only its own function;
        // the result has to be tested here to stop the test.
        if (!checkFitsAtEveryWidth(page.get(), QStringLiteral("fit_products"), 900, dark)) return;
        // The check leaves the page at the last width it tried, so the page goes back to the first
        // before the details dialog opens over it.
        page->resize(fitWidths().first(), 900);
        Product p = Product::fromJson(product(3));
        p.name = QStringLiteral("Basmati rice, long grain, premium quality 25 kg sack");
        auto *details = new ProductDetailsDialog(page.get(), p, page->tableModel(), {});
        details->show();
        const bool detailsFit =
            checkFitsAtEveryWidth(details, QStringLiteral("fit_product_details"), 800, dark);
        delete details;
        if (!detailsFit) return;
        QJsonObject json = product(5);
        m_server.on("GET", "products/products/5/", FakeReply::json(200, json));
        // The editor takes its size from the window it opens over, so it is opened over a
        // window of each width.
        QStringList checked;
        int width = 0;
        // Checks each editor as it opens and then closes it without saving. The width is read by
        // reference, so it must be set before the signal that opens the editor. A failed check
        // adds nothing to the list, which makes the wait in the loop below fail.
        DialogResponder::Scope answer([&](QDialog *dialog) {
            if (dialog->objectName() != "productEditorDialog") return;
            QTest::qWait(50);
            if (checkFits(dialog, QStringLiteral("fit_product_editor_over"), width, 800, dark))
                checked << QStringLiteral("editor");
            dialog->reject();
        });
        for (const int w : fitWidths()) {
            width = w;
            page->resize(w, 900);
            Q_EMIT page->newProductRequested();
            // Opening for a new product must add the first entry and opening for an existing one
            // the second. The list is emptied for each width, so the counts start again.
            QTRY_COMPARE(checked.size(), 1);
            Q_EMIT page->editProductRequested(Product::fromJson(json));
            QTRY_COMPARE(checked.size(), 2);
            checked.clear();
        }
        // The new category dialog, over a window of each width.
        for (const int w : fitWidths()) {
            page->resize(w, 900);
            auto *category = new NewCategoryDialog(page.get());
            category->show();
            QTest::qWait(50);
            const bool fits =
                checkFits(category, QStringLiteral("fit_new_category_over"), w, 800, dark);
            delete category;
            if (!fits) return;
        }
    }

    void screenshots_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("dark");
        QTest::newRow("wide light") << 1440 << false;
        QTest::newRow("wide dark") << 1440 << true;
        QTest::newRow("narrow light") << 720 << false;
        QTest::newRow("narrow dark") << 720 << true;
    }
    void screenshots()
    {
        QFETCH(int, width);
        QFETCH(bool, dark);
        // The appearance is switched and awaited before the page is created, so the picture shows
        // a page that was built in dark. The light rows change nothing and so expect light at the
        // start.
        if (dark)
            waitForTask(
                ThemeController::instance()->setAppearanceMode(TilloraAppearanceMode::dark));
        auto page = openPage(width, 860);
        QCOMPARE(page->isDesktop(), width >= 1000);
        QTest::qWait(100);
        mirvanto::test::saveScreenshot(
            page.get(), QStringLiteral("products_page_%1_%2")
                            .arg(width >= 1000 ? "wide" : "narrow", dark ? "dark" : "light"));
    }

    // Opened in light, the page as a table and as cards, a product's details and the editor
    // follow a switch to dark and back.
    void followsThemeSwitch()
    {
        using namespace mirvanto::test;
        // Starts from light explicitly, so the switch to dark is a real change for the widgets
        // that are already open.
        useAppearance(false);
        auto page = openPage(1440, 860);
        installProductEditor(page.get());
        if (!checkFollowsTheme(page.get(), QStringLiteral("products_page_wide"))) return;
        page->resize(720, 860);
        QTRY_VERIFY(!page->isDesktop());
        if (!checkFollowsTheme(page.get(), QStringLiteral("products_page_narrow"))) return;
        page->resize(1440, 860);
        {
            // A local object in a block of its own, so the details dialog is gone before the
            // editor opens over the page.
            ProductDetailsDialog details(page.get(), Product::fromJson(product(3)),
                                         page->tableModel(), {});
            details.show();
            if (!checkFollowsTheme(&details, QStringLiteral("product_details"))) return;
        }
        const QJsonObject json = product(5);
        m_server.on("GET", "products/products/5/", FakeReply::json(200, json));
        bool followed = false;
        DialogResponder::Scope answer([&](QDialog *dialog) {
            if (dialog->objectName() != "productEditorDialog") return;
            QTest::qWait(50);
            // The barcode stamp is white paper in either theme.
            followed = checkFollowsTheme(
                dialog, QStringLiteral("product_editor"),
                {[](const TilloraTheme &) { return ProductsThemeColors::barcodePaper(); }});
            dialog->reject();
        });
        Q_EMIT page->editProductRequested(Product::fromJson(json));
        // The flag is set by the responder only if the check inside the editor succeeded, so an
        // editor that never opens also fails the test.
        QTRY_VERIFY(followed);
    }
};

// Supplies the program's main function for this class. Because the Q_OBJECT class is defined in a
// source file and not in a header, its moc output has to be included after the class definition.
MIRVANTO_TEST_MAIN(TestProductsPage)
#include "tst_products_page.moc"
