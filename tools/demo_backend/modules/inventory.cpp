/*
 * Answers the inventory endpoints, working stock figures out from product and warehouse ids
 * instead of storing balances. A balance starts as the arithmetic figure of seededStockOf, and
 * stockOf adds the deltas that stockChanges sums from the stock_changes table. moveInventoryStock
 * appends those deltas together with a matching ledger row, so the next balance or moves request
 * reflects them. Historical balances take a shorter path: they shift the seeded figure by the age
 * of the asked day. The handlers run through authed, which hands them the signed-in user, and the
 * paged lists leave through replyList.
 */
#include "../demo_server.h"
#include "inventory_stock.h"

#include <QDateTime>

#include <algorithm>
#include <cmath>
#include <optional>

// Inventory: warehouses (list, one, create, switch active), the stock balances of a warehouse
// or of every warehouse, the balances as they stood on a past day, and the stock ledger
// ("moves").
//
// Tables: warehouses, inventory_moves (and reads products and product_categories). Rows carry
// "business"; a signed-in user sees only the rows of the user's business. Balances are worked
// out from the catalogue: most products hold some stock in a warehouse, every fifth holds none.
// A move names its product by its place in the catalogue ("product_offset"), so the ledger
// follows whatever catalogue the products module made.

using mirvanto::demo::businessOf;
using mirvanto::demo::captured;
using mirvanto::demo::DemoServer;
using mirvanto::demo::idOf;

