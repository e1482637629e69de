// The picker's side of the demo backend: a catalogue of a few thousand products with barcodes
// (some with a box unit that has a barcode of its own) and a few more service items, so a scan
// can be tried from the demo. The warehouses' stock rows come from the inventory module.
//
// Named "products_picker" so it runs after the products module has seeded its products.

#include "../demo_server.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QStringList>

#include <cmath>

using namespace mirvanto::demo;

namespace {

constexpr int kExtraProducts = 2700;

// Writes the extra products and then the service items through putRow. Names, prices and codes all
// follow from the loop index or the product id, so nothing here is random.
void seedCatalogue(DemoServer &server)
{
    const QString table = QStringLiteral("products");
    const QStringList adjectives{"Fresh", "Golden", "Premium", "Daily", "Classic",
                                 "Royal", "Family", "Organic", "Sweet", "Spicy"};
    const QStringList nouns{"Biscuits", "Juice",  "Milk",     "Noodles", "Tuna",   "Beans",
                            "Coffee",   "Tea",    "Candles",  "Matches", "Crisps", "Yoghurt",
                            "Honey",    "Spices", "Sardines", "Cereal",  "Jam",    "Ghee"};
    // Read once before the loop. Each product's id is this value plus n, so the barcodes, sku and
    // unit ids can be built before the row is stored.
    const qint64 first = server.nextId(table);
    for (int n = 0; n < kExtraProducts; ++n) {
        const qint64 id = first + n;
        // The adjective changes with every product and the noun after every ten, so a pair comes
        // round again after 180 products. The number at the end keeps names unique: n = 25 gives
        // "Royal Milk 125".
        const QString name = QStringLiteral("%1 %2 %3")
                                 .arg(adjectives.at(n % adjectives.size()),
                                      nouns.at((n / adjectives.size()) % nouns.size()))
                                 .arg(100 + n);
        // Prices climb in steps of 0.35 from 0.50 to 14.15 and start over every 40 products.
        // Rounding to whole cents drops the binary fraction error: n = 2 gives 1.20, and its cost
        // of 0.744 becomes 0.74.
        const double price = std::round((0.5 + (n % 40) * 0.35) * 100) / 100;
        const double cost = std::round(price * 0.62 * 100) / 100;
        // The id is padded to nine digits, so id 2705 gives 6290000002705, thirteen digits in all.
        const QString barcode = QStringLiteral("6290%1").arg(id, 9, 10, QChar('0'));
        // Unit ids are the product id times ten plus a slot, so product 57 has units 570 and 571
        // and two products from this loop can't share one.
        QJsonArray units{QJsonObject{{"id", id * 10},
                                     {"unit_code", "pcs"},
                                     {"unit_name", "PCS"},
                                     {"factor_to_base", 1},
                                     {"is_base", true},
                                     {"is_default_sale", true},
                                     {"is_default_purchase", true},
                                     {"barcode", barcode},
                                     {"selling_price", price},
                                     {"cost_price", cost},
                                     {"is_active", true}}};
        // Every fourth product also gets a box. Its barcode has a different prefix from the
        // piece's, so a scan can tell the two units apart although both are built from the same
        // product id. As the category follows n % 8, boxes turn up in categories 1 and 5 only.
        if (n % 4 == 0)
            units.append(
                QJsonObject{{"id", id * 10 + 1},
                            {"unit_code", "box"},
                            {"unit_name", "Box of 12"},
                            {"factor_to_base", 12},
                            {"is_base", false},
                            {"is_default_sale", false},
                            {"is_default_purchase", true},
                            {"barcode", QStringLiteral("1629%1").arg(id, 9, 10, QChar('0'))},
                            {"selling_price", price * 12},
                            {"cost_price", cost * 12},
                            {"is_active", true}});
        // The row holds its prices as text with two decimals, while the units above hold them as
        // numbers. A reader has to handle both forms.
        server.putRow(table,
                      QJsonObject{{"id", id},
                                  {"business", 1},
                                  {"category", 1 + n % 8},
                                  {"name", name},
                                  {"sku", QStringLiteral("PK-%1").arg(id, 5, 10, QChar('0'))},
                                  {"barcode", barcode},
                                  {"uom", "pcs"},
                                  {"unit_family", "count"},
                                  {"base_unit", "pcs"},
                                  {"units", units},
                                  {"description", name},
                                  {"image_url", QJsonValue()},
                                  {"is_active", true},
                                  {"selling_price", QString::number(price, 'f', 2)},
                                  {"last_purchase_cost", QString::number(cost, 'f', 2)},
                                  {"avg_cost", QString::number(cost, 'f', 2)},
                                  {"price_currency", baseCurrencyOf(server, 1)},
                                  {"base_currency", baseCurrencyOf(server, 1)}});
    }

    const QString services = QStringLiteral("service_items");
    // Each entry is name, code, category and price, read by position below, so a new entry needs
    // all four in this order. The price stays text, as in the product rows.
    const QList<QStringList> extra{{"Installation", "SRV-INS", "Technical", "12.00"},
                                   {"Gift Wrapping", "SRV-GFT", "Retail", "1.50"},
                                   {"Phone Repair", "SRV-PHR", "Technical", "8.00"},
                                   {"Tailoring", "SRV-TLR", "Clothing", "4.00"},
                                   {"Printing (per page)", "SRV-PRN", "Office", "0.10"},
                                   {"Home Delivery (far)", "SRV-DLF", "Logistics", "6.00"}};
    // Unlike the products, these rows are handed to putRow without an id.
    for (const QStringList &s : extra)
        server.putRow(services, QJsonObject{{"business", 1},
                                            {"name", s.at(0)},
                                            {"code", s.at(1)},
                                            {"category", s.at(2)},
                                            {"description", s.at(0)},
                                            {"base_price", s.at(3)},
                                            {"base_currency", baseCurrencyOf(server, 1)}});
}

} // namespace

DEMO_MODULE(products_picker)
{
    seedCatalogue(server);
}
