/*
 * Answers one GET route with a single JSON document worked out anew for each request. The route
 * handler authenticates and hands the user to summary, which gathers warehouses, category names
 * and active products, adds up the stock of each product, then filters the moves and builds the
 * trend and the ranked lists. The product list has to be complete before the moves are read,
 * because a seeded move names its product by position in that list. The code here keeps nothing
 * between requests.
 */
#include "../demo_server.h"
#include "inventory_stock.h"

#include <QDateTime>
#include <QHash>
#include <QMap>

#include <algorithm>
#include <cmath>
#include <optional>

// The inventory dashboard's summary: key figures, stock by category, the daily net movement,
// low-stock products, the latest moves and the products holding the most stock, for the
// signed-in user's business, one warehouse or all, and a date range.
//
// Reads the tables of the inventory module (warehouses, inventory_moves) and the catalogue.
// Stock on hand follows the same rule as the balances of modules/inventory.cpp: most products
// hold some stock in a warehouse, every fifth holds none. Every product's reorder point is 5.

using mirvanto::demo::businessOf;
using mirvanto::demo::DemoServer;
using mirvanto::demo::idOf;

namespace {

// The bound is inclusive: a product with exactly 5 counts as low, one with 5.001 does not.
constexpr double kReorderPoint = 5;

// A missing key gives an empty string, which later turns into 0 or an invalid date and so means no
// filter.
QString text(const QUrlQuery &q, const QString &key)
{
    return q.queryItemValue(key, QUrl::FullyDecoded).trimmed();
}

// toInt gives 0 for missing or non-numeric text, so those, zero and negative values take the
// fallback. 500 becomes 100 and -3 becomes the fallback.
int limit(const QUrlQuery &q, const QString &key, int fallback)
{
    const int value = text(q, key).toInt();
    return value > 0 ? std::min(value, 100) : fallback;
}

// The sign is written apart from the digits because integer division would lose it: -50 / 100 is
// 0, yet -50 cents must read -0.50. The cents are padded to two digits, so 1205 reads 12.05.
QString money(qint64 cents)
{
    const qint64 size = cents < 0 ? -cents : cents;
    return QStringLiteral("%1%2.%3")
        .arg(cents < 0 ? QStringLiteral("-") : QString())
        .arg(size / 100)
        .arg(size % 100, 2, 10, QLatin1Char('0'));
}

QString quantity(double qty)
{
    return QString::number(qty, 'f', 3);
}

// One active product with its quantity summed over the selected warehouses. valueCents is that
// quantity times the average cost, in hundredths.
struct Stock
{
    QJsonObject product;
    QString category;
    double qty = 0;
    qint64 valueCents = 0;
};

// There is no error reply: a filter that does not parse counts as absent, and the request ends in
// a 200. The user must already be authenticated.
void summary(DemoServer &server, const QJsonObject &user, const httplib::Request &req,
             httplib::Response &res)
{
    const QUrlQuery q = DemoServer::query(req);
    const qint64 business = businessOf(user);
    const qint64 onlyWarehouse = text(q, QStringLiteral("warehouse")).toLongLong();
    const QDateTime to =
        QDateTime::fromString(text(q, QStringLiteral("date_to")), Qt::ISODateWithMs);
    const QDateTime from =
        QDateTime::fromString(text(q, QStringLiteral("date_from")), Qt::ISODateWithMs);
    const int topN = limit(q, QStringLiteral("top_n"), 12);
    const int recentLimit = limit(q, QStringLiteral("recent_limit"), 8);

    // Names are kept for all warehouses of the business, while the id list holds just the selected
    // ones and drives the stock sums. An id that is not among the business's warehouses leaves the
    // list empty, so every product shows a quantity of 0.
    QHash<qint64, QString> warehouseNames;
    QList<qint64> warehouses;
    for (const QJsonValue &v : server.table(QStringLiteral("warehouses"))) {
        const QJsonObject w = v.toObject();
        if (idOf(w.value(QStringLiteral("business"))) != business) continue;
        const qint64 id = idOf(w.value(QStringLiteral("id")));
        warehouseNames.insert(id, w.value(QStringLiteral("name")).toString());
        if (onlyWarehouse <= 0 || id == onlyWarehouse) warehouses.push_back(id);
    }
    QHash<qint64, QString> categories;
    for (const QJsonValue &v : server.table(QStringLiteral("product_categories")))
        categories.insert(idOf(v.toObject().value(QStringLiteral("id"))),
                          v.toObject().value(QStringLiteral("name")).toString());

    // Both lists keep the table's order. product_offset indexes the first one below, so sorting or
    // filtering it differently would attach seeded moves to other products.
    QList<QJsonObject> products;
    QList<Stock> stock;
    // A copy: working out the stock reads other tables.
    const QJsonArray catalogue = server.table(QStringLiteral("products"));
    for (const QJsonValue &v : catalogue) {
        const QJsonObject p = v.toObject();
        if (idOf(p.value(QStringLiteral("business"))) != business) continue;
        // A product without the flag counts as active.
        if (!p.value(QStringLiteral("is_active")).toBool(true)) continue;
        products.push_back(p);
        Stock s;
        s.product = p;
        s.category = categories.value(idOf(p.value(QStringLiteral("category"))));
        // The balances' own stock: the seed, the documents, and none for a new product.
        for (const qint64 w : std::as_const(warehouses))
            s.qty += mirvanto::demo::inventoryStock(server, idOf(p.value(QStringLiteral("id"))), w)
                         .value_or(0);
        // The value is computed in decimals rather than doubles, so cents do not drift: 2.5 pieces
        // at 3.10 give 7.75, that is 775.
        s.valueCents = (mirvanto::Decimal::fromDouble(s.qty).value_or(mirvanto::Decimal()) *
                        mirvanto::demo::decimalOf(p.value(QStringLiteral("avg_cost"))))
                           .toMinorUnits(2);
        stock.push_back(s);
    }

    // Shared by the low-stock and top lists, so their rows carry the same keys.
    auto productRow = [](const Stock &s) {
        return QJsonObject{{"product", s.product.value(QStringLiteral("id"))},
                           {"product_name", s.product.value(QStringLiteral("name"))},
                           {"sku", s.product.value(QStringLiteral("sku"))},
                           {"barcode", s.product.value(QStringLiteral("barcode"))},
                           {"category_name", s.category},
                           {"qty", quantity(s.qty)},
                           {"reorder_point", quantity(kReorderPoint)},
                           {"stock_value", money(s.valueCents)},
                           {"product_image_url", s.product.value(QStringLiteral("image_url"))}};
    };

    int inStock = 0;
    int low = 0;
    int out = 0;
    qint64 totalCents = 0;
    QMap<QString, double> byCategory;
    QJsonArray lowRows;
    for (const Stock &s : std::as_const(stock)) {
        totalCents += s.valueCents;
        // The map is ordered by key, so the categories come out sorted by name.
        byCategory[s.category.isEmpty() ? QStringLiteral("Uncategorized") : s.category] += s.qty;
        // In stock and out of stock split the products between them, and low is a part of in
        // stock. Quantities 0, 3 and 20 give two in stock, one out and one low, while the alert
        // rows list both the 0 and the 3. The rows stop at eight in table order; the counters do
        // not.
        if (s.qty > 0) ++inStock;
        if (s.qty <= 0) ++out;
        if (s.qty > 0 && s.qty <= kReorderPoint) ++low;
        if (s.qty <= kReorderPoint && lowRows.size() < 8) lowRows.append(productRow(s));
    }

    // Moves of the business and warehouse, newest first, named after their products.
    QList<QJsonObject> moves;
    const QDate today = QDate::currentDate();
    int todayMoves = 0;
    for (const QJsonValue &v : server.table(QStringLiteral("inventory_moves"))) {
        QJsonObject m = v.toObject();
        if (idOf(m.value(QStringLiteral("business"))) != business) continue;
        const qint64 warehouse = idOf(m.value(QStringLiteral("warehouse")));
        if (onlyWarehouse > 0 && warehouse != onlyWarehouse) continue;
        // A move of a stock document names its product; a seeded one its place in the
        // catalogue.
        std::optional<QJsonObject> named;
        if (m.contains(QStringLiteral("product"))) {
            named =
                server.row(QStringLiteral("products"), idOf(m.value(QStringLiteral("product"))));
            if (!named) continue;
        } else {
            const int offset = int(idOf(m.value(QStringLiteral("product_offset"))));
            if (offset < 0 || offset >= products.size()) continue;
            named = products.at(offset);
        }
        const QDateTime at =
            QDateTime::fromString(m.value(QStringLiteral("effective_at")).toString(), Qt::ISODate);
        // Counted before the date range is applied, so today's figure follows the warehouse filter
        // but not the chosen dates.
        if (at.toLocalTime().date() == today) ++todayMoves;
        // Both bounds are inclusive, and an invalid one leaves its side open.
        if (from.isValid() && at < from) continue;
        if (to.isValid() && at > to) continue;
        const QJsonObject &p = *named;
        // The position gives way to the real product id, so seeded and document moves look the
        // same to the client.
        m.remove(QStringLiteral("product_offset"));
        m.insert(QStringLiteral("product"), p.value(QStringLiteral("id")));
        m.insert(QStringLiteral("product_name"), p.value(QStringLiteral("name")));
        m.insert(QStringLiteral("sku"), p.value(QStringLiteral("sku")));
        m.insert(QStringLiteral("category_name"),
                 categories.value(idOf(p.value(QStringLiteral("category")))));
        m.insert(QStringLiteral("warehouse_name"), warehouseNames.value(warehouse));
        m.insert(QStringLiteral("product_image_url"), p.value(QStringLiteral("image_url")));
        moves.push_back(m);
    }
    // Comparing the text orders by time as long as the moves write their times in one ISO form and
    // zone. Moves with equal times keep the table's order.
    std::stable_sort(moves.begin(), moves.end(), [](const QJsonObject &a, const QJsonObject &b) {
        return a.value(QStringLiteral("effective_at")).toString() >
               b.value(QStringLiteral("effective_at")).toString();
    });

    // One trend point per day of the range (the last 30 days for all time).
    const QDate last = to.isValid() ? to.toLocalTime().date() : today;
    // 29 days back plus the last day itself makes 30 points: a range ending on the 30th begins on
    // the 1st.
    const QDate first = from.isValid() ? from.toLocalTime().date() : last.addDays(-29);
    QMap<QDate, double> net;
    // Each day starts at 0 so that days without moves still get a point. The cap of 400 bounds the
    // work for a very wide range and keeps its earliest days; a start after the end gives an empty
    // trend.
    for (QDate d = first; d <= last && net.size() < 400; d = d.addDays(1))
        net.insert(d, 0);
    for (const QJsonObject &m : std::as_const(moves)) {
        const QDate day =
            QDateTime::fromString(m.value(QStringLiteral("effective_at")).toString(), Qt::ISODate)
                .toLocalTime()
                .date();
        // The contains test matters, since indexing the map would add a day outside the range.
        // Quantities of 10 and -4 on one day give 6.000.
        if (net.contains(day)) net[day] += m.value(QStringLiteral("qty")).toString().toDouble();
    }
    QJsonArray trend;
    for (auto it = net.cbegin(); it != net.cend(); ++it)
        trend.append(QJsonObject{{"date", it.key().toString(Qt::ISODate)},
                                 {"net_qty", quantity(it.value())}});

    QJsonArray categoryRows;
    for (auto it = byCategory.cbegin(); it != byCategory.cend(); ++it)
        categoryRows.append(QJsonObject{{"name", it.key()}, {"qty", quantity(it.value())}});
    QJsonArray recent;
    for (const QJsonObject &m : moves.mid(0, recentLimit))
        recent.append(m);
    // A sorted copy; the stable sort keeps products with equal stock in table order, so the cut at
    // topN does not vary between requests.
    QList<Stock> top = stock;
    std::stable_sort(top.begin(), top.end(),
                     [](const Stock &a, const Stock &b) { return a.qty > b.qty; });
    QJsonArray topRows;
    for (const Stock &s : top.mid(0, topN))
        topRows.append(productRow(s));

    // Money and quantities go out as text with fixed decimals, counts as numbers. expiry_alerts is
    // an empty list in every reply.
    DemoServer::reply(res, 200,
                      QJsonObject{{"kpis", QJsonObject{{"total_products", int(stock.size())},
                                                       {"total_products_in_stock", inStock},
                                                       {"low_stock_items", low},
                                                       {"out_of_stock_items", out},
                                                       {"today_movements", todayMoves},
                                                       {"total_stock_value", money(totalCents)}}},
                                  {"categories_summary", categoryRows},
                                  {"stock_trend_enhanced", trend},
                                  {"low_stock_alerts", lowRows},
                                  {"expiry_alerts", QJsonArray{}},
                                  {"recent_moves", recent},
                                  {"top_products", QJsonObject{{"by_qty", topRows}}}});
}

} // namespace

DEMO_MODULE(inventory_dashboard)
{
    server.get("/api/inventory/dashboard/summary/",
               [&server](const httplib::Request &req, httplib::Response &res) {
                   // Without a user the handler only leaves, as requireAuth was given res to
                   // answer with.
                   const auto user = server.requireAuth(req, res);
                   if (!user) return;
                   summary(server, *user, req, res);
               });
}
