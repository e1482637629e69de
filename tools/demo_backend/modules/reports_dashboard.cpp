// The sales dashboard of the demo business (GET sales/dashboard/), made from the same invoices,
// payment lines and cash sessions the sales list serves, for a month or a custom range; a demo
// administrator who starts on the owner's dashboard; and the sales dashboard right for the demo
// employee.
#include "../demo_server.h"
#include "books.h"

#include <QDate>

#include <algorithm>
#include <cmath>

using mirvanto::Decimal;
using mirvanto::demo::DemoServer;
using mirvanto::demo::idOf;
namespace books = mirvanto::demo::books;

namespace {

// A figure as the dashboard sends it: a number, rounded to the cent.
QJsonValue cents(Decimal v)
{
    // An invalid figure goes out as 0, so the dashboard still gets a number in that field.
    return v.isValid() ? v.toJsonNumber(2) : QJsonValue(0);
}

// Gives the share in percent: 50 of 200 is 0.25, sent as 25. The same helper serves changes, where
// part is a difference and may be negative: 80 after 100 gives -20.
Decimal percentOf(Decimal part, Decimal whole)
{
    // A whole of zero or below gives a default Decimal, which keeps an empty earlier period from
    // being divided by.
    return whole.isPositive() ? part / whole * Decimal::fromInt(100) : Decimal();
}

// The share of sales the dashboard shows as profit.
const Decimal kProfitShare = Decimal::fromMinorUnits(38, 2);

// The period asked for, with both end days included. The month flag does not change which invoices
// are summed; it decides how dashboard() picks the earlier period and which range_type it reports.
struct Window
{
    QDate start;
    QDate end;
    bool month = true;
};

// Reads the period from the query string. Bad or absent dates are not refused; they fall back to
// the current month.
Window windowOf(const httplib::Request &req)
{
    const QUrlQuery q = DemoServer::query(req);
    Window w;
    const QDate today = QDate::currentDate();
    if (q.queryItemValue("range") == QLatin1String("custom")) {
        w.month = false;
        w.start = QDate::fromString(q.queryItemValue("start_date"), Qt::ISODate);
        w.end = QDate::fromString(q.queryItemValue("end_date"), Qt::ISODate);
        // One unreadable date drops both, and the window becomes the first of this month up to
        // today. The month flag stays false here, so the earlier period is matched by length: on
        // 12 May the window is 1 to 12 May and the comparison runs from 19 to 30 April.
        if (!w.start.isValid() || !w.end.isValid()) {
            w.start = QDate(today.year(), today.month(), 1);
            w.end = today;
        }
        return w;
    }
    // The query carries year and month only, so a first day is added before parsing. Without a
    // month the text is just "-01", which does not parse, and the current month is used.
    const QDate month = QDate::fromString(q.queryItemValue("month") + "-01", Qt::ISODate);
    w.start = month.isValid() ? month : QDate(today.year(), today.month(), 1);
    // Stepping to the next month and back one day finds the last day whatever the month's length:
    // 2025-02 gives 1 March less a day, 28 February.
    w.end = w.start.addMonths(1).addDays(-1);
    return w;
}

// Sums over the approved invoices of one window and branch, filled by totalsFor() in a single walk
// so that the figures agree with one another. dashboard() builds one for the window and one for
// the earlier period.
struct Totals
{
    Decimal sales, collected, profit;
    int invoices = 0;
    // Keys are the first ten characters of the invoice's date. The trend loop looks them up with
    // an ISO date string, so both sides must keep the same form.
    QMap<QString, Decimal> salesByDay, collectedByDay, profitByDay;
    // By customer name: sales and number of invoices.
    QMap<QString, QPair<Decimal, int>> customers;
    // By product name: quantity and sales. Service lines are not entered here.
    QMap<QString, QPair<Decimal, Decimal>> products;
    QHash<qint64, Decimal> collectedBySession;
    Decimal services; // service lines of the invoices
    // What the invoices still owe, by the age of their issue day: 0-30, 31-60, 61-90, 90+.
    Decimal owedByAge[4];
};

// Gathers lines and payments by sale id first, then walks the sales and looks each one up, so the
// line and payment tables are read once and not once per invoice. A branch of 0 means no branch
// filter.
Totals totalsFor(DemoServer &server, qint64 business, const QDate &start, const QDate &end,
                 qint64 branch)
{
    QHash<qint64, Decimal> lineTotals;
    QHash<qint64, QList<books::SaleLine>> linesBySale;
    QHash<qint64, QList<QJsonObject>> itemsBySale;
    for (const QJsonValue &v : server.table(QStringLiteral("sale_items"))) {
        const QJsonObject item = v.toObject();
        const qint64 sale = idOf(item.value("sale"));
        const books::SaleLine line = books::saleLine(server, business, item);
        lineTotals[sale] += line.totalBase;
        // The two lists are filled in step: the same index in both is the same line. The product
        // loop below needs this, as it takes quantity and amount from one and the name from the
        // other.
        linesBySale[sale].push_back(line);
        itemsBySale[sale].push_back(item);
    }
    QHash<qint64, Decimal> paid;
    for (const QJsonValue &v : server.table(QStringLiteral("sale_payment_lines"))) {
        const QJsonObject p = v.toObject();
        paid[idOf(p.value("sale"))] += books::salePaymentBase(p);
    }
    // An invoice belongs to its own branch, else to its cash session's, else to the head office.
    QHash<qint64, qint64> sessionBranch;
    for (const QJsonValue &v : server.table(QStringLiteral("cash_sessions")))
        sessionBranch.insert(idOf(v.toObject().value("id")), idOf(v.toObject().value("branch")));
    const auto branchOf = [&sessionBranch](const QJsonObject &sale) {
        qint64 id = idOf(sale.value("branch"));
        // An unknown or absent session yields 0 from the hash, so the next line then settles on
        // branch 1.
        if (id <= 0) id = sessionBranch.value(idOf(sale.value("session")));
        return id > 0 ? id : qint64(1);
    };
    Totals t;
    for (const QJsonValue &v : server.table(QStringLiteral("sales"))) {
        const QJsonObject s = v.toObject();
        if (s.value("status").toString() != QLatin1String("APPROVED")) continue;
        if (branch && branchOf(s) != branch) continue;
        // created_at is used only where issue_date is not text; an empty issue_date stays empty
        // and the invoice is skipped below. Cutting to ten characters drops a time of day:
        // 2025-03-04T09:15:00 becomes 2025-03-04.
        const QString day =
            s.value("issue_date").toString(s.value("created_at").toString()).left(10);
        const QDate d = QDate::fromString(day, Qt::ISODate);
        // Both bounds are part of the window. An invoice without a readable date is left out of
        // all the sums.
        if (!d.isValid() || d < start || d > end) continue;
        const qint64 id = idOf(s.value("id"));
        // The total comes from the invoice's lines, not from a total stored on the sale. An
        // approved invoice without lines adds nothing to sales but still counts as an invoice.
        const Decimal total = lineTotals.value(id);
        // Payments count only up to the invoice total. With a total of 100 and 120 paid, 100 is
        // collected and 0 is owed, so an overpaid invoice cannot hide what another one owes.
        const Decimal got = std::min(total, paid.value(id));
        t.sales += total;
        t.collected += got;
        // Rounded per invoice, before adding, and in the same way for the day's profit below, so
        // the days add up to the period. Two invoices of 10.04 give 3.82 each, 7.64 together,
        // where rounding their sum would give 7.63.
        t.profit += (total * kProfitShare).rounded(2);
        ++t.invoices;
        t.salesByDay[day] += total;
        t.collectedByDay[day] += got;
        t.collectedBySession[idOf(s.value("session"))] += got;
        // Age is counted to today, not to the end of the window, so an old month's unpaid invoices
        // land in the later groups.
        const qint64 age = d.daysTo(QDate::currentDate());
        // The upper bounds are inclusive: 30 days falls in the first group, 31 in the second, 91
        // in the last. An issue day in the future has a negative age and falls in the first.
        t.owedByAge[age <= 30 ? 0 : age <= 60 ? 1 : age <= 90 ? 2 : 3] += total - got;
        t.profitByDay[day] += (total * kProfitShare).rounded(2);
        // Grouping is by name, so customers who share a name share a row. The first use of a name
        // creates a pair of zeros to add to.
        auto &c =
            t.customers[s.value("customer_name").toString(QStringLiteral("Walk-in Customer"))];
        c.first += total;
        c.second += 1;
        const QList<books::SaleLine> lines = linesBySale.value(id);
        const QList<QJsonObject> items = itemsBySale.value(id);
        for (qsizetype i = 0; i < lines.size(); ++i) {
            // A service line goes into services and skips the product table. That sum is later
            // taken off sales to leave the product revenue.
            if (lines.at(i).service) {
                t.services += lines.at(i).totalBase;
                continue;
            }
            auto &p =
                t.products[items.at(i).value("product_name").toString(QStringLiteral("Product"))];
            p.first += lines.at(i).qty;
            p.second += lines.at(i).totalBase;
        }
    }
    return t;
}

// Builds the whole reply from two totalsFor() runs and the books module. The branch narrows
// invoices, money accounts and session closings; service figures, customer payments and returns
// are asked for by business alone.
QJsonObject dashboard(DemoServer &server, qint64 business, const Window &w, qint64 branch)
{
    const Totals now = totalsFor(server, business, w.start, w.end, branch);
    const Decimal serviceRevenue =
        books::serviceRevenue(server, business, books::Span{w.start, w.end});
    const books::Spending spent = books::spending(server, business, books::Span{w.start, w.end});
    const Decimal serviceSpending = spent.serviceExpenses + spent.productExpenses;
    // The same spending by name, for the owner's split of expenses: a service expense under its
    // category, the products used under theirs.
    QList<QPair<QString, Decimal>> spentByItem;
    for (const QJsonObject &row :
         books::spendingRows(server, business, books::Span{w.start, w.end})) {
        if (row.value("kind").toString() == QLatin1String("EXPENSE")) continue;
        const QString name = row.value("category").toString();
        const Decimal base = mirvanto::demo::decimalOf(row.value("amount_usd"));
        // A linear search in a list keeps the names in the order they first appear, which a map
        // sorted by key would lose.
        auto it = std::find_if(spentByItem.begin(), spentByItem.end(),
                               [&name](const auto &e) { return e.first == name; });
        if (it == spentByItem.end())
            spentByItem.push_back({name, base});
        else
            it->second += base;
    }
    QJsonArray expensesByItem;
    for (const auto &[name, base] : spentByItem)
        expensesByItem.push_back(
            QJsonObject{{"service_item", name}, {"expenses_usd", cents(base)}});
    // The added one counts both end days: 10 to 16 March is 7 days, not 6.
    const qint64 days = w.start.daysTo(w.end) + 1;
    const QDate prevEnd = w.start.addDays(-1);
    // A month is compared with the whole calendar month before it, whatever the lengths: March
    // with 1 to 28 or 29 February. A custom range is compared with as many days just before it: 10
    // to 16 March with 3 to 9 March.
    const QDate prevStart =
        w.month ? QDate(prevEnd.year(), prevEnd.month(), 1) : w.start.addDays(-days);
    const Totals before = totalsFor(server, business, prevStart, prevEnd, branch);
    QJsonArray trends;
    // Days without sales still get a point with zeros, so the line has no gaps. It stops at today,
    // so a running month shows no empty future days, and a window that starts after today gives an
    // empty list.
    for (QDate d = w.start; d <= w.end && d <= QDate::currentDate(); d = d.addDays(1)) {
        const QString key = d.toString(Qt::ISODate);
        trends.push_back(QJsonObject{{"date", key},
                                     {"sales", cents(now.salesByDay.value(key))},
                                     {"collected", cents(now.collectedByDay.value(key))},
                                     {"profit", cents(now.profitByDay.value(key))}});
    }
    // The map is ordered by name, so its entries are copied to a list that can be sorted by sales.
    QList<QPair<QString, QPair<Decimal, int>>> customers;
    for (auto it = now.customers.begin(); it != now.customers.end(); ++it)
        customers.push_back({it.key(), it.value()});
    std::sort(customers.begin(), customers.end(),
              [](const auto &a, const auto &b) { return a.second.first > b.second.first; });
    QJsonArray topCustomers;
    // Fewer than ten customers give a shorter list, and none gives an empty one.
    for (int i = 0; i < std::min<qsizetype>(10, customers.size()); ++i)
        topCustomers.push_back(QJsonObject{{"customer", customers[i].first},
                                           {"invoice_count", customers[i].second.second},
                                           {"total_sales_usd", cents(customers[i].second.first)}});
    QList<QPair<QString, QPair<Decimal, Decimal>>> products;
    for (auto it = now.products.begin(); it != now.products.end(); ++it)
        products.push_back({it.key(), it.value()});
    // Ranked by sales value, not by quantity. The order of products with equal sales is not fixed.
    std::sort(products.begin(), products.end(),
              [](const auto &a, const auto &b) { return a.second.second > b.second.second; });
    QJsonArray topProducts;
    // Quantities keep three decimals, since they may be fractions of a unit; money keeps two.
    for (int i = 0; i < std::min<qsizetype>(10, products.size()); ++i)
        topProducts.push_back(QJsonObject{{"product", products[i].first},
                                          {"qty", products[i].second.first.toJsonNumber(3)},
                                          {"sales_usd", cents(products[i].second.second)}});
    QJsonArray money;
    for (const QJsonValue &v : server.table(QStringLiteral("money_accounts"))) {
        const QJsonObject a = v.toObject();
        if (branch && idOf(a.value("branch")) != branch) continue;
        // The limit is tested after the branch filter, so accounts of other branches do not use up
        // the seven places.
        if (money.size() >= 7) break;
        const QString currency = a.value("currency").toString();
        const Decimal native = mirvanto::demo::decimalOf(a.value("balance"));
        // The balance is converted under the account's own business, and both the native and the
        // converted figure are sent.
        const Decimal usd = books::inBase(server, idOf(a.value("business")), native, currency);
        money.push_back(QJsonObject{{"account", a.value("name")},
                                    {"currency", currency},
                                    {"counted_native", cents(native)},
                                    {"counted_usd", cents(usd)}});
    }
    // The cash sessions closed in the window: what their invoices brought in, counted as expected.
    int closings = 0;
    Decimal closedIn;
    for (const QJsonValue &v : server.table(QStringLiteral("cash_sessions"))) {
        const QJsonObject session = v.toObject();
        if (session.value("status").toString() != QLatin1String("CLOSED")) continue;
        if (branch && idOf(session.value("branch")) != branch) continue;
        const QDate day =
            QDate::fromString(session.value("session_date").toString().left(10), Qt::ISODate);
        if (!day.isValid() || day < w.start || day > w.end) continue;
        ++closings;
        // collectedBySession holds only invoices issued inside the window, so a session that
        // closed in it adds nothing for invoices dated outside. A session without invoices still
        // counts as a closing.
        closedIn += now.collectedBySession.value(idOf(session.value("id")));
    }
    // Debts customers paid and refunds of approved returns in the window.
    const books::Span span{w.start, w.end};
    Decimal debtPayments, refunds;
    int debtCount = 0;
    for (const QJsonValue &v : server.table(QStringLiteral("customer_payments"))) {
        const QJsonObject p = v.toObject();
        // A payment has to pass all three tests: this business, accepted by expenseCounts(), and
        // dated inside the span.
        if (idOf(p.value("business")) != business || !books::expenseCounts(p) ||
            !span.holds(p.value("payment_date").toString()))
            continue;
        debtPayments += mirvanto::demo::decimalOf(p.value("amount_usd"));
        ++debtCount;
    }
    for (const QJsonValue &v : server.table(QStringLiteral("sales_returns"))) {
        const QJsonObject r = v.toObject();
        if (idOf(r.value("business")) == business && span.holds(r.value("return_date").toString()))
            refunds += mirvanto::demo::decimalOf(r.value("amount_usd"));
    }
    // Sales of 120 after 100 give 20 percent. When the earlier period sold nothing, percentOf()
    // does not divide.
    const Decimal change = percentOf(now.sales - before.sales, before.sales);
    const Decimal profitChange = percentOf(now.profit - before.profit, before.profit);
    // The outstanding total equals the sum of the four aging groups, since each invoice puts its
    // unpaid part in exactly one. The gross margin is a literal 38 and has to be changed together
    // with kProfitShare. Session received, counted and expected are all closedIn, hence the fixed
    // difference of 0. The average is only divided out when there are invoices.
    return QJsonObject{
        {"sales_summary",
         QJsonObject{{"total_sales_usd", cents(now.sales)},
                     {"total_collected_usd", cents(now.collected)},
                     {"customer_payments_usd", cents(debtPayments)},
                     {"total_outstanding_usd", cents(now.sales - now.collected)},
                     {"total_profit_usd", cents(now.profit)},
                     {"collection_rate_percent", cents(percentOf(now.collected, now.sales))},
                     {"gross_margin_percent", 38},
                     {"invoice_count", now.invoices},
                     {"average_invoice_usd",
                      now.invoices ? cents(now.sales / Decimal::fromInt(now.invoices)) : 0},
                     {"debt_payment_count", debtCount},
                     {"sales_returns_usd", cents(refunds)}}},
        {"service_summary", QJsonObject{{"revenue_usd", cents(serviceRevenue)},
                                        {"expenses_usd", cents(serviceSpending)},
                                        {"profit_usd", cents(serviceRevenue - serviceSpending)}}},
        {"product_vs_service", QJsonObject{{"product_revenue_usd", cents(now.sales - now.services)},
                                           {"service_revenue_usd", cents(serviceRevenue)},
                                           {"product_lines", int(now.products.size())}}},
        {"session_closing_summary", QJsonObject{{"closing_count", closings},
                                                {"period_received_usd", cents(closedIn)},
                                                {"invoice_paid_usd", cents(closedIn)},
                                                {"customer_debt_payments_usd", 0},
                                                {"counted_usd", cents(closedIn)},
                                                {"expected_usd", cents(closedIn)},
                                                {"difference_usd", 0}}},
        {"money_breakdown", money},
        {"sales_trends", trends},
        {"service_trends", QJsonArray{}},
        {"service_expenses_by_item", expensesByItem},
        {"top_customers", topCustomers},
        {"top_products", topProducts},
        {"monthly_comparison",
         QJsonObject{{"range_type", w.month ? "month" : "custom"},
                     {"previous_period_start", prevStart.toString(Qt::ISODate)},
                     {"previous_period_end", prevEnd.toString(Qt::ISODate)},
                     {"sales", QJsonObject{{"current_period_total_usd", cents(now.sales)},
                                           {"previous_period_total_usd", cents(before.sales)},
                                           {"difference_usd", cents(now.sales - before.sales)},
                                           {"percent_change", cents(change)},
                                           {"profit_percent_change", cents(profitChange)}}}}},
        {"aging", QJsonObject{{"0-30", cents(now.owedByAge[0])},
                              {"31-60", cents(now.owedByAge[1])},
                              {"61-90", cents(now.owedByAge[2])},
                              {"90+", cents(now.owedByAge[3])}}}};
}

} // namespace

