/*
 * Fills the tables with a generated sales history and then serves it, together with the sales made
 * by clients, as one filtered list. At start seed reads a plan of sessions, currencies, products
 * and names for each business and draws the rest from Lcg, storing sessions, sales, lines and
 * payments as ordinary rows. A request later walks the sales table backwards, filters it, and
 * passes each match through listedSale, which adds the lines and figures. Amounts are handled as
 * whole cents, with cents and money converting from and to text. The order of the random draws is
 * part of the result: adding, removing or moving one changes the data that follows.
 */
#include "../demo_server.h"
#include "books.h"
#include "sale_view.h"

#include <QDateTime>
#include <QTimeZone>

#include <cmath>

// The sales list: the invoices of a cash session ("GET sales/?session="), and a history to list.
//
// At start the module turns fixtures/sales_list_seed.json into a few hundred invoices over several
// closed cash sessions of the days before today, in USD, SLSH and EUR: rows of
// "sales" with their "sale_items" and "sale_payment_lines", the closed sessions in
// "cash_sessions". The generator is deterministic, so every run serves the same invoices.

using mirvanto::demo::baseCurrencyOf;
using mirvanto::demo::businessOf;
using mirvanto::demo::DemoServer;
using mirvanto::demo::idOf;
using mirvanto::demo::salePaymentStatus;

