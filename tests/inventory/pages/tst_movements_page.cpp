// The movements page against the fake server: what opening and each filter send, the filter
// dialog following the page, the product pick refused without a warehouse, the texts of a line
// (type tags, product labels, applied flag, dates and times), columns by width, empty and
// failed loads, the newest load winning, and screenshots.

#include "features/admin/inventory/inventory_page.h"
#include "features/admin/inventory/pages/inventory_filter_select.h"
#include "features/admin/inventory/pages/inventory_rows_model.h"
#include "features/admin/inventory/pages/inventory_rows_view.h"
#include "features/admin/inventory/pages/inventory_stock_text.h"
#include "features/admin/inventory/pages/movement_filters_dialog.h"
#include "features/admin/inventory/pages/movement_row_text.h"
#include "features/admin/inventory/pages/movements_page.h"
#include "inventory/pages/inventory_pages_test_support.h"
#include "shared/ui/tillora_button.h"
#include "shared/ui/tillora_icon_button.h"
#include "shared/ui/tillora_text_field.h"
#include "shared/ui/tillora_toasts.h"
#include "support/fit_check.h"
#include "support/network_watch.h"
#include "support/test_main.h"

#include <QLineEdit>

using namespace mirvanto;
using namespace mirvanto::test;

namespace {

// Each page test registers replies with a fake server, opens a real MovementsPage through the
// harness, then checks the requests the server recorded and what the page shows. The replies must
// be in place before open(), because the page loads as it opens. The opening load is request
// number one for the moves, so the counts in later steps include it. Tests that need another first
// reply replace the one from setUp before they call open(). The line and quantity text tests call
// the text functions directly and need no page.
const QString kMoves = QStringLiteral("inventory/moves/");
const QString kWarehouses = QStringLiteral("inventory/warehouses/");

// The product id is 10 + id, so move 1 is product 11, "Item 1". The quantity is a raw JSON value,
// so a test decides exactly what the server sends. The time 13:05 is what the cards show as "1:05
// PM".
QJsonObject move(int id, const QString &type, const QJsonValue &qty, int warehouse = 1)
{
    return QJsonObject{{"id", id},
                       {"warehouse", warehouse},
                       {"product", 10 + id},
                       {"product_name", QStringLiteral("Item %1").arg(id)},
                       {"sku", QStringLiteral("SKU-%1").arg(id)},
                       {"move_type", type},
                       {"qty", qty},
                       {"unit_cost", "1.25"},
                       {"applied", true},
                       {"note", "Shelf count"},
                       {"effective_at", "2026-12-13T13:05:00"}};
}

// Gives an empty string while no toast is up, so a QTRY_COMPARE can poll it until the toast
// appears.
QString toastMessage()
{
    QWidget *toast = TilloraToasts::activeToast();
    return toast ? toast->property("message").toString() : QString();
}

} // namespace

class TestMovementsPage : public mirvanto::test::TestCase
{
    Q_OBJECT

private:
    InventoryPagesHarness m_harness;

protected:
    // The warehouse list holds ids 1 and 2 only, while the third move names warehouse 5. That gap
    // is deliberate: it is how a test sees the text used for a warehouse the list lacks.
    void setUp() override
    {
        QVERIFY(m_harness.start());
        m_harness.server().on(
            "GET", kWarehouses,
            FakeReply::json(200, page({warehouseRow(1, "Main"), warehouseRow(2, "Annex")})));
        m_harness.server().on("GET", kMoves,
                              FakeReply::json(200, page({move(1, "PURCHASE_IN", "24.000"),
                                                         move(2, "SALE_RETURN_IN", "1.000", 2),
                                                         move(3, "TRANSFER_OUT", "-12.000", 5)})));
    }
    void tearDown() override { m_harness.stop(); }

    // Waits for the end of the first load, whether it succeeded or failed, so the failure tests
    // get their page back too. A load that does not end in time gives nullptr, which is why
    // callers check the result before using it.
    MovementsPage *open(bool canViewCost = true, int width = 1400)
    {
        auto *page = m_harness.show(new MovementsPage(canViewCost), width);
        if (!waitFor([&] { return !page->isLoading(); })) return nullptr;
        return page;
    }

