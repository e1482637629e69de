/*
 * Registers HTTP handlers that keep quotations and special-order items as JSON rows in the demo
 * server's tables. Each request first passes authed, which supplies the signed-in user; handlers
 * for a single row then fetch it through own, so a row of another business never reaches them.
 * Quotation rows are stored without computed totals, and shown adds names, line totals and sums to
 * a copy when a quotation is sent back. Changing, deleting and converting a quotation all depend
 * on isDraft, and conversion ends that state by writing ACCEPTED. Special-order items are simpler:
 * a create settles the item's name, and later updates touch only its status.
 */
#include "../demo_server.h"

#include <QDate>
#include <QDateTime>

// Quotations and special-order items: quotations with their lines (each priced in its own
// currency), their totals in the base currency and the secondary one, deletion of drafts and the
// conversion of a draft into a draft invoice; special-order items with their status.
//
// Tables: quotations (each row holds its "items"), special_order_items, and the sales and
// sale_items a conversion writes; reads customers, warehouses, products and fx_rates. Rows carry
// "business"; a signed-in user sees only the rows of the user's business.

using mirvanto::demo::baseCurrencyOf;
using mirvanto::demo::businessOf;
using mirvanto::demo::captured;
using mirvanto::demo::DemoServer;
using mirvanto::demo::idOf;
using mirvanto::demo::openSessionFor;
using mirvanto::demo::unitsPer;

