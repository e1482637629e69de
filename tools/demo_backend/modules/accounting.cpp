/*
 * Serves accounting periods over HTTP from rows of one table, and makes up the figures that go
 * with them. A period moves from OPEN to CLOSED to LOCKED, and a closed one can go back to OPEN;
 * each route checks the status before it changes it. Three flags in the row stand for the
 * blockers: checksOf() turns them into the review, and the fix routes and the close clear them.
 * Checklists and reports are computed from the row at each request and are not stored. Handlers
 * work on a copy of the row, so a change lasts only once putRow() has been called.
 */
#include "../demo_server.h"
#include "workbook_numbers.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <xlsxwriter.h>

#include <algorithm>
#include <cmath>

// Accounting periods: the business's periods, the pre-close review with its fixes, close,
// reopen, lock, the closing report and its workbook.
//
// Table: accounting_periods, seeded at start relative to today: a period of last year (LOCKED),
// the month before last (LOCKED), last month (CLOSED) and the current one (OPEN, ending within a
// week). The open period starts with three blockers that the review can fix (depreciation due,
// approved sales whose cached totals disagree with their lines, negative stock that a close can
// auto-correct), a cash variance warning and two informational checks. A period row keeps its
// demo state in "demo_*" members, which are never sent.

using mirvanto::demo::baseCurrencyOf;
using mirvanto::demo::businessOf;
using mirvanto::demo::captured;
using mirvanto::demo::DemoServer;
using mirvanto::demo::idOf;

namespace {

// One name for the table, shared by the seed, the lookup and the routes, so that they all work on
// the same rows.
const QString kTable = QStringLiteral("accounting_periods");

// This is the form that QDate::fromString() with Qt::ISODate reads back in reportOf() and in the
// overlap check, so the two sides must change together. An invalid date gives an empty string.
QString day(const QDate &date)
{
    return date.toString(QStringLiteral("yyyy-MM-dd"));
}

// The time is taken as UTC, so the text ends in Z: 1 March 2024 with 7 and 30 gives
// "2024-03-01T07:30:00Z".
QString stamp(const QDate &date, int hour, int minute)
{
    return QDateTime(date, QTime(hour, minute), Qt::UTC).toString(Qt::ISODate);
}

// Has the same form as stamp(), to the whole second, so seeded times and times set by the routes
// read alike.
QString nowStamp()
{
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODate);
}

// The demo's figures are written in dollars: a business of another base currency reads them as
// amounts of its own.
QJsonObject inBase(DemoServer &server, qint64 business, const QJsonObject &figures)
{
    // A dollar business gets its figures back unchanged. Since reportOf() and openingSnapshot()
    // write dollars only, the checklist, the report route and the creation of a period pass their
    // result through here.
    const QString base = baseCurrencyOf(server, business);
    if (base == QStringLiteral("USD")) return figures;
    return mirvanto::demo::relabelCurrency(figures, QStringLiteral("USD"), base).toObject();
}

// Makes up the balances a period starts from. The scale multiplies the money amounts but not the
// counts, row ids or exchange rates: with 1.1 the receivables of 6320 become "6952.00", while
// negative_stock_count stays 2. That gives the seeded periods different balances from one set of
// numbers.
QJsonObject openingSnapshot(const QDate &capturedOn, double scale)
{
    // Amounts travel as text with two fixed decimals, so 6320 is sent as "6320.00" and a client
    // never sees binary rounding noise.
    const auto money = [scale](double v) { return QString::number(v * scale, 'f', 2); };
    QJsonArray fx{QJsonObject{{"from_currency", "USD"}, {"to_currency", "SLSH"}, {"rate", "8500"}},
                  QJsonObject{{"from_currency", "USD"}, {"to_currency", "EUR"}, {"rate", "0.92"}}};
    // Several figures appear twice and have to be changed together. The three account types add up
    // to account_balances_usd (2350.50 + 6000 + 5000 = 13350.50), and receivables, credits, stock
    // value and payables return under financial_position. The net position is what is owned less
    // what is owed: 13350.50 + 6320 + 48230.75 + 21500 - 9100 - 410.25 = 79891.00 at scale 1.
    return QJsonObject{
        {"base_currency", "USD"},
        {"captured_at", stamp(capturedOn, 6, 0)},
        {"money_accounts",
         QJsonObject{{"rows", QJsonArray{1, 2, 3, 4}},
                     {"totals_by_currency",
                      QJsonObject{{"USD", money(12850.5)}, {"SLSH", money(4250000)}}}}},
        {"inventory", QJsonObject{{"rows", QJsonArray{1, 2, 3, 4, 5, 6, 7}},
                                  {"valuation_total_usd", money(48230.75)},
                                  {"negative_stock_count", 2}}},
        {"customers",
         QJsonObject{{"receivable_total_usd", money(6320)}, {"credit_total_usd", money(410.25)}}},
        {"supplier_payables",
         QJsonObject{{"rows", QJsonArray{1, 2, 3}},
                     {"totals_by_currency", QJsonObject{{"USD", money(9100)}}}}},
        {"latest_fx_rates", fx},
        {"financial_position",
         QJsonObject{{"account_balances_usd", money(13350.5)},
                     {"account_type_totals_usd", QJsonObject{{"CASH_DRAWER", money(2350.5)},
                                                             {"SAFE", money(6000)},
                                                             {"MOBILE_MONEY", money(5000)}}},
                     {"receivables_usd", money(6320)},
                     {"customer_credits_usd", money(410.25)},
                     {"inventory_value_usd", money(48230.75)},
                     {"fixed_assets_value_usd", money(21500)},
                     {"supplier_payables_usd", money(9100)},
                     {"net_position_usd", money(13350.5 + 6320 + 48230.75 + 21500 - 9100 - 410.25)},
                     {"unconverted_currency_count", 0}}},
    };
}

