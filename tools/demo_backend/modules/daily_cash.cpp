/*
 * Registers the cash drawer's HTTP routes and works out their money figures on request. A request
 * enters through authed, is as a rule narrowed to one business by rowsOf or own, and is answered
 * with stored rows or with figures joined from related tables. A drawer's life runs one way: a
 * session is opened, a draft count is posted and may be edited, then approval sets countedCents
 * against expectedFor and writes the result into the session. State lives in the server's tables,
 * so a handler edits a copy of a row and must store it with putRow.
 */
#include "../demo_server.h"
#include "books.h"

#include <QDateTime>

#include <algorithm>
#include <cmath>

// Daily cash: the business's shifts and cash sessions (opening, the open one, the list), the
// countable accounts ("buckets"), the cash counts of a session with their approval (which closes
// the session), and the amount a session should hold, from the day's sales payments, customer
// payments and sales returns booked on it.
//
// Tables: shifts, cash_sessions, cash_buckets, cash_counts; read: sales, sale_payment_lines,
// customer_payments and sales_returns (rows with "drawer_session"). Rows carry "business"; a
// signed-in user sees only the rows of the user's business. Money is summed in whole cents.

using mirvanto::demo::baseCurrencyOf;
using mirvanto::demo::branchOf;
using mirvanto::demo::businessOf;
using mirvanto::demo::captured;
using mirvanto::demo::DemoServer;
using mirvanto::demo::idOf;
using mirvanto::demo::openSessionFor;

