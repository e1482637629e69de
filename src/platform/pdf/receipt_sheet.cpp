/*
 * Builds a receipt as a single column of text blocks and makes the page exactly as long as that
 * column needs. The roll's width picks one set of sizes, which the helpers for details, items and
 * figures all take, so a roll differs only in its Metrics and page width. document() collects the
 * blocks from top to bottom, measures the finished column at the roll's content width, and only
 * then fixes the page height and creates the document.
 */
#include "platform/pdf/receipt_sheet.h"

#include "platform/pdf/pdf_element.h"

#include <cmath>

namespace mirvanto {

namespace {

const QColor kInk(0x11, 0x11, 0x11);
const QColor kMuted(0x55, 0x55, 0x55);
const QColor kRule(0x88, 0x88, 0x88);

// Sizes for a roll: a 58 mm roll prints about 48 mm wide, an 80 mm one about 72 mm.
struct Metrics
{
    // Left and right page margin, in points like the page width.
    double side;
    // Top margin, used for the bottom as well, so the page height counts it twice.
    double top;
    double body;
    double small;
    double title;
    double total;
    // Height of the logo's box; its width is 2.2 times this.
    double logo;
};

Metrics metricsFor(ReceiptPaper paper)
{
    // The values fill Metrics by position, so a field added or moved there must be added or moved
    // in both lists. A 58 mm roll takes this set, an 80 mm roll the next.
    if (paper.widthMm < 70) return {8.5, 10, 7.4, 6.6, 10, 9, 40};
    return {11.5, 12, 8.4, 7.4, 11.5, 10.5, 52};
}

PdfTextStyle style(double size, PdfFontWeight weight = PdfFontWeight::Regular,
                   const QColor &color = kInk, Qt::Alignment align = Qt::AlignLeft)
{
    PdfTextStyle s;
    s.size = size;
    s.weight = weight;
    s.color = color;
    s.align = align;
    return s;
}

PdfElementPtr rule()
{
    return pdf::column({pdf::spacer(-1, 4), pdf::rule(0.6, kRule), pdf::spacer(-1, 4)});
}

// A figure: its label takes the room its value leaves, the value keeps its own width.
PdfElementPtr figureRow(const ReceiptRow &row, const Metrics &m)
{
    // A strong row is both larger and bolder: on an 80 mm roll 10.5 bold instead of 8.4 regular.
    // Label and value share the size and weight; a note stays small and muted.
    const double size = row.strong ? m.total : m.body;
    const PdfFontWeight weight = row.strong ? PdfFontWeight::Bold : PdfFontWeight::Regular;
    QList<PdfElementPtr> right{pdf::text(row.value, style(size, weight, kInk, Qt::AlignRight))};
    if (!row.note.isEmpty())
        right << pdf::text(row.note,
                           style(m.small, PdfFontWeight::Regular, kMuted, Qt::AlignRight));
    return pdf::row({pdf::expanded(pdf::text(row.label, style(size, weight))),
                     pdf::fixed(pdf::column(right, PdfCross::End))},
                    PdfCross::Start, 6);
}

// A detail: a short label, and a value (a customer's name) that wraps beside it.
PdfElementPtr detailRow(const ReceiptRow &row, const Metrics &m)
{
    // The widths are shared the other way round from figureRow: here the label keeps its own width
    // and the value gets the rest. A strong value changes weight only, from medium to bold.
    return pdf::row(
        {pdf::fixed(pdf::text(row.label, style(m.body, PdfFontWeight::Regular, kMuted))),
         pdf::expanded(pdf::text(
             row.value, style(m.body, row.strong ? PdfFontWeight::Bold : PdfFontWeight::Medium,
                              kInk, Qt::AlignRight)))},
        PdfCross::Start, 8);
}

PdfElementPtr itemBlock(const ReceiptItem &item, const Metrics &m)
{
    return pdf::column(
        {pdf::text(item.name, style(m.body, PdfFontWeight::Medium)),
         pdf::row(
             {pdf::expanded(pdf::text(item.detail, style(m.small, PdfFontWeight::Regular, kMuted))),
              pdf::fixed(pdf::text(item.amount,
                                   style(m.body, PdfFontWeight::Regular, kInk, Qt::AlignRight)))},
             PdfCross::End, 6)},
        PdfCross::Stretch, 1);
}

} // namespace

PdfDocument ReceiptSheet::document(ReceiptPaper paper) const
{
    const Metrics m = metricsFor(paper);
    QList<PdfElementPtr> blocks;
    const auto centred = [&](const QString &text, double size, PdfFontWeight weight,
                             const QColor &color) {
        blocks << pdf::text(text, style(size, weight, color, Qt::AlignHCenter));
    };

    if (!logo.isNull()) {
        // On a 58 mm roll the box is 88 by 40 points, on an 80 mm roll 114.4 by 52. The empty
        // expanded cells on both sides share the leftover width and so centre it.
        const QSizeF box(m.logo * 2.2, m.logo);
        blocks << pdf::row({pdf::expanded(pdf::spacer(0, 0)), pdf::fixed(pdf::image(logo, box)),
                            pdf::expanded(pdf::spacer(0, 0))});
        blocks << pdf::spacer(-1, 4);
    }
    centred(title, m.title, PdfFontWeight::Bold, kInk);
    for (const QString &line : headerLines)
        centred(line, m.small, PdfFontWeight::Regular, kMuted);
    if (!notice.isEmpty()) {
        blocks << pdf::spacer(-1, 5);
        PdfBoxStyle frame;
        frame.padding = QMarginsF(4, 3, 4, 3);
        frame.borderColor = kInk;
        frame.borderWidth = 0.9;
        frame.expand = true;
        frame.childAlign = Qt::AlignHCenter | Qt::AlignTop;
        blocks << pdf::box(
            pdf::text(notice, style(m.body, PdfFontWeight::Bold, kInk, Qt::AlignHCenter)), frame);
    }
    blocks << rule();
    for (const ReceiptRow &row : details)
        blocks << detailRow(row, m);
    if (!items.isEmpty()) {
        blocks << rule();
        for (qsizetype i = 0; i < items.size(); ++i) {
            if (i > 0) blocks << pdf::spacer(-1, 3);
            blocks << itemBlock(items[i], m);
        }
    }
    for (const QList<ReceiptRow> &section : sections) {
        // Skipped before the rule is added, so an empty section leaves no line with nothing under
        // it.
        if (section.isEmpty()) continue;
        blocks << rule();
        for (const ReceiptRow &row : section)
            blocks << figureRow(row, m);
    }
    // A footer of nothing but spaces or line breaks counts as none, and gets no rule either.
    if (!footer.trimmed().isEmpty()) {
        blocks << rule();
        centred(footer.trimmed(), m.small, PdfFontWeight::Regular, kInk);
    }

    const PdfElementPtr body = pdf::column(blocks, PdfCross::Stretch, 2);
    PdfPageSetup setup;
    setup.margins = QMarginsF(m.side, m.top, m.side, m.top);
    const double width = paper.widthPoints();
    // The height of 1 is a placeholder: measuring needs only the content width, which the roll's
    // width and the side margins settle. The real height replaces it before the document is
    // created.
    setup.size = QSizeF(width, 1);
    const double height = body->layout(setup.contentWidth()).height();
    // Rounded up to a whole point, so the page is never a hair short of its content.
    setup.size = QSizeF(width, std::ceil(height + m.top * 2 + 1));
    PdfDocument doc(setup);
    doc.add(body);
    doc.setTitle(documentTitle);
    doc.setCreator(QStringLiteral("Mirvanto"));
    return doc;
}

} // namespace mirvanto
