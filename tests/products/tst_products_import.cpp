/*
 * Checks the path of an Excel import from the bytes of a workbook to the upload. The first tests
 * build workbooks in memory, run them through the validator and compare its findings as plain
 * text; the template is read back through the same validator and, where available, through
 * openpyxl. The rest drive the uploader widget, which reads a picked file, decides whether it may
 * be sent, asks for confirmation and posts it to the fake server. Since setUp() empties the
 * server's routes and request log, each test registers its own answers and counts only its own
 * requests.
 */
#include "core/money/decimal.h"
#include "core/network/api_client.h"
#include "features/admin/products/products_excel_uploader.h"
#include "features/admin/products/products_import_template.h"
#include "features/admin/products/products_import_validator.h"
#include "platform/app_folders.h"
#include "platform/dialogs.h"
#include "platform/preferences_store.h"
#include "platform/xlsx/xlsx_writer.h"
#include "shared/ui/tillora_button.h"
#include "shared/ui/tillora_label.h"
#include "shared/ui/tillora_toasts.h"
#include "support/fake_server.h"
#include "support/fit_check.h"
#include "support/test_main.h"
#include "support/widget_helpers.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLocale>
#include <QProcess>
#include <QRegularExpression>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTableView>
#include <QTemporaryDir>

using namespace mirvanto;
using mirvanto::test::FakeReply;
using mirvanto::test::FakeServer;
using mirvanto::test::waitForTask;

namespace {

// A workbook whose first sheet holds `rows` from row `firstRow` (0-based); a second sheet
// holds junk that must be ignored.
QByteArray workbook(const QList<XlsxRow> &rows, int firstRow = 0)
{
    // The sheet added first is the one the import reads, so the order of the two addSheet() calls
    // matters. An empty entry in rows writes no cells and so becomes a gap, and firstRow moves the
    // whole block down.
    XlsxWriter writer;
    const int sheet = writer.addSheet("Products");
    const int other = writer.addSheet("Notes");
    for (int i = 0; i < rows.size(); ++i)
        writer.writeRow(sheet, firstRow + i, rows.at(i));
    writer.writeString(other, 0, 0, "not read");
    return writer.finish();
}

// Turns column keys into text cells, exactly as spelled, so a test can pass capitals or extra
// spaces to see how headers are normalised.
XlsxRow header(const QStringList &keys)
{
    XlsxRow row;
    for (const QString &key : keys)
        row << key;
    return row;
}

// The order is relied on throughout: good() fills its cells by position, tests change cells by
// index (0 category, 1 name, 2 uom), and kFull.mid(0, 4) serves as the shortest header with every
// required column.
const QStringList kFull{
    "category",           "name",      "uom",           "selling_price", "sku",      "barcode",
    "last_purchase_cost", "min_level", "reorder_point", "description",   "is_active"};

// A row that passes every check, with its cells in the order of kFull. All such rows share one
// barcode, which does no harm because the check does not look for repeated codes.
XlsxRow good(const QString &name, const QString &sku)
{
    return {
        QString("Tea"),       name, QString("pcs"), 2.5, sku, QString("95050001"), 1.5, 3.0, 6.0,
        QString("Green tea"), true};
}

// Flattens a check into text so that one QCOMPARE covers everything and a mismatch shows all of
// it. The order is fixed: the fatal error, the issues of the sheet, the rows with errors, then the
// totals. Rows without errors add no line and show only in the row count.
QString summary(const ProductImportCheck &check)
{
    QStringList parts;
    if (check.error) parts << "error: " + *check.error;
    for (const QString &issue : check.issues)
        parts << "issue: " + issue;
    for (const ProductImportRow &row : check.rows) {
        if (!row.errors.isEmpty())
            parts << QStringLiteral("row %1: %2").arg(row.rowNumber).arg(row.errors.join(" | "));
    }
    parts << QStringLiteral("rows=%1 errors=%2").arg(check.rowCount).arg(check.totalErrors);
    return parts.join('\n');
}

// True only if this exact interpreter exists, can import the module and exits normally within 30
// seconds. Any other outcome counts as not available, which makes the test that needs it skip.
bool hasOpenpyxl()
{
    if (!QFile::exists("/usr/bin/python3")) return false;
    QProcess p;
    p.start("/usr/bin/python3", {"-c", "import openpyxl"});
    return p.waitForFinished(30000) && p.exitCode() == 0;
}

} // namespace

// The import check on workbooks made here with libxlsxwriter, the template (read back by the
// same check and by a real spreadsheet reader), and the import view's flow against the fake
// server.
class TestProductsImport : public mirvanto::test::TestCase
{
    Q_OBJECT

private:
    FakeServer m_server;
    // Stands in for the user's folders, so a template saved by a test lands here and is removed
    // together with the test object.
    QTemporaryDir m_downloads;

private Q_SLOTS:
    void initTestCase() { QVERIFY(m_server.start()); }

protected:
    // Puts shared state back to a known start: file locations, toast timing, server address, and
    // the server's routes and log.
    void setUp() override
    {
        AppFolders::setOverridesForTests(m_downloads.path(), m_downloads.path());
        // Toasts run at a hundredth of their normal time, so that they do not hold up the tests.
        TilloraToasts::setTimeScaleForTests(0.01);
        ApiClient::setServerAddress(m_server.url());
        // A route left by an earlier test could answer a request this one does not expect, and an
        // old request would spoil the exact counts.
        m_server.clearRoutes();
        m_server.clearRequests();
    }

private Q_SLOTS:
    // Each row gives a workbook, whether the user may see costs, and the text summary() must
    // produce. The errors total adds the issues of the sheet to the errors of its rows.
    void validation_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("canViewCost");
        QTest::addColumn<QString>("expected");

