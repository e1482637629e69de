/*
 * Serves the JSON routes of three kinds of document and turns finished ones into stock moves.
 * Every route goes through authed, which checks the user and seeds the business before the handler
 * runs. Handlers that change a document load it if it belongs to the user's business, rebuild its
 * lines from the product table, store it, and reply. Within this code stock moves only in the
 * approve and apply handlers, and the status they store afterwards is what refuses a second run.
 * Transfers and adjustments share one set of routes steered by a flag, while counts have their
 * own.
 */
#include "../demo_server.h"
#include "inventory_stock.h"
#include "platform/xlsx/xlsx_reader.h"

#include <QDateTime>

#include <algorithm>
#include <cmath>
#include <optional>

// Stock documents: transfers between warehouses, adjustments of one warehouse and stock counts,
// each a draft filled with lines and then approved (transfers, adjustments) or taken from
// counting through review to applied (counts). Approving and applying move the stock: the
// balances and the ledger of the inventory module follow.
//
// Tables: stock_transfers, stock_adjustments, stock_counts (rows carry "business"). The first
// request of a business seeds drafts and finished documents over its warehouses, dated from
// today.

using mirvanto::demo::businessOf;
using mirvanto::demo::captured;
using mirvanto::demo::DemoServer;
using mirvanto::demo::idOf;
using mirvanto::demo::inventoryProducts;
using mirvanto::demo::inventoryStock;
using mirvanto::demo::moveInventoryStock;

namespace {

const QString kTransfers = QStringLiteral("stock_transfers");
const QString kAdjustments = QStringLiteral("stock_adjustments");
const QString kCounts = QStringLiteral("stock_counts");

// A missing key gives an empty string, which the list handlers take as no filter.
QString queryText(const QUrlQuery &q, const QString &key)
{
    return q.queryItemValue(key, QUrl::FullyDecoded).trimmed();
}

// UTC to the second, in the same form as daysAgoText, so seeded and new documents can be sorted by
// comparing the text.
QString nowText()
{
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODate);
}

// The day is counted back from the local calendar date, while the clock time is marked as UTC:
// daysAgoText(6, 9) is 09:15 UTC six days back.
QString daysAgoText(int days, int hour)
{
    const QDateTime at(QDate::currentDate().addDays(-days), QTime(hour, 15), Qt::UTC);
    return at.toString(Qt::ISODate);
}

// Accepts a JSON number or numeric text, with spaces around it allowed. Other values, null
// included, give 0 with ok set to false. A caller that passes no ok cannot tell a real 0 from an
// unreadable value.
double numberOf(const QJsonValue &v, bool *ok = nullptr)
{
    bool parsed = true;
    double out = 0;
    if (v.isDouble())
        out = v.toDouble();
    else if (v.isString())
        out = v.toString().trimmed().toDouble(&parsed);
    else
        parsed = false;
    // Text such as inf or nan parses as a double, so finiteness is tested as well.
    if (ok) *ok = parsed && std::isfinite(out);
    return out;
}

// A row of another business comes back just like a missing one, so the handlers answer 404 for
// both and a client cannot tell that the id exists.
std::optional<QJsonObject> ownRow(DemoServer &server, const QString &table, const QJsonObject &user,
                                  qint64 id)
{
    const auto row = server.row(table, id);
    if (!row || idOf(row->value(QStringLiteral("business"))) != businessOf(user))
        return std::nullopt;
    return row;
}

std::optional<QJsonObject> ownWarehouse(DemoServer &server, const QJsonObject &user,
                                        const QJsonValue &id)
{
    return ownRow(server, QStringLiteral("warehouses"), user, idOf(id));
}

// A warehouse that is gone gives an empty name, so a document that refers to it can still be
// shown.
QString warehouseName(DemoServer &server, const QJsonValue &id)
{
    const auto w = server.row(QStringLiteral("warehouses"), idOf(id));
    return w ? w->value(QStringLiteral("name")).toString() : QString();
}

QString categoryName(DemoServer &server, const QJsonObject &product)
{
    const auto c = server.row(QStringLiteral("product_categories"),
                              idOf(product.value(QStringLiteral("category"))));
    return c ? c->value(QStringLiteral("name")).toString() : QString();
}

// A missing or unreadable cost reads as 0.
double avgCostOf(const QJsonObject &product)
{
    return numberOf(product.value(QStringLiteral("avg_cost")));
}

// The rows are taken by value because they are sorted here. Newest first holds because the keys
// are ISO times compared as text; a row without the key has an empty text and goes last.
void replyList(const httplib::Request &req, httplib::Response &res, QList<QJsonObject> rows,
               const QString &orderKey)
{
    std::stable_sort(rows.begin(), rows.end(),
                     [&orderKey](const QJsonObject &a, const QJsonObject &b) {
                         return a.value(orderKey).toString() > b.value(orderKey).toString();
                     });
    QJsonArray out;
    for (const QJsonObject &row : std::as_const(rows))
        out.append(row);
    const QUrlQuery q = DemoServer::query(req);
    // Missing or non-numeric text reads as 0 and leads to the default of 100 rows.
    const int size = q.queryItemValue(QStringLiteral("page_size")).toInt();
    DemoServer::replyPage(req, res, out, size > 0 ? size : 100);
}

template <typename F> DemoServer::Handler authed(DemoServer &server, F body);

// ---- Lines -----------------------------------------------------------------------------------

