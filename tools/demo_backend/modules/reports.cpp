// Financial reports of the demo business, made from the seeded invoices, payments, purchases,
// money accounts and products: the report list, each report for a period and branch, and its
// XLSX or PDF export.
#include "../demo_server.h"
#include "books.h"
#include "inventory_stock.h"
#include "workbook_numbers.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <xlsxwriter.h>

#include <algorithm>
#include <cmath>

using mirvanto::Decimal;
using mirvanto::demo::DemoServer;
using mirvanto::demo::idOf;
namespace books = mirvanto::demo::books;

namespace {

Decimal num(const QJsonValue &v)
{
    return mirvanto::demo::decimalOf(v);
}

// Amounts go into the report rows as text rather than as JSON numbers, so cents never pass through
// a double. num() reads that text back wherever a finished row is added up again, as in total().
QString money(Decimal v)
{
    return mirvanto::demo::decimalText(v);
}

Decimal dec(qint64 whole)
{
    return Decimal::fromInt(whole);
}

// A share given in hundredths (62: 0.62).
Decimal share(qint64 hundredths)
{
    // The second argument is the number of decimals, so 62 becomes exactly 0.62 in decimal
    // arithmetic, with no binary fraction involved.
    return Decimal::fromMinorUnits(hundredths, 2);
}

// The dates and branch that one request asks for. Both dates belong to the period, and branch 0
// stands for every branch.
struct Period
{
    QDate start;
    QDate end;
    qint64 branch = 0;
};

// Reads the period from the query and fills the gaps. The end is settled first because the default
// start depends on it: with only end_date=2024-03-18 the period runs from 2024-03-01 to
// 2024-03-18. A date that is not in ISO form counts as missing, and a missing or non-numeric
// branch becomes 0, which means all of them.
Period periodOf(const httplib::Request &req)
{
    const QUrlQuery q = DemoServer::query(req);
    Period p;
    p.start = QDate::fromString(q.queryItemValue(QStringLiteral("start_date")), Qt::ISODate);
    p.end = QDate::fromString(q.queryItemValue(QStringLiteral("end_date")), Qt::ISODate);
    if (!p.end.isValid()) p.end = QDate::currentDate();
    if (!p.start.isValid()) p.start = QDate(p.end.year(), p.end.month(), 1);
    p.branch = q.queryItemValue(QStringLiteral("branch")).toLongLong();
    return p;
}

// One entry of the report list. The key is both the path segment in the address and the value that
// Books::report() compares against, so the two must be spelled alike.
struct ReportInfo
{
    const char *key;
    const char *title;
    // When false, the report still appears in the list, but opening it answers 403 and exporting
    // it answers 404.
    bool available;
};

// The list request returns these in this order. A new available entry also needs its own branch in
// Books::report(); without one the answer carries the title but no sections and no summary.
const ReportInfo kReports[] = {
    {"profit-loss", "Profit & Loss", true},
    {"financial-position", "Financial Position", true},
    {"trial-balance", "Trial Balance", true},
    {"general-ledger", "General Ledger", true},
    {"cash-bank", "Cash & Bank", true},
    {"sales", "Sales by Customer", true},
    {"purchases-payables", "Purchases & Payables", true},
    {"inventory", "Inventory Valuation", true},
    {"fixed-assets", "Fixed Assets Register", false},
    {"expenses", "Expenses", true},
};

// One row of a statement. The amount is a JSON value so that heading rows can pass an empty string
// where the others pass money text. The row type tells headings, details, subtotals and totals
// apart for whoever draws the statement.
QJsonObject line(const QString &account, const QJsonValue &amount, const char *type = "detail")
{
    return QJsonObject{{"account", account}, {"amount_usd", amount}, {"row_type", type}};
}

// A titled table. The columns are headings, not keys: cellOf() turns each heading into a key and
// looks that up in the row, so a heading has to reduce to a key the rows really have. Rows may
// hold more keys than there are columns, which lets one list of rows serve several tables.
QJsonObject section(const QString &title, const QStringList &columns, const QJsonArray &rows)
{
    return QJsonObject{
        {"title", title}, {"columns", QJsonArray::fromStringList(columns)}, {"rows", rows}};
}

// A money figure for the top of the report, sent as text. The detail is left out of the object
// when there is none.
QJsonObject summary(const QString &label, Decimal value, const QString &detail = {})
{
    QJsonObject item{{"label", label}, {"value", money(value)}};
    if (!detail.isEmpty()) item.insert("detail", detail);
    return item;
}

// The same for a plain count, sent as a JSON number with a "kind" so a reader does not format it
// as money. Detail and kind have no defaults here, which keeps calls with two or three arguments
// on the money overload.
QJsonObject summary(const QString &label, qsizetype count, const QString &detail, const char *kind)
{
    QJsonObject item{{"label", label}, {"value", qint64(count)}, {"kind", kind}};
    if (!detail.isEmpty()) item.insert("detail", detail);
    return item;
}

// Works out one report for one period from the server's tables. Nothing is cached: each method
// reads the tables again when called, so a report shows the data as it is at that request.
// Wherever a business id is needed here, it is 1.
class Books
{
public:
    Books(DemoServer &server, const Period &period)
        : m_server(server)
        , m_period(period)
    {}

    // An id without a row in the branches table gives "Main Store", so a report cell is not left
    // blank by a missing branch row.
    QString branchName(qint64 id) const
    {
        const auto row = m_server.row(QStringLiteral("branches"), id);
        return row ? row->value(QStringLiteral("name")).toString() : QStringLiteral("Main Store");
    }

    // `amount` of `code` in the business's base, rounded to the cent.
    Decimal inBase(Decimal amount, const QString &code) const
    {
        // The code is put in upper case first, so the lookup does not depend on how a row spells
        // it. Inside this class this method hides the free inBase() further down, which relabels a
        // finished report instead of converting an amount.
        return books::inBase(m_server, 1, amount, code.toUpper()).rounded(2);
    }

