#include "../demo_server.h"

#include <QJsonArray>
#include <QJsonObject>

// The sale editor's demo invoice: one draft of the demo business with lines in dollars and
// shillings and two draft payment lines, so the editor can be opened from the sales list. The
// invoice, line and payment routes themselves are those of the sales module.

using namespace mirvanto::demo;

namespace {

// Fills a line from its catalogue product: name, SKU and units, as the server joins them.
QJsonObject joinedItem(DemoServer &server, QJsonObject item)
{
    const qint64 productId = item.value(QStringLiteral("product")).toInteger();
    if (const auto product = server.row(QStringLiteral("products"), productId)) {
        item.insert(QStringLiteral("line_type"), QStringLiteral("PRODUCT"));
        item.insert(QStringLiteral("product_name"), product->value(QStringLiteral("name")));
        item.insert(QStringLiteral("product_sku"), product->value(QStringLiteral("sku")));
        item.insert(QStringLiteral("product_units"), product->value(QStringLiteral("units")));
        const QJsonValue base = product->value(QStringLiteral("base_unit"));
        item.insert(QStringLiteral("product_base_unit"), base);
        item.insert(QStringLiteral("unit_code"), base);
        item.insert(QStringLiteral("unit_name"), base);
        item.insert(QStringLiteral("unit_factor_to_base"), QStringLiteral("1"));
    }
    return item;
}

} // namespace

DEMO_MODULE(sale_editor)
{
    const QJsonArray seeds = server.table(QStringLiteral("sale_editor_demo"));
    for (const QJsonValue &v : seeds) {
        const QJsonObject seed = v.toObject();
        const QJsonObject sale = seed.value(QStringLiteral("sale")).toObject();
        const qint64 saleId = sale.value(QStringLiteral("id")).toInteger();
        if (saleId <= 0 || server.row(QStringLiteral("sales"), saleId)) continue;
        server.putRow(QStringLiteral("sales"), sale);
        for (const QJsonValue &i : seed.value(QStringLiteral("items")).toArray()) {
            QJsonObject item = joinedItem(server, i.toObject());
            item.insert(QStringLiteral("sale"), saleId);
            server.putRow(QStringLiteral("sale_items"), item);
        }
        for (const QJsonValue &p : seed.value(QStringLiteral("payment_lines")).toArray()) {
            QJsonObject line = p.toObject();
            line.insert(QStringLiteral("sale"), saleId);
            server.putRow(QStringLiteral("sale_payment_lines"), line);
        }
    }
    server.table(QStringLiteral("sale_editor_demo")) = QJsonArray();
}
