/*
 * Lays out the standard invoice, and quotations mapped to the same shape, as a PDF document and
 * gives it out as PDF or PNG bytes. The build functions turn the JSON into InvoiceDocumentData,
 * fetch item pictures if asked, and pass copies to a worker for drawing. There
 * standardInvoiceDocument stacks a header card, a parties card, the items table and a closing row,
 * with a footer drawn through a callback. The small helpers near the top fix the colours, fonts
 * and card look that these blocks share. Wording and optional rows come from
 * StandardInvoicePdfOptions, so a quotation differs by its options and mapped data, not by its
 * layout code.
 */
#include "features/admin/sales/documents/standard_invoice_pdf.h"

#include "core/money/decimal.h"
#include "features/admin/sales/documents/invoice_document_loader.h"
#include "platform/pdf/pdf_codes.h"
#include "platform/pdf/pdf_element.h"
#include "platform/pdf/pdf_raster.h"
#include "platform/pdf/pdf_table.h"
#include "platform/pdf/pdf_worker.h"

#include <cmath>

namespace mirvanto {

namespace {

// Twice the 72 points per inch of PDF, so one point becomes two pixels in the PNG.
constexpr double kPngDpi = 144;

// The items table draws its grid and cell text in pure black, while the cards use the softer ink
// and muted tones.
const QColor kInk(0x11, 0x18, 0x27);
const QColor kMuted(0x6B, 0x72, 0x80);
const QColor kRule(0xE5, 0xE7, 0xEB);
const QColor kPanel(0xF8, 0xFA, 0xFC);
const QColor kWhite(0xFF, 0xFF, 0xFF);
const QColor kBlack(0x00, 0x00, 0x00);

// Leaves alignment and line limit at their defaults; callers add them with the with... methods,
// which leave a shared style such as `head` or `cell` unchanged.
PdfTextStyle textStyle(PdfFontWeight weight, double size, const QColor &color)
{
    PdfTextStyle style;
    style.weight = weight;
    style.size = size;
    style.color = color;
    return style;
}

// The defaults are the body text of the cards; blocks with another look pass their own colour,
// weight and size.
PdfElementPtr text(const QString &value, const QColor &color = kInk,
                   PdfFontWeight weight = PdfFontWeight::Regular, double size = 10.8)
{
    return pdf::text(value, textStyle(weight, size, color));
}

// Small muted caption that sits above a block, as in "Bill To"; value() is its larger, darker
// partner.
PdfElementPtr label(const QString &value)
{
    return text(value, kMuted, PdfFontWeight::Medium, 9.2);
}

PdfElementPtr value(const QString &value)
{
    return text(value, kInk, PdfFontWeight::Medium, 11.2);
}

// Grey panel with a thin border, stretched to the width on offer. totalsBox takes the same look
// but switches the stretching off to keep its own width.
PdfBoxStyle card(double padding, double radius)
{
    PdfBoxStyle style;
    style.padding = QMarginsF(padding, padding, padding, padding);
    style.background = kPanel;
    style.borderColor = kRule;
    style.borderWidth = 1;
    style.radius = radius;
    style.expand = true;
    return style;
}

QString quantityText(const InvoiceDocumentItem &item)
{
    QString out = item.quantity.groupedUpTo(3);
    if (!item.unitLabel.isEmpty()) out += QLatin1Char(' ') + item.unitLabel;
    return out;
}

// The business name prints even when blank, whereas the address and contact lines are skipped when
// empty and so leave no gap. The accent colour of the data tints the name, title, number and top
// rule.
PdfElementPtr headerCard(const InvoiceDocumentData &data, const QImage &logo,
                         const StandardInvoicePdfOptions &options)
{
    QList<PdfElementPtr> business{text(data.businessName, data.accent, PdfFontWeight::Bold, 17)};
    if (!data.address.isEmpty()) {
        business << pdf::spacer(0, 4) << text(data.address, kInk, PdfFontWeight::Regular, 9.5);
    }
    for (const QString &line : {data.phonesLine, data.email, data.website})
        if (!line.isEmpty()) business << text(line, kInk, PdfFontWeight::Regular, 9.5);

    auto title =
        pdf::text(options.documentTitle,
                  textStyle(PdfFontWeight::Bold, 20, data.accent).withAlign(Qt::AlignRight));
    auto number =
        pdf::text(data.documentNumber,
                  textStyle(PdfFontWeight::Medium, 10.5, data.accent).withAlign(Qt::AlignRight));

    QList<PdfFlexChild> top;
    // The gap is added along with the logo, so without one the business name starts at the card's
    // left edge.
    if (!logo.isNull()) {
        top << pdf::fixed(pdf::image(logo, QSizeF(66, 66), PdfImageFit::Contain))
            << pdf::fixed(pdf::spacer(14, 0));
    }
    // The business column takes the width that the logo and the title column leave, so long
    // addresses wrap there and do not push the title out.
    top << pdf::expanded(pdf::column(business)) << pdf::fixed(pdf::spacer(18, 0))
        << pdf::fixed(pdf::column({title, pdf::spacer(0, 4), number}, PdfCross::End));

    return pdf::box(pdf::column({pdf::rule(4, data.accent, 2), pdf::spacer(0, 12),
                                 pdf::row(top, PdfCross::Start)},
                                PdfCross::Stretch),
                    card(16, 12));
}

// Two columns of equal standing: the customer on the left, dates and status on the right. Phone,
// email and warehouse drop out when empty, but the name, both dates and the status keep their
// lines whatever they hold.
PdfElementPtr partiesCard(const InvoiceDocumentData &data, const StandardInvoicePdfOptions &options)
{
    QList<PdfElementPtr> billTo{label(QStringLiteral("Bill To")), pdf::spacer(0, 4),
                                value(data.customerName)};
    for (const QString &line : {data.customerPhone, data.customerEmail})
        if (!line.isEmpty()) billTo << text(line, kMuted);

    QList<PdfElementPtr> details{label(options.documentDetailsLabel), pdf::spacer(0, 4),
                                 text(QStringLiteral("Issue: ") + data.issueDate),
                                 text(options.dueDateLabel + QStringLiteral(": ") + data.dueDate)};
    if (!data.warehouse.isEmpty()) details << text(QStringLiteral("Warehouse: ") + data.warehouse);
    details << text(QStringLiteral("Status: ") + data.status, kInk, PdfFontWeight::Medium);

    return pdf::box(pdf::row({pdf::expanded(pdf::column(billTo)), pdf::fixed(pdf::spacer(18, 0)),
                              pdf::expanded(pdf::column(details))},
                             PdfCross::Start),
                    card(14, 10));
}

// Without a picture the cell is just the name, so a table with no pictures loses no width to an
// empty frame. With one, the 30 by 30 frame less 1 of padding on each side leaves the 28 by 28
// given to the image; change these numbers together.
PdfElementPtr itemCell(const QString &name, const PdfTextStyle &style, const QImage &picture)
{
    auto nameText = pdf::text(name, style);
    if (picture.isNull()) return nameText;
    PdfBoxStyle frame;
    frame.width = 30;
    frame.height = 30;
    frame.padding = QMarginsF(1, 1, 1, 1);
    frame.borderColor = kBlack;
    frame.borderWidth = 0.5;
    frame.childAlign = Qt::AlignCenter;
    auto framed = pdf::box(pdf::image(picture, QSizeF(28, 28), PdfImageFit::Cover), frame);
    return pdf::row({pdf::fixed(framed), pdf::fixed(pdf::spacer(6, 0)), pdf::expanded(nameText)},
                    PdfCross::Center);
}

// Returned as a shared pointer to the table, which the document takes as one more element. Prices
// and totals are right-aligned to make figures line up, and long names stop after three lines.
std::shared_ptr<PdfTable> itemsTable(const InvoiceDocumentData &data, const QList<QImage> &pictures)
{
    PdfTableStyle style;
    style.gridColor = kBlack;
    style.outerWidth = 0.8;
    style.innerWidth = 0.7;
    style.headerPadding = QMarginsF(6, 5, 6, 5);
    style.cellPadding = QMarginsF(6, 4, 6, 4);
    style.headerBackground = data.accent;
    // Five widths for five columns: a new column needs a width here and a cell in the header, in
    // the "No items" row and in the item rows.
    auto table = std::make_shared<PdfTable>(QList<double>{0.45, 2.7, 1.05, 1.35, 1.55}, style);

    const Qt::Alignment left = Qt::AlignLeft | Qt::AlignVCenter;
    const Qt::Alignment right = Qt::AlignRight | Qt::AlignVCenter;
    const Qt::Alignment centre = Qt::AlignCenter;
    const PdfTextStyle head = textStyle(PdfFontWeight::Bold, 9.6, kWhite).withMaxLines(3);
    table->setHeader({{pdf::text(QStringLiteral("#"), head), centre},
                      {pdf::text(QStringLiteral("Item"), head), left},
                      {pdf::text(QStringLiteral("Qty"), head.withAlign(Qt::AlignRight)), right},
                      {pdf::text(QStringLiteral("Price"), head.withAlign(Qt::AlignRight)), right},
                      {pdf::text(QStringLiteral("Total"), head.withAlign(Qt::AlignRight)), right}});

    const PdfTextStyle cell = textStyle(PdfFontWeight::Regular, 9.7, kBlack).withMaxLines(3);
    const PdfTextStyle numeric = cell.withAlign(Qt::AlignRight);
    // An invoice without items still gets a row, so the table does not end at its header.
    if (data.items.isEmpty()) {
        const PdfTextStyle empty = cell.withColor(kInk);
        const PdfTextStyle emptyRight = empty.withAlign(Qt::AlignRight);
        table->addRow({{pdf::text(QStringLiteral("-"), empty), centre},
                       {pdf::text(QStringLiteral("No items"), empty), left},
                       {pdf::text(QStringLiteral("-"), emptyRight), right},
                       {pdf::text(QStringLiteral("-"), emptyRight), right},
                       {pdf::text(QStringLiteral("-"), emptyRight), right}});
        return table;
    }
    for (qsizetype i = 0; i < data.items.size(); ++i) {
        const InvoiceDocumentItem &item = data.items[i];
        // A line in another currency than the invoice's gets a heavier name to stand out; its
        // price and total below are printed in the line's own currency, not converted.
        const bool foreign = item.currency != data.invoiceCurrency;
        // The picture list is matched by position and may be shorter than the items. It is empty
        // when pictures were not asked for, and then each line falls back to a null image, which
        // itemCell takes as none.
        const QImage picture = i < pictures.size() ? pictures[i] : QImage();
        table->addRow(
            {{pdf::text(QString::number(i + 1), cell.withAlign(Qt::AlignHCenter)), centre},
             {itemCell(item.name, foreign ? cell.withWeight(PdfFontWeight::Medium) : cell, picture),
              left},
             {pdf::text(quantityText(item), numeric), right},
             {pdf::text(invoiceMoney(item.unitPrice, item.currency), numeric), right},
             {pdf::text(invoiceMoney(item.lineTotal, item.currency),
                        numeric.withWeight(PdfFontWeight::Medium)),
              right}},
            kWhite);
    }
    return table;
}

// The label takes the free width and the amount keeps its own, so a long label wraps before it
// reaches the figure. The amount itself may run to two lines.
PdfElementPtr totalRow(const QString &labelText, const QString &valueText, bool bold)
{
    const PdfFontWeight weight = bold ? PdfFontWeight::Bold : PdfFontWeight::Regular;
    PdfBoxStyle pad;
    pad.padding = QMarginsF(0, 3, 0, 3);
    pad.expand = true;
    return pdf::box(
        pdf::row({pdf::expanded(pdf::text(labelText, textStyle(weight, 10.6, kInk))),
                  pdf::fixed(pdf::spacer(8, 0)),
                  pdf::fixed(pdf::text(
                      valueText,
                      textStyle(weight, 10.6, kInk).withAlign(Qt::AlignRight).withMaxLines(2)))},
                 PdfCross::Start),
        pad);
}

// Begins with one bold total per currency, which are the sums in the currencies of the lines. The
// accounting and payment rows below are in the base currency and appear as the options ask.
PdfElementPtr totalsBox(const InvoiceDocumentData &data, const StandardInvoicePdfOptions &options)
{
    QList<PdfElementPtr> rows;
    for (const auto &[code, amount] : data.totalsByCurrency)
        rows << totalRow(code, invoiceMoney(amount, code), true);
    // With no currency totals the box shows a zero in the base currency, so it is never without a
    // row.
    if (data.totalsByCurrency.isEmpty())
        rows << totalRow(data.baseCurrency, invoiceMoney(Decimal(), data.baseCurrency), true);
    // The divider is drawn only when some rows follow it.
    if (options.showAccountingRows || options.showPaymentRows)
        rows << pdf::spacer(0, 4) << pdf::rule(0.8, kRule) << pdf::spacer(0, 4);
    const QString &base = data.baseCurrency;
    if (options.showAccountingRows) {
        rows << totalRow(QStringLiteral("Subtotal"), invoiceMoney(data.subtotal, base), false)
             << totalRow(QStringLiteral("Discount ") + data.discountPercent.groupedUpTo(2) +
                             QLatin1Char('%'),
                         invoiceMoney(data.discount, base), false);
        // Compares the size of the tax with a small threshold, so a zero tax gets no row, while a
        // negative one beyond the threshold still shows.
        if (data.tax.abs() > Decimal::fromMinorUnits(1, 5))
            rows << totalRow(QStringLiteral("Tax"), invoiceMoney(data.tax, base), false);
        rows << totalRow(QStringLiteral("Total"), invoiceMoney(data.grandTotal, base), true);
    }
    if (options.showPaymentRows) {
        rows << totalRow(QStringLiteral("Amount Paid"), invoiceMoney(data.amountPaid, base), false)
             << totalRow(QStringLiteral("Balance"), invoiceMoney(data.balance, base), true);
    }
    PdfBoxStyle style = card(12, 10);
    // Needed because card() stretches by default; the box sits as a fixed child beside the payment
    // block and keeps its width of 210.
    style.expand = false;
    style.width = 210;
    return pdf::box(pdf::column(rows, PdfCross::Stretch), style);
}

// Puts the QR code and payment text on the left and the totals on the right. The totals are fixed,
// so a long payment text wraps in what is left.
PdfElementPtr closingRow(const InvoiceDocumentData &data, const StandardInvoicePdfOptions &options)
{
    PdfBoxStyle qrBox;
    // The code is 80 wide and the padding 4 on each side, which makes 88; a larger code needs a
    // larger box.
    qrBox.width = 88;
    qrBox.height = 88;
    qrBox.padding = QMarginsF(4, 4, 4, 4);
    qrBox.borderColor = kRule;
    qrBox.borderWidth = 1;
    qrBox.radius = 8;
    qrBox.childAlign = Qt::AlignCenter;
    auto qr = pdf::box(pdf::qrCode(data.qrText, 80, PdfQrErrorCorrection::Low, kBlack), qrBox);
    auto payment = pdf::column({label(options.paymentBlockLabel), pdf::spacer(0, 4),
                                text(options.paymentBlockValue.value_or(data.paymentStatus), kInk,
                                     PdfFontWeight::Medium)});
    auto left = pdf::row({pdf::fixed(qr), pdf::fixed(pdf::spacer(12, 0)), pdf::expanded(payment)},
                         PdfCross::Center);
    return pdf::row(
        {pdf::expanded(left), pdf::fixed(pdf::spacer(22, 0)), pdf::fixed(totalsBox(data, options))},
        PdfCross::Start);
}

// Places the base total and the exchange reference on the left, if there are any, with the print
// date and the page number to their right. If the left would be empty, the print date moves there.
// So with no base total and no reference, the row reads "Print date: ..." on the left and "Page 1
// of 2" on the right.
PdfElementPtr footer(const InvoiceDocumentData &data, const StandardInvoicePdfOptions &options,
                     int page, int pageCount)
{
    const PdfTextStyle style = textStyle(PdfFontWeight::Regular, options.footerFontSize, kMuted);
    const QString printDate = QStringLiteral("Print date: ") + data.printDate;
    QStringList parts;
    if (options.showBaseTotalInFooter) parts << data.baseTotalText;
    if (data.fxReference) parts << QStringLiteral("FX reference: ") + *data.fxReference;
    // Must be worked out before the print date joins the parts, since afterwards the list is never
    // empty.
    const bool dateApart = !parts.isEmpty();
    if (!dateApart) parts << printDate;

    // Limited to one line so that a long reference cannot make the footer taller.
    QList<PdfFlexChild> row{
        pdf::expanded(pdf::text(parts.join(QStringLiteral("   |   ")), style.withMaxLines(1)))};
    if (dateApart) row << pdf::fixed(pdf::spacer(8, 0)) << pdf::fixed(pdf::text(printDate, style));
    row << pdf::fixed(pdf::spacer(8, 0))
        << pdf::fixed(pdf::text(QStringLiteral("Page %1 of %2").arg(page).arg(pageCount), style));
    return pdf::column({pdf::rule(1, kRule), pdf::spacer(0, 8), pdf::row(row, PdfCross::Center)},
                       PdfCross::Stretch);
}

} // namespace

// Puts the page together from top to bottom without fetching anything, so the logo and pictures
// must be loaded already. A null logo and an empty picture list are both accepted.
PdfDocument standardInvoiceDocument(const InvoiceDocumentData &data, const QImage &logo,
                                    const QList<QImage> &pictures,
                                    const StandardInvoicePdfOptions &options)
{
    // Repeated here, although build() does it too, because the render functions can be called
    // without build().
    PdfFonts::ensureLoaded();
    PdfDocument document;
    // Keeps the first letter and lowers the rest: the title "INVOICE" with number INV-7 gives
    // "Invoice INV-7".
    document.setTitle(options.documentTitle.left(1) + options.documentTitle.mid(1).toLower() +
                      QLatin1Char(' ') + data.documentNumber);
    document.setCreator(QStringLiteral("Mirvanto"));
    document.add(headerCard(data, logo, options));
    document.addSpacing(22);
    document.add(partiesCard(data, options));
    document.addSpacing(14);
    document.add(itemsTable(data, pictures));
    document.addSpacing(18);
    document.add(closingRow(data, options));
    // Captures copies of the data and options: the callback goes out with the returned document,
    // and the references passed in may be gone by the time the footer is drawn.
    document.setFooter(
        [data, options](int page, int count) { return footer(data, options, page, count); }, 12);
    return document;
}

// Does the layout and drawing in the calling thread and returns when the bytes are ready; build()
// calls it on the worker for that reason.
QByteArray renderStandardInvoicePdf(const InvoiceDocumentData &data, const QImage &logo,
                                    const QList<QImage> &pictures,
                                    const StandardInvoicePdfOptions &options)
{
    PdfDocument document = standardInvoiceDocument(data, logo, pictures, options);
    return document.toPdf();
}

// Renders page index 0 only, so the image shows the first page of a longer invoice.
QByteArray renderStandardInvoicePng(const InvoiceDocumentData &data, const QImage &logo,
                                    const QList<QImage> &pictures,
                                    const StandardInvoicePdfOptions &options)
{
    PdfDocument document = standardInvoiceDocument(data, logo, pictures, options);
    return PdfRaster::toPng(document.renderPage(0, kPngDpi));
}

namespace {

enum class Output { Pdf, Png };

// The parameters are taken by value because the coroutine outlives the caller's statement, and
// references could dangle after the first await. The JSON is mapped before the pictures are
// fetched, as the fetch works from the mapped items and the result must keep their order.
QCoro::Task<QByteArray> build(QJsonObject business, QImage logo, bool includeItemImages,
                              QJsonObject document, StandardInvoicePdfOptions options,
                              Output output)
{
    // On the calling thread: the font database is best fed from the GUI thread.
    PdfFonts::ensureLoaded();
    InvoiceDocumentData data = InvoiceDocumentData::from(business, document, options);
    QList<QImage> pictures;
    if (includeItemImages) pictures = co_await InvoiceDocumentLoader::fetchItemImages(data.items);
    // The data, logo and pictures are moved into the job, so they must not be used in this
    // function after this point.
    QCoro::Task<QByteArray> rendering =
        runPdfWork([data = std::move(data), logo = std::move(logo), pictures = std::move(pictures),
                    options, output] {
            return output == Output::Pdf ? renderStandardInvoicePdf(data, logo, pictures, options)
                                         : renderStandardInvoicePng(data, logo, pictures, options);
        });
    co_return co_await rendering;
}

// Maps the quotation to the invoice's JSON shape and then takes the same path through build(). The
// payment status of the mapped object goes into the options, so mapping has to come first, as it
// also must before `business` is moved away.
QCoro::Task<QByteArray> buildQuotation(QJsonObject business, QImage logo, bool includeItemImages,
                                       QJsonObject quotation, Output output)
{
    const QJsonObject mapped = mapQuotationForInvoiceLayout(business, quotation);
    const StandardInvoicePdfOptions options = StandardInvoicePdfOptions::quotation(
        mapped.value(QStringLiteral("payment_status")).toString());
    QCoro::Task<QByteArray> building =
        build(std::move(business), std::move(logo), includeItemImages, mapped, options, output);
    co_return co_await building;
}

} // namespace

// Not a coroutine itself: it hands over its arguments and returns build()'s task, which the caller
// awaits for the bytes or an error.
QCoro::Task<QByteArray> buildStandardInvoicePdf(QJsonObject business, QImage logo,
                                                bool includeItemImages, QJsonObject document,
                                                StandardInvoicePdfOptions options)
{
    return build(std::move(business), std::move(logo), includeItemImages, std::move(document),
                 std::move(options), Output::Pdf);
}

// Same path as the PDF variant up to the drawing step, where Output::Png selects the image.
QCoro::Task<QByteArray> buildStandardInvoicePng(QJsonObject business, QImage logo,
                                                bool includeItemImages, QJsonObject document,
                                                StandardInvoicePdfOptions options)
{
    return build(std::move(business), std::move(logo), includeItemImages, std::move(document),
                 std::move(options), Output::Png);
}

// Takes no options, unlike the invoice variant, since buildQuotation derives them from the
// quotation.
QCoro::Task<QByteArray> buildStandardQuotationPdf(QJsonObject business, QImage logo,
                                                  bool includeItemImages, QJsonObject quotation)
{
    return buildQuotation(std::move(business), std::move(logo), includeItemImages,
                          std::move(quotation), Output::Pdf);
}

QCoro::Task<QByteArray> buildStandardQuotationPng(QJsonObject business, QImage logo,
                                                  bool includeItemImages, QJsonObject quotation)
{
    return buildQuotation(std::move(business), std::move(logo), includeItemImages,
                          std::move(quotation), Output::Png);
}

} // namespace mirvanto
