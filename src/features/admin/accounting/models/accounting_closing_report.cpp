/*
 * Reads a closing report from the server's JSON into plain structs. The report takes its balances
 * first, since they settle the base currency for the rest, then the activity, the profit and loss
 * that falls back on that activity, and the detail lists. Detail rows are described by small
 * tables of key and field, which flatRow() works through, while rowsOf() turns a JSON list into a
 * list of such rows. Older replies lack some totals, so several figures are derived from others
 * when absent.
 */
#include "features/admin/accounting/models/accounting_closing_report.h"

#include <QDate>
#include <QDateTime>
#include <QLatin1String>
#include <QTime>

#include <initializer_list>
#include <optional>
#include <type_traits>
#include <variant>

namespace mirvanto {

using namespace accounting_read;

namespace {

// `key` of `o` read as an amount when the member is there at all (null reads "0").
std::optional<QString> presentAmount(const AccountingJson &o, const QString &key)
{
    // Callers chain value_or() onto the result, so only a missing member leads to their fallback;
    // a member sent as null counts as an answer.
    if (!o.has(key)) return std::nullopt;
    return asAmount(o[key]);
}

// The total of a group: "total_usd" when there, else the base entry of its currency totals.
QString groupTotal(const AccountingJson &group, const QString &base)
{
    // Unlike presentAmount(), a null total is treated like a missing one here. With totals of USD
    // 80 and EUR 20 and base USD, the fallback is "80"; the EUR part is not converted.
    const AccountingJson total = group[QStringLiteral("total_usd")];
    if (!total.isNull()) return asAmount(total);
    return amountMapValue(asStringMap(group[QStringLiteral("totals_by_currency")]), base)
        .value_or(QStringLiteral("0"));
}

// Elements that are not objects are skipped without an error and the others keep their order. An
// exception thrown by read is not caught, so it ends the reading of the whole list.
template <typename Row, typename Read> QList<Row> rowsOf(const AccountingJson &v, Read read)
{
    QList<Row> out;
    for (const AccountingJson &element : v.elements())
        if (element.isObject()) out.push_back(read(element));
    return out;
}

// Midnight in local time, like the dates built from a reply, not in UTC. It stands in for a day
// that could not be read.
QDateTime epochStart()
{
    return QDateTime(QDate(1970, 1, 1), QTime(0, 0));
}

// How a text member of a flat row is read: as text, as an amount ("0" when null), or as a
// currency code that falls back to the base currency.
enum class As { Text, Amount, Currency };

// One member of a flat row and the key it is read from.
template <typename Row> struct Member
{
    // The constructors are not explicit, so a table can be written as {"key", &R::field}; the type
    // of the field pointer picks the constructor and with it the reader.
    Member(const char *key, QString Row::*text, As as = As::Text)
        : key(key)
        , member(text)
        , as(as)
    {}
    Member(const char *key, int Row::*count)
        : key(key)
        , member(count)
    {}
    Member(const char *key, std::optional<QDateTime> Row::*when)
        : key(key)
        , member(when)
    {}

    // Not copied, so it must outlive the table; the tables here pass string literals, which last
    // for the whole program.
    const char *key;
    // The alternatives match the branches in flatRow(). A row field of another type needs an
    // alternative and a constructor here and a branch there.
    std::variant<QString Row::*, int Row::*, std::optional<QDateTime> Row::*> member;
    // Matters for text fields only; counts and dates are read by their type alone.
    As as = As::Text;
};

// A row whose members are each read from their own key of `v`.
template <typename Row>
Row flatRow(const AccountingJson &v, const QString &base,
            std::initializer_list<Member<Row>> members)
{
    // Fields that the table does not name keep what Row's own construction gives them, so a field
    // left out of a table goes unnoticed by the compiler.
    Row row;
    for (const Member<Row> &m : members) {
        const AccountingJson value = v[QLatin1String(m.key)];
        // The lambda is compiled once for each pointer type in the variant. The branches must be
        // if constexpr, because assigning a count to a text field, for example, would not compile
        // in the instances where it does not apply.
        std::visit(
            [&](auto pointer) {
                using Value = std::remove_cvref_t<decltype(row.*pointer)>;
                if constexpr (std::is_same_v<Value, int>)
                    row.*pointer = asInt(value);
                else if constexpr (std::is_same_v<Value, QString>)
                    row.*pointer = m.as == As::Amount     ? asAmount(value)
                                   : m.as == As::Currency ? asText(value, base)
                                                          : asText(value);
                else
                    row.*pointer = asDateTime(value);
            },
            m.member);
    }
    return row;
}

} // namespace

AccountingDailySalesPoint AccountingDailySalesPoint::fromJson(const AccountingJson &v)
{
    AccountingDailySalesPoint p;
    const QDate day = asDate(v[QStringLiteral("date")]);
    // A point with an unreadable date is kept and dated 1 January 1970, so its sales amount is not
    // lost from the list.
    p.date = day.isValid() ? QDateTime(day, QTime(0, 0)) : epochStart();
    p.netSalesUsd = asAmount(v[QStringLiteral("net_sales_usd")]);
    return p;
}

// Gathers the period's figures from one section for each kind of activity. Its totals are also the
// fallbacks for the profit and loss, so a change to how one is read here can change the profit
// shown for older replies.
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
    // Purchases, expenses and service expenses share the same group layout, so groupTotal() serves
    // them all; base decides which currency entry stands in for a missing total.
    a.purchasesTotalUsd = groupTotal(purchases, base);
    a.expenseCount = asInt(expenses[QStringLiteral("count")]);
    a.expensesTotalUsd = groupTotal(expenses, base);
    a.serviceExpenseCount = asInt(services[QStringLiteral("count")]);
    a.serviceExpensesTotalUsd = groupTotal(services, base);
    a.approvedMoneyTransactionCount = asInt(money[QStringLiteral("approved_count")]);
    a.appliedStockMoveCount = asInt(inventory[QStringLiteral("applied_stock_move_count")]);
    // Without a net figure it is gain minus loss: a gain of 30 and a loss of 12 give 18. A net
    // that was sent wins even when it disagrees with the two.
    a.adjustmentNetUsd =
        presentAmount(inventory, QStringLiteral("adjustment_net_usd"))
            .value_or(minus(asAmount(inventory[QStringLiteral("adjustment_gain_usd")]),
                            asAmount(inventory[QStringLiteral("adjustment_loss_usd")])));
    a.approvedDailyCashCount = asInt(cash[QStringLiteral("approved_count")]);
    // The variance is taken from the most direct figure available: the variance itself, else
    // overage minus shortage, where an overage of 7 and a shortage of 2 give 5.
    if (const auto variance = presentAmount(cash, QStringLiteral("cash_variance_usd"))) {
        a.cashVarianceUsd = *variance;
    } else {
        // Overage and shortage fall back separately, so a reply may name one of them and leave the
        // other to be taken from the sign of the difference.
        const QString difference = asAmount(cash[QStringLiteral("difference_usd")]);
        const QString overage = presentAmount(cash, QStringLiteral("cash_overage_usd"))
                                    .value_or(positiveAmount(difference));
        const QString shortage = presentAmount(cash, QStringLiteral("cash_shortage_usd"))
                                     .value_or(negativeAmount(difference));
        a.cashVarianceUsd = minus(overage, shortage);
    }
    // For both expense groups this adds the count the server sent and the one
    // legacyNonUsdBucketCount() works out from the group. Purchases are not part of it, although
    // they have currency totals too.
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
    // A null member leads to the fallback here, the same as a missing one.
    const auto amountOr = [&v](const char *key, const QString &fallback) {
        const AccountingJson member = v[QLatin1String(key)];
        return member.isNull() ? fallback : asAmount(member);
    };
    AccountingProfitAndLoss p;
    // The order matters, because each derived figure uses the results above it, whether sent or
    // derived. Gross sales 1000 less returns 100 give net sales 900; less cost 500 leaves gross
    // profit 400; less expenses 150 and service expenses 50 leaves net profit 200. If the reply
    // sends net sales of 880 instead, the gross profit derived from it becomes 380.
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
    // Presence decides here, not null, so a count of 0 from the server is kept and does not give
    // way to the activity's count.
    p.unconvertedExpenseCount = v.has(QStringLiteral("unconverted_expense_count"))
                                    ? asInt(v[QStringLiteral("unconverted_expense_count")])
                                    : a.unconvertedExpenseCount;
    return p;
}

