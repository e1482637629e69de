#pragma once

#include "shared/widgets/product_picker.h"

#include <QJsonObject>
#include <QString>

#include <QCoroTask>

#include <optional>

namespace mirvanto {

// The product picked-line record (lookup form, with "preferred_unit_code") of the product whose
// barcode, SKU or unit barcode equals the code (any case, outer blanks ignored); none when the
// code is not acceptable or nothing matches. The warehouse's rows are searched first, then the
// whole catalogue once. Offline it answers from the cached rows. A failure of the search other
// than a network failure reaches the caller.
// What the app installs as lookupProductForBarcodeScan (shared/widgets/product_picker.h).
QCoro::Task<std::optional<QJsonObject>> lookupSalesCatalogueBarcode(BarcodeLookup lookup);

} // namespace mirvanto