namespace {

mirvanto::Decimal number(const QJsonValue &v)
{
    return mirvanto::demo::decimalOf(v);
}

// Two decimals are fixed here whatever the currency, so 12.34 becomes 1234. Sums and differences
// are then exact integer arithmetic, and money() turns the result back into text.
qint64 cents(mirvanto::Decimal value)
{
    return value.toMinorUnits(2);
}

// The inverse of cents(): 123456 gives "1234.56" and 7 gives "0.07", the remainder being padded to
// two digits.
QString money(qint64 c)
{
    // The sign is taken off first because integer division drops it for small amounts: -5 / 100 is
    // 0, which would print without its minus. Split this way, -5 gives "-0.05".
    const QString sign = c < 0 ? QStringLiteral("-") : QString();
    const qint64 a = std::llabs(c);
    return sign + QStringLiteral("%1.%2").arg(a / 100).arg(a % 100, 2, 10, QLatin1Char('0'));
}

// Wraps a route body so that it runs with a signed-in user at hand. The body is copied into the
// handler, while the server is held by reference and so must outlive the routes registered on it.
template <typename F> DemoServer::Handler authed(DemoServer &server, F body)
{
    return [&server, body](const httplib::Request &req, httplib::Response &res) {
        const auto user = server.requireAuth(req, res);
        // The body is skipped and nothing is written here: the answer to a request without a user
        // is left to requireAuth.
        if (!user) return;
        body(*user, req, res);
    };
}

// Scans the whole table and keeps its order. The result is a separate list of copies, so a caller
// may store rows while walking it, but a change to one of them reaches the table through putRow
// alone.
QList<QJsonObject> rowsOf(DemoServer &server, const QString &table, qint64 business)
{
    QList<QJsonObject> out;
    for (const QJsonValue &v : server.table(table)) {
        const QJsonObject row = v.toObject();
        if (idOf(row.value(QStringLiteral("business"))) == business) out.append(row);
    }
    return out;
}

QJsonArray arrayOf(const QList<QJsonObject> &rows)
{
    QJsonArray out;
    for (const QJsonObject &row : rows)
        out.push_back(row);
    return out;
}

// Fetches one row by id for a handler that is about to show or change it. An empty result means
// the 404 is already written, so the caller must return at once without replying again.
std::optional<QJsonObject> own(DemoServer &server, const QString &table, qint64 id,
                               const QJsonObject &user, httplib::Response &res)
{
    const auto row = server.row(table, id);
    // A missing row and a row of another business get the same answer, so the reply does not tell
    // that the id exists elsewhere.
    if (!row || idOf(row->value(QStringLiteral("business"))) != businessOf(user)) {
        DemoServer::replyDetail(res, 404, QStringLiteral("Not found."));
        return std::nullopt;
    }
    return row;
}

// A session as the server shows it: with its shift, business, cashier and count figures.
QJsonObject sessionView(DemoServer &server, QJsonObject s)
{
    // The session was passed by value: the fields added below decorate the answer and are not
    // stored. When a related row is missing, its fields are simply left out.
    const qint64 id = idOf(s.value(QStringLiteral("id")));
    if (const auto shift =
            server.row(QStringLiteral("shifts"), idOf(s.value(QStringLiteral("shift"))))) {
        s.insert(QStringLiteral("shift_name"), shift->value(QStringLiteral("name")));
        s.insert(QStringLiteral("shift_start_time"), shift->value(QStringLiteral("start_time")));
        s.insert(QStringLiteral("shift_end_time"), shift->value(QStringLiteral("end_time")));
    }
    if (const auto business =
            server.row(QStringLiteral("business"), idOf(s.value(QStringLiteral("business")))))
        s.insert(QStringLiteral("business_name"), business->value(QStringLiteral("name")));
    // Has to come before the username lookup below, which reads "user" back from the row: a
    // session without one is shown as belonging to user 1.
    if (!s.contains(QStringLiteral("user"))) s.insert(QStringLiteral("user"), 1);
    if (const auto user =
            server.row(QStringLiteral("users"), idOf(s.value(QStringLiteral("user")))))
        s.insert(QStringLiteral("user_username"), user->value(QStringLiteral("username")));
    // Drafts and approved counts are both included. The whole cash_counts table is scanned for one
    // session, so a list of sessions repeats that scan for each row it shows.
    int counts = 0;
    for (const QJsonValue &v : server.table(QStringLiteral("cash_counts")))
        counts += idOf(v.toObject().value(QStringLiteral("session"))) == id ? 1 : 0;
    s.insert(QStringLiteral("counts_count"), counts);
    // A row that carries no number of its own is shown with its id in this place; a stored value
    // is left alone.
    if (!s.contains(QStringLiteral("session_count"))) s.insert(QStringLiteral("session_count"), id);
    if (!s.contains(QStringLiteral("opening_expected_usd")))
        s.insert(QStringLiteral("opening_expected_usd"), QStringLiteral("0.00"));
    return s;
}

// What a session should hold, in cents of the base currency.
QJsonObject expectedFor(DemoServer &server, const QJsonObject &session)
{
    const qint64 id = idOf(session.value(QStringLiteral("id")));
    // The float recorded when the session was opened is the starting amount; everything below is
    // added to it or taken from it.
    const qint64 opening = cents(number(session.value(QStringLiteral("opening_expected_usd"))));
    // Only what was approved is in the drawer: approved invoices' payment lines, approved
    // customer payments, and the refunds of approved returns.
    const auto approved = [](const QJsonObject &row) {
        // Upper-casing makes "approved" and "APPROVED" equal. A row without a status reads as an
        // empty string and is not approved.
        return row.value(QStringLiteral("status")).toString().toUpper() ==
               QStringLiteral("APPROVED");
    };
    // Payment lines name their sale and not the session, so the ids of this session's sales are
    // collected first and the lines are matched against them. Sales point to the session by
    // "session", while customer payments and returns use "drawer_session"; mixing up the two keys
    // would silently give zero.
    QSet<qint64> sales;
    for (const QJsonValue &v : server.table(QStringLiteral("sales"))) {
        if (idOf(v.toObject().value(QStringLiteral("session"))) == id &&
            mirvanto::demo::books::saleCounts(v.toObject()))
            sales.insert(idOf(v.toObject().value(QStringLiteral("id"))));
    }
    // Takes "amount_usd" when the row has that key and works the base amount out from the row
    // otherwise. Rounding happens row by row, so the total is the sum of the rounded amounts.
    auto baseCents = [](const QJsonObject &row) {
        if (row.contains(QStringLiteral("amount_usd")))
            return mirvanto::demo::decimalOf(row.value(QStringLiteral("amount_usd")))
                .toMinorUnits(2);
        return mirvanto::demo::books::salePaymentBase(row).toMinorUnits(2);
    };
    qint64 invoicePaid = 0;
    int invoiceCount = 0;
    for (const QJsonValue &v : server.table(QStringLiteral("sale_payment_lines"))) {
        const QJsonObject line = v.toObject();
        // Drops lines of other sessions and lines of sales that saleCounts turned down.
        if (!sales.contains(idOf(line.value(QStringLiteral("sale"))))) continue;
        invoicePaid += baseCents(line);
        // This counts payment lines, not invoices: one sale paid half in cash and half by card
        // adds 2.
        ++invoiceCount;
    }
    qint64 customer = 0;
    int customerCount = 0;
    for (const QJsonValue &v : server.table(QStringLiteral("customer_payments"))) {
        // The session test comes first, so payments booked on another drawer are left out whatever
        // their status.
        if (idOf(v.toObject().value(QStringLiteral("drawer_session"))) != id) continue;
        if (!approved(v.toObject())) continue;
        customer += baseCents(v.toObject());
        ++customerCount;
    }
    qint64 returns = 0;
    int returnCount = 0;
    for (const QJsonValue &v : server.table(QStringLiteral("sales_returns"))) {
        // The refunds of approved returns.
        if (idOf(v.toObject().value(QStringLiteral("drawer_session"))) != id) continue;
        returns += baseCents(v.toObject());
        ++returnCount;
    }
    // Worked in cents: an opening of 100.00, customer payments of 25.00, invoice payments of 40.00
    // and returns of 10.00 give 10000 + 2500 + 4000 - 1000 = 15500, shown as "155.00".
    const qint64 expected = opening + customer + invoicePaid - returns;
    // Amounts leave as two-decimal strings and counts as numbers. "net_expected_usd" and
    // "expected_usd" hold the same figure; the preview and the approval below read "expected_usd",
    // so that key must stay.
    return QJsonObject{
        {"opening_expected_usd", money(opening)},  {"customer_debt_payments_usd", money(customer)},
        {"customer_payment_count", customerCount}, {"invoice_paid_usd", money(invoicePaid)},
        {"invoice_payment_count", invoiceCount},   {"sales_returns_usd", money(returns)},
        {"sales_return_count", returnCount},       {"net_expected_usd", money(expected)},
        {"expected_usd", money(expected)}};
}

// A count as the server shows it: with the state of its session.
qint64 countedCents(DemoServer &server, const QJsonObject &count);

// Takes the count by value and fills in figures for display without storing them. Names come from
// the related rows at the time of reading, so renaming a bucket or a shift also changes how older
// counts are shown.
QJsonObject countView(DemoServer &server, QJsonObject count)
{
    if (const auto s = server.row(QStringLiteral("cash_sessions"),
                                  idOf(count.value(QStringLiteral("session"))))) {
        // The shift's name is not part of the stored session but joined in by sessionView, which
        // is why the view is read here and not the row itself.
        const QJsonObject view = sessionView(server, *s);
        count.insert(QStringLiteral("session_status"), view.value(QStringLiteral("status")));
        count.insert(QStringLiteral("session_opened_at"), view.value(QStringLiteral("opened_at")));
        count.insert(QStringLiteral("session_shift_name"),
                     view.value(QStringLiteral("shift_name")));
    }
    // The list's figures: counted from the lines, expected as recorded, and each line's bucket.
    const qint64 counted = countedCents(server, count);
    // This is the figure the count row itself carries, as the client sent it; it is not worked out
    // again from the session. The approval does work it out again, so the two differences can
    // differ.
    const qint64 expected = cents(number(count.value(QStringLiteral("expected_usd"))));
    count.insert(QStringLiteral("total_counted_usd"), money(counted));
    // Negative when cash is short: 150.00 counted against 155.00 expected is 15000 - 15500 = -500,
    // shown as "-5.00".
    count.insert(QStringLiteral("difference_usd"), money(counted - expected));
    count.insert(QStringLiteral("base_currency"),
                 baseCurrencyOf(server, idOf(count.value(QStringLiteral("business")))));
    QJsonArray lines;
    // A line's "account" holds a bucket id. When no such bucket is found, the line is kept as it
    // stands, so the list has as many lines as were counted.
    for (const QJsonValue &v : count.value(QStringLiteral("lines")).toArray()) {
        QJsonObject line = v.toObject();
        if (const auto bucket = server.row(QStringLiteral("cash_buckets"),
                                           idOf(line.value(QStringLiteral("account"))))) {
            line.insert(QStringLiteral("account_id"), bucket->value(QStringLiteral("id")));
            line.insert(QStringLiteral("account_name"), bucket->value(QStringLiteral("name")));
            line.insert(QStringLiteral("account_currency"),
                        bucket->value(QStringLiteral("currency_kind")));
        }
        lines.push_back(line);
    }
    // The lines were edited in a copy of the array, so the new array has to replace the old one in
    // the count.
    count.insert(QStringLiteral("lines"), lines);
    return count;
}

// The counted total of a count's lines in cents of the base currency.
qint64 countedCents(DemoServer &server, const QJsonObject &count)
{
    // Maps a currency code to how many units of it make one unit of the base currency, as the
    // division below shows. The rates travel with the count, so its total does not move when rates
    // change later.
    const QJsonObject rates = count.value(QStringLiteral("fx_rates_used")).toObject();
    qint64 total = 0;
    // Foreign amounts are added up unrounded and turned into cents once at the end. Rounding line
    // by line would let the fractions of several small lines add up to a visible difference.
    mirvanto::Decimal converted;
    for (const QJsonValue &v : count.value(QStringLiteral("lines")).toArray()) {
        const QJsonObject line = v.toObject();
        const auto bucket =
            server.row(QStringLiteral("cash_buckets"), idOf(line.value(QStringLiteral("account"))));
        const QString base = baseCurrencyOf(server, idOf(count.value(QStringLiteral("business"))));
        // A line whose bucket cannot be found is taken to be in the base currency.
        const QString ccy =
            bucket ? bucket->value(QStringLiteral("currency_kind")).toString() : base;
        const mirvanto::Decimal amount = number(line.value(QStringLiteral("amount_native")));
        const mirvanto::Decimal rate = number(rates.value(ccy));
        // Base amounts go straight to cents. The rate test also keeps a zero rate out of the
        // division, and such a line is added at its face amount. With a rate of 4, a line of 100
        // adds 25.00 to the base total, where a base line of 100 adds 100.00.
        if (ccy == base || !rate.isPositive())
            total += cents(amount);
        else
            converted += amount / rate;
    }
    return total + cents(converted);
}

// Returns the name of the first field that fails, or an empty string when the body will do. The
// caller uses the name as the key of its 400 reply. An empty "lines" array passes, since only the
// type is tested.
QString countError(const QJsonObject &body)
{
    if (idOf(body.value(QStringLiteral("session"))) <= 0) return QStringLiteral("session");
    if (!body.value(QStringLiteral("lines")).isArray()) return QStringLiteral("lines");
    return {};
}

} // namespace

