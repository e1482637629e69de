#pragma once

#include "platform/print_output_api.h"

#include <QPageLayout>
#include <QPointer>
#include <QString>

class QDialog;
class QPagedPaintDevice;
class QWidget;

namespace mirvanto {

// A printer of the system for one job. Qt Print Support is a module loaded with the first
// printer (platform/print_output_api.h), so the start of the client does not load it.
//
//   DocumentPrinter printer(QStringLiteral("Document"), QPageLayout::Landscape);
//   if (co_await awaitDialog(printer.createDialog(window)) == QDialog::Accepted)
//       document.print(printer);
//
// GUI thread.
class DocumentPrinter
{
public:
    // Throws PdfError when this installation has no print module.
    explicit DocumentPrinter(const QString &jobName,
                             QPageLayout::Orientation orientation = QPageLayout::Portrait);
    ~DocumentPrinter();
    DocumentPrinter(const DocumentPrinter &) = delete;
    DocumentPrinter &operator=(const DocumentPrinter &) = delete;

    // The system print dialog for this printer, parented to `parent` and not shown yet. What is
    // chosen in it (printer, copies, page range) holds for the next print(). A dialog still
    // there when the printer goes is deleted with it.
    QDialog *createDialog(QWidget *parent);
    // The job goes to the PDF file at `path` in place of a print queue, limited to pages
    // `fromPage` to `toPage` (from 1) when both are set.
    void setPdfFile(const QString &path, int fromPage = 0, int toPage = 0);

    // Every page, or the range chosen in the dialog, to the printer. Throws PdfError when the
    // printer cannot be used.
    void print(const PrintOutputApi::Pages &pages);

private:
    const PrintOutputApi *m_api = nullptr;
    QPagedPaintDevice *m_printer = nullptr;
    QPointer<QDialog> m_dialog;
};

} // namespace mirvanto
