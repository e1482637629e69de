#pragma once

#include "platform/pdf/pdf_element.h"

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QMarginsF>
#include <QSizeF>
#include <QString>

#include <functional>
#include <memory>

class QPainter;

namespace mirvanto {

class DocumentPrinter;

struct PdfPageSetup
{
    // A4 portrait in points (210 × 297 mm).
    static constexpr double kA4Width = 595.2756;
    static constexpr double kA4Height = 841.8898;

    QSizeF size{kA4Width, kA4Height};
    QMarginsF margins{34, 34, 34, 34};

    double contentWidth() const { return size.width() - margins.left() - margins.right(); }
};

// A document whose body flows over as many pages as it needs, with an optional header and
// footer built for every page (they are told the page number and the page count). Everything
// is in points. The same pages go to a PDF (fonts embedded), straight into a picture, or to a
// printer. Build and output on one thread; any thread will do.
//
//   PdfDocument doc;
//   doc.add(headerCard);
//   doc.addSpacing(14);
//   doc.add(itemsTable);                     // breaks between rows
//   doc.setFooter([](int page, int count) { return pdf::text(...); }, 10);
//   QByteArray bytes = doc.toPdf();
class PdfDocument
{
public:
    using PageBuilder = std::function<PdfElementPtr(int pageNumber, int pageCount)>;

    explicit PdfDocument(PdfPageSetup setup = {});
    ~PdfDocument();
    PdfDocument(PdfDocument &&) noexcept;
    PdfDocument &operator=(PdfDocument &&) noexcept;

    const PdfPageSetup &pageSetup() const;

    // A block of the body; a table (or any element with several slices) may break over pages.
    void add(PdfElementPtr element);
    // Space between blocks, dropped at the top of a page.
    void addSpacing(double height);
    // Built once per page; its height is measured on page 1 of 1 and reserved on every page.
    void setHeader(PageBuilder header, double spacingBelow = 0);
    void setFooter(PageBuilder footer, double spacingAbove = 0);

    void setTitle(const QString &title);
    void setCreator(const QString &creator);

    // Lays the body out (once) and gives the number of pages, at least 1.
    int pageCount();
    // Paints page `index` (from 0) with the painter in points, origin at the page's top-left.
    void paintPage(QPainter &painter, int index);

    // The whole document as PDF bytes.
    QByteArray toPdf();
    // Page `index` painted straight into a white picture at `dpi`.
    QImage renderPage(int index, double dpi);
    // Every page (or the range chosen in the printer's dialog) to `printer`, scaled from
    // points. Throws PdfError when the printer cannot be used.
    void print(DocumentPrinter &printer);

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace mirvanto
