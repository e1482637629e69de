/*
 * Turns the JSON of one sale into the figures of the approval dialog. fromJson reads the fields,
 * under snake_case or camelCase names, and leaves a missing converted amount empty. The base
 * figures are worked out from these on request, balance() subtracts paid() from the base total,
 * and the header's label and colour follow from the same two amounts. Nothing derived is cached,
 * so a changed field shows in the next call.
 */
#include "features/admin/sales/list/approve_invoice_detail.h"

#include "core/utils/lenient.h"
#include "core/utils/number_format.h"
#include "features/admin/sales/list/sales_list_palette.h"

#include <cmath>

namespace mirvanto {

namespace {

QJsonValue firstNonNull(const QJsonObject &json, const char *a, const char *b)
{
    return lenient::firstPresent(json, {a, b});
}

std::optional<QString> textOrNone(const QJsonValue &v)
{
    return lenient::textFormOrNull(v);
}

// Trimmed and upper-cased so that " kes" and "KES" compare equal in the base figures below.
QString code(const QJsonValue &v)
{
    return lenient::textForm(v).trimmed().toUpper();
}

std::optional<Decimal> number(const QJsonValue &v)
{
    return lenient::toDecimalOrNull(v);
}

} // namespace

std::optional<QString> ApproveInvoiceDetail::dateText(const QJsonValue &value)
{
    const auto text = textOrNone(value);
    if (!text || text->isEmpty()) return std::nullopt;
    // Long text is cut without a parse, so a timestamp keeps the day it was written with and no
    // time zone shifts it; the ten characters are not checked to be a date.
    if (text->size() >= 10) return text->left(10);
    QDateTime dt = QDateTime::fromString(*text, Qt::ISODate);
    if (dt.isValid()) return dt.date().toString(QStringLiteral("yyyy-MM-dd"));
    const QDate d = QDate::fromString(*text, Qt::ISODate);
    if (d.isValid()) return d.toString(QStringLiteral("yyyy-MM-dd"));
    return text;
}

ApproveInvoiceDetail ApproveInvoiceDetail::fromJson(const QJsonObject &json,
                                                    const QString &businessBase)
{
    ApproveInvoiceDetail d;
    const QJsonValue id = json.value(QStringLiteral("id"));
    // A text id that is no whole number gives 0, as toLongLong does on failure.
    if (id.isDouble())
        d.saleId = qint64(std::trunc(id.toDouble()));
    else
        d.saleId = lenient::textForm(id).trimmed().toLongLong();
    const QJsonValue status = json.value(QStringLiteral("status"));
    // A missing or null status leaves the default "DRAFT", so isDraft() holds for such a sale.
    if (!status.isNull() && !status.isUndefined()) d.status = lenient::textForm(status);
    d.invoiceNo = textOrNone(firstNonNull(json, "invoice_no", "invoiceNo"));
    d.customerName = textOrNone(firstNonNull(json, "customer_name", "customerName"));
    d.baseCurrency = code(firstNonNull(json, "base_currency", "baseCurrency"));
    // The base is settled before the currency, which falls back to it.
    if (d.baseCurrency.isEmpty()) d.baseCurrency = businessBase.trimmed().toUpper();
    d.currency = code(json.value(QStringLiteral("currency")));
    if (d.currency.isEmpty()) d.currency = d.baseCurrency;
    d.issueDate = dateText(firstNonNull(json, "issue_date", "issueDate"));
    if (!d.issueDate) d.issueDate = dateText(firstNonNull(json, "created_at", "createdAt"));
    d.dueDate = dateText(firstNonNull(json, "due_date", "dueDate"));
    d.subtotal = number(firstNonNull(json, "subtotal", "subTotal")).value_or(Decimal());
    // Stays empty when missing, so that baseSubtotal() can tell "not sent" from a real zero.
    d.subtotalUsd = number(firstNonNull(json, "subtotal_usd", "subTotalUsd"));
    d.taxTotal = number(firstNonNull(json, "tax_total", "taxTotal")).value_or(Decimal());
    d.taxTotalUsd = number(firstNonNull(json, "tax_total_usd", "taxTotalUsd"));
    d.discountTotal =
        number(firstNonNull(json, "discount_total", "discountTotal")).value_or(Decimal());
    d.discountTotalUsd = number(firstNonNull(json, "discount_total_usd", "discountTotalUsd"));
    d.grandTotal = number(firstNonNull(json, "grand_total", "grandTotal")).value_or(Decimal());
    d.grandTotalUsd = number(firstNonNull(json, "grand_total_usd", "grandTotalUsd"));
    d.combinedGrandUsd = number(firstNonNull(json, "combined_grand_usd", "combinedGrandUsd"));
    d.amountPaidUsd =
        number(firstNonNull(json, "amount_paid_usd", "amountPaidUsd")).value_or(Decimal());
    d.draftAmountPaidUsd = number(firstNonNull(json, "draft_amount_paid_usd", "draftAmountPaidUsd"))
                               .value_or(Decimal());
    return d;
}

// The converted amount wins; without it the sale's own amount counts if its currency is the base.
// A sale in EUR with base KES and no converted amount gives 0, not an unconverted figure.
Decimal ApproveInvoiceDetail::baseSubtotal() const
{
    return subtotalUsd ? *subtotalUsd : (currency == baseCurrency ? subtotal : Decimal());
}

Decimal ApproveInvoiceDetail::baseTax() const
{
    return taxTotalUsd ? *taxTotalUsd : (currency == baseCurrency ? taxTotal : Decimal());
}

Decimal ApproveInvoiceDetail::baseDiscount() const
{
    return discountTotalUsd ? *discountTotalUsd
                            : (currency == baseCurrency ? discountTotal : Decimal());
}

Decimal ApproveInvoiceDetail::baseGrandTotal() const
{
    if (combinedGrandUsd) return *combinedGrandUsd;
    if (grandTotalUsd) return *grandTotalUsd;
    return currency == baseCurrency ? grandTotal : Decimal();
}

// A draft adds its draft payments: 30 paid and 20 in draft make 50. For any other status the draft
// part is left out.
Decimal ApproveInvoiceDetail::paid() const
{
    return isDraft() ? amountPaidUsd + draftAmountPaidUsd : amountPaidUsd;
}

Decimal ApproveInvoiceDetail::balance() const
{
    const Decimal left = baseGrandTotal() - paid();
    // An overpaid sale has nothing left: 100 less 120 gives 0.
    return left.isNegative() ? Decimal() : left;
}

QString ApproveInvoiceDetail::headerLabel() const
{
    const Decimal total = baseGrandTotal();
    const Decimal p = paid();
    // With a total of 100, 100 paid is "Paid" and 40 is "Partial". A total of zero is "Unpaid"
    // whatever was paid, since neither test can hold.
    if (total.isPositive() && p >= total) return QStringLiteral("Paid");
    if (p.isPositive() && p < total) return QStringLiteral("Partial");
    return QStringLiteral("Unpaid");
}

QColor ApproveInvoiceDetail::headerColor() const
{
    const QString label = headerLabel();
    if (label == QStringLiteral("Paid")) return sales_list_palette::paidHeader();
    if (label == QStringLiteral("Partial")) return sales_list_palette::partialHeader();
    return sales_list_palette::unpaidHeader();
}

QString ApproveInvoiceDetail::amountText(Decimal amount, bool compact)
{
    // The short form only abbreviates; the amount itself is written exactly.
    if (compact) {
        // Without a short form the amount falls through to two decimals.
        if (const auto shortened = NumberFormat::compact(amount)) return *shortened;
    }
    return amount.groupedFixed(2);
}

} // namespace mirvanto
