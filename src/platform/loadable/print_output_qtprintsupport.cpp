// The print module: the system print dialog and printers through Qt Print Support, behind
// PrintOutputApi.

#include "platform/print_output_api.h"

#include <QPageSize>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>

#include <algorithm>

namespace mirvanto {

namespace {

QPrinter *printerOf(QPagedPaintDevice *device)
{
    return static_cast<QPrinter *>(device);
}

QPagedPaintDevice *createPrinter(const QString &name, QPageLayout::Orientation orientation)
{
    auto *printer = new QPrinter(QPrinter::HighResolution);
    printer->setDocName(name);
    printer->setPageOrientation(orientation);
    return printer;
}

void destroyPrinter(QPagedPaintDevice *printer)
{
    delete printerOf(printer);
}

QDialog *createPrintDialog(QPagedPaintDevice *printer, QWidget *parent)
{
    return new QPrintDialog(printerOf(printer), parent);
}

void printToPdfFile(QPagedPaintDevice *device, const QString &path, int fromPage, int toPage)
{
    QPrinter *printer = printerOf(device);
    printer->setOutputFormat(QPrinter::PdfFormat);
    printer->setOutputFileName(path);
    if (fromPage > 0 && toPage > 0) {
        printer->setPrintRange(QPrinter::PageRange);
        printer->setFromTo(fromPage, toPage);
    }
}

PrintOutputApi::Result print(QPagedPaintDevice *device, const PrintOutputApi::Pages &pages)
{
    QPrinter &printer = *printerOf(device);
    printer.setFullPage(true);
    printer.setPageLayout(
        QPageLayout(QPageSize(pages.size, QPageSize::Point), QPageLayout::Portrait, QMarginsF()));
    if (!pages.title.isEmpty()) printer.setDocName(pages.title);
    int from = 1;
    int to = pages.count;
    if (printer.printRange() == QPrinter::PageRange && printer.fromPage() > 0) {
        from = std::max(1, printer.fromPage());
        to = std::min(pages.count, printer.toPage() > 0 ? printer.toPage() : pages.count);
    }
    QPainter painter;
    if (!painter.begin(&printer)) return PrintOutputApi::PrinterUnusable;
    const double scale = printer.resolution() / 72.0;
    for (int page = from; page <= to; ++page) {
        if (page > from) printer.newPage();
        painter.save();
        painter.scale(scale, scale);
        pages.paint(painter, page - 1);
        painter.restore();
    }
    painter.end();
    return PrintOutputApi::Printed;
}

const PrintOutputApi kApi{&createPrinter, &destroyPrinter, &createPrintDialog, &printToPdfFile,
                          &print};

} // namespace

} // namespace mirvanto

extern "C" __attribute__((visibility("default"))) const void *mirvanto_print_output_api()
{
    return &mirvanto::kApi;
}
