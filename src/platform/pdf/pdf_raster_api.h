#pragma once

#include <QByteArray>
#include <QImage>

namespace mirvanto {

// What the Poppler module (libmirvanto_pdf_raster.so, loaded on first use) offers PdfRaster.
struct PdfRasterApi
{
    enum Result { Drawn = 0, Unreadable, NoSuchPage, NotDrawn };

    // The number of pages, or -1 when the bytes are no readable PDF.
    int (*pageCount)(const QByteArray &pdf);
    // Page `index` rendered at `dpi` on white, anti-aliased, into `image`.
    Result (*renderPage)(const QByteArray &pdf, int index, double dpi, QImage *image);
};

inline constexpr char kPdfRasterModule[] = "mirvanto_pdf_raster";
inline constexpr char kPdfRasterEntry[] = "mirvanto_pdf_raster_api";

} // namespace mirvanto
