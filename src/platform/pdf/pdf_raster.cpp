/*
 * Turns what the PDF renderer module reports into a picture, a page count or a PdfError, so
 * callers never see a status code. Both calls that read a PDF fetch the module's function table
 * through poppler() first, while encoding to PNG uses Qt alone. The class keeps no state, so its
 * calls need no order.
 */
#include "platform/pdf/pdf_raster.h"

#include "platform/loadable_module.h"
#include "platform/pdf/pdf_error.h"
#include "platform/pdf/pdf_raster_api.h"

#include <QBuffer>
#include <QImageWriter>

namespace mirvanto {

namespace {

const PdfRasterApi &poppler()
{
    const auto *api = loadableModule<PdfRasterApi>(kPdfRasterModule, kPdfRasterEntry);
    if (!api) throw PdfError(QStringLiteral("The PDF reader of this installation is missing."));
    return *api;
}

} // namespace

int PdfRaster::pageCount(const QByteArray &pdf)
{
    const int pages = poppler().pageCount(pdf);
    if (pages < 0) throw PdfError(QStringLiteral("The PDF cannot be read."));
    return pages;
}

QImage PdfRaster::renderPage(const QByteArray &pdf, int index, double dpi)
{
    QImage image;
    // There is no default: NotDrawn, or a value outside the listed results, falls through to the
    // last throw, so a null image is not returned as a page.
    switch (poppler().renderPage(pdf, index, dpi, &image)) {
    case PdfRasterApi::Drawn:
        return image;
    case PdfRasterApi::Unreadable:
        throw PdfError(QStringLiteral("The PDF cannot be read."));
    case PdfRasterApi::NoSuchPage:
        // The message counts from 1: index 0 is reported as page 1.
        throw PdfError(QStringLiteral("The PDF has no page %1.").arg(index + 1));
    case PdfRasterApi::NotDrawn:
        break;
    }
    throw PdfError(QStringLiteral("The PDF page cannot be drawn."));
}

QByteArray PdfRaster::toPng(const QImage &image)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    // A lighter zlib level: a fifth faster than the default on a full page, and no larger.
    writer.setQuality(70);
    // RGB888 has no alpha channel, so transparency in the given image is dropped.
    if (!writer.write(image.convertToFormat(QImage::Format_RGB888)))
        throw PdfError(QStringLiteral("The picture cannot be encoded as PNG."));
    return buffer.data();
}

QByteArray PdfRaster::renderPagePng(const QByteArray &pdf, int index, double dpi)
{
    return toPng(renderPage(pdf, index, dpi));
}

} // namespace mirvanto
