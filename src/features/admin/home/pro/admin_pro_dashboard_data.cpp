/*
 * Reads the owner's month from the server and works out the dashboard's figures from it. load()
 * starts seven reads together, gathers their replies in the order of Read and hands them to
 * fromReplies(), which marks the failed ones and fills a Data record. A read that throws becomes
 * an empty optional, so the other replies are still used. Data's methods then compute from that
 * record alone, taking the currency rates as an argument. Amounts are read through num(), and
 * those in another currency go through toBase(), which gives none rather than a wrong sum when it
 * has no rate.
 */
#include "features/admin/home/pro/admin_pro_dashboard_data.h"

#include "core/network/api_client.h"
#include "core/network/list_reply.h"
#include "core/utils/lenient.h"
#include "shared/data/tillora_currency_display_data.h"

#include <QJsonArray>
#include <QLocale>
#include <QSet>
#include <QUrlQuery>

#include <algorithm>
#include <cmath>
#include <map>

namespace mirvanto::pro_dashboard {

namespace {

// Counts the first page too and ends a chain of links that would go on forever. At the 80 rows a
// page that load() asks for, it allows 8000 rows.
constexpr int kPageLimit = 100;

// Trimmed and in upper case because toBase() compares it with a code treated the same way. A blank
// setting takes the default of a fresh TilloraCurrencyDisplayData.
QString baseOf(const TilloraCurrencyDisplayData &data)
{
    const QString base = data.baseCurrency.trimmed().toUpper();
    return base.isEmpty() ? TilloraCurrencyDisplayData().baseCurrency : base;
}

// Null counts as missing, so the fallback key is read for it. A blank text counts as present here,
// unlike in hasValue().
QJsonValue firstPresent(const QJsonObject &row, const char *key, const char *fallback)
{
    const QJsonValue v = row.value(QLatin1String(key));
    if (!v.isUndefined() && !v.isNull()) return v;
    return row.value(QLatin1String(fallback));
}

// "_base" first, then the "_usd" figure, which is already in the base currency.
Decimal baseFigure(const QJsonObject &map, const char *baseKey, const char *usdKey)
{
    const QJsonValue base = map.value(QLatin1String(baseKey));
    if (hasValue(base)) return num(base);
    return num(map.value(QLatin1String(usdKey)));
}

// The first row with this label decides, whatever its case. If that row has no value the answer is
// none, not zero, so metrics() can go on to its next source.
std::optional<Decimal> reportSummaryAmount(const QJsonObject &report, const QString &label)
{
    for (const QJsonObject &row : rows(report.value(QLatin1String("summary"))))
        if (text(row.value(QLatin1String("label"))).compare(label, Qt::CaseInsensitive) == 0) {
            const QJsonValue value = row.value(QLatin1String("value"));
            if (!hasValue(value)) return std::nullopt;
            return num(value);
        }
    return std::nullopt;
}

// Searches the sections in order and stops at the first "Revenue" account, even when its amount is
// missing; metrics() then tries the summary's "Net Revenue".
std::optional<Decimal> reportRevenueLine(const QJsonObject &report)
{
    for (const QJsonObject &section : rows(report.value(QLatin1String("sections"))))
        for (const QJsonObject &row : rows(section.value(QLatin1String("rows"))))
            if (text(row.value(QLatin1String("account")))
                    .compare(QLatin1String("Revenue"), Qt::CaseInsensitive) == 0) {
                const QJsonValue value = row.value(QLatin1String("amount_usd"));
                if (!hasValue(value)) return std::nullopt;
                return num(value);
            }
    return std::nullopt;
}

// A bare list, or a page object with its rows under "results", "data" or "items".
bool holdsList(const QJsonValue &value)
{
    // rows() gives an empty list both for a list without rows and for no list at all.
    // fromReplies() needs this test to tell an empty month from a failed read.
    if (value.isArray()) return true;
    if (!value.isObject()) return false;
    const QJsonObject o = value.toObject();
    for (const char *key : {"results", "data", "items"})
        if (o.value(QLatin1String(key)).isArray()) return true;
    return false;
}

// The month's expenses are those the books count: approved ones. A draft is listed by the server
// but is no expense yet; a row without a status (a server that sends none) counts.
bool expenseCounts(const QJsonObject &row)
{
    const QString status = text(row.value(QLatin1String("status"))).toUpper();
    return status.isEmpty() || status == QLatin1String("APPROVED");
}

// A purchase without a currency is taken to be in the base currency, so toBase() returns its
// amount unchanged.
QString purchaseCurrency(const TilloraCurrencyDisplayData &data, const QJsonObject &row)
{
    return text(row.value(QLatin1String("currency")), baseOf(data));
}

Decimal purchaseTotal(const QJsonObject &summary)
{
    const QJsonValue v = firstPresent(summary, "total_base", "total_usd");
    return hasValue(v) ? num(v) : Decimal();
}

// The parameters are taken by value because the coroutine outlives the call: load() passes
// temporaries, and references to them would dangle once the read is waiting. Whatever is thrown,
// by the request or while reading its JSON, ends as none.
QCoro::Task<std::optional<QJsonValue>> safeGet(HttpClient client, QString path, QUrlQuery query)
{
    try {
        const HttpResponse reply = co_await client.get(path, query);
        co_return reply.json();
    } catch (...) {
        co_return std::nullopt;
    }
}

// Every page of a list: the first reply's rows and those its "next" links lead to. A failed
// later page fails the read, so a month is never shown with part of its rows.
QCoro::Task<std::optional<QJsonValue>> safeGetAll(QString path, QUrlQuery query)
{
    try {
        HttpClient client = ApiClient::client();
        HttpResponse reply = co_await client.get(path, query);
        QJsonValue first = reply.json();
        if (!holdsList(first)) co_return std::nullopt;
        QJsonArray all;
        for (const QJsonObject &row : rows(first))
            all.push_back(row);
        QString next = lenient::nextLink(first);
        QSet<QString> seen;
        int pages = 1;
        // Ends when there is no next link, at the page limit, or when a link comes back that was
        // already followed, which would otherwise add the same rows again.
        while (!next.isEmpty() && pages < kPageLimit && !seen.contains(next)) {
            seen.insert(next);
            const QString url = ApiClient::rebaseApiUri(next).toString();
            HttpResponse more = co_await client.get(url, HttpOptions{});
            const QJsonValue page = more.json();
            for (const QJsonObject &row : rows(page))
                all.push_back(row);
            next = lenient::nextLink(page);
            ++pages;
        }
        // Keeps the first reply's other fields, since fromReplies() reads the purchases' "summary"
        // from here. A bare list becomes an object with its rows under "results".
        QJsonObject merged = first.isObject() ? first.toObject() : QJsonObject();
        // rows() and holdsList() look under "results" first, so the full list is found even when
        // the first reply held its rows under "data" or "items".
        merged.insert(QStringLiteral("results"), all);
        merged.remove(QStringLiteral("next"));
        co_return QJsonValue(merged);
    } catch (...) {
        co_return std::nullopt;
    }
}

} // namespace

MonthRange MonthRange::current(const QDate &today)
{
    MonthRange r;
    r.start = QDate(today.year(), today.month(), 1);
    // One month on from the 1st and one day back gives the last day for any month length: February
    // goes to March 1 and back to the 28th or 29th.
    r.end = r.start.addMonths(1).addDays(-1);
    return r;
}

QString MonthRange::monthParam() const
{
    return start.toString(QStringLiteral("yyyy-MM"));
}

QString MonthRange::startParam() const
{
    return start.toString(Qt::ISODate);
}

QString MonthRange::endParam() const
{
    return end.toString(Qt::ISODate);
}

QString MonthRange::label() const
{
    // The C locale keeps the month names English whatever the user's locale.
    const QLocale c = QLocale::c();
    return c.toString(start, QStringLiteral("MMM d")) + QStringLiteral(" - ") +
           c.toString(end, QStringLiteral("MMM d, yyyy"));
}

// Takes a bare array or the first of the three keys that holds an array, so a null "results"
// doesn't hide a filled "data". Items that aren't objects are dropped, and anything else gives an
// empty list.
QList<QJsonObject> rows(const QJsonValue &value)
{
    QJsonValue list = value;
    if (value.isObject()) {
        const QJsonObject o = value.toObject();
        list = QJsonValue();
        for (const char *key : {"results", "data", "items"})
            if (o.value(QLatin1String(key)).isArray()) {
                list = o.value(QLatin1String(key));
                break;
            }
    }
    QList<QJsonObject> out;
    if (!list.isArray()) return out;
    for (const QJsonValue &item : list.toArray())
        if (item.isObject()) out.push_back(item.toObject());
    return out;
}

QJsonObject asMap(const QJsonValue &value)
{
    return value.isObject() ? value.toObject() : QJsonObject();
}

// A value that parses to an invalid Decimal also gives the fallback, which keeps it out of the
// sums. "1,250.50" is read as 1250.50.
Decimal num(const QJsonValue &value, Decimal fallback)
{
    if (value.isNull() || value.isUndefined()) return fallback;
    const auto read = lenient::toDecimalStrippingCommasOrNull(value);
    return read && read->isValid() ? *read : fallback;
}

QString text(const QJsonValue &value, const QString &fallback)
{
    const QString t = lenient::textForm(value).trimmed();
    return t.isEmpty() ? fallback : t;
}

// A blank text counts as no value, like null, so callers move on to their next field instead of
// reading it as zero.
bool hasValue(const QJsonValue &value)
{
    return !value.isNull() && !value.isUndefined() && !lenient::textForm(value).trimmed().isEmpty();
}

// A missing key or a step that isn't an object gives the default Decimal, so for salesChange() and
// its siblings an absent percentage looks the same as no change.
Decimal nestedNum(const QJsonObject &map, const QStringList &keys)
{
    QJsonValue at = map;
    for (const QString &key : keys) {
        if (!at.isObject()) return {};
        at = at.toObject().value(key);
    }
    return num(at);
}

QString dateKey(const QJsonValue &value)
{
    const QString t = text(value);
    if (t.isEmpty()) return t;
    // A plain date is tried first so that it isn't read as a timestamp at midnight. Ten characters
    // that are no valid date fall through to the timestamp formats.
    if (t.size() == 10) {
        const QDate day = QDate::fromString(t, Qt::ISODate);
        if (day.isValid()) return day.toString(Qt::ISODate);
    }
    QDateTime stamp = QDateTime::fromString(t, Qt::ISODateWithMs);
    if (!stamp.isValid()) stamp = QDateTime::fromString(t, Qt::ISODate);
    if (stamp.isValid()) {
        // A timestamp without a zone keeps the date it states; one with a zone can change day.
        // 01:30 on March 1 at +03:00 is 22:30 UTC on the last day of February, so it belongs to
        // the month before.
        if (stamp.timeSpec() != Qt::LocalTime) stamp = stamp.toUTC();
        return stamp.date().toString(Qt::ISODate);
    }
    return t.left(10);
}

std::optional<Decimal> toBase(const TilloraCurrencyDisplayData &data, Decimal amount,
                              const QString &code)
{
    const QString base = baseOf(data);
    const QString c = code.trimmed().toUpper();
    if (c.isEmpty() || c == base) return amount;
    // A code without a rate reads as a default Decimal, which isn't positive, so the same test
    // covers a missing rate and a zero one that couldn't be divided by.
    const Decimal rate = data.rates.value(c);
    if (!rate.isPositive()) return std::nullopt;
    // Rates are units of the currency for one unit of the base: 300 at a rate of 1.5 becomes 200.
    const Decimal converted = Decimal::convert(amount, rate, Decimal::RateDirection::Divide);
    if (!converted.isValid()) return std::nullopt;
    return converted;
}

QJsonObject Data::comparison() const
{
    return asMap(dashboard.value(QLatin1String("monthly_comparison")));
}

QJsonObject Data::salesSummary() const
{
    return asMap(dashboard.value(QLatin1String("sales_summary")));
}

QJsonObject Data::serviceSummary() const
{
    return asMap(dashboard.value(QLatin1String("service_summary")));
}

Decimal Data::salesChange() const
{
    return nestedNum(comparison(), {QStringLiteral("sales"), QStringLiteral("percent_change")});
}

Decimal Data::profitChange() const
{
    return nestedNum(comparison(),
                     {QStringLiteral("sales"), QStringLiteral("profit_percent_change")});
}

Decimal Data::expensesChange() const
{
    return nestedNum(comparison(),
                     {QStringLiteral("service"), QStringLiteral("expenses_percent_change")});
}

// Tries "amount_base", then "amount_usd", which is taken as already in the base currency, and
// converts the raw "amount" last. So a missing rate matters just for rows that carry neither of
// the first two.
std::optional<Decimal> Data::expenseInBase(const TilloraCurrencyDisplayData &data,
                                           const QJsonObject &row)
{
    const QJsonValue base = row.value(QLatin1String("amount_base"));
    if (hasValue(base)) return num(base);
    const QJsonValue usd = row.value(QLatin1String("amount_usd"));
    if (hasValue(usd)) return num(usd);
    return toBase(data, num(row.value(QLatin1String("amount"))),
                  text(row.value(QLatin1String("currency"))));
}

Metrics Data::metrics(const TilloraCurrencyDisplayData &data) const
{
    Metrics m;
    // With the report present, sales, profit, expenses and net are all read from reports. The
    // record is empty after a failed read, because fromReplies() clears the reply, and the figures
    // are then added up below.
    if (!profitLoss.isEmpty()) {
        m.totalSales = reportRevenueLine(profitLoss)
                           .value_or(reportSummaryAmount(profitLoss, QStringLiteral("Net Revenue"))
                                         .value_or(Decimal()));
        // Three sources in turn: two labels of the payables report, then the total sent along with
        // the purchases list.
        auto purchases =
            reportSummaryAmount(purchasesPayables, QStringLiteral("Purchase Invoices"));
        if (!purchases)
            purchases = reportSummaryAmount(purchasesPayables, QStringLiteral("Total Purchases"));
        m.totalPurchases = purchases.value_or(purchaseTotal(purchaseSummary));
        m.grossProfit =
            reportSummaryAmount(profitLoss, QStringLiteral("Gross Profit")).value_or(Decimal());
        m.totalExpenses = reportSummaryAmount(profitLoss, QStringLiteral("Operating Expenses"))
                              .value_or(Decimal());
        m.netProfit = reportSummaryAmount(profitLoss, QStringLiteral("Profit for the Period"))
                          .value_or(Decimal());
        return m;
    }
    const QJsonObject sales = salesSummary();
    const QJsonObject service = serviceSummary();
    m.totalSales = baseFigure(sales, "total_sales_base", "total_sales_usd");
    m.totalPurchases = purchaseTotal(purchaseSummary);
    // Service revenue is added whole to the sales profit, and service costs are counted under
    // expenses. Sales profit 400 and service revenue 100 make 500; expenses of 120 and service
    // expenses of 30 make 150; the net is 350.
    m.grossProfit = baseFigure(sales, "total_profit_base", "total_profit_usd") +
                    baseFigure(service, "revenue_base", "revenue_usd");
    Decimal expenseSum;
    // An expense that can't be converted adds nothing here; unconvertedExpenses() counts such
    // rows.
    for (const QJsonObject &row : expenses)
        if (expenseCounts(row)) expenseSum += expenseInBase(data, row).value_or(Decimal());
    m.totalExpenses = expenseSum + baseFigure(service, "expenses_base", "expenses_usd");
    m.netProfit = m.grossProfit - m.totalExpenses;
    return m;
}

QList<ExpenseSlice> Data::expenseBreakdown(const TilloraCurrencyDisplayData &data) const
{
    // QHash has no fixed order, so the names are also kept in the order they first appear. With
    // the stable sort below, equal amounts stay in that order from one load to the next.
    QList<QString> order;
    QHash<QString, Decimal> sums;
    const auto add = [&](const QString &name, Decimal amount) {
        if (!sums.contains(name)) order.push_back(name);
        sums[name] += amount;
    };
    for (const QJsonObject &row : expenses)
        if (const auto amount = expenseInBase(data, row); amount && expenseCounts(row))
            add(text(row.value(QLatin1String("category_name")), QStringLiteral("General")),
                *amount);
    // Service costs join the same sums, so a service item named like a category is merged into
    // that category's slice.
    for (const QJsonObject &row : rows(dashboard.value(QLatin1String("service_expenses_by_item"))))
        add(text(row.value(QLatin1String("service_item")), QStringLiteral("Service")),
            num(row.value(QLatin1String("expenses_usd"))));
    QList<ExpenseSlice> out;
    // Sums of zero or less are left out, as a ring has no arc for them. The colour is left unset
    // here.
    for (const QString &name : order)
        if (sums[name].isPositive()) out.push_back({name, sums[name], {}});
    std::stable_sort(out.begin(), out.end(), [](const ExpenseSlice &a, const ExpenseSlice &b) {
        return a.amount > b.amount;
    });
    return out;
}

// Sums each day's money in and out, then turns the days into running totals. With 100 in and 40
// out on day one, then 50 in and 80 out on day two, the points are 100, 40, 60 and 150, 120, 30.
QList<CashFlowPoint> Data::cashFlowPoints(const TilloraCurrencyDisplayData &data) const
{
    std::map<QString, std::pair<Decimal, Decimal>> buckets;
    // Each day gets a bucket up front, so a day without rows still has a point and repeats the
    // totals before it. ISO dates sort as text in calendar order, which the map relies on for the
    // running totals below.
    for (QDate d = range.start; d <= range.end; d = d.addDays(1))
        buckets[d.toString(Qt::ISODate)] = {};
    // Gives null for a date outside the month or one that can't be read, and the callers skip that
    // row.
    const auto bucket = [&](const QJsonValue &date) -> std::pair<Decimal, Decimal> * {
        const auto it = buckets.find(dateKey(date));
        return it == buckets.end() ? nullptr : &it->second;
    };
    for (const QJsonObject &row : rows(dashboard.value(QLatin1String("sales_trends")))) {
        auto *b = bucket(row.value(QLatin1String("date")));
        if (!b) continue;
        // The day's collections; its sales only when the row carries no collections at all.
        const QJsonValue collected = row.value(QLatin1String("collected"));
        b->first += hasValue(collected) ? num(collected) : num(row.value(QLatin1String("sales")));
    }
    for (const QJsonObject &row : rows(dashboard.value(QLatin1String("service_trends"))))
        if (auto *b = bucket(row.value(QLatin1String("date"))))
            b->second += num(row.value(QLatin1String("expenses_usd")));
    // Dated by the expense date, or by the approval when there is none. The status is tested
    // first, so drafts never reach a bucket.
    for (const QJsonObject &row : expenses)
        if (auto *b = expenseCounts(row) ? bucket(firstPresent(row, "expense_date", "approved_at"))
                                         : nullptr)
            b->second += expenseInBase(data, row).value_or(Decimal());
    for (const QJsonObject &row : purchases) {
        auto *b = bucket(firstPresent(row, "invoice_date", "created_at"));
        if (!b) continue;
        // Cash flow counts what was paid: an invoice of 1000 with 300 paid adds 300. The full
        // total is used just when the row has no paid amount.
        const QJsonValue paid = row.value(QLatin1String("paid_amount"));
        const Decimal amount =
            hasValue(paid) ? num(paid) : num(row.value(QLatin1String("grand_total")));
        b->second += toBase(data, amount, purchaseCurrency(data, row)).value_or(Decimal());
    }
    QList<CashFlowPoint> out;
    Decimal in, outSum;
    for (const auto &[day, sums] : buckets) {
        in += sums.first;
        outSum += sums.second;
        out.push_back({QDate::fromString(day, Qt::ISODate), in, outSum, in - outSum});
    }
    return out;
}

// Uses the same two tests as the sums, so it counts the rows that metrics() and the breakdown
// leave out for want of a rate, and no drafts.
int Data::unconvertedExpenses(const TilloraCurrencyDisplayData &data) const
{
    return int(std::count_if(expenses.begin(), expenses.end(), [&data](const QJsonObject &row) {
        return expenseCounts(row) && !expenseInBase(data, row).has_value();
    }));
}

int Data::unconvertedPurchases(const TilloraCurrencyDisplayData &data) const
{
    return int(std::count_if(purchases.begin(), purchases.end(), [&data](const QJsonObject &row) {
        // The amount doesn't matter here, just whether the currency has a rate, so a default
        // Decimal is passed.
        return !toBase(data, Decimal(), purchaseCurrency(data, row)).has_value();
    }));
}

Data fromReplies(const MonthRange &range, QList<std::optional<QJsonValue>> replies)
{
    // Replies are found by their position, which is the value of Read. A short list is padded, and
    // the reads it lacks count as failed.
    while (replies.size() < kReads)
        replies.push_back(std::nullopt);
    Data d;
    d.range = range;
    // Looks into the list at each call, so once a reply is reset below it reads as null and its
    // fields in the record come out empty.
    const auto reply = [&](Read r) { return replies.value(int(r)).value_or(QJsonValue()); };
    for (int i = 0; i < kReads; ++i)
        d.failed[i] = !replies.value(i).has_value();
    // A reply of the wrong shape, or a record of nothing but nulls, is a failed read, never an
    // empty month.
    for (Read r : {Read::Dashboard, Read::ProfitLoss, Read::Payables})
        if (!d.failed[int(r)] && (!reply(r).isObject() || !list_reply::holdsValue(reply(r))))
            d.failed[int(r)] = true;
    // A list without its list, or with a row of nothing but nulls, is a failed read too.
    const auto unreadableRow = [&](const QJsonValue &list) {
        const QList<QJsonObject> found = rows(list);
        return std::any_of(found.begin(), found.end(),
                           [](const QJsonObject &row) { return !list_reply::holdsValue(row); });
    };
    for (Read r : {Read::Accounts, Read::Transactions, Read::Expenses, Read::Purchases})
        if (!d.failed[int(r)] && (!holdsList(reply(r)) || unreadableRow(reply(r))))
            d.failed[int(r)] = true;
    // Also drops replies that arrived but couldn't be used. This must come before the fields are
    // filled, or metrics() could take an unusable report for a real one.
    for (int i = 0; i < kReads; ++i)
        if (d.failed[i]) replies[i].reset();
    d.dashboard = asMap(reply(Read::Dashboard));
    d.accounts = rows(reply(Read::Accounts));
    d.transactions = rows(reply(Read::Transactions));
    d.expenses = rows(reply(Read::Expenses));
    d.purchaseSummary = asMap(asMap(reply(Read::Purchases)).value(QLatin1String("summary")));
    d.purchases = rows(reply(Read::Purchases));
    d.profitLoss = asMap(reply(Read::ProfitLoss));
    d.purchasesPayables = asMap(reply(Read::Payables));
    return d;
}

QCoro::Task<Data> load(QDate today)
{
    // Must finish before the clients are taken from ApiClient below.
    co_await ApiClient::ensureInitialized();
    const MonthRange range = MonthRange::current(today);
    const HttpClient sales = ApiClient::scoped(QStringLiteral("sales/"));
    const HttpClient payments = ApiClient::scoped(QStringLiteral("payments/"));
    const HttpClient shared = ApiClient::client();
    const auto query = [](std::initializer_list<std::pair<const char *, QString>> items) {
        QUrlQuery q;
        for (const auto &[key, value] : items)
            q.addQueryItem(QString::fromLatin1(key), value);
        return q;
    };
    // A QCoro task starts running when it is called, so all seven requests are under way before
    // the first is awaited below, and the wait is about that of the slowest.
    auto dashboard =
        safeGet(sales, QStringLiteral("dashboard/"),
                query({{"range", QStringLiteral("month")}, {"month", range.monthParam()}}));
    // Every account counts in the total: the pages of 80 are followed to the end.
    auto accounts = safeGetAll(
        QStringLiteral("payments/accounts/"),
        query({{"page_size", QStringLiteral("80")}, {"ordering", QStringLiteral("-balance")}}));
    // One page is enough here: the twelve latest transactions, with no "next" link followed.
    auto transactions = safeGet(
        payments, QStringLiteral("transactions/"),
        query({{"page_size", QStringLiteral("12")}, {"ordering", QStringLiteral("-created_at")}}));
    auto expenses = safeGetAll(QStringLiteral("expenses/"),
                               query({{"from", range.startParam()},
                                      {"to", range.endParam()},
                                      {"page_size", QStringLiteral("80")},
                                      {"ordering", QStringLiteral("-expense_date")}}));
    auto purchases = safeGetAll(QStringLiteral("purchases/"),
                                query({{"date_from", range.startParam()},
                                       {"date_to", range.endParam()},
                                       {"page_size", QStringLiteral("80")},
                                       {"ordering", QStringLiteral("-created_at")}}));
    auto profitLoss =
        safeGet(shared, QStringLiteral("reports/profit-loss/"),
                query({{"start_date", range.startParam()}, {"end_date", range.endParam()}}));
    auto payables =
        safeGet(shared, QStringLiteral("reports/purchases-payables/"),
                query({{"start_date", range.startParam()}, {"end_date", range.endParam()}}));
    QList<std::optional<QJsonValue>> replies;
    // This order must match the enum Read, since fromReplies() knows the replies by position
    // alone. Awaiting them in turn keeps that order whichever finishes first.
    for (QCoro::Task<std::optional<QJsonValue>> *read :
         {&dashboard, &accounts, &transactions, &expenses, &purchases, &profitLoss, &payables}) {
        std::optional<QJsonValue> reply = co_await *read;
        replies.push_back(std::move(reply));
    }
    co_return fromReplies(range, replies);
}

// The unit is chosen before rounding, so 999600 gives 1000K and not 1M. Halves round away from
// zero: 1500 gives 2K and -2500 gives -3K.
QString axisLabel(double value)
{
    const double a = std::abs(value);
    const auto whole = [](double v) { return QString::number(qint64(std::llround(v))); };
    if (a >= 1e9) return whole(value / 1e9) + QLatin1Char('B');
    if (a >= 1e6) return whole(value / 1e6) + QLatin1Char('M');
    if (a >= 1e3) return whole(value / 1e3) + QLatin1Char('K');
    return whole(value);
}

} // namespace mirvanto::pro_dashboard
