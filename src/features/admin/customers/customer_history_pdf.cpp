/*
 * Lays out a customer's invoice history as a PDF statement, then saves and opens it. build() adds
 * the blocks in page order (heading, summary box with a QR code, invoice table, totals box), sets
 * the footer callback and turns the document into bytes with toPdf(). The helpers above it make
 * the text styles, cells, rows and label lines that it repeats. exportPdf() reads the business
 * name and the clock first, runs build() through runPdfWork on copies, and then writes the bytes
 * and opens the file. The summary and the totals print the input's figures as given, so the caller
 * must add up the rows.
 */
#include "features/admin/customers/customer_history_pdf.h"

#include "platform/desktop.h"
#include "platform/pdf/pdf_codes.h"
#include "platform/pdf/pdf_document.h"
#include "platform/pdf/pdf_element.h"
#include "platform/pdf/pdf_fonts.h"
#include "platform/pdf/pdf_worker.h"
#include "platform/preferences_store.h"
#include "platform/save_bytes.h"

#include <QLocale>

namespace mirvanto {

using namespace customer_readers;

namespace {

const QColor kDark(0x11, 0x18, 0x27);
const QColor kGrey(0x66, 0x70, 0x85);
const QColor kHead(0x4B, 0x55, 0x63);
const QColor kLine(0xE6, 0xEA, 0xF0);
const QColor kHeadBg(0xF8, 0xFA, 0xFC);
const QColor kRed(0xDC, 0x26, 0x26);

PdfTextStyle style(const QColor &color, bool bold = false, Qt::Alignment align = Qt::AlignLeft)
{
    PdfTextStyle s;
    s.size = 11;
    s.color = color;
    s.weight = bold ? PdfFontWeight::Bold : PdfFontWeight::Regular;
    s.align = align;
    return s;
}

QColor rowColor(const QString &status)
{
    if (isNotPaidStatus(status)) return QColor(0xFF, 0xF1, 0xF2);
    if (isPartialStatus(status)) return QColor(0xFF, 0xF7, 0xED);
    return Qt::white;
}

// The "PAID" test must stay last: a text such as "NOT PAID" contains "PAID" as well and would turn
// green if it were tested first. The test is case-sensitive, and a status that none of the three
// accepts stays grey.
QColor statusColor(const QString &status)
{
    if (isPartialStatus(status)) return QColor(0xF5, 0x9E, 0x0B);
    if (isNotPaidStatus(status)) return kRed;
    if (status.contains(QStringLiteral("PAID"))) return QColor(0x16, 0xA3, 0x4A);
    return kGrey;
}

// Makes one table cell of fixed height. A width of 0 gives a box that expands instead, and the
// text is held to one line, so a long invoice number cannot make its row taller.
PdfElementPtr cell(const QString &text, const PdfTextStyle &s, double width)
{
    PdfBoxStyle box;
    box.padding = QMarginsF(6, 0, 6, 0);
    box.height = 28;
    if (width > 0)
        box.width = width;
    else
        box.expand = true;
    // The mask keeps only the horizontal part of the style's alignment, so no vertical flag can
    // mix with the centring added here.
    box.childAlign = (s.align & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter;
    return pdf::box(pdf::text(text, s.withMaxLines(1)), box);
}

// The widths of the columns (0: the flexible invoice column); the date columns fit a whole
// "yyyy-MM-dd" at 11 points.
const QList<double> kWidths{28, 0, 72, 72, 74, 74, 78, 58};

// Texts, styles and kWidths are read by the same index, so each text needs its style and there can
// be no more texts than widths. The fixed columns take 28 + 72 + 72 + 74 + 74 + 78 + 58 = 456
// points; an A4 page of about 595 less two margins of 20 leaves 555, so the invoice column gets
// about 99.
PdfElementPtr tableRow(const QStringList &texts, const QList<PdfTextStyle> &styles,
                       const QColor &background)
{
    QList<PdfFlexChild> cells;
    for (int i = 0; i < texts.size(); ++i) {
        PdfElementPtr c = cell(texts.at(i), styles.at(i), kWidths.at(i));
        cells.append(kWidths.at(i) > 0 ? pdf::fixed(c) : pdf::expanded(c, 1.1));
    }
    PdfBoxStyle bg;
    bg.background = background;
    bg.expand = true;
    return pdf::box(pdf::row(cells, PdfCross::Center), bg);
}

// The label sits in a box of fixed width, so the values of successive lines start at the same
// place whatever their labels.
PdfElementPtr detailLine(const QString &label, const QString &value, const PdfTextStyle &s)
{
    PdfBoxStyle l;
    l.width = 95;
    return pdf::column({pdf::row({pdf::fixed(pdf::box(pdf::text(label, style(kGrey)), l)),
                                  pdf::expanded(pdf::text(value, s))}),
                        pdf::spacer(0, 4)});
}

// The label takes the free width and pushes the value to the right edge. Bold applies to both, the
// colour to the value alone.
PdfElementPtr totalLine(const QString &label, const QString &value, bool bold,
                        const QColor &valueColor = kDark)
{
    return pdf::column({pdf::spacer(0, 3),
                        pdf::row({pdf::expanded(pdf::text(label, style(kGrey, bold))),
                                  pdf::fixed(pdf::text(value, style(valueColor, bold)))}),
                        pdf::spacer(0, 3)});
}

} // namespace

QString CustomerHistoryPdf::moneyText(const QString &label, Decimal amount)
{
    return label + QLatin1Char(' ') + groupedAmount2(amount);
}

// Joins five "name: value" lines. The print date is handed in rather than read from the clock, so
// the code and the page show the same one.
QString CustomerHistoryPdf::qrText(const CustomerHistoryPdfInput &input, const QString &printDate)
{
    return QStringList{QStringLiteral("Customer Name: ") + input.customerName,
                       QStringLiteral("Balance: ") + moneyText(input.currencyLabel, input.balance),
                       QStringLiteral("Currency: ") + input.currencyCode,
                       QStringLiteral("Print Date: ") + printDate,
                       QStringLiteral("Date Range: ") + input.rangeLabel}
        .join(QLatin1Char('\n'));
}

QString CustomerHistoryPdf::fileName(const QDateTime &at)
{
    return QStringLiteral("customer_history_%1.pdf").arg(at.toMSecsSinceEpoch());
}

QByteArray CustomerHistoryPdf::build(const CustomerHistoryPdfInput &input,
                                     const QString &businessNameIn, const QDateTime &printedAt)
{
    PdfFonts::ensureLoaded();
    const QString businessName =
        businessNameIn.trimmed().isEmpty() ? QStringLiteral("Business Name") : businessNameIn;
    // The C locale keeps the text the same under any system language; with AP the hour runs on a
    // 12-hour clock, so 14:05 prints as 2:05 PM.
    const QString printDate =
        QLocale::c().toString(printedAt, QStringLiteral("yyyy-MM-dd h:mm AP"));
    const QString label = input.currencyLabel;

    PdfPageSetup setup;
    setup.margins = QMarginsF(20, 20, 20, 20);
    PdfDocument doc(setup);
    doc.setTitle(QStringLiteral("Customer History"));

    doc.add(pdf::row(
        {pdf::expanded(pdf::column({pdf::text(businessName, style(kDark, true)), pdf::spacer(0, 4),
                                    pdf::text(QStringLiteral("Customer History"), style(kGrey))})),
         pdf::fixed(pdf::column({pdf::text(input.customerName, style(kDark, true, Qt::AlignRight)),
                                 pdf::spacer(0, 4),
                                 pdf::text(input.rangeLabel, style(kGrey, false, Qt::AlignRight)),
                                 pdf::text(QStringLiteral("Generated: ") + printDate,
                                           style(kGrey, false, Qt::AlignRight))},
                                PdfCross::End))}));
    doc.addSpacing(12);

    // Only a balance above zero is marked as owed, in the summary and the totals alike; zero or a
    // credit stays dark.
    const bool owes = input.balance.isPositive();
    PdfBoxStyle qrBox;
    qrBox.padding = QMarginsF(4, 4, 4, 4);
    qrBox.borderColor = kLine;
    qrBox.borderWidth = 1;
    qrBox.radius = 6;
    // The code's 66 plus a padding of 4 on both sides makes 74.
    qrBox.width = 74;
    qrBox.height = 74;
    PdfBoxStyle summary;
    summary.padding = QMarginsF(10, 10, 10, 10);
    summary.borderColor = kLine;
    summary.borderWidth = 1;
    summary.radius = 8;
    summary.expand = true;
    doc.add(pdf::box(
        pdf::row(
            {pdf::fixed(pdf::box(pdf::qrCode(qrText(input, printDate), 66), qrBox)),
             pdf::fixed(pdf::spacer(12, 1)),
             pdf::expanded(pdf::column(
                 {detailLine(QStringLiteral("Customer Name"), input.customerName, style(kDark)),
                  detailLine(QStringLiteral("Balance"), moneyText(label, input.balance),
                             style(owes ? kRed : kDark, owes)),
                  detailLine(QStringLiteral("Print Date"), printDate, style(kDark)),
                  detailLine(QStringLiteral("Date Range"), input.rangeLabel, style(kDark))}))}),
        summary));
    doc.addSpacing(12);

    const Qt::Alignment c = Qt::AlignHCenter, l = Qt::AlignLeft, r = Qt::AlignRight;
    // One entry for each column, in the order of kWidths. The headings and the rows both use it,
    // so they line up.
    const QList<Qt::Alignment> aligns{c, l, l, l, r, r, r, c};
    QList<PdfTextStyle> headStyles;
    for (Qt::Alignment a : aligns)
        headStyles.append(style(kHead, true, a));
    doc.add(pdf::rule(1, kLine));
    doc.add(tableRow({QStringLiteral("#"), QStringLiteral("INVOICE"), QStringLiteral("DATE"),
                      QStringLiteral("DUE DATE"), QStringLiteral("TOTAL"), QStringLiteral("PAID"),
                      QStringLiteral("BALANCE"), QStringLiteral("STATUS")},
                     headStyles, kHeadBg));
    for (int i = 0; i < input.rows.size(); ++i) {
        const QJsonObject &row = input.rows.at(i);
        const QString status = invoiceStatus(row);
        const Decimal balance = invoiceBalance(row);
        QList<PdfTextStyle> styles;
        for (int k = 0; k < aligns.size(); ++k)
            styles.append(style(kDark, false, aligns.at(k)));
        // Indexes 6 and 7 are BALANCE and STATUS; a column put in before them moves both, here and
        // in the lists above.
        styles[6] = style(balance.isPositive() ? kRed : kDark, balance.isPositive(), r);
        styles[7] = style(statusColor(status), false, c);
        doc.add(pdf::rule(0.6, kLine));
        doc.add(tableRow({QString::number(i + 1), invoiceNo(row), rowDate(row), dueDate(row),
                          moneyText(label, totalOrFallback(row)), moneyText(label, paid(row)),
                          moneyText(label, balance), status},
                         styles, rowColor(status)));
    }
    doc.add(pdf::rule(1, kLine));
    doc.addSpacing(14);

    PdfBoxStyle totals;
    totals.padding = QMarginsF(10, 10, 10, 10);
    totals.borderColor = kLine;
    totals.borderWidth = 1;
    totals.radius = 8;
    totals.width = 260;
    doc.add(pdf::row(
        {pdf::expanded(pdf::spacer(1, 1)),
         pdf::fixed(pdf::box(
             pdf::column(
                 {totalLine(QStringLiteral("Invoices"), QString::number(input.invoiceCount), false),
                  totalLine(QStringLiteral("Total"), moneyText(label, input.total), false),
                  totalLine(QStringLiteral("Paid"), moneyText(label, input.paid), false),
                  pdf::rule(0.8, kLine),
                  totalLine(QStringLiteral("Balance"), moneyText(label, input.balance), true,
                            owes ? kRed : kDark)}),
             totals))}));

    // The page number and count arrive as arguments for each footer. The name is captured by copy,
    // so the callback does not lean on a local variable.
    doc.setFooter(
        [businessName](int page, int count) {
            return pdf::column({pdf::rule(1, kLine), pdf::spacer(0, 8),
                                pdf::row({pdf::expanded(pdf::text(businessName, style(kGrey))),
                                          pdf::fixed(pdf::text(
                                              QStringLiteral("Page %1 of %2").arg(page).arg(count),
                                              style(kGrey)))})});
        },
        8);
    return doc.toPdf();
}

// Takes its input by value because the coroutine is suspended twice, and a reference could outlive
// the caller's object. An exception in building or saving leaves before the file is opened.
QCoro::Task<QString> CustomerHistoryPdf::exportPdf(CustomerHistoryPdfInput input)
{
    const QString businessName =
        PreferencesStore::getString(QStringLiteral("business_name")).value_or(QString());
    // One reading of the clock serves both the printed date and the file name, so the two agree.
    const QDateTime now = QDateTime::currentDateTime();
    QCoro::Task<QByteArray> building =
        runPdfWork([input, businessName, now] { return build(input, businessName, now); });
    const QByteArray bytes = co_await building;
    QCoro::Task<QString> saving = saveBytes(bytes, fileName(now));
    const QString path = co_await saving;
    openLocalFile(path);
    co_return path;
}

} // namespace mirvanto
