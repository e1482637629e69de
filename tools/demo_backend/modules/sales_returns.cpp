/*
 * Serves the REST routes for sales returns and keeps each return as one JSON row that goes from
 * DRAFT to APPROVED. Create and update pass their body through checkedBody, which either sends the
 * error reply itself or hands back a cleaned row to store. Replies that carry a return go through
 * shownReturn, which joins the stored row with its invoice lines, refund account and invoice at
 * read time. Drafts reserve no quantity: only approval changes the invoice lines, so it repeats
 * the quantity check before it writes. Once approved, a return can no longer be changed or deleted
 * here.
 */
#include "../demo_server.h"

#include <QDate>

#include <cmath>

// Sales returns: draft returns written against an approved invoice's lines, never more than a
// line has left to return, listed by return date; approving one counts its quantities as
// returned on the invoice lines ("approved_returned_qty", "remaining_returnable_qty", which the
// invoice reads show) and records the refund for the cash count of its drawer session.
//
// Tables: sale_returns (each row holds its "items"), and the sales, sale_items and
// money_accounts the other modules serve; an approval appends to sales_returns (the refunds the
// daily cash count subtracts). Rows carry "business"; a user sees only their business's rows.

using mirvanto::demo::businessOf;
using mirvanto::demo::captured;
using mirvanto::demo::DemoServer;
using mirvanto::demo::idOf;

