/*
 * Carries a receipt from a sale to the roll printer or to a PDF file. Both printReceipt and
 * saveReceiptPdf call load, which gathers the sale, business block and account names into a
 * ReceiptData, and then draw it on a worker from copied values. Printing is limited to one run at
 * a time by a process-wide flag, while saving a PDF does not consult it. The widget passed in may
 * disappear during an await, so it is held in a QPointer and tested before use afterwards.
 * Failures raised while loading, drawing or saving end as a message on that widget, with a retry
 * for printing.
 */
#include "features/admin/sales/documents/receipt_printing.h"

#include "core/branch/branch_controller.h"
#include "core/network/error_message.h"
#include "core/utils/lenient.h"
#include "features/admin/sales/data/sales_offline_store.h"
#include "features/admin/sales/documents/invoice_document_loader.h"
#include "features/admin/sales/documents/invoice_pdf.h"
#include "features/admin/sales/documents/receipt_printer_dialog.h"
#include "features/admin/sales/sales_service_api.h"
#include "platform/desktop.h"
#include "platform/dialogs.h"
#include "platform/pdf/pdf_worker.h"
#include "platform/preferences_store.h"
#include "platform/print_queues.h"
#include "platform/save_bytes.h"
#include "platform/user_facing_error.h"
#include "shared/ui/tillora_snack_bar.h"
#include "shared/ui/tillora_toasts.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QWidget>

