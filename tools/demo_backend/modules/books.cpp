/*
 * Works out money figures for one business from the JSON tables of the demo server: sale totals,
 * spending, service revenue and purchases, and books account movements. Rows are first filtered by
 * business, state and day, then each amount is brought to the base currency and summed as Decimal.
 * Rates count units of the foreign currency per one base unit, so going to base divides and going
 * back multiplies. The spending totals are built from the same rows as the spending list, which
 * keeps the two in agreement. Apart from moveMoney, which writes a balance and a transaction, the
 * functions here just read.
 */
#include "books.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonValue>

namespace mirvanto::demo::books {

namespace {

// Anything that is not a JSON string, null and missing keys included, becomes an empty string, so
// callers can treat "absent" and "blank" alike.
QString upper(const QJsonValue &v)
{
    return v.toString().trimmed().toUpper();
}

// Falls back to created_at when the wanted key is missing, null or empty. The first ten characters
// of an ISO timestamp are its date part, which is the form Span::holds parses.
QString dayOf(const QJsonObject &row, const char *key)
{
    QString at = row.value(QLatin1String(key)).toString();
    if (at.isEmpty()) at = row.value(QStringLiteral("created_at")).toString();
    return at.left(10);
}

bool ofBusiness(const QJsonObject &row, qint64 business)
{
    return idOf(row.value(QStringLiteral("business"))) == business;
}

} // namespace

// Both ends are inclusive, and an invalid from or to leaves that side open. A day that cannot be
// parsed is outside even a fully open span, so undated rows drop out of the reports.
bool Span::holds(const QString &at) const
{
    const QDate day = QDate::fromString(at.left(10), Qt::ISODate);
    if (!day.isValid()) return false;
    return (!from.isValid() || day >= from) && (!to.isValid() || day <= to);
}

bool saleCounts(const QJsonObject &sale)
{
    return upper(sale.value(QStringLiteral("status"))) == QStringLiteral("APPROVED");
}

// The day an invoice belongs to is its issue date, or its creation day when no issue date was
// stored.
QString saleDay(const QJsonObject &sale)
{
    return dayOf(sale, "issue_date");
}

// Converts by dividing: with 50 units of code per base unit, 250 becomes 5. An empty code means
// the amount is already in base. Without a positive rate the result is a default Decimal, the same
// value the sums here start from, and the division is never reached. The result is not rounded;
// callers do that.
Decimal inBase(DemoServer &server, qint64 business, Decimal amount, const QString &code)
{
    const QString base = baseCurrencyOf(server, business);
    if (code.isEmpty() || code.toUpper() == base) return amount;
    const Decimal rate = unitsPer(server, business, base, code);
    if (!rate.isPositive()) return {};
    const Decimal out = amount / rate;
    return out.isValid() ? out : Decimal();
}

SaleLine saleLine(DemoServer &server, qint64 business, const QJsonObject &item)
{
    SaleLine line;
    const QString base = baseCurrencyOf(server, business);
    line.currency = upper(item.value(QStringLiteral("unit_currency")));
    if (line.currency.isEmpty()) line.currency = base;
    line.service = upper(item.value(QStringLiteral("line_type"))) == QStringLiteral("SERVICE");
    line.qty = decimalOf(item.value(QStringLiteral("qty")));
    const Decimal rate = unitsPer(server, business, base, line.currency);
    // Guards every use of rate below: multiplying or dividing by it happens just when the currency
    // differs from base and the rate is positive.
    const bool foreign = line.currency != base && rate.isPositive();
    // The share of the price left after the discount: 10 percent gives 1 - 10 / 100 = 0.9.
    const Decimal keep =
        Decimal::fromInt(1) -
        decimalOf(item.value(QStringLiteral("discount_percent"))) / Decimal::fromInt(100);
    // The presence of the key decides, not its value. With a base price stored, that price stands
    // and the native one is read or derived from it; otherwise the native price is the source and
    // base is derived.
    if (item.contains(QStringLiteral("unit_price_usd"))) {
        line.unitBase = decimalOf(item.value(QStringLiteral("unit_price_usd")));
        line.unitNative = item.contains(QStringLiteral("unit_price"))
                              ? decimalOf(item.value(QStringLiteral("unit_price")))
                          : foreign ? line.unitBase * rate
                                    : line.unitBase;
    } else {
        line.unitNative = decimalOf(item.value(QStringLiteral("unit_price")));
        line.unitBase = foreign ? line.unitNative / rate : line.unitNative;
    }
    line.totalBase = (line.qty * line.unitBase * keep).rounded(2);
    // A native total the line was stored with is its own (the cash the customer saw).
    const QJsonValue given = item.value(QStringLiteral("line_total_slsh")).isUndefined()
                                 ? item.value(QStringLiteral("line_total"))
                                 : item.value(QStringLiteral("line_total_slsh"));
    line.totalNative = foreign && given.isString() && !given.toString().isEmpty()
                           ? decimalOf(given)
                           : (line.qty * line.unitNative * keep).rounded(2);
    // For a line without conversion both totals must be the same figure, so the base total
    // replaces whatever was computed from the native price.
    if (!foreign) line.totalNative = line.totalBase;
    // Callers add these fields up without checking them, so invalid results are reset here.
    for (Decimal *d :
         {&line.qty, &line.unitNative, &line.unitBase, &line.totalNative, &line.totalBase})
        if (!d->isValid()) *d = Decimal();
    return line;
}

// Sums the base totals of the lines pointing at this sale, each already rounded to 2 places. The
// sale's status and owner are not looked at; business serves to find the base currency and rates.
Decimal saleTotal(DemoServer &server, qint64 business, qint64 saleId)
{
    Decimal total;
    for (const QJsonValue &v : server.table(QStringLiteral("sale_items"))) {
        const QJsonObject item = v.toObject();
        if (idOf(item.value(QStringLiteral("sale"))) == saleId)
            total += saleLine(server, business, item).totalBase;
    }
    return total;
}

// Uses the rate stored with the payment, not the current one, so a later rate change leaves old
// payments as they were: 500 at 50 is 10.00. Without a positive stored rate the native amount is
// taken as base, unrounded.
Decimal salePaymentBase(const QJsonObject &line)
{
    const Decimal native = decimalOf(line.value(QStringLiteral("amount_native")));
    const Decimal rate = decimalOf(line.value(QStringLiteral("fx_rate_used")));
    const Decimal base = rate.isPositive() ? (native / rate).rounded(2) : native;
    return base.isValid() ? base : Decimal();
}

// Applied to money expenses, service expenses and product usages alike, so a change here affects
// all three parts of spendingRows.
bool expenseCounts(const QJsonObject &row)
{
    return upper(row.value(QStringLiteral("status"))) == QStringLiteral("APPROVED");
}

// Rounds per line, before any summing: three lines of 1 at 0.333 cost 0.33 each and 0.99 together,
// not 1.00.
Decimal usageLineCost(const QJsonObject &line)
{
    const Decimal cost = (decimalOf(line.value(QStringLiteral("qty"))) *
                          decimalOf(line.value(QStringLiteral("unit_cost_usd"))))
                             .rounded(2);
    return cost.isValid() ? cost : Decimal();
}

namespace {

// A money expense of services the product expenses made themselves: their lines count once.
bool madeByUsage(const QJsonObject &row)
{
    return row.value(QStringLiteral("note")).toString().contains(QStringLiteral("[auto-su-line:"));
}

// The stored base amount is used only when the expense is in base currency or names none. For a
// foreign currency it is ignored and amount is converted at the rate unitsPer gives.
Decimal expenseBase(DemoServer &server, qint64 business, const QJsonObject &row)
{
    const QString code = upper(row.value(QStringLiteral("currency")));
    const QJsonValue stored = row.value(QStringLiteral("amount_base"));
    if (stored.isString() && !stored.toString().isEmpty() &&
        (code.isEmpty() || code == baseCurrencyOf(server, business)))
        return decimalOf(stored);
    return inBase(server, business, decimalOf(row.value(QStringLiteral("amount"))), code)
        .rounded(2);
}

} // namespace

// Lists approved spending from three tables, one after another: expenses, service expenses,
// product usages. The rows are not sorted by date across these groups.
QList<QJsonObject> spendingRows(DemoServer &server, qint64 business, const Span &span)
{
    QList<QJsonObject> rows;
    // Gives all three sources one row shape. amount is in the row's own currency, while amount_usd
    // holds the base-currency figure; spending() reads kind and amount_usd back, so those keys and
    // the kind strings must stay in step with it.
    const auto add = [&rows](const QString &day, const char *kind, const QJsonValue &category,
                             const QJsonValue &text, const QJsonValue &currency,
                             const QString &amount, Decimal base) {
        rows.push_back(QJsonObject{{"date", day},
                                   {"kind", kind},
                                   {"category", category},
                                   {"description", text},
                                   {"status", "APPROVED"},
                                   {"currency", currency},
                                   {"amount", amount},
                                   {"amount_usd", decimalText(base)}});
    };
    for (const QJsonValue &v : server.table(QStringLiteral("expenses"))) {
        const QJsonObject e = v.toObject();
        if (!ofBusiness(e, business) || !expenseCounts(e)) continue;
        const QString day = dayOf(e, "expense_date");
        if (!span.holds(day)) continue;
        QJsonValue text = e.value(QStringLiteral("vendor"));
        if (text.toString().isEmpty()) text = e.value(QStringLiteral("note"));
        add(day, "EXPENSE", e.value(QStringLiteral("category_name")), text,
            e.value(QStringLiteral("currency")),
            decimalText(decimalOf(e.value(QStringLiteral("amount")))),
            expenseBase(server, business, e));
    }
    for (const QJsonValue &v : server.table(QStringLiteral("service_expenses"))) {
        const QJsonObject e = v.toObject();
        if (!ofBusiness(e, business) || !expenseCounts(e) || madeByUsage(e)) continue;
        const QString day = dayOf(e, "created_at");
        if (!span.holds(day)) continue;
        add(day, "SERVICE_EXPENSE", e.value(QStringLiteral("category_name")),
            e.value(QStringLiteral("description")), e.value(QStringLiteral("currency")),
            decimalText(decimalOf(e.value(QStringLiteral("amount")))),
            expenseBase(server, business, e));
    }
    // Costs are summed per usage in one pass, so each usage below needs a single lookup instead of
    // another scan of the lines. Lines of all businesses are included; the usage loop does the
    // filtering. A usage without lines is still listed, with a default cost.
    QHash<qint64, Decimal> usageCost;
    for (const QJsonValue &v : server.table(QStringLiteral("service_usage_lines"))) {
        const QJsonObject line = v.toObject();
        usageCost[idOf(line.value(QStringLiteral("usage")))] += usageLineCost(line);
    }
    const QString base = baseCurrencyOf(server, business);
    for (const QJsonValue &v : server.table(QStringLiteral("service_usages"))) {
        const QJsonObject u = v.toObject();
        if (!ofBusiness(u, business) || !expenseCounts(u)) continue;
        const QString day = dayOf(u, "performed_at");
        if (!span.holds(day)) continue;
        const Decimal cost = usageCost.value(idOf(u.value(QStringLiteral("id"))));
        add(day, "PRODUCT_EXPENSE", QStringLiteral("Products used"),
            u.value(QStringLiteral("title")), base, decimalText(cost), cost);
    }
    return rows;
}

// Any kind other than the two named ones goes to productExpenses, so a new kind added in
// spendingRows needs its own branch here.
Spending spending(DemoServer &server, qint64 business, const Span &span)
{
    Spending out;
    for (const QJsonObject &row : spendingRows(server, business, span)) {
        const QString kind = row.value(QStringLiteral("kind")).toString();
        const Decimal base = decimalOf(row.value(QStringLiteral("amount_usd")));
        if (kind == QStringLiteral("EXPENSE"))
            out.expenses += base;
        else if (kind == QStringLiteral("SERVICE_EXPENSE"))
            out.serviceExpenses += base;
        else
            out.productExpenses += base;
    }
    return out;
}

// Adds two sources: lines from service_sale_lines, dated by sold_at, and service lines on approved
// invoices, dated by the invoice day.
Decimal serviceRevenue(DemoServer &server, qint64 business, const Span &span)
{
    Decimal sum;
    for (const QJsonValue &v : server.table(QStringLiteral("service_sale_lines"))) {
        const QJsonObject line = v.toObject();
        if (!ofBusiness(line, business) || !span.holds(dayOf(line, "sold_at"))) continue;
        const Decimal amount = (decimalOf(line.value(QStringLiteral("qty"))) *
                                decimalOf(line.value(QStringLiteral("price_usd"))))
                                   .rounded(2);
        if (amount.isValid()) sum += amount;
    }
    // The service lines of approved invoices.
    QHash<qint64, bool> counted;
    for (const QJsonValue &v : server.table(QStringLiteral("sales"))) {
        const QJsonObject sale = v.toObject();
        if (ofBusiness(sale, business) && saleCounts(sale) && span.holds(saleDay(sale)))
            counted.insert(idOf(sale.value(QStringLiteral("id"))), true);
    }
    for (const QJsonValue &v : server.table(QStringLiteral("sale_items"))) {
        const QJsonObject item = v.toObject();
        if (!counted.contains(idOf(item.value(QStringLiteral("sale"))))) continue;
        const SaleLine line = saleLine(server, business, item);
        if (line.service) sum += line.totalBase;
    }
    return sum;
}

// Entries must be upper case, because purchaseCounts upper-cases the status before looking it up.
const QStringList &countedPurchaseStates()
{
    static const QStringList states{QStringLiteral("APPROVED"), QStringLiteral("PARTIAL"),
                                    QStringLiteral("RECEIVED")};
    return states;
}

// Describes the rule of purchaseCounts in words. Nothing ties the two together, so a change to the
// states or to the ORDER test needs a change here too.
QString countedPurchaseText()
{
    return QStringLiteral("Approved invoices, received or not; drafts, orders and cancelled "
                          "documents are left out");
}

// The document type is tested first, so an order stays out even when its status is APPROVED.
bool purchaseCounts(const QJsonObject &purchase)
{
    if (upper(purchase.value(QStringLiteral("document_type"))) == QStringLiteral("ORDER"))
        return false;
    return countedPurchaseStates().contains(upper(purchase.value(QStringLiteral("status"))));
}

// A purchase without created_at is dated relative to today: days_ago of 3 means three days back,
// and a missing value means today. Such a purchase therefore moves along with the calendar.
QString purchaseDay(const QJsonObject &purchase)
{
    const QString given = purchase.value(QStringLiteral("created_at")).toString();
    if (!given.isEmpty()) return given.left(10);
    const int daysAgo = purchase.value(QStringLiteral("days_ago")).toInt();
    return QDate::currentDate().addDays(-daysAgo).toString(Qt::ISODate);
}

// key names the plain amount and its stored base twin, such as grand_total and grand_total_base.
// Unlike in expenseBase, a non-empty stored string wins whatever the currency; conversion is the
// fallback.
Decimal purchaseBase(DemoServer &server, qint64 business, const QJsonObject &purchase,
                     const char *key)
{
    const QString k = QString::fromLatin1(key);
    const QJsonValue stored = purchase.value(k + QStringLiteral("_base"));
    if (stored.isString() && !stored.toString().isEmpty()) return decimalOf(stored);
    return inBase(server, business, decimalOf(purchase.value(k)),
                  upper(purchase.value(QStringLiteral("currency"))))
        .rounded(2);
}

// Total, paid and balance are each read from their own field; balance is not derived as total
// minus paid.
PurchaseFigures purchaseFigures(DemoServer &server, qint64 business, const Span &span)
{
    PurchaseFigures out;
    for (const QJsonValue &v : server.table(QStringLiteral("purchases"))) {
        const QJsonObject p = v.toObject();
        if (!ofBusiness(p, business) || !purchaseCounts(p) || !span.holds(purchaseDay(p))) continue;
        out.total += purchaseBase(server, business, p, "grand_total");
        out.paid += purchaseBase(server, business, p, "paid_amount");
        out.balance += purchaseBase(server, business, p, "balance_amount");
        ++out.count;
    }
    return out;
}

// Changes an account's balance and records the matching transaction. All checks come before the
// first write, so a false return for a missing account, another business's account or an invalid
// amount leaves the tables untouched. Example: a balance of 100 and an amount of 30 end at 130 for
// Flow::In and at 70 otherwise.
bool moveMoney(DemoServer &server, qint64 business, qint64 accountId, Flow flow, Decimal amount,
               const QString &note, const QJsonValue &counterparty, const QJsonValue &reference)
{
    auto account = server.row(QStringLiteral("money_accounts"), accountId);
    if (!account || !ofBusiness(*account, business) || !amount.isValid()) return false;
    const bool in = flow == Flow::In;
    const Decimal balance = decimalOf(account->value(QStringLiteral("balance")));
    account->insert(QStringLiteral("balance"),
                    decimalText(in ? balance + amount : balance - amount));
    server.putRow(QStringLiteral("money_accounts"), *account);
    // Both account fields start as null, and the one on the moving side is filled in below. A
    // reference that is not a string is stored as an empty one.
    QJsonObject txn{{"business", business},
                    {"txn_type", in ? "RECEIPT" : "PAYMENT"},
                    {"status", "APPROVED"},
                    {"from_account", QJsonValue()},
                    {"to_account", QJsonValue()},
                    {"counterparty_name", counterparty},
                    {"reference", reference.isString() ? reference : QJsonValue(QString())},
                    {"note", note},
                    {"created_at", QDateTime::currentDateTimeUtc().toString(Qt::ISODate)},
                    {"approved_at", QDateTime::currentDateTimeUtc().toString(Qt::ISODate)}};
    // The side completes the key names: incoming money fills to_account, to_account_name,
    // amount_to and currency_to, outgoing money the from counterparts.
    const QString side = in ? QStringLiteral("to") : QStringLiteral("from");
    txn.insert(side + QStringLiteral("_account"), accountId);
    txn.insert(side + QStringLiteral("_account_name"), account->value(QStringLiteral("name")));
    txn.insert(QStringLiteral("amount_") + side, decimalText(amount));
    txn.insert(QStringLiteral("currency_") + side,
               upper(account->value(QStringLiteral("currency"))));
    server.putRow(QStringLiteral("money_transactions"), txn);
    return true;
}

} // namespace mirvanto::demo::books
