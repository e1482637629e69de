/*
 * Turns the JSON of an invoice or of a saved return into editable return lines, and turns the
 * ticked lines back into request items and refund totals. Both readers fill the same struct, so
 * the ticking rule, the quantity check and the sums work alike for a new return and a saved one.
 * The quantity stays in the line as typed text and is parsed afresh wherever a number is needed.
 * Building the request stops at a quantity above what is left, while the two totals only add up
 * and check no limit.
 */
#include "features/admin/sales/returns/sales_return_line.h"

#include "core/utils/lenient.h"
#include "features/admin/sales/sales_amounts.h"
#include "platform/user_facing_error.h"

namespace mirvanto {

namespace {

// A number, or a text read as a decimal; none for anything else.
std::optional<Decimal> decimalOrNull(const QJsonValue &v)
{
    return lenient::toDecimalStrippingCommasOrNull(v);
}

// Missing and unreadable both become 0 here; remainingOf() calls decimalOrNull() instead because
// it must tell "no figure" from a real 0.
Decimal decimal(const QJsonValue &v)
{
    return decimalOrNull(v).value_or(Decimal());
}

QString nameOf(const QJsonObject &item)
{
    for (const char *key : {"product_name", "service_item_name"}) {
        const QString text = lenient::toTrimmedString(item.value(QLatin1String(key)));
        if (!text.isEmpty()) return text;
    }
    return QStringLiteral("Item");
}

QString currencyOf(const QJsonObject &item)
{
    // Blank: the business's base currency.
    return lenient::toTrimmedString(item.value(QStringLiteral("unit_currency"))).toUpper();
}

// With 5 sold, a missing or unreadable figure gives 5, a reported 2 gives 2, and a reported 0 or
// -1 gives 0.
Decimal remainingOf(const QJsonValue &reported, Decimal sold)
{
    const std::optional<Decimal> left = decimalOrNull(reported);
    if (!left) return sold;
    return left->isPositive() ? *left : Decimal();
}

} // namespace

QList<SalesReturnLine> SalesReturnLine::fromInvoice(const QJsonObject &invoice)
{
    QList<SalesReturnLine> out;
    for (const QJsonObject &item :
         lenient::objectsOf(invoice.value(QStringLiteral("items")).toArray())) {
        SalesReturnLine line;
        line.sold = decimal(item.value(QStringLiteral("qty")));
        // Tested before the id, so a line with nothing sold is skipped even without an id instead
        // of failing the whole invoice.
        if (!line.sold.isPositive()) continue;
        const std::optional<qint64> id = lenient::toInt64OrNull(item.value(QStringLiteral("id")));
        if (!id) throw UserFacingError(QStringLiteral("An invoice line has no id."));
        line.saleItemId = *id;
        line.name = nameOf(item);
        const QString type = lenient::toTrimmedString(item.value(QStringLiteral("line_type")));
        line.lineType = type.isEmpty() ? QStringLiteral("PRODUCT") : type.toUpper();
        line.unitCurrency = currencyOf(item);
        line.returned = decimal(item.value(QStringLiteral("approved_returned_qty")));
        line.remaining =
            remainingOf(item.value(QStringLiteral("remaining_returnable_qty")), line.sold);
        line.unitPriceUsd = decimal(item.value(QStringLiteral("unit_price_usd")));
        line.unitPriceSlsh = decimal(item.value(QStringLiteral("unit_price_slsh")));
        out.push_back(line);
    }
    return out;
}

QList<SalesReturnLine> SalesReturnLine::fromReturn(const QJsonObject &ret)
{
    QList<SalesReturnLine> out;
    for (const QJsonObject &item :
         lenient::objectsOf(ret.value(QStringLiteral("items")).toArray())) {
        SalesReturnLine line;
        const std::optional<qint64> id =
            lenient::toInt64OrNull(item.value(QStringLiteral("sale_item")));
        if (!id) throw UserFacingError(QStringLiteral("A return line names no invoice line."));
        line.saleItemId = *id;
        // A saved line is a service whenever "service_item" holds anything but null; its own
        // "line_type", if present, is not read here.
        const QJsonValue service = item.value(QStringLiteral("service_item"));
        line.lineType = service.isUndefined() || service.isNull() ? QStringLiteral("PRODUCT")
                                                                  : QStringLiteral("SERVICE");
        line.name = nameOf(item);
        line.unitCurrency = currencyOf(item);
        line.sold = decimal(item.value(QStringLiteral("sale_item_qty")));
        line.returned = decimal(item.value(QStringLiteral("sale_item_returned_qty")));
        line.remaining = remainingOf(
            item.value(QStringLiteral("sale_item_remaining_returnable_qty")), line.sold);
        line.unitPriceUsd = decimal(item.value(QStringLiteral("unit_price_usd")));
        line.unitPriceSlsh = decimal(item.value(QStringLiteral("unit_price_slsh")));
        line.qtyText = lenient::textForm(item.value(QStringLiteral("qty")));
        line.noteText = lenient::textForm(item.value(QStringLiteral("note")));
        line.selected = decimal(item.value(QStringLiteral("qty"))).isPositive();
        out.push_back(line);
    }
    return out;
}

void SalesReturnLine::setSelected(bool on)
{
    // A line that is already selected gets past this even with nothing left, so a saved selection
    // is not refused.
    if (on && !returnable() && !selected) return;
    selected = on;
    // Only a blank quantity is filled in, so a typed one survives unticking and ticking again.
    // With 3 left the field gets "1", with 0.5 left it gets "0.5".
    if (on && qtyText.trimmed().isEmpty())
        qtyText = remaining >= Decimal::fromInt(1) ? QStringLiteral("1") : formatQty(remaining);
}

Decimal SalesReturnLine::typedQty() const
{
    return sales_amounts::typed(qtyText).value_or(Decimal());
}

QString SalesReturnLine::formatQty(Decimal value)
{
    return value.groupedUpTo(3);
}

QString SalesReturnLine::formatPrice(Decimal value)
{
    return value.groupedFixed(2);
}

SalesReturnItems salesReturnItems(const QList<SalesReturnLine> &lines)
{
    SalesReturnItems out;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const SalesReturnLine &line = lines.at(i);
        if (!line.selected) continue;
        const Decimal qty = line.typedQty();
        // A ticked line whose quantity is blank, unreadable or not above 0 is passed over without
        // an error, so the result can be empty with tooHigh unset.
        if (!qty.isPositive()) continue;
        if (qty > line.remaining) {
            // The items gathered so far are dropped, so a caller never gets a partial list
            // together with tooHigh. The index counts in `lines`, unticked lines included.
            out.items = {};
            out.tooHigh = i;
            return out;
        }
        out.items.push_back(QJsonObject{{QStringLiteral("sale_item"), line.saleItemId},
                                        {QStringLiteral("qty"), qty.fixed(3)},
                                        {QStringLiteral("note"), line.noteText.trimmed()}});
    }
    return out;
}