// A line of a transfer or an adjustment as the server keeps it: the client's keys with the
// product's name and its current average cost.
std::optional<QJsonObject> documentLine(DemoServer &server, const QJsonObject &in,
                                        const QString &qtyKey, QString *error)
{
    // The line is built anew from the product row, so a name or unit_cost sent by the client is
    // not taken over. An unknown product stops here with an error text for the caller to send.
    const auto product = server.row(QStringLiteral("products"), idOf(in.value("product")));
    if (!product) {
        *error = QStringLiteral("Select a valid product for every line.");
        return std::nullopt;
    }
    bool ok = false;
    const double qty = numberOf(in.value(qtyKey), &ok);
    // Zero is refused for both kinds of document, a negative amount only for transfers, whose
    // direction comes from the two warehouses. So qty -2 fails, while qty_delta -2 is a valid
    // removal.
    if (!ok || qty == 0 || (qtyKey == QStringLiteral("qty") && qty < 0)) {
        *error = QStringLiteral("Enter a valid quantity for every line.");
        return std::nullopt;
    }
    // The cost is fixed when the line is saved. Approval uses this stored value, even if the
    // product's average cost has changed in between.
    QJsonObject line{{"product", product->value(QStringLiteral("id"))},
                     {"product_name", product->value(QStringLiteral("name"))},
                     {qtyKey, qty},
                     {"unit_cost", avgCostOf(*product)},
                     {"note", in.value(QStringLiteral("note")).toString()}};
    // A null or missing override adds no key. Approval tests for the key itself, so storing a null
    // here would hide unit_cost.
    const QJsonValue override = in.value(QStringLiteral("unit_cost_override"));
    if (override.isDouble() || override.isString())
        line.insert(QStringLiteral("unit_cost_override"), numberOf(override));
    return line;
}

// A count line with what the table shows: names, codes, the system quantity and the values.
QJsonObject countLine(DemoServer &server, const QJsonObject &in, qint64 warehouse,
                      bool refreshSnapshot)
{
    // Starting from the incoming line keeps keys that are not set below, such as the note.
    // Everything derived from the product is overwritten, so stale or client-made names and values
    // do not survive.
    QJsonObject line = in;
    const auto product = server.row(QStringLiteral("products"), idOf(in.value("product")));
    // An unknown product returns the line as it came, without values; a caller that must refuse it
    // has to check beforehand.
    if (!product) return line;
    line.insert(QStringLiteral("product"), product->value(QStringLiteral("id")));
    line.insert(QStringLiteral("product_name"), product->value(QStringLiteral("name")));
    line.insert(QStringLiteral("product_sku"), product->value(QStringLiteral("sku")));
    line.insert(QStringLiteral("barcode"), product->value(QStringLiteral("barcode")));
    line.insert(QStringLiteral("category_name"), categoryName(server, *product));
    const mirvanto::Decimal cost =
        mirvanto::demo::decimalOf(product->value(QStringLiteral("avg_cost")));
    line.insert(QStringLiteral("avg_cost"), cost.toJsonNumber(4));
    // With refreshSnapshot the system quantity is read again. Without it an existing snapshot
    // stays, so editing a line does not shift its difference when stock has moved since, and only
    // a line that has none gets one.
    if (refreshSnapshot || !line.contains(QStringLiteral("system_qty_snapshot"))) {
        const double system =
            inventoryStock(server, idOf(product->value(QStringLiteral("id"))), warehouse)
                .value_or(0);
        line.insert(QStringLiteral("system_qty_snapshot"), QString::number(system, 'f', 3));
    }
    // Quantities to the thousandth, values exactly to the cent.
    const mirvanto::Decimal system =
        mirvanto::demo::decimalOf(line.value(QStringLiteral("system_qty_snapshot"))).rounded(3);
    // Works for a number from a request as well as for the text stored earlier. With 10 in the
    // system, 8.5 counted and a cost of 4, the values below are 40, 34 and -6.
    const mirvanto::Decimal counted =
        mirvanto::demo::decimalOf(line.value(QStringLiteral("qty_counted"))).rounded(3);
    line.insert(QStringLiteral("qty_counted"), counted.fixed(3));
    line.insert(QStringLiteral("system_value"), (system * cost).toJsonNumber(2));
    line.insert(QStringLiteral("counted_value"), (counted * cost).toJsonNumber(2));
    line.insert(QStringLiteral("diff_value"), ((counted - system) * cost).toJsonNumber(2));
    return line;
}

// The names go into a copy made for the reply. Handlers store the row first and add names
// afterwards, so a renamed warehouse shows its new name on old documents too.
QJsonObject withNames(DemoServer &server, QJsonObject row)
{
    if (row.contains(QStringLiteral("warehouse")))
        row.insert(QStringLiteral("warehouse_name"),
                   warehouseName(server, row.value(QStringLiteral("warehouse"))));
    // Only transfers carry this key; adjustments and counts have the single warehouse above.
    if (row.contains(QStringLiteral("warehouse_from"))) {
        row.insert(QStringLiteral("warehouse_from_name"),
                   warehouseName(server, row.value(QStringLiteral("warehouse_from"))));
        row.insert(QStringLiteral("warehouse_to_name"),
                   warehouseName(server, row.value(QStringLiteral("warehouse_to"))));
    }
    return row;
}

// ---- Seeds -------------------------------------------------------------------------------------

