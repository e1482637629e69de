/*
 * Answers the requests that create, read, change and delete a single invoice, its lines and its
 * payment lines. A request first passes authed, which finds the user, and then, where it names an
 * existing row, ownSale or ownChild, which ties that row to the user's business. Changes go
 * straight to the server's tables. Totals and payment status are worked out by fullSaleView from
 * the sale, its lines and its payment lines whenever a whole sale is sent, so a handler stores its
 * change first and builds the reply afterwards. The helpers write the error reply themselves, and
 * a handler that gets nothing back from them must simply return.
 */
#include "../demo_server.h"
#include "books.h"
#include "sale_view.h"

#include <QDateTime>

#include <cmath>

// Sales: draft invoices with their lines and payment lines, the next invoice number, and the
// look-ups the sales screens and the offline sync read (service items; customers are served by
// the customers module). Cash sessions and shifts live in the daily cash module, warehouses in
// the inventory module.
//
// Tables: sales (one row per invoice, without its lines), sale_items, sale_payment_lines
// (and reads cash_sessions). Rows carry "business"; a
// signed-in user sees only the rows of the user's business. A draft posted with an
// "offline_client_id" that the business already has answers that draft again instead of making a
// second one (the sales list module serves "GET sales/", which finds it by "offline_client_id").

using mirvanto::Decimal;
using mirvanto::demo::businessOf;
using mirvanto::demo::captured;
using mirvanto::demo::DemoServer;
using mirvanto::demo::idOf;
using mirvanto::demo::openSessionFor;
namespace books = mirvanto::demo::books;

namespace {

// Keeps the table's stored order, so the search for an "offline_client_id" in the POST handler
// stops at the first stored match. A business without rows gives an empty array.
QJsonArray rowsOfBusiness(DemoServer &server, const QString &table, qint64 business)
{
    QJsonArray out;
    for (const QJsonValue &row : server.table(table)) {
        if (idOf(row.toObject().value(QStringLiteral("business"))) == business) out.push_back(row);
    }
    return out;
}

QString money(Decimal value)
{
    return mirvanto::demo::decimalText(value);
}

// A line priced in another currency than the business's base ("unit_price" in that currency)
// is booked at its value in the base, at the business's rate: its "unit_price_usd" follows.
void keepBasePrice(DemoServer &server, qint64 business, QJsonObject &item)
{
    // The rate counts units of the line's currency for one unit of the base, so the base price is
    // the price divided by it: 17000 at a rate of 8500 gives a "unit_price_usd" of 2. The item is
    // changed in place and not stored here, so callers must do this before putRow.
    const QString base = mirvanto::demo::baseCurrencyOf(server, business);
    const QString code = item.value(QStringLiteral("unit_currency")).toString().trimmed().toUpper();
    // Without a currency, in the base currency or without a "unit_price" there is nothing to
    // convert, and a "unit_price_usd" already in the item stays as it came.
    if (code.isEmpty() || code == base || !item.contains(QStringLiteral("unit_price"))) return;
    const Decimal rate = mirvanto::demo::unitsPer(server, business, base, code);
    // A rate of zero or below cannot be divided by, so the item is left unconverted.
    if (!rate.isPositive()) return;
    const Decimal price = mirvanto::demo::decimalOf(item.value(QStringLiteral("unit_price")));
    item.insert(QStringLiteral("unit_price_usd"), (price / rate).toText());
}

// A sale row of the user's business, or a 404 reply and none.
std::optional<QJsonObject> ownSale(DemoServer &server, const QJsonObject &user, qint64 id,
                                   httplib::Response &res)
{
    // A sale of another business gets the same 404 as one that does not exist, so the reply does
    // not tell which ids are taken. When nothing is returned the response is already written, and
    // the caller must not write another.
    const auto sale = server.row(QStringLiteral("sales"), id);
    if (!sale || idOf(sale->value(QStringLiteral("business"))) != businessOf(user)) {
        DemoServer::replyDetail(res, 404, QStringLiteral("Not found."));
        return std::nullopt;
    }
    return sale;
}

QJsonObject fullSale(DemoServer &server, QJsonObject sale)
{
    return mirvanto::demo::fullSaleView(server, std::move(sale));
}

QString nextInvoiceNumber(DemoServer &server, qint64 business)
{
    // The number is the count of the business's sales plus one, padded to five digits: with 4
    // sales it is "INV-00005". Nothing is reserved by asking. The look-up route shows a number,
    // and the POST handler counts again when it stores the draft, so the two differ if another
    // draft was saved in between.
    int count = 0;
    for (const QJsonValue &row : server.table(QStringLiteral("sales"))) {
        if (idOf(row.toObject().value(QStringLiteral("business"))) == business) ++count;
    }
    return QStringLiteral("INV-%1").arg(count + 1, 5, 10, QLatin1Char('0'));
}

// Wraps a handler so that it runs for a signed-in user and receives that user's row as its first
// argument. The body must accept the user, the request and the response, in that order.
template <typename F> DemoServer::Handler authed(DemoServer &server, F body)
{
    // The body is copied into the handler because it runs long after the module function has
    // returned. The server is held by reference and so has to outlive its routes.
    return [&server, body](const httplib::Request &req, httplib::Response &res) {
        const auto user = server.requireAuth(req, res);
        // requireAuth is given the response, so a request without a user ends here and the body
        // never sees it.
        if (!user) return;
        body(*user, req, res);
    };
}

// Merges the body over a copy of the stored row, key by key, and stores the result. The merge is
// shallow: a nested object or array replaces the old one whole, and a null in the body is stored
// as null. Locked keys are skipped silently rather than refused, so a client may send back a
// complete row it has read. The row passed in must carry its "id", since that is what makes putRow
// replace it.
void patchRow(DemoServer &server, const QString &table, QJsonObject row, const QJsonObject &body,
              const QStringList &locked)
{
    for (auto it = body.begin(); it != body.end(); ++it) {
        if (!locked.contains(it.key())) row.insert(it.key(), it.value());
    }
    server.putRow(table, row);
}

} // namespace

