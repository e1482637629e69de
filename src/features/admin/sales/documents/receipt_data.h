#pragma once

// What a sale's receipt on a till roll prints, derived from the same replies as the invoice
// document (the business block and the sale, or a pending offline invoice in the same shape),
// with what only a receipt shows: the branch, the tax id, the cashier, each payment by account
// and currency, the change given and the device's footer text.

#include "core/money/decimal.h"
#include "features/admin/sales/documents/invoice_document_data.h"
#include "platform/pdf/receipt_sheet.h"

#include <QDateTime>
#include <QHash>
#include <QImage>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

namespace mirvanto {

struct ReceiptPayment
{
    QString account;
    QString currency;
    Decimal amount; // in `currency`
    // In the base currency: the server's figure, else converted with the line's rate; none when
    // neither is known.
    std::optional<Decimal> baseAmount;
};

struct ReceiptData
{
    // What the receipt reads besides the replies.
    struct Context
    {
        // Money account names by id, for payment lines that carry only the account's id.
        QHash<qint64, QString> accountNames;
        // Used when the sale names none: the signed-in user and the selected branch.
        QString cashier;
        QString branch;
        QString footer;
        QDateTime now = QDateTime::currentDateTime();
    };

    InvoiceDocumentData invoice; // number, business, lines and figures, as the invoice prints
    QImage logo;
    QString branch;
    QString taxId;
    QString dateTime;
    QString cashier;
    QString customer;
    QList<ReceiptPayment> payments;
    Decimal paid;    // in the base: the payments, else the sale's paid figure
    Decimal change;  // paid beyond the total
    Decimal balance; // still owed
    bool notSynced = false;
    QString footer;

    static ReceiptData from(const QJsonObject &business, const QJsonObject &sale,
                            const Context &context);
    // The texts of the receipt, every figure rounded once to its currency.
    ReceiptSheet sheet() const;
};

} // namespace mirvanto