// Seeds its rows first, then registers the route. The user is added only if id 41 is free, while
// the settings row is put without such a check.
DEMO_MODULE(reports_dashboard)
{
    // A business administrator who starts on the owner's dashboard.
    if (!server.row(QStringLiteral("users"), 41))
        server.putRow(QStringLiteral("users"), QJsonObject{{"id", 41},
                                                           {"username", "admin"},
                                                           {"password", "demo-admin"},
                                                           {"full_name", "Amal Admin"},
                                                           {"email", "admin@demo-traders.example"},
                                                           {"role", "business_admin"},
                                                           {"business", 1},
                                                           {"is_active", true},
                                                           {"is_email_verified", true}});
    server.putRow(QStringLiteral("user_settings"),
                  QJsonObject{{"id", 41},
                              {"user", 41},
                              {"compact_money_display", true},
                              {"auto_exchange_money_display", false},
                              {"dashboard_mode", "pro"}});
    // The demo employee may open the sales dashboard.
    QJsonArray &rights = server.table(QStringLiteral("employee_permissions"));
    // The loop goes by index because toObject() and toArray() return copies; the changed row
    // reaches the table only by being assigned back at the end.
    for (int i = 0; i < rights.size(); ++i) {
        QJsonObject row = rights[i].toObject();
        if (idOf(row.value("user")) != 2) continue;
        QJsonArray codes = row.value("permissions").toArray();
        // The check keeps the right from being listed twice when the employee already has it.
        if (!codes.contains(QStringLiteral("reports.view")))
            codes.push_back(QStringLiteral("reports.view"));
        row.insert("permissions", codes);
        rights[i] = row;
    }

    server.get("/api/sales/dashboard/", [&server](const httplib::Request &req,
                                                  httplib::Response &res) {
        const auto user = server.requireAuth(req, res);
        if (!user) return;
        // A missing or non-numeric header converts to 0, which the filters read as all branches.
        const qint64 branch =
            QString::fromStdString(req.get_header_value("X-Branch-ID")).toLongLong();
        // The business comes from the signed-in user, not from the request, so a caller cannot
        // choose another one through the query.
        DemoServer::reply(
            res, 200, dashboard(server, mirvanto::demo::businessOf(*user), windowOf(req), branch));
    });
}
