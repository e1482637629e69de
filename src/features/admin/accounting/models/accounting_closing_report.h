/*
 * Holds the closing figures of an accounting period as plain value structs that are read from
 * JSON. AccountingClosingReport is the root and joins balances, activity, profit and loss, and the
 * detail tables. Activity has to be parsed before profit and loss, because that parser takes the
 * finished activity snapshot as input. Amounts and quantities are kept as text, so no binary
 * floating point rounding enters here, while counts are plain integers. The structs check nothing
 * after parsing: members are public and independent of each other.
 */
#pragma once

#include "features/admin/accounting/models/accounting_balances.h"
#include "features/admin/accounting/models/accounting_close_check.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace mirvanto {

// One day of the sales trend.
struct AccountingDailySalesPoint
{
    // Not optional, unlike the dates of the record rows below: a point without a date holds an
    // invalid QDateTime, so test isValid() before formatting it.
    QDateTime date;
    // Starts as "0" rather than empty, so a default point still reads as a number.
    QString netSalesUsd = QStringLiteral("0");
    static AccountingDailySalesPoint fromJson(const AccountingJson &v);
};

// What the period did: sales, returns, payments, purchases, expenses, money and stock.
struct AccountingActivitySnapshot
{
    // Counts start at 0 and totals at "0", so a default snapshot describes a period in which
    // nothing happened.
    int salesCount = 0;
    QString salesGrandTotalUsd = QStringLiteral("0");
    QString saleReturnsTotalUsd = QStringLiteral("0");
    QString salesCogsUsd = QStringLiteral("0");
    int customerPaymentCount = 0;
    QString customerPaymentsUsd = QStringLiteral("0");
    int purchaseCount = 0;
    // Kept apart per currency, because amounts in different currencies cannot be added without a
    // rate; purchasesTotalUsd is the single figure.
    AccountingAmountMap purchaseTotalsByCurrency;
    QString purchasesTotalUsd = QStringLiteral("0");
    int expenseCount = 0;
    QString expensesTotalUsd = QStringLiteral("0");
    int serviceExpenseCount = 0;
    QString serviceExpensesTotalUsd = QStringLiteral("0");
    int approvedMoneyTransactionCount = 0;
    int appliedStockMoveCount = 0;
    QString adjustmentNetUsd = QStringLiteral("0");
    int approvedDailyCashCount = 0;
    QString cashVarianceUsd = QStringLiteral("0");
    int unconvertedExpenseCount = 0;
    QList<AccountingDailySalesPoint> salesTrend;

    static AccountingActivitySnapshot fromJson(const AccountingJson &v, const QString &base);
};

// The profit and loss statement; missing lines are worked out from the activity.
struct AccountingProfitAndLoss
{
    // These lines are separate texts. Changing one, such as the returns, does not update net sales
    // or either profit figure.
    QString grossSalesUsd = QStringLiteral("0");
    QString salesReturnsUsd = QStringLiteral("0");
    QString netSalesUsd = QStringLiteral("0");
    QString netCogsUsd = QStringLiteral("0");
    QString grossProfitUsd = QStringLiteral("0");
    QString operatingExpensesUsd = QStringLiteral("0");
    QString serviceExpensesUsd = QStringLiteral("0");
    QString netProfitUsd = QStringLiteral("0");
    int unconvertedExpenseCount = 0;

    // Needs a fully read activity snapshot, since missing lines are taken from it; the snapshot
    // itself is not changed.
    static AccountingProfitAndLoss fromJson(const AccountingJson &v,
                                            const AccountingActivitySnapshot &activity);
};

// The texts of this row and of the rows below start empty, not as "0", so a default row holds no
// number to parse.
struct AccountingAccountMovement
{
    QString accountName, accountType, currency;
    // Nothing here recomputes netMovement or closingBalance when one of the other amounts changes.
    QString openingBalance, receipts, payments, transfersIn, transfersOut, netMovement,
        closingBalance;
    static AccountingAccountMovement fromJson(const AccountingJson &v, const QString &base);
};

