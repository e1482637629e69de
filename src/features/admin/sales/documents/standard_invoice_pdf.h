#pragma once

#include "features/admin/sales/documents/invoice_document_data.h"
#include "platform/pdf/pdf_document.h"

#include <QByteArray>
#include <QImage>
#include <QJsonObject>
#include <QList>

#include <QCoroTask>

namespace mirvanto {

// The one renderer of sales documents: an invoice, or a quotation mapped onto the invoice
// layout, as an A4 PDF with the shipped fonts embedded. Its bytes are made on the thread pool.
// With `includeItemImages` the item pictures are fetched first (a picture that fails leaves
// its place empty). Throws PdfError when the document cannot be made.
QCoro::Task<QByteArray> buildStandardInvoicePdf(QJsonObject business, QImage logo,
                                                bool includeItemImages, QJsonObject document,
                                                StandardInvoicePdfOptions options = {});
// A quotation reply through the quotation layout.
QCoro::Task<QByteArray> buildStandardQuotationPdf(QJsonObject business, QImage logo,
                                                  bool includeItemImages, QJsonObject quotation);
// The first page of the same document as PNG at 144 dots per inch (twice its size in points),
// painted straight from the pages the PDF is made of, on the thread pool.
QCoro::Task<QByteArray> buildStandardInvoicePng(QJsonObject business, QImage logo,
                                                bool includeItemImages, QJsonObject document,
                                                StandardInvoicePdfOptions options = {});
QCoro::Task<QByteArray> buildStandardQuotationPng(QJsonObject business, QImage logo,
                                                  bool includeItemImages, QJsonObject quotation);

// The pages of the document from its values; `pictures` runs parallel to the items (missing
// or null entries show no picture). Any thread.
PdfDocument standardInvoiceDocument(const InvoiceDocumentData &data, const QImage &logo,
                                    const QList<QImage> &pictures,
                                    const StandardInvoicePdfOptions &options);
// standardInvoiceDocument(...).toPdf(). Any thread; throws PdfError.
QByteArray renderStandardInvoicePdf(const InvoiceDocumentData &data, const QImage &logo,
                                    const QList<QImage> &pictures,
                                    const StandardInvoicePdfOptions &options);
// The first page of standardInvoiceDocument(...) as PNG at 144 dots per inch. Any thread.
QByteArray renderStandardInvoicePng(const InvoiceDocumentData &data, const QImage &logo,
                                    const QList<QImage> &pictures,
                                    const StandardInvoicePdfOptions &options);

} // namespace mirvanto