    books::Span span() const { return books::Span{m_period.start, m_period.end}; }

    // Takes a plain date or a full timestamp. Only the first ten characters are read, so
    // 2024-03-31T18:45:00 counts as 2024-03-31 and still falls inside a period ending that day.
    // Both ends are included, and text that is not a date is outside every period.
    bool inPeriod(const QString &day) const
    {
        const QDate d = QDate::fromString(day.left(10), Qt::ISODate);
        return d.isValid() && d >= m_period.start && d <= m_period.end;
    }

    // With no branch chosen everything passes, including rows whose branch differs from row to
    // row.
    bool inBranch(const QJsonValue &branch) const
    {
        return m_period.branch == 0 || idOf(branch) == m_period.branch;
    }

    // One counted invoice with its lines and payments already added up. Total and paid are in the
    // base currency, while currency names the one the invoice itself was written in, so the two
    // must not be read together.
    struct Sale
    {
        QString date;
        QString number;
        QString customer;
        QString branch;
        QString status;
        QString currency;
        Decimal total;
        // Not more than the total, see sales(). Total minus paid is therefore the amount
        // outstanding and does not go below zero.
        Decimal paid;
    };

    // The invoices behind revenue, receivables, the ledger and the sales report. Lines and
    // payments are first summed per sale id in one pass over each table, then every invoice looks
    // up its two sums. That avoids searching both tables again for each invoice. The result keeps
    // the order of the sales table.
    QList<Sale> sales() const
    {
        // Built from the lines of every sale, whatever its date. The period and branch are tested
        // later on the invoice itself, and sums of invoices left out there are simply not looked
        // up.
        QHash<qint64, Decimal> totals;
        for (const QJsonValue &v : m_server.table(QStringLiteral("sale_items"))) {
            const QJsonObject item = v.toObject();
            totals[idOf(item.value("sale"))] += books::saleLine(m_server, 1, item).totalBase;
        }
        QHash<qint64, Decimal> paid;
        for (const QJsonValue &v : m_server.table(QStringLiteral("sale_payment_lines"))) {
            const QJsonObject p = v.toObject();
            paid[idOf(p.value("sale"))] += books::salePaymentBase(p);
        }
        QList<Sale> out;
        for (const QJsonValue &v : m_server.table(QStringLiteral("sales"))) {
            const QJsonObject s = v.toObject();
            if (!books::saleCounts(s)) continue;
            // The day comes from the shared books rule and serves both the period test and the
            // printed date, so a listed invoice shows a date inside the period.
            const QString day = books::saleDay(s);
            if (!inPeriod(day) || !inBranch(s.value("branch"))) continue;
            const qint64 id = idOf(s.value("id"));
            Sale sale;
            sale.date = day.left(10);
            sale.number = s.value("invoice_no").toString();
            // The default applies when the field is missing or not text. A name stored as an empty
            // string stays empty.
            sale.customer = s.value("customer_name").toString(QStringLiteral("Walk-in Customer"));
            sale.branch = branchName(idOf(s.value("branch")));
            sale.status = s.value("status").toString();
            sale.currency =
                s.value("currency").toString(mirvanto::demo::baseCurrencyOf(m_server, 1));
            // An invoice without lines has no entry in the hash and gets a zero total.
            sale.total = totals.value(id);
            // Caps the payments at the invoice total: with 100.00 invoiced and 120.00 paid, paid
            // becomes 100.00 and nothing is outstanding. Without the cap the overpayment would
            // show as a negative receivable.
            sale.paid = std::min(sale.total, paid.value(id));
            out.push_back(sale);
        }
        return out;
    }

    // Adds up the same invoices that the sales report lists, so "Net revenue" in the profit
    // statement equals "Net sales" there for the same period and branch.
    Decimal revenue() const
    {
        Decimal sum;
        for (const Sale &s : sales())
            sum += s.total;
        return sum;
    }

    // What the period's approved expenses of every kind cost.
    books::Spending spending() const { return books::spending(m_server, 1, span()); }

    // The money accounts of the chosen branch. closing_balance stays in the account's own
    // currency, and balance_usd holds the same balance converted to the base. The "_usd" in a key
    // marks a base amount whatever the base is; the free inBase() adds the properly named key at
    // the end.
    QJsonArray accounts() const
    {
        QJsonArray rows;
        for (const QJsonValue &v : m_server.table(QStringLiteral("money_accounts"))) {
            const QJsonObject a = v.toObject();
            if (!inBranch(a.value("branch"))) continue;
            QString type = a.value("type").toString();
            // CASH is reported under the name CASH_DRAWER; other types pass through as stored.
            if (type == QLatin1String("CASH")) type = QStringLiteral("CASH_DRAWER");
            const QString currency = a.value("currency").toString();
            const Decimal balance = num(a.value("balance"));
            rows.push_back(QJsonObject{{"account", a.value("name")},
                                       {"branch", branchName(idOf(a.value("branch")))},
                                       {"type", type},
                                       {"currency", currency},
                                       {"closing_balance", money(balance)},
                                       {"balance_usd", money(inBase(balance, currency))}});
        }
        return rows;
    }