namespace {

const QString kWarehouses = QStringLiteral("warehouses");
// Rows come in two shapes: some carry "product_offset", while those written by moveInventoryStock
// carry "product". registerMoves resolves both into a product id before replying.
const QString kMoves = QStringLiteral("inventory_moves");
// What approved stock documents added to a balance: {"product", "warehouse", "delta"}.
const QString kStockChanges = QStringLiteral("stock_changes");

// Joins the two ids as "12:3", product first. The colon keeps pairs apart that would otherwise run
// together, such as 1 with 23 and 12 with 3.
QString stockKey(qint64 productId, qint64 warehouseId)
{
    return QString::number(productId) + QLatin1Char(':') + QString::number(warehouseId);
}

// Adds up the deltas per product and warehouse, so +10 and -4 for one pair become 6. A pair
// without rows has no key at all, which stockOf tells apart from a sum of 0. The whole table is
// walked on each call, so loops build the hash once and pass it on.
QHash<QString, double> stockChanges(DemoServer &server)
{
    QHash<QString, double> out;
    for (const QJsonValue &v : server.table(kStockChanges)) {
        const QJsonObject c = v.toObject();
        out[stockKey(idOf(c.value(QStringLiteral("product"))),
                     idOf(c.value(QStringLiteral("warehouse"))))] +=
            c.value(QStringLiteral("delta")).toDouble();
    }
    return out;
}

// Decodes the value fully and trims it; a missing parameter comes out as an empty string, which
// callers take as "no filter".
QString queryText(const QUrlQuery &q, const QString &key)
{
    return q.queryItemValue(key, QUrl::FullyDecoded).trimmed();
}

// Wraps a body so that it runs only once requireAuth has yielded a user. The body is copied into
// the handler but the server is held by reference, so the server has to outlive the handlers
// registered on it.
template <typename F> DemoServer::Handler authed(DemoServer &server, F body)
{
    return [&server, body](const httplib::Request &req, httplib::Response &res) {
        const auto user = server.requireAuth(req, res);
        if (!user) return;
        body(*user, req, res);
    };
}

// Prefers "page_size", then "limit", then 20; text that isn't a number reads as 0 and falls
// through to the next choice. pageOf repeats this choice for the balances list, so the two have to
// change together.
void replyList(const httplib::Request &req, httplib::Response &res, const QJsonArray &rows)
{
    const QUrlQuery q = DemoServer::query(req);
    int size = q.queryItemValue(QStringLiteral("page_size")).toInt();
    if (size <= 0) size = q.queryItemValue(QStringLiteral("limit")).toInt();
    DemoServer::replyPage(req, res, rows, size > 0 ? size : 20);
}

QList<QJsonObject> warehousesOf(DemoServer &server, qint64 business)
{
    QList<QJsonObject> out;
    for (const QJsonValue &v : server.table(kWarehouses)) {
        if (idOf(v.toObject().value(QStringLiteral("business"))) == business)
            out.push_back(v.toObject());
    }
    return out;
}

// A warehouse of another business gives the same empty result as an unknown id, so the callers
// answer 404 for both and don't reveal that the row exists.
std::optional<QJsonObject> ownWarehouse(DemoServer &server, const QJsonObject &user, qint64 id)
{
    const auto row = server.row(kWarehouses, id);
    if (!row || idOf(row->value(QStringLiteral("business"))) != businessOf(user))
        return std::nullopt;
    return row;
}

// The active products of the business in catalogue order.
QList<QJsonObject> productsOf(DemoServer &server, qint64 business)
{
    // The position in this list is what a move's "product_offset" counts, so a change to the
    // filters or the order below makes seeded moves point at other products.
    QList<QJsonObject> out;
    for (const QJsonValue &v : server.table(QStringLiteral("products"))) {
        const QJsonObject p = v.toObject();
        // A business of 0 or less lifts the filter and lets the products of all businesses
        // through.
        if (business > 0 && idOf(p.value(QStringLiteral("business"))) != business) continue;
        // A product without the "is_active" field counts as active.
        if (!p.value(QStringLiteral("is_active")).toBool(true)) continue;
        out.push_back(p);
    }
    return out;
}

// Maps category ids to names without regard to the business. Looking up an id that isn't in the
// hash gives an empty name.
QHash<qint64, QString> categoryNames(DemoServer &server)
{
    QHash<qint64, QString> names;
    for (const QJsonValue &v : server.table(QStringLiteral("product_categories")))
        names.insert(idOf(v.toObject().value(QStringLiteral("id"))),
                     v.toObject().value(QStringLiteral("name")).toString());
    return names;
}

// Stock of a product in a warehouse before any stock document: most products have some, every
// fifth has none.
std::optional<double> seededStockOf(qint64 productId, qint64 warehouseId)
{
    // No value means the warehouse doesn't carry the product, which is different from a stock of
    // 0. Product 4 in warehouse 1 adds up to 5 and holds none, while product 3 in warehouse 9
    // gives 48 % 48, a real balance of 0.
    if ((productId + warehouseId) % 5 == 0) return std::nullopt;
    // Gives a whole number from 0 to 47 that is the same on each request. Product 12 in warehouse
    // 1 gives (84 + 3) % 48 = 39.
    return double((productId * 7 + warehouseId * 3) % 48);
}

// The seeded stock with the changes of approved documents.
// Products made after the seed: they hold only what documents brought in.
const QString kNewProducts = QStringLiteral("products_without_seed_stock");

// Combines the seeded figure with the summed documents: 39 seeded and a change of -4 make 35. The
// changes come from the caller because balances ask for many pairs in one request. The result can
// go below zero, as nothing here limits it.
std::optional<double> stockOf(DemoServer &server, const QHash<QString, double> &changes,
                              qint64 productId, qint64 warehouseId)
{
    bool made = false;
    for (const QJsonValue &v : server.table(kNewProducts))
        made = made || idOf(v.toObject().value(QStringLiteral("product"))) == productId;
    // A product listed in kNewProducts skips the arithmetic, since its id alone would otherwise
    // give it stock that no document brought in.
    const std::optional<double> seeded =
        made ? std::nullopt : seededStockOf(productId, warehouseId);
    const auto change = changes.constFind(stockKey(productId, warehouseId));
    // Without a change the seeded answer passes through untouched, including "no stock here". Once
    // a change exists the pair has a balance, even if its deltas cancel out to 0.
    if (change == changes.constEnd()) return seeded;
    return seeded.value_or(0) + *change;
}

// Flattens product, warehouse and quantity into one balance row. An unknown category id still
// gives a row, with an empty category name.
QJsonObject balanceRow(const QJsonObject &p, const QJsonObject &warehouse, double qty,
                       const QHash<qint64, QString> &categories)
{
    const qint64 id = idOf(p.value(QStringLiteral("id")));
    const qint64 warehouseId = idOf(warehouse.value(QStringLiteral("id")));
    const qint64 category = idOf(p.value(QStringLiteral("category")));
    return QJsonObject{
        {"id", id * 100 + warehouseId},
        {"product", id},
        {"product_name", p.value(QStringLiteral("name"))},
        {"sku", p.value(QStringLiteral("sku"))},
        {"barcode", p.value(QStringLiteral("barcode"))},
        {"category", categories.value(category)},
        {"category_id", category},
        {"uom", p.value(QStringLiteral("uom"))},
        {"base_unit", p.value(QStringLiteral("base_unit"))},
        {"unit_family", p.value(QStringLiteral("unit_family"))},
        {"units", p.value(QStringLiteral("units"))},
        {"warehouse", warehouseId},
        {"warehouse_name", warehouse.value(QStringLiteral("name"))},
        {"qty", qty},
        {"avg_cost", p.value(QStringLiteral("avg_cost"))},
        {"last_purchase_cost", p.value(QStringLiteral("last_purchase_cost"))},
        {"product_selling_price", p.value(QStringLiteral("selling_price"))},
        {"product_last_purchase_cost", p.value(QStringLiteral("last_purchase_cost"))},
        {"product_avg_cost", p.value(QStringLiteral("avg_cost"))},
        {"selling_price", p.value(QStringLiteral("selling_price"))},
        {"price_currency", p.value(QStringLiteral("price_currency"))},
        {"reorder_point", 5},
        {"updated_at", QStringLiteral("2026-12-12T16:45:00Z")},
        {"product_image_url", p.value(QStringLiteral("image_url"))},
        {"is_active", true}};
}

// Every seventh product keeps batches with an expiry date: some past, some near, some far.
void addExpiry(QJsonObject &row, qint64 productId)
{
    if (productId % 7 != 0) {
        row.insert(QStringLiteral("expiry_status"), QStringLiteral("NO_EXPIRY"));
        return;
    }
    // Runs from -12 to 47 days. Product 7 gives -5 and is expired, product 14 gives 2 and is near,
    // product 49 gives 37 and falls into neither count below.
    const int days = int(productId % 60) - 12;
    const QDate today = QDate::currentDate();
    // The key stays in the row with a null value, so a product with batches differs from the
    // "NO_EXPIRY" rows without losing the field.
    row.insert(QStringLiteral("expiry_status"), QJsonValue());
    row.insert(QStringLiteral("days_to_expiry"), days);
    // Counted from the current day, so a product keeps its number of days and the date moves along
    // with the calendar.
    row.insert(QStringLiteral("nearest_expiry_date"), today.addDays(days).toString(Qt::ISODate));
    row.insert(QStringLiteral("nearest_batch_no"), QStringLiteral("B-%1").arg(productId));
    row.insert(QStringLiteral("nearest_batch_qty"), 4);
    row.insert(QStringLiteral("expired_batch_count"), days < 0 ? 1 : 0);
    row.insert(QStringLiteral("near_expiry_batch_count"), days >= 0 && days <= 30 ? 1 : 0);
}

// The stock of a product in a warehouse at the end of `asOf`: today's, less what came in since
// (so older days show less, and some of them show a negative balance).
double historicalStockOf(qint64 productId, qint64 warehouseId, QDate asOf)
{
    // Starts from the seeded figure alone, and a pair without one starts from 0, which is how a
    // negative result can arise.
    const double now = seededStockOf(productId, warehouseId).value_or(0);
    // A day in the future counts as today.
    const qint64 daysAgo = std::max<qint64>(0, asOf.daysTo(QDate::currentDate()));
    // Shifts the figure by something between +4 and -8, depending on the ids and the age of the
    // day. For product 12 in warehouse 1, seeded with 39, today gives 37 % 13 = 11 and so 32; two
    // days ago gives 39 % 13 = 0 and so 43.
    return now - double((productId * 3 + warehouseId + daysAgo) % 13) + 4;
}

// Looks for the search text in the name, the SKU, the product's barcode and the barcodes of its
// units, ignoring case. The line breaks between the fields keep a search from matching across the
// end of one and the start of the next.
bool matchesSearch(const QJsonObject &p, const QString &search)
{
    if (search.isEmpty()) return true;
    QString text = p.value(QStringLiteral("name")).toString() + '\n' +
                   p.value(QStringLiteral("sku")).toString() + '\n' +
                   p.value(QStringLiteral("barcode")).toString();
    for (const QJsonValue &u : p.value(QStringLiteral("units")).toArray())
        text += '\n' + u.toObject().value(QStringLiteral("barcode")).toString();
    return text.toCaseFolded().contains(search.toCaseFolded());
}

void registerWarehouses(DemoServer &server)
{
    // Filters the user's warehouses by name or code and by active state. It is kept in a variable
    // because two paths share it, as they do the handler for one warehouse below.
    const auto list = [&server](const QJsonObject &user, const httplib::Request &req,
                                httplib::Response &res) {
        const QUrlQuery q = DemoServer::query(req);
        const QString search = queryText(q, QStringLiteral("search"));
        const QString active = queryText(q, QStringLiteral("active"));
        QList<QJsonObject> rows = warehousesOf(server, businessOf(user));
        QJsonArray out;
        for (const QJsonObject &row : rows) {
            if (!search.isEmpty() &&
                !row.value(QStringLiteral("name"))
                     .toString()
                     .contains(search, Qt::CaseInsensitive) &&
                !row.value(QStringLiteral("code")).toString().contains(search, Qt::CaseInsensitive))
                continue;
            // Without "active" both kinds are listed. The values "true" and "1" ask for active
            // warehouses, and any other text, such as "0", asks for inactive ones.
            if (!active.isEmpty() && row.value(QStringLiteral("is_active")).toBool(true) !=
                                         (active == "true" || active == "1"))
                continue;
            out.push_back(row);
        }
        replyList(req, res, out);
    };
    const auto one = [&server](const QJsonObject &user, const httplib::Request &req,
                               httplib::Response &res) {
        const auto row = ownWarehouse(server, user, captured(req));
        if (!row) return DemoServer::replyDetail(res, 404, QStringLiteral("Not found."));
        DemoServer::reply(res, 200, *row);
    };
    server.get("/api/inventory/warehouses/", authed(server, list));
    server.get("/api/warehouses/", authed(server, list));
    server.get("/api/inventory/warehouses/(\\d+)/", authed(server, one));
    server.get("/api/warehouses/(\\d+)/", authed(server, one));

    server.post(
        "/api/inventory/warehouses/",
        authed(server, [&server](const QJsonObject &user, const httplib::Request &req,
                                 httplib::Response &res) {
            const auto body = DemoServer::jsonBody(req, res);
            if (!body) return;
            // A body that is JSON but not an object turns into an empty object here, so it ends in
            // the 400 for the missing name.
            const QJsonObject in = body->toObject();
            const QString name = in.value(QStringLiteral("name")).toString().trimmed();
            if (name.isEmpty()) {
                DemoServer::reply(res, 400,
                                  QJsonObject{{"name", QJsonArray{"This field is required."}}});
                return;
            }
            // The business comes from the signed-in user, not from the body, so a client can't
            // create a warehouse for another business. A warehouse is active unless the body says
            // otherwise.
            QJsonObject row{{"business", businessOf(user)},
                            {"name", name},
                            {"code", in.value(QStringLiteral("code")).toString()},
                            {"is_active", in.value(QStringLiteral("is_active")).toBool(true)},
                            {"branch", in.value(QStringLiteral("branch"))}};
            DemoServer::reply(res, 201, server.putRow(kWarehouses, row));
        }));
    server.patch("/api/inventory/warehouses/(\\d+)/",
                 authed(server, [&server](const QJsonObject &user, const httplib::Request &req,
                                          httplib::Response &res) {
                     // Ownership is settled before the body is read, so a request for a foreign or
                     // unknown warehouse gets 404 whatever it sent.
                     auto row = ownWarehouse(server, user, captured(req));
                     if (!row)
                         return DemoServer::replyDetail(res, 404, QStringLiteral("Not found."));
                     const auto body = DemoServer::jsonBody(req, res);
                     if (!body) return;
                     const QJsonObject in = body->toObject();
                     // Only these four fields can be changed; "id" and "business" in the body are
                     // ignored, which keeps the row with its owner. A field that is left out keeps
                     // its old value, while one sent as null overwrites it.
                     for (const char *key : {"name", "code", "is_active", "branch"}) {
                         if (in.contains(QLatin1String(key)))
                             row->insert(QLatin1String(key), in.value(QLatin1String(key)));
                     }
                     DemoServer::reply(res, 200, server.putRow(kWarehouses, *row));
                 }));
}

// The page size and page a list request asks for, read as DemoServer::replyPage reads them.
QPair<int, int> pageOf(const QUrlQuery &q)
{
    int size = q.queryItemValue(QStringLiteral("page_size")).toInt();
    if (size <= 0) size = q.queryItemValue(QStringLiteral("limit")).toInt();
    if (size <= 0) size = 20;
    const int page = q.queryItemValue(QStringLiteral("page")).toInt();
    // The clamp turns a page size of 5000 into 1000, and a missing or zero page becomes page 1. If
    // these limits drift from those of replyPage, the balances list sends null rows in place of
    // built ones.
    return {std::clamp(size, 1, 1000), std::max(1, page)};
}

// Pairs the matching products with the chosen warehouses, keeps the pairs that have a balance, and
// builds full rows for the asked page alone.
void registerBalances(DemoServer &server)
{
    // Every warehouse's rows of a catalogue of thousands make a long list, and each page of it
    // is asked for on its own: only the rows of the asked page are built, the others stay null.
    server.get(
        "/api/inventory/balances/",
        authed(server, [&server](const QJsonObject &user, const httplib::Request &req,
                                 httplib::Response &res) {
            const QUrlQuery q = DemoServer::query(req);
            const qint64 business = businessOf(user);
            // A missing or non-numeric warehouse reads as 0, which stands for all warehouses of
            // the business.
            const qint64 only = queryText(q, QStringLiteral("warehouse")).toLongLong();
            QString search = queryText(q, QStringLiteral("search"));
            if (search.isEmpty()) search = queryText(q, QStringLiteral("q"));
            QList<QJsonObject> warehouses;
            for (const QJsonObject &w : warehousesOf(server, business)) {
                if (only <= 0 || idOf(w.value(QStringLiteral("id"))) == only)
                    warehouses.push_back(w);
            }
            QList<QJsonObject> products;
            for (const QJsonObject &p : productsOf(server, business)) {
                if (matchesSearch(p, search)) products.push_back(p);
            }
            // Each page is a separate request that repeats this work, so the order has to come out
            // the same each time. The stable sort keeps products with equal names in catalogue
            // order, so rows don't jump between pages.
            std::stable_sort(products.begin(), products.end(),
                             [](const QJsonObject &a, const QJsonObject &b) {
                                 return a.value(QStringLiteral("name"))
                                            .toString()
                                            .compare(b.value(QStringLiteral("name")).toString(),
                                                     Qt::CaseInsensitive) < 0;
                             });
            // Holds positions in the two lists above instead of copies of their objects, so
            // neither list may be reordered or shortened once the stock list is being filled.
            struct Stock
            {
                qsizetype product;
                qsizetype warehouse;
                double qty;
            };
            QList<Stock> stock;
            const QHash<QString, double> changes = stockChanges(server);
            for (qsizetype p = 0; p < products.size(); ++p) {
                const qint64 id = idOf(products.at(p).value(QStringLiteral("id")));
                for (qsizetype w = 0; w < warehouses.size(); ++w) {
                    const auto qty = stockOf(server, changes, id,
                                             idOf(warehouses.at(w).value(QStringLiteral("id"))));
                    // A balance of 0 or below is still listed; only a pair with no balance at all
                    // is left out. The warehouses of one product end up next to each other.
                    if (qty) stock.push_back({p, w, *qty});
                }
            }
            const auto [size, page] = pageOf(q);
            const QHash<qint64, QString> categories = categoryNames(server);
            QJsonArray rows;
            for (qsizetype i = 0; i < stock.size(); ++i) {
                // With size 20 and page 2 this holds for positions 20 to 39. The page is widened
                // before multiplying because a very large page number times the size wouldn't fit
                // an int.
                const bool onPage = i >= qsizetype(page - 1) * size && i < qsizetype(page) * size;
                const Stock &s = stock.at(i);
                QJsonValue row;
                if (onPage) {
                    QJsonObject built = balanceRow(products.at(s.product),
                                                   warehouses.at(s.warehouse), s.qty, categories);
                    addExpiry(built, idOf(products.at(s.product).value(QStringLiteral("id"))));
                    row = built;
                }
                // Appended for each position, built or null, so that the array keeps its full
                // length and the paging in replyList cuts out exactly the rows built here.
                rows.append(row);
            }
            replyList(req, res, rows);
        }));
}

// Unlike the other lists this one isn't paged: the counts and the total travel in the same object
// as the rows.
void registerHistoricalBalances(DemoServer &server)
{
    // The whole answer at once: the rows, the number of negative ones and their valuation.
    server.get(
        "/api/inventory/balances/historical/",
        authed(server, [&server](const QJsonObject &user, const httplib::Request &req,
                                 httplib::Response &res) {
            const QUrlQuery q = DemoServer::query(req);
            const qint64 business = businessOf(user);
            const QDate asOf =
                QDate::fromString(queryText(q, QStringLiteral("as_of")), Qt::ISODate);
            // Catches a missing date as well as a malformed one, since an empty string doesn't
            // parse.
            if (!asOf.isValid()) {
                DemoServer::reply(res, 400,
                                  QJsonObject{{"as_of", QJsonArray{"Enter a valid date."}}});
                return;
            }
            const bool negativeOnly = queryText(q, QStringLiteral("negative_only")) == "true";
            const qint64 only = queryText(q, QStringLiteral("warehouse")).toLongLong();
            const QString search = queryText(q, QStringLiteral("search"));
            const QHash<qint64, QString> categories = categoryNames(server);
            QJsonArray rows;
            int negatives = 0;
            double total = 0;
            for (const QJsonObject &w : warehousesOf(server, business)) {
                const qint64 warehouseId = idOf(w.value(QStringLiteral("id")));
                if (only > 0 && warehouseId != only) continue;
                for (const QJsonObject &p : productsOf(server, business)) {
                    if (!matchesSearch(p, search)) continue;
                    const qint64 productId = idOf(p.value(QStringLiteral("id")));
                    const double qty = historicalStockOf(productId, warehouseId, asOf);
                    // Counted before the next check, so the number of negatives doesn't depend on
                    // whether "negative_only" was asked for.
                    if (qty < 0) ++negatives;
                    if (negativeOnly && qty >= 0) continue;
                    const double cost = p.value(QStringLiteral("avg_cost")).toVariant().toDouble();
                    // Rounds to cents before adding, so the total agrees with the rows as shown. A
                    // quantity of 3 at a cost of 1.333 is 3.999 and counts as 4.00. Negative
                    // quantities lower the total.
                    const double value = std::round(qty * cost * 100) / 100;
                    total += value;
                    rows.append(QJsonObject{
                        {"product", productId},
                        {"product_name", p.value(QStringLiteral("name"))},
                        {"sku", p.value(QStringLiteral("sku"))},
                        {"category", categories.value(idOf(p.value(QStringLiteral("category"))))},
                        {"warehouse", warehouseId},
                        {"warehouse_name", w.value(QStringLiteral("name"))},
                        {"qty", QString::number(qty, 'f', 3)},
                        {"avg_cost", p.value(QStringLiteral("avg_cost"))},
                        {"valuation_usd", QString::number(value, 'f', 2)}});
                    if (rows.size() >= 500) break;
                }
            }
            DemoServer::reply(res, 200,
                              QJsonObject{{"results", rows},
                                          {"negative_count", negatives},
                                          {"valuation_total_usd", QString::number(total, 'f', 2)},
                                          {"as_of", asOf.toString(Qt::ISODate)}});
        }));
}

// Joins each ledger row with its product and warehouse name, filters on the joined data and sends
// the newest first.
void registerMoves(DemoServer &server)
{
    server.get(
        "/api/inventory/moves/",
        authed(server, [&server](const QJsonObject &user, const httplib::Request &req,
                                 httplib::Response &res) {
            const QUrlQuery q = DemoServer::query(req);
            const qint64 business = businessOf(user);
            const QList<QJsonObject> products = productsOf(server, business);
            const qint64 warehouse = queryText(q, QStringLiteral("warehouse")).toLongLong();
            const qint64 product = queryText(q, QStringLiteral("product")).toLongLong();
            const QString moveType = queryText(q, QStringLiteral("move_type"));
            const QString search = queryText(q, QStringLiteral("search"));
            // A missing or unreadable date leaves that end of the range open, as the checks below
            // test isValid first.
            const QDateTime from =
                QDateTime::fromString(queryText(q, QStringLiteral("date_from")), Qt::ISODateWithMs);
            const QDateTime to =
                QDateTime::fromString(queryText(q, QStringLiteral("date_to")), Qt::ISODateWithMs);
            QHash<qint64, QString> warehouseNames;
            for (const QJsonObject &w : warehousesOf(server, business))
                warehouseNames.insert(idOf(w.value(QStringLiteral("id"))),
                                      w.value(QStringLiteral("name")).toString());

            QList<QJsonObject> rows;
            for (const QJsonValue &v : server.table(kMoves)) {
                QJsonObject m = v.toObject();
                if (idOf(m.value(QStringLiteral("business"))) != business) continue;
                // Seeded moves name their product by its place in the catalogue, moves of stock
                // documents by its id.
                QJsonObject p;
                if (m.contains(QStringLiteral("product_offset"))) {
                    const int offset = int(idOf(m.value(QStringLiteral("product_offset"))));
                    // A move whose place lies beyond the end of this business's catalogue has no
                    // product to show and is skipped.
                    if (offset < 0 || offset >= products.size()) continue;
                    p = products.at(offset);
                } else {
                    // Looks in the whole products table and not in the active list, so moves
                    // written by documents stay in the ledger after their product is made
                    // inactive.
                    const auto found = server.row(QStringLiteral("products"),
                                                  idOf(m.value(QStringLiteral("product"))));
                    if (!found) continue;
                    p = *found;
                }
                const qint64 productId = idOf(p.value(QStringLiteral("id")));
                const qint64 warehouseId = idOf(m.value(QStringLiteral("warehouse")));
                const QDateTime at = QDateTime::fromString(
                    m.value(QStringLiteral("effective_at")).toString(), Qt::ISODate);
                if (warehouse > 0 && warehouseId != warehouse) continue;
                if (product > 0 && productId != product) continue;
                // "TRANSFER" and "ADJUSTMENT" ask for both directions.
                const QString type = m.value(QStringLiteral("move_type")).toString();
                // A full type has to match exactly. For the two general words the underscore is
                // part of the test, so "TRANSFER" takes in types that start with "TRANSFER_" but
                // not some longer word.
                if (!moveType.isEmpty() && type != moveType &&
                    !((moveType == "TRANSFER" || moveType == "ADJUSTMENT") &&
                      type.startsWith(moveType + '_')))
                    continue;
                // Both ends belong to the range: a move exactly at "date_from" or "date_to" is
                // kept.
                if (from.isValid() && at < from) continue;
                if (to.isValid() && at > to) continue;
                // The search may match either the product or the reference of the move.
                if (!search.isEmpty() && !matchesSearch(p, search) &&
                    !m.value(QStringLiteral("reference"))
                         .toString()
                         .contains(search, Qt::CaseInsensitive))
                    continue;
                // The place in the catalogue is internal; the reply carries the product id
                // instead, so both shapes of move look alike to the client. This changes a copy,
                // not the table.
                m.remove(QStringLiteral("product_offset"));
                m.insert(QStringLiteral("product"), productId);
                m.insert(QStringLiteral("product_name"), p.value(QStringLiteral("name")));
                m.insert(QStringLiteral("sku"), p.value(QStringLiteral("sku")));
                m.insert(QStringLiteral("warehouse_name"), warehouseNames.value(warehouseId));
                m.insert(QStringLiteral("created_at"), m.value(QStringLiteral("effective_at")));
                rows.push_back(m);
            }
            std::stable_sort(rows.begin(), rows.end(),
                             [](const QJsonObject &a, const QJsonObject &b) {
                                 // Compares the times as text, which follows time order as long as
                                 // they share one ISO format and time zone; moveInventoryStock
                                 // writes UTC to whole seconds. Moves with equal times keep their
                                 // table order.
                                 return a.value(QStringLiteral("effective_at")).toString() >
                                        b.value(QStringLiteral("effective_at")).toString();
                             });
            QJsonArray out;
            for (const QJsonObject &row : std::as_const(rows))
                out.append(row);
            replyList(req, res, out);
        }));
}

} // namespace

