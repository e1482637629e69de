#pragma once

#include <QJsonObject>
#include <QString>

#include <QCoroTask>

#include <optional>

namespace mirvanto {

// What a scan is looked up with: the caller's rights, the currency context copied into the
// record, and the warehouse whose stock rows are searched first.
struct BarcodeLookup
{
    bool allowCostView = true;
    bool allowInventoryView = true;
    QString backendPriceBase = QStringLiteral("USD");
    QString code;
    QString uiCurrency = QStringLiteral("USD");
    std::optional<double> fxRate;
    std::optional<qint64> warehouseId;
    bool includeAllProducts = false;
};

// A text that may be a product's barcode or SKU: 4 or more characters (after trimming) of
// A-Z, a-z, 0-9, ".", "_" and "-".
bool looksLikeProductLookupCode(const QString &text);

// The product picked-line record (lookup form, with "preferred_unit_code") of the product whose
// barcode, SKU or unit barcode equals the code (any case, outer blanks ignored); none when the
// code is not acceptable or nothing matches. The warehouse's rows are searched first, then the
// whole catalogue once. Offline it answers from the cached rows. A failure of the search other
// than a network failure reaches the caller.
QCoro::Task<std::optional<QJsonObject>> lookupProductForBarcodeScan(BarcodeLookup lookup);

} // namespace mirvanto