namespace {

// One letter apart from "sales_returns", the separate table approval fills with refund amounts.
// Swapping the two names would mix returns with refund records.
const QString kReturns = QStringLiteral("sale_returns");

// Accepts a JSON number or text with thousands commas: "1,250.5" gives 1250.5. Null, missing or
// unreadable values give 0, so a missing quantity fails the greater-than-zero check in
// checkedBody.
double number(const QJsonValue &v)
{
    if (v.isDouble()) return v.toDouble();
    return v.toString().remove(QLatin1Char(',')).trimmed().toDouble();
}

// Quantities in thousandths, money in cents: sums stay exact.
qint64 milli(const QJsonValue &v)
{
    // Rounds to the nearest thousandth: "2.5" gives 2500, while 0.0004 gives 0 and so counts as no
    // quantity.
    return qint64(std::llround(number(v) * 1000));
}

qint64 cents(const QJsonValue &v)
{
    // Rounded, not cut off: 0.29 * 100 comes out just under 29 in binary, and truncating it would
    // lose a cent.
    return qint64(std::llround(number(v) * 100));
}

// Inverse of milli with three fixed decimals: 1500 gives "1.500". Quantities are stored in this
// form and read back through milli.
QString qtyText(qint64 milli)
{
    return QString::number(double(milli) / 1000.0, 'f', 3);
}

// Inverse of cents with two fixed decimals: 2999 gives "29.99".
QString money(qint64 cents)
{
    return QString::number(double(cents) / 100.0, 'f', 2);
}

// Wraps a route body so that it runs only with a signed-in user; when requireAuth yields none, the
// handler ends without calling it.
template <typename F> DemoServer::Handler authed(DemoServer &server, F body)
{
    // The body is copied into the handler because requests arrive after registration has returned.
    // The server is held by reference, so it has to outlive its handlers.
    return [&server, body](const httplib::Request &req, httplib::Response &res) {
        const auto user = server.requireAuth(req, res);
        if (!user) return;
        body(*user, req, res);
    };
}

// Gives the row only when it exists and belongs to the user's business. Both failures look alike
// to the caller, so a reply does not tell that an id exists in another business.
std::optional<QJsonObject> ownRow(DemoServer &server, const QString &table, const QJsonObject &user,
                                  qint64 id)
{
    const auto row = server.row(table, id);
    if (!row || idOf(row->value(QStringLiteral("business"))) != businessOf(user))
        return std::nullopt;
    return row;
}

// Thousandths of a sale line already returned by approved returns.
qint64 returnedOf(const QJsonObject &saleItem)
{
    // A line without the field reads as 0, so nothing has to set it before the first approval.
    return milli(saleItem.value(QStringLiteral("approved_returned_qty")));
}

// Works on its own copy of the return, so the joined names, prices and totals do not reach the
// table. Prices come from the invoice line at the time of reading, not from the return.
QJsonObject shownReturn(DemoServer &server, QJsonObject ret)
{
    // A line or an account that names no currency is in the business's base.
    const QString base =
        mirvanto::demo::baseCurrencyOf(server, idOf(ret.value(QStringLiteral("business"))));
    QJsonArray items;
    qint64 total = 0;
    for (const QJsonValue &v : ret.value(QStringLiteral("items")).toArray()) {
        QJsonObject item = v.toObject();
        const auto line =
            server.row(QStringLiteral("sale_items"), idOf(item.value(QStringLiteral("sale_item"))));
        // A sale line that cannot be found becomes an empty object: its item still shows, with a
        // zero price and sold quantity, and the rest of the reply is unaffected.
        const QJsonObject sl = line.value_or(QJsonObject());
        const qint64 sold = milli(sl.value(QStringLiteral("qty")));
        const qint64 returned = returnedOf(sl);
        const qint64 price = cents(sl.value(QStringLiteral("unit_price_usd")));
        const qint64 qty = milli(item.value(QStringLiteral("qty")));
        // Thousandths times cents, divided by 1000, gives cents: 1.500 at 19.99 is 1500 * 1999 /
        // 1000 = 2998.5, rounded to 2999, or "29.99". Each line is rounded before it is added, so
        // the total equals the sum of the line totals shown.
        const qint64 lineTotal = qint64(std::llround(double(qty) * double(price) / 1000.0));
        total += lineTotal;
        item.insert(QStringLiteral("product_name"), sl.value(QStringLiteral("product_name")));
        item.insert(QStringLiteral("service_item_name"),
                    sl.value(QStringLiteral("service_item_name")));
        if (sl.contains(QStringLiteral("service_item")))
            item.insert(QStringLiteral("service_item"), sl.value(QStringLiteral("service_item")));
        // The base currency stands in only when the line holds no currency text; an empty string
        // is passed on as it is.
        item.insert(QStringLiteral("unit_currency"),
                    sl.value(QStringLiteral("unit_currency")).toString(base));
        item.insert(QStringLiteral("unit_price_usd"), money(price));
        item.insert(QStringLiteral("unit_price_slsh"), sl.value(QStringLiteral("unit_price_slsh")));
        item.insert(QStringLiteral("sale_item_qty"), qtyText(sold));
        item.insert(QStringLiteral("sale_item_returned_qty"), qtyText(returned));
        item.insert(QStringLiteral("sale_item_remaining_returnable_qty"),
                    qtyText(std::max<qint64>(0, sold - returned)));
        item.insert(QStringLiteral("line_total_usd"), money(lineTotal));
        items.push_back(item);
    }
    ret.insert(QStringLiteral("items"), items);
    ret.insert(QStringLiteral("items_count"), items.size());
    ret.insert(QStringLiteral("total_amount_usd"), money(total));
    const auto account = server.row(QStringLiteral("money_accounts"),
                                    idOf(ret.value(QStringLiteral("refund_account"))));
    const QString currency =
        account ? account->value(QStringLiteral("currency")).toString(base) : base;
    ret.insert(QStringLiteral("refund_account_name"),
               account ? account->value(QStringLiteral("name")) : QJsonValue());
    ret.insert(QStringLiteral("refund_account_currency"), currency);
    const double rate = number(ret.value(QStringLiteral("fx_rate_used")));
    // The total is in cents, so multiplying by the rate gives cents of the account's currency:
    // 2999 at 10.5 is 31489.5, rounded to 31490, or "314.90". In the base currency, or without a
    // positive rate, the total is shown unconverted.
    ret.insert(QStringLiteral("total_refund_native"),
               currency != base && rate > 0 ? money(qint64(std::llround(double(total) * rate)))
                                            : money(total));
    // When the invoice row is gone, the return is still shown, just without the values taken from
    // the invoice.
    if (const auto sale =
            server.row(QStringLiteral("sales"), idOf(ret.value(QStringLiteral("sale"))))) {
        ret.insert(QStringLiteral("sale_invoice_no"), sale->value(QStringLiteral("invoice_no")));
        ret.insert(QStringLiteral("customer_name"), sale->value(QStringLiteral("customer_name")));
        ret.insert(QStringLiteral("warehouse_name"), sale->value(QStringLiteral("warehouse_name")));
    }
    return ret;
}

// Checks a create or update body against the invoice; the error reply is sent when it fails.
std::optional<QJsonObject> checkedBody(DemoServer &server, const QJsonObject &user,
                                       const QJsonObject &body, httplib::Response &res)
{
    const auto sale =
        ownRow(server, QStringLiteral("sales"), user, idOf(body.value(QStringLiteral("sale"))));
    if (!sale) {
        DemoServer::reply(res, 400, QJsonObject{{"sale", QJsonArray{"Invoice not found."}}});
        return std::nullopt;
    }
    if (sale->value(QStringLiteral("status")).toString() != QStringLiteral("APPROVED")) {
        DemoServer::replyDetail(res, 400,
                                QStringLiteral("Only approved invoices can be returned."));
        return std::nullopt;
    }
    if (idOf(body.value(QStringLiteral("refund_account"))) <= 0) {
        DemoServer::reply(res, 400,
                          QJsonObject{{"refund_account", QJsonArray{"This field is required."}}});
        return std::nullopt;
    }
    if (idOf(body.value(QStringLiteral("drawer_session"))) <= 0) {
        DemoServer::reply(res, 400,
                          QJsonObject{{"drawer_session", QJsonArray{"This field is required."}}});
        return std::nullopt;
    }
    const QJsonArray items = body.value(QStringLiteral("items")).toArray();
    if (items.isEmpty()) {
        DemoServer::reply(res, 400, QJsonObject{{"items", QJsonArray{"Add at least one item."}}});
        return std::nullopt;
    }
    // Items are rebuilt from the line id, the normalised quantity and the note, so other keys in
    // the client's items are dropped.
    QJsonArray kept;
    for (qsizetype i = 0; i < items.size(); ++i) {
        const QJsonObject item = items.at(i).toObject();
        const auto line =
            server.row(QStringLiteral("sale_items"), idOf(item.value(QStringLiteral("sale_item"))));
        const qint64 qty = milli(item.value(QStringLiteral("qty")));
        QString problem;
        // The order of the branches matters: the quantity check reads *line, which exists only
        // once the first branch has passed. A line sold at 5.000 with 2.000 returned has 3000
        // thousandths left, so 3.000 passes and 3.001 is refused. Other drafts do not reduce what
        // is left.
        if (!line || idOf(line->value(QStringLiteral("sale"))) != idOf(sale->value("id")))
            problem = QStringLiteral("Not a line of this invoice.");
        else if (qty <= 0)
            problem = QStringLiteral("Ensure this value is greater than 0.");
        else if (qty > milli(line->value(QStringLiteral("qty"))) - returnedOf(*line))
            problem = QStringLiteral("More than is left to return.");
        if (!problem.isEmpty()) {
            // Pads the error list with empty objects so that the error sits at the failing item's
            // index: a problem in the third item gives two empty objects, then the error. Checking
            // stops at the first bad item.
            QJsonArray errors;
            for (qsizetype j = 0; j < i; ++j)
                errors.push_back(QJsonObject{});
            errors.push_back(QJsonObject{{"qty", QJsonArray{problem}}});
            DemoServer::reply(res, 400, QJsonObject{{"items", errors}});
            return std::nullopt;
        }
        kept.push_back(QJsonObject{{"sale_item", item.value(QStringLiteral("sale_item"))},
                                   {"qty", qtyText(qty)},
                                   {"note", item.value(QStringLiteral("note")).toString()}});
    }
    // Only the listed keys are taken from the body, so a client cannot set the id, business or
    // status through it. Apart from the date filled in below, a key the body lacks stays out,
    // which lets an update keep the stored value.
    QJsonObject out;
    for (const char *key : {"sale", "customer", "warehouse", "return_no", "return_date", "reason",
                            "note", "refund_account", "drawer_session", "fx_rate_used"}) {
        if (body.contains(QLatin1String(key)))
            out.insert(QLatin1String(key), body.value(QLatin1String(key)));
    }
    if (out.value(QStringLiteral("customer")).isNull())
        out.insert(QStringLiteral("customer"), sale->value(QStringLiteral("customer")));
    // A missing or empty date becomes today's, so the list's date filter has a day to compare.
    if (out.value(QStringLiteral("return_date")).toString().isEmpty())
        out.insert(QStringLiteral("return_date"), QDate::currentDate().toString(Qt::ISODate));
    out.insert(QStringLiteral("items"), kept);
    return out;
}

QString nextReturnNumber(DemoServer &server)
{
    // Pads to five digits: 42 gives "RET-00042". Longer numbers keep all their digits.
    return QStringLiteral("RET-%1").arg(server.nextId(kReturns), 5, 10, QLatin1Char('0'));
}

} // namespace