// Each side has its own account, currency and amount, so amountFrom and amountTo can differ for
// one and the same transfer.
struct AccountingMoneyTransactionRow
{
    // Empty means the record has no date; test it before dereferencing.
    std::optional<QDateTime> date;
    QString type, fromAccount, fromCurrency, amountFrom, toAccount, toCurrency, amountTo, reference;
    static AccountingMoneyTransactionRow fromJson(const AccountingJson &v);
};

struct AccountingInventoryValuationRow
{
    QString warehouseName, productName, qty, avgCost, valuationUsd;
    static AccountingInventoryValuationRow fromJson(const AccountingJson &v);
};

struct AccountingInventoryMovementSummary
{
    QString type;
    int count = 0;
    QString qty;
    static AccountingInventoryMovementSummary fromJson(const AccountingJson &v);
};

struct AccountingInventoryAdjustmentRow
{
    std::optional<QDateTime> date;
    QString warehouse, reason, note;
    int itemCount = 0;
    // Gain and loss stay apart, so a row can carry both without one hiding the other.
    QString gainUsd, lossUsd;
    static AccountingInventoryAdjustmentRow fromJson(const AccountingJson &v);
};

// Shared by the receivables and the customerCredits lists, which is why it has both a balance and
// a credit text.
struct AccountingPartyBalanceRow
{
    QString fullName, balanceUsd, creditUsd;
    static AccountingPartyBalanceRow fromJson(const AccountingJson &v);
};

// The remaining amount is in the row's own currency, so rows must not be summed without grouping
// them by currency first.
struct AccountingPayableRow
{
    QString supplierName, purchaseId, currency, remainingAmount;
    static AccountingPayableRow fromJson(const AccountingJson &v, const QString &base);
};

// Shared by operating and service expenses; the list a row sits in is what tells them apart.
struct AccountingExpenseDetailRow
{
    std::optional<QDateTime> date;
    QString category, description, account, currency, amount, amountUsd;
    static AccountingExpenseDetailRow fromJson(const AccountingJson &v, const QString &base);
};

struct AccountingAuditEventRow
{
    QString type, actor;
    std::optional<QDateTime> createdAt;
    QString note;
    static AccountingAuditEventRow fromJson(const AccountingJson &v);
};

// The record tables the server keeps with a period's snapshot.
struct AccountingReportDetails
{
    QList<AccountingAccountMovement> accountMovements;
    QList<AccountingMoneyTransactionRow> moneyTransactions;
    QList<AccountingInventoryValuationRow> inventoryValuation;
    QList<AccountingInventoryMovementSummary> inventoryMovementSummary;
    QList<AccountingInventoryAdjustmentRow> inventoryAdjustments;
    QList<AccountingPartyBalanceRow> receivables;
    QList<AccountingPartyBalanceRow> customerCredits;
    QList<AccountingPayableRow> payables;
    QList<AccountingExpenseDetailRow> operatingExpenses;
    QList<AccountingExpenseDetailRow> serviceExpenses;
    // Same element type as the checks of the pre-close checklist.
    QList<AccountingCloseCheck> auditChecks;
    QList<AccountingAuditEventRow> auditEvents;

    static AccountingReportDetails fromJson(const AccountingJson &v, const QString &base);
};

// The closing figures of a period (its report, or the preview of a pre-close review).
struct AccountingClosingReport
{
    // Empty when the report carries no capture time.
    std::optional<QDateTime> capturedAt;
    AccountingBalancesSnapshot balances;
    AccountingActivitySnapshot activity;
    AccountingProfitAndLoss profitAndLoss;
    AccountingReportDetails details;
    bool legacyActivityRecalculated = false;

    // Any value (anything but an object gives the all-default report); throws UserFacingError
    // only for a check record that is not an object.
    static AccountingClosingReport fromJson(const AccountingJson &v, const QString &base);
};

// The server-made workbook of a report.
struct AccountingReportExport
{
    // Raw bytes that may include zeros, so write them out by size and not as a C string.
    QByteArray bytes;
    QString fileName;
};

} // namespace mirvanto
