#include "features/admin/accounting/models/accounting_closing_report.h"

namespace mirvanto {

using namespace accounting_read;

namespace {

// `key` of `o` read as an amount when the member is there at all (null reads "0").
std::optional<QString> presentAmount(const AccountingJson &o, const QString &key)
{
    if (!o.has(key)) return std::nullopt;
    return asAmount(o[key]);
}

// The total of a group: "total_usd" when there, else the base entry of its currency totals.
QString groupTotal(const AccountingJson &group, const QString &base)
{
    const AccountingJson total = group[QStringLiteral("total_usd")];
    if (!total.isNull()) return asAmount(total);
    return amountMapValue(asStringMap(group[QStringLiteral("totals_by_currency")]), base)
        .value_or(QStringLiteral("0"));
}

template <typename Row, typename Read> QList<Row> rowsOf(const AccountingJson &v, Read read)
{
    QList<Row> out;
    for (const AccountingJson &element : v.elements())
        if (element.isObject()) out.push_back(read(element));
    return out;
}

QDateTime epochStart()
{
    return QDateTime(QDate(1970, 1, 1), QTime(0, 0));
}

} // namespace

AccountingDailySalesPoint AccountingDailySalesPoint::fromJson(const AccountingJson &v)
{
    AccountingDailySalesPoint p;
    const QDate day = asDate(v[QStringLiteral("date")]);
    p.date = day.isValid() ? QDateTime(day, QTime(0, 0)) : epochStart();
    p.netSalesUsd = asAmount(v[QStringLiteral("net_sales_usd")]);
    return p;
}

AccountingActivitySnapshot AccountingActivitySnapshot::fromJson(const AccountingJson &v,
                                                                const QString &base)
{
    const AccountingJson sales = v[QStringLiteral("sales")];
    const AccountingJson returns = v[QStringLiteral("sale_returns")];
    const AccountingJson payments = v[QStringLiteral("customer_payments")];
    const AccountingJson purchases = v[QStringLiteral("purchases")];
    const AccountingJson expenses = v[QStringLiteral("expenses")];
    const AccountingJson services = v[QStringLiteral("service_expenses")];
    const AccountingJson money = v[QStringLiteral("money_transactions")];
    const AccountingJson inventory = v[QStringLiteral("inventory")];
    const AccountingJson cash = v[QStringLiteral("daily_cash")];

    AccountingActivitySnapshot a;
    a.salesCount = asInt(sales[QStringLiteral("count")]);
    a.salesGrandTotalUsd = asAmount(sales[QStringLiteral("grand_total_usd")]);
    a.saleReturnsTotalUsd = asAmount(returns[QStringLiteral("total_usd")]);
    a.salesCogsUsd = asAmount(sales[QStringLiteral("cogs_usd")]);
    a.customerPaymentCount = asInt(payments[QStringLiteral("count")]);
    a.customerPaymentsUsd = asAmount(payments[QStringLiteral("amount_usd")]);
    a.purchaseCount = asInt(purchases[QStringLiteral("count")]);
    a.purchaseTotalsByCurrency = asStringMap(purchases[QStringLiteral("totals_by_currency")]);
    a.purchasesTotalUsd = groupTotal(purchases, base);
    a.expenseCount = asInt(expenses[QStringLiteral("count")]);
    a.expensesTotalUsd = groupTotal(expenses, base);
    a.serviceExpenseCount = asInt(services[QStringLiteral("count")]);
    a.serviceExpensesTotalUsd = groupTotal(services, base);
    a.approvedMoneyTransactionCount = asInt(money[QStringLiteral("approved_count")]);
    a.appliedStockMoveCount = asInt(inventory[QStringLiteral("applied_stock_move_count")]);
    a.adjustmentNetUsd =
        presentAmount(inventory, QStringLiteral("adjustment_net_usd"))
            .value_or(minus(asAmount(inventory[QStringLiteral("adjustment_gain_usd")]),
                            asAmount(inventory[QStringLiteral("adjustment_loss_usd")])));
    a.approvedDailyCashCount = asInt(cash[QStringLiteral("approved_count")]);
    if (const auto variance = presentAmount(cash, QStringLiteral("cash_variance_usd"))) {
        a.cashVarianceUsd = *variance;
    } else {
        const QString difference = asAmount(cash[QStringLiteral("difference_usd")]);
        const QString overage = presentAmount(cash, QStringLiteral("cash_overage_usd"))
                                    .value_or(positiveAmount(difference));
        const QString shortage = presentAmount(cash, QStringLiteral("cash_shortage_usd"))
                                     .value_or(negativeAmount(difference));
        a.cashVarianceUsd = minus(overage, shortage);
    }
    a.unconvertedExpenseCount = asInt(expenses[QStringLiteral("unconverted_count")]) +
                                asInt(services[QStringLiteral("unconverted_count")]) +
                                legacyNonUsdBucketCount(expenses, base) +
                                legacyNonUsdBucketCount(services, base);
    a.salesTrend = rowsOf<AccountingDailySalesPoint>(v[QStringLiteral("sales_trend")],
                                                     &AccountingDailySalesPoint::fromJson);
    return a;
}

AccountingProfitAndLoss AccountingProfitAndLoss::fromJson(const AccountingJson &v,
                                                          const AccountingActivitySnapshot &a)
{
    const auto amountOr = [&v](const char *key, const QString &fallback) {
        const AccountingJson member = v[QLatin1String(key)];
        return member.isNull() ? fallback : asAmount(member);
    };
    AccountingProfitAndLoss p;
    p.grossSalesUsd = amountOr("gross_sales_usd", a.salesGrandTotalUsd);
    p.salesReturnsUsd = amountOr("sales_returns_usd", a.saleReturnsTotalUsd);
    p.netSalesUsd = amountOr("net_sales_usd", minus(p.grossSalesUsd, p.salesReturnsUsd));
    p.netCogsUsd = amountOr("net_cogs_usd", a.salesCogsUsd);
    p.grossProfitUsd = amountOr("gross_profit_usd", minus(p.netSalesUsd, p.netCogsUsd));
    p.operatingExpensesUsd = amountOr("operating_expenses_usd", a.expensesTotalUsd);
    p.serviceExpensesUsd = amountOr("service_expenses_usd", a.serviceExpensesTotalUsd);
    p.netProfitUsd =
        amountOr("net_profit_usd",
                 minus(minus(p.grossProfitUsd, p.operatingExpensesUsd), p.serviceExpensesUsd));
    p.unconvertedExpenseCount = v.has(QStringLiteral("unconverted_expense_count"))
                                    ? asInt(v[QStringLiteral("unconverted_expense_count")])
                                    : a.unconvertedExpenseCount;
    return p;
}

// The row readers below look alike, one member per line, because the rows are flat records
// of their own keys; what they share, reading a member as text, amount, count or date, is
// accounting_read's.
AccountingAccountMovement AccountingAccountMovement::fromJson(const AccountingJson &v,
                                                              const QString &base)
{
    AccountingAccountMovement m;
    m.accountName = asText(v[QStringLiteral("account_name")]);
    m.accountType = asText(v[QStringLiteral("account_type")]);
    m.currency = asText(v[QStringLiteral("currency")], base);
    m.openingBalance = asAmount(v[QStringLiteral("opening_balance")]);
    m.receipts = asAmount(v[QStringLiteral("receipts")]);
    m.payments = asAmount(v[QStringLiteral("payments")]);
    m.transfersIn = asAmount(v[QStringLiteral("transfers_in")]);
    m.transfersOut = asAmount(v[QStringLiteral("transfers_out")]);
    m.netMovement = asAmount(v[QStringLiteral("net_movement")]);
    m.closingBalance = asAmount(v[QStringLiteral("closing_balance")]);
    return m;
}

AccountingMoneyTransactionRow AccountingMoneyTransactionRow::fromJson(const AccountingJson &v)
{
    AccountingMoneyTransactionRow r;
    r.date = asDateTime(v[QStringLiteral("date")]);
    r.type = asText(v[QStringLiteral("type")]);
    r.fromAccount = asText(v[QStringLiteral("from_account")]);
    r.fromCurrency = asText(v[QStringLiteral("from_currency")]);
    r.amountFrom = asAmount(v[QStringLiteral("amount_from")]);
    r.toAccount = asText(v[QStringLiteral("to_account")]);
    r.toCurrency = asText(v[QStringLiteral("to_currency")]);
    r.amountTo = asAmount(v[QStringLiteral("amount_to")]);
    r.reference = asText(v[QStringLiteral("reference")]);
    return r;
}

AccountingInventoryValuationRow AccountingInventoryValuationRow::fromJson(const AccountingJson &v)
{
    AccountingInventoryValuationRow r;
    r.warehouseName = asText(v[QStringLiteral("warehouse_name")]);
    r.productName = asText(v[QStringLiteral("product_name")]);
    r.qty = asAmount(v[QStringLiteral("qty")]);
    r.avgCost = asAmount(v[QStringLiteral("avg_cost")]);
    r.valuationUsd = asAmount(v[QStringLiteral("valuation_usd")]);
    return r;
}

AccountingInventoryMovementSummary
AccountingInventoryMovementSummary::fromJson(const AccountingJson &v)
{
    AccountingInventoryMovementSummary r;
    r.type = asText(v[QStringLiteral("type")]);
    r.count = asInt(v[QStringLiteral("count")]);
    r.qty = asAmount(v[QStringLiteral("qty")]);
    return r;
}

AccountingInventoryAdjustmentRow AccountingInventoryAdjustmentRow::fromJson(const AccountingJson &v)
{
    AccountingInventoryAdjustmentRow r;
    r.date = asDateTime(v[QStringLiteral("date")]);
    r.warehouse = asText(v[QStringLiteral("warehouse")]);
    r.reason = asText(v[QStringLiteral("reason")]);
    r.note = asText(v[QStringLiteral("note")]);
    r.itemCount = asInt(v[QStringLiteral("item_count")]);
    r.gainUsd = asAmount(v[QStringLiteral("gain_usd")]);
    r.lossUsd = asAmount(v[QStringLiteral("loss_usd")]);
    return r;
}

AccountingPartyBalanceRow AccountingPartyBalanceRow::fromJson(const AccountingJson &v)
{
    AccountingPartyBalanceRow r;
    r.fullName = asText(v[QStringLiteral("full_name")]);
    r.balanceUsd = asAmount(v[QStringLiteral("balance_usd")]);
    r.creditUsd = asAmount(v[QStringLiteral("credit_usd")]);
    return r;
}

AccountingPayableRow AccountingPayableRow::fromJson(const AccountingJson &v, const QString &base)
{
    AccountingPayableRow r;
    r.supplierName = asText(v[QStringLiteral("supplier_name")]);
    r.purchaseId = asText(v[QStringLiteral("purchase_id")]);
    r.currency = asText(v[QStringLiteral("currency")], base);
    r.remainingAmount = asAmount(v[QStringLiteral("remaining_amount")]);
    return r;
}

AccountingExpenseDetailRow AccountingExpenseDetailRow::fromJson(const AccountingJson &v,
                                                                const QString &base)
{
    AccountingExpenseDetailRow r;
    r.date = asDateTime(v[QStringLiteral("date")]);
    r.category = asText(v[QStringLiteral("category")]);
    r.description = asText(v[QStringLiteral("description")]);
    r.account = asText(v[QStringLiteral("account")]);
    r.currency = asText(v[QStringLiteral("currency")], base);
    r.amount = asAmount(v[QStringLiteral("amount")]);
    r.amountUsd = asAmount(v[QStringLiteral("amount_usd")]);
    return r;
}

AccountingAuditEventRow AccountingAuditEventRow::fromJson(const AccountingJson &v)
{
    AccountingAuditEventRow r;
    r.type = asText(v[QStringLiteral("type")]);
    r.actor = asText(v[QStringLiteral("actor")]);
    r.createdAt = asDateTime(v[QStringLiteral("created_at")]);
    r.note = asText(v[QStringLiteral("note")]);
    return r;
}

AccountingReportDetails AccountingReportDetails::fromJson(const AccountingJson &v,
                                                          const QString &base)
{
    const AccountingJson movements = v[QStringLiteral("account_movements")];
    const AccountingJson inventory = v[QStringLiteral("inventory")];
    const AccountingJson expenses = v[QStringLiteral("expenses")];
    const AccountingJson audit = v[QStringLiteral("audit")];
    const auto withBase = [&base](auto read) {
        return [read, &base](const AccountingJson &row) { return read(row, base); };
    };
    AccountingReportDetails d;
    d.accountMovements = rowsOf<AccountingAccountMovement>(
        movements[QStringLiteral("rows")], withBase(&AccountingAccountMovement::fromJson));
    d.moneyTransactions = rowsOf<AccountingMoneyTransactionRow>(
        movements[QStringLiteral("transactions")], &AccountingMoneyTransactionRow::fromJson);
    d.inventoryValuation = rowsOf<AccountingInventoryValuationRow>(
        inventory[QStringLiteral("valuation_rows")], &AccountingInventoryValuationRow::fromJson);
    d.inventoryMovementSummary =
        rowsOf<AccountingInventoryMovementSummary>(inventory[QStringLiteral("movement_summary")],
                                                   &AccountingInventoryMovementSummary::fromJson);
    d.inventoryAdjustments = rowsOf<AccountingInventoryAdjustmentRow>(
        inventory[QStringLiteral("adjustments")], &AccountingInventoryAdjustmentRow::fromJson);
    d.receivables = rowsOf<AccountingPartyBalanceRow>(v[QStringLiteral("receivables")],
                                                      &AccountingPartyBalanceRow::fromJson);
    d.customerCredits = rowsOf<AccountingPartyBalanceRow>(v[QStringLiteral("customer_credits")],
                                                          &AccountingPartyBalanceRow::fromJson);
    d.payables = rowsOf<AccountingPayableRow>(v[QStringLiteral("payables")],
                                              withBase(&AccountingPayableRow::fromJson));
    d.operatingExpenses = rowsOf<AccountingExpenseDetailRow>(
        expenses[QStringLiteral("operating")][QStringLiteral("rows")],
        withBase(&AccountingExpenseDetailRow::fromJson));
    d.serviceExpenses = rowsOf<AccountingExpenseDetailRow>(
        expenses[QStringLiteral("service")][QStringLiteral("rows")],
        withBase(&AccountingExpenseDetailRow::fromJson));
    d.auditChecks = rowsOf<AccountingCloseCheck>(audit[QStringLiteral("checks")],
                                                 &AccountingCloseCheck::fromJson);
    d.auditEvents = rowsOf<AccountingAuditEventRow>(audit[QStringLiteral("events")],
                                                    &AccountingAuditEventRow::fromJson);
    return d;
}

AccountingClosingReport AccountingClosingReport::fromJson(const AccountingJson &value,
                                                          const QString &base)
{
    const AccountingJson v = value.isObject() ? value : AccountingJson();
    AccountingClosingReport r;
    r.capturedAt = asDateTime(v[QStringLiteral("captured_at")]);
    r.balances = AccountingBalancesSnapshot::fromJson(v[QStringLiteral("balances")], base);
    const QString reportBase = r.balances.baseCurrency;
    const AccountingJson activity = v[QStringLiteral("activity")];
    r.activity = AccountingActivitySnapshot::fromJson(activity, reportBase);
    r.profitAndLoss =
        AccountingProfitAndLoss::fromJson(activity[QStringLiteral("profit_and_loss")], r.activity);
    r.details = AccountingReportDetails::fromJson(v[QStringLiteral("details")], reportBase);
    r.legacyActivityRecalculated = isTrue(v[QStringLiteral("legacy_activity_recalculated")]);
    return r;
}

} // namespace mirvanto