    // The period's counted purchase invoices (the purchases list's rule): each one, or those
    // that still owe something.
    QJsonArray payables(bool outstandingOnly) const
    {
        QJsonArray rows;
        for (const QJsonValue &v : m_server.table(QStringLiteral("purchases"))) {
            const QJsonObject p = v.toObject();
            if (idOf(p.value("business")) != 1 || !books::purchaseCounts(p)) continue;
            const QDate day = QDate::fromString(books::purchaseDay(p), Qt::ISODate);
            if (!span().holds(books::purchaseDay(p))) continue;
            const QString currency =
                p.value("currency").toString(mirvanto::demo::baseCurrencyOf(m_server, 1));
            // The balance is kept twice: in the purchase's own currency for the "Outstanding
            // Amount" column, and in the base currency for the totals and for deciding whether
            // anything is still owed.
            const Decimal native = num(p.value("balance_amount"));
            const Decimal balance = books::purchaseBase(m_server, 1, p, "balance_amount");
            // Drops settled purchases, and also those with a balance below zero, so the schedule
            // lists only money the business owes.
            if (outstandingOnly && !balance.isPositive()) continue;
            const QString number = p.value("po_number").toString();
            // The two lists need different columns. The schedule sets the due date 30 days after
            // the purchase day, so 2024-03-18 falls due on 2024-04-17. It carries the balance
            // under two keys because one report heads the column "Outstanding (USD)" and another
            // "Remaining (USD)", and each heading is looked up as its own key.
            if (outstandingOnly)
                rows.push_back(QJsonObject{{"supplier", p.value("supplier_name")},
                                           {"purchase_number", number},
                                           {"due_date", day.addDays(30).toString(Qt::ISODate)},
                                           {"currency", currency},
                                           {"outstanding_amount", money(native)},
                                           {"outstanding_usd", money(balance)},
                                           {"remaining_usd", money(balance)}});
            else
                rows.push_back(QJsonObject{
                    {"date", day.toString(Qt::ISODate)},
                    {"supplier", p.value("supplier_name")},
                    {"purchase_number", number},
                    {"status", p.value("payment_status")},
                    {"total_usd", money(books::purchaseBase(m_server, 1, p, "grand_total"))}});
        }
        return rows;
    }

    // Stock at average cost, as the balances and the inventory dashboard hold it: each product
    // with stock, over every warehouse, its value rounded to the cent. `shown` rows at most,
    // the dearest first; the total counts them all.
    struct Stock
    {
        // At most `shown` entries, while the two fields below cover every product with stock. Take
        // totals from there, not by adding up these rows.
        QJsonArray rows;
        Decimal total;
        qsizetype products = 0;
    };
    Stock stock(qsizetype shown = 200) const
    {
        // Collected once before the product loop, since each product is then looked up in every
        // one of these warehouses.
        QList<qint64> warehouses;
        for (const QJsonValue &v : m_server.table(QStringLiteral("warehouses")))
            if (idOf(v.toObject().value("business")) == 1)
                warehouses.push_back(idOf(v.toObject().value("id")));
        QList<QPair<Decimal, QJsonObject>> held;
        Stock out;
        for (const QJsonObject &p : mirvanto::demo::inventoryProducts(m_server, 1)) {
            double qty = 0;
            // A warehouse that holds no stock figure for the product adds 0, so the sum works for
            // products kept in only some of them.
            for (const qint64 w : std::as_const(warehouses))
                qty += mirvanto::demo::inventoryStock(m_server, idOf(p.value("id")), w).value_or(0);
            // Written as a negated test so that a quantity that is not a number is skipped as
            // well, along with zero and negative stock.
            if (!(qty > 0)) continue;
            const Decimal units = Decimal::fromDouble(qty).value_or(Decimal());
            const Decimal cost = num(p.value("avg_cost"));
            // Rounded per product before it is added, so the total equals the sum of the printed
            // values. 2.5 units at 1.333 make 3.3325, which is listed and added as 3.33.
            const Decimal value = (units * cost).rounded(2);
            out.total += value;
            ++out.products;
            held.push_back({value, QJsonObject{{"product", p.value("name")},
                                               {"warehouse", "All warehouses"},
                                               {"quantity_on_hand", units.fixed(3)},
                                               {"weighted_average_cost", money(cost)},
                                               {"valuation_usd", money(value)}}});
        }
        // Sorting comes before the cut below, otherwise the limit would keep the first products
        // instead of the dearest. The stable sort leaves products of equal value in the order they
        // were read.
        std::stable_sort(held.begin(), held.end(),
                         [](const auto &a, const auto &b) { return a.first > b.first; });
        // The smaller of the two bounds the loop, so a short stock list is not read past its end.
        // With shown set to 0 no rows come out but the total is still complete, which is how the
        // trial balance uses it.
        for (qsizetype i = 0; i < std::min(shown, held.size()); ++i)
            out.rows.push_back(held.at(i).second);
        return out;
    }

    // The business's fixed assets still held, at their carrying amounts.
    QJsonArray assetsHeld() const
    {
        QJsonArray rows;
        for (const QJsonValue &v : m_server.table(QStringLiteral("fixed_assets"))) {
            const QJsonObject a = v.toObject();
            const QString status = a.value("status").toString();
            // An asset that was disposed of, written off or reversed is no longer held, so its
            // carrying amount must not count towards total assets.
            if (idOf(a.value("business")) != 1 || status == QLatin1String("DISPOSED") ||
                status == QLatin1String("WRITTEN_OFF") || status == QLatin1String("REVERSED"))
                continue;
            if (!inBranch(a.value("branch"))) continue;
            rows.push_back(
                QJsonObject{{"name", a.value("name")},
                            {"carrying_amount", money(num(a.value("carrying_amount")))}});
        }
        return rows;
    }

    // Sums one money column of finished rows by reading their text back, so a total taken this way
    // matches what the rows print.
    static Decimal total(const QJsonArray &rows, const char *key)
    {
        Decimal sum;
        for (const QJsonValue &v : rows)
            sum += num(v.toObject().value(QLatin1String(key)));
        return sum;
    }