    // The request that reached the server last, which need not be the newest choice when two loads
    // are in flight. The list must not be empty, so wait for the expected count before calling
    // this.
    FakeRequest lastMoves() const { return m_harness.requestsTo(kMoves).last(); }

private Q_SLOTS:
    void openingAsksForTheNewestHundred()
    {
        MovementsPage *page = open();
        QVERIFY(page);
        QCOMPARE(m_harness.requestsTo(kWarehouses).first().queryValue("page_size"), QString("500"));
        const FakeRequest sent = lastMoves();
        QCOMPARE(sent.queryValue("page"), QString("1"));
        QCOMPARE(sent.queryValue("page_size"), QString("100"));
        QCOMPARE(sent.queryValue("ordering"), QString("-effective_at"));
        // An unset filter must be left out altogether, not sent as an empty value; the failure
        // message names the key that was sent.
        for (const char *key :
             {"warehouse", "product", "move_type", "date_from", "date_to", "search"})
            QVERIFY2(!sent.hasQuery(key), key);
        QCOMPARE(page->model()->rowCount(), 3);
        // Warehouses by name; an id the list lacks by its number.
        const int warehouse = page->model()->columnOf("Warehouse");
        // Row 1 is move 2 in warehouse 2, and row 2 is move 3 in warehouse 5.
        QCOMPARE(page->model()->cellText(1, warehouse), QString("Annex"));
        QCOMPARE(page->model()->cellText(2, warehouse), QString("Warehouse #5"));
        QVERIFY(!findByName<QWidget>(page, "movementsClearFilters")->isVisible());
    }

    // Each filter change loads at once with every filter set so far.
    void filtersLoadAtOnce()
    {
        MovementsPage *page = open();
        QVERIFY(page);
        // The chosen days become whole-day bounds: the first starts at 00:00:00 and the last runs
        // to 23:59:59, so moves made during 31 March are included.
        page->chooseDates(QDate(2026, 3, 1), QDate(2026, 3, 31));
        // One opening load plus this one. Waiting for the count first matters, since lastMoves()
        // would otherwise still return the earlier request.
        QTRY_COMPARE(m_harness.requestsTo(kMoves).size(), 2);
        QCOMPARE(lastMoves().queryValue("date_from"), QString("2026-03-01T00:00:00.000"));
        QCOMPARE(lastMoves().queryValue("date_to"), QString("2026-03-31T23:59:59.000"));

        page->chooseMoveType(QStringLiteral("TRANSFER"));
        QTRY_COMPARE(m_harness.requestsTo(kMoves).size(), 3);
        QCOMPARE(lastMoves().queryValue("move_type"), QString("TRANSFER"));

        page->chooseWarehouse(2);
        // The product comes after the warehouse because a change of warehouse drops the product;
        // the other way round, 14 would be lost.
        page->chooseProduct(14, QStringLiteral("Cola"));
        // Each of the two choices sends its own load, so the count goes from 3 to 5.
        QTRY_COMPARE(m_harness.requestsTo(kMoves).size(), 5);
        // The two loads run together and may reach the server in either order.
        bool both = false;
        // Only the second load carries both values, and it may not be the last to arrive, so every
        // recorded request is searched instead of using lastMoves().
        for (const FakeRequest &sent : m_harness.requestsTo(kMoves))
            both |= sent.queryValue("warehouse") == "2" && sent.queryValue("product") == "14";
        QVERIFY(both);

        // Another warehouse drops the product; so does "All Warehouses".
        page->chooseWarehouse(1);
        // Changing from warehouse 2 to 1 makes one load, not one for the warehouse and another for
        // the dropped product.
        QTRY_COMPARE(m_harness.requestsTo(kMoves).size(), 6);
        QVERIFY(!lastMoves().hasQuery("product"));
        QVERIFY(!page->productId());

        // Three blanks still count as a set filter, so Clear is there to press. The seventh
        // request is the one Clear sends, and it has no search.
        page->setSearchText(QStringLiteral("   "));
        QVERIFY(page->hasFilters());
        click(findByName<QWidget>(page, "movementsClearFilters"));
        QTRY_COMPARE(m_harness.requestsTo(kMoves).size(), 7);
        const FakeRequest cleared = lastMoves();
        // The product is not in this list because the change of warehouse above has already
        // dropped it.
        for (const char *key : {"warehouse", "move_type", "date_from", "date_to", "search"})
            QVERIFY2(!cleared.hasQuery(key), key);
        QVERIFY(!page->hasFilters());
    }

