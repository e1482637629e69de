/*
 * Runs one print job through the print module's function table, fetched on construction. The
 * printer made there is handed back to that table by each later call and released by the
 * destructor.
 */
#include "platform/pdf/document_printer.h"

#include "platform/loadable_module.h"
#include "platform/pdf/pdf_error.h"

#include <QDialog>

namespace mirvanto {

namespace {

const PrintOutputApi *printOutput()
{
    return loadableModule<PrintOutputApi>(kPrintOutputModule, kPrintOutputEntry);
}

} // namespace

DocumentPrinter::DocumentPrinter(const QString &jobName, QPageLayout::Orientation orientation)
    : m_api(printOutput())
{
    // Throwing here means the destructor does not run, so the other methods can use m_api without
    // a null check.
    if (!m_api) throw PdfError(QStringLiteral("Printing is not available on this computer."));
    m_printer = m_api->createPrinter(jobName, orientation);
}

DocumentPrinter::~DocumentPrinter()
{
    // The dialog keeps a pointer to the printer until it is gone.
    delete m_dialog.data();
    m_api->destroyPrinter(m_printer);
}

QDialog *DocumentPrinter::createDialog(QWidget *parent)
{
    // A second call replaces the first dialog. If its parent has already deleted it, the QPointer
    // is null and the delete does nothing.
    delete m_dialog.data();
    m_dialog = m_api->createPrintDialog(m_printer, parent);
    return m_dialog;
}

void DocumentPrinter::setPdfFile(const QString &path, int fromPage, int toPage)
{
    m_api->printToPdfFile(m_printer, path, fromPage, toPage);
}

void DocumentPrinter::print(const PrintOutputApi::Pages &pages)
{
    if (m_api->print(m_printer, pages) != PrintOutputApi::Printed)
        throw PdfError(QStringLiteral("The printer cannot be used."));
}

} // namespace mirvanto