namespace mirvanto {

namespace {

// One flag for the whole process, read by isPrinting and printReceipt and changed through
// PrintingFlag. It is a plain bool without locking, so it must stay on one thread.
bool &printingFlag()
{
    static bool printing = false;
    return printing;
}

ReceiptPrinting::SettingsAnswer &settingsAnswer()
{
    static ReceiptPrinting::SettingsAnswer answer;
    return answer;
}

// Marks a print as running until it ends, however it ends.
class PrintingFlag
{
public:
    // The flag is not a counter: a second instance would clear it while the first still runs.
    // printReceipt therefore tests the flag before creating one.
    PrintingFlag() { printingFlag() = true; }
    ~PrintingFlag() { printingFlag() = false; }
    PrintingFlag(const PrintingFlag &) = delete;
    PrintingFlag &operator=(const PrintingFlag &) = delete;
};

// The business block this device keeps from the last sign-in and settings read: what an
// offline receipt names, with no request made.
QJsonObject cachedBusinessBlock()
{
    // Stays an empty object when nothing is stored or the text is not a JSON object.
    QJsonObject business;
    const QString stored =
        PreferencesStore::getString(QStringLiteral("business_json")).value_or(QString());
    const QJsonDocument parsed = QJsonDocument::fromJson(stored.toUtf8());
    if (parsed.isObject()) business = parsed.object();
    // The separately stored name fills in when the block has no name key at all; a key that is
    // present is kept, even with a blank value.
    if (!business.contains(QStringLiteral("name"))) {
        const QString name =
            PreferencesStore::getString(QStringLiteral("business_name")).value_or(QString());
        if (!name.trimmed().isEmpty()) business.insert(QStringLiteral("name"), name);
    }
    return mergeBusinessInvoiceSettings(business, SalesOfflineStore::loadBusinessSettings());
}

// Accounts without a usable id or with a blank name are left out, so a lookup that misses means no
// name is known. When an id repeats, the later account's name replaces the earlier one.
QHash<qint64, QString> accountNames(const QList<QJsonObject> &accounts)
{
    QHash<qint64, QString> names;
    for (const QJsonObject &account : accounts) {
        const auto id = lenient::idOf(account.value(QStringLiteral("id")));
        const QString name =
            lenient::textForm(lenient::firstPresent(account, {"name", "display_name", "label"}))
                .trimmed();
        if (id && !name.isEmpty()) names.insert(*id, name);
    }
    return names;
}

// Whether a payment line names only an account id the names do not hold.
bool needsAccountNames(const QJsonObject &sale, const QHash<qint64, QString> &names)
{
    // A sale without payment lines gives an empty array and the answer false, which spares load
    // the account request.
    for (const QJsonValue &v : sale.value(QStringLiteral("payment_lines")).toArray()) {
        const QJsonObject line = v.toObject();
        if (!lenient::textForm(line.value(QStringLiteral("account_name"))).trimmed().isEmpty())
            continue;
        const auto id = lenient::idOf(lenient::firstPresent(line, {"account", "bucket"}));
        if (id && !names.contains(*id)) return true;
    }
    return false;
}

// Runs for each load, so a changed footer, user or branch shows on the next receipt. The cashier
// is the full name, or the username when that is blank; the branch stays empty when none is
// selected.
ReceiptData::Context receiptContext(const QHash<qint64, QString> &names)
{
    ReceiptData::Context context;
    context.accountNames = names;
    context.cashier = PreferencesStore::getString(QStringLiteral("full_name")).value_or(QString());
    if (context.cashier.trimmed().isEmpty())
        context.cashier =
            PreferencesStore::getString(QStringLiteral("username")).value_or(QString());
    if (const auto branch = BranchController::instance()->state().selectedBranch())
        context.branch = branch->displayName();
    context.footer = ReceiptSettings::load().footer;
    return context;
}

// Keeps the problem on screen for 15 seconds so that there is time to fix the printer and press
// Retry. The property marks the bar as a receipt problem for code that looks it up.
void retryBar(QWidget *view, const QString &text, std::function<void()> retry)
{
    TilloraSnackBar bar = tilloraSnackBar(text, true);
    bar.durationMs = 15000;
    QWidget *shown = showTilloraSnackBar(
        view, bar, TilloraSnackBarAction{QStringLiteral("Retry"), std::move(retry)});
    if (shown) shown->setProperty("receiptProblem", true);
}

QCoro::Task<std::optional<ReceiptSettings>> askSettings(QWidget *context, ReceiptSettings current)
{
    // A set answer replaces the dialog entirely, so no widget is created.
    if (settingsAnswer()) co_return settingsAnswer()(current);
    auto *dialog = new ReceiptPrinterDialog(context, current);
    std::optional<ReceiptSettings> chosen =
        co_await awaitDialogResult(dialog, [](ReceiptPrinterDialog *d) { return d->settings(); });
    co_return chosen;
}

} // namespace

// An offline sale is identified by its client id alone, even if the row also has an id. If that
// client id is blank the source has neither, and isValid() turns it away.
ReceiptSource ReceiptSource::of(const QJsonObject &sale)
{
    ReceiptSource source;
    if (SalesOfflineStore::isOfflineSale(sale)) {
        source.offlineClientId =
            lenient::textForm(sale.value(QStringLiteral("offline_client_id"))).trimmed();
        return source;
    }
    source.saleId = lenient::serverIdOf(sale.value(QStringLiteral("id")));
    return source;
}

bool ReceiptPrinting::isPrinting()
{
    return printingFlag();
}

void ReceiptPrinting::setSettingsAnswerForTests(SettingsAnswer answer)
{
    settingsAnswer() = std::move(answer);
}

// Unlike the entry points that show messages, this one throws: a pending invoice that cannot be
// found, or a source without any id, raises a UserFacingError, and loading errors pass through.
// printReceipt and saveReceiptPdf catch them. The logo stays null for an offline invoice.
QCoro::Task<ReceiptData> ReceiptPrinting::load(ReceiptSource source)
{
    QJsonObject sale;
    QJsonObject business;
    QImage logo;
    // Names stored on the device come first; the server is asked for accounts only if a payment
    // line still lacks one.
    QHash<qint64, QString> names = accountNames(SalesOfflineStore::loadPaymentAccounts());
    if (!source.offlineClientId.isEmpty()) {
        const std::optional<QJsonObject> pending =
            SalesOfflineStore::pendingInvoice(source.offlineClientId);
        if (!pending) throw UserFacingError(QStringLiteral("Offline invoice was not found."));
        sale = *pending;
        business = cachedBusinessBlock();
    } else {
        if (!source.saleId) throw UserFacingError(QStringLiteral("Create the invoice first."));
        LoadedInvoice loaded = co_await InvoiceDocumentLoader::loadInvoiceData(*source.saleId);
        sale = std::move(loaded.sale);
        business = std::move(loaded.business);
        logo = std::move(loaded.logo);
        if (needsAccountNames(sale, names)) {
            try {
                const QList<QJsonObject> accounts =
                    co_await SalesServiceApi::listInvoiceMoneyAccounts();
                // Merges into the stored names, with the server's name winning where both know the
                // id.
                names.insert(accountNames(accounts));
            } catch (...) {
                // The receipt names such a payment by its currency.
            }
        }
    }
    ReceiptData receipt = ReceiptData::from(business, sale, receiptContext(names));
    receipt.logo = logo;
    co_return receipt;
}

QByteArray ReceiptPrinting::renderPdf(const ReceiptData &receipt, ReceiptPaper paper)
{
    return receipt.sheet().document(paper).toPdf();
}

QCoro::Task<bool> ReceiptPrinting::openSettings(QWidget *context)
{
    QPointer<QWidget> view(context);
    const std::optional<ReceiptSettings> chosen =
        co_await askSettings(context, ReceiptSettings::load());
    // A cancelled dialog and a blank printer name count the same: nothing is saved, and the answer
    // is false.
    if (!chosen || chosen->printerName.trimmed().isEmpty()) co_return false;
    chosen->save();
    if (view) showTilloraSuccess(view, QStringLiteral("Receipt printer saved."));
    co_return true;
}

// The flag is tested and set with no await between, so two quick presses cannot both get through.
// PrintingFlag lives in the coroutine's frame and holds through each await until the coroutine
// ends, including the time the settings dialog is open.
QCoro::Task<bool> ReceiptPrinting::printReceipt(QWidget *context, ReceiptSource source)
{
    QPointer<QWidget> view(context);
    if (printingFlag() || !source.isValid()) co_return false;
    PrintingFlag running;
    ReceiptSettings settings = ReceiptSettings::load();
    if (settings.printerName.isEmpty()) {
        const std::optional<ReceiptSettings> chosen = co_await askSettings(context, settings);
        // If the widget vanished while the dialog was open, the choice is dropped before it is
        // saved and nothing prints.
        if (!chosen || chosen->printerName.trimmed().isEmpty() || !view) co_return false;
        chosen->save();
        settings = *chosen;
    }
    // Goes through the whole of printReceipt again, so the sale and the printer settings are read
    // afresh. It holds the widget weakly and the source by value, since the bar outlives this
    // call.
    const auto retry = [view, source] {
        if (view) printReceipt(view, source);
    };
    try {
        const ReceiptData receipt = co_await load(source);
        if (view) showTilloraInfo(view, QStringLiteral("Printing receipt..."));
        const QString printer = settings.printerName;
        const ReceiptPaper paper = settings.paper;
        // Everything the worker needs is captured by value, because the widget and settings belong
        // to the calling thread. The document is laid out once here and then serves the page
        // count, the page size and the painting.
        const PrintQueues::Outcome outcome = co_await runPdfWork([receipt, printer, paper] {
            PdfDocument document = receipt.sheet().document(paper);
            PrintOutputApi::Pages pages;
            pages.size = document.pageSetup().size;
            pages.title = receipt.sheet().documentTitle;
            pages.count = document.pageCount();
            // Borrows the local document by reference, so painting must be over before print
            // returns.
            pages.paint = [&document](QPainter &painter, int index) {
                document.paintPage(painter, index);
            };
            return PrintQueues::print(printer, pages);
        });
        // With nobody left to tell, the caller still learns whether the receipt printed.
        if (!view) co_return outcome.printed;
        if (!outcome.printed) {
            retryBar(view,
                     QStringLiteral("Receipt not printed. ") +
                         PrintQueues::problemText(printer, outcome.state, outcome.detail),
                     retry);
            co_return false;
        }
        showTilloraSuccess(view, QStringLiteral("Receipt printed."));
        co_return true;
    } catch (...) {
        // The error text has to be taken inside the handler, where current_exception still refers
        // to the caught error.
        const QString why =
            tilloraErrorMessage(std::current_exception(), QStringLiteral("Unknown error"));
        if (view) retryBar(view, QStringLiteral("Receipt not printed: ") + why, retry);
    }
    co_return false;
}

// The roll width comes from this device's settings even if no printer was ever chosen, in which
// case it is 80 mm unless another was stored.
QCoro::Task<> ReceiptPrinting::saveReceiptPdf(QWidget *context, ReceiptSource source)
{
    QPointer<QWidget> view(context);
    if (!source.isValid()) co_return;
    try {
        const ReceiptData receipt = co_await load(source);
        const ReceiptPaper paper = ReceiptSettings::load().paper;
        QByteArray bytes =
            co_await runPdfWork([receipt, paper] { return renderPdf(receipt, paper); });
        const QString name =
            safeDocumentFileName(QStringLiteral("receipt_") + receipt.invoice.documentNumber);
        QCoro::Task<QString> saving = saveBytes(bytes, name + QStringLiteral(".pdf"));
        const QString path = co_await saving;
        // The file opens even when the widget is gone; only the message with its Open button
        // depends on it.
        openLocalFile(path);
        if (!view) co_return;
        TilloraSnackBar bar = tilloraSnackBar(QStringLiteral("Receipt saved to ") + path, false);
        bar.durationMs = 8000;
        showTilloraSnackBar(view, bar, TilloraSnackBarAction{QStringLiteral("Open"), [path] {
                                                                 openLocalFile(path);
                                                             }});
    } catch (...) {
        if (!view) co_return;
        showTilloraError(view, QStringLiteral("Receipt PDF failed: ") +
                                   tilloraErrorMessage(std::current_exception(),
                                                       QStringLiteral("Unknown error")));
    }
}

// Does nothing without a widget or with an id of zero or less. The print is started without
// waiting, so the approval is not held up and the result reaches the user through printReceipt's
// own messages.
void ReceiptPrinting::afterApproval(QWidget *context, qint64 saleId)
{
    if (!context || saleId <= 0) return;
    ReceiptSource source;
    source.saleId = saleId;
    if (ReceiptSettings::load().printOnApproval) {
        printReceipt(context, source);
        return;
    }
    QPointer<QWidget> view(context);
    TilloraSnackBar bar = tilloraSnackBar(QStringLiteral("The receipt is ready to print."), false);
    bar.durationMs = 8000;
    showTilloraSnackBar(context, bar,
                        TilloraSnackBarAction{QStringLiteral("Print receipt"), [view, source] {
                                                  // The bar can outlast the widget that offered it, so
                                                  // the action tests the pointer when pressed.
                                                  if (view) printReceipt(view, source);
                                              }});
}

} // namespace mirvanto