        QTest::newRow("good rows")
            << workbook({header(kFull), good("Green Tea", "T-1"), good("Black Tea", "T-2")}) << true
            << "rows=2 errors=0";
        // Header cells are trimmed, lower-cased and have each run of inner spaces turned into one
        // underscore: "Selling  Price" becomes selling_price. The row shows that a unit may be in
        // capitals and that a price may have a thousands comma.
        QTest::newRow("header cells normalised")
            << workbook({header({" Category", "NAME", "  UOM  ", "Selling  Price"}),
                         {QString("Tea"), QString("Mint"), QString("PCS"), QString("1,250.5")}})
            << true << "rows=1 errors=0";
        // Missing columns do not end the check: the rows are still read and report their absent
        // values. That gives two issues and two row errors, four in all. Unknown columns keep the
        // order of the sheet, and color is named twice because it occurs twice.
        QTest::newRow("missing and unknown columns, in header order")
            << workbook({header({"name", "Color", "uom", "color", "size"}),
                         {QString("Mint"), QString("green"), QString("pcs")}})
            << true
            << "issue: Missing columns: category, selling_price\n"
               "issue: Unknown columns: color, color, size\n"
               "row 2: category is empty | selling_price must be a number\n"
               "rows=1 errors=4";
        {
            // Long lists name the first twenty, each cut short, and count the rest.
            QStringList keys = kFull.mid(0, 3);
            // The three known columns are followed by one name of 300 letters and x0 to x28, which
            // makes 30 unknown columns. Twenty are named, the long one and x0 to x18, and the
            // other 10 are counted.
            keys << QString(300, u'w');
            for (int i = 0; i < 29; ++i)
                keys << QStringLiteral("x%1").arg(i);
            // A long name is cut to 39 characters and an ellipsis, 40 in all.
            QStringList expected{QString(39, u'w') + QChar(0x2026)};
            for (int i = 0; i < 19; ++i)
                expected << QStringLiteral("x%1").arg(i);
            QTest::newRow("long lists are cut")
                << workbook({header(keys)}) << true
                << "issue: Missing columns: selling_price\nissue: Unknown columns: " +
                       expected.join(", ") + " and 10 more\nrows=0 errors=2";
        }
        // Without the cost right the column is refused once for the whole sheet. Its cell "abc"
        // adds no number error, so the total is 1.
        QTest::newRow("cost column without the cost right")
            << workbook({header({"category", "name", "uom", "selling_price", "last_purchase_cost"}),
                         {QString("Tea"), QString("Mint"), QString("pcs"), 2.0, QString("abc")}})
            << false
            << "issue: Column last_purchase_cost requires cost permission. Remove it before "
               "uploading.\nrows=1 errors=1";
        // Units are compared in lower case: "Box" passes, and "KG" is reported as kg.
        QTest::newRow("bad units")
            << workbook({header(kFull.mid(0, 4)),
                         {QString("Tea"), QString("Mint"), QString("KG"), 2.0},
                         {QString("Tea"), QString("Mint"), QString("Box"), 2.0}})
            << true
            << "row 2: uom (kg) is invalid. Allowed: pcs, unit, box, pack, carton, dozen\n"
               "rows=2 errors=1";
        // A cell that is not there is fine for an optional number, as row 3 shows, but a text of
        // spaces is not, as with min_level in row 2. "Y" is refused although yes is allowed, and
        // "INACTIVE" is accepted although the message does not list it. Five errors and one make
        // six.
        QTest::newRow("bad numbers and flags")
            << workbook({header(kFull),
                         {QString("Tea"), QString("Mint"), QString("pcs"), QString(""),
                          std::monostate(), std::monostate(), QString("1.2.3"), QString(" "),
                          QString("ten"), std::monostate(), QString("Y")},
                         {QString("Tea"), QString("Mint"), QString("pcs"), QString("abc"),
                          std::monostate(), std::monostate(), std::monostate(), std::monostate(),
                          std::monostate(), std::monostate(), QString("INACTIVE")}})
            << true
            << "row 2: selling_price must be a number | last_purchase_cost must be a number | "
               "min_level must be a number | reorder_point must be a number | is_active must be "
               "true/false/1/0/yes/no\nrow 3: selling_price must be a number\nrows=2 errors=6";
        // Spaces, an absent cell and an empty text all count as empty. The price keeps the row
        // from being blank as a whole, in which case it would be skipped.
        QTest::newRow("empty texts")
            << workbook(
                   {header(kFull.mid(0, 4)), {QString(" "), std::monostate(), QString(""), 1.0}})
            << true << "row 2: category is empty | name is empty | uom is empty\nrows=1 errors=3";
        // Codes are the server's to check: repeated SKUs and barcodes pass here, and a
        // repeated column reads its last place.
        QTest::newRow("duplicate codes")
            << workbook({header({"category", "name", "uom", "selling_price", "sku", "sku"}),
                         {QString("Tea"), QString("A"), QString("pcs"), 1.0, QString("x"),
                          QString("S-1")},
                         {QString("Tea"), QString("B"), QString("pcs"), 1.0, QString("y"),
                          QString("S-1")}})
            << true << "rows=2 errors=0";
        // Blank rows are skipped wherever they stand, and a row holding only spaces is blank too.
        // The product is on the eighth row of the sheet but is reported as row 2, because the
        // header counts as row 1.
        QTest::newRow("blank rows above and between")
            << workbook({{},
                         {QString("  ")},
                         {},
                         header(kFull.mid(0, 4)),
                         {},
                         {QString("Tea"), QString("Mint"), QString("pcs"), QString("x")}},
                        2)
            << true << "row 2: selling_price must be a number\nrows=1 errors=1";
        // A header with no rows under it is not an error for the validator, whereas a sheet with
        // no cells at all is, as the next case shows.
        QTest::newRow("header only") << workbook({header(kFull)}) << true << "rows=0 errors=0";
        QTest::newRow("empty sheet")
            << workbook({}) << true
            << "error: The sheet has no data. Add a header and at least one row.\nrows=0 errors=0";
        // Comma-separated text is not a workbook, and this is found from the bytes alone, since no
        // file name is passed in.
        QTest::newRow("not a workbook") << QByteArray("category,name\nTea,Mint\n") << true
                                        << "error: Excel read failed: The file is not an Excel "
                                           "workbook (.xlsx).\nrows=0 errors=0";
    }
    void validation()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, canViewCost);
        QFETCH(QString, expected);
        QCOMPARE(summary(ProductsImportValidator::readAndValidate(bytes, canViewCost)), expected);
    }

    // Row numbers follow the rows that hold something, not their position in the sheet. The second
    // product is written at offset 3 + 4, the eighth row, and must be reported as row 3.
    void rowNumbersCountNonBlankRows()
    {
        const auto check = ProductsImportValidator::readAndValidate(
            workbook({{}, header(kFull), good("A", "1"), {}, good("B", "2")}, 3), true);
        QCOMPARE(check.rows.size(), 2);
        QCOMPARE(check.rows.at(0).rowNumber, 2);
        QCOMPARE(check.rows.at(1).rowNumber, 3);
        // Prices are kept as Decimal, so the comparison is with a parsed decimal and needs no
        // tolerance.
        QCOMPARE(check.rows.at(0).values.sellingPrice, Decimal::parse(u"2.5"));
        QCOMPARE(check.rows.at(0).values.isActive, std::optional<bool>(true));
        // The code looks like a number but must stay text, or leading zeros in other codes would
        // be lost.
        QCOMPARE(check.rows.at(0).values.barcode, std::optional<QString>("95050001"));
    }

    // Past the preview rows only the failed rows are kept, and only their numbers and errors.
    void keepsThePreviewAndTheErrorsOnly()
    {
        QList<XlsxRow> rows{header(kFull)};
        for (int i = 0; i < 120; ++i)
            rows << good(QStringLiteral("P%1").arg(i), QStringLiteral("S%1").arg(i));
        // Index n of this list is row n + 1 of the sheet, as the header at index 0 is row 1. The
        // product named P with number k sits at index k + 1.
        rows[3][2] = QString("kg");      // row 4, in the preview
        rows[101][2] = QString("kg");    // row 102, past it
        rows[110][0] = QString("  ");    // a category of spaces
        rows[111][1] = std::monostate(); // no name
        rows[112][0] = 5.0;              // a number is a category
        const auto check = ProductsImportValidator::readAndValidate(workbook(rows), true);
        QCOMPARE(check.rowCount, 120);
        QCOMPARE(check.rowsWithErrors, 4);
        // The first 50 rows are kept whether good or bad, and after them only the three faulty
        // ones, rows 102, 111 and 112: 50 + 3 = 53. The numeric category in row 113 is valid, so
        // that row is not kept.
        QCOMPARE(check.rows.size(), 53);
        QCOMPARE(check.rows.at(51).errors, QStringList{"category is empty"});
        QCOMPARE(check.rows.at(52).errors, QStringList{"name is empty"});
        QCOMPARE(check.rows.at(2).errors.size(), 1);
        QCOMPARE(check.rows.at(49).values.name, std::optional<QString>("P49"));
        // The first entry after the preview. It has a row number and its error but no values, so
        // the memory used does not grow with the contents of a long sheet.
        const ProductImportRow &late = check.rows.at(50);
        QCOMPARE(late.rowNumber, 102);
        QVERIFY(late.errors.first().startsWith("uom (kg) is invalid"));
        QVERIFY(!late.values.name);
        QVERIFY(!check.isClean());
    }

    // A sheet longer than an import takes is refused as soon as the reader passes the limit;
    // a read can be stopped from another thread.
    void refusesTooManyRowsAndStopsWhenCancelled()
    {
        XlsxWriter::Options options;
        // In this mode libxlsxwriter does not hold the whole sheet in memory, at the price that
        // rows must be written from top to bottom, as the loop does.
        options.constantMemory = true;
        XlsxWriter writer(options);
        const int sheet = writer.addSheet("Products");
        writer.writeRow(sheet, 0, header(kFull.mid(0, 4)));
        // Goes 5000 rows past the limit, so that stopping at the limit leaves a clear part of the
        // sheet unread.
        for (int i = 1; i <= ProductsImportValidator::kMaxRows + 5000; ++i)
            writer.writeRow(sheet, i, {QString("Tea"), QString("Mint"), QString("pcs"), 1.0});
        const QByteArray bytes = writer.finish();

        XlsxReadControl control;
        auto check = ProductsImportValidator::readAndValidate(bytes, true, &control);
        QCOMPARE(check.error.value_or(QString()),
                 QStringLiteral("The sheet has more than %1 rows. Split it into files of at "
                                "most %1 rows each.")
                     .arg(QLocale::system().toString(ProductsImportValidator::kMaxRows)));
        // The count stops at the limit itself; the surplus rows are not added to it.
        QCOMPARE(check.rowCount, ProductsImportValidator::kMaxRows);
        QVERIFY(check.rows.size() <= ProductsImportValidator::kPreviewRows);
        // The progress runs up to 1000. A value between the two ends shows that reading had begun
        // and was broken off before the end of the sheet.
        QVERIFY(control.permille > 0 && control.permille < 1000);

        // The flag is set before the second read begins, so the outcome does not depend on timing:
        // the check comes back as cancelled and without rows.
        control.cancel = true;
        check = ProductsImportValidator::readAndValidate(bytes, true, &control);
        QVERIFY(check.cancelled);
        QCOMPARE(check.rowCount, 0);
    }

    // The only difference between the two forms is last_purchase_cost, which is left out for a
    // user who may not see costs.
    void templatePassesTheCheck_data()
    {
        QTest::addColumn<bool>("canViewCost");
        QTest::addColumn<int>("columns");
        QTest::newRow("with cost") << true << 11;
        QTest::newRow("without cost") << false << 10;
    }
    // The template has to pass the very check that an upload goes through, under the same rights,
    // or a user could download a file that the import then refuses.
    void templatePassesTheCheck()
    {
        QFETCH(bool, canViewCost);
        QFETCH(int, columns);
        const QByteArray bytes = ProductsImportTemplate::buildBytes(canViewCost);
        const auto check = ProductsImportValidator::readAndValidate(bytes, canViewCost);
        QCOMPARE(summary(check), QStringLiteral("rows=50 errors=0"));
        // The cells are read again directly because the check tells nothing about sheet names,
        // column counts or the type a cell was stored with.
        const XlsxReader reader(bytes);
        QCOMPARE(reader.sheetNames(), QStringList{"Products Upload"});
        const auto rows = reader.readSheet(0);
        // The header row and 50 sample products.
        QCOMPARE(rows.size(), 51);
        QCOMPARE(rows.first().size(), columns);
        QCOMPARE(XlsxReader::textOf(rows.first().last()), QStringLiteral("is_active"));
        // Barcodes stay text; the last value is a flag.
        QVERIFY(std::holds_alternative<QString>(rows.at(1).at(5)));
        // Barcode and SKU stand at positions 5 and 4, before the cost column at 6, so these
        // indices hold in both forms. The flag is reached through last() because its position does
        // shift.
        QCOMPARE(XlsxReader::textOf(rows.at(1).at(5)), QStringLiteral("95050001"));
        QCOMPARE(XlsxReader::textOf(rows.at(50).at(4)), QStringLiteral("HH-0050"));
        QVERIFY(std::holds_alternative<bool>(rows.at(1).last()));
        // The samples must make sense as well as parse: the reorder point is exactly twice the
        // minimum level, and the cost, where present, is below the selling price.
        for (const ProductImportRow &row : check.rows) {
            QVERIFY(*row.values.reorderPoint == *row.values.minLevel * Decimal::fromInt(2));
            if (canViewCost)
                QVERIFY(*row.values.lastPurchaseCost < *row.values.sellingPrice);
            else
                QVERIFY(!row.values.lastPurchaseCost);
        }
    }

    // A real spreadsheet reader opens the template: one sheet, the header row frozen, the
    // headers and the dimension the user's rights give.
    void templateOpensInOpenpyxl()
    {
        // A machine without the module reports this test as skipped, not failed.
        if (!hasOpenpyxl()) QSKIP("/usr/bin/python3 cannot import openpyxl");
        for (const bool cost : {true, false}) {
            QTemporaryDir dir;
            const QString path = dir.filePath("template.xlsx");
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(ProductsImportTemplate::buildBytes(cost));
            // Closing flushes what is still buffered; Python opens the file by its path and would
            // otherwise find it incomplete.
            file.close();
            QProcess python;
            // The script is passed with -c, so the path after it arrives as sys.argv[1]. It prints
            // a single JSON object, which keeps the comparison on the C++ side; an exception in
            // Python shows up as an exit code other than 0.
            python.start("/usr/bin/python3",
                         {"-c",
                          "import json, sys, openpyxl\n"
                          "wb = openpyxl.load_workbook(sys.argv[1])\n"
                          "ws = wb.worksheets[0]\n"
                          "print(json.dumps({'sheets': wb.sheetnames, 'dims': ws.dimensions,"
                          " 'freeze': ws.freeze_panes,"
                          " 'header': [c.value for c in ws[1]],"
                          " 'first': [c.value for c in ws[2]],"
                          " 'validations': len(ws.data_validations.dataValidation),"
                          " 'title': wb.properties.title}))\n",
                          path});
            QVERIFY(python.waitForFinished(60000));
            QCOMPARE(python.exitCode(), 0);
            const QJsonObject got =
                QJsonDocument::fromJson(python.readAllStandardOutput()).object();
            QCOMPARE(got.value("sheets").toVariant().toStringList(),
                     QStringList{"Products Upload"});
            // K is the eleventh column and J the tenth, so the range confirms the missing cost
            // column as well as the 51 rows.
            QCOMPARE(got.value("dims").toString(), cost ? QString("A1:K51") : QString("A1:J51"));
            // The freeze position is the first cell that still scrolls, so A2 means that only row
            // 1 stays in place.
            QCOMPARE(got.value("freeze").toString(), QStringLiteral("A2"));
            QCOMPARE(got.value("header").toVariant().toStringList(),
                     ProductsImportTemplate::headers(cost));
            // Row 2 of the sheet, the first product. The positions are those of the header: 1 is
            // the name, 3 the price, 5 the barcode, which must arrive as text.
            const QVariantList first = got.value("first").toVariant().toList();
            QCOMPARE(first.at(1).toString(), QStringLiteral("Quran Medium"));
            QCOMPARE(first.at(3).toDouble(), 8.0);
            QCOMPARE(first.at(5).toString(), QStringLiteral("95050001"));
            QCOMPARE(first.last().toBool(), true);
            QVERIFY(got.value("validations").toInt() >= 3);
            QCOMPARE(got.value("title").toString(),
                     QStringLiteral("Mirvanto Product Upload Template"));
        }
    }

    // ---- The import view ----------------------------------------------------------------

    void uploadsACleanFileAfterConfirmation()
    {
        // The delay keeps the upload running long enough to look at the widget meanwhile. The
        // answer is a success that still names a faulty row, and it leaves out the number of
        // updated products.
        m_server.on(
            "POST", "products/import-excel/",
            FakeReply::json(200, R"({"created":3,"errors":[{"row":4,"error":"SKU taken"}]})")
                .delayed(300));
        int uploaded = 0;
        ProductsExcelUploader uploader(true);
        uploader.onUploaded = [&uploaded] { ++uploaded; };
        uploader.resize(900, 700);
        uploader.show();
        const QByteArray bytes = workbook({header(kFull), good("A", "1"), good("B", "2")});
        waitForTask(uploader.selectFile("tea.xlsx", bytes));
        QVERIFY(uploader.canUpload());
        QCOMPARE(uploader.check().rows.size(), 2);
        QVERIFY(mirvanto::test::findByName<TilloraButton>(&uploader, "uploadButton")->isEnabled());

        // "No" leaves everything as it was.
        {
            // The responder answers the confirmation with "No" while it is in scope. The braces
            // end it before the accepting one is set up below.
            DialogResponder::Scope answer([](QDialog *d) { d->reject(); });
            waitForTask(uploader.confirmAndUpload());
        }
        QCOMPARE(m_server.requestCount(), 0);

        QString message;
        // Reacts only to the confirmation dialog, and takes its text before accepting it, because
        // the dialog may be gone afterwards.
        DialogResponder::Scope answer([&message](QDialog *d) {
            if (d->objectName() != "tilloraConfirmDialog") return;
            if (auto *label = d->findChild<QLabel *>("confirmMessage")) message = label->text();
            d->accept();
        });
        // Held in a variable and not awaited, so that the checks below can run while the upload is
        // under way.
        auto running = uploader.confirmAndUpload();
        QTRY_VERIFY(uploader.isUploading());
        // Closing has to be impossible while the file is on its way to the server.
        QVERIFY(!mirvanto::test::findByName<TilloraButton>(&uploader, "uploaderCloseButton")
                     ->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(!uploader.isUploading(), 10000);
        QVERIFY(message.contains("File: tea.xlsx"));
        QVERIFY(message.contains("Rows: 2    Errors: 0"));
        // A partly successful import still counts as uploaded, and the callback runs once for it.
        // The earlier "No" must not have triggered it.
        QCOMPARE(uploaded, 1);
        QVERIFY(uploader.result().has_value());
        QVERIFY(uploader.progress() > 0);
        // The answer had no number of updates, and the view shows that as 0.
        QVERIFY(mirvanto::test::showsText(&uploader, "Created: 3, Updated: 0"));
        QVERIFY(mirvanto::test::findByName<QWidget>(&uploader, "uploaderServerErrors")
                    ->isVisibleTo(&uploader));
        const auto request = m_server.lastRequest();
        // The server has to receive the picked file itself, byte for byte, not a workbook rebuilt
        // from the rows that were read.
        QCOMPARE(request.part("file")->data, bytes);
        QCOMPARE(request.part("file")->fileName, QStringLiteral("tea.xlsx"));
    }

    // Each case names the error line the view must show. An empty one means that the file was
    // readable and its faults are shown with its rows.
    void refusesBadFilesWithoutUploading_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("error");
        QTest::newRow("not a workbook")
            << "prices.xlsx" << QByteArray("just,text\n")
            << "Excel read failed: The file is not an Excel workbook (.xlsx).";
        // Refused because of its name; the message concerns the extension, not the content.
        QTest::newRow("wrong extension")
            << "prices.csv" << QByteArray("a,b") << "Please choose a .xlsx file.";
        QTest::newRow("no bytes") << "prices.xlsx" << QByteArray() << "The file could not be read.";
        {
            XlsxWriter::Options options;
            options.constantMemory = true;
            XlsxWriter writer(options);
            const int sheet = writer.addSheet("Products");
            writer.writeRow(sheet, 0, header(kFull.mid(0, 4)));
            // One row more than the limit allows, the smallest sheet that must be refused.
            for (int i = 1; i <= ProductsImportValidator::kMaxRows + 1; ++i)
                writer.writeRow(sheet, i, {QString("Tea"), QString("Mint"), QString("pcs"), 1.0});
            QTest::newRow("too many rows")
                << "big.xlsx" << writer.finish()
                << QStringLiteral("The sheet has more than %1 rows. Split it into files of at "
                                  "most %1 rows each.")
                       .arg(QLocale::system().toString(ProductsImportValidator::kMaxRows));
        }
        QTest::newRow("row errors")
            << "bad.xlsx"
            << workbook(
                   {header(kFull.mid(0, 4)), {QString("Tea"), QString("x"), QString("kg"), 1.0}})
            << "";
    }
    void refusesBadFilesWithoutUploading()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, error);
        // The route answers with success, so an upload that slipped through would not fail on the
        // way but be counted at the end.
        m_server.on("POST", "products/import-excel/", FakeReply::json(200, "{}"));
        // A file with row errors shows them in the preview, not on the error line.
        ProductsExcelUploader uploader(
            true,
            [name,
             bytes](QWidget *) -> QCoro::Task<std::optional<ProductsExcelUploader::PickedFile>> {
                co_return ProductsExcelUploader::PickedFile{name, bytes};
            });
        waitForTask(uploader.pickFile());
        // The read runs apart from the picking, so the test waits until it is over before it
        // judges the result.
        QTRY_VERIFY(!uploader.isReading());
        QVERIFY(!uploader.canUpload());
        QVERIFY(!mirvanto::test::findByName<TilloraButton>(&uploader, "uploadButton")->isEnabled());
        QCOMPARE(uploader.error().value_or(QString()), error);
        // A refused file shows no counts beside its error: no rows, no clean check.
        if (!error.isEmpty()) {
            const auto shown = [&uploader](const char *name) {
                const auto *chip = mirvanto::test::findByName<QWidget>(&uploader, name);
                return chip->isVisibleTo(&uploader) && chip->parentWidget()->isVisibleTo(&uploader);
            };
            // Chips can be seen only in a widget that is shown, so showing it first keeps the two
            // checks below from passing for that reason alone.
            uploader.show();
            QVERIFY(!shown("rowsChip"));
            QVERIFY(!shown("errorsChip"));
        }
        // Pressing Upload anyway (the button is disabled) sends nothing either.
        waitForTask(uploader.confirmAndUpload());
        // Holds for the row-errors case too, which had no error line until now: pressing Upload on
        // a file that may not be sent has to say so.
        QVERIFY(uploader.error().has_value());
        QCOMPARE(m_server.requestCount(), 0);
    }

    // After a refused file, whatever the next pick brings (nothing, a wrong file, no bytes),
    // Upload stays off and nothing is sent.
    void nextPickNeverRevivesARefusedFile_data()
    {
        // Three refused files are each followed by three kinds of second pick, which gives nine
        // cases. The danger covered is a second pick that clears the old error and leaves the old
        // file ready to be sent.
        QTest::addColumn<QByteArray>("first");
        QTest::addColumn<QString>("nextName"); // empty: the picker is cancelled
        QTest::addColumn<QByteArray>("nextBytes");
        const QByteArray rowErrors =
            workbook({header(kFull.mid(0, 4)), {QString("Tea"), QString("x"), QString("kg"), 1.0}});
        const QByteArray noData = workbook({});
        const QByteArray unreadable("just,text\n");
        const QList<std::pair<const char *, QByteArray>> firsts{
            {"row errors", rowErrors}, {"no data", noData}, {"unreadable", unreadable}};
        for (const auto &[label, bytes] : firsts) {
            // addRow() formats its name like printf, so the cases read "row errors, then cancel"
            // and so on.
            QTest::addRow("%s, then cancel", label) << bytes << QString() << QByteArray();
            QTest::addRow("%s, then .xls", label) << bytes << "old.xls" << QByteArray("xls");
            QTest::addRow("%s, then empty", label) << bytes << "empty.xlsx" << QByteArray();
        }
    }
    void nextPickNeverRevivesARefusedFile()
    {
        QFETCH(QByteArray, first);
        QFETCH(QString, nextName);
        QFETCH(QByteArray, nextBytes);
        m_server.on("POST", "products/import-excel/", FakeReply::json(200, "{}"));
        // Declared before the uploader because the picker keeps a reference to it and must not
        // outlive it. It lets one picker return the refused file first and the case's second
        // answer afterwards.
        int picks = 0;
        ProductsExcelUploader uploader(
            true,
            [&picks, first, nextName, nextBytes](
                QWidget *) -> QCoro::Task<std::optional<ProductsExcelUploader::PickedFile>> {
                if (picks++ == 0) co_return ProductsExcelUploader::PickedFile{"bad.xlsx", first};
                // No value stands for a user who closed the file picker without choosing anything.
                if (nextName.isEmpty()) co_return std::nullopt;
                co_return ProductsExcelUploader::PickedFile{nextName, nextBytes};
            });
        waitForTask(uploader.pickFile());
        QTRY_VERIFY(!uploader.isReading());
        QVERIFY(!uploader.canUpload());
        waitForTask(uploader.pickFile());
        QTRY_VERIFY(!uploader.isReading());
        QVERIFY(!uploader.canUpload());
        QVERIFY(!mirvanto::test::findByName<TilloraButton>(&uploader, "uploadButton")->isEnabled());
        // Called directly, past the button and the confirmation, to show that the upload itself
        // refuses and does not rely on a disabled button.
        waitForTask(uploader.uploadWithProgress());
        // Would say yes to a confirmation, so an empty request log cannot be explained by an
        // unanswered question.
        DialogResponder::Scope answer([](QDialog *d) { d->accept(); });
        waitForTask(uploader.confirmAndUpload());
        QCOMPARE(m_server.requestCount(), 0);
    }

    // After a refusal by the server the file stays loaded and Upload stays on, so the user can try
    // again without picking it anew. The message combines the status code with the detail from the
    // answer.
    void failedImportKeepsTheFile()
    {
        m_server.on("POST", "products/import-excel/",
                    FakeReply::json(400, R"({"detail":"Bad sheet"})"));
        ProductsExcelUploader uploader(true);
        waitForTask(uploader.selectFile("a.xlsx", workbook({header(kFull), good("A", "1")})));
        waitForTask(uploader.uploadWithProgress());
        QCOMPARE(uploader.error().value_or(QString()),
                 QStringLiteral("Import failed (400): Bad sheet"));
        QVERIFY(!uploader.result());
        QVERIFY(uploader.canUpload());
        QCOMPARE(uploader.fileName().value_or(QString()), QStringLiteral("a.xlsx"));
    }

    // A header of thousands of unknown columns shows one short line, at once.
    void screenshotOfAHugeHeader()
    {
        ProductsExcelUploader uploader(true);
        uploader.resize(900, 760);
        uploader.show();
        XlsxRow row = header(kFull.mid(0, 4));
        // With the four required columns this makes 15004, still within the 16384 columns an Excel
        // sheet can have.
        for (int i = 0; i < 15000; ++i)
            row << QStringLiteral("extra_column_%1").arg(i);
        QElapsedTimer shown;
        // Started before the call, whose argument builds the workbook, so the five seconds cover
        // writing, reading and showing.
        shown.start();
        waitForTask(uploader.selectFile("wide.xlsx", workbook({row})));
        QTRY_VERIFY(!uploader.isReading());
        // Layout and painting happen in the event loop, so it is run once here to count them in
        // the measured time.
        QApplication::processEvents();
        QVERIFY2(shown.elapsed() < 5000, qPrintable(QString::number(shown.elapsed())));
        auto issues = uploader.findChildren<QWidget *>("uploaderIssue");
        // The required columns are all there, so the unknown ones are the only issue and they
        // share a single line.
        QCOMPARE(issues.size(), 1);
        const QString text = qobject_cast<TilloraLabel *>(issues.first())->plainText();
        QVERIFY2(text.size() < 600, qPrintable(QString::number(text.size())));
        // The first twenty names end with extra_column_19, which leaves 15000 - 20 = 14980 to be
        // counted.
        QVERIFY2(text.endsWith("extra_column_19 and 14980 more"), qPrintable(text));
        QVERIFY(
            !mirvanto::test::saveScreenshot(&uploader, "products_import_huge_header").isEmpty());
    }

    // While a file is read the view shows how far it has come and lets the user stop; a
    // stopped file is dropped and cannot be uploaded.
    void screenshotOfReadingAndCancel()
    {
        m_server.on("POST", "products/import-excel/", FakeReply::json(200, "{}"));
        ProductsExcelUploader uploader(true);
        uploader.resize(900, 500);
        uploader.show();
        QList<XlsxRow> rows{header(kFull)};
        // Enough rows for the read to be still going on when the checks and the screenshot are
        // made.
        for (int i = 0; i < 5000; ++i)
            rows << good(QStringLiteral("P%1").arg(i), QStringLiteral("S%1").arg(i));
        // Not awaited: the reading view must be in place as soon as the call returns, and it is
        // looked at before the event loop has run again.
        auto reading = uploader.selectFile("big.xlsx", workbook(rows));
        QVERIFY(uploader.isReading());
        auto *stack = mirvanto::test::findByName<QStackedWidget>(&uploader, "uploaderPreview");
        QCOMPARE(stack->currentWidget()->objectName(), QStringLiteral("uploaderReading"));
        auto *text = mirvanto::test::findByName<TilloraLabel>(&uploader, "uploaderReadingText");
        QVERIFY2(
            text->plainText().contains(QRegularExpression("Reading the workbook\\.\\.\\. \\d+%")),
            qPrintable(text->plainText()));
        auto *cancel = mirvanto::test::findByName<TilloraButton>(&uploader, "cancelReadingButton");
        QVERIFY(cancel && cancel->isVisible());
        QVERIFY(!mirvanto::test::saveScreenshot(&uploader, "products_import_reading").isEmpty());

        // Takes effect at once. The view drops the file here and does not wait for the reader to
        // notice.
        uploader.cancelReading();
        QVERIFY(!uploader.isReading());
        QVERIFY(!uploader.hasFile());
        QVERIFY(!uploader.canUpload());
        // The abandoned read is now allowed to finish. Its late result must be ignored, which is
        // why hasFile() is checked a second time.
        waitForTask(std::move(reading));
        QVERIFY(!uploader.hasFile());
        QCOMPARE(stack->currentWidget()->objectName(), QStringLiteral("uploaderPreviewMessage"));
        waitForTask(uploader.uploadWithProgress());
        QCOMPARE(m_server.requestCount(), 0);
    }

    // The uploader has no cost right, so the saved file is the form without the cost column and is
    // read back under the same right. It ends up in the folder that setUp() put in place of the
    // real one.
    void templateIsSavedThroughSaveBytes()
    {
        ProductsExcelUploader uploader(false);
        uploader.show();
        waitForTask(uploader.downloadTemplate());
        const QString path = m_downloads.filePath(ProductsImportTemplate::fileName());
        QVERIFY(QFile::exists(path));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(ProductsImportValidator::readAndValidate(file.readAll(), false).rows.size(), 50);
        // The toast may appear a little after the download task has ended, so it is waited for.
        QTRY_VERIFY(TilloraToasts::activeToast());
        QCOMPARE(TilloraToasts::activeToast()->property("message").toString(),
                 QStringLiteral("Template downloaded."));
    }

    // The rows supply only the appearance; the widths are gone through inside one run of the test.
    void fits_data() { mirvanto::test::addFitRows(mirvanto::test::FitRows::widthsInOne); }
    void fits()
    {
        QFETCH(bool, dark);
        // Has to be a named object: a temporary would end with this statement. Declared before the
        // uploader, it is also destroyed after it, so the widget spends its whole life in one
        // appearance.
        const mirvanto::test::InAppearance appearance(dark);
        ProductsExcelUploader uploader(true);
        uploader.resize(mirvanto::test::fitWidths().first(), 900);
        uploader.show();
        // Chosen to fill the view: an unknown column gives an issue line, and the first row gives
        // two error texts, so the parts that need the most room are there when the widths are
        // tried.
        waitForTask(uploader.selectFile(
            "catalogue.xlsx",
            workbook({header({"category", "name", "uom", "selling_price", "colour"}),
                      {QString("Tea"), QString("Mint"), QString("kg"), QString("x")},
                      {QString("Tea"), QString("Green"), QString("pcs"), 2.0}})));
        QTRY_VERIFY(!uploader.isReading());
        mirvanto::test::checkFitsAtEveryWidth(&uploader, QStringLiteral("fit_products_import"), 900,
                                              dark);
    }

    // In the import dialog of a 1280 x 800 window (the uploader some 870 px wide) the row
    // errors are in sight beside the other columns, without scrolling sideways.
    void errorsColumnInSight()
    {
        ProductsExcelUploader uploader(true);
        // As wide as a 1280 px screen lets it be (the test screen is narrower).
        uploader.setMaximumWidth(866);
        uploader.resize(866, 700);
        uploader.show();
        waitForTask(uploader.selectFile(
            "catalogue.xlsx", workbook({header({"category", "name", "uom", "selling_price"}),
                                        {QString("Tea"), QString("Mint"), QString("kg"), 2.0}})));
        QTRY_VERIFY(!uploader.isReading());
        auto *table = mirvanto::test::findByName<QTableView>(&uploader, "uploaderPreviewTable");
        auto *scroll = mirvanto::test::findByName<QScrollArea>(&uploader, "uploaderTableScroll");
        QVERIFY(table && scroll);
        // The error texts are in the last column, the one that would leave the view first if the
        // columns took too much room.
        const int errors = table->model()->columnCount() - 1;
        QCOMPARE(table->model()->headerData(errors, Qt::Horizontal).toString(),
                 QStringLiteral("Errors"));
        // The position is the left edge of the column as seen in the table. At least 200 px of it
        // must fit: in a view 800 px wide it has to start at 600 or before. Column widths may
        // settle late, hence the wait.
        QTRY_VERIFY2(table->columnViewportPosition(errors) + 200 <= scroll->viewport()->width(),
                     qPrintable(QStringLiteral("%1 of %2")
                                    .arg(table->columnViewportPosition(errors))
                                    .arg(scroll->viewport()->width())));
        // The italic "No file selected" of an uploader with no file stays italic.
        ProductsExcelUploader empty(true);
        empty.show();
        auto *fileName = mirvanto::test::findByName<QLabel>(&empty, "uploaderFileName");
        QVERIFY(fileName);
        // Lets pending style and font changes reach the label before its font is read.
        QCoreApplication::processEvents();
        QVERIFY(fileName->font().italic());
        QVERIFY(
            !mirvanto::test::saveScreenshot(&uploader, "products_import_errors_column").isEmpty());
    }

    void screenshotOfThePreview()
    {
        ProductsExcelUploader uploader(true);
        uploader.resize(900, 760);
        uploader.show();
        const QByteArray bytes =
            workbook({header({"category", "name", "uom", "selling_price", "colour"}),
                      {QString("Tea"), QString("Mint"), QString("kg"), QString("x")},
                      {QString("Tea"), QString("Green"), QString("pcs"), 2.0}});
        waitForTask(uploader.selectFile("catalogue.xlsx", bytes));
        QTRY_VERIFY(!uploader.isReading());

        // The preview shows the sheet's rows, the unknown column and the two faults of the first
        // row (a unit not on the list, a price that is no number): three errors.
        auto *stack = mirvanto::test::findByName<QStackedWidget>(&uploader, "uploaderPreview");
        QVERIFY(stack);
        // The view switches between pages, and neither the message page nor the reading page may
        // be left in front once the rows are there.
        QVERIFY(stack->currentWidget() != stack->findChild<QWidget *>("uploaderPreviewMessage"));
        QVERIFY(stack->currentWidget() != stack->findChild<QWidget *>("uploaderReading"));
        QVERIFY(mirvanto::test::showsText(&uploader, QStringLiteral("Rows: 2")));
        QVERIFY(mirvanto::test::showsText(&uploader, QStringLiteral("Errors: 3")));
        QVERIFY(mirvanto::test::findByName(&uploader, "uploaderIssues")->isVisible());
        QVERIFY(mirvanto::test::showsText(&uploader, QStringLiteral("Unknown columns: colour")));
        auto *table = mirvanto::test::findByName<QTableView>(&uploader, "uploaderPreviewTable");
        QVERIFY(table);
        QCOMPARE(table->model()->rowCount(), 2);
        // Holds one text for each row, all its cells joined with a bar, so the checks need not
        // know in which column a value stands.
        QStringList names;
        for (int row = 0; row < 2; ++row) {
            QStringList cells;
            for (int column = 0; column < table->model()->columnCount(); ++column)
                cells << table->model()->index(row, column).data().toString();
            names << cells.join(QLatin1Char('|'));
        }
        QVERIFY2(names.at(0).contains(QStringLiteral("Mint")), qPrintable(names.at(0)));
        QVERIFY2(names.at(0).contains(QStringLiteral("selling_price must be a number")),
                 qPrintable(names.at(0)));
        QVERIFY2(names.at(0).contains(QStringLiteral("uom (kg) is invalid")),
                 qPrintable(names.at(0)));
        QVERIFY2(names.at(1).contains(QStringLiteral("Green")), qPrintable(names.at(1)));
        // The second row is valid, and "must" occurs in the price message, so its absence shows
        // that the first row's errors were not repeated here.
        QVERIFY2(!names.at(1).contains(QStringLiteral("must")), qPrintable(names.at(1)));
        // Both rows are in the table, so the note about further rows has nothing to announce.
        QVERIFY(!mirvanto::test::findByName(&uploader, "uploaderMoreRows")->isVisible());
        // A sheet with an error cannot be sent.
        QVERIFY(!uploader.canUpload());
        QVERIFY(!mirvanto::test::saveScreenshot(&uploader, "products_import_preview").isEmpty());
    }
};

MIRVANTO_TEST_MAIN(TestProductsImport)
#include "tst_products_import.moc"
