// The warehouses page against the fake server: the rows as read from lenient replies, the
// active switch (request, toast, reload; failure keeps the state), the create sheet (checks,
// body, reload), opening a warehouse's balances, the empty and failed loads, the newest load
// winning, and screenshots.

#include "features/admin/inventory/inventory_floating_action.h"
#include "features/admin/inventory/inventory_page.h"
#include "features/admin/inventory/pages/create_warehouse_sheet.h"
#include "features/admin/inventory/pages/warehouses_page.h"
#include "inventory/pages/inventory_pages_test_support.h"
#include "platform/dialogs.h"
#include "shared/ui/tillora_button.h"
#include "shared/ui/tillora_label.h"
#include "shared/ui/tillora_switch.h"
#include "shared/ui/tillora_text_field.h"
#include "shared/ui/tillora_toasts.h"
#include "support/fit_check.h"
#include "support/network_watch.h"
#include "support/test_main.h"

#include <QJsonDocument>
#include <QLineEdit>

using namespace mirvanto;
using namespace mirvanto::test;

namespace {

// List path for the GET loads and the create POST. The switch tests append an id and a slash to
// it, giving "inventory/warehouses/1/", so the slash at its end has to stay.
const QString kWarehouses = QStringLiteral("inventory/warehouses/");

// Reads the text from the toast's "message" property. With no toast up it gives an empty string,
// so QTRY_COMPARE can poll it before the toast appears.
QString toastMessage()
{
    QWidget *toast = TilloraToasts::activeToast();
    return toast ? toast->property("message").toString() : QString();
}

// A null row or a missing label gives an empty string, so a wrong row index shows up as a failed
// comparison instead of a crash.
QString labelOf(QWidget *row, const QString &name)
{
    auto *label = row ? row->findChild<TilloraLabel *>(name) : nullptr;
    return label ? label->plainText() : QString();
}

// A body that isn't a JSON object gives an empty object, which then fails the exact comparisons
// below.
QJsonObject bodyOf(const FakeRequest &request)
{
    return QJsonDocument::fromJson(request.body).object();
}

} // namespace

class TestWarehousesPage : public mirvanto::test::TestCase
{
    Q_OBJECT

private:
    InventoryPagesHarness m_harness;
    // Ids passed to the page's open callback, in click order. Cleared in setUp because Qt Test
    // runs the test functions on one object.
    QList<qint64> m_opened;

protected:
    void setUp() override
    {
        QVERIFY(m_harness.start());
        m_opened.clear();
        // Row 0 is complete, row 1 has a text id, an empty code and no name, and row 2 lacks both
        // code and is_active. Tests that need another reply register the same route again, and the
        // later reply takes over.
        m_harness.server().on(
            "GET", kWarehouses,
            FakeReply::json(
                200,
                page({QJsonObject{
                          {"id", 1}, {"name", "Main Store"}, {"code", "WH-A"}, {"is_active", true}},
                      QJsonObject{{"id", "2"}, {"code", ""}, {"is_active", false}},
                      QJsonObject{{"id", 3}, {"name", "Annex"}}})));
    }
    void tearDown() override { m_harness.stop(); }

    // Shows the page and waits for its first load to end, well or badly: failedLoadRetries gets
    // its page from here too. Null means the load didn't end in time, so callers check the result
    // before using it.
    WarehousesPage *open(bool canManage = true, int width = 1000)
    {
        auto *page = m_harness.show(
            new WarehousesPage(canManage, [this](qint64 id) { m_opened << id; }), width);
        if (!waitFor([&] { return !page->isLoading(); })) return nullptr;
        return page;
    }

    // The index is the position in the list, counted from 0, and not the warehouse id: row 1 of
    // the standard reply has id 2.
    QWidget *row(WarehousesPage *page, int index)
    {
        return findByName<QWidget>(page, QStringLiteral("warehouseRow%1").arg(index));
    }

private Q_SLOTS:
    // Missing name and missing is_active read as "Warehouse" and active; an empty code stays
    // empty; a missing one shows "-".
    void rowsReadLenientReplies()
    {
        WarehousesPage *page = open();
        QVERIFY(page);
        // The order is asked of the server. The page keeps the order of the reply: "Main Store"
        // stays in row 0, ahead of "Annex" in row 2.
        QCOMPARE(m_harness.requestsTo(kWarehouses).first().queryValue("ordering"), QString("name"));
        QCOMPARE(labelOf(row(page, 0), "warehouseTitle"), QString("Main Store"));
        QCOMPARE(labelOf(row(page, 0), "warehouseCode"), QString("Code: WH-A"));
        QCOMPARE(labelOf(row(page, 0), "warehouseState"), QString("Active"));
        QCOMPARE(labelOf(row(page, 1), "warehouseTitle"), QString("Warehouse"));
        QCOMPARE(labelOf(row(page, 1), "warehouseCode"), QString("Code: "));
        QCOMPARE(labelOf(row(page, 1), "warehouseState"), QString("Inactive"));
        // The state is shown twice, as text and as a switch, and both have to agree with
        // is_active.
        QVERIFY(!findByName<TilloraSwitch>(row(page, 1), "warehouseSwitch")->isChecked());
        QCOMPARE(labelOf(row(page, 2), "warehouseCode"), QString("Code: -"));
        QCOMPARE(labelOf(row(page, 2), "warehouseState"), QString("Active"));
        QVERIFY(findByName<TilloraSwitch>(row(page, 2), "warehouseSwitch")->isChecked());
        QVERIFY(findByName<TilloraSwitch>(row(page, 2), "warehouseSwitch")->isEnabled());
        QVERIFY(page->page()->floatingAction());
    }