// Builds a seeded row for business 1. The scale of its opening snapshot comes from the id: 1 and 4
// give 1.1, 2 gives 1.2 and 3 gives 1.0. With faults set, all three blocker flags start on;
// otherwise the period has nothing to fix.
QJsonObject periodRow(qint64 id, const QString &name, const QDate &start, const QDate &end,
                      const QString &status, bool faults)
{
    QJsonObject row{{"id", id},
                    {"business", 1},
                    {"name", name},
                    {"start_date", day(start)},
                    {"end_date", day(end)},
                    {"status", status},
                    {"opened_at", stamp(start, 7, 30)},
                    {"opened_by_name", "Olivia Owner"},
                    {"opening_snapshot", openingSnapshot(start, 1.0 + double(id % 3) / 10.0)},
                    {"demo_depreciation_due", faults},
                    {"demo_sales_inconsistent", faults},
                    {"demo_negative_stock", faults}};
    // Locked periods were closed first, so the test is for "not OPEN" and both kinds get closing
    // details. A period ending on 30 June counts as closed on 2 July at 15:05 UTC.
    if (status != QStringLiteral("OPEN")) {
        row.insert("closed_at", stamp(end.addDays(2), 15, 5));
        row.insert("closed_by_name", "Olivia Owner");
    }
    // Nine days after the end falls after the closing stamp at two days, which keeps the order
    // that the lock route enforces for real changes.
    if (status == QStringLiteral("LOCKED")) {
        row.insert("locked_at", stamp(end.addDays(9), 10, 0));
        row.insert("locked_by_name", "Olivia Owner");
    }
    return row;
}

// Fills the table with four periods that do not overlap and of which one is open, the same rules
// the create route holds new periods to.
void seed(DemoServer &server)
{
    // A table that already has rows is left as it is, so the fixed ids 1 to 4 below cannot meet
    // rows that are there already.
    if (!server.table(kTable).isEmpty()) return;
    const QDate today = QDate::currentDate();
    // Months are counted from the first day, since addMonths() from the 31st would be cut to the
    // length of a shorter month. On 15 March 2024 this gives 1 March, 1 February and 1 January.
    const QDate thisMonth(today.year(), today.month(), 1);
    const QDate lastMonth = thisMonth.addMonths(-1);
    const QDate monthBefore = thisMonth.addMonths(-2);
    const int lastYear = today.year() - 1;
    const auto monthName = [](const QDate &d) { return d.toString(QStringLiteral("yyyy-MM")); };
    server.putRow(kTable,
                  periodRow(1, QStringLiteral("FY %1 H1").arg(lastYear), QDate(lastYear, 1, 1),
                            QDate(lastYear, 6, 30), QStringLiteral("LOCKED"), false));
    // Taking one day off the first of the next month gives the right last day for any month length
    // and in leap years, for example 29 February 2024 for the closed period below.
    server.putRow(kTable, periodRow(2, monthName(monthBefore), monthBefore, lastMonth.addDays(-1),
                                    QStringLiteral("LOCKED"), false));
    server.putRow(kTable, periodRow(3, monthName(lastMonth), lastMonth, thisMonth.addDays(-1),
                                    QStringLiteral("CLOSED"), false));
    // The end is counted from today, not from the month, so it can fall in the next month: on 28
    // March the period ends on 2 April. This is the one period seeded with its faults on.
    server.putRow(kTable, periodRow(4, monthName(thisMonth), thisMonth, today.addDays(5),
                                    QStringLiteral("OPEN"), true));
}

// Removes the private state by its prefix, so a new flag stays out of replies as long as its name
// starts with "demo_". Every route that sends a period row has to send it through here.
QJsonObject publicPeriod(QJsonObject row)
{
    // keys() returns a separate list, so members can be removed from the row while the loop runs.
    // The row is a copy as well, and the stored one keeps its flags.
    for (const QString &key : row.keys())
        if (key.startsWith(QStringLiteral("demo_"))) row.remove(key);
    return row;
}

// The shared entry check of the routes for a single period: sign-in first, then the row, then its
// owner. When it returns nothing the reply is already written, and the caller must return without
// touching the response again.
std::optional<QJsonObject> periodOf(DemoServer &server, const httplib::Request &req,
                                    httplib::Response &res)
{
    const auto user = server.requireAuth(req, res);
    if (!user) return std::nullopt;
    const auto row = server.row(kTable, captured(req));
    // A period of another business gets the same 404 as one that does not exist, so the answer
    // does not tell which ids are in use elsewhere.
    if (!row || idOf(row->value("business")) != businessOf(*user)) {
        DemoServer::replyDetail(res, 404, QStringLiteral("Not found."));
        return std::nullopt;
    }
    // The caller gets its own copy. Changing it does nothing to the table until it is handed to
    // putRow().
    return row;
}

// The name stored with a close, a lock or a new period. A full name that is missing or only spaces
// falls back to the username.
QString userName(const QJsonObject &user)
{
    const QString name = user.value("full_name").toString().trimmed();
    return name.isEmpty() ? user.value("username").toString() : name;
}

// A steady made-up figure for day `i` of a period.
double dailySales(qint64 periodId, int i)
{
    // The remainder gives 0 to 519, so a day lies between 600 and 1119, and each seventh day from
    // the sixth on gets 450 more. For period 4, day 0 is 600 + 212 = 812 and day 5 is 600 + 397 +
    // 450 = 1447. Nothing here is random, so the preview, the report and the workbook agree on a
    // day's sales. The day counts from the period's start and says nothing about the weekday.
    return 600 + double((i * 37 + periodId * 53) % 520) + (i % 7 == 5 ? 450 : 0);
}