    void fits_data() { addFitRows(FitRows::widthsInOne); }
    void fits()
    {
        QFETCH(bool, dark);
        // Set before the page is built and held to the end of the test, so the page and its dialog
        // are both checked in the row's appearance.
        const InAppearance appearance(dark);
        MovementsPage *page = open(true, fitWidths().first());
        QVERIFY(page);
        // A failed check of the page ends the test here, before the dialog is opened.
        if (!checkFitsAtEveryWidth(m_harness.scope(), QStringLiteral("fit_inventory_movements"),
                                   900, dark))
            return;
        // The check above took the scope through the widths, so it is put back to the first one
        // before the dialog opens.
        m_harness.scope()->resize(fitWidths().first(), 900);
        page->showFilterDialog();
        QTRY_VERIFY(page->filterDialog() && page->filterDialog()->isVisible());
        checkFitsAtEveryWidth(page->filterDialog(),
                              QStringLiteral("fit_inventory_movement_filters"), 800, dark);
        page->filterDialog()->reject();
    }

    // The dialog's controls set the page's filters and follow them; Enter searches at once.
    void filterDialog()
    {
        MovementsPage *page = open();
        QVERIFY(page);
        page->showFilterDialog();
        QTRY_VERIFY(page->filterDialog() && page->filterDialog()->isVisible());
        MovementFiltersDialog *dialog = page->filterDialog();
        // "All Warehouses" is index 0, so below choose(2) means Annex and choose(0) removes the
        // warehouse filter.
        QCOMPARE(dialog->warehouseSelect()->itemTexts(),
                 (QStringList{"All Warehouses", "Main", "Annex"}));
        // Transfer and Adjustment are one choice each, covering both directions, while the sale
        // return has a choice of its own.
        QCOMPARE(dialog->typeSelect()->itemTexts(),
                 (QStringList{"All Types", "Purchase In", "Sale Out", "Sale Return In", "Transfer",
                              "Adjustment", "Service Consumption"}));
        // Counting from "All Types" at 0, index 3 is "Sale Return In".
        dialog->typeSelect()->choose(3);
        QTRY_COMPARE(m_harness.requestsTo(kMoves).size(), 2);
        QCOMPARE(lastMoves().queryValue("move_type"), QString("SALE_RETURN_IN"));

        dialog->warehouseSelect()->choose(2);
        // The product is set on the page, not in the dialog, to show that the open dialog follows
        // its page.
        page->chooseProduct(14, QStringLiteral("Cola"));
        QTRY_COMPARE(dialog->productButton()->label(), QString("Cola"));
        QVERIFY(dialog->clearProductButton()->isVisibleTo(dialog));
        page->chooseDates(QDate(2026, 3, 1), QDate(2026, 3, 31));
        QCOMPARE(dialog->dateButton()->label(), QString("2026-03-01 - 2026-03-31"));
        dialog->warehouseSelect()->choose(0);
        // Going back to all warehouses drops Cola, so the button returns to its unset label and
        // there is nothing left to clear.
        QCOMPARE(dialog->productButton()->label(), QString("All Products"));
        // isVisibleTo asks whether the button itself is hidden within the dialog, whatever the
        // state of the dialog's own window.
        QVERIFY(!dialog->clearProductButton()->isVisibleTo(dialog));

        // Opening, the type, two warehouse choices, the product and the dates: six loads.
        QTRY_COMPARE(m_harness.requestsTo(kMoves).size(), 6);
        // Nothing may still be under way here, or a late load could be taken for one caused by the
        // typing below.
        QTRY_VERIFY(NetworkWatch::idle());
        const int before = 6;
        typeText(dialog->searchField()->lineEdit(), "cola");
        // Checked straight after the typing: the text alone must not start a request at that
        // moment.
        QVERIFY(NetworkWatch::idle());
        QCOMPARE(int(m_harness.requestsTo(kMoves).size()), before);
        // Enter sends the search without closing the dialog, which is checked below.
        pressKey(dialog->searchField()->lineEdit(), Qt::Key_Return);
        QTRY_COMPARE(int(m_harness.requestsTo(kMoves).size()), before + 1);
        QCOMPARE(lastMoves().queryValue("search"), QString("cola"));
        QVERIFY(dialog->isVisible());
        // Apply closes the dialog and loads once more although no filter has changed since Enter,
        // so the total is 6 + 2 = 8.
        click(findByName<QWidget>(dialog, "movementFiltersApply"));
        QTRY_VERIFY(!page->filterDialog());
        QTRY_COMPARE(int(m_harness.requestsTo(kMoves).size()), before + 2);
    }

