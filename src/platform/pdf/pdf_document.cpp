/*
 * Lays elements out on pages and paints them to a PDF, an image or a printer. Changes that affect
 * the layout clear the `paginated` flag, and the next use that needs pages rebuilds them through
 * paginate(). All output goes through paintPage(), which works in points from the page's top left
 * corner; the callers supply the device and its scale. Header and footer are built anew for each
 * painted page, since they receive its number and the page count.
 */
#include "platform/pdf/pdf_document.h"

#include "platform/pdf/document_printer.h"
#include "platform/pdf/pdf_error.h"

#include <QBuffer>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include <cmath>
#include <vector>

namespace mirvanto {

namespace {

// Room for rounding: a slice that overshoots the body by less than this still fits.
constexpr double kFitTolerance = 0.01;

// Either an element or, when `element` is null, a gap of `spacing` points.
struct Block
{
    PdfElementPtr element;
    double spacing = 0;
};

// One slice at its vertical position on a page. `slice` points into Private::slices and is valid
// until the next paginate() clears them.
struct Placed
{
    const PdfSlice *slice = nullptr;
    int block = 0;
    double y = 0;
    bool first = false;
    bool last = false;
};

} // namespace

struct PdfDocument::Private
{
    PdfPageSetup setup;
    std::vector<Block> blocks;
    PageBuilder header;
    PageBuilder footer;
    double headerSpacing = 0;
    double footerSpacing = 0;
    QString title;
    QString creator;

    bool paginated = false;
    // Held by pointer so that each PdfSlices keeps its address while the vector grows; `pages`
    // stores raw pointers into them.
    std::vector<std::unique_ptr<PdfSlices>> slices;
    std::vector<std::vector<Placed>> pages;

    void paginate();
};

void PdfDocument::Private::paginate()
{
    if (paginated) return;
    paginated = true;
    slices.clear();
    // Starting with one empty page gives a document without blocks a page too, and keeps
    // pages.back() valid.
    pages.assign(1, {});

    const double width = setup.contentWidth();
    double top = setup.margins.top();
    double bottom = setup.size.height() - setup.margins.bottom();
    // The page count is not known yet, so header and footer are measured as page 1 of 1 and that
    // room is reserved on every page. Their builders must therefore return the same height for
    // each page number.
    if (header) top += header(1, 1)->layout(width).height() + headerSpacing;
    if (footer) bottom -= footer(1, 1)->layout(width).height() + footerSpacing;

    double y = top;
    const auto newPage = [&] {
        pages.emplace_back();
        y = top;
    };
    for (int b = 0; b < int(blocks.size()); ++b) {
        const Block &block = blocks[b];
        if (!block.element) {
            // A gap at the top of a page is dropped. One that runs past the bottom starts no page
            // itself; the next slice does, and the gap is not carried over.
            if (y > top) y += block.spacing;
            continue;
        }
        slices.push_back(std::make_unique<PdfSlices>(block.element->slices(width)));
        const PdfSlices &parts = *slices.back();
        bool placedAny = false;
        for (qsizetype i = 0; i < parts.slices.size(); ++i) {
            const PdfSlice &slice = parts.slices[i];
            // A slice kept with its successor moves unless both fit: with 30 points left, a slice
            // of 20 followed by one of 15 needs 35, so it goes to the next page.
            double need = slice.height;
            if (slice.keepWithNext && i + 1 < parts.slices.size())
                need += parts.slices[i + 1].height;
            // The `y > top` test puts a slice taller than the body on a fresh page and lets it
            // overflow, where breaking again would only add an empty page.
            if (y + need > bottom + kFitTolerance && y > top) {
                newPage();
                // Repeated only when the element already has a slice placed; one that moves to the
                // new page whole begins with its own first slice.
                if (placedAny && parts.repeatedHeader) {
                    pages.back().push_back({&*parts.repeatedHeader, b, y});
                    y += parts.repeatedHeader->height;
                }
            }
            pages.back().push_back({&slice, b, y});
            y += slice.height;
            placedAny = true;
        }
    }
    for (std::vector<Placed> &page : pages) {
        // First and last are counted per page, so an element split over two pages has both on each
        // of them. A repeated header carries its element's block index and so becomes the first
        // there.
        for (size_t i = 0; i < page.size(); ++i) {
            page[i].first = i == 0 || page[i - 1].block != page[i].block;
            page[i].last = i + 1 == page.size() || page[i + 1].block != page[i].block;
        }
    }
}

PdfDocument::PdfDocument(PdfPageSetup setup)
    : d(std::make_unique<Private>())
{
    d->setup = setup;
}

// Defaulted here, where Private is complete, as its unique_ptr needs for deletion.
PdfDocument::~PdfDocument() = default;
PdfDocument::PdfDocument(PdfDocument &&) noexcept = default;
PdfDocument &PdfDocument::operator=(PdfDocument &&) noexcept = default;

const PdfPageSetup &PdfDocument::pageSetup() const
{
    return d->setup;
}

void PdfDocument::add(PdfElementPtr element)
{
    // A null element must not be stored, since paginate() would read it as a gap.
    if (!element) return;
    d->blocks.push_back({std::move(element), 0});
    d->paginated = false;
}

void PdfDocument::addSpacing(double height)
{
    d->blocks.push_back({nullptr, height});
    d->paginated = false;
}

void PdfDocument::setHeader(PageBuilder header, double spacingBelow)
{
    d->header = std::move(header);
    d->headerSpacing = spacingBelow;
    d->paginated = false;
}

void PdfDocument::setFooter(PageBuilder footer, double spacingAbove)
{
    d->footer = std::move(footer);
    d->footerSpacing = spacingAbove;
    d->paginated = false;
}

void PdfDocument::setTitle(const QString &title)
{
    d->title = title;
}

void PdfDocument::setCreator(const QString &creator)
{
    d->creator = creator;
}

int PdfDocument::pageCount()
{
    d->paginate();
    return int(d->pages.size());
}

void PdfDocument::paintPage(QPainter &painter, int index)
{
    d->paginate();
    // An index out of range paints nothing, so renderPage() then returns a blank white page.
    if (index < 0 || index >= int(d->pages.size())) return;
    const PdfPageSetup &setup = d->setup;
    const double width = setup.contentWidth();
    const int count = int(d->pages.size());

    painter.save();
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing |
                           QPainter::SmoothPixmapTransform);
    if (d->header) {
        const PdfElementPtr header = d->header(index + 1, count);
        const QSizeF size = header->layout(width);
        header->paint(painter, QRectF(QPointF(setup.margins.left(), setup.margins.top()), size));
    }
    for (const Placed &placed : d->pages[index]) {
        placed.slice->paint(painter,
                            QRectF(setup.margins.left(), placed.y, width, placed.slice->height),
                            placed.first, placed.last);
    }
    if (d->footer) {
        const PdfElementPtr footer = d->footer(index + 1, count);
        const QSizeF size = footer->layout(width);
        // The footer stands on the bottom margin: a page height of 842, a margin of 40 and a
        // footer of 12 give y = 790.
        const double y = setup.size.height() - setup.margins.bottom() - size.height();
        footer->paint(painter,
                      QRectF(QPointF(setup.margins.left(), y), QSizeF(width, size.height())));
    }
    painter.restore();
}