// Builds the pre-close checks. The three blockers follow the flags in the row, while the warnings
// and informational checks have fixed counts. Both checklistOf() and the audit part of reportOf()
// call this, so a cleared flag shows in both at once.
QJsonArray checksOf(const QJsonObject &period)
{
    const bool depreciation = period.value("demo_depreciation_due").toBool();
    const bool sales = period.value("demo_sales_inconsistent").toBool();
    const bool stock = period.value("demo_negative_stock").toBool();
    const bool open = period.value("status").toString() == QStringLiteral("OPEN");
    QJsonArray checks;
    // The count, the cleared mark and the records all hang on the same flag, so they cannot
    // disagree: 3 and three assets while depreciation is due, 0 and an empty list after it is
    // posted. The other two blockers follow the same pattern.
    checks.push_back(QJsonObject{
        {"code", "FIXED_ASSET_DEPRECIATION_DUE"},
        {"label", "Fixed asset depreciation is due"},
        {"severity", "BLOCKER"},
        {"count", depreciation ? 3 : 0},
        {"cleared", !depreciation},
        {"detail", "Active assets without a posted depreciation run through the period end."},
        {"records", depreciation ? QJsonArray{QJsonObject{{"asset_code", "FA-0001"}},
                                              QJsonObject{{"asset_code", "FA-0002"}},
                                              QJsonObject{{"asset_code", "FA-0007"}}}
                                 : QJsonArray()}});
    // Each sale_total_diff is the invoice total less the sum of its lines: 125.00 - 120.50 = 4.50
    // and 88.00 - 90.00 = -2.00. The second record has no invoice_no, so a client has to manage
    // with sale_id alone there.
    checks.push_back(
        QJsonObject{{"code", "INCONSISTENT_APPROVED_SALES"},
                    {"label", "Approved sales whose totals differ from their lines"},
                    {"severity", "BLOCKER"},
                    {"count", sales ? 2 : 0},
                    {"cleared", !sales},
                    {"detail", "Cached invoice totals must match their lines before closing."},
                    {"records", sales ? QJsonArray{QJsonObject{{"invoice_no", "INV-00412"},
                                                               {"sale_id", 412},
                                                               {"sale_grand_total_usd", "125.00"},
                                                               {"items_line_total_usd", "120.50"},
                                                               {"cogs_diff", "0.00"},
                                                               {"profit_diff", "4.50"},
                                                               {"sale_total_diff", "4.50"}},
                                                   QJsonObject{{"sale_id", 419},
                                                               {"sale_grand_total_usd", "88.00"},
                                                               {"items_line_total_usd", "90.00"},
                                                               {"cogs_diff", "1.25"},
                                                               {"profit_diff", "-2.00"},
                                                               {"sale_total_diff", "-2.00"}}}
                                      : QJsonArray()}});
    // The count of 2 equals negative_stock_count in openingSnapshot(). This is the blocker that
    // has no fix route of its own; the close request clears it when asked to.
    checks.push_back(
        QJsonObject{{"code", "NEGATIVE_STOCK_BALANCES"},
                    {"label", "Products with negative stock"},
                    {"severity", "BLOCKER"},
                    {"count", stock ? 2 : 0},
                    {"cleared", !stock},
                    {"detail", "Negative balances distort the closing valuation."},
                    {"records", stock ? QJsonArray{QJsonObject{{"product_name", "Sugar 50kg"},
                                                               {"warehouse_name", "Main Store"},
                                                               {"qty", "-2.5"}},
                                                   QJsonObject{{"product_name", "Cooking Oil 5L"},
                                                               {"warehouse_name", "Branch Store"},
                                                               {"qty", "-4"}}}
                                      : QJsonArray()}});
    // Stays uncleared in every period, yet never stops a close, because checklistOf() adds up
    // blockers only. The difference is 1507.50 - 1520.00 = -12.50, the same variance that
    // reportOf() gives under daily_cash.
    checks.push_back(QJsonObject{
        {"code", "DAILY_CASH_VARIANCE"},
        {"label", "Cash counts with a variance"},
        {"severity", "WARNING"},
        {"count", 1},
        {"cleared", false},
        {"detail", "Approved counts whose counted cash differs from the expected amount."},
        {"records", QJsonArray{QJsonObject{{"id", 31},
                                           {"account_name", "Front Till"},
                                           {"expected_usd", "1520.00"},
                                           {"counted_usd", "1507.50"},
                                           {"difference_usd", "-12.5"}}}}});
    // Shows a check that found nothing: it is cleared with a count of 0 and carries no records
    // member at all, unlike the blockers, which send an empty list.
    checks.push_back(QJsonObject{{"code", "DRAFT_DOCUMENTS"},
                                 {"label", "Draft documents in the period"},
                                 {"severity", "WARNING"},
                                 {"count", 0},
                                 {"cleared", true},
                                 {"detail", "No drafts remain."}});
    // A count above zero on an INFO check is for reading only and does not affect can_close.
    checks.push_back(QJsonObject{{"code", "OPEN_RECEIVABLES"},
                                 {"label", "Customers with open balances"},
                                 {"severity", "INFO"},
                                 {"count", 5},
                                 {"cleared", false},
                                 {"detail", "Receivables carry over into the next period."}});
    // The 2 stands for the two rates that openingSnapshot() lists. The wording turns on the
    // status: an open period speaks of what will be stored, a closed or locked one of what was.
    checks.push_back(QJsonObject{{"code", "FX_RATES_CAPTURED"},
                                 {"label", "FX rates captured for the close"},
                                 {"severity", "INFO"},
                                 {"count", 2},
                                 {"cleared", true},
                                 {"detail", open ? "Latest rates will be stored with the snapshot."
                                                 : "Rates were stored with the snapshot."}});
    return checks;
}

