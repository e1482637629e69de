/*
 * Reads products and their units from server data and writes them back as JSON. A JSON object is
 * first spread into the members of a row, and the row is then turned into a product, so a row
 * filled by another reader follows the same rules. Small helpers read a member either from its
 * plain text or from its JSON value. Most bad values fall back to a default or to none; a
 * malformed unit entry stops the whole read.
 */
#include "features/admin/products/models/product.h"

#include "core/network/http_failure.h"
#include "core/utils/lenient.h"
#include "features/admin/products/models/product_json.h"
#include "shared/data/tillora_currencies.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>

namespace mirvanto {

using namespace product_json;

namespace {

// True only for the JSON value true; true as well when the key is absent or null.
bool activeFlag(const QJsonValue &v)
{
    if (v.isNull() || v.isUndefined()) return true;
    return v.isBool() && v.toBool();
}

QJsonObject stringMapToJson(const QMap<QString, QString> &map)
{
    QJsonObject out;
    for (auto it = map.begin(); it != map.end(); ++it)
        out.insert(it.key(), it.value());
    return out;
}

} // namespace

// Fields are read independently, so one bad value does not affect the others. The prices stay
// empty when unreadable, while the factor falls back to 1 to keep the unit usable in conversions.
ProductUnitConversion ProductUnitConversion::fromJson(const QJsonObject &json)
{
    ProductUnitConversion unit;
    unit.id = lenient::idOf(json.value(QStringLiteral("id")));
    unit.unitCode = lenient::textForm(json.value(QStringLiteral("unit_code")));
    unit.unitName = lenient::textForm(json.value(QStringLiteral("unit_name")));
    unit.factorToBase = lenient::toDecimalOrNull(json.value(QStringLiteral("factor_to_base")))
                            .value_or(Decimal::fromInt(1));
    unit.isBase = json.value(QStringLiteral("is_base")).toBool(false);
    unit.isDefaultSale = json.value(QStringLiteral("is_default_sale")).toBool(false);
    unit.isDefaultPurchase = json.value(QStringLiteral("is_default_purchase")).toBool(false);
    unit.barcode = lenient::textFormOrNull(json.value(QStringLiteral("barcode")));
    unit.sellingPrice = lenient::toDecimalOrNull(json.value(QStringLiteral("selling_price")));
    unit.costPrice = lenient::toDecimalOrNull(json.value(QStringLiteral("cost_price")));
    unit.isActive = activeFlag(json.value(QStringLiteral("is_active")));
    return unit;
}

QJsonObject ProductUnitConversion::toJson() const
{
    QJsonObject out;
    // A unit without an id is written without the key, unlike the other optional fields, which are
    // written as null.
    if (id) out.insert(QStringLiteral("id"), *id);
    out.insert(QStringLiteral("unit_code"), unitCode);
    out.insert(QStringLiteral("unit_name"), unitName);
    out.insert(QStringLiteral("factor_to_base"), numberOrNull(factorToBase));
    out.insert(QStringLiteral("is_base"), isBase);
    out.insert(QStringLiteral("is_default_sale"), isDefaultSale);
    out.insert(QStringLiteral("is_default_purchase"), isDefaultPurchase);
    out.insert(QStringLiteral("barcode"), textOrNull(barcode));
    out.insert(QStringLiteral("selling_price"), numberOrNull(sellingPrice));
    out.insert(QStringLiteral("cost_price"), numberOrNull(costPrice));
    out.insert(QStringLiteral("is_active"), isActive);
    return out;
}

// Family and base unit come from the member defaults, "count" and "pcs". The currencies stay blank
// here, since only fromRow consults the device's cached base currency.
Product Product::newProduct(qint64 id, const QString &name, bool isActive)
{
    Product p;
    p.id = id;
    p.name = name;
    p.isActive = isActive;
    return p;
}

QLatin1StringView ProductRow::keyOf(Key key)
{
    // Indexed by the enum value, so the entries must follow the order of ProductRow::Key. A
    // missing entry would still compile and leave an empty key at the end, so a new enum member
    // needs its text here at the same position.
    static constexpr std::array<QLatin1StringView, KeyCount> keys{
        QLatin1StringView("id"),
        QLatin1StringView("business"),
        QLatin1StringView("category"),
        QLatin1StringView("name"),
        QLatin1StringView("sku"),
        QLatin1StringView("barcode"),
        QLatin1StringView("uom"),
        QLatin1StringView("unit_family"),
        QLatin1StringView("base_unit"),
        QLatin1StringView("units"),
        QLatin1StringView("description"),
        QLatin1StringView("image_url"),
        QLatin1StringView("image"),
        QLatin1StringView("is_active"),
        QLatin1StringView("selling_price"),
        QLatin1StringView("last_purchase_cost"),
        QLatin1StringView("avg_cost"),
        QLatin1StringView("min_level"),
        QLatin1StringView("reorder_point"),
        QLatin1StringView("price_currency"),
        QLatin1StringView("base_currency"),
        QLatin1StringView("base_currency_symbol"),
        QLatin1StringView("secondary_currency"),
        QLatin1StringView("enabled_currencies"),
        QLatin1StringView("currency_symbols"),
        QLatin1StringView("created_at"),
    };
    // KeyCount is the number of keys and not a key itself; passing it would read past the end.
    return keys[size_t(key)];
}

// Walks the enum instead of the object, so unknown keys are ignored and an absent key leaves an
// undefined value in its member. The two pre-read currency fields of the row stay unset, which
// makes fromRow parse them from the members.
Product Product::fromJson(const QJsonObject &json)
{
    ProductRow row;
    for (int k = 0; k < ProductRow::KeyCount; ++k) {
        const QJsonValue v = json.value(ProductRow::keyOf(ProductRow::Key(k)));
        ProductRow::Member &member = row.members[size_t(k)];
        if (v.isString())
            member.setText(v.toString());
        else
            member.json = v;
    }
    return fromRow(row);
}

namespace {

using Member = ProductRow::Member;

// The lenient readers on a member: a text goes the way a JSON string goes, without being made
// into a QJsonValue again.
std::optional<QString> textOrNone(const Member &m)
{
    if (m.isText) return m.text;
    return lenient::textFormOrNull(m.json);
}

// For fields that must hold a text; textOrNone is the variant that can tell a missing value apart.
QString textOf(const Member &m)
{
    if (m.isText) return m.text;
    return lenient::textForm(m.json);
}

std::optional<Decimal> decimalOf(const Member &m)
{
    if (m.isText) return Decimal::parse(m.text);
    return lenient::toDecimalOrNull(m.json);
}

std::optional<qint64> idOf(const Member &m)
{
    // Goes through value(), which wraps a text in a QJsonValue again, so that texts, numbers and
    // nested objects meet the same id rules.
    return lenient::idOf(m.value());
}

const Member &firstPresent(const Member &a, const Member &b)
{
    // An empty text counts as present and is not replaced by the second member. When neither is
    // present the second is returned, and the caller's own default then applies.
    return a.present() ? a : b;
}

QString upperCode(const Member &m, const QString &def)
{
    // The default is cleaned as well, so the result is trimmed upper case from either source: "
    // usd " gives "USD".
    return textOrNone(m).value_or(def).trimmed().toUpper();
}

} // namespace

Product Product::fromRow(const ProductRow &row)
{
    using K = ProductRow::Key;
    Product p;
    // An id that is not a server id (none, negative, a text that is no number) reads as 0: the
    // product still lists, so the data-quality page can show it.
    p.id = std::max<qint64>(idOf(row[K::Id]).value_or(0), 0);
    p.business = idOf(row[K::Business]);
    p.category = idOf(row[K::Category]);
    p.name = textOf(row[K::Name]);
    p.sku = textOrNone(row[K::Sku]);
    p.barcode = textOrNone(row[K::Barcode]);
    const Member &uom = row[K::Uom];
    p.uom = textOrNone(uom);
    p.unitFamily = textOrNone(row[K::UnitFamily]).value_or(QStringLiteral("count"));
    // The older of two defaults is the row's own "uom": without "base_unit", a "uom" of "kg" makes
    // the base unit "kg", and "pcs" applies only when both are missing.
    p.baseUnit = textOrNone(firstPresent(row[K::BaseUnit], uom)).value_or(QStringLiteral("pcs"));

    const Member &units = row[K::Units];
    // Anything but an array, including null or an absent key, leaves the product without units;
    // the error below is only for a bad entry inside an array.
    if (!units.isText && units.json.isArray()) {
        const QJsonArray list = units.json.toArray();
        p.units.reserve(list.size());
        for (const QJsonValue &item : list) {
            if (!item.isObject())
                throw UserFacingError(
                    QStringLiteral("The server sent a product unit in an unexpected form."));
            p.units.push_back(ProductUnitConversion::fromJson(item.toObject()));
        }
    }

    p.description = textOrNone(row[K::Description]);
    // "image" serves only as a substitute; toJson writes the result under "image_url".
    p.imageUrl = textOrNone(firstPresent(row[K::ImageUrl], row[K::Image]));
    const Member &active = row[K::IsActive];
    // A text never counts as active, not even "true", which matches how activeFlag treats other
    // values that are not booleans.
    p.isActive = !active.isText && activeFlag(active.json);
    p.sellingPrice = decimalOf(row[K::SellingPrice]);
    p.lastPurchaseCost = decimalOf(row[K::LastPurchaseCost]);
    p.avgCost = decimalOf(row[K::AvgCost]);
    p.minLevel = decimalOf(row[K::MinLevel]);
    p.reorderPoint = decimalOf(row[K::ReorderPoint]);

    const Member &price = row[K::PriceCurrency];
    const Member &base = row[K::BaseCurrency];
    // A row that names no currency is in the business's base as the device last read it.
    const QString known = TilloraCurrencies::cachedBaseCurrency();
    // Each currency stands in for the other before the cached one is used. A row with only a price
    // currency of "eur" gets "EUR" for both, and a row with neither gets the cached code twice.
    p.priceCurrency = upperCode(firstPresent(price, base), known);
    p.baseCurrency = upperCode(firstPresent(base, price), known);
    p.baseCurrencySymbol = textOrNone(row[K::BaseCurrencySymbol]);
    // A blank secondary currency is stored as none, so code that finds a value can rely on it not
    // being empty.
    if (const QString code = textOf(row[K::SecondaryCurrency]).trimmed().toUpper(); !code.isEmpty())
        p.secondaryCurrency = code;
    // Lists already read by the row's producer are taken as they are; otherwise the raw member is
    // parsed here.
    p.enabledCurrencies = row.enabledCurrencies ? *row.enabledCurrencies
                                                : readStringList(row[K::EnabledCurrencies].value());
    // Needs baseCurrency to be settled above. The list then stays empty only when no base currency
    // is known at all.
    if (p.enabledCurrencies.isEmpty() && !p.baseCurrency.isEmpty())
        p.enabledCurrencies = {p.baseCurrency};
    p.currencySymbols =
        row.currencySymbols ? *row.currencySymbols : readStringMap(row[K::CurrencySymbols].value());

    if (const auto text = textOrNone(row[K::CreatedAt])) {
        const QDateTime when = lenient::dateTimeOfText(*text);
        // An unreadable date leaves the field empty and does not reject the product.
        if (when.isValid()) p.createdAt = when;
    }
    return p;
}

// Writes the names that fromJson reads, so the output can be read back. "image" is the one row key
// not written, because its value has already been merged into the image URL.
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