void seed(DemoServer &server, qint64 business)
{
    // Once per business; the mark is a table row, so a restart on a database seeds no more.
    const QString seeds = QStringLiteral("inventory_document_seeds");
    // The mark's id is the business id, so one lookup tells whether the work is done.
    if (server.row(seeds, business)) return;
    // Written before the size checks below, so a business with too few warehouses or products is
    // marked as well and is not looked at again.
    server.putRow(seeds, QJsonObject{{QStringLiteral("id"), business}});
    QList<qint64> warehouses;
    for (const QJsonValue &v : server.table(QStringLiteral("warehouses"))) {
        if (idOf(v.toObject().value(QStringLiteral("business"))) == business)
            warehouses << idOf(v.toObject().value(QStringLiteral("id")));
    }
    const QList<QJsonObject> products = inventoryProducts(server, business);
    // A transfer needs two warehouses, and the transfers and adjustments below use product places
    // 0 to 5.
    if (warehouses.size() < 2 || products.size() < 6) return;
    // Wraps round because the counts ask for places up to 11 while only six products are assured:
    // with six, place 7 is the product at place 1.
    const auto product = [&products](int i) { return products.at(i % products.size()); };
    // Builds the same keys as documentLine, so seeded lines can be edited and approved like those
    // a client sends.
    const auto line = [&](int i, const QString &qtyKey, double qty) {
        QJsonObject p = product(i);
        return QJsonObject{{"product", p.value(QStringLiteral("id"))},
                           {"product_name", p.value(QStringLiteral("name"))},
                           {qtyKey, qty},
                           {"unit_cost", avgCostOf(p)},
                           {"note", QString()}};
    };
    const qint64 a = warehouses.at(0);
    const qint64 b = warehouses.at(1);
    // A document seeded as approved is only stored; no stock is moved for it here.
    server.putRow(kTransfers,
                  QJsonObject{{"business", business},
                              {"status", "APPROVED"},
                              {"warehouse_from", a},
                              {"warehouse_to", b},
                              {"note", "Weekly restock"},
                              {"created_at", daysAgoText(6, 9)},
                              {"approved_at", daysAgoText(6, 11)},
                              {"items", QJsonArray{line(0, "qty", 12), line(1, "qty", 6)}}});
    server.putRow(kTransfers, QJsonObject{{"business", business},
                                          {"status", "DRAFT"},
                                          {"warehouse_from", b},
                                          {"warehouse_to", a},
                                          {"note", "Return of slow movers"},
                                          {"created_at", daysAgoText(1, 14)},
                                          {"items", QJsonArray{line(2, "qty", 4)}}});
    server.putRow(
        kAdjustments,
        QJsonObject{{"business", business},
                    {"status", "APPROVED"},
                    {"warehouse", a},
                    {"effective_date", QDate::currentDate().addDays(-4).toString(Qt::ISODate)},
                    {"note", "Breakage"},
                    {"created_at", daysAgoText(4, 10)},
                    {"approved_at", daysAgoText(4, 12)},
                    {"items", QJsonArray{line(3, "qty_delta", -2)}}});
    server.putRow(
        kAdjustments,
        QJsonObject{{"business", business},
                    {"status", "DRAFT"},
                    {"warehouse", b},
                    {"effective_date", QDate::currentDate().toString(Qt::ISODate)},
                    {"note", "Found in back room"},
                    {"created_at", daysAgoText(0, 8)},
                    {"items", QJsonArray{line(4, "qty_delta", 3), line(5, "qty_delta", -1)}}});
    // One count for each status, with s steering the rest: the warehouses alternate, creation lies
    // 10, 7, 4 and 1 days back, and the lines number 0, 5, 7 and 9.
    const QStringList statuses{"DRAFT", "COUNTING", "REVIEW", "APPLIED"};
    for (int s = 0; s < statuses.size(); ++s) {
        const qint64 warehouse = s % 2 == 0 ? a : b;
        QJsonArray items;
        // A draft has not been started, so it has neither lines nor a start time.
        if (s > 0) {
            for (int i = 0; i < 3 + s * 2; ++i) {
                const QJsonObject p = product(i + s);
                const double system =
                    inventoryStock(server, idOf(p.value("id")), warehouse).value_or(0);
                // The counted quantity lies one below, level with and one above the stock in turn,
                // so each of these counts shows a shortage, a match and a surplus.
                items.append(countLine(server,
                                       QJsonObject{{"product", p.value("id")},
                                                   {"qty_counted", system + (i % 3) - 1},
                                                   {"note", QString()}},
                                       warehouse, true));
            }
        }
        QJsonObject count{
            {"business", business},
            {"status", statuses.at(s)},
            {"warehouse", warehouse},
            {"note", s == 0 ? QString("Shelf A recount") : QString()},
            {"created_at", daysAgoText(10 - s * 3, 8)},
            {"started_at", s == 0 ? QJsonValue() : QJsonValue(daysAgoText(10 - s * 3, 9))},
            {"items", items}};
        // Stored twice because the name contains the id, which is known only once putRow has
        // returned the row.
        count = server.putRow(kCounts, count);
        count.insert(QStringLiteral("count_name"),
                     QStringLiteral("Stock Count #%1").arg(idOf(count.value("id"))));
        server.putRow(kCounts, count);
    }
}

// Wraps a handler so that it receives a known user and a seeded business. The body is copied into
// the returned function, which outlives this call; the server is held by reference and has to
// outlive the routes.
template <typename F> DemoServer::Handler authed(DemoServer &server, F body)
{
    return [&server, body](const httplib::Request &req, httplib::Response &res) {
        const auto user = server.requireAuth(req, res);
        if (!user) return;
        // Seeding comes before the body, so even the first list request already shows the
        // documents. Later calls stop at the mark.
        seed(server, businessOf(*user));
        body(*user, req, res);
    };
}

