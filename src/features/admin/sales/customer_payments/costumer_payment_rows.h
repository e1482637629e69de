#pragma once

#include "core/money/decimal.h"

#include <QDate>
#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <exception>
#include <optional>

namespace mirvanto {

struct TilloraCurrencyDisplayData;

// One receipt of the payment history: payment rows of one customer, status, payment date,
// reference and creation minute, in the order of the server's reply.
struct PaymentHistoryGroup
{
    QList<QJsonObject> rows;
    QJsonObject primary() const { return rows.isEmpty() ? QJsonObject() : rows.first(); }
};

// How the customer payments page reads payment, customer and money-account rows, groups the
// payments into receipts and words their figures. Amounts and sums are exact (Decimal).
namespace costumer_payment_rows {

// ---- Lenient reading ----------------------------------------------------------------------
std::optional<qint64> asIntOrNull(const QJsonValue &v);
std::optional<Decimal> asDecimalOrNull(const QJsonValue &v); // "," stripped from texts
Decimal asDecimal(const QJsonValue &v);                      // 0 when it does not read
std::optional<QDateTime> parseDate(const QJsonValue &v);

// ---- Currencies ---------------------------------------------------------------------------
// The business's base currency the page works in (set once the business settings are read).
void setBaseCurrency(const QString &code);
QString baseCurrency();
QString normalizeCurrencyCode(const QString &code); // blank: the base currency
bool isBaseCurrency(const QString &code);
// The decimals an amount of `code` is shown, kept and sent with: none for a currency without
// decimals, else the currency's own, at least two ("#,##0.00"; a 3-decimal one "#,##0.000").
int amountDecimals(const QString &code);
// Grouped, rounded once half away from zero to amountDecimals: "1,234.50", "1,235" for a
// currency without decimals.
QString fmtCurrencyMoney(Decimal value, const QString &code);
QString fmtMoney(const Decimal &value); // "#,##0.00"
QString fmtFx(const Decimal &value);    // "#,##0.######"
// The posted amount: fixed-point text with the currency's decimals (0..6), no grouping, rounded
// once half away from zero (1.005 USD gives 1.01).
QString postedAmountText(Decimal amount, const QString &code);
// The rate exactly as held; a whole rate gets ".0" (8500.0).
QString postedRateText(Decimal rate);

// ---- Money accounts -----------------------------------------------------------------------
QString bucketCurrency(const QJsonObject &bucket); // upper-cased; empty when absent
QString bucketName(const QJsonObject &bucket);
// Accounts offered for payments: ids that read, not inactive, with a currency.
QList<QJsonObject> accountBuckets(const QList<QJsonObject> &buckets);

// ---- Payment rows -------------------------------------------------------------------------
QString paymentStatus(const QJsonObject &row); // upper-cased; "DRAFT" when absent
bool isDraftPayment(const QJsonObject &row);
QString paymentCurrencyLabel(const QJsonObject &row);
QString paymentReferenceLabel(const QJsonObject &row); // trimmed note, "-" when blank
// The payment's "amount_usd" (the base), else its amount when it is in the base; else 0.
Decimal paymentUsd(const QJsonObject &row);
std::optional<QJsonObject> paymentCustomerRow(const QJsonObject &row,
                                              const QList<QJsonObject> &customers);
QString paymentCustomerName(const QJsonObject &row, const QList<QJsonObject> &customers);
QString paymentCustomerPhone(const QJsonObject &row, const QList<QJsonObject> &customers);
QString paymentCustomerEmail(const QJsonObject &row, const QList<QJsonObject> &customers);
QString paymentCustomerCode(const QJsonObject &row, const QString &paymentNo,
                            const QList<QJsonObject> &customers);
std::optional<QString> paymentCustomerAvatarUrl(const QJsonObject &row,
                                                const QList<QJsonObject> &customers);
QString paymentDateLabel(const QJsonObject &row); // "MMM d, yyyy", "-" when none
QString dateLabel(const QDate &date);
// "payment_no", else "paymentNo", else "#" and the id (0 when missing).
QString paymentNumberOf(const QJsonObject &row);

// ---- Customer rows ------------------------------------------------------------------------
QString pickCustomerName(const QJsonObject &customer); // "-" when none
QString pickCustomerPhone(const QJsonObject &customer);
QString pickCustomerEmail(const QJsonObject &customer);
QString pickCustomerCode(const QJsonObject &customer); // CUST-007 when it has no code
Decimal pickCustomerBalanceUsd(const QJsonObject &customer);
std::optional<QString> pickCustomerAvatarUrl(const QJsonObject &customer);
QString customerCodeForId(qint64 id); // "CUST-" and at least three digits
// The filter sheet matches name, phone or code; the payment picker name, phone or balance.
bool matchesFilterSearch(const QJsonObject &customer, const QString &search);
bool matchesPickerSearch(const QJsonObject &customer, const QString &search);

// ---- Groups -------------------------------------------------------------------------------
QString paymentGroupKey(const QJsonObject &row, const QList<QJsonObject> &customers);
// Grouped by key, newest group first; groups without a time last.
QList<PaymentHistoryGroup> paymentHistoryGroups(const QList<QJsonObject> &rows,
                                                const QList<QJsonObject> &customers = {});
QString paymentGroupStatus(const PaymentHistoryGroup &group);
Decimal paymentGroupUsd(const PaymentHistoryGroup &group);
Decimal paymentGroupNative(const PaymentHistoryGroup &group, const QString &code);
// "10.00USD  |  20,000SLSH"; "-" when no currency has a total above 0.
QString paymentGroupBreakdown(const PaymentHistoryGroup &group);
QString paymentGroupPaymentNo(const PaymentHistoryGroup &group);
// The draft ids of a group, in row order, above 0.
QList<qint64> draftPaymentIds(const PaymentHistoryGroup &group);
// The references of a group without "-" and repeats, joined by "  |  "; "-" when none.
QString paymentGroupReferences(const PaymentHistoryGroup &group);

// ---- Display ------------------------------------------------------------------------------
QString displayBaseMoney(const TilloraCurrencyDisplayData &display, const Decimal &base);
QString paymentUsdAmountLabel(const TilloraCurrencyDisplayData &display, const QJsonObject &row);
// "CP" for no word; one word: up to two characters; more: first letters of the first two.
QString paymentInitials(const QString &name);

// ---- Failures -----------------------------------------------------------------------------
// The page's wording of a failure: the server's "detail", else the first "non_field_errors",
// else every field as "key: value" joined by " | "; else the failure's own text.
QString errText(std::exception_ptr error);

} // namespace costumer_payment_rows

} // namespace mirvanto
