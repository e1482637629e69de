// The Poppler module: PDF bytes to page pictures, behind PdfRasterApi.

#include "platform/pdf/pdf_raster_api.h"

#include <poppler-qt6.h>

#include <memory>

namespace mirvanto {

namespace {

// Gives null both for bytes that do not load and for a document still locked by a password, so
// callers need one test.
std::unique_ptr<Poppler::Document> open(const QByteArray &pdf)
{
    std::unique_ptr<Poppler::Document> document = Poppler::Document::loadFromData(pdf);
    if (!document || document->isLocked()) return nullptr;
    return document;
}

int pageCount(const QByteArray &pdf)
{
    // The document is parsed anew on each call; -1 means unreadable, as distinct from a count of
    // 0.
    const std::unique_ptr<Poppler::Document> document = open(pdf);
    return document ? document->numPages() : -1;
}

PdfRasterApi::Result renderPage(const QByteArray &pdf, int index, double dpi, QImage *image)
{
    const std::unique_ptr<Poppler::Document> document = open(pdf);
    if (!document) return PdfRasterApi::Unreadable;
    document->setRenderHint(Poppler::Document::Antialiasing);
    document->setRenderHint(Poppler::Document::TextAntialiasing);
    document->setPaperColor(Qt::white);
    // `index` counts from 0 and is checked against the page count before Poppler is asked for the
    // page.
    const std::unique_ptr<Poppler::Page> page =
        index >= 0 && index < document->numPages() ? document->page(index) : nullptr;
    // `*image` is left untouched on this return and the one for an unreadable document.
    if (!page) return PdfRasterApi::NoSuchPage;
    *image = page->renderToImage(dpi, dpi);
    return image->isNull() ? PdfRasterApi::NotDrawn : PdfRasterApi::Drawn;
}

const PdfRasterApi kApi{&pageCount, &renderPage};

} // namespace

} // namespace mirvanto

// Exported under its plain C name; the table is static, so the caller must not free it.
extern "C" __attribute__((visibility("default"))) const void *mirvanto_pdf_raster_api()
{
    return &mirvanto::kApi;
}