// Works on its own copy of the sale, so the names and figures added here reach the reply without
// being written back to the tables. It goes through the lines, then the payments, then joins the
// names, and sets the totals last, which overwrites figures of the same name that came with the
// row.
QJsonObject mirvanto::demo::fullSaleView(DemoServer &server, QJsonObject sale)
{
    const qint64 id = idOf(sale.value(QStringLiteral("id")));
    QJsonArray items;
    const qint64 business = idOf(sale.value(QStringLiteral("business")));
    const QString base = mirvanto::demo::baseCurrencyOf(server, business);
    // Both sums are in the base currency, and their difference is the discount. For one line of 3
    // at 10.00 with 10 percent off, gross is 30.00 and total 27.00, so the discount shown is 3.00.
    Decimal total;
    Decimal gross; // before the lines' discounts
    for (const QJsonValue &v : server.table(QStringLiteral("sale_items"))) {
        QJsonObject item = v.toObject();
        if (idOf(item.value(QStringLiteral("sale"))) != id) continue;
        // Every figure of the line, in its own currency and in the base.
        const books::SaleLine line = books::saleLine(server, business, item);
        // From here on this decides which of the currency-specific fields are filled. A line in
        // the base currency has equal native and base figures, so its "unit_price_slsh" is "0".
        const bool foreign = line.currency != base;
        item.insert(QStringLiteral("unit_currency"), line.currency);
        // Unit prices keep four decimals, because a price converted from another currency may be a
        // small fraction of a base unit and would lose too much at two.
        item.insert(QStringLiteral("unit_price"), mirvanto::demo::decimalText(line.unitNative, 4));
        item.insert(QStringLiteral("unit_price_usd"),
                    mirvanto::demo::decimalText(line.unitBase, 4));
        item.insert(QStringLiteral("unit_price_slsh"),
                    foreign ? mirvanto::demo::decimalText(line.unitNative, 4)
                            : QStringLiteral("0"));
        item.insert(QStringLiteral("line_total"), money(line.totalNative));
        if (foreign) item.insert(QStringLiteral("line_total_slsh"), money(line.totalNative));
        item.insert(QStringLiteral("line_total_usd"), money(line.totalBase));
        // Each line is rounded to two decimals before it is added, so the subtotal is a sum of
        // whole cents. Three lines of 3 at 0.3333 each give 1.00 and together 3.00, where rounding
        // nothing until the end would start from 2.9997.
        gross += (line.qty * line.unitBase).rounded(2);
        // The names joined as the server does: the line carries what it sold.
        if (item.value(QStringLiteral("product_name")).toString().isEmpty()) {
            // A name already on the line wins, so a line stored with its own text keeps it after
            // the product is renamed. A joined name is not stored, so such a line shows the
            // product's current name. If the product is gone the field stays as it was.
            if (const auto product = server.row(QStringLiteral("products"),
                                                idOf(item.value(QStringLiteral("product")))))
                item.insert(QStringLiteral("product_name"), product->value(QStringLiteral("name")));
        }
        if (item.value(QStringLiteral("service_item_name")).toString().isEmpty()) {
            if (const auto service = server.row(QStringLiteral("service_items"),
                                                idOf(item.value(QStringLiteral("service_item")))))
                item.insert(QStringLiteral("service_item_name"),
                            service->value(QStringLiteral("name")));
        }
        total += line.totalBase;
        items.push_back(item);
    }
    // Every payment line counts in the paid figure, the drafts too (the invoice's payment notes
    // and the payments of single lines), each with its amount in the base.
    QJsonArray payments;
    // Payments may be in several currencies, so they are added up by their value in the base and
    // not by the amount that was typed in.
    Decimal paid;
    for (const QJsonValue &v : server.table(QStringLiteral("sale_payment_lines"))) {
        QJsonObject line = v.toObject();
        if (idOf(line.value(QStringLiteral("sale"))) != id) continue;
        const Decimal inBase = books::salePaymentBase(line);
        paid += inBase;
        line.insert(QStringLiteral("amount_usd"), money(inBase));
        payments.push_back(line);
    }
    sale.insert(QStringLiteral("items"), items);
    sale.insert(QStringLiteral("payment_lines"), payments);
    if (const auto warehouse =
            server.row(QStringLiteral("warehouses"), idOf(sale.value(QStringLiteral("warehouse")))))
        sale.insert(QStringLiteral("warehouse_name"), warehouse->value(QStringLiteral("name")));
    // An existing customer row replaces the name, phone and email held by the sale. When the
    // customer cannot be found the sale's own values stay. The creator's name below works the
    // other way round: a value on the sale is kept, and the users table is asked only when it is
    // empty.
    if (const auto customer =
            server.row(QStringLiteral("customers"), idOf(sale.value(QStringLiteral("customer"))))) {
        sale.insert(QStringLiteral("customer_name"), customer->value(QStringLiteral("full_name")));
        sale.insert(QStringLiteral("customer_phone"), customer->value(QStringLiteral("phone")));
        sale.insert(QStringLiteral("customer_email"), customer->value(QStringLiteral("email")));
    }
    if (sale.value(QStringLiteral("created_by_name")).toString().isEmpty()) {
        if (const auto user =
                server.row(QStringLiteral("users"), idOf(sale.value(QStringLiteral("created_by")))))
            sale.insert(QStringLiteral("created_by_name"),
                        user->value(QStringLiteral("full_name")));
    }
    sale.insert(QStringLiteral("base_currency"), base);
    sale.insert(QStringLiteral("subtotal_usd"), money(gross));
    sale.insert(QStringLiteral("discount_total_usd"), money(gross - total));
    sale.insert(QStringLiteral("grand_total_usd"), money(total));
    sale.insert(QStringLiteral("amount_paid_usd"), money(paid));
    // The due amount is not cut off at zero. An invoice of 50.00 with 60.00 paid shows -10.00
    // here, while its payment status is "PAID".
    sale.insert(QStringLiteral("amount_due_usd"), money(total - paid));
    // Comparing whole cents keeps the status exact: a total of 27.00 with 10.00 paid is passed as
    // 2700 and 1000 and gives "PARTIAL". An invoice without lines and payments has a total of 0
    // and is "UNPAID".
    sale.insert(QStringLiteral("payment_status"),
                salePaymentStatus(total.toMinorUnits(2), paid.toMinorUnits(2)));
    return sale;
}

