// Stock counts: titles and generated titles, statuses, the counted value, the quantity input,
// line normalisation, the items table (sort, search, paging, the value summary), the upload
// preview and the reload after an upload, the detail page's actions against the fake server,
// and screenshots.

#include "core/theme/theme_controller.h"
#include "features/admin/inventory/documents/count_detail_page.h"
#include "features/admin/inventory/documents/count_items_model.h"
#include "features/admin/inventory/documents/count_items_table.h"
#include "features/admin/inventory/documents/count_text.h"
#include "features/admin/inventory/documents/counts_page.h"
#include "features/admin/inventory/documents/new_count_sheet.h"
#include "features/admin/inventory/documents/stock_status_pill.h"
#include "features/admin/inventory/inventory_currency.h"
#include "features/admin/inventory/inventory_floating_action.h"
#include "features/admin/inventory/pages/inventory_filter_select.h"
#include "features/admin/inventory/widgets/count_upload_excel_popup.h"
#include "inventory/pages/inventory_pages_test_support.h"
#include "platform/dialogs.h"
#include "platform/xlsx/xlsx_writer.h"
#include "shared/ui/tillora_button.h"
#include "shared/ui/tillora_icon_button.h"
#include "shared/ui/tillora_text_field.h"
#include "shared/ui/tillora_toasts.h"
#include "support/appearance.h"
#include "support/fit_check.h"
#include "support/test_main.h"
#include "support/theme_follow.h"

#include <QFontMetrics>
#include <QHash>
#include <QHeaderView>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScopeGuard>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <memory>

using namespace mirvanto;
using namespace mirvanto::test;

namespace {

QJsonObject countLine(int i)
{
    return QJsonObject{
        {"product", 100 + i},
        {"product_name",
         QStringLiteral("Item %1 - %2").arg(i, 2, 10, QChar('0')).arg(i % 2 ? "PK" : "Fresh")},
        {"product_sku", QStringLiteral("SKU-%1").arg(i)},
        {"barcode", QStringLiteral("95%1").arg(i, 4, 10, QChar('0'))},
        {"category_name", i % 3 ? "Grocery" : "Drinks"},
        {"system_qty_snapshot", QString::number(i % 7 + 3)},
        {"qty_counted", i % 7 + 3 + (i % 3) - 1},
        {"avg_cost", 1.25 + i % 4}};
}

QJsonArray countLines(int n)
{
    QJsonArray out;
    for (int i = 0; i < n; ++i)
        out.append(countLine(i));
    return out;
}

// Reads the message from the toast's "message" property, so the test does not depend on how the
// toast is built. With no toast showing the result is an empty string, which lets a QTRY loop poll
// it before the toast appears.
QString toastText()
{
    QWidget *toast = TilloraToasts::activeToast();
    return toast ? toast->property("message").toString() : QString();
}

// The server replies need a QJsonArray while the table's setLines takes a list of objects, so this
// bridges the two. Order and length stay the same; an entry that is no object would become an
// empty object.
QList<QJsonObject> objects(const QJsonArray &rows)
{
    QList<QJsonObject> out;
    for (const QJsonValue &v : rows)
        out << v.toObject();
    return out;
}

// A count as the server sends it, with id 12 unless a caller overwrites it. Its name is the
// generated one for that id, so the title shown falls through to the note, "Shelf A". Tests that
// want the plain "Stock Count" title blank the note, and tests that need other ids insert them
// afterwards.
QJsonObject count(const QString &status, const QJsonArray &items = {})
{
    return QJsonObject{{"id", 12},
                       {"status", status},
                       {"warehouse", 7},
                       {"warehouse_name", "Main Store"},
                       {"count_name", "Stock Count #12"},
                       {"note", "Shelf A"},
                       {"started_at", "2025-03-07T14:05:00Z"},
                       {"items", items}};
}

// Builds real xlsx bytes in memory, one sheet for each outer entry and one row for each inner one.
// An entry without rows still adds its sheet, which is how the empty sheet case is made. Rows may
// differ in length, and that is what the ragged preview case relies on.
QByteArray workbook(const QList<QList<XlsxRow>> &sheets)
{
    XlsxWriter writer;
    for (int s = 0; s < sheets.size(); ++s) {
        // Sheet names count from 1 while s counts from 0; the index returned by addSheet is what
        // writeRow needs.
        const int sheet = writer.addSheet(QStringLiteral("Sheet%1").arg(s + 1));
        for (int r = 0; r < sheets.at(s).size(); ++r)
            writer.writeRow(sheet, r, sheets.at(s).at(r));
    }
    return writer.finish();
}

} // namespace

// The tests fall into two kinds: plain calls to the text, row and table classes, and pages shown
// in the harness that talk to its fake server. For the second kind the replies must be registered
// before the page is shown, since the page starts loading by itself. A function with the suffix
// _data supplies the rows for the test of the same name, and Qt Test runs that test once for each
// row.
class TestInventoryCounts : public mirvanto::test::TestCase
{
    Q_OBJECT

private:
    // Holds the fake server and the scope widget the pages are shown in. It is started and stopped
    // by setUp and tearDown, so replies and recorded requests are meant to belong to a single
    // test.
    InventoryPagesHarness m_harness;

protected:
    // QVERIFY records the failure if the harness cannot start; the page tests have no server to
    // talk to without it.
    void setUp() override { QVERIFY(m_harness.start()); }
    void tearDown() override
    {
        // Dialog answers are dropped before the harness goes, so a dialog that opens while the
        // pages are torn down is not answered by a handler whose captured locals are gone.
        DialogResponder::clear();
        m_harness.stop();
    }

    // The counts list: one count of each status (ids 1 to 4, labelled, the second with `note`);
    // count 12 in review with 60 lines.
    void serveCountsOfEachStatus(const char *note)
    {
        QJsonArray counts;
        const QStringList statuses{"DRAFT", "COUNTING", "REVIEW", "APPLIED"};
        // The counts get 0, 3, 6 and 9 lines, so the list is also drawn with a count that has no
        // items.
        for (int i = 0; i < 4; ++i) {
            QJsonObject c = count(statuses.at(i), countLines(i * 3));
            c.insert("id", i + 1);
            // Turns "COUNTING" into "Counting": the first letter stays and the rest is
            // lower-cased.
            c.insert("status_label", statuses.at(i).left(1) + statuses.at(i).mid(1).toLower());
            c.insert("note", i == 1 ? note : "");
            counts.append(c);
        }
        // Count 12 is not among the four in the list. The tests open it by its id, so its detail
        // can have a status and a length of its own without changing the list.
        m_harness.server().on("GET", "inventory/counts/", FakeReply::json(200, counts));
        m_harness.server().on("GET", "inventory/counts/12/",
                              FakeReply::json(200, count("REVIEW", countLines(60))));
    }

private Q_SLOTS:
    // ---- Texts -------------------------------------------------------------------------------

    void titles_data()
    {
        QTest::addColumn<QJsonObject>("record");
        QTest::addColumn<QString>("title");
        // The note holds the generated name of this very id in another case, so it is no title of
        // its own and the plain "Stock Count" is shown.
        QTest::newRow("only the generated name")
            << QJsonObject{{"id", 12}, {"note", "Stock count #12"}} << "Stock Count";
        // Both the short form "Count #12" and the long form count as generated, and blanks around
        // and between the words do not matter.
        QTest::newRow("generated in any case and spacing")
            << QJsonObject{{"id", 12}, {"count_name", "  COUNT   #12 "}} << "Stock Count";
        // The trailing letter makes the text differ from the generated name for id 12, so it is
        // kept as something a person typed.
        QTest::newRow("another number is a title")
            << QJsonObject{{"id", 12}, {"count_name", "Count #12b"}} << "Count #12b";
        QTest::newRow("blank name, the note")
            << QJsonObject{{"id", 3}, {"count_name", " "}, {"note", "Shelf A"}} << "Shelf A";
        // Without an id there is no number to compare with, so even a text that looks like the
        // start of a generated name is shown as it is. This row also reads the title from the
        // "name" key.
        QTest::newRow("no id, nothing is generated")
            << QJsonObject{{"name", "Stock Count #"}} << "Stock Count #";
        QTest::newRow("nothing") << QJsonObject{{"id", 1}} << "Stock Count";
    }
    void titles()
    {
        QFETCH(QJsonObject, record);
        QFETCH(QString, title);
        QCOMPARE(count_text::title(record), title);
    }

    // The Draft pill reads on either theme's card: dark ink in the light theme, the dark
    // theme's own (light) text colour in the dark one.
    void draftPillReadsInBothThemes()
    {
        // Compared before the appearance is switched, so this line needs the light theme to be in
        // force when the test starts.
        QCOMPARE(count_text::detailLook("DRAFT").text, QColor(0xFF1F2937));
        // The guard is set up before the switch to dark: a failing QCOMPARE returns at once, and
        // without the guard the tests after it would run in the dark theme.
        const auto light = qScopeGuard([] { useAppearance(false); });
        useAppearance(true);
        const QColor ink = count_text::detailLook("DRAFT").text;
        QCOMPARE(ink, ThemeController::theme().textColor);
        // QColor's lightness runs from 0 to 255, so a value above 160 means a clearly light ink
        // and not merely a different one.
        QVERIFY(ink.lightness() > 160);
    }

    // The colours passed in are arbitrary values, chosen so that a result can be traced to its
    // argument. "counting" in lower case still finds its own blue, REVIEW takes the secondary
    // colour, and an unknown status takes the muted one.
    void statusesAndWarehouses()
    {
        const QColor secondary(0xFF123456);
        const QColor muted(0xFF777777);
        QCOMPARE(count_text::listColor("counting", secondary, muted), QColor(0xFF2563EB));
        QCOMPARE(count_text::listColor("REVIEW", secondary, muted), secondary);
        QCOMPARE(count_text::listColor("LOST", secondary, muted), muted);
        QCOMPARE(count_text::detailLook("counting").label, QString("Counting"));
        // The detail look has no wording of its own for this status, so the text passed in comes
        // back unchanged as the label.
        QCOMPARE(count_text::detailLook("CANCELLED").label, QString("CANCELLED"));
        QCOMPARE(count_text::listLabel(
                     QJsonObject{{"status", "COUNTING"}, {"status_label", "Counting"}}),
                 QString("Counting"));
        // A blank name does not count as a name: the text falls back to the warehouse number. The
        // next two cases read the name from a nested warehouse object and end with a dash when
        // there is nothing to show.
        QCOMPARE(count_text::warehouseText(QJsonObject{{"warehouse_name", " "}, {"warehouse", 3}}),
                 QString("Warehouse #3"));
        QCOMPARE(count_text::warehouseText(QJsonObject{{"warehouse", QJsonObject{{"name", "A"}}}}),
                 QString("A"));
        QCOMPARE(count_text::warehouseText(QJsonObject{}), QString("-"));
    }