    void productNeedsAWarehouse()
    {
        MovementsPage *page = open();
        QVERIFY(page);
        // With no warehouse chosen the pick ends in a toast, and the opening load stays the only
        // request for moves.
        page->pickProduct();
        QTRY_COMPARE(toastMessage(), QString("Select a warehouse first."));
        QCOMPARE(m_harness.requestsTo(kMoves).size(), 1);
    }

    void lineTexts_data()
    {
        QTest::addColumn<QJsonObject>("row");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QColor>("color");
        QTest::addColumn<QString>("product");
        QTest::addColumn<QString>("applied");
        QTest::addColumn<QString>("date");
        QTest::addColumn<QString>("time");

        // Both transfer directions share this colour; the label alone tells them apart.
        const QColor blue(0xFF2563EB);
        // Blanks around the name are trimmed, and five past midnight reads 12:05 AM, not 0:05.
        QTest::newRow("transfer in, name and code")
            << QJsonObject{{"move_type", "TRANSFER_IN"},
                           {"product_name", " Cola "},
                           {"sku", "C-1"},
                           {"applied", true},
                           {"effective_at", "2025-03-07T00:05:00"}}
            << "Transfer In" << blue << "Cola | C-1"
            << "Yes"
            << "2025-03-07"
            << "12:05 AM";
        // The code is in lower case, the product is an object with its own name and code, and
        // applied is the text "true"; all are read as their usual forms are. Half past noon stays
        // 12:30 PM.
        QTest::newRow("transfer out, nested product")
            << QJsonObject{{"move_type", "transfer_out"},
                           {"product", QJsonObject{{"name", "Tea"}, {"sku", "T-2"}}},
                           {"applied", "true"},
                           {"effective_at", "2025-03-07T12:30:00"}}
            << "Transfer Out" << blue << "Tea | T-2"
            << "Yes"
            << "2025-03-07"
            << "12:30 PM";
        // Without effective_at the date and time come from created_at. The number 1 counts as
        // applied, and a code with no name stands alone without the separator.
        QTest::newRow("sale return is green") << QJsonObject{{"move_type", "SALE_RETURN_IN"},
                                                             {"sku", "S-9"},
                                                             {"applied", 1},
                                                             {"created_at", "2025-03-07T13:05:00"}}
                                              << "Sale Return" << QColor(0xFF16A34A) << "S-9"
                                              << "Yes"
                                              << "2025-03-07"
                                              << "1:05 PM";
        // An unknown type shows its code with the underscore as a blank, in an invalid colour,
        // meaning no colour of its own. The text "1" is not applied, unlike the number 1 or the
        // text "true". With neither date field, both texts are a dash.
        QTest::newRow("unknown type, id only")
            << QJsonObject{{"move_type", "STOCK_FIX"}, {"product", 7}, {"applied", "1"}}
            << "STOCK FIX" << QColor() << "Product #7"
            << "No"
            << "-"
            << "-";
        // A date that cannot be read gives the same dashes as a missing one, and a row with no
        // product field at all gives a dash, not "Product #".
        QTest::newRow("nothing at all") << QJsonObject{{"move_type", "CONSUMPTION_OUT"},
                                                       {"applied", false},
                                                       {"effective_at", "yesterday"}}
                                        << "Consumption" << QColor(0xFFDC2626) << "-"
                                        << "No"
                                        << "-"
                                        << "-";
    }
    void lineTexts()
    {
        QFETCH(QJsonObject, row);
        QFETCH(QString, type);
        QFETCH(QColor, color);
        QFETCH(QString, product);
        QFETCH(QString, applied);
        QFETCH(QString, date);
        QFETCH(QString, time);
        // The label and the colour need only the code. The other functions take the whole row,
        // because they fall back from one field to another.
        const QString code = row.value("move_type").toString();
        QCOMPARE(movement_text::typeLabel(code), type);
        QCOMPARE(movement_text::typeColor(code), color);
        QCOMPARE(movement_text::productLabel(row), product);
        QCOMPARE(movement_text::appliedText(row), applied);
        QCOMPARE(movement_text::dateText(row), date);
        QCOMPARE(movement_text::timeText(row), time);
    }

    // Quantities keep every digit the server sent, even past what a double holds.
    void quantityText()
    {
        // This value has 19 digits, more than a double can keep, so it has to be handled as text.
        // The fourth decimal rounds .6785 up to .679.
        QCOMPARE(inventory_text::quantity(QJsonValue("123456789012345.6785")),
                 QString("123,456,789,012,345.679"));
        // A small negative that rounds to nothing loses its sign too, so no "-0.000" is shown.
        QCOMPARE(inventory_text::quantity(QJsonValue(-0.0001)), QString("0.000"));
        QCOMPARE(inventory_text::quantity(QJsonValue(2)), QString("2.000"));
    }

