/*
 * Converts service usage lines between JSON objects, the editable UsageRow and the draft built
 * from it, with the checks and number formats they need. A row keeps quantity and unit cost as
 * text, so parseAmount turns them into Decimal each time a total or a validity check needs them.
 * Rows are filled from a stored line by rowFromLine, or from a picked record by productFromPicked,
 * serviceFromPicked and unitCostFromPicked. Before lineDraft copies a row out, pendingRowProblem
 * can name what still stops it. Keypad edits one amount text key by key and carries its fresh flag
 * from one key to the next.
 */
#include "features/admin/services/services_usage_rules.h"

#include "core/utils/lenient.h"

#include <QJsonArray>

namespace mirvanto {

namespace {

// Gives an empty text for a missing map, a missing key or a value that is neither text nor number,
// so callers need only one emptiness test before trying the next key.
QString trimmedText(const std::optional<QJsonObject> &map, const char *key)
{
    if (!map) return {};
    const QJsonValue v = map->value(QLatin1String(key));
    if (v.isString()) return v.toString().trimmed();
    if (v.isDouble()) return lenient::textForm(v);
    return {};
}

// A record value as the text a field shows: a text as it is, a number through its shortest
// decimal form; `missing` for anything else.
QString fieldText(const QJsonValue &v, const QString &missing)
{
    if (v.isString()) return v.toString();
    if (v.isDouble()) {
        const auto d = Decimal::fromJson(v);
        return d ? d->toText() : missing;
    }
    return missing;
}

QString groupWhole(QString digits)
{
    const bool negative = digits.startsWith(QLatin1Char('-'));
    // The sign is taken off first because it would count as a digit position: "-123456" would
    // otherwise become "-,123,456".
    if (negative) digits.remove(0, 1);
    // Works from the right so that the positions still to be visited do not shift: "1234567" gets
    // a comma at 4, then at 1, giving "1,234,567". Three digits or fewer stay as they are.
    for (qsizetype i = digits.size() - 3; i > 0; i -= 3)
        digits.insert(i, QLatin1Char(','));
    return negative ? QStringLiteral("-") + digits : digits;
}

// A plain decimal text ("-1234.5") grouped ("-1,234.5").
QString groupPlain(const QString &plain)
{
    const qsizetype point = plain.indexOf(QLatin1Char('.'));
    if (point < 0) return groupWhole(plain);
    return groupWhole(plain.left(point)) + plain.mid(point);
}

// Yields nothing for an empty text, a text with a point or a number beyond 64 bits, which keeps
// "unreadable" apart from a real 0.
std::optional<qint64> wholeOf(const QString &text)
{
    bool ok = false;
    const qint64 n = text.toLongLong(&ok);
    if (!ok) return std::nullopt;
    return n;
}

} // namespace

bool UsageRow::hasInput() const
{
    // A quantity of exactly "1" counts as untouched, while an empty quantity or "1.0" counts as
    // input. The currency alone does not make a row touched.
    return product || service || qty.trimmed() != QStringLiteral("1") ||
           !unitCost.trimmed().isEmpty() || !note.trimmed().isEmpty();
}

UsageRowSnapshot UsageRowSnapshot::of(const UsageRow &row)
{
    // The values are matched by position, so their order must follow the member order of
    // UsageRowSnapshot; several are plain texts, and a swap among those would still compile.
    return {row.product, row.service, row.qty, row.unitCost, row.note, row.currency};
}

// Puts back only the fields that of() captured; the row's saved flag and lineId stay as they are.
void UsageRowSnapshot::restore(UsageRow &row) const
{
    row.product = product;
    row.service = service;
    row.qty = qty;
    row.unitCost = unitCost;
    row.note = note;
    row.currency = currency;
}

namespace services_usage_rules {

// Accepts grouped text by dropping every comma, so "1,234.5" reads as 1234.5. Empty and unreadable
// text both give nullopt, which is distinct from a typed zero.
std::optional<Decimal> parseAmount(const QString &text)
{
    QString t = text;
    t.remove(QLatin1Char(','));
    t = t.trimmed();
    if (t.isEmpty()) return std::nullopt;
    const auto d = Decimal::parse(t);
    if (!d || !d->isValid()) return std::nullopt;
    return d;
}

// Unreadable text counts as zero, so a half-typed row adds nothing to the total and fails the
// positive check in rowInvalid.
Decimal rowQty(const UsageRow &row)
{
    return parseAmount(row.qty).value_or(Decimal());
}

Decimal rowUnit(const UsageRow &row)
{
    return parseAmount(row.unitCost).value_or(Decimal());
}

Decimal rowTotal(const UsageRow &row)
{
    return rowQty(row) * rowUnit(row);
}

Decimal totalOf(const QList<UsageRow> &rows)
{
    Decimal total;
    for (const UsageRow &row : rows)
        total += rowTotal(row);
    return total;
}

bool rowInvalid(const UsageRow &row, bool requiresService)
{
    // An untouched row is not an error, so blank rows may stay in the list. pendingRowProblem
    // makes no such exception.
    if (!row.hasInput()) return false;
    return !row.product || (requiresService && !row.service) || !rowQty(row).isPositive() ||
           !rowUnit(row).isPositive();
}

QString statusText(const std::optional<QJsonObject> &usage)
{
    // With no usage yet the status is "DRAFT", which documentStatus maps to draft through its last
    // line.
    if (!usage) return QStringLiteral("DRAFT");
    return service_records::statusOf(*usage);
}

TilloraDocumentStatus documentStatus(const QString &status)
{
    // Matches by substring, so both "COMPLETE" and "COMPLETED" are completed. The order decides
    // when a text holds several words: "APPROVED_PENDING" is approved. Unknown or empty texts
    // become draft.
    const QString s = status.toUpper();
    if (s.contains(QStringLiteral("APPROVED"))) return TilloraDocumentStatus::approved;
    if (s.contains(QStringLiteral("COMPLETE"))) return TilloraDocumentStatus::completed;
    if (s.contains(QStringLiteral("CANCEL"))) return TilloraDocumentStatus::cancelled;
    if (s.contains(QStringLiteral("PENDING"))) return TilloraDocumentStatus::pending;
    return TilloraDocumentStatus::draft;
}

UsageRow rowFromLine(const QJsonObject &line)
{
    UsageRow row;
    row.saved = true;
    row.lineId = service_records::intOf(line.value(QStringLiteral("id")));
    const auto text = [&line](const char *key) {
        const QJsonValue v = line.value(QLatin1String(key));
        return v.isString() ? v.toString() : QString();
    };
    const QString uom = text("product_uom");
    const QString baseUnit = text("product_base_unit");
    // uom and base_unit stand in for each other when one is empty. No units list is set here, so
    // unitLabel works from these two texts for a row loaded this way.
    QJsonObject product{
        {QStringLiteral("id"), line.value(QStringLiteral("product"))},
        {QStringLiteral("name"), text("product_name")},
        {QStringLiteral("sku"), text("product_sku")},
        {QStringLiteral("uom"), uom.isEmpty() ? baseUnit : uom},
        {QStringLiteral("base_unit"), baseUnit.isEmpty() ? uom : baseUnit},
        {QStringLiteral("unit_family"), line.value(QStringLiteral("product_unit_family"))},
    };
    row.product = product;
    if (const auto service = service_records::intOf(line.value(QStringLiteral("service_item"))))
        row.service = QJsonObject{{QStringLiteral("id"), *service},
                                  {QStringLiteral("name"), text("service_item_name")}};
    // A quantity that is neither text nor number becomes "1", the same value hasInput treats as
    // untouched; a missing cost stays empty rather than turning into a zero.
    row.qty = fieldText(line.value(QStringLiteral("qty")), QStringLiteral("1"));
    row.unitCost = fieldText(line.value(QStringLiteral("unit_cost_usd")), QString());
    row.note = fieldText(line.value(QStringLiteral("note")), QString());
    row.currency = line.value(QStringLiteral("currency")).toString().trimmed().toUpper();
    return row;
}

// The first line with a readable warehouse id decides the store for the whole list; later lines
// are not compared with it. Without a name, id 7 shows as "Store #7".
std::optional<QJsonObject> storeOfLines(const QList<QJsonObject> &lines)
{
    for (const QJsonObject &line : lines) {
        const auto id = service_records::intOf(line.value(QStringLiteral("warehouse")));
        if (!id) continue;
        QString name = line.value(QStringLiteral("warehouse_name")).toString().trimmed();
        if (name.isEmpty()) name = QStringLiteral("Store #%1").arg(*id);
        return QJsonObject{{QStringLiteral("id"), *id}, {QStringLiteral("name"), name}};
    }
    return std::nullopt;
}

// Tries the base unit from the units list, then the first unit not marked inactive, then the
// product's own unit texts, and finally "Unit". If the chosen unit has neither name nor code, the
// other units are not tried and the product's texts are used.
QString unitLabel(const std::optional<QJsonObject> &product)
{
    if (!product) return QStringLiteral("Unit");
    const QJsonValue units = product->value(QStringLiteral("units"));
    if (units.isArray()) {
        std::optional<QJsonObject> unit;
        for (const QJsonValue &u : units.toArray())
            if (u.isObject() && u.toObject().value(QStringLiteral("is_base")) == QJsonValue(true)) {
                unit = u.toObject();
                break;
            }
        if (!unit)
            for (const QJsonValue &u : units.toArray())
                if (u.isObject() &&
                    u.toObject().value(QStringLiteral("is_active")) != QJsonValue(false)) {
                    unit = u.toObject();
                    break;
                }
        if (unit) {
            const QString name = trimmedText(unit, "unit_name").toUpper();
            if (!name.isEmpty()) return name;
            const QString code = trimmedText(unit, "unit_code").toUpper();
            if (!code.isEmpty()) return code;
        }
    }
    for (const char *key : {"base_unit", "uom", "unit_code", "unit_name"}) {
        const QString t = trimmedText(product, key);
        if (!t.isEmpty()) return t.toUpper();
    }
    return QStringLiteral("Unit");
}

QString quantityText(Decimal value)
{
    // Whole values show no decimals and others are rounded to four places: 1234.56789 becomes
    // "1,234.5679".
    if (value.rounded(0) == value) return groupPlain(value.rounded(0).toText());
    return groupPlain(value.rounded(4).toText());
}

QString fixedGrouped(Decimal value, int decimals)
{
    return groupPlain(value.fixed(decimals));
}

std::optional<Decimal>
unitCostFromPicked(const QJsonObject &picked, const QString &baseCurrency,
                   const std::function<std::optional<Decimal>(Decimal, const QString &)> &toBase)
{
    std::optional<Decimal> cost;
    // The key order is the priority. Zero, negative and unreadable amounts are passed over, so a
    // zero in standing_raw lets the purchase cost be used.
    for (const char *key : {"standing_raw", "product_last_purchase_cost", "product_avg_cost",
                            "selling_raw", "price", "selling_price"}) {
        const auto v = service_records::decimalOf(picked.value(QLatin1String(key)));
        if (v && v->isValid() && v->isPositive()) {
            cost = v;
            break;
        }
    }
    if (!cost) return std::nullopt;
    const QString base = baseCurrency.trimmed().toUpper();
    QString priceBase =
        picked.value(QStringLiteral("backend_price_base")).toString().trimmed().toUpper();
    // A record that names no price currency is taken to be in the base currency already, so its
    // cost is returned unconverted.
    if (priceBase.isEmpty()) priceBase = base;
    if (priceBase == base) return cost;
    // toBase is called only when the currencies differ, and must hold a callable by then. A failed
    // or non-positive conversion falls through to the record's own rate.
    if (const auto converted = toBase(*cost, priceBase);
        converted && converted->isValid() && converted->isPositive())
        return converted;
    const QJsonValue fx = picked.value(QStringLiteral("fx_rate"));
    const auto f = service_records::decimalOf(fx);
    const QString ui = picked.value(QStringLiteral("ui_currency")).toString().trimmed().toUpper();
    // The record's rate is applied only when ui_currency is the base currency: a cost of 100 with
    // fx_rate 0.5 gives 50. Otherwise no cost is returned, so a foreign amount is not mistaken for
    // a base one.
    if (ui == base && f && f->isValid() && f->isPositive()) return *cost * *f;
    return std::nullopt;
}

// Returns nothing unless line_type is exactly "PRODUCT" and the id reads as an integer. The units
// list is carried along because unitLabel looks there first.
std::optional<QJsonObject> productFromPicked(const QJsonObject &picked)
{
    if (picked.value(QStringLiteral("line_type")).toString() != QStringLiteral("PRODUCT"))
        return std::nullopt;
    const auto id = service_records::intOf(picked.value(QStringLiteral("product_id")));
    if (!id) return std::nullopt;
    const auto text = [&picked](const char *key) {
        return picked.value(QLatin1String(key)).toString();
    };
    return QJsonObject{
        {QStringLiteral("id"), *id},
        {QStringLiteral("name"), text("name")},
        {QStringLiteral("sku"), text("sku")},
        {QStringLiteral("uom"), text("uom").isEmpty() ? text("base_unit") : text("uom")},
        {QStringLiteral("base_unit"),
         text("base_unit").isEmpty() ? text("uom") : text("base_unit")},
        {QStringLiteral("unit_family"), picked.value(QStringLiteral("unit_family"))},
        {QStringLiteral("units"), picked.value(QStringLiteral("units"))},
    };
}

std::optional<QJsonObject> serviceFromPicked(const QJsonObject &picked)
{
    if (picked.value(QStringLiteral("line_type")).toString() != QStringLiteral("SERVICE"))
        return std::nullopt;
    const QJsonValue id = picked.value(QStringLiteral("service_item_id"));
    if (id.isUndefined() || id.isNull()) return std::nullopt;
    QString name = picked.value(QStringLiteral("name")).toString();
    // The default name applies only when the key is absent; a name that is present but empty stays
    // empty.
    if (!picked.contains(QStringLiteral("name"))) name = QStringLiteral("Service");
    QJsonValue category = picked.value(QStringLiteral("category_id"));
    if (category.isUndefined() || category.isNull())
        category = picked.value(QStringLiteral("category"));
    if (category.isUndefined() || category.isNull()) category = QString();
    return QJsonObject{{QStringLiteral("id"), id},
                       {QStringLiteral("name"), name},
                       {QStringLiteral("code"), picked.value(QStringLiteral("code")).toString()},
                       {QStringLiteral("category"), category}};
}

// Commas are removed before the key acts and format puts them back, so "back" on "12,345" gives
// "1,234". While fresh is set, a digit or point replaces the text instead of extending it.
QString Keypad::apply(const QString &current, const QString &key)
{
    QString text = current;
    text.remove(QLatin1Char(','));
    text = text.trimmed();
    if (key == QStringLiteral("back")) {
        if (!text.isEmpty()) text.chop(1);
        fresh = false;
    } else if (key == QStringLiteral("clear")) {
        text.clear();
        fresh = true;
    } else if (key == QStringLiteral(".")) {
        // With no decimals the point key is ignored: the text comes back unchanged and fresh keeps
        // its value.
        if (decimals == 0) return current;
        if (fresh)
            text = QStringLiteral("0.");
        else if (!text.contains(QLatin1Char('.')))
            text = text.isEmpty() ? QStringLiteral("0.") : text + QLatin1Char('.');
        fresh = false;
    } else if (key == QStringLiteral("+1")) {
        // An empty or unreadable text counts as zero, so the first press gives 1.
        const Decimal next = parseAmount(text).value_or(Decimal()) + Decimal::fromInt(1);
        text = decimals > 0 ? next.rounded(4).toText() : next.rounded(0).toText();
        fresh = false;
    } else {
        text = fresh ? (key == QStringLiteral("00") ? QStringLiteral("0") : key) : text + key;
        // Drops leading zeros left by appending: "0" then "5" gives "5", and "0" then "00" goes to
        // nothing and is put back as "0". Texts starting "0." are left alone so that decimals can
        // be typed.
        if (text.size() > 1 && text.startsWith(QLatin1Char('0')) &&
            !text.startsWith(QStringLiteral("0."))) {
            while (text.startsWith(QLatin1Char('0')))
                text.remove(0, 1);
            if (text.isEmpty() || text.startsWith(QLatin1Char('.'))) text.prepend(QLatin1Char('0'));
        }
        fresh = false;
    }
    return format(text);
}

QString Keypad::format(const QString &input) const
{
    if (input.isEmpty()) return input;
    QString text = input;
    text.remove(QLatin1Char(','));
    // Quantities are returned without grouping or the two-place rounding that money gets.
    if (field == UsageField::qty) return text;
    const qsizetype point = text.indexOf(QLatin1Char('.'));
    if (decimals == 0) {
        // The fraction is cut off, not rounded: "1234.9" becomes "1,234".
        const auto whole = wholeOf(point < 0 ? text : text.left(point));
        return groupWhole(QString::number(whole.value_or(0)));
    }
    // A trailing point is kept as typed, "1234." becoming "1,234.", because a pass through Decimal
    // could lose it and the next digit would then join the whole part.
    if (text.endsWith(QLatin1Char('.'))) {
        const auto whole = wholeOf(text.left(text.size() - 1));
        if (!whole) return text;
        return groupWhole(QString::number(*whole)) + QLatin1Char('.');
    }
    const auto value = Decimal::parse(text);
    if (!value || !value->isValid()) return text;
    return groupPlain(value->rounded(2).toText());
}

ServiceUsageLineDraft lineDraft(const UsageRow &row, qint64 business, std::optional<qint64> usage,
                                std::optional<qint64> warehouse, bool forUpdate)
{
    ServiceUsageLineDraft d;
    d.business = business;
    d.usage = usage;
    if (row.service) d.serviceItem = row.service->value(QStringLiteral("id"));
    if (row.product)
        d.product = row.product->value(QStringLiteral("id"));
    else if (forUpdate)
        d.product = QJsonValue(QJsonValue::Null);
    d.warehouse = warehouse;
    // Amounts go into the draft as trimmed text with any commas still in them. pendingRowProblem
    // parses that same trimmed text instead of using parseAmount, so it judges exactly what is put
    // in the draft.
    d.qty = row.qty.trimmed();
    d.unitCostUsd = row.unitCost.trimmed();
    d.note = row.note.trimmed();
    return d;
}

// Returns the first problem found, in the order product, service, quantity, cost, or nullopt when
// the row is complete. Zero and negative amounts are refused along with unreadable ones.
std::optional<QString> pendingRowProblem(const UsageRow &row, bool requiresService)
{
    if (!row.product) return QStringLiteral("Select product for all rows.");
    if (requiresService && !row.service) return QStringLiteral("Select service for all rows.");
    const auto qty = Decimal::parse(row.qty.trimmed());
    if (!qty || !qty->isValid() || !qty->isPositive())
        return QStringLiteral("Quantity must be > 0 for all rows.");
    const auto cost = Decimal::parse(row.unitCost.trimmed());
    if (!cost || !cost->isValid() || !cost->isPositive())
        return QStringLiteral("Cost (USD) sax u geli saf walba.");
    return std::nullopt;
}

} // namespace services_usage_rules

} // namespace mirvanto
