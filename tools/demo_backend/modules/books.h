#pragma once

#include "../demo_server.h"

#include "core/money/decimal.h"

#include <QDate>
#include <QJsonObject>
#include <QString>
#include <QStringList>

namespace mirvanto::demo {

// The rules every report, dashboard and summary of the demo books counts by, so that two
// replies that show the same figure work it out the same way from the stored rows. Amounts are
// exact; each figure is in the business's base currency unless it says otherwise.
namespace books {

// Whole days from `from` to `to`, both inclusive; an invalid end leaves that side open.
struct Span
{
    QDate from;
    QDate to;
    // Whether the day of `at` ("yyyy-MM-dd...") lies in the span.
    bool holds(const QString &at) const;
};

// The sales that count: approved invoices, on their issue date (else their creation).
bool saleCounts(const QJsonObject &sale);
QString saleDay(const QJsonObject &sale);

// A sale line's figures: its own currency's and the base's, after its discount. The base
// total is rounded to the cent once, the native one to the currency's cents.
struct SaleLine
{
    QString currency;
    Decimal qty;
    Decimal unitNative;
    Decimal unitBase;
    Decimal totalNative;
    Decimal totalBase;
    bool service = false;
};
SaleLine saleLine(DemoServer &server, qint64 business, const QJsonObject &item);
// The invoice's total in the base: the sum of its lines' base totals.
Decimal saleTotal(DemoServer &server, qint64 business, qint64 saleId);
// A payment line of an invoice in the base: its native amount at its own rate, rounded to the
// cent.
Decimal salePaymentBase(const QJsonObject &line);

// What the business spent in a span, from the rows that record it: the Expenses module's
// approved expenses, the approved money expenses of services and the approved product
// expenses (service usages) at their lines' cost.
struct Spending
{
    Decimal expenses;        // the Expenses module
    Decimal serviceExpenses; // money paid for services
    Decimal productExpenses; // products used
    Decimal total() const { return expenses + serviceExpenses + productExpenses; }
};
Spending spending(DemoServer &server, qint64 business, const Span &span);
// One row of each counted expense, for the expenses report: date, kind, category, text,
// status, currency, amount and its base value.
QList<QJsonObject> spendingRows(DemoServer &server, qint64 business, const Span &span);
// Whether an Expenses-module row, a service expense or a service usage counts: approved.
bool expenseCounts(const QJsonObject &row);
// A service usage line's cost (quantity times unit cost), in the base.
Decimal usageLineCost(const QJsonObject &line);

// Services sold in a span: the service sale lines and the service lines of approved
// invoices, in the base.
Decimal serviceRevenue(DemoServer &server, qint64 business, const Span &span);

// Purchases: the invoices that count in a total and in the open payables are the approved
// ones, received or not, by their creation day; drafts, orders and cancelled documents are
// left out. `countedPurchaseStates` names them for the replies.
const QStringList &countedPurchaseStates();
bool purchaseCounts(const QJsonObject &purchase);
QString purchaseDay(const QJsonObject &purchase);
struct PurchaseFigures
{
    Decimal total;
    Decimal paid;
    Decimal balance;
    int count = 0;
};
// `amount` of `code` in the base of `business`; zero when no rate converts it.
Decimal inBase(DemoServer &server, qint64 business, Decimal amount, const QString &code);
// A document's figure ("grand_total", "paid_amount", "balance_amount") in the base, as its
// "_base" field keeps it.
Decimal purchaseBase(DemoServer &server, qint64 business, const QJsonObject &purchase,
                     const char *key);
// The counted invoices of the span: their totals, what was paid and what is still owed.
PurchaseFigures purchaseFigures(DemoServer &server, qint64 business, const Span &span);
// The text of the purchase states a summary counts, as replies say it.
QString countedPurchaseText();

// Money moved by a document: `amount` (in the account's currency) into the account (a
// receipt) or out of it (a payment), on its balance and as an approved transaction of its
// history. False, with nothing changed, when the account is not the business's.
enum class Flow { In, Out };
bool moveMoney(DemoServer &server, qint64 business, qint64 accountId, Flow flow, Decimal amount,
               const QString &note, const QJsonValue &counterparty, const QJsonValue &reference);

} // namespace books
} // namespace mirvanto::demo