    // Builds the whole answer for one key: a few summary figures and one or more tables. Each
    // branch fills the same two arrays and the common part at the end wraps them up with the title
    // and filters. Amounts are still labelled USD here; the handlers pass the result through the
    // free inBase() before it is sent or exported.
    QJsonObject report(const QString &key) const
    {
        QJsonArray summaryItems;
        QJsonArray sections;
        // The title comes from the report list. A key that is not in it would become its own
        // title, but the handlers turn such keys away beforehand.
        const QString title = [&] {
            for (const ReportInfo &r : kReports)
                if (key == QLatin1String(r.key)) return QString::fromLatin1(r.title);
            return key;
        }();
        if (key == QLatin1String("profit-loss")) {
            const Decimal rev = revenue();
            // Cost of sales is a fixed 62% of revenue, not a sum of purchase costs. Revenue of
            // 1000.00 gives a cost of 620.00 and a gross profit of 380.00. The trial balance
            // repeats this formula, so change both together or the two reports will disagree.
            const Decimal cost = (rev * share(62)).rounded(2);
            const Decimal gross = rev - cost;
            // Every approved expense of the period, as the Expenses report lists them.
            const books::Spending spent = spending();
            // The three kinds of spending are printed on their own lines below, and this is their
            // joint total. With a gross profit of 380.00 and 150.00 spent, the profit is 230.00.
            const Decimal ops = spent.total();
            const Decimal profit = gross - ops;
            // Costs are passed with a minus sign, so the detail lines add up to the subtotals
            // beneath them as they are printed. The summary further down shows operating expenses
            // as a positive figure.
            sections.push_back(section(
                QStringLiteral("Statement of Profit or Loss"), {"Account", "Amount (USD)"},
                QJsonArray{line("Revenue", QString(), "heading"), line("Sales revenue", money(rev)),
                           line("Net revenue", money(rev), "subtotal"),
                           line("Less: Cost of sales", money(-cost)),
                           line("Gross profit", money(gross), "subtotal"),
                           line("Operating expenses", QString(), "heading"),
                           line("Less: Expenses", money(-spent.expenses)),
                           line("Less: Service expenses", money(-spent.serviceExpenses)),
                           line("Less: Product expenses", money(-spent.productExpenses)),
                           line("Total operating expenses", money(-ops), "subtotal"),
                           line("Profit for the period", money(profit), "total")}));
            summaryItems = {summary("Net revenue", rev), summary("Gross profit", gross),
                            summary("Operating expenses", ops,
                                    QStringLiteral("Approved expenses, service expenses and "
                                                   "product expenses of the period")),
                            summary("Profit for the period", profit)};
        } else if (key == QLatin1String("financial-position")) {
            const QJsonArray cash = accounts();
            const QJsonArray pay = payables(true);
            const Stock held = stock();
            // A reference into `held`, which therefore has to stay alive until the sections are
            // built.
            const QJsonArray &inv = held.rows;
            QJsonArray receivables;
            Decimal receivable;
            for (const Sale &s : sales())
                if ((s.total - s.paid).isPositive() && receivables.size() < 25) {
                    receivables.push_back(
                        QJsonObject{{"customer", s.customer},
                                    {"invoice_number", s.number},
                                    {"outstanding_usd", money(s.total - s.paid)}});
                    receivable += s.total - s.paid;
                }
            const QJsonArray ppe = assetsHeld();
            const Decimal cashTotal = total(cash, "balance_usd");
            // Taken from the stock total and not from the listed rows, since the list stops at 200
            // products and the statement must value all of them.
            const Decimal invTotal = held.total;
            const Decimal ppeTotal = total(ppe, "carrying_amount");
            // payables(true) leaves out settled purchases, so this adds up just the open balances,
            // already converted to the base.
            const Decimal payTotal = total(pay, "remaining_usd");
            const Decimal current = cashTotal + receivable + invTotal;
            // Trade payables are the single liability in this statement, so net assets are these
            // assets less that one figure. For example, 5000.00 of current assets, 2000.00 of
            // equipment and 1500.00 owed give net assets of 5500.00.
            const Decimal assets = current + ppeTotal;
            const Decimal liabilities = payTotal;
            sections.push_back(section(
                QStringLiteral("Statement of Financial Position"), {"Account", "Amount (USD)"},
                QJsonArray{line("Current assets", QString(), "heading"),
                           line("Cash and cash equivalents", money(cashTotal)),
                           line("Trade receivables", money(receivable)),
                           line("Inventory", money(invTotal)),
                           line("Total current assets", money(current), "subtotal"),
                           line("Non-current assets", QString(), "heading"),
                           line("Property, plant and equipment", money(ppeTotal)),
                           line("Total non-current assets", money(ppeTotal), "subtotal"),
                           line("Total assets", money(assets), "total"),
                           line("Liabilities", QString(), "heading"),
                           line("Trade payables", money(payTotal)),
                           line("Total liabilities", money(liabilities), "subtotal"),
                           line("Net assets", money(assets - liabilities), "total")}));
            sections.push_back(section("Cash and Cash Equivalents",
                                       {"Account", "Branch", "Currency", "Balance (USD)"}, cash));
            sections.push_back(section("Trade Receivables",
                                       {"Customer", "Invoice Number", "Outstanding (USD)"},
                                       receivables));
            sections.push_back(
                section("Inventory Valuation", {"Product", "Warehouse", "Valuation (USD)"}, inv));
            sections.push_back(
                section("Property, Plant and Equipment", {"Name", "Carrying Amount"}, ppe));
            sections.push_back(
                section("Trade Payables", {"Supplier", "Purchase Number", "Remaining (USD)"}, pay));
            summaryItems = {
                summary("Non-current assets", ppeTotal), summary("Total current assets", current),
                summary("Total assets", assets), summary("Total liabilities", liabilities),
                summary("Net assets", assets - liabilities)};
        } else if (key == QLatin1String("trial-balance")) {
            const Decimal rev = revenue();
            QJsonArray rows;
            // Adds one account line. A call gives the amount on one side and an empty Decimal on
            // the other, and the side that is filled with a positive debit decides the normal
            // balance shown.
            const auto tb = [&](const char *code, const char *name, Decimal debit, Decimal credit) {
                rows.push_back(
                    QJsonObject{{"code", code},
                                {"account", name},
                                {"debit_usd", money(debit)},
                                {"credit_usd", money(credit)},
                                {"normal_balance", debit.isPositive() ? "DEBIT" : "CREDIT"}});
            };
            const Decimal cash = total(accounts(), "balance_usd");
            const books::Spending spent = spending();
            tb("1000", "Cash and bank", cash, {});
            // Zero rows asked for, because only the total value is needed here.
            tb("1200", "Inventory", stock(0).total, {});
            tb("2000", "Trade payables", {}, total(payables(true), "remaining_usd"));
            tb("4000", "Sales revenue", {}, rev);
            // The same 62% of revenue as in the profit statement, rounded the same way, so both
            // reports show one cost of sales.
            tb("5000", "Cost of sales", (rev * share(62)).rounded(2), {});
            tb("6000", "Expenses", spent.expenses, {});
            tb("6100", "Service expenses", spent.serviceExpenses, {});
            tb("6200", "Product expenses", spent.productExpenses, {});
            sections.push_back(section(
                "Trial Balance",
                {"Code", "Account", "Debit (USD)", "Credit (USD)", "Normal Balance"}, rows));
            summaryItems = {
                summary("Accounts", rows.size(), QStringLiteral("Accounts with activity"), "count"),
                summary("Total debits", total(rows, "debit_usd")),
                summary("Total credits", total(rows, "credit_usd"))};
        } else if (key == QLatin1String("general-ledger")) {
            QJsonArray rows;
            Decimal balance;
            for (const Sale &s : sales()) {
                if (rows.size() >= 120) break;
                // A running balance: each invoice adds its credit, so 100.00 followed by 50.00
                // shows 100.00 and then 150.00. It is also the "Closing balance" of the summary,
                // which therefore matches the last row listed.
                balance += s.total;
                rows.push_back(QJsonObject{{"date", s.date},
                                           {"reference", s.number},
                                           {"account", "Sales revenue"},
                                           {"branch", s.branch},
                                           {"description", "Sale to " + s.customer},
                                           {"debit_usd", "0.00"},
                                           {"credit_usd", money(s.total)},
                                           {"balance_usd", money(balance)}});
            }
            sections.push_back(section("Sales revenue (4000)",
                                       {"Date", "Reference", "Account", "Branch", "Description",
                                        "Debit (USD)", "Credit (USD)", "Balance (USD)"},
                                       rows));
            sections.push_back(section("Cash and bank (1000)", {"Date", "Reference"}, {}));
            summaryItems = {summary("Entries", rows.size(), {}, "count"),
                            summary("Closing balance", balance)};
        } else if (key == QLatin1String("cash-bank")) {
            const QJsonArray cash = accounts();
            sections.push_back(section(
                "Cash and Bank Balances",
                {"Account", "Branch", "Type", "Currency", "Closing Balance", "Balance (USD)"},
                cash));
            summaryItems = {
                summary("Total cash and bank", total(cash, "balance_usd")),
                summary("Accounts", cash.size(), QStringLiteral("Money accounts"), "count")};
        } else if (key == QLatin1String("sales")) {
            // Grouped by customer name, so all sales without a recorded name come together under
            // "Walk-in Customer". Each entry holds the sum of the totals and the number of
            // invoices.
            QHash<QString, QPair<Decimal, int>> byCustomer;
            QJsonArray invoices;
            Decimal rev;
            for (const Sale &s : sales()) {
                // The first invoice of a customer creates an entry with a zero sum and a zero
                // count, so no separate check for a new name is needed.
                auto &entry = byCustomer[s.customer];
                entry.first += s.total;
                entry.second += 1;
                rev += s.total;
                invoices.push_back(QJsonObject{{"date", s.date},
                                               {"invoice_number", s.number},
                                               {"customer", s.customer},
                                               {"branch", s.branch},
                                               {"status", s.status},
                                               {"currency", s.currency},
                                               {"description", "Sales invoice " + s.number},
                                               {"total_usd", money(s.total)},
                                               {"outstanding_usd", money(s.total - s.paid)}});
            }
            // A QHash has no useful order and cannot be sorted, so its entries are copied into a
            // list and ranked there, highest total first.
            QList<QPair<QString, QPair<Decimal, int>>> ranked;
            for (auto it = byCustomer.begin(); it != byCustomer.end(); ++it)
                ranked.push_back({it.key(), it.value()});
            std::sort(ranked.begin(), ranked.end(),
                      [](const auto &a, const auto &b) { return a.second.first > b.second.first; });
            QJsonArray rows;
            for (const auto &[name, figures] : ranked)
                rows.push_back(QJsonObject{{"customer", name},
                                           {"total_usd", money(figures.first)},
                                           {"sales_count", figures.second}});
            sections.push_back(
                section("Revenue by Customer", {"Customer", "Total (USD)", "Sales Count"}, rows));
            sections.push_back(
                section("Sales Invoices",
                        {"Date", "Invoice Number", "Customer", "Branch", "Status", "Currency",
                         "Description", "Total (USD)", "Outstanding (USD)"},
                        invoices));
            // The average guards against a period without invoices, where the division would be by
            // zero, and shows zero then. Otherwise it is rounded to the cent: 100.00 over 3
            // invoices gives 33.33.
            summaryItems = {
                summary("Net sales", rev), summary("Invoices", invoices.size(), {}, "count"),
                summary("Customers", rows.size(), {}, "count"),
                summary("Average invoice",
                        invoices.isEmpty() ? Decimal() : (rev / dec(invoices.size())).rounded(2))};
        } else if (key == QLatin1String("purchases-payables")) {
            // The same method is run twice: once for every counted purchase of the period, once
            // for those with money still owed. A partly paid purchase appears in both lists.
            const QJsonArray bought = payables(false);
            const QJsonArray owed = payables(true);
            sections.push_back(
                section("Purchase Invoices",
                        {"Date", "Supplier", "Purchase Number", "Status", "Total (USD)"}, bought));
            sections.push_back(section("Accounts Payable Schedule",
                                       {"Supplier", "Purchase Number", "Due Date", "Currency",
                                        "Outstanding Amount", "Outstanding (USD)"},
                                       owed));
            // The purchases list's figures of the same period, by the same rule.
            const books::PurchaseFigures figures = books::purchaseFigures(m_server, 1, span());
            summaryItems = {
                summary("Purchase Invoices", figures.total, books::countedPurchaseText()),
                summary("Outstanding payables", figures.balance, books::countedPurchaseText()),
                summary("Suppliers owed", owed.size(), {}, "count")};
        } else if (key == QLatin1String("inventory")) {
            const Stock held = stock();
            const QJsonArray &rows = held.rows;
            QJsonArray low;
            // The quantity is read back from its printed text with three decimals. Low means below
            // 10, so 9.999 units are listed and exactly 10 are not.
            for (const QJsonValue &v : rows)
                if (num(v.toObject().value("quantity_on_hand")) < dec(10)) low.push_back(v);
            sections.push_back(section("Inventory Valuation by Product",
                                       {"Product", "Warehouse", "Quantity On Hand",
                                        "Weighted Average Cost", "Valuation (USD)"},
                                       rows));
            sections.push_back(
                section("Low Stock Items", {"Product", "Warehouse", "Quantity On Hand"}, low));
            summaryItems = {summary("Inventory value", held.total,
                                    QStringLiteral("Stock at average cost in every warehouse")),
                            summary("Products", held.products, {}, "count"),
                            summary("Low stock", low.size(), {}, "count")};
        } else if (key == QLatin1String("expenses")) {
            QJsonArray rows;
            Decimal sum;
            // The rows come ready made from the shared books code. Their amount_usd is added up
            // here, so the summary figure always equals the sum of the listed column.
            for (const QJsonObject &row : books::spendingRows(m_server, 1, span())) {
                rows.push_back(row);
                sum += num(row.value("amount_usd"));
            }
            sections.push_back(section(
                "Expenses",
                {"Date", "Category", "Description", "Status", "Currency", "Amount", "Amount (USD)"},
                rows));
            summaryItems = {summary("Approved expenses", sum,
                                    QStringLiteral("Approved expenses, service expenses and "
                                                   "product expenses of the period"))};
        }
        // These are the dates after defaults were applied, not the raw query, so a reader sees
        // which period was really used. The PDF prints its period line from here.
        QJsonObject filters{{"start_date", m_period.start.toString(Qt::ISODate)},
                            {"end_date", m_period.end.toString(Qt::ISODate)}};
        // Named only when one branch was chosen; without it the report covers all branches.
        if (m_period.branch) filters.insert("branch_name", branchName(m_period.branch));
        return QJsonObject{{"report", QJsonObject{{"key", key}, {"title", title}}},
                           {"filters", filters},
                           {"summary", summaryItems},
                           {"sections", sections}};
    }

private:
    // Held by reference, so a Books must not outlive the server. The handlers create it as a
    // temporary for a single report.
    DemoServer &m_server;
    Period m_period;
};

// Finds the value for a column heading by turning the heading into a key: lower case, "&" as
// "and", every other run of characters as one underscore, none at either end. "Balance (USD)"
// becomes balance_usd and "Quantity On Hand" becomes quantity_on_hand. Both exports depend on
// this, so a renamed heading or key must still meet its partner.
QString cellOf(const QJsonObject &row, const QString &column)
{
    QString key = column.toLower();
    key.replace(QLatin1Char('&'), QLatin1String("and"));
    key.replace(QRegularExpression(QStringLiteral("[^a-z0-9]+")), QStringLiteral("_"));
    while (key.startsWith(QLatin1Char('_')))
        key.remove(0, 1);
    while (key.endsWith(QLatin1Char('_')))
        key.chop(1);
    // If the derived key is absent, the heading itself is tried as a key. When that is absent too,
    // the cell comes out empty.
    const QJsonValue v = row.value(key).isUndefined() ? row.value(column) : row.value(key);
    // Counts are JSON numbers and need turning into text, because toString() on a number gives an
    // empty string. Money is already text.
    return v.isDouble() ? QString::number(v.toDouble()) : v.toString();
}

// The report in the business's base: an amount column headed "... (USD)" names the base, and each
// row carries its "_usd" figures under the key that heading reads as too.
QJsonObject inBase(QJsonObject report, const QString &base)
{
    // Nothing to relabel when the base is USD or not known, since the headings and keys already
    // agree.
    if (base.isEmpty() || base == QLatin1String("USD")) return report;
    const QString usdTail = QStringLiteral(" (USD)");
    const QString baseTail = QStringLiteral(" (") + base + QLatin1Char(')');
    const QString baseKey = QLatin1Char('_') + base.toLower();
    QJsonArray sections;
    for (const QJsonValue &v : report.value("sections").toArray()) {
        QJsonObject section = v.toObject();
        QJsonArray columns;
        for (const QJsonValue &c : section.value("columns").toArray()) {
            QString column = c.toString();
            // With EUR as the base, "Amount (USD)" becomes "Amount (EUR)". cellOf() then looks for
            // amount_eur, which is why the rows below need that key as well.
            if (column.endsWith(usdTail)) column = column.chopped(usdTail.size()) + baseTail;
            columns.push_back(column);
        }
        section.insert("columns", columns);
        QJsonArray rows;
        for (const QJsonValue &r : section.value("rows").toArray()) {
            QJsonObject row = r.toObject();
            // The key list is a copy, so adding keys to the row inside the loop does not disturb
            // the loop.
            const QStringList keys = row.keys();
            for (const QString &key : keys)
                if (key.endsWith(QLatin1String("_usd")))
                    row.insert(key.chopped(4) + baseKey, row.value(key));
            rows.push_back(row);
        }
        section.insert("rows", rows);
        sections.push_back(section);
    }
    // Qt's JSON arrays and objects are values, so the loops changed copies. Each level has to be
    // put back into the one above it, and the sections into the report, or the changes would be
    // lost.
    report.insert("sections", sections);
    return report;
}

// Writes one sheet per section to a temporary file and returns its bytes. An empty result means
// that a step failed. The library writes to a path, and the directory is deleted when this
// function ends, so the file has to be read in full before returning.
QByteArray workbook(const QJsonObject &report)
{
    QTemporaryDir dir;
    if (!dir.isValid()) return {};
    const QByteArray path = QFile::encodeName(dir.filePath("report.xlsx"));
    lxw_workbook *book = workbook_new(path.constData());
    if (!book) return {};
    lxw_format *bold = workbook_add_format(book);
    format_set_bold(bold);
    int index = 0;
    for (const QJsonValue &v : report.value("sections").toArray()) {
        const QJsonObject s = v.toObject();
        // Excel allows 31 characters in a sheet name and no two sheets with the same one. The
        // leading number keeps names apart even after the cut: "Statement of Financial Position"
        // becomes "1 Statement of Financial Positi".
        const QString name =
            QStringLiteral("%1 %2").arg(++index).arg(s.value("title").toString()).left(31);
        lxw_worksheet *sheet = workbook_add_worksheet(book, name.toUtf8().constData());
        if (!sheet) continue;
        const QJsonArray columns = s.value("columns").toArray();
        for (int c = 0; c < columns.size(); ++c)
            worksheet_write_string(sheet, 0, lxw_col_t(c),
                                   columns[c].toString().toUtf8().constData(), bold);
        const QJsonArray rows = s.value("rows").toArray();
        // Row 0 holds the headings, so data row r goes to sheet row r + 1. Cells follow the
        // columns and not the keys of the row, so extra keys such as row_type do not reach the
        // sheet.
        for (int r = 0; r < rows.size(); ++r)
            for (int c = 0; c < columns.size(); ++c) {
                const QString cell = cellOf(rows[r].toObject(), columns[c].toString());
                // Amounts and counts are numbers in the sheet, so it can add them up.
                bool number = false;
                const double value = cell.trimmed().toDouble(&number);
                if (number && !cell.trimmed().isEmpty())
                    worksheet_write_number(sheet, lxw_row_t(r + 1), lxw_col_t(c), value, nullptr);
                else
                    worksheet_write_string(sheet, lxw_row_t(r + 1), lxw_col_t(c),
                                           cell.toUtf8().constData(), nullptr);
            }
        // The last column is the count less one. The lower bound of 0 matters for a section
        // without columns, where -1 would turn into a huge value in the unsigned column type.
        worksheet_set_column(sheet, 0, lxw_col_t(std::max<qsizetype>(0, columns.size() - 1)), 20,
                             nullptr);
    }
    // A workbook needs at least one sheet to be a valid file, so a report without sections gets an
    // empty one.
    if (index == 0) workbook_add_worksheet(book, "Report");
    // Closing is what writes the file to disk, and it also frees the book and its formats. The
    // steps below need the finished file, so they cannot move above this line, and `book` must not
    // be used after it.
    if (workbook_close(book) != LXW_NO_ERROR) return {};
    if (!mirvanto::demo::shortenWorkbookNumbers(QString::fromLocal8Bit(path))) return {};
    QFile file(QString::fromLocal8Bit(path));
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll();
}

// A one-page PDF with the report's title, period and the first section's rows as text lines.
QByteArray pdf(const QJsonObject &report)
{
    QStringList lines;
    lines << report.value("report").toObject().value("title").toString();
    const QJsonObject filters = report.value("filters").toObject();
    lines << QStringLiteral("%1 to %2")
                 .arg(filters.value("start_date").toString(), filters.value("end_date").toString());
    lines << QString();
    const QJsonObject first = report.value("sections").toArray().first().toObject();
    const QJsonArray columns = first.value("columns").toArray();
    for (const QJsonValue &v : first.value("rows").toArray()) {
        QStringList cells;
        for (const QJsonValue &c : columns)
            cells << cellOf(v.toObject(), c.toString());
        lines << cells.join(QStringLiteral("   "));
        // Stops at 49 lines: title, period, a blank line and up to 46 rows. Starting at height 800
        // with 14 points a line, the last one sits at 800 - 48 * 14 = 128, still on the page.
        if (lines.size() > 48) break;
    }
    QByteArray content = "BT /F1 11 Tf 50 800 Td 14 TL\n";
    // Taken by value because the text is changed below.
    for (QString text : lines) {
        // Round brackets mark the ends of a PDF string, so those in the text are escaped: "Shop
        // (North)" becomes "Shop \(North\)". The backslash has to go first, otherwise the ones
        // added for the brackets would be doubled.
        text.replace('\\', "\\\\").replace('(', "\\(").replace(')', "\\)");
        // Latin-1 gives one byte for each character. Each line is shown with Tj, and T* moves down
        // by the 14 points set at the start.
        content += "(" + text.toLatin1() + ") Tj T*\n";
    }
    content += "ET\n";
    // The position in this list decides the object number: the first entry is object 1. The
    // references inside, such as "4 0 R" for the contents and "5 0 R" for the font, rely on that
    // order, so inserting an object means renumbering them.
    QList<QByteArray> objects{
        "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R /Resources << "
        "/Font << /F1 5 0 R >> >> >>",
        "<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content +
            "endstream",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"};
    QByteArray out = "%PDF-1.4\n";
    QList<qsizetype> offsets;
    for (int i = 0; i < objects.size(); ++i) {
        // Noted before the object is appended, since the table must point at its first byte. The
        // header line is 9 bytes long, so object 1 starts at offset 9.
        offsets << out.size();
        out += QByteArray::number(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const qsizetype xref = out.size();
    // One more than the number of objects, because the table opens with the fixed entry for object
    // 0. Five objects give "0 6", and the trailer's size must be the same number.
    out += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (const qsizetype o : offsets)
        out += QByteArray::number(o).rightJustified(10, '0') + " 00000 n \n";
    out += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) +
           " /Root 1 0 R >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
    return out;
}

// Looks the key up in the report list. The flag is written only when the key is found, so callers
// set it to false beforehand; the pointer must not be null.
bool knownKey(const QString &key, bool *available)
{
    for (const ReportInfo &r : kReports)
        if (key == QLatin1String(r.key)) {
            *available = r.available;
            return true;
        }
    return false;
}

// Decides whether a user may download reports. The first permission row for the user settles it,
// by full access or by "reports.export" in the list. The role counts only for users with no such
// row, so an owner who has a row without that permission is refused.
bool mayExport(DemoServer &server, const QJsonObject &user)
{
    const QString role = user.value("role").toString();
    for (const QJsonValue &v : server.table(QStringLiteral("employee_permissions"))) {
        const QJsonObject row = v.toObject();
        if (idOf(row.value("user")) != idOf(user.value("id"))) continue;
        return row.value("is_full_access").toBool() ||
               row.value("permissions").toArray().contains(QStringLiteral("reports.export"));
    }
    return role == QLatin1String("business_owner") || role == QLatin1String("business_admin") ||
           role == QLatin1String("admin");
}

} // namespace

DEMO_MODULE(reports)
{
    // A manager who may read the reports but not export them.
    if (!server.row(QStringLiteral("users"), 40))
        server.putRow(QStringLiteral("users"),
                      QJsonObject{{"id", 40},
                                  {"username", "manager"},
                                  {"password", "demo-manager"},
                                  {"full_name", "Maryan Manager"},
                                  {"email", "manager@demo-traders.example"},
                                  {"role", "manager"},
                                  {"business", 1},
                                  {"is_active", true},
                                  {"is_email_verified", true}});
    // The list has reports.view but not reports.export, and full access is off. mayExport() finds
    // this row and refuses the user, whatever the role says.
    server.putRow(QStringLiteral("employee_permissions"),
                  QJsonObject{{"user", 40},
                              {"is_full_access", false},
                              {"permissions", QJsonArray{"reports.view", "sales.view",
                                                         "products.view", "customers.view"}}});

    // Lists every report, including those that cannot be opened, with the flag that tells them
    // apart.
    server.get("/api/reports/", [&server](const httplib::Request &req, httplib::Response &res) {
        // On failure the handler just returns and adds nothing to the response; requireAuth() was
        // given it for that case.
        if (!server.requireAuth(req, res)) return;
        QJsonArray rows;
        for (const ReportInfo &r : kReports)
            rows.push_back(
                QJsonObject{{"key", r.key}, {"title", r.title}, {"available", r.available}});
        DemoServer::reply(res, 200, QJsonObject{{"results", rows}});
    });

    server.get("/api/branches/", [&server](const httplib::Request &req, httplib::Response &res) {
        const auto user = server.requireAuth(req, res);
        if (!user) return;
        QJsonArray rows;
        // Here the business is that of the signed-in user, so a user sees only the branches of
        // their own business.
        for (const QJsonValue &v : server.table(QStringLiteral("branches")))
            if (idOf(v.toObject().value("business")) == mirvanto::demo::businessOf(*user))
                rows.push_back(v);
        DemoServer::replyPage(req, res, rows, 200);
    });

    // The pattern takes a single path segment, so the longer export address does not match it and
    // reaches its own handler below.
    server.get(
        "/api/reports/([^/]+)/", [&server](const httplib::Request &req, httplib::Response &res) {
            if (!server.requireAuth(req, res)) return;
            const QString key = QString::fromStdString(req.matches[1]);
            bool available = false;
            // An unknown key answers 404 and a known but unavailable one 403, so a client can tell
            // a wrong address from a report outside the plan.
            if (!knownKey(key, &available))
                return DemoServer::replyDetail(res, 404, "Unknown report.");
            if (!available)
                return DemoServer::replyDetail(res, 403, "This report is not part of your plan.");
            DemoServer::reply(res, 200,
                              inBase(Books(server, periodOf(req)).report(key),
                                     mirvanto::demo::baseCurrencyOf(server, 1)));
        });

    server.get("/api/reports/([^/]+)/export/", [&server](const httplib::Request &req,
                                                         httplib::Response &res) {
        const auto user = server.requireAuth(req, res);
        if (!user) return;
        const QString key = QString::fromStdString(req.matches[1]);
        bool available = false;
        // Unlike the view above, the export gives the same 404 for an unavailable report as for an
        // unknown one.
        if (!knownKey(key, &available) || !available)
            return DemoServer::replyDetail(res, 404, "Unknown report.");
        // Checked before the report is built, so a refused request costs no work on the tables.
        if (!mayExport(server, *user))
            return DemoServer::replyDetail(res, 403,
                                           "You do not have permission to export reports.");
        // Kept in a variable because the file name needs the same dates as the report, defaults
        // included.
        const Period period = periodOf(req);
        const QJsonObject report =
            inBase(Books(server, period).report(key), mirvanto::demo::baseCurrencyOf(server, 1));
        // Any other value, or none, gives the XLSX workbook.
        const bool asPdf =
            DemoServer::query(req).queryItemValue("file_format") == QLatin1String("pdf");
        const QByteArray bytes = asPdf ? pdf(report) : workbook(report);
        // For example "profit-loss 2024-03-01 to 2024-03-31.pdf". The key has been matched against
        // the report list by now, so the name holds only letters, digits, hyphens, spaces and a
        // dot, and nothing that would end the quoted header value early.
        const QString name =
            QStringLiteral("%1 %2 to %3.%4")
                .arg(key, period.start.toString(Qt::ISODate), period.end.toString(Qt::ISODate),
                     asPdf ? QStringLiteral("pdf") : QStringLiteral("xlsx"));
        res.status = 200;
        res.set_header("Content-Disposition",
                       ("attachment; filename=\"" + name + "\"").toStdString());
        // The byte array is copied with its length, so zero bytes inside the zipped workbook do
        // not cut the body short.
        res.set_content(bytes.toStdString(),
                        asPdf
                            ? "application/pdf"
                            : "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet");
    });
}