DEMO_MODULE(sales_returns)
{
    // The business's returns whose return date lies in date_from..date_to (both inclusive),
    // newest first, paged ("page", "page_size").
    server.get("/api/sale-returns/",
               authed(server, [&server](const QJsonObject &user, const httplib::Request &req,
                                        httplib::Response &res) {
                   const QUrlQuery q = DemoServer::query(req);
                   // A missing or unreadable bound gives an invalid date, which the checks below
                   // ignore, so either end can be left open.
                   const QDate from = QDate::fromString(q.queryItemValue("date_from"), Qt::ISODate);
                   const QDate to = QDate::fromString(q.queryItemValue("date_to"), Qt::ISODate);
                   QJsonArray rows;
                   const QJsonArray &all = server.table(kReturns);
                   // Walks the table backwards so that the rows stored last come first; the list
                   // applies no other ordering.
                   for (qsizetype i = all.size() - 1; i >= 0; --i) {
                       const QJsonObject r = all.at(i).toObject();
                       if (idOf(r.value(QStringLiteral("business"))) != businessOf(user)) continue;
                       // Cuts off a time part before parsing. A row without a readable date passes
                       // only when no bound is set.
                       const QDate day = QDate::fromString(
                           r.value(QStringLiteral("return_date")).toString().left(10), Qt::ISODate);
                       if (from.isValid() && (!day.isValid() || day < from)) continue;
                       if (to.isValid() && (!day.isValid() || day > to)) continue;
                       rows.push_back(shownReturn(server, r));
                   }
                   DemoServer::replyPage(req, res, rows, 20);
               }));

    server.post("/api/sale-returns/",
                authed(server, [&server](const QJsonObject &user, const httplib::Request &req,
                                         httplib::Response &res) {
                    const auto body = DemoServer::jsonBody(req, res);
                    if (!body) return;
                    auto row = checkedBody(server, user, body->toObject(), res);
                    if (!row) return;
                    // The business comes from the signed-in user and the status is fixed, so a new
                    // return starts as a draft whatever the body says.
                    row->insert(QStringLiteral("business"), businessOf(user));
                    row->insert(QStringLiteral("status"), QStringLiteral("DRAFT"));
                    if (row->value(QStringLiteral("return_no")).toString().trimmed().isEmpty())
                        row->insert(QStringLiteral("return_no"), nextReturnNumber(server));
                    DemoServer::reply(res, 201, shownReturn(server, server.putRow(kReturns, *row)));
                }));

    server.get("/api/sale-returns/(\\d+)/",
               authed(server, [&server](const QJsonObject &user, const httplib::Request &req,
                                        httplib::Response &res) {
                   const auto row = ownRow(server, kReturns, user, captured(req));
                   if (!row) return DemoServer::replyDetail(res, 404, QStringLiteral("Not found."));
                   DemoServer::reply(res, 200, shownReturn(server, *row));
               }));

    server.patch("/api/sale-returns/(\\d+)/",
                 authed(server, [&server](const QJsonObject &user, const httplib::Request &req,
                                          httplib::Response &res) {
                     const auto row = ownRow(server, kReturns, user, captured(req));
                     if (!row)
                         return DemoServer::replyDetail(res, 404, QStringLiteral("Not found."));
                     // An approved return has already changed the invoice lines and left a refund
                     // record, and an edit here would adjust neither.
                     if (row->value(QStringLiteral("status")).toString() != QStringLiteral("DRAFT"))
                         return DemoServer::replyDetail(
                             res, 400, QStringLiteral("Only draft returns can be changed."));
                     const auto body = DemoServer::jsonBody(req, res);
                     if (!body) return;
                     // The same checks apply as for a new return, so the body must carry the
                     // invoice, refund account, drawer session and items even when only the note
                     // changes.
                     auto updated = checkedBody(server, user, body->toObject(), res);
                     if (!updated) return;
                     // Starts from the stored row so that its id, business and status survive. The
                     // items list is replaced as a whole, not merged line by line.
                     QJsonObject next = *row;
                     for (auto it = updated->begin(); it != updated->end(); ++it)
                         next.insert(it.key(), it.value());
                     // A blank number in the body does not erase the one the return already has.
                     if (next.value(QStringLiteral("return_no")).toString().trimmed().isEmpty())
                         next.insert(QStringLiteral("return_no"), row->value("return_no"));
                     DemoServer::reply(res, 200,
                                       shownReturn(server, server.putRow(kReturns, next)));
                 }));

    // Approves a draft: its quantities count as returned on the invoice lines and the refund is
    // recorded against its drawer session.
    server.post(
        "/api/sale-returns/(\\d+)/approve/",
        authed(server, [&server](const QJsonObject &user, const httplib::Request &req,
                                 httplib::Response &res) {
            const auto row = ownRow(server, kReturns, user, captured(req));
            if (!row) return DemoServer::replyDetail(res, 404, QStringLiteral("Not found."));
            // Stops a second approval, which would add the same quantities and the same refund
            // again.
            if (row->value(QStringLiteral("status")).toString() != QStringLiteral("DRAFT"))
                return DemoServer::replyDetail(res, 400,
                                               QStringLiteral("This return is already approved."));
            const QJsonArray items = row->value(QStringLiteral("items")).toArray();
            // Checks the items before anything is written, so a refusal leaves the invoice lines
            // untouched. The check is needed again because another return may have been approved
            // since this draft was saved: with 3.000 left, two drafts of 2.000 can both be saved,
            // but the second approval finds only 1.000 left.
            for (const QJsonValue &v : items) {
                const QJsonObject item = v.toObject();
                const auto line = server.row(QStringLiteral("sale_items"),
                                             idOf(item.value(QStringLiteral("sale_item"))));
                if (!line || milli(item.value("qty")) >
                                 milli(line->value(QStringLiteral("qty"))) - returnedOf(*line))
                    return DemoServer::replyDetail(
                        res, 400,
                        QStringLiteral("A line has less left to return than this "
                                       "return takes."));
            }
            for (const QJsonValue &v : items) {
                const QJsonObject item = v.toObject();
                // Read afresh for each item, so items naming the same line add up instead of
                // overwriting each other. The dereference relies on the loop above having found
                // every line.
                QJsonObject line = *server.row(QStringLiteral("sale_items"),
                                               idOf(item.value(QStringLiteral("sale_item"))));
                // With 5.000 sold and 2.000 returned before, an item of 1.500 gives 3.500 returned
                // and 1.500 remaining.
                const qint64 returned = returnedOf(line) + milli(item.value("qty"));
                line.insert(QStringLiteral("approved_returned_qty"), qtyText(returned));
                line.insert(QStringLiteral("remaining_returnable_qty"),
                            qtyText(std::max<qint64>(0, milli(line.value("qty")) - returned)));
                server.putRow(QStringLiteral("sale_items"), line);
            }
            QJsonObject approved = *row;
            approved.insert(QStringLiteral("status"), QStringLiteral("APPROVED"));
            server.putRow(kReturns, approved);
            // Has to come after the invoice lines are updated, so that the returned and remaining
            // figures in the reply include this return.
            const QJsonObject shown = shownReturn(server, approved);
            // The refund is recorded as the unconverted total, not as total_refund_native.
            server.putRow(QStringLiteral("sales_returns"),
                          QJsonObject{{"business", businessOf(user)},
                                      {"drawer_session", approved.value("drawer_session")},
                                      {"return_date", approved.value("return_date")},
                                      {"amount_usd", shown.value("total_amount_usd")}});
            DemoServer::reply(res, 200, shown);
        }));

    server.del("/api/sale-returns/(\\d+)/",
               authed(server, [&server](const QJsonObject &user, const httplib::Request &req,
                                        httplib::Response &res) {
                   const auto row = ownRow(server, kReturns, user, captured(req));
                   if (!row) return DemoServer::replyDetail(res, 404, QStringLiteral("Not found."));
                   // A draft has touched neither invoice lines nor refunds, so removing its row
                   // leaves nothing to undo. That does not hold for an approved return.
                   if (row->value(QStringLiteral("status")).toString() != QStringLiteral("DRAFT"))
                       return DemoServer::replyDetail(
                           res, 400, QStringLiteral("Only draft returns can be deleted."));
                   server.removeRow(kReturns, captured(req));
                   DemoServer::reply(res, 204, QJsonValue());
               }));
}