    // The total must hold for records with no items, for lines with and without a value of their
    // own, and for entries that are no object.
    void countedValue()
    {
        QCOMPARE(count_text::countedValueTotal(QJsonObject{}), Decimal());
        // The first line's value is 0, so it is worked out as 4 x 2.5 = 10. The second is a
        // grouped text and reads as 1000.10, and the bare 7 adds nothing. The sum is 1010.10,
        // whose text drops the last zero.
        const QJsonObject record{
            {"items",
             QJsonArray{QJsonObject{{"counted_value", 0}, {"qty_counted", 4}, {"avg_cost", 2.5}},
                        QJsonObject{{"counted_value", "1,000.10"}}, 7}}};
        QCOMPARE(count_text::countedValueTotal(record).toText(), QString("1010.1"));
    }

    // An empty "parsed" column stands for a refusal, so a refused row also leaves "json" empty.
    // Zero is refused in both spellings, just like an empty, negative or non-numeric text.
    void quantityInput_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("parsed"); // empty: refused
        QTest::addColumn<QString>("json");
        QTest::newRow("grouped decimal") << "1,234.5"
                                         << "1234.5"
                                         << "1234.5";
        QTest::newRow("whole") << "12"
                               << "12"
                               << "12";
        QTest::newRow("zero") << "0"
                              << ""
                              << "";
        QTest::newRow("zero decimals") << "0.000"
                                       << ""
                                       << "";
        QTest::newRow("empty") << ""
                               << ""
                               << "";
        QTest::newRow("negative") << "-3"
                                  << ""
                                  << "";
        QTest::newRow("letters") << "abc"
                                 << ""
                                 << "";
    }
    // Parses the typed text, then turns the result into the JSON value that is sent, so that
    // grouping commas and the exact decimal survive both steps.
    void quantityInput()
    {
        QFETCH(QString, typed);
        QFETCH(QString, parsed);
        QFETCH(QString, json);
        const auto qty = count_text::parseQuantity(typed);
        QCOMPARE(qty.has_value(), !parsed.isEmpty());
        // A refused text has no quantity to look at further; going on would read an empty
        // optional.
        if (!qty) return;
        QCOMPARE(qty->toText(), parsed);
        const QJsonValue wire = count_text::quantityJson(*qty);
        // The quantity has to be a JSON number and not a text. Fifteen significant digits are as
        // many as a double keeps for sure, so 1234.5 prints back without rounding noise.
        QVERIFY(wire.isDouble());
        QCOMPARE(QString::number(wire.toDouble(), 'g', 15), json);
    }

    // Trailing zeros go, thousands are grouped, and at most four decimals stay: 0.12345 becomes
    // 0.1235, rounded up at the half. A text that is no number gives an empty string and not a
    // zero.
    void quantityFormatting()
    {
        QCOMPARE(count_text::formatQuantity("1234.5000"), QString("1,234.5"));
        QCOMPARE(count_text::formatQuantity("1234567"), QString("1,234,567"));
        QCOMPARE(count_text::formatQuantity("0.12345"), QString("0.1235"));
        QCOMPARE(count_text::formatQuantity("many"), QString());
    }

    // ---- Normalisation -------------------------------------------------------------------------

    void normalisation_data()
    {
        QTest::addColumn<QJsonObject>("line");
        QTest::addColumn<QString>("product");
        QTest::addColumn<QString>("system");
        QTest::addColumn<QString>("counted");
        QTest::addColumn<QString>("diff");
        QTest::addColumn<QString>("countedValue");
        // The name comes from the nested product object and loses its "#12" tail. The difference
        // is 10 - 12.5 = -2.5, and the counted value stays 0 because the line carries no cost.
        QTest::newRow("name through the product object")
            << QJsonObject{{"product", QJsonObject{{"name", "Sugar 1kg #12"}}},
                           {"system_qty_snapshot", "12.5"},
                           {"qty_counted", 10}}
            << "Sugar 1kg"
            << "12.5"
            << "10"
            << "-2.5"
            << "0";
        // The rows take no grouped numbers, unlike the quantity field and the counted value total:
        // "1,234" is passed over and the quantity becomes 0. The pack size after the dash is cut
        // from the name.
        QTest::newRow("a grouped text reads as nothing")
            << QJsonObject{{"product_name", "Cola 330ml - 24PK"}, {"qty_counted", "1,234"}}
            << "Cola 330ml"
            << "0"
            << "0"
            << "0"
            << "0";
        // A counted value of 0 is replaced by quantity times cost, 4 x 2.5 = 10. With no system
        // quantity the system side is 0, so the whole counted 4 is the difference.
        QTest::newRow("value from quantity and cost") << QJsonObject{{"name", "Rice - Grains"},
                                                                     {"category_name", "grains"},
                                                                     {"counted_value", 0},
                                                                     {"avg_cost", 2.5},
                                                                     {"qty_counted", 4}}
                                                      << "Rice"
                                                      << "0"
                                                      << "4"
                                                      << "4"
                                                      << "10";
        // "5kg" is part of the product's name and must not be cut as "24PK" is. The line also uses
        // the short keys "system" and "counted", the latter as text, and gives 3 - 2 = 1.
        QTest::newRow("a tail in lower case stays")
            << QJsonObject{{"product_name", "Rice - 5kg"}, {"system", 2}, {"counted", "3"}}
            << "Rice - 5kg"
            << "2"
            << "3"
            << "1"
            << "0";
    }
    // Reads the line through CountItemRow::from, the same entry the later tests use as their
    // reference, and compares decimals by their text so that trailing zeros would show up as a
    // difference.
    void normalisation()
    {
        QFETCH(QJsonObject, line);
        QFETCH(QString, product);
        QFETCH(QString, system);
        QFETCH(QString, counted);
        QFETCH(QString, diff);
        QFETCH(QString, countedValue);
        const CountItemRow row = CountItemRow::from(line, 0);
        QCOMPARE(row.product().toString(), product);
        QCOMPARE(row.system.toText(), system);
        QCOMPARE(row.counted.toText(), counted);
        QCOMPARE(row.diff.toText(), diff);
        QCOMPARE(row.countedValue.toText(), countedValue);
    }

    // Each field's fallbacks in order: a blank, null or missing key gives way to the next, a
    // number or flag reads as its text, and a number key holding no plain number gives way too.
    void fieldFallbacks_data()
    {
        QTest::addColumn<QJsonObject>("line");
        // product, sku, barcode, category, note, system, counted, avg cost, system value,
        // counted value, diff value, search text
        QTest::addColumn<QStringList>("fields");
        // The values are worked out from the nested cost: system 4 x 2.5 = 10, counted 3 x 2.5 =
        // 7.5, and their difference -2.5. The numeric barcode reads as "4006", and the search text
        // is name, SKU, barcode and category in lower case with a blank between them.
        QTest::newRow("all through the nested objects")
            << QJsonObject{{"product", QJsonObject{{"name", "Tea"},
                                                   {"sku", "T-1"},
                                                   {"barcode", 4006},
                                                   {"category", QJsonObject{{"name", "Drinks"}}},
                                                   {"avg_cost", "2.5"}}},
                           {"system", 4},
                           {"counted", "3"}}
            << QStringList{"Tea", "T-1", "4006", "Drinks", "",     "4",
                           "3",   "2.5", "10",   "7.5",    "-2.5", "tea t-1 4006 drinks"};
        // Here "product" is a bare id, so the paths through it find nothing and the product data
        // object supplies barcode, category and cost. The missing SKU still keeps its place in the
        // search text, which is why two blanks stand between "rice" and "777".
        QTest::newRow("the product data object last")
            << QJsonObject{{"product", 5},
                           {"name", "Rice"},
                           {"product_data",
                            QJsonObject{{"barcode", "777"},
                                        {"category", QJsonObject{{"name", "Grains"}}},
                                        {"avg_cost", 1}}},
                           {"snapshot", "2"},
                           {"qty_counted", 2}}
            << QStringList{"Rice", "",  "777", "Grains", "",  "2",
                           "2",    "1", "2",   "2",      "0", "rice  777 grains"};
        // The given counted value 0 does not lead on to the next key's 6; it is worked out as 10 x
        // 0.5 = 5. The value difference is taken as sent, -1.25, and not as 5 - 9. "1e1" reads as
        // 10, while "3,000" is no plain number and leaves the cost to the next key. The note keeps
        // its outer blanks and is not part of the search text.
        QTest::newRow("blank, null and non-numbers give way")
            << QJsonObject{{"product_name", "  "},
                           {"product", QJsonObject{{"name", QJsonValue::Null}, {"sku", true}}},
                           {"name", "Oil 1L #4"},
                           {"product_sku", QJsonValue::Null},
                           {"bar_code", ""},
                           {"product_barcode", 12.5},
                           {"category_name", QJsonValue::Null},
                           {"note", " Shelf 2 "},
                           {"system_qty_snapshot", "n/a"},
                           {"system_qty", " 7 "},
                           {"qty_counted", QJsonValue::Null},
                           {"counted", "1e1"},
                           {"unit_cost", "3,000"},
                           {"cost", "0.5"},
                           {"system_value", "x"},
                           {"system_qty_value", 9},
                           {"counted_value", 0},
                           {"qty_counted_value", 6},
                           {"difference_value", "-1.25"}}
            << QStringList{"Oil 1L", "true", "12.5", "",  " Shelf 2 ", "7",
                           "10",     "0.5",  "9",    "5", "-1.25",     "oil 1l true 12.5 "};
        // A text or an array where an object is expected is treated as having no fields, so even
        // "Soap" is not taken for the name. The search text is then an empty name, "42" and two
        // empty fields, with their three separating blanks left in.
        QTest::newRow("a nested path through a non-object")
            << QJsonObject{{"product", "Soap"}, {"product_data", QJsonArray{1, 2}}, {"sku", 42}}
            << QStringList{"", "42", "", "", "", "0", "0", "0", "0", "0", "0", " 42  "};
    }
    void fieldFallbacks()
    {
        QFETCH(QJsonObject, line);
        QFETCH(QStringList, fields);
        const CountItemRow row = CountItemRow::from(line, 3);
        // The order here has to match the order of the "fields" column exactly, because the two
        // lists are compared as a whole.
        const QStringList read{
            row.product().toString(),  row.sku().toString(),   row.barcode().toString(),
            row.category().toString(), row.note().toString(),  row.system.toText(),
            row.counted.toText(),      row.avgCost.toText(),   row.systemValue.toText(),
            row.countedValue.toText(), row.diffValue.toText(), row.searchText().toString()};
        QCOMPARE(read, fields);
        // The index passed to from() is kept as the line's place in the list; sorting breaks ties
        // with it.
        QCOMPARE(row.line, 3);
    }

    // A lower case longer than its capital (the dotted I) shifts the search keys after it; each
    // key still reads its own piece.
    void searchKeysOfNonAsciiNames()
    {
        const CountItemRow row = CountItemRow::from(QJsonObject{{"product_name", "İnce Çay"},
                                                                {"product_sku", "ŞK-İ1"},
                                                                {"barcode", "B1"},
                                                                {"category_name", "İçecek"}},
                                                    0);
        QCOMPARE(row.product().toString(), QString("İnce Çay"));
        QCOMPARE(row.productKey().toString(), QString("İnce Çay").toLower());
        QCOMPARE(row.skuKey().toString(), QString("ŞK-İ1").toLower());
        QCOMPARE(row.barcodeKey().toString(), QString("b1"));
        QCOMPARE(row.categoryKey().toString(), QString("İçecek").toLower());
        QCOMPARE(row.category().toString(), QString("İçecek"));
        // Makes sure the case is really exercised: if the lower-cased name had the same length,
        // the comparisons above would prove nothing about shifted keys.
        QVERIFY(row.productKey().size() > row.product().size());
    }

    // New lines read into the rows already there: nothing of the former line stays (a number
    // the new line lacks, a longer text, a text that was not ASCII).
    void linesReadAgain()
    {
        // The first line has long texts and a cost, the second a name that is not ASCII and a
        // counted value of its own. These are the things that could linger when the same rows are
        // filled again.
        const QList<QJsonObject> first{
            QJsonObject{{"product_name", "A very long product name for the shelf"},
                        {"product_sku", "LONG-SKU-0001"},
                        {"system_qty", 5},
                        {"qty_counted", 7},
                        {"avg_cost", 2}},
            QJsonObject{{"product_name", "Çay"}, {"qty_counted", 1}, {"counted_value", 9}}};
        // Three lines after two, so two rows are reused and one is new. They lack most of the
        // former fields, so a leftover cost, SKU or value would show.
        const QList<QJsonObject> second{
            QJsonObject{{"product_name", "Tea"}, {"qty_counted", 2}},
            QJsonObject{{"product_name", "Rice"}, {"sku", "R"}, {"system", "1.5"}},
            QJsonObject{{"name", "Oil"}, {"category_name", "Food"}}};
        CountItemsModel model;
        model.setLines(first);
        model.setLines(second);
        QCOMPARE(model.rows().size(), second.size());
        // Collects what a row shows together with its search keys and its place. The comparison
        // partner is a row read freshly from the same object, so the test states that reuse makes
        // no difference and needs no expected texts.
        const auto fields = [](const CountItemRow &r) {
            return QStringList{
                r.product().toString(),    r.sku().toString(),      r.barcode().toString(),
                r.category().toString(),   r.note().toString(),     r.searchText().toString(),
                r.productKey().toString(), r.skuKey().toString(),   r.system.toText(),
                r.counted.toText(),        r.diff.toText(),         r.avgCost.toText(),
                r.systemValue.toText(),    r.countedValue.toText(), r.diffValue.toText(),
                QString::number(r.line)};
        };
        for (int i = 0; i < second.size(); ++i)
            QCOMPARE(fields(model.rows().at(i)), fields(CountItemRow::from(second.at(i), i)));
        // Now the other way: the list shrinks to one row, and that row takes its long texts again
        // after having held short ones.
        model.setLines(first.mid(0, 1));
        QCOMPARE(fields(model.rows().at(0)), fields(CountItemRow::from(first.at(0), 0)));
    }

    // ---- The items table -----------------------------------------------------------------------

    void sortSearchAndPaging()
    {
        CountItemsTable table(true, true);
        table.resize(1200, 700);
        table.setLines(objects(countLines(230)));
        CountItemsPage *page = table.pageModel();
        QCOMPARE(page->rangeLabel(), QString("1-50 of 230"));
        table.setRowsPerPage(100);
        table.goLast();
        QCOMPARE(page->rangeLabel(), QString("201-230 of 230"));
        QCOMPARE(page->pageIndex(), 2);
        // A new search goes back to the first page. Staying on page 2 could leave the table past
        // the end of the shorter result.
        table.search("sku-1");
        QCOMPARE(page->pageIndex(), 0);
        // "ab 12" style: a blank joins two fields.
        table.search("sku-12 9500");
        QCOMPARE(page->viewCount(), 1);
        table.search(QString());

        // Sorting by the same column a second time turns the direction, so the rows are expected
        // from the highest counted quantity down.
        table.sortBy("counted");
        table.sortBy("counted");
        const auto rows = table.proxy()->viewRows();
        // Checks neighbours, which is enough for the whole order. Where the quantities are equal
        // the names must fall as well, because descending order also reverses the tie-break.
        for (qsizetype i = 1; i < rows.size(); ++i) {
            QVERIFY(!(rows.at(i - 1)->counted < rows.at(i)->counted));
            if (rows.at(i - 1)->counted == rows.at(i)->counted)
                QVERIFY(rows.at(i - 1)->product().toString().toLower() >=
                        rows.at(i)->product().toString().toLower());
        }
        table.search("no such thing");
        // An empty result still has one page, so the page index 0 stays valid and the label reads
        // "0 of 0".
        QCOMPARE(page->rangeLabel(), QString("0 of 0"));
        QCOMPARE(page->pageCount(), 1);
    }

    // Every sort key both ways against a plain reference order (the key, then the product name
    // lower-cased, then the place in the list; descending reverses all three), under a search
    // that grows and shrinks a letter at a time.
    void sortKeysAndSearchSteps()
    {
        // The small moduli make many equal keys on purpose: twelve of the sixty lines share one
        // name, and there are just five counted quantities. The order then depends on the name and
        // the place in the list, the parts a sort most easily gets wrong.
        QList<QJsonObject> lines;
        for (int i = 0; i < 60; ++i)
            lines << QJsonObject{{"product_name", i % 5 == 0
                                                      ? QStringLiteral("Same name")
                                                      : QStringLiteral("Prod %1").arg(i % 13)},
                                 {"product_sku", QStringLiteral("S%1").arg(i % 11)},
                                 {"barcode", QStringLiteral("B%1").arg(i % 4)},
                                 {"category_name", i % 2 ? "Sugar" : "Salt"},
                                 {"system_qty", i % 6},
                                 {"qty_counted", (i * 7) % 5},
                                 {"avg_cost", QString::number(i % 3 + 0.5)}};
        CountItemsTable table(true, true);
        table.resize(1200, 700);
        table.setLines(lines);
        // Maps a sort key to the value it is compared by: lower-cased text for the text columns, a
        // double for the numbers. An unlisted key ends at the product name, which is also how
        // "product" itself is served.
        const auto keyOf = [](const CountItemRow &r, const QString &key) -> QVariant {
            if (key == "sku") return r.sku().toString().toLower();
            if (key == "barcode") return r.barcode().toString().toLower();
            if (key == "category") return r.category().toString().toLower();
            if (key == "system") return r.system.toDouble();
            if (key == "counted") return r.counted.toDouble();
            if (key == "diff") return r.diff.toDouble();
            if (key == "avg_cost") return r.avgCost.toDouble();
            if (key == "system_value") return r.systemValue.toDouble();
            if (key == "counted_value") return r.countedValue.toDouble();
            if (key == "diff_value") return r.diffValue.toDouble();
            return r.product().toString().toLower();
        };
        // Filters and sorts the model's rows from scratch for each call, without using the proxy's
        // own results. It returns pointers into the model's rows, so a comparison with viewRows()
        // checks that the very same rows are shown, and the pointers hold just as long as the
        // lines are not set again.
        const auto expected = [&](const QString &key, bool ascending, const QString &query) {
            QList<const CountItemRow *> rows;
            for (const CountItemRow &r : table.model()->rows())
                if (r.searchText().contains(query.trimmed().toLower())) rows << &r;
            std::sort(rows.begin(), rows.end(), [&](const CountItemRow *a, const CountItemRow *b) {
                const QVariant x = keyOf(*a, key);
                const QVariant y = keyOf(*b, key);
                // Both sides come from the same key and so have the same type, which
                // QVariant::compare needs to give a real order. Less becomes -1, greater 1 and
                // equal 0, so the result can be passed on to the tie-breaks.
                int order = QVariant::compare(x, y) == QPartialOrdering::Less      ? -1
                            : QVariant::compare(x, y) == QPartialOrdering::Greater ? 1
                                                                                   : 0;
                if (order == 0)
                    order = a->product().toString().toLower().compare(
                        b->product().toString().toLower());
                // No two rows share a place in the list, so no two different rows end up equal.
                // That makes the order fully determined, and std::sort, which is not stable, can
                // have just one result.
                if (order == 0) order = a->line < b->line ? -1 : (a->line > b->line ? 1 : 0);
                // Descending turns the final order and not just the key, so names and places run
                // backwards too.
                return ascending ? order < 0 : order > 0;
            });
            return rows;
        };
        const QStringList keys{"product",      "sku",           "barcode",   "category",
                               "system",       "counted",       "diff",      "avg_cost",
                               "system_value", "counted_value", "diff_value"};
        for (const QString &key : keys) {
            // The first call picks the column and the second turns the direction. The expected
            // order asks the proxy which direction is in force, so the loop does not assume where
            // a column starts.
            for (int turn = 0; turn < 2; ++turn) {
                table.sortBy(key);
                QCOMPARE(table.proxy()->sortKeyName(), key);
                QCOMPARE(table.proxy()->viewRows(),
                         expected(key, table.proxy()->isAscending(), QString()));
            }
        }
        // The last key was sorted twice, so the search steps below run under "diff_value"
        // descending, the order their expected rows are built with.
        QVERIFY(!table.proxy()->isAscending());
        // Growing the text narrows the result step by step, and taking letters away has to bring
        // rows back that a narrowing filter had dropped. " S1 " is matched without its outer
        // blanks and also finds "S10"; "zz" matches nothing.
        const QStringList typed{"s", "sa", "sal", "salt", "sal", "sa", "s", "su", "", " S1 ", "zz"};
        for (const QString &query : typed) {
            table.search(query);
            QCOMPARE(table.proxy()->viewRows(), expected("diff_value", false, query));
            QCOMPARE(table.pageModel()->viewCount(),
                     int(expected("diff_value", false, query).size()));
        }
        // The page shows the view's first rows, their lines and texts.
        table.search("sugar");
        const auto view = expected("diff_value", false, "sugar");
        QCOMPARE(table.pageModel()->rowCount(), qMin(50, int(view.size())));
        for (int r = 0; r < table.pageModel()->rowCount(); ++r) {
            const QModelIndex at = table.pageModel()->index(r, CountItemsModel::Sku);
            QCOMPARE(at.data().toString(), view.at(r)->sku().toString());
            // The role gives the line's place in the whole list and not its row on the page. Under
            // a sort or a search the two differ, and an action on a row needs the former.
            QCOMPARE(at.data(CountItemsModel::RowIndexRole).toInt(), view.at(r)->line);
        }
        QCOMPARE(
            table.pageModel()->headerData(CountItemsModel::Sku, Qt::Horizontal, Qt::DisplayRole),
            QVariant("SKU"));
    }

    // A KES business with large figures: each heading's text fits its section and, where the
    // room is there, the sections fit the table without a sideways scroll.
    void fitsItsWidth_data()
    {
        QTest::addColumn<int>("width");
        QTest::newRow("420") << 420;
        QTest::newRow("800") << 800;
        QTest::newRow("1400") << 1400;
    }
    void fitsItsWidth()
    {
        QFETCH(int, width);
        // Set up by hand, so the test needs no currency request. The three-letter symbol "KSh" and
        // the large amounts make the texts wide.
        InventoryCurrencyData kes;
        kes.loaded = true;
        kes.baseCurrency = QStringLiteral("KES");
        kes.viewCurrency = QStringLiteral("KES");
        kes.symbols = std::make_shared<const QHash<QString, QString>>(
            QHash<QString, QString>{{QStringLiteral("KES"), QStringLiteral("KSh")}});
        auto *table = new CountItemsTable(true, true);
        // The carrier wraps the table, and InventoryCurrency::of(table) finds these figures
        // through it. It is also the widget that gets the width and is shown, so the table is laid
        // out inside it.
        InventoryCurrency carrier(kes, table);
        carrier.resize(width, 720);
        carrier.show();
        QList<QJsonObject> lines;
        for (int i = 0; i < 30; ++i)
            lines << QJsonObject{{"product_name", QStringLiteral("Maize flour 2kg bale %1").arg(i)},
                                 {"product_sku", QStringLiteral("MF-2KG-%1").arg(i)},
                                 {"barcode", QStringLiteral("6161100%1").arg(i, 5, 10, QChar('0'))},
                                 {"category_name", "Flour and cereals"},
                                 {"system_qty_snapshot", "2480.5"},
                                 {"qty_counted", "2520.25"},
                                 {"avg_cost", "3254.75"}};
        table->setLines(lines);
        InventoryPagesHarness::settle();
        QVERIFY(
            !saveScreenshot(&carrier, QStringLiteral("count_items_kes_%1").arg(width)).isEmpty());
        QCOMPARE(table->isCompact(), width < 760);
        // Nothing makes the table wider than the room it was given.
        QCOMPARE(carrier.width(), width);
        QCOMPARE(carrier.minimumSizeHint().width() <= width, true);
        if (table->isCompact()) {
            // Each card's texts stay apart and inside the card, none cut short of its text; the
            // counted value stands under the counted quantity.
            const QString countedValue = InventoryCurrency::of(table).money(
                QJsonValue(table->model()->rows().at(0).countedValue.toText()));
            for (int row = 0; row < 3; ++row) {
                const QRect card = table->cardRect(row);
                // Gives the texts with the font and the place they are drawn with, so the layout
                // can be checked by numbers and not by looking at a picture.
                const QList<CountItemsTable::CardText> texts = table->cardTexts(row);
                bool valueShown = false;
                for (qsizetype i = 0; i < texts.size(); ++i) {
                    const CountItemsTable::CardText &a = texts.at(i);
                    valueShown = valueShown || a.text == countedValue;
                    QVERIFY2(card.contains(a.rect), qPrintable(a.text));
                    // Measured with the text's own font: if the rectangle were narrower than the
                    // text, it would be drawn cut short.
                    QVERIFY2(QFontMetrics(a.font).horizontalAdvance(a.text) <= a.rect.width(),
                             qPrintable(a.text));
                    // Starting at i + 1 compares each pair once and keeps a text from being
                    // compared with itself.
                    for (qsizetype j = i + 1; j < texts.size(); ++j)
                        QVERIFY2(!a.rect.intersects(texts.at(j).rect),
                                 qPrintable(a.text + " / " + texts.at(j).text));
                }
                QVERIFY(valueShown);
            }
            // The rest looks at the header of the wide table, which is not what is shown in the
            // card layout.
            return;
        }
        QHeaderView *header = table->table()->horizontalHeader();
        int used = 0;
        for (int c = 0; c < header->count(); ++c) {
            // A hidden section takes no room and may have any size, so it is left out of both the
            // sum and the check of its heading.
            if (header->isSectionHidden(c)) continue;
            used += header->sectionSize(c);
            const QString title = header->model()->headerData(c, Qt::Horizontal).toString();
            // The size hint is the room the heading asks for, so a narrower section would cut its
            // text.
            QVERIFY2(header->sectionSize(c) >= header->sectionSizeHint(c), qPrintable(title));
        }
        // Below this width a sideways scroll is accepted, so the sum is compared with the visible
        // width just for the 1400 row.
        if (width >= 1400) QVERIFY(used <= table->table()->viewport()->width());
    }

    // The cards follow the window: laid out at their widest width, narrowed to a phone's and
    // widened back, each card stands inside the list.
    void cardsFollowTheWidth()
    {
        InventoryCurrencyData kes;
        kes.loaded = true;
        kes.baseCurrency = QStringLiteral("KES");
        kes.viewCurrency = QStringLiteral("KES");
        auto *table = new CountItemsTable(true, true);
        InventoryCurrency carrier(kes, table);
        // Still under the 760 px limit, so the table shows cards at its widest here as well and
        // does not change to columns on the way.
        carrier.resize(740, 720);
        carrier.show();
        QList<QJsonObject> lines;
        for (int i = 0; i < 12; ++i)
            lines << QJsonObject{{"product_name", QStringLiteral("Maize flour %1").arg(i)},
                                 {"system_qty_snapshot", "10"},
                                 {"qty_counted", "12"},
                                 {"avg_cost", "3"}};
        table->setLines(lines);
        InventoryPagesHarness::settle();
        QListView *cards = table->cards();
        // Back to the first width at the end, since a list that shrinks correctly may still keep
        // its narrow layout when it grows.
        for (const int width : {740, 420, 740}) {
            carrier.resize(width, 720);
            // Together with the next line this waits until the layout has caught up: the list must
            // be narrower than the window but by less than 120 px. Without the wait the cards
            // could be measured at the former width.
            QTRY_VERIFY(cards->isVisible() && cards->viewport()->width() < width);
            QTRY_VERIFY(cards->viewport()->width() > width - 120);
            // The helper is asked again for the message, so a failure names the rows that stick
            // out and the width at which they do.
            QTRY_VERIFY2(rowsPastViewport(cards).isEmpty(),
                         qPrintable(QStringLiteral("%1 px: ").arg(width) +
                                    rowsPastViewport(cards).join(u'\n')));
        }
    }

    // The summary is worked out from the rows the search leaves and not from the whole list, so it
    // has to change with the search text.
    void summaryFollowsTheSearch()
    {
        CountItemsTable table(false, true);
        table.setLines({QJsonObject{{"product_name", "Tea"},
                                    {"system_qty_snapshot", 4},
                                    {"qty_counted", 2},
                                    {"avg_cost", 1.5}},
                        QJsonObject{{"product_name", "Coffee"},
                                    {"system_qty_snapshot", 1},
                                    {"qty_counted", 3},
                                    {"avg_cost", 2}}});
        // Tea is 2 - 4 = -2 and Coffee 3 - 1 = 2, so the quantities cancel out while both rows are
        // shown. A summary that ignored the search would stay at 0.
        QCOMPARE(table.summary().diff.toText(), QString("0"));
        table.search("tea");
        // With Tea alone the value difference is -2 x 1.5 = -3. The text beside it shows the
        // quantity with three decimals.
        const CountItemsTable::Summary s = table.summary();
        QCOMPARE(s.diff.toText(), QString("-2"));
        QCOMPARE(s.diffValue.toText(), QString("-3"));
        QCOMPARE(table.summaryTexts().at(7), QString("Qty -2.000"));
    }

    // ---- The upload preview ------------------------------------------------------------------

    void previews_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("width");
        QList<XlsxRow> hundred;
        for (int i = 0; i < 100; ++i)
            hundred << XlsxRow{QStringLiteral("P%1").arg(i), double(i)};
        // The widest row is the last of 101, far below the 30 that are shown. The preview must
        // still be four columns wide, so the width is taken over the sheet and not over the
        // visible part.
        hundred << XlsxRow{QString("a"), QString("b"), QString("c"), QString("d")};
        QTest::newRow("a long sheet shows 30, as wide as its widest row")
            << workbook({hundred}) << 30 << 4;
        // The second row has one cell and the first three, so two empty cells are expected to be
        // added to it.
        QTest::newRow("ragged rows are filled")
            << workbook({{XlsxRow{QString("SKU"), QString("Qty"), QString("Note")},
                          XlsxRow{QString("A-1")}}})
            << 2 << 3;
        // The second sheet is larger in both directions, so reading it by mistake would change the
        // row count and the width.
        QTest::newRow("only the first sheet")
            << workbook({{XlsxRow{QString("first")}},
                         {XlsxRow{QString("x"), QString("y")}, XlsxRow{QString("z")}}})
            << 1 << 1;
        // A sheet without rows gives an empty preview and no error.
        QTest::newRow("an empty sheet") << workbook({{}}) << 0 << 0;
    }
    // Calls the preview function directly on the bytes, without a popup. The width is checked on
    // each row returned, since the grid needs them equal.
    void previews()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, rows);
        QFETCH(int, width);
        const QList<QStringList> preview = CountUploadExcelPopup::previewOf(bytes);
        QCOMPARE(preview.size(), rows);
        for (const QStringList &row : preview)
            QCOMPARE(row.size(), width);
    }

    // A file that is no workbook is refused and the former one stays; a failed upload keeps the
    // file for a second try; the popup cannot be closed while it uploads.
    void uploadPopup()
    {
        useAppearance(false);
        QWidget host;
        host.resize(1000, 760);
        host.show();
        // The second argument is the count's id, which appears again in the path the upload is
        // posted to.
        auto *popup = new CountUploadExcelPopup(&host, 6);
        popup->show();
        const QByteArray good =
            workbook({{XlsxRow{QString("SKU"), QString("Qty")}, XlsxRow{QString("SKU-1"), 4.0}}});
        waitForTask(popup->selectFile("count.xlsx", good));
        QCOMPARE(popup->fileName(), std::optional<QString>("count.xlsx"));
        // These bytes are no zip archive, so they cannot be a workbook. The name and the preview
        // of the former file have to stay together, and the two rows checked below are still those
        // of the first file.
        waitForTask(popup->selectFile("notes.xlsx", "not a zip"));
        QCOMPARE(popup->fileName(), std::optional<QString>("count.xlsx"));
        QCOMPARE(popup->preview().size(), 2);
        // A file with a fitting name but no content is refused in the same way.
        waitForTask(popup->selectFile("empty.xlsx", {}));
        QCOMPARE(popup->fileName(), std::optional<QString>("count.xlsx"));
        QCOMPARE(popup->grid()->columnCount(), 2);
        // Another file of the same shape shows its own cells.
        const QByteArray other =
            workbook({{XlsxRow{QString("SKU"), QString("Qty")}, XlsxRow{QString("SKU-9"), 7.0}}});
        waitForTask(popup->selectFile("other.xlsx", other));
        QCOMPARE(popup->grid()->item(1, 0)->text(), QString("SKU-9"));
        // Chosen again because the upload at the end compares the posted bytes with this file.
        waitForTask(popup->selectFile("count.xlsx", good));
        QCOMPARE(popup->grid()->item(1, 0)->text(), QString("SKU-1"));
        QVERIFY(!saveScreenshot(popup, "count_upload_popup").isEmpty());

        // The delay leaves time to look at the popup while the upload runs, and the 500 makes it
        // fail afterwards.
        m_harness.server().on("POST", "inventory/counts/6/upload-excel/",
                              FakeReply::json(500, QJsonObject{{"detail", "Boom"}}).delayed(300));
        // Presses the confirm button of the dialog that opens, if it has one. The scope lasts to
        // the end of the test, so it has to exist before upload() can ask its question.
        DialogResponder::Scope yes([](QDialog *dialog) {
            if (auto *confirm = dialog->findChild<QWidget *>(QStringLiteral("confirmButton")))
                click(confirm);
        });
        // The task is kept and not waited for, because the checks below need the upload still
        // under way.
        auto sending = popup->upload();
        QTRY_VERIFY(popup->isUploading());
        // QDialog closes on Escape through reject(), so this stands for that key. The popup has to
        // ignore it while the file is on its way.
        QMetaObject::invokeMethod(popup, "reject");
        QVERIFY(popup->isVisible());
        QVERIFY(!popup->closeButton()->isEnabled());
        waitForTask(std::move(sending));
        QVERIFY(!popup->isUploading());
        QVERIFY(popup->isVisible());
        QVERIFY(popup->uploadButton()->isEnabled());
        // Sent is not the same as succeeded: it stays true after the error, because the server may
        // have taken some of the file before it answered.
        QVERIFY(popup->uploadWasSent());
        const auto posts =
            m_harness.server().requestsTo("POST", "inventory/counts/6/upload-excel/");
        QCOMPARE(posts.size(), 1);
        // The file goes out byte for byte as it was chosen, in the form part named "file".
        QCOMPARE(posts.first().part("file")->data, good);
        // Removed before the host leaves the scope and before the harness is stopped, so it goes
        // while its surroundings still exist.
        delete popup;
    }

    // ---- The detail page -----------------------------------------------------------------------

    void startCountSendsTheStatusWithAnOffset()
    {
        m_harness.server().on("GET", "inventory/counts/12/", FakeReply::json(200, count("draft")));
        m_harness.server().on("PATCH", "inventory/counts/12/",
                              FakeReply::json(200, count("COUNTING")));
        auto *page = m_harness.show(new CountDetailPage(12, true, true), 1200);
        QTRY_VERIFY(page->count().has_value());
        // The server's name for the count is the generated one, so the note becomes the title and
        // the number moves to the subtitle.
        QCOMPARE(page->titleText(), QString("Shelf A"));
        QCOMPARE(page->subtitleText(), QString("Main Store | Count #12"));
        QCOMPARE(page->actionLabels(),
                 (QStringList{"Start Count", "Refresh Snapshots", "Upload Excel"}));
        // The page's state is checked after the task has ended, since the new status and the
        // actions come from the reply to the PATCH.
        waitForTask(page->setStatus("COUNTING"));
        const QJsonObject body =
            m_harness.server().requestsTo("PATCH", "inventory/counts/12/").first().jsonObject();
        QCOMPARE(body.value("status"), QJsonValue("COUNTING"));
        const QString started = body.value("started_at").toString();
        // Qt reads an ISO text without "Z" or an offset as local time. The check of the time spec
        // therefore tells whether the offset was really sent; without it the server could take the
        // time for another zone's.
        const QDateTime at = QDateTime::fromString(started, Qt::ISODateWithMs);
        QVERIFY(at.isValid());
        QVERIFY(at.timeSpec() != Qt::LocalTime);
        // A minute of leeway allows for a slow machine, yet a time shifted by a whole zone would
        // still fail.
        QVERIFY(qAbs(at.secsTo(QDateTime::currentDateTime())) < 60);
        QCOMPARE(page->actionLabels(),
                 (QStringList{"Review", "Refresh Snapshots", "Upload Excel"}));
        QCOMPARE(page->statusPill()->label(), QString("Counting"));
    }

    // A count opened in a narrow window keeps to the window: nothing it shows on the way (the
    // loading panel, the actions before they move under the title) widens it.
    void detailOpensWithinANarrowWindow_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("fromList");
        QTest::newRow("draft, from the list") << "DRAFT" << true;
        QTest::newRow("review, from the list") << "REVIEW" << true;
        QTest::newRow("counting, alone") << "COUNTING" << false;
    }
    void detailOpensWithinANarrowWindow()
    {
        QFETCH(QString, status);
        QFETCH(bool, fromList);
        constexpr int kWidth = 420;
        m_harness.server().on("GET", "inventory/counts/",
                              FakeReply::json(200, QJsonArray{count(status)}));
        // The detail gets three lines while the list holds the same count without items, so what
        // the detail shows has to come from its own request.
        m_harness.server().on("GET", "inventory/counts/12/",
                              FakeReply::json(200, count(status, countLines(3))));
        CountDetailPage *detail = nullptr;
        if (fromList) {
            auto *list = m_harness.show(new CountsPage(true, true), kWidth, 720);
            QTRY_VERIFY(!list->isLoading());
            // The detail exists as soon as openCount returns, while its data is still on the way,
            // so the pointer can be taken at once and the waiting is done below.
            list->openCount(12);
            detail = list->detail();
        } else {
            detail = m_harness.show(new CountDetailPage(12, true, true), kWidth, 720);
        }
        QVERIFY(detail);
        QTRY_VERIFY(detail->count().has_value());
        InventoryPagesHarness::settle();
        // A window cannot be narrower than what its content asks for, so a child that was too wide
        // on the way would have pushed the scope beyond 420. The minimum size hint is checked as
        // well, as it would do so at the next layout.
        QCOMPARE(m_harness.scope()->width(), kWidth);
        QVERIFY(detail->width() <= kWidth);
        QVERIFY(m_harness.scope()->minimumSizeHint().width() <= kWidth);
    }

    // The "may" column is the page's right to change the count. With it off even a draft offers
    // nothing, and a count that is applied or cancelled offers nothing even with it on.
    void statusRules_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("may");
        QTest::addColumn<QStringList>("actions");
        QTest::addColumn<bool>("editable");
        QTest::newRow("review") << "REVIEW" << true
                                << QStringList{"Refresh Snapshots", "Upload Excel", "Apply Count"}
                                << true;
        QTest::newRow("applied") << "APPLIED" << true << QStringList{} << false;
        QTest::newRow("cancelled") << "CANCELLED" << true << QStringList{} << false;
        QTest::newRow("may not count") << "DRAFT" << false << QStringList{} << false;
    }
    // The action labels, the editing state, the add button and the edit column have to agree, so a
    // count that cannot be edited shows no way into an edit.
    void statusRules()
    {
        QFETCH(QString, status);
        QFETCH(bool, may);
        QFETCH(QStringList, actions);
        QFETCH(bool, editable);
        m_harness.server().on("GET", "inventory/counts/12/",
                              FakeReply::json(200, count(status, countLines(2))));
        auto *page = m_harness.show(new CountDetailPage(12, may, true), 1200);
        QTRY_VERIFY(page->count().has_value());
        QCOMPARE(page->actionLabels(), actions);
        QCOMPARE(page->canEditItems(), editable);
        QCOMPARE(page->addButton()->isVisible(), editable);
        QCOMPARE(page->itemsTable()->table()->isColumnHidden(CountItemsModel::Edit), !editable);
    }

    // An edit reads the count again and writes the server's list back, the edited line
    // reduced to product, quantity and note; a redraw does not send the table to page 1.
    void editWritesTheServersList()
    {
        // Counts the reads: the first is the page's own load, the second the one made by the edit.
        // From the second on the server has a third line, as if someone else had added it
        // meanwhile.
        int gets = 0;
        m_harness.server().on("GET", "inventory/counts/12/", [&gets](const FakeRequest &) {
            ++gets;
            QJsonArray items = countLines(2);
            if (gets > 1) items.append(countLine(9));
            return FakeReply::json(200, count("COUNTING", items));
        });
        m_harness.server().on("PATCH", "inventory/counts/12/",
                              FakeReply::json(200, count("COUNTING", countLines(3))));
        auto *page = m_harness.show(new CountDetailPage(12, true, true), 1200);
        QTRY_VERIFY(page->count().has_value());
        DialogResponder::Scope answer([](QDialog *dialog) {
            auto *qty = dialog->findChild<TilloraTextField *>(QStringLiteral("countItemQty"));
            // Leaves dialogs without a quantity field alone.
            if (!qty) return;
            QCOMPARE(qty->text(), QString("2"));
            // Typed with a grouping comma and with a note of blanks, so the sent line shows that
            // the quantity is parsed and that an empty note is left out altogether.
            qty->setText(QStringLiteral("1,234.5"));
            dialog->findChild<TilloraTextField *>(QStringLiteral("countItemNote"))->setText("  ");
            click(dialog->findChild<QWidget *>(QStringLiteral("countItemConfirm")));
        });
        waitForTask(page->editItem(0));
        const auto patches = m_harness.server().requestsTo("PATCH", "inventory/counts/12/");
        QCOMPARE(patches.size(), 1);
        const QJsonArray sent = patches.first().jsonObject().value("items").toArray();
        // Three lines and not two: the list is written back as a whole, so sending the two the
        // page knew would have removed the line that was added in between.
        QCOMPARE(sent.size(), 3);
        QCOMPARE(sent.at(0).toObject(), (QJsonObject{{"product", 100}, {"qty_counted", 1234.5}}));
        // The lines that were not edited go back exactly as the server gave them, with their
        // names, snapshots and costs.
        QCOMPARE(sent.at(1).toObject(), countLine(1));
        QCOMPARE(sent.at(2).toObject(), countLine(9));

        // A resize keeps the page of the table.
        page->itemsTable()->setLines(objects(countLines(120)));
        page->itemsTable()->goNext();
        m_harness.scope()->resize(900, 700);
        InventoryPagesHarness::settle();
        QCOMPARE(page->itemsTable()->pageModel()->pageIndex(), 1);
    }

    // A line removed on the server while its edit dialog was open: nothing is sent, the dialog
    // stays with what was typed and says why, and the table shows the server's lines.
    void editOfALineRemovedMeanwhile()
    {
        // From the second read on the server has just product 101, so the line of product 100 that
        // is being edited is gone.
        int gets = 0;
        m_harness.server().on("GET", "inventory/counts/12/", [&gets](const FakeRequest &) {
            ++gets;
            const QJsonArray items = gets > 1 ? QJsonArray{countLine(1)} : countLines(2);
            return FakeReply::json(200, count("COUNTING", items));
        });
        auto *page = m_harness.show(new CountDetailPage(12, true, true), 1200);
        QTRY_VERIFY(page->count().has_value());
        // A QPointer turns null when the dialog is deleted, so the checks below can ask for it at
        // a moment when it may not exist yet or no longer.
        QPointer<QDialog> shown;
        DialogResponder::Scope answer([&shown](QDialog *dialog) {
            // Other dialogs are left alone; just the edit dialog is filled in and confirmed.
            if (dialog->objectName() != QStringLiteral("editCountItem")) return;
            shown = dialog;
            dialog->findChild<TilloraTextField *>(QStringLiteral("countItemQty"))->setText("9");
            click(dialog->findChild<QWidget *>(QStringLiteral("countItemConfirm")));
        });
        auto task = page->editItem(0);
        // The second read is the one that finds the line missing. Waiting for it first keeps the
        // next check from seeing the button before its loading state began.
        QTRY_VERIFY(shown && gets == 2);
        auto *confirm = shown->findChild<TilloraButton *>(QStringLiteral("countItemConfirm"));
        QTRY_VERIFY(!confirm->isLoading());
        QTRY_VERIFY2(toastText().contains(QStringLiteral("no longer on the count")),
                     qPrintable(toastText()));
        QVERIFY(shown->isVisible());
        QCOMPARE(shown->findChild<TilloraTextField *>(QStringLiteral("countItemQty"))->text(),
                 QStringLiteral("9"));
        // Writing the list back would have brought the removed line in again, so no PATCH may be
        // sent.
        QVERIFY(m_harness.server().requestsTo("PATCH", "inventory/counts/12/").isEmpty());
        QCOMPARE(page->count()->value("items").toArray().size(), 1);
        // The task runs as long as the dialog is open, so the dialog has to be closed before the
        // task can be waited for.
        shown->reject();
        waitForTask(std::move(task));
    }

    // Adds a line by calling the page directly, then looks at two refusals that must come before
    // anything is sent or opened.
    void addingAndRefusals()
    {
        m_harness.server().on("GET", "inventory/counts/12/",
                              FakeReply::json(200, count("DRAFT", countLines(1))));
        m_harness.server().on("POST", "inventory/counts/12/add_item/",
                              FakeReply::json(201, countLine(5)));
        auto *page = m_harness.show(new CountDetailPage(12, true, true), 1200);
        QTRY_VERIFY(page->count().has_value());
        // A quantity of zero is refused by the same rule as in the quantity field, so no request
        // is expected.
        waitForTask(page->addItem(105, "0", QString()));
        QCOMPARE(m_harness.server().requestsTo("POST", "inventory/counts/12/add_item/").size(), 0);
        waitForTask(page->addItem(105, "12", " shelf "));
        const auto posts = m_harness.server().requestsTo("POST", "inventory/counts/12/add_item/");
        QCOMPARE(posts.size(), 1);
        // The quantity travels as a number and the note without its outer blanks.
        QCOMPARE(posts.first().jsonObject(),
                 (QJsonObject{{"product", 105}, {"qty_counted", 12}, {"note", "shelf"}}));
        // The GET reply still has one line, so the second row can only have come from the reply to
        // the POST.
        QCOMPARE(page->itemsTable()->model()->rows().size(), 2);

        // A count without a whole-number warehouse stops before the picker.
        bool picked = false;
        // Replaces the real picker, so the test can tell whether it was asked for. The empty
        // result stands for a picker closed without a choice.
        page->setProductPicker(
            [&picked](QWidget *, bool, qint64) -> QCoro::Task<std::optional<QJsonObject>> {
                picked = true;
                co_return std::nullopt;
            });
        // Replaces the earlier reply for this path with a count whose warehouse is a text. The
        // page has to load again before it knows of it.
        m_harness.server().on("GET", "inventory/counts/12/", FakeReply::json(200, [] {
                                  QJsonObject c = count("DRAFT");
                                  c.insert("warehouse", "main");
                                  return c;
                              }()));
        waitForTask(page->load());
        waitForTask(page->openProductPicker());
        QVERIFY(!picked);
    }

    // The count's add dialog stays open and busy while its line is sent: a failure or a lost
    // answer whose line never came leaves it open as typed, a lost answer whose line did come
    // closes it without a second post, and a save that succeeds closes it.
    void addDialogKeepsWhatWasTyped_data()
    {
        QTest::addColumn<QString>("failure");
        QTest::newRow("500") << "500";
        QTest::newRow("dropped") << "dropped";
        QTest::newRow("time-out, not added") << "timeout";
        QTest::newRow("time-out, added") << "timeout-added";
    }
    void addDialogKeepsWhatWasTyped()
    {
        QFETCH(QString, failure);
        // Shortens the wait for a write to 300 ms. The 500 and the dropped connection come after
        // 250 ms, inside that wait, while the time-out rows answer after 1500 ms, far outside it.
        CountDetailPage::setWriteWaitForTests(300);
        // The wait is a static setting shared by the pages, so it is put back even when a check
        // fails and returns early.
        const auto restore = qScopeGuard([] { CountDetailPage::setWriteWaitForTests(25000); });
        // The one case in which the line reached the server although its answer was lost. Reads
        // after the first then contain product 105, and that is how the page can find out.
        const bool arrives = failure == QStringLiteral("timeout-added");
        int gets = 0;
        m_harness.server().on("GET", "inventory/counts/12/", [&gets, arrives](const FakeRequest &) {
            ++gets;
            QJsonArray items = countLines(1);
            if (arrives && gets > 1) items.append(countLine(5));
            return FakeReply::json(200, count("DRAFT", items));
        });
        m_harness.server().on(
            "POST", "inventory/counts/12/add_item/",
            failure == "500" ? FakeReply::json(500, QJsonObject{{"detail", "Down"}}).delayed(250)
            : failure == "dropped" ? FakeReply::dropped().delayed(250)
                                   : FakeReply::json(201, countLine(5)).delayed(1500));
        auto *page = m_harness.show(new CountDetailPage(12, true, true), 1200);
        QTRY_VERIFY(page->count().has_value());
        // Picks product 105, the same product that countLine(5) holds, so the line that turns up
        // after the lost answer is recognisable as the one that was sent.
        page->setProductPicker(
            [](QWidget *, bool, qint64) -> QCoro::Task<std::optional<QJsonObject>> {
                co_return QJsonObject{{"product", 105}, {"product_name", "Tea"}};
            });
        QPointer<QDialog> shown;
        // Busy: a tap outside or Escape does not close it. Tried as soon as the item is
        // confirmed, since a loaded machine may end the whole write before the test looks again.
        bool keptOpen = false;
        DialogResponder::Scope answer([&shown, &keptOpen](QDialog *dialog) {
            if (dialog->objectName() != QStringLiteral("addCountItem")) return;
            shown = dialog;
            dialog->findChild<TilloraTextField *>(QStringLiteral("countItemQty"))->setText("7");
            dialog->findChild<TilloraTextField *>(QStringLiteral("countItemNote"))
                ->setText("shelf");
            click(dialog->findChild<QWidget *>(QStringLiteral("countItemConfirm")));
            // Called while the confirmed item is on its way, so the dialog must ignore it. The
            // result is stored and checked outside, where a failing check ends the test itself.
            dialog->reject();
            keptOpen = dialog->isVisible();
        });
        auto task = page->openProductPicker();
        const QString add = QStringLiteral("inventory/counts/12/add_item/");
        // Waiting for the POST also makes sure that the handler has run, so keptOpen has its value
        // before it is checked.
        QTRY_COMPARE(m_harness.server().requestsTo("POST", add).size(), 1);
        QVERIFY(keptOpen);
        // The line was found on the server, so the task ends without another click. A second POST
        // would have added the item twice.
        if (arrives) {
            waitForTask(std::move(task));
            QCOMPARE(m_harness.server().requestsTo("POST", add).size(), 1);
            QCOMPARE(page->itemsTable()->model()->rows().size(), 2);
            return;
        }
        auto *confirm = shown->findChild<TilloraButton *>(QStringLiteral("countItemConfirm"));
        // The button stops loading once the write has ended, in the time-out case after the server
        // was read again. What was typed must still be there by then.
        QTRY_VERIFY(shown && !confirm->isLoading());
        QVERIFY(shown->isVisible());
        QCOMPARE(shown->findChild<TilloraTextField *>(QStringLiteral("countItemQty"))->text(),
                 QStringLiteral("7"));
        QCOMPARE(shown->findChild<TilloraTextField *>(QStringLiteral("countItemNote"))->text(),
                 QStringLiteral("shelf"));
        // The second try is answered: it gets the usual wait, which a loaded machine needs.
        CountDetailPage::setWriteWaitForTests(25000);
        // The same path now answers at once with success, and the button is pressed by hand, since
        // the handler reacted to the dialog's opening and not to its second try.
        m_harness.server().on("POST", add, FakeReply::json(201, countLine(5)));
        click(confirm);
        waitForTask(std::move(task));
        QCOMPARE(m_harness.server().requestsTo("POST", add).size(), 2);
        // The dialog may already be deleted or just be hidden; both mean that it closed.
        QVERIFY(!shown || !shown->isVisible());
        QVERIFY(!page->isBusy());
    }

    // The edit dialog too: a failed write keeps it open, a good one closes it.
    void editDialogKeepsWhatWasTyped()
    {
        m_harness.server().on("GET", "inventory/counts/12/",
                              FakeReply::json(200, count("COUNTING", countLines(2))));
        m_harness.server().on("PATCH", "inventory/counts/12/",
                              FakeReply::json(500, QJsonObject{{"detail", "Down"}}));
        auto *page = m_harness.show(new CountDetailPage(12, true, true), 1200);
        QTRY_VERIFY(page->count().has_value());
        QPointer<QDialog> shown;
        DialogResponder::Scope answer([&shown](QDialog *dialog) {
            if (dialog->objectName() != QStringLiteral("editCountItem")) return;
            shown = dialog;
            dialog->findChild<TilloraTextField *>(QStringLiteral("countItemQty"))->setText("9");
            click(dialog->findChild<QWidget *>(QStringLiteral("countItemConfirm")));
        });
        auto task = page->editItem(0);
        // Waits for the failed PATCH to have arrived, so the loading check below looks at the end
        // of that write and not at the time before it.
        QTRY_VERIFY(shown &&
                    m_harness.server().requestsTo("PATCH", "inventory/counts/12/").size() == 1);
        auto *confirm = shown->findChild<TilloraButton *>(QStringLiteral("countItemConfirm"));
        QTRY_VERIFY(!confirm->isLoading());
        QVERIFY(shown->isVisible());
        QCOMPARE(shown->findChild<TilloraTextField *>(QStringLiteral("countItemQty"))->text(),
                 QStringLiteral("9"));
        // Replaces the failing reply for the second try. The dialog is still the same one, so the
        // quantity 9 does not have to be typed again.
        m_harness.server().on("PATCH", "inventory/counts/12/",
                              FakeReply::json(200, count("COUNTING", countLines(2))));
        click(confirm);
        waitForTask(std::move(task));
        QVERIFY(!shown || !shown->isVisible());
    }

    // The new-count sheet cannot be closed while it saves.
    void newCountSheetStaysWhileSaving()
    {
        m_harness.server().on(
            "GET", "inventory/warehouses/",
            FakeReply::json(200, QJsonArray{QJsonObject{{"id", 1}, {"name", "Main"}}}));
        // The 600 ms give the test time to try to close the sheet while the save is under way.
        m_harness.server().on("POST", "inventory/counts/",
                              FakeReply::json(201, count("DRAFT")).delayed(600));
        QWidget host;
        host.resize(900, 700);
        host.show();
        auto *sheet = new NewCountSheet(&host);
        sheet->show();
        // The first entry of the select is no warehouse, so more than one entry means that the
        // warehouses have arrived. Entry 1 is then "Main".
        QTRY_VERIFY(sheet->warehouseSelect()->itemTexts().size() > 1);
        sheet->warehouseSelect()->choose(1);
        auto saving = sheet->save();
        QTRY_VERIFY(sheet->isSaving());
        // Both ways out are tried, the close button and the reject() that Escape leads to.
        click(sheet->findChild<QWidget *>(QStringLiteral("newCountClose")));
        sheet->reject();
        QVERIFY(sheet->isVisible());
        waitForTask(std::move(saving));
        // The save must have run to its end with the count kept in the sheet, which could not be
        // read if the sheet had gone.
        QVERIFY(sheet->created().has_value());
        delete sheet;
    }

    // An upload that was sent reloads the count, whatever the popup ended with.
    void aSentUploadReloads()
    {
        m_harness.server().on("GET", "inventory/counts/12/",
                              FakeReply::json(200, count("COUNTING", countLines(1))));
        m_harness.server().on("POST", "inventory/counts/12/upload-excel/",
                              FakeReply::json(200, QJsonObject{{"added", 2}}));
        auto *page = m_harness.show(new CountDetailPage(12, true, true), 1200);
        QTRY_VERIFY(page->count().has_value());
        const QByteArray file =
            workbook({{XlsxRow{QString("SKU"), QString("Qty")}, XlsxRow{QString("S"), 1.0}}});
        // Answers two dialogs, one after the other: the upload popup, and the question it asks
        // before sending. The file is captured by value, so the handler does not depend on the
        // local variable.
        DialogResponder::Scope answer([file](QDialog *dialog) {
            if (auto *popup = qobject_cast<CountUploadExcelPopup *>(dialog)) {
                popup->selectFile("c.xlsx", file);
                // Uploads once the preview is built.
                auto *poll = new QTimer(popup);
                QObject::connect(poll, &QTimer::timeout, popup, [popup, poll] {
                    if (popup->isReading() || !popup->fileName()) return;
                    // Stopped before the upload starts: the timer could fire again while the
                    // upload runs and begin a second one.
                    poll->stop();
                    popup->upload();
                });
                poll->start(20);
                return;
            }
            if (auto *confirm = dialog->findChild<QWidget *>(QStringLiteral("confirmButton")))
                click(confirm);
        });
        waitForTask(page->upload(), 10000);
        // One read when the page opened and one after the upload. The upload itself goes to
        // another path and is not counted here.
        QCOMPARE(m_harness.requestsTo("inventory/counts/12/").size(), 2);
    }

    // ---- The list ------------------------------------------------------------------------------

    void listRowsAndNewCount()
    {
        QJsonObject numbered = count("COUNTING", countLines(3));
        numbered.insert("status_label", "Counting");
        // With an empty note just the generated name is left, so the row's title is the plain
        // "Stock Count".
        numbered.insert("note", "");
        m_harness.server().on("GET", "inventory/counts/",
                              FakeReply::json(200, QJsonArray{numbered}));
        m_harness.server().on(
            "GET", "inventory/warehouses/",
            FakeReply::json(
                200, page({warehouseRow(1, "Main"),
                           QJsonObject{
                               {"id", 2}, {"name", "Old"}, {"code", " "}, {"is_active", false}}})));
        auto *list = m_harness.show(new CountsPage(true, false), 1000);
        QTRY_VERIFY(!list->isLoading());
        // The server's time is UTC and the row shows local time, so the expected text is converted
        // the same way and holds in whatever zone the test runs.
        QCOMPARE(list->rowTexts(list->counts().first()),
                 (QStringList{"Stock Count",
                              "Main Store | " + QDateTime(QDate(2025, 3, 7), QTime(14, 5), Qt::UTC)
                                                    .toLocalTime()
                                                    .toString("yyyy-MM-dd HH:mm"),
                              "Counting"}));
        QCOMPARE(NewCountSheet::warehouseLabel(
                     QJsonObject{{"name", "Old"}, {"code", "W2"}, {"is_active", false}}),
                 QString("Old (W2) | inactive"));

        auto *sheet = new NewCountSheet(list);
        sheet->show();
        // Two warehouses and the leading entry that stands for no choice. The inactive one is
        // listed too.
        QTRY_COMPARE(sheet->warehouseSelect()->itemTexts().size(), 3);
        // Nothing was chosen, so the save stops at the warehouse with a message beside it and no
        // request goes out.
        waitForTask(sheet->save());
        QCOMPARE(sheet->warehouseError(), QString("Select a warehouse"));
        QCOMPARE(m_harness.server().requestsTo("POST", "inventory/counts/").size(), 0);
        delete sheet;
    }

    // ---- Screenshots
    // -----------------------------------------------------------------------------

    // The counts list, a count's detail, its quick add, the new count sheet and the upload
    // popup fit at every width in both appearances.
    void fits_data() { addFitRows(FitRows::widthsInOne); }
    void fits()
    {
        QFETCH(bool, dark);
        const InAppearance appearance(dark);
        serveCountsOfEachStatus("Front shelves and the cold room at the back");
        m_harness.server().on(
            "GET", "inventory/warehouses/",
            FakeReply::json(200, QJsonArray{QJsonObject{{"id", 1}, {"name", "Main"}}}));
        // The pages start at the narrowest width, where something too wide shows first, and are
        // put back to it before each new part, because the check before it has changed the size.
        const int narrow = fitWidths().first();
        auto *list = m_harness.show(new CountsPage(true, true), narrow, 900);
        QTRY_VERIFY(!list->isLoading());
        // The helper reports its own failure; the return keeps later parts from adding failures
        // that follow from the first.
        if (!checkFitsAtEveryWidth(m_harness.scope(), QStringLiteral("fit_inventory_counts"), 900,
                                   dark))
            return;
        m_harness.scope()->resize(narrow, 900);
        list->openCount(12);
        QTRY_VERIFY(list->detail() && list->detail()->count().has_value());
        if (!checkFitsAtEveryWidth(m_harness.scope(), QStringLiteral("fit_inventory_count_detail"),
                                   900, dark))
            return;
        m_harness.scope()->resize(narrow, 900);
        // Stays false when the dialog does not open at all, so the check after the picker catches
        // that as well as a dialog that does not fit.
        bool added = false;
        DialogResponder::Scope answer([&](QDialog *dialog) {
            added = checkFitsAtEveryWidth(dialog, QStringLiteral("fit_inventory_count_quick_add"),
                                          800, dark);
            // Closes the dialog without adding anything, so that the task waited for below can
            // end.
            dialog->reject();
        });
        list->detail()->setProductPicker([](QWidget *, bool,
                                            qint64) -> QCoro::Task<std::optional<QJsonObject>> {
            co_return QJsonObject{{"product", 9}, {"product_name", "Tea 500g"}, {"sku", "TEA-500"}};
        });
        waitForTask(list->detail()->openProductPicker());
        if (!added) QFAIL("the quick add does not fit or did not open");
        m_harness.scope()->resize(narrow, 900);
        auto *sheet = new NewCountSheet(m_harness.scope());
        sheet->show();
        QTRY_VERIFY(sheet->warehouseSelect()->itemTexts().size() > 1);
        // The result is kept so that the sheet is deleted before the early return as well.
        const bool sheetFits =
            checkFitsAtEveryWidth(sheet, QStringLiteral("fit_inventory_new_count"), 800, dark);
        delete sheet;
        if (!sheetFits) return;
        m_harness.scope()->resize(narrow, 900);
        auto *popup = new CountUploadExcelPopup(m_harness.scope(), 6);
        popup->show();
        waitForTask(popup->selectFile(
            "count.xlsx",
            workbook({{XlsxRow{QString("SKU"), QString("Qty")}, XlsxRow{QString("SKU-1"), 4.0}}})));
        checkFitsAtEveryWidth(popup, QStringLiteral("fit_inventory_count_upload"), 800, dark);
        delete popup;
    }

    // Opened in light, the new count sheet and the count upload with a preview follow a switch
    // to dark and back.
    void countSheetsFollowThemeSwitch()
    {
        useAppearance(false);
        m_harness.server().on(
            "GET", "inventory/warehouses/",
            FakeReply::json(200, QJsonArray{QJsonObject{{"id", 1}, {"name", "Main"}}}));
        // An empty widget is enough as the page, since the sheet and the popup are what is being
        // looked at and just need the scope as their parent.
        m_harness.show(new QWidget, 1200, 900);
        auto *sheet = new NewCountSheet(m_harness.scope());
        sheet->show();
        QTRY_VERIFY(sheet->warehouseSelect()->itemTexts().size() > 1);
        const bool sheetFollows = checkFollowsTheme(sheet, QStringLiteral("inventory_new_count"));
        // Back to light before the sheet goes, so the popup below also starts from the light
        // theme.
        useAppearance(false);
        delete sheet;
        if (!sheetFollows) return;
        auto *popup = new CountUploadExcelPopup(m_harness.scope(), 6);
        popup->show();
        waitForTask(popup->selectFile(
            "count.xlsx",
            workbook({{XlsxRow{QString("SKU"), QString("Qty")}, XlsxRow{QString("SKU-1"), 4.0}}})));
        // The card is looked at just when the popup as a whole followed, so one fault is not
        // reported twice.
        if (checkFollowsTheme(popup, QStringLiteral("inventory_count_upload")))
            checkCardFollowsTheme(popup);
        useAppearance(false);
        delete popup;
    }

    // Opened in light, the counts list with a count of each status and a count's detail follow a
    // switch to dark and back.
    void followsThemeSwitch()
    {
        useAppearance(false);
        QJsonArray counts;
        const QStringList statuses{"DRAFT", "COUNTING", "REVIEW", "APPLIED"};
        for (int i = 0; i < 4; ++i) {
            // Sets 0, 3, 6 and 9 lines on the four counts as the helper does, but keeps the note
            // and leaves out the label, so the rows have to find a wording for the status
            // themselves.
            QJsonObject c = count(statuses.at(i), countLines(i * 3));
            c.insert("id", i + 1);
            counts.append(c);
        }
        m_harness.server().on("GET", "inventory/counts/", FakeReply::json(200, counts));
        // A draft here, because its pill takes its ink from the theme and so has to change with
        // the switch.
        m_harness.server().on("GET", "inventory/counts/12/",
                              FakeReply::json(200, count("DRAFT", countLines(6))));
        auto *list = m_harness.show(new CountsPage(true, true), 1280, 760);
        QTRY_VERIFY(!list->isLoading());
        InventoryPagesHarness::settle();
        if (!checkFollowsTheme(m_harness.scope(), QStringLiteral("inventory_counts_list"))) return;
        list->openCount(12);
        QTRY_VERIFY(list->detail() && list->detail()->count().has_value());
        InventoryPagesHarness::settle();
        checkFollowsTheme(m_harness.scope(), QStringLiteral("inventory_count_detail"));
    }

    // The widths lie on both sides of the limits checked below, 520, 620 and 900 px, and both
    // themes appear with and without the cost columns' flag at different widths.
    void screens_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("cost");
        QTest::newRow("light wide cost") << false << 1280 << true;
        QTest::newRow("dark wide no cost") << true << 1100 << false;
        QTest::newRow("light narrow cost") << false << 460 << true;
        QTest::newRow("dark narrow no cost") << true << 460 << false;
        QTest::newRow("light 420 cost") << false << 420 << true;
        QTest::newRow("light 600 cost") << false << 600 << true;
        QTest::newRow("light 800 cost") << false << 800 << true;
        QTest::newRow("light 1400 cost") << false << 1400 << true;
    }
    void screens()
    {
        QFETCH(bool, dark);
        QFETCH(int, width);
        QFETCH(bool, cost);
        useAppearance(dark);
        serveCountsOfEachStatus("Front shelves");
        // Goes into the picture's name and into the failure messages, for example
        // "_light_1280_cost", so the rows do not overwrite each other's list and detail pictures.
        const QString suffix = QStringLiteral("_%1_%2_%3")
                                   .arg(dark ? "dark" : "light")
                                   .arg(width)
                                   .arg(cost ? "cost" : "nocost");
        auto *list = m_harness.show(new CountsPage(true, cost), width, 720);
        QTRY_VERIFY(!list->isLoading());
        InventoryPagesHarness::settle();
        QVERIFY(!saveScreenshot(m_harness.scope(), "counts_list" + suffix).isEmpty());
        // Every row's status stays inside the page.
        for (QWidget *pill : list->findChildren<StockStatusPill *>()) {
            if (!pill->isVisible()) continue;
            // The pill's place is mapped to the scope, since its own position counts from its
            // parent and says nothing about the page's edge.
            const QRect at(pill->mapTo(m_harness.scope(), QPoint()), pill->size());
            QVERIFY2(m_harness.scope()->rect().contains(at), qPrintable(suffix));
        }

        list->openCount(12);
        QTRY_VERIFY(list->detail() && list->detail()->count().has_value());
        InventoryPagesHarness::settle();
        // The widths tested have none between 600 and 800, so this does not pin the exact limit.
        // The table's own is 760 px, measured on the table and not on the page around it.
        QCOMPARE(list->detail()->itemsTable()->isCompact(), width < 800);
        // Below 900 px the actions leave the title row for a line of their own.
        auto *actions = list->detail()->findChild<QWidget *>(QStringLiteral("countActions"));
        auto *close = list->detail()->findChild<QWidget *>(QStringLiteral("countClose"));
        QVERIFY(actions && close && actions->isVisible());
        // Each action once: the buttons of an earlier set never stand beside the new ones.
        QStringList shown;
        // Direct children alone, so buttons nested deeper do not count. Hidden ones are passed
        // over too, as an earlier set may still be waiting to be deleted.
        for (auto *button :
             actions->findChildren<TilloraButton *>(QString(), Qt::FindDirectChildrenOnly))
            if (button->isVisible()) shown << button->objectName();
        QVERIFY2(shown.removeDuplicates() == 0, qPrintable(suffix));
        // Both places are mapped to the detail page, because the two widgets may have different
        // parents. The actions stand on a line of their own when their top is at or below the
        // close button's bottom.
        const int actionsTop = actions->mapTo(list->detail(), QPoint()).y();
        const int closeBottom = close->mapTo(list->detail(), QPoint()).y() + close->height();
        QCOMPARE(actionsTop >= closeBottom, width < 900);
        // Below 620 "Add Product" is a round button, the label its tooltip; below 520 the
        // header's icon is smaller. Either way the button stays inside the page.
        InventoryFloatingAction *add = list->detail()->addButton();
        QCOMPARE(add->isRound(), width < 620);
        QCOMPARE(add->toolTip(), QStringLiteral("Add Product"));
        if (add->isRound()) QCOMPARE(add->width(), add->height());
        QVERIFY(list->detail()->rect().contains(QRect(add->pos(), add->size())));
        const auto *icon = list->detail()->findChild<QLabel *>(QStringLiteral("countIcon"));
        // The size is taken without the screen's pixel ratio, so the 26 px limit also holds on a
        // high-density screen, where the pixmap itself is larger.
        QCOMPARE(icon->pixmap().deviceIndependentSize().width() < 26, width < 520 + 16);
        QVERIFY(!saveScreenshot(m_harness.scope(), "count_detail" + suffix).isEmpty());

        // The dialog does not depend on the page's width here, so the wide rows with cost are
        // enough for its picture.
        if (width > 1000 && cost) {
            DialogResponder::Scope shoot([](QDialog *dialog) {
                saveScreenshot(dialog, QStringLiteral("count_quick_add"));
                dialog->reject();
            });
            list->detail()->setProductPicker(
                [](QWidget *, bool, qint64) -> QCoro::Task<std::optional<QJsonObject>> {
                    co_return QJsonObject{
                        {"product", 9}, {"product_name", "Tea 500g"}, {"sku", "TEA-500"}};
                });
            waitForTask(list->detail()->openProductPicker());
        }
        list->closeCount();
        // The detail goes after closeCount has returned, so this waits for it and does not check
        // at once.
        QTRY_VERIFY(!list->detail());
        useAppearance(false);
    }
};

// The class with Q_OBJECT is declared in this .cpp and not in a header, so its moc file has to be
// included below it; without that line the test's meta-object would be missing at link time.
MIRVANTO_TEST_MAIN(TestInventoryCounts)
#include "tst_inventory_counts.moc"