QByteArray PdfDocument::toPdf()
{
    d->paginate();
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    {
        // The inner scope finishes the painter and writer before the buffer is read, so the
        // returned bytes are a complete PDF.
        QPdfWriter writer(&buffer);
        writer.setResolution(72); // one device unit is one point
        // Zero margins here, because paintPage() already offsets everything by the margins of the
        // setup.
        writer.setPageLayout(QPageLayout(QPageSize(d->setup.size, QPageSize::Point),
                                         QPageLayout::Portrait, QMarginsF()));
        writer.setTitle(d->title);
        writer.setCreator(d->creator);
        QPainter painter;
        if (!painter.begin(&writer)) throw PdfError(QStringLiteral("The PDF cannot be written."));
        for (int i = 0; i < int(d->pages.size()); ++i) {
            // begin() has already opened the first page.
            if (i > 0) writer.newPage();
            paintPage(painter, i);
        }
        painter.end();
    }
    return buffer.data();
}

QImage PdfDocument::renderPage(int index, double dpi)
{
    const double scale = dpi / 72.0;
    // Rounded up so that no partial pixel is cut off: 595 points at 150 dpi are 1239.6 pixels,
    // giving 1240.
    QImage image(int(std::ceil(d->setup.size.width() * scale)),
                 int(std::ceil(d->setup.size.height() * scale)), QImage::Format_RGB32);
    // An inch is 0.0254 m, so 72 dpi becomes 2835 dots per metre.
    image.setDotsPerMeterX(int(std::lround(dpi / 0.0254)));
    image.setDotsPerMeterY(int(std::lround(dpi / 0.0254)));
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.scale(scale, scale);
    paintPage(painter, index);
    painter.end();
    return image;
}

void PdfDocument::print(DocumentPrinter &printer)
{
    d->paginate();
    PrintOutputApi::Pages pages;
    pages.size = d->setup.size;
    pages.title = d->title;
    pages.count = int(d->pages.size());
    // The callback uses this document, which must stay alive and in place while the pages are
    // printed.
    pages.paint = [this](QPainter &painter, int index) { paintPage(painter, index); };
    printer.print(pages);
}

} // namespace mirvanto