    // A text id holding a whole number opens like a number (a list with a row of no valid id is
    // a failed load: tst_inventory_list_failures).
    void rowsOpenTheirBalances()
    {
        WarehousesPage *page = open(false);
        QVERIFY(page);
        // Clicked in the order 1, 2, 0, so the expected ids 2, 3, 1 show that a click reports the
        // id of its own row and not a position.
        click(row(page, 1));
        click(row(page, 2));
        click(row(page, 0));
        QCOMPARE(m_opened, (QList<qint64>{2, 3, 1}));
        // Without the right the switches are read-only and nothing creates.
        QVERIFY(!findByName<TilloraSwitch>(row(page, 0), "warehouseSwitch")->isEnabled());
        QVERIFY(!page->page()->floatingAction());
    }

    // Row 0 loads active, so a click asks for false; row 1 loads inactive, so a click asks for
    // true.
    void toggle_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<bool>("sent");
        QTest::addColumn<QString>("toast");
        QTest::newRow("off") << 0 << false << "Warehouse deactivated";
        QTest::newRow("on") << 1 << true << "Warehouse activated";
    }
    void toggle()
    {
        QFETCH(int, row);
        QFETCH(bool, sent);
        QFETCH(QString, toast);
        WarehousesPage *page = open();
        QVERIFY(page);
        // Row 0 has id 1 and row 1 has id 2, so "off" patches "inventory/warehouses/1/" and "on"
        // patches "inventory/warehouses/2/".
        const QString path = kWarehouses + (row == 0 ? "1/" : "2/");
        // The reply carries just the id, so the toast's wording can't come from an is_active in
        // it.
        m_harness.server().on("PATCH", path, FakeReply::json(200, QJsonObject{{"id", row + 1}}));
        // The fetched number "row" hides the helper of the same name, hence this->.
        auto *toggle = findByName<TilloraSwitch>(this->row(page, row), "warehouseSwitch");
        click(toggle);
        // The switch keeps the loaded state until the reload brings the new one.
        QCOMPARE(toggle->isChecked(), !sent);
        QTRY_COMPARE(m_harness.server().requestsTo("PATCH", path).size(), 1);
        // Whole objects are compared, so a PATCH that sent further fields, such as the name, would
        // fail here.
        QCOMPARE(bodyOf(m_harness.server().requestsTo("PATCH", path).first()),
                 (QJsonObject{{"is_active", sent}}));
        QTRY_COMPARE(toastMessage(), toast);
        // One GET came from open(); the second is the reload after the change.
        QTRY_COMPARE(m_harness.requestsTo(kWarehouses).size(), 2);
    }

    // The server's "detail" text reaches the user behind "Error: ". The switch stays on, and the
    // GET count stays at the one from open(), as a refused change starts no reload.
    void failedToggleKeepsTheState()
    {
        WarehousesPage *page = open();
        QVERIFY(page);
        m_harness.server().on("PATCH", kWarehouses + "1/",
                              FakeReply::json(400, QJsonObject{{"detail", "Stock is held here."}}));
        auto *toggle = findByName<TilloraSwitch>(row(page, 0), "warehouseSwitch");
        click(toggle);
        QTRY_COMPARE(toastMessage(), QString("Error: Stock is held here."));
        QVERIFY(toggle->isChecked());
        QCOMPARE(m_harness.requestsTo(kWarehouses).size(), 1);
    }

    // A blank name is refused; a blank code is left out; saving closes the sheet.
    void fits_data() { addFitRows(FitRows::widthsInOne); }
    // Checks the page first and then the create sheet, in the appearance of the data row. A page
    // that doesn't fit ends the test before the sheet is built.
    void fits()
    {
        QFETCH(bool, dark);
        // Has to be a named object: a temporary would be destroyed at the end of this line, before
        // the page is built.
        const InAppearance appearance(dark);
        WarehousesPage *page = open(true, fitWidths().first());
        QVERIFY(page);
        if (!checkFitsAtEveryWidth(m_harness.scope(), QStringLiteral("fit_inventory_warehouses"),
                                   900, dark))
            return;
        // Sets a known width again before the sheet opens, whatever size the width checks left
        // behind.
        m_harness.scope()->resize(fitWidths().first(), 900);
        auto *sheet = new CreateWarehouseSheet(page);
        sheet->open();
        checkFitsAtEveryWidth(sheet, QStringLiteral("fit_inventory_new_warehouse"), 800, dark);
        // The sheet goes while the page it was built with still exists, before tearDown stops the
        // harness.
        delete sheet;
    }

    // Drives the sheet directly, without the page's action, so its result and its saving state can
    // be read between the steps.
    void createSheetChecksAndSends()
    {
        WarehousesPage *page = open();
        QVERIFY(page);
        m_harness.server().on("POST", kWarehouses, FakeReply::json(201, QJsonObject{{"id", 9}}));
        auto *sheet = new CreateWarehouseSheet(page);
        sheet->open();
        // Three spaces count as no name: the field shows its error and no POST goes out.
        typeText(sheet->nameField()->lineEdit(), "   ");
        click(sheet->saveButton());
        QCOMPARE(sheet->nameField()->errorText(), std::optional<QString>("Enter a warehouse name"));
        QCOMPARE(m_harness.server().requestsTo("POST", kWarehouses).size(), 0);

        typeText(sheet->nameField()->lineEdit(), "  Depot ");
        typeText(sheet->codeField()->lineEdit(), "   ");
        // The sheet starts with the warehouse active; this click turns it off, which is why the
        // body below holds is_active false.
        click(sheet->activeSwitch());
        click(sheet->saveButton());
        // Read before waiting for the reply: the click itself starts the saving state, and the
        // disabled button keeps a second click from sending the warehouse twice.
        QVERIFY(sheet->isSaving());
        QVERIFY(!sheet->saveButton()->isEnabled());
        QCOMPARE(sheet->saveButton()->label(), QString("Saving..."));
        // A new QDialog's result is Rejected, so this waits until the successful save has accepted
        // the sheet.
        QTRY_COMPARE(sheet->result(), int(QDialog::Accepted));
        // "  Depot " arrives trimmed, and a code of spaces leaves no "code" key at all; an empty
        // one would fail the comparison.
        QCOMPARE(bodyOf(m_harness.server().requestsTo("POST", kWarehouses).first()),
                 (QJsonObject{{"name", "Depot"}, {"is_active", false}}));
        delete sheet;
    }

    // A failed save keeps the sheet open with its inputs; the page reloads only after a save.
    void createFromThePage()
    {
        WarehousesPage *page = open();
        QVERIFY(page);
        m_harness.server().on("POST", kWarehouses,
                              FakeReply::json(400, QJsonObject{{"name", QJsonArray{"Taken."}}}));
        bool failedOnce = false;
        // Handles the dialog that the page opens. The lambda holds references to locals, so
        // failedOnce is declared before the responder and outlives it. A failed check in here
        // leaves just the lambda, so the flag stays false and the wait after the click reports it.
        DialogResponder::Scope responder([&](QDialog *dialog) {
            auto *sheet = qobject_cast<CreateWarehouseSheet *>(dialog);
            QVERIFY(sheet);
            typeText(sheet->nameField()->lineEdit(), "Depot");
            typeText(sheet->codeField()->lineEdit(), " WH-D ");
            click(sheet->saveButton());
            // The second attempt may start only once the first has ended, as the button is
            // disabled while saving.
            QVERIFY(waitFor([&] { return !sheet->isSaving(); }));
            QVERIFY(toastMessage().startsWith("Error: "));
            QCOMPARE(sheet->nameField()->text(), QString("Depot"));
            QVERIFY(sheet->isVisible());
            failedOnce = true;
            // Replaces the 400 reply, so the second click on the same sheet, with the same inputs,
            // succeeds.
            m_harness.server().on("POST", kWarehouses,
                                  FakeReply::json(201, QJsonObject{{"id", 9}}));
            click(sheet->saveButton());
        });
        click(page->page()->floatingAction());
        QTRY_VERIFY(failedOnce);
        // The load from open() plus the reload after the successful save; the failed attempt adds
        // none.
        QTRY_COMPARE(m_harness.requestsTo(kWarehouses).size(), 2);
        // The last POST is the successful one; " WH-D " was trimmed before sending.
        QCOMPARE(bodyOf(m_harness.server().requestsTo("POST", kWarehouses).last())
                     .value("code")
                     .toString(),
                 QString("WH-D"));
    }

    void empty_data()
    {
        QTest::addColumn<bool>("canManage");
        QTest::newRow("may manage") << true;
        QTest::newRow("read-only") << false;
    }
    void empty()
    {
        QFETCH(bool, canManage);
        // Registered before open(), so the first load already gets the empty list. "page" is still
        // the free function here; the local declared next hides it.
        m_harness.server().on("GET", kWarehouses, FakeReply::json(200, page({})));
        WarehousesPage *page = open(canManage);
        QVERIFY(page);
        QTRY_VERIFY(findByName<QWidget>(page, "warehousesEmpty")->isVisible());
        QVERIFY(showsText(page, "No warehouses yet"));
        // Without the right the button isn't built at all, rather than hidden: findChild would
        // find a hidden one too.
        QCOMPARE(page->findChild<QWidget *>("newWarehouseButton") != nullptr, canManage);
        QCOMPARE(page->page()->floatingAction() != nullptr, canManage);
    }

    void failedLoadRetries()
    {
        m_harness.server().on("GET", kWarehouses,
                              FakeReply::json(503, QJsonObject{{"detail", "Try later."}}));
        WarehousesPage *page = open();
        QVERIFY(page);
        QTRY_VERIFY(findByName<QWidget>(page, "warehousesError")->isVisible());
        QCOMPARE(page->error(), std::optional<QString>("Try later."));
        // The good reply has to be in place before the click, since the retry sends its request to
        // the same route.
        m_harness.server().on(
            "GET", kWarehouses,
            FakeReply::json(200, page_({warehouseRow(1, "Main"), warehouseRow(2, "Annex"),
                                        warehouseRow(3, "Depot")})));
        // Looked up inside the error panel, so a widget of the same name elsewhere on the page
        // can't be clicked instead.
        click(findByName<QWidget>(findByName<QWidget>(page, "warehousesError"), "inventoryRetry"));
        // Waits for both: right after the click the page may not be loading yet, but then the old
        // error is still set.
        QTRY_VERIFY(!page->isLoading() && !page->error());
        QCOMPARE(page->warehouses().size(), 3);
    }

    // Starts a slow load, then a fast one. The slow reply comes in last and must not replace the
    // newer rows.
    void newestLoadWins()
    {
        WarehousesPage *page = open();
        QVERIFY(page);
        m_harness.server().on("GET", kWarehouses,
                              FakeReply::json(200, page_({warehouseRow(7, "Old")})).delayed(400));
        NetworkWatch watch;
        page->reload();
        // The slow request must have reached the server before the route changes, or it would get
        // the "New" reply as well and nothing would be tested.
        QTRY_COMPARE(m_harness.requestsTo(kWarehouses).size(), 2);
        m_harness.server().on("GET", kWarehouses,
                              FakeReply::json(200, page_({warehouseRow(8, "New")})));
        page->reload();
        // Waits for the slow load too; checking after the fast one alone would pass before the old
        // reply had its chance to overwrite the list.
        QTRY_COMPARE(watch.finished(kWarehouses), 2);
        QCOMPARE(page->warehouses().size(), 1);
        QCOMPARE(page->warehouses().first().value("name").toString(), QString("New"));
    }

    // Two widths in two appearances give four rows, named like "420_light" and "1100_dark".
    void screenshots_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("dark");
        for (const int width : {420, 1100})
            for (const bool dark : {false, true})
                QTest::addRow("%d_%s", width, dark ? "dark" : "light") << width << dark;
    }
    void screenshots()
    {
        QFETCH(int, width);
        QFETCH(bool, dark);
        // Set before the page is built, so it is created in the appearance it is pictured in.
        useAppearance(dark);
        WarehousesPage *page = open(true, width);
        QVERIFY(page);
        QTRY_VERIFY(findByName<QWidget>(page, "warehousesList")->isVisible());
        InventoryPagesHarness::settle();
        QVERIFY(!saveScreenshot(m_harness.scope(), QStringLiteral("inventory_warehouses_%1_%2")
                                                       .arg(width)
                                                       .arg(dark ? "dark" : "light"))
                     .isEmpty());
    }

private:
    // Inside the tests a local called "page" hides the free function, so this wrapper reaches it
    // by its full name.
    static QJsonObject page_(const QJsonArray &rows) { return mirvanto::test::page(rows); }
};

MIRVANTO_TEST_MAIN(TestWarehousesPage)
#include "tst_warehouses_page.moc"
