/*
 * Loads and saves the picker's table preferences through the preferences store. Loading starts
 * from the struct's defaults, replaces them with stored values and brings the sizes into range.
 * Saving writes the fields as they are, so out-of-range sizes are corrected at the next load.
 */
#include "features/admin/sales/picker/picker_table_prefs.h"

#include "platform/preferences_store.h"

#include <algorithm>

namespace mirvanto {

namespace {

// These keys name values already stored for users, so renaming one makes its setting fall back to
// the default.
const QString kFont = QStringLiteral("pick_products_font");
const QString kRowHeight = QStringLiteral("pick_products_row_h");
const QString kSku = QStringLiteral("pick_products_col_sku");
const QString kBarcode = QStringLiteral("pick_products_col_barcode");
const QString kCategory = QStringLiteral("pick_products_col_category");
const QString kCost = QStringLiteral("pick_products_col_cost");
const QString kSelling = QStringLiteral("pick_products_col_selling");

} // namespace

PickerTablePrefs PickerTablePrefs::load(bool allowCostView)
{
    PickerTablePrefs prefs;
    // A stored 25 loads as 20, and with nothing stored the default 16 is kept.
    prefs.fontSize =
        std::clamp(PreferencesStore::getDouble(kFont).value_or(prefs.fontSize), kMinFont, kMaxFont);
    prefs.rowHeight = std::clamp(PreferencesStore::getDouble(kRowHeight).value_or(prefs.rowHeight),
                                 kMinRowHeight, kMaxRowHeight);
    prefs.showSku = PreferencesStore::getBool(kSku).value_or(true);
    prefs.showBarcode = PreferencesStore::getBool(kBarcode).value_or(true);
    prefs.showCategory = PreferencesStore::getBool(kCategory).value_or(true);
    prefs.showCost = allowCostView && PreferencesStore::getBool(kCost).value_or(true);
    prefs.showSelling = PreferencesStore::getBool(kSelling).value_or(true);
    return prefs;
}

void PickerTablePrefs::save(bool allowCostView) const
{
    PreferencesStore::setDouble(kFont, fontSize);
    PreferencesStore::setDouble(kRowHeight, rowHeight);
    PreferencesStore::setBool(kSku, showSku);
    PreferencesStore::setBool(kBarcode, showBarcode);
    PreferencesStore::setBool(kCategory, showCategory);
    // load(false) gives showCost as false, so writing it here would overwrite the choice the user
    // made while holding the right.
    if (allowCostView) PreferencesStore::setBool(kCost, showCost);
    PreferencesStore::setBool(kSelling, showSelling);
}

} // namespace mirvanto