DEMO_MODULE(daily_cash)
{
    // The table names are copied into the handlers that use them: these locals are gone by the
    // time a request arrives, so capturing them by reference would leave dangling references.
    const QString sessions = QStringLiteral("cash_sessions");
    const QString counts = QStringLiteral("cash_counts");
    const QString buckets = QStringLiteral("cash_buckets");

    // The seed's open sessions were opened this morning, whatever day the demo runs: the sales
    // list and the count start from today.
    for (const QJsonValue &v : server.table(sessions)) {
        QJsonObject s = v.toObject();
        // Closed sessions keep the times they were seeded with.
        if (s.value(QStringLiteral("status")).toString() != QStringLiteral("OPEN")) continue;
        const QDateTime now = QDateTime::currentDateTime();
        const QDateTime morning(now.date(), QTime(0, 0));
        // One hour ago, but not before today's midnight. At 09:30 this gives 08:30; at 00:20 an
        // hour ago would be 23:20 of the day before, so 00:00 is used and the session still
        // belongs to today.
        const QDateTime opened = std::max(morning, now.addSecs(-3600));
        // The moment is stored in UTC and the date below in local time, so their calendar days may
        // differ: in a UTC+3 zone a session opened at 00:30 is stored as 21:30 of the previous
        // day.
        s.insert(QStringLiteral("opened_at"), opened.toUTC().toString(Qt::ISODate));
        s.insert(QStringLiteral("session_date"), now.date().toString(Qt::ISODate));
        server.putRow(sessions, s);
    }

    server.get(
        "/api/shifts/", authed(server, [&server](const QJsonObject &user, const httplib::Request &,
                                                 httplib::Response &res) {
            DemoServer::reply(res, 200,
                              arrayOf(rowsOf(server, QStringLiteral("shifts"), businessOf(user))));
        }));

    server.get("/api/sessions/current/",
               authed(server, [&server](const QJsonObject &user, const httplib::Request &req,
                                        httplib::Response &res) {
                   // The request is handed over along with the user because the choice may hang on
                   // more than the business. A 404 is the ordinary answer for "none open" here,
                   // and clients have to expect it.
                   if (const auto s = openSessionFor(server, user, req)) {
                       DemoServer::reply(res, 200, sessionView(server, *s));
                       return;
                   }
                   DemoServer::replyDetail(res, 404, QStringLiteral("No open session."));
               }));

    server.get(
        "/api/sessions/",
        authed(server, [&server, sessions](const QJsonObject &user, const httplib::Request &req,
                                           httplib::Response &res) {
            const QString status = DemoServer::query(req).queryItemValue(QStringLiteral("status"));
            // The open sessions a branch asks for are its own, as "current/" answers: another
            // branch's open drawer is not the one its sales and payments go to.
            const qint64 branch = status == QStringLiteral("OPEN") ? branchOf(req) : 0;
            QJsonArray rows;
            for (const QJsonObject &s : rowsOf(server, sessions, businessOf(user))) {
                // The comparison is exact and case-sensitive; without a status, sessions in any
                // state are listed.
                if (!status.isEmpty() && s.value(QStringLiteral("status")).toString() != status)
                    continue;
                // This number hides the helper function of the same name for the rest of the loop
                // body.
                const qint64 own = idOf(s.value(QStringLiteral("branch")));
                // A filter applies when both sides name a branch. A request from branch 2 keeps
                // sessions of branch 2 and those with no branch, and drops those of branch 3; with
                // no branch in the request nothing is dropped.
                if (branch > 0 && own > 0 && own != branch) continue;
                rows.push_back(sessionView(server, s));
            }
            DemoServer::reply(res, 200, rows);
        }));

    // Opens a cash session on a shift of the business; one open session a branch at a time.
    server.post(
        "/api/sessions/open/",
        authed(server, [&server, sessions](const QJsonObject &user, const httplib::Request &req,
                                           httplib::Response &res) {
            const auto body = DemoServer::jsonBody(req, res);
            if (!body) return;
            const QJsonObject request = body->toObject();
            const qint64 business = businessOf(user);
            const qint64 shift = idOf(request.value(QStringLiteral("shift")));
            // Looking the shift up among the rows of the business refuses an unknown shift and
            // another business's shift with the same message.
            bool known = false;
            for (const QJsonObject &row : rowsOf(server, QStringLiteral("shifts"), business))
                known = known || idOf(row.value(QStringLiteral("id"))) == shift;
            if (!known) {
                DemoServer::reply(res, 400,
                                  QJsonObject{{"shift", QJsonArray{"Select a valid shift."}}});
                return;
            }
            // One open session a branch (a request of no branch: one for the business).
            const qint64 branch = branchOf(req);
            for (const QJsonObject &row : rowsOf(server, sessions, business)) {
                // For a request from branch 2 an open session of branch 3 is no obstacle. With no
                // branch, any open session of the business is.
                if (row.value(QStringLiteral("status")).toString() == QStringLiteral("OPEN") &&
                    (branch == 0 || idOf(row.value(QStringLiteral("branch"))) == branch)) {
                    DemoServer::replyDetail(res, 400,
                                            QStringLiteral("A cash session is already open."));
                    return;
                }
            }
            // The first warehouse in table order with a usable id. With none the session is opened
            // all the same and carries 0.
            qint64 warehouse = 0;
            for (const QJsonObject &row : rowsOf(server, QStringLiteral("warehouses"), business)) {
                warehouse = idOf(row.value(QStringLiteral("id")));
                if (warehouse > 0) break;
            }
            // Built field by field, so nothing else from the request gets stored. The opening
            // amount goes through cents and money to get one form: "250" is stored as "250.00",
            // and later sums read it back without rounding.
            QJsonObject session{
                {"business", business},
                {"user", idOf(user.value(QStringLiteral("id")))},
                {"branch", branch},
                {"warehouse", warehouse},
                {"status", "OPEN"},
                {"opened_at", QDateTime::currentDateTimeUtc().toString(Qt::ISODate)},
                {"shift", shift},
                {"opening_note", request.value(QStringLiteral("note")).toString()},
                {"opening_expected_usd",
                 money(cents(number(request.value(QStringLiteral("opening_expected_usd")))))}};
            // The stored row replaces the local one because the view needs the id, which the row
            // built above does not have.
            session = server.putRow(sessions, session);
            DemoServer::reply(res, 201, sessionView(server, session));
        }));

    // Countable accounts: every bucket of the business; the client keeps the active ones.
    server.get("/api/countable-accounts/",
               authed(server, [&server, buckets](const QJsonObject &user, const httplib::Request &,
                                                 httplib::Response &res) {
                   DemoServer::reply(res, 200, arrayOf(rowsOf(server, buckets, businessOf(user))));
               }));

    server.get(
        "/api/expected-preview/",
        authed(server, [&server, sessions](const QJsonObject &user, const httplib::Request &req,
                                           httplib::Response &res) {
            // A missing or non-numeric session_id becomes 0 and goes through the same ownership
            // check as any other id.
            const qint64 id =
                DemoServer::query(req).queryItemValue(QStringLiteral("session_id")).toLongLong();
            const auto session = own(server, sessions, id, user, res);
            if (!session) return;
            // The approval uses the same function, so the preview matches the closing figure as
            // long as nothing is booked in between.
            const QJsonObject summary = expectedFor(server, *session);
            DemoServer::reply(
                res, 200,
                QJsonObject{{"summary", summary},
                            {"expected_usd", summary.value(QStringLiteral("expected_usd"))}});
        }));

    server.get("/api/counts/", authed(server, [&server, counts](const QJsonObject &user,
                                                                const httplib::Request &req,
                                                                httplib::Response &res) {
                   const QUrlQuery q = DemoServer::query(req);
                   QString session = q.queryItemValue(QStringLiteral("session_id"));
                   // "session_id" wins when both names are given; with neither, counts of every
                   // session of the business are listed.
                   if (session.isEmpty()) session = q.queryItemValue(QStringLiteral("session"));
                   const QString date = q.queryItemValue(QStringLiteral("date"));
                   QJsonArray rows;
                   for (const QJsonObject &c : rowsOf(server, counts, businessOf(user))) {
                       if (!session.isEmpty() &&
                           idOf(c.value(QStringLiteral("session"))) != session.toLongLong())
                           continue;
                       // Dates are compared as text, so the query must use exactly the form stored
                       // in the count.
                       if (!date.isEmpty() && c.value(QStringLiteral("date")).toString() != date)
                           continue;
                       rows.push_back(countView(server, c));
                   }
                   DemoServer::reply(res, 200, rows);
               }));

    // A new draft count; a session has at most one draft.
    server.post(
        "/api/counts/", authed(server, [&server, counts, sessions](const QJsonObject &user,
                                                                   const httplib::Request &req,
                                                                   httplib::Response &res) {
            const auto body = DemoServer::jsonBody(req, res);
            if (!body) return;
            // The body itself becomes the row: lines, rates, date and expected amount are kept as
            // sent, and the fields the server decides are overwritten further down.
            QJsonObject count = body->toObject();
            if (const QString field = countError(count); !field.isEmpty()) {
                DemoServer::reply(res, 400,
                                  QJsonObject{{field, QJsonArray{"This field is required."}}});
                return;
            }
            const qint64 session = idOf(count.value(QStringLiteral("session")));
            // Keeps a count from being attached to another business's session; own has already
            // replied when this fails.
            if (!own(server, sessions, session, user, res)) return;
            // Approved counts do not stand in the way here, a draft does.
            for (const QJsonObject &c : rowsOf(server, counts, businessOf(user))) {
                if (idOf(c.value(QStringLiteral("session"))) == session &&
                    c.value(QStringLiteral("status")).toString() == QStringLiteral("DRAFT")) {
                    DemoServer::replyDetail(
                        res, 400, QStringLiteral("This session already has a draft count."));
                    return;
                }
            }
            // These three steps must follow the copy of the body. Without an id the row is stored
            // as a new one and cannot replace an existing count, and a business or status sent by
            // the client is overridden.
            count.remove(QStringLiteral("id"));
            count.insert(QStringLiteral("business"), businessOf(user));
            count.insert(QStringLiteral("status"), QStringLiteral("DRAFT"));
            count = server.putRow(counts, count);
            DemoServer::reply(res, 201, countView(server, count));
        }));

    server.patch(
        "/api/counts/(\\d+)/",
        authed(server, [&server, counts](const QJsonObject &user, const httplib::Request &req,
                                         httplib::Response &res) {
            auto count = own(server, counts, captured(req), user, res);
            if (!count) return;
            // Once approved, a count is the basis of the session's closing figures, so editing it
            // would leave the two in disagreement.
            if (count->value(QStringLiteral("status")).toString() != QStringLiteral("DRAFT")) {
                DemoServer::replyDetail(res, 400,
                                        QStringLiteral("An approved count cannot change."));
                return;
            }
            const auto body = DemoServer::jsonBody(req, res);
            if (!body) return;
            const QJsonObject patch = body->toObject();
            // Keys are replaced whole: sending "lines" swaps the entire list, it does not merge
            // single lines. The id is held back because it decides which row is written, and the
            // status because approval is a separate route that also closes the session.
            for (auto it = patch.begin(); it != patch.end(); ++it) {
                if (it.key() != QStringLiteral("id") && it.key() != QStringLiteral("status") &&
                    it.key() != QStringLiteral("business"))
                    count->insert(it.key(), it.value());
            }
            DemoServer::reply(res, 200, countView(server, server.putRow(counts, *count)));
        }));

    // Approves a draft and closes its session with the counted and expected figures.
    server.post(
        "/api/counts/(\\d+)/approve/",
        authed(server, [&server, counts, sessions](const QJsonObject &user,
                                                   const httplib::Request &req,
                                                   httplib::Response &res) {
            auto count = own(server, counts, captured(req), user, res);
            if (!count) return;
            // Stops a repeated request from closing the session a second time with new figures.
            if (count->value(QStringLiteral("status")).toString() != QStringLiteral("DRAFT")) {
                DemoServer::replyDetail(res, 400,
                                        QStringLiteral("This count is already approved."));
                return;
            }
            const auto body = DemoServer::jsonBody(req, res);
            if (!body) return;
            auto session =
                own(server, sessions, idOf(count->value(QStringLiteral("session"))), user, res);
            if (!session) return;
            // The last check before anything is written. A refusal up to this point leaves both
            // count and session as they were.
            if (session->value(QStringLiteral("status")).toString() != QStringLiteral("OPEN")) {
                DemoServer::replyDetail(res, 400,
                                        QStringLiteral("This session is already closed."));
                return;
            }
            // Reads the figure back from its two-decimal text, "155.00" to 15500, which loses
            // nothing.
            const qint64 expected =
                cents(number(expectedFor(server, *session).value(QStringLiteral("expected_usd"))));
            const qint64 counted = countedCents(server, *count);
            count->insert(QStringLiteral("status"), QStringLiteral("APPROVED"));
            server.putRow(counts, *count);
            session->insert(QStringLiteral("status"), QStringLiteral("CLOSED"));
            session->insert(QStringLiteral("closed_at"),
                            QDateTime::currentDateTimeUtc().toString(Qt::ISODate));
            // When the body has no "note" the value is undefined, and Qt's insert then removes the
            // key, so the session has no closing_note instead of an empty one.
            session->insert(QStringLiteral("closing_note"),
                            body->toObject().value(QStringLiteral("note")));
            // These figures are fixed at closing; payments booked on the session later do not
            // alter them. Counting 148.50 against 150.00 stores a difference of "-1.50".
            session->insert(QStringLiteral("closing_total_counted_usd"), money(counted));
            session->insert(QStringLiteral("closing_expected_usd"), money(expected));
            session->insert(QStringLiteral("closing_difference_usd"), money(counted - expected));
            server.putRow(sessions, *session);
            // The session has to be stored before this call: countView reads it from the table
            // again, and the reply should show it as CLOSED.
            DemoServer::reply(res, 200, countView(server, *count));
        }));

    server.get("/api/buckets/", authed(server, [&server, buckets](const QJsonObject &user,
                                                                  const httplib::Request &req,
                                                                  httplib::Response &res) {
                   const QString status =
                       DemoServer::query(req).queryItemValue(QStringLiteral("status"));
                   QJsonArray rows;
                   for (const QJsonObject &b : rowsOf(server, buckets, businessOf(user))) {
                       // A bucket without the flag counts as active. Any status other than "ALL"
                       // is treated as if none were given.
                       const bool active = b.value(QStringLiteral("is_active")).toBool(true);
                       if (status == QStringLiteral("ALL") || active) rows.push_back(b);
                   }
                   DemoServer::reply(res, 200, rows);
               }));

    server.post("/api/buckets/", authed(server, [&server, buckets](const QJsonObject &user,
                                                                   const httplib::Request &req,
                                                                   httplib::Response &res) {
                    const auto body = DemoServer::jsonBody(req, res);
                    if (!body) return;
                    QJsonObject bucket = body->toObject();
                    // A body with an id is a change to an existing bucket and may leave the name
                    // out; a new bucket needs one that is more than spaces.
                    if (bucket.value(QStringLiteral("name")).toString().trimmed().isEmpty() &&
                        !bucket.contains(QStringLiteral("id"))) {
                        DemoServer::reply(
                            res, 400, QJsonObject{{"name", QJsonArray{"This field is required."}}});
                        return;
                    }
                    // The route does two jobs: a positive id updates that bucket and answers 200,
                    // otherwise a new bucket is made and answered with 201.
                    if (const qint64 id = idOf(bucket.value(QStringLiteral("id"))); id > 0) {
                        auto existing = own(server, buckets, id, user, res);
                        if (!existing) return;
                        for (auto it = bucket.begin(); it != bucket.end(); ++it)
                            existing->insert(it.key(), it.value());
                        DemoServer::reply(res, 200, server.putRow(buckets, *existing));
                        return;
                    }
                    // Set after the body was copied, so a new bucket lands in the caller's
                    // business whatever the request says.
                    bucket.insert(QStringLiteral("business"), businessOf(user));
                    if (!bucket.contains(QStringLiteral("type")))
                        bucket.insert(QStringLiteral("type"), QStringLiteral("CASH_DRAWER"));
                    DemoServer::reply(res, 201, server.putRow(buckets, bucket));
                }));

    server.patch(
        "/api/buckets/(\\d+)/",
        authed(server, [&server, buckets](const QJsonObject &user, const httplib::Request &req,
                                          httplib::Response &res) {
            auto bucket = own(server, buckets, captured(req), user, res);
            if (!bucket) return;
            const auto body = DemoServer::jsonBody(req, res);
            if (!body) return;
            const QJsonObject patch = body->toObject();
            for (auto it = patch.begin(); it != patch.end(); ++it) {
                // The id decides which row putRow writes and the business decides who sees it, so
                // this route leaves both as stored.
                if (it.key() != QStringLiteral("id") && it.key() != QStringLiteral("business"))
                    bucket->insert(it.key(), it.value());
            }
            DemoServer::reply(res, 200, server.putRow(buckets, *bucket));
        }));
}
