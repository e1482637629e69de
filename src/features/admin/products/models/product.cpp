#include "features/admin/products/models/product.h"

#include "core/network/http_failure.h"
#include "core/utils/lenient.h"
#include "features/admin/products/models/product_json.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace mirvanto {

using namespace product_json;

namespace {

// True only for the JSON value true; true as well when the key is absent or null.
bool activeFlag(const QJsonValue &v)
{
    if (v.isNull() || v.isUndefined()) return true;
    return v.isBool() && v.toBool();
}

std::optional<QString> upperCodeOrNone(const QJsonValue &v)
{
    const QString code = lenient::textForm(v).trimmed().toUpper();
    if (code.isEmpty()) return std::nullopt;
    return code;
}

QJsonObject stringMapToJson(const QMap<QString, QString> &map)
{
    QJsonObject out;
    for (auto it = map.begin(); it != map.end(); ++it)
        out.insert(it.key(), it.value());
    return out;
}

} // namespace

ProductUnitConversion ProductUnitConversion::fromJson(const QJsonObject &json)
{
    ProductUnitConversion unit;
    unit.id = lenient::idOf(json.value(QStringLiteral("id")));
    unit.unitCode = lenient::textForm(json.value(QStringLiteral("unit_code")));
    unit.unitName = lenient::textForm(json.value(QStringLiteral("unit_name")));
    unit.factorToBase =
        lenient::toDoubleOrNull(json.value(QStringLiteral("factor_to_base"))).value_or(1.0);
    unit.isBase = json.value(QStringLiteral("is_base")).toBool(false);
    unit.isDefaultSale = json.value(QStringLiteral("is_default_sale")).toBool(false);
    unit.isDefaultPurchase = json.value(QStringLiteral("is_default_purchase")).toBool(false);
    unit.barcode = lenient::textFormOrNull(json.value(QStringLiteral("barcode")));
    unit.sellingPrice = lenient::toDoubleOrNull(json.value(QStringLiteral("selling_price")));
    unit.costPrice = lenient::toDoubleOrNull(json.value(QStringLiteral("cost_price")));
    unit.isActive = activeFlag(json.value(QStringLiteral("is_active")));
    return unit;
}

QJsonObject ProductUnitConversion::toJson() const
{
    QJsonObject out;
    if (id) out.insert(QStringLiteral("id"), *id);
    out.insert(QStringLiteral("unit_code"), unitCode);
    out.insert(QStringLiteral("unit_name"), unitName);
    out.insert(QStringLiteral("factor_to_base"), factorToBase);
    out.insert(QStringLiteral("is_base"), isBase);
    out.insert(QStringLiteral("is_default_sale"), isDefaultSale);
    out.insert(QStringLiteral("is_default_purchase"), isDefaultPurchase);
    out.insert(QStringLiteral("barcode"), textOrNull(barcode));
    out.insert(QStringLiteral("selling_price"), numberOrNull(sellingPrice));
    out.insert(QStringLiteral("cost_price"), numberOrNull(costPrice));
    out.insert(QStringLiteral("is_active"), isActive);
    return out;
}

Product Product::newProduct(qint64 id, const QString &name, bool isActive)
{
    Product p;
    p.id = id;
    p.name = name;
    p.isActive = isActive;
    return p;
}