// The detail rows are flat records: each member is read from its own key.
AccountingAccountMovement AccountingAccountMovement::fromJson(const AccountingJson &v,
                                                              const QString &base)
{
    using R = AccountingAccountMovement;
    // The row type has to be spelled out, since it cannot be deduced from the nested braces. A
    // movement without a currency gets the base currency, as its entry is marked As::Currency.
    return flatRow<R>(v, base,
                      {{"account_name", &R::accountName},
                       {"account_type", &R::accountType},
                       {"currency", &R::currency, As::Currency},
                       {"opening_balance", &R::openingBalance, As::Amount},
                       {"receipts", &R::receipts, As::Amount},
                       {"payments", &R::payments, As::Amount},
                       {"transfers_in", &R::transfersIn, As::Amount},
                       {"transfers_out", &R::transfersOut, As::Amount},
                       {"net_movement", &R::netMovement, As::Amount},
                       {"closing_balance", &R::closingBalance, As::Amount}});
}

AccountingMoneyTransactionRow AccountingMoneyTransactionRow::fromJson(const AccountingJson &v)
{
    using R = AccountingMoneyTransactionRow;
    // The base is left empty because no entry is marked As::Currency. The two currency codes are
    // plain text, so a missing one is not filled with the base currency, which could put a wrong
    // label on that side of a transfer.
    return flatRow<R>(v, {},
                      {{"date", &R::date},
                       {"type", &R::type},
                       {"from_account", &R::fromAccount},
                       {"from_currency", &R::fromCurrency},
                       {"amount_from", &R::amountFrom, As::Amount},
                       {"to_account", &R::toAccount},
                       {"to_currency", &R::toCurrency},
                       {"amount_to", &R::amountTo, As::Amount},
                       {"reference", &R::reference}});
}