namespace {

// Amounts in hundredths: exact sums.
qint64 cents(const QJsonValue &v)
{
    // A number is first written with two decimals, so both JSON forms go through the same parser.
    // Text without a point is whole units, so "7" gives 700, and an empty text gives 0.
    const QString text =
        v.isDouble() ? QString::number(v.toDouble(), 'f', 2) : v.toString().trimmed();
    const qsizetype dot = text.indexOf(QLatin1Char('.'));
    if (dot < 0) return text.toLongLong() * 100;
    // Padding and cutting give exactly two digits: "12.5" becomes 12 and "50", so 1250. Further
    // digits in a text are dropped, not rounded, so "3.999" gives 399.
    const QString fraction = (text.mid(dot + 1) + QStringLiteral("00")).left(2);
    const qint64 whole = text.left(dot).toLongLong();
    // The sign is read from the text because the whole part loses it below one unit: "-0.75" has a
    // whole part of 0, and only the sign makes the result -75.
    const qint64 sign = text.startsWith(QLatin1Char('-')) ? -1 : 1;
    return whole * 100 + sign * fraction.toLongLong();
}

QString money(qint64 cents)
{
    // The sign is taken off first, since division and remainder would otherwise both carry it. For
    // -5 this gives "-0.05", with the cents padded to two digits.
    const qint64 a = cents < 0 ? -cents : cents;
    return QStringLiteral("%1%2.%3")
        .arg(cents < 0 ? QStringLiteral("-") : QString())
        .arg(a / 100)
        .arg(a % 100, 2, 10, QLatin1Char('0'));
}

// A small deterministic generator (no dependence on the platform's random numbers).
struct Lcg
{
    // The state is the whole memory of the generator, so equal starting values give equal
    // sequences. Its arithmetic is unsigned and wraps at 64 bits by definition, which keeps it the
    // same on every platform.
    quint64 state;
    quint32 next()
    {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        // The upper 31 bits are used because the low bits of such a generator repeat after short
        // periods.
        return quint32(state >> 33);
    }
    // Gives 0 up to n - 1. For an empty range it returns 0 without drawing, so the state does not
    // move.
    int below(int n) { return n > 0 ? int(next() % quint32(n)) : 0; }
};

// Turns each entry of the seed table into sessions and invoices. Dates are counted from today, so
// they move with the day the server is started, while the drawn customers, products and amounts
// stay the same.
void seed(DemoServer &server)
{
    const QJsonArray seeds = server.table(QStringLiteral("sales_list_seed"));
    for (const QJsonValue &sv : seeds) {
        const QJsonObject s = sv.toObject();
        const qint64 business = idOf(s.value(QStringLiteral("business")));
        // Each seed entry starts its own sequence from its business id, so changing the plan of
        // one business does not disturb the invoices of another.
        Lcg random{quint64(0x5A1E5) + quint64(business)};
        const QJsonArray customers = s.value(QStringLiteral("customers")).toArray();
        const QJsonArray users = s.value(QStringLiteral("users")).toArray();
        const QJsonArray products = s.value(QStringLiteral("products")).toArray();
        QList<QJsonObject> currencies;
        int weights = 0;
        for (const QJsonValue &c : s.value(QStringLiteral("currencies")).toArray()) {
            currencies << c.toObject();
            weights += c.toObject().value(QStringLiteral("weight")).toInt();
        }
        // The number runs on through the entry's sessions and is not restarted for each of them.
        int number = s.value(QStringLiteral("first_invoice_no")).toInt(1001);
        const QDate today = QDate::currentDate();
        for (const QJsonValue &sessionValue : s.value(QStringLiteral("sessions")).toArray()) {
            const QJsonObject sessionSeed = sessionValue.toObject();
            const qint64 sessionId = idOf(sessionSeed.value(QStringLiteral("id")));
            QDate day = today;
            // A session with "days_ago" is a past one and is created here as closed, unless a row
            // with its id exists, which is then left alone. One without it refers to a session
            // that should already be in the table, and its invoices are dated by the day it was
            // opened. If that row is missing, or its time cannot be read, today is used.
            if (sessionSeed.contains(QStringLiteral("days_ago"))) {
                day = today.addDays(-sessionSeed.value(QStringLiteral("days_ago")).toInt());
                if (!server.row(QStringLiteral("cash_sessions"), sessionId)) {
                    QJsonObject session{
                        {"id", sessionId},
                        {"business", business},
                        {"branch", 1},
                        {"warehouse", 1},
                        {"status", "CLOSED"},
                        {"session_date", day.toString(Qt::ISODate)},
                        {"opened_at", QDateTime(day, QTime(8, 0), Qt::UTC).toString(Qt::ISODate)},
                        {"closed_at", QDateTime(day, QTime(18, 0), Qt::UTC).toString(Qt::ISODate)},
                        {"shift", sessionSeed.value(QStringLiteral("shift"))},
                        {"user_username", sessionSeed.value(QStringLiteral("user_username"))}};
                    if (sessionSeed.contains(QStringLiteral("opening_note")))
                        session.insert(QStringLiteral("opening_note"),
                                       sessionSeed.value(QStringLiteral("opening_note")));
                    server.putRow(QStringLiteral("cash_sessions"), session);
                }
            } else if (const auto open = server.row(QStringLiteral("cash_sessions"), sessionId)) {
                day = QDateTime::fromString(open->value(QStringLiteral("opened_at")).toString(),
                                            Qt::ISODate)
                          .date();
                if (!day.isValid()) day = today;
            }
            const int count = sessionSeed.value(QStringLiteral("invoices")).toInt();
            for (int i = 0; i < count; ++i) {
                // Picks a currency in proportion to its weight by subtracting weights until the
                // number falls below zero. With weights 6, 3 and 1, a pick of 7 becomes 1 after
                // the first and -2 after the second, so the second is taken. If the weights add up
                // to 0 the first currency stays.
                int pick = random.below(weights);
                QJsonObject currency = currencies.value(0);
                for (const QJsonObject &c : currencies) {
                    pick -= c.value(QStringLiteral("weight")).toInt();
                    if (pick < 0) {
                        currency = c;
                        break;
                    }
                }
                const QString code = currency.value(QStringLiteral("code")).toString();
                const double rate = currency.value(QStringLiteral("rate")).toDouble(1.0);
                // Of the ten values, 0 to 4 give an approved invoice, 5 to 8 a draft and 9 a
                // cancelled one.
                const int roll = random.below(10);
                const QString status = roll < 5   ? QStringLiteral("APPROVED")
                                       : roll < 9 ? QStringLiteral("DRAFT")
                                                  : QStringLiteral("CANCELLED");
                // Invoices are spaced seven minutes apart with up to 299 seconds added, which is
                // less than the gap, so later invoices have later times. Invoice 2 falls between
                // 08:14:00 and 08:18:59.
                const QDateTime opened(day, QTime(8, 0).addSecs(i * 420 + random.below(300)),
                                       Qt::UTC);
                // The draws inside the braces run from top to bottom, as the language evaluates a
                // braced list in order. Moving these fields around would therefore change the
                // generated data.
                QJsonObject sale{
                    {"business", business},
                    {"session", sessionId},
                    {"status", status},
                    {"invoice_no", QStringLiteral("INV-%1").arg(number++)},
                    {"currency", code},
                    {"base_currency", baseCurrencyOf(server, business)},
                    {"customer", 1 + random.below(3)},
                    {"customer_name", customers.at(random.below(int(customers.size()))).toString()},
                    {"customer_phone",
                     QStringLiteral("+000 000 %1").arg(1000 + random.below(9000))},
                    {"created_by_name", users.at(random.below(int(users.size()))).toString()},
                    {"issue_date", day.toString(Qt::ISODate)},
                    {"created_at", opened.toString(Qt::ISODate)},
                    {"warehouse", 1}};
                if (code != QStringLiteral("USD"))
                    sale.insert(QStringLiteral("fx_rate_used"), rate);
                // The row returned by putRow carries the id, which the lines and the payment below
                // need in order to point at this sale.
                sale = server.putRow(QStringLiteral("sales"), sale);
                const qint64 saleId = idOf(sale.value(QStringLiteral("id")));
                const int lines = 1 + random.below(4);
                qint64 totalCents = 0;
                for (int l = 0; l < lines; ++l) {
                    const QJsonObject product =
                        products.at(random.below(int(products.size()))).toObject();
                    const int qty = 1 + random.below(6);
                    const qint64 priceCents = cents(product.value(QStringLiteral("price_usd")));
                    const qint64 lineCents = priceCents * qty;
                    totalCents += lineCents;
                    // The name is stored with the line, so the sale's full view shows it as it is
                    // and does not replace it with the name from the products table.
                    QJsonObject item{{"sale", saleId},
                                     {"product", l + 1},
                                     {"product_name", product.value(QStringLiteral("name"))},
                                     {"qty", QString::number(qty) + QStringLiteral(".000")},
                                     {"unit_price_usd", money(priceCents)},
                                     {"unit_currency", code}};
                    if (code != QStringLiteral("USD")) {
                        // The line is converted as a whole and then rounded, so a rounding error
                        // is not multiplied by the quantity: 250 cents at a rate of 0.92 give 230.
                        // SLSH amounts are also cut to whole units, so 1234567 hundredths become
                        // 1234500.
                        const qint64 native = qint64(std::llround(double(lineCents) * rate));
                        item.insert(
                            code == QStringLiteral("SLSH") ? QStringLiteral("line_total_slsh")
                                                           : QStringLiteral("line_total"),
                            money(code == QStringLiteral("SLSH") ? native / 100 * 100 : native));
                    }
                    server.putRow(QStringLiteral("sale_items"), item);
                }
                const int paidRoll = random.below(3);
                // A third of the draws leave the invoice unpaid, a third pay it in full and a
                // third pay half, where an odd cent is dropped: half of 1999 is 999. The draw is
                // made for cancelled invoices as well, although they get no payment, so the status
                // does not shift the sequence.
                const qint64 paid = paidRoll == 0 ? 0 : paidRoll == 1 ? totalCents : totalCents / 2;
                if (paid > 0 && status != QStringLiteral("CANCELLED")) {
                    // The payment is in USD at a rate of 1 whatever the invoice's currency, since
                    // the total was summed from USD prices. It takes the status "APPROVED" from an
                    // approved invoice and is a draft otherwise.
                    server.putRow(
                        QStringLiteral("sale_payment_lines"),
                        QJsonObject{{"sale", saleId},
                                    {"account", 1},
                                    {"currency", "USD"},
                                    {"amount_native", money(paid)},
                                    {"fx_rate_used", "1"},
                                    {"status",
                                     status == QStringLiteral("APPROVED") ? "APPROVED" : "DRAFT"}});
                }
            }
        }
    }
}

// The sale as the list shows it: its lines and the figures made from them.
QJsonObject listedSale(DemoServer &server, QJsonObject sale)
{
    // Works on a copy, so the added fields reach the reply but not the table. Both child tables
    // are searched by this id, and a sale without lines or payments simply gets zero figures.
    const qint64 id = idOf(sale.value(QStringLiteral("id")));
    QJsonArray items;
    qint64 total = 0;
    for (const QJsonValue &v : server.table(QStringLiteral("sale_items"))) {
        QJsonObject item = v.toObject();
        if (idOf(item.value(QStringLiteral("sale"))) != id) continue;
        // The line's figures as the sale's own view works them out.
        const qint64 line = mirvanto::demo::books::saleLine(
                                server, idOf(sale.value(QStringLiteral("business"))), item)
                                .totalBase.toMinorUnits(2);
        item.insert(QStringLiteral("line_total_usd"), money(line));
        total += line;
        items.push_back(item);
    }
    qint64 paid = 0;
    for (const QJsonValue &v : server.table(QStringLiteral("sale_payment_lines"))) {
        const QJsonObject line = v.toObject();
        if (idOf(line.value(QStringLiteral("sale"))) != id) continue;
        paid += mirvanto::demo::books::salePaymentBase(line).toMinorUnits(2);
    }
    // The names the list shows, for the invoices the client made too.
    if (sale.value(QStringLiteral("customer_name")).toString().isEmpty()) {
        if (const auto customer = server.row(QStringLiteral("customers"),
                                             idOf(sale.value(QStringLiteral("customer")))))
            sale.insert(QStringLiteral("customer_name"),
                        customer->value(QStringLiteral("full_name")));
    }
    // A name stored with the sale is kept, which matters for the generated invoices: they carry a
    // creator's name but no "created_by" to look up.
    if (sale.value(QStringLiteral("created_by_name")).toString().isEmpty()) {
        if (const auto user =
                server.row(QStringLiteral("users"), idOf(sale.value(QStringLiteral("created_by")))))
            sale.insert(QStringLiteral("created_by_name"),
                        user->value(QStringLiteral("full_name")));
    }
    if (!sale.contains(QStringLiteral("base_currency")))
        sale.insert(QStringLiteral("base_currency"),
                    baseCurrencyOf(server, idOf(sale.value(QStringLiteral("business")))));
    sale.insert(QStringLiteral("items"), items);
    sale.insert(QStringLiteral("items_count"), items.size());
    sale.insert(QStringLiteral("grand_total_usd"), money(total));
    // A sale without a status counts as a draft. The paid sum is the same in both cases but goes
    // under a different key, so a reader has to check the status to know which field to use.
    const bool draft = sale.value(QStringLiteral("status")).toString(QStringLiteral("DRAFT")) ==
                       QStringLiteral("DRAFT");
    sale.insert(draft ? QStringLiteral("draft_amount_paid_usd") : QStringLiteral("amount_paid_usd"),
                money(paid));
    // An overpaid invoice shows nothing due here: 50.00 with 60.00 paid gives "0.00". The status
    // is still worked out from the full paid sum and is "PAID".
    sale.insert(QStringLiteral("amount_due_usd"), money(std::max<qint64>(0, total - paid)));
    sale.insert(QStringLiteral("payment_status"), salePaymentStatus(total, paid));
    return sale;
}

} // namespace

