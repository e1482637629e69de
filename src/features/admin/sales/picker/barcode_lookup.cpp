/*
 * Finds the catalogue product behind a scanned or typed code and builds its picked-line record. A
 * catalogue search supplies candidate rows, which are then compared exactly, since a search can
 * also return rows that merely resemble the code. If no row matches, the candidates' details are
 * fetched and compared in turn, and if those fail as well the lookup is repeated over all
 * products. The unit whose barcode matched travels along into the record.
 */
#include "features/admin/sales/picker/barcode_lookup.h"

#include "core/utils/lenient.h"
#include "features/admin/sales/picker/picked_line.h"
#include "features/admin/sales/picker/picker_catalogue.h"

#include <QJsonArray>

namespace mirvanto {

namespace {

bool matches(const QJsonValue &value, const QString &code)
{
    // Only the value is normalised here; the code must arrive trimmed and in lower case. A stored
    // " AB-12 " then equals "ab-12".
    return lenient::textForm(value).trimmed().toLower() == code;
}

bool productCodeMatches(const QJsonObject &row, const QString &code)
{
    return matches(row.value(QStringLiteral("barcode")), code) ||
           matches(row.value(QStringLiteral("sku")), code);
}

std::optional<QString> matchingUnitCode(const QJsonValue &units, const QString &code)
{
    // The optional separates a match from its content: a matching unit whose code is empty still
    // counts as found, while nullopt means that no unit carries the barcode.
    if (!units.isArray()) return std::nullopt;
    for (const QJsonValue &unit : units.toArray()) {
        if (!unit.isObject()) continue;
        const QJsonObject map = unit.toObject();
        if (matches(map.value(QStringLiteral("barcode")), code))
            return lenient::textForm(map.value(QStringLiteral("unit_code")));
    }
    return std::nullopt;
}

} // namespace

QCoro::Task<std::optional<QJsonObject>> lookupSalesCatalogueBarcode(BarcodeLookup lookup)
{
    if (!looksLikeProductLookupCode(lookup.code)) co_return std::nullopt;
    // Two forms are kept: the trimmed text goes to the search in its own case, the lower-case one
    // serves the comparisons.
    const QString trimmed = lookup.code.trimmed();
    const QString code = trimmed.toLower();

    const std::optional<QString> search = trimmed;
    const QList<QJsonObject> candidates = co_await PickerCatalogue::fetchProducts(
        lookup.includeAllProducts, lookup.warehouseId, false, search);
    if (candidates.isEmpty()) co_return std::nullopt;

    std::optional<QJsonObject> matched;
    std::optional<QJsonObject> detail;
    std::optional<QString> unitCode;
    for (const QJsonObject &row : candidates) {
        // The first matching row wins. Within a row the product's own barcode and SKU are tried
        // before the units.
        if (productCodeMatches(row, code)) {
            matched = row;
            break;
        }
        if (const auto unit = matchingUnitCode(row.value(QStringLiteral("units")), code)) {
            matched = row;
            unitCode = unit;
            break;
        }
    }
    if (!matched) {
        // Costs one request per candidate, one after another, and stops at the first match. Rows
        // without a usable id or without a detail are skipped. The fetched detail is kept, so it
        // need not be loaded again below.
        for (const QJsonObject &row : candidates) {
            const auto id = PickedLine::productIdOf(row);
            if (!id || *id < 1) continue;
            const auto fetched = co_await PickerCatalogue::fetchProductDetail(*id);
            if (!fetched) continue;
            if (productCodeMatches(PickerCatalogue::normalizeProduct(*fetched), code)) {
                matched = row;
                detail = fetched;
                break;
            }
            if (const auto unit = matchingUnitCode(fetched->value(QStringLiteral("units")), code)) {
                matched = row;
                detail = fetched;
                unitCode = unit;
                break;
            }
        }
    }
    if (!matched) {
        // This flag ends the repetition: the wider lookup has it set, so a second miss returns
        // here and does not start a third round.
        if (lookup.includeAllProducts) co_return std::nullopt;
        BarcodeLookup wider = lookup;
        wider.includeAllProducts = true;
        co_return co_await lookupProductForBarcodeScan(wider);
    }
    // A match on the list row has no detail yet. If none can be had, the record is built from the
    // row with an empty detail.
    if (!detail) {
        if (const auto id = PickedLine::productIdOf(*matched))
            detail = co_await PickerCatalogue::fetchProductDetail(*id);
    }
    // Unset when the product's own barcode or SKU matched. A unit may carry the same code, so the
    // units are still searched, those of the detail before those of the row.
    if (!unitCode) {
        if (detail) unitCode = matchingUnitCode(detail->value(QStringLiteral("units")), code);
        if (!unitCode) unitCode = matchingUnitCode(matched->value(QStringLiteral("units")), code);
    }
    PickedLine::Context context;
    context.allowCostView = lookup.allowCostView;
    context.allowInventoryView = lookup.allowInventoryView;
    context.backendPriceBase = lookup.backendPriceBase;
    context.uiCurrency = lookup.uiCurrency;
    context.fxRate = lookup.fxRate;
    co_return PickedLine::product(*matched, detail, context, true, unitCode);
}

} // namespace mirvanto
