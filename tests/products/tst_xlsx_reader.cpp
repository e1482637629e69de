/*
 * Builds workbooks in memory and checks what XlsxReader makes of them. Some come from XlsxWriter;
 * the others are hand-written sheet XML that workbookParts wraps and zipOf packs. The rows read
 * back go through describe, so that a test compares one line of text instead of nested lists of
 * variants. Damage to the archive or to the workbook part has to show in the reader's constructor,
 * damage to a sheet or its shared strings at readSheet.
 */
#include "platform/xlsx/xlsx_reader.h"
#include "platform/xlsx/xlsx_writer.h"
#include "support/test_main.h"

#include <QFile>
#include <QTemporaryDir>

#include <zip.h>

using namespace mirvanto;

namespace {

using Parts = QList<QPair<QString, QByteArray>>;

// A ZIP archive of the given entries, made with libzip.
QByteArray zipOf(const Parts &parts)
{
    // The archive takes a detour over a real file. The directory goes with this function, after
    // the bytes are read: file is declared later than dir, so it is closed before the directory is
    // removed.
    QTemporaryDir dir;
    const QByteArray path = QFile::encodeName(dir.filePath("a.zip"));
    int error = 0;
    zip_t *archive = zip_open(path.constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive) return {};
    QList<QByteArray> keep; // libzip reads the buffers when the archive closes
    for (const auto &[name, data] : parts) {
        // The copy shares its bytes with the entry in parts. When the list grows it moves the
        // QByteArray objects but not the bytes they point to, so pointers given to libzip earlier
        // stay good.
        keep.push_back(data);
        // The last argument 0 tells libzip not to free the buffer, which belongs to keep.
        zip_source_t *source =
            zip_source_buffer(archive, keep.last().constData(), zip_uint64_t(data.size()), 0);
        zip_file_add(archive, name.toUtf8().constData(), source, ZIP_FL_ENC_UTF_8);
    }
    // Nothing is written to a.zip before the close, so the read below has to come after it, and
    // keep has to live until here.
    zip_close(archive);
    QFile file(QString::fromLocal8Bit(path));
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

// The parts of a one-sheet workbook around the given sheet XML.
Parts workbookParts(const QByteArray &sheetXml, const QByteArray &sharedStrings = {},
                    const QByteArray &workbookPr = {})
{
    // The worksheet's target starts with a slash and counts from the package root, while the
    // target of the shared strings is relative to xl/. A reader that resolved one form alone would
    // lose a part. The sheet's part is called data.xml, so it is found through its relationship
    // and not by a usual name.
    Parts parts{
        {"[Content_Types].xml",
         "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"/>"},
        {"_rels/.rels",
         "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
         "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
         "relationships/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>"},
        {"xl/workbook.xml",
         "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
         "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">" +
             workbookPr +
             "<sheets><sheet name=\"Data\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"},
        {"xl/_rels/workbook.xml.rels",
         "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
         "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
         "relationships/worksheet\" Target=\"/xl/worksheets/data.xml\"/>"
         "<Relationship Id=\"rId2\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
         "relationships/sharedStrings\" Target=\"sharedStrings.xml\"/></Relationships>"},
        {"xl/worksheets/data.xml",
         "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
         "<sheetData>" +
             sheetXml + "</sheetData></worksheet>"},
    };
    // Without shared strings the part is left out although rId2 still names it. A workbook like
    // that must open, as most sheets in these tests have none.
    if (!sharedStrings.isEmpty())
        parts.push_back(
            {"xl/sharedStrings.xml",
             "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">" +
                 sharedStrings + "</sst>"});
    return parts;
}

// Rows are joined with a bar and cells with a comma, each cell with a letter for its type.
// "s:a||_,b:true" is three rows: one text, an empty row, then an empty cell and a true. No rows at
// all and a single row without cells both give an empty string.
QString describe(const QList<XlsxRow> &rows)
{
    QStringList lines;
    for (const XlsxRow &row : rows) {
        QStringList cells;
        for (const XlsxValue &v : row) {
            // Emptiness is asked first because the last branch takes whatever is neither number
            // nor truth value, and would show an empty cell as "s:".
            if (XlsxReader::isEmpty(v))
                cells << "_";
            else if (std::holds_alternative<double>(v))
                cells << "n:" + XlsxReader::textOf(v);
            else if (std::holds_alternative<bool>(v))
                cells << "b:" + XlsxReader::textOf(v);
            else
                cells << "s:" + XlsxReader::textOf(v);
        }
        lines << cells.join(',');
    }
    return lines.join('|');
}

} // namespace

// The workbook reader: every kind of cell, sheets in the workbook's order, and a clear error for
// anything that is not a workbook.
class TestXlsxReader : public mirvanto::test::TestCase
{
    Q_OBJECT

private Q_SLOTS:
    void readsWhatTheWriterWrote_data()
    {
        QTest::addColumn<bool>("constantMemory"); // shared strings, or inline strings
        QTest::newRow("shared strings") << false;
        QTest::newRow("inline strings") << true;
    }
    void readsWhatTheWriterWrote()
    {
        QFETCH(bool, constantMemory);
        XlsxWriter::Options options;
        options.constantMemory = constantMemory;
        XlsxWriter writer(options);
        const int first = writer.addSheet("Zeta first");
        const int second = writer.addSheet("Alpha second");
        writer.writeRow(first, 0, {QString("name"), QString("price"), QString("active")});
        writer.writeRow(first, 1, {QString("Tea & <milk> é"), 8.0, true});
        // Row 2 is skipped and this row starts with an empty cell, hence the "||_," in the
        // expected text. The digits in the last cell were written as text and must come back as
        // "s:", not as a number.
        writer.writeRow(first, 3, {std::monostate(), 1.25, false, QString("95050001")});
        writer.writeString(second, 0, 0, "other");
        const XlsxReader reader(writer.finish());
        // Sorting by name would swap the two sheets, so this fails unless the workbook's own order
        // is kept.
        QCOMPARE(reader.sheetNames(), (QStringList{"Zeta first", "Alpha second"}));
        QCOMPARE(describe(reader.readSheet(0)),
                 QStringLiteral("s:name,s:price,s:active|s:Tea & <milk> é,n:8,b:true||_,n:1.25,"
                                "b:false,s:95050001"));
        QCOMPARE(describe(reader.readSheet(1)), QStringLiteral("s:other"));
        // With two sheets the index 2 is one past the end; that is an error, not an empty list.
        QVERIFY_THROWS_EXCEPTION(XlsxError, reader.readSheet(2));
        // The first sheet read again, after the others.
        QCOMPARE(reader.readSheet(0).size(), 4);
    }

    void readsHandWrittenSheets_data()
    {
        QTest::addColumn<QByteArray>("sheet");
        QTest::addColumn<QByteArray>("shared");
        QTest::addColumn<QString>("expected");
        // The runs "Te" and "a " join to "Tea " with the blank at the end kept. B1 holds the index
        // 1, counted from 0, so it takes the second shared item, and the "x" in its rPh element is
        // dropped.
        QTest::newRow("rich inline and shared text, phonetic left out")
            << QByteArray(
                   R"(<row r="1"><c r="A1" t="inlineStr"><is><r><t>Te</t></r><r><t xml:space="preserve">a </t></r></is></c>)"
                   R"(<c r="B1" t="s"><v>1</v></c></row>)")
            << QByteArray(
                   R"(<si><t>zero</t></si><si><r><t>o</t></r><r><t>ne</t></r><rPh><t>x</t></rPh></si>)")
            << "s:Tea ,s:one";
        // The missing rows 1 and 3 come back as empty rows, and C2 gets two empty cells before it.
        QTest::newRow("gaps in rows and columns")
            << QByteArray(
                   R"(<row r="2"><c r="C2"><v>3</v></c></row><row r="4"><c r="B4" t="b"><v>1</v></c></row>)")
            << QByteArray() << "|_,_,n:3||_,b:true";
        // Without r attributes a cell follows the one before it, and so does a row. For the
        // formula the stored result 1x is read, not the formula, and an error value comes as its
        // text.
        QTest::newRow("no references")
            << QByteArray(
                   R"(<row><c><v>1</v></c><c t="str"><f>A1&amp;"x"</f><v>1x</v></c></row><row><c t="e"><v>#DIV/0!</v></c></row>)")
            << QByteArray() << "n:1,s:1x|s:#DIV/0!";
        QTest::newRow("empty cells and rows are dropped at the end")
            << QByteArray(
                   R"(<row r="1"><c r="A1" t="inlineStr"><is><t>a</t></is></c><c r="B1"/></row><row r="2"><c r="A2"/></row>)")
            << QByteArray() << "s:a";
        // Row 1 keeps its four empty cells because E1 has a value after them; row 2 has nothing
        // but empty texts and disappears.
        QTest::newRow("empty texts are empty cells, shared or inline")
            << QByteArray(
                   R"(<row r="1"><c r="A1" t="s"><v>0</v></c><c r="B1" t="inlineStr"><is><t></t></is></c>)"
                   R"(<c r="C1" t="inlineStr"><is/></c><c r="D1" t="str"><v></v></c><c r="E1"><v>1</v></c></row>)"
                   R"(<row r="2"><c r="A2" t="s"><v>1</v></c><c r="B2" t="inlineStr"><is><t/></is></c></row>)")
            << QByteArray(R"(<si><t></t></si><si/>)") << "_,_,_,_,n:1";
        QTest::newRow("empty sheet") << QByteArray() << QByteArray() << "";
        QTest::newRow("entities, CDATA, comments")
            << QByteArray(
                   "<row r=\"1\"><!-- a note --><c r=\"A1\" t=\"inlineStr\"><is><t>a&amp;b "
                   "&#233;&#x41;&lt;</t></is></c><c r=\"B1\" t=\"str\"><v><![CDATA[<x>]]></v>"
                   "</c></row>")
            << QByteArray() << QString::fromUtf8("s:a&b \u00e9A<,s:<x>");
        QTest::newRow("lower-case references, white space before the end of a tag")
            << QByteArray(R"(<row r="1" ><c r="b1" ><v>2</v ></c ><c r="c1"/></row >)")
            << QByteArray() << "_,n:2";
        // The worksheet element made by workbookParts does not declare the prefix x, so the reader
        // has to go by the name after the colon.
        QTest::newRow("prefixed names")
            << QByteArray("<x:row r=\"1\"><x:c r=\"A1\"><x:v>5</x:v></x:c><x:c r=\"B1\" "
                          "t=\"s\"><x:v>0</x:v></x:c></x:row>")
            << QByteArray("<si><t>zero</t></si>") << "n:5,s:zero";
    }
    void readsHandWrittenSheets()
    {
        QFETCH(QByteArray, sheet);
        QFETCH(QByteArray, shared);
        QFETCH(QString, expected);
        const XlsxReader reader(zipOf(workbookParts(sheet, shared)));
        QCOMPARE(reader.sheetNames(), QStringList{"Data"});
        QCOMPARE(describe(reader.readSheet(0)), expected);
    }

    void refusesWhatIsNoWorkbook_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("message");
        const QString notWorkbook = QStringLiteral("The file is not an Excel workbook (.xlsx).");
        QTest::newRow("empty") << QByteArray() << notWorkbook;
        QTest::newRow("text") << QByteArray("name,price\nTea,2\n") << notWorkbook;
        QTest::newRow("zip without workbook") << zipOf({{"hello.txt", "hi"}}) << notWorkbook;
        // A ZIP archive keeps its directory of entries at the end, so the first 60 bytes hold
        // none.
        QTest::newRow("truncated zip") << zipOf(workbookParts("<row/>")).left(60) << notWorkbook;
        // Here the workbook part exists but stops inside a tag, which gives the other message.
        QTest::newRow("damaged workbook xml")
            << zipOf({{"xl/workbook.xml", "<workbook><sheets><sheet name="}})
            << "The workbook is damaged: ";
    }
    void refusesWhatIsNoWorkbook()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, message);
        try {
            XlsxReader reader(bytes);
            QFAIL("no error");
        } catch (const XlsxError &e) {
            // Compared by its start, because the text for a damaged workbook goes on after the
            // colon.
            QVERIFY2(e.message().startsWith(message), qPrintable(e.message()));
        }
    }

    void damagedSheetsFailWhenRead()
    {
        // Each reader is made outside the throwing check: these workbooks have to open, and fail
        // only when the sheet is read. This one asks for shared string 4 where there are none.
        const XlsxReader missingShared(
            zipOf(workbookParts(R"(<row r="1"><c r="A1" t="s"><v>4</v></c></row>)")));
        QVERIFY_THROWS_EXCEPTION(XlsxError, missingShared.readSheet(0));
        const XlsxReader badXml(zipOf(workbookParts(R"(<row r="1"><c r="A1"><v>1</v></row>)")));
        QVERIFY_THROWS_EXCEPTION(XlsxError, badXml.readSheet(0));
        // The end tag "cc" begins with the right name "c", so comparing only that many letters
        // would accept it.
        const XlsxReader longerEndTag(
            zipOf(workbookParts(R"(<row r="1"><c r="A1"><v>1</v></cc></row>)")));
        QVERIFY_THROWS_EXCEPTION(XlsxError, longerEndTag.readSheet(0));
        // Column ZZZZ would be number 475,254, far beyond the 16,384 columns of an Excel sheet.
        const XlsxReader badRef(
            zipOf(workbookParts(R"(<row r="1"><c r="ZZZZ1"><v>1</v></c></row>)")));
        QVERIFY_THROWS_EXCEPTION(XlsxError, badRef.readSheet(0));
    }

    void datesFromSerialNumbers()
    {
        // The whole part counts days, the fraction is the time of day: .5 is noon.
        QCOMPARE(XlsxReader::dateTimeFromSerial(45413.5),
                 QDateTime(QDate(2024, 5, 1), QTime(12, 0)));
        // In the 1904 system day 0 is 1 January 1904 itself.
        QCOMPARE(XlsxReader::dateTimeFromSerial(0, true),
                 QDateTime(QDate(1904, 1, 1), QTime(0, 0)));
        QVERIFY(!XlsxReader::dateTimeFromSerial(-1).isValid());
        const XlsxReader reader(zipOf(workbookParts({}, {}, R"(<workbookPr date1904="1"/>)")));
        QVERIFY(reader.uses1904Dates());
        // Columns count from 0: A is 0, Z is 25, AA is 26. A reference without letters gives -1.
        QCOMPARE(XlsxReader::columnIndex(u"AA"), 26);
        QCOMPARE(XlsxReader::columnIndex(u"1"), -1);
    }
};

MIRVANTO_TEST_MAIN(TestXlsxReader)
#include "tst_xlsx_reader.moc"
