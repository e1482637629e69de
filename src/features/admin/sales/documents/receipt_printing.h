#pragma once

#include "features/admin/sales/documents/receipt_data.h"
#include "features/admin/sales/documents/receipt_settings.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <QCoroTask>

#include <functional>
#include <optional>

class QWidget;

namespace mirvanto {

// The sale a receipt is of: a server invoice, or a pending offline invoice of this device.
struct ReceiptSource
{
    std::optional<qint64> saleId;
    QString offlineClientId;

    // A row of the sales list or an editor's invoice: its client id when it is pending offline,
    // else its server id; none of either when it has neither.
    static ReceiptSource of(const QJsonObject &sale);
    bool isValid() const { return (saleId && *saleId > 0) || !offlineClientId.isEmpty(); }
};

// Receipts on the device's roll printer. Every step that waits (the replies, the drawing, the
// print system) runs off the GUI thread or awaits, so the window never stops; the sale itself is
// only read, never changed, whatever the printer does. Outcomes are told on `context` while it
// is shown: a receipt printed, or a clear text of why not (printer missing, paused, out of
// paper) with Retry. Nothing is thrown to the caller.
class ReceiptPrinting
{
public:
    ReceiptPrinting() = delete;

    // The one entry point of "Print receipt" (a button, a menu entry, a key): the receipt on the
    // receipt printer, with no print dialog. The first time, the receipt printer settings open
    // so the device's printer is chosen once. A press while a receipt prints does nothing.
    // True once printed.
    static QCoro::Task<bool> printReceipt(QWidget *context, ReceiptSource source);
    // "Save receipt as PDF": the receipt at the device's roll width, saved in the downloads
    // folder and opened in the default viewer.
    static QCoro::Task<> saveReceiptPdf(QWidget *context, ReceiptSource source);
    // An invoice was approved: its receipt prints when the device prints on every approval;
    // otherwise "Print receipt" is offered beside the approval's message.
    static void afterApproval(QWidget *context, qint64 saleId);
    // The receipt printer settings of this device; true when saved.
    static QCoro::Task<bool> openSettings(QWidget *context);

    static bool isPrinting();

    // The receipt's content: the sale read afresh (server) or from the offline store, the
    // business block (the cached one for an offline invoice, which makes no request), the
    // logo, the account names and the device's footer.
    static QCoro::Task<ReceiptData> load(ReceiptSource source);
    // The receipt as a PDF for `paper`. Any thread.
    static QByteArray renderPdf(const ReceiptData &receipt, ReceiptPaper paper);

    // Tests: answers the settings dialog in place of the user (none: the dialog opens).
    using SettingsAnswer = std::function<std::optional<ReceiptSettings>(const ReceiptSettings &)>;
    static void setSettingsAnswerForTests(SettingsAnswer answer);
};

} // namespace mirvanto
