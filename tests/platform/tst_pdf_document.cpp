/*
 * Builds small PDF documents in memory and reads them back through Poppler or as rendered images,
 * to check fonts, page size, table breaks, codes and printing. The helpers supply a default text
 * style, the text of a page, and a table document whose numbered rows and "Page n of N" footers
 * make lost, repeated or misplaced content show up. Text, rows, boxes and codes are also measured
 * on their own through layout(), which takes the width on offer and gives the size used.
 */
#include "platform/pdf/document_printer.h"
#include "platform/pdf/pdf_codes.h"
#include "platform/pdf/pdf_document.h"
#include "platform/pdf/pdf_element.h"
#include "platform/pdf/pdf_error.h"
#include "platform/pdf/pdf_fonts.h"
#include "platform/pdf/pdf_raster.h"
#include "platform/pdf/pdf_table.h"

#include "support/test_main.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtConcurrent>

#include <poppler-qt6.h>

#include <memory>

using namespace mirvanto;

namespace {

// Null stands for bytes that do not parse as well as for a document that is locked, so callers
// have one pointer to check before they read pages.
std::unique_ptr<Poppler::Document> openPdf(const QByteArray &bytes)
{
    auto document = Poppler::Document::loadFromData(bytes);
    if (!document || document->isLocked()) return nullptr;
    return document;
}

// The null rectangle makes Poppler give the text of the whole page. `index` counts from 0, and a
// page that cannot be had gives an empty string.
QString pageText(Poppler::Document &document, int index)
{
    const std::unique_ptr<Poppler::Page> page = document.page(index);
    return page ? page->text(QRectF()) : QString();
}

PdfTextStyle style(PdfFontWeight weight = PdfFontWeight::Regular, double size = 10)
{
    PdfTextStyle s;
    s.weight = weight;
    s.size = size;
    return s;
}

// A document with a footer "Page n of N" and a table of `rows` rows.
PdfDocument tableDocument(int rows, bool repeatHeader)
{
    PdfDocument document;
    document.add(pdf::text(QStringLiteral("Statement"), style(PdfFontWeight::Bold, 20)));
    document.addSpacing(10);
    PdfTableStyle tableStyle;
    tableStyle.repeatHeader = repeatHeader;
    tableStyle.headerBackground = QColor(0x33, 0x66, 0x99);
    auto table = std::make_shared<PdfTable>(QList<double>{1, 3}, tableStyle);
    table->setHeader({{pdf::text(QStringLiteral("No"), style(PdfFontWeight::Bold))},
                      {pdf::text(QStringLiteral("Entry"), style(PdfFontWeight::Bold))}});
    for (int i = 1; i <= rows; ++i)
        table->addRow({{pdf::text(QString::number(i), style())},
                       {pdf::text(QStringLiteral("Entry %1").arg(i), style())}},
                      Qt::white);
    document.add(table);
    document.setFooter(
        [](int page, int count) {
            return pdf::text(QStringLiteral("Page %1 of %2").arg(page).arg(count),
                             style().withAlign(Qt::AlignRight));
        },
        8);
    return document;
}

} // namespace