// ---- Transfers and adjustments -------------------------------------------------------------

bool matches(const QJsonObject &row, const QString &search)
{
    if (search.isEmpty()) return true;
    // The line breaks between the parts keep a search term from matching across the end of one
    // field and the start of the next. The row must have gone through withNames, since warehouse
    // names are not stored in it.
    QString text = row.value(QStringLiteral("note")).toString() + '\n' +
                   row.value(QStringLiteral("warehouse_name")).toString() + '\n' +
                   row.value(QStringLiteral("warehouse_from_name")).toString() + '\n' +
                   row.value(QStringLiteral("warehouse_to_name")).toString();
    for (const QJsonValue &item : row.value(QStringLiteral("items")).toArray())
        text += '\n' + item.toObject().value(QStringLiteral("product_name")).toString();
    return text.contains(search, Qt::CaseInsensitive);
}

// Registers list, create, read, change and approve for one table. The handlers copy the table,
// flag and quantity key because they run long after this call has returned.
void registerDocuments(DemoServer &server, const QString &table, const std::string &path,
                       bool transfers)
{
    // The key also carries the sign rule: documentLine refuses negative amounts for qty but not
    // for qty_delta.
    const QString qtyKey = transfers ? QStringLiteral("qty") : QStringLiteral("qty_delta");
    server.get(
        path, authed(server, [&server, table, transfers](const QJsonObject &user,
                                                         const httplib::Request &req,
                                                         httplib::Response &res) {
            const QUrlQuery q = DemoServer::query(req);
            const QString search = queryText(q, QStringLiteral("search"));
            // Statuses are stored in capitals, so draft in the query finds DRAFT.
            const QString status = queryText(q, QStringLiteral("status")).toUpper();
            QList<QJsonObject> rows;
            for (const QJsonValue &v : server.table(table)) {
                // Names are added before filtering because the search looks through them.
                const QJsonObject row = withNames(server, v.toObject());
                if (idOf(row.value(QStringLiteral("business"))) != businessOf(user)) continue;
                if (!status.isEmpty() && row.value(QStringLiteral("status")).toString() != status)
                    continue;
                const QStringList keys = transfers ? QStringList{"warehouse_from", "warehouse_to"}
                                                   : QStringList{"warehouse"};
                bool keep = true;
                // Every filter given must hold, so a transfer list can be narrowed by source, by
                // destination or by both.
                for (const QString &key : keys) {
                    const QString wanted = queryText(q, key);
                    if (!wanted.isEmpty() && idOf(row.value(key)) != wanted.toLongLong())
                        keep = false;
                }
                if (keep && matches(row, search)) rows.push_back(row);
            }
            replyList(req, res, rows, QStringLiteral("created_at"));
        }));

    server.post(
        path, authed(server, [&server, table, transfers](const QJsonObject &user,
                                                         const httplib::Request &req,
                                                         httplib::Response &res) {
            // When the body cannot be used the handler leaves without a reply of its own, as
            // jsonBody was given res for that.
            const auto body = DemoServer::jsonBody(req, res);
            if (!body) return;
            const QJsonObject in = body->toObject();
            // A new document is an empty draft. Items in this request are not read; lines arrive
            // through PATCH, where documentLine checks them.
            QJsonObject row{{"business", businessOf(user)},
                            {"status", "DRAFT"},
                            {"note", in.value(QStringLiteral("note")).toString()},
                            {"created_at", nowText()},
                            {"items", QJsonArray()}};
            if (transfers) {
                const auto from = ownWarehouse(server, user, in.value("warehouse_from"));
                const auto to = ownWarehouse(server, user, in.value("warehouse_to"));
                if (!from || !to)
                    return DemoServer::replyDetail(res, 400,
                                                   QStringLiteral("Select two warehouses."));
                // With one warehouse on both sides, the two moves of an approval would cancel out.
                if (idOf(from->value("id")) == idOf(to->value("id")))
                    return DemoServer::reply(
                        res, 400,
                        QJsonObject{
                            {"warehouse_to", QJsonArray{"Source and destination must differ."}}});
                row.insert(QStringLiteral("warehouse_from"), from->value("id"));
                row.insert(QStringLiteral("warehouse_to"), to->value("id"));
            } else {
                const auto warehouse = ownWarehouse(server, user, in.value("warehouse"));
                if (!warehouse)
                    return DemoServer::reply(
                        res, 400, QJsonObject{{"warehouse", QJsonArray{"Select a warehouse."}}});
                // A missing or unreadable date becomes today here, whereas PATCH refuses an
                // unreadable one.
                const QDate day =
                    QDate::fromString(in.value("effective_date").toString(), Qt::ISODate);
                row.insert(QStringLiteral("warehouse"), warehouse->value("id"));
                row.insert(QStringLiteral("effective_date"),
                           (day.isValid() ? day : QDate::currentDate()).toString(Qt::ISODate));
            }
            // putRow returns the stored row with its id, and the names are added only to what is
            // sent.
            DemoServer::reply(res, 201, withNames(server, server.putRow(table, row)));
        }));

    // The digits form the group that captured reads back as the document's id.
    const std::string one = path + "(\\d+)/";
    server.get(one,
               authed(server, [&server, table](const QJsonObject &user, const httplib::Request &req,
                                               httplib::Response &res) {
                   const auto row = ownRow(server, table, user, captured(req));
                   if (!row) return DemoServer::replyDetail(res, 404, QStringLiteral("Not found."));
                   DemoServer::reply(res, 200, withNames(server, *row));
               }));

    server.patch(
        one, authed(server, [&server, table, qtyKey](const QJsonObject &user,
                                                     const httplib::Request &req,
                                                     httplib::Response &res) {
            auto row = ownRow(server, table, user, captured(req));
            if (!row) return DemoServer::replyDetail(res, 404, QStringLiteral("Not found."));
            // Once approved, the lines have moved stock, and changing them would leave the
            // document at odds with the ledger.
            if (row->value(QStringLiteral("status")).toString() != QStringLiteral("DRAFT"))
                return DemoServer::replyDetail(res, 400,
                                               QStringLiteral("Only a draft can be changed."));
            const auto body = DemoServer::jsonBody(req, res);
            if (!body) return;
            const QJsonObject in = body->toObject();
            // The sent list replaces the stored one as a whole, so a line left out is removed. A
            // body without items leaves the lines as they are.
            if (in.contains(QStringLiteral("items"))) {
                QJsonArray items;
                for (const QJsonValue &v : in.value(QStringLiteral("items")).toArray()) {
                    QString error;
                    const auto line = documentLine(server, v.toObject(), qtyKey, &error);
                    // One bad line refuses the whole request. Nothing has been stored at this
                    // point, so the document keeps its former lines.
                    if (!line)
                        return DemoServer::reply(res, 400,
                                                 QJsonObject{{"items", QJsonArray{error}}});
                    items.append(*line);
                }
                row->insert(QStringLiteral("items"), items);
            }
            if (in.contains(QStringLiteral("effective_date"))) {
                const QDate day =
                    QDate::fromString(in.value("effective_date").toString(), Qt::ISODate);
                // Leaving here also drops items accepted above, since both parts are stored
                // together by the one putRow at the end.
                if (!day.isValid())
                    return DemoServer::reply(
                        res, 400,
                        QJsonObject{{"effective_date", QJsonArray{"Enter a valid date."}}});
                row->insert(QStringLiteral("effective_date"), day.toString(Qt::ISODate));
            }
            DemoServer::reply(res, 200, withNames(server, server.putRow(table, *row)));
        }));

    server.post(
        path + "(\\d+)/approve/",
        authed(server, [&server, table, transfers, qtyKey](const QJsonObject &user,
                                                           const httplib::Request &req,
                                                           httplib::Response &res) {
            auto row = ownRow(server, table, user, captured(req));
            if (!row) return DemoServer::replyDetail(res, 404, QStringLiteral("Not found."));
            // This test keeps the stock from being moved twice when approval is sent again.
            if (row->value(QStringLiteral("status")).toString() != QStringLiteral("DRAFT"))
                return DemoServer::replyDetail(res, 400, QStringLiteral("Already approved."));
            const QJsonArray items = row->value(QStringLiteral("items")).toArray();
            if (items.isEmpty())
                return DemoServer::replyDetail(res, 400, QStringLiteral("Add at least one line."));
            // All moves of a document share this reference: transfer 12 gives TR-12, adjustment 12
            // gives ADJ-12.
            const QString reference = (transfers ? QStringLiteral("TR-") : QStringLiteral("ADJ-")) +
                                      QString::number(idOf(row->value("id")));
            for (const QJsonValue &v : items) {
                const QJsonObject line = v.toObject();
                const qint64 product = idOf(line.value("product"));
                const double qty = numberOf(line.value(qtyKey));
                // An override entered on the line wins over the average cost kept when the line
                // was saved.
                const QJsonValue cost = line.contains("unit_cost_override")
                                            ? line.value("unit_cost_override")
                                            : line.value("unit_cost");
                // A transfer is two moves with opposite signs, so the total over both warehouses
                // stays the same: 12 pieces are -12 at the source and 12 at the destination.
                if (transfers) {
                    moveInventoryStock(server, user, product, idOf(row->value("warehouse_from")),
                                       -qty, QStringLiteral("TRANSFER_OUT"), reference, cost);
                    moveInventoryStock(server, user, product, idOf(row->value("warehouse_to")), qty,
                                       QStringLiteral("TRANSFER_IN"), reference, cost);
                } else {
                    // The delta keeps its sign, and the move type is chosen to agree with it: -2
                    // is an ADJUSTMENT_OUT of -2.
                    moveInventoryStock(server, user, product, idOf(row->value("warehouse")), qty,
                                       qty < 0 ? QStringLiteral("ADJUSTMENT_OUT")
                                               : QStringLiteral("ADJUSTMENT_IN"),
                                       reference, cost);
                }
            }
            // The status is set after the loop, so the document is stored as approved only when
            // all its lines have been passed on.
            row->insert(QStringLiteral("status"), QStringLiteral("APPROVED"));
            row->insert(QStringLiteral("approved_at"), nowText());
            DemoServer::reply(res, 200, withNames(server, server.putRow(table, *row)));
        }));
}