Decimal salesReturnTotalUsd(const QList<SalesReturnLine> &lines)
{
    Decimal total;
    for (const SalesReturnLine &line : lines) {
        if (!line.selected) continue;
        const Decimal qty = line.typedQty();
        if (qty.isPositive()) total += sales_amounts::times(line.unitPriceUsd, qty);
    }
    return total;
}

bool SalesReturnLine::inBaseCurrency(const QString &base) const
{
    // Only `base` needs normalising: both readers store unitCurrency trimmed and upper-cased.
    return unitCurrency.isEmpty() || unitCurrency == base.trimmed().toUpper();
}

Decimal salesReturnPreviewUsd(const QList<SalesReturnLine> &lines, const QString &fxText,
                              const QString &baseCurrency)
{
    const Decimal rate = sales_amounts::typed(fxText).value_or(Decimal());
    Decimal total;
    for (const SalesReturnLine &line : lines) {
        if (!line.selected) continue;
        const Decimal qty = line.typedQty();
        if (!qty.isPositive()) continue;
        // A base-currency line is taken at its USD price even when that is 0; the rate is used
        // only for a line in another currency without a USD price.
        if (line.inBaseCurrency(baseCurrency) || line.unitPriceUsd.isPositive()) {
            total += sales_amounts::times(line.unitPriceUsd, qty);
        } else if (rate.isPositive()) {
            // Price 20,000 times 3 at a rate of 10,000 adds 60,000 / 10,000 = 6. Each line is
            // rounded before it is added, so the total is a sum of rounded figures.
            total += (sales_amounts::times(line.unitPriceSlsh, qty) / rate)
                         .rounded(sales_amounts::kFigureDecimals);
        }
    }
    return total;
}

} // namespace mirvanto