// Registers the routes. The handlers take the table names, the locked fields and ownChild by
// value, because these are locals of this function and the handlers run after it has returned.
DEMO_MODULE(sales)
{
    const QString sales = QStringLiteral("sales");
    const QString items = QStringLiteral("sale_items");
    const QString payments = QStringLiteral("sale_payment_lines");
    // Keys that a PATCH of a sale may not change. "id" and "business" decide which row it is and
    // who sees it, "status" would let a plain edit approve an invoice, and "offline_client_id"
    // must keep matching the client's pending draft. "items" and "payment_lines" are built by the
    // view from their own tables, so storing them in the sale would leave a second, stale copy.
    const QStringList lockedSaleFields = {"id",    "business",     "status", "offline_client_id",
                                          "items", "payment_lines"};

    server.get("/api/sales/next-invoice-number/",
               authed(server, [&server](const QJsonObject &user, const httplib::Request &,
                                        httplib::Response &res) {
                   DemoServer::reply(
                       res, 200,
                       QJsonObject{{"invoice_no", nextInvoiceNumber(server, businessOf(user))}});
               }));

    server.post(
        "/api/sales/",
        authed(server, [&server, sales](const QJsonObject &user, const httplib::Request &req,
                                        httplib::Response &res) {
            const auto body = DemoServer::jsonBody(req, res);
            if (!body) return;
            QJsonObject draft = body->toObject();
            const qint64 business = businessOf(user);
            // This check comes before the search for an earlier draft, so a repeated post must
            // name its warehouse as well.
            if (idOf(draft.value(QStringLiteral("warehouse"))) <= 0) {
                DemoServer::reply(
                    res, 400, QJsonObject{{"warehouse", QJsonArray{"This field is required."}}});
                return;
            }
            const QString clientId =
                draft.value(QStringLiteral("offline_client_id")).toString().trimmed();
            // A client that lost the first reply can post the same draft again. It then gets the
            // stored sale with status 200 instead of 201, and the new body is ignored. Drafts
            // without a client id skip the search, since blank ids would otherwise match each
            // other.
            if (!clientId.isEmpty()) {
                for (const QJsonValue &row : rowsOfBusiness(server, sales, business)) {
                    if (row.toObject().value(QStringLiteral("offline_client_id")).toString() ==
                        clientId) {
                        DemoServer::reply(res, 200, fullSale(server, row.toObject()));
                        return;
                    }
                }
            }
            // Dropping the client's id makes putRow add a new row; with the id of an existing sale
            // it could replace that one. The fields set below come after the body was read, so
            // they override whatever the client sent for them.
            draft.remove(QStringLiteral("id"));
            draft.insert(QStringLiteral("business"), business);
            draft.insert(QStringLiteral("status"), QStringLiteral("DRAFT"));
            draft.insert(QStringLiteral("invoice_no"), nextInvoiceNumber(server, business));
            draft.insert(QStringLiteral("created_by"), user.value(QStringLiteral("id")));
            draft.insert(QStringLiteral("created_by_name"),
                         user.value(QStringLiteral("full_name")));
            draft.insert(QStringLiteral("created_at"),
                         QDateTime::currentDateTimeUtc().toString(Qt::ISODate));
            // The client's issue date is kept, as a draft made offline may be sent on a later day.
            // The default is the server's local date, while "created_at" is in UTC, so around
            // midnight the two can show different days.
            if (!draft.contains(QStringLiteral("issue_date")))
                draft.insert(QStringLiteral("issue_date"),
                             QDate::currentDate().toString(Qt::ISODate));
            // The user's open session replaces a "session" sent by the client. With no open
            // session the field stays as it was posted.
            if (const auto open = openSessionFor(server, user, req))
                draft.insert(QStringLiteral("session"), open->value(QStringLiteral("id")));
            DemoServer::reply(res, 201, fullSale(server, server.putRow(sales, draft)));
        }));

    server.get("/api/sales/(\\d+)/",
               authed(server, [&server](const QJsonObject &user, const httplib::Request &req,
                                        httplib::Response &res) {
                   if (const auto sale = ownSale(server, user, captured(req), res))
                       DemoServer::reply(res, 200, fullSale(server, *sale));
               }));

    server.patch("/api/sales/(\\d+)/",
                 authed(server, [&server, sales, lockedSaleFields](const QJsonObject &user,
                                                                   const httplib::Request &req,
                                                                   httplib::Response &res) {
                     const auto sale = ownSale(server, user, captured(req), res);
                     if (!sale) return;
                     const auto body = DemoServer::jsonBody(req, res);
                     if (!body) return;
                     patchRow(server, sales, *sale, body->toObject(), lockedSaleFields);
                     // The sale is read again because patchRow changed its own copy, and the one
                     // fetched above still holds the old values.
                     DemoServer::reply(res, 200,
                                       fullSale(server, *server.row(sales, captured(req))));
                 }));

    // A draft goes with its lines and payment lines; an approved invoice stays.
    server.del("/api/sales/(\\d+)/",
               authed(server, [&server, sales, items, payments](const QJsonObject &user,
                                                                const httplib::Request &req,
                                                                httplib::Response &res) {
                   const auto sale = ownSale(server, user, captured(req), res);
                   if (!sale) return;
                   // The check ignores case, and any other status, such as "DRAFT" or "CANCELLED",
                   // lets the delete go on.
                   if (sale->value(QStringLiteral("status")).toString().toUpper() ==
                       QStringLiteral("APPROVED"))
                       return DemoServer::replyDetail(
                           res, 400, QStringLiteral("Approved invoices cannot be deleted."));
                   // Lines and payments go before the sale itself, so none is left pointing at an
                   // id that no longer exists. The ids are gathered first and removed in a second
                   // loop, because removing a row changes the table being walked.
                   for (const QString &table : {items, payments}) {
                       QList<qint64> ids;
                       for (const QJsonValue &v : server.table(table))
                           if (idOf(v.toObject().value(QStringLiteral("sale"))) == captured(req))
                               ids.append(idOf(v.toObject().value(QStringLiteral("id"))));
                       for (const qint64 id : ids)
                           server.removeRow(table, id);
                   }
                   server.removeRow(sales, captured(req));
                   res.status = 204;
               }));

    server.post(
        "/api/sales/(\\d+)/add_item/",
        authed(server, [&server, items](const QJsonObject &user, const httplib::Request &req,
                                        httplib::Response &res) {
            const auto sale = ownSale(server, user, captured(req), res);
            if (!sale) return;
            const auto body = DemoServer::jsonBody(req, res);
            if (!body) return;
            QJsonObject item = body->toObject();
            // A missing or unknown "line_type" is taken as a product line, so "product" is then
            // the field that must be filled. The error uses the key "product" for services too.
            const bool service = item.value(QStringLiteral("line_type")).toString().toUpper() ==
                                 QStringLiteral("SERVICE");
            if (idOf(item.value(service ? QStringLiteral("service_item")
                                        : QStringLiteral("product"))) <= 0) {
                DemoServer::reply(
                    res, 400,
                    QJsonObject{{"product", QJsonArray{"A product or service is required."}}});
                return;
            }
            item.remove(QStringLiteral("id"));
            // The sale comes from the address, which was checked for ownership, and overrides a
            // "sale" in the body that could name another invoice.
            item.insert(QStringLiteral("sale"), captured(req));
            keepBasePrice(server, businessOf(user), item);
            server.putRow(items, item);
            // The sale read at the start can be used here: adding a line does not touch its row,
            // and the view reads the lines afresh.
            DemoServer::reply(res, 201, fullSale(server, *sale));
        }));

    // The sale of a line or payment line must be the user's.
    auto ownChild = [&server, sales](const QJsonObject &user, const QString &table, qint64 id,
                                     httplib::Response &res) -> std::optional<QJsonObject> {
        // Lines and payment lines are checked through the sale they point at. An unknown row, a
        // row whose sale is gone and a sale of another business give the same 404. As with
        // ownSale, the reply is already written when nothing is returned.
        const auto row = server.row(table, id);
        const auto sale =
            row ? server.row(sales, idOf(row->value(QStringLiteral("sale")))) : std::nullopt;
        if (!row || !sale || idOf(sale->value(QStringLiteral("business"))) != businessOf(user)) {
            DemoServer::replyDetail(res, 404, QStringLiteral("Not found."));
            return std::nullopt;
        }
        return row;
    };

    server.patch("/api/sale-items/(\\d+)/",
                 authed(server, [&server, items, ownChild](const QJsonObject &user,
                                                           const httplib::Request &req,
                                                           httplib::Response &res) {
                     const auto item = ownChild(user, items, captured(req), res);
                     if (!item) return;
                     const auto body = DemoServer::jsonBody(req, res);
                     if (!body) return;
                     QJsonObject changes = body->toObject();
                     // A price in the line's currency sets its base price anew.
                     if (changes.contains(QStringLiteral("unit_price")) &&
                         !changes.contains(QStringLiteral("unit_price_usd"))) {
                         // The body often holds just the new price, while the currency needed to
                         // convert it is in the stored line. Merging both gives keepBasePrice all
                         // it needs: {"unit_price": "17000"} on a stored SLSH line at 8500 yields
                         // a base price of 2. The merged copy is used for this sum alone, and a
                         // "unit_price_usd" sent by the client takes precedence over it.
                         QJsonObject merged = *item;
                         for (auto it = changes.begin(); it != changes.end(); ++it)
                             merged.insert(it.key(), it.value());
                         keepBasePrice(server, businessOf(user), merged);
                         if (merged.contains(QStringLiteral("unit_price_usd")))
                             changes.insert(QStringLiteral("unit_price_usd"),
                                            merged.value(QStringLiteral("unit_price_usd")));
                     }
                     // With "sale" locked a line cannot be moved to another invoice, which
                     // ownChild has not checked. The reply is the line alone, so the client has to
                     // fetch the sale for new totals.
                     patchRow(server, items, *item, changes, {"id", "sale"});
                     DemoServer::reply(res, 200, *server.row(items, captured(req)));
                 }));
    server.del("/api/sale-items/(\\d+)/",
               authed(server, [&server, items, ownChild](const QJsonObject &user,
                                                         const httplib::Request &req,
                                                         httplib::Response &res) {
                   if (!ownChild(user, items, captured(req), res)) return;
                   server.removeRow(items, captured(req));
                   // The line's payment lines go with it: a later line given the same id must
                   // not find them.
                   QList<qint64> paying;
                   // Ids are collected before anything is removed, for the same reason as when a
                   // whole sale is deleted.
                   for (const QJsonValue &v : server.table(QStringLiteral("sale_payment_lines")))
                       if (idOf(v.toObject().value(QStringLiteral("sale_item"))) == captured(req))
                           paying.append(idOf(v.toObject().value(QStringLiteral("id"))));
                   for (const qint64 id : paying)
                       server.removeRow(QStringLiteral("sale_payment_lines"), id);
                   res.status = 204;
               }));

    server.post(
        "/api/sale-payment-lines/",
        authed(server, [&server, payments](const QJsonObject &user, const httplib::Request &req,
                                           httplib::Response &res) {
            const auto body = DemoServer::jsonBody(req, res);
            if (!body) return;
            QJsonObject line = body->toObject();
            // The sale is named in the body here, not in the address, so its ownership is checked
            // before the line is looked at further.
            if (!ownSale(server, user, idOf(line.value(QStringLiteral("sale"))), res)) return;
            if (idOf(line.value(QStringLiteral("account"))) <= 0) {
                DemoServer::reply(res, 400,
                                  QJsonObject{{"account", QJsonArray{"This field is required."}}});
                return;
            }
            line.remove(QStringLiteral("id"));
            // Payments start as drafts whatever the client sends, and the PATCH below locks
            // "status", so these two routes cannot approve one.
            line.insert(QStringLiteral("status"), QStringLiteral("DRAFT"));
            DemoServer::reply(res, 201, server.putRow(payments, line));
        }));
    server.patch("/api/sale-payment-lines/(\\d+)/",
                 authed(server, [&server, payments, ownChild](const QJsonObject &user,
                                                              const httplib::Request &req,
                                                              httplib::Response &res) {
                     const auto line = ownChild(user, payments, captured(req), res);
                     if (!line) return;
                     const auto body = DemoServer::jsonBody(req, res);
                     if (!body) return;
                     patchRow(server, payments, *line, body->toObject(), {"id", "sale", "status"});
                     DemoServer::reply(res, 200, *server.row(payments, captured(req)));
                 }));
    server.del("/api/sale-payment-lines/(\\d+)/",
               authed(server, [&server, payments, ownChild](const QJsonObject &user,
                                                            const httplib::Request &req,
                                                            httplib::Response &res) {
                   if (!ownChild(user, payments, captured(req), res)) return;
                   // Nothing else needs updating: the paid and due figures are summed from the
                   // remaining payment lines the next time the sale is read.
                   server.removeRow(payments, captured(req));
                   res.status = 204;
               }));

    // Look-ups. (Cash sessions and shifts are served by the daily cash module.)
    // (Customers are served by the customers module.)
    // (Service items are served by the services module.)
}