DEMO_MODULE(sales_list)
{
    // Runs before the route is registered, so the history is in the tables by the time the list
    // can be asked for.
    seed(server);

    // The business's invoices, newest first. With "session" every invoice of that session comes
    // in one list; otherwise the list is paged ("page", "page_size", default 20).
    // "offline_client_id" finds the invoice a pending one became.
    server.get("/api/sales/", [&server](const httplib::Request &req, httplib::Response &res) {
        const auto user = server.requireAuth(req, res);
        if (!user) return;
        const QUrlQuery q = DemoServer::query(req);
        const QString session = q.queryItemValue(QStringLiteral("session"));
        const QString clientId = q.queryItemValue(QStringLiteral("offline_client_id"));
        QJsonArray rows;
        const QJsonArray &all = server.table(QStringLiteral("sales"));
        // Newest first means the reverse of the stored order; the dates are not compared. Sales of
        // other businesses are dropped first, and the two filters then narrow the rest, so giving
        // both returns the sales that match both.
        for (qsizetype i = all.size() - 1; i >= 0; --i) {
            const QJsonObject sale = all.at(i).toObject();
            if (idOf(sale.value(QStringLiteral("business"))) != businessOf(*user)) continue;
            if (!session.isEmpty() &&
                idOf(sale.value(QStringLiteral("session"))) != session.toLongLong())
                continue;
            if (!clientId.isEmpty() &&
                sale.value(QStringLiteral("offline_client_id")).toString() != clientId)
                continue;
            rows.push_back(listedSale(server, sale));
        }
        // The reply has two shapes: a bare array for a session, and a page otherwise. Adding
        // "page" or "page_size" to a session request switches it to pages as well.
        if (!session.isEmpty() && !q.hasQueryItem(QStringLiteral("page")) &&
            !q.hasQueryItem(QStringLiteral("page_size"))) {
            DemoServer::reply(res, 200, rows);
            return;
        }
        // "page_size" goes before "limit", and a missing, unreadable or negative value falls
        // through to the next choice: "limit=50" alone gives 50, and neither gives 20. The rows
        // are already filtered at this point, so the pages are cut from the matches alone.
        int size = q.queryItemValue(QStringLiteral("page_size")).toInt();
        if (size <= 0) size = q.queryItemValue(QStringLiteral("limit")).toInt();
        DemoServer::replyPage(req, res, rows, size > 0 ? size : 20);
    });
}
