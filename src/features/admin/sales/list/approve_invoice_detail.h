#pragma once

#include "core/money/decimal.h"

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
    // The sale's currency, else its base currency.
    QString currency;
    // The sale's "base_currency", else the business's; blank when neither is known (the
    // captions then name no currency).
    QString baseCurrency;
    std::optional<QString> issueDate;
    std::optional<QString> dueDate;
    Decimal subtotal;
    std::optional<Decimal> subtotalUsd;
    Decimal taxTotal;
    std::optional<Decimal> taxTotalUsd;
    Decimal discountTotal;
    std::optional<Decimal> discountTotalUsd;
    Decimal grandTotal;
    std::optional<Decimal> grandTotalUsd;
    std::optional<Decimal> combinedGrandUsd;
    Decimal amountPaidUsd;
    Decimal draftAmountPaidUsd;

    // `businessBase`: the business's base currency, for a sale that names none.
    static ApproveInvoiceDetail fromJson(const QJsonObject &json,
                                         const QString &businessBase = QString());

    bool isDraft() const { return status == QStringLiteral("DRAFT"); }
    Decimal baseSubtotal() const;
    Decimal baseTax() const;
    Decimal baseDiscount() const;
    Decimal baseGrandTotal() const;
    Decimal paid() const;
    Decimal balance() const;
    // "Paid", "Partial" or "Unpaid", and its colour.
    QString headerLabel() const;
    QColor headerColor() const;

    // "#,##0.00", or the compact form (1.2K) when `compact` and the amount is 1,000 or more.
    static QString amountText(Decimal amount, bool compact);
    // The date rule: first 10 characters of a long text, a short one read as ISO and written
    // yyyy-MM-dd, unreadable text unchanged, empty none.
    static std::optional<QString> dateText(const QJsonValue &value);
};

} // namespace mirvanto