// ---- Counts --------------------------------------------------------------------------------

QJsonObject countReply(DemoServer &server, QJsonObject count)
{
    count = withNames(server, count);
    // The label is the status with only its first letter in capitals: COUNTING becomes Counting.
    // The test for an empty text protects the access to the first character.
    count.insert(QStringLiteral("status_label"), [&] {
        QString s = count.value(QStringLiteral("status")).toString().toLower();
        if (!s.isEmpty()) s[0] = s[0].toUpper();
        return s;
    }());
    return count;
}

// The index of the product's line in `items`, or -1.
qsizetype lineOf(const QJsonArray &items, qint64 product)
{
    // If a product appears on several lines, the first one is found.
    for (qsizetype i = 0; i < items.size(); ++i)
        if (idOf(items.at(i).toObject().value("product")) == product) return i;
    return -1;
}

// Applied to both sides of each comparison, so case and outer spaces in a sheet do not matter.
QString normalized(QString text)
{
    return text.trimmed().toCaseFolded();
}

// Fills the counted quantities of `count` from the first sheet of a workbook: a header row
// naming a quantity column ("qty", "quantity", "counted", "qty_counted") and a column of SKU,
// barcode or product name; rows match products by those, in that order.
QJsonObject uploadWorkbook(DemoServer &server, QJsonObject &count, const QByteArray &bytes,
                           QString *failure)
{
    QList<mirvanto::XlsxRow> rows;
    // An exception from the reader becomes the failure text. count is changed only at the very
    // end, so each early return leaves it as it was.
    try {
        const mirvanto::XlsxReader reader(bytes);
        // A workbook without sheets leaves rows empty and ends in the same message as an empty
        // sheet.
        if (reader.sheetCount() > 0) rows = reader.readSheet(0);
    } catch (const std::exception &e) {
        *failure = QString::fromUtf8(e.what());
        return {};
    }
    if (rows.isEmpty()) {
        *failure = QStringLiteral("The sheet has no header row.");
        return {};
    }
    // Header texts are folded and spaces become underscores, so "Qty Counted" is found as
    // qty_counted. When a header occurs twice, the later column replaces the earlier one.
    QHash<QString, int> columns;
    for (int c = 0; c < rows.first().size(); ++c)
        columns.insert(
            normalized(mirvanto::XlsxReader::textOf(rows.first().at(c))).replace(' ', '_'), c);
    int qtyColumn = -1;
    // The order is one of preference: a sheet with both Qty and Counted is read from Counted.
    for (const char *name : {"qty_counted", "counted", "qty", "quantity", "counted_qty"})
        if (qtyColumn < 0 && columns.contains(QLatin1String(name)))
            qtyColumn = columns.value(QLatin1String(name));
    if (qtyColumn < 0) {
        *failure = QStringLiteral("The header row names no quantity column (Qty).");
        return {};
    }
    // Gives the column of the first alias present, or -1, which cell below turns into an empty
    // text.
    const auto column = [&columns](std::initializer_list<const char *> names) {
        for (const char *name : names)
            if (columns.contains(QLatin1String(name))) return columns.value(QLatin1String(name));
        return -1;
    };
    const int sku = column({"sku", "code"});
    const int barcode = column({"barcode", "bar_code"});
    const int name = column({"product", "name", "product_name"});
    const QList<QJsonObject> products = inventoryProducts(server, idOf(count.value("business")));
    // Rows may be shorter than the header, so a column past the end reads as empty instead of out
    // of range.
    const auto cell = [](const mirvanto::XlsxRow &row, int c) {
        return c >= 0 && c < row.size() ? normalized(mirvanto::XlsxReader::textOf(row.at(c)))
                                        : QString();
    };
    const qint64 warehouse = idOf(count.value("warehouse"));
    // A copy of the lines, put back into count after the loop.
    QJsonArray items = count.value(QStringLiteral("items")).toArray();
    int added = 0;
    int updated = 0;
    // Starts at 1 because row 0 is the header.
    for (qsizetype r = 1; r < rows.size(); ++r) {
        const mirvanto::XlsxRow &row = rows.at(r);
        bool ok = false;
        const double qty =
            qtyColumn < row.size()
                ? mirvanto::XlsxReader::textOf(row.at(qtyColumn)).trimmed().toDouble(&ok)
                : 0;
        // Blank, non-numeric and negative quantities skip the row. Zero is kept, as counting none
        // of a product is a result.
        if (!ok || qty < 0) continue;
        std::optional<QJsonObject> match;
        // The keys are tried in turn until one matches, so a row whose SKU is unknown can still be
        // found by its barcode or name.
        for (const auto &[c, key] :
             {std::pair{sku, "sku"}, std::pair{barcode, "barcode"}, std::pair{name, "name"}}) {
            const QString wanted = cell(row, c);
            // An empty cell has to be passed over, or it would equal the empty barcode of the
            // first product without one.
            if (wanted.isEmpty() || match) continue;
            for (const QJsonObject &p : products)
                if (normalized(p.value(QLatin1String(key)).toString()) == wanted) {
                    match = p;
                    break;
                }
        }
        // Rows that match no product are left out and appear in neither tally.
        if (!match) continue;
        const qint64 product = idOf(match->value("id"));
        const qsizetype at = lineOf(items, product);
        // An existing line is the starting point, so its note and system quantity survive the
        // upload.
        QJsonObject line = at >= 0 ? items.at(at).toObject()
                                   : QJsonObject{{"product", product}, {"note", QString()}};
        line.insert(QStringLiteral("qty_counted"), qty);
        // Without a refresh, a known line keeps its snapshot and a new one gets the current stock.
        line = countLine(server, line, warehouse, false);
        if (at >= 0) {
            // A product on two rows of the sheet ends with the quantity of the later row. If it
            // was not in the count before, that makes one added and one updated.
            items.replace(at, line);
            ++updated;
        } else {
            items.append(line);
            ++added;
        }
    }
    count.insert(QStringLiteral("items"), items);
    return QJsonObject{{"added", added}, {"updated", updated}};
}