namespace mirvanto::demo {

// Answers for a single pair with the same rule as the balances list, so no value means no balance,
// not 0. Each call sums the whole changes table again, so a loop over many pairs is better off
// with stockChanges and stockOf.
std::optional<double> inventoryStock(DemoServer &server, qint64 productId, qint64 warehouseId)
{
    return stockOf(server, stockChanges(server), productId, warehouseId);
}

// Records one stock movement as two rows: the change feeds the balances, the move feeds the
// ledger. Both have to be written, or the ledger and the balances stop telling the same story. The
// delta is signed, negative for stock going out, and isn't checked against what the warehouse
// holds.
void moveInventoryStock(DemoServer &server, const QJsonObject &user, qint64 productId,
                        qint64 warehouseId, double delta, const QString &moveType,
                        const QString &reference, const QJsonValue &unitCost)
{
    server.putRow(
        kStockChanges,
        QJsonObject{{"product", productId}, {"warehouse", warehouseId}, {"delta", delta}});
    // Names the product by id, which sends registerMoves down its lookup by id. The quantity is
    // stored as text with three decimals, so -2.5 becomes "-2.500".
    server.putRow(kMoves, QJsonObject{{"business", businessOf(user)},
                                      {"warehouse", warehouseId},
                                      {"product", productId},
                                      {"move_type", moveType},
                                      {"qty", QString::number(delta, 'f', 3)},
                                      {"unit_cost", unitCost},
                                      {"reference", reference},
                                      {"applied", true},
                                      {"effective_at",
                                       QDateTime::currentDateTimeUtc().toString(Qt::ISODate)}});
}

// Gives other modules the same active products, in the same order, that seeded moves count their
// places in.
QList<QJsonObject> inventoryProducts(DemoServer &server, qint64 business)
{
    return productsOf(server, business);
}

} // namespace mirvanto::demo

DEMO_MODULE(inventory)
{
    // The tables stock is worked out from exist from the start, so reading them never adds a
    // table while another one is being walked.
    server.table(kStockChanges);
    server.table(kNewProducts);
    registerWarehouses(server);
    registerHistoricalBalances(server);
    registerBalances(server);
    registerMoves(server);
}
