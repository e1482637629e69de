#pragma once

#include "features/admin/sales/list/invoice_amount.h"

#include <QColor>
#include <QJsonObject>
#include <QString>

#include <optional>

namespace mirvanto {

// The summary of one sale that the approval dialog shows, with its base-currency figures.
struct ApproveInvoiceDetail
{
    qint64 saleId = 0;
    QString status = QStringLiteral("DRAFT"); // as it came: not trimmed, not upper-cased
    std::optional<QString> invoiceNo;
    std::optional<QString> customerName;
    QString currency = QStringLiteral("USD");
    QString baseCurrency = QStringLiteral("USD");
    std::optional<QString> issueDate;
    std::optional<QString> dueDate;
    InvoiceAmount subtotal;
    std::optional<InvoiceAmount> subtotalUsd;
    InvoiceAmount taxTotal;
    std::optional<InvoiceAmount> taxTotalUsd;
    InvoiceAmount discountTotal;
    std::optional<InvoiceAmount> discountTotalUsd;
    InvoiceAmount grandTotal;
    std::optional<InvoiceAmount> grandTotalUsd;
    std::optional<InvoiceAmount> combinedGrandUsd;
    InvoiceAmount amountPaidUsd;
    InvoiceAmount draftAmountPaidUsd;

    static ApproveInvoiceDetail fromJson(const QJsonObject &json);

    bool isDraft() const { return status == QStringLiteral("DRAFT"); }
    InvoiceAmount baseSubtotal() const;
    InvoiceAmount baseTax() const;
    InvoiceAmount baseDiscount() const;
    InvoiceAmount baseGrandTotal() const;
    InvoiceAmount paid() const;
    InvoiceAmount balance() const;
    // "Paid", "Partial" or "Unpaid", and its colour.
    QString headerLabel() const;
    QColor headerColor() const;

    // "#,##0.00", or the compact form (1.2K) when `compact` and the amount is 1,000 or more.
    static QString amountText(InvoiceAmount amount, bool compact);
    // The date rule: first 10 characters of a long text, a short one read as ISO and written
    // yyyy-MM-dd, unreadable text unchanged, empty none.
    static std::optional<QString> dateText(const QJsonValue &value);
};

} // namespace mirvanto