class TestPdfDocument : public mirvanto::test::TestCase
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this once before the other tests, so the fonts are loaded on the main thread
    // before buildsOffTheGuiThread() lays out text on another one.
    void initTestCase() { PdfFonts::ensureLoaded(); }

    void embedsTheShippedFontsWithAFallback()
    {
        PdfDocument document;
        document.add(pdf::text(QStringLiteral("Regular text"), style(PdfFontWeight::Regular)));
        document.add(pdf::text(QStringLiteral("Medium text"), style(PdfFontWeight::Medium)));
        document.add(pdf::text(QStringLiteral("Bold text"), style(PdfFontWeight::Bold)));
        // Ubuntu has no arrows: the glyph comes from the shipped fallback, embedded as well,
        // in every weight, never from a font of the machine.
        document.add(pdf::text(QStringLiteral("Next \u2192 step"), style()));
        document.add(pdf::text(QStringLiteral("Bold \u2192 arrow"), style(PdfFontWeight::Bold)));
        const auto pdf = openPdf(document.toPdf());
        QVERIFY(pdf);
        const QList<Poppler::FontInfo> fonts = pdf->fonts();
        QStringList names;
        for (const Poppler::FontInfo &font : fonts) {
            names << font.name();
            // A font that is not embedded, or is of neither family, fails here and is named in the
            // message.
            QVERIFY2(font.isEmbedded(), qPrintable(font.name()));
            QVERIFY2(font.name().contains(QLatin1String("Ubuntu")) ||
                         font.name().contains(QLatin1String("Inter")),
                     qPrintable(font.name()));
        }
        // The loop above only rules out foreign fonts; this one shows that the three weights and
        // the fallback were really used. It looks for each name inside the joined list, because an
        // embedded subset may carry a prefix before the font's name.
        for (const char *name : {"Ubuntu-Regular", "Ubuntu-Medium", "Ubuntu-Bold", "Inter"})
            QVERIFY2(names.join(u' ').contains(QLatin1String(name)), qPrintable(names.join(u',')));
        // The arrow must also come back as text, not just as a drawn shape.
        QVERIFY(pageText(*pdf, 0).contains(QStringLiteral("Next \u2192 step")));
    }

    void pagesAreA4InPoints()
    {
        PdfDocument document;
        document.add(pdf::text(QStringLiteral("One"), style()));
        const QByteArray bytes = document.toPdf();
        const auto pdf = openPdf(bytes);
        QVERIFY(pdf);
        const std::unique_ptr<Poppler::Page> page = pdf->page(0);
        QVERIFY(std::abs(page->pageSizeF().width() - PdfPageSetup::kA4Width) < 0.5);
        QVERIFY(std::abs(page->pageSizeF().height() - PdfPageSetup::kA4Height) < 0.5);
        const QImage image = PdfRaster::renderPage(bytes, 0, 144);
        // A4 is about 595.28 by 841.89 points. At 144 dpi a point is two pixels, which gives
        // 1190.6 by 1683.8, so 1191 by 1684 with one pixel left for rounding.
        QVERIFY(std::abs(image.width() - 1191) <= 1);
        QVERIFY(std::abs(image.height() - 1684) <= 1);
    }

    void tablesBreakBetweenRows_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<bool>("repeatHeader");
        QTest::newRow("fits one page") << 20 << false;
        QTest::newRow("three pages, header once") << 120 << false;
        QTest::newRow("three pages, header repeated") << 120 << true;
    }

    void tablesBreakBetweenRows()
    {
        QFETCH(int, rows);
        QFETCH(bool, repeatHeader);
        PdfDocument document = tableDocument(rows, repeatHeader);
        const int count = document.pageCount();
        // The exact count depends on the layout, so the test only asks for one page with 20 rows
        // and for at least three with 120.
        QVERIFY(rows < 40 ? count == 1 : count >= 3);
        const auto pdf = openPdf(document.toPdf());
        QVERIFY(pdf);
        QCOMPARE(pdf->numPages(), count);
        QString all;
        for (int i = 0; i < count; ++i) {
            const QString text = pageText(*pdf, i);
            QVERIFY2(text.contains(QStringLiteral("Page %1 of %2").arg(i + 1).arg(count)),
                     qPrintable(text));
            // Pages after the first show the header words only if the header is repeated. Rows
            // read "Entry 5" and so on, so "Entry" right before a line break, or "No Entry", can
            // come only from the header; the two forms allow for cells extracted on separate lines
            // or on one.
            if (i > 0)
                QCOMPARE(text.contains(QStringLiteral("Entry\n")) ||
                             text.contains(QStringLiteral("No Entry")),
                         repeatHeader);
            // Joined over all pages, so that a row lost or doubled at a break shows in the counts
            // below. The line break after the number in that search keeps "Entry 1" from also
            // matching "Entry 12".
            all += text;
        }
        // Every row once, none lost at a page break.
        for (int i = 1; i <= rows; ++i)
            QCOMPARE(all.count(QStringLiteral("Entry %1\n").arg(i)), 1);
    }

    void textWrapsAndElidesAtItsLineLimit()
    {
        // 80 words, 399 characters once trimmed, far more than three lines can hold at a width of
        // 200.
        const QString longText = QStringLiteral("word ").repeated(80).trimmed();
        auto free = pdf::text(longText, style());
        auto capped = pdf::text(longText, style().withMaxLines(3));
        const QSizeF freeSize = free->layout(200);
        const QSizeF cappedSize = capped->layout(200);
        // lineCount() is read after layout(), which does the wrapping.
        QVERIFY(free->lineCount() > 3);
        QCOMPARE(capped->lineCount(), 3);
        QVERIFY(cappedSize.height() < freeSize.height());
        QVERIFY(cappedSize.width() <= 200);
        // A short text takes only its own width.
        auto shortText = pdf::text(QStringLiteral("Hi"), style());
        QVERIFY(shortText->layout(200).width() < 30);
    }

    void rowsShareTheWidth()
    {
        auto left = pdf::text(QStringLiteral("Left"), style());
        auto right = pdf::text(QStringLiteral("Right"), style());
        // The gap and the right text keep their own widths and the expanded left text takes what
        // remains, so the row fills the 300 on offer whatever the texts measure.
        auto row =
            pdf::row({pdf::expanded(left), pdf::fixed(pdf::spacer(10, 5)), pdf::fixed(right)});
        const QSizeF size = row->layout(300);
        QCOMPARE(size.width(), 300.0);
        PdfBoxStyle fixedBox;
        fixedBox.width = 210;
        fixedBox.padding = QMarginsF(12, 12, 12, 12);
        auto box = pdf::box(pdf::text(QStringLiteral("Totals"), style()), fixedBox);
        // The fixed width is the outer one: the padding of 12 on either side lies within the 210,
        // which leaves 186 for the text, and the 500 on offer does not stretch the box.
        QCOMPARE(box->layout(500).width(), 210.0);
    }

    void codes()
    {
        PdfQrCode qr(QStringLiteral("Business\nInvoice Number: INV-1\nTotal: 10.00 USD"), 80);
        // The smallest QR symbol is 21 by 21 modules, so a valid one cannot have fewer.
        QVERIFY(qr.modules() >= 21);
        QCOMPARE(qr.layout(500), QSizeF(80, 80));
        PdfBarcode code(PdfBarcodeKind::Code128, QStringLiteral("INV-000123"), QSizeF(160, 40));
        QCOMPARE(code.layout(500), QSizeF(160, 40));
        // Twelve digits are accepted without the thirteenth, the check digit of an EAN-13 code.
        PdfBarcode ean(PdfBarcodeKind::Ean13, QStringLiteral("590123412345"), QSizeF(120, 40));
        // Too short and with letters in it, this text is refused by the constructor, before
        // anything is laid out or drawn.
        QVERIFY_THROWS_EXCEPTION(
            PdfError, PdfBarcode(PdfBarcodeKind::Ean13, QStringLiteral("12AB"), QSizeF(100, 30)));

        // Drawn, they put ink where they stand.
        PdfDocument document;
        document.add(std::make_shared<PdfQrCode>(QStringLiteral("hello"), 80));
        document.add(std::make_shared<PdfBarcode>(PdfBarcodeKind::Code128,
                                                  QStringLiteral("ABC-123"), QSizeF(160, 40)));
        // At 72 dpi a pixel is a point, so the sizes given above serve as pixel distances.
        const QImage page = PdfRaster::renderPage(document.toPdf(), 0, 72);
        // Counts dark pixels in a window of 160 by 120, wide enough for the barcode and as high as
        // the QR code and the barcode together, 80 + 40. That is 19200 pixels, of which more than
        // 2000 must be dark; a blank page would give 0.
        int dark = 0;
        for (int y = 34; y < 34 + 120; ++y)
            for (int x = 34; x < 34 + 160; ++x)
                dark += qGray(page.pixel(x, y)) < 100;
        QVERIFY(dark > 2000);
    }

    void buildsOffTheGuiThread()
    {
        // The document lives and dies on the worker thread; only the finished bytes come back.
        QFuture<QByteArray> future = QtConcurrent::run([] {
            PdfDocument document = tableDocument(60, true);
            return document.toPdf();
        });
        future.waitForFinished();
        const auto pdf = openPdf(future.result());
        QVERIFY(pdf);
        QCOMPARE(pdf->numPages(), 2);
    }

    void directPictureMatchesThePdf()
    {
        PdfDocument document = tableDocument(10, false);
        const QImage direct = document.renderPage(0, 144);
        // Drawn without going through PDF bytes, the page has the same pixel size as an A4 page
        // rendered from the PDF at 144 dpi.
        QCOMPARE(direct.size(), QSize(1191, 1684));
        const QByteArray png = PdfRaster::renderPagePng(document.toPdf(), 0, 144);
        // The hex escape ends before P, which is no hex digit, so this compares the four bytes
        // 0x89, P, N and G that open a PNG file.
        QVERIFY(png.startsWith("\x89PNG"));
    }

    // A printer gets the same pages, or the range asked for, through the print module (here a
    // PDF printer, so the result can be read back).
    void printsPages_data()
    {
        // 0 and 0 ask for the whole document; otherwise both ends count from 1 and are included.
        QTest::addColumn<int>("fromPage");
        QTest::addColumn<int>("toPage");
        QTest::addColumn<int>("firstPrinted"); // from 1
        QTest::addColumn<int>("lastPrinted");  // 0: the document's last page
        QTest::newRow("every page") << 0 << 0 << 1 << 0;
        QTest::newRow("a range") << 2 << 3 << 2 << 3;
        QTest::newRow("one page") << 3 << 3 << 3 << 3;
        // An end past the last page is cut to it, so this prints from page 2 to the end.
        QTest::newRow("a range past the end") << 2 << 99 << 2 << 0;
    }
    void printsPages()
    {
        QFETCH(int, fromPage);
        QFETCH(int, toPage);
        QFETCH(int, firstPrinted);
        QFETCH(int, lastPrinted);
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("printed.pdf"));
        PdfDocument document = tableDocument(160, false);
        document.setTitle(QStringLiteral("Statement"));
        const int count = document.pageCount();
        // With at least four pages, the range 2 to 3 leaves out something at both ends.
        QVERIFY(count >= 4);
        // Both ends count: 2 to 3 gives 3 - 2 + 1 = 2 pages. With `lastPrinted` 0 the document's
        // count steps in, so 2 to 99 in a document of five pages gives 5 - 2 + 1 = 4.
        const int printed = (lastPrinted > 0 ? lastPrinted : count) - firstPrinted + 1;
        const auto whole = openPdf(document.toPdf());
        QVERIFY(whole);

        DocumentPrinter printer(QStringLiteral("Document"));
        printer.setPdfFile(path, fromPage, toPage);
        document.print(printer);

        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        QVERIFY(bytes.startsWith("%PDF"));
        const auto pdf = openPdf(bytes);
        QVERIFY(pdf);
        QCOMPARE(pdf->numPages(), printed);
        QCOMPARE(pdf->info(QStringLiteral("Title")), QStringLiteral("Statement"));
        // Poppler counts pages from 0, so for the range 2 to 3 the printed pages 0 and 1 are
        // compared with pages 1 and 2 of the whole. The text includes the footer, so a printed
        // part must keep the page numbers and total of the full document.
        for (int page = 0; page < printed; ++page)
            QCOMPARE(pageText(*pdf, page), pageText(*whole, firstPrinted - 1 + page));
        // Printed at the printer's resolution, the page keeps the document's size in points.
        const QSizeF size = pdf->page(0)->pageSizeF();
        QCOMPARE(qRound(size.width()), qRound(PdfPageSetup::kA4Width));
        QCOMPARE(qRound(size.height()), qRound(PdfPageSetup::kA4Height));
    }

    // Bytes that are no PDF must raise PdfError instead of passing for a document with no pages.
    void notAPdf() { QVERIFY_THROWS_EXCEPTION(PdfError, PdfRaster::pageCount("hello")); }
};

MIRVANTO_TEST_MAIN(TestPdfDocument)
#include "tst_pdf_document.moc"