    // Columns come in as the table widens; cost view adds the unit cost only from 1080.
    void columnsByWidth_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("applied");
        QTest::addColumn<bool>("unitCost");
        QTest::addColumn<bool>("note");
        // The width used is the column's value, 940 here, not the number in the row's name.
        QTest::newRow("900") << 940 << false << false << false;
        // 1050 is wide enough for Applied but under the 1080 that the unit cost needs.
        QTest::newRow("1000") << 1050 << true << false << false;
        QTest::newRow("1400") << 1400 << true << true << true;
    }
    void columnsByWidth()
    {
        QFETCH(int, width);
        QFETCH(bool, applied);
        QFETCH(bool, unitCost);
        QFETCH(bool, note);
        // Cost view is on in every row, so a missing unit cost comes from the width and not from
        // the permission.
        MovementsPage *page = open(true, width);
        QVERIFY(page);
        InventoryRowsModel *model = page->model();
        InventoryRowsView *view = page->rowsView();
        QTRY_VERIFY(view->isVisible());
        // The cost heading names the base once the business's settings have arrived.
        QTRY_VERIFY(model->columnOf("Unit Cost (KES)") >= 0);
        // The model keeps the columns that do not fit, so their index is valid at each width; the
        // view decides which of them are shown.
        QCOMPARE(view->isColumnShown(model->columnOf("Applied")), applied);
        QCOMPARE(view->isColumnShown(model->columnOf("Unit Cost (KES)")), unitCost);
        QCOMPARE(view->isColumnShown(model->columnOf("Note")), note);
        QCOMPARE(model->cellText(0, model->columnOf("Quantity")), QString("24.000"));
    }

    void cards()
    {
        MovementsPage *page = open(true, 600);
        QVERIFY(page);
        // At 600 the view turns to cards, which is the layout that uses cardAt.
        QTRY_VERIFY(page->rowsView()->isNarrow());
        // Card 1 is the second move, the sale return in Annex.
        const InventoryCard card = page->model()->cardAt(1);
        QCOMPARE(card.title, QString("Item 2 | SKU-2"));
        QCOMPARE(card.trailing, QString("Sale Return"));
        QCOMPARE(card.lines.at(0).text, QString("Annex | 2026-12-13 | 1:05 PM"));
        // Only the start is compared, which leaves the cost figure and its currency out of this
        // test.
        QVERIFY(card.lines.at(1).text.startsWith("Quantity 1.000   Unit Cost "));
    }

    void noMoves()
    {
        // The reply is a bare array without the "results" wrapper; the page must take it as an
        // empty list and not as a failure.
        m_harness.server().on("GET", kMoves, FakeReply::json(200, QJsonArray{}));
        MovementsPage *page = open();
        QVERIFY(page);
        QTRY_VERIFY(findByName<QWidget>(page, "movementsEmpty")->isVisible());
        QVERIFY(showsText(page, "No movements found"));
        QVERIFY(showsText(page, "Adjust the filters to review inventory ledger activity."));
    }

    void failedLoadShowsItsText()
    {
        m_harness.server().on("GET", kMoves,
                              FakeReply::json(500, QJsonObject{{"detail", "Ledger locked."}}));
        MovementsPage *page = open();
        QVERIFY(page);
        QTRY_VERIFY(findByName<QWidget>(page, "movementsError")->isVisible());
        // The panel's text is the "detail" of the server's reply, passed on as it came.
        QCOMPARE(page->error(), std::optional<QString>("Ledger locked."));
        m_harness.server().on(
            "GET", kMoves,
            FakeReply::json(200, page_({move(1, "PURCHASE_IN", "1"), move(2, "SALE_OUT", "-1"),
                                        move(3, "SALE_OUT", "-2")})));
        // The button is looked up inside the movements panel, so another panel's button of the
        // same name cannot be pressed by mistake.
        click(findByName<QWidget>(findByName<QWidget>(page, "movementsError"), "inventoryRetry"));
        // Both conditions are needed: the error can go as soon as the retried load starts, before
        // there are new rows to count.
        QTRY_VERIFY(!page->isLoading() && !page->error());
        QCOMPARE(page->rows().size(), 3);
    }

    // Without warehouses the moves are not asked for; Retry asks for the moves only.
    void failedWarehouseList()
    {
        // The moves would still answer normally, so the failure comes from the warehouse list
        // alone.
        m_harness.server().on("GET", kWarehouses, FakeReply::htmlErrorPage(502));
        MovementsPage *page = open();
        QVERIFY(page);
        QVERIFY(page->error());
        QCOMPARE(m_harness.requestsTo(kMoves).size(), 0);
        click(findByName<QWidget>(findByName<QWidget>(page, "movementsError"), "inventoryRetry"));
        QTRY_VERIFY(!page->isLoading() && !page->error());
        // Still the one request from opening. AdjustmentsPage differs here: its Retry reads the
        // warehouses again.
        QCOMPARE(m_harness.requestsTo(kWarehouses).size(), 1);
        // With no list of names, even warehouse 1 is shown by its number, where a full load shows
        // "Main".
        QCOMPARE(page->model()->cellText(0, page->model()->columnOf("Warehouse")),
                 QString("Warehouse #1"));
    }

    void newestLoadWins()
    {
        MovementsPage *page = open();
        QVERIFY(page);
        // Each type gets its own reply through the query in the path. The first choice answers 400
        // ms late, so its reply comes in after that of the second choice.
        m_harness.server().on(
            "GET", kMoves + "?move_type=SALE_OUT",
            FakeReply::json(200, page_({move(8, "SALE_OUT", "-1")})).delayed(400));
        m_harness.server().on("GET", kMoves + "?move_type=PURCHASE_IN",
                              FakeReply::json(200, page_({move(9, "PURCHASE_IN", "2")})));
        // Created after the opening load, so it counts only the two loads chosen below.
        NetworkWatch watch;
        page->chooseMoveType(QStringLiteral("SALE_OUT"));
        page->chooseMoveType(QStringLiteral("PURCHASE_IN"));
        // Both loads must have ended before the rows are read; checking earlier would pass without
        // the late reply ever having had a chance to replace them.
        QTRY_COMPARE(watch.finished(kMoves), 2);
        QCOMPARE(page->rows().size(), 1);
        // Move 9 belongs to PURCHASE_IN, the later choice; move 8 here would mean that the slow,
        // older reply had won.
        QCOMPARE(page->rows().first().value("id").toInt(), 9);
        QVERIFY(!page->isLoading());
    }

    void screenshots_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("dark");
        // 600 pictures the cards and 1400 the table, each in light and dark.
        for (const int width : {600, 1400})
            for (const bool dark : {false, true})
                QTest::addRow("%d_%s", width, dark ? "dark" : "light") << width << dark;
    }
    void screenshots()
    {
        QFETCH(int, width);
        QFETCH(bool, dark);
        useAppearance(dark);
        MovementsPage *page = open(true, width);
        QVERIFY(page);
        QTRY_VERIFY(page->rowsView()->isVisible());
        // Laid out at its width before the picture is taken.
        QTRY_VERIFY(page->rowsView()->width() > width / 2);
        // A search text makes the Clear button appear, so the picture includes it.
        page->setSearchText(QStringLiteral("cola"));
        QTRY_VERIFY(findByName<QWidget>(page, "movementsClearFilters")->isVisible());
        InventoryPagesHarness::settle();
        // An empty result means no picture was saved, and that fails the test.
        QVERIFY(!saveScreenshot(m_harness.scope(), QStringLiteral("inventory_movements_%1_%2")
                                                       .arg(width)
                                                       .arg(dark ? "dark" : "light"))
                     .isEmpty());
    }

    void filterDialogScreenshot()
    {
        MovementsPage *page = open(true, 1000);
        QVERIFY(page);
        // Warehouse first, then product, for the same reason as in filtersLoadAtOnce: the reverse
        // order would leave the picture without a product.
        page->chooseWarehouse(1);
        page->chooseProduct(11, QStringLiteral("Item 1"));
        page->showFilterDialog();
        QTRY_VERIFY(page->filterDialog() && page->filterDialog()->isVisible());
        InventoryPagesHarness::settle();
        QVERIFY(!saveScreenshot(page->filterDialog(), "inventory_movement_filters").isEmpty());
        page->filterDialog()->reject();
        // The page lets go of the dialog some time after reject(), so the test waits for that
        // before it ends.
        QTRY_VERIFY(!page->filterDialog());
    }

private:
    // In the tests a local variable called page hides the helper of that name, so replies built
    // after that variable is declared go through this.
    static QJsonObject page_(const QJsonArray &rows) { return mirvanto::test::page(rows); }
};

MIRVANTO_TEST_MAIN(TestMovementsPage)
#include "tst_movements_page.moc"