Product Product::fromJson(const QJsonObject &json)
{
    Product p;
    p.id = lenient::idOf(json.value(QStringLiteral("id"))).value_or(0);
    p.business = lenient::idOf(json.value(QStringLiteral("business")));
    p.category = lenient::idOf(json.value(QStringLiteral("category")));
    p.name = lenient::textForm(json.value(QStringLiteral("name")));
    p.sku = lenient::textFormOrNull(json.value(QStringLiteral("sku")));
    p.barcode = lenient::textFormOrNull(json.value(QStringLiteral("barcode")));
    // Each key looked up once, a fallback only when needed: a list of thousands of products
    // spends most of its reading in these look-ups.
    const QJsonValue uom = json.value(QStringLiteral("uom"));
    p.uom = lenient::textFormOrNull(uom);
    p.unitFamily = lenient::textFormOrNull(json.value(QStringLiteral("unit_family")))
                       .value_or(QStringLiteral("count"));
    p.baseUnit = lenient::textFormOrNull(firstPresent(json.value(QStringLiteral("base_unit")), uom))
                     .value_or(QStringLiteral("pcs"));

    const QJsonValue units = json.value(QStringLiteral("units"));
    if (units.isArray()) {
        const QJsonArray list = units.toArray();
        p.units.reserve(list.size());
        for (const QJsonValue &item : list) {
            if (!item.isObject())
                throw UserFacingError(
                    QStringLiteral("The server sent a product unit in an unexpected form."));
            p.units.push_back(ProductUnitConversion::fromJson(item.toObject()));
        }
    }

    p.description = lenient::textFormOrNull(json.value(QStringLiteral("description")));
    const QJsonValue imageUrl = json.value(QStringLiteral("image_url"));
    p.imageUrl = lenient::textFormOrNull(imageUrl.isNull() || imageUrl.isUndefined()
                                             ? json.value(QStringLiteral("image"))
                                             : imageUrl);
    p.isActive = activeFlag(json.value(QStringLiteral("is_active")));
    p.sellingPrice = lenient::toDoubleOrNull(json.value(QStringLiteral("selling_price")));
    p.lastPurchaseCost = lenient::toDoubleOrNull(json.value(QStringLiteral("last_purchase_cost")));
    p.avgCost = lenient::toDoubleOrNull(json.value(QStringLiteral("avg_cost")));
    p.minLevel = lenient::toDoubleOrNull(json.value(QStringLiteral("min_level")));
    p.reorderPoint = lenient::toDoubleOrNull(json.value(QStringLiteral("reorder_point")));

    const QJsonValue price = json.value(QStringLiteral("price_currency"));
    const QJsonValue base = json.value(QStringLiteral("base_currency"));
    p.priceCurrency = lenient::textFormOrNull(firstPresent(price, base))
                          .value_or(QStringLiteral("USD"))
                          .trimmed()
                          .toUpper();
    p.baseCurrency = lenient::textFormOrNull(firstPresent(base, price))
                         .value_or(QStringLiteral("USD"))
                         .trimmed()
                         .toUpper();
    p.baseCurrencySymbol =
        lenient::textFormOrNull(json.value(QStringLiteral("base_currency_symbol")));
    p.secondaryCurrency = upperCodeOrNone(json.value(QStringLiteral("secondary_currency")));
    p.enabledCurrencies = readStringList(json.value(QStringLiteral("enabled_currencies")));
    if (p.enabledCurrencies.isEmpty()) p.enabledCurrencies = {QStringLiteral("USD")};
    p.currencySymbols = readStringMap(json.value(QStringLiteral("currency_symbols")));

    const QJsonValue created = json.value(QStringLiteral("created_at"));
    if (const auto text = lenient::textFormOrNull(created)) {
        const QDateTime when = lenient::toDateTime(QJsonValue(*text));
        if (when.isValid()) p.createdAt = when;
    }
    return p;
}

QJsonObject Product::toJson() const
{
    QJsonArray unitList;
    for (const ProductUnitConversion &unit : units)
        unitList.append(unit.toJson());
    QJsonObject out;
    out.insert(QStringLiteral("id"), id);
    out.insert(QStringLiteral("business"), intOrNull(business));
    out.insert(QStringLiteral("category"), intOrNull(category));
    out.insert(QStringLiteral("name"), name);
    out.insert(QStringLiteral("sku"), textOrNull(sku));
    out.insert(QStringLiteral("barcode"), textOrNull(barcode));
    out.insert(QStringLiteral("uom"), textOrNull(uom));
    out.insert(QStringLiteral("unit_family"), unitFamily);
    out.insert(QStringLiteral("base_unit"), baseUnit);
    out.insert(QStringLiteral("units"), unitList);
    out.insert(QStringLiteral("description"), textOrNull(description));
    out.insert(QStringLiteral("image_url"), textOrNull(imageUrl));
    out.insert(QStringLiteral("is_active"), isActive);
    out.insert(QStringLiteral("selling_price"), numberOrNull(sellingPrice));
    out.insert(QStringLiteral("last_purchase_cost"), numberOrNull(lastPurchaseCost));
    out.insert(QStringLiteral("avg_cost"), numberOrNull(avgCost));
    out.insert(QStringLiteral("min_level"), numberOrNull(minLevel));
    out.insert(QStringLiteral("reorder_point"), numberOrNull(reorderPoint));
    out.insert(QStringLiteral("price_currency"), priceCurrency);
    out.insert(QStringLiteral("base_currency"), baseCurrency);
    out.insert(QStringLiteral("base_currency_symbol"), textOrNull(baseCurrencySymbol));
    out.insert(QStringLiteral("secondary_currency"), textOrNull(secondaryCurrency));
    out.insert(QStringLiteral("enabled_currencies"), QJsonArray::fromStringList(enabledCurrencies));
    out.insert(QStringLiteral("currency_symbols"), stringMapToJson(currencySymbols));
    out.insert(QStringLiteral("created_at"),
               createdAt ? QJsonValue(createdAt->toString(Qt::ISODateWithMs))
                         : QJsonValue(QJsonValue::Null));
    return out;
}

QString Product::toString() const
{
    return QString::fromUtf8(QJsonDocument(toJson()).toJson(QJsonDocument::Compact));
}

} // namespace mirvanto
