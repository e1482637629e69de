/*
 * Turns a document id into a saved PDF or PNG and tells the user the outcome. The four public
 * coroutines differ just in the Kind they pass to download(), which runs render() to load and
 * build the bytes, cleans the name, saves the file and shows the messages. Errors from loading,
 * building or saving all meet in the one handler in download(). The widget may be destroyed during
 * any of the waits, so it is held through a guarded pointer and checked before messages are shown.
 */
#include "features/admin/sales/documents/invoice_pdf.h"

#include "core/network/error_message.h"
#include "core/utils/lenient.h"
#include "features/admin/sales/documents/invoice_document_loader.h"
#include "features/admin/sales/documents/standard_invoice_pdf.h"
#include "platform/desktop.h"
#include "platform/save_bytes.h"
#include "shared/ui/tillora_snack_bar.h"
#include "shared/ui/tillora_toasts.h"

#include <QPointer>
#include <QRegularExpression>
#include <QWidget>

namespace mirvanto {

namespace {

enum class Format { Pdf, Png };

struct Kind
{
    bool quotation = false;
    Format format = Format::Pdf;
};

// Each prefix ends in a colon and a space because the error text is appended directly to it.
QString failurePrefix(Kind kind)
{
    if (kind.quotation)
        return kind.format == Format::Pdf ? QStringLiteral("Quotation PDF download failed: ")
                                          : QStringLiteral("Quotation PNG download failed: ");
    return kind.format == Format::Pdf ? QStringLiteral("PDF download failed: ")
                                      : QStringLiteral("PNG download failed: ");
}

// A number that is blank after trimming counts as missing. Sale 57 without an "invoice_no" gives
// "INV#57", which safeDocumentFileName() later turns into "INV_57".
QString baseName(const QJsonObject &document, const char *key, const QString &fallbackPrefix,
                 qint64 id)
{
    const QJsonValue v = document.value(QLatin1String(key));
    const QString text = lenient::toString(v).trimmed();
    return text.isEmpty() ? fallbackPrefix + QString::number(id) : text;
}

struct Rendered
{
    // Still the raw document number here, which may hold slashes or spaces; download() cleans it
    // before it becomes a file name.
    QString name;
    QByteArray bytes; // the PDF, or the PNG of its first page
};

// Handles no errors itself, so a failed load or build reaches the handler in download(). `loaded`
// lives in this coroutine's frame until the build has been awaited, which keeps the arguments
// alive while the builder runs.
QCoro::Task<Rendered> render(Kind kind, bool includeItemImages, qint64 id)
{
    Rendered out;
    const bool pdf = kind.format == Format::Pdf;
    if (kind.quotation) {
        LoadedQuotation loaded = co_await InvoiceDocumentLoader::loadQuotationData(id);
        out.name = baseName(loaded.quotation, "quote_no", QStringLiteral("QT#"), id);
        QCoro::Task<QByteArray> building =
            pdf ? buildStandardQuotationPdf(loaded.business, loaded.logo, includeItemImages,
                                            loaded.quotation)
                : buildStandardQuotationPng(loaded.business, loaded.logo, includeItemImages,
                                            loaded.quotation);
        out.bytes = co_await building;
    } else {
        LoadedInvoice loaded = co_await InvoiceDocumentLoader::loadInvoiceData(id);
        out.name = baseName(loaded.sale, "invoice_no", QStringLiteral("INV#"), id);
        QCoro::Task<QByteArray> building =
            pdf ? buildStandardInvoicePdf(loaded.business, loaded.logo, includeItemImages,
                                          loaded.sale)
                : buildStandardInvoicePng(loaded.business, loaded.logo, includeItemImages,
                                          loaded.sale);
        out.bytes = co_await building;
    }
    co_return out;
}

// Where a saved file went, with "Open" (the file in its viewer), long enough on screen to read
// the path.
void sayWhereSaved(QWidget *view, const QString &text, const QString &path)
{
    TilloraSnackBar bar = tilloraSnackBar(text, false);
    bar.durationMs = 8000;
    // The path is captured by value because the button can be pressed long after this function has
    // returned.
    showTilloraSnackBar(
        view, bar, TilloraSnackBarAction{QStringLiteral("Open"), [path] { openLocalFile(path); }});
}

QCoro::Task<> download(QWidget *context, Kind kind, bool includeItemImages, qint64 id)
{
    // Made before the first suspension, while the widget is still alive. It becomes null when the
    // widget is destroyed, so the code below uses `view` and no longer touches `context`.
    QPointer<QWidget> view(context);
    try {
        const Rendered rendered = co_await render(kind, includeItemImages, id);
        const QString name = safeDocumentFileName(rendered.name);
        if (kind.format == Format::Pdf) {
            QCoro::Task<QString> saving = saveBytes(rendered.bytes, name + QStringLiteral(".pdf"));
            const QString path = co_await saving;
            // Shared as a saved file opened in the default viewer, and the user is told where it
            // is, with a way to open it again.
            openLocalFile(path);
            // The check comes after the file is opened, so a PDF still opens when the page that
            // asked for it has been closed; just the message is dropped.
            if (view) sayWhereSaved(view, QStringLiteral("PDF saved to ") + path, path);
        } else {
            QCoro::Task<QString> saving = saveBytes(rendered.bytes, name + QStringLiteral(".png"));
            const QString path = co_await saving;
            // The PNG is already on disk here. Without a widget there is nowhere to show the
            // messages, and unlike the PDF it is not opened by itself.
            if (!view) co_return;
            showTilloraSuccess(view, kind.quotation ? QStringLiteral("Quotation PNG downloaded.")
                                                    : QStringLiteral("Invoice PNG downloaded."));
            sayWhereSaved(view, QStringLiteral("PNG saved to ") + path, path);
        }
    } catch (...) {
        // With the widget gone the failure ends here unreported, and it is not rethrown either.
        if (!view) co_return;
        // std::current_exception() gives the caught error only while this handler is running, so
        // the message has to be built here.
        showTilloraError(view, failurePrefix(kind) +
                                   tilloraErrorMessage(std::current_exception(),
                                                       QStringLiteral("Unknown error")));
    }
}

} // namespace

QString safeDocumentFileName(const QString &name)
{
    // Static, so the pattern is built once. The dot is not in the allowed set, so "A.1" becomes
    // "A_1" and the extension added later is the only one.
    static const QRegularExpression unsafe(QStringLiteral("[^A-Za-z0-9_\\-]+"));
    QString out = name;
    // The "+" in the pattern makes a whole run one underscore: "INV/2024 #15" becomes
    // "INV_2024_15".
    out.replace(unsafe, QStringLiteral("_"));
    // Reached for an empty input; a name made only of other characters, such as "###", has already
    // become "_" and is kept.
    return out.isEmpty() ? QStringLiteral("invoice") : out;
}

// Awaits download() to its end, so the returned task finishes after the file is saved or the
// failure has been handled. The three functions below work the same way.
QCoro::Task<> downloadStandardInvoicePdf(QWidget *context, bool includeItemImages, qint64 saleId)
{
    const Kind kind{false, Format::Pdf};
    co_await download(context, kind, includeItemImages, saleId);
}

QCoro::Task<> downloadStandardInvoicePng(QWidget *context, bool includeItemImages, qint64 saleId)
{
    const Kind kind{false, Format::Png};
    co_await download(context, kind, includeItemImages, saleId);
}

QCoro::Task<> downloadStandardQuotationPdf(QWidget *context, bool includeItemImages,
                                           qint64 quotationId)
{
    const Kind kind{true, Format::Pdf};
    co_await download(context, kind, includeItemImages, quotationId);
}

QCoro::Task<> downloadStandardQuotationPng(QWidget *context, bool includeItemImages,
                                           qint64 quotationId)
{
    const Kind kind{true, Format::Png};
    co_await download(context, kind, includeItemImages, quotationId);
}

} // namespace mirvanto