// Makes the whole report from the row and today's date, in dollars, without changing anything.
// Sales come from dailySales(), some further figures are shares of their sum, and the rest are
// fixed. The checklist preview, the report route and the workbook all start from this one result.
QJsonObject reportOf(const QJsonObject &period)
{
    const qint64 id = idOf(period.value("id"));
    const QDate start = QDate::fromString(period.value("start_date").toString(), Qt::ISODate);
    const QDate end = QDate::fromString(period.value("end_date").toString(), Qt::ISODate);
    // An open period is reported up to today: from 1 March to 20 March, asked for on 15 March, it
    // covers 15 days. A period that starts in the future has no days, which leaves an empty trend
    // and gross sales of 0.
    const QDate last = std::min(end, QDate::currentDate());
    QJsonArray trend;
    double gross = 0;
    int i = 0;
    // After the loop i is the number of days covered, and the sales count below uses it: 15 days
    // give 90 sales. The start must be a valid date, since addDays() on an invalid one gives an
    // invalid one again and the loop would not advance. The create route refuses such dates.
    for (QDate d = start; d <= last; d = d.addDays(1), ++i) {
        const double value = dailySales(id, i);
        gross += value;
        // No returns are shown by day, so net equals gross in the trend. The returns of the period
        // appear as one sum in the totals.
        trend.push_back(QJsonObject{{"date", day(d)},
                                    {"gross_sales_usd", QString::number(value, 'f', 2)},
                                    {"returns_usd", "0.00"},
                                    {"net_sales_usd", QString::number(value, 'f', 2)}});
    }
    // Daily sales are whole dollars, so 2 and 61 percent of their sum already fall on a cent, and
    // rounding only strips floating-point noise. Gross sales of 812 give returns of 16.24 and a
    // cost of 495.32.
    const double returns = std::round(gross * 0.02 * 100) / 100;
    const double cogs = std::round(gross * 0.61 * 100) / 100;
    // These two sums have to match the expense rows under details: rent 950.40 and electricity
    // 1200.00 make 2150.40, and the one repair is 640.00.
    const double expenses = 2150.40;
    const double services = 640.00;
    const auto m = [](double v) { return QString::number(v, 'f', 2); };
    // Net profit is gross less returns, cost, expenses and services: with a gross of 20000 it is
    // 20000 - 400 - 12200 - 2150.40 - 640 = 4609.60, and a period of a few days comes out
    // negative. The purchases convert at the snapshot's 8500: 13940000 SLSH is 1640 dollars, and
    // with 14200 that makes 15840. The export route looks up activity and profit_and_loss by these
    // names.
    const QJsonObject activity{
        {"sales",
         QJsonObject{{"count", i * 6}, {"grand_total_usd", m(gross)}, {"cogs_usd", m(cogs)}}},
        {"sale_returns", QJsonObject{{"total_usd", m(returns)}}},
        {"customer_payments", QJsonObject{{"count", 18}, {"amount_usd", m(4210.5)}}},
        {"purchases", QJsonObject{{"count", 7},
                                  {"total_usd", m(15840)},
                                  {"totals_by_currency",
                                   QJsonObject{{"USD", m(14200)}, {"SLSH", m(13940000)}}}}},
        {"expenses",
         QJsonObject{{"count", 12}, {"total_usd", m(expenses)}, {"unconverted_count", 0}}},
        {"service_expenses", QJsonObject{{"count", 3}, {"total_usd", m(services)}}},
        {"money_transactions", QJsonObject{{"approved_count", 9}}},
        {"inventory",
         QJsonObject{{"applied_stock_move_count", 164}, {"adjustment_net_usd", "-38.40"}}},
        {"daily_cash", QJsonObject{{"approved_count", 22}, {"cash_variance_usd", "-12.50"}}},
        {"sales_trend", trend},
        {"profit_and_loss",
         QJsonObject{{"gross_sales_usd", m(gross)},
                     {"sales_returns_usd", m(returns)},
                     {"net_sales_usd", m(gross - returns)},
                     {"net_cogs_usd", m(cogs)},
                     {"gross_profit_usd", m(gross - returns - cogs)},
                     {"operating_expenses_usd", m(expenses)},
                     {"service_expenses_usd", m(services)},
                     {"net_profit_usd", m(gross - returns - cogs - expenses - services)},
                     {"unconverted_expense_count", 0}}},
    };
    // The day halfway through the reported span, used to date sample rows: from 1 March to 15
    // March it is 8 March. The lower bound of 0 keeps it at the start when the period has not
    // begun and the span is negative.
    const QDate mid = start.addDays(std::max<qint64>(0, start.daysTo(last) / 2));
    // Each account closes at opening plus net movement. With a gross of 20000 the till takes
    // 11000, pays 1200 and passes 8000 to the safe, so it moves by 1800 and closes at 2650. The
    // same 40 percent enters the safe, so the two shares must change together. The rows also back
    // sums under activity: 120 + 28 + 16 = 164 stock moves, and 4.20 gained less 42.60 lost is
    // -38.40.
    const QJsonObject details{
        {"account_movements",
         QJsonObject{
             {"rows", QJsonArray{QJsonObject{{"account_name", "Front Till"},
                                             {"account_type", "CASH_DRAWER"},
                                             {"currency", "USD"},
                                             {"opening_balance", "850.00"},
                                             {"receipts", m(gross * 0.55)},
                                             {"payments", "1200.00"},
                                             {"transfers_in", "0"},
                                             {"transfers_out", m(gross * 0.4)},
                                             {"net_movement", m(gross * 0.15 - 1200)},
                                             {"closing_balance", m(850 + gross * 0.15 - 1200)}},
                                 QJsonObject{{"account_name", "Main Safe"},
                                             {"account_type", "SAFE"},
                                             {"currency", "USD"},
                                             {"opening_balance", "5000.00"},
                                             {"receipts", "0"},
                                             {"payments", "950.40"},
                                             {"transfers_in", m(gross * 0.4)},
                                             {"transfers_out", "0"},
                                             {"net_movement", m(gross * 0.4 - 950.4)},
                                             {"closing_balance", m(5000 + gross * 0.4 - 950.4)}},
                                 QJsonObject{{"account_name", "Mobile Wallet"},
                                             {"account_type", "MOBILE_MONEY"},
                                             {"currency", "SLSH"},
                                             {"opening_balance", "1250000"},
                                             {"receipts", "3400000"},
                                             {"payments", "600000"},
                                             {"transfers_in", "0"},
                                             {"transfers_out", "0"},
                                             {"net_movement", "2800000"},
                                             {"closing_balance", "4050000"}}}},
             {"transactions", QJsonArray{QJsonObject{{"date", stamp(mid, 9, 15)},
                                                     {"type", "TRANSFER"},
                                                     {"from_account", "Front Till"},
                                                     {"from_currency", "USD"},
                                                     {"amount_from", "1500.00"},
                                                     {"to_account", "Main Safe"},
                                                     {"to_currency", "USD"},
                                                     {"amount_to", "1500.00"},
                                                     {"reference", "Evening drop"}},
                                         QJsonObject{{"date", stamp(start.addDays(1), 11, 0)},
                                                     {"type", "RECEIPT"},
                                                     {"from_account", ""},
                                                     {"from_currency", ""},
                                                     {"amount_from", "0"},
                                                     {"to_account", "Mobile Wallet"},
                                                     {"to_currency", "SLSH"},
                                                     {"amount_to", "850000"},
                                                     {"reference", "Owner deposit"}},
                                         QJsonObject{{"date", stamp(mid.addDays(2), 14, 40)},
                                                     {"type", "PAYMENT"},
                                                     {"from_account", "Main Safe"},
                                                     {"from_currency", "USD"},
                                                     {"amount_from", "950.40"},
                                                     {"to_account", ""},
                                                     {"to_currency", ""},
                                                     {"amount_to", "0"},
                                                     {"reference", "Rent"}}}}}},
        {"inventory",
         QJsonObject{
             {"valuation_rows", QJsonArray{QJsonObject{{"warehouse_name", "Main Store"},
                                                       {"product_name", "Rice 25kg"},
                                                       {"qty", "140"},
                                                       {"avg_cost", "18.5"},
                                                       {"valuation_usd", "2590"}},
                                           QJsonObject{{"warehouse_name", "Main Store"},
                                                       {"product_name", "Cooking Oil 5L"},
                                                       {"qty", "96"},
                                                       {"avg_cost", "7.25"},
                                                       {"valuation_usd", "696"}},
                                           QJsonObject{{"warehouse_name", "Branch Store"},
                                                       {"product_name", "Sugar 50kg"},
                                                       {"qty", "38"},
                                                       {"avg_cost", "31.4"},
                                                       {"valuation_usd", "1193.2"}}}},
             {"movement_summary",
              QJsonArray{QJsonObject{{"type", "SALE"}, {"count", 120}, {"qty", "-860"}},
                         QJsonObject{{"type", "PURCHASE"}, {"count", 28}, {"qty", "1240"}},
                         QJsonObject{{"type", "ADJUSTMENT"}, {"count", 16}, {"qty", "-12.5"}}}},
             {"adjustments", QJsonArray{QJsonObject{{"date", stamp(mid, 16, 20)},
                                                    {"warehouse", "Main Store"},
                                                    {"reason", "DAMAGE"},
                                                    {"note", "Torn bags"},
                                                    {"item_count", 3},
                                                    {"gain_usd", "0"},
                                                    {"loss_usd", "42.60"}},
                                        QJsonObject{{"date", stamp(mid.addDays(3), 10, 5)},
                                                    {"warehouse", "Branch Store"},
                                                    {"reason", "COUNT"},
                                                    {"note", "Recount"},
                                                    {"item_count", 1},
                                                    {"gain_usd", "4.20"},
                                                    {"loss_usd", "0"}}}}}},
        {"receivables",
         QJsonArray{QJsonObject{{"full_name", "Amina Hassan"}, {"balance_usd", "1240.00"}},
                    QJsonObject{{"full_name", "Blue Sky Cafe"}, {"balance_usd", "2960.00"}},
                    QJsonObject{{"full_name", "Omar Ali"}, {"balance_usd", "2120.00"}}}},
        {"customer_credits",
         QJsonArray{QJsonObject{{"full_name", "Lina Omar"}, {"credit_usd", "410.25"}}}},
        {"payables", QJsonArray{QJsonObject{{"supplier_name", "Acacia Wholesale"},
                                            {"purchase_id", "PO-118"},
                                            {"currency", "USD"},
                                            {"remaining_amount", "5400.00"}},
                                QJsonObject{{"supplier_name", "Horizon Foods"},
                                            {"purchase_id", "PO-121"},
                                            {"currency", "USD"},
                                            {"remaining_amount", "3700.00"}}}},
        {"expenses",
         QJsonObject{
             {"operating",
              QJsonObject{{"rows", QJsonArray{QJsonObject{{"date", stamp(start.addDays(2), 9, 0)},
                                                          {"category", "Rent"},
                                                          {"description", "Shop rent"},
                                                          {"account", "Main Safe"},
                                                          {"currency", "USD"},
                                                          {"amount", "950.40"},
                                                          {"amount_usd", "950.40"}},
                                              QJsonObject{{"date", stamp(mid, 13, 30)},
                                                          {"category", "Utilities"},
                                                          {"description", "Electricity"},
                                                          {"account", "Mobile Wallet"},
                                                          {"currency", "SLSH"},
                                                          {"amount", "10200000"},
                                                          {"amount_usd", "1200.00"}}}}}},
             {"service",
              QJsonObject{{"rows", QJsonArray{QJsonObject{{"date", stamp(mid.addDays(1), 15, 0)},
                                                          {"category", "Repairs"},
                                                          {"description", "Freezer service"},
                                                          {"account", "Front Till"},
                                                          {"currency", "USD"},
                                                          {"amount", "640.00"},
                                                          {"amount_usd", "640.00"}}}}}}}},
        {"audit", QJsonObject{{"checks", checksOf(period)},
                              {"events", QJsonArray{QJsonObject{{"type", "OPENED"},
                                                                {"actor", "Olivia Owner"},
                                                                {"created_at", stamp(start, 7, 30)},
                                                                {"note", "Period opened."}}}}}},
    };
    // The balances are the opening ones with a new time; insert() changes this copy and leaves the
    // row's snapshot alone. At scale 1 they agree with the rows under details: receivables 1240 +
    // 2960 + 2120 = 6320, payables 5400 + 3700 = 9100 and credits 410.25.
    QJsonObject balances = period.value("opening_snapshot").toObject();
    balances.insert("captured_at", nowStamp());
    // A closed or locked period carries its closing time here, so this stamp stays the same from
    // one request to the next. While closed_at is missing the time of the request stands in, also
    // after a reopen, which removes it.
    return QJsonObject{{"captured_at", period.value("closed_at").toString().isEmpty()
                                           ? nowStamp()
                                           : period.value("closed_at").toString()},
                       {"balances", balances},
                       {"activity", activity},
                       {"details", details},
                       {"legacy_activity_recalculated", false}};
}

