#pragma once

#include <QByteArray>
#include <QString>

#include <QCoroTask>

class QWidget;

namespace mirvanto {

// Hands a sales invoice or a quotation to the user. Each call loads the document afresh,
// renders it off the GUI thread and either saves the PDF in the downloads folder and opens it
// in the default viewer, or saves a PNG of its first page (144 dots per inch). Outcomes are
// toasts on `context` while it is still shown; nothing is thrown to the caller.
QCoro::Task<> downloadStandardInvoicePdf(QWidget *context, bool includeItemImages, qint64 saleId);
QCoro::Task<> downloadStandardInvoicePng(QWidget *context, bool includeItemImages, qint64 saleId);
QCoro::Task<> downloadStandardQuotationPdf(QWidget *context, bool includeItemImages,
                                           qint64 quotationId);
QCoro::Task<> downloadStandardQuotationPng(QWidget *context, bool includeItemImages,
                                           qint64 quotationId);

// A document's file name without extension: every run of characters other than ASCII letters,
// digits, "_" and "-" becomes one "_"; "invoice" when nothing is left.
QString safeDocumentFileName(const QString &name);

} // namespace mirvanto