AccountingInventoryValuationRow AccountingInventoryValuationRow::fromJson(const AccountingJson &v)
{
    using R = AccountingInventoryValuationRow;
    // Quantities are read as decimal text like the money amounts, so fractions such as 2.5 survive
    // where an integer count would lose them.
    return flatRow<R>(v, {},
                      {{"warehouse_name", &R::warehouseName},
                       {"product_name", &R::productName},
                       {"qty", &R::qty, As::Amount},
                       {"avg_cost", &R::avgCost, As::Amount},
                       {"valuation_usd", &R::valuationUsd, As::Amount}});
}

AccountingInventoryMovementSummary
AccountingInventoryMovementSummary::fromJson(const AccountingJson &v)
{
    using R = AccountingInventoryMovementSummary;
    // count needs no marking: its field is an int, and that alone sends it to asInt().
    return flatRow<R>(v, {},
                      {{"type", &R::type}, {"count", &R::count}, {"qty", &R::qty, As::Amount}});
}

AccountingInventoryAdjustmentRow AccountingInventoryAdjustmentRow::fromJson(const AccountingJson &v)
{
    using R = AccountingInventoryAdjustmentRow;
    // Gain and loss are kept apart for each adjustment; unlike the activity's net figure, no
    // difference is formed here.
    return flatRow<R>(v, {},
                      {{"date", &R::date},
                       {"warehouse", &R::warehouse},
                       {"reason", &R::reason},
                       {"note", &R::note},
                       {"item_count", &R::itemCount},
                       {"gain_usd", &R::gainUsd, As::Amount},
                       {"loss_usd", &R::lossUsd, As::Amount}});
}

AccountingPartyBalanceRow AccountingPartyBalanceRow::fromJson(const AccountingJson &v)
{
    using R = AccountingPartyBalanceRow;
    // Serves the receivables as well as the customer credits, so each row carries both amounts,
    // and the one missing from a reply reads "0".
    return flatRow<R>(v, {},
                      {{"full_name", &R::fullName},
                       {"balance_usd", &R::balanceUsd, As::Amount},
                       {"credit_usd", &R::creditUsd, As::Amount}});
}

AccountingPayableRow AccountingPayableRow::fromJson(const AccountingJson &v, const QString &base)
{
    using R = AccountingPayableRow;
    // The remaining amount is in the row's own currency, so the fallback to the base currency
    // decides how an amount without a code is understood.
    return flatRow<R>(v, base,
                      {{"supplier_name", &R::supplierName},
                       {"purchase_id", &R::purchaseId},
                       {"currency", &R::currency, As::Currency},
                       {"remaining_amount", &R::remainingAmount, As::Amount}});
}

