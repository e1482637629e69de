/*
 * Serves the customer directory, invoices, categories and CSV exports from the server's shared
 * tables, computing balances afresh for each reply. A directory request goes from rowsOf through
 * matches to withBalance, and only then is sorted, since the balance to sort by does not exist
 * before. JSON lists and exports use the same directory and invoicesOf calls, so the same filters
 * give the same rows in both. Routes under one customer first pass ownCustomer, because invoicesOf
 * filters by customer id and not by business.
 */
#include "../demo_server.h"

#include <QDate>
#include <QJsonArray>

// Customers: the directory with balances, one customer's invoices (paged, by date, unpaid only
// or all), CSV exports of both, creating and editing customers (a profile photo through
// multipart), opening balances, and customer categories.
//
// Tables: customers, customer_invoices (one row per invoice: "customer", amounts in the base
// currency, "payment_status"), customer_categories. Rows carry "business"; a signed-in user sees
// only the rows of the user's business. A customer's balance is the sum of its invoices'
// balances, or its own "balance_usd" when it has none; the overdue part is what is owed on
// invoices whose due date has passed.

using mirvanto::demo::businessOf;
using mirvanto::demo::captured;
using mirvanto::demo::DemoServer;
using mirvanto::demo::idOf;

namespace {

// The payments module spells out the same table names for itself, so a change here has to be made
// there too.
const QString kCustomers = QStringLiteral("customers");
const QString kInvoices = QStringLiteral("customer_invoices");
const QString kCategories = QStringLiteral("customer_categories");

// Amounts in whole cents, so sums stay exact.
qint64 cents(const QJsonValue &v)
{
    // Numbers are first written with two decimals, so both kinds of input go through the same text
    // parsing and no sum is done on doubles.
    const QString text = v.isDouble() ? QString::number(v.toDouble(), 'f', 2)
                                      : v.toString().remove(QLatin1Char(',')).trimmed();
    // The sign is taken off first because the whole part of "-0.50" is "-0", which would parse to
    // 0 and lose it. Here the digits give 50 and the result is -50.
    const bool negative = text.startsWith(QLatin1Char('-'));
    const QString digits = negative ? text.mid(1) : text;
    const QString whole = digits.section(QLatin1Char('.'), 0, 0);
    // Padding and then cutting yields exactly two digits: "12.5" gives "50" and so 1250, "12"
    // gives "00" and so 1200. Further digits are dropped, not rounded, so the text "12.349" is
    // 1234.
    const QString fraction =
        (digits.section(QLatin1Char('.'), 1, 1) + QStringLiteral("00")).left(2);
    const qint64 value = whole.toLongLong() * 100 + fraction.toLongLong();
    return negative ? -value : value;
}

QString money(qint64 c)
{
    // Splitting the absolute value keeps the sign out of both parts: -5 becomes "-0.05", with the
    // remainder padded to two digits.
    const qint64 m = c < 0 ? -c : c;
    return QStringLiteral("%1%2.%3")
        .arg(c < 0 ? QStringLiteral("-") : QString())
        .arg(m / 100)
        .arg(m % 100, 2, 10, QLatin1Char('0'));
}

template <typename F> DemoServer::Handler authed(DemoServer &server, F body)
{
    return [&server, body](const httplib::Request &req, httplib::Response &res) {
        const auto user = server.requireAuth(req, res);
        // An empty result ends the request here, so the bodies below can rely on having a user.
        if (!user) return;
        body(*user, req, res);
    };
}

QList<QJsonObject> rowsOf(DemoServer &server, const QString &table, qint64 business)
{
    QList<QJsonObject> out;
    // Keeps the table's order, which is therefore the order of a directory list for which no
    // sorting was asked.
    for (const QJsonValue &v : server.table(table))
        if (idOf(v.toObject().value(QStringLiteral("business"))) == business)
            out.append(v.toObject());
    return out;
}

QJsonArray toArray(const QList<QJsonObject> &rows)
{
    QJsonArray out;
    for (const QJsonObject &row : rows)
        out.push_back(row);
    return out;
}

// A customer of the user's business, or a 404 reply and none.
std::optional<QJsonObject> ownCustomer(DemoServer &server, const QJsonObject &user, qint64 id,
                                       httplib::Response &res)
{
    const auto row = server.row(kCustomers, id);
    // Unlike a plain lookup this writes the reply itself, so a caller that gets nothing must
    // return without replying again. An id of another business looks the same as one that does not
    // exist.
    if (!row || idOf(row->value(QStringLiteral("business"))) != businessOf(user)) {
        DemoServer::replyDetail(res, 404, QStringLiteral("Not found."));
        return std::nullopt;
    }
    return row;
}

// The customer with its balance figures.
QJsonObject withBalance(DemoServer &server, QJsonObject customer)
{
    // Works on a copy of the customer, so the computed figures replace the stored balance_usd in
    // the reply and leave the table alone. They must not be written back, or the till invoices
    // would be counted twice the next time.
    const qint64 id = idOf(customer.value(QStringLiteral("id")));
    const QString today = QDate::currentDate().toString(Qt::ISODate);
    // The seeded invoices, or the seeded balance of a customer without them, and the invoices
    // sold at the till.
    qint64 balance = 0, overdue = 0, tillBalance = 0;
    // Set by the presence of an invoice that is not from the till, not by its amount. A customer
    // whose seeded invoices are all paid therefore shows 0.00 instead of falling back to the
    // stored balance.
    bool any = false;
    for (const QJsonValue &v : server.table(kInvoices)) {
        const QJsonObject inv = v.toObject();
        if (idOf(inv.value(QStringLiteral("customer"))) != id) continue;
        const qint64 owed = cents(inv.value(QStringLiteral("balance_usd")));
        // Till invoices are summed apart because they add to either base. With a stored balance of
        // 30.00 and one till invoice of 15.00 the result is 45.00; with a seeded invoice of 40.00
        // as well, it is 55.00 and the stored 30.00 is ignored.
        if (inv.value(QStringLiteral("from_till")).toBool())
            tillBalance += owed;
        else {
            any = true;
            balance += owed;
        }
        // Both sides are ISO dates, so comparing text compares days. An invoice due today is not
        // overdue yet; it counts from tomorrow.
        if (inv.value(QStringLiteral("due_date")).toString() < today) overdue += owed;
    }
    if (!any) balance = cents(customer.value(QStringLiteral("balance_usd")));
    balance += tillBalance;
    customer.insert(QStringLiteral("balance_usd"), money(balance));
    customer.insert(QStringLiteral("overdue_balance_usd"), money(overdue));
    customer.insert(QStringLiteral("waiting_approval_usd"), QStringLiteral("0.00"));
    return customer;
}

bool matches(const QJsonObject &row, const QString &search)
{
    if (search.isEmpty()) return true;
    // One field containing the text is enough, and case is ignored.
    for (const char *key : {"full_name", "name", "phone", "email", "code"})
        if (row.value(QLatin1String(key)).toString().contains(search, Qt::CaseInsensitive))
            return true;
    return false;
}

QString searchOf(const QUrlQuery &q)
{
    // Full decoding turns escapes such as %20 back into characters before trimming. A blank
    // "search" counts as absent, so "q" is used instead.
    const QString s = q.queryItemValue(QStringLiteral("search"), QUrl::FullyDecoded).trimmed();
    return s.isEmpty() ? q.queryItemValue(QStringLiteral("q"), QUrl::FullyDecoded).trimmed() : s;
}

QList<QJsonObject> directory(DemoServer &server, const QJsonObject &user, const QUrlQuery &q)
{
    QList<QJsonObject> rows;
    const QString search = searchOf(q);
    const bool activeOnly = q.queryItemValue(QStringLiteral("active")) == QStringLiteral("1");
    for (const QJsonObject &row : rowsOf(server, kCustomers, businessOf(user))) {
        if (!matches(row, search)) continue;
        // Only an explicit false hides a customer; a row without the flag does not equal false and
        // stays listed as active.
        if (activeOnly && row.value(QStringLiteral("is_active")) == QJsonValue(false)) continue;
        rows.append(withBalance(server, row));
    }
    const QString ordering = q.queryItemValue(QStringLiteral("ordering"));
    const bool descending = ordering.startsWith(QLatin1Char('-'));
    // A leading minus asks for descending order, so "-balance_usd" sorts by balance_usd with the
    // largest first. Keys other than the two below are ignored and the rows keep their table
    // order.
    const QString key = descending ? ordering.mid(1) : ordering;
    if (key == QStringLiteral("balance_usd") || key == QStringLiteral("full_name")) {
        // Balances are compared as cents because as text "9.00" would sort after "10.00".
        std::stable_sort(rows.begin(), rows.end(), [&](const QJsonObject &a, const QJsonObject &b) {
            const bool less = key == QStringLiteral("balance_usd")
                                  ? cents(a.value(key)) < cents(b.value(key))
                                  : a.value(key).toString().compare(b.value(key).toString(),
                                                                    Qt::CaseInsensitive) < 0;
            const bool greater = key == QStringLiteral("balance_usd")
                                     ? cents(b.value(key)) < cents(a.value(key))
                                     : b.value(key).toString().compare(a.value(key).toString(),
                                                                       Qt::CaseInsensitive) < 0;
            // Descending order uses its own strict comparison. Negating "less" would call equal
            // rows smaller than each other, which the sort does not allow; this way ties also keep
            // their table order in both directions.
            return descending ? greater : less;
        });
    }
    return rows;
}

QList<QJsonObject> invoicesOf(DemoServer &server, qint64 customer, const QUrlQuery &q)
{
    const bool unpaid = q.queryItemValue(QStringLiteral("only_unpaid")) == QStringLiteral("1");
    const QString from = q.queryItemValue(QStringLiteral("date_from"));
    const QString to = q.queryItemValue(QStringLiteral("date_to"));
    QList<QJsonObject> rows;
    for (const QJsonValue &v : server.table(kInvoices)) {
        const QJsonObject inv = v.toObject();
        if (idOf(inv.value(QStringLiteral("customer"))) != customer) continue;
        // Invoices at zero or in credit count as paid here, judged by the balance and not by
        // payment_status.
        if (unpaid && cents(inv.value(QStringLiteral("balance_usd"))) <= 0) continue;
        const QString date = inv.value(QStringLiteral("issue_date")).toString();
        // Limits are inclusive and compared as ISO text. An invoice without an issue_date is left
        // out as soon as a start date is given, because empty text sorts before it.
        if (!from.isEmpty() && date < from) continue;
        if (!to.isEmpty() && date > to) continue;
        rows.append(inv);
    }
    // Newest first for display, the reverse of the order in which the payments module settles
    // invoices.
    std::stable_sort(rows.begin(), rows.end(), [](const QJsonObject &a, const QJsonObject &b) {
        return a.value(QStringLiteral("issue_date")).toString() >
               b.value(QStringLiteral("issue_date")).toString();
    });
    return rows;
}

QByteArray csvCell(QString text)
{
    // Spreadsheets may read a cell that begins with one of these signs as a formula. The
    // apostrophe makes it text, so "=1+1" is exported as "'=1+1".
    if (text.startsWith(QLatin1Char('=')) || text.startsWith(QLatin1Char('+')) ||
        text.startsWith(QLatin1Char('-')) || text.startsWith(QLatin1Char('@')))
        text.prepend(QLatin1Char('\''));
    // Every cell is quoted, so commas and line breaks inside a value are harmless, and a quote
    // inside is doubled: a"b becomes "a""b".
    text.replace(QStringLiteral("\""), QStringLiteral("\"\""));
    return '"' + text.toUtf8() + '"';
}

void replyCsv(httplib::Response &res, const QStringList &keys, const QList<QJsonObject> &rows)
{
    QByteArray out;
    QList<QByteArray> head;
    for (const QString &key : keys)
        head.append(csvCell(key));
    out += head.join(',') + "\r\n";
    for (const QJsonObject &row : rows) {
        QList<QByteArray> cells;
        for (const QString &key : keys) {
            // A key missing from the row yields an empty cell rather than none, so the columns
            // stay lined up with the header.
            const QJsonValue v = row.value(key);
            cells.append(csvCell(v.isDouble() ? QString::number(v.toDouble()) : v.toString()));
        }
        out += cells.join(',') + "\r\n";
    }
    res.status = 200;
    res.set_content(out.toStdString(), "text/csv");
}

// Fields a client may write on a customer.
const QStringList kWritable{
    "full_name", "category",     "phone",         "phone_alt", "email",     "country",      "area",
    "address",   "credit_limit", "pay_term_days", "note",      "is_active", "profile_image"};

// Copies just the listed keys, so a client cannot set its own balance, business or code through
// the body. Keys that the body leaves out keep the row's value, which lets the same function serve
// both creating and partial editing.
QJsonObject written(QJsonObject row, const QJsonObject &body)
{
    for (const QString &key : kWritable)
        if (body.contains(key)) row.insert(key, body.value(key));
    // Both names are kept equal, since the search looks at "name" as well and the payments module
    // falls back to it.
    if (body.contains(QStringLiteral("full_name")))
        row.insert(QStringLiteral("name"), body.value(QStringLiteral("full_name")));
    return row;
}

} // namespace