namespace {

const QString kQuotations = QStringLiteral("quotations");
const QString kSpecial = QStringLiteral("special_order_items");

// Quantities and prices pass through Decimal here, so the sums below do not pick up binary
// floating-point error.
mirvanto::Decimal amount(const QJsonValue &v)
{
    return mirvanto::demo::decimalOf(v);
}

// Wraps a handler body so that it runs only for a signed-in user and gets that user as its first
// argument. The body is copied into the returned handler, but the server is held by reference, so
// it must outlive the routes registered with it.
template <typename F> DemoServer::Handler authed(DemoServer &server, F body)
{
    return [&server, body](const httplib::Request &req, httplib::Response &res) {
        const auto user = server.requireAuth(req, res);
        // Nothing is written to the response here: requireAuth has been given res and answers for
        // itself when there is no user.
        if (!user) return;
        body(*user, req, res);
    };
}

// Goes through the whole table and keeps the rows whose business id matches. The list routes rely
// on this filter, as the single-row routes rely on own.
QJsonArray rowsOfBusiness(DemoServer &server, const QString &table, qint64 business)
{
    QJsonArray out;
    for (const QJsonValue &row : server.table(table)) {
        if (idOf(row.toObject().value(QStringLiteral("business"))) == business) out.push_back(row);
    }
    return out;
}

// Keeps the rows in which at least one of the given fields contains the search text, ignoring
// case. Fields are read as strings, so a number, a null or a missing field never matches.
QJsonArray searched(const QJsonArray &rows, const httplib::Request &req, const QStringList &fields)
{
    const QString search = DemoServer::query(req)
                               .queryItemValue(QStringLiteral("search"), QUrl::FullyDecoded)
                               .trimmed();
    // Without a search parameter, or with one made only of spaces, the full list is returned.
    if (search.isEmpty()) return rows;
    QJsonArray out;
    for (const QJsonValue &v : rows) {
        for (const QString &field : fields) {
            if (v.toObject().value(field).toString().contains(search, Qt::CaseInsensitive)) {
                out.push_back(v);
                // Stopping at the first matching field keeps a row from being listed twice when,
                // for example, both customer_name and customer_name_display match.
                break;
            }
        }
    }
    return out;
}

// Units of `code` per one unit of the business's base currency, or 0.
mirvanto::Decimal rateOf(DemoServer &server, qint64 business, const QString &code)
{
    // Divide an amount in that currency by this rate to get base currency, and multiply a base
    // amount by it to go the other way. Since 0 means no rate, callers must check it before
    // dividing.
    return unitsPer(server, business, baseCurrencyOf(server, business), code);
}

// The quotation as the server shows it: names of its customer, warehouse and products, each
// line's total and the totals in USD and SLSH.
QJsonObject shown(DemoServer &server, QJsonObject q)
{
    // The quotation arrives by value, so what is added below changes only this copy and reaches
    // the table only if a caller stores the result, which the handlers here do not do.
    const qint64 business = idOf(q.value(QStringLiteral("business")));
    // A name is added only when the row it comes from is found; otherwise the key is left as the
    // quotation had it.
    if (const auto c = server.row(QStringLiteral("customers"), idOf(q.value("customer"))))
        q.insert(QStringLiteral("customer_name_display"), c->value(QStringLiteral("name")));
    if (const auto w = server.row(QStringLiteral("warehouses"), idOf(q.value("warehouse"))))
        q.insert(QStringLiteral("warehouse_name"), w->value(QStringLiteral("name")));
    // Rows that carry their number only under quotation_no are shown with it under quote_no, the
    // key the list search looks at.
    if (!q.contains(QStringLiteral("quote_no")))
        q.insert(QStringLiteral("quote_no"), q.value(QStringLiteral("quotation_no")));
    QJsonArray items;
    mirvanto::Decimal usd;
    // Looked up once before the loop, because the same rate turns the finished sum into SLSH.
    const mirvanto::Decimal slshRate = rateOf(server, business, QStringLiteral("SLSH"));
    for (const QJsonValue &v : q.value(QStringLiteral("items")).toArray()) {
        QJsonObject item = v.toObject();
        const QString currency = item.value(QStringLiteral("unit_currency")).toString().toUpper();
        // The line total stays in the line's own currency; only the running sum below is
        // converted.
        const mirvanto::Decimal line = amount(item.value("qty")) * amount(item.value("unit_price"));
        item.insert(QStringLiteral("line_total"), mirvanto::demo::decimalText(line, 4));
        if (item.value(QStringLiteral("source")).toString() == QStringLiteral("PRODUCT")) {
            if (const auto p =
                    server.row(QStringLiteral("products"), idOf(item.value("product")))) {
                item.insert(QStringLiteral("product_name"), p->value(QStringLiteral("name")));
                item.insert(QStringLiteral("product_sku"), p->value(QStringLiteral("sku")));
            }
        }
        // A line without a currency counts as priced in the base currency.
        const mirvanto::Decimal rate = rateOf(
            server, business, currency.isEmpty() ? baseCurrencyOf(server, business) : currency);
        // Rates are units per one base unit, hence the division: 2 pieces at 17000 with a rate of
        // 8500 make a line of 34000 and add 4 to the sum. A line whose currency has no positive
        // rate keeps its line_total but adds nothing to the totals, which also avoids dividing by
        // zero.
        if (rate.isPositive()) usd += line / rate;
        items.push_back(item);
    }
    // The loop worked on copies of the lines, so the completed array has to be put back into the
    // quotation.
    q.insert(QStringLiteral("items"), items);
    q.insert(QStringLiteral("total_usd"), mirvanto::demo::decimalText(usd));
    // Derived from the base sum and not from the lines, so a sum of 4 at a rate of 8500 gives
    // 34000, and without an SLSH rate the total is 0.
    q.insert(QStringLiteral("total_slsh"), mirvanto::demo::decimalText(usd * slshRate, 0));
    q.insert(QStringLiteral("base_currency"), baseCurrencyOf(server, business));
    return q;
}

// Fetches a row by id for the user's business, or answers 404 and returns nothing. Callers must
// return at once on an empty result, because the response is already written.
std::optional<QJsonObject> own(DemoServer &server, const QString &table, const QJsonObject &user,
                               qint64 id, httplib::Response &res)
{
    const auto row = server.row(table, id);
    // A missing row and a row of another business get the same answer, so a caller cannot tell
    // from it that the id exists elsewhere.
    if (!row || idOf(row->value(QStringLiteral("business"))) != businessOf(user)) {
        DemoServer::replyDetail(res, 404, QStringLiteral("Not found."));
        return std::nullopt;
    }
    return row;
}

// A quotation with no status, or a blank one, counts as a draft; case and surrounding spaces are
// ignored.
bool isDraft(const QJsonObject &q)
{
    const QString s = q.value(QStringLiteral("status")).toString().trimmed().toUpper();
    return s.isEmpty() || s == QStringLiteral("DRAFT");
}

// A quotation body with a warehouse-less header or lines without prices is refused like the
// server does: the field and its message.
std::optional<QJsonObject> invalid(const QJsonObject &body)
{
    // Returns the error for the first bad line, or nothing when the body passes. A body without
    // items has no lines to check and passes, which lets a PATCH that changes only other fields
    // through.
    for (const QJsonValue &v : body.value(QStringLiteral("items")).toArray()) {
        const QJsonObject item = v.toObject();
        // The quantity must be above zero, while the price checked next may be zero, so a free
        // line is accepted.
        if (!amount(item.value("qty")).isPositive())
            return QJsonObject{{"qty", QJsonArray{"A valid quantity is required."}}};
        if (amount(item.value("unit_price")).isNegative())
            return QJsonObject{{"unit_price", QJsonArray{"A valid price is required."}}};
    }
    return std::nullopt;
}

} // namespace

