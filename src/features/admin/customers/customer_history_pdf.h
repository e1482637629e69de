#pragma once

#include "features/admin/customers/customer_readers.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <QCoroTask>

namespace mirvanto {

// One customer's invoice history as a PDF statement (A4, 20 pt margins, the shipped Ubuntu
// fonts): heading, summary with a QR code, the invoice table, totals, and a page footer.
struct CustomerHistoryPdfInput
{
    QString currencyCode;
    QString currencyLabel;
    QString customerName;
    QString rangeLabel;
    int invoiceCount = 0;
    QList<QJsonObject> rows;
    Decimal balance;
    Decimal paid;
    Decimal total;
};

class CustomerHistoryPdf
{
public:
    CustomerHistoryPdf() = delete;

    // The document bytes; `businessName` empty gives "Business Name". Runs on any thread.
    static QByteArray build(const CustomerHistoryPdfInput &input, const QString &businessName,
                            const QDateTime &printedAt);
    static QString qrText(const CustomerHistoryPdfInput &input, const QString &printDate);
    static QString moneyText(const QString &label, Decimal amount);
    // "customer_history_<ms since the epoch>.pdf".
    static QString fileName(const QDateTime &at);
    // Builds off the GUI thread, saves the file and opens it; failures reach the caller.
    // Gives the path written.
    static QCoro::Task<QString> exportPdf(CustomerHistoryPdfInput input);
};

} // namespace mirvanto