// PATCH moves a count among DRAFT, COUNTING and REVIEW; of these routes only apply sets APPLIED.
// Lines can come from PATCH, add_item or a workbook, and each way passes them through countLine,
// so the stored values match the quantities.
void registerCounts(DemoServer &server)
{
    server.get("/api/inventory/counts/",
               authed(server, [&server](const QJsonObject &user, const httplib::Request &req,
                                        httplib::Response &res) {
                   QList<QJsonObject> rows;
                   for (const QJsonValue &v : server.table(kCounts)) {
                       QJsonObject row = v.toObject();
                       if (idOf(row.value("business")) != businessOf(user)) continue;
                       // A count that has not started sorts by its creation, others by their
                       // start. The key is added to the reply's copy and not stored.
                       if (row.value("started_at").isNull())
                           row.insert(QStringLiteral("sort_key"), row.value("created_at"));
                       else
                           row.insert(QStringLiteral("sort_key"), row.value("started_at"));
                       rows.push_back(countReply(server, row));
                   }
                   replyList(req, res, rows, QStringLiteral("sort_key"));
               }));
    server.post(
        "/api/inventory/counts/",
        authed(server, [&server](const QJsonObject &user, const httplib::Request &req,
                                 httplib::Response &res) {
            const auto body = DemoServer::jsonBody(req, res);
            if (!body) return;
            const QJsonObject in = body->toObject();
            const auto warehouse = ownWarehouse(server, user, in.value("warehouse"));
            if (!warehouse)
                return DemoServer::reply(
                    res, 400, QJsonObject{{"warehouse", QJsonArray{"Select a warehouse."}}});
            // Stored first to obtain the id, then again below with the name that contains it.
            QJsonObject count =
                server.putRow(kCounts, QJsonObject{{"business", businessOf(user)},
                                                   {"status", "DRAFT"},
                                                   {"warehouse", warehouse->value("id")},
                                                   {"note", in.value("note").toString().trimmed()},
                                                   {"created_at", nowText()},
                                                   {"started_at", QJsonValue()},
                                                   {"items", QJsonArray()}});
            count.insert(QStringLiteral("count_name"),
                         QStringLiteral("Stock Count #%1").arg(idOf(count.value("id"))));
            DemoServer::reply(res, 201, countReply(server, server.putRow(kCounts, count)));
        }));
    server.get("/api/inventory/counts/(\\d+)/",
               authed(server, [&server](const QJsonObject &user, const httplib::Request &req,
                                        httplib::Response &res) {
                   const auto count = ownRow(server, kCounts, user, captured(req));
                   if (!count)
                       return DemoServer::replyDetail(res, 404, QStringLiteral("Not found."));
                   DemoServer::reply(res, 200, countReply(server, *count));
               }));
    server.patch(
        "/api/inventory/counts/(\\d+)/",
        authed(server, [&server](const QJsonObject &user, const httplib::Request &req,
                                 httplib::Response &res) {
            auto count = ownRow(server, kCounts, user, captured(req));
            if (!count) return DemoServer::replyDetail(res, 404, QStringLiteral("Not found."));
            // An applied count has already moved stock, so its lines have to stay as they were
            // applied.
            if (count->value("status").toString() == QStringLiteral("APPLIED"))
                return DemoServer::replyDetail(res, 400,
                                               QStringLiteral("An applied count cannot change."));
            const auto body = DemoServer::jsonBody(req, res);
            if (!body) return;
            const QJsonObject in = body->toObject();
            // The statuses a client may set. APPLIED is absent, because setting it here would mark
            // the count as done without moving any stock.
            static const QStringList order{"DRAFT", "COUNTING", "REVIEW"};
            if (in.contains(QStringLiteral("status"))) {
                const QString status = in.value("status").toString().toUpper();
                if (!order.contains(status))
                    return DemoServer::reply(
                        res, 400, QJsonObject{{"status", QJsonArray{"Not a valid status."}}});
                count->insert(QStringLiteral("status"), status);
            }
            // The start time comes from the client and is stored as sent; changing the status
            // alone does not set it.
            if (in.contains(QStringLiteral("started_at")))
                count->insert(QStringLiteral("started_at"), in.value("started_at"));
            if (in.contains(QStringLiteral("items"))) {
                const qint64 warehouse = idOf(count->value("warehouse"));
                QJsonArray items;
                for (const QJsonValue &v : in.value("items").toArray()) {
                    const QJsonObject line = v.toObject();
                    // countLine would hand back an unknown product's line unchanged, so the check
                    // has to happen here. Leaving at this point stores nothing, not even a status
                    // accepted above.
                    if (!server.row(QStringLiteral("products"), idOf(line.value("product"))))
                        return DemoServer::reply(
                            res, 400, QJsonObject{{"items", QJsonArray{"Unknown product."}}});
                    // A system_qty_snapshot sent with the line is kept; a line without one gets
                    // the current stock.
                    items.append(countLine(server, line, warehouse, false));
                }
                count->insert(QStringLiteral("items"), items);
            }
            DemoServer::reply(res, 200, countReply(server, server.putRow(kCounts, *count)));
        }));
    server.post(
        "/api/inventory/counts/(\\d+)/add_item/",
        authed(server, [&server](const QJsonObject &user, const httplib::Request &req,
                                 httplib::Response &res) {
            auto count = ownRow(server, kCounts, user, captured(req));
            if (!count) return DemoServer::replyDetail(res, 404, QStringLiteral("Not found."));
            const auto body = DemoServer::jsonBody(req, res);
            if (!body) return;
            const QJsonObject in = body->toObject();
            const qint64 product = idOf(in.value("product"));
            bool ok = false;
            const double qty = numberOf(in.value("qty_counted"), &ok);
            if (!server.row(QStringLiteral("products"), product))
                return DemoServer::reply(res, 400,
                                         QJsonObject{{"product", QJsonArray{"Unknown product."}}});
            // Zero is refused when a single item is added, unlike in an uploaded sheet.
            if (!ok || qty <= 0)
                return DemoServer::reply(
                    res, 400, QJsonObject{{"qty_counted", QJsonArray{"Enter a quantity."}}});
            QJsonArray items = count->value("items").toArray();
            // The line is made from scratch with a fresh snapshot. If the product is already in
            // the count, the new line takes its place and quantities are not added up: 5 followed
            // by 3 leaves 3.
            const QJsonObject line = countLine(server,
                                               QJsonObject{{"product", product},
                                                           {"qty_counted", qty},
                                                           {"note", in.value("note").toString()}},
                                               idOf(count->value("warehouse")), true);
            const qsizetype at = lineOf(items, product);
            if (at >= 0)
                items.replace(at, line);
            else
                items.append(line);
            count->insert(QStringLiteral("items"), items);
            server.putRow(kCounts, *count);
            // The reply is the finished line alone, not the whole count.
            DemoServer::reply(res, 201, line);
        }));
    server.post("/api/inventory/counts/(\\d+)/refresh_snapshots/",
                authed(server, [&server](const QJsonObject &user, const httplib::Request &req,
                                         httplib::Response &res) {
                    auto count = ownRow(server, kCounts, user, captured(req));
                    if (!count)
                        return DemoServer::replyDetail(res, 404, QStringLiteral("Not found."));
                    QJsonArray items;
                    // Reads the system quantity of each line again and leaves the counted one, so
                    // the differences are recalculated against the stock of this moment.
                    for (const QJsonValue &v : count->value("items").toArray())
                        items.append(
                            countLine(server, v.toObject(), idOf(count->value("warehouse")), true));
                    count->insert(QStringLiteral("items"), items);
                    DemoServer::reply(res, 200, countReply(server, server.putRow(kCounts, *count)));
                }));
    server.post("/api/inventory/counts/(\\d+)/apply/",
                authed(server, [&server](const QJsonObject &user, const httplib::Request &req,
                                         httplib::Response &res) {
                    auto count = ownRow(server, kCounts, user, captured(req));
                    if (!count)
                        return DemoServer::replyDetail(res, 404, QStringLiteral("Not found."));
                    // Applying stores APPLIED, so this test also refuses a second run that would
                    // move stock again.
                    if (count->value("status").toString() != QStringLiteral("REVIEW"))
                        return DemoServer::replyDetail(
                            res, 400, QStringLiteral("Only a count in review applies."));
                    const qint64 warehouse = idOf(count->value("warehouse"));
                    const QString reference = QStringLiteral("SC-%1").arg(idOf(count->value("id")));
                    for (const QJsonValue &v : count->value("items").toArray()) {
                        const QJsonObject line = v.toObject();
                        const qint64 product = idOf(line.value("product"));
                        // The current stock is used, not the snapshot, so the warehouse ends at
                        // the counted quantity even if stock moved in the meantime. With a
                        // snapshot of 10, 8 counted and 9 there now, the move is -1, not -2.
                        const double system =
                            inventoryStock(server, product, warehouse).value_or(0);
                        const double delta = numberOf(line.value("qty_counted")) - system;
                        // A line that already agrees with the stock leaves no entry in the ledger.
                        if (delta == 0) continue;
                        moveInventoryStock(server, user, product, warehouse, delta,
                                           delta < 0 ? QStringLiteral("ADJUSTMENT_OUT")
                                                     : QStringLiteral("ADJUSTMENT_IN"),
                                           reference, line.value("avg_cost"));
                    }
                    // Set after the loop, so the count is stored as applied only when its
                    // differences have been passed on.
                    count->insert(QStringLiteral("status"), QStringLiteral("APPLIED"));
                    count->insert(QStringLiteral("applied_at"), nowText());
                    DemoServer::reply(res, 200, countReply(server, server.putRow(kCounts, *count)));
                }));
    server.post("/api/inventory/counts/(\\d+)/upload-excel/",
                authed(server, [&server](const QJsonObject &user, const httplib::Request &req,
                                         httplib::Response &res) {
                    auto count = ownRow(server, kCounts, user, captured(req));
                    if (!count)
                        return DemoServer::replyDetail(res, 404, QStringLiteral("Not found."));
                    // The workbook is expected as an uploaded form file under the name file.
                    if (!req.has_file("file"))
                        return DemoServer::reply(
                            res, 400, QJsonObject{{"file", QJsonArray{"No file was sent."}}});
                    QString failure;
                    // Works on the count in memory. It is stored below only when no failure was
                    // reported, so an unreadable sheet changes nothing.
                    const QJsonObject result = uploadWorkbook(
                        server, *count,
                        QByteArray::fromStdString(req.get_file_value("file").content), &failure);
                    if (!failure.isEmpty()) return DemoServer::replyDetail(res, 400, failure);
                    server.putRow(kCounts, *count);
                    // The reply holds just the two tallies; the client has to fetch the count to
                    // see its lines.
                    DemoServer::reply(res, 200, result);
                }));
}

} // namespace

DEMO_MODULE(inventory_documents)
{
    // The paths end in a slash because registerDocuments appends the pattern for the id directly
    // to them.
    registerDocuments(server, kTransfers, "/api/inventory/transfers/", true);
    registerDocuments(server, kAdjustments, "/api/inventory/adjustments/", false);
    registerCounts(server);
}
