#pragma once

#include <QByteArray>
#include <QImage>

namespace mirvanto {

// Reads finished PDF bytes with Poppler: the page count and pages as pictures. Any thread.
class PdfRaster
{
public:
    PdfRaster() = delete;

    // The number of pages; throws PdfError when the bytes are no readable PDF.
    static int pageCount(const QByteArray &pdf);
    // Page `index` (from 0) rendered at `dpi` on white, anti-aliased. Throws PdfError when the
    // bytes are no readable PDF or have no such page.
    static QImage renderPage(const QByteArray &pdf, int index, double dpi);
    // A picture as PNG bytes; throws PdfError when it cannot be encoded.
    static QByteArray toPng(const QImage &image);
    // renderPage, then toPng.
    static QByteArray renderPagePng(const QByteArray &pdf, int index, double dpi);
};

} // namespace mirvanto