DEMO_MODULE(customers)
{
    // One handler serves the three list routes below, so they take the same filters and return the
    // same fields. page_size wins over limit, and 20 applies when neither is above zero.
    const auto list = [&server](const QJsonObject &user, const httplib::Request &req,
                                httplib::Response &res) {
        const QUrlQuery q = DemoServer::query(req);
        int size = q.queryItemValue(QStringLiteral("page_size")).toInt();
        if (size <= 0) size = q.queryItemValue(QStringLiteral("limit")).toInt();
        DemoServer::replyPage(req, res, toArray(directory(server, user, q)), size > 0 ? size : 20);
    };
    server.get("/api/customers/", authed(server, list));
    server.get("/api/customers/mini/", authed(server, list));
    server.get("/api/customers/balances/", authed(server, list));
    // Takes the same search, active and ordering values as the lists but no paging, so the file
    // holds all matching customers.
    server.get("/api/customers/balances/export/",
               authed(server, [&server](const QJsonObject &user, const httplib::Request &req,
                                        httplib::Response &res) {
                   replyCsv(res,
                            {"code", "full_name", "phone", "email", "address", "balance_usd",
                             "overdue_balance_usd"},
                            directory(server, user, DemoServer::query(req)));
               }));

    server.post(
        "/api/customers/",
        authed(server, [&server](const QJsonObject &user, const httplib::Request &req,
                                 httplib::Response &res) {
            const auto body = DemoServer::jsonBody(req, res);
            if (!body) return;
            const QJsonObject o = body->toObject();
            if (o.value(QStringLiteral("full_name")).toString().trimmed().isEmpty())
                return DemoServer::reply(
                    res, 400,
                    QJsonObject{{"full_name", QJsonArray{"This field may not be blank."}}});
            // The defaults go in before the body's fields, so a client may send is_active as
            // false, while balance_usd stays 0.00 because it is not a writable key.
            QJsonObject row = written(QJsonObject{{"business", businessOf(user)},
                                                  {"is_active", true},
                                                  {"balance_usd", "0.00"}},
                                      o);
            // The id has to be drawn before the code, which is built from it: id 7 gives C-0007.
            row.insert(QStringLiteral("id"), server.nextId(kCustomers));
            row.insert(QStringLiteral("code"),
                       QStringLiteral("C-%1").arg(row.value(QStringLiteral("id")).toInteger(), 4,
                                                  10, QLatin1Char('0')));
            DemoServer::reply(res, 201, withBalance(server, server.putRow(kCustomers, row)));
        }));

    server.patch(
        "/api/customers/(\\d+)/",
        authed(server, [&server](const QJsonObject &user, const httplib::Request &req,
                                 httplib::Response &res) {
            auto row = ownCustomer(server, user, captured(req), res);
            if (!row) return;
            // The request's type decides the path: multipart carries a photo and changes nothing
            // else, while a JSON body edits the writable fields.
            if (req.is_multipart_form_data()) {
                if (!req.has_file("profile_image"))
                    return DemoServer::reply(
                        res, 400,
                        QJsonObject{{"profile_image", QJsonArray{"No file was submitted."}}});
                // What is stored is a path built from the customer's id, not the uploaded bytes,
                // so a second upload leaves the same path.
                row->insert(QStringLiteral("profile_image"),
                            QStringLiteral("/media/customers/%1.jpg").arg(captured(req)));
            } else {
                const auto body = DemoServer::jsonBody(req, res);
                if (!body) return;
                *row = written(*row, body->toObject());
            }
            DemoServer::reply(res, 200, withBalance(server, server.putRow(kCustomers, *row)));
        }));

    server.get("/api/customers/(\\d+)/invoices/",
               authed(server, [&server](const QJsonObject &user, const httplib::Request &req,
                                        httplib::Response &res) {
                   // ownCustomer has already replied when it returns nothing. The check must come
                   // before invoicesOf, which would list the invoices of whatever customer id it
                   // is given.
                   if (!ownCustomer(server, user, captured(req), res)) return;
                   const QUrlQuery q = DemoServer::query(req);
                   const int size = q.queryItemValue(QStringLiteral("page_size")).toInt();
                   DemoServer::replyPage(req, res, toArray(invoicesOf(server, captured(req), q)),
                                         size > 0 ? size : 20);
               }));
    server.get("/api/customers/(\\d+)/invoices/export/",
               authed(server, [&server](const QJsonObject &user, const httplib::Request &req,
                                        httplib::Response &res) {
                   if (!ownCustomer(server, user, captured(req), res)) return;
                   replyCsv(res,
                            {"invoice_no", "issue_date", "due_date", "grand_total_usd",
                             "amount_paid_usd", "balance_usd", "payment_status"},
                            invoicesOf(server, captured(req), DemoServer::query(req)));
               }));

    server.post("/api/customers/(\\d+)/opening-balance/",
                authed(server, [&server](const QJsonObject &user, const httplib::Request &req,
                                         httplib::Response &res) {
                    if (!ownCustomer(server, user, captured(req), res)) return;
                    const auto body = DemoServer::jsonBody(req, res);
                    if (!body) return;
                    const QJsonObject o = body->toObject();
                    // Takes a number or text such as "1,250.50", which gives 125050 cents. Missing
                    // or unreadable input becomes 0 and is refused together with negative amounts.
                    const qint64 amount = cents(o.value(QStringLiteral("amount")));
                    if (amount <= 0)
                        return DemoServer::reply(
                            res, 400, QJsonObject{{"amount", QJsonArray{"Enter a valid amount."}}});
                    // Drawn up front because the invoice number contains it: id 42 gives OB-00042.
                    const qint64 id = server.nextId(kInvoices);
                    const QString date = o.value(QStringLiteral("date")).toString();
                    // The opening balance is an ordinary invoice, so payments settle it like the
                    // others. It has no from_till flag, so withBalance counts it as a seeded
                    // invoice and from then on stops reading the customer's stored balance_usd.
                    // With the due date equal to the issue date, it turns overdue the day after.
                    QJsonObject inv{
                        {"id", id},
                        {"business", businessOf(user)},
                        {"customer", captured(req)},
                        {"invoice_no", QStringLiteral("OB-%1").arg(id, 5, 10, QLatin1Char('0'))},
                        {"issue_date", date},
                        {"due_date", date},
                        {"grand_total_usd", money(amount)},
                        {"amount_paid_usd", "0.00"},
                        {"balance_usd", money(amount)},
                        {"payment_status", "UNPAID"},
                        {"status", "APPROVED"},
                        {"note", o.value(QStringLiteral("note"))}};
                    DemoServer::reply(res, 201, server.putRow(kInvoices, inv));
                }));

    server.get("/api/customer-categories/",
               authed(server, [&server](const QJsonObject &user, const httplib::Request &req,
                                        httplib::Response &res) {
                   // Categories come back in table order with a page size fixed at 100; a
                   // page_size in the query is not read here.
                   DemoServer::replyPage(
                       req, res, toArray(rowsOf(server, kCategories, businessOf(user))), 100);
               }));
    server.post("/api/customer-categories/",
                authed(server, [&server](const QJsonObject &user, const httplib::Request &req,
                                         httplib::Response &res) {
                    const auto body = DemoServer::jsonBody(req, res);
                    if (!body) return;
                    const QString name =
                        body->toObject().value(QStringLiteral("name")).toString().trimmed();
                    // Measured after trimming, so "A " has one character and is refused.
                    if (name.size() < 2)
                        return DemoServer::reply(
                            res, 400, QJsonObject{{"name", QJsonArray{"Enter a valid name."}}});
                    // The code is the name in upper case, so "Retail" gets RETAIL; names are not
                    // checked for duplicates.
                    QJsonObject row{{"business", businessOf(user)},
                                    {"name", name},
                                    {"code", name.toUpper()},
                                    {"is_active", true}};
                    DemoServer::reply(res, 201, server.putRow(kCategories, row));
                }));
}
