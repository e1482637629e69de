#pragma once

#include "core/money/decimal.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <optional>

namespace mirvanto {

// Customer amounts are Decimal, read from the server's numbers or numeric texts ("1,250.50").
// A number, or a text with every "," removed (kept when `stripCommas` is false); 0 when it does
// not read.
Decimal customerAmount(const QJsonValue &value, bool stripCommas = true);
// A typed text (blanks and "," ignored); none when it does not read as a decimal number.
std::optional<Decimal> typedCustomerAmount(const QString &text);
// Two decimals, halves away from zero, with "," between thousands: "1,250.50".
QString groupedAmount2(Decimal amount);

// The readers of customer rows and customer invoice rows, shared by the directory, the form,
// the statement popup, the invoices panel, the history screen and its PDF.
namespace customer_readers {

// The value's text, trimmed; `fallback` when it is null, absent or blank.
QString text(const QJsonValue &value, const QString &fallback = QStringLiteral("-"));
// The first of `keys` whose value is present and not null (undefined when none).
QJsonValue first(const QJsonObject &row, std::initializer_list<const char *> keys);
// A whole number: an integer, or a text of one ("12"); none for "12.0", "" and the rest.
std::optional<qint64> intOrNull(const QJsonValue &value);

// ---- Directory rows ---------------------------------------------------------------------
QString name(const QJsonObject &row);
std::optional<qint64> id(const QJsonObject &row);
Decimal balance(const QJsonObject &row);
// The amount due: the balance when above 0, else 0.
Decimal due(const QJsonObject &row);
// The overdue figure, never above the amount due when something is due.
Decimal overdue(const QJsonObject &row);
Decimal waiting(const QJsonObject &row);
QString address(const QJsonObject &row);
QString category(const QJsonObject &row);
QString status(const QJsonObject &row);
QString pictureUrl(const QJsonObject &row);
// The row's code, else "CUST-" and the id (or the 1-based position when no id), 3 digits.
QString code(const QJsonObject &row, int position);
// As code(), with "-" in place of a position.
QString detailCode(const QJsonObject &row);
// The display form of a phone number with country code 252; `fallback` without digits.
QString formatPhone(const QJsonValue &value, const QString &fallback);
// Initials of a name by grapheme clusters: "?" when blank, one word its first character,
// more words the first characters of the first and the last word.
QString initials(const QString &name);
// The name with runs of white space made one, at most 24 grapheme clusters.
QString mobileName(const QString &name);

// ---- Invoice rows -----------------------------------------------------------------------
struct InvoicePage
{
    QList<QJsonObject> rows;
    int total = 0;
    bool hasNext = false;
    std::optional<QJsonObject> currencySettings;
};
// A page object ("results", else "data"; "count"; "next") or a bare list.
InvoicePage readInvoicePage(const QJsonValue &reply);

QString invoiceNo(const QJsonObject &row);
QString rowDate(const QJsonObject &row);
QString dueDate(const QJsonObject &row);
// The customer name of a row, else the selected customer's.
QString rowCustomerName(const QJsonObject &row, const QJsonObject &selected);
// "grand_total_usd" only (the history table).
Decimal total(const QJsonObject &row);
// "grand_total_usd", else "total_usd" (sums, the PDF and the statement popup).
Decimal totalOrFallback(const QJsonObject &row);
// "amount_paid_usd", else "paid_usd".
Decimal paid(const QJsonObject &row);
Decimal invoiceBalance(const QJsonObject &row);
// "payment_status", else "status", trimmed and upper-cased; "-" when absent.
QString invoiceStatus(const QJsonObject &row);
bool isNotPaidStatus(const QString &upper);
bool isPartialStatus(const QString &upper);
// The first of "sale", "sale_id", "saleId", "id" that is a positive whole number.
std::optional<qint64> saleId(const QJsonObject &row);

// The text of the failure being handled (call it inside a catch block): the server's "detail",
// else the failure's own message, else `fallback`.
QString handledFailureText(const QString &fallback);

} // namespace customer_readers
} // namespace mirvanto