// Sums up whether the period can be closed. The fix routes call it with the row they have just
// changed, so their reply already shows the effect of the fix.
QJsonObject checklistOf(DemoServer &server, const QJsonObject &period)
{
    const QJsonArray checks = checksOf(period);
    int blockers = 0;
    for (const QJsonValue &v : checks) {
        const QJsonObject c = v.toObject();
        // Adds the records behind each open blocker, not the number of blockers. The seeded open
        // period starts at 3 + 2 + 2 = 7, falls to 4 once depreciation is posted and to 2 once the
        // sales are repaired.
        if (c.value("severity").toString() == QStringLiteral("BLOCKER") &&
            !c.value("cleared").toBool())
            blockers += c.value("count").toInt();
    }
    // can_close is strict: negative stock alone makes it false, although the close route still
    // accepts such a period when the request asks for the correction and gives a reason.
    return QJsonObject{
        {"can_close", blockers == 0},
        {"blocker_records", blockers},
        {"checks", checks},
        {"preview_report",
         inBase(server, idOf(period.value(QStringLiteral("business"))), reportOf(period))}};
}

// Upholds the rule of one open period per business. It is asked by the create and reopen routes,
// the two that set a period to OPEN, and any new route doing so needs it too. The id in except is
// left out of the search.
bool hasOtherOpen(DemoServer &server, qint64 business, qint64 except)
{
    for (const QJsonValue &v : server.table(kTable)) {
        const QJsonObject row = v.toObject();
        if (idOf(row.value("business")) == business && idOf(row.value("id")) != except &&
            row.value("status").toString() == QStringLiteral("OPEN"))
            return true;
    }
    return false;
}

} // namespace

