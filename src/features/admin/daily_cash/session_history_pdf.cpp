/*
 * Turns a finished SessionHistoryReport into a landscape PDF and takes it to the printer. Headings
 * and cells are worked out apart from the layout, both from the same column choice, and the
 * document function sets them under a title row and a band of totals. The export coroutine first
 * checks that there are sessions, then either renders bytes through runPdfWork for the handler
 * held by the print seam, or shows the print dialog and builds the document once it is accepted.
 * That handler is shared by the whole process and stays in force until it is cleared or replaced.
 */
#include "features/admin/daily_cash/session_history_pdf.h"

#include "features/admin/daily_cash/daily_cash_pdf_style.h"
#include "platform/dialogs.h"
#include "platform/pdf/document_printer.h"
#include "platform/pdf/pdf_element.h"
#include "platform/pdf/pdf_table.h"
#include "platform/pdf/pdf_worker.h"
#include "shared/ui/tillora_toasts.h"

#include <QPointer>

#include <memory>

namespace mirvanto {

using namespace session_history;

namespace {

const QColor kGrey(0x66, 0x66, 0x66);

using daily_cash_pdf::style;

// With isDiff set, the colour is read from the sign of the formatted text, so value must already
// carry its + or -. Other figures print in black.
PdfElementPtr totalBlock(const QString &caption, const QString &value, bool isDiff)
{
    const QColor color = isDiff ? sessionHistoryDiffColor(value) : QColor(Qt::black);
    return pdf::row(
        {pdf::expanded(pdf::column({pdf::text(caption, style(8, false, kGrey)), pdf::spacer(0, 2),
                                    pdf::text(value, style(10, true, color))})),
         pdf::fixed(pdf::spacer(8, 0))});
}

} // namespace

// "+12.50" is green and "-3.00" red, while "+0.00" and "-0.00" fall through to grey. Text without
// a sign is grey too, even "12.50", so callers must format the amount with its sign.
QColor sessionHistoryDiffColor(const QString &text)
{
    if (text.startsWith(QLatin1Char('+')) && text != QStringLiteral("+0.00"))
        return QColor(0x1B, 0x5E, 0x20);
    if (text.startsWith(QLatin1Char('-')) && text != QStringLiteral("-0.00"))
        return QColor(0xB7, 0x1C, 0x1C);
    return QColor(0x42, 0x42, 0x42);
}

// Session and Date are always there. The rest follow tableOrder(), because a QHash has no
// dependable order of its own. A key stored as false is left out just like an absent one.
QStringList sessionHistoryHeadings(const QHash<QString, bool> &columns)
{
    QStringList out = {QStringLiteral("Session"), QStringLiteral("Date")};
    for (const QString &key : tableOrder()) {
        if (columns.value(key, false)) out << headingOf(key);
    }
    return out;
}

// Cells must line up with sessionHistoryHeadings: the same two fixed columns come first, then the
// same keys in the same order. A change to one function needs the matching change in the other.
QList<QStringList> sessionHistoryCells(const SessionHistoryReport &report)
{
    QStringList keys;
    for (const QString &key : tableOrder()) {
        if (report.columns.value(key, false)) keys << key;
    }
    QList<QStringList> rows;
    for (const DailyCashSessionHistory &s : report.sessions) {
        QStringList cells = {s.sessionLabel(), formatDate(s.openedAt)};
        for (const QString &key : keys)
            cells << cellText(s, key);
        rows << cells;
    }
    return rows;
}

PdfDocument sessionHistoryDocument(const SessionHistoryReport &report)
{
    // A code such as " kes " prints as "KES", and one made of spaces alone counts as no base
    // currency.
    const QString base = report.baseCurrency.trimmed().toUpper();
    // "Opening expected (KES)"; with no base known the caption names none.
    const auto inBase = [&base](const QString &label) {
        return base.isEmpty() ? label : label + QStringLiteral(" (") + base + QLatin1Char(')');
    };
    PdfPageSetup setup;
    // The size is in points, 72 to the inch: 297 mm / 25.4 * 72 = 841.89 wide and 210 mm / 25.4 *
    // 72 = 595.28 high.
    setup.size = QSizeF(841.89, 595.28);
    setup.margins = QMarginsF(20, 20, 20, 20);
    PdfDocument doc(setup);
    doc.setTitle(QStringLiteral("Mirvanto - Daily Cash Sessions"));

    auto left = pdf::column(
        {pdf::text(QStringLiteral("Mirvanto - Daily Cash Sessions"), style(18, true)),
         pdf::spacer(0, 4),
         pdf::text(QStringLiteral("Open session: ") + report.openSessionLabel, style(10)),
         pdf::text(QStringLiteral("Date range: ") + report.rangeLabel, style(10))});
    auto right = pdf::column(
        {pdf::text(QStringLiteral("Generated: ") + formatDateTime(report.generatedAt),
                   style(9).withAlign(Qt::AlignRight)),
         pdf::spacer(0, 4),
         pdf::text(QStringLiteral("Total sessions: ") + QString::number(report.sessions.size()),
                   style(9).withAlign(Qt::AlignRight))},
        PdfCross::End);
    doc.add(pdf::row({pdf::expanded(left), pdf::fixed(right)}, PdfCross::Center));
    doc.addSpacing(10);

    const Totals &t = report.totals;
    PdfBoxStyle band;
    band.background = QColor(0xF5, 0xF5, 0xF5);
    band.radius = 8;
    band.padding = QMarginsF(8, 8, 8, 8);
    band.expand = true;
    // Only the difference is formatted with a sign and passed with isDiff true. The two go
    // together, since totalBlock takes the colour from that sign.
    doc.add(
        pdf::box(pdf::row({pdf::expanded(totalBlock(inBase(QStringLiteral("Opening expected")),
                                                    formatAmount(t.opening), false)),
                           pdf::expanded(totalBlock(inBase(QStringLiteral("Closing total counted")),
                                                    formatAmount(t.counted), false)),
                           pdf::expanded(totalBlock(inBase(QStringLiteral("Closing expected")),
                                                    formatAmount(t.expected), false)),
                           pdf::expanded(totalBlock(inBase(QStringLiteral("Closing difference")),
                                                    formatAmount(t.difference, true), true))}),
                 band));
    doc.addSpacing(12);

    const QStringList headings = sessionHistoryHeadings(report.columns);
    PdfTableStyle grid;
    grid.gridColor = Qt::black;
    grid.outerWidth = 0.3;
    grid.innerWidth = 0.3;
    grid.repeatHeader = true;
    // One equal 1.0 per heading, so four headings give 1, 1, 1, 1. The parentheses matter: braces
    // would be read as a list of the two values.
    auto table = std::make_shared<PdfTable>(QList<double>(headings.size(), 1.0), grid);
    QList<PdfTableCell> head;
    for (const QString &h : headings)
        head << PdfTableCell{pdf::text(h, style(9, true))};
    table->setHeader(head);
    for (const QStringList &cells : sessionHistoryCells(report)) {
        QList<PdfTableCell> row;
        for (const QString &c : cells)
            row << PdfTableCell{pdf::text(c, style(9))};
        table->addRow(row);
    }
    doc.add(table);
    doc.addSpacing(12);
    doc.add(pdf::text(QStringLiteral("Powered by Mirvanto"),
                      style(9, false, kGrey).withAlign(Qt::AlignRight)));
    return doc;
}

namespace {

// The static is created on first use, and set, clear and current all reach the same one through
// this reference.
SessionHistoryPrintSeam::Handler &handlerRef()
{
    static SessionHistoryPrintSeam::Handler handler;
    return handler;
}

} // namespace

void SessionHistoryPrintSeam::set(Handler handler)
{
    handlerRef() = std::move(handler);
}

void SessionHistoryPrintSeam::clear()
{
    // An empty std::function tests false, which sends the export back to the print dialog.
    handlerRef() = {};
}

const SessionHistoryPrintSeam::Handler &SessionHistoryPrintSeam::current()
{
    return handlerRef();
}

QCoro::Task<> exportSessionHistoryPdf(QWidget *context, SessionHistoryReport report)
{
    QPointer<QWidget> guard(context);
    if (report.sessions.isEmpty()) {
        showTilloraWarning(context, QStringLiteral("No sessions are available to export as PDF."));
        co_return;
    }
    if (const auto &seam = SessionHistoryPrintSeam::current()) {
        QByteArray bytes;
        try {
            // The lambda holds its own copy of the report, so the work does not depend on this
            // coroutine's variables.
            auto work = runPdfWork([report] { return sessionHistoryDocument(report).toPdf(); });
            bytes = co_await work;
        } catch (const std::exception &e) {
            if (guard) showTilloraError(guard, QString::fromUtf8(e.what()));
            co_return;
        }
        seam(bytes);
        co_return;
    }
    // Held in the coroutine's frame because the printer is needed on both sides of the wait: it
    // creates the dialog and later prints the document.
    std::unique_ptr<DocumentPrinter> printer;
    try {
        printer =
            std::make_unique<DocumentPrinter>(QStringLiteral("Document"), QPageLayout::Landscape);
    } catch (const std::exception &e) {
        showTilloraError(context, QString::fromUtf8(e.what()));
        co_return;
    }
    QCoro::Task<int> asked = awaitDialog(printer->createDialog(context));
    const int answer = co_await asked;
    // A cancelled dialog ends here, before any document is built.
    if (answer != QDialog::Accepted) co_return;
    try {
        PdfDocument doc = sessionHistoryDocument(report);
        doc.print(*printer);
    } catch (const std::exception &e) {
        if (guard) showTilloraError(guard, QString::fromUtf8(e.what()));
    }
}

} // namespace mirvanto
