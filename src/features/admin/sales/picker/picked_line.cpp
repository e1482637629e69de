/*
 * Builds the flat JSON record for one picked line, from a catalogue row with an optional detail
 * map or from a service row. A field with several sources lists them in order of preference, and
 * the first that is neither missing nor null wins, so a gap in the detail falls back to the row.
 * Both builders finish in withCurrency, which stamps the context's currency keys on the record. No
 * state is kept between calls; the Context passed in decides whether costs and stock are copied.
 */
#include "features/admin/sales/picker/picked_line.h"

#include "core/utils/lenient.h"

#include <utility>

namespace mirvanto {

namespace {

// An explicit null keeps a key in the record; inserting an undefined value into a QJsonObject
// removes the key instead.
const QJsonValue kNull = QJsonValue(QJsonValue::Null);

// Empty text, 0 and false count as present, so they end the search in firstOf.
bool absent(const QJsonValue &v)
{
    return v.isNull() || v.isUndefined();
}

// The first value that is present and not null; null when none is.
QJsonValue firstOf(std::initializer_list<QJsonValue> values)
{
    for (const QJsonValue &v : values)
        if (!absent(v)) return v;
    return kNull;
}

// The rate as an exact text, every digit the server gave kept.
QJsonValue rateValue(const std::optional<Decimal> &rate)
{
    // A missing, zero or negative rate is written as null.
    return rate && rate->isPositive() ? QJsonValue(rate->toText()) : kNull;
}

} // namespace

std::optional<qint64> PickedLine::productIdOf(const QJsonObject &row)
{
    const QJsonValue id = row.value(QStringLiteral("product_id"));
    // The cast drops any fraction: 12.7 gives 12.
    if (id.isDouble()) return qint64(id.toDouble());
    bool ok = false;
    // The text "42" gives 42; text that is no whole number clears ok, so the result is none and
    // not 0.
    const qint64 parsed = lenient::textForm(id).toLongLong(&ok);
    return ok ? std::optional<qint64>(parsed) : std::nullopt;
}

QJsonObject PickedLine::withCurrency(QJsonObject record, const Context &context)
{
    // insert replaces a value already there, so a record stamped earlier takes on this context's
    // currency.
    record.insert(QStringLiteral("ui_currency"), context.uiCurrency);
    record.insert(QStringLiteral("backend_price_base"), context.backendPriceBase);
    record.insert(QStringLiteral("fx_rate"), rateValue(context.fxRate));
    record.insert(QStringLiteral("ui_fx_rate"), rateValue(context.fxRate));
    // The key has to go when this context has no inverse, or one from an earlier stamping would
    // stay beside the new rate.
    if (context.fxRateInverse)
        record.insert(QStringLiteral("fx_rate_inverse"), *context.fxRateInverse);
    else
        record.remove(QStringLiteral("fx_rate_inverse"));
    return record;
}

QJsonObject PickedLine::product(const QJsonObject &row, const std::optional<QJsonObject> &detail,
                                const Context &context, bool lookupForm,
                                const std::optional<QString> &preferredUnitCode)
{
    // Without a detail this map is empty, so each dv() is undefined and the row's value is used.
    const QJsonObject d = detail.value_or(QJsonObject());
    const auto dv = [&d](const char *key) { return d.value(QLatin1String(key)); };
    const auto rv = [&row](const char *key) { return row.value(QLatin1String(key)); };

    QJsonObject out;
    out.insert(QStringLiteral("line_type"), QStringLiteral("PRODUCT"));
    // The id comes from the row alone; the detail cannot change it.
    out.insert(QStringLiteral("product_id"), firstOf({rv("product_id")}));
    out.insert(QStringLiteral("service_item_id"), kNull);
    out.insert(QStringLiteral("name"), firstOf({dv("name"), rv("name")}));
    out.insert(QStringLiteral("sku"), firstOf({dv("sku"), rv("sku")}));
    out.insert(QStringLiteral("description"), firstOf({dv("description"), rv("description")}));
    out.insert(QStringLiteral("barcode"), firstOf({dv("barcode"), rv("barcode")}));
    out.insert(QStringLiteral("image_url"),
               firstOf({dv("image_url"), dv("image"), rv("image_url")}));
    out.insert(QStringLiteral("category_id"), firstOf({dv("category"), rv("category_id")}));
    out.insert(QStringLiteral("uom"), firstOf({dv("uom"), rv("uom")}));
    // The detail's "uom" is the last resort: detail uom "pcs" with row base_unit "box" gives
    // "box".
    out.insert(QStringLiteral("base_unit"), firstOf({dv("base_unit"), rv("base_unit"), dv("uom")}));
    out.insert(QStringLiteral("unit_family"), firstOf({dv("unit_family"), rv("unit_family")}));
    out.insert(QStringLiteral("units"), firstOf({dv("units"), rv("units")}));
    if (lookupForm)
        out.insert(QStringLiteral("preferred_unit_code"),
                   preferredUnitCode ? QJsonValue(*preferredUnitCode) : kNull);
    out.insert(QStringLiteral("price_currency"),
               firstOf({dv("price_currency"), rv("price_currency")}));
    out.insert(QStringLiteral("selling_raw"), firstOf({dv("selling_price"), rv("selling_raw")}));
    if (context.allowCostView) {
        // With last_purchase_cost null and avg_cost 4.5 in the detail, this is 4.5, whatever the
        // row holds.
        out.insert(QStringLiteral("standing_raw"),
                   firstOf({dv("last_purchase_cost"), dv("avg_cost"), rv("standing_raw")}));
        if (lookupForm) {
            out.insert(QStringLiteral("product_last_purchase_cost"),
                       firstOf({dv("last_purchase_cost"), rv("product_last_purchase_cost")}));
            out.insert(QStringLiteral("product_avg_cost"),
                       firstOf({dv("avg_cost"), rv("product_avg_cost")}));
        } else {
            // Outside a lookup these two costs come from the row only, even when the detail has
            // them.
            out.insert(QStringLiteral("product_last_purchase_cost"),
                       firstOf({rv("product_last_purchase_cost")}));
            out.insert(QStringLiteral("product_avg_cost"), firstOf({rv("product_avg_cost")}));
        }
    } else {
        out.insert(QStringLiteral("standing_raw"), kNull);
    }
    // Null stands both for stock the caller may not see and for stock the row does not know.
    out.insert(QStringLiteral("balance"),
               context.allowInventoryView ? firstOf({rv("balance")}) : kNull);
    return withCurrency(std::move(out), context);
}

QJsonObject PickedLine::service(const QJsonObject &row, const Context &context)
{
    QJsonObject out;
    out.insert(QStringLiteral("line_type"), QStringLiteral("SERVICE"));
    out.insert(QStringLiteral("service_item_id"),
               firstOf({row.value(QStringLiteral("service_item_id"))}));
    out.insert(QStringLiteral("product_id"), kNull);
    // A name that is not a string becomes "", so this key holds text in every service record.
    out.insert(QStringLiteral("name"), row.value(QStringLiteral("name")).isString()
                                           ? row.value(QStringLiteral("name"))
                                           : QJsonValue(QString()));
    out.insert(QStringLiteral("code"), firstOf({row.value(QStringLiteral("code"))}));
    out.insert(QStringLiteral("description"), firstOf({row.value(QStringLiteral("description"))}));
    out.insert(QStringLiteral("category_id"), firstOf({row.value(QStringLiteral("category"))}));
    out.insert(QStringLiteral("selling_raw"),
               firstOf({row.value(QStringLiteral("base_price_raw"))}));
    return withCurrency(std::move(out), context);
}

} // namespace mirvanto