DEMO_MODULE(accounting)
{
    // Runs while the module is being installed, before its routes exist, so the first request
    // already finds the periods. The handlers below keep a reference to the server, which
    // therefore has to outlive them.
    seed(server);

    server.get("/api/accounting-periods/",
               [&server](const httplib::Request &req, httplib::Response &res) {
                   const auto user = server.requireAuth(req, res);
                   if (!user) return;
                   QJsonArray rows;
                   // Only rows of the user's own business are listed, in the table's order and
                   // without their private members.
                   for (const QJsonValue &v : server.table(kTable))
                       if (idOf(v.toObject().value("business")) == businessOf(*user))
                           rows.push_back(publicPeriod(v.toObject()));
                   // The reply has the shape of a paged list, but all rows come on one page, so
                   // next and previous are null.
                   DemoServer::reply(res, 200,
                                     QJsonObject{{"count", rows.size()},
                                                 {"next", QJsonValue()},
                                                 {"previous", QJsonValue()},
                                                 {"results", rows}});
               });

    // Creates a period in three stages: the fields by themselves, then the overlap with existing
    // periods, then the rule of one open period. Nothing is written until all three have passed.
    server.post("/api/accounting-periods/", [&server](const httplib::Request &req,
                                                      httplib::Response &res) {
        const auto user = server.requireAuth(req, res);
        if (!user) return;
        const auto body = DemoServer::jsonBody(req, res);
        if (!body) return;
        // A body that is not an object becomes an empty one here, so it is answered with an error
        // for each required field.
        const QJsonObject in = body->toObject();
        QJsonObject errors;
        const QString name = in.value("name").toString().trimmed();
        // Missing text, a wrong form and a day that does not exist, such as 2024-02-30, all give
        // an invalid date, which is reported below.
        const QDate start = QDate::fromString(in.value("start_date").toString(), Qt::ISODate);
        const QDate end = QDate::fromString(in.value("end_date").toString(), Qt::ISODate);
        if (name.isEmpty()) errors.insert("name", QJsonArray{"This field may not be blank."});
        if (!start.isValid()) errors.insert("start_date", QJsonArray{"Enter a valid date."});
        if (!end.isValid()) errors.insert("end_date", QJsonArray{"Enter a valid date."});
        // A period of a single day is allowed. Both dates are valid at this point, so this message
        // cannot replace one set just above.
        if (start.isValid() && end.isValid() && end < start)
            errors.insert("end_date", QJsonArray{"End date must not be before the start date."});
        const qint64 business = businessOf(*user);
        // The comparison needs two valid dates in the right order, so it waits until the fields
        // have no errors.
        if (errors.isEmpty()) {
            for (const QJsonValue &v : server.table(kTable)) {
                const QJsonObject row = v.toObject();
                if (idOf(row.value("business")) != business) continue;
                const QDate s = QDate::fromString(row.value("start_date").toString(), Qt::ISODate);
                const QDate e = QDate::fromString(row.value("end_date").toString(), Qt::ISODate);
                // Both ends belong to a period, so a shared day counts as an overlap. Against 1 to
                // 31 January, a period starting on 31 January is refused and one starting on 1
                // February passes.
                if (!(end < s) && !(start > e)) {
                    errors.insert("start_date",
                                  QJsonArray{QStringLiteral("The dates overlap the period %1.")
                                                 .arg(row.value("name").toString())});
                    // One conflict is enough: the message names the first overlapping period in
                    // the table's order.
                    break;
                }
            }
        }
        // Field errors go back as lists of messages under the field's name, so a form can show
        // each beside its input. Refusals that belong to no field use replyDetail() instead.
        if (!errors.isEmpty()) {
            DemoServer::reply(res, 400, errors);
            return;
        }
        // The new period has no id yet, so 0 is passed as the one to leave out; the seeded ids
        // start at 1.
        if (hasOtherOpen(server, business, 0)) {
            DemoServer::replyDetail(res, 400,
                                    QStringLiteral("Close the open accounting period first."));
            return;
        }
        // The row is built without an id, so the reply uses what putRow() returns and not this
        // local copy. All three flags start off, which means a period made here can be closed
        // without any fixes.
        QJsonObject row{{"business", business},
                        {"name", name},
                        {"start_date", day(start)},
                        {"end_date", day(end)},
                        {"status", "OPEN"},
                        {"opening_note", in.value("opening_note").toString()},
                        {"opened_at", nowStamp()},
                        {"opened_by_name", userName(*user)},
                        {"opening_snapshot",
                         inBase(server, business, openingSnapshot(QDate::currentDate(), 1.0))},
                        {"demo_depreciation_due", false},
                        {"demo_sales_inconsistent", false},
                        {"demo_negative_stock", false}};
        DemoServer::reply(res, 201, publicPeriod(server.putRow(kTable, row)));
    });

    server.get("/api/accounting-periods/(\\d+)/pre-close/",
               [&server](const httplib::Request &req, httplib::Response &res) {
                   // Reads only and does not look at the status, so the checklist of a closed or
                   // locked period can be fetched too.
                   const auto period = periodOf(server, req, res);
                   if (!period) return;
                   DemoServer::reply(res, 200, checklistOf(server, *period));
               });

    server.post("/api/accounting-periods/(\\d+)/post-fixed-asset-depreciation/",
                [&server](const httplib::Request &req, httplib::Response &res) {
                    auto period = periodOf(server, req, res);
                    if (!period) return;
                    // A closed or locked period must keep the state it was closed with, so posting
                    // is refused before the flag is touched.
                    if (period->value("status").toString() != QStringLiteral("OPEN")) {
                        DemoServer::replyDetail(res, 400,
                                                QStringLiteral("Only an open period can post "
                                                               "depreciation."));
                        return;
                    }
                    // Clearing the flag is the whole posting. The row is stored before the reply,
                    // and the checklist is built from the same changed copy, so it shows the
                    // blocker cleared. Posting again on an open period sets the same value and
                    // gives the same answer.
                    period->insert("demo_depreciation_due", false);
                    server.putRow(kTable, *period);
                    DemoServer::reply(res, 200,
                                      QJsonObject{{"run", QJsonObject{{"status", "POSTED"}}},
                                                  {"checklist", checklistOf(server, *period)}});
                });

    server.post("/api/accounting-periods/(\\d+)/repair-sale-totals/",
                [&server](const httplib::Request &req, httplib::Response &res) {
                    auto period = periodOf(server, req, res);
                    if (!period) return;
                    const auto body = DemoServer::jsonBody(req, res);
                    if (!body) return;
                    // A reason that is missing, not text or only spaces ends up empty here and is
                    // refused under its field name, before anything changes.
                    if (body->toObject().value("reason").toString().trimmed().isEmpty()) {
                        DemoServer::reply(
                            res, 400,
                            QJsonObject{{"reason", QJsonArray{"This field may not be blank."}}});
                        return;
                    }
                    // Clears the blocker as the depreciation route does. The 2 in the reply is
                    // fixed and equals the count and the two records that checksOf() lists, so
                    // these places have to change together.
                    period->insert("demo_sales_inconsistent", false);
                    server.putRow(kTable, *period);
                    DemoServer::reply(
                        res, 200,
                        QJsonObject{{"repaired", 2}, {"checklist", checklistOf(server, *period)}});
                });

    server.post("/api/accounting-periods/(\\d+)/close/", [&server](const httplib::Request &req,
                                                                   httplib::Response &res) {
        // The user is needed for closed_by_name, and periodOf() hands back only the period.
        // Returning here also keeps periodOf() from writing a second reply after a failed sign-in.
        const auto user = server.requireAuth(req, res);
        if (!user) return;
        auto period = periodOf(server, req, res);
        if (!period) return;
        const auto body = DemoServer::jsonBody(req, res);
        if (!body) return;
        const QJsonObject in = body->toObject();
        if (period->value("status").toString() != QStringLiteral("OPEN")) {
            DemoServer::replyDetail(res, 400, QStringLiteral("Only an open period can be closed."));
            return;
        }
        // These two blockers have routes of their own and cannot be waved through by the close
        // request. They are tested before the stock, so a fresh seeded period is refused here
        // whatever the request says about stock.
        if (period->value("demo_depreciation_due").toBool() ||
            period->value("demo_sales_inconsistent").toBool()) {
            DemoServer::replyDetail(res, 400,
                                    QStringLiteral("Resolve the blocking items before closing."));
            return;
        }
        if (period->value("demo_negative_stock").toBool()) {
            // Only a JSON true counts as consent: toBool() gives false for a missing member and
            // also for the text "true".
            if (!in.value("auto_correct_negative_stock").toBool()) {
                DemoServer::replyDetail(res, 400,
                                        QStringLiteral("Negative stock balances block closing."));
                return;
            }
            // The correction was asked for, so what is missing now is one field, and the error is
            // keyed by its name instead of being a general refusal.
            if (in.value("auto_correct_reason").toString().trimmed().isEmpty()) {
                DemoServer::reply(
                    res, 400,
                    QJsonObject{{"auto_correct_reason", QJsonArray{"A reason is required."}}});
                return;
            }
            // Changes the copy only. The correction and the new status are stored by the one
            // putRow() below, so no refusal on the way leaves a period half changed.
            period->insert("demo_negative_stock", false);
        }
        period->insert("status", "CLOSED");
        // reportOf() uses this stamp as the time of the report, so it must be set together with
        // the status.
        period->insert("closed_at", nowStamp());
        period->insert("closed_by_name", userName(*user));
        server.putRow(kTable, *period);
        DemoServer::reply(res, 200, QJsonObject{{"period", publicPeriod(*period)}});
    });

    server.post("/api/accounting-periods/(\\d+)/reopen/", [&server](const httplib::Request &req,
                                                                    httplib::Response &res) {
        auto period = periodOf(server, req, res);
        if (!period) return;
        const auto body = DemoServer::jsonBody(req, res);
        if (!body) return;
        // The reason is tested before the status, so a request with both wrong hears about the
        // reason first.
        if (body->toObject().value("reason").toString().trimmed().isEmpty()) {
            DemoServer::reply(res, 400,
                              QJsonObject{{"reason", QJsonArray{"This field may not be blank."}}});
            return;
        }
        // A locked period is refused as well. No route here leads out of LOCKED, which makes
        // locking final.
        if (period->value("status").toString() != QStringLiteral("CLOSED")) {
            DemoServer::replyDetail(res, 400,
                                    QStringLiteral("Only a closed period can be reopened."));
            return;
        }
        // While one period is open no other can be reopened: with the seeded rows, period 3 has to
        // wait until period 4 is closed.
        if (hasOtherOpen(server, idOf(period->value("business")), idOf(period->value("id")))) {
            DemoServer::replyDetail(res, 400,
                                    QStringLiteral("Close the open accounting period first."));
            return;
        }
        // Undoes what the close wrote: without closed_at, reportOf() goes back to the time of the
        // request. The blocker flags stay as they are, so fixes made before the close do not have
        // to be repeated.
        period->insert("status", "OPEN");
        period->remove("closed_at");
        period->remove("closed_by_name");
        server.putRow(kTable, *period);
        DemoServer::reply(res, 200, QJsonObject{{"period", publicPeriod(*period)}});
    });

    server.post("/api/accounting-periods/(\\d+)/lock/",
                [&server](const httplib::Request &req, httplib::Response &res) {
                    const auto user = server.requireAuth(req, res);
                    if (!user) return;
                    auto period = periodOf(server, req, res);
                    if (!period) return;
                    // Locking has to follow a close, so an open period cannot skip the review, and
                    // locking twice is refused instead of replacing the first stamp and name.
                    if (period->value("status").toString() != QStringLiteral("CLOSED")) {
                        DemoServer::replyDetail(
                            res, 400, QStringLiteral("Only a closed period can be locked."));
                        return;
                    }
                    // The closing time and name stay in the row beside the locking ones, so a
                    // locked period still shows who closed it and its report keeps the closing
                    // time.
                    period->insert("status", "LOCKED");
                    period->insert("locked_at", nowStamp());
                    period->insert("locked_by_name", userName(*user));
                    server.putRow(kTable, *period);
                    DemoServer::reply(res, 200, QJsonObject{{"period", publicPeriod(*period)}});
                });

    server.get("/api/accounting-periods/(\\d+)/report/",
               [&server](const httplib::Request &req, httplib::Response &res) {
                   const auto period = periodOf(server, req, res);
                   if (!period) return;
                   // The report is worked out anew for each request and in any status. The
                   // conversion to the business's currency comes last, over the finished report,
                   // because reportOf() knows dollars only.
                   DemoServer::reply(res, 200,
                                     inBase(server, idOf(period->value(QStringLiteral("business"))),
                                            reportOf(*period)));
               });

    server.get("/api/accounting-periods/(\\d+)/report-export-excel/",
               [&server](const httplib::Request &req, httplib::Response &res) {
                   const auto period = periodOf(server, req, res);
                   if (!period) return;
                   // The workbook takes its figures from the same function as the report route,
                   // but writes only the profit and loss part.
                   const QJsonObject report = reportOf(*period);
                   const QJsonObject pl =
                       report.value("activity").toObject().value("profit_and_loss").toObject();
                   // The library writes to a file path, so the workbook goes through a temporary
                   // folder. Its destructor removes the folder on every way out of the handler,
                   // the failed ones included.
                   QTemporaryDir dir;
                   // workbook_new() takes a plain char pointer, so the bytes are kept in a named
                   // variable that lives as long as the workbook does. The same encoding is undone
                   // with fromLocal8Bit() where Qt needs the path again.
                   const QByteArray path = QDir(dir.path()).filePath("report.xlsx").toLocal8Bit();
                   lxw_workbook *workbook = workbook_new(path.constData());
                   lxw_worksheet *sheet = workbook_add_worksheet(workbook, "Profit & Loss");
                   worksheet_write_string(sheet, 0, 0, "Accounting period", nullptr);
                   // The library expects UTF-8. The temporary behind constData() lives until the
                   // end of this statement, which is long enough for the call.
                   worksheet_write_string(
                       sheet, 0, 1, period->value("name").toString().toUtf8().constData(), nullptr);
                   // Rows count from 0: the title and the period's name take row 0, row 1 stays
                   // blank and the figures start at row 2.
                   int row = 2;
                   // QJsonObject keeps its keys sorted, so the lines come out alphabetically,
                   // starting with gross_profit_usd, and not in the order reportOf() wrote them.
                   for (const QString &key : pl.keys()) {
                       worksheet_write_string(sheet, row, 0, key.toUtf8().constData(), nullptr);
                       // Amounts are text in the report, so they are parsed back to give cells
                       // that a spreadsheet can add up.
                       worksheet_write_number(sheet, row, 1, pl.value(key).toString().toDouble(),
                                              nullptr);
                       ++row;
                   }
                   // workbook_close() is what writes the file and frees the workbook, so the
                   // numbers can be shortened only after it. If it fails, the || skips the second
                   // step, which would have no finished file to work on.
                   if (workbook_close(workbook) != LXW_NO_ERROR ||
                       !mirvanto::demo::shortenWorkbookNumbers(QString::fromLocal8Bit(path))) {
                       DemoServer::replyDetail(res, 500, QStringLiteral("Export failed."));
                       return;
                   }
                   QFile file(QString::fromLocal8Bit(path));
                   if (!file.open(QIODevice::ReadOnly)) {
                       DemoServer::replyDetail(res, 500, QStringLiteral("Export failed."));
                       return;
                   }
                   // The whole file is read into memory, because the temporary folder goes away
                   // when the handler returns.
                   const QByteArray bytes = file.readAll();
                   // Named after the id, for example accounting_period_4.xlsx, and not after the
                   // period's name, which is free text and could hold quotes that break the
                   // header.
                   const QString fileName =
                       QStringLiteral("accounting_period_%1.xlsx").arg(idOf(period->value("id")));
                   res.set_header(
                       "Content-Disposition",
                       QStringLiteral("attachment; filename=\"%1\"").arg(fileName).toStdString());
                   // The length is passed along because an xlsx file is a zip archive and contains
                   // zero bytes, at which a plain C string would end.
                   res.set_content(bytes.constData(), size_t(bytes.size()),
                                   "application/vnd.openxmlformats-officedocument."
                                   "spreadsheetml.sheet");
               });
}