AccountingExpenseDetailRow AccountingExpenseDetailRow::fromJson(const AccountingJson &v,
                                                                const QString &base)
{
    using R = AccountingExpenseDetailRow;
    // amount and amount_usd are read independently. A missing amount_usd becomes "0" and is not
    // worked out from amount, even when the row is in the base currency.
    return flatRow<R>(v, base,
                      {{"date", &R::date},
                       {"category", &R::category},
                       {"description", &R::description},
                       {"account", &R::account},
                       {"currency", &R::currency, As::Currency},
                       {"amount", &R::amount, As::Amount},
                       {"amount_usd", &R::amountUsd, As::Amount}});
}

AccountingAuditEventRow AccountingAuditEventRow::fromJson(const AccountingJson &v)
{
    using R = AccountingAuditEventRow;
    return flatRow<R>(v, {},
                      {{"type", &R::type},
                       {"actor", &R::actor},
                       {"created_at", &R::createdAt},
                       {"note", &R::note}});
}

AccountingReportDetails AccountingReportDetails::fromJson(const AccountingJson &v,
                                                          const QString &base)
{
    const AccountingJson movements = v[QStringLiteral("account_movements")];
    const AccountingJson inventory = v[QStringLiteral("inventory")];
    const AccountingJson expenses = v[QStringLiteral("expenses")];
    const AccountingJson audit = v[QStringLiteral("audit")];
    // Adapts a reader that takes a row and the base to the one-argument form rowsOf() calls. The
    // base is captured by reference, so the adapter must not be kept beyond this call.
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
    // Receivables, customer credits and payables are lists directly under the details, while the
    // other lists sit inside a section object.
    d.receivables = rowsOf<AccountingPartyBalanceRow>(v[QStringLiteral("receivables")],
                                                      &AccountingPartyBalanceRow::fromJson);
    d.customerCredits = rowsOf<AccountingPartyBalanceRow>(v[QStringLiteral("customer_credits")],
                                                          &AccountingPartyBalanceRow::fromJson);
    d.payables = rowsOf<AccountingPayableRow>(v[QStringLiteral("payables")],
                                              withBase(&AccountingPayableRow::fromJson));
    // Operating and service expenses have the same row layout and differ only in the section they
    // are read from, so a new column has to be added just once, in the row's table.
    d.operatingExpenses = rowsOf<AccountingExpenseDetailRow>(
        expenses[QStringLiteral("operating")][QStringLiteral("rows")],
        withBase(&AccountingExpenseDetailRow::fromJson));
    d.serviceExpenses = rowsOf<AccountingExpenseDetailRow>(
        expenses[QStringLiteral("service")][QStringLiteral("rows")],
        withBase(&AccountingExpenseDetailRow::fromJson));
    // An entry that is not an object is skipped by rowsOf(), but a check holding a bad record
    // throws, and nothing here catches it, so the whole report is refused.
    d.auditChecks = rowsOf<AccountingCloseCheck>(audit[QStringLiteral("checks")],
                                                 &AccountingCloseCheck::fromJson);
    d.auditEvents = rowsOf<AccountingAuditEventRow>(audit[QStringLiteral("events")],
                                                    &AccountingAuditEventRow::fromJson);
    return d;
}

AccountingClosingReport AccountingClosingReport::fromJson(const AccountingJson &value,
                                                          const QString &base)
{
    // A reply that is not an object is read as an empty one, so the caller gets a report made of
    // defaults and fallbacks, not an error.
    const AccountingJson v = value.isObject() ? value : AccountingJson();
    AccountingClosingReport r;
    r.capturedAt = asDateTime(v[QStringLiteral("captured_at")]);
    r.balances = AccountingBalancesSnapshot::fromJson(v[QStringLiteral("balances")], base);
    // The currency named in the balances wins over the caller's. If the business uses USD but the
    // report was captured in EUR, the currency totals below must be looked up under EUR; passing
    // base on instead would pick the wrong entry or find none.
    const QString reportBase = r.balances.baseCurrency;
    const AccountingJson activity = v[QStringLiteral("activity")];
    r.activity = AccountingActivitySnapshot::fromJson(activity, reportBase);
    // The profit and loss is nested inside the activity and takes r.activity as its source of
    // fallbacks, so the activity has to be read before it.
    r.profitAndLoss =
        AccountingProfitAndLoss::fromJson(activity[QStringLiteral("profit_and_loss")], r.activity);
    r.details = AccountingReportDetails::fromJson(v[QStringLiteral("details")], reportBase);
    r.legacyActivityRecalculated = isTrue(v[QStringLiteral("legacy_activity_recalculated")]);
    return r;
}

} // namespace mirvanto