// Every route is registered through authed. The handlers capture the server by reference and keep
// no state of their own between requests, so everything they share lies in the tables.
DEMO_MODULE(quotations)
{
    server.get("/api/sales/quotations/",
               authed(server, [&server](const QJsonObject &user, const httplib::Request &req,
                                        httplib::Response &res) {
                   QJsonArray rows;
                   // Rows are completed before the search runs, because customer_name_display
                   // exists only after shown has added it.
                   for (const QJsonValue &v : rowsOfBusiness(server, kQuotations, businessOf(user)))
                       rows.push_back(shown(server, v.toObject()));
                   DemoServer::reply(
                       res, 200,
                       searched(rows, req, {"quote_no", "customer_name", "customer_name_display"}));
               }));

    server.post(
        "/api/sales/quotations/",
        authed(server, [&server](const QJsonObject &user, const httplib::Request &req,
                                 httplib::Response &res) {
            const auto body = DemoServer::jsonBody(req, res);
            if (!body) return;
            QJsonObject q = body->toObject();
            if (const auto bad = invalid(q)) {
                DemoServer::reply(res, 400, *bad);
                return;
            }
            const qint64 business = businessOf(user);
            // The client does not choose the id, the business or the starting status: the first is
            // dropped so that the table gives one, the other two are overwritten.
            q.remove(QStringLiteral("id"));
            q.insert(QStringLiteral("business"), business);
            q.insert(QStringLiteral("status"), QStringLiteral("DRAFT"));
            if (!q.contains(QStringLiteral("issue_date")))
                q.insert(QStringLiteral("issue_date"), QDate::currentDate().toString(Qt::ISODate));
            if (!q.contains(QStringLiteral("items")))
                q.insert(QStringLiteral("items"), QJsonArray());
            // Stored twice on purpose: the number is built from the id, which is known only from
            // the row the first putRow returns. Id 42 becomes QT-00042, and an id of more than
            // five digits is written in full. A quote_no sent by the client is replaced.
            q = server.putRow(kQuotations, q);
            q.insert(QStringLiteral("quote_no"),
                     QStringLiteral("QT-%1").arg(idOf(q.value("id")), 5, 10, QLatin1Char('0')));
            q = server.putRow(kQuotations, q);
            DemoServer::reply(res, 201, shown(server, q));
        }));

    server.get("/api/sales/quotations/(\\d+)/",
               authed(server, [&server](const QJsonObject &user, const httplib::Request &req,
                                        httplib::Response &res) {
                   if (const auto q = own(server, kQuotations, user, captured(req), res))
                       DemoServer::reply(res, 200, shown(server, *q));
               }));

    server.patch("/api/sales/quotations/(\\d+)/",
                 authed(server, [&server](const QJsonObject &user, const httplib::Request &req,
                                          httplib::Response &res) {
                     // This is a copy of the stored row, so a refusal further down leaves the
                     // table as it was.
                     auto q = own(server, kQuotations, user, captured(req), res);
                     if (!q) return;
                     const auto body = DemoServer::jsonBody(req, res);
                     if (!body) return;
                     if (!isDraft(*q)) {
                         DemoServer::replyDetail(
                             res, 400, QStringLiteral("Only draft quotations can be changed."));
                         return;
                     }
                     const QJsonObject patch = body->toObject();
                     if (const auto bad = invalid(patch)) {
                         DemoServer::reply(res, 400, *bad);
                         return;
                     }
                     // Each key sent replaces the stored value whole, so an items array takes the
                     // place of all earlier lines and is not merged with them. The id, the
                     // business and the quote_no stay as they were.
                     for (auto it = patch.begin(); it != patch.end(); ++it) {
                         if (it.key() != QStringLiteral("id") &&
                             it.key() != QStringLiteral("business") &&
                             it.key() != QStringLiteral("quote_no"))
                             q->insert(it.key(), it.value());
                     }
                     // An absent valid_until clears the stored date instead of keeping it, unlike
                     // the other fields. A client that wants to keep the date must send it with
                     // every change.
                     if (!patch.contains(QStringLiteral("valid_until")))
                         q->remove(QStringLiteral("valid_until"));
                     DemoServer::reply(res, 200, shown(server, server.putRow(kQuotations, *q)));
                 }));

    server.del("/api/sales/quotations/(\\d+)/",
               authed(server, [&server](const QJsonObject &user, const httplib::Request &req,
                                        httplib::Response &res) {
                   // Ownership is settled before the draft check, so the status of another
                   // business's quotation is not revealed by the error text.
                   const auto q = own(server, kQuotations, user, captured(req), res);
                   if (!q) return;
                   if (!isDraft(*q)) {
                       DemoServer::replyDetail(
                           res, 400, QStringLiteral("Only draft quotations can be deleted."));
                       return;
                   }
                   server.removeRow(kQuotations, captured(req));
                   res.status = 204;
               }));

    // A draft invoice with the quotation's product lines, priced in their own currencies; the
    // quotation becomes ACCEPTED.
    server.post(
        "/api/sales/quotations/(\\d+)/to-invoice/",
        authed(server, [&server](const QJsonObject &user, const httplib::Request &req,
                                 httplib::Response &res) {
            auto q = own(server, kQuotations, user, captured(req), res);
            if (!q) return;
            if (!isDraft(*q)) {
                DemoServer::replyDetail(res, 400,
                                        QStringLiteral("Only draft quotations can be converted."));
                return;
            }
            // The lines are taken from the stored row, not from the request, whose body is not
            // read here.
            const QJsonArray items = q->value(QStringLiteral("items")).toArray();
            if (items.isEmpty()) {
                DemoServer::replyDetail(res, 400, QStringLiteral("The quotation has no items."));
                return;
            }
            // All lines are checked before anything is written, so one unsuitable line refuses the
            // conversion without leaving a partial invoice behind.
            for (const QJsonValue &v : items) {
                const QJsonObject item = v.toObject();
                if (item.value(QStringLiteral("source")).toString() != QStringLiteral("PRODUCT") ||
                    idOf(item.value(QStringLiteral("product"))) <= 0) {
                    DemoServer::replyDetail(
                        res, 400,
                        QStringLiteral(
                            "Only product quotation items can be converted to invoice."));
                    return;
                }
            }
            const qint64 business = businessOf(user);
            const QString base = baseCurrencyOf(server, business);
            // The invoice number follows the count of the business's sales rows of whatever
            // status: with 4 rows present the new one is INV-00005.
            int count = 0;
            for (const QJsonValue &row : server.table(QStringLiteral("sales")))
                if (idOf(row.toObject().value(QStringLiteral("business"))) == business) ++count;
            QJsonObject sale{
                {"business", business},
                {"status", "DRAFT"},
                {"invoice_no", QStringLiteral("INV-%1").arg(count + 1, 5, 10, QLatin1Char('0'))},
                {"currency", base},
                {"warehouse", q->value(QStringLiteral("warehouse"))},
                {"issue_date", QDate::currentDate().toString(Qt::ISODate)},
                {"created_at", QDateTime::currentDateTimeUtc().toString(Qt::ISODate)},
                {"note", q->value(QStringLiteral("note"))},
                {"quotation", q->value(QStringLiteral("id"))}};
            // The key is left out entirely when the quotation has no customer id above zero.
            if (idOf(q->value(QStringLiteral("customer"))) > 0)
                sale.insert(QStringLiteral("customer"), q->value(QStringLiteral("customer")));
            // Made at the till, it belongs to the cash session the request works in, as a new
            // invoice does.
            if (const auto open = openSessionFor(server, user, req))
                sale.insert(QStringLiteral("session"), open->value(QStringLiteral("id")));
            // The sale has to be stored before its lines, because each line refers to it by the id
            // that putRow returns.
            sale = server.putRow(QStringLiteral("sales"), sale);
            for (const QJsonValue &v : items) {
                const QJsonObject item = v.toObject();
                const QString currency =
                    item.value(QStringLiteral("unit_currency")).toString().toUpper();
                // A line without a currency takes the base currency, and that same test decides
                // further down which price key it gets.
                QJsonObject line{{"sale", sale.value(QStringLiteral("id"))},
                                 {"line_type", "PRODUCT"},
                                 {"product", item.value(QStringLiteral("product"))},
                                 {"qty", item.value(QStringLiteral("qty"))},
                                 {"unit_currency", currency.isEmpty() ? base : currency}};
                // The line's unit, as a line added in the editor carries it.
                if (const auto product = server.row(QStringLiteral("products"),
                                                    idOf(item.value(QStringLiteral("product"))))) {
                    const QJsonValue baseUnit = product->value(QStringLiteral("base_unit"));
                    // An empty unit code means the line was quoted in the product's base unit.
                    const QString unit = item.value(QStringLiteral("unit_code")).toString();
                    line.insert(QStringLiteral("product_name"),
                                product->value(QStringLiteral("name")));
                    line.insert(QStringLiteral("product_sku"),
                                product->value(QStringLiteral("sku")));
                    line.insert(QStringLiteral("product_units"),
                                product->value(QStringLiteral("units")));
                    line.insert(QStringLiteral("product_base_unit"), baseUnit);
                    line.insert(QStringLiteral("unit_code"),
                                unit.isEmpty() ? baseUnit : QJsonValue(unit));
                    // The value given to toString is used when the item holds no string under that
                    // key: the name then falls back to the unit code, or to the base unit when
                    // there is no code either.
                    line.insert(QStringLiteral("unit_name"),
                                item.value(QStringLiteral("unit_name"))
                                    .toString(unit.isEmpty() ? baseUnit.toString() : unit));
                    line.insert(QStringLiteral("unit_factor_to_base"),
                                item.value(QStringLiteral("unit_factor_to_base"))
                                    .toString(QStringLiteral("1")));
                }
                // The price goes under one of two keys: unit_price_usd for a line in the base
                // currency, unit_price for any other. With USD as base, an SLSH line keeps its
                // SLSH figure in unit_price and no conversion is made here.
                if (currency.isEmpty() || currency == base)
                    line.insert(QStringLiteral("unit_price_usd"),
                                item.value(QStringLiteral("unit_price")));
                else
                    line.insert(QStringLiteral("unit_price"),
                                item.value(QStringLiteral("unit_price")));
                server.putRow(QStringLiteral("sale_items"), line);
            }
            // Written last, after the sale and its lines. From then on isDraft is false, so the
            // quotation can no longer be changed, deleted or converted a second time through these
            // routes.
            q->insert(QStringLiteral("status"), QStringLiteral("ACCEPTED"));
            server.putRow(kQuotations, *q);
            // The reply holds the sale row alone; its lines are found in sale_items by their sale
            // id.
            DemoServer::reply(res, 201, sale);
        }));

    server.get("/api/sales/special-order-items/",
               authed(server, [&server](const QJsonObject &user, const httplib::Request &req,
                                        httplib::Response &res) {
                   // These rows are sent as stored, since item_name was settled when the item was
                   // created.
                   DemoServer::reply(res, 200,
                                     searched(rowsOfBusiness(server, kSpecial, businessOf(user)),
                                              req, {"item_name", "expected_supplier", "status"}));
               }));

    server.post(
        "/api/sales/special-order-items/",
        authed(server, [&server](const QJsonObject &user, const httplib::Request &req,
                                 httplib::Response &res) {
            const auto body = DemoServer::jsonBody(req, res);
            if (!body) return;
            QJsonObject item = body->toObject();
            item.remove(QStringLiteral("id"));
            // The typed name is used unless the item refers to a product, in which case the
            // product's own name replaces it, even if both were sent.
            QString name = item.value(QStringLiteral("manual_name")).toString().trimmed();
            if (item.value(QStringLiteral("source")).toString() == QStringLiteral("PRODUCT")) {
                const auto p = server.row(QStringLiteral("products"), idOf(item.value("product")));
                if (!p) {
                    DemoServer::reply(res, 400,
                                      QJsonObject{{"product", QJsonArray{"Choose a product."}}});
                    return;
                }
                name = p->value(QStringLiteral("name")).toString();
            }
            // Checked after the product branch, so an item that takes its name from a product
            // needs no manual_name.
            if (name.isEmpty()) {
                DemoServer::reply(
                    res, 400, QJsonObject{{"manual_name", QJsonArray{"This field is required."}}});
                return;
            }
            // The three keys are set last, so values the client sent under them do not survive.
            item.insert(QStringLiteral("item_name"), name);
            item.insert(QStringLiteral("business"), businessOf(user));
            item.insert(QStringLiteral("status"), QStringLiteral("NEEDED"));
            DemoServer::reply(res, 201, server.putRow(kSpecial, item));
        }));

    server.patch(
        "/api/sales/special-order-items/(\\d+)/",
        authed(server, [&server](const QJsonObject &user, const httplib::Request &req,
                                 httplib::Response &res) {
            auto item = own(server, kSpecial, user, captured(req), res);
            if (!item) return;
            const auto body = DemoServer::jsonBody(req, res);
            if (!body) return;
            // Only the status is read from the body; other fields sent along are ignored. Case and
            // outer spaces do not matter, so " ordered " is stored as ORDERED.
            const QString status =
                body->toObject().value(QStringLiteral("status")).toString().trimmed().toUpper();
            static const QStringList allowed = {"NEEDED", "ORDERED", "RECEIVED", "CANCELLED"};
            // A body without a status yields an empty text, which is not in the list and is
            // refused too. The item's present status is not consulted, so any listed value may
            // follow any other.
            if (!allowed.contains(status)) {
                DemoServer::reply(res, 400,
                                  QJsonObject{{"status", QJsonArray{"Not a valid choice."}}});
                return;
            }
            item->insert(QStringLiteral("status"), status);
            DemoServer::reply(res, 200, server.putRow(kSpecial, *item));
        }));
}
